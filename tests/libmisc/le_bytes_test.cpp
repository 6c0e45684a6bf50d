#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "libmisc/le_bytes.h"

namespace le_bytes_test {
namespace {

// Eight stored bytes and what each read of their start gives.
struct Case {
  std::array<uint8_t, 8> bytes;
  uint16_t u16;
  int32_t s16;  // as an int32, so that the widening is checked too
  uint32_t u32;
  int32_t s32;
  uint64_t u64;
  int64_t s64;
};

constexpr Case kCases[] = {
    {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x0201, 0x0201, 0x04030201u, 0x04030201,
     0x0807060504030201u, 0x0807060504030201},
    // A high bit in a low byte is no sign.
    {{0x80, 0, 0, 0, 0, 0, 0, 0}, 0x80, 0x80, 0x80u, 0x80, 0x80u, 0x80},
    {{0xFF, 0, 0, 0, 0, 0, 0, 0}, 0xFF, 0xFF, 0xFFu, 0xFF, 0xFFu, 0xFF},
    {{0x00, 0x80, 0, 0, 0, 0, 0, 0}, 0x8000, -32768, 0x8000u, 0x8000, 0x8000u, 0x8000},
    {{0xFE, 0x7F, 0, 0, 0, 0, 0, 0}, 0x7FFE, 32766, 0x7FFEu, 0x7FFE, 0x7FFEu, 0x7FFE},
    // Negative in 16 and 32 bits, not in 64.
    {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0xFFFF, -1, 0xFFFFFFFFu, -1, 0xFFFFFFFFu, 0xFFFFFFFF},
    {{0, 0, 0, 0x80, 0, 0, 0, 0x80}, 0, 0, 0x80000000u, INT32_MIN, 0x8000000080000000u,
     INT64_MIN + 0x80000000},
    {{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFE, -2, 0xFFFFFFFEu, -2, 0xFFFFFFFFFFFFFFFEu, -2},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFF, -1, 0xFFFFFFFFu, -1, 0x7FFFFFFFFFFFFFFFu, INT64_MAX},
};

static_assert(ReadLeU32(kCases[0].bytes.data()) == 0x04030201u, "usable in constant expressions");
static_assert(ReadLeS16(kCases[3].bytes.data()) == -32768);

TEST(LeBytes, ReadsEachWidthAtEveryAlignment) {
  for (const Case& c : kCases) {
    for (size_t at = 0; at < 8; ++at) {
      uint8_t buffer[24];
      std::memset(buffer, 0xAA, sizeof buffer);
      std::memcpy(buffer + at, c.bytes.data(), c.bytes.size());
      const uint8_t* p = buffer + at;
      SCOPED_TRACE(testing::Message() << "case " << (&c - kCases) << " at " << at);
      EXPECT_EQ(ReadLeU16(p), c.u16);
      const int32_t widened = ReadLeS16(p);
      EXPECT_EQ(widened, c.s16);
      EXPECT_EQ(ReadLeU32(p), c.u32);
      EXPECT_EQ(ReadLeS32(p), c.s32);
      EXPECT_EQ(ReadLeU64(p), c.u64);
      EXPECT_EQ(ReadLeS64(p), c.s64);
    }
  }
}

// Each write lays down exactly the bytes the reads take back, and nothing past its width.
TEST(LeBytes, WritesLayTheBytesTheReadsTake) {
  for (const Case& c : kCases) {
    for (size_t at = 0; at < 4; ++at) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - kCases) << " at " << at);
      auto check = [&](auto write, size_t width) {
        uint8_t buffer[16];
        std::memset(buffer, 0xAA, sizeof buffer);
        write(buffer + at);
        EXPECT_EQ(std::memcmp(buffer + at, c.bytes.data(), width), 0) << "width " << width;
        for (size_t k = 0; k < sizeof buffer; ++k) {
          if (k < at || k >= at + width) {
            EXPECT_EQ(buffer[k], 0xAA) << "width " << width << " byte " << k;
          }
        }
      };
      check([&](uint8_t* p) { WriteLeU16(p, c.u16); }, 2);
      check([&](uint8_t* p) { WriteLeS16(p, static_cast<int16_t>(c.s16)); }, 2);
      check([&](uint8_t* p) { WriteLeU32(p, c.u32); }, 4);
      check([&](uint8_t* p) { WriteLeS32(p, c.s32); }, 4);
    }
  }
}

uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Floats go through as their bits: signed zero, infinity and a NaN's payload survive both ways.
TEST(LeBytes, FloatsKeepTheirBits) {
  const struct {
    std::array<uint8_t, 4> bytes;
    uint32_t bits;
  } cases[] = {
      {{0x00, 0x00, 0x80, 0x3F}, 0x3F800000u},  // 1
      {{0x00, 0x00, 0x00, 0x80}, 0x80000000u},  // -0
      {{0x00, 0x00, 0x80, 0xFF}, 0xFF800000u},  // -inf
      {{0x01, 0x00, 0x00, 0x00}, 0x00000001u},  // the smallest subnormal
      {{0x05, 0x00, 0xC0, 0x7F}, 0x7FC00005u},  // a quiet NaN with a payload
  };
  for (const auto& c : cases) {
    uint8_t buffer[7] = {};
    std::memcpy(buffer + 3, c.bytes.data(), 4);
    const float f = ReadLeF32(buffer + 3);
    EXPECT_EQ(BitsOf(f), c.bits) << std::hex << c.bits;
    uint8_t out[7] = {};
    WriteLeF32(out + 1, f);
    EXPECT_EQ(std::memcmp(out + 1, c.bytes.data(), 4), 0) << std::hex << c.bits;
  }
  EXPECT_TRUE(std::signbit(ReadLeF32(cases[1].bytes.data())));
}

}  // namespace
}  // namespace le_bytes_test
