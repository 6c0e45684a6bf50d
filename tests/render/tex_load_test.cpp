#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "render/tex_fixture.h"
#include "render/texture/tex_layout_internal.h"
#include "writers/lz_writer.h"
#include "writers/png_writer.h"

namespace {

int64_t PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

itp::Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  itp::Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// The RGBA bytes a texel of the format becomes on the GPU (alpha 255 without an alpha plane).
void Expect(int32_t format, int32_t layout, const uint8_t* p, bool alphaPlane, uint8_t* rgba) {
  auto five = [](uint32_t c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
  uint8_t r, g, b, a;
  if (format == 5) {
    b = p[0], g = p[1], r = p[2], a = p[3];
  } else {
    const uint32_t v = p[0] | p[1] << 8;
    if (layout == 1) {
      b = (v & 15) * 17, g = (v >> 4 & 15) * 17, r = (v >> 8 & 15) * 17, a = (v >> 12 & 15) * 17;
    } else if (layout == 2) {
      b = five(v & 31), g = five(v >> 5 & 31), r = five(v >> 10 & 31), a = 255;
    } else {
      const uint32_t g6 = v >> 5 & 63;
      b = five(v & 31), g = static_cast<uint8_t>(g6 << 2 | g6 >> 4), r = five(v >> 11 & 31), a = 255;
    }
  }
  rgba[0] = r, rgba[1] = g, rgba[2] = b, rgba[3] = alphaPlane ? a : 255;
}

class TexLoad : public TexFixture {};

TEST_F(TexLoad, ItpRoundTripsOverFormatsOrdersAndCompressions) {
  struct Format {
    int32_t format, layout;
  };
  const Format formats[] = {{4, 1}, {4, 2}, {4, 3}, {5, 5}, {6, 0}, {7, 0}, {8, 0}, {10, 0}};
  int n = 0;
  for (const Format& f : formats) {
    const bool blocks = f.format >= 6;
    for (int32_t storage = 0; storage <= 4; ++storage)
      for (int32_t compression : {0, 1, 2}) {
        itp::Options o;
        // Pixel formats take a size that is no whole number of tiles, with levels smaller
        // than a tile; block formats need powers of two.
        o.width = blocks ? 32 : 40;
        o.height = blocks ? 16 : 12;
        o.format = f.format;
        o.layout = f.layout;
        o.storage = storage;
        o.compression = compression;
        o.blockBytes = 100;
        o.mipCount = 2;
        const int32_t bits = itp::FormatBits(f.format);
        std::vector<itp::Bytes> levels;
        for (int32_t l = 0; l <= 2; ++l)
          levels.push_back(Random(static_cast<size_t>(o.width >> l) * (o.height >> l) * bits / 8, 77 + n + l));
        const std::string name = "rt" + std::to_string(n++);
        const std::string what = name + " format " + std::to_string(f.format) + " layout " + std::to_string(f.layout) +
                                 " storage " + std::to_string(storage) + " compression " + std::to_string(compression);
        std::string log;
        const int32_t slot = LoadBytes(name, itp::Write(o, levels), &log);
        ASSERT_GE(slot, 0) << what << "\n" << log;
        const hal::gpu::Texture2D* tex = Texture(slot);
        ASSERT_NE(tex, nullptr) << what;
        ASSERT_EQ(tex->desc().mipLevels, 3u) << what;
        EXPECT_EQ(mgr()->records[slot].format[kTexFmtStorage], 0) << what;
        for (int32_t l = 0; l <= 2; ++l) {
          const hal::gpu::Subresource& level = tex->Level(l);
          const int32_t lw = o.width >> l, lh = o.height >> l;
          if (blocks) {
            // Whole block rows of the level as stored linear.
            const size_t rowBytes = static_cast<size_t>(lw / 4) * (f.format == 6 ? 8 : 16);
            for (int32_t by = 0; by < lh / 4; ++by)
              ASSERT_EQ(0, std::memcmp(level.bytes + by * level.rowPitch, levels[l].data() + by * rowBytes, rowBytes))
                  << what << " level " << l << " block row " << by;
            continue;
          }
          for (int32_t y = 0; y < lh; ++y)
            for (int32_t x = 0; x < lw; ++x) {
              uint8_t want[4];
              Expect(f.format, f.layout, levels[l].data() + (static_cast<size_t>(y) * lw + x) * bits / 8, true, want);
              ASSERT_EQ(0, std::memcmp(level.bytes + y * level.rowPitch + x * 4, want, 4))
                  << what << " level " << l << " at " << x << "," << y;
            }
        }
        ReleaseTex(mgr(), slot, 1);
      }
  }
}

// Linear 32-bit levels with and without an alpha plane, in chunks longer than their level or
// with a level absent: every level present arrives exactly, an absent one as zero pixels
// (opaque without an alpha plane), and only an alpha plane makes the texture blend.
TEST_F(TexLoad, LinearThirtyTwoBitLevelsArriveExactlyWithPaddingOrALevelAbsent) {
  struct Case {
    int32_t alphaClass;  // -2: no IALP chunk, so an alpha plane
    size_t padding;      // bytes after each level inside its chunk
    bool lastAbsent;
  };
  const Case cases[] = {{-2, 0, false}, {0, 0, false}, {-2, 13, false}, {0, 13, false}, {-2, 0, true}, {0, 7, true}};
  int n = 0;
  for (const Case& c : cases) {
    itp::Options o;
    o.width = 40;
    o.height = 12;
    o.alphaClass = c.alphaClass;
    o.mipCount = 2;
    o.end = false;
    itp::Bytes file = itp::Write(o, {});
    std::vector<itp::Bytes> levels;
    for (int32_t l = 0; l <= 2; ++l) {
      levels.push_back(Random(static_cast<size_t>(o.width >> l) * (o.height >> l) * 4, 300 + n * 3 + l));
      if (l == 2 && c.lastAbsent) continue;
      itp::Bytes payload = levels.back();
      payload.insert(payload.end(), c.padding, 0xEE);
      const itp::Bytes chunk = itp::LevelChunk(l, payload);
      file.insert(file.end(), chunk.begin(), chunk.end());
    }
    const bool alphaPlane = c.alphaClass != 0;
    const std::string what = "case " + std::to_string(n);
    std::string log;
    const int32_t slot = LoadBytes("lin32_" + std::to_string(n++), file, &log);
    ASSERT_GE(slot, 0) << what << "\n" << log;
    EXPECT_EQ(mgr()->records[slot].blendFlag, alphaPlane ? 1 : 0) << what;
    const hal::gpu::Texture2D* tex = Texture(slot);
    ASSERT_EQ(tex->desc().mipLevels, 3u) << what;
    for (int32_t l = 0; l <= 2; ++l) {
      const hal::gpu::Subresource& level = tex->Level(l);
      const int32_t lw = o.width >> l, lh = o.height >> l;
      for (int32_t y = 0; y < lh; ++y)
        for (int32_t x = 0; x < lw; ++x) {
          uint8_t want[4] = {0, 0, 0, static_cast<uint8_t>(alphaPlane ? 0 : 255)};
          if (!(l == 2 && c.lastAbsent))
            Expect(5, 5, levels[l].data() + (static_cast<size_t>(y) * lw + x) * 4, alphaPlane, want);
          ASSERT_EQ(0, std::memcmp(level.bytes + y * level.rowPitch + x * 4, want, 4))
              << what << " level " << l << " at " << x << "," << y;
        }
    }
    ReleaseTex(mgr(), slot, 1);
  }
}

// Levels of several large pages with odd sides arrive texel for texel, stored linear or in
// strips, 32-bit with or without an alpha plane and 16-bit.
TEST_F(TexLoad, LargeOddLevelsArriveExactly) {
  struct Case {
    int32_t format, layout, storage, alphaClass;
  };
  const Case cases[] = {{5, 5, 0, -2}, {5, 5, 0, 0}, {5, 5, 1, -2}, {4, 3, 0, 0}};
  int n = 0;
  for (const Case& c : cases) {
    itp::Options o;
    o.width = 1031;
    o.height = 1025;
    o.format = c.format;
    o.layout = c.layout;
    o.storage = c.storage;
    o.alphaClass = c.alphaClass;
    o.mipCount = 1;
    const int32_t bits = itp::FormatBits(c.format);
    std::vector<itp::Bytes> levels;
    for (int32_t l = 0; l <= 1; ++l)
      levels.push_back(Random(static_cast<size_t>(o.width >> l) * (o.height >> l) * bits / 8, 900 + n * 2 + l));
    const std::string what = "case " + std::to_string(n);
    std::string log;
    const int32_t slot = LoadBytes("large" + std::to_string(n++), itp::Write(o, levels), &log);
    ASSERT_GE(slot, 0) << what << "\n" << log;
    const hal::gpu::Texture2D* tex = Texture(slot);
    ASSERT_NE(tex, nullptr) << what;
    const bool alphaPlane = c.alphaClass != 0;
    for (int32_t l = 0; l <= 1; ++l) {
      const hal::gpu::Subresource& level = tex->Level(l);
      const int32_t lw = o.width >> l, lh = o.height >> l;
      std::vector<uint8_t> want(static_cast<size_t>(lw) * 4);
      for (int32_t y = 0; y < lh; ++y) {
        for (int32_t x = 0; x < lw; ++x)
          Expect(c.format, c.layout, levels[l].data() + (static_cast<size_t>(y) * lw + x) * bits / 8, alphaPlane,
                 &want[static_cast<size_t>(x) * 4]);
        ASSERT_EQ(0, std::memcmp(level.bytes + static_cast<size_t>(y) * level.rowPitch, want.data(), want.size()))
            << what << " level " << l << " row " << y;
      }
    }
    ReleaseTex(mgr(), slot, 1);
  }
}

TEST_F(TexLoad, ChunksAndWordsReachTheRecord) {
  itp::Options o;
  o.width = 4;
  o.height = 4;
  o.alphaClass = 0;
  o.mipCount = 0;
  o.detailOffset = -3;
  o.hash = true;
  o.hashValue = 0x1122334455667788ull;
  o.ext = true;
  o.unknownChunk = true;
  o.end = false;
  itp::Bytes pixels(64, 0x10);
  // Level 5 is beyond the mip count and skipped.
  itp::Bytes file = itp::Write(o, {pixels});
  const itp::Bytes extra = itp::LevelChunk(5, itp::Bytes(8, 1));
  file.insert(file.end(), extra.begin(), extra.end());
  const int32_t slot = LoadBytes("chunks", file);
  ASSERT_GE(slot, 0);
  const TexRecord& r = mgr()->records[slot];
  EXPECT_EQ(r.imageHash, 0x1122334455667788ull);
  EXPECT_EQ(r.hashPresent, 1);
  EXPECT_EQ(r.detailOffset, -3);
  EXPECT_EQ(r.format[kTexFmtAlphaClass], 0);
  EXPECT_EQ(r.format[kTexFmtReserved7], 3);
  EXPECT_EQ(r.bitsPerPixel, 32);
  EXPECT_EQ(r.blendFlag, 0);  // alpha class 0: no alpha plane
  EXPECT_EQ(Texture(slot)->Level(0).bytes[3], 255);
}

TEST_F(TexLoad, MortonOrderSkipsCodesOutsideTheLevel) {
  // A 4 x 2 level: the stored pixels land at codes 0..3 and 8..11.
  uint32_t stored[8];
  for (uint32_t i = 0; i < 8; ++i) stored[i] = i;
  uint32_t rows[8] = {};
  UntileMorton(stored, rows, 4, 2, 32, sizeof(stored), sizeof(rows));
  const int at[8][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(rows[at[i][1] * 4 + at[i][0]], i);
}

TEST_F(TexLoad, DeswizzleBlocksFillsAPartialTileInMortonOrder) {
  // 12 x 12 of BC1: 3 x 3 blocks of 8 bytes, one cut tile.
  uint8_t source[9 * 8], target[9 * 8] = {};
  for (int i = 0; i < 9 * 8; ++i) source[i] = static_cast<uint8_t>(i / 8);
  DeswizzleBlocks(target, source, 1, 12, 12, sizeof(source), sizeof(target));
  const int order[9][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(target[(order[i][1] * 3 + order[i][0]) * 8], i) << i;
  EXPECT_EQ(TexFormatBits(3), 0);
  EXPECT_EQ(TexFormatBits(9), 0);
  EXPECT_EQ(TexFormatBits(6), 4);
  EXPECT_EQ(TexBlockClass(10), 4);
  EXPECT_EQ(TexBlockClass(5), 0);
}

TEST_F(TexLoad, DamagedItpFilesFailCleanly) {
  itp::Options base;
  base.width = 4;
  base.height = 4;
  const itp::Bytes pixels(64, 0x33);
  struct Case {
    const char* name;
    itp::Bytes file;
    const char* message;
  };
  std::vector<Case> cases;
  for (int32_t side : {0, -4, 16385, 0x7FFFFFFF}) {
    itp::Options o = base;
    o.width = side;
    cases.push_back({"side", itp::Write(o, {pixels}), "size hen"});
  }
  {
    // Two packed blocks of 48 bytes for a 64-byte level (the last level of the buffer).
    itp::Options o = base;
    o.compression = 2;
    o.blockBytes = 48;
    itp::Bytes body(96, 0x44);
    itp::Bytes packed;
    for (int i = 0; i < 2; ++i) {
      itp::Bytes b = lz::PackSingle(body.data(), 48);
      packed.insert(packed.end(), b.begin(), b.end());
    }
    itp::Bytes file = {'I', 'T', 'P', 'F'};
    const itp::Bytes h = itp::IhdrChunk(o), d = itp::LevelChunk(0, packed);
    file.insert(file.end(), h.begin(), h.end());
    file.insert(file.end(), d.begin(), d.end());
    cases.push_back({"overshoot", file, "ReadPackedBlocks"});
  }
  {
    itp::Options o = base;
    itp::Bytes file = itp::Write(o, {pixels});
    file.resize(file.size() - 40);  // the level cut short
    cases.push_back({"short", file, "level 0 hen"});
  }
  {
    itp::Options o = base;
    o.format = 9;
    cases.push_back({"format9", itp::Write(o, {pixels}), "format hen"});
    o.format = 6;
    o.width = 12;
    o.height = 8;
    cases.push_back({"bc1_12x8", itp::Write(o, {itp::Bytes(48, 0)}), "level 0 hen"});
  }
  {
    itp::Options o = base;
    o.mipCount = 200;
    cases.push_back({"mips", itp::Write(o, {pixels}), "mip count hen"});
  }
  {
    itp::Bytes file = {'I', 'T', 'P', 'F'};
    const itp::Bytes d = itp::LevelChunk(0, pixels);
    file.insert(file.end(), d.begin(), d.end());
    cases.push_back({"no_ihdr", file, "IDAT without IHDR"});
    cases.push_back({"no_idat", itp::Write(base, {}), ""});
    itp::Bytes cut = itp::IhdrChunk(base);
    cut.resize(20);
    itp::Bytes head = {'I', 'T', 'P', 'F'};
    head.reserve(head.size() + cut.size());
    head.insert(head.end(), cut.begin(), cut.end());
    cases.push_back({"ihdr_cut", head, "IHDR ga tarin"});
  }
  {
    // Bytes that are no chunk head: a zero-filled file, and zeros where chunks should follow.
    const itp::Bytes valid = itp::Write(base, {pixels});
    cases.push_back(
        {"zero_filled", itp::Bytes(valid.size(), 0), "bad_zero_filled : bytes that are not a chunk at byte 4"});
    itp::Options o = base;
    o.end = false;
    itp::Bytes file = itp::Write(o, {pixels});
    const size_t at = file.size();
    file.resize(at + 4096, 0);
    cases.push_back({"zero_tail", file, "bytes that are not a chunk at byte"});
  }
  for (const Case& c : cases) {
    std::string log;
    const std::string name = std::string("bad_") + c.name;
    EXPECT_EQ(LoadBytes(name, c.file, &log), -1) << c.name;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
    EXPECT_EQ(FindTexByName(mgr(), name.c_str(), 0), -1) << c.name;
  }
}

// Bytes behind the end chunk are never parsed or copied: a picture grown to 3 GB loads as
// itself (before, the whole file was read into memory when it fit the copy's limit).
TEST_F(TexLoad, BytesBehindTheEndChunkAreNotRead) {
  itp::Options o;
  const itp::Bytes pixels(64, 0x5A);
  dir_.Write("data/grown.itp", itp::Write(o, {pixels}));
  std::filesystem::resize_file(dir_.Join("data/grown.itp"), 0x7FFF0000ull);
  int32_t slot = -1;
  const int64_t peakBefore = PeakResidentKiB();
  const std::string log = CaptureStdout([&] { slot = mgr_->LoadTexFile("grown", 0, 0); });
  EXPECT_LT(PeakResidentKiB() - peakBefore, 256 * 1024);
  ASSERT_GE(slot, 0) << log;
  EXPECT_EQ(log.find("!Err!"), std::string::npos) << log;
  EXPECT_EQ(Texture(slot)->Level(0).bytes[0], 0x5A);
}

TEST_F(TexLoad, StorageOrderFiveIsUsedAsStored) {
  itp::Options o;
  o.storage = 5;
  itp::Bytes pixels(64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  std::string log;
  const int32_t slot = LoadBytes("order5", itp::Write(o, {pixels}), &log);
  ASSERT_GE(slot, 0);
  EXPECT_NE(log.find("not supported conversion!!"), std::string::npos);
  EXPECT_EQ(Texture(slot)->Level(0).bytes[0], 2);  // red of pixel 0
}

TEST_F(TexLoad, LoadTexReadsTheCallersStream) {
  itp::Options o;
  const itp::Bytes file = itp::Write(o, {itp::Bytes(64, 7)});
  const std::string path = dir_.Write("stream.bin", file);
  FileRecord stream;
  ASSERT_EQ(FileOpen(&stream, path.c_str(), "rb"), 1);
  int32_t taken = 0;
  const int32_t slot = mgr()->LoadTex("Stream", 0, &stream, &taken);
  EXPECT_GE(slot, 0);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(FileTell(&stream), static_cast<int64_t>(file.size()));
  FileClose(&stream);
  FileRecord again;
  ASSERT_EQ(FileOpen(&again, path.c_str(), "rb"), 1);
  EXPECT_EQ(mgr()->LoadTex("stream", 0, &again, &taken), slot);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(FileTell(&again), 0);
  FileClose(&again);
}

itp::Bytes Le32s(std::initializer_list<int32_t> words) {
  itp::Bytes out;
  for (int32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i)));
  return out;
}

TEST_F(TexLoad, ItiPlanesAndTheirDamage) {
  auto with = [](itp::Bytes head, size_t planeBytes, int planes) {
    for (int p = 0; p < planes; ++p)
      for (size_t i = 0; i < planeBytes; ++i) head.push_back(static_cast<uint8_t>(p == 0 ? i : 0x80));
    return head;
  };
  struct Case {
    const char* name;
    itp::Bytes file;
    bool ok;
    bool alpha;
  };
  const size_t plane = 2 * 2 * 3;
  itp::Bytes skipped = Le32s({889, 2, 2, 3});
  skipped.insert(skipped.end(), {1, 2, 3});
  const itp::Bytes l2 = Le32s({1});
  skipped.insert(skipped.end(), l2.begin(), l2.end());
  skipped.push_back(9);
  const Case cases[] = {
      {"plain0", with(Le32s({0, 2, 2}), plane, 1), true, false},
      {"plain1", with(Le32s({1, 2, 2}), plane, 2), true, true},
      {"sig888", with(Le32s({888, 2, 2, 0}), plane, 1), true, false},
      {"sig889", with(skipped, plane, 2), true, true},
      {"sig667", with(Le32s({667, 2, 2, 0, 0}), plane, 2), true, true},
      {"negative", with(Le32s({888, 2, 2, -8}), plane, 1), false, false},
      {"halfplane", with(Le32s({889, 2, 2, 0, 0}), plane, 1), false, false},
      {"bigskip", with(Le32s({888, 2, 2, 0x7FFFFFF0}), plane, 1), false, false},
      {"zerowide", with(Le32s({0, 0, 2}), plane, 1), false, false},
      {"huge", Le32s({0, 16384, 16384}), false, false},
  };
  for (const Case& c : cases) {
    dir_.Write(std::string("data/") + c.name + ".iti", c.file);
    const int32_t slot = mgr()->LoadTexFile(c.name, 0, 0);
    if (!c.ok) {
      EXPECT_EQ(slot, -1) << c.name;
      EXPECT_EQ(FindTexByName(mgr(), c.name, 0), -1) << c.name;
      continue;
    }
    ASSERT_GE(slot, 0) << c.name;
    const hal::gpu::Subresource& level = Texture(slot)->Level(0);
    EXPECT_EQ(level.bytes[0], 2) << c.name;   // red of pixel 0 (blue, green, red = 0, 1, 2)
    EXPECT_EQ(level.bytes[2], 0) << c.name;
    EXPECT_EQ(level.bytes[3], c.alpha ? 0x80 : 255) << c.name;
    EXPECT_EQ(mgr()->records[slot].format[kTexFmtFormat], 5);
    EXPECT_EQ(mgr()->records[slot].alphaAnswer, c.alpha ? 1 : 0) << c.name;
  }
}

std::string WriteRgbaPng(TempDir& dir, const std::string& rel, int w, int h, bool interlaced) {
  PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.colorType = 6;
  spec.interlaced = interlaced;
  spec.rows.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) spec.rows.insert(spec.rows.end(), {uint8_t(x), uint8_t(y), 200, uint8_t(x == 0 ? 7 : 255)});
  const std::string path = dir.Join(rel);
  EXPECT_TRUE(WritePng(path, spec));
  return path;
}

TEST_F(TexLoad, PngPicturesArePaddedWithTransparentBlack) {
  struct Case {
    const char* name;
    PngSpec spec;
    uint32_t first;   // pixel (0,0) and (1,0) as RGBA bytes read little-endian
    uint32_t second;
  };
  std::vector<Case> cases;
  {
    PngSpec s;
    s.width = 3, s.height = 2, s.colorType = 3;
    s.palette = {255, 0, 0, 0, 255, 0};
    s.transparency = {128};
    s.rows = {0, 1, 0, 1, 1, 1};
    cases.push_back({"palette", s, 0x800000FFu, 0xFF00FF00u});
  }
  {
    PngSpec s;
    s.width = 2, s.height = 1, s.colorType = 0;
    s.rows = {0x40, 0xC0};
    cases.push_back({"grey", s, 0xFF404040u, 0xFFC0C0C0u});
  }
  {
    PngSpec s;
    s.width = 2, s.height = 1, s.colorType = 4;
    s.rows = {0x40, 0x10, 0xC0, 0xFF};
    cases.push_back({"greyalpha", s, 0x10404040u, 0xFFC0C0C0u});
  }
  {
    PngSpec s;
    s.width = 2, s.height = 1, s.colorType = 2, s.bitDepth = 16;
    s.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0x80, 0x00};
    cases.push_back({"rgb16", s, 0xFF9A5612u, 0xFF8000FFu});
  }
  {
    PngSpec s;
    s.width = 9, s.height = 9, s.colorType = 6, s.interlaced = true;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) s.rows.insert(s.rows.end(), {uint8_t(x * 20), uint8_t(y * 20), 9, 255});
    cases.push_back({"interlaced", s, 0xFF090000u, 0xFF090014u});
  }
  for (const Case& c : cases) {
    ASSERT_TRUE(WritePng(data_ + "/" + c.name + ".png", c.spec)) << c.name;
    const int32_t slot = mgr()->LoadTexFile((std::string(c.name) + ".png").c_str(), 0, 0);
    ASSERT_GE(slot, 0) << c.name;
    const hal::gpu::Texture2D* tex = Texture(slot);
    EXPECT_EQ(KernelHarness::Pixel(tex, 0, 0), c.first) << c.name;
    EXPECT_EQ(KernelHarness::Pixel(tex, 1, 0), c.second) << c.name;
  }

  WriteRgbaPng(dir_, "data/wide.png", 100, 60, false);
  const int32_t slot = mgr()->LoadTexFile("menu/wide.png", 0, 0);
  ASSERT_GE(slot, 0);
  const hal::gpu::Texture2D* tex = Texture(slot);
  EXPECT_EQ(tex->desc().width, 128u);
  EXPECT_EQ(tex->desc().height, 64u);
  EXPECT_EQ(KernelHarness::Pixel(tex, 99, 59), 0xFFC83B63u);
  EXPECT_EQ(KernelHarness::Pixel(tex, 100, 0), 0u);
  EXPECT_EQ(KernelHarness::Pixel(tex, 0, 60), 0u);
  EXPECT_EQ(mgr()->records[slot].alphaAnswer, 1);
  EXPECT_EQ(mgr()->records[slot].format[kTexFmtAlphaClass], 1);

  dir_.Write("data/broken.png", std::string("\x89PNG\r\n\x1a\n garbage"));
  EXPECT_EQ(mgr()->LoadTexFile("broken.png", 0, 0), -1);
  EXPECT_EQ(FindTexByName(mgr(), "broken", 0), -1);
  // ".PNG" is no PNG name: the file is looked for as given, then as .itp and .iti.
  WriteRgbaPng(dir_, "data/upper.PNG", 2, 2, false);
  EXPECT_EQ(mgr()->LoadTexFile((data_ + "/upper.PNG").c_str(), 0, 0), -1);
}

TEST_F(TexLoad, ImageFilesLoadUnderTheirNumberedKey) {
  const std::string path = WriteRgbaPng(dir_, "icon0.png", 3, 3, true);
  const std::wstring wide(path.begin(), path.end());
  const int32_t slot = LoadTexFromImageFile(mgr(), wide.c_str(), 3);
  ASSERT_GE(slot, 0);
  EXPECT_STREQ(mgr()->names[slot], "3_icon0");
  const hal::gpu::Texture2D* tex = Texture(slot);
  EXPECT_EQ(tex->desc().width, 4u);
  EXPECT_EQ(KernelHarness::Pixel(tex, 1, 1), 0xFFC80101u);
  EXPECT_EQ(KernelHarness::Pixel(tex, 3, 3), 0u);
  EXPECT_EQ(LoadTexFromImageFile(mgr(), L"/nowhere/icon1.png", 3), -1);
  EXPECT_EQ(FindTexByName(mgr(), "3_icon1", 0), -1);
}

TEST_F(TexLoad, GameManagerComposesPaths) {
  struct Case {
    const char* base;      // relative to the temporary folder; "" = the data folder
    const char* request;
    const char* file;      // where the texture must be, relative to the temporary folder
  };
  const Case cases[] = {
      {"", "Menu01", "data/menu01.itp"},
      {"", "chr/Face01.ITP", "data/chr/face01.itp"},
      {"", "CHR/sub/Face02", "data/CHR/sub/face02.itp"},
      {"", "title.png", "data/title.png"},
      {"rel", "Menu02", "data/rel/menu02.itp"},
  };
  itp::Options o;
  const itp::Bytes file = itp::Write(o, {itp::Bytes(64, 1)});
  int n = 0;
  for (const Case& c : cases) {
    const std::string base = c.base[0] ? std::string(c.base) : data_;
    SetFolders(base, data_);
    if (std::strstr(c.file, ".png"))
      WriteRgbaPng(dir_, c.file, 2, 2, false);
    else
      dir_.Write(c.file, file);
    EXPECT_GE(mgr()->LoadTexFile(c.request, 0, 0), 0) << c.request;
    ++n;
  }
  EXPECT_EQ(n, 5);
  // LoadTexFileInFolder joins folder and name and keeps them as given.
  SetFolders(data_, data_);
  dir_.Write("data/inner/thing.itp", file);
  EXPECT_GE(LoadTexFileInFolder(mgr(), data_.c_str(), "inner/thing.itp"), 0);
  EXPECT_EQ(mgr()->LoadTexFile("missing", 0, 0), -1);
}

}  // namespace
