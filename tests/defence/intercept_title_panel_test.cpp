// The mission title panel: the cross-fade between missions, the width clamp, the battle's
// missions, and the byte count of its texts.
#include "defence/intercept_title_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "game/map_tables.h"
#include "support/capture.h"
#include "support/intercept_hud_world.h"

namespace {

using World = InterceptHudWorld;

class TitlePanel : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetMapTable(MapTableKind::kMission);
    MapTable& table = GetMapTable(MapTableKind::kMission);
    table.count = 4, table.records = records_, table.pool = kPool, table.poolSize = sizeof kPool;
    w_.scene->interceptBattle = nullptr;
  }
  void TearDown() override {
    GetMapTable(MapTableKind::kMission) = saved_;
    w_.scene->interceptBattle = w_.battle.get();
  }
  void Update() { UpdateAreaTitlePanel(w_.scene, &panel_); }

  static constexpr char kPool[] =
      "Find the key\0Guard the gate\0Hold the line\0A mission name far too long to fit in its frame at all";
  MissionTextRecord records_[4] = {{7, 0, 0}, {8, 13, 3}, {125, 28, 0}, {9, 42, 0}};
  World w_;
  AreaTitlePanel panel_;
  MapTable saved_{};
};

TEST_F(TitlePanel, AChangedMissionFadesOutOverTwentyFramesAndInOverTwenty) {
  w_.Flag(644) = 7;
  for (int32_t i = 0; i < 25; ++i) Update();
  EXPECT_STREQ(panel_.shown.text, "Find the key");
  EXPECT_EQ(panel_.icon, 4) << "icon cell 0 reads as 4";
  EXPECT_FLOAT_EQ(panel_.shown.fade, 1.0f);
  w_.Flag(644) = 8;
  int32_t out = 0;
  while (std::string(panel_.shown.text) == "Find the key" && out < 100) Update(), ++out;
  EXPECT_GE(out, 20) << "20 frames down to 0, then the swap";
  EXPECT_LE(out, 21);
  EXPECT_EQ(panel_.icon, 3);
  int32_t in = 0;
  while (panel_.shown.fade < 1.0f && in < 100) Update(), ++in;
  EXPECT_EQ(in, 20);
  // The same id again changes nothing; a missing one hides the panel.
  const AreaTitlePanel before = panel_;
  Update();
  EXPECT_STREQ(panel_.shown.text, before.shown.text);
  EXPECT_EQ(panel_.pending.text[0], '\0');
  w_.Flag(644) = 55;
  Update();
  EXPECT_EQ(panel_.lineOn, 0);
  EXPECT_EQ(panel_.icon, 4);
}

TEST_F(TitlePanel, AWideTextIsDrawnSmallerSoItsFrameStays262AndAHalfWide) {
  w_.Flag(644) = 9;
  Update();
  Update();
  // The first draw only places the line; the next one draws at that place.
  DrawAreaTitlePanel(w_.scene, &panel_, 100.0f, 50.0f, 0, 0, 1.0f);
  EXPECT_TRUE(w_.rec.Draws().empty());
  Update();
  DrawAreaTitlePanel(w_.scene, &panel_, 100.0f, 50.0f, 0, 0, 1.0f);
  EXPECT_FLOAT_EQ(panel_.right - panel_.left, 262.5f + 52.0f);
  const auto texts = w_.Texts();
  ASSERT_EQ(texts.size(), 1u);
  const float width = static_cast<float>(std::strlen(kPool + 42)) * 12.5f;
  EXPECT_FLOAT_EQ(texts[0].xScale, 262.5f / width);
  EXPECT_FLOAT_EQ(texts[0].rect[0], 96.0f + 100.0f + 30.0f + 42.0f);
  EXPECT_EQ(texts[0].colour, 0xFFF2CEA3u);
}

TEST_F(TitlePanel, ABattleShowsMission125OnItsCountWavesAnd126Otherwise) {
  w_.scene->interceptBattle = w_.battle.get();
  w_.AddWave(6, 100);
  w_.AddWave(0, 100);
  w_.battle->waveNumber = 0;
  Update();
  EXPECT_EQ(panel_.missionId, 125);
  EXPECT_STREQ(panel_.pending.text[0] ? panel_.pending.text : panel_.shown.text, "Hold the line");
  w_.battle->waveNumber = 1;
  Update();
  EXPECT_EQ(panel_.missionId, 126);
  EXPECT_EQ(panel_.lineOn, 0) << "no text for 126 here";
  w_.Kind(9);
  w_.Flag(644) = 7;
  Update();
  EXPECT_EQ(panel_.missionId, 7) << "a kind-9 stage keeps the story's mission";
}

TEST(Utf8ByteLength, CodesLeadBytesStrayBytesAndCutSequences) {
  struct Case {
    const char* text;
    int32_t limit, length;
    const char* log;
  } cases[] = {
      {"abc", 127, 3, ""},
      {"#12-3x", 127, 6, ""},
      {"a\nb", 127, 3, ""},
      {"\xC3\xA9t\xE3\x81\x82", 127, 6, ""},
      {"\x80z", 127, 2, "this code isn't UTF 1st byte code."},
      {"ab\xE3\x81", 127, 4, "a UTF-8 sequence is cut by the end of the text."},
      {"abcdef", 2, 3, ""},
  };
  for (const Case& c : cases) {
    int32_t n = -1;
    const std::string log = CaptureStdout([&] { n = Utf8ByteLength(c.text, c.limit); });
    EXPECT_EQ(n, c.length) << c.text;
    if (c.log[0])
      EXPECT_NE(log.find(c.log), std::string::npos) << c.text << ": " << log;
    else
      EXPECT_EQ(log, "") << c.text;
  }
  // A 128-byte text whose last sequence is cut by its terminator: the count stops inside it.
  char text[kTitleTextBytes];
  std::memset(text, 'a', sizeof text);
  text[125] = '\xF0', text[126] = '\x9F', text[127] = '\0';
  int32_t n = -1;
  CaptureStdout([&] { n = Utf8ByteLength(text, kTitleTextBytes - 1); });
  EXPECT_EQ(n, 127);
}

}  // namespace
