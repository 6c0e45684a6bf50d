// Real instances stepped by 1, 4 and 16 workers, with effect files loaded and released between
// frames: every instance runs its life and goes, and the sanitizers watch the workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "effect/effect_bridge.h"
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

// The random velocities of 64 effects after their first step on that many workers.
std::vector<Vec4> RandomPlacements(const std::string& root, uint32_t workers) {
  ResetEffectArea();
  EffectInstall();
  PyrelSettings s = TestSettings(workers, 1024, 1024);
  s.effectRoot = root.c_str();
  auto manager = std::make_unique<ScopedManager>(s);
  CPyrelManager* m = manager->get();
  const EffectDataHandle mixed = EffectBridge::LoadEffectFile(m, "mixed.efh");
  std::vector<EffectHandle> handles;
  for (int32_t k = 0; k < 64; ++k) {
    PyrelPlayParams p = PlayParams();
    p.dataHandle = mixed;
    p.effectId = static_cast<uint32_t>(k % 3);
    p.world.m[12] = static_cast<float>(k / 3);  // effects of one kind stand apart
    handles.push_back(PyrelPlayEffect(m, 0, &p));
  }
  // Each instance's velocity after its first step (where the random offset lands), by handle.
  std::vector<Vec4> out;
  manager->Frame();
  for (EffectHandle h : handles) {
    const EffectInstance* found = nullptr;
    for (const EffectInstance* inst = m->layers[0]; inst && !found; inst = inst->next)
      if (inst->handle == h) found = inst;
    if (found) out.push_back(found->motionVectors[1]);
  }
  EffectBridge::ReleaseEffectFile(m, mixed, true);
  manager.reset();
  ResetEffectArea();
  return out;
}

// Each effect draws from its own stream, seeded from where it was placed: the random offsets
// come out the same whichever worker stepped it and whatever the workers drew before, and two
// effects placed apart draw differently.
TEST(EffectFrames, RandomOffsetsDoNotDependOnTheWorkers) {
  CaptureStdout([] { FileSystemStart(); });
  TempDir root{"effect_streams"};
  root.Write("mixed.efh", MixedElements());
  const std::vector<Vec4> one = RandomPlacements(root.path(), 1);
  const std::vector<Vec4> four = RandomPlacements(root.path(), 4);
  const std::vector<Vec4> sixteen = RandomPlacements(root.path(), 16);
  ASSERT_EQ(one.size(), 64u);
  ASSERT_EQ(four.size(), one.size());
  ASSERT_EQ(sixteen.size(), one.size());
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(std::memcmp(&one[i], &four[i], sizeof one[i]), 0) << i;
    EXPECT_EQ(std::memcmp(&one[i], &sixteen[i], sizeof one[i]), 0) << i;
  }
  // Effects 0 and 3 (both kind 0, one unit apart) drew differently.
  EXPECT_NE(std::memcmp(&one[3], &one[0], sizeof one[0]), 0);
  EXPECT_NE(one[0].x, 0.5f);  // the offset was drawn
  FileSystemEnd();
}

// A fountain that overflows its pool: emitters fire drops every frame, which take their parent's
// place once and then fly free (a move to layer 0 after their first frame), and burst into sparks
// when they end.
std::vector<uint8_t> OverflowingFountain() {
  EfhWriter w(3);
  const auto element = [&](int32_t i, float life) {
    EfhMain m;
    m.id = i;
    m.life = life;
    m.shapeType = 0;
    m.modeA = 1;
    m.modeB = 0;
    w.Main(i, m);
    w.Motion(i, 1, 1 | 8, {0.0f, 0.0f, 0.2f}, {0.05f, 0.05f, 0.05f});
  };
  element(0, 40.0f);
  w.Event(0, 1, {0, 1, 4, -1, 1});
  element(1, 10.0f);
  w.Event(1, 2, {0, 2, 3, 1, 1});
  element(2, 4.0f);
  return w.Bytes();
}

// Each frame's instances in list order: layer, element, clock, handle and velocity.
std::vector<std::string> OverflowFrames(const std::string& root, uint32_t workers) {
  ResetEffectArea();
  EffectInstall();
  PyrelSettings s = TestSettings(workers, 256, 1024);
  s.effectRoot = root.c_str();
  auto manager = std::make_unique<ScopedManager>(s);
  CPyrelManager* m = manager->get();
  const EffectDataHandle fountain = EffectBridge::LoadEffectFile(m, "fountain.efh");
  std::vector<std::string> frames;
  for (int32_t frame = 0; frame < 30; ++frame) {
    if (frame % 5 == 0)
      for (int32_t k = 0; k < 4; ++k) {
        PyrelPlayParams p = PlayParams();
        p.dataHandle = fountain;
        p.world.m[12] = static_cast<float>(k);
        p.world.m[13] = static_cast<float>(frame);
        PyrelPlayEffect(m, 0, &p);
      }
    manager->Frame();
    std::string line;
    char word[96];
    for (int32_t layer = 0; layer < m->layersInUse; ++layer)
      for (const EffectInstance* inst = m->layers[layer]; inst; inst = inst->next) {
        uint32_t bits[2] = {};
        std::memcpy(&bits[0], &inst->time, 4);
        std::memcpy(&bits[1], &inst->motionVectors[1].x, 4);
        std::snprintf(word, sizeof word, "%d/%u/%x/%llx/%x ", layer, inst->elementValues[0], bits[0],
                      static_cast<unsigned long long>(inst->handle), bits[1]);
        line += word;
      }
    frames.push_back(line);
  }
  EffectBridge::ReleaseEffectFile(m, fountain, true);
  manager.reset();
  ResetEffectArea();
  return frames;
}

// Which children a full pool keeps, their handles and their places in the lists follow from the
// lists alone: any number of workers gives the same frames.
TEST(EffectFrames, AFullPoolKeepsTheSameChildrenOnAnyWorkers) {
  CaptureStdout([] { FileSystemStart(); });
  TempDir root{"effect_overflow"};
  root.Write("fountain.efh", OverflowingFountain());
  const std::vector<std::string> one = OverflowFrames(root.path(), 1);
  ASSERT_EQ(one.size(), 30u);
  // The pool is full for most of the run.
  size_t full = 0;
  for (const std::string& f : one) full += std::count(f.begin(), f.end(), ' ') >= 200 ? 1 : 0;
  EXPECT_GE(full, 10u);
  for (uint32_t workers : {4u, 16u}) {
    const std::vector<std::string> other = OverflowFrames(root.path(), workers);
    ASSERT_EQ(other.size(), one.size());
    for (size_t f = 0; f < one.size(); ++f) ASSERT_EQ(other[f], one[f]) << workers << " workers, frame " << f;
  }
  FileSystemEnd();
}

}  // namespace
