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

// The bit-stream decoder. Flag words are refilled as soon as the last bit of one is taken,
// so a flag word sits in the byte sequence where the previous one ran out.
struct BitDecoder {
  const uint8_t* in;
  int64_t inPos;
  int64_t inEnd;
  uint8_t* out;      // start of the whole output
  int64_t outPos;    // bytes produced so far
  int64_t capacity;  // bytes the output holds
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

// One block, from its opening two bytes to the end-of-block token.
bool UnpackBitBlock(BitDecoder* d) {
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
    uint8_t* to = d->out + d->outPos;
    const uint8_t* from = to - distance;
    for (uint32_t i = 0; i < length; ++i) to[i] = from[i];  // overlapping copies repeat bytes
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
    int64_t produced = method == 1 ? UnpackTokenBlock(dst + total, capacity - total, total, src, packed) : 0;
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

int64_t UnpackTokenBlock(uint8_t* dst, int64_t capacity, int64_t history, const uint8_t* block, int64_t length) {
  if (!block || length < 4) return 0;
  if (!dst || capacity < 0) capacity = 0;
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
  bool bad = false;
  while (pos < length && !bad) {
    if (pos + 2 > length) {
      bad = true;
      break;
    }
    const uint32_t token = Le16(block + pos);
    pos += 2;
    const int64_t n = token & mask;
    const int64_t d = mode >= 16 ? 0 : (token >> mode);
    if (n != 0) {
      // A match copies only bytes already produced, and its literal byte must be there.
      const int64_t distance = d + 1;
      if (distance > history + out || out + n + 1 > capacity || pos >= length) {
        bad = true;
        break;
      }
      uint8_t* to = dst + out;
      const uint8_t* from = to - distance;
      for (int64_t i = 0; i < n; ++i) to[i] = from[i];  // overlapping copies repeat bytes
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
