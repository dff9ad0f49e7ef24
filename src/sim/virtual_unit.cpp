// The unit as the rest of the program sees it: construction, memory from a tally script, the
// clock and flash pages, and the thread-safe public members, each of which takes the mutex and
// then asks the state (virtual_unit_state.h says which file holds what).

#include "virtual_unit_state.h"

#include "firmware_image.h"
#include "unit_memory.h"

#include <algorithm>
#include <cstring>

namespace corvanta::sim {

namespace {

// The unit has no time zone: its clock is a naive wall time, held as UTC so that nothing shifts it.
QDateTime Naive(const QDateTime& t) {
    if (!t.isValid()) return {};
    // The date and time fields are copied as they read, without conversion: 14:30 in any time zone
    // becomes 14:30 UTC.
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

// The clock of a unit whose year was never set (year byte 1): the same day and time in 2001, the
// 29th of February moved to the 28th.
QDateTime WithYear2001(const QDateTime& t) {
    const QDate d = t.date();
    // The day is limited to the length of the same month in 2001, so 29 February 2024 gives
    // min(29, 28) = 28. Without the limit the QDate would be invalid.
    const QDate y2001(2001, d.month(), std::min(d.day(), QDate(2001, d.month(), 1).daysInMonth()));
    return QDateTime(y2001, t.time(), Qt::UTC);
}

}  // namespace

// Nothing ticks: the time is worked out on each call as clockBase plus what has elapsed on Now()
// since clockBaseSteady. A test that supplies its own Clock therefore moves unit time by moving
// that clock.
QDateTime VirtualUnit::State::UnitClock() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - clockBaseSteady);
    return clockBase.addMSecs(elapsed.count());
}

// Both halves of the base must change together; with an old clockBaseSteady, the time elapsed
// before this call would be added to the new clock.
void VirtualUnit::State::SetUnitClock(const QDateTime& t) {
    clockBase = t;
    clockBaseSteady = Now();
}

// Has to run before anything that divides by pageSize, such as ServePage, StatusReply and
// CurrentStatus.
void VirtualUnit::State::SetGeometry() {
    pageSize = PageSizeForCode(memoryCode);
    pageCount = PageCountForCode(memoryCode);
}

// Returns a full page for any index, since ServePage passes on whatever address the PC sent. With
// 256-byte pages and 600 recorded bytes, page 2 starts at 512 and holds 88 bytes followed by 168
// of 0xFF; page 3 is 0xFF throughout.
QByteArray VirtualUnit::State::PageAt(int64_t index) const {
    QByteArray page(pageSize, char(0xFF));
    const int64_t from = index * pageSize;
    if (index >= 0 && from < recorded.size()) {
        const int64_t n = std::min<int64_t>(pageSize, recorded.size() - from);
        std::memcpy(page.data(), recorded.constData() + from, size_t(n));
    }
    return page;
}

// The new start time is read from the unit clock, so a caller that also sets the clock must do
// that first, as the constructor and LeaveLoader do.
void VirtualUnit::State::EraseData() {
    recorded.clear();
    const QDateTime now = UnitClock();
    // Milliseconds are cut off because the status reply carries the start time in whole seconds.
    start = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
}

void VirtualUnit::State::LoadFactoryEeprom() {
    eeprom.fill(0xFF);
    const std::string& serial = options.serialNumber;
    for (size_t i = 0; i < 10 && i < serial.size(); ++i) eeprom[i] = uint8_t(serial[i]);
    if (!options.unitId.empty())
        for (size_t i = 0; i < 32; ++i) eeprom[10 + i] = i < options.unitId.size() ? uint8_t(options.unitId[i]) : 0;
    eeprom[58] = options.timeoutMinutes;
    // Health counters of a unit in service for a few seasons: the movement buttons wear most.
    auto word = [&](int address, int value) { WriteLe16(eeprom.data() + address, uint16_t(value)); };
    static const int perButton[18] = {41, 168, 37, 29, 97, 25, 36, 151, 44, 33, 112, 30, 14, 9, 11, 7, 13, 8};
    for (int b = 0; b < 18; ++b) word(60 + 2 * b, b < options.buttonCount ? perButton[b] : 0);
    word(96, 1873);    // communication minutes
    word(98, 642);     // study hours
    word(100, 37);     // flash writes (× 256)
    eeprom[254] = 2;   // page rewrites
    eeprom[255] = 23;  // resets
}

VirtualUnit::VirtualUnit(const UnitOptions& options, Clock clock) : d_(std::make_unique<State>()) {
    State& s = *d_;
    s.options = options;
    s.clock = std::move(clock);
    s.model = options.model;
    s.firmware = options.firmwareVersion;
    s.buttons = options.buttonCount;
    s.memoryCode = options.memorySizeCode;
    s.SetGeometry();
    s.LoadFactoryEeprom();
    QDateTime now = options.clock.isValid() ? Naive(options.clock) : Naive(QDateTime::currentDateTime());
    if (options.unitYearNeverSet) now = WithYear2001(now);
    s.SetUnitClock(now);
    if (options.startTime.isValid())
        s.start = Naive(options.startTime);
    else
        s.EraseData();
    const bool recovery =
        QString::fromStdString(options.model).compare(QLatin1String("Recovery"), Qt::CaseInsensitive) == 0;
    s.program = recovery ? QByteArray(kProgramMemorySize, char(0xFF)) : BuildProgramMemory(s.firmware, s.buttons);
    s.faults = FaultsOf(options);
    s.rng.seed(options.seed);
    s.lastByte = s.Now();
}

VirtualUnit::~VirtualUnit() = default;

// Takes no lock itself: LoadTallyScript locks the mutex, and std::mutex cannot be locked twice by
// one thread.
Status VirtualUnit::LoadScript(const QString& text) {
    const StatusOr<TallyScript> script = ParseTallyScript(text);
    if (!script.ok()) return script.status();
    return LoadTallyScript(*script);
}

// Everything that can fail is done on local values before the first assignment to the state, so an
// error return leaves the unit as it was.
Status VirtualUnit::LoadTallyScript(const TallyScript& script) {
    std::lock_guard lock(mutex_);
    State& s = *d_;
    const std::string firmware = script.firmware.value_or(s.firmware);
    const int buttons = script.buttonCount.value_or(s.buttons);
    const QDateTime start = s.options.startTime.isValid() ? Naive(s.options.startTime) : script.start;
    if (!start.isValid()) return Status(StatusCode::kInvalid, QStringLiteral("the script has no start time"));
    const StatusOr<std::vector<UnitRecord>> records = ScriptRecords(script, start, firmware, buttons);
    if (!records.ok()) return records.status();
    s.recorded = EncodeRecords(*records, s.Capacity());  // recording stops when memory is full
    s.start = start;
    // Program memory is rebuilt only on a change, so an image written through the loader survives
    // a script for the same firmware and button count.
    if (s.firmware != firmware || s.buttons != buttons) {
        s.firmware = firmware;
        s.buttons = buttons;
        if (s.model != "Recovery") s.program = BuildProgramMemory(firmware, buttons);
    }
    return Status::Ok();
}

void VirtualUnit::LoadSampleStudies() {
    std::string firmware;
    int buttons = 18;
    {
        // The lock must be released before LoadScript, which ends up locking the same mutex.
        std::lock_guard lock(mutex_);
        firmware = d_->firmware;
        buttons = d_->buttons;
    }
    // The sample is written for this very firmware and button count, so it always loads.
    static_cast<void>(LoadScript(SampleScript(firmware, buttons)));
}

QByteArray VirtualUnit::Receive(const char* data, size_t size) {
    std::lock_guard lock(mutex_);
    State& s = *d_;
    // A timed switch-on that is due happens first, so that these bytes reach a unit that is on
    // again.
    s.CheckPower();
    QByteArray out;
    for (size_t i = 0; i < size; ++i) {
        // Tested for each byte because Take can switch the unit off midway. With offAtCommand 'S',
        // the input ">S>C" counts two bytes as received and two as ignored.
        if (!s.on) {
            s.counters.bytesIgnored += int64_t(size - i);
            break;
        }
        ++s.counters.bytesReceived;
        s.Take(uint8_t(data[i]), &out);
    }
    return out;
}

void VirtualUnit::Poll() {
    std::lock_guard lock(mutex_);
    d_->CheckPower();
}

// Also restarts the page count behind offAfterPages: a value of 3 serves three more pages and
// switches off at the fourth request. A timed switch-on already pending is kept.
void VirtualUnit::SetFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    d_->ReplaceFaults(faults);
}

// One-shot faults that have fired show their cleared values here.
Faults VirtualUnit::GetFaults() const {
    std::lock_guard lock(mutex_);
    return d_->faults;
}

void VirtualUnit::SwitchOff() {
    std::lock_guard lock(mutex_);
    // Passing false means no timed return, and it also cancels one that is pending.
    d_->PowerOff(false);
}

// Runs the full PowerOn even if the unit is on: a half-received command is dropped, the loader is
// left and a pending comesBackAs takes effect.
void VirtualUnit::SwitchOn() {
    std::lock_guard lock(mutex_);
    d_->PowerOn();
}

bool VirtualUnit::IsOn() const {
    std::lock_guard lock(mutex_);
    // Although the method is const, this can switch the unit on when its off time has passed.
    d_->CheckPower();
    return d_->on;
}

QByteArray VirtualUnit::ExpectedRawImage() const {
    std::lock_guard lock(mutex_);
    // Bytes of the caller's own, not shared with the unit: the unit's thread lets go of a shared
    // buffer inside Qt (a truncate detaches it), where ThreadSanitizer cannot see the hand-over,
    // so the caller's later free of it would be reported as a race.
    return QByteArray(d_->recorded.constData(), d_->recorded.size());
}

QByteArray VirtualUnit::StatusReply() const {
    std::lock_guard lock(mutex_);
    return d_->StatusReply();
}

UnitStatus VirtualUnit::CurrentStatus() const {
    std::lock_guard lock(mutex_);
    const State& s = *d_;
    UnitStatus st;
    st.model = s.model;
    st.firmwareVersion = s.firmware;
    st.buttonCount = s.buttons;
    st.clock = s.UnitClock();
    st.clockYearByte = st.clock.date().year() % 100;
    st.startTime = s.start;
    // The same split as in StatusReply: 600 bytes in 256-byte pages are 2 full pages and 88 bytes.
    st.fullPages = int(s.recorded.size() / s.pageSize);
    st.lastPageBytes = int(s.recorded.size() % s.pageSize);
    st.memorySizeCode = s.memoryCode;
    st.on = s.on;
    st.inLoader = s.inLoader;
    return st;
}

std::string VirtualUnit::FirmwareVersion() const {
    std::lock_guard lock(mutex_);
    return d_->firmware;
}

int VirtualUnit::ButtonCount() const {
    std::lock_guard lock(mutex_);
    return d_->buttons;
}

int VirtualUnit::PageSize() const {
    std::lock_guard lock(mutex_);
    return d_->pageSize;
}

int VirtualUnit::PageCount() const {
    std::lock_guard lock(mutex_);
    return d_->pageCount;
}

QByteArray VirtualUnit::Page(int index) const {
    std::lock_guard lock(mutex_);
    // Stricter than ">R" on the line, which answers an address past the memory with a page of
    // 0xFF.
    if (index < 0 || index >= d_->pageCount) return {};
    return d_->PageAt(index);
}

uint8_t VirtualUnit::EepromByte(int address) const {
    std::lock_guard lock(mutex_);
    return address >= 0 && address < kEepromSize ? d_->eeprom[size_t(address)] : 0xFF;
}

QByteArray VirtualUnit::Eeprom() const {
    std::lock_guard lock(mutex_);
    return QByteArray(reinterpret_cast<const char*>(d_->eeprom.data()), kEepromSize);
}

// Unlike ">E", this can change the serial number at 0 to 9; an address outside the EEPROM is
// ignored.
void VirtualUnit::SetEepromByte(int address, uint8_t value) {
    std::lock_guard lock(mutex_);
    if (address >= 0 && address < kEepromSize) d_->eeprom[size_t(address)] = value;
}

QByteArray VirtualUnit::ProgramMemory() const {
    std::lock_guard lock(mutex_);
    return d_->program;
}

UnitCounters VirtualUnit::Counters() const {
    std::lock_guard lock(mutex_);
    return d_->counters;
}

int VirtualUnit::CommandCount(char letter) const {
    std::lock_guard lock(mutex_);
    const auto it = d_->counters.commands.find(letter);
    return it == d_->counters.commands.end() ? 0 : it->second;
}

void VirtualUnit::ResetCounters() {
    std::lock_guard lock(mutex_);
    // The page count for offAfterPages is kept apart from these counters and runs on.
    d_->counters = UnitCounters{};
}

void VirtualUnit::SetClock(const QDateTime& clock) {
    std::lock_guard lock(mutex_);
    d_->SetUnitClock(Naive(clock));
}

void VirtualUnit::SetRecordedBytes(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    // Firmware, button count and start time stay as they are; the sizes are compared in 64 bits
    // before narrowing to int.
    d_->recorded = bytes.left(int(std::min<int64_t>(bytes.size(), d_->Capacity())));
}

}  // namespace corvanta::sim
