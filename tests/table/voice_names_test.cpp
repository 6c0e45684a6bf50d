#include "table/voice_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "table/scene_voice.h"
#include "table/script_text.h"
#include "writers/ccsv_writer.h"

namespace {

class VoiceNamesTest : public testing::Test {
 protected:
  VoiceNamesTest() : dir_("VoiceNames"), scripts_(std::make_unique<ScrOperatorBase>()) {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
    scripts_->Init();
    (dir_.path() + "/").copy(scripts_->dataRoot, sizeof scripts_->dataRoot - 1);
    dir_.Write("script/inccc2.scp", "#include \"script/vonames.scp\"\r\n");
    dir_.Write("script/vonames.scp", "#define VO_BRENN_1 5001\r\n");
  }
  ~VoiceNamesTest() override {
    VoiceNamesFree(&table_);
    scripts_->Shutdown();
  }
  bool Load() {
    bool ok = false;
    CaptureStdout([&] { ok = LoadVoiceNames(&table_, scripts_.get()); });
    return ok;
  }

  TempDir dir_;
  std::unique_ptr<ScrOperatorBase> scripts_;
  VoiceNameTable table_{};
};

TEST_F(VoiceNamesTest, RowsByNumberOrSymbolWithTheExtensionCut) {
  dir_.Write("text/voice.tbb", ccsv::Plain(ccsv::FromRows({
                                   {"// number", "name"},
                                   {"VO_BRENN_1", "voice/vo_brenn_001.v1.ogg", "0", "100"},
                                   {"12", "plain"},
                                   {"10000", "last.wav"},
                                   {"10001", "beyond.wav"},
                                   {"-3", "negative.wav"},
                                   {"", "no number"},
                                   {"40", "a_name_that_runs_well_past_thirty_one_bytes.wav"},
                               })));
  ASSERT_TRUE(Load());
  struct Case {
    int32_t voice;
    const char* name;  // null: none
  };
  const Case cases[] = {
      {5001, "voice/vo_brenn_001.v1"}, {12, "plain"}, {10000, "last"}, {10001, nullptr}, {-3, nullptr},
      {0, nullptr},                    {40, "a_name_that_runs_well_past_thir"},
  };
  for (const Case& c : cases) {
    const char* name = VoiceName(&table_, c.voice);
    if (!c.name) EXPECT_EQ(name, nullptr) << c.voice;
    else EXPECT_STREQ(name, c.name) << c.voice;
  }
}

TEST_F(VoiceNamesTest, AMissingTableHoldsNoNamesAndLengthsAreZero) {
  dir_.Write("text/voice.tbb", ccsv::Plain(ccsv::FromRows({{"7", "vo_seven.wav"}})));
  ASSERT_TRUE(Load());
  SeInfoEntry entry{};
  std::strcpy(entry.name, "vo_seven");
  entry.hash = static_cast<int32_t>(SeInfoHash("vo_seven"));
  entry.value = 2500;
  const SeInfoTable info{&entry, 1};
  EXPECT_EQ(VoiceLengthMs(&table_, &info, 7), 2500);
  EXPECT_EQ(VoiceLengthMs(&table_, &info, 8), 0);
  // A reload without the table drops the old names.
  std::remove((dir_.path() + "/text/voice.tbb").c_str());
  EXPECT_FALSE(Load());
  EXPECT_EQ(VoiceName(&table_, 7), nullptr);
  EXPECT_EQ(VoiceLengthMs(&table_, &info, 7), 0);
}

}  // namespace
