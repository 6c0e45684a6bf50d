#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/unpack.h"
#include "libmisc/refused_files.h"
#include "support/capture.h"
#include "writers/lz_writer.h"
#include "support/temp_dir.h"

using lz::Bytes;

namespace unpack_test {
namespace {

// Where the packed bytes are read from.
enum class From { kCache, kDiskHere, kDiskElsewhere };

class Unpack : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    FileCacheReset();
    FileSystemEnd();
  }

  // Unpacks `file` into a buffer of exactly `expected` bytes; out receives the bytes unpacked
  // and the log what was printed.
  int64_t Run(const Bytes& file, int64_t expected, From from, Bytes* out, std::string* log = nullptr) {
    out->assign(static_cast<size_t>(expected), 0xEE);
    // Heap blocks of the exact size, so a write past the end shows under AddressSanitizer.
    auto* dst = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(expected > 0 ? expected : 1)));
    int64_t size = 0;
    std::string printed = CaptureStdout([&] {
      if (from == From::kCache) {
        auto* block = static_cast<uint8_t*>(MemAlloc(file.size() ? file.size() : 1));
        if (!file.empty()) std::memcpy(block, file.data(), file.size());
        ASSERT_EQ(FileCacheAdd("packed.bin", block, static_cast<int32_t>(file.size()), 1), 0);
        FileRecord r;
        ASSERT_EQ(FileOpen(&r, "packed.bin", "rb"), 1);
        size = ExecUnpack(&r, dst, expected);
        FileClose(&r);
        FileCacheRemove("packed.bin");
      } else {
        std::string path = dir_.Write("packed.bin", file);
        auto body = [&] {
          FileRecord r;
          ASSERT_EQ(FileOpen(&r, path.c_str(), "rb"), 1);
          size = ExecUnpack(&r, dst, expected);
          FileClose(&r);
        };
        if (from == From::kDiskHere) {
          body();
        } else {
          std::thread(body).join();
        }
      }
    });
    if (expected > 0) std::memcpy(out->data(), dst, static_cast<size_t>(expected));
    MemFree(dst);
    if (log) *log = printed;
    return size;
  }

  TempDir dir_;
};

Bytes TextLike(size_t n, uint32_t seed) { return lz::SampleText(n, seed); }

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

const From kAllSources[] = {From::kCache, From::kDiskHere, From::kDiskElsewhere};

}  // namespace

TEST_F(Unpack, HandWrittenTokens) {
  {
    // Literal 'a', then distance 1 length 5: the overlap repeats the byte.
    lz::BitStreamWriter w;
    w.BeginBlock();
    w.Literal('a');
    w.ShortMatch(1, 5);
    w.EndBlock();
    Bytes out;
    EXPECT_EQ(Run(w.PackedFile(6), 6, From::kCache, &out), 6);
    EXPECT_EQ(Str(out), "aaaaaa");
  }
  {
    // Fill runs: short form 0000 gives 14 copies; long form 1, 1111, 255 gives 4,109.
    lz::BitStreamWriter w;
    w.BeginBlock();
    w.Fill('x', 14);
    w.Fill('y', 4109, true);
    w.EndBlock();
    Bytes out;
    ASSERT_EQ(Run(w.PackedFile(14 + 4109), 14 + 4109, From::kDiskHere, &out), 14 + 4109);
    EXPECT_EQ(Str(out), std::string(14, 'x') + std::string(4109, 'y'));
  }
  {
    // Every length code, short and long distances, over two blocks.
    Bytes expect = Random(400, 1);
    lz::BitStreamWriter w;
    w.BeginBlock();
    for (int i = 0; i < 400; ++i) w.Literal(expect[i]);
    for (uint32_t length : {2u, 3u, 4u, 5u, 6u, 13u, 14u, 269u}) {
      size_t at = expect.size();
      w.ShortMatch(255, length);
      for (uint32_t k = 0; k < length; ++k) expect.push_back(expect[at - 255 + k]);
    }
    w.EndBlock();
    w.Continue(1);
    w.BeginBlock();
    size_t at = expect.size();
    w.LongMatch(300, 20);
    for (uint32_t k = 0; k < 20; ++k) expect.push_back(expect[at - 300 + k]);
    w.EndBlock();
    Bytes out;
    ASSERT_EQ(Run(w.PackedFile(static_cast<uint32_t>(expect.size())), static_cast<int64_t>(expect.size()),
                  From::kCache, &out),
              static_cast<int64_t>(expect.size()));
    EXPECT_EQ(out, expect);
  }
}

TEST_F(Unpack, BitStreamSizeLimits) {
  uint8_t dst[16];
  for (uint32_t u : {0u, 4120833u}) {
    lz::BitStreamWriter w;
    w.BeginBlock();
    w.Literal('a');
    w.EndBlock();
    Bytes stream = w.Stream(u);
    EXPECT_EQ(UnpackBitStream(stream.data(), static_cast<int64_t>(stream.size()), dst, sizeof dst), 0) << u;
  }
  // A stream too short to hold its head, and no destination.
  Bytes tiny = {1, 0, 0, 0};
  std::string log = CaptureStdout([&] { EXPECT_EQ(UnpackBitStream(tiny.data(), 0, dst, sizeof dst), 0); });
  EXPECT_NE(log.find("!Err! UnpackBitStream : data ga tarin"), std::string::npos);
  lz::BitStreamWriter w;
  w.BeginBlock();
  w.Literal('a');
  w.EndBlock();
  Bytes stream = w.Stream(1);
  EXPECT_EQ(UnpackBitStream(stream.data(), static_cast<int64_t>(stream.size()), nullptr, 16), 0);
}

TEST_F(Unpack, ShortFilesUnpackNothingAndSaySo) {
  Bytes out;
  std::string log;
  EXPECT_EQ(Run({1, 2, 3}, 8, From::kCache, &out, &log), 0);
  EXPECT_EQ(log,
            "!Err! ExecUnpack return size != a*b : size = 0 , a * b = 8, a = 1, b = 8\n\n");
  EXPECT_EQ(Run({1, 2, 3}, 0, From::kCache, &out, &log), 0);
  EXPECT_EQ(log, "");  // nothing expected, nothing to report
}

TEST_F(Unpack, RoundTripsOfBothForms) {
  // Random data packs larger than it is: 600,001 bytes need a fresh read buffer.
  const size_t sizes[] = {1, 7, 1000, 70000, 600001};
  for (size_t n : sizes) {
    Bytes data = n % 2 ? Random(n, static_cast<uint32_t>(n)) : TextLike(n, static_cast<uint32_t>(n));
    Bytes single = lz::PackSingle(data.data(), n);
    Bytes multi = lz::PackMulti(data.data(), n, 20000, 8);
    Bytes multi4 = lz::PackMulti(data.data(), n, 65536, 4);
    Bytes stored = lz::PackMulti(data.data(), n, 30000, 0);
    for (From from : kAllSources) {
      for (const Bytes* file : {&single, &multi, &multi4, &stored}) {
        Bytes out;
        std::string log;
        ASSERT_EQ(Run(*file, static_cast<int64_t>(n), from, &out, &log), static_cast<int64_t>(n))
            << "n=" << n << " from=" << static_cast<int>(from) << " " << log;
        ASSERT_EQ(out, data);
        EXPECT_EQ(log, "");
      }
    }
  }
}

TEST_F(Unpack, ConsecutivePackedFilesInOneFile) {
  Bytes a = TextLike(3000, 1), b = TextLike(5000, 2);
  Bytes file = {'H', 'D', 'R', '!'};
  Bytes pa = lz::PackSingle(a.data(), a.size());
  Bytes pb = lz::PackMulti(b.data(), b.size(), 2048, 8);
  file.insert(file.end(), pa.begin(), pa.end());
  file.insert(file.end(), pb.begin(), pb.end());
  file.insert(file.end(), pa.begin(), pa.end());
  std::string path = dir_.Write("set.bin", file);
  for (int pass = 0; pass < 2; ++pass) {
    FileRecord r;
    if (pass == 0) {
      ASSERT_EQ(FileOpen(&r, path.c_str(), "rb"), 1);
    } else {
      auto* block = static_cast<uint8_t*>(MemAlloc(file.size()));
      std::memcpy(block, file.data(), file.size());
      FileCacheAdd("set.bin", block, static_cast<int32_t>(file.size()), 1);
      ASSERT_EQ(FileOpen(&r, "set.bin", "rb"), 1);
      ASSERT_EQ(r.source, SourceCacheBlock);
    }
    FileSeek(&r, 4, 0);
    EXPECT_EQ(PackedSizeOf(&r), 3000);
    EXPECT_EQ(FileTell(&r), 4);  // measuring does not move
    EXPECT_EQ(SkipPacked(&r), static_cast<int64_t>(4 + pa.size()));
    EXPECT_EQ(PackedSizeOf(&r), 5000);
    Bytes out(5000);
    EXPECT_EQ(ExecUnpack(&r, out.data(), 5000), 5000);
    EXPECT_EQ(out, b);
    EXPECT_EQ(FileTell(&r), static_cast<int64_t>(4 + pa.size() + pb.size()));
    out.assign(3000, 0);
    EXPECT_EQ(ExecUnpack(&r, out.data(), 3000), 3000);
    EXPECT_EQ(out, a);
    EXPECT_TRUE(FileIsEof(&r));
    EXPECT_EQ(PackedSizeOf(&r), 0);
    EXPECT_EQ(SkipPacked(&r), FileTell(&r));  // nothing left: stays
    FileClose(&r);
    FileCacheRemove("set.bin");
  }
}

TEST_F(Unpack, TokenBlocks) {
  uint8_t out[32];
  // Stored: P = 10 gives its 6 bytes; P = 3 gives nothing.
  const uint8_t stored[] = {0, 9, 9, 9, 'a', 'b', 'c', 'd', 'e', 'f'};
  EXPECT_EQ(UnpackTokenBlock(out, sizeof out, 0, stored, 10), 6);
  EXPECT_EQ(std::memcmp(out, "abcdef", 6), 0);
  EXPECT_EQ(UnpackTokenBlock(out, sizeof out, 0, stored, 3), 0);

  // Mode 8: literals "ab", then 3 bytes from distance 2 and the literal 'z'.
  lz::TokenBlockWriter w(8);
  w.Literals(reinterpret_cast<const uint8_t*>("ab"), 2);
  w.Match(3, 1, 'z');
  EXPECT_EQ(UnpackTokenBlock(out, sizeof out, 0, w.Block().data(), static_cast<int64_t>(w.Block().size())), 6);
  EXPECT_EQ(std::memcmp(out, "ababaz", 6), 0);

  // Method 2 in the head: nothing is unpacked.
  Bytes data = TextLike(100, 3);
  Bytes file = lz::MultiBlockFile({lz::StoredBlock(data.data(), data.size())}, 2);
  Bytes got;
  std::string log;
  EXPECT_EQ(Run(file, 100, From::kCache, &got, &log), 0);
  EXPECT_NE(log.find("size = 0 , a * b = 100"), std::string::npos);
}

TEST_F(Unpack, CorruptTokenBlocksFailInsideTheirBuffers) {
  uint8_t out[8];
  auto unpack = [&](const lz::TokenBlockWriter& w, int64_t capacity, int64_t history = 0) {
    int64_t r = 0;
    CaptureStdout([&] {
      r = UnpackTokenBlock(out + history, capacity, history, w.Block().data(), static_cast<int64_t>(w.Block().size()));
    });
    return r;
  };
  const uint8_t abc[] = {'a', 'b', 'c'};
  {
    lz::TokenBlockWriter w(8);  // a match before anything was produced
    w.Match(2, 0, 'x');
    EXPECT_EQ(unpack(w, 8), -1);
    EXPECT_EQ(unpack(w, 6, 2), 3);  // but earlier output may be copied
  }
  {
    lz::TokenBlockWriter w(8);  // literals claimed beyond the block
    w.Literals(abc, 3);
    w.Raw(0);
    w.Raw(9);  // a token of 9 literals with none behind it
    EXPECT_EQ(unpack(w, 8), -1);
  }
  {
    lz::TokenBlockWriter w(8);  // a match without its literal byte
    w.Literals(abc, 3);
    w.Raw(2);
    w.Raw(0);
    EXPECT_EQ(unpack(w, 8), -1);
  }
  {
    lz::TokenBlockWriter w(8);  // more output than the destination holds
    w.Literals(abc, 3);
    w.Match(200, 0, 'x');
    EXPECT_EQ(unpack(w, 8), -1);
    lz::TokenBlockWriter s(8);
    s.Literals(abc, 3);
    EXPECT_EQ(unpack(s, 2), -1);
  }
  {
    lz::TokenBlockWriter w(8);  // half a token at the end
    w.Literals(abc, 3);
    w.Raw(1);
    EXPECT_EQ(unpack(w, 8), -1);
  }
  const uint8_t big[] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CaptureStdout([&] { EXPECT_EQ(UnpackTokenBlock(out, 8, 0, big, sizeof big), -1); });  // stored, 9 into 8
}

// An entry of an archive that does not unpack names the archive, the file that holds it, with
// the entry; a plain file is left to its reader's line.
TEST_F(Unpack, ADamagedArchiveEntryNamesTheArchive) {
  lz::BitStreamWriter w;
  w.BeginBlock();
  w.Literal('a');
  w.ShortMatch(2, 4);
  w.EndBlock();
  const std::string path = dir_.Write("pad_icons.itp", w.PackedFile(5));
  ResetRefusedFiles();
  for (const bool inArchive : {false, true}) {
    SCOPED_TRACE(inArchive);
    uint8_t dst[5] = {};
    FileRecord r;
    ASSERT_EQ(FileOpen(&r, path.c_str(), "rb"), 1);
    if (inArchive) std::snprintf(r.archive, sizeof r.archive, "%s", "data/system.xai");
    const std::string log = CaptureStdout([&] { EXPECT_EQ(ExecUnpack(&r, dst, 5), 0); });
    FileClose(&r);
    EXPECT_EQ(log.find("cannot load data/system.xai: its entry pad_icons does not unpack (0 of 5 bytes)") !=
                  std::string::npos,
              inArchive)
        << log;
  }
  EXPECT_EQ(RefusedFileCount(), 1);
  ResetRefusedFiles();
}

TEST_F(Unpack, CorruptBitStreamsFailInsideTheirBuffers) {
  struct Case {
    const char* what;
    void (*write)(lz::BitStreamWriter*);
    uint32_t unpacked;
    int64_t capacity;
  };
  const Case cases[] = {
      {"distance beyond the output", [](lz::BitStreamWriter* w) { w->Literal('a'); w->ShortMatch(2, 4); }, 5, 5},
      {"distance 0", [](lz::BitStreamWriter* w) { w->Literal('a'); w->ShortMatch(0, 2); }, 3, 3},
      {"long distance beyond", [](lz::BitStreamWriter* w) { w->Literal('a'); w->LongMatch(4000, 10); }, 11, 11},
      {"literals past the capacity", [](lz::BitStreamWriter* w) { for (int i = 0; i < 9; ++i) w->Literal('l'); }, 9, 8},
      {"fill past the capacity", [](lz::BitStreamWriter* w) { w->Fill('f', 4109, true); }, 100, 100},
      {"match past the capacity", [](lz::BitStreamWriter* w) { w->Literal('a'); w->ShortMatch(1, 200); }, 300, 100},
      {"match past U", [](lz::BitStreamWriter* w) { w->Literal('a'); w->ShortMatch(1, 20); }, 10, 64},
  };
  for (const Case& c : cases) {
    lz::BitStreamWriter w;
    w.BeginBlock();
    c.write(&w);
    w.EndBlock();
    Bytes out;
    std::string log;
    EXPECT_EQ(Run(w.PackedFile(c.unpacked), c.capacity, From::kCache, &out, &log), 0) << c.what;
    EXPECT_NE(log.find("!Err! UnpackBitStream : data hen"), std::string::npos) << c.what;
    EXPECT_NE(log.find("ExecUnpack return size"), std::string::npos) << c.what;
  }
  {
    // A stream that ends before its size: no success, and the tail is not taken as data.
    lz::BitStreamWriter w;
    w.BeginBlock();
    w.Literal('a');
    w.EndBlock();
    w.Continue(0);
    Bytes out;
    std::string log;
    EXPECT_EQ(Run(w.PackedFile(50), 50, From::kCache, &out, &log), 0);
    EXPECT_NE(log.find("UnpackBitStream : size ga tarin (1 of 50)"), std::string::npos);
  }
  {
    // A zero-length stream claims nothing.
    Bytes out;
    Bytes file = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Run(file, 16, From::kDiskHere, &out), 0);
  }
}

TEST_F(Unpack, TruncatedAndDamagedFilesNeverEscapeTheirBuffers) {
  Bytes data = TextLike(6000, 11);
  const Bytes forms[] = {lz::PackSingle(data.data(), data.size()), lz::PackMulti(data.data(), data.size(), 1500, 8),
                         lz::PackMulti(data.data(), data.size(), 1500, 0)};
  for (const Bytes& packed : forms) {
    for (size_t cut = 0; cut < packed.size(); cut += 1 + cut / 16) {
      Bytes file(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(cut));
      Bytes out;
      int64_t size = Run(file, 6000, From::kCache, &out);
      // A cut that only drops trailing padding may still decode; any full size must be right.
      if (size == 6000) {
        EXPECT_EQ(out, data) << cut;
      }
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 100; ++i) {
      Bytes file = packed;
      for (int k = 0; k < 3; ++k) file[rng() % file.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
      Bytes out;
      Run(file, 6000, i % 2 ? From::kCache : From::kDiskHere, &out);
    }
  }
}

TEST_F(Unpack, HostileHeadsDoNotAllocateWhatTheyClaim) {
  // A multi-block head claiming a 4 GB block, with a block record that says so too.
  Bytes file = {0x01, 0, 0, 0x80, 1, 0, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0,
                0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0};
  Bytes out;
  std::string log;
  EXPECT_EQ(Run(file, 4, From::kDiskElsewhere, &out, &log), 0);
  EXPECT_EQ(Run(file, 4, From::kDiskHere, &out, &log), 0);
  EXPECT_NE(log.find("ExecUnpack : block oosugi"), std::string::npos);
  // A single-form length far beyond the file.
  Bytes single = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Run(single, 1, From::kDiskElsewhere, &out), 0);
}

TEST_F(Unpack, ARefusedLaterBlockFailsTheWholeFileAndSaysSo) {
  const Bytes data = TextLike(48, 9);
  lz::TokenBlockWriter bad(8);  // a match before anything of its block or the output
  bad.Match(4, 200, 'x');
  const lz::TokenBlock stored = lz::StoredBlock(data.data(), 20);
  // Q of the bad block is the 20 bytes that would complete the file; or the blocks before the
  // refused one already give all the caller expects, which must not pass for success either.
  struct Case {
    Bytes file;
    int64_t expected;
  };
  const Case cases[] = {{lz::MultiBlockFile({stored, {bad.Block(), 20}}), 40},
                        {lz::MultiBlockFile({stored, lz::StoredBlock(data.data() + 20, 24)}), 40},
                        {lz::MultiBlockFile({stored, {bad.Block(), 20}}), 20},
                        {lz::MultiBlockFile({stored, lz::StoredBlock(data.data() + 20, 8), {bad.Block(), 20}}), 28}};
  for (const Case& c : cases) {
    for (From from : kAllSources) {
      Bytes out;
      std::string log;
      EXPECT_EQ(Run(c.file, c.expected, from, &out, &log), -1) << c.expected;
      EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), Bytes(data.begin(), data.begin() + 20));
      EXPECT_NE(log.find("ExecUnpack return size != a*b : size = -1 , a * b = " + std::to_string(c.expected)),
                std::string::npos)
          << log;
    }
  }
  // A later block whose packed size does not fit any buffer the file can need.
  Bytes file = lz::MultiBlockFile({stored, lz::StoredBlock(data.data() + 20, 20)});
  const size_t second = 20 + 8 + (file[20] | file[21] << 8);
  for (size_t k = 0; k < 4; ++k) file[second + k] = k == 3 ? 0x7F : 0xFF;
  for (From from : kAllSources) {
    Bytes out;
    std::string log;
    EXPECT_EQ(Run(file, 40, from, &out, &log), 20);
    EXPECT_NE(log.find("ExecUnpack return size != a*b : size = 20 , a * b = 40"), std::string::npos) << log;
    if (from != From::kCache) {
      EXPECT_NE(log.find("ExecUnpack : block oosugi"), std::string::npos) << log;
    }
  }
}

TEST_F(Unpack, LiteralRunsStopAtTheEndOfTheInput) {
  // One flag word of literals, cut anywhere: the run must not read past the bytes given.
  lz::BitStreamWriter w;
  w.BeginBlock();
  for (int i = 0; i < 40; ++i) w.Literal(static_cast<uint8_t>('a' + i % 26));
  w.EndBlock();
  const Bytes stream = w.Stream(40);
  for (size_t cut = 10; cut < stream.size(); ++cut) {
    std::vector<uint8_t> in(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
    in[8] = 0;  // a block length that lets the cut block be read at all
    in[9] = 0;
    std::vector<uint8_t> out(40);
    int64_t size = -1;
    CaptureStdout([&] { size = UnpackBitStream(in.data(), static_cast<int64_t>(in.size()), out.data(), 40); });
    EXPECT_EQ(size, 0) << cut;
  }
}

TEST_F(Unpack, SeededTokenMixesOfBothForms) {
  // Long runs of mixed tokens, built token by token beside the bytes they stand for: in the
  // bit-stream every kind starts at every place in a flag word and meets every refill; in the
  // token blocks matches come from every near distance and literal runs of every length.
  std::mt19937 rng(11);
  auto copy = [](Bytes* out, size_t distance, size_t length) {
    for (size_t k = 0; k < length; ++k) out->push_back((*out)[out->size() - distance]);
  };
  {
    lz::BitStreamWriter w;
    Bytes expect;
    for (int block = 0; block < 3; ++block) {
      if (block > 0) w.Continue(1);
      w.BeginBlock();
      for (int t = 0; t < 2500; ++t) {
        const uint32_t kind = expect.size() < 300 ? 0 : rng() % 7;
        // Mostly short lengths, now and then any up to 269.
        const uint32_t length = rng() % 4 ? 2 + rng() % 20 : 2 + rng() % 268;
        if (kind <= 1) {
          for (uint32_t n = kind ? 2 + rng() % 20 : 1; n > 0; --n) {
            const auto b = static_cast<uint8_t>(rng());
            w.Literal(b);
            expect.push_back(b);
          }
        } else if (kind <= 3) {
          const uint32_t distance = 1 + rng() % 255;
          w.ShortMatch(distance, length);
          copy(&expect, distance, length);
        } else if (kind <= 5) {
          // Long matches below 256 too, whose high distance bits are all 0.
          const uint32_t reach = static_cast<uint32_t>(std::min<size_t>(expect.size(), 8191));
          const uint32_t distance = 2 + rng() % ((kind == 4 ? 255 : reach) - 1);
          w.LongMatch(distance, length);
          copy(&expect, distance, length);
        } else {
          const uint32_t count = rng() % 2 ? 14 + rng() % 16 : 14 + rng() % 600;
          const auto value = static_cast<uint8_t>(rng());
          w.Fill(value, count, rng() % 2 == 0);
          expect.insert(expect.end(), count, value);
        }
      }
      w.EndBlock();
    }
    Bytes out;
    std::string log;
    ASSERT_EQ(Run(w.PackedFile(static_cast<uint32_t>(expect.size())), static_cast<int64_t>(expect.size()),
                  From::kCache, &out, &log),
              static_cast<int64_t>(expect.size()))
        << log;
    EXPECT_EQ(out, expect);
  }
  {
    std::vector<lz::TokenBlock> blocks;
    Bytes expect;
    for (int block = 0; block < 2; ++block) {
      lz::TokenBlockWriter w(8);
      const size_t begin = expect.size();
      for (int t = 0; t < 3000; ++t) {
        if (expect.size() < 40 || rng() % 4 == 0) {
          Bytes run(1 + rng() % 40);
          for (auto& b : run) b = static_cast<uint8_t>(rng());
          w.Literals(run.data(), static_cast<uint32_t>(run.size()));
          expect.insert(expect.end(), run.begin(), run.end());
        } else {
          const uint32_t reach = static_cast<uint32_t>(std::min<size_t>(expect.size(), rng() % 2 ? 20 : 256));
          const uint32_t distance = 1 + rng() % reach;
          const uint32_t n = rng() % 4 ? 1 + rng() % 24 : 1 + rng() % 255;
          const auto literal = static_cast<uint8_t>(rng());
          w.Match(n, distance - 1, literal);
          copy(&expect, distance, n);
          expect.push_back(literal);
        }
      }
      blocks.push_back({w.Block(), static_cast<uint32_t>(expect.size() - begin)});
    }
    Bytes out;
    std::string log;
    ASSERT_EQ(Run(lz::MultiBlockFile(blocks), static_cast<int64_t>(expect.size()), From::kCache, &out, &log),
              static_cast<int64_t>(expect.size()))
        << log;
    EXPECT_EQ(out, expect);
  }
}
}  // namespace unpack_test
