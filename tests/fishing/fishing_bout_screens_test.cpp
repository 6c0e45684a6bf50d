#include "fishing/fishing_bout_screens.h"

#include "present_fixture.h"

namespace {

class BoutScreensTest : public PresentFixture {
 protected:
  CFishingGUIHelp* Help() { return static_cast<CFishingGUIHelp*>(system->screens[3]); }
  void Create() {
    Quiet([&] { FishingScreensCreate(system.get(), 3); });
  }
  void Apply(int32_t state) {
    State(state);
    FishingHelpUpdate(system.get());
  }
};

TEST_F(BoutScreensTest, CreatesTheFourScreensOnceAndRefusedOnesStayEmpty) {
  GetFishingArea().uiSide = 2;
  Create();
  EXPECT_EQ(GetFishingArea().uiSide, 1);
  for (int32_t i = 0; i < 4; ++i) ASSERT_NE(system->screens[i], nullptr) << i;
  CFishingGUIBase* place = system->screens[0];
  Create();
  EXPECT_EQ(system->screens[0], place);
  int32_t stored = 0;
  for (CFishingGUIBase* s : system->guiSlots[0]) stored += s != nullptr;
  EXPECT_EQ(stored, 4);
  // The help bar waits for its lines; the others open at once.
  EXPECT_EQ(system->screens[1]->shown, 1);
  EXPECT_EQ(system->screens[3]->shown, 0);
  // The character banner names the fishing character's record.
  EXPECT_STREQ(static_cast<CFishingGUIChara*>(system->screens[2])->charaName, "Bo");

  // A full row: the missing screens are not kept.
  FishingScreensRelease(system.get());
  Quiet([&] {
    for (int32_t i = 0; i < kFishGuiSlots - 2; ++i) system->guiSlots[0][i] = new CFishingGUIBase();
  });
  Create();
  EXPECT_NE(system->screens[0], nullptr);
  EXPECT_NE(system->screens[1], nullptr);
  EXPECT_EQ(system->screens[2], nullptr);
  EXPECT_EQ(system->screens[3], nullptr);
}

TEST_F(BoutScreensTest, HelpStatesPerFishingState) {
  struct Case {
    int32_t state, kind;
    int32_t want[9];
  } const cases[] = {
      {2, 0, {2, 2, 2, 0, 0, 0, 0, 2, 0}},  {8, 0, {0, 0, 0, 2, 0, 0, 0, 0, 2}},
      {10, 0, {0, 0, 0, 2, 0, 0, 0, 0, 2}}, {11, 0, {0, 0, 0, 2, 0, 0, 0, 0, 1}},
      {5, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1}},  {12, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {13, 0, {0, 0, 0, 1, 1, 0, 0, 0, 1}}, {15, 0, {0, 0, 0, 2, 2, 0, 0, 0, 1}},
      {16, 3, {0, 0, 0, 2, 0, 2, 0, 0, 1}}, {19, 0, {0, 0, 0, 0, 0, 0, 2, 0, 0}},
      {17, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, {1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  Create();
  for (const Case& c : cases) {
    system->boutView.fish.kind = c.kind;
    Apply(c.state);
    for (int32_t i = 0; i < 9; ++i) {
      EXPECT_EQ(system->helpRequested[i], c.want[i]) << "state " << c.state << " entry " << i;
      EXPECT_EQ(Help()->entries[i].state, c.want[i]) << "state " << c.state << " entry " << i;
    }
  }
}

TEST_F(BoutScreensTest, HiddenLinesSlideToTheStartAndTheOthersCloseTheGap) {
  Create();
  const HelpEntry* e = Help()->entries;
  // "Aim", "Back", "Cast 8" ... at size 40: 20 per character, and 40 more.
  EXPECT_FLOAT_EQ(e[0].width, 100.0f);
  EXPECT_FLOAT_EQ(e[2].width, 160.0f);
  Apply(2);
  EXPECT_FLOAT_EQ(e[0].offsetXTween.to, 0.0f);
  EXPECT_FLOAT_EQ(e[1].offsetXTween.to, 100.0f);
  EXPECT_FLOAT_EQ(e[2].offsetXTween.to, 220.0f);
  EXPECT_FLOAT_EQ(e[7].offsetXTween.to, 380.0f);
  EXPECT_FLOAT_EQ(e[2].tintTween.to, 0.0f);  // highlighted
  Tick(10);
  // The second line goes: it slides back to 0 while fading, the later ones move left.
  HelpEntry* entries = Help()->entries;
  entries[1].state = 0;
  entries[1].disappear = 1;
  Help()->HelpLayout();
  EXPECT_FLOAT_EQ(entries[1].offsetXTween.to, 0.0f);
  EXPECT_EQ(entries[1].offsetXTween.curve, 2);
  EXPECT_FLOAT_EQ(entries[1].alphaTween.to, 0.0f);
  EXPECT_FLOAT_EQ(entries[2].offsetXTween.to, 100.0f);
  EXPECT_FLOAT_EQ(entries[2].offsetXTween.from, 220.0f);
  EXPECT_FLOAT_EQ(entries[7].offsetXTween.to, 260.0f);
  // A line becoming only shown dims again.
  Apply(11);
  EXPECT_FLOAT_EQ(entries[8].tintTween.to, 1.0f);
  EXPECT_FLOAT_EQ(entries[3].tintTween.to, 0.0f);
}

TEST_F(BoutScreensTest, TheHelpBarOpensAndClosesByItself) {
  Create();
  Tick(2);
  EXPECT_EQ(Help()->barShown, 0);
  Apply(2);
  Tick();
  EXPECT_EQ(Help()->barShown, 1);
  EXPECT_FLOAT_EQ(Help()->widthTween.current, 100.0f + 120.0f + 160.0f + 160.0f + 64.0f);
  Tick(20);
  EXPECT_GT(Help()->drawAlpha, 0.9f);
  Apply(17);
  Tick(40);
  ASSERT_NE(Help(), nullptr);  // closed, not deleted
  EXPECT_EQ(Help()->barShown, 0);
  EXPECT_TRUE(Help()->IsHidden());
  EXPECT_FALSE(Help()->IsFinished());
  Apply(8);
  Tick();
  EXPECT_EQ(Help()->barShown, 1);
}

TEST_F(BoutScreensTest, TheBaitCountShowsUpToFourDigits) {
  Create();
  auto* bait = static_cast<CFishingGUIEsa*>(system->screens[1]);
  canvas.Size(8, 512, 512);
  bait->digitTexture = 8;
  Tick(10);
  struct Case {
    int32_t count;
    std::vector<float> cellsFromTheRight;
  } const cases[] = {{12345, {240 + 16 * 9, 240 + 16 * 9, 240 + 16 * 9, 240 + 16 * 9}},
                     {307, {240 + 16 * 7, 240, 240 + 16 * 3}},
                     {0, {240}},
                     {-4, {240}}};
  for (const Case& c : cases) {
    Fakes().bait = c.count;
    canvas.ops.clear();
    bait->Draw(1.0f);
    const auto cells = canvas.Of('p');
    ASSERT_EQ(cells.size(), 1u) << c.count;
    ASSERT_EQ(cells[0].vertices.size(), 2 * c.cellsFromTheRight.size()) << c.count;
    for (size_t k = 0; k < c.cellsFromTheRight.size(); ++k) {
      EXPECT_FLOAT_EQ(cells[0].vertices[2 * k].u, c.cellsFromTheRight[k]) << c.count << " digit " << k;
      EXPECT_FLOAT_EQ(cells[0].vertices[2 * k].x, bait->drawX + 32.0f + 80.0f - 16.0f * static_cast<float>(k + 1));
    }
  }
  bait->digitTexture = -1;  // not the bait box's to release in a test
}

TEST_F(BoutScreensTest, ThePlaceBannerShowsAVisitedSpotAndFadesItOut) {
  Create();
  auto* place = static_cast<CFishingGUIPlace*>(system->screens[0]);
  FishingPlaceSetSpot(place, "Reedbank", false);
  EXPECT_STREQ(place->spotText, "Reedbank");
  EXPECT_FLOAT_EQ(place->spotWidthTween.current, 192.0f);
  EXPECT_FLOAT_EQ(place->spotAlphaTween.current, 1.0f);
  FishingPlaceSetSpot(place, nullptr, true);
  EXPECT_STREQ(place->spotText, "Reedbank");
  EXPECT_FLOAT_EQ(place->spotAlphaTween.to, 0.0f);
  EXPECT_FLOAT_EQ(place->spotAlphaTween.from, 1.0f);
  Tick(10);
  EXPECT_FLOAT_EQ(place->spotAlphaTween.current, 0.0f);
  EXPECT_FLOAT_EQ(place->contentWidth, 0.0f);
}

TEST_F(BoutScreensTest, HelpBarDrawList) {
  Create();
  Apply(2);
  Tick(6);
  Apply(15);
  Tick(4);
  canvas.ops.clear();
  Help()->Draw(1.0f);
  EXPECT_TRUE(MatchesGolden(Golden("help_bar"), canvas.Text()));
}

}  // namespace
