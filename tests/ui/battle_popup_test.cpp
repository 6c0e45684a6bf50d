#include "ui/popups/battle_popup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "chara/chara_area.h"
#include "libmisc/tcmemmgr.h"
#include "support/capture.h"
#include "support/popup_world.h"
#include "ui/front_end_install.h"

namespace {

TCMemMgr& Pool() { return GamePool(kPoolBattlePopup); }
CBattlePopup* Record(int32_t i) { return static_cast<CBattlePopup*>(Pool().items[i]); }

class BattlePopupTest : public testing::Test {
 protected:
  BattlePopupTest() {
    owner_->At(100.0f, 400.0f);
    world_.SetLeader(leader_);
  }
  PopupWorld world_;
  FakePopupChr* owner_ = world_.Add();
  FakePopupChr* other_ = world_.Add();
  FakePopupChr* leader_ = world_.Add();
};

TEST_F(BattlePopupTest, PoolRefusesTheSixtyFifthAndFreesIt) {
  BattlePopupLayout layout{};
  std::string log = CaptureStdout([&] {
    for (int32_t i = 0; i < 65; ++i) BattlePopupAdd(6, nullptr, "caption", nullptr, nullptr, 90, &layout);
  });
  EXPECT_EQ(Pool().count, 64);
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum 65."), std::string::npos);
  // Removal keeps the order of the others.
  CBattlePopup* second = Record(1);
  CBattlePopup* third = Record(2);
  BattlePopupRemove(Record(0));
  EXPECT_EQ(Record(0), second);
  EXPECT_EQ(Record(1), third);
  EXPECT_EQ(Pool().items[63], nullptr);
}

TEST_F(BattlePopupTest, FadesInHoldsFadesOutAndIsReleasedOnce) {
  BattlePopupAdd(0, owner_->chr(), "Take this!", nullptr, nullptr, 30, nullptr);
  ASSERT_EQ(Pool().count, 1);
  CBattlePopup* p = Record(0);
  struct Row {
    int32_t ticks;  // updates before the check
    float alpha;
    float elapsed;
  };
  // Ten ticks in (elapsed jumps to 1), 29 ticks shown at the owner's step, ten out.
  const Row rows[] = {{1, 0.1f, 0}, {4, 0.5f, 0}, {5, 1.0f, 1}, {29, 1.0f, 30}, {1, 0.9f, 30}, {9, 0.0f, 30}};
  int32_t tick = 0;
  for (const Row& row : rows) {
    for (int32_t i = 0; i < row.ticks; ++i) BattlePopupUpdate(1.0f);
    tick += row.ticks;
    EXPECT_NEAR(p->alpha, row.alpha, 1e-4f) << "tick " << tick;
    EXPECT_FLOAT_EQ(p->elapsed, row.elapsed) << "tick " << tick;
    EXPECT_TRUE(world_.Released().empty()) << "tick " << tick;
  }
  // The first step that finds alpha at 0 queues it; the GPU may hold it for several frames.
  for (int32_t i = 0; i < 5; ++i) BattlePopupUpdate(1.0f);
  ASSERT_EQ(world_.Released().size(), 1u);
  EXPECT_EQ(world_.Released()[0], p);
  EXPECT_EQ(p->dead, 1);
  world_.draws.clear();
  BattlePopupDraw(0);
  EXPECT_TRUE(world_.draws.empty());
}

TEST_F(BattlePopupTest, ReuseOfALiveRecordKeepsItsAlphaAndRestartsTheLifetime) {
  BattlePopupAdd(0, owner_->chr(), "first", nullptr, nullptr, 90, nullptr);
  for (int32_t i = 0; i < 20; ++i) BattlePopupUpdate(1.0f);
  CBattlePopup* p = Record(0);
  EXPECT_GT(p->elapsed, 5.0f);
  BattlePopupAdd(0, owner_->chr(), "second", "two", nullptr, 90, nullptr);
  ASSERT_EQ(Pool().count, 1);
  EXPECT_EQ(Record(0), p);
  EXPECT_STREQ(p->lines[0], "second");
  EXPECT_FLOAT_EQ(p->alpha, 1.0f);
  EXPECT_FLOAT_EQ(p->elapsed, 0.0f);
  EXPECT_FLOAT_EQ(p->height, 137.0f);
  // Already opaque: the next step only marks it shown.
  BattlePopupUpdate(1.0f);
  EXPECT_FLOAT_EQ(p->elapsed, 1.0f);
  // Another kind or owner gets its own record.
  BattlePopupAdd(5, owner_->chr(), "talk", nullptr, nullptr, 90, nullptr);
  BattlePopupAdd(0, other_->chr(), "other", nullptr, nullptr, 90, nullptr);
  BattlePopupAdd(0, nullptr, "nobody", nullptr, nullptr, 90, nullptr);
  EXPECT_EQ(Pool().count, 3);
}

TEST_F(BattlePopupTest, TalkBubbleWithoutLimitStaysUntilTheLeaderLeavesTheRadius) {
  BattlePopupAdd(5, owner_->chr(), "Hello\nsecond line", "", "", -1, nullptr);
  CBattlePopup* p = Record(0);
  EXPECT_STREQ(p->lines[0], "Hello");
  EXPECT_FLOAT_EQ(p->radiusSq, 225.0f);
  EXPECT_FLOAT_EQ(p->height, 92.0f);  // empty second and third lines add nothing
  leader_->At(owner_->Pos().x + 14.0f, owner_->Pos().y);  // 196 < 225
  for (int32_t i = 0; i < 300; ++i) BattlePopupUpdate(1.0f);
  EXPECT_FLOAT_EQ(p->alpha, 1.0f);
  EXPECT_EQ(p->lifetime, -1);
  leader_->At(owner_->Pos().x + 15.0f, owner_->Pos().y);  // 225: outside
  BattlePopupUpdate(1.0f);
  EXPECT_EQ(p->lifetime, 0);
  for (int32_t i = 0; i < 11; ++i) BattlePopupUpdate(1.0f);
  EXPECT_EQ(world_.Released().size(), 1u);
}

TEST_F(BattlePopupTest, FinishWithANullOwnerEndsThatKindForEveryOwner) {
  BattlePopupAdd(0, owner_->chr(), "a", nullptr, nullptr, 500, nullptr);
  BattlePopupAdd(0, other_->chr(), "b", nullptr, nullptr, 500, nullptr);
  BattlePopupAdd(5, owner_->chr(), "c", nullptr, nullptr, 500, nullptr);
  BattlePopupFinish(0, nullptr);
  EXPECT_FLOAT_EQ(Record(0)->elapsed, 500.0f);
  EXPECT_FLOAT_EQ(Record(1)->elapsed, 500.0f);
  EXPECT_FLOAT_EQ(Record(2)->elapsed, 0.0f);
  BattlePopupFinish(5, other_->chr());
  EXPECT_FLOAT_EQ(Record(2)->elapsed, 0.0f);
  BattlePopupFinish(5, owner_->chr());
  EXPECT_FLOAT_EQ(Record(2)->elapsed, 500.0f);
}

TEST_F(BattlePopupTest, ADyingCharacterEndsItsRemarksThroughTheCharacterHook) {
  InstallFrontEndPopups();
  BattlePopupAdd(0, owner_->chr(), "a", nullptr, nullptr, 500, nullptr);
  BattlePopupAdd(0, other_->chr(), "b", nullptr, nullptr, 500, nullptr);
  GetCharaArea().statusHooks.battlePopupFinish(owner_->chr());
  EXPECT_FLOAT_EQ(Record(0)->elapsed, 500.0f);
  EXPECT_FLOAT_EQ(Record(1)->elapsed, 0.0f);
  GetCharaArea().statusHooks.battlePopupFinish = nullptr;
}

TEST_F(BattlePopupTest, OwnerDestructionQueuesItsRecordsOnceAndTheyAreNeitherSteppedNorDrawn) {
  BattlePopupAdd(0, owner_->chr(), "a", nullptr, nullptr, 90, nullptr);
  BattlePopupAdd(5, owner_->chr(), "b", nullptr, nullptr, 90, nullptr);
  BattlePopupAdd(0, other_->chr(), "c", nullptr, nullptr, 90, nullptr);
  for (int32_t i = 0; i < 3; ++i) BattlePopupUpdate(1.0f);
  BattlePopupOwnerGone(owner_->chr());
  ASSERT_EQ(world_.Released().size(), 2u);
  for (void* r : world_.Released()) {
    auto* p = static_cast<CBattlePopup*>(r);
    EXPECT_EQ(p->dead, 1);
    EXPECT_EQ(p->owner, nullptr);
    EXPECT_FLOAT_EQ(p->alpha, 0.0f);
  }
  for (int32_t i = 0; i < 30; ++i) BattlePopupUpdate(1.0f);
  BattlePopupOwnerGone(owner_->chr());
  BattlePopupEndAll();
  EXPECT_EQ(world_.Released().size(), 3u);
  std::vector<void*> unique = world_.Released();
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
}

TEST_F(BattlePopupTest, DrawsSpeechBubblesTalkBubblesAndCaptions) {
  owner_->Name("Mauvin");
  owner_->Head(300.0f, 500.0f, 0.0f);
  BattlePopupAdd(0, owner_->chr(), "Watch out", nullptr, nullptr, 90, nullptr);
  other_->At(900.0f, 40.0f);  // the box would cross y 64: it hangs below
  BattlePopupAdd(5, other_->chr(), "Hi", nullptr, nullptr, 90, nullptr);
  BattlePopupLayout layout{};
  layout.x = 50;
  layout.y = 60;
  layout.size = 24;
  layout.scale = 1.0f;
  layout.colour = 0x00FF00;
  layout.plateTexture = 7;
  BattlePopupAdd(6, nullptr, "Wave 2", nullptr, nullptr, 90, &layout);
  leader_->At(900.0f, 40.0f);
  for (int32_t i = 0; i < 10; ++i) BattlePopupUpdate(1.0f);
  BattlePopupDraw(10);
  const std::vector<std::string> expected = {
      "bubble 204 388 192 112 a1.00 s0",  // head (300, 500) raised by 0.4
      "text 228 402 'Mauvin' 36 x2.00 FF878743 a1.00",
      "text 236 420 'Watch out' 36 x2.25 FF878787 a1.00",
      "bubble 804 40 192 112 a1.00 s5 up",
      "text 836 72 'Hi' 28 x1.75 FF878787 a1.00",
      "plate 7 a1.00",
      "text 50 60 'Wave 2' 24 x1.00 FF00FF00 a1.00",
  };
  EXPECT_EQ(world_.draws, expected);
}

TEST(CutAtLineBreakTest, EndsAtTheFirstBreakWalkingUtf8) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"ab\ncd", "ab"}, {"ab\\ncd", "ab"}, {"a\rb", "a"}, {"\xC3\xA9\\n", "\xC3\xA9"}, {"plain", "plain"},
               {"\xE3\x81", "\xE3\x81"}};
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    CutAtLineBreak(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
  char stray[] = "\x80x\ny";
  EXPECT_NE(CaptureStdout([&] { CutAtLineBreak(stray); }).find("this code isn't UTF 1st byte code."), std::string::npos);
  EXPECT_STREQ(stray, "\x80x");
}

}  // namespace
