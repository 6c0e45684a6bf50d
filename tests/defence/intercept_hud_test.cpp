// The battle HUD frame, its panels and the stage-kind panels on the recording canvas for fixed
// battle snapshots, and the tutorials and bonuses they raise once however often they are drawn.
#include "defence/intercept_hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "defence/intercept_panels.h"
#include "game/hud_anchor.h"
#include "support/fake_intercept_chars.h"
#include "support/intercept_hud_world.h"

namespace {

using World = InterceptHudWorld;
using Row = BalanceRowId;

void Place(World& w, Row row, float x, float y, float modeX = 0.0f, float modeY = 0.0f) {
  w.balance.Set(static_cast<int32_t>(row), {x, y, modeX, modeY});
}

TEST(InterceptHud, TheScoreSplitsIntoItsGreyLeadAndOrangeDigits) {
  struct Case {
    float shown;
    const char *grey, *orange;
  } cases[] = {{0.0f, "000,000,00", "0"}, {1234.0f, "000,00", "1,234"}, {-50.0f, "000,000,00", "0"},
               {1234567890.0f, "", "999,999,999"}, {1000000.4f, "00", "1,000,000"}};
  for (const Case& c : cases) {
    World w;
    Place(w, Row::BTLIF_INTBTL_SCORE, 100.0f, 80.0f);
    w.battle->events.shown = c.shown;
    DrawInterceptScorePanel(w.battle.get(), 1.0f);
    const auto texts = w.Texts();
    ASSERT_EQ(texts.size(), c.grey[0] ? 3u : 2u) << c.shown;
    EXPECT_EQ(texts[0].text, "SCORE");
    const World::Op& grey = texts[texts.size() - 2];
    const World::Op& orange = texts.back();
    if (c.grey[0]) {
      EXPECT_EQ(grey.text, c.grey);
      EXPECT_EQ(grey.colour, 0xFF7F7F7Fu);
      EXPECT_FLOAT_EQ(grey.rect[0], 96.0f + 100.0f + 66.0f);
    }
    EXPECT_EQ(orange.text, c.orange);
    EXPECT_EQ(orange.colour, 0xFFFFAE00u);
    // The orange part follows the grey one's measured width (half the size per character).
    const float lead = static_cast<float>(std::string(c.grey).size()) * 22.0f * 0.878f;
    EXPECT_FLOAT_EQ(orange.rect[0], 96.0f + 100.0f + 66.0f + lead);
  }
}

TEST(InterceptHud, PointPopupsSlideInWithTheirPointsRightAligned) {
  World w;
  Place(w, Row::BTLIF_INTBTL_BONUSLOG, 100.0f, 300.0f);
  w.battle->popups[0] = PointPopup{10, 1.0f, 0.0f, 0, 250, 1};
  w.battle->popups[1] = PointPopup{10, 0.5f, 31.0f, 2, 70, 1};
  w.battle->popups[2] = PointPopup{10, 1.0f, 62.0f, 5, 99, 1};  // no such label kind
  w.battle->popups[3] = PointPopup{10, 1.0f, 62.0f, 1, 99, 0};  // not shown
  PlaceInterceptPointPopups(w.battle.get());
  const auto bands = w.rec.Of('f');
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_FLOAT_EQ(bands[0].rect[0], 196.0f + 48.0f);
  EXPECT_FLOAT_EQ(bands[1].rect[0], 196.0f - 109.0f + 48.0f) << "half slid in";
  EXPECT_FLOAT_EQ(bands[1].rect[1], 354.0f + 31.0f + 2.0f);
  const World::Op* points = w.TextOf("+250 Pts.");
  ASSERT_NE(points, nullptr);
  // Nine characters are 135 wide at size 30: shrunk to 112, ending at x + 308.
  EXPECT_FLOAT_EQ(points->xScale, 112.0f / 135.0f);
  EXPECT_FLOAT_EQ(points->rect[0] + 112.0f, 196.0f + 308.0f);
  EXPECT_EQ(points->colour, 0xFFFFD200u);
  // Nothing on kind-4 stages.
  w.rec.ops.clear();
  w.Kind(4);
  PlaceInterceptPointPopups(w.battle.get());
  EXPECT_TRUE(w.rec.ops.empty());
}

TEST(InterceptHud, TheWaveCounterShowsOneBeforeTheFirstWaveAndTheLastWaveWord) {
  struct Case {
    int32_t waveNumber;
    float waveTimer;
    int32_t waves;
    const char* digits;  // empty: the last-wave word
  } cases[] = {{-1, 100.0f, 3, "1"}, {0, 50.0f, 3, "1"}, {0, 0.0f, 3, "1"}, {1, 0.0f, 3, "2"},
               {2, 10.0f, 3, ""}, {1, 0.0f, 2, ""}, {11, 0.0f, 20, "12"}, {150, 0.0f, 200, "99"}};
  for (const Case& c : cases) {
    World w;
    for (int32_t i = 0; i < c.waves; ++i) w.AddWave(0, 100);
    w.battle->waveNumber = c.waveNumber;
    w.battle->waveTimer = c.waveTimer;
    DrawWaveCounter(w.battle.get(), 1.0f);
    const bool last = c.digits[0] == '\0';
    EXPECT_EQ(w.From(536.0f, 528.0f, World::kBoard).size(), last ? 1u : 0u) << c.waveNumber;
    std::string shown;
    for (const World::Box& b : w.Boxes(World::kBoard))
      if (b.v1 == 560.0f) shown += static_cast<char>('0' + static_cast<int32_t>(b.u0 / 32.0f));
    EXPECT_EQ(shown, c.digits) << c.waveNumber;
    EXPECT_EQ(w.From(640.0f, 528.0f, World::kBoard).size(), 2u) << "both ends";
  }
}

TEST(InterceptHud, TheBannerShowsItsNumberAndThenTheLastWaveLine) {
  struct Case {
    int32_t waveNumber;
    const char* digits;
  } cases[] = {{8, "9"}, {9, "10"}, {99, "99"}, {150, "99"}};
  for (const Case& c : cases) {
    World w;
    for (int32_t i = 0; i < 200; ++i) w.AddWave(0, 100);
    w.battle->waveNumber = c.waveNumber;
    w.battle->waveStartClock = 50.0f;
    DrawWaveBanner(w.battle.get(), 1.0f);
    std::string shown;
    for (const World::Box& b : w.Boxes(World::kBoard))
      if (b.v0 == 528.0f && b.v1 == 568.0f && b.u1 - b.u0 == 32.0f) shown += static_cast<char>('0' + b.u0 / 32.0f);
    EXPECT_EQ(shown, c.digits);
  }
  World w;
  w.AddWave(0, 100), w.AddWave(0, 100);
  w.battle->waveNumber = 1;
  w.battle->waveStartClock = 50.0f;
  DrawWaveBanner(w.battle.get(), 1.0f);
  const auto mark = w.From(536.0f, 528.0f, World::kBoard), word = w.From(320.0f, 528.0f, World::kBoard);
  ASSERT_EQ(mark.size(), 1u);
  ASSERT_EQ(word.size(), 1u);
  EXPECT_FLOAT_EQ(mark[0].x0, 960.0f - 102.0f) << "a 204-pixel line centred on the screen";
  EXPECT_FLOAT_EQ(word[0].x1, 960.0f + 102.0f);
  // Outside its 110 frames, or once the waves are exhausted, nothing.
  w.rec.ops.clear();
  w.battle->waveStartClock = 110.0f;
  DrawWaveBanner(w.battle.get(), 1.0f);
  w.battle->waveStartClock = 10.0f;
  w.battle->waveNumber = 2;
  DrawWaveBanner(w.battle.get(), 1.0f);
  EXPECT_TRUE(w.rec.Draws().empty());
}

TEST(InterceptHud, ABossAlertQueuesItsTutorialOnceAndOnlyWithEvents) {
  World w;
  Place(w, Row::BTLIF_INTBTL_WAVEINFO, 864.0f, 200.0f);
  InterceptBattle& b = *w.battle;
  b.hintKind = 2;
  b.hintTime = 35.0f;
  w.battle->eventsEnabled = 0;
  DrawInterceptAlertBanner(w.battle.get(), 1.0f);
  ASSERT_NE(w.TextOf("ALERT"), nullptr) << "the banner shows without events";
  EXPECT_NEAR(w.TextOf("ALERT")->alpha, 0.5f, 1e-5f);
  EXPECT_TRUE(w.Queued().empty());
  EXPECT_EQ(b.hintShown, 1);
  w.battle->eventsEnabled = 1;
  for (float t : {36.0f, 36.0f, 100.0f}) {
    b.hintTime = t;
    DrawInterceptAlertBanner(w.battle.get(), 1.0f);
  }
  // The alert ends after frame 240 and comes again: no second tutorial.
  b.hintTime = 241.0f;
  DrawInterceptAlertBanner(w.battle.get(), 1.0f);
  EXPECT_EQ(b.hintKind, 0);
  EXPECT_EQ(b.hintTime, -1.0f);
  EXPECT_EQ(b.hintShown, 0);
  b.hintKind = 2;
  b.hintTime = 50.0f;
  DrawInterceptAlertBanner(w.battle.get(), 1.0f);
  EXPECT_EQ(w.Queued(), std::vector<std::string>{"system:TU_ITC_BOSS"});
  // A kind outside 1-5 shows nothing.
  w.rec.ops.clear();
  b.hintKind = 6;
  DrawInterceptAlertBanner(w.battle.get(), 1.0f);
  EXPECT_TRUE(w.rec.Draws().empty());
}

TEST(InterceptHud, SupportCardsAre450ApartAnd135PerSkippedSupporterUpTo2475) {
  World w;
  for (int32_t id : {0, 2, 3, 4, 5, 6}) w.Supporter(id, -1, 0);
  const int32_t deck[] = {0, 7, 2, 3, 4, 5, 6};
  for (int32_t i = 0; i < 7; ++i) w.battle->supportDeck[i] = deck[i];
  w.battle->supportDeckCount = 7;
  w.battle->supportTimerB = 550.0f;
  DrawSupportQueue(w.battle.get(), 1.0f);
  const auto backs = w.From(288.0f, 384.0f, World::kCards);
  // Sums 550, 1000 (skipped), 1135, 1585, 2035, then 2485 ends the walk; drawn last to first.
  ASSERT_EQ(backs.size(), 4u);
  float x = 0.0f, y = 0.0f;
  HudAnchor(-159.0f, 238.0f, 1, 0, &x, &y);
  const float sums[4] = {2035.0f, 1585.0f, 1135.0f, 550.0f};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(backs[static_cast<size_t>(i)].x0, x - 64.0f * static_cast<float>(3 - i));
    const auto fills = w.From(384.0f, 384.0f + 90.0f * sums[i] / 2475.0f, World::kCards);
    EXPECT_EQ(fills.size(), 1u) << sums[i];
  }
  // The portrait of card 0 (id 0) is grey over its top 20 pixels.
  const auto top = w.From(0.0f, 0.0f, World::kCards);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].rgb, 0x7F7F7Fu);
  EXPECT_FLOAT_EQ(top[0].y1 - top[0].y0, 20.0f);
  // A deck of one entry shows no card.
  w.rec.ops.clear();
  w.battle->supportDeckCount = 1;
  DrawSupportQueue(w.battle.get(), 1.0f);
  EXPECT_TRUE(w.rec.Draws().empty());
}

TEST(InterceptHud, TheTimeLimitRoundsSecondsUpAndNeverGoesBelowZero) {
  struct Case {
    float seconds;
    int32_t m, tens, ones;
  } cases[] = {{59.1f, 1, 0, 0}, {10.2f, 0, 1, 1}, {60.0f, 1, 0, 0}, {0.0f, 0, 0, 0},
               {-3.0f, 0, 0, 0}, {599.0f, 9, 5, 9}, {1200.0f, 9, 0, 0}};
  for (const Case& c : cases) {
    int32_t m = -1, tens = -1, ones = -1;
    TimeLimitDigits(c.seconds * 30.0f, &m, &tens, &ones);
    EXPECT_EQ(m * 100 + tens * 10 + ones, c.m * 100 + c.tens * 10 + c.ones) << c.seconds;
  }
  // The panel: two waves of 900 frames plus a crystal's 900, 2000 frames played: 23.3 s, 0:24.
  World w;
  w.Kind(7);
  w.AddWave(0, 900), w.AddWave(0, 900);
  w.battle->waveTimeBonus[1] = 900.0f;
  w.battle->battleClock = 2000.0f;
  DrawTimeLimit(w.battle.get(), 1.0f);
  std::string digits;
  for (const World::Box& b : w.Boxes(World::kBoard))
    if (b.v0 == 472.0f) digits += static_cast<char>('0' + b.u0 / 64.0f);
  EXPECT_EQ(digits, "024");
  w.rec.ops.clear();
  w.battle->battleClock = 99999.0f;
  DrawTimeLimit(w.battle.get(), 1.0f);
  digits.clear();
  for (const World::Box& b : w.Boxes(World::kBoard))
    if (b.v0 == 472.0f) digits += static_cast<char>('0' + b.u0 / 64.0f);
  EXPECT_EQ(digits, "000") << "past the limit the digits stay inside their row";
}

TEST(InterceptHud, APreparedBattleShowsOnlyItsPreparationMark) {
  World w;
  w.battle->state = kInterceptPrepared;
  w.battle->prepareFade = 0.5f;
  w.battle->prepareValue = 2;
  DrawInterceptHud(w.scene, w.battle.get());
  const auto marks = w.Boxes(World::kMark);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[0].u0, 768.0f, 0.01f);
  EXPECT_NEAR(marks[1].v0, 0.1875f * 1024.0f, 0.01f) << "a prepare value above 1";
  EXPECT_EQ(marks[1].alpha, 128);
  EXPECT_EQ(marks.size(), w.rec.Draws().size());
  // Game flag 716 or 556 hides it.
  w.rec.ops.clear();
  w.Flag(716) = 1;
  DrawInterceptHud(w.scene, w.battle.get());
  EXPECT_TRUE(w.rec.ops.empty());
}

TEST(InterceptPanels, TimedRowsEnterAfterTheirFrameAndLeaveWithFactorZero) {
  struct Case {
    float e, j;
    bool drawn;
    float factor, dx;
  } cases[] = {{10.0f, 100.0f, false, 0.0f, 0.0f},  {13.5f, 100.0f, true, 0.5f, 128.0f * 0.70710677f - 128.0f},
               {17.0f, 100.0f, true, 1.0f, 0.0f},  {50.0f, 20.0f, true, 0.0f, 128.0f},
               {50.0f, 19.9f, false, 0.0f, 0.0f},  {50.0f, 23.5f, true, 0.5f, 128.0f - 128.0f * 0.70710677f}};
  for (const Case& c : cases) {
    float f = -1.0f, dx = -1.0f;
    EXPECT_EQ(TimedRow(c.e, c.j, 10, 20, &f, &dx), c.drawn) << c.e << " " << c.j;
    if (!c.drawn) continue;
    EXPECT_NEAR(f, c.factor, 1e-5f);
    EXPECT_NEAR(dx, c.dx, 1e-3f);
  }
}

// Domination rates of 749 and 750: grey without, white with the bonus, added once.
TEST(InterceptPanels, TheDominationBonusLightsAt750AndIsAddedOnce) {
  for (float held : {749.0f, 750.0f}) {
    World w;
    w.Kind(6);
    w.AddWave(0, 100), w.AddWave(0, 100);
    w.battle->waveNumber = 1;
    FakeInterceptChar guarded;
    guarded.hold[0] = held, guarded.hold[1] = 1000.0f - held;
    w.battle->objects[kInterceptGuardedFirst] = AsChar(&guarded);
    w.battle->hud.resultPanelOpen = 1.0f;
    w.battle->waveTimer = 400.0f;  // E = 170: past the label's 149; J = 70
    for (int32_t frame = 0; frame < 3; ++frame) DrawDominationResultPanel(w.battle.get(), 1.0f);
    const World::Op* label = w.TextOf("Domination Bonus");
    ASSERT_NE(label, nullptr);
    // The lit wave bonus rows add their own events; the domination bonus is detail 12.
    std::vector<ScoreEvent> events;
    for (const ScoreEvent& e : w.Events())
      if (e.detail == 12) events.push_back(e);
    if (held < 750.0f) {
      EXPECT_EQ(label->colour, 0xFF7F7F7Fu);
      EXPECT_TRUE(events.empty());
    } else {
      EXPECT_EQ(label->colour, 0xFFFFFFFFu);
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].points, 5000);
      EXPECT_EQ(events[0].kind, 5);
      EXPECT_EQ(events[0].detail, 12);
    }
    // Before frame 149 the label is light grey and adds nothing.
    World early;
    early.Kind(6);
    early.battle->objects[kInterceptGuardedFirst] = AsChar(&guarded);
    early.battle->hud.resultPanelOpen = 1.0f;
    early.battle->waveTimer = 440.0f;  // E = 130
    DrawDominationResultPanel(early.battle.get(), 1.0f);
    ASSERT_NE(early.TextOf("Domination Bonus"), nullptr);
    EXPECT_EQ(early.TextOf("Domination Bonus")->colour, 0xFFCFCFCFu);
    for (const ScoreEvent& e : early.Events()) EXPECT_NE(e.detail, 12);
    w.battle->objects[kInterceptGuardedFirst] = nullptr;
    early.battle->objects[kInterceptGuardedFirst] = nullptr;
  }
}

TEST(InterceptPanels, TheSupportSkillTutorialIsQueuedOncePerBattleOnStageTwo) {
  World w;
  w.AddWave(0, 100), w.AddWave(0, 100), w.AddWave(0, 100);
  w.battle->stageId = 2;
  w.Stage().id = 2;
  w.battle->waveNumber = 1;
  // The first frames of the banner were skipped: the first drawn one queues it.
  for (float t : {30.0f, 31.0f, 90.0f, 5.0f}) {
    w.battle->waveStartClock = t;
    DrawWaveBanner(w.battle.get(), 1.0f);
  }
  EXPECT_EQ(w.Queued(), std::vector<std::string>{"system:TU_ITC_SUPPORT_SKILL"});
  World other;
  other.AddWave(0, 100), other.AddWave(0, 100);
  other.battle->waveNumber = 1;
  other.battle->waveStartClock = 30.0f;
  DrawWaveBanner(other.battle.get(), 1.0f);
  EXPECT_TRUE(other.Queued().empty()) << "stage 1";
}

TEST(InterceptHud, TheFramePicksItsPanelsAndRestoresTheWideViewport) {
  World w;
  w.Wide(true);
  Place(w, Row::BTLIF_INTBTL_SCORE, -400.0f, 40.0f, 1.0f, 0.0f);
  w.AddWave(0, 100);
  w.battle->waveNumber = 0;
  DrawInterceptHud(w.scene, w.battle.get());
  std::vector<int32_t> regions;
  for (const World::Op& op : w.rec.ops)
    if (op.kind == 'v') regions.push_back(op.type);
  ASSERT_GE(regions.size(), 2u);
  EXPECT_EQ(regions[0], 2) << "the score's right band";
  EXPECT_EQ(regions[1], -1);
  EXPECT_EQ(regions.back(), -1) << "the whole window at the end";
  EXPECT_NE(w.TextOf("SCORE"), nullptr);
  // A 16:9 window moves no viewport.
  w.rec.ops.clear();
  w.Wide(false);
  DrawInterceptHud(w.scene, w.battle.get());
  EXPECT_TRUE(w.rec.Of('v').empty());
  // Without the battle's sheets, after the battle, or while an event script runs, nothing.
  w.rec.ops.clear();
  ObjectChannel& channel = *w.game->objects;
  const ScriptCall main = channel.main;
  static const int kStatement = 0;
  channel.main.scriptId = 3, channel.main.statement = &kStatement;
  DrawInterceptHud(w.scene, w.battle.get());
  channel.main = main;
  w.battle->texBoard3 = -1;
  DrawInterceptHud(w.scene, w.battle.get());
  w.battle->texBoard3 = World::kCards;
  w.battle->state = kInterceptOver;
  DrawInterceptHud(w.scene, w.battle.get());
  EXPECT_TRUE(w.rec.ops.empty());
}

}  // namespace
