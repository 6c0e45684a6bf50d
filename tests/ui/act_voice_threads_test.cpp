// The active-voice tables loading on the real one-worker pool while the cues update on the
// main thread (run under the thread sanitizer).
#include <gtest/gtest.h>

#include <memory>

#include "hal/thread.h"
#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"
#include "support/capture.h"
#include "support/popup_world.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"
#include "ui/popups/act_voice.h"
#include "ui/popups/voice_chatter.h"
#include "writers/ccsv_writer.h"

namespace {

TEST(ActVoiceThreadsTest, TablesLoadOnTheWorkerWhileCuesUpdate) {
  Watchdog watchdog(60, "active voices on the worker pool");
  PopupWorld world;
  TempDir dir("ActVoiceThreads");
  if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
  PathStateSetAllFolders(GetPathState(), dir.path().c_str());
  auto table = [&](const std::string& path, const ccsv::Rows& rows) {
    dir.Write(path, ccsv::Plain(ccsv::FromRows(rows)));
  };
  table("text/actev.tbb", {{"1", "text/actev/a.csv"}, {"2", "text/actev/b.csv"}, {"3", "text/actev/none.csv"}});
  table("text/actev/a.tbb", {{"-1", "BRENN", "0", "-1", "First", "3", "10"}});
  table("text/actev/b.tbb", {{"-1", "LISETH", "1", "-1", "Second", "3", "10"}});
  // The scene's caption stack, where the cues' lines go.
  VoiceChatter& chatter = world.scene->voiceChatter;
  for (int32_t round = 0; round < 3; ++round) {
    ASSERT_TRUE(PlayActVoice(3, true, -1));
    ASSERT_TRUE(PlayActVoice(1, true, -1));
    ASSERT_TRUE(PlayActVoice(2, true, -1));
    CaptureStdout([] {
      for (int32_t i = 0; i < 2000 && GamePool(kPoolActVoiceCue).count > 0; ++i) {
        ActVoiceCueUpdate(1.0f);
        hal::SleepMs(1);
      }
    });
    EXPECT_EQ(GamePool(kPoolActVoiceCue).count, 0);
    ASSERT_NE(chatter.slots[1].text, nullptr);
    EXPECT_STREQ(chatter.slots[1].text, "First");
    EXPECT_STREQ(chatter.slots[0].text, "Second");
    VoiceChatterStop(&chatter, 4);
  }
  // Clearing while a job may be pending joins it.
  PlayActVoice(1, true, -1);
  ActVoiceCueUpdate(1.0f);
  ActVoiceCueClearAll();
  EXPECT_EQ(GetFrontEndArea().actVoice.state.load(), kActVoiceIdle);
}

}  // namespace
