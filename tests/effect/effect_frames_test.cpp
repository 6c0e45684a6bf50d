// Real instances stepped by 1, 4 and 16 workers, with effect files loaded and released between
// frames: every instance runs its life and goes, and the sanitizers watch the workers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "effect_fixture.h"
#include "libmisc/filesystem.h"
#include "support/efh_writer.h"
#include "support/temp_dir.h"

namespace {

std::vector<uint8_t> MixedElements() {
  EfhWriter w(4);
  for (int32_t i = 0; i < 4; ++i) {
    EfhMain m;
    m.id = i;
    m.life = static_cast<float>(5 + i);
    m.shapeType = static_cast<int16_t>(i == 3 ? 7 : 1);
    w.Main(i, m);
    w.Motion(i, 1, 1, {0.5f, 0, 0}, {0.1f, 0.1f, 0.1f}).Motion(i, 4, 1, {0, 0, 30}, {5, 5, 5});
    EfhKey a, b;
    b.time = 4.0f;
    b.value = {2, 2, 2, 1};
    for (const char* tag : {"POSI", "ROTA", "SCAL", "COLO"}) w.Track(i, tag, 1, i % 3, {a, b});
  }
  return w.Bytes();
}

TEST(EffectFrames, WorkersStepRealInstancesWhileFilesComeAndGo) {
  CaptureStdout([] { FileSystemStart(); });
  TempDir root{"effect_frames"};
  root.Write("mixed.efh", MixedElements());
  root.Write("other.efh", MixedElements());
  for (uint32_t workers : {1u, 4u, 16u}) {
    SCOPED_TRACE(workers);
    ResetEffectArea();
    EffectInstall();
    PyrelSettings s = TestSettings(workers, 1024, 1024);
    const std::string path = root.path();
    s.effectRoot = path.c_str();
    auto manager = std::make_unique<ScopedManager>(s);
    CPyrelManager* m = manager->get();
    const EffectDataHandle mixed = EffectBridge::LoadEffectFile(m, "mixed.efh");
    ASSERT_NE(mixed, 0u);
    std::vector<EffectHandle> handles;
    for (int32_t frame = 0; frame < 16; ++frame) {
      for (int32_t k = 0; frame < 4 && k < 100; ++k) {
        PyrelPlayParams p = PlayParams();
        p.dataHandle = mixed;
        p.effectId = static_cast<uint32_t>(k % 4);
        handles.push_back(PyrelPlayEffect(m, k % 2, &p));
      }
      manager->Frame();
      // Between frames another file is loaded and released again.
      const EffectDataHandle other = EffectBridge::LoadEffectFile(m, "other.efh");
      EXPECT_NE(other, 0u);
      EffectBridge::ReleaseEffectFile(m, other, false);
    }
    EffectState state;
    int32_t alive = 0;
    for (EffectHandle h : handles) alive += PyrelGetEffectState(m, h, &state) != 0;
    EXPECT_EQ(alive, 0);  // the longest life is 8 frames
    EXPECT_FALSE(PyrelAnyInstance(m));
    EffectBridge::ReleaseEffectFile(m, mixed, true);
    manager.reset();
  }
  ResetEffectArea();
  FileSystemEnd();
}

}  // namespace
