#include "libmisc/unpack.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"

namespace {

constexpr uint32_t kMultiBlockBit = 0x80000000u;
constexpr int64_t kHeadSize = 20;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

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
      flags = Le16(in + inPos);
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

// A token reads at most three bytes and one flag word, so with this many bytes of input left
// no read of the token needs its own check.
constexpr int64_t kTokenInputMax = 5;

// The low five bits in reverse order: fields are sent most significant bit first.
constexpr uint8_t kReverse5[32] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30,
                                   1, 17, 9, 25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31};

// Tokens while the input holds a whole token: the same steps as the checked loop below, in
// locals. Between two byte reads the flag bits run on into the word at the read position, so
// a token's bits are looked at together and taken with one step. 1 at the end of the block,
// -1 on a refused token, 0 once the input runs low.
int FastBitTokens(BitDecoder* d, int64_t* blockOut) {
  const uint8_t* const in = d->in;
  const int64_t inEnd = d->inEnd;
  const int64_t safeEnd = inEnd - kTokenInputMax;
  uint8_t* const out = d->out;
  const int64_t capacity = d->capacity;
  const int64_t scratchEnd = d->scratchEnd;
  const int64_t unpacked = d->unpacked;
  int64_t pos = d->inPos;
  int64_t op = d->outPos;
  int64_t made = *blockOut;
  uint32_t flags = d->flags;  // the `bits` flag bits left, the next one lowest
  int32_t bits = d->bits;
  int result = 0;
  // The next 17 or more flag bits, valid until a byte is read.
  auto peek = [&]() -> uint32_t { return flags | (Le16(in + pos) << bits); };
  // Takes k <= 16 bits; a word runs out into the next one at pos, as the checked loop refills.
  auto skip = [&](int32_t k) {
    if (k < bits) {
      flags >>= k;
      bits -= k;
    } else {
      const int32_t rest = k - bits;
      flags = Le16(in + pos) >> rest;
      pos += 2;
      bits = 16 - rest;
    }
  };
  while (pos <= safeEnd) {
    // A run of literals inside the flag word, short of its last bit (whose refill comes
    // before its byte), copied at once when it fits.
    if ((flags & 1u) == 0 && bits > 1) {
      const int32_t run = __builtin_ctz(flags | (1u << (bits - 1)));
      // A run may be longer than the one token the input is known to hold.
      if (run > 1 && op + run <= capacity && pos + run <= safeEnd) {
        if (op + 16 <= scratchEnd && pos + 16 <= inEnd) {
          std::memcpy(out + op, in + pos, 16);
        } else {
          std::memcpy(out + op, in + pos, static_cast<size_t>(run));
        }
        flags >>= run;
        bits -= run;
        pos += run;
        op += run;
        made += run;
        continue;
      }
    }
    uint32_t p = peek();
    if ((p & 1u) == 0) {
      skip(1);
      const uint8_t value = in[pos++];
      if (op >= capacity) {
        result = -1;
        break;
      }
      out[op++] = value;
      ++made;
      continue;
    }
    uint32_t distance;
    if ((p & 2u) == 0) {
      skip(2);
      distance = in[pos++];
    } else {
      const uint32_t high = kReverse5[(p >> 2) & 31u];
      skip(7);
      distance = high * 256 + in[pos++];
      if (distance == 0) {
        result = 1;
        break;
      }
      if (distance == 1) {
        p = peek();
        uint32_t count = kReverse5[(p >> 1) & 15u] >> 1;
        skip(5);
        if (p & 1u) count = count * 256 + in[pos++];
        const uint8_t value = in[pos++];
        count += 14;
        if (op + count > capacity) {
          result = -1;
          break;
        }
        std::memset(out + op, value, count);
        op += count;
        made += count;
        continue;
      }
    }
    p = peek();
    uint32_t length;
    // Lengths 2 to 5 are a unary code: the place of the first set bit.
    const int32_t zeros = __builtin_ctz(p | 0x10u);
    if (zeros < 4) {
      length = 2 + static_cast<uint32_t>(zeros);
      skip(zeros + 1);
    } else if (p & 0x10u) {
      length = 6 + (kReverse5[(p >> 5) & 7u] >> 2);
      skip(8);
    } else {
      skip(5);
      length = 14 + in[pos++];
    }
    if (made + length > kPackedBlockLimit || made + length > unpacked || distance == 0 || distance > op ||
        op + length > capacity) {
      result = -1;
      break;
    }
    const int64_t room = scratchEnd - (op + length);
    CopyMatch(out + op, distance, length, room > 0 ? static_cast<size_t>(room) : 0);
    op += length;
    made += length;
  }
  d->inPos = pos;
  d->outPos = op;
  d->flags = flags;
  d->bits = bits;
  *blockOut = made;
  if (result < 0) d->Fail();
  return result;
}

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
  const uint32_t method = Le32(head) & ~kMultiBlockBit;
  const uint32_t blocks = Le32(head + 4);
  // No block can hold more than the record has left, whatever the head claims.
  int64_t largest = Le32(head + 12);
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
    const int64_t packed = Le32(blockHead);
    const int64_t unpacked = Le32(blockHead + 4);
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
    int64_t produced =
        method == 1 ? TokenBlockInto(dst + total, capacity - total, unpacked, total, src, packed) : 0;
    if (produced != unpacked) break;
    total += unpacked;
  }
  return total;
}

int64_t UnpackSingle(FileRecord* record, int64_t p0, const uint8_t* head, uint8_t* dst, int64_t capacity) {
  FileSeek(record, p0 + 4, 0);
  int64_t length = static_cast<int32_t>(Le32(head));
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
  const uint32_t unpacked = Le32(src);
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
    sum += Le16(src + d.inPos);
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
  // Mode 16 and up has no distance field: every token is a literal run of its low 16 bits.
  const uint32_t shift = mode >= 16 ? 0 : mode;
  const uint32_t distanceMask = mode >= 16 ? 0 : 0xFFFFu;
  bool bad = false;
  while (pos < length) {
    if (pos + 2 > length) {
      bad = true;
      break;
    }
    const uint32_t token = Le16(block + pos);
    pos += 2;
    const int64_t n = token & mask;
    const int64_t d = (token >> shift) & distanceMask;
    if (n != 0) {
      // A match copies only bytes already produced, and its literal byte must be there.
      const int64_t distance = d + 1;
      if (distance > history + out || out + n + 1 > capacity || pos >= length) {
        bad = true;
        break;
      }
      // The literal byte right after the match may be written ahead: it is set next.
      const int64_t room = scratch - (out + n);
      CopyMatch(dst + out, static_cast<size_t>(distance), static_cast<size_t>(n),
                room > 1 ? static_cast<size_t>(room) : 1);
      out += n;
      dst[out++] = block[pos++];
    } else {
      if (pos + d > length || out + d > capacity) {
        bad = true;
        break;
      }
      if (d > 0) std::memcpy(dst + out, block + pos, static_cast<size_t>(d));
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
  if (got == kHeadSize && (Le32(head) & kMultiBlockBit)) {
    size = UnpackMulti(record, head, out, capacity);
  } else if (got < 4) {
    size = 0;
  } else {
    size = UnpackSingle(record, p0, head, out, capacity);
  }
  if (size != expected) {
    ErrorLog("ExecUnpack return size != a*b : size = %lld , a * b = %lld, a = %lld, b = %lld\n",
             static_cast<long long>(size), static_cast<long long>(expected), 1LL, static_cast<long long>(expected));
  }
  return size;
}

int64_t PackedSizeOf(FileRecord* record) {
  if (!record || !record->open) return 0;
  const int64_t p0 = FileTell(record);
  uint8_t head[kHeadSize];
  const int64_t got = FileRead(record, head, 1, kHeadSize);
  FileSeek(record, p0, 0);
  if (got == kHeadSize && (Le32(head) & kMultiBlockBit)) return Le32(head + 16);
  if (got >= 8) return Le32(head + 4);
  return 0;
}

int64_t SkipPacked(FileRecord* record) {
  if (!record || !record->open) return 0;
  const int64_t p0 = FileTell(record);
  uint8_t head[kHeadSize];
  const int64_t got = FileRead(record, head, 1, kHeadSize);
  if (got == kHeadSize && (Le32(head) & kMultiBlockBit)) {
    FileSeek(record, p0 + kHeadSize + Le32(head + 8), 0);
  } else if (got < 4) {
    FileSeek(record, p0, 0);
  } else {
    // A negative length would step backwards, and a caller skipping in a loop would never end.
    int64_t length = static_cast<int32_t>(Le32(head));
    FileSeek(record, p0 + 4 + (length > 0 ? length : 0), 0);
  }
  return FileTell(record);
}
