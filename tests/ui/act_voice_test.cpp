#include "ui/popups/act_voice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"
#include "support/capture.h"
#include "support/popup_world.h"
#include "support/temp_dir.h"
#include "table/script_text.h"
#include "ui/popups/voice_chatter.h"
#include "writers/ccsv_writer.h"

namespace {

TCMemMgr& Cues() { return GamePool(kPoolActVoiceCue); }
ActVoiceCue* Cue(int32_t i) { return static_cast<ActVoiceCue*>(Cues().items[i]); }

// Runs each job at once on the calling thread.
struct InlineRunner {
  int32_t starts = 0, jobs = 0, shutdowns = 0;
  static ActVoiceJobRunner Make(InlineRunner* r) {
    ActVoiceJobRunner runner;
    runner.user = r;
    runner.start = [](void* u) { ++static_cast<InlineRunner*>(u)->starts; };
    runner.queue = [](void* u, int32_t (*fn)(void*), void* data) {
      ++static_cast<InlineRunner*>(u)->jobs;
      fn(data);
      return true;
    };
    runner.wait = [](void*) {};
    runner.shutdown = [](void* u) { ++static_cast<InlineRunner*>(u)->shutdowns; };
    return runner;
  }
};

class ActVoiceTest : public testing::Test {
 protected:
  ActVoiceTest() : dir_("ActVoice"), scripts_(std::make_unique<ScrOperatorBase>()) {
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
    scripts_->Init();
    (dir_.path() + "/").copy(scripts_->dataRoot, sizeof scripts_->dataRoot - 1);
    // The symbols come from the files the texts include.
    dir_.Write("script/inccc3.scp", "#include \"script/avsyms.scp\"\r\n");
    dir_.Write("script/avsyms.scp", "#define AV_HELLO 7\r\n#define FL_PLAYED 900\r\n");
    dir_.Write("script/inccc2.scp", "#include \"script/avlines.scp\"\r\n");
    dir_.Write("script/avlines.scp", "#define FL_SEEN 901\r\n#define VO_BRENN 5001\r\n");
    Table("text/actev.tbb", {{"// id", "lines"},
                             {"AV_HELLO", "text/actev/hello.csv", "x", "1", "FL_PLAYED"},
                             {"8", "text/actev/quiet.csv", "", "0", "902", "1", "2", "3"},
                             {"9", "text/actev/missing.csv"}});
    Table("text/actev/hello.tbb", {{"-1", "BRENN", "0", "VO_BRENN", "Hello there", "20", "60"},
                                   {"FL_SEEN", "MAUVIN", "1", "", "Skipped unless seen", "5", "60"},
                                   {"-1", "SERINDE", "2", "10005", "Last", "-10", "-1"}});
    Table("text/actev/quiet.tbb", {{"", ""}, {"-1", "PELLIS", "0", "-1", "Quiet", "0", "30"}});
    world_.VoiceLength(5001, 3300);
    FrontEndArea& area = GetFrontEndArea();
    area.actVoice.runner = InlineRunner::Make(&runner_);
    area.actVoice.scripts = scripts_.get();
  }
  ~ActVoiceTest() override {
    ActVoiceCueClearAll();
    VoiceChatterStop(&chatter_, 4);
    scripts_->Shutdown();
  }
  void Table(const std::string& path, const ccsv::Rows& rows) { dir_.Write(path, ccsv::Plain(ccsv::FromRows(rows))); }
  void Update(int32_t ticks = 1) {
    for (int32_t i = 0; i < ticks; ++i) ActVoiceCueUpdate(1.0f);
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (int32_t i = kSceneVoiceChatter - 1; i >= 0; --i)
      if (chatter_.slots[i].text) out.push_back(std::string(chatter_.slots[i].speaker) + ": " + chatter_.slots[i].text);
    return out;
  }

  PopupWorld world_;
  TempDir dir_;
  std::unique_ptr<ScrOperatorBase> scripts_;
  // The scene's caption stack, where the cues' lines go.
  VoiceChatter& chatter_ = world_.scene->voiceChatter;
  InlineRunner runner_;
};

TEST_F(ActVoiceTest, TablesLoadWithSymbolsAbsentCellsAndComments) {
  PlayActVoice(8, true, -1);
  Update();  // the exchange table job
  Update();  // ready: the line-table job
  const ActVoiceLoader& l = GetFrontEndArea().actVoice;
  ASSERT_EQ(l.exchanges.count, 3);
  const ActVoiceExchange& hello = l.exchanges.rows[0];
  EXPECT_EQ(hello.id, 7);
  EXPECT_STREQ(ActVoiceText(l.exchanges.pool, l.exchanges.poolSize, hello.lineTable), "text/actev/hello.csv");
  EXPECT_EQ(hello.flag, 1);
  EXPECT_EQ(hello.playedFlag, 900);
  EXPECT_EQ(hello.values[0], -1);
  EXPECT_EQ(l.exchanges.rows[1].values[2], 3);
}

TEST_F(ActVoiceTest, RequestsAreRefusedByFlagAndUniqueness) {
  world_.flag(556) = 1;
  EXPECT_FALSE(PlayActVoice(7, false, -1));
  world_.flag(556) = 0;
  EXPECT_FALSE(PlayActVoice(-3, false, -1));
  EXPECT_TRUE(PlayActVoice(7, true, -1));
  EXPECT_FALSE(PlayActVoice(7, true, -1));
  EXPECT_TRUE(PlayActVoice(7, false, -1));
  EXPECT_EQ(Cues().count, 2);
  // The table is not loaded yet: no played-flag stamp.
  EXPECT_EQ(world_.flag(900), 0);
  EXPECT_FALSE(QueueActVoiceText(nullptr, 1, "BRENN", 0, 0, 10, 10, 1));
  EXPECT_FALSE(QueueActVoiceText("x", 1, nullptr, 0, 0, 10, 10, 1));
}

TEST_F(ActVoiceTest, PoolRefusesTheSeventeenthCueAndItsBuffer) {
  std::string log = CaptureStdout([] {
    for (int32_t i = 0; i < 16; ++i) EXPECT_TRUE(QueueActVoiceText("caption", -1, "BRENN", 0, 0, 10, 10, 1));
    EXPECT_FALSE(QueueActVoiceText("caption", -1, "BRENN", 0, 0, 10, 10, 1));
  });
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum 17."), std::string::npos);
  EXPECT_EQ(Cues().count, 16);
}

TEST_F(ActVoiceTest, PlayedFlagStamp) {
  struct Case {
    double time;
    int32_t stamp;
  } cases[] = {{0.0, 1}, {0.4, 1}, {-5e12, 1}, {12.5, 13}, {107999969.6, 107999970}, {107999999.0, 107999970}, {2e12, 107999970}};
  for (const Case& c : cases) EXPECT_EQ(ActVoicePlayStamp(c.time), c.stamp) << c.time;
  // Stamped once the exchange table is loaded.
  PlayActVoice(8, true, -1);
  Update(3);
  world_.scene->gameClock = 4500.2;
  PlayActVoice(7, true, -1);
  EXPECT_EQ(world_.flag(900), 4500);
}

TEST_F(ActVoiceTest, AnExchangePlaysItsLinesWithTheirGapsAndConditions) {
  ASSERT_TRUE(PlayActVoice(7, true, -1));
  Update(2);  // table job, then the line-table job
  ASSERT_EQ(Cues().count, 1);
  EXPECT_EQ(Cue(0)->started, 0);
  Update();  // started
  ASSERT_EQ(Cue(0)->started, 1);
  Update();  // first line
  EXPECT_EQ(Captions(), (std::vector<std::string>{"brenn: Hello there"}));
  EXPECT_EQ(chatter_.slots[0].voice, 5001);
  // Gap 20; the second line's condition flag is 0, so the third follows.
  Update(19);
  EXPECT_EQ(Captions().size(), 1u);
  Update();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"brenn: Hello there", "serinde: Last"}));
  // Voice above 10000: gap 120 + 10 before the cue ends.
  Update(129);
  EXPECT_EQ(Cues().count, 1);
  Update();
  EXPECT_EQ(Cues().count, 0);
  // With the queue empty the tables are let go.
  EXPECT_EQ(GetFrontEndArea().actVoice.state.load(), kActVoiceIdle);
  EXPECT_EQ(runner_.shutdowns, 1);
}

TEST_F(ActVoiceTest, ConditionFlagAndVoiceLengthGap) {
  world_.flag(901) = 1;
  // First line gap 20; the second line (gap 5) is said now.
  Table("text/actev/hello.tbb", {{"-1", "BRENN", "0", "VO_BRENN", "Hello there", "-10", "60"},
                                 {"FL_SEEN", "MAUVIN", "1", "", "Seen", "5", "60"}});
  PlayActVoice(7, true, -1);
  Update(4);
  // 3,300 ms / 33 + 10 = 110 ticks to the next line.
  Update(109);
  EXPECT_EQ(Captions().size(), 1u);
  Update();
  EXPECT_EQ(Captions().back(), "mauvin: Seen");
}

TEST_F(ActVoiceTest, AWaitingCueTimesOut) {
  // A started direct line holds the queue for 100 ticks.
  ASSERT_TRUE(QueueActVoiceText("Hold on", -1, "TORVANE", 0, 0, 100, 100, 1));
  ASSERT_TRUE(PlayActVoice(7, true, 60));
  EXPECT_FLOAT_EQ(Cue(1)->time, -60.0f);
  Update(59);
  EXPECT_EQ(Cues().count, 2);
  Update();
  EXPECT_EQ(Cues().count, 1);
  EXPECT_EQ(Cue(0)->id, -1);
}

TEST_F(ActVoiceTest, AnExchangeWithoutLinesEndsWithALogAndTheNextPlays) {
  ASSERT_TRUE(PlayActVoice(9, true, -1));   // its line table does not exist
  ASSERT_TRUE(PlayActVoice(55, true, -1));  // no row at all
  ASSERT_TRUE(PlayActVoice(8, true, -1));
  std::string log = CaptureStdout([&] { Update(12); });
  EXPECT_NE(log.find("exchange 9 has no line table"), std::string::npos);
  EXPECT_NE(log.find("exchange 55 has no line table"), std::string::npos);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"pellis: Quiet"}));
  EXPECT_LT(runner_.jobs, 8);
}

TEST_F(ActVoiceTest, ClearAllDropsCuesAndUnloads) {
  QueueActVoiceText("a", -1, "BRENN", 0, 0, 10, 10, 1);
  PlayActVoice(7, true, -1);
  Update(3);
  ActVoiceCueClearAll();
  EXPECT_EQ(Cues().count, 0);
  EXPECT_EQ(GetFrontEndArea().actVoice.state.load(), kActVoiceIdle);
  EXPECT_EQ(GetFrontEndArea().actVoice.exchanges.count, 0);
}

}  // namespace
