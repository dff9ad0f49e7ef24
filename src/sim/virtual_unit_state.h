#pragma once
// The inside of a VirtualUnit, shared by the files that implement it; users of the unit include
// virtual_unit.h only. Each idea has its own file:
//   virtual_unit.cpp           construction, script loading, clock and memory, the public members
//   virtual_unit_commands.cpp  the command engine: the unit's command set on a byte stream
//   virtual_unit_loader.cpp    the loader mode, in which the unit takes a new firmware
//   virtual_unit_faults.cpp    the faults injected into the line, and the power switch
// Nothing here locks: every VirtualUnit member holds the unit's mutex while it calls in.

#include "unit_bytes.h"
#include "virtual_unit.h"

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace corvanta::sim {

using SteadyTime = std::chrono::steady_clock::time_point;

// The 16-bit sum of a run of bytes: the check the unit appends to its status and page replies and
// expects after each loader block.
inline uint16_t Sum16(const char* data, int size) {
    uint16_t sum = 0;
    for (int i = 0; i < size; ++i) sum = uint16_t(sum + uint8_t(data[i]));
    return sum;
}

struct VirtualUnit::State {
    // Where the command parser stands: waiting for ">", waiting for the letter after it, collecting
    // a command's argument bytes, or collecting a loader block after its address was accepted.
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
    QDateTime start;  // when the data was last cleared

    // power and mode
    bool on = true;
    bool offTimed = false;  // switched off by a fault, on again at onAgainAt
    SteadyTime onAgainAt;
    bool inLoader = false;
    int loaderWrites = 0;  // blocks written since the loader was entered

    // command parser
    Parse parse = Parse::Idle;
    char command = 0;
    QByteArray arguments;
    int needed = 0;
    SteadyTime lastByte;

    // faults
    Faults faults;
    std::mt19937 rng;
    int64_t pagesSinceFaults = 0;  // data pages served since the faults were set

    UnitCounters counters;

    // Clock and memory (virtual_unit.cpp).
    SteadyTime Now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
    QDateTime UnitClock() const;
    void SetUnitClock(const QDateTime& t);
    void SetGeometry();
    int64_t Capacity() const { return int64_t(pageSize) * pageCount; }
    // One flash page as the unit would send it; erased bytes (0xFF) beyond the recorded ones.
    QByteArray PageAt(int64_t index) const;
    // Forgets the recorded data; the start time becomes the unit clock, whole seconds.
    void EraseData();
    // The EEPROM as the unit leaves the factory and a few seasons of service.
    void LoadFactoryEeprom();

    // The command engine (virtual_unit_commands.cpp).
    // One byte from the line; appends to *out what the unit sends back (after the faults).
    void Take(uint8_t byte, QByteArray* out);
    void ResetParser();
    void Dispatch(char letter, QByteArray* reply);
    void Expect(char letter, int count);
    void Execute(QByteArray* reply);
    void ExecuteCommand(QByteArray* reply);
    // The first two argument bytes, little-endian: the address of ">G", ">E", ">R" and ">W".
    int ArgumentAddress() const;
    void ServePage(int address, QByteArray* reply);
    // The 85-byte status reply as it would be sent now (without faults).
    QByteArray StatusReply() const;

    // The loader mode (virtual_unit_loader.cpp).
    void EnterLoader();
    void DispatchLoader(char letter, QByteArray* reply);
    void ExecuteLoader(QByteArray* reply);
    void AcceptBlockAddress(int address, QByteArray* reply);
    void WriteBlock(int address, QByteArray* reply);
    // ">R" in the loader: starts what was programmed, if anything was.
    void LeaveLoader();
    // Power returns while the unit was in the loader.
    void AbandonLoader();

    // Faults and power (virtual_unit_faults.cpp).
    void ReplaceFaults(const Faults& replacement);
    // Drop and corrupt faults, applied to one whole reply.
    void ApplyFaults(QByteArray* reply);
    // True when the off-after-pages fault strikes now: the unit has switched itself off instead
    // of serving the next page.
    bool SwitchOffInsteadOfPage();
    void PowerOff(bool timed);
    void PowerOn();
    // The comes-back-as fault: the unit takes another unit's identity and memory.
    void BecomeAnotherUnit(const std::string& serial);
    // Switches on again once a fault's time off is over.
    void CheckPower();
};

}  // namespace corvanta::sim
