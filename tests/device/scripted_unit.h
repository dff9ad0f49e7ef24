#pragma once
// A unit on the far side of a FakeSerialPort for unit tests: it answers the command set from plain
// fields, counts what it was asked, and lets a test change any reply (tamper) to play a missing,
// short or corrupted answer at exactly the exchange it wants.

#include "fake_clock.h"
#include "fake_serial_port.h"
#include "serial_link.h"
#include "status_print.h"
#include "unit_commands.h"
#include "unit_info.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::test {

class ScriptedUnit {
public:
    std::string model = "Quadrelite";
    std::string firmware = "V3.08";
    uint8_t buttons = 18;
    std::array<uint8_t, 7> clock = {0x12, 0x34, 30, 9, 14, 5, 24};  // status 65..71
    std::array<uint8_t, 6> start = {0, 0, 7, 14, 5, 24};            // status 72..77
    uint16_t fullPages = 0;
    uint16_t lastPageBytes = 0;
    uint8_t memoryCode = 4;
    std::array<uint8_t, 256> eeprom{};
    bool on = true;
    bool inLoader = false;
    bool loaderAnswersStatus = false;  // a loader that (wrongly) answers ">S"
    std::string firmwareAfterLoader;   // becomes `firmware` when the loader is left (if not empty)

    // Called with every reply before it goes out: `args` are the command's argument bytes (for
    // ">W" 2 bytes at the address reply, 68 at the final one). Change `reply` to tamper; clear it
    // for silence.
    std::function<void(char letter, const QByteArray& args, QByteArray& reply)> tamper;

    // What the unit saw.
    std::map<char, int> commands;
    int wakeCharacters = 0;
    std::vector<QByteArray> clockWrites;
    std::vector<int> blockReads;
    std::map<int, QByteArray> programmed;  // start address → 64 bytes
    std::vector<int> programmedOrder;

    ScriptedUnit() {
        eeprom.fill(0xFF);
        SetText(kSerialNumberAddress, "QL24-00042", kSerialNumberLength);
        SetText(kUnitIdAddress, "Main & 5th", kUnitIdLength);
        eeprom[kTimeoutAddress] = 15;
    }

    void SetText(int address, const std::string& text, int length) {
        for (int i = 0; i < length; ++i)
            eeprom[static_cast<std::size_t>(address + i)] =
                i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<std::size_t>(i)]) : 0;
    }

    int PageBytes() const { return PageSize(memoryCode); }
    // Page `i` holds bytes (i * 7 + k * 13) & 0xFF; the page being filled uses i = 0xFFFF.
    QByteArray Page(int index) const {
        QByteArray page(PageBytes(), '\0');
        for (int k = 0; k < page.size(); ++k) page[k] = static_cast<char>((index * 7 + k * 13) & 0xFF);
        return page;
    }
    QByteArray ExpectedImage() const {
        QByteArray image;
        for (int i = 0; i < fullPages; ++i) image += Page(i);
        image += Page(0xFFFF).left(lastPageBytes);
        return image;
    }

    QByteArray StatusBytes() const {
        QByteArray s(kStatusReplySize, '\0');
        for (std::size_t i = 0; i < 16; ++i) s[static_cast<int>(i)] = i < model.size() ? model[i] : ' ';
        for (std::size_t i = 0; i < 7; ++i) s[static_cast<int>(16 + i)] = i < firmware.size() ? firmware[i] : '\0';
        s[23] = static_cast<char>(buttons);
        for (int i = 24; i < 65; ++i) s[i] = static_cast<char>(i);  // not interpreted
        for (int i = 0; i < 7; ++i) s[65 + i] = static_cast<char>(clock[static_cast<std::size_t>(i)]);
        for (int i = 0; i < 6; ++i) s[72 + i] = static_cast<char>(start[static_cast<std::size_t>(i)]);
        s[78] = static_cast<char>(fullPages & 0xFF);
        s[79] = static_cast<char>(fullPages >> 8);
        s[80] = static_cast<char>(lastPageBytes & 0xFF);
        s[81] = static_cast<char>(lastPageBytes >> 8);
        s[82] = static_cast<char>(memoryCode);
        const uint16_t sum = Checksum16(reinterpret_cast<const uint8_t*>(s.constData()), 83);
        s[83] = static_cast<char>(sum & 0xFF);
        s[84] = static_cast<char>(sum >> 8);
        return s;
    }

    void Attach(FakeSerialPort& port) {
        port.onWrite = [this, &port](const QByteArray& bytes) {
            for (char c : bytes) {
                const QByteArray reply = feed(static_cast<uint8_t>(c));
                if (!reply.isEmpty()) port.Reply(reply);
            }
        };
    }

    static QByteArray Ack() { return QByteArray(1, '\x06'); }

private:
    enum class State { Idle, Letter, Args, FirmwareData };

    static uint16_t word(const QByteArray& a, int i) {
        return static_cast<uint16_t>(static_cast<uint8_t>(a[i]) | (static_cast<uint8_t>(a[i + 1]) << 8));
    }

    int argLength(char letter) const {
        switch (letter) {
            case 'G':
                return 2;
            case 'E':
                return 3;
            case 'D':
                return 7;
            case 'R':
                return inLoader ? 0 : 2;
            case 'W':
                return 2;
            default:
                return 0;
        }
    }

    QByteArray out(char letter, QByteArray reply) {
        if (tamper) tamper(letter, args_, reply);
        return reply;
    }

    QByteArray feed(uint8_t c) {
        if (!on) return {};
        switch (state_) {
            case State::Idle:
                if (c == '>') state_ = State::Letter;
                return {};
            case State::Letter:
                if (c == '>') {
                    ++wakeCharacters;
                    return {};
                }
                letter_ = static_cast<char>(c);
                args_.clear();
                ++commands[letter_];
                want_ = argLength(letter_);
                if (want_ == 0) return complete();
                state_ = State::Args;
                return {};
            case State::Args:
                args_.append(static_cast<char>(c));
                if (args_.size() < want_) return {};
                if (letter_ == 'W' && args_.size() == 2) {
                    state_ = State::FirmwareData;
                    want_ = 2 + 66;
                    return out('W', Ack());
                }
                return complete();
            case State::FirmwareData:
                args_.append(static_cast<char>(c));
                if (args_.size() < want_) return {};
                return complete();
        }
        return {};
    }

    QByteArray complete() {
        state_ = State::Idle;
        const char letter = letter_;
        if (inLoader) {
            switch (letter) {
                case 'C':
                    return out(letter, Ack());
                case 'S':
                    return loaderAnswersStatus ? out(letter, StatusBytes()) : out(letter, {});
                case 'W': {
                    const QByteArray data = args_.mid(2, 64);
                    const uint16_t sum = Checksum16(reinterpret_cast<const uint8_t*>(data.constData()), 64);
                    if (sum != word(args_, 66)) return out(letter, QByteArray("\x15\0\0", 3));
                    const int address = word(args_, 0);
                    if (!programmed.count(address)) programmedOrder.push_back(address);
                    programmed[address] = data;
                    return out(letter, QByteArray("\x06\0\0", 3));
                }
                case 'R':
                    inLoader = false;
                    if (!firmwareAfterLoader.empty()) firmware = firmwareAfterLoader;
                    return out(letter, Ack());
                default:
                    return out(letter, {});
            }
        }
        switch (letter) {
            case 'C':
                return out(letter, Ack());
            case 'S':
                return out(letter, StatusBytes());
            case 'G': {
                const int address = word(args_, 0);
                return out(
                    letter,
                    QByteArray(1, static_cast<char>(address < 256 ? eeprom[static_cast<std::size_t>(address)] : 0xFF)));
            }
            case 'E': {
                const int address = word(args_, 0);
                if (address < 256) eeprom[static_cast<std::size_t>(address)] = static_cast<uint8_t>(args_[2]);
                return out(letter, Ack());
            }
            case 'D':
                clockWrites.push_back(args_);
                return out(letter, Ack());
            case 'Z':
                fullPages = 0;
                lastPageBytes = 0;
                return out(letter, Ack());
            case 'R': {
                const int block = word(args_, 0);
                blockReads.push_back(block);
                QByteArray reply = Page(block);
                const uint16_t sum =
                    Checksum16(reinterpret_cast<const uint8_t*>(reply.constData()), static_cast<int>(reply.size()));
                reply.append(static_cast<char>(sum & 0xFF));
                reply.append(static_cast<char>(sum >> 8));
                return out(letter, reply);
            }
            case '(':
            case ')':
                return out(letter, Ack());
            case 'B':
                inLoader = true;
                out(letter, {});
                return {};
            default:
                return out(letter, {});
        }
    }

    State state_ = State::Idle;
    char letter_ = 0;
    QByteArray args_;
    int want_ = 0;
};

// A scripted unit behind an open fake port, and the link to it on a fake clock.
struct ScriptedUnitLink {
    FakeClock clock;
    FakeSerialPort* port;
    SerialLink link;
    ScriptedUnit unit;

    ScriptedUnitLink() : port(new FakeSerialPort(&clock)), link(std::unique_ptr<SerialPortIo>(port), clock) {
        EXPECT_TRUE(port->Open(QStringLiteral("/dev/ttyUSB0")).ok());
        EXPECT_TRUE(port->SetTimeouts(SerialLink::kTimeouts).ok());
        unit.Attach(*port);
    }
};

}  // namespace corvanta::test
