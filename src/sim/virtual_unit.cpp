#include "virtual_unit.h"

#include "firmware_image.h"
#include "unit_memory.h"

#include <algorithm>
#include <cstring>

namespace corvanta::sim {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Bytes of a command's arguments must follow each other closely; a command cut short (the PC gave
// up, the unit was switched off) is forgotten after this pause so that it cannot swallow the
// bytes of the next command.
constexpr auto kArgumentTimeout = std::chrono::milliseconds(500);

QDateTime Naive(const QDateTime& t) {
    if (!t.isValid()) return {};
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

QDateTime WithYear2001(const QDateTime& t) {
    const QDate d = t.date();
    const QDate y2001(2001, d.month(), std::min(d.day(), QDate(2001, d.month(), 1).daysInMonth()));
    return QDateTime(y2001, t.time(), Qt::UTC);
}

uint16_t Sum16(const char* data, int size) {
    uint16_t sum = 0;
    for (int i = 0; i < size; ++i) sum = uint16_t(sum + uint8_t(data[i]));
    return sum;
}

void AppendSum(QByteArray* reply, int from) {
    const uint16_t sum = Sum16(reply->constData() + from, int(reply->size()) - from);
    reply->append(char(sum & 0xFF));
    reply->append(char(sum >> 8));
}

}  // namespace

struct VirtualUnit::State {
    enum class Parse { Idle, Prefix, Arguments, LoaderData };

    UnitOptions options;
    Clock clock;

    // identity and memory
    std::string model;
    std::string firmware;
    int buttons = 18;
    int memoryCode = 4;
    int pageSize = 528;
    int pageCount = 4096;
    QByteArray recorded;  // the recorded bytes from address 0; everything after them is erased
    std::array<uint8_t, kEepromSize> eeprom{};
    QByteArray program;   // program memory
    QDateTime clockBase;  // unit clock at clockBaseSteady
    SteadyTime clockBaseSteady;
    QDateTime start;      // when the data was last cleared

    // power and mode
    bool on = true;
    bool offTimed = false;
    SteadyTime onAgainAt;
    bool inLoader = false;
    int loaderWrites = 0;

    // command parser
    Parse parse = Parse::Idle;
    char command = 0;
    QByteArray arguments;
    int needed = 0;
    SteadyTime lastByte;

    // faults
    Faults faults;
    std::mt19937 rng;
    int64_t pagesSinceFaults = 0;

    UnitCounters counters;

    SteadyTime Now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

    QDateTime UnitClock() const {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - clockBaseSteady);
        return clockBase.addMSecs(elapsed.count());
    }

    void SetUnitClock(const QDateTime& t) {
        clockBase = t;
        clockBaseSteady = Now();
    }

    void SetGeometry() {
        pageSize = PageSizeForCode(memoryCode);
        pageCount = PageCountForCode(memoryCode);
    }

    int64_t Capacity() const { return int64_t(pageSize) * pageCount; }

    QByteArray PageAt(int64_t index) const {
        QByteArray page(pageSize, char(0xFF));
        const int64_t from = index * pageSize;
        if (index >= 0 && from < recorded.size()) {
            const int64_t n = std::min<int64_t>(pageSize, recorded.size() - from);
            std::memcpy(page.data(), recorded.constData() + from, size_t(n));
        }
        return page;
    }

    QByteArray Status() const {
        QByteArray s(kStatusSize, '\0');
        for (size_t i = 0; i < 16 && i < model.size(); ++i) s[int(i)] = model[i];
        for (size_t i = 0; i < 7 && i < firmware.size(); ++i) s[16 + int(i)] = firmware[i];
        s[23] = char(buttons);
        const QDateTime now = UnitClock();
        s[65] = char(now.time().msec() / 10);
        s[66] = char(now.time().second());
        s[67] = char(now.time().minute());
        s[68] = char(now.time().hour());
        s[69] = char(now.date().day());
        s[70] = char(now.date().month());
        s[71] = char(now.date().year() % 100);
        s[72] = char(start.time().second());
        s[73] = char(start.time().minute());
        s[74] = char(start.time().hour());
        s[75] = char(start.date().day());
        s[76] = char(start.date().month());
        s[77] = char(start.date().year() % 100);
        const int64_t full = recorded.size() / pageSize;
        const int64_t last = recorded.size() % pageSize;
        s[78] = char(full & 0xFF);
        s[79] = char((full >> 8) & 0xFF);
        s[80] = char(last & 0xFF);
        s[81] = char((last >> 8) & 0xFF);
        s[82] = char(memoryCode);
        const uint16_t sum = Sum16(s.constData(), 83);
        s[83] = char(sum & 0xFF);
        s[84] = char(sum >> 8);
        return s;
    }

    void EraseData() {
        recorded.clear();
        const QDateTime now = UnitClock();
        start = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
    }

    void ResetParser() {
        parse = Parse::Idle;
        command = 0;
        arguments.clear();
        needed = 0;
    }

    void PowerOff(bool timed) {
        on = false;
        offTimed = timed;
        ResetParser();
    }

    void PowerOn() {
        on = true;
        offTimed = false;
        ResetParser();
        if (inLoader) {
            inLoader = false;
            // A programming cut short leaves no runnable firmware: the unit starts in recovery mode.
            if (loaderWrites > 0) model = "Recovery";
            loaderWrites = 0;
        }
    }

    void CheckPower() {
        if (!on && offTimed && Now() >= onAgainAt) PowerOn();
    }

    // Drop and corrupt faults, applied to one whole reply.
    void ApplyFaults(QByteArray* reply) {
        if (reply->isEmpty()) return;
        std::uniform_real_distribution<double> percent(0.0, 100.0);
        if (faults.dropPercent > 0 && percent(rng) < faults.dropPercent) {
            reply->remove(int(rng() % uint32_t(reply->size())), 1);
            ++counters.repliesDropped;
        }
        if (!reply->isEmpty() && faults.corruptPercent > 0 && percent(rng) < faults.corruptPercent) {
            const int at = int(rng() % uint32_t(reply->size()));
            (*reply)[at] = char(uint8_t((*reply)[at]) ^ uint8_t(1 + rng() % 255));
            ++counters.repliesCorrupted;
        }
    }

    void LeaveLoader() {
        inLoader = false;
        if (loaderWrites == 0) return;  // nothing programmed: the old firmware runs on
        loaderWrites = 0;
        FirmwareSignature sig;
        if (ReadSignature(program, &sig)) {
            model = "Quadrelite";
            firmware = sig.version;
            buttons = sig.buttonCount;
        } else {
            model = "Recovery";
        }
        // The new firmware starts with erased data memory and a clock that was never set.
        SetUnitClock(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        EraseData();
    }

    // A command letter after ">": either answered at once, or arguments are expected.
    void Dispatch(char letter, QByteArray* reply) {
        ++counters.commands[letter];
        if (inLoader) {
            if (faults.loaderSilent) return;
            switch (letter) {
            case 'C': reply->append(char(kAck)); return;
            case 'W': Expect(letter, 2); return;
            case 'R':
                if (faults.loaderStuck) return;
                reply->append(char(kAck));
                LeaveLoader();
                return;
            default: return;  // the loader answers nothing else, ">S" included
            }
        }
        switch (letter) {
        case 'C':
        case '(':
        case ')': reply->append(char(kAck)); return;
        case 'S': reply->append(Status()); return;
        case 'G':
        case 'R': Expect(letter, 2); return;
        case 'E': Expect(letter, 3); return;
        case 'D': Expect(letter, 7); return;
        case 'Z': {
            EraseData();
            uint8_t& resets = eeprom[255];
            resets = resets >= 254 ? 0 : uint8_t(resets + 1);
            reply->append(char(kAck));
            return;
        }
        case 'B':
            inLoader = true;
            loaderWrites = 0;
            return;
        default: return;  // unknown letters get no reply
        }
    }

    void Expect(char letter, int count) {
        parse = Parse::Arguments;
        command = letter;
        arguments.clear();
        needed = count;
    }

    void Execute(QByteArray* reply) {
        const auto* a = reinterpret_cast<const uint8_t*>(arguments.constData());
        const int address = a[0] | (a[1] << 8);
        parse = Parse::Idle;
        if (inLoader) {
            if (command == 'W' && arguments.size() == 2) {
                if (address >= kProgramMemorySize) {
                    ++counters.firmwareBlocksRejected;
                    reply->append(char(kNak));
                    return;
                }
                reply->append(char(kAck));
                parse = Parse::LoaderData;
                needed = kLoaderBlockSize + 2;
                return;
            }
            if (command == 'W' && arguments.size() == 2 + kLoaderBlockSize + 2) {
                const char* data = arguments.constData() + 2;
                const uint16_t sum = Sum16(data, kLoaderBlockSize);
                const uint16_t sent = uint16_t(uint8_t(data[kLoaderBlockSize]) | (uint8_t(data[kLoaderBlockSize + 1]) << 8));
                if (sum != sent) {
                    ++counters.firmwareBlocksRejected;
                    reply->append(char(kNak));
                } else {
                    // The loader erases the whole application area before its first write.
                    if (loaderWrites == 0) program.fill(char(0xFF));
                    // Bytes beyond the end of program memory (padding of a last short block) are dropped.
                    std::memcpy(program.data() + address, data,
                                size_t(std::min(kLoaderBlockSize, kProgramMemorySize - address)));
                    ++loaderWrites;
                    ++counters.firmwareBlocksWritten;
                    reply->append(char(kAck));
                }
                reply->append(char(sum & 0xFF));
                reply->append(char(sum >> 8));
            }
            return;
        }
        switch (command) {
        case 'G':
            reply->append(char(address < kEepromSize ? eeprom[size_t(address)] : 0xFF));
            return;
        case 'E':
            // The serial number is written at the factory only.
            if (address < 10 || address >= kEepromSize) {
                reply->append(char(kNak));
                return;
            }
            eeprom[size_t(address)] = a[2];
            reply->append(char(kAck));
            return;
        case 'D': {
            const QDate date(2000 + a[6], a[5], a[4]);
            const QTime time(a[3], a[2], a[1]);
            if (!date.isValid() || !time.isValid()) {
                reply->append(char(kNak));
                return;
            }
            SetUnitClock(QDateTime(date, time, Qt::UTC));
            reply->append(char(kAck));
            return;
        }
        case 'R': {
            if (faults.offAfterPages >= 0 && pagesSinceFaults >= faults.offAfterPages) {
                faults.offAfterPages = -1;  // one shot
                onAgainAt = Now() + std::chrono::microseconds(int64_t(faults.offSeconds * 1e6));
                PowerOff(true);
                return;
            }
            const int64_t index = address == 0xFFFF ? recorded.size() / pageSize : address;
            reply->append(PageAt(index));
            AppendSum(reply, int(reply->size()) - pageSize);
            ++counters.blocksServed;
            ++pagesSinceFaults;
            return;
        }
        default: return;
        }
    }

    // One byte from the line.
    void Take(uint8_t byte, QByteArray* out) {
        const SteadyTime now = Now();
        if ((parse == Parse::Arguments || parse == Parse::LoaderData) && now - lastByte > kArgumentTimeout)
            ResetParser();
        lastByte = now;
        QByteArray reply;
        switch (parse) {
        case Parse::Idle:
            if (byte == '>') parse = Parse::Prefix;
            break;
        case Parse::Prefix:
            if (byte == '>') {
                ++counters.wakeCharacters;  // a wake pulse: keep waiting for the letter
                break;
            }
            parse = Parse::Idle;
            Dispatch(char(byte), &reply);
            break;
        case Parse::Arguments:
            arguments.append(char(byte));
            if (arguments.size() == needed) Execute(&reply);
            break;
        case Parse::LoaderData:
            arguments.append(char(byte));
            if (arguments.size() == 2 + needed) Execute(&reply);
            break;
        }
        if (!reply.isEmpty()) {
            ApplyFaults(&reply);
            out->append(reply);
        }
    }

    void LoadEeprom() {
        eeprom.fill(0xFF);
        const std::string& serial = options.serialNumber;
        for (size_t i = 0; i < 10 && i < serial.size(); ++i) eeprom[i] = uint8_t(serial[i]);
        if (!options.unitId.empty())
            for (size_t i = 0; i < 32; ++i) eeprom[10 + i] = i < options.unitId.size() ? uint8_t(options.unitId[i]) : 0;
        eeprom[58] = options.timeoutMinutes;
        // Health counters of a unit in service for a few seasons: the movement buttons wear most.
        auto word = [&](int address, int value) {
            eeprom[size_t(address)] = uint8_t(value & 0xFF);
            eeprom[size_t(address) + 1] = uint8_t((value >> 8) & 0xFF);
        };
        static const int perButton[18] = {41, 168, 37, 29, 97, 25, 36, 151, 44, 33, 112, 30, 14, 9, 11, 7, 13, 8};
        for (int b = 0; b < 18; ++b) word(60 + 2 * b, b < options.buttonCount ? perButton[b] : 0);
        word(96, 1873);  // communication minutes
        word(98, 642);   // study hours
        word(100, 37);   // flash writes (× 256)
        eeprom[254] = 2;  // page rewrites
        eeprom[255] = 23; // resets
    }
};

VirtualUnit::VirtualUnit(const UnitOptions& options, Clock clock) : d_(std::make_unique<State>()) {
    State& s = *d_;
    s.options = options;
    s.clock = std::move(clock);
    s.model = options.model;
    s.firmware = options.firmwareVersion;
    s.buttons = options.buttonCount;
    s.memoryCode = options.memorySizeCode;
    s.SetGeometry();
    s.LoadEeprom();
    QDateTime now = options.clock.isValid() ? Naive(options.clock) : Naive(QDateTime::currentDateTime());
    if (options.unitYearNeverSet) now = WithYear2001(now);
    s.SetUnitClock(now);
    if (options.startTime.isValid())
        s.start = Naive(options.startTime);
    else
        s.EraseData();
    const bool recovery = QString::fromStdString(options.model).compare(QLatin1String("Recovery"), Qt::CaseInsensitive) == 0;
    s.program = recovery ? QByteArray(kProgramMemorySize, char(0xFF)) : BuildProgramMemory(s.firmware, s.buttons);
    s.faults = FaultsOf(options);
    s.rng.seed(options.seed);
    s.lastByte = s.Now();
}

VirtualUnit::~VirtualUnit() = default;

bool VirtualUnit::LoadScript(const QString& text, QString* error) {
    TallyScript script;
    if (!ParseTallyScript(text, &script, error)) return false;
    return LoadTallyScript(script, error);
}

bool VirtualUnit::LoadTallyScript(const TallyScript& script, QString* error) {
    std::lock_guard lock(mutex_);
    State& s = *d_;
    const std::string firmware = script.firmware.value_or(s.firmware);
    const int buttons = script.buttonCount.value_or(s.buttons);
    const QDateTime start = s.options.startTime.isValid() ? Naive(s.options.startTime) : script.start;
    if (!start.isValid()) {
        if (error) *error = QStringLiteral("the script has no start time");
        return false;
    }
    std::vector<UnitRecord> records;
    if (!ScriptRecords(script, start, firmware, buttons, &records, error)) return false;
    s.recorded = EncodeRecords(records, s.Capacity());  // recording stops when memory is full
    s.start = start;
    if (s.firmware != firmware || s.buttons != buttons) {
        s.firmware = firmware;
        s.buttons = buttons;
        if (s.model != "Recovery") s.program = BuildProgramMemory(firmware, buttons);
    }
    return true;
}

void VirtualUnit::LoadSampleStudies() {
    std::string firmware;
    int buttons = 18;
    {
        std::lock_guard lock(mutex_);
        firmware = d_->firmware;
        buttons = d_->buttons;
    }
    QString error;
    LoadScript(SampleScript(firmware, buttons), &error);
}

QByteArray VirtualUnit::Receive(const char* data, size_t size) {
    std::lock_guard lock(mutex_);
    State& s = *d_;
    s.CheckPower();
    QByteArray out;
    for (size_t i = 0; i < size; ++i) {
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

void VirtualUnit::SetFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    d_->faults = faults;
    d_->pagesSinceFaults = 0;
}

Faults VirtualUnit::GetFaults() const {
    std::lock_guard lock(mutex_);
    return d_->faults;
}

void VirtualUnit::SwitchOff() {
    std::lock_guard lock(mutex_);
    d_->PowerOff(false);
}

void VirtualUnit::SwitchOn() {
    std::lock_guard lock(mutex_);
    d_->PowerOn();
}

bool VirtualUnit::IsOn() const {
    std::lock_guard lock(mutex_);
    d_->CheckPower();
    return d_->on;
}

QByteArray VirtualUnit::ExpectedRawImage() const {
    std::lock_guard lock(mutex_);
    return d_->recorded;
}

QByteArray VirtualUnit::StatusReply() const {
    std::lock_guard lock(mutex_);
    return d_->Status();
}

UnitStatus VirtualUnit::Status() const {
    std::lock_guard lock(mutex_);
    const State& s = *d_;
    UnitStatus st;
    st.model = s.model;
    st.firmwareVersion = s.firmware;
    st.buttonCount = s.buttons;
    st.clock = s.UnitClock();
    st.clockYearByte = st.clock.date().year() % 100;
    st.startTime = s.start;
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
    d_->counters = UnitCounters{};
}

void VirtualUnit::SetClock(const QDateTime& clock) {
    std::lock_guard lock(mutex_);
    d_->SetUnitClock(Naive(clock));
}

void VirtualUnit::SetRecordedBytes(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    d_->recorded = bytes.left(int(std::min<int64_t>(bytes.size(), d_->Capacity())));
}

}  // namespace corvanta::sim
