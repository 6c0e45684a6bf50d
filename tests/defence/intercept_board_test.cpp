// The result board for fixed tally snapshots: which stage kinds draw it, the rows that the boss
// stages leave out, the stage picture's placement, the rows after a confirm, and grey zeros.
#include <gtest/gtest.h>

#include <string>

#include "defence/intercept_hud.h"
#include "support/intercept_hud_world.h"

namespace {

using World = InterceptHudWorld;

void Tally(World& w, int32_t phase, int32_t step, float timer) {
  InterceptHudState& hud = w.battle->hud;
  hud.tallyPhase = phase;
  hud.tallyStep = step;
  hud.tallyTimer = timer;
}

void Labels(World& w) {
  LibmiscArea& t = GetLibmiscArea();
  const int32_t ids[] = {1289, 1298, 1302, 1303, 1304, 1305, 1306, 1307, 1308, 1309, 1400};
  static std::string names[sizeof ids / sizeof ids[0]];
  for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
    names[i] = "L" + std::to_string(ids[i]);
    t.literalTexts[ids[i]] = names[i].c_str();
  }
  (void)w;
}

TEST(InterceptBoard, AKindSixStageOnlyDimsUnderTheRewardMessages) {
  World w;
  w.Kind(6);
  Tally(w, 5, 0, 0.0f);
  w.battle->hud.rewardDim = 1.0f;
  DrawInterceptResultBoard(w.battle.get());
  const auto draws = w.rec.Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, 'p');
  ASSERT_EQ(draws[0].vertices.size(), 2u);
  EXPECT_EQ(draws[0].vertices[0].a, 127);
  EXPECT_EQ(draws[0].vertices[1].x, 1920.0f);
  EXPECT_EQ(w.rec.Of('g').size(), 4u) << "states 0, 9, 5 and 7 off first";
  // Phase 3 has no dimming: nothing at all on kind 6; phases 0 and 8 nothing on any kind.
  for (int32_t phase : {0, 3, 8}) {
    w.rec.ops.clear();
    Tally(w, phase, 0, 100.0f);
    DrawInterceptResultBoard(w.battle.get());
    EXPECT_TRUE(w.rec.ops.empty()) << phase;
  }
}

TEST(InterceptBoard, BossStagesLeaveOutTheStandardBonusesAndTheirRows) {
  for (int32_t kind : {0, 5}) {
    World w;
    Labels(w);
    w.Kind(kind);
    w.AddWave(0, 100);
    Tally(w, 5, 0, 0.0f);
    DrawInterceptResultBoard(w.battle.get());
    for (const char* label : {"L1298", "L1289", "L1302", "L1303", "L1304", "L1305"})
      EXPECT_EQ(w.TextOf(label) != nullptr, kind == 0) << kind << " " << label;
    ASSERT_NE(w.TextOf("L1306"), nullptr) << "the damage-rate row stays";
    if (kind == 5) {
      EXPECT_EQ(w.battle->bonus.saveBaseAwarded + w.battle->bonus.saveTrapAwarded + w.battle->bonus.timeSpeedAwarded +
                    w.battle->bonus.killRateAwarded,
                0);
      for (const ScoreEvent& e : w.Events()) EXPECT_NE(e.kind, 6) << "only the damage-rate bonus may enter";
    }
  }
}

TEST(InterceptBoard, TheStagePictureIsCroppedWhenLargerAndCentredWhenSmaller) {
  struct Case {
    int32_t w, h;
    float x0, y0, x1, y1, u1, v1;
  } cases[] = {{2560, 1440, 0, 0, 1920, 1080, 1920, 1080}, {1280, 720, 320, 180, 1600, 900, 1280, 720},
               {1920, 720, 0, 180, 1920, 900, 1920, 720}};
  for (const Case& c : cases) {
    World w;
    w.Picture(c.w, c.h);
    Tally(w, 1, 0, 5.0f);
    DrawInterceptResultBoard(w.battle.get());
    const auto boxes = w.Boxes(World::kPicture);
    ASSERT_EQ(boxes.size(), 1u);
    const World::Box& b = boxes[0];
    EXPECT_FLOAT_EQ(b.x0, c.x0);
    EXPECT_FLOAT_EQ(b.y0, c.y0);
    EXPECT_FLOAT_EQ(b.x1, c.x1);
    EXPECT_FLOAT_EQ(b.y1, c.y1);
    EXPECT_NEAR(b.u1, c.u1, 1e-3f);
    EXPECT_NEAR(b.v1, c.v1, 1e-3f);
    EXPECT_EQ(b.alpha, 128) << "phase 1 fades in over 10 frames";
  }
}

TEST(InterceptBoard, AConfirmInStepZeroPutsTheRowsInPlaceUpToTheSecondScore) {
  World w;
  Labels(w);
  w.AddWave(0, 100);
  Tally(w, 3, 0, 280.0f);
  DrawInterceptResultBoard(w.battle.get());
  for (const char* label : {"L1298", "L1289", "L1303", "L1306", "L1307", "L1308"}) {
    const World::Op* op = w.TextOf(label);
    ASSERT_NE(op, nullptr) << label;
    EXPECT_FLOAT_EQ(op->alpha, 1.0f) << label;
  }
  EXPECT_EQ(w.TextOf("L1309"), nullptr) << "the rank label waits for frame 290";
  EXPECT_EQ(w.battle->hud.rewardsComputed, 0) << "and the stamp for 320";
  w.rec.ops.clear();
  Tally(w, 3, 2, 321.0f);
  DrawInterceptResultBoard(w.battle.get());
  ASSERT_NE(w.TextOf("L1309"), nullptr);
  EXPECT_EQ(w.battle->hud.rewardsComputed, 1);
}

TEST(InterceptBoard, AZeroBonusShowsItsLabelAndAmountGrey) {
  World w;
  Labels(w);
  w.AddWave(0, 100);
  Tally(w, 4, 0, 0.0f);
  DrawInterceptResultBoard(w.battle.get());
  const World::Op* label = w.TextOf("L1305");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->colour, 0xFF7F7F7Fu);
  int32_t greyZeros = 0;
  for (const World::Op& op : w.Texts())
    if (op.text == "+0" && op.colour == 0xFF7F7F7Fu) ++greyZeros;
  EXPECT_GE(greyZeros, 1);
  // Before its frame a label is light grey and asks no check.
  w.rec.ops.clear();
  Tally(w, 3, 0, 100.0f);
  DrawInterceptResultBoard(w.battle.get());
  ASSERT_NE(w.TextOf("L1305"), nullptr);
  EXPECT_EQ(w.TextOf("L1305")->colour, 0xFFCFCFCFu);
}

}  // namespace
