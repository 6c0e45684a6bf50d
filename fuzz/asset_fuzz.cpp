// Mounts arbitrary bytes as an asset archive (.xai) and reads through the file API every entry
// its table lists, plus a few fixed names, from the archive file and again once loaded into
// memory; entries named "*.xai" are mounted as nested archives and read the same way. Byte 40
// of the header (not interpreted by the reader) picks the options: bit 0 keeps the archive
// file open, bit 1 loads into memory before the nested mounts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "libmisc/asset.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "writers/xai_writer.h"

namespace {

constexpr size_t kMaxNested = 2;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

struct Listed {
  std::string name;
  uint64_t offset;
  uint64_t size;
};

// The entries as the table lists them, read straight from the bytes (whatever they hold).
std::vector<Listed> ListEntries(const uint8_t* a, size_t size) {
  std::vector<Listed> out;
  if (size < xai::kHeaderSize) return out;
  const uint32_t count = Le32(a + 12);
  for (uint32_t k = 0; k < count; ++k) {
    const size_t at = xai::kHeaderSize + static_cast<size_t>(k) * xai::kEntrySize;
    if (at + xai::kEntrySize > size) break;
    const uint32_t nameOffset = Le32(a + at + 4);
    if (nameOffset >= size) continue;
    out.push_back({fuzz::BoundedText(a + nameOffset, size - nameOffset), Le64(a + at + 32), Le64(a + at + 16)});
  }
  return out;
}

// Reads the entry through the file API, whole and from its middle; only names the mounted
// archives hold are opened, so nothing on the disk is ever read in their place.
void ReadEntry(const std::string& path) {
  AssetFound found{};
  if (!AssetFindEntry(path.c_str(), &found)) return;
  FileRecord r;
  if (!FileOpen(&r, path.c_str(), "rb")) return;
  uint8_t buffer[4096];
  const int64_t length = FileLength(&r);
  while (FileRead(&r, buffer, 1, sizeof buffer) > 0) {
  }
  FileSeek(&r, length / 2, 0);
  FileRead(&r, buffer, 1, 16);
  FileClose(&r);
}

void ReadAll(const std::string& folder, const std::vector<Listed>& entries) {
  for (const Listed& e : entries) ReadEntry(folder + e.name);
  for (const char* name : {"a.txt", "DIR/B.BIN", "inner.xai", "sub/n.txt", "x"}) ReadEntry(folder + name);
}

struct World {
  fuzz::Scratch scratch{"velmarch_asset_fuzz"};
  std::string folder;  // the default mount prefix

  World() {
    fuzz::Quiet();
    MemInit();
    AssetManagerInstall();
    FileSystemStart();
    folder = scratch.path() + "/";
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  using fuzz::FromText;
  fuzz::Seeds seeds;
  const xai::Bytes small = xai::Build({{"a.txt", FromText("hello")}, {"dir/b.bin", xai::Bytes(40, 7)}});
  seeds.push_back({"small", small});
  for (uint8_t options = 1; options < 4; ++options) {
    xai::Bytes b = small;
    b[40] = options;
    seeds.push_back({"small-options" + std::to_string(options), b});
  }
  const xai::Bytes inner = xai::Build({{"sub/n.txt", FromText("nested")}, {"m.txt", FromText("more")}});
  xai::Bytes outer = xai::Build({{"inner.xai", inner}, {"top.txt", FromText("top")}});
  seeds.push_back({"nested", outer});
  outer[40] = 2;
  seeds.push_back({"nested-loaded", outer});
  xai::Options v1;
  v1.version = 1;
  seeds.push_back({"version1", xai::Build({{"a.txt", FromText("a")}}, v1)});
  std::vector<xai::File> many;
  for (int i = 0; i < 12; ++i) many.push_back({"f" + std::to_string(i) + ".txt", FromText(std::to_string(i * i))});
  many.push_back({"empty.txt", {}});
  seeds.push_back({"many", xai::Build(many)});
  seeds.push_back({"empty", xai::Build({})});
  return seeds;
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  const std::string path = world.scratch.Write("pack.xai", data, size);
  const uint8_t options = size > 40 ? data[40] : 0;
  const int32_t handle = AssetMount(path.c_str(), nullptr, options & 1, true);
  if (handle == 0) return 0;
  const std::vector<Listed> entries = ListEntries(data, size);
  ReadAll(world.folder, entries);
  if (options & 2) AssetLoadToMemory(handle, true);

  size_t nested = 0;
  for (const Listed& e : entries) {
    if (nested == kMaxNested) break;
    const size_t n = e.name.size();
    if (n < 4 || e.name.compare(n - 4, 4, ".xai") != 0) continue;
    const std::string inner = world.folder + e.name;
    if (!AssetFindEntry(inner.c_str(), nullptr)) continue;
    ++nested;
    const int32_t child = AssetMount(inner.c_str(), nullptr, false, true);
    if (child == 0) continue;
    // The child's table, where the parent's entry says it lies.
    std::vector<Listed> innerEntries;
    if (e.offset < size && e.size <= size - e.offset)
      innerEntries = ListEntries(data + e.offset, static_cast<size_t>(e.size));
    // Its default mount prefix is the folder of its own path.
    const std::string innerFolder = inner.substr(0, inner.rfind('/') + 1);
    ReadAll(innerFolder, innerEntries);
    AssetLoadToMemory(child, true);
    ReadAll(innerFolder, innerEntries);
  }

  AssetLoadToMemory(handle, true);
  ReadAll(world.folder, entries);
  AssetCloseFile(handle);
  AssetUnmount(handle, true);  // the nested archives go with it
  return 0;
}
