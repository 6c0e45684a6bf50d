// Map lights added, faded and released from a loader thread while the frame step runs on
// another: clean under the thread sanitizer thanks to the manager's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "field/map_lights.h"
#include "libmisc/syslock.h"
#include "support/capture.h"

namespace {

TEST(MapLightThreads, LoaderAddsAndFadesWhileTheFrameStepRuns) {
  auto m = std::make_unique<MapLightManager>();
  ResetMapLights(m.get());
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int i = 0; i < 2000; ++i) {
      const int32_t id = AddMapLight(m.get(), "torch", Vec4{static_cast<float>(i % 7), 0, 10, 1}, Vec4{1, 1, 1, 1},
                                     2.0f, 1.0f, 0.5f);
      if (id < 0) continue;
      {
        SysLockGuard hold(&m->lock);
        if (MapLight* l = GetMapLightById(m.get(), id)) l->animSpeed = 1.0f;
      }
      MapLightFadeById(m.get(), id, (i & 1) != 0, 3.0f, true);
      if (i % 5 == 0) ReleaseMapLight(m.get(), id);
      static int owner;
      AddEffectLight(m.get(), &owner, Vec4{0, 0, 5, 1}, Vec4{1, 0, 0, 1}, 2.0f);
    }
    done = true;
  });
  int frames = 0;
  while (!done || frames < 10) {
    UpdateMapLights(m.get(), 1.0f, true, IdentityMatrix, Vec4{0, 0, 0, 1}, 1.0f, 1.0f, 0.1f, 100.0f);
    const int32_t excluded[2] = {-1, -1};
    MapLightLevelAt(m.get(), Vec4{0, 0, 10, 1}, excluded);
    ++frames;
  }
  loader.join();
  EXPECT_LE(m->drawCount, kMapLightDraw);
  EXPECT_LE(m->lightCount, kMapLightMax);
  SysLockDelete(&m->lock);
}

}  // namespace
