// Unpacks arbitrary bytes as a packed file (bit-stream or multi-block form) from a disk file
// and from the file cache, into a heap block of exactly the size the head declares (bounded),
// then steps through the bytes as consecutive packed files with SkipPacked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/unpack.h"
#include "writers/lz_writer.h"

namespace {

// Beyond the largest unpacked size the inputs can reach in bounded time; larger claims are
// unpacked into this many bytes and must stop at its end.
constexpr int64_t kMaxExpected = 1 << 20;
constexpr int kMaxSkips = 64;

using World = fuzz::FileWorld;

World& GetWorld() {
  static World world("velmarch_unpack_fuzz");
  return world;
}

void Drive(FileRecord* r) {
  int64_t expected = PackedSizeOf(r);
  if (expected < 0 || expected > kMaxExpected) expected = kMaxExpected;
  // A block of exactly that size, so a write past it shows under AddressSanitizer.
  auto* dst = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(expected > 0 ? expected : 1)));
  ExecUnpack(r, dst, expected);
  MemFree(dst);

  FileSeek(r, 0, 0);
  int64_t at = 0;
  for (int i = 0; i < kMaxSkips; ++i) {
    const int64_t next = SkipPacked(r);
    if (next <= at || next >= FileLength(r)) break;
    at = next;
  }
}

fuzz::Seeds MakeSeeds() {
  const lz::Bytes text = lz::SampleText(3000, 7);
  lz::BitStreamWriter tokens;
  tokens.BeginBlock();
  for (uint8_t c : {'a', 'b', 'c'}) tokens.Literal(c);
  tokens.ShortMatch(2, 5);
  tokens.LongMatch(3, 20);
  tokens.Fill('f', 30);
  tokens.Fill('g', 300, true);
  tokens.EndBlock();
  tokens.Continue(1);
  tokens.BeginBlock();
  tokens.Literal('z');
  tokens.EndBlock();
  tokens.Continue(0);

  lz::TokenBlockWriter block(8);
  block.Literals(reinterpret_cast<const uint8_t*>("abcd"), 4);
  block.Match(6, 1, 'x');
  const lz::TokenBlock stored = lz::StoredBlock(text.data(), 40);

  const lz::Bytes single = lz::PackSingle(text.data(), text.size());
  return {
      {"single", single},
      {"single-tokens", tokens.PackedFile(3 + 5 + 20 + 30 + 300 + 1)},
      {"multi", lz::PackMulti(text.data(), text.size(), 1000, 8)},
      {"multi-mode12", lz::PackMulti(text.data(), text.size(), 700, 12)},
      {"multi-stored", lz::PackMulti(text.data(), 500, 200, 0)},
      {"multi-hand", lz::MultiBlockFile({{block.Block(), 11}, stored})},
      {"two-files", fuzz::Join(lz::PackSingle(text.data(), 100), lz::PackMulti(text.data(), 100, 64, 8))},
  };
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  const std::string path = world.scratch.Write("disk.bin", data, size);
  FileRecord r;
  if (FileOpen(&r, path.c_str(), "rb")) {
    Drive(&r);
    FileClose(&r);
  }

  // From memory the streams are read in place.
  void* block = MemAlloc(size ? size : 1);
  if (size) std::memcpy(block, data, size);
  if (FileCacheAdd("cached.bin", block, static_cast<int32_t>(size), 1) != 0) MemFree(block);
  if (FileOpen(&r, "cached.bin", "rb")) {
    Drive(&r);
    FileClose(&r);
  }
  FileCacheRemove("cached.bin");
  return 0;
}
