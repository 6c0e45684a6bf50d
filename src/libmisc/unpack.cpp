#include "libmisc/unpack.h"

#include <array>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/refused_files.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/syslock.h"

namespace {

constexpr uint32_t kMultiBlockBit = 0x80000000u;
constexpr int64_t kHeadSize = 20;

// Copies n bytes from distance bytes back, with the result of a forward byte loop (an
// overlapping source repeats bytes). Up to `room` bytes past n may be scribbled on, since
// later output overwrites them; pass 0 where nothing past n may change.
inline void CopyMatch(uint8_t* to, size_t distance, size_t n, size_t room) {
  const uint8_t* from = to - distance;
  if (distance >= 8) {
    if (n <= 16 && room >= 16 - n) {
      std::memcpy(to, from, 8);
      std::memcpy(to + 8, from + 8, 8);
      return;
    }
    if (n >= 8) {
      // Eight bytes at a time never read what the same step writes; the last step ends at n.
      size_t i = 0;
      for (; i + 8 <= n; i += 8) std::memcpy(to + i, from + i, 8);
      if (i < n) std::memcpy(to + n - 8, from + n - 8, 8);
      return;
    }
  } else if (distance == 1) {
    std::memset(to, *from, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

// The bit-stream decoder. Flag words are refilled as soon as the last bit of one is taken,
// so a flag word sits in the byte sequence where the previous one ran out.
struct BitDecoder {
  const uint8_t* in;
  int64_t inPos;
  int64_t inEnd;
  uint8_t* out;      // start of the whole output
  int64_t outPos;    // bytes produced so far
  int64_t capacity;  // bytes the output holds
  int64_t scratchEnd;  // output below min(capacity, U) may be written ahead of its turn
  uint32_t unpacked; // U
  uint32_t flags;
  int32_t bits;      // flag bits left; 0 once the input ran dry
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
      flags = ReadLeU16(in + inPos);
      inPos += 2;
      bits = 16;
    }
    return true;
  }

  // n bits, the first read the most significant.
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

inline void Copy8(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 8); }
inline void Copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }

// For a distance below 8, a multiple of it of at least 8: once the first eight bytes are in
// place, the output repeats with this period too, so it can be copied eight bytes at a time.
constexpr uint8_t kPatternStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// CopyMatch for callers with room: up to max(32, n + 15) bytes from `to` may be written.
inline void CopyMatchWide(uint8_t* to, size_t distance, size_t n) {
  const uint8_t* from = to - distance;
  if (distance >= 16) {
    // Sixteen bytes at a time never read what the same step writes.
    Copy16(to, from);
    Copy16(to + 16, from + 16);
    for (size_t i = 32; i < n; i += 16) Copy16(to + i, from + i);
  } else if (distance >= 8) {
    for (size_t i = 0; i < n; i += 8) Copy8(to + i, from + i);
  } else {
    for (size_t i = 0; i < 8; ++i) to[i] = from[i];
    const size_t step = kPatternStep[distance];
    for (size_t i = 8; i < n; i += 8) Copy8(to + i, to + i - step);
  }
}

// CopyMatch for short matches, mostly of 16 bytes or fewer, with room: up to n + 15 bytes (at
// least 16) from `to` may be written. Eight bytes at a time, so that a near distance takes the
// same path as a far one.
inline void CopyShortMatch(uint8_t* to, size_t distance, size_t n) {
  const uint8_t* from = to - distance;
  if (distance >= 8) {
    Copy8(to, from);
    Copy8(to + 8, from + 8);
    for (size_t i = 16; i < n; i += 8) Copy8(to + i, from + i);
  } else {
    for (size_t i = 0; i < 8; ++i) to[i] = from[i];
    const size_t step = kPatternStep[distance];
    for (size_t i = 8; i < n; i += 8) Copy8(to + i, to + i - step);
  }
}

// The low five bits in reverse order: fields are sent most significant bit first.
constexpr uint8_t kReverse5[32] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30,
                                   1, 17, 9, 25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31};

// A match's flag bits after its first two, by whether it is a long match (its five distance
// bits come first) and the nine bits after those: the flag bits the whole match takes (low
// byte), whether a length byte follows them (bit 8), whether the flag after them is a literal's
// (bit 9) and the length (high half; with a byte: 14, to which the byte is added).
constexpr std::array<uint32_t, 1024> kMatchCodes = [] {
  std::array<uint32_t, 1024> table{};
  for (uint32_t i = 0; i < 1024; ++i) {
    const uint32_t v = i & 0x1FFu;
    const uint32_t head = (i >> 9) ? 7 : 2;
    uint32_t zeros = 0;
    while (zeros < 5 && ((v >> zeros) & 1u) == 0) ++zeros;
    uint32_t code;
    uint32_t used;
    if (zeros < 4) {
      // Lengths 2 to 5 are a unary code: the place of the first set bit.
      used = zeros + 1;
      code = (2 + zeros) << 16;
    } else if (zeros == 4) {
      used = 8;
      code = (6u + (kReverse5[(v >> 5) & 7u] >> 2)) << 16;
    } else {
      used = 5;
      code = (1u << 8) | (14u << 16);
    }
    const uint32_t literalNext = ((v >> used) & 1u) ^ 1u;
    table[i] = code | (head + used) | (literalNext << 9);
  }
  return table;
}();

// A token's first seven flag bits, a match's: for a long match the high five bits of its
// distance in place; for a short one a bit above any distance, so that only a long match's
// distance 0 or 1 (the end of a block, a fill) is 1 or less once the low byte is added.
constexpr std::array<uint32_t, 128> kDistanceHigh = [] {
  std::array<uint32_t, 128> table{};
  for (uint32_t v = 0; v < 128; ++v) {
    table[v] = (v & 2u) ? static_cast<uint32_t>(kReverse5[(v >> 2) & 31u]) << 8 : 1u << 16;
  }
  return table;
}();

// The longest match.
constexpr int64_t kMatchMax = 14 + 255;

// Output the fast loop keeps free past its position: the longest match (269 bytes) copied in
// 16-byte steps, or at least 32 bytes.
constexpr int64_t kMatchWriteMax = 288;

// Tokens while the input holds a few more bytes and the output room for the longest match: the
// same steps as the checked loop below, in locals. A token's flag bits run on into the word at
// the read position when its own word runs out (a token takes at most one refill), so each part
// of a token is taken from one look at the flags and the next eight input bytes, with the refill
// chosen by arithmetic rather than a branch. 1 at the end of the block, -1 on a refused token, 0
// once the input or the output runs low.
[[gnu::always_inline]] inline int FastBitTokensBody(BitDecoder* d, int64_t* blockOut) {
  // The stream's limits on a block, 0x3FFF0 bytes and U: below this output position no match
  // can break them.
  const int64_t blockLimit = d->unpacked < kPackedBlockLimit ? d->unpacked : kPackedBlockLimit;
  const int64_t blockSafe = d->outPos - *blockOut + blockLimit - kMatchMax;
  const int64_t outSafe = blockSafe < d->scratchEnd - kMatchWriteMax ? blockSafe : d->scratchEnd - kMatchWriteMax;
  // The loop reads eight bytes from one past the token (or three past, after taking in a word
  // early), which it shifts into the look at the next token: the input comes in by a shift
  // rather than a load the token would wait for. A run of literals is copied as 16 bytes.
  const int64_t inSafe = d->inEnd - 18;
  if (d->outPos > outSafe || d->inPos > inSafe) return 0;
  uint8_t* const out = d->out;
  uint8_t* const outEnd = out + d->capacity;
  uint8_t* const scratchEnd = out + d->scratchEnd;
  uint8_t* const opSafe = out + outSafe;
  const uint8_t* const ipSafe = d->in + inSafe;
  uint8_t* const start = out + d->outPos;
  const uint8_t* ip = d->in + d->inPos;
  uint8_t* op = start;
  uint32_t flags = d->flags;  // the `bits` flag bits left, the next one lowest; nothing above
  uint32_t bits = static_cast<uint32_t>(d->bits);  // 1 to 16 between tokens, up to 17 inside one
  int result = 0;
  uint64_t look = ReadLeU64(ip);  // at least the next four input bytes; a token looks at three
  while (result == 0 && ip <= ipSafe && op <= opSafe) {
    // A token takes at most three input bytes for each byte it writes (a literal after a word),
    // so while the output stays inside this bound the input stays inside its own: one test a
    // token instead of two.
    const int64_t inRoom = (ipSafe - ip) / 3;
    uint8_t* const opBound = op + (inRoom < opSafe - op ? inRoom : opSafe - op);
    do {
      if (bits == 1) [[unlikely]] {
        // The token's first bit is the word's last, so the next word comes before any of its
        // bytes: take it in now, and no part of a token below refills before its first byte.
        flags |= ReadLeU16(ip) << 1;
        bits = 17;
        ip += 2;
        look = ReadLeU64(ip);
      }
      uint64_t ahead = ReadLeU64(ip + 1);
      if ((flags & 1u) == 0) {
        if ((flags & 2u) == 0 && bits > 2) [[unlikely]] {
          // A run of literals inside the flag word, short of its last bit (which may be a
          // match's), copied at once.
          const uint32_t run = static_cast<uint32_t>(__builtin_ctz(flags | (1u << (bits - 1))));
          Copy16(op, ip);
          op += run;
          ip += run;
          flags >>= run;
          bits -= run;
          if (ip > ipSafe) break;
          look = ReadLeU64(ip);
          continue;
        }
        // A lone literal; a match right after it inside the same word goes on below without
        // a second trip through the loop's tests.
        const bool matchNext = (flags & 2u) != 0 && bits > 2;
        *op++ = static_cast<uint8_t>(look);
        flags >>= 1;
        --bits;
        ++ip;
        look = ahead;
        if (!matchNext || op > opBound) continue;
        ahead = ReadLeU64(ip + 1);
      }
      // The flags, and after them the word that is due when they run out: before a token's first
      // byte (pa) or after it (pb). Bits past 32 (with 17 flag bits) are never needed.
      const uint32_t pa = flags | ((static_cast<uint32_t>(look) & 0xFFFFu) << bits);
      const uint32_t pb = flags | ((static_cast<uint32_t>(look >> 8) & 0xFFFFu) << bits);
      const uint32_t isLong = (flags >> 1) & 1u;
      const uint32_t k1 = 2 + 5 * isLong;
      // Whether the word runs out before the distance byte; then every later bit is in it.
      const uint32_t refill1 = k1 >= bits;
      const uint32_t ps = refill1 ? pa : pb;
      const uint32_t code = kMatchCodes[(isLong << 9) | ((ps >> k1) & 0x1FFu)];
      const uint32_t near = kDistanceHigh[pa & 0x7Fu] | ip[refill1 << 1];
      if (near <= 1) [[unlikely]] {
        // A long match's distance 0 ends the block and 1 is a fill: a form bit and four bits of
        // count, maybe a byte more, then the value.
        const uint32_t distance = near;
        const uint32_t taken = 7 + 5 * distance;
        const uint32_t refill = taken >= bits;
        const uint32_t p = refill1 ? pa : (refill ? pb : pa);
        ip += 1 + (refill << 1);
        flags = (refill ? p : flags) >> taken;
        bits = ((bits - taken - 1) & 15u) + 1;
        if (distance == 0) {
          result = 1;
          break;
        }
        const uint32_t form = (p >> 7) & 1u;
        uint32_t count = kReverse5[(p >> 8) & 15u] >> 1;
        if (form) count = count * 256 + *ip++;
        const uint8_t value = *ip++;
        count += 14;
        if (count > outEnd - op) {
          result = -1;
          break;
        }
        if (count + 16 <= scratchEnd - op) {
          uint8_t pattern[16];
          std::memset(pattern, value, 16);
          for (uint32_t i = 0; i < count; i += 16) std::memcpy(op + i, pattern, 16);
        } else {
          std::memset(op, value, count);
        }
        op += count;
        if (ip > ipSafe) break;
        look = ReadLeU64(ip);
        continue;
      }
      const uint32_t distance = near & 0xFFFFu;
      const uint32_t taken = code & 0xFFu;
      const uint32_t lengthByte = (code >> 8) & 1u;
      const uint32_t refill = taken >= bits;
      // A literal right after the match is taken with it, without a branch on its flag, unless
      // its flag is its word's last (then the next word comes before its byte).
      const uint32_t literal = (code >> 9) & static_cast<uint32_t>(taken + 1 != bits);
      flags = (refill ? ps : flags) >> (taken + literal);
      bits = ((bits - taken - literal - 1) & 15u) + 1;
      const uint32_t at = 1 + (refill << 1);
      const uint32_t length = (code >> 16) + (ip[at] & (0u - lengthByte));
      const uint32_t step = at + lengthByte;
      const uint64_t after = ahead >> (8 * (step - 1));  // the bytes after the match's
      // A distance inside the output so far (never 0); the output has room and the block's
      // limits hold by the loop's bound.
      if (distance - 1 >= static_cast<uint64_t>(op - out)) {
        ip += step;
        result = -1;
        break;
      }
      ip += step + literal;
      look = after >> (8 * literal);
      // Most matches: far enough back for 16-byte steps and no longer than two of them.
      if (distance >= 16 && length <= 32) [[likely]] {
        Copy16(op, op - distance);
        Copy16(op + 16, op - distance + 16);
      } else {
        CopyMatchWide(op, distance, length);
      }
      op += length;
      // Written whether or not it is a literal: otherwise the next token overwrites it.
      *op = static_cast<uint8_t>(after);
      op += literal;
    } while (op <= opBound);
  }
  d->inPos = ip - d->in;
  d->outPos = op - out;
  d->flags = flags;
  d->bits = static_cast<int32_t>(bits);
  *blockOut += op - start;
  if (result < 0) d->Fail();
  return result;
}

#if defined(__x86_64__) || defined(__i386__)
// The token loop is mostly shifts by amounts it computes; where the processor has them, the
// three-operand shifts take one step each where the plain ones take two or three.
[[gnu::target("bmi2")]] int FastBitTokensBmi2(BitDecoder* d, int64_t* blockOut) {
  return FastBitTokensBody(d, blockOut);
}
int FastBitTokensPlain(BitDecoder* d, int64_t* blockOut) { return FastBitTokensBody(d, blockOut); }
int FastBitTokens(BitDecoder* d, int64_t* blockOut) {
  return __builtin_cpu_supports("bmi2") ? FastBitTokensBmi2(d, blockOut) : FastBitTokensPlain(d, blockOut);
}
#else
int FastBitTokens(BitDecoder* d, int64_t* blockOut) { return FastBitTokensBody(d, blockOut); }
#endif

// One block, from its opening two bytes to the end-of-block token.
bool UnpackBitBlock(BitDecoder* d) {
  if (d->inPos + 2 > d->inEnd) return d->Fail();
  d->flags = d->in[d->inPos + 1];
  d->bits = 8;
  d->inPos += 2;
  int64_t blockOut = 0;
  const int fast = FastBitTokens(d, &blockOut);
  if (fast != 0) return fast > 0;
  // The last few bytes of input: every read checked.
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
      if (distance == 0) return true;  // end of block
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
    // The stream's own limits: a match may not take the block past 0x3FFF0 bytes or past U.
    if (blockOut + length > kPackedBlockLimit || blockOut + length > d->unpacked) return d->Fail();
    // Ours: a match copies only bytes already produced and writes only into the output.
    if (distance == 0 || distance > d->outPos || d->outPos + length > d->capacity) return d->Fail();
    CopyMatch(d->out + d->outPos, distance, length, 0);
    d->outPos += length;
    blockOut += length;
  }
}

// Bytes of the record from its position to its end.
int64_t BytesLeft(FileRecord* record) {
  int64_t left = FileLength(record) - FileTell(record);
  return left > 0 ? left : 0;
}

// A buffer for `size` packed bytes: the shared one, or a fresh one of at least `freshMinimum`
// for records opened off the file-system thread and for large files. A negative size: none.
class PackedBuffer {
 public:
  PackedBuffer(FileRecord* record, int64_t size, int64_t freshMinimum) {
    if (size < 0) return;
    uint8_t* shared = FileSystemReadBuffer();
    if (record->source != SourcePlain && size <= kFileReadBufferSize && shared) {
      data_ = shared;
      size_ = kFileReadBufferSize;
      return;
    }
    if (size < freshMinimum) size = freshMinimum;
    if (size < 1) size = 1;
    data_ = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size)));
    fresh_ = data_ != nullptr;
    size_ = data_ ? size : 0;
  }
  ~PackedBuffer() {
    if (fresh_) MemFree(data_);
  }
  PackedBuffer(const PackedBuffer&) = delete;
  PackedBuffer& operator=(const PackedBuffer&) = delete;
  uint8_t* data() const { return data_; }
  int64_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  bool fresh_ = false;
};

int64_t TokenBlockInto(uint8_t* dst, int64_t capacity, int64_t scratch, int64_t history, const uint8_t* block,
                       int64_t length);

int64_t UnpackMulti(FileRecord* record, const uint8_t* head, uint8_t* dst, int64_t capacity) {
  const uint32_t method = ReadLeU32(head) & ~kMultiBlockBit;
  const uint32_t blocks = ReadLeU32(head + 4);
  // No block can hold more than the record has left, whatever the head claims.
  int64_t largest = ReadLeU32(head + 12);
  int64_t left = BytesLeft(record);
  if (largest > left) largest = left;

  SysLockGuard guard(UnpackLock());
  const bool inPlace = record->source == SourceCacheBlock;
  PackedBuffer buffer(record, inPlace ? -1 : largest, kFileReadBufferSize);
  if (!inPlace && !buffer.data()) {
    ErrorLog("ExecUnpack : buffer ga tarin (%lld)", static_cast<long long>(largest));
    return 0;
  }
  int64_t total = 0;
  for (uint32_t i = 0; i < blocks; ++i) {
    uint8_t blockHead[8];
    if (FileRead(record, blockHead, 1, 8) < 8) break;
    const int64_t packed = ReadLeU32(blockHead);
    const int64_t unpacked = ReadLeU32(blockHead + 4);
    const uint8_t* src;
    if (inPlace) {
      int64_t avail = record->end - record->position;
      int64_t take = packed < avail ? packed : avail;
      src = record->block + record->position;
      record->position += take;
      if (take < packed) break;
    } else {
      if (packed > buffer.size()) {
        ErrorLog("ExecUnpack : block oosugi (%lld)", static_cast<long long>(packed));
        break;
      }
      if (FileRead(record, buffer.data(), 1, packed) < packed) break;
      src = buffer.data();
    }
    // Another method yields nothing, which ends the file short.
    if (method != 1) break;
    // A refused block fails the whole file, even when the blocks before it already gave as
    // many bytes as the caller expects: what follows it was meant to be there.
    if (TokenBlockInto(dst + total, capacity - total, unpacked, total, src, packed) != unpacked) return -1;
    total += unpacked;
  }
  return total;
}

int64_t UnpackSingle(FileRecord* record, int64_t p0, const uint8_t* head, uint8_t* dst, int64_t capacity) {
  FileSeek(record, p0 + 4, 0);
  int64_t length = ReadLeS32(head);
  if (length < 0) {
    ErrorLog("ExecUnpack : length hen (%lld)", static_cast<long long>(length));
    return 0;
  }
  SysLockGuard guard(UnpackLock());
  if (record->source == SourceCacheBlock) {
    int64_t avail = record->end - record->position;
    if (length > avail) length = avail;
    const uint8_t* src = record->block + record->position;
    record->position += length;
    return UnpackBitStream(src, length, dst, capacity);
  }
  int64_t left = BytesLeft(record);
  int64_t want = length < left ? length : left;
  PackedBuffer buffer(record, want, want);
  if (!buffer.data()) {
    ErrorLog("ExecUnpack : buffer ga tarin (%lld)", static_cast<long long>(want));
    return 0;
  }
  int64_t got = FileRead(record, buffer.data(), 1, want);
  return UnpackBitStream(buffer.data(), got, dst, capacity);
}

}  // namespace

int64_t UnpackBitStream(const uint8_t* src, int64_t length, uint8_t* dst, int64_t capacity) {
  if (!src || length < 8) {
    ErrorLog("UnpackBitStream : data ga tarin (%lld)", static_cast<long long>(length));
    return 0;
  }
  const uint32_t unpacked = ReadLeU32(src);
  if (!dst || unpacked < 1 || unpacked > kPackedMaxUnpacked) return 0;
  BitDecoder d{};
  d.in = src;
  d.inPos = 8;
  d.inEnd = length;
  d.out = dst;
  d.capacity = capacity > 0 ? capacity : 0;
  d.scratchEnd = d.capacity < unpacked ? d.capacity : unpacked;
  d.unpacked = unpacked;
  int64_t remaining = unpacked;
  int64_t sum = 0;
  do {
    if (d.inPos + 2 > d.inEnd) break;
    sum += ReadLeU16(src + d.inPos);
    if (sum >= length) break;
    d.inPos += 2;
    int64_t before = d.outPos;
    if (!UnpackBitBlock(&d)) {
      ErrorLog("UnpackBitStream : data hen (out %lld, in %lld)", static_cast<long long>(d.outPos),
               static_cast<long long>(d.inPos));
      return 0;
    }
    int64_t produced = d.outPos - before;
    remaining -= produced < remaining ? produced : remaining;
    sum += 1;
    if (remaining == 0) break;
    if (d.inPos >= d.inEnd || src[d.inPos++] == 0) break;
  } while (sum < length);
  if (remaining != 0) {
    // A stream that ends early leaves the tail of dst unwritten: that is no success.
    ErrorLog("UnpackBitStream : size ga tarin (%lld of %u)", static_cast<long long>(unpacked - remaining), unpacked);
    return 0;
  }
  return unpacked;
}

namespace {

// UnpackTokenBlock, where the first `scratch` bytes of dst may be written ahead of their turn
// (the block's declared output, which a whole block overwrites in order).
int64_t TokenBlockInto(uint8_t* dst, int64_t capacity, int64_t scratch, int64_t history, const uint8_t* block,
                       int64_t length) {
  if (!block || length < 4) return 0;
  if (!dst || capacity < 0) capacity = 0;
  if (scratch > capacity) scratch = capacity;
  const uint32_t mode = block[0];
  int64_t pos = 4;
  int64_t out = 0;
  if (mode == 0) {
    int64_t n = length - 4;
    if (n > capacity) {
      ErrorLog("UnpackTokenBlock : size oosugi (%lld > %lld)", static_cast<long long>(n),
               static_cast<long long>(capacity));
      return -1;
    }
    if (n > 0) std::memcpy(dst, block + 4, static_cast<size_t>(n));
    return n;
  }
  const uint32_t mask = mode >= 16 ? 0xFFFFu : ((1u << mode) - 1u);
  // Mode 16 and up has no distance field (a token's 16 bits shifted by 16 leave none).
  const uint32_t shift = mode >= 16 ? 16 : mode;
  bool bad = false;
  while (pos < length) {
    if (pos + 2 > length) {
      bad = true;
      break;
    }
    const uint32_t token = ReadLeU16(block + pos);
    pos += 2;
    const int64_t n = token & mask;
    const int64_t d = token >> shift;
    if (n != 0) {
      // A match copies only bytes already produced, and its literal byte must be there.
      const int64_t distance = d + 1;
      if (distance > history + out || out + n + 1 > capacity || pos >= length) {
        bad = true;
        break;
      }
      if (out + n + 32 <= scratch) {
        CopyShortMatch(dst + out, static_cast<size_t>(distance), static_cast<size_t>(n));
      } else {
        // The literal byte right after the match may be written ahead: it is set next.
        const int64_t room = scratch - (out + n);
        CopyMatch(dst + out, static_cast<size_t>(distance), static_cast<size_t>(n),
                  room > 1 ? static_cast<size_t>(room) : 1);
      }
      out += n;
      dst[out++] = block[pos++];
    } else {
      if (pos + d > length || out + d > capacity) {
        bad = true;
        break;
      }
      if (d <= 32 && pos + 32 <= length && out + 32 <= scratch) {
        Copy16(dst + out, block + pos);
        Copy16(dst + out + 16, block + pos + 16);
      } else if (d > 0) {
        std::memcpy(dst + out, block + pos, static_cast<size_t>(d));
      }
      pos += d;
      out += d;
    }
  }
  if (bad) {
    ErrorLog("UnpackTokenBlock : data hen (out %lld, in %lld of %lld)", static_cast<long long>(out),
             static_cast<long long>(pos), static_cast<long long>(length));
    return -1;
  }
  return out;
}

}  // namespace

int64_t UnpackTokenBlock(uint8_t* dst, int64_t capacity, int64_t history, const uint8_t* block, int64_t length) {
  return TokenBlockInto(dst, capacity, 0, history, block, length);
}

int64_t ExecUnpack(FileRecord* record, void* dst, int64_t expected) {
  if (!record || !record->open) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  const int64_t capacity = out && expected > 0 ? expected : 0;
  const int64_t p0 = FileTell(record);
  uint8_t head[kHeadSize];
  const int64_t got = FileRead(record, head, 1, kHeadSize);
  int64_t size;
  if (got == kHeadSize && (ReadLeU32(head) & kMultiBlockBit)) {
    size = UnpackMulti(record, head, out, capacity);
  } else if (got < 4) {
    size = 0;
  } else {
    size = UnpackSingle(record, p0, head, out, capacity);
  }
  if (size != expected) {
    ErrorLog("ExecUnpack return size != a*b : size = %lld , a * b = %lld, a = %lld, b = %lld\n",
             static_cast<long long>(size), static_cast<long long>(expected), 1LL, static_cast<long long>(expected));
    // An entry of an archive: the archive is the file that holds the damage.
    if (record->archive[0])
      LogRefusedFile(record->archive, "its entry %s does not unpack (%lld of %lld bytes)", record->name,
                     static_cast<long long>(size), static_cast<long long>(expected));
  }
  return size;
}

namespace {

// The head of the packed file at the position, read without moving it: the bytes read (0 for a
// closed record).
int64_t PeekPackedHead(FileRecord* record, uint8_t (&head)[kHeadSize]) {
  if (!record || !record->open) return 0;
  const int64_t p0 = FileTell(record);
  const int64_t got = FileRead(record, head, 1, kHeadSize);
  FileSeek(record, p0, 0);
  return got;
}

}  // namespace

int64_t PackedSizeOf(FileRecord* record) {
  uint8_t head[kHeadSize];
  const int64_t got = PeekPackedHead(record, head);
  if (got == kHeadSize && (ReadLeU32(head) & kMultiBlockBit)) return ReadLeU32(head + 16);
  if (got >= 8) return ReadLeU32(head + 4);
  return 0;
}

int64_t PackedSizeBound(FileRecord* record) {
  uint8_t head[kHeadSize];
  const int64_t got = PeekPackedHead(record, head);
  if (got == kHeadSize && (ReadLeU32(head) & kMultiBlockBit)) {
    // No block states a limit of its own: the most any token gives is a 65,535-byte match and
    // its literal for 3 bytes of input (a stored block gives less than its bytes).
    const int64_t left = BytesLeft(record) - kHeadSize;
    return left > 0 ? (left / 3 + 1) * 65536 : 0;
  }
  return got >= 8 ? kPackedMaxUnpacked : 0;
}

int64_t SkipPacked(FileRecord* record) {
  if (!record || !record->open) return 0;
  const int64_t p0 = FileTell(record);
  uint8_t head[kHeadSize];
  const int64_t got = FileRead(record, head, 1, kHeadSize);
  if (got == kHeadSize && (ReadLeU32(head) & kMultiBlockBit)) {
    FileSeek(record, p0 + kHeadSize + ReadLeU32(head + 8), 0);
  } else if (got < 4) {
    FileSeek(record, p0, 0);
  } else {
    // A negative length would step backwards, and a caller skipping in a loop would never end.
    int64_t length = ReadLeS32(head);
    FileSeek(record, p0 + 4 + (length > 0 ? length : 0), 0);
  }
  return FileTell(record);
}
