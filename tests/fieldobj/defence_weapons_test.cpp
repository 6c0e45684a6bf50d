// The wave-defence weapons: the staggered scan slots, the musket's reach, reload and aim, the
// gong's stun by rank and its full-HP hits, and the pentacle laid on flat ground.
#include <gtest/gtest.h>

#include <memory>

#include "chara/chara_area.h"
#include "fieldobj/defence_weapons.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "support/player_world.h"
#include "support/sound_trace.h"

namespace defence_weapons_test {
namespace {

TEST(DefenceWeapons, StaggeredScanSlots) {
  const struct {
    int32_t prev, now, slot;
    bool due;
  } cases[] = {
      {0, 1, 1, true},   {0, 1, 2, false},  {0, 1, 0, false},  {3, 5, 4, true},  {3, 5, 5, true},
      {3, 5, 3, false},  {7, 8, 0, true},   {7, 8, 7, false},  {6, 9, 1, true},  {6, 9, 7, false},
      {6, 9, 2, false},  {5, 5, 5, false},  {2, 10, 5, true},  {12, 20, 0, true}, {15, 16, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DefenceScanDue(c.prev, c.now, c.slot), c.due) << c.prev << "->" << c.now << " slot " << c.slot;
  // At one frame per tick every slot scans once in eight frames.
  for (int32_t slot = 0; slot < 8; ++slot) {
    int32_t scans = 0;
    for (int32_t f = 100; f < 108; ++f) scans += DefenceScanDue(f, f + 1, slot);
    EXPECT_EQ(scans, 1) << slot;
  }
}

TEST(DefenceWeapons, MusketReachReloadAndAim) {
  EXPECT_EQ(MusketReach(0), 21.0f);
  EXPECT_EQ(MusketReload(0), 300.0f);
  EXPECT_EQ(MusketReach(4), 31.0f);
  EXPECT_EQ(MusketReload(4), 120.0f);
  // Facing yaw 0 the muzzle points along -y: a target at -y is straight ahead, one at +y
  // straight behind (180, never -180).
  EXPECT_NEAR(MusketAim(0.0f, -5.0f, 0.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(MusketAim(0.0f, 5.0f, 0.0f), 180.0f, 1e-3f);
  EXPECT_GT(MusketAim(0.0f, 5.0f, 0.0f), 0.0f);
  EXPECT_NEAR(MusketAim(0.0f, 5.0f, 6.283186f), 180.0f, 1e-3f);
}

TEST(DefenceWeapons, GongStunByRank) {
  const struct {
    int32_t rank, frames;
  } cases[] = {{-1, 360}, {0, 90}, {1, 22}, {2, 10}, {3, 10}, {40, 10}};
  for (const auto& c : cases) EXPECT_EQ(GongStunFrames(90.4f, c.rank), c.frames) << c.rank;
  EXPECT_EQ(GongStunFrames(89.5f, 2), 10) << "the strength rounds half away from zero first";
}

struct Rig {
  playerworld::World w;
  SoundTraceEngine sound;
};

TEST(DefenceWeapons, AGongAtFullHpGoesDownFromAnyHit) {
  Rig r;
  CItcObj_Gong gong;
  gong.m_kind = 2;
  gong.m_baseMaxHp = 50.0f;
  gong.m_baseHp = 50.0f;
  gong.AddHPWith(-1.0f, 0, nullptr);
  EXPECT_EQ(ShownHp(&gong), 0.0f);
  CItcObj_Gong damaged;
  damaged.m_kind = 2;
  damaged.m_baseMaxHp = 50.0f;
  damaged.m_baseHp = 40.0f;
  damaged.AddHPWith(-1.0f, 0, nullptr);
  EXPECT_EQ(ShownHp(&damaged), 39.0f);
  EXPECT_EQ(damaged.IsItcGong(), 1);
}

TEST(DefenceWeapons, LevelsFromTheUpgradeWords) {
  Rig r;
  r.w.context()->gameFlags[kDefenceLevelWordA] = static_cast<int32_t>(0x30050000u);
  r.w.context()->gameFlags[kDefenceLevelWordB] = 0x00200400;
  CItcObj_Pentacle pentacle;
  CItcObj_Musket musket;
  CItcObj_Gong gong;
  CItcObj_Decoy decoy;
  EXPECT_EQ(pentacle.m_levelValue, 3);
  EXPECT_EQ(pentacle.m_stage, 3);
  EXPECT_EQ(musket.m_levelValue, 4);
  EXPECT_EQ(musket.m_stage, 4);
  EXPECT_EQ(gong.m_levelValue, 3);
  EXPECT_EQ(decoy.m_decoyLevel, 5);
}

TEST(DefenceWeapons, APentacleOnFlatGroundFloatsAboveIt) {
  Rig r;
  CItcObj_Pentacle p;
  p.SetPos(1.0f, 2.0f, 3.0f);  // no map: the ground is where it was placed
  EXPECT_EQ(p.m_pos.z, 3.35f);
  EXPECT_EQ(p.m_groundPitch, 0.0f);
  EXPECT_EQ(p.m_groundRoll, 0.0f);
  EXPECT_EQ(p.IsItcPentacle(), 1);
}

// The camera's eye inside the pentacle fades an ordinary character; the pentacle stays whole.
TEST(DefenceWeapons, APentacleNeverFadesNearTheCamera) {
  Rig r;
  CItcObj_Pentacle p;
  p.SetPos(1.0f, 2.0f, 3.0f);
  Vec4& eye = GetCharaArea().moveHooks.cameraEye;
  const Vec4 saved = eye;
  eye = Vec4{p.m_pos.x, p.m_pos.y, p.m_pos.z + 0.75f, 0.0f};
  for (int32_t i = 0; i < 5; ++i) p.PreStep();
  eye = saved;
  EXPECT_EQ(p.m_fadeAlpha, 1.0f);
}

}  // namespace
}  // namespace defence_weapons_test
