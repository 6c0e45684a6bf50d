// The .itp reader: chunks, mip levels in one buffer, stored orders back to rows, and the
// colour and alpha planes that texture creation takes. Every size from the file is checked
// before it sizes a buffer or bounds a write.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hal/vmem.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/unpack.h"
#include "render/texture/tex_layout_internal.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/tex_mgr_internal.h"

namespace {

constexpr int32_t kMaxLevels = 15;  // 16384 down to 1
constexpr uint64_t kItpPrefaultBytes = uint64_t{1} << 20;

uint32_t Tag(const char* t) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

// Writers make chunk tags of four printable ASCII characters; anything else at a chunk head (a
// zero-filled stretch, overwritten bytes) is not a chunk, and walking it eight bytes at a time
// would take as long as the file is big.
bool TagIsText(uint32_t tag) {
  for (int32_t i = 0; i < 4; ++i) {
    const uint32_t c = (tag >> (8 * i)) & 0xFF;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// The bytes of an open picture its chunks reach, by a walk over the heads (seeks only): through
// the end chunk, or through the first head that is no chunk so the parse meets it and refuses.
// A file without an end chunk reaches its end.
int64_t ItpExtent(FileRecord* stream, int64_t length) {
  int64_t at = 4;
  while (length - at >= 8) {
    uint8_t head[8];
    if (FileSeek(stream, at, 0) != at || FileRead(stream, head, 1, 8) != 8) break;
    const uint32_t tag = ReadLeU32(head);
    if (tag == Tag("IEND") || !TagIsText(tag)) return at + 8;
    at += 8 + static_cast<int64_t>(ReadLeU32(head + 4));
  }
  return length;
}

bool IsBlockFormat(int32_t format) { return format >= 6 && format <= 10; }
bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// A heap block freed on scope exit.
class ItpReaderBlock {
 public:
  ItpReaderBlock() = default;
  ~ItpReaderBlock() { MemFree(data_); }
  ItpReaderBlock(const ItpReaderBlock&) = delete;
  ItpReaderBlock& operator=(const ItpReaderBlock&) = delete;
  bool Allocate(uint64_t size) {
    MemFree(data_);
    data_ = nullptr;
    if (size == 0 || size > (uint64_t{1} << 34)) return false;
    data_ = static_cast<uint8_t*>(MemCalloc(1, static_cast<size_t>(size)));
    size_ = data_ ? size : 0;
    // Every use writes the block through, and a large one is freshly mapped: bring its pages
    // in with one call rather than a fault each.
    if (data_ && size >= kItpPrefaultBytes) {
      hal::VmemPreferLargePages(data_, static_cast<size_t>(size));
      hal::VmemPrefault(data_, static_cast<size_t>(size));
    }
    return data_ != nullptr;
  }
  void Swap(ItpReaderBlock& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

struct ItpHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  int32_t mipCount = 0;
  int32_t detailOffset = 0;
};

// Reads one level into dst (room bytes): ok when exactly the level's bytes resulted.
int64_t ReadItpLevelInto(const int32_t* words, FileRecord* stream, bool* ok, uint8_t* dst, uint64_t room, int32_t w,
                         int32_t h, int32_t* storageOut, int64_t payload, uint64_t* produced) {
  *storageOut = words[kTexFmtStorage];
  *ok = false;
  *produced = 0;
  const int64_t before = FileTell(stream);
  const int32_t format = words[kTexFmtFormat];
  const bool plain = format == 4 || format == 5;
  const bool blocks = format == 6 || format == 7 || format == 8 || format == 10;
  if (!plain && !(blocks && IsPow2(w) && IsPow2(h))) return 0;
  const uint64_t size = static_cast<uint64_t>(w) * h * TexFormatBits(format) / 8;
  if (size > room || size > 0x7FFFFFFF) return 0;
  if (size == 0) {
    *ok = true;
    return 0;
  }
  int64_t got = 0;
  switch (words[kTexFmtCompression]) {
    case 1:
    case 3:
      got = ExecUnpack(stream, dst, static_cast<int64_t>(size));
      break;
    case 2:
      got = ReadPackedBlocks(dst, static_cast<int32_t>(size), stream);
      break;
    default:
      // Raw bytes must lie inside the chunk.
      if (payload < static_cast<int64_t>(size)) break;
      got = FileRead(stream, dst, 1, static_cast<int64_t>(size));
      break;
  }
  if (got > 0) *produced = std::min<uint64_t>(static_cast<uint64_t>(got), size);
  *ok = got == static_cast<int64_t>(size);
  return FileTell(stream) - before;
}

// Formats 4 and 5 into planes of blue, green, red (and alpha three times) per pixel.
void BuildPlanes(const int32_t* words, const uint8_t* src, uint64_t pixels, uint8_t* colour, uint8_t* alpha) {
  const int32_t format = words[kTexFmtFormat];
  const int32_t layout = words[kTexFmtLayout];
  for (uint64_t p = 0; p < pixels; ++p) {
    uint8_t b = 0, g = 0, r = 0, a = 255;
    if (format == 5) {
      b = src[p * 4];
      g = src[p * 4 + 1];
      r = src[p * 4 + 2];
      a = src[p * 4 + 3];
    } else {
      const uint32_t v = ReadLeU16(src + p * 2);
      if (layout == 1) {
        b = static_cast<uint8_t>((v & 15) * 17);
        g = static_cast<uint8_t>((v >> 4 & 15) * 17);
        r = static_cast<uint8_t>((v >> 8 & 15) * 17);
        a = static_cast<uint8_t>((v >> 12 & 15) * 17);
      } else if (layout == 2 || layout == 3) {
        const uint32_t c5b = v & 31;
        b = static_cast<uint8_t>(c5b << 3 | c5b >> 2);
        if (layout == 2) {
          const uint32_t c5g = v >> 5 & 31, c5r = v >> 10 & 31;
          g = static_cast<uint8_t>(c5g << 3 | c5g >> 2);
          r = static_cast<uint8_t>(c5r << 3 | c5r >> 2);
        } else {
          const uint32_t c6g = v >> 5 & 63, c5r = v >> 11 & 31;
          g = static_cast<uint8_t>(c6g << 2 | c6g >> 4);
          r = static_cast<uint8_t>(c5r << 3 | c5r >> 2);
        }
      } else {
        continue;  // no other 16-bit layout: the planes stay zero
      }
    }
    colour[p * 3] = b;
    colour[p * 3 + 1] = g;
    colour[p * 3 + 2] = r;
    if (alpha) alpha[p * 3] = alpha[p * 3 + 1] = alpha[p * 3 + 2] = a;
  }
}

bool ReadBody(FileRecord* stream, uint8_t* out, int64_t need, int64_t bodySize) {
  return bodySize >= need && FileRead(stream, out, 1, need) == need;
}

// Parses the chunks into the record and the level buffer. The storage order reported by the
// last level is left in storageOut; level byte counts in levelBytes.
bool ParseItp(FileRecord* stream, const char* key, TexRecord* record, ItpHeader* hdr, ItpReaderBlock* levels,
              uint64_t* levelBytes, int32_t* storageOut) {
  uint8_t sig[4];
  if (FileRead(stream, sig, 1, 4) < 4) {
    ErrorLog("ReadItp : header ga tarin\n");
    return false;
  }
  int32_t* words = record->format;
  bool anyLevel = false;
  bool lastOk = false;
  for (;;) {
    uint8_t head[8];
    if (FileRead(stream, head, 1, 8) < 8) break;
    const uint32_t tag = ReadLeU32(head);
    const int64_t bodySize = ReadLeU32(head + 4);
    const int64_t bodyStart = FileTell(stream);
    uint8_t body[32];
    if (tag == Tag("IEND")) break;
    if (!TagIsText(tag)) {
      ErrorLog("ReadItp : %s : bytes that are not a chunk at byte %lld\n", key ? key : "",
               static_cast<long long>(bodyStart - 8));
      return false;
    }
    if (tag == Tag("IHDR")) {
      if (!ReadBody(stream, body, 32, bodySize)) {
        ErrorLog("ReadItp : IHDR ga tarin\n");
        return false;
      }
      if (levels->data()) {
        ErrorLog("ReadItp : IHDR after IDAT\n");
        return false;
      }
      hdr->width = ReadLeS32(body + 4);
      hdr->height = ReadLeS32(body + 8);
      if (hdr->width < 1 || hdr->width > kTexMaxSide || hdr->height < 1 || hdr->height > kTexMaxSide) {
        ErrorLog("ReadItp : size hen (%d x %d)\n", hdr->width, hdr->height);
        return false;
      }
      words[kTexFmtReserved7] = ReadLeS16(body + 16);
      words[kTexFmtFormat] = ReadLeS16(body + 18);
      words[kTexFmtStorage] = ReadLeS16(body + 20);
      words[kTexFmtLayout] = ReadLeS16(body + 22);
      words[kTexFmtCompression] = ReadLeS16(body + 24);
      words[kTexFmtReserved6] = ReadLeS16(body + 26);
      hdr->bits = TexFormatBits(words[kTexFmtFormat]);
      record->width = hdr->width;
      record->height = hdr->height;
      record->bitsPerPixel = hdr->bits;
    } else if (tag == Tag("IALP")) {
      if (!ReadBody(stream, body, 8, bodySize)) {
        ErrorLog("ReadItp : IALP ga tarin\n");
        return false;
      }
      words[kTexFmtAlphaClass] = ReadLeS16(body + 4);
    } else if (tag == Tag("IMIP")) {
      if (!ReadBody(stream, body, 12, bodySize)) {
        ErrorLog("ReadItp : IMIP ga tarin\n");
        return false;
      }
      if (levels->data()) {
        ErrorLog("ReadItp : IMIP after IDAT\n");
        return false;
      }
      words[kTexFmtMipMode] = ReadLeS16(body + 4);
      hdr->mipCount = ReadLeS16(body + 6);
      hdr->detailOffset = ReadLeS16(body + 8);
      if (hdr->mipCount < 0 || hdr->mipCount >= kMaxLevels) {
        ErrorLog("ReadItp : mip count hen (%d)\n", hdr->mipCount);
        return false;
      }
    } else if (tag == Tag("IHAS")) {
      if (!ReadBody(stream, body, 16, bodySize)) {
        ErrorLog("ReadItp : IHAS ga tarin\n");
        return false;
      }
      if (ReadLeS16(body + 4) == 0) {
        record->imageHash = ReadLeU64(body + 8);
        record->hashPresent = 1;
      }
    } else if (tag == Tag("IDAT")) {
      if (!ReadBody(stream, body, 8, bodySize)) {
        ErrorLog("ReadItp : IDAT ga tarin\n");
        return false;
      }
      if (hdr->width <= 0) {
        ErrorLog("ReadItp : IDAT without IHDR\n");
        return false;
      }
      if (hdr->bits <= 0) {
        ErrorLog("ReadItp : format hen (%d)\n", words[kTexFmtFormat]);
        return false;
      }
      if (!levels->data() &&
          !levels->Allocate(MipChainBytes(hdr->width, hdr->height, hdr->mipCount + 1, hdr->bits)))
        return false;
      const int32_t level = ReadLeS16(body + 6);
      if (level >= 0 && level <= hdr->mipCount) {
        const uint64_t at = MipChainBytes(hdr->width, hdr->height, level, hdr->bits);
        const uint64_t room = MipChainBytes(hdr->width, hdr->height, level + 1, hdr->bits) - at;
        bool ok = false;
        uint64_t produced = 0;
        ReadItpLevelInto(words, stream, &ok, levels->data() + at, room, hdr->width >> level, hdr->height >> level,
                         storageOut, bodySize - 8, &produced);
        levelBytes[level] = produced;
        anyLevel = true;
        lastOk = ok;
        if (!ok) {
          ErrorLog("ReadItp : level %d hen\n", level);
          return false;
        }
      }
    }
    // The next chunk starts where this body ends, whatever was consumed.
    const int64_t next = bodyStart + bodySize;
    if (FileSeek(stream, next, 0) != next) break;
  }
  return anyLevel && lastOk;
}

}  // namespace

int32_t ReadItp(CTexMgr* mgr, const char* key, int32_t slot, FileRecord* stream) {
  if (!mgr || !stream || slot < 0 || slot >= TexSlotCount) return -1;
  TexRecord* record = &mgr->records[slot];

  // Parse from a cached copy of the whole file so that the small chunk reads stay in memory.
  FileRecord copy;
  FileRecord* in = stream;
  char cacheName[32] = {};
  const int64_t p0 = FileTell(stream);
  const int32_t source = stream->source;
  const bool cacheable = p0 == 0 && source != 2 && source != 16 && source != 32 && source != SourceMemoryAsset;
  // Only what the chunks reach is copied: bytes behind the end chunk are never parsed.
  const int64_t length = cacheable ? ItpExtent(stream, FileLength(stream)) : 0;
  if (cacheable && FileSeek(stream, 0, 0) == 0 && length > 0 && length + 0x4000000 <= 0x200000000LL &&
      length <= 0x7FFFFFFF) {
    auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length)));
    if (block && FileRead(stream, block, 1, length) == length) {
      SafeFormat(cacheName, sizeof(cacheName), "%s*itpcc", key ? key : "");
      if (FileCacheAdd(cacheName, block, static_cast<int32_t>(length), 1) == 0) {
        if (FileOpen(&copy, cacheName, "rb", 2)) {
          in = &copy;
        } else {
          FileCacheRemove(cacheName);
        }
      } else {
        MemFree(block);
      }
    } else {
      MemFree(block);
    }
  }
  if (cacheable && in == stream) {
    cacheName[0] = '\0';
    FileSeek(stream, 0, 0);
  }

  for (int32_t i = 0; i < kTexFmtWords; ++i) record->format[i] = 0;
  record->format[kTexFmtFormat] = -1;
  record->format[kTexFmtLayout] = -1;
  record->format[kTexFmtAlphaClass] = -1;
  record->format[kTexFmtReserved7] = 3;
  record->imageHash = 0;
  record->hashPresent = 0;
  record->convertedFlag = 0;
  record->bitsPerPixel = 0;

  ItpHeader hdr;
  ItpReaderBlock levels;
  uint64_t levelBytes[kMaxLevels] = {};
  int32_t storage = 0;
  const bool parsed = ParseItp(in, key, record, &hdr, &levels, levelBytes, &storage);

  if (in == &copy) {
    FileSeek(stream, p0 + FileTell(&copy), 0);
    FileClose(&copy);
    FileCacheRemove(cacheName);
  }

  const int32_t format = record->format[kTexFmtFormat];
  bool ok = parsed && format != 9;
  const int32_t bits = hdr.bits;
  const int32_t mips = hdr.mipCount;

  if (ok && storage != 0) {
    const int32_t blockClass = TexBlockClass(format);
    ItpReaderBlock linear;
    if (storage < 0 || storage > 4) {
      ErrorLog("not supported conversion!!\n");
    } else if (!linear.Allocate(levels.size())) {
      ok = false;
    } else {
      for (int32_t level = 0; level <= mips; ++level) {
        const uint64_t at = MipChainBytes(hdr.width, hdr.height, level, bits);
        const uint64_t room = MipChainBytes(hdr.width, hdr.height, level + 1, bits) - at;
        TexRelayout(levels.data() + at, levelBytes[level], linear.data() + at, room, storage, hdr.width >> level,
                    hdr.height >> level, bits, (storage >= 3) ? blockClass : 0, true);
      }
      levels.Swap(linear);
    }
  }
  record->format[kTexFmtStorage] = 0;

  if (ok) {
    if (IsBlockFormat(format)) {
      ok = CreateTexSurface(record, slot, hdr.width, hdr.height, levels.data(), nullptr, 11 + TexBlockClass(format) - 1,
                            mips) == 1;
    } else if (format == 5) {
      // 32-bit pixels go to the texture straight from the levels, without planes between.
      ok = CreateTexSurfaceFromBgra(record, slot, hdr.width, hdr.height, levels.data(),
                                    record->format[kTexFmtAlphaClass] != 0, mips) == 1;
    } else {
      ItpReaderBlock colour;
      ItpReaderBlock alpha;
      const uint64_t n = MipChainBytes(hdr.width, hdr.height, mips + 1, 8);
      ok = colour.Allocate(n * 3) && (record->format[kTexFmtAlphaClass] == 0 || alpha.Allocate(n * 3));
      if (ok) {
        BuildPlanes(record->format, levels.data(), n, colour.data(), alpha.data());
        ok = CreateTexSurface(record, slot, hdr.width, hdr.height, colour.data(), alpha.data(), 0, mips) == 1;
      }
    }
    if (ok) {
      record->bitsPerPixel = bits;
      record->mipCount = mips;
      record->detailOffset = hdr.detailOffset;
    }
  }
  if (!ok) {
    FreeTexRecord(record);
    return -1;
  }
  return slot;
}
