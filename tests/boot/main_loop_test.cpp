// The frame loop's rules on small records: ticks per frame, the achievement queue, the autosave
// slot, the frame arenas' group choice and the command-line switch.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <set>
#include <string>

#include "boot/main_loop.h"
#include "boot/root_record.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/save_files.h"
#include "libmisc/heap.h"
#include "platform/platform_interface.h"
#include "support/capture.h"
#include "support/fake_store.h"
#include "support/user_folders.h"

namespace {

struct TickCase {
  double interval;
  int32_t endFrameCount;  // its parity counts
  int32_t mode;
  bool fastForward;
  int32_t refreshDivisor;
  int32_t ticks;
};

TEST(FrameTicks, FollowTheIntervalParityModeAndFastForward) {
  const TickCase cases[] = {
      {1.0, 0, 0, false, 1, 1},   // 60 fps
      {2.0, 0, 0, false, 1, 2},   // 30 fps
      {1.5, 1, 0, false, 1, 2},   // 40 fps, odd end-of-frame count
      {1.5, 2, 0, false, 1, 1},   // 40 fps, even
      {0.5, 0, 0, false, 1, 1},   // 120 fps
      {3.0, 0, 0, false, 1, 1},   // 20 fps
      {1.74, 1, 0, false, 1, 2},  // rounds to g = 3
      {1.76, 0, 0, false, 1, 2},  // rounds to g = 4
      {2.0, 0, 1, false, 1, 1},   // mode 1 halves
      {2.0, 0, 2, false, 1, 1},   // mode 2: 2 / 4 raised to 1
      {2.0, 0, 3, false, 1, 2},   // modes 3 and 4 leave it
      {2.0, 0, 4, false, 1, 2},
      {2.0, 0, 5, false, 1, 1},   // 5 and above divide by 4
      {1.0, 0, 0, true, 2, 8},    // fast forward at a refresh divisor of 2
      {1.0, 0, 0, true, 1, 16},
      {2.0, 0, 0, true, 1, 32},
  };
  for (const TickCase& c : cases) {
    int32_t ticks = FrameTicks(c.interval, c.endFrameCount, c.mode);
    if (c.fastForward) ticks = FastForwardTicks(ticks, c.refreshDivisor);
    EXPECT_EQ(ticks, c.ticks) << "interval " << c.interval << " count " << c.endFrameCount << " mode " << c.mode
                              << " fast " << c.fastForward;
  }
}

struct GameDeleter {
  void operator()(GameContext* game) const {
    game->~GameContext();
    MemFree(game);
  }
};
std::unique_ptr<GameContext, GameDeleter> NewGame() {
  void* block = MemCalloc(1, sizeof(GameContext));
  return std::unique_ptr<GameContext, GameDeleter>(new (block) GameContext{});
}

class AchievementQueue : public testing::Test {
 protected:
  void SetUp() override { ResetPlatformInterface(); }
  void TearDown() override { ResetPlatformInterface(); }
  ScopedUserFolders folders_;
  FakeStore store_;
};

TEST_F(AchievementQueue, UnlocksUpToTheEndMarkAndKeepsWhatItCannotUnlock) {
  auto game = NewGame();
  const int32_t queue[] = {3, 60, 5, -1, 7};
  for (int32_t& a : game->achievements) a = -1;
  for (int32_t i = 0; i < 5; ++i) game->achievements[i] = queue[i];
  WalkAchievementQueue(game.get());
  EXPECT_EQ(store_.callback.unlocked, (std::set<std::string>{AchievementName(3), AchievementName(5)}));
  EXPECT_EQ(game->achievements[0], -1);
  EXPECT_EQ(game->achievements[1], 60);
  EXPECT_EQ(game->achievements[2], -1);
  EXPECT_EQ(game->achievements[4], 7);
  EXPECT_EQ(game->unlocked[3], 1);
  EXPECT_EQ(game->unlocked[5], 1);
  EXPECT_EQ(game->unlocked[7], 0);
}

TEST_F(AchievementQueue, BlockedOrAlreadyUnlockedEntriesStay) {
  auto game = NewGame();
  for (int32_t& a : game->achievements) a = -1;
  game->achievements[0] = 4;
  game->achievements[1] = 9;
  game->unlocked[4] = 1;
  WalkAchievementQueue(game.get());
  EXPECT_EQ(game->achievements[0], 4);
  EXPECT_EQ(game->achievements[1], -1);
  game->achievements[1] = 10;
  game->unlockBlocked = 1;
  WalkAchievementQueue(game.get());
  EXPECT_EQ(game->achievements[1], 10);
  EXPECT_EQ(store_.callback.unlocked, (std::set<std::string>{AchievementName(9)}));
  // The queue takes achievements 0-53 only.
  EXPECT_FALSE(QueueAchievement(game.get(), 54));
  EXPECT_TRUE(QueueAchievement(game.get(), 11));
  EXPECT_EQ(game->achievements[2], 11);
}

TEST_F(AchievementQueue, HandOverWaitsForTheFadeAndTheScene) {
  auto game = NewGame();
  for (int32_t& a : game->achievements) a = -1;
  game->achievements[0] = 24;
  // A kind-6 fade at level 0 holds the queue.
  game->fade.kind = 6;
  game->fade.level = 0.0f;
  WalkAchievementQueue(game.get());
  EXPECT_EQ(game->achievements[0], 24);
  // A scene with a blocking state bit holds it too.
  GameScene* scene = reinterpret_cast<GameScene*>(game.get());  // only compared with null
  game->fade.kind = 0;
  game->scene = scene;
  game->sceneState = 0x400u;
  WalkAchievementQueue(game.get());
  EXPECT_EQ(game->achievements[0], 24);
  game->sceneState = 0;
  WalkAchievementQueue(game.get());
  game->scene = nullptr;
  EXPECT_EQ(game->achievements[0], -1);
  EXPECT_EQ(store_.callback.unlocked, (std::set<std::string>{AchievementName(24)}));
}

TEST(AutosaveSlot, FirstMissingElseOldestAndEqualTimesKeepTheEarlierSlot) {
  AutosaveProbe equal[5];
  for (AutosaveProbe& p : equal) p = {true, 0x0000000100000005ull};
  EXPECT_EQ(ChooseAutosaveSlot(equal), 250);
  AutosaveProbe oldest[5] = {{true, 900}, {true, 700}, {true, 700}, {true, 0x100000000ull}, {true, 800}};
  EXPECT_EQ(ChooseAutosaveSlot(oldest), 251);
  AutosaveProbe missing[5] = {{true, 1}, {true, 2}, {false, 0}, {false, 0}, {true, 0}};
  EXPECT_EQ(ChooseAutosaveSlot(missing), 252);
}

TEST(AutosaveSlot, TheSlotListCountsTheFixedSlotsAndTheNumberedOnes) {
  ScopedUserFolders folders;
  auto game = NewGame();
  PrepareSaveSlots(game.get());
  EXPECT_EQ(SaveSlotCount(), 216);
  EXPECT_EQ(SaveSlotList()[0], 255);
  EXPECT_EQ(SaveSlotList()[5], 254);
  EXPECT_EQ(SaveSlotList()[6], 1);
  EXPECT_EQ(NextAutosaveSlot(), 250);  // no save folder exists
  game->extraSlots = 1;
  PrepareSaveSlots(game.get());
  EXPECT_EQ(SaveSlotCount(), 61);
  EXPECT_EQ(SaveSlotList()[6], 201);
  EXPECT_EQ(SaveSlotList()[60], 255);
}

// A root record with only its frame arenas built, published for FrameAlloc.
class FrameAllocTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = static_cast<RootRecord*>(MemCalloc(1, sizeof(RootRecord)));
    ASSERT_NE(root_, nullptr);
    new (&root_->arenas) FrameArenas();
    FrameArenasInit(&root_->arenas, 4096, 4096);
    PublishRootRecord(root_);
  }
  void TearDown() override {
    PublishRootRecord(nullptr);
    FrameArenasDestroy(&root_->arenas);
    MemFree(root_);
  }
  int32_t GroupOf(void* p) const {
    for (int32_t g = 0; g < kFrameArenaCount; ++g) {
      const VFMalloc& a = root_->arenas.arena[g];
      auto* b = static_cast<uint8_t*>(p);
      if (b >= a.start && b < a.start + a.size) return g;
    }
    return -1;
  }
  void Serial(uint32_t s) { root_->kernel.frame.frameSerial.store(s); }
  RootRecord* root_ = nullptr;
};

TEST_F(FrameAllocTest, ChoosesTheGroupOfThisFrameAFreeOneOrTheNewest) {
  RenderContext* kernel = &root_->kernel;
  Serial(7);
  void* p = FrameAlloc(kernel, 5, 0);
  EXPECT_EQ(GroupOf(p), 3);                         // not per frame
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(GroupOf(FrameAlloc(kernel, 16, 1)), 0);  // the first free group
  EXPECT_EQ(GroupOf(FrameAlloc(kernel, 16, 1)), 0);  // this frame's group again
  Serial(8);
  EXPECT_EQ(GroupOf(FrameAlloc(kernel, 16, 1)), 1);
  Serial(9);
  EXPECT_EQ(GroupOf(FrameAlloc(kernel, 16, 1)), 2);
  Serial(10);  // none free: the most recently used one
  EXPECT_EQ(GroupOf(FrameAlloc(kernel, 16, 1)), 2);
  EXPECT_EQ(root_->arenas.fence[2].load(), 10u);
  // Sizes are rounded up to 16: two 1-byte blocks lie 16 apart.
  auto* a = static_cast<uint8_t*>(FrameAlloc(kernel, 1, 1));
  auto* b = static_cast<uint8_t*>(FrameAlloc(kernel, 1, 1));
  EXPECT_EQ(b - a, 16);
  EXPECT_EQ(FrameAlloc(kernel, 8192, 1), nullptr);  // more than the arena holds
}

TEST(CommandLine, Ps4NeoAnywhereSelectsMode2) {
  const struct {
    const char* line;
    int32_t mode;
  } cases[] = {{"", 1},
               {nullptr, 1},
               {" /PS4NEO", 2},
               {" --headless /PS4NEO --frames 3", 2},
               {" --screenshot shots/PS4NEOx.png", 2},  // inside another argument
               {" /PS4NE", 1},
               {" /ps4neo", 1}};
  for (const auto& c : cases) EXPECT_EQ(PlatformModeFromCommandLine(c.line), c.mode) << (c.line ? c.line : "null");
}

}  // namespace

namespace {

// The formatted text's number query reads game flags 0-19999 only; any other index, negative
// ones too, logs and reads 0.
TEST_F(FrameAllocTest, NumberQueryReadsFlagsInsideTheTableOnly) {
  EXPECT_EQ(NumberQueryHook(5, 1), 0);  // no game context
  auto game = NewGame();
  auto* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  scene->flags[0] = 11;
  scene->flags[19999] = 22;
  game->scene = scene;
  root_->game = game.get();
  EXPECT_EQ(NumberQueryHook(0, 1), 11);
  EXPECT_EQ(NumberQueryHook(19999, 1), 22);
  std::string out;
  out = CaptureStdout([] { EXPECT_EQ(NumberQueryHook(20000, 1), 0); });
  EXPECT_NE(out.find("GetFlag flag_no over"), std::string::npos);
  out = CaptureStdout([] { EXPECT_EQ(NumberQueryHook(-1, 1), 0); });
  EXPECT_NE(out.find("GetFlag flag_no over"), std::string::npos);
  EXPECT_EQ(NumberQueryHook(3, 0), 0);  // no item is owned yet
  EXPECT_EQ(NumberQueryHook(3, 7), 0);  // other kinds
  root_->game = nullptr;
  MemFree(scene);
}

}  // namespace
