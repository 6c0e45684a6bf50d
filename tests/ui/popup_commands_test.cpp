#include "ui/popup_commands.h"

#include <gtest/gtest.h>

#include "libmisc/tcmemmgr.h"
#include "support/popup_world.h"
#include "ui/popups/minimap_popups.h"

namespace {

constexpr uint16_t kShowMinipop = 0x8074, kBtlPopup = 0x80A0;

class PopupCommandTest : public testing::Test {
 protected:
  PopupCommandTest() {
    InstallPopupCommands(table_);
    world_.SetLeader(leader_);
  }
  int32_t Run(uint16_t opcode, const char* text0, int32_t int0, const char* text1, int32_t int1) {
    ScriptArg args[kScriptArgCount] = {};
    std::snprintf(args[0].text, sizeof args[0].text, "%s", text0);
    args[0].value.i = int0;
    std::snprintf(args[1].text, sizeof args[1].text, "%s", text1);
    args[1].value.i = int1;
    ScriptRunState run{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run, nullptr, args, nullptr), next);
    EXPECT_EQ(run.cont, 1);
    return done;
  }

  PopupWorld world_;
  FakePopupChr* leader_ = world_.Add();
  ScriptHandler table_[kScriptCommandCount] = {};
};

// A speech popup of 90 frames over the character; a reference that finds none adds nothing.
TEST_F(PopupCommandTest, BtlPopupSpeaksOverTheNamedCharacterOnly) {
  TCMemMgr& pool = GamePool(kPoolBattlePopup);
  EXPECT_EQ(Run(kBtlPopup, "nobody", 0, "Hm?", 0), 1);
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(Run(kBtlPopup, "LEADER", 0, "Over here!", 0), 1);
  ASSERT_EQ(pool.count, 1);
  const auto* p = static_cast<CBattlePopup*>(pool.items[0]);
  EXPECT_EQ(p->owner, leader_->chr());
  EXPECT_EQ(p->kind, 0);
  EXPECT_EQ(p->lifetime, 90);
  EXPECT_STREQ(p->lines[0], "Over here!");
}

TEST_F(PopupCommandTest, ShowMinipopHidesAndShowsEveryPopupOfTheId) {
  MMapPopup* a = MMapPopupAdd(4, Vec4{}, "Inn", 1, 0xFFFFFFFFu, 1);
  MMapPopup* b = MMapPopupAdd(4, Vec4{}, "Inn door", 1, 0xFFFFFFFFu, 1);
  MMapPopup* other = MMapPopupAdd(5, Vec4{}, "Well", 1, 0xFFFFFFFFu, 1);
  ASSERT_TRUE(a && b && other);
  EXPECT_EQ(Run(kShowMinipop, "", 4, "", 0), 1);
  EXPECT_EQ(a->hidden, 1);
  EXPECT_EQ(b->hidden, 1);
  EXPECT_EQ(other->hidden, 0);
  Run(kShowMinipop, "", 4, "", 2);
  EXPECT_EQ(a->hidden, 0);
  EXPECT_EQ(b->hidden, 0);
}

}  // namespace
