// The boot effect list and the warm-up list, as files under a data root, through the readers
// the game context loads them with. The first byte picks the list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "effect/effect_area.h"
#include "fuzz_support.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/paths.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch-boot-lists"};
  std::unique_ptr<PathState> paths = std::make_unique<PathState>();
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  std::string effectList;
  std::string warmUpList;
  uint64_t nextHandle = 1;
  World() {
    std::filesystem::create_directories(files.scratch.Join("efx_ze9"));
    std::filesystem::create_directories(files.scratch.Join("system"));
    effectList = files.scratch.Join("efx_ze9/efxlist.txt");
    warmUpList = files.scratch.Join("system/aftload.lst");
    PathStateClear(paths.get());
    std::strncpy(paths->rootFolder, files.scratch.path().c_str(), kPathSize - 1);
    InstallPathState(paths.get());
    // Every named file "loads" through the effect area's recorder; the handles only count.
    EffectRequestRecorder& effects = GetEffectArea().requests;
    effects.on = true;
    effects.answer = [](const EffectRequest& request) -> uint64_t {
      return request.kind == kEffectRequestLoadFile && std::strlen(request.path) % 5 ? 1 : 0;
    };
    context->warmUp = 1;
    fuzz::WriteFile(files.scratch.Join("a.bin"), reinterpret_cast<const uint8_t*>("abc"), 3);
  }
};

World& GetWorld() {
  static World world;
  return world;
}

fuzz::Seeds MakeSeeds() {
  return {
      {"efxlist", fuzz::FromText(std::string("\x00", 1) + "a.efx\r\n\rb.efx\n#c.efx\nd.efx x\n\ne.efx\n")},
      {"aftload", fuzz::FromText("\x01" "a.bin\r\nmissing.bin\r\n\r\na.bin")},
  };
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& world = GetWorld();
  if (data[0] & 1) {
    fuzz::WriteFile(world.warmUpList, data + 1, size - 1);
    RunAfterLoadList(world.context.get());
  } else {
    fuzz::WriteFile(world.effectList, data + 1, size - 1);
    LoadBootEffectList(world.context.get());
    ReleaseBootEffectList(world.context.get());
    std::lock_guard<std::mutex> hold(GetEffectArea().requests.lock);
    GetEffectArea().requests.calls.clear();
  }
  return 0;
}
