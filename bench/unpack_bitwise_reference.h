// The bit-stream decoder as first written, a flag bit at a time with every read checked and
// matches copied a byte at a time: the yardstick for the library's decoder in the same run.
// Same bounds as the library; no log lines.
#pragma once
#include <cstdint>
#include <cstring>

#include "libmisc/unpack.h"

namespace bitwise_reference {

inline uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

struct BitDecoder {
  const uint8_t* in;
  int64_t inPos;
  int64_t inEnd;
  uint8_t* out;
  int64_t outPos;
  int64_t capacity;
  uint32_t unpacked;
  uint32_t flags;
  int32_t bits;
  bool bad;

  bool Byte(uint32_t* value) {
    if (inPos >= inEnd) return Fail();
    *value = in[inPos++];
    return true;
  }
  bool Fail() {
    bad = true;
    return false;
  }
  bool Bit(uint32_t* bit) {
    if (bits == 0) return Fail();
    *bit = flags & 1u;
    flags >>= 1;
    if (--bits == 0 && inPos + 2 <= inEnd) {
      flags = Le16(in + inPos);
      inPos += 2;
      bits = 16;
    }
    return true;
  }
  bool Bits(int n, uint32_t* value) {
    *value = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t bit;
      if (!Bit(&bit)) return false;
      *value = (*value << 1) | bit;
    }
    return true;
  }
  bool Length(uint32_t* length) {
    uint32_t bit;
    for (uint32_t short_length = 2; short_length <= 5; ++short_length) {
      if (!Bit(&bit)) return false;
      if (bit) {
        *length = short_length;
        return true;
      }
    }
    if (!Bit(&bit)) return false;
    uint32_t v;
    if (bit) {
      if (!Bits(3, &v)) return false;
      *length = 6 + v;
      return true;
    }
    if (!Byte(&v)) return false;
    *length = 14 + v;
    return true;
  }
};

inline bool UnpackBitBlock(BitDecoder* d) {
  if (d->inPos + 2 > d->inEnd) return d->Fail();
  d->flags = d->in[d->inPos + 1];
  d->bits = 8;
  d->inPos += 2;
  int64_t blockOut = 0;
  for (;;) {
    uint32_t bit;
    if (!d->Bit(&bit)) return false;
    if (bit == 0) {
      uint32_t value;
      if (!d->Byte(&value)) return false;
      if (d->outPos >= d->capacity) return d->Fail();
      d->out[d->outPos++] = static_cast<uint8_t>(value);
      ++blockOut;
      continue;
    }
    if (!d->Bit(&bit)) return false;
    uint32_t distance;
    if (bit == 0) {
      if (!d->Byte(&distance)) return false;
    } else {
      uint32_t high, low;
      if (!d->Bits(5, &high) || !d->Byte(&low)) return false;
      distance = high * 256 + low;
      if (distance == 0) return true;
      if (distance == 1) {
        uint32_t form, count, low8, value;
        if (!d->Bit(&form)) return false;
        if (form) {
          if (!d->Bits(4, &count) || !d->Byte(&low8)) return false;
          count = count * 256 + low8;
        } else if (!d->Bits(4, &count)) {
          return false;
        }
        if (!d->Byte(&value)) return false;
        count += 14;
        if (d->outPos + count > d->capacity) return d->Fail();
        std::memset(d->out + d->outPos, static_cast<int>(value), count);
        d->outPos += count;
        blockOut += count;
        continue;
      }
    }
    uint32_t length;
    if (!d->Length(&length)) return false;
    if (blockOut + length > kPackedBlockLimit || blockOut + length > d->unpacked) return d->Fail();
    if (distance == 0 || distance > d->outPos || d->outPos + length > d->capacity) return d->Fail();
    uint8_t* to = d->out + d->outPos;
    const uint8_t* from = to - distance;
    for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    d->outPos += length;
    blockOut += length;
  }
}

// The stream after a packed file's 4-byte length; the bytes produced, or 0.
inline int64_t UnpackBitStream(const uint8_t* src, int64_t length, uint8_t* dst, int64_t capacity) {
  if (!src || length < 8) return 0;
  const uint32_t unpacked = Le32(src);
  if (!dst || unpacked < 1 || unpacked > kPackedMaxUnpacked) return 0;
  BitDecoder d{};
  d.in = src;
  d.inPos = 8;
  d.inEnd = length;
  d.out = dst;
  d.capacity = capacity > 0 ? capacity : 0;
  d.unpacked = unpacked;
  int64_t remaining = unpacked;
  int64_t sum = 0;
  do {
    if (d.inPos + 2 > d.inEnd) break;
    sum += Le16(src + d.inPos);
    if (sum >= length) break;
    d.inPos += 2;
    int64_t before = d.outPos;
    if (!UnpackBitBlock(&d)) return 0;
    int64_t produced = d.outPos - before;
    remaining -= produced < remaining ? produced : remaining;
    sum += 1;
    if (remaining == 0) break;
    if (d.inPos >= d.inEnd || src[d.inPos++] == 0) break;
  } while (sum < length);
  return remaining == 0 ? unpacked : 0;
}

}  // namespace bitwise_reference
