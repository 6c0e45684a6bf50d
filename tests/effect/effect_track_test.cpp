// Effect tracks at an instance's age, their defaults, and texture cells.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/effect_data.h"
#include "hal/crt_rand.h"

namespace {

// A track of keys at the given frames, each value (frame, 2 frame, 0, 1), joined by mode.
CKeyTrack MakeTrack(std::initializer_list<int32_t> frames, int32_t mode = kKeyLinear, int32_t flags = 0) {
  CKeyTrack t;
  for (int32_t f : frames) {
    KeyBuild k{};
    KeyBuildInit(&k);
    KeyBuildSetValue(&k, static_cast<float>(f), 2.0f * static_cast<float>(f), 0.0f, 1.0f);
    KeyBuildSetMode(&k, mode);
    EXPECT_TRUE(t.InsertKey(f, &k));
  }
  t.SetFlags(flags);
  return t;
}

TEST(EffectTrackEval, StatusAndValueAroundTheKeys) {
  CKeyTrack t = MakeTrack({0, 10});
  struct Case {
    float time;
    int32_t status;
    float x;
  };
  const Case cases[] = {{10.0f, 2, 10.0f}, {11.0f, 3, 10.0f}, {5.0f, 1, 5.0f}, {0.0f, 2, 0.0f}, {-1.0f, 3, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    float x = -1, y = -1, w = -1;
    EXPECT_EQ(EvalEffectTrack(&t, c.time, &x, &y, nullptr, &w), c.status);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, 2.0f * c.x);
    EXPECT_EQ(w, 1.0f);
  }
  t.Free();
}

TEST(EffectTrackEval, OneKeyHoldsEverywhereAndNoKeysGiveZeros) {
  CKeyTrack one = MakeTrack({4});
  float x = 0;
  EXPECT_EQ(EvalEffectTrack(&one, 0.0f, &x, nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(EvalEffectTrack(&one, 4.0f, &x, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(EvalEffectTrack(&one, 90.0f, &x, nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(x, 4.0f);
  one.Free();

  CKeyTrack none;
  float v[4] = {5, 5, 5, 5};
  EXPECT_EQ(EvalEffectTrack(&none, 3.0f, &v[0], &v[1], &v[2], &v[3]), 0);
  for (float f : v) EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(EvalEffectTrack(&none, 3.0f, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(EffectTrackEval, LoopAndPingPongWrapTheAge) {
  CKeyTrack loop = MakeTrack({0, 10}, kKeyLinear, kTrackWrap);
  float x = 0;
  EXPECT_EQ(EvalEffectTrack(&loop, 15.0f, &x, nullptr, nullptr, nullptr), 1);
  EXPECT_FLOAT_EQ(x, 5.0f);
  CKeyTrack pong = MakeTrack({0, 10}, kKeyLinear, kTrackWrap | kTrackPingPong);
  EvalEffectTrack(&pong, 13.0f, &x, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(x, 7.0f);
  loop.Free();
  pong.Free();
}

// On a long track of mixed interpolation the halving search lands on the same key as the key
// track's own look-up, so value and status match it at any age.
TEST(EffectTrackEval, MatchesTheKeyTracksOwnSampling) {
  CKeyTrack t;
  const int32_t modes[] = {kKeyLinear, kKeyHermite, kKeyStep, kKeyTcb, 0};
  for (int32_t i = 0; i < 32; ++i) {
    KeyBuild k{};
    KeyBuildInit(&k);
    KeyBuildSetValue(&k, std::sin(static_cast<float>(i)), static_cast<float>(i % 5), -static_cast<float>(i), 0.5f);
    KeyBuildSetMode(&k, modes[i % 5]);
    ASSERT_TRUE(t.InsertKey(i * 3 + (i % 2), &k));
  }
  hal::CrtSrand(7);
  for (int32_t n = 0; n < 2000; ++n) {
    const float time = static_cast<float>(hal::CrtRand() % 1100) / 10.0f - 5.0f;
    float v[4];
    const int32_t status = EvalEffectTrack(&t, time, &v[0], &v[1], &v[2], &v[3]);
    float r[4];
    const int32_t want = t.SampleChannel(time, &r[0], &r[1], &r[2], &r[3], false, false, nullptr);
    ASSERT_EQ(status, want) << time;
    for (int32_t k = 0; k < 4; ++k) ASSERT_EQ(v[k], r[k]) << time << " " << k;
  }
  t.Free();
}

TEST(EffectTrackDefaultsTable, EveryTrackHasItsRestValue) {
  struct Case {
    int32_t track;
    float v[4];
  };
  const Case cases[] = {
      {kTrackPOSI, {0, 0, 0, 0}}, {kTrackREVO, {0, 0, 0, 0}}, {kTrackROTA, {0, 0, 0, 0}},
      {kTrackRT2D, {0, 0, 0, 0}}, {kTrackSCAL, {1, 1, 1, 1}}, {kTrackCOLO, {1, 1, 1, 1}},
      {kTrackSPEC, {0, 0, 0, 0}}, {kTrackATES, {0.003921569f, 0, 0, 0}}, {kTrackCOLL, {0, 0, 0, 0}},
      {kTrackVIBR, {0, 0, 0, 0}}, {kTrackUR00, {0, 0, 1, 1}}, {kTrackUS00, {0, 0, 0, 0}},
      {kTrackUR01, {0, 0, 1, 1}}, {kTrackUS01, {0, 0, 0, 0}}, {kTrackUR02, {0, 0, 1, 1}},
      {kTrackUS02, {0, 0, 0, 0}}, {kTrackUR03, {0, 0, 1, 1}}, {kTrackUS03, {0, 0, 0, 0}},
      {kTrackSDSP, {0.5f, 1, 0, 0}}, {kTrackSDRA, {1, 0, 1, 0}}, {kTrackSDCA, {0, 0, 1, 1}},
      {kTrackSDDT, {1, 1, 1, 0}}, {kTrackSDDS, {0, 1, 1, 0}},
  };
  static_assert(std::size(cases) == kEffectTrackCount);
  for (const Case& c : cases) {
    float v[4] = {9, 9, 9, 9};
    EXPECT_TRUE(EffectTrackDefaults(c.track, &v[0], &v[1], &v[2], &v[3])) << c.track;
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(v[k], c.v[k]) << c.track << " " << k;
  }
  for (int32_t bad : {23, -1}) {
    float v[4] = {9, 9, 9, 9};
    EXPECT_FALSE(EffectTrackDefaults(bad, &v[0], &v[1], &v[2], &v[3]));
    for (float f : v) EXPECT_EQ(f, 0.0f);
  }
}

TEST(TextureCells, LoopPingPongAndHold) {
  // Four cells at 15 a second: a new cell every second frame.
  struct Case {
    uint32_t mode;
    float frame;
    int32_t cell;
  };
  const Case cases[] = {
      {0, 0, 0}, {0, 2, 1}, {0, 8, 0}, {0, 7, 3},
      {1, 0, 0}, {1, 2, 1}, {1, 4, 2}, {1, 6, 3}, {1, 8, 2}, {1, 10, 1}, {1, 12, 0}, {1, 14, 1},
      {2, 4, 2}, {2, 100, 3}, {7, 4, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextureCellIndex(c.mode, c.frame, 15.0f, 4), c.cell) << c.mode << " at " << c.frame;
  EXPECT_EQ(TextureCellIndex(0, 8.0f, 0.0f, 4), 0);   // no rate
  EXPECT_EQ(TextureCellIndex(0, 8.0f, 15.0f, 1), 0);  // one cell
  EXPECT_EQ(TextureCellIndex(0, 1e30f, 15.0f, 4), 0);  // beyond any count
}

}  // namespace
