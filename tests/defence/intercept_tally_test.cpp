// The end-of-battle tally: its phases, the supporter awards, the reward messages and the stage
// record with its achievements.
#include "defence/intercept_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libmisc/libmisc_area.h"
#include "support/intercept_world.h"
#include "support/scripted_input.h"
#include "table/item_table.h"

namespace {

// A battle over, in state 6 with the tally bit, on a stage of one reward tier; items named
// "item<n>", literal texts for the messages.
struct Tally : InterceptWorld {
  Tally() {
    battle->state = kInterceptOver;
    scene->sceneState |= 0x10u;
    InterceptEventsInit(&battle->events);
    InterceptTallyReset(battle.get());
    for (int32_t& a : game->achievements) a = -1;
    entries_.resize(kItemCount);
    names_.resize(kItemCount);
    for (int32_t i = 0; i < kItemCount; ++i) {
      names_[i] = "item" + std::to_string(i);
      entries_[i].id = i;
      entries_[i].name = names_[i].c_str();
      entries_[i].value7 = i;
      entries_[i].type = 1;
    }
    game->items->entries = entries_.data();
    const char* const* texts = GetLibmiscArea().literalTexts;
    saved_.assign(texts, texts + kLiteralTextCount);
    Text(17, "%d:%s x%d%s");
    Text(486, "Rewards");
    Text(448, "Rank");
    Text(1311, "Stage");
    for (int32_t s = 0; s < 4; ++s) Text(449 + s, suffixes_[s]);
  }
  ~Tally() {
    std::copy(saved_.begin(), saved_.end(), GetLibmiscArea().literalTexts);
    game->items->entries = nullptr;
  }
  void Text(int32_t n, const char* text) { GetLibmiscArea().literalTexts[n] = text; }
  InterceptTally& T() { return battle->tally; }
  void Tick(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) UpdateInterceptTally(battle.get(), 1.0f);
  }
  // Ticks until the tally reaches the phase and step (at most the limit).
  int32_t TickUntil(int32_t phase, int32_t step, int32_t limit = 1000) {
    int32_t n = 0;
    while ((T().tallyPhase != phase || T().tallyStep != step) && n < limit) {
      Tick();
      ++n;
    }
    return n;
  }
  std::vector<int32_t> Queued() const {
    std::vector<int32_t> out;
    for (const int32_t a : game->achievements)
      if (a >= 0) out.push_back(a);
    return out;
  }
  InterceptStageRecord& Record(int32_t slot) { return scene->services.stageRecords[slot]; }

  std::vector<ItemEntry> entries_;
  std::vector<std::string> names_;
  std::vector<const char*> saved_;
  const char* suffixes_[4] = {" (C)", " (B)", " (A)", " (S)"};
};

TEST(Tally, WithoutSupportersTheCountStillRunsToItsEnd) {
  Tally w;
  EXPECT_EQ(w.TickUntil(3, 0), 12);  // start, ten counted frames, the lists
  EXPECT_EQ(w.T().awardCount, 0);
  EXPECT_EQ(w.T().boardCount, 0);
  EXPECT_EQ(w.TickUntil(3, 1), 280);
  EXPECT_EQ(w.T().tallyTimer, 280.0f);
  EXPECT_EQ(w.battle->events.count, 0);
}

TEST(Tally, SupporterAwardsSpreadOverTheCountAndConfirmGivesTheRest) {
  Tally w;
  w.Supporter(0, -1, 0);
  w.Supporter(1, -1, 0);
  w.Supporter(2, -1, 0);
  w.Supporter(14, -1, 0);
  w.battle->supportPoints[0] = 100;
  w.battle->supportPoints[1] = 70;
  w.battle->supportPoints[2] = 300;
  w.battle->supportPoints[14] = 5;
  w.TickUntil(3, 0);
  // Supporters 1 and 14 get their points but stay off the board; the board is best first.
  ASSERT_EQ(w.T().awardCount, 4);
  ASSERT_EQ(w.T().boardCount, 2);
  EXPECT_EQ(w.T().supporterBoard[0].supporter, 2u);
  EXPECT_EQ(w.T().supporterBoard[1].supporter, 0u);
  w.Tick(161);  // the tick that starts at 160 gives nothing yet
  EXPECT_EQ(w.battle->events.count, 0);
  w.Tick();
  ASSERT_EQ(w.battle->events.count, 1);
  EXPECT_TRUE(w.T().supporterAwards[3].awarded);  // the list is walked from its end
  ScriptedInput input(w.game);
  input.Set({{}, {{kBtnEast, 1}}});
  w.Tick();
  EXPECT_EQ(w.T().tallyStep, 1);
  EXPECT_EQ(w.T().tallyTimer, 280.0f);
  input.Idle();
  w.Tick();
  EXPECT_EQ(w.battle->events.count, 4);
  EXPECT_EQ(w.battle->events.total, 475);
}

TEST(Tally, EmptyRewardBlocksPassOneTickEachAndTheEndFollows) {
  Tally w;
  w.Stage().tiers[0] = StageRewardTier{0, {-1, -1, -1}, {0, 0, 0}};
  for (int32_t t = 1; t < 4; ++t) w.Stage().tiers[t].threshold = 1000000;
  ScriptedInput input(w.game);
  w.TickUntil(3, 1);
  input.Set({{}, {{kBtnEast, 1}}});
  w.Tick();
  input.Idle();
  EXPECT_EQ(w.T().tallyStep, 2);
  EXPECT_EQ(w.TickUntil(3, 3), 41);  // the rank shows once the timer passes 320
  EXPECT_EQ(w.T().tallyRank, 0);
  input.Set({{}, {{kBtnEast, 1}}});
  w.Tick();
  input.Idle();
  EXPECT_EQ(w.T().tallyPhase, 6);
  w.Tick();
  EXPECT_EQ(w.T().tallyPhase, 5);
  w.Tick();
  EXPECT_EQ(w.T().tallyPhase, 4);
  w.Tick();
  EXPECT_EQ(w.T().tallyPhase, 7);
  EXPECT_EQ(w.T().tallyTimer, 52.0f);
  EXPECT_EQ(w.TickUntil(8, 0), 53);
  w.Tick();
  EXPECT_EQ(w.battle->state, kInterceptFinished);
  EXPECT_EQ(w.scene->sceneState & 0x10u, 0u);
  EXPECT_EQ(w.Flag(9608), 1);
  EXPECT_EQ(w.Flag(9609), 1);
  EXPECT_EQ(w.T().tallyRank, -1);
  EXPECT_TRUE(w.T().rewardsComputed);
  // A confirm in the last phase ends it on the next tick.
  Tally c;
  c.T().tallyPhase = 7;
  c.T().tallyTimer = 52.0f;
  ScriptedInput press(c.game);
  press.Set({{}, {{kBtnEast, 1}}});
  c.Tick();
  EXPECT_EQ(c.T().tallyTimer, 0.0f);
  c.Tick();
  EXPECT_EQ(c.T().tallyPhase, 8);
}

// A won battle and a lost one on a stage whose first tier gives item 5 and a pick among 6 and 7:
// the defeat's tally shows no reward window and puts nothing into the bag.
TEST(Tally, ALostBattleGivesNoRewards) {
  for (const int32_t gameOver : {0, 2}) {
    Tally w;
    w.Stage().tiers[0] = StageRewardTier{0, {5, 6, 7}, {1, 1, 1}};
    for (int32_t t = 1; t < 4; ++t) w.Stage().tiers[t].threshold = 1000000;
    w.scene->gameOverStage = static_cast<uint8_t>(gameOver);
    ScriptedInput input(w.game);
    bool opened = false;
    for (int32_t n = 0; n < 2000 && w.T().tallyPhase != 7; ++n) {
      if (n % 2 == 0)
        input.Set({{}, {{kBtnEast, 1}}});
      else
        input.Idle();
      w.Tick();
      TalkWindow& window = w.scene->talkWindows[0];
      if (window.active) {
        opened = true;
        window.active = 0;
        window.openTimer = 0.0f;
      }
    }
    EXPECT_EQ(w.T().tallyPhase, 7) << gameOver;
    const int32_t given = w.scene->save.bag.count[5] + w.scene->save.bag.count[6] + w.scene->save.bag.count[7];
    EXPECT_EQ(opened, gameOver == 0) << gameOver;
    EXPECT_EQ(given, gameOver == 0 ? 2 : 0) << gameOver;
  }
}

TEST(Tally, TheSceneTickEndsTheBattleOnceTheTallyFinishesIt) {
  Tally w;
  w.T().tallyPhase = 8;
  w.T().tallyRank = 1;
  w.Flag(9615) = 1;
  RunInterceptTallyTick(w.scene, 1.0f);
  EXPECT_EQ(w.scene->interceptBattle, nullptr);
  EXPECT_EQ(w.scene->sceneState & 0x10u, 0u);
  EXPECT_EQ(w.Flag(9615), 0);
  EXPECT_EQ(w.Record(0).bits, 0x13);
  // With a return point the battle leaves for it and stays until the leave has run.
  Tally back;
  back.T().tallyPhase = 8;
  back.battle->returnPoint.valid = 1;
  RunInterceptTallyTick(back.scene, 1.0f);
  EXPECT_EQ(back.scene->interceptBattle, back.battle.get());
}

TEST(Tally, RewardsMakeOneMessageSlotThreeFirstAndNeverOverrunIt) {
  Tally w;
  w.T().tallyPhase = 6;
  w.T().pickRewards = InterceptRewardBlock{{5, -1, 7, 9}, {1, 0, 2, 1}};
  w.Tick();
  const TalkWindow& window = w.scene->talkWindows[0];
  EXPECT_STREQ(window.text, "Rewards\n9:item9 x1 (S)\n7:item7 x2 (A)\n5:item5 x1 (C)");
  EXPECT_EQ(window.style, 2);
  EXPECT_EQ(w.scene->save.bag.count[7], 2);
  EXPECT_EQ(w.T().pickRewards.items[3], -1);
  EXPECT_EQ(w.T().tallyPhase, 6);  // again once the window has closed; then nothing is left
  w.scene->talkWindows[0].active = 0;
  w.scene->talkWindows[0].openTimer = 0.0f;
  w.Tick();
  EXPECT_EQ(w.T().tallyPhase, 5);

  // Names that fill the message are cut whole at a character, and a stage-table count far past
  // what a bag holds stops at the bag.
  Tally cut;
  std::string name;
  for (int32_t i = 0; i < 200; ++i) name += "\xE7\x8E\x89";  // 600 bytes of three-byte characters
  cut.entries_[3].name = name.c_str();
  cut.entries_[4].name = name.c_str();
  cut.T().tallyPhase = 4;
  cut.T().stageRewards = InterceptRewardBlock{{3, 4, -1, 1200}, {1, 2000000000, 1, 1}};
  cut.Tick();
  const char* text = cut.scene->talkWindows[0].text;
  const size_t length = std::strlen(text);
  EXPECT_LT(length, static_cast<size_t>(kTalkTextBytes));
  EXPECT_EQ(std::string(text).rfind("Stage\nRewards\n4:", 0), 0u);
  // The last byte kept ends a character: a lead byte of three or plain text before it.
  size_t tail = 0;
  while (tail < length && (static_cast<uint8_t>(text[length - 1 - tail]) & 0xC0) == 0x80) ++tail;
  EXPECT_TRUE(tail == 2 || (tail == 0 && static_cast<uint8_t>(text[length - 1]) < 0x80)) << tail;
  EXPECT_EQ(cut.scene->save.bag.count[4], 999);
}

TEST(Tally, TheRecordKeepsTheBestOfEachRun) {
  Tally w;
  w.Record(0) = InterceptStageRecord{1, 0x10 | 3, 80, 5000, 200, 10};
  w.T().tallyRank = 2;  // rank code 4 beats 3
  w.battle->events.total = 1000;
  w.battle->battleKills = 9;
  w.battle->battleMissed = 3;  // 75 %
  w.battle->battleClock = 30.0f * 300.0f;
  w.battle->damageTaken[0] = 250.0f;
  w.AddMember(0, 0, 1000.0f, 1000.0f);
  RecordInterceptResult(w.battle.get());
  const InterceptStageRecord& r = w.Record(0);
  EXPECT_EQ(r.bits, 0x14);
  EXPECT_EQ(r.killRate, 80);
  EXPECT_EQ(r.bestScore, 5000);
  EXPECT_EQ(r.bestTime, 200);
  EXPECT_EQ(r.damagePercent, 25);

  // A worse run leaves it; a record the stage load placed gets this run's time.
  w.T().tallyRank = 0;
  w.battle->damageTaken[0] = 900.0f;
  RecordInterceptResult(w.battle.get());
  EXPECT_EQ(w.Record(0).damagePercent, 25);
  w.Record(1) = InterceptStageRecord{2, 0x10, 0, 0, 0, 0};
  w.battle->stageId = 2;
  RecordInterceptResult(w.battle.get());
  EXPECT_EQ(w.Record(1).bits, 0x12);
  EXPECT_EQ(w.Record(1).bestTime, 300);
  EXPECT_EQ(w.Record(1).bestScore, 1000);

  // A defeat counts no score.
  w.battle->stageId = 3;
  w.scene->gameOverStage = 2;
  RecordInterceptResult(w.battle.get());
  EXPECT_EQ(w.Record(2).stage, 3);
  EXPECT_EQ(w.Record(2).bestScore, 0);
}

TEST(Tally, StageAchievementsFollowTheSeventeenRecords) {
  struct Case {
    const char* what;
    int32_t others;  // rank code of stages 2-17 (0: no record)
    int32_t rank;    // this run's tier on stage 1
    uint8_t gameOver;
    std::vector<int32_t> queued;
  } const cases[] = {
      {"a first top rank", 0, 3, 0, {28}},
      {"every stage finished", 2, 0, 0, {29}},
      {"every stage at the top", 5, 3, 0, {28, 30, 29}},
      {"a lower rank queues no top award", 5, 2, 0, {29}},
      {"nothing after a defeat", 5, 3, 1, {}},
  };
  for (const Case& c : cases) {
    Tally w;
    for (int32_t id = 2; id <= 17 && c.others > 0; ++id)
      w.Record(id - 1) = InterceptStageRecord{id, static_cast<uint8_t>(0x10 | c.others), 0, 0, 0, 0};
    w.T().tallyRank = c.rank;
    w.scene->gameOverStage = c.gameOver;
    RecordInterceptResult(w.battle.get());
    EXPECT_EQ(w.Queued(), c.queued) << c.what;
  }
}

TEST(Tally, AFullTableStoresNothing) {
  Tally w;
  for (int32_t i = 0; i < kInterceptStageRecords; ++i) w.Record(i) = InterceptStageRecord{100 + i, 0x12, 0, 0, 0, 0};
  w.T().tallyRank = 3;
  RecordInterceptResult(w.battle.get());
  for (int32_t i = 0; i < kInterceptStageRecords; ++i) EXPECT_EQ(w.Record(i).stage, 100 + i);
}

}  // namespace
