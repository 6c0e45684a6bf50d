// Little-endian reads and writes of file and save bytes, at any alignment and whatever the
// host's byte order. The signed reads are the unsigned ones reinterpreted, so a 16-bit read
// widened to int32 is sign-extended. Written as byte shifts, which the compiler turns into a
// single load or store on a little-endian host.
#pragma once
#include <cstdint>
#include <cstring>

constexpr uint16_t ReadLeU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
constexpr int16_t ReadLeS16(const uint8_t* p) { return static_cast<int16_t>(ReadLeU16(p)); }

constexpr uint32_t ReadLeU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
constexpr int32_t ReadLeS32(const uint8_t* p) { return static_cast<int32_t>(ReadLeU32(p)); }

constexpr uint64_t ReadLeU64(const uint8_t* p) {
  return static_cast<uint64_t>(ReadLeU32(p)) | static_cast<uint64_t>(ReadLeU32(p + 4)) << 32;
}
constexpr int64_t ReadLeS64(const uint8_t* p) { return static_cast<int64_t>(ReadLeU64(p)); }

// The stored bits as they are: a NaN keeps its payload.
inline float ReadLeF32(const uint8_t* p) {
  const uint32_t bits = ReadLeU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

constexpr void WriteLeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
constexpr void WriteLeS16(uint8_t* p, int16_t v) { WriteLeU16(p, static_cast<uint16_t>(v)); }

constexpr void WriteLeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
constexpr void WriteLeS32(uint8_t* p, int32_t v) { WriteLeU32(p, static_cast<uint32_t>(v)); }

inline void WriteLeF32(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteLeU32(p, bits);
}
