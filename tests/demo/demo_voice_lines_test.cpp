// vowrite, the writer of the voice lines by situation and of the sound lengths: what it writes
// reads back through the engine's readers, and a faulty row is named with nothing written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/files.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "table/scene_voice.h"

namespace {

int Vowrite(const std::string& mode, const std::string& in, const std::string& out, const std::string& err) {
  const std::string line = std::string("\"") + VELMARCH_PROGRAM_VOWRITE + "\" " + mode + " \"" + in + "\" \"" + out +
                           "\" 2>\"" + err + "\"";
  return std::system(line.c_str());
}

// Comment and empty rows are skipped; a caption and a speaker name land in the text area, cells
// left out read 0, and a line that is only heard has no texts.
TEST(DemoVoiceLines, WhatVowriteWritesReadsBack) {
  TempDir dir("Vowrite");
  const std::string scenes = dir.Write("vo.csv",
                                       "// speaker,key,voice,flag\n"
                                       "149,53,2,-1\n"
                                       "\n"
                                       "129,69,12,150,Arrows away!,ilka,1,-30,1\n");
  const std::string lengths = dir.Write("len.csv", "# name,ms\nV0002,3008\n");
  ASSERT_EQ(Vowrite("--scenes", scenes, dir.Join("text/vo_scene.tbb"), dir.Join("err1")), 0);
  ASSERT_EQ(Vowrite("--lengths", lengths, dir.Join("text/seinfo.dat"), dir.Join("err2")), 0);
  SceneVoiceTable table{};
  SeInfoTable info{};
  CaptureStdout([&] {
    ASSERT_TRUE(LoadSceneVoiceTable(&table, dir.Join("").c_str()));
    ASSERT_TRUE(LoadSeInfoTable(&info, dir.Join("").c_str()));
  });
  ASSERT_EQ(table.count, 2);
  const SceneVoiceRecord& heard = table.records[0];
  EXPECT_EQ(heard.speaker, 149);
  EXPECT_EQ(heard.key, 53);
  EXPECT_EQ(heard.voice, 2);
  EXPECT_EQ(heard.flag, -1);
  EXPECT_EQ(SceneVoiceText(&table, heard.text1), nullptr);
  EXPECT_EQ(heard.popup2, 0);
  const SceneVoiceRecord& shown = table.records[1];
  EXPECT_STREQ(SceneVoiceText(&table, shown.text1), "Arrows away!");
  EXPECT_STREQ(SceneVoiceText(&table, shown.text2), "ilka");
  EXPECT_EQ(shown.flag, 150);
  EXPECT_EQ(shown.popup1, 1);
  EXPECT_EQ(shown.popup2, -30);
  EXPECT_EQ(shown.popupFlag, 1);
  // The name is found as the engine folds a file name: any case, with folder and extension.
  EXPECT_EQ(SeInfoFind(&info, "voice_en/v0002.opus"), 3008);
  EXPECT_EQ(SeInfoFind(&info, "v0003"), 0);
  SceneVoiceTableFree(&table);
  SeInfoTableFree(&info);
}

TEST(DemoVoiceLines, VowriteNamesTheFaultyRowAndWritesNothing) {
  struct Case {
    const char* mode;
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"--scenes", "149,53,2\n", "row 1: a voice line has 4 to 9 cells"},
      {"--scenes", "149,53,2,-1,a,b,1,2,3,4\n", "row 1: a voice line has 4 to 9 cells"},
      {"--scenes", "// c\n149,x,2,-1\n", "row 2: cell 2 is no number"},
      {"--scenes", "149,53,2,-1,a,b,one\n", "row 1: cell 7 is no number"},
      {"--scenes", "149,53,2,-1,\"a\n", "quoted field is not closed"},
      {"--lengths", "v0002\n", "row 1: a length is a name and a number of milliseconds"},
      {"--lengths", "voice/v0002,10\n", "row 1: a name is 1 to 31 characters without folder or extension"},
      {"--lengths", "v0002.opus,10\n", "row 1: a name is 1 to 31 characters without folder or extension"},
      {"--lengths", "a_name_of_more_than_thirty_one_chars,10\n", "row 1: a name is 1 to 31 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir("Vowrite");
    const std::string in = dir.Write("in.csv", c.source), out = dir.Join("out"), err = dir.Join("err.txt");
    EXPECT_NE(Vowrite(c.mode, in, out, err), 0);
    std::string text;
    EXPECT_TRUE(tools::ReadFile(err, &text));
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
