// Loading tips, the time-attack table and the pad button icons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/pad_icon.h"
#include "game/time_attack.h"
#include "game/tips.h"
#include "hal/crt_rand.h"
#include "hal/thread.h"
#include "platform/frame_timer.h"
#include "setup_tables_fixture.h"

namespace front_tables_test {
namespace {

using game_tables::Bytes;

class FrontTables : public SetupTables {
 protected:
  FrontTables() : context(std::make_unique<GameContext>()), scene(std::make_unique<GameScene>()) {
    context->scene = scene.get();
    TipsTableInit(context->tips.get(), context.get());
  }
  ~FrontTables() override {
    FreeTipsTable(context->tips.get());
    FreeTimeAttackTable(context->timeAttack.get());
  }
  // Tips with these ids and flags; every picture names "pic".
  Bytes Tips(const std::vector<TipRecord>& records, uint32_t version = 5) {
    std::vector<TipRecord> copy = records;
    for (TipRecord& r : copy) r.picture = r.picture2 = 1;
    return game_tables::PooledTable(version, game_tables::RecordBytes(copy), static_cast<uint32_t>(copy.size()),
                                    std::string("\0pic\0", 5));
  }
  bool LoadTips(const Bytes& file) {
    Write("text/tips.tbb", file);
    const bool ok = LoadTipsTable(context->tips.get());
    if (!ok) FreeTipsTable(context->tips.get());
    return ok;
  }
  int32_t Pick(bool any = true) { return ShuffleTips(context->tips.get(), any); }
  std::unique_ptr<GameContext> context;
  std::unique_ptr<GameScene> scene;
};

TipRecord Tip(int32_t id, int32_t need = 0, int32_t block1 = 0, int32_t block2 = 0) {
  TipRecord r{};
  r.id = id;
  r.needFlag = need;
  r.blockFlag1 = block1;
  r.blockFlag2 = block2;
  return r;
}

}  // namespace

TEST_F(FrontTables, TipsLoadWithTheirIdMap) {
  ASSERT_TRUE(LoadTips(Tips({Tip(3), Tip(959), Tip(960), Tip(-1), Tip(7)})));
  const TipsTable& t = *context->tips;
  EXPECT_EQ(t.count, 5);
  EXPECT_EQ(t.idMap[3], 0);
  EXPECT_EQ(t.idMap[959], 1);
  EXPECT_EQ(t.idMap[7], 4);
  EXPECT_EQ(t.idMap[0], -1);
  EXPECT_STREQ(TipText(&t, t.records[1].picture), "pic");
  EXPECT_STREQ(TipText(&t, 99), "");
}

// A bad file leaves no tips, and every pick then logs and shows none.
TEST_F(FrontTables, BadTipsFilesLeaveTheTableEmpty) {
  Bytes cut = Tips({Tip(1), Tip(2)});
  cut.resize(cut.size() - 3);
  std::vector<TipRecord> outside = {Tip(1)};
  outside[0].picture = 5;  // the pool holds 5 bytes
  Bytes unterminated = game_tables::PooledTable(5, game_tables::RecordBytes(std::vector<TipRecord>{Tip(1)}), 1,
                                                std::string("\0pic", 4));
  struct Case {
    const char* what;
    Bytes file;
  } const cases[] = {
      {"missing", {}},
      {"version", Tips({Tip(1)}, 4)},
      {"short header", Bytes(20, 0)},
      {"short records", cut},
      {"offset outside the pool",
       game_tables::PooledTable(5, game_tables::RecordBytes(outside), 1, std::string("\0pic\0", 5))},
      {"pool not terminated", unterminated},
      {"count beyond the file", game_tables::PooledTable(5, {}, 0x7FFFFFFF, std::string("\0pic\0", 5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file.empty()) {
      EXPECT_FALSE(LoadTipsTable(context->tips.get()));
    } else {
      EXPECT_FALSE(LoadTips(c.file));
    }
    EXPECT_EQ(context->tips->count, 0);
    EXPECT_EQ(context->tips->block, nullptr);
    EXPECT_EQ(Logged([&] { EXPECT_EQ(Pick(), -1); }), "!Err! Shuffle tips no error!!\n\n");
  }
  ASSERT_TRUE(LoadTips(Tips({})));  // no records: loads, shows nothing
  EXPECT_EQ(Logged([&] { EXPECT_EQ(Pick(), -1); }), "!Err! Shuffle tips no error!!\n\n");
}

TEST_F(FrontTables, TipPicksFollowTheFlagsAndNeverRepeatWhileTwoAreAllowed) {
  // 10 needs flag 50, 11 is blocked by flag 51 or 52, 12 and 13 need nothing.
  ASSERT_TRUE(LoadTips(Tips({Tip(10, 50), Tip(11, 0, 51, 52), Tip(12), Tip(13)})));
  scene->flags[51] = 1;
  // Two allowed tips alternate, seen or not.
  const int32_t first = Pick();
  ASSERT_TRUE(first == 12 || first == 13) << first;
  for (int32_t i = 1; i < 8; ++i) EXPECT_EQ(Pick(), i % 2 ? 25 - first : first);
  // Unseen allowed tips come first.
  scene->flags[51] = 0;
  context->seenTips[12 / 8] |= 1u << (12 % 8);
  context->seenTips[13 / 8] |= 1u << (13 % 8);
  EXPECT_EQ(Pick(), 11);
  EXPECT_EQ(Pick(), 11);  // the only unseen one
  // All seen: any allowed tip but the last one.
  context->seenTips[11 / 8] |= 1u << (11 % 8);
  context->seenTips[10 / 8] |= 1u << (10 % 8);
  scene->flags[50] = 1;
  int32_t last = Pick();
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t pick = Pick();
    EXPECT_NE(pick, last);
    EXPECT_TRUE(pick >= 10 && pick <= 13) << pick;
    last = pick;
  }
  // Nothing allowed: -1, and the last tip is forgotten.
  scene->flags[50] = 0;
  scene->flags[52] = 1;
  ASSERT_TRUE(LoadTips(Tips({Tip(10, 50), Tip(11, 0, 51, 52)})));
  EXPECT_EQ(Pick(), -1);
  EXPECT_EQ(context->tips->lastTip, -1);
}

// On a fixed step the pick mixes in the frames' game time, not the wall clock: the same
// generator state and frame count pick the same tip however long the program took.
TEST_F(FrontTables, AFixedStepPicksTheSameTipWhateverTheWallClock) {
  ASSERT_TRUE(LoadTips(Tips({Tip(10), Tip(11), Tip(12), Tip(13)})));
  FrameTimer* timer = GetFrameTimer();
  const uint8_t fixedStep = timer->fixedStep;
  const int64_t frames = timer->framesLimited.load();
  timer->fixedStep = 1;
  timer->framesLimited = 600;
  const uint32_t state = hal::CrtRandState();
  std::vector<int32_t> picks;
  for (int32_t i = 0; i < 4; ++i) {
    context->tips->lastTip = -1;
    hal::CrtSrand(12345);
    picks.push_back(Pick());
    hal::SleepMs(45);  // more than the 32 ms a step of the pick's clock takes
  }
  hal::CrtSrand(state);
  timer->fixedStep = fixedStep;
  timer->framesLimited = frames;
  for (const int32_t pick : picks) EXPECT_EQ(pick, picks[0]);
}

TEST_F(FrontTables, LoadingScreensShowNoTipWhileTheSwitchesSaySo) {
  ASSERT_TRUE(LoadTips(Tips({Tip(4)})));
  const uint8_t off = 0;
  struct Case {
    int32_t flag29, flag625;
    const uint8_t* systemSwitch;
    int32_t loadingPick;
  } const cases[] = {
      {0, 0, nullptr, 4},  // the system byte defaults to 1
      {1, 1, nullptr, -1},
      {0, 0, &off, -1},
      {0, 1, &off, 4},
  };
  for (const Case& c : cases) {
    scene->flags[29] = c.flag29;
    scene->flags[625] = c.flag625;
    context->tips->systemSwitch = c.systemSwitch;
    EXPECT_EQ(Pick(false), c.loadingPick) << c.flag29 << " " << c.flag625;
    EXPECT_EQ(Pick(true), 4);  // the notes page ignores them
  }
}

TEST_F(FrontTables, TheTimeAttackTableLoadsByBossId) {
  std::vector<TimeAttackRecord> bosses(3);
  const int32_t ids[] = {0, 25, 26};
  for (size_t i = 0; i < 3; ++i) {
    bosses[i] = TimeAttackRecord{};
    bosses[i].id = ids[i];
    bosses[i].name = 1;
    bosses[i].timeFlag[1][0] = 900 + static_cast<int32_t>(i);
  }
  const std::string pool("\0Wyrm\0", 6);
  Write("text/timeatk.tbb", game_tables::PooledTable(4, game_tables::RecordBytes(bosses), 3, pool));
  ASSERT_TRUE(LoadTimeAttackTable(context->timeAttack.get()));
  const TimeAttackTable& t = *context->timeAttack;
  EXPECT_EQ(t.count, 3);
  EXPECT_EQ(t.idMap[0], 0);
  EXPECT_EQ(t.idMap[25], 1);
  EXPECT_EQ(std::count(std::begin(t.idMap), std::end(t.idMap), -1), 24);  // 26 has no place
  EXPECT_STREQ(TimeAttackText(&t, t.records[1].name), "Wyrm");
  EXPECT_EQ(t.records[2].timeFlag[1][0], 902);  // index 16 of the record

  bosses[0].topicPicture = 6;  // outside the pool
  Write("text/timeatk.tbb", game_tables::PooledTable(4, game_tables::RecordBytes(bosses), 3, pool));
  EXPECT_FALSE(LoadTimeAttackTable(context->timeAttack.get()));
  EXPECT_EQ(context->timeAttack->count, 0);
  Write("text/timeatk.tbb", game_tables::PooledTable(5, game_tables::RecordBytes(bosses), 3, pool));
  EXPECT_FALSE(LoadTimeAttackTable(context->timeAttack.get()));
  EXPECT_EQ(context->timeAttack->records, nullptr);
}

TEST(TimeAttackParty, MembersAreCodedSortedAndPackedIntoTheirModesBits) {
  struct Case {
    int32_t value, mode;
    int32_t members[3];
    uint32_t expected;
  } const cases[] = {
      // Characters 2 and 0: codes 3 and 1, ranks 1 and 0: 1 in bits 15-19, 3 in bits 20-24.
      {-1, 1, {2, 0, 4}, (0xFFFFFFFFu & ~(0x3FFu << 15)) | 1u << 15 | 3u << 20},
      // Codes 6, 0 (character 9), 2: ranks 3, 104, 2.
      {0, 0, {5, 9, 1}, 2u | 6u << 5 | 0u << 10},
      {0x1F, 2, {3, 0, 0}, 0x1Fu | 4u << 25},
      {12345, 3, {1, 2, 3}, 12345u},
      {12345, -1, {1, 2, 3}, 12345u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(EncodeTimeAttackParty(c.value, c.mode, c.members)), c.expected) << c.mode;
  const int32_t ranks[][2] = {{0, 104}, {1, 0}, {2, 2}, {3, 1}, {4, 5}, {5, 4}, {6, 3},
                              {7, 100}, {10, 103}, {11, 999}, {-1, 999}};
  for (const auto& r : ranks) EXPECT_EQ(TimeAttackPartyRank(r[0]), r[1]) << r[0];
}

TEST(PadButtonIcons, EveryCodeMapsToItsIcon) {
  const int32_t expected[] = {0, 3, 2, 1, 9, 8, 0, 0, 4, 6, 5, 7, 0};
  for (int32_t code = 0; code <= 12; ++code) EXPECT_EQ(PadButtonIconIndex(code), expected[code]) << code;
  for (int32_t code : {-1, 13, 255, INT32_MIN, INT32_MAX}) EXPECT_EQ(PadButtonIconIndex(code), 0) << code;
}
}  // namespace front_tables_test
