// The fishing-spot sign: its fade timeline, the ripple that keeps going while the leader is near,
// the spot words, and a destroyed sign leaving the fishing spots without a reference to it.
#include <gtest/gtest.h>

#include <vector>

#include "effect/effect_area.h"
#include "fieldobj/fish_sign.h"
#include "fishing/fishing_area.h"
#include "fishing/fishing_system.h"
#include "support/balance_rows.h"
#include "support/player_world.h"
#include "support/side_modes.h"

namespace fish_sign_test {
namespace {

struct Rig {
  playerworld::World w;
  ScopedBalanceRows rows;
  playerworld::TestPlayer* leader = w.AddLeader(Vec4{0.0f, 0.0f, 0.0f, 0.0f});
  CFishSignObj sign;
  Rig() {
    rows.Set(static_cast<int32_t>(BalanceRowId::FISH_EFX_RIPPLE_WATER), {41.0f});
    rows.Set(static_cast<int32_t>(BalanceRowId::FISH_EFX_RIPPLE_MUD), {42.0f});
    sign.m_frameFactor = 1.0f;
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.calls.clear();
    r.answer = [](const EffectRequest& e) -> uint64_t { return e.kind == kEffectRequestSpawnAt ? 0x99 : 0; };
    r.on = true;
  }
  ~Rig() {
    GetEffectArea().requests.on = false;
    GetEffectArea().requests.answer = nullptr;
    GetEffectArea().requests.calls.clear();
  }
  // The effect ids spawned in the frames run, one entry per frame that spawned.
  std::vector<int32_t> Frames(int32_t count, std::vector<int32_t>* spawnFrames) {
    std::vector<int32_t> ids;
    for (int32_t f = 0; f < count; ++f) {
      GetEffectArea().requests.calls.clear();
      sign.Update(0, 0, 1);
      for (const EffectRequest& e : GetEffectArea().requests.calls)
        if (e.kind == kEffectRequestSpawnAt) ids.push_back(e.effectId), spawnFrames->push_back(f);
    }
    return ids;
  }
};

TEST(FishSign, FadeTimeline) {
  Rig r;
  r.sign.FadeOut(0.0f, 0.0f);
  r.sign.Update(0, 0, 1);
  EXPECT_EQ(r.sign.m_current, 0.0f) << "duration 0 reaches the target at once";
  EXPECT_EQ(r.sign.m_color.w, 0.0f);
  r.sign.m_color.w = 0.5f;
  r.sign.Update(0, 0, 1);
  EXPECT_EQ(r.sign.m_color.w, 0.5f) << "the same target again does not rewrite the colour";

  // A delayed fade-in asked while the sign is fading out starts from the value shown when the
  // delay runs out.
  r.sign.FadeIn(4.0f, 0.0f);
  r.sign.Update(0, 0, 1);
  EXPECT_FLOAT_EQ(r.sign.m_current, 0.25f);
  r.sign.FadeOut(2.0f, 0.0f);
  r.sign.FadeIn(10.0f, 2.0f);
  r.sign.Update(0, 0, 1);
  EXPECT_FLOAT_EQ(r.sign.m_current, 0.125f);
  r.sign.Update(0, 0, 1);  // the delay ends: the fade starts from the value shown
  EXPECT_FLOAT_EQ(r.sign.m_fade.from, 0.125f);
  EXPECT_FLOAT_EQ(r.sign.m_current, 0.125f * 0.9f + 0.1f);
  EXPECT_EQ(r.sign.m_color.x, 1.0f);
}

TEST(FishSign, SpotWords) {
  Rig r;
  EXPECT_EQ(r.sign.GetSpotNumber(), -1);
  EXPECT_EQ(r.sign.IsFishSign(), 1);
  r.sign.SetSpotNumber(3);
  r.sign.SetSpotActive(1);
  EXPECT_EQ(r.sign.GetSpotNumber(), 3);
  EXPECT_EQ(r.sign.GetSpotActive(), 1);
}

// Checked every 10 frames, a new ripple every 130 while the leader stays within 64 units; beyond
// that the ripple stops. Each update here is a step of 10 frames.
TEST(FishSign, RippleEvery130FramesWhileTheLeaderIsNear) {
  Rig r;
  r.sign.m_frameFactor = 10.0f;
  r.leader->SetPos(64.0f, 0.0f, 0.0f);  // exactly 64 away still counts as near
  std::vector<int32_t> frames;
  const std::vector<int32_t> ids = r.Frames(30, &frames);
  EXPECT_EQ(ids, (std::vector<int32_t>{41, 41, 41}));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], 0);
  EXPECT_EQ(frames[1] - frames[0], 13);
  EXPECT_EQ(frames[2] - frames[1], 13);
  EXPECT_EQ(r.sign.m_ripple, 0x99u);
  EXPECT_EQ(r.sign.m_surface, 1) << "nothing hit is water";

  r.leader->SetPos(64.1f, 0.0f, 0.0f);
  frames.clear();
  EXPECT_TRUE(r.Frames(30, &frames).empty());
  EXPECT_EQ(r.sign.m_ripple, 0u);
  EXPECT_EQ(r.sign.m_rippleTimer, 0.0f);

  // A delayed start and a sign fading out: no ripple.
  r.leader->SetPos(0.0f, 0.0f, 0.0f);
  r.sign.FadeOut(0.0f, 0.0f);
  EXPECT_TRUE(r.Frames(30, &frames).empty());
}

TEST(FishSign, DestroyedSignLeavesTheSpotsClean) {
  Rig r;
  FishingArea& area = GetFishingArea();
  area.contextOwner = r.w.context();
  InstallSideModes();
  FishSpotRecord spots[2] = {};
  // Any address stands for a model node: the spots only compare and clear it.
  int32_t word = 0;
  auto* node = reinterpret_cast<CNode*>(&word);
  auto* other = new CFishSignObj();
  spots[0].sign = other;
  spots[1].sign = &r.sign;
  for (CNode*& n : spots[0].nodes) n = node;
  for (CNode*& n : spots[1].nodes) n = node;
  area.contextSystem.spotTable = FishSpotTable{spots, nullptr, 2, 2};
  delete other;
  EXPECT_EQ(spots[0].sign, nullptr);
  for (CNode* n : spots[0].nodes) EXPECT_EQ(n, nullptr);
  EXPECT_EQ(spots[1].sign, &r.sign);
  EXPECT_EQ(spots[1].nodes[4], node);
  // A sign the spots already forgot touches nothing.
  spots[1].sign = nullptr;
  auto* forgotten = new CFishSignObj();
  delete forgotten;
  EXPECT_EQ(spots[1].nodes[0], node);
  area.contextSystem.spotTable = FishSpotTable{};
  area.contextOwner = nullptr;
  RemoveSideModes();
}

}  // namespace
}  // namespace fish_sign_test
