// Feeds arbitrary bytes to the .itp and .iti readers through a memory stream, with a texture
// manager on the reference device. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "hal/gpu.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "support/cpu_textures.h"

namespace {

struct World : CpuTextures {
  World() {
    // The readers' log lines would flood the fuzzer's output.
    std::freopen("/dev/null", "w", stdout);
  }
};

World& GetWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  if (size < 1) return 0;
  const bool iti = data[0] & 1;
  const char* name = iti ? "fuzz.iti" : "fuzz.itp";
  void* block = MemAlloc(size);
  if (!block) return 0;
  std::memcpy(block, data + 1, size - 1);
  FileCacheAdd(name, block, static_cast<int32_t>(size - 1), 1);
  int32_t slot = -1;
  if (iti) {
    // The file loader finds the cached block under the name as given.
    slot = world.textures->CTexMgr::LoadTexFile(name, 0, 0);
  } else {
    FileRecord stream;
    if (FileOpen(&stream, name, "rb", 2)) {
      slot = world.textures->LoadTex("fuzz", 0, &stream, nullptr);
      FileClose(&stream);
    }
  }
  if (slot >= 0) ReleaseTex(world.textures.get(), slot, 1);
  FileCacheRemove(name);
  return 0;
}
