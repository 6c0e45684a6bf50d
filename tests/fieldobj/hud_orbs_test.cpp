#include "fieldobj/hud_orbs.h"

#include <gtest/gtest.h>

#include <string>

#include "fieldobj/ripples.h"
#include "support/capture.h"
#include "support/hud_world.h"

namespace {

struct HudOrbs : testing::Test {
  HudWorld hud;
  HudOrbs() {
    hud.rows.Set(kSpRingRow, {0.0f, 0.0f, 0.0f, 0.0f});
    const int32_t textures[2] = {5, 6};
    SetHudOrbTextures(textures);
  }
  int32_t Count(int32_t kind) const {
    int32_t n = 0;
    for (int32_t i = 0; i < HudSpriteCount(); ++i) n += HudSpriteAt(i)->kind == kind;
    return n;
  }
  int32_t Sp() const { return hud.scene->save.skillPoints; }
};

// With 170 orbs in flight (n = 12 x 171 = 2052) the next skill-point orb is not spawned and its
// 75 points are added at once.
TEST_F(HudOrbs, PastTheBudgetTheRewardComesAtOnce) {
  for (int32_t i = 0; i < 170; ++i) SpawnSPOrb(hud.scene.get(), HudWorld::At(960, 540), 0.0f);
  EXPECT_EQ(Count(0), 170);
  UpdateHudOrbs(hud.scene.get(), 1.0f);
  EXPECT_EQ(Sp(), 0);
  SpawnSPOrb(hud.scene.get(), HudWorld::At(960, 540), 0.0f);
  EXPECT_EQ(Count(0), 170);
  EXPECT_EQ(Sp(), 75);
}

// An orb still flying when its time passes 150 frames delivers at that step, wherever it is,
// and bursts into sparks at its target.
TEST_F(HudOrbs, ArrivesByElapsedOneHundredFifty) {
  SpawnHudOrb(100.0f, 100.0f, 0.0f, -1.0f, 10);
  HudSprite* orb = HudSpriteAt(0);
  int32_t frames = 0;
  while (Count(10) == 1 && frames < 400) {
    // Kept away from its target so that only the time brings it home.
    orb->x = -5000.0f, orb->y = 5000.0f;
    UpdateHudOrbs(hud.scene.get(), 1.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 151);
  EXPECT_EQ(orb->kind, -1);
  EXPECT_EQ(Count(11), 3);
}

// From elapsed 5 on the orb is fully opaque whatever the frame step: not 3 on a slow frame, not
// 0 on a paused one (wave-defence orbs show at 0.65 of it).
TEST_F(HudOrbs, OpaqueFromElapsedFiveWhateverTheStep) {
  struct Case {
    int32_t kind;
    float step, alpha;
  } cases[] = {{8, 1.0f, 1.0f}, {8, 3.0f, 1.0f}, {8, 0.0f, 1.0f}, {10, 3.0f, 0.65f}, {10, 0.0f, 0.65f}};
  for (const Case& c : cases) {
    SpawnHudOrb(960.0f, 540.0f, 0.0f, 1.0f, c.kind);
    HudSprite* orb = HudSpriteAt(HudSpriteCount() - 1);
    orb->elapsed = 6.0f;
    orb->x = orb->y = -3000.0f;
    UpdateHudOrbs(hud.scene.get(), c.step);
    EXPECT_FLOAT_EQ(orb->alpha, c.alpha) << c.kind << " at step " << c.step;
    orb->kind = -1;
    PurgeEndedHudObjects();
  }
}

// A spark left at size 0.6 ends after two frames at step 1 (0.54, then 0.486).
TEST_F(HudOrbs, SmallSparkEndsAfterTwoFrames) {
  HudSprite* s = PSpritePoolAdd(static_cast<HudSprite*>(MemCalloc(1, sizeof(HudSprite))));
  ASSERT_NE(s, nullptr);
  s->kind = 1;
  s->size = 0.6f;
  s->alpha = 1.0f;
  UpdateHudOrbs(hud.scene.get(), 1.0f);
  EXPECT_EQ(s->kind, 1);
  EXPECT_NEAR(s->size, 0.54f, 1e-6f);
  UpdateHudOrbs(hud.scene.get(), 1.0f);
  EXPECT_EQ(s->kind, -1);
  PurgeEndedHudObjects();
  EXPECT_EQ(HudSpriteCount(), 0);
}

// Each kind is one batch drawn twice, normally and added; without its picture the batch is
// skipped with "TexID 変" while the sprites still move and end.
TEST_F(HudOrbs, BatchesPerKindAndAMissingPicture) {
  SpawnHudOrb(500.0f, 500.0f, 1.0f, 0.0f, 8);
  SpawnHudOrb(500.0f, 500.0f, 1.0f, 0.0f, 10);
  SpawnHudOrb(600.0f, 500.0f, 1.0f, 0.0f, 10);
  UpdateHudOrbs(hud.scene.get(), 1.0f);
  DrawHudOrbs(hud.scene.get());
  const auto batches = hud.canvas.Of('t');
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches[0].texture, 6);
  EXPECT_EQ(batches[0].count, 2);
  EXPECT_EQ(batches[2].texture, 5);
  EXPECT_EQ(batches[2].count, 4);
  // Kind 10's look: vertex grey 128 times the batch colour (0.05, 0.2, 1).
  EXPECT_EQ(batches[2].vertices[0].r, 6);
  EXPECT_EQ(batches[2].vertices[0].b, 128);
  std::string blends;
  for (const auto& op : hud.canvas.Of('b')) blends += static_cast<char>('0' + op.count);
  EXPECT_EQ(blends, "010010");

  const int32_t none[2] = {-1, -1};
  SetHudOrbTextures(none);
  hud.canvas.ops.clear();
  const std::string log = CaptureStdout([&] { DrawHudOrbs(hud.scene.get()); });
  EXPECT_NE(log.find("TexID 変"), std::string::npos);
  EXPECT_TRUE(hud.canvas.Of('t').empty());
  const float x = HudSpriteAt(0)->x;
  UpdateHudOrbs(hud.scene.get(), 1.0f);
  EXPECT_NE(HudSpriteAt(0)->x, x);
}

}  // namespace
