// Arbitrary save file payloads (1,536,000 bytes) through the load's check and SaveImageRead:
// the version byte forced to "0"-"4", the input laid over one block of the image (the first
// byte picks the block), the check words recomputed, against a scene without later areas.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/save_files.h"
#include "game/save_image.h"
#include "game/scene_start.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"

namespace {

struct World {
  std::unique_ptr<GameContext> context = std::make_unique<GameContext>();
  GameScene* scene = nullptr;
  World() {
    fuzz::Quiet();
    MemInit();
    scene = SceneAllocate(context.get());
    scene->context = context.get();
    CRWLock::Init(&scene->markerLock);
  }
};

// Kept for the whole run (never destroyed, so the scene stays reachable at exit).
World& GetWorld() {
  static World* world = new World;
  return *world;
}

constexpr int32_t kRegions[] = {
    0, save_image::kMemberMain, save_image::kSupportReturn, save_image::kCamera, 99312 - 64,
    save_image::kBreadcrumbs, save_image::kMessageLog, save_image::kMessageLog + 28000, 171312, 422988,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  if (size < 2) return 0;
  uint8_t* payload = static_cast<uint8_t*>(MemCalloc(1, kSavePayloadBytes));
  if (!payload) return 0;
  const int32_t region = kRegions[data[1] % std::size(kRegions)];
  const size_t body = size - 2;
  const size_t room = static_cast<size_t>(kSavePayloadBytes - region);
  std::memcpy(payload + region, data + 2, body < room ? body : room);
  payload[1] = static_cast<uint8_t>('0' + data[0] % 5);
  uint32_t a = 0, b = 0;
  ComputeSaveCheckWords(payload, kSavePayloadBytes, &a, &b);
  for (int32_t k = 0; k < 4; ++k) {
    payload[kSavePayloadBytes - 8 + k] = static_cast<uint8_t>(a >> (8 * k));
    payload[kSavePayloadBytes - 4 + k] = static_cast<uint8_t>(b >> (8 * k));
  }
  (void)SavePayloadValid(payload, kSavePayloadBytes);
  GameContext* context = world.context.get();
  MemFree(context->savePending);
  context->savePending = payload;
  SaveImageRead(world.scene, 0, data[0] & 0x80 ? 1 : 0);
  // A retry from the kept image the load installed.
  if (data[0] & 0x40) SaveImageRead(world.scene, 1, 0);
  MemFree(context->savePending);
  context->savePending = nullptr;
  return 0;
}
