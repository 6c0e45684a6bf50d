// The game-progress commands run directly on a started scene: game over, the title request,
// achievements, the diary's stamps and character bits, the timer, the earlier titles' save
// folders and the gallery replay, with recording fakes for the notes' tables and the gallery.
#include "game/progress_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_requests.h"
#include "scene_fixture.h"
#include "support/capture.h"
#include "support/script_command_args.h"
#include "support/temp_dir.h"
#include "table/text_tables.h"

namespace progress_commands_test {
namespace {

using script_args::Arg;

constexpr uint16_t kGameOver = 0x80B3, kReturnTitle = 0x80BC, kCheckSaveData = 0x8224, kGetTrophy = 0x811C,
                   kGetTrophyDirect = 0x817F, kSetDiaryFlag = 0x80F1, kSetDiaryCharaFlag = 0x8164,
                   kGetDiaryCharaFlag = 0x817B, kGetNumKilledEnemy = 0x8167, kTimer = 0x8114,
                   kGalleryEvStart = 0x8182, kGalleryEvEnd = 0x8183;

struct Fakes {
  PersonEntry people[3] = {};
  std::vector<int32_t> galleryAsked;
  int32_t galleryNext = -1;  // -1: none
};
Fakes* g_fakes = nullptr;  // the recording hooks' world, set by the fixture

class ProgressCommandTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    scene_ = Start(kStartNewGame, 0);
    ASSERT_NE(scene_, nullptr);
    SetSceneRequestContext(context());
    InstallProgressCommands(table_);
    g_fakes = &fakes_;
    // A character whose later forms are entries 1 and 2 (numbers 0, 1, 2; keys 10, 11, 12).
    for (int32_t i = 0; i < 3; ++i) {
      fakes_.people[i].number = i;
      fakes_.people[i].id = 10 + i;
      fakes_.people[i].linked = i < 2 ? &fakes_.people[i + 1] : nullptr;
    }
    ProgressCommandHooks& h = GetProgressCommandHooks();
    h.characterTable = [](int32_t* count) -> const PersonEntry* {
      *count = 3;
      return g_fakes->people;
    };
    h.galleryNextEntry = [](int32_t entry, int32_t* next) {
      g_fakes->galleryAsked.push_back(entry);
      *next = g_fakes->galleryNext;
      return g_fakes->galleryNext >= 0;
    };
    h.movieIdle = [] { return true; };
  }
  void TearDown() override {
    SetSceneRequestContext(nullptr);
    g_fakes = nullptr;
    SceneFixture::TearDown();
  }

  // Runs the command once on a fresh statement; the done flag.
  int32_t Run(uint16_t opcode, const std::vector<Arg>& given = {}) {
    run_ = ScriptRunState{};
    return Again(opcode, given);
  }
  // Runs it again as the same statement a frame later.
  int32_t Again(uint16_t opcode, const std::vector<Arg>& given = {}) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, nullptr, &run_, nullptr, args, nullptr), next);
    if (!done) run_.timer += 1.0f;
    return done;
  }
  std::vector<int32_t> Queue() {
    std::vector<int32_t> ids;
    for (int32_t id : context()->achievements)
      if (id != -1) ids.push_back(id);
    return ids;
  }

  ScriptHandler table_[kScriptCommandCount] = {};
  ScriptRunState run_{};
  GameScene* scene_ = nullptr;
  Fakes fakes_;
};

TEST_F(ProgressCommandTest, GameOverStartsTheSequenceAndWaitsForItsEnd) {
  EXPECT_EQ(Run(kGameOver), 0);
  EXPECT_EQ(scene_->gameOverStage, 3);
  EXPECT_EQ(run_.cont, 0);
  // A sequence already further on is not set back.
  scene_->gameOverStage = 5;
  EXPECT_EQ(Again(kGameOver), 0);
  EXPECT_EQ(scene_->gameOverStage, 5);
  scene_->gameOverStage = 8;
  EXPECT_EQ(Again(kGameOver), 1);
  EXPECT_EQ(scene_->gameOverStage, 8);

  EXPECT_EQ(Run(kReturnTitle), 1);
  EXPECT_EQ(scene_->returnToTitle, 1);
}

TEST_F(ProgressCommandTest, GetTrophyQueuesOnceAndNeverWhatIsUnlocked) {
  for (int32_t& id : context()->achievements) id = -1;
  context()->unlocked[7] = 1;
  for (int32_t n : {3, 3, 7, 54, -1, 20}) EXPECT_EQ(Run(kGetTrophy, {n}), 1);
  EXPECT_EQ(Queue(), (std::vector<int32_t>{3, 20}));
  // A full queue drops the id.
  for (int32_t i = 0; i < kAchievementQueueSize; ++i) context()->achievements[i] = i < 40 ? i : 40;
  Run(kGetTrophy, {45});
  EXPECT_EQ(std::count(std::begin(context()->achievements), std::end(context()->achievements), 45), 0);
}

TEST_F(ProgressCommandTest, GetTrophyDirectUnlocksOnlyTheKnownAchievements) {
  uint8_t before[kAchievementsKnown];
  std::memcpy(before, context()->unlocked, sizeof before);
  // Numbers outside 0-53 (compared as unsigned) touch nothing, whatever lies beside the bytes.
  for (int32_t n : {54, -1, 1000000}) EXPECT_EQ(Run(kGetTrophyDirect, {n}), 1);
  EXPECT_EQ(std::memcmp(before, context()->unlocked, sizeof before), 0);
  CaptureStdout([&] { Run(kGetTrophyDirect, {53}); });
  EXPECT_EQ(context()->unlocked[53], 1);
}

TEST_F(ProgressCommandTest, SetDiaryFlagStampsTheSceneClock) {
  const struct {
    double clock;
    int32_t set;
    int32_t stamp;
  } cases[] = {{0.0, 1, 1},         {0.4, 1, 1},         {1234.4, 1, 1234},        {1234.5, 1, 1235},
               {107999969.0, 1, 107999969}, {2.0e9, 1, 107999970}, {-50.0, 1, 1}, {500.0, 0, 0}};
  for (const auto& c : cases) {
    scene_->gameClock = c.clock;
    context()->gameFlags[9000] = 77;
    EXPECT_EQ(Run(kSetDiaryFlag, {9000, c.set}), 1);
    EXPECT_EQ(context()->gameFlags[9000], c.stamp) << c.clock;
  }
  const std::string log = CaptureStdout([&] { Run(kSetDiaryFlag, {20000, 1}); });
  EXPECT_NE(log.find("CSOC_GetFlag flagno over"), std::string::npos);
}

TEST_F(ProgressCommandTest, DiaryCharacterBitsFollowTheCurrentForm) {
  int32_t* flags = context()->gameFlags;
  // Bits 1-5 go to the last form (number 2): bit 8 * 2 + 3 = 19 of flag 9580.
  Run(kSetDiaryCharaFlag, {10, 3, 1});
  EXPECT_EQ(flags[9580], 1 << 19);
  // Other bits stay with the entry named: 8 * 0 + 6 and 8 * 1 + 0.
  Run(kSetDiaryCharaFlag, {10, 6, 1});
  Run(kSetDiaryCharaFlag, {11, 0, 1});
  EXPECT_EQ(flags[9580], (1 << 19) | (1 << 6) | (1 << 8));
  Run(kSetDiaryCharaFlag, {10, 6, 0});
  EXPECT_EQ(flags[9580], (1 << 19) | (1 << 8));
  // A bit past the range changes nothing; an unknown key neither.
  const std::vector<int32_t> before(flags + 9580, flags + 9596);
  Run(kSetDiaryCharaFlag, {12, 500, 1});
  Run(kSetDiaryCharaFlag, {99, 1, 1});
  EXPECT_EQ(std::vector<int32_t>(flags + 9580, flags + 9596), before);
  flags[9595] = -1;  // bit 511 and its neighbours set

  const struct {
    int32_t key, bit, want;
  } reads[] = {{12, 3, 1}, {11, 3, 1}, {10, 6, 0}, {11, 0, 1}, {12, 495, 1},  // 8 * 2 + 495 = 511
               {12, 496, 0}, {10, -1, 0}, {12, -17, 0}, {99, 3, 0}};
  for (const auto& r : reads) {
    flags[700] = 55;
    EXPECT_EQ(Run(kGetDiaryCharaFlag, {r.key, r.bit, 700}), 1);
    EXPECT_EQ(flags[700], r.want) << r.key << " " << r.bit;
  }
  const std::string log = CaptureStdout([&] { Run(kGetDiaryCharaFlag, {12, 3, 20000}); });
  EXPECT_NE(log.find("SetFlag flag_no okashii"), std::string::npos);
}

TEST_F(ProgressCommandTest, CountersAndTheTimer) {
  context()->gameFlags[638] = 321;
  Run(kGetNumKilledEnemy, {800});
  EXPECT_EQ(context()->gameFlags[800], 321);
  const std::string log = CaptureStdout([&] { Run(kGetNumKilledEnemy, {-1}); });
  EXPECT_NE(log.find("SetFlag flag_no okashii"), std::string::npos);

  EXPECT_EQ(Run(kTimer, {5, "ev:timeup"}), 1);
  EXPECT_EQ(scene_->battleMode, 2);
  EXPECT_EQ(context()->gameFlags[557], 150);
  EXPECT_STREQ(scene_->timedEventLabel, "ev:timeup");
  // A caption longer than 63 characters is cut.
  Run(kTimer, {1, std::string(100, 'x').c_str()});
  EXPECT_EQ(std::strlen(scene_->timedEventLabel), 63u);
  scene_->bossTimer = 12.0;
  Run(kTimer, {0, "ignored"});
  EXPECT_EQ(scene_->battleMode, 0);
  EXPECT_EQ(context()->gameFlags[557], 0);
  EXPECT_EQ(scene_->bossTimer, 0.0);
  EXPECT_STREQ(scene_->timedEventLabel, "");
}

// The earlier titles' folders under the saved games, and the store's folder beside the game's.
TEST_F(ProgressCommandTest, CheckSaveDataLooksForTheEarlierTitlesFolders) {
  const std::string saves = folders_.DataHome() + "/velmarch/saves/Tavrek";
  TempDir install("install");
  install.MakeFolder("game");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(install.Join("game").c_str()), 0);
  const auto check = [&](int32_t title) {
    context()->gameFlags[900] = 55;
    if (Run(kCheckSaveData, {title, 900})) return std::string("now ") + std::to_string(context()->gameFlags[900]);
    EXPECT_EQ(context()->gameFlags[900], 55);  // nothing stored before the next frame
    EXPECT_EQ(Again(kCheckSaveData, {title, 900}), 1);
    return std::string("next ") + std::to_string(context()->gameFlags[900]);
  };
  EXPECT_EQ(check(1), "now 0");
  EXPECT_EQ(check(2), "now 0");
  std::filesystem::create_directories(saves + "/Zu Quorin");
  EXPECT_EQ(check(1), "next 1");
  EXPECT_EQ(check(2), "now 0");
  std::filesystem::create_directories(saves + "/Zu8");
  EXPECT_EQ(check(2), "next 1");
  EXPECT_EQ(check(3), "now 0");
  EXPECT_EQ(check(0), "now 0");
  // Title 2 also beside the game's folder (a file there does not count).
  std::filesystem::remove(saves + "/Zu8");
  install.Write("Zu Ferelith Orsa/savedata/steamsave", std::string("x"));
  EXPECT_EQ(check(2), "now 0");
  TempDir other("install2");
  other.MakeFolder("game");
  other.MakeFolder("Zu Ferelith Orsa/savedata/steamsave");
  ASSERT_EQ(chdir(other.Join("game").c_str()), 0);
  EXPECT_EQ(check(2), "next 1");
  EXPECT_EQ(check(1), "next 1");
  EXPECT_EQ(check(3), "now 0");
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(ProgressCommandTest, GalleryEventKeepsTheGameOnceAndEndsTheReplay) {
  int32_t* flags = context()->gameFlags;
  flags[584] = 1;
  ASSERT_EQ(scene_->keptImage, nullptr);
  CaptureStdout([&] { EXPECT_EQ(Run(kGalleryEvStart, {0}), 1); });
  EXPECT_NE(scene_->keptImage, nullptr);
  EXPECT_EQ(flags[584], 2);
  EXPECT_EQ(flags[583], 1);
  // Kept already: the image is not written again.
  scene_->keptImage[100] = 0xAB;
  CaptureStdout([&] { Run(kGalleryEvStart, {0}); });
  EXPECT_EQ(scene_->keptImage[100], 0xAB);

  // Ending with a next entry: it becomes current and its start is queued; the screen stays covered.
  GetProgressCommandState().galleryEntry = 20;
  fakes_.galleryNext = 21;
  EXPECT_EQ(Run(kGalleryEvEnd, {0}), 1);
  EXPECT_EQ(run_.cont, 0);
  EXPECT_EQ(GetProgressCommandState().galleryEntry, 21);
  EXPECT_EQ(context()->fade.kind, 2);
  EXPECT_EQ(context()->fade.level, 2.0f);
  ObjectEventRing& ring = context()->objects->ring;
  ASSERT_EQ(ring.count, 1);
  EXPECT_STREQ(ring.texts[ring.read], "system:gallerystart");
  // Without one the kept game comes back.
  fakes_.galleryNext = -1;
  Run(kGalleryEvEnd, {0});
  EXPECT_EQ(flags[505], 300);
  // Continuing: below entry 94 the replay is over.
  fakes_.galleryNext = 99;
  EXPECT_EQ(Run(kGalleryEvEnd, {1}), 1);
  EXPECT_EQ(run_.cont, 1);
  EXPECT_EQ(flags[584], 0);
  flags[584] = 2;
  GetProgressCommandState().galleryEntry = 95;
  Run(kGalleryEvEnd, {1});
  EXPECT_EQ(flags[584], 2);
  EXPECT_EQ(GetProgressCommandState().galleryEntry, 99);
}

}  // namespace
}  // namespace progress_commands_test
