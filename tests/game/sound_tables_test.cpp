#include "game/sound_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound_front_end.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "table/script_text.h"
#include "writers/ccsv_writer.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SoundTablesTest : public testing::Test {
 protected:
  SoundTablesTest() : dir_("SoundTables"), scripts_(std::make_unique<ScrOperatorBase>()) {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    PathStateSetAllFolders(GetPathState(), dir_.path().c_str());
    scripts_->Init();
    (dir_.path() + "/").copy(scripts_->dataRoot, sizeof scripts_->dataRoot - 1);
    ResetSoundFrontEnd(f_.get(), nullptr, GetPathState());
  }
  ~SoundTablesTest() override { scripts_->Shutdown(); }

  void WriteVoiceSymbols() {
    // A text's symbols come from the files its leading lines include.
    dir_.Write("script/inccc.scp", "#include \"script/numbers.scp\"\r\n");
    dir_.Write("script/numbers.scp", "#define VN_HERO 77\r\n#define REVERB_ON 1\r\n");
    dir_.Write("script/inccc2.scp", "#include \"script/names.scp\"\r\n");
    dir_.Write("script/names.scp", "#define VO_HELLO 4000\r\n#define POLICY_REFUSE 1\r\n#define ENV_CAVE 3\r\n");
  }

  TempDir dir_;
  std::unique_ptr<ScrOperatorBase> scripts_;
  std::unique_ptr<SoundFrontEnd> f_{new SoundFrontEnd()};
};

TEST_F(SoundTablesTest, SeRowsTakeDefaultsSymbolsAndTheLastRowOfANumber) {
  dir_.Write("script/se.scp", "#define SE_BIG 12\r\n");
  const std::string path = dir_.Write("text/setbl.tbl",
                                      "#include \"script/se.scp\"\r\n"
                                      "0 se_zero 5\r\n"
                                      "SE_BIG first.wav 0 80 2 1 3 1 10 1\r\n"
                                      "SE_BIG second.ogg 0 90\r\n"
                                      "3000 over 0\r\n"
                                      "-1 negative 0\r\n"
                                      "7 a.b.c 0 50\r\n"
                                      "5 two\r\n"
                                      "\r\n"
                                      "9 last 0 40 -3\r\n");
  std::string log;
  log = CaptureStdout([&] { EXPECT_EQ(LoadSETable(f_.get(), scripts_.get(), path.c_str()), 1); });
  EXPECT_EQ(Count(log, "!Err! SE Table Taju Teigi\n"), 1u) << log;
  EXPECT_EQ(Count(log, "!Err! SE Table Set No Okasi\n"), 2u) << log;

  const SETableEntry& zero = f_->seTable[0];
  EXPECT_STREQ(zero.name, "se_zero");
  EXPECT_EQ(zero.reserved, 5);
  EXPECT_EQ(zero.volume, 0);
  EXPECT_EQ(zero.pitchStep, 0);
  EXPECT_EQ(zero.maxPlaying, 0);
  EXPECT_EQ(zero.retriggerInterval, 1);
  EXPECT_EQ(zero.reverbSend, 0);

  const SETableEntry& big = f_->seTable[12];  // the second row wins whole
  EXPECT_STREQ(big.name, "second");
  EXPECT_EQ(big.volume, 90);
  EXPECT_EQ(big.positionless, 0);
  EXPECT_EQ(big.retriggerInterval, 1);
  EXPECT_STREQ(f_->seTable[7].name, "a.b");
  EXPECT_EQ(f_->seTable[5].name[0], '\0');  // two fields: skipped
  EXPECT_EQ(f_->seTable[9].pitchStep, -3);   // the empty line does not end the table
}

TEST_F(SoundTablesTest, AllTenSeFieldsLandInTheirPlaces) {
  const std::string path = dir_.Write("text/setbl.tbl", "4 full 2 80 2 1 3 1 10 7\r\n");
  CaptureStdout([&] { ASSERT_EQ(LoadSETable(f_.get(), scripts_.get(), path.c_str()), 1); });
  const SETableEntry& e = f_->seTable[4];
  EXPECT_STREQ(e.name, "full");
  EXPECT_EQ(e.reserved, 2);
  EXPECT_EQ(e.volume, 80);
  EXPECT_EQ(e.pitchStep, 2);
  EXPECT_EQ(e.positionless, 1);
  EXPECT_EQ(e.maxPlaying, 3);
  EXPECT_EQ(e.refuseAtLimit, 1);
  EXPECT_EQ(e.retriggerInterval, 10);
  EXPECT_EQ(e.reverbSend, 1);  // any nonzero value
}

TEST_F(SoundTablesTest, VoiceRowsSkipCommentsEmptyFirstCellsAndOutOfRangeNumbers) {
  WriteVoiceSymbols();
  dir_.Write("text/voice.tbb", ccsv::Plain(ccsv::FromRows({
                                   {"// number", "name"},
                                   {"VO_HELLO", "hello.v2.opus", "3", "80", "1", "POLICY_REFUSE", "VN_HERO", "REVERB_ON"},
                                   {"", "no_number", "0", "50"},
                                   {"12", "short"},
                                   {"10001", "beyond"},
                                   {"-2", "negative"},
                               })));
  ASSERT_EQ(LoadVoiceTable(f_.get(), scripts_.get()), 1);
  const VoiceTableEntry& hello = f_->voiceTable[4000];
  EXPECT_STREQ(hello.name, "hello.v2");
  EXPECT_EQ(hello.reserved, 3);
  EXPECT_EQ(hello.volume, 80);
  EXPECT_EQ(hello.positionless, 1);
  EXPECT_EQ(hello.samePlayingPolicy, 1);
  EXPECT_EQ(hello.voiceNumber, 77);
  EXPECT_EQ(hello.reverbSend, 1);
  const VoiceTableEntry& shortRow = f_->voiceTable[12];  // absent cells read as 0
  EXPECT_STREQ(shortRow.name, "short");
  EXPECT_EQ(shortRow.volume, 0);
  EXPECT_EQ(shortRow.voiceNumber, 0);
  int32_t named = 0;
  for (const VoiceTableEntry& e : f_->voiceTable) named += e.name[0] ? 1 : 0;
  EXPECT_EQ(named, 2);
}

TEST_F(SoundTablesTest, EnvironmentRowsZeroWhatAShortRowLeavesOutAndSkipIndicesOutsideTheTable) {
  WriteVoiceSymbols();
  dir_.Write("text/soundefx.tbb", ccsv::Plain(ccsv::FromRows({
                                      {"// index", "alias"},
                                      {"ENV_CAVE", "2", "0.5", "-100", "-200", "300"},
                                      {"4", "/none", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
                                      {"-1", "5", "9"},
                                      {"31", "5", "9"},
                                  })));
  ASSERT_EQ(LoadSoundEnvTable(f_.get(), scripts_.get()), 1);
  const SoundEnvRecord& cave = f_->soundEnvTable[3];
  EXPECT_EQ(cave.alias, 2);
  EXPECT_FLOAT_EQ(cave.params[0], 0.5f);
  EXPECT_FLOAT_EQ(cave.params[3], 300.0f);
  for (int32_t p = 4; p < kSoundEnvParams; ++p) EXPECT_EQ(cave.params[p], 0.0f) << p;
  EXPECT_EQ(f_->soundEnvTable[4].alias, -1);
  EXPECT_FLOAT_EQ(f_->soundEnvTable[4].params[11], 12.0f);
  // Records no row names, and the neighbours of the rejected indices, keep the defaults.
  SoundEnvRecord defaults{};
  SetSoundEnvDefaults(&defaults);
  for (int32_t i : {0, 1, 2, 30}) {
    EXPECT_EQ(f_->soundEnvTable[i].alias, -1) << i;
    for (int32_t p = 0; p < kSoundEnvParams; ++p) EXPECT_EQ(f_->soundEnvTable[i].params[p], defaults.params[p]);
  }
}

TEST_F(SoundTablesTest, InitLoadsAllThreeAndStopsAtTheFirstMissingTable) {
  WriteVoiceSymbols();
  dir_.Write("text/setbl.tbl", "1 one 0 100\r\n");
  EXPECT_EQ(InitSoundFrontEnd(f_.get(), scripts_.get()), 0);  // no voice table
  EXPECT_STREQ(f_->seTable[1].name, "one");
  dir_.Write("text/voice.tbb", ccsv::Plain(ccsv::FromRows({{"2", "two"}})));
  EXPECT_EQ(InitSoundFrontEnd(f_.get(), scripts_.get()), 0);  // no environment table
  EXPECT_STREQ(f_->voiceTable[2].name, "two");
  dir_.Write("text/soundefx.tbb", ccsv::Plain(ccsv::FromRows({{"1", "", "2"}})));
  f_->currentSoundEnv = 9;
  EXPECT_EQ(InitSoundFrontEnd(f_.get(), scripts_.get()), 1);
  EXPECT_EQ(f_->currentSoundEnv, 0);
  EXPECT_FLOAT_EQ(f_->soundEnvTable[1].params[0], 2.0f);
  EXPECT_FLOAT_EQ(f_->distanceScale, 10.0f);
  EXPECT_EQ(f_->retriggerSlots[31].number, -1);
}

}  // namespace
