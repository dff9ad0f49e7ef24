#pragma once
// The unit's program memory and the signature by which it knows what firmware it runs.
// Program memory holds 8,192 bytes; a programmed image carries at kSignatureAddress the ASCII text
// "QLFW Vx.yy Bnn" (version and button count) followed by a NUL. resources/firmware/README.md
// documents the carried images built by BuildFirmwareHex.

#include <QByteArray>
#include <QString>

#include <string>

namespace corvanta::sim {

constexpr int kProgramMemorySize = 8192;
constexpr int kSignatureAddress = 0x1FC0;
constexpr int kLoaderBlockSize = 64;

struct FirmwareSignature {
    std::string version;  // e.g. "V3.04"
    int buttonCount = 0;  // 14 or 18
};

// The signature text for a version and button count, e.g. "QLFW V3.04 B18".
std::string SignatureText(const std::string& version, int buttonCount);

// Reads the signature from a program memory image (kProgramMemorySize bytes). False when there is
// none (erased, damaged or partly programmed memory).
bool ReadSignature(const QByteArray& programMemory, FirmwareSignature* signature);

// A program memory image as it is after a complete programming with the given firmware
// (deterministic filler code, a gap of erased bytes, the signature), kProgramMemorySize bytes.
QByteArray BuildProgramMemory(const std::string& version, int buttonCount);

// The same image as Intel HEX text: data records of 16 or 32 bytes below 8,192 (the erased gap is
// left out, so that records after it start blocks that are not aligned to 64), CR LF line ends,
// ending with ":00000001FF".
QByteArray BuildFirmwareHex(const std::string& version, int buttonCount);

}  // namespace corvanta::sim
