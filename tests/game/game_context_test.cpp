#include "game/game_context.h"

#include <gtest/gtest.h>

#include <string>

#include "game/game_area_reset.h"
#include "game/save_files.h"
#include "game/save_list.h"
#include "support/user_folders.h"

namespace {

class GameContextTest : public testing::Test {
 protected:
  void TearDown() override { ResetGameArea(); }
};

// The queue takes ids 0..53 once each, in order, until its 64 entries are used.
TEST_F(GameContextTest, TheAchievementQueueTakesKnownIdsOnceUntilFull) {
  GameContext context{};
  for (int32_t& entry : context.achievements) entry = -1;
  struct Case {
    int32_t id;
    bool taken;
  } const cases[] = {{3, true}, {-1, false}, {54, false}, {3, true}, {53, true}, {0, true}};
  for (const Case& c : cases) EXPECT_EQ(QueueAchievement(&context, c.id), c.taken) << c.id;
  EXPECT_EQ(context.achievements[0], 3);
  EXPECT_EQ(context.achievements[1], 53);
  EXPECT_EQ(context.achievements[2], 0);
  EXPECT_EQ(context.achievements[3], -1);
  for (int32_t& entry : context.achievements) entry = 1;  // full of another id
  EXPECT_FALSE(QueueAchievement(&context, 2));
}

TEST_F(GameContextTest, TheFrameJobCounterWrapsAboveItsLimit) {
  FrameJobList list{0x3FFFFFFD, 0};
  RunFrameJobList(&list);
  EXPECT_EQ(list.counter, 0x3FFFFFFE);
  RunFrameJobList(&list);
  EXPECT_EQ(list.counter, 0);
  EXPECT_EQ(list.runs, 2);
}

// Save paths exist only for entries of the slot list, and only when they fit.
TEST_F(GameContextTest, SaveFolderPathsFollowTheSlotListAndFit) {
  ScopedUserFolders folders;
  char path[260];
  EXPECT_FALSE(GetSaveFolderPath(path, sizeof path, 0, "info.txt"));
  EXPECT_STREQ(path, "");
  SaveSlotList()[0] = 255;
  SaveSlotList()[1] = 250;
  SaveSlotCount() = 2;
  ASSERT_TRUE(GetSaveFolderPath(path, sizeof path, 1, "info.txt"));
  EXPECT_NE(std::string(path).find("/data0250/info.txt"), std::string::npos) << path;
  EXPECT_FALSE(GetSaveFolderPath(path, sizeof path, 2, "info.txt"));
  EXPECT_FALSE(GetSaveFolderPath(path, 16, 0, "info.txt"));
  EXPECT_STREQ(path, "");
  EXPECT_FALSE(SaveMenuOpen());
}

}  // namespace
