// The game clock and the autosaves, through the save-data service's real slot files, on a fake
// clock; and the loading thread's play time.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_time.h"
#include "game/save_files.h"
#include "game/save_image.h"
#include "libmisc/heap.h"
#include "scene_fixture.h"
#include "support/capture.h"
#include "support/fake_clock.h"

namespace {

int32_t g_leaderMember = -1;  // the fake roster: only this member has a character

class GameTimeTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    scene_ = Start(kStartNewGame, 0);
    ASSERT_NE(scene_, nullptr);
    GetGameTimeState().clock = &clock_;
    scene_->frameStep = 1.0f;
    scene_->sceneState = 0;
    context()->sceneState = 0;
    GetGameArea().memberChrHooks.memberChr = [](GameContext*, int32_t m) -> SceneObject* {
      static char chr;
      return m == g_leaderMember ? reinterpret_cast<SceneObject*>(&chr) : nullptr;
    };
  }
  void TearDown() override {
    g_leaderMember = -1;
    GetGameArea().memberChrHooks = MemberChrHooks{};
    ReleaseSaveRequestBuffers(context());
    SceneFixture::TearDown();
  }
  void Tick(double ms) {
    clock_.AdvanceMs(ms);
    CaptureStdout([&] { GameTimeTick(context(), 1, 1); });
  }
  static bool SlotWritten(int32_t slot) {
    char folder[16];
    SaveSlotFolderName(folder, sizeof folder, slot);
    char path[kSavePathUnits];
    return SaveSlotPath(path, sizeof path, folder, "savedata.dat") && std::filesystem::exists(path);
  }
  // Arms the timed autosave and makes it due now.
  void ArmDueNow() {
    Tick(0.0);
    GetSaveService().nextAutosaveMs = GameTimeNowMs();
  }

  FakeClock clock_{1000000, 0};
  GameScene* scene_ = nullptr;
};

TEST_F(GameTimeTest, TimedAutosaveGoesRoundTheRing) {
  struct Case {
    int32_t ring, slot, next;
  };
  for (const Case& c : {Case{250, 250, 251}, Case{254, 254, 250}}) {
    NextAutosaveSlot() = c.ring;
    ArmDueNow();
    for (int32_t i = 0; i < 40 && !SlotWritten(c.slot); ++i) Tick(100.0);
    EXPECT_TRUE(SlotWritten(c.slot)) << c.slot;
    EXPECT_EQ(NextAutosaveSlot(), c.next);
    EXPECT_EQ(GetFlag(context(), 503), 0);
    EXPECT_EQ(GetFlag(context(), 593), 0);
    EXPECT_EQ(context()->savePending, nullptr);
    // The next one is five minutes away.
    EXPECT_GT(GetSaveService().nextAutosaveMs, GameTimeNowMs() + 290000.0);
  }
}

// An automatic save that cannot be written (its slot's folder is a file here) is told to the
// player by its own label, which stays up, red, for its hold instead of folding as if it worked.
TEST_F(GameTimeTest, AFailedAutosaveKeepsItsLabelUpRed) {
  NextAutosaveSlot() = 250;
  char folder[16], path[kSavePathUnits];
  SaveSlotFolderName(folder, sizeof folder, 250);
  ASSERT_TRUE(SaveSlotPath(path, sizeof path, folder, ""));
  std::string blocked(path);
  while (!blocked.empty() && blocked.back() == '/') blocked.pop_back();
  std::filesystem::create_directories(std::filesystem::path(blocked).parent_path());
  { std::ofstream(blocked) << "not a folder"; }
  ArmDueNow();
  for (int32_t i = 0; i < 40 && scene_->autosaveIndicator.failedTime == 0.0f; ++i) Tick(100.0);
  EXPECT_EQ(scene_->autosaveIndicator.failedTime, kAutosaveFailedFrames);
  EXPECT_FALSE(SlotWritten(250));
}

TEST_F(GameTimeTest, DueAutosaveWaitsForTwoSecondsOfSteadyChecks) {
  ArmDueNow();
  for (int32_t i = 0; i < 20; ++i) Tick(250.0);  // every check restarts the run
  EXPECT_EQ(GetFlag(context(), 593), 0);
  for (int32_t i = 0; i < 20; ++i) Tick(100.0);  // 2,000 ms: not yet above
  EXPECT_EQ(GetFlag(context(), 593), 0);
  Tick(100.0);
  EXPECT_EQ(GetFlag(context(), 593), 1);
  EXPECT_EQ(GetFlag(context(), 503), 1);
}

TEST_F(GameTimeTest, LeaderAlternativeFormCountsForItsBaseMember) {
  g_leaderMember = 12;  // member number 13
  scene_->save.partyOrder.member[0] = 12;
  scene_->frameStep = 30.0f;
  Tick(16.0);
  EXPECT_EQ(scene_->save.playTimes[2], 30.0);
  EXPECT_EQ(GetFlag(context(), 9910), 30);
  EXPECT_EQ(scene_->save.totalPlayTime, 30.0);
  scene_->save.playTimes[2] = 2e9;
  Tick(16.0);
  EXPECT_EQ(GetFlag(context(), 9910), kPlayTimeMax);
}

TEST_F(GameTimeTest, QuickAutosaveNeedsItsCounterAbove450) {
  struct Case {
    float counter;
    bool saves;
  };
  for (const Case& c : {Case{450.0f, false}, Case{451.0f, true}}) {
    context()->saveState->quickAutosaveRequest = 1;
    context()->saveState->quickAutosaveCounter = c.counter;
    Tick(16.0);
    EXPECT_EQ(context()->saveState->quickAutosaveRequest, 0);
    EXPECT_EQ(GetFlag(context(), 593), c.saves ? 1 : 0) << c.counter;
    Tick(16.0);
    EXPECT_EQ(SlotWritten(255), c.saves) << c.counter;
  }
}

// The counter a checkpoint compares is the play since the last quick autosave: 451 ticks of play
// let the next request write slot 255, and a busy scene adds none.
TEST_F(GameTimeTest, QuickAutosaveCounterCountsPlay) {
  ContextSaveState& cs = *context()->saveState;
  cs.quickAutosaveCounter = 0.0f;
  scene_->sceneState = 0x20;
  for (int32_t i = 0; i < 500; ++i) Tick(16.0);
  EXPECT_EQ(cs.quickAutosaveCounter, 0.0f);
  scene_->sceneState = 0;
  for (int32_t i = 0; i < 450; ++i) Tick(16.0);
  cs.quickAutosaveRequest = 1;
  Tick(16.0);
  EXPECT_EQ(GetFlag(context(), 593), 0);  // 450 is not above
  EXPECT_EQ(cs.quickAutosaveRequest, 0);
  Tick(16.0);
  cs.quickAutosaveRequest = 1;
  Tick(16.0);
  EXPECT_EQ(GetFlag(context(), 593), 1);
  EXPECT_LT(cs.quickAutosaveCounter, 2.0f);  // its clock starts again
  Tick(16.0);
  EXPECT_TRUE(SlotWritten(255));
}

TEST_F(GameTimeTest, SlotListsAndTheSecondRange) {
  struct Case {
    int32_t withAutosaves, extended, flag657;
    int32_t count, first, last;
  };
  for (const Case& c : {Case{1, 0, 0, 206, 255, 200}, Case{0, 0, 1, 10, 201, 210}, Case{0, 1, 1, 55, 201, 255},
                        Case{1, 1, 0, 216, 255, 210}}) {
    SetFlag(context(), 657, c.flag657);
    BuildSaveSlotList(context(), c.withAutosaves, c.extended);
    const SaveService& s = GetSaveService();
    EXPECT_EQ(s.slotCount, c.count);
    EXPECT_EQ(s.slotNumbers[0], c.first);
    EXPECT_EQ(s.slotNumbers[s.slotCount - 1], c.last);
  }
  // A manual save in the second range: slots 201-210 and no picture.
  SetFlag(context(), 657, 1);
  SaveImageWrite(scene_, 0);
  CaptureStdout([&] { WriteSaveSlotInfo(context(), context()->savePending, 0, -1); });
  const SaveService& s = GetSaveService();
  EXPECT_EQ(s.slotCount, 10);
  EXPECT_EQ(s.slotNumbers[0], 201);
  EXPECT_EQ(s.slotNumbers[9], 210);
  EXPECT_EQ(s.iconBytes, nullptr);
  EXPECT_EQ(context()->saveState->thumbnail, nullptr);
  EXPECT_EQ(GetFlag(context(), 503), 1);
  GetSaveService().state = 0;
}

TEST_F(GameTimeTest, PlayTimeText) {
  struct Case {
    double time;
    const char* text;
  };
  for (const Case& c : {Case{107999970.0, "Play Time 999:59:59\n"}, Case{0.0, "Play Time   0:00:00\n"},
                        Case{108000.0 + 1800.0 * 2 + 30.0 * 3, "Play Time   1:02:03\n"}}) {
    char out[64];
    FormatPlayTime(out, sizeof out, c.time);
    EXPECT_STREQ(out, c.text);
  }
}

// The loading thread only notes the real time; the main thread's next tick adds it with its own
// step, so nothing of the scene is touched from the loading thread.
TEST_F(GameTimeTest, LoadingThreadTimeIsAddedByTheNextMainTick) {
  scene_->frameStep = 1.0f;
  const double before = scene_->save.totalPlayTime;
  // One second of loading screen, ticked about every 10 ms.
  for (int32_t i = 0; i <= 100; ++i) {
    GameTimeTick(context(), 2, 0);
    clock_.AdvanceMs(10.0);
  }
  EXPECT_EQ(scene_->save.totalPlayTime, before);
  CaptureStdout([&] { GameTimeTick(context(), 1, 1); });
  EXPECT_NEAR(scene_->save.totalPlayTime - before, 31.0, 0.1);
  // Noted once: the following tick adds its own step only.
  CaptureStdout([&] { GameTimeTick(context(), 1, 1); });
  EXPECT_NEAR(scene_->save.totalPlayTime - before, 32.0, 0.1);
  EXPECT_EQ(GetFlag(context(), 503), 0);
}

TEST_F(GameTimeTest, FailedServiceResultIsLogged) {
  static uint8_t buffer[64];
  RequestSaveLoad(buffer, sizeof buffer, 4, 77);  // no such slot
  std::string log;
  clock_.AdvanceMs(16.0);
  log = CaptureStdout([&] { GameTimeTick(context(), 1, 1); });
  EXPECT_NE(log.find("failed with -64"), std::string::npos) << log;
}

TEST_F(GameTimeTest, LoadingThreadRunsWhileTheMainThreadSaves) {
  GetGameTimeState().clock = nullptr;  // the real clock: the fake one is not for threads
  std::atomic<bool> stop{false};
  GameContext* c = context();
  std::thread loading([&] {
    while (!stop.load()) {
      GameTimeTick(c, 2, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  CaptureStdout([&] {
    for (int32_t round = 0; round < 3; ++round) {
      SaveImageWrite(scene_, 0);
      WriteSaveSlotInfo(c, c->savePending, 1, 251);
      while (GetFlag(c, 503) != 0) GameTimeTick(c, 1, 1);
    }
  });
  stop = true;
  loading.join();
  EXPECT_TRUE(SlotWritten(251));
}

}  // namespace
