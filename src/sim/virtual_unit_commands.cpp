// The command engine: the unit's command set on a byte stream. Each byte from the line moves a
// small parser along (">" prefix, command letter, argument bytes); a complete command is answered
// at once, and its reply passes through the faults on its way out. While the unit is in its loader
// the letters mean something else: virtual_unit_loader.cpp answers them.

#include "virtual_unit_state.h"

namespace corvanta::sim {

namespace {

// Bytes of a command's arguments must follow each other closely; a command cut short (the PC gave
// up, the unit was switched off) is forgotten after this pause so that it cannot swallow the
// bytes of the next command.
constexpr auto kArgumentTimeout = std::chrono::milliseconds(500);

void AppendSum(QByteArray* reply, int from) {
    const uint16_t sum = Sum16(reply->constData() + from, int(reply->size()) - from);
    AppendLe16(reply, sum);
}

}  // namespace

void VirtualUnit::State::Take(uint8_t byte, QByteArray* out) {
    const SteadyTime now = Now();
    if ((parse == Parse::Arguments || parse == Parse::LoaderData) && now - lastByte > kArgumentTimeout) ResetParser();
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

void VirtualUnit::State::ResetParser() {
    parse = Parse::Idle;
    command = 0;
    arguments.clear();
    needed = 0;
}

// A command letter after ">": either answered at once, or arguments are expected.
void VirtualUnit::State::Dispatch(char letter, QByteArray* reply) {
    ++counters.commands[letter];
    if (faults.offAtCommand != 0 && letter == faults.offAtCommand) {
        faults.offAtCommand = 0;  // one shot
        PowerOff(false);
        return;
    }
    if (inLoader) {
        DispatchLoader(letter, reply);
        return;
    }
    switch (letter) {
        case 'C':
        case '(':
        case ')':
            reply->append(char(kAck));
            return;
        case 'S':
            reply->append(StatusReply());
            return;
        case 'G':
        case 'R':
            Expect(letter, 2);
            return;
        case 'E':
            Expect(letter, 3);
            return;
        case 'D':
            Expect(letter, 7);
            return;
        case 'Z': {
            EraseData();
            uint8_t& resets = eeprom[255];
            resets = resets >= 254 ? 0 : uint8_t(resets + 1);
            reply->append(char(kAck));
            return;
        }
        case 'B':
            EnterLoader();
            return;
        default:
            return;  // unknown letters get no reply
    }
}

void VirtualUnit::State::Expect(char letter, int count) {
    parse = Parse::Arguments;
    command = letter;
    arguments.clear();
    needed = count;
}

// The arguments of the pending command are complete.
void VirtualUnit::State::Execute(QByteArray* reply) {
    parse = Parse::Idle;
    if (inLoader)
        ExecuteLoader(reply);
    else
        ExecuteCommand(reply);
}

int VirtualUnit::State::ArgumentAddress() const { return ReadLe16(arguments.constData()); }

void VirtualUnit::State::ExecuteCommand(QByteArray* reply) {
    const auto* a = reinterpret_cast<const uint8_t*>(arguments.constData());
    const int address = ArgumentAddress();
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
            // Clock bytes: the low byte of the milliseconds (not kept), then second, minute, hour,
            // day, month and year - 2000.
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
        case 'R':
            if (SwitchOffInsteadOfPage()) return;
            ServePage(address, reply);
            return;
        default:
            return;
    }
}

// A data page followed by its sum; address 0xFFFF asks for the page being filled.
void VirtualUnit::State::ServePage(int address, QByteArray* reply) {
    const int64_t index = address == 0xFFFF ? recorded.size() / pageSize : address;
    reply->append(PageAt(index));
    AppendSum(reply, int(reply->size()) - pageSize);
    ++counters.blocksServed;
    ++pagesSinceFaults;
}

QByteArray VirtualUnit::State::StatusReply() const {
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
    WriteLe16(s.data() + 78, uint16_t(full));
    WriteLe16(s.data() + 80, uint16_t(last));
    s[82] = char(memoryCode);
    const uint16_t sum = Sum16(s.constData(), 83);
    WriteLe16(s.data() + 83, sum);
    return s;
}

}  // namespace corvanta::sim
