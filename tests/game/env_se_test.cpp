#include "game/env_se.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "libmisc/entrytable.h"
#include "libmisc/paths.h"
#include "sound/sound_front_end.h"
#include "support/fake_csound.h"

namespace {

constexpr int32_t kF = 30;

struct Zone {
  int32_t kind;  // 1 cylinder, 0 box
  float x, y, base, half1, half2, height, angle;
};

struct World {
  World() : paths(new PathState()), f(new SoundFrontEnd()), m(new EnvSEManager()) {
    PathStateClear(paths.get());
    ResetSoundFrontEnd(f.get(), &fake, paths.get());
    for (int32_t n = 0; n < 64; ++n) std::strcpy(f->seTable[n].name, "amb"), f->seTable[n].volume = 100;
    InitEnvSEManager(m.get(), f.get(), 4, kF, 100, 1.0f);
  }
  void SetZones(const std::vector<Zone>& list) {
    bytes.assign(list.size() * kEventBoxRecordSize, 0);
    for (size_t i = 0; i < list.size(); ++i) {
      uint8_t* r = bytes.data() + i * kEventBoxRecordSize;
      const Zone& z = list[i];
      const int32_t active = 1;
      const float half1 = z.kind == 1 ? z.half1 * z.half1 : z.half1;  // a loaded cylinder keeps its radius squared
      const float values[7] = {z.x, z.y, z.base, half1, z.half2, z.height, z.angle};
      std::memcpy(r + 132, &active, 4);
      std::memcpy(r + 136, &z.kind, 4);
      std::memcpy(r + 144, values, 12);
      std::memcpy(r + 156, values + 3, 16);
    }
    zones.count = static_cast<int32_t>(list.size());
    zones.records = bytes.data();
    m->zones = &zones;
  }
  EnvSESlot* Point(int32_t n, float x, float y = 0, int32_t enabled = 1) {
    const float at[3] = {x, y, 0};
    return AddEnvSE(m.get(), n, kEnvSEPoint, 0x1000 + n, 100, enabled, 1.0f, at, nullptr, -1);
  }
  void Update(float x, float y = 0, float z = 0, int32_t times = 1) {
    const float listener[4] = {x, y, z, 1};
    for (int32_t i = 0; i < times; ++i) UpdateEnvSE(m.get(), listener);
  }
  int32_t PlaysOf(int32_t id) {
    int32_t n = 0;
    for (const SoundPlayParams& p : fake.plays) n += p.ids[0] == id ? 1 : 0;
    return n;
  }

  FakeCSound fake;
  std::unique_ptr<PathState> paths;
  std::unique_ptr<SoundFrontEnd> f;
  std::unique_ptr<EnvSEManager> m;
  std::vector<uint8_t> bytes;
  EventBoxTable zones{};
};

TEST(EnvSE, TheFourNearestFadeInAndSwapWhenAFifthComesNearer) {
  World w;
  EnvSESlot* near[4] = {w.Point(1, 1), w.Point(2, 2), w.Point(3, 3), w.Point(4, 4)};
  EnvSESlot* fifth = w.Point(5, 6);
  EnvSESlot* far = w.Point(6, 20);  // weight 400: never heard
  w.Update(0);
  for (EnvSESlot* s : near) EXPECT_EQ(s->state, -1);
  EXPECT_EQ(fifth->state, kF);
  w.Update(0);
  ASSERT_EQ(w.fake.plays.size(), 4u);
  const SoundPlayParams& first = w.fake.plays[0];
  EXPECT_EQ(first.loop, 1);
  EXPECT_EQ(first.is3D, 1);
  EXPECT_EQ(first.volume, 0.0f);
  EXPECT_NEAR(first.distanceScale, std::sqrt(800.0f / 10.0f) * 0.75f * 10.0f, 1e-4f);
  w.Update(0, 0, 0, kF - 3);
  EXPECT_EQ(near[0]->state, -(kF - 1));
  w.Update(0);
  for (EnvSESlot* s : near) EXPECT_EQ(s->state, 0);
  EXPECT_EQ(near[0]->lastVolume, 9666);  // the volume of the last fading step; full on the next
  w.Update(0);
  EXPECT_EQ(near[0]->lastVolume, 10000);
  EXPECT_NEAR(w.fake.volumes.back().volume, 10000 * 0.00003334f, 1e-6f);

  // At x 4 the first emitter (weight 9) is the fifth nearest: it fades out as the fifth fades in.
  w.Update(4);
  EXPECT_EQ(near[0]->state, 1);
  EXPECT_EQ(fifth->state, -1);
  w.Update(4, 0, 0, kF - 1);
  EXPECT_EQ(near[0]->state, kF);
  EXPECT_EQ(fifth->state, 0);
  const auto stopped = w.fake.StoppedIds();
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0], 0x1001);
  EXPECT_EQ(far->state, kF);
  EXPECT_EQ(w.PlaysOf(0x1006), 0);
}

TEST(EnvSE, WeightTimesTheDistanceScaleMustStayBelowEightHundred) {
  World w;
  EnvSESlot* at10 = w.Point(1, 10);
  EnvSESlot* at8 = w.Point(2, 0, 8);
  w.Update(0);
  EXPECT_EQ(at10->state, kF);
  EXPECT_EQ(at8->state, -1);
}

TEST(EnvSE, AnEverywhereEmitterAddedTwiceKeepsOneSlot) {
  World w;
  EnvSESlot* a = AddEnvSE(w.m.get(), 7, kEnvSEEverywhere, 0x70, 100, 1, 1.0f, nullptr, nullptr, -1);
  EXPECT_EQ(a->state, -1);
  w.Update(0);
  ASSERT_EQ(w.PlaysOf(0x70), 1);
  EXPECT_EQ(w.fake.plays[0].is3D, 0);
  EXPECT_EQ(w.fake.plays[0].distanceScale, 1.0f);
  w.fake.playing.insert(0x70);
  a->state = 10;  // fading out: the second add turns it round
  EnvSESlot* b = AddEnvSE(w.m.get(), 7, kEnvSEEverywhere, 0x70, 80, 1, 1.0f, nullptr, nullptr, -1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->state, -5);
  EXPECT_EQ(b->volume, 80);
  EXPECT_EQ(w.m->slots[1].kind, kEnvSEFree);
  w.Update(0, 0, 0, 40);
  EXPECT_EQ(w.PlaysOf(0x70), 1);
}

TEST(EnvSE, ATriggerZonePlaysOncePerEntry) {
  World w;
  w.SetZones({{1, 0, 0, 0, 2, 0, 5, 0}});
  AddEnvSE(w.m.get(), 9, kEnvSETrigger, 0x90, 100, 1, 1.0f, nullptr, nullptr, 0);
  w.Update(10, 0, 1);
  EXPECT_EQ(w.PlaysOf(0x90), 0);
  w.Update(0, 0, 1, 3);
  EXPECT_EQ(w.PlaysOf(0x90), 1);
  w.Update(10, 0, 1);
  w.Update(1, 0, 1);
  ASSERT_EQ(w.PlaysOf(0x90), 2);
  EXPECT_EQ(w.fake.plays.back().loop, 0);
  EXPECT_EQ(w.fake.plays.back().is3D, 0);
  EXPECT_NEAR(w.fake.plays.back().volume, 0.3334f, 1e-6f);
}

TEST(EnvSE, ZoneEmittersSitAtTheZonesPointNearestTheListener) {
  struct Case {
    const char* what;
    Zone zone;
    float listener[3];
    float expected[3];
  };
  const float half = 1.5707964f;
  const Case cases[] = {
      {"cylinder, inside: own place, height clamped", {1, 0, 0, 0, 2, 0, 5, 0}, {0.5f, 0.5f, 10}, {0.5f, 0.5f, 5}},
      {"cylinder, outside: on the rim", {1, 0, 0, 0, 2, 0, 5, 0}, {10, 0, 1}, {2, 0, 1}},
      {"box, outside", {0, 0, 0, 0, 1, 2, 3, 0}, {5, 0, 1}, {1, 0, 1}},
      {"box, inside, below", {0, 0, 0, 0, 1, 2, 3, 0}, {0.5f, 1, -4}, {0.5f, 1, 0}},
      {"box, turned", {0, 0, 0, 0, 1, 2, 3, half}, {0, 5, 1}, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.SetZones({c.zone});
    EnvSESlot* s = AddEnvSE(w.m.get(), 3, kEnvSEZone, 0x30, 100, 1, 1.0f, nullptr, nullptr, 0);
    w.Update(c.listener[0], c.listener[1], c.listener[2]);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(s->position[i], c.expected[i], 1e-4f) << i;
    ASSERT_FALSE(w.fake.requests.empty());
    const SoundRequest& r = w.fake.requests[0];
    EXPECT_EQ(r.type, kSoundReqSet3D);
    EXPECT_EQ(r.ids[0], 0x30);
    EXPECT_NEAR(r.f1, c.expected[0], 1e-4f);
    EXPECT_NEAR(r.f3, c.expected[2], 1e-4f);
  }
}

TEST(EnvSE, AnEmitterInALateSlotWhoseSoundStoppedIsRestarted) {
  World w;
  for (int32_t i = 0; i < 40; ++i) w.Point(1, 500, 0, 0);  // slots 0 to 39, switched off
  EnvSESlot* late = AddEnvSE(w.m.get(), 2, kEnvSEEverywhere, 0x40, 100, 1, 1.0f, nullptr, nullptr, -1);
  ASSERT_EQ(late - w.m->slots, 40);
  w.fake.playing.insert(0x40);
  w.Update(0, 0, 0, kF);
  EXPECT_EQ(late->state, 0);
  EXPECT_EQ(w.PlaysOf(0x40), 0);  // already playing: not started again
  w.fake.playing.clear();         // stolen by the engine
  w.Update(0, 0, 0, 33);
  EXPECT_EQ(w.PlaysOf(0x40), 1);
}

TEST(EnvSE, SwitchingOffAndDroppingOutReverseAFadeAtTheSameVolume) {
  World w;
  EnvSESlot* dropped = w.Point(1, 30);  // weight 900: not heard
  dropped->state = -10;
  EnvSESlot* off = w.Point(2, 1);
  off->state = -10;
  off->enabled = 0;
  w.Update(0);
  // One fade-in step to -11, then reversed to 19: both at 11/30 of the volume.
  EXPECT_EQ(dropped->state, 19);
  EXPECT_EQ(dropped->lastVolume, 10000 * 10 / 30);
  EXPECT_EQ(off->state, 6);  // max(-10 + 15, 1), then one step of the fade-out
  w.Update(0);
  EXPECT_EQ(dropped->lastVolume, 10000 * 11 / 30);
  EXPECT_EQ(dropped->state, 20);
  SetEnvSEPlayState(w.m.get(), 0x1001, 0);
  EXPECT_EQ(dropped->enabled, 0);
}

TEST(EnvSE, StopAllFreesEverySlotWithALongFade) {
  World w;
  w.Point(1, 1);
  w.Point(2, 2);
  AddEnvSE(w.m.get(), 9, kEnvSEEverywhere, 0x1001, 100, 1, 1.0f, nullptr, nullptr, -1);
  StopAllEnvSE(w.m.get());
  for (const EnvSESlot& s : w.m->slots) EXPECT_EQ(s.kind, kEnvSEFree);
  const auto stopped = w.fake.StoppedIds();
  EXPECT_EQ(stopped.size(), 3u);
  for (const SoundRequest& r : w.fake.requests) EXPECT_EQ(r.p5, 1000);
}

}  // namespace
