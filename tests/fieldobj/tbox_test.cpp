// Treasure chests: what the check action gives and shows, the word kept in the game flag, the
// re-close of a chest that kept part of its contents, set-up from the word, the completion
// achievement and the marker kinds.
#include "fieldobj/tbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/capture.h"
#include "support/gimmick_world.h"

namespace tbox_test {
namespace {

constexpr int32_t kFlag = 6300;

struct Chest {
  gimmickworld::World& g;
  CObjTBox box;
  explicit Chest(gimmickworld::World& world, float distance = 1.0f) : g(world) {
    box.SetPos(0.0f, distance, 0.0f);
    std::strcpy(box.m_placeText1, "TBOX");
  }
  uint32_t Word() { return static_cast<uint32_t>(g.Flag(kFlag)); }
  int32_t Count() { return static_cast<int32_t>((Word() >> kTBoxCountShift) & kTBoxCountMax); }
  // Set up, the first frame (closed), then the check.
  void Setup(int32_t item, int32_t count, int32_t kind = 0, int32_t key = -1) {
    TBoxSetup(&box, item, count, kFlag, kind, key);
    box.Behave();
  }
  void Open() {
    g.Sounds();
    TBoxOpen(&box);
  }
};

TEST(TreasureChest, ScenarioTable) {
  struct Case {
    const char* what;
    int32_t item, count, held, key, keyHeld;
    float distance;
    const char* message;
    int32_t countAfter;
    bool open, examined;
    int32_t bagAfter;
    uint32_t moneyAfter;
    int32_t sound;  // played at the check; 0 none
    bool recloses;
  } const cases[] = {
      {"part fits", 20, 5, 997, -1, 0, 1.0f, "part 20 item20 x5, 20 item20 x2", 3, false, true, 999, 0, 1087, true},
      {"bag full", 20, 5, 999, -1, 0, 1.0f, "full 20 item20 x5", 5, false, true, 999, 0, 1087, true},
      {"money", 663, 3, 0, -1, 0, 1.0f, "money 150", 0, true, true, 0, 150, 1087, false},
      {"one of 1005", 30, 1005, 0, -1, 0, 1.0f, "single 30 item30 x5", 1005, true, true, 1, 0, 1087, false},
      {"full, one of 1005", 30, 1005, 999, -1, 0, 1.0f, "full 30 item30 x5", 1005, false, true, 999, 0, 1087, true},
      {"all of three", 40, 3, 0, -1, 0, 1.0f, "all 40 item40 x3", 0, true, true, 3, 0, 1087, false},
      {"one", 41, 1, 0, -1, 0, 1.0f, "one 41 item41", 0, true, true, 1, 0, 1087, false},
      {"key missing", 20, 5, 0, 12, 0, 1.0f, "locked", 5, false, true, 0, 0, 1086, false},
      {"key held", 20, 5, 0, 12, 1, 1.0f, "all 20 item20 x5", 0, true, true, 5, 0, 1087, false},
      {"sealed", 20, 5, 0, -2, 1, 1.0f, "locked", 5, false, true, 0, 0, 1086, false},
      {"5.0 away", 20, 5, 0, -1, 0, 5.0f, "too far", 5, false, false, 0, 0, 0, false},
      {"4.99 away", 20, 5, 0, -1, 0, 4.99f, "all 20 item20 x5", 0, true, true, 5, 0, 1087, false},
  };
  for (const Case& c : cases) {
    gimmickworld::World g;
    Chest chest(g, c.distance);
    g.Bag(c.item < 660 || c.item > 667 ? c.item : 0) = static_cast<int16_t>(c.held);
    if (c.key >= 0) g.Bag(c.key) = static_cast<int16_t>(c.keyHeld);
    chest.Setup(c.item, c.count, 0, c.key);
    ASSERT_EQ(chest.box.m_state, kTBoxClosed) << c.what;
    chest.Open();
    EXPECT_EQ(g.Message(), c.message) << c.what;
    EXPECT_TRUE(g.TakeMessageBit()) << c.what;
    EXPECT_EQ(chest.Count(), c.countAfter) << c.what;
    EXPECT_EQ((chest.Word() & kTBoxOpenBit) != 0, c.open) << c.what;
    EXPECT_EQ((chest.Word() & kTBoxExaminedBit) != 0, c.examined) << c.what;
    if (c.item < 660 || c.item > 667) { EXPECT_EQ(g.Bag(c.item), c.bagAfter) << c.what; }
    EXPECT_EQ(g.scene()->save.money, c.moneyAfter) << c.what;
    const std::vector<int32_t> sounds = g.Sounds();
    if (c.sound) EXPECT_EQ(sounds, std::vector<int32_t>{c.sound}) << c.what;
    else EXPECT_TRUE(sounds.empty()) << c.what;
    EXPECT_EQ(chest.box.m_closeTimer > 0.0f, c.recloses) << c.what;
    // A refused or too distant check leaves the chest closed; an opening shows "ANI_OPEN" next.
    const bool opening = std::strcmp(c.message, "locked") != 0 && std::strcmp(c.message, "too far") != 0;
    EXPECT_EQ(chest.box.m_state, opening ? kTBoxOpening : kTBoxClosed) << c.what;
  }
}

TEST(TreasureChest, KeptContentsCloseAgainAfterTheMessage) {
  gimmickworld::World g;
  Chest chest(g);
  g.Bag(20) = 997;
  chest.Setup(20, 5);
  chest.Open();
  chest.box.Behave();  // the opening
  EXPECT_EQ(chest.box.m_state, kTBoxOpen);
  // While the message is up the last frame waits.
  for (int32_t i = 0; i < 60; ++i) chest.box.Behave();
  EXPECT_EQ(chest.box.m_state, kTBoxOpen);
  EXPECT_EQ(chest.box.m_closeTimer, 1.0f);
  g.TakeMessageBit();
  chest.box.Behave();
  EXPECT_EQ(chest.box.m_state, kTBoxClosing);
  chest.box.Behave();
  EXPECT_EQ(chest.box.m_state, kTBoxClosed);
  // The rest can be taken now that the bag has room.
  g.Bag(20) = 0;
  chest.Open();
  EXPECT_EQ(g.Message(), "all 20 item20 x3");
  EXPECT_NE(chest.Word() & kTBoxOpenBit, 0u);
  // Without a message up the chest closes 45 frames after the check.
  gimmickworld::World g2;
  Chest second(g2);
  g2.Bag(20) = 999;
  second.Setup(20, 5);
  second.Open();
  g2.TakeMessageBit();
  for (int32_t i = 0; i < 45; ++i) second.box.Behave();
  EXPECT_EQ(second.box.m_state, kTBoxClosing);
}

TEST(TreasureChest, SetupKeepsTheWordOfTheSameItem) {
  gimmickworld::World g;
  {
    Chest chest(g);
    g.Bag(20) = 997;
    chest.Setup(20, 5);
    chest.Open();
  }
  // The area is entered again: the half-emptied chest stays so.
  Chest again(g);
  again.Setup(20, 5);
  EXPECT_EQ(again.Count(), 3);
  EXPECT_EQ(again.box.m_state, kTBoxClosed);
  // A different item in the placement writes a new word.
  Chest other(g);
  other.Setup(21, 7);
  EXPECT_EQ(other.Word() & kTBoxItemMask, 21u);
  EXPECT_EQ(other.Count(), 7);
  // An emptied chest starts open, and a count of 0 or less is stored open.
  g.Bag(21) = 0;
  other.Open();
  Chest emptied(g);
  TBoxSetup(&emptied.box, 21, 7, kFlag, 0, -1);
  EXPECT_EQ(emptied.box.m_state, kTBoxOpenAtSetup);
  emptied.box.Behave();
  EXPECT_EQ(emptied.box.m_state, kTBoxOpen);
  emptied.Open();
  EXPECT_EQ(g.Message(), "empty");
  Chest none(g);
  g.Flag(kFlag) = 0;
  TBoxSetup(&none.box, 22, 0, kFlag, 0, -1);
  EXPECT_EQ(none.box.m_state, kTBoxOpenAtSetup);
}

TEST(TreasureChest, CountsPastTheFieldAreClampedNotSpilled) {
  gimmickworld::World g;
  Chest chest(g);
  const std::string log = CaptureStdout([&] { TBoxSetup(&chest.box, 20, 1500, kFlag, 0, -1); });
  EXPECT_NE(log.find("TBoxSetup"), std::string::npos) << log;
  EXPECT_EQ(chest.Count(), 1023);
  EXPECT_EQ(chest.Word() & (kTBoxOpenBit | kTBoxExaminedBit), 0u) << "the count stays out of the marks";
  EXPECT_EQ(chest.box.m_state, kTBoxNew);
}

TEST(TreasureChest, FlagsOutOfRangeAndOwnWords) {
  gimmickworld::World g;
  Chest chest(g);
  const std::string log = CaptureStdout([&] { TBoxSetup(&chest.box, 20, 5, 20000, 0, -1); });
  EXPECT_NE(log.find("GetFlag flag_no over"), std::string::npos);
  EXPECT_NE(log.find("SetFlag flag_no okashii"), std::string::npos);
  EXPECT_EQ(chest.box.Word(), 0u);
  // A negative flag number keeps the word in the chest.
  Chest own(g);
  TBoxSetup(&own.box, 20, 5, -1, 0, -1);
  EXPECT_EQ(own.box.m_ownWord, (5u << kTBoxCountShift) | 20u | kTBoxInitBit);
}

TEST(TreasureChest, TheLastExaminedChestQueuesTheAchievementOnce) {
  gimmickworld::World g;
  for (int32_t f = 6201; f <= 6536; ++f) g.Flag(f) = static_cast<int32_t>(kTBoxExaminedBit);
  g.Flag(kFlag) = 0;
  EXPECT_EQ(ChestCompletionRate(g.context()), 321 * 1000 / 322);
  // The flags 6367 to 6380 are not counted.
  g.Flag(6370) = 0;
  EXPECT_EQ(ChestCompletionRate(g.context()), 321 * 1000 / 322);
  Chest chest(g);
  chest.Setup(20, 1);
  chest.Open();
  EXPECT_EQ(ChestCompletionRate(g.context()), 1000);
  EXPECT_EQ(g.context()->achievements[0], 2);
  EXPECT_EQ(g.context()->achievements[1], -1);
  chest.box.Behave();
  chest.Open();  // the open chest: message 4, the rate still full
  EXPECT_EQ(g.Message(), "empty");
  EXPECT_EQ(g.context()->achievements[1], -1) << "queued once";
}

TEST(TreasureChest, OpeningStepsAndAfterOpenScript) {
  gimmickworld::World g;
  Chest chest(g);
  std::strcpy(chest.box.m_placeText2, "ev:after_open");
  g.Bag(12) = 1;
  chest.Setup(20, 2, 1, 12);
  chest.Open();
  EXPECT_EQ(g.Sounds(), std::vector<int32_t>{1088}) << "kind 1";
  EXPECT_TRUE(g.Posted("ev:after_open", &chest.box));
  chest.box.Behave();
  EXPECT_EQ(g.Sounds(), std::vector<int32_t>{1090}) << "a keyed chest opens with its sound";
  // Checks during the opening or closing do nothing and show nothing.
  g.ClearMessage();
  for (int32_t state : {kTBoxNew, kTBoxOpenAtSetup, kTBoxOpening, kTBoxClosing}) {
    chest.box.m_state = state;
    TBoxOpen(&chest.box);
    EXPECT_EQ(g.Message(), "") << state;
    EXPECT_EQ(chest.box.m_state, state);
  }
  // A refused chest runs no script.
  Chest locked(g);
  std::strcpy(locked.box.m_placeText2, "ev:locked");
  locked.Setup(21, 2, 0, 13);
  locked.Open();
  EXPECT_FALSE(g.Posted("ev:locked", nullptr));
}

TEST(TreasureChest, KindTwoPlaysTheJingleAndLocksInput) {
  gimmickworld::World g;
  Chest chest(g);
  g.scene()->musicDuck = 0;
  chest.Setup(20, 1, 2);
  chest.Open();
  EXPECT_EQ(g.Sounds(), std::vector<int32_t>{1089});
  EXPECT_EQ(g.scene()->talkWindows[0].inputBlockTimer, 90.0f);
  EXPECT_EQ(g.scene()->musicDuck, 1);
}

}  // namespace
}  // namespace tbox_test
