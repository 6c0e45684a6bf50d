#include "fishing/fishing_result.h"

#include <array>
#include <cstring>

#include "fishing/fishing_bout_screens.h"
#include "libmisc/le_bytes.h"
#include "present_fixture.h"

namespace {

class ResultTest : public PresentFixture {
 protected:
  ResultTest() {
    FishingBoutView& b = system->boutView;
    b.fish.id = 12;
    b.fish.group = 1;
    b.fish.texts[1] = "Pike";
    b.fish.value1 = 2;
    b.fishSize = 345;
    b.sizeClass = 0;
    b.fishRecord = &system->saved.fishRecords[12];
    b.spotState = &system->saved.spotStates[3];
    b.hitSlot = 5;
    b.charaKind = 3;
    canvas.Size(9, 256, 128);
    canvas.Size(kSheet, 1024, 256);  // the result cells are texels of the whole sheet
  }
  CFishingGUIResult* Board() { return static_cast<CFishingGUIResult*>(system->screens[5]); }
  void Create() {
    Quiet([&] { FishingResultCreate(system.get()); });
  }
  // Updates until the board reaches a step (at most `limit` updates); the updates taken.
  int32_t RunTo(int32_t step, int32_t sub = -1, int32_t limit = 400) {
    for (int32_t i = 0; i < limit; ++i) {
      if (Board()->step == step && (sub < 0 || Board()->subStep == sub)) return i;
      Tick();
    }
    ADD_FAILURE() << "step " << step << " not reached; at " << Board()->step << "/" << Board()->subStep;
    return limit;
  }
  void Press() {
    Fakes().pressed = true;
    Tick();
    Fakes().pressed = false;
  }
  std::string SizeLine() {
    canvas.ops.clear();
    Board()->Draw(1.0f);
    for (const auto& op : canvas.Of('t'))
      if (op.size == 80.0f) return op.text;
    return "?";
  }
  void Reward(int32_t e, int32_t item, int32_t count) {
    system->boutView.fish.rewards[e].item = item;
    system->boutView.fish.rewards[e].count = count;
  }
  // Hazu rows: key, flag, item, multiplier, weight.
  void Rows(const std::vector<std::array<uint32_t, 5>>& rows) {
    hazu_.assign(rows.size() * kFishHazuRecordSize, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      uint8_t* r = hazu_.data() + i * kFishHazuRecordSize;
      WriteLeU32(r, rows[i][0]);
      WriteLeU32(r + 4, rows[i][1]);
      WriteLeU16(r + 8, static_cast<uint16_t>(rows[i][2]));
      WriteLeU16(r + 10, static_cast<uint16_t>(rows[i][3]));
      WriteLeU16(r + 12, static_cast<uint16_t>(rows[i][4]));
    }
    system->hazuTable.records = hazu_.data();
    system->hazuTable.count = static_cast<int32_t>(rows.size());
  }
  std::vector<uint8_t> hazu_;
};

TEST_F(ResultTest, TheSizeCountsUpOverThirtyUpdatesAndConfirmSkips) {
  Create();
  ASSERT_NE(Board(), nullptr);
  EXPECT_EQ(Board()->side, 1);
  ASSERT_NE(system->screens[3], nullptr);
  EXPECT_EQ(static_cast<CFishingGUIHelp*>(system->screens[3])->resultMode, 1);
  EXPECT_FLOAT_EQ(Board()->defaultRate, 0.1f);
  RunTo(2, 2);
  EXPECT_NEAR(RunTo(2, 3), 30, 1);
  EXPECT_EQ(SizeLine(), "  34.5 cm");
  int32_t ticks = 0;
  for (int32_t s : Fakes().sounds) ticks += s == 1797;
  EXPECT_NEAR(ticks, 30, 1);

  FishingScreensRelease(system.get());
  Create();
  RunTo(2, 2);
  Press();
  EXPECT_EQ(Board()->subStep, 3);
  EXPECT_EQ(SizeLine(), "  34.5 cm");
  Press();
  EXPECT_EQ(Board()->step, 3);
}

TEST_F(ResultTest, BadgesAndTheCaughtFishRecord) {
  struct Case {
    int32_t caughtBefore, record, size, sizeClass;
    int32_t badge, storedSize, holder;
  } const cases[] = {
      {0, 0, 345, 2, 3, 345, 3},        // a first catch shows its size class, never the record
      {0, 0, 345, 1, 2, 345, 3},
      {4, 100, 345, 0, 1, 345, 3},      // a new record of a known fish
      {4, 900, 345, 1, 2, 900, 0},      // no record: the size class
      {4, 900, 345, 0, 0, 900, 0},
      {4, 100, 70000, 0, 1, 65535, 3},  // sizes stop at 65535
      {4, 0, -3, 0, 1, 0, 3},           // and at 0
  };
  for (const Case& c : cases) {
    FishRecord& record = system->saved.fishRecords[12];
    record = FishRecord{};
    record.catchCount = c.caughtBefore;
    record.sizeRecord = c.record;
    system->boutView.fish.catchCount = c.caughtBefore;
    system->boutView.fishSize = c.size;
    system->boutView.sizeClass = c.sizeClass;
    Create();
    RunTo(2, 2);
    Press();
    EXPECT_EQ(Board()->badge, c.badge) << c.caughtBefore << " " << c.record << " " << c.size;
    EXPECT_EQ(record.sizeRecord, c.storedSize) << c.size;
    EXPECT_EQ(record.recordHolder, c.holder) << c.size;
    EXPECT_EQ(record.catchCount, c.caughtBefore + 1);
    EXPECT_EQ(system->saved.spotStates[3].slotCaught[5], 1);
    FishingScreensRelease(system.get());
  }
  system->saved.fishRecords[12].catchCount = kFishCountMax;
  Create();
  RunTo(2, 3);
  EXPECT_EQ(system->saved.fishRecords[12].catchCount, kFishCountMax);
}

TEST_F(ResultTest, RewardsAreGivenThenAnnouncedInOrderTwoThreeZero) {
  system->boutView.sizeClass = 2;
  Reward(0, 100, 5);  // a fish's first reward is always one
  Reward(1, 101, 1);
  Reward(2, 102, 3);
  Reward(3, 103, 1);
  Create();
  RunTo(2, 3);
  Press();
  EXPECT_EQ(Board()->step, 3);
  Tick();
  EXPECT_EQ(Fakes().items, (std::vector<int32_t>{100, 101, 102, 102, 102, 103}));
  const FishRecord& record = system->saved.fishRecords[12];
  for (int32_t e = 0; e < 4; ++e) EXPECT_EQ(record.rewardGiven[e], 1) << e;
  Fakes().busy = true;
  Tick(3);
  EXPECT_EQ(Fakes().said, (std::vector<std::string>{"Got 2 Pearl x3"}));
  // A finished page goes on to the next announcement in the same update.
  Fakes().busy = false;
  Tick();
  EXPECT_EQ(Fakes().said.size(), 2u);
  Tick();
  EXPECT_EQ(Fakes().said, (std::vector<std::string>{"Got 2 Pearl x3", "Got 3 Shell x1", "Prize 0 Shell x1"}));
  EXPECT_EQ(Board()->step, 4);
  Tick();
  EXPECT_EQ(Board()->step, 5);
  int32_t openings = 0;
  for (int32_t s : Fakes().sounds) openings += s == 1096;
  EXPECT_EQ(openings, 1);
}

TEST_F(ResultTest, SizeClassesGateTheLaterRewardsOfAFish) {
  struct Case {
    int32_t group, sizeClass;
    std::vector<int32_t> items;
  } const cases[] = {
      {1, 0, {100, 101}},
      {1, 1, {100, 101, 102}},
      {2, 0, {100, 100, 101, 102, 103}},
      {3, 2, {100, 100}},  // only the first entry of another group
  };
  for (const Case& c : cases) {
    Fakes().items.clear();
    system->boutView.fish.group = c.group;
    system->boutView.sizeClass = c.sizeClass;
    Reward(0, 100, 2);
    Reward(1, 101, 1);
    Reward(2, 102, 1);
    Reward(3, 103, 1);
    Create();
    RunTo(2, 3);
    Press();
    Tick();
    EXPECT_EQ(Fakes().items, c.items) << c.group << " " << c.sizeClass;
    FishingScreensRelease(system.get());
  }
}

TEST_F(ResultTest, ARewardGroupGivesItsPickTimesTheMultiplier) {
  Rows({{0x7F01, 0, 200, 3, 10}, {0x7F01, 77, 201, 1, 10}, {0x7F02, 88, 202, 1, 10}});
  system->boutSeed = 4;
  system->boutView.sizeClass = 2;
  Reward(2, 0x7F01, 2);
  Reward(3, 0x7F02, 1);  // every row gated: nothing
  Create();
  RunTo(2, 3);
  Press();
  RunTo(5);
  EXPECT_EQ(Fakes().items, (std::vector<int32_t>(6, 200)));
  EXPECT_EQ(Fakes().said, (std::vector<std::string>{"Got 0 Shell x6"}));
  EXPECT_EQ(system->saved.fishRecords[12].rewardGiven[3], 0);
}

TEST_F(ResultTest, AHugeGroupMultiplierIsCappedAtOneCount) {
  Rows({{0x7F01, 0, 200, 65535, 1}});
  system->boutView.fish.group = 2;
  Reward(0, 0x7F01, 65535);
  Create();
  RunTo(2, 3);
  Press();
  Tick();
  EXPECT_EQ(Fakes().items.size(), 65535u);
}

TEST_F(ResultTest, PickRewardGroupIsFixedBySeedAndGatedByFlags) {
  Rows({{0x7F01, 0, 200, 1, 10}, {0x7F01, 0, 201, 2, 30}, {0x7F05, 0, 209, 1, 5}, {0x7F01, 77, 202, 4, 60},
        {0x7F03, 88, 203, 1, 10}, {0x7F04, 0, 204, 9, 0}});
  struct Case {
    uint32_t seed;
    bool flag77;
    int32_t key, item, count;
  } const cases[] = {
      {9, false, 0x7F01, 200, 1},   {10, false, 0x7F01, 201, 2}, {39, false, 0x7F01, 201, 2},
      {40, false, 0x7F01, 200, 1},  {45, true, 0x7F01, 202, 4},  {0, false, 0x7F03, -1, 0},
      {12, false, 0x7F04, 204, 9},  // weights of 0: the roll is taken mod 1
      {3, false, 0x7F06, -1, 0},
  };
  for (const Case& c : cases) {
    system->boutSeed = c.seed;
    Fakes().flags.clear();
    if (c.flag77) Fakes().flags.insert(77);
    for (int32_t again = 0; again < 2; ++again) {
      int32_t item = 0;
      EXPECT_EQ(FishingPickRewardGroup(system.get(), &item, c.key), c.count) << c.seed << " " << c.key;
      EXPECT_EQ(item, c.item) << c.seed << " " << c.key;
    }
  }
}

TEST_F(ResultTest, WithoutASceneOnlyTheReceivedFlagsAreSet) {
  Fakes().scene = false;
  Reward(0, 100, 1);
  Create();
  RunTo(2, 3);
  Press();
  RunTo(5);
  EXPECT_TRUE(Fakes().items.empty());
  EXPECT_EQ(system->saved.fishRecords[12].rewardGiven[0], 1);
}

TEST_F(ResultTest, WithoutTheFishRecordOrSpotStateTheBoardStillRuns) {
  system->boutView.fishRecord = nullptr;
  system->boutView.spotState = nullptr;
  system->boutView.sizeClass = 1;
  Reward(0, 100, 1);
  Create();
  RunTo(2, 3);
  EXPECT_EQ(Board()->badge, 2);
  Press();
  RunTo(5);
  EXPECT_EQ(Fakes().items, (std::vector<int32_t>{100}));
  for (const FishSpotState& s : system->saved.spotStates)
    for (uint8_t caught : s.slotCaught) EXPECT_EQ(caught, 0);
  EXPECT_EQ(system->saved.fishRecords[12].catchCount, 0);
}

TEST_F(ResultTest, AHiddenBoardIsDoneAndItsReleaseTakesTheNestedBanner) {
  Create();
  Tick(3);
  int32_t banners = 0;
  for (CFishingGUIBase* s : system->guiSlots[1]) banners += s && s->parent == Board();
  EXPECT_EQ(banners, 1);
  Quiet([&] { Board()->Close(true, 0.0f); });
  Tick();
  // Released by the slot table together with its banner.
  EXPECT_EQ(Board(), nullptr);
  for (CFishingGUIBase* s : system->guiSlots[1]) EXPECT_EQ(s, nullptr);
}

TEST_F(ResultTest, FullRowsRefuseTheBoardOrItsBannerWithoutDanglingScreens) {
  // Row 0 full: neither the board nor its help bar is kept, and the slot table runs on.
  Quiet([&] {
    for (CFishingGUIBase*& slot : system->guiSlots[0]) slot = new CFishingGUIBase();
  });
  Create();
  EXPECT_EQ(Board(), nullptr);
  EXPECT_EQ(system->screens[3], nullptr);
  Tick(3);
  DrawText();
  FishingScreensRelease(system.get());
  // Row 1 full: the board runs to its end without its place banner.
  Quiet([&] {
    for (CFishingGUIBase*& slot : system->guiSlots[1]) slot = new CFishingGUIBase();
  });
  Create();
  ASSERT_NE(Board(), nullptr);
  for (CFishingGUIBase* s : system->guiSlots[1]) EXPECT_NE(s->parent, Board());
  RunTo(2, 3);
  Press();
  RunTo(5);
  DrawText();
  EXPECT_EQ(system->saved.fishRecords[12].catchCount, 1);
}

TEST_F(ResultTest, ARefusedPictureNameLoadsNothing) {
  system->boutView.fish.texts[3] = "../../save/slot0";
  std::string log;
  log = CaptureStdout([&] { FishingResultCreate(system.get()); });
  EXPECT_NE(log.find("fish picture name refused"), std::string::npos);
  EXPECT_EQ(Board()->pictureTexture, -1);
}

TEST_F(ResultTest, LastStepDrawList) {
  system->boutView.sizeClass = 2;
  Reward(2, 102, 1);
  Create();
  Board()->pictureTexture = 9;
  RunTo(2, 3);
  Press();
  RunTo(5);
  Tick(10);
  canvas.ops.clear();
  Board()->Draw(1.0f);
  Board()->pictureTexture = -1;
  EXPECT_TRUE(MatchesGolden(Golden("result_last_step"), canvas.Text()));
}

}  // namespace
