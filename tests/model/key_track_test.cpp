#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/model_fixture.h"

namespace key_track_test {
namespace {

using modeltest::ExpectRotation;
using modeltest::ExpectVec;
using modeltest::Fill;
using modeltest::Key;

class Track : public testing::Test {
 protected:
  ~Track() override { track.Free(); }
  CKeyTrack track;
};

TEST_F(Track, FindKeyOnOneKeyPerFrame) {
  std::vector<Key> keys;
  for (int32_t f = 0; f <= 10; ++f) {
    KeyBuild b;
    KeyBuildInit(&b);
    b.value = Vec4{float(f), 0, 0, 0};
    ASSERT_TRUE(track.InsertKey(f, &b));
  }
  struct Case {
    float t;
    bool floor;
    int32_t index, result;
  };
  const Case cases[] = {{4.5f, true, 4, 1}, {4.5f, false, 5, 1}, {4.4f, false, 4, 1}, {5.0f, true, 5, 2},
                        {10.0f, true, 10, 2}, {11.0f, true, 10, 3}, {0.0f, false, 0, 2}, {-1.0f, true, 0, 3}};
  for (const Case& c : cases) {
    // Hints that are stale, nonsense or right must not change the answer.
    int32_t stale[2] = {8, 9};
    int32_t wild[2] = {-20, 500};
    int32_t* hintSets[] = {nullptr, stale, wild};
    for (int32_t* hints : hintSets) {
      int32_t index = -1;
      EXPECT_EQ(track.FindKey(c.t, &index, c.floor, hints), c.result) << c.t;
      EXPECT_EQ(index, c.index) << c.t << " floor " << c.floor;
    }
  }
  int32_t hints[2] = {0, 10};
  int32_t index = -1;
  track.FindKey(6.5f, &index, true, hints);
  EXPECT_EQ(hints[0], 2);
  EXPECT_EQ(hints[1], 10);
  CKeyTrack empty;
  EXPECT_EQ(empty.FindKey(3.0f, &index, true, nullptr), 0);
  EXPECT_EQ(index, 0);
}

TEST_F(Track, WrapTimeByFlags) {
  struct Case {
    int32_t flags;
    float t, want;
  };
  const Case cases[] = {{kTrackWrap, 25, 5},      {kTrackWrap, -3, 7},       {kTrackWrap, 5, 5},
                        {kTrackWrap | kTrackPingPong, 15, 5}, {kTrackWrap | kTrackPingPong, 25, 5},
                        {kTrackWrap | kTrackPingPong, -3, 3}, {kTrackPingPong, 25, 25}, {0, 25, 25}};
  for (const Case& c : cases) {
    Fill(&track, {{0, {0, 0, 0, 0}}, {10, {10, 0, 0, 0}}}, c.flags);
    EXPECT_FLOAT_EQ(track.WrapTime(c.t), c.want) << c.flags << " at " << c.t;
  }
  // One key: nothing to wrap into.
  Fill(&track, {{4, {1, 0, 0, 0}}}, kTrackWrap);
  EXPECT_FLOAT_EQ(track.WrapTime(25), 25);
}

TEST_F(Track, EvaluatesEveryModeAgainstClosedForms) {
  // Keys 0 -> 10 -> 0 at frames 0, 10, 20; the first segment at u = 0.25 and 0.5.
  struct Case {
    const char* what;
    int32_t mode;
    Vec4 in1, out0;
    float t, want;
  };
  const Case cases[] = {
      {"linear", kKeyLinear, {}, {}, 2.5f, 2.5f},
      {"step", kKeyStep, {}, {}, 9.99f, 0.0f},
      {"step at the next key", kKeyStep, {}, {}, 10.0f, 10.0f},
      // h01 10 + D h10 2 with u = 0.25: 1.5625 + 2.8125.
      {"hermite", kKeyHermite, {0, 0, 0, 0}, {2, 0, 0, 0}, 2.5f, 4.375f},
      // T0 = D (no key before), T1 = 0.5 D + 0.5 (P3 - P2) = 0; u = 0.5: 5 + 1.25.
      {"tcb", kKeyTcb, {0, 0, 0, 0}, {}, 5.0f, 6.25f},
      // Tension 1 on both ends: no tangents, h01 D.
      {"tcb tension", kKeyTcb, {1, 0, 0, 0}, {}, 5.0f, 5.0f},
      // m0 = 10, m1 = -10 + 5: 0.5 * 10 + 0.125 * 10 - 0.125 * -5.
      {"default cubic", 0, {}, {}, 5.0f, 6.875f},
  };
  for (const Case& c : cases) {
    Key k0{0, {0, 100, 0, 0}, kKeyLinear, {}, c.out0};
    Key k1{10, {10, 100, 0, 0}, c.mode, c.in1};
    if (c.mode == kKeyTcb) k0.in = c.in1;
    Key k2{20, {0, 100, 0, 0}, c.mode, c.in1};
    Fill(&track, {k0, k1, k2});
    Vec4 v;
    track.SampleChannel(c.t, &v, false, false, nullptr);
    EXPECT_NEAR(v.x, c.want, 1e-4f) << c.what;
    EXPECT_NEAR(v.y, 100.0f, 1e-3f) << c.what;
  }
}

TEST_F(Track, EulerOrdersFollowTheAxisTable) {
  const Vec4 x = modeltest::AxisQuat(1, 0, 0, 0.5f);
  const Vec4 y = modeltest::AxisQuat(0, 1, 0, 0.25f);
  const Vec4 z = modeltest::AxisQuat(0, 0, 1, 1.0f);
  const Vec4* axis[3] = {&x, &y, &z};
  const char* orders[7] = {"xyz", "xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};
  for (int32_t type = 0; type <= 7; ++type) {
    const char* order = orders[type <= 6 ? type : 0];
    Vec4 ab, want;
    QuatMultiply(&ab, axis[order[0] - 'x'], axis[order[1] - 'x']);
    QuatMultiply(&want, &ab, axis[order[2] - 'x']);
    const Vec4 radians{0.5f, 0.25f, 1.0f, 0};
    Vec4 got;
    EulerToQuat(&got, &radians, type);
    ExpectVec(got, want);
    if (type < 1 || type > 6) continue;  // other types hold quaternions
    // A rotation track of that type holds degrees.
    const float deg = 57.29578f;
    Fill(&track, {{0, {0.5f * deg, 0.25f * deg, 1.0f * deg, 0}}}, 0, type);
    Vec4 sampled;
    track.SampleChannel(0.0f, &sampled, true, true, nullptr);
    ExpectVec(sampled, want, 2e-4f);
  }
}

TEST_F(Track, QuaternionKeysLinearOrSlerpAndShortPath) {
  const Vec4 a{0, 0, 0, 1};
  const Vec4 b = modeltest::AxisQuat(0, 0, 1, 1.5707964f);
  Fill(&track, {{0, a}, {10, b}}, 0, 8);
  Vec4 v;
  track.SampleChannel(5.0f, &v, true, true, nullptr);
  ExpectVec(v, Vec4{0, 0, 0.5f * b.z, 0.5f + 0.5f * b.w});  // not normalised
  Fill(&track, {{0, a}, {10, b}}, 0, 7);
  track.SampleChannel(5.0f, &v, true, true, nullptr);
  ExpectVec(v, modeltest::AxisQuat(0, 0, 1, 0.7853982f));
  // The second key stored as -q: three signs differ, so it is turned back before the linear mix.
  const Vec4 c{0.1f, 0.2f, 0.3f, 0.927f};
  const Vec4 negC{-c.x, -c.y, -c.z, -c.w};
  Fill(&track, {{0, c}, {10, negC}}, 0, 8);
  track.SampleChannel(5.0f, &v, true, true, nullptr);
  ExpectVec(v, c);
  // Step on the next key holds; outside the keys the end values.
  Fill(&track, {{0, a}, {10, b, kKeyStep}}, 0, 7);
  track.SampleChannel(9.0f, &v, true, true, nullptr);
  ExpectVec(v, a);
  track.SampleChannel(12.0f, &v, true, true, nullptr);
  ExpectVec(v, b);
  // An empty track: zero, with w 1 for rotations.
  track.Free();
  float w = -5;
  EXPECT_EQ(track.SampleChannel(1.0f, nullptr, nullptr, nullptr, &w, true, true, nullptr), 0);
  EXPECT_EQ(w, 1.0f);
  EXPECT_EQ(track.SampleChannel(1.0f, nullptr, nullptr, nullptr, &w, false, true, nullptr), 0);
  EXPECT_EQ(w, 0.0f);
}

TEST_F(Track, InsertReserveAndGetKey) {
  Fill(&track, {{10, {1, 0, 0, 0}}, {0, {2, 0, 0, 0}}, {5, {3, 0, 0, 0}}, {10, {4, 0, 0, 0}}});
  ASSERT_EQ(track.GetCount(), 3);
  Vec4 value, tcb;
  int32_t mode = 0;
  EXPECT_EQ(track.GetKey(0, &value, &tcb, &mode), 0);
  EXPECT_EQ(track.GetKey(1, &value, &tcb, &mode), 5);
  EXPECT_EQ(track.GetKey(2, &value, &tcb, &mode), 10);
  EXPECT_EQ(value.x, 4.0f);  // overwritten
  EXPECT_EQ(mode, kKeyLinear);
  EXPECT_EQ(track.GetKey(3, &value, &tcb, &mode), -1);
  EXPECT_EQ(track.GetKey(-1, &value, &tcb, &mode), -1);
  // TCB keys keep their three numbers as the in tangent.
  Fill(&track, {{0, {0, 0, 0, 0}, kKeyTcb, {0.5f, -0.25f, 0.75f, 9}}});
  track.GetKey(0, &value, &tcb, &mode);
  ExpectVec(tcb, Vec4{0.5f, -0.25f, 0.75f, 0});
  EXPECT_EQ(track.keys[0].intangent.w, 0.0f);

  ASSERT_TRUE(track.Reserve(9, true));
  EXPECT_EQ(track.capacity, 16);
  EXPECT_EQ(track.count, 1);
  ASSERT_TRUE(track.Reserve(0, false));
  EXPECT_EQ(track.keys, nullptr);
  EXPECT_EQ(track.capacity, 0);
}

// A "KA3_" block: 64-byte head, 72-byte keys.
std::vector<uint8_t> Ka3(uint32_t version, std::initializer_list<Key> keys, int32_t flags, int32_t rottype) {
  std::vector<uint8_t> b(64 + 72 * keys.size(), 0);
  auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(b.data() + at, p, n); };
  put(0, "KA3_", 4);
  put(4, &version, 4);
  const uint32_t n = static_cast<uint32_t>(keys.size());
  put(12, &n, 4);
  put(16, &flags, 4);
  put(20, &rottype, 4);
  size_t at = 64;
  for (const Key& k : keys) {
    put(at, &k.value, 16);
    put(at + 16, &k.in, 16);
    put(at + 32, &k.out, 16);
    const float tcb[3] = {0.1f, 0.2f, 0.3f};
    put(at + 48, tcb, 12);
    put(at + 64, &k.frame, 4);
    put(at + 68, &k.mode, 4);
    at += 72;
  }
  return b;
}

TEST_F(Track, LoadsAKa3Block) {
  const auto block = Ka3(0x10002, {{0, {1, 2, 3, 4}, kKeyTcb, {7, 7, 7, 7}}, {6, {5, 6, 7, 8}, kKeyHermite, {1, 2, 3, 4}, {5, 6, 7, 8}}},
                         0x80, 3);
  track.flags = 0x40;
  ASSERT_TRUE(track.LoadBlock(block.data(), block.size()));
  ASSERT_EQ(track.count, 2);
  EXPECT_EQ(track.flags, 0xC0);  // the block's flags join the track's
  EXPECT_EQ(track.rottype, 3);
  ExpectVec(track.keys[0].intangent, Vec4{0.1f, 0.2f, 0.3f, 0});
  ExpectVec(track.keys[1].value, Vec4{5, 6, 7, 8});
  ExpectVec(track.keys[1].intangent, Vec4{1, 2, 3, 4});
  ExpectVec(track.keys[1].outtangent, Vec4{5, 6, 7, 8});
  EXPECT_EQ(track.keys[1].frame, 6);
  EXPECT_EQ(track.keys[1].mode, kKeyHermite);

  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Bad> bad = {{"version", Ka3(0x20000, {{0, {}}}, 0, 0)}, {"tag", block}, {"cut", block}, {"head", block}};
  bad[1].bytes[3] = 'X';
  bad[2].bytes.resize(block.size() - 1);
  bad[3].bytes.resize(40);
  for (const Bad& b : bad) {
    EXPECT_FALSE(track.LoadBlock(b.bytes.data(), b.bytes.size())) << b.what;
    EXPECT_EQ(track.count, 0) << b.what;
  }
}

TEST_F(Track, BuildsFromPackedSourcesThroughTheCurveTable) {
  const float table[32] = {0, -1.0f, -0.9f, -0.8f, -0.75f, -0.7f, -0.6f, -0.5f, -0.4f, -0.3f, -0.25f, -0.2f, -0.1f, 0, 0.1f, 0.2f,
                           0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.75f, 0.8f, 0.9f, 1.0f, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(kKeyCurveTable[i], table[i]) << i;

  PackedKeySource src;
  ASSERT_TRUE(PackedKeyGrow(&src, 2));
  ASSERT_TRUE(PackedKeyGrow(&src, 3));  // old entries kept across growth
  src.count = 3;
  for (int32_t i = 0; i < 3; ++i) {
    src.frames[i] = 4 * i;
    src.frames16[i] = static_cast<int16_t>(2 * i);
    src.values[i] = Vec4{float(i), 0, 0, 0};
    src.flags[i] = static_cast<uint8_t>(i == 0 ? 0xC4 : 0x20 | 0x1);
    src.codes[i] = static_cast<uint16_t>(7 | (19 << 5));
  }
  ASSERT_TRUE(track.BuildFromPacked(&src, true));
  EXPECT_EQ(track.count, 3);
  EXPECT_EQ(track.capacity, 8);
  EXPECT_EQ(track.flags, 0xC0);
  EXPECT_EQ(track.rottype, 7);
  EXPECT_EQ(track.keys[0].mode, 0x4);
  EXPECT_EQ(track.keys[1].mode, 0x20);
  EXPECT_EQ(track.keys[2].frame, 8);
  ExpectVec(track.keys[1].intangent, Vec4{-0.5f, 0.5f, 0.5f, 0});
  ASSERT_TRUE(track.BuildFromPacked16(&src, false));
  EXPECT_EQ(track.keys[2].frame, 4);
  EXPECT_EQ(track.rottype, 0);
  PackedKeyFree(&src);
  ASSERT_TRUE(track.BuildFromPacked(&src, false));
  EXPECT_EQ(track.count, 0);
  EXPECT_EQ(track.capacity, 8);
}

TEST(LeadTrack, TwoKeysEvaluateByModeAndClampOutside) {
  LeadTrack lead;
  LeadTrackInit(&lead);
  const Vec4 a{0, 0, 0, 0}, b{10, 20, 0, 0};
  LeadTrackInsert(&lead, 10, &b);
  LeadTrackInsert(&lead, 0, &a);  // goes in front
  Vec4 v;
  LeadTrackEval(&lead, -1.0f, &v, false);
  ExpectVec(v, a);
  LeadTrackEval(&lead, 11.0f, &v, false);
  ExpectVec(v, b);
  // Default cubic with the ends as their own neighbours: h01 D + h10 D + h11 D / 2 at u 0.5.
  LeadTrackEval(&lead, 5.0f, &v, false);
  EXPECT_NEAR(v.x, 5.625f, 1e-4f);
  LeadTrackEval(&lead, 5, &v.x, &v.y, &v.z, &v.w, false);  // the integer twin
  EXPECT_NEAR(v.x, 5.625f, 1e-4f);
  // Two keys at one frame: the later insert is the value from that frame on.
  LeadTrackInit(&lead);
  LeadTrackInsert(&lead, 0, &a);
  LeadTrackInsert(&lead, 0, &b);
  LeadTrackEval(&lead, 0.0f, &v, false);
  ExpectVec(v, b);
}

}  // namespace
}  // namespace key_track_test
