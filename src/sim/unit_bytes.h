#pragma once
// Little-endian fields as the unit sends and stores them: sums, addresses and counters of two
// bytes, record times of one to four. The virtual unit keeps its own copy of these few lines so
// that it depends on nothing of the program it talks to.

#include <QByteArray>

#include <cstdint>

namespace corvanta::sim {

inline uint16_t ReadLe16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }
inline uint16_t ReadLe16(const char* at) { return ReadLe16(reinterpret_cast<const uint8_t*>(at)); }

inline void WriteLe16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t(value >> 8);
}
inline void WriteLe16(char* at, uint16_t value) { WriteLe16(reinterpret_cast<uint8_t*>(at), value); }

// The low `bytes` bytes of `value`, lowest first.
inline void AppendLe(QByteArray* out, uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) out->append(char((value >> (8 * b)) & 0xFF));
}
inline void AppendLe16(QByteArray* out, uint16_t value) { AppendLe(out, value, 2); }

}  // namespace corvanta::sim
