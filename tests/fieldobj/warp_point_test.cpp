// Warp points: the activation bits, the heal countdown frame by frame, forced steps, markers,
// and a frame without a controlled character.
#include "fieldobj/warp_point.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fieldobj/event_layer.h"
#include "fieldobj/fieldobj_area.h"
#include "game/current_map.h"
#include "game/field_control.h"
#include "game/map_markers.h"
#include "libmisc/syslock.h"
#include "support/gimmick_world.h"

namespace warp_point_test {
namespace {

constexpr int32_t kMapId = 17;

class WarpPointTest : public testing::Test {
 protected:
  void SetUp() override {
    CRWLock::Init(&g.scene()->markerLock);
    GetCurrentMapHooks().get = [](GameScene*, CurrentMapRecord* out) {
      *out = CurrentMapRecord{};
      out->mapId = kMapId;
      return true;
    };
    point.m_paramWord = 40;
    point.SetPos(20.0f, 30.0f, 0.0f);
    point.Update(0, 1, 0);  // the box goes to the world
    g.leader->SetPos(20.0f, 30.0f, 0.0f);
    ResetSoundCalls();
  }
  void TearDown() override { GetCurrentMapHooks().get = nullptr; }
  bool Heard(int32_t n) {
    bool heard = false;
    for (const SoundCall& c : SoundTraceEngine::Calls(kSoundCallPlaySE3D)) heard = heard || c.args[0] == n;
    ResetSoundCalls();
    return heard;
  }
  int32_t Markers(int32_t kind) {
    int32_t n = 0;
    for (int32_t x = 15; x <= 25; ++x)
      for (int32_t y = 25; y <= 35; ++y) n += FindMapMarker(g.scene(), kind, kMapId, -1, x, y, 0, -1) >= 0 ? 1 : 0;
    return n;
  }
  gimmickworld::World g;
  CWarpPt point;
};

TEST(WarpPointBits, ActivationBitTable) {
  gimmickworld::World g;
  struct Case {
    int32_t id, flag, bit;
  } const cases[] = {{0, 501, 0},  {30, 501, 30}, {31, 502, 0},  {40, 502, 9},
                     {62, 559, 0}, {92, 559, 30}, {93, 560, 0}, {123, 560, 30}};
  for (const Case& c : cases) {
    for (int32_t f : {501, 502, 559, 560}) g.Flag(f) = 0;
    EXPECT_FALSE(WarpPointActivated(g.context(), c.id)) << c.id;
    g.Flag(c.flag) = 1 << c.bit;
    EXPECT_TRUE(WarpPointActivated(g.context(), c.id)) << c.id;
  }
  for (int32_t f : {501, 502, 559, 560}) g.Flag(f) = -1;
  for (int32_t id : {124, 200, -1}) EXPECT_FALSE(WarpPointActivated(g.context(), id)) << id;
}

TEST_F(WarpPointTest, SteppingInActivatesHealsAndSwapsTheMarker) {
  point.RegisterMapMarker();
  EXPECT_EQ(Markers(kWarpMarkerNew), 1);
  g.leader->m_baseHp = 10.0f;
  UpdateWarpPoint(&point, 0);
  EXPECT_EQ(static_cast<uint32_t>(g.Flag(502)), 1u << 9);
  EXPECT_FLOAT_EQ(g.leader->m_baseHp, 100.0f);
  EXPECT_EQ(point.m_healCountdown, kWarpHealRest);
  EXPECT_EQ(Markers(kWarpMarkerNew), 0);
  EXPECT_EQ(Markers(kWarpMarkerNew + 1), 1);
  EXPECT_EQ(g.Flag(kWarpSafePointFlag), 1);
  EXPECT_TRUE(Heard(kWarpSound));
}

TEST_F(WarpPointTest, HealCountdownOverFrames) {
  UpdateWarpPoint(&point, 0);  // the first heal
  ResetSoundCalls();
  // Everyone at full HP: the countdown runs down to 1 and rests there; no heal.
  for (int32_t f = 0; f < 100; ++f) UpdateWarpPoint(&point, 0);
  EXPECT_EQ(point.m_healCountdown, 1);
  EXPECT_FALSE(Heard(kWarpSound));
  // Hurt right after a heal: healed within 30 frames.
  UpdateWarpPoint(&point, 1);
  ASSERT_EQ(point.m_healCountdown, kWarpHealRest);
  g.leader->m_baseHp = 40.0f;
  int32_t frames = 0;
  while (g.leader->m_baseHp < 100.0f && frames < 100) {
    UpdateWarpPoint(&point, 0);
    ++frames;
  }
  // Two down a frame from 60 to the rest at 1, then the heal: the 31st frame after the last.
  EXPECT_EQ(frames, 31);
  // Outside for 60 frames: back inside heals at once, nobody hurt.
  g.leader->SetPos(40.0f, 30.0f, 0.0f);
  for (int32_t f = 0; f < 60; ++f) UpdateWarpPoint(&point, 0);
  EXPECT_EQ(point.m_healCountdown, 0);
  g.leader->SetPos(22.5f, 32.5f, 2.5f);  // on the box's corner: inside
  ResetSoundCalls();
  UpdateWarpPoint(&point, 0);
  EXPECT_EQ(point.m_healCountdown, kWarpHealRest);
  EXPECT_TRUE(Heard(kWarpSound));
}

TEST_F(WarpPointTest, ForcedStepHealsAnywhereAndPlaysTheSoundEvenWhenMuted) {
  point.m_soundOn = 0;
  g.leader->SetPos(500.0f, 0.0f, 0.0f);
  g.leader->m_baseHp = 5.0f;
  UpdateWarpPoint(&point, 0);
  EXPECT_FLOAT_EQ(g.leader->m_baseHp, 5.0f) << "outside, unforced: nothing";
  GetFieldObjArea().warpHooks = WarpCommandHooks{};
  WarpPointInstall();
  GetFieldObjArea().warpHooks.touchWarpPoint(&point);
  EXPECT_FLOAT_EQ(g.leader->m_baseHp, 100.0f);
  EXPECT_TRUE(WarpPointActivated(g.context(), 40));
  EXPECT_TRUE(Heard(kWarpSound));
  // Unforced and muted: healed, no sound.
  point.m_healCountdown = 0;
  g.leader->SetPos(20.0f, 30.0f, 0.0f);
  UpdateWarpPoint(&point, 0);
  EXPECT_FALSE(Heard(kWarpSound));
}

TEST_F(WarpPointTest, IdsPast123ActivateEveryTime) {
  point.m_warpId = 124;
  UpdateWarpPoint(&point, 1);
  EXPECT_EQ(Markers(kWarpMarkerNew + 1), 1);
  for (int32_t f : {501, 502, 559, 560}) EXPECT_EQ(g.Flag(f), 0) << f;
}

TEST_F(WarpPointTest, NoControlledCharacterCountsAsOutside) {
  UpdateWarpPoint(&point, 0);
  ASSERT_EQ(point.m_healCountdown, kWarpHealRest);
  g.context()->objects->leader = nullptr;
  for (int32_t f : {501, 502, 559, 560}) g.Flag(f) = 0;
  for (int32_t f = 0; f < 5; ++f) UpdateWarpPoint(&point, 0);
  EXPECT_EQ(point.m_healCountdown, kWarpHealRest - 5);
  EXPECT_FALSE(WarpPointActivated(g.context(), 40)) << "nothing activates";
  // A forced step still goes ahead.
  UpdateWarpPoint(&point, 1);
  EXPECT_TRUE(WarpPointActivated(g.context(), 40));
  g.context()->objects->leader = g.leader;
}

}  // namespace
}  // namespace warp_point_test
