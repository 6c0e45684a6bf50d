#include "fishing/fishing_gauge.h"

#include "present_fixture.h"

namespace {

class GaugeTest : public PresentFixture {
 protected:
  CFishingGUIGauge* Gauge() { return static_cast<CFishingGUIGauge*>(system->screens[4]); }
  void Create(float scale) {
    system->boutView.gaugeScale = scale;
    Quiet([&] { FishingGaugeCreate(system.get()); });
  }
  // The gauge's own update and the model's, as the driver's tail runs them.
  void Step(int32_t ticks = 1) {
    for (int32_t i = 0; i < ticks; ++i) {
      Tick();
      FishingGaugeUpdate(system.get(), 1.0f);
    }
  }
  // The filled strip: the second triangle strip of a draw.
  std::vector<RecordingCanvas2D::Op> Strips() {
    canvas.ops.clear();
    Gauge()->Draw(1.0f);
    std::vector<RecordingCanvas2D::Op> out;
    for (const auto& op : canvas.Of('p'))
      if (op.type == 1) out.push_back(op);
    return out;
  }
};

TEST_F(GaugeTest, CreationSetsTheModelFromTheScale) {
  struct Case {
    float scale, reel, total, level;
  } const cases[] = {
      {4.0f, 0.8f, 4.0f, 0.2f},      // 0.2 of the scale is above 0.5
      {1.0f, 0.5f, 1.0f, 0.5f},      // 0.2 is below 0.5: the progress stays 0.5
      {0.0001f, 0.5f, 0.001f, 1.0f},  // raised so the level never divides by zero
  };
  for (const Case& c : cases) {
    Create(c.scale);
    ASSERT_NE(Gauge(), nullptr);
    EXPECT_FLOAT_EQ(system->reelProgress, c.reel) << c.scale;
    EXPECT_FLOAT_EQ(system->fishPull, 0.0f);
    EXPECT_FLOAT_EQ(system->gaugeTotal, c.total) << c.scale;
    EXPECT_FLOAT_EQ(system->gaugeTween.current, c.reel > 0.5f ? c.reel : 0.5f);
    EXPECT_NEAR(Gauge()->level, c.level, 1e-6f) << c.scale;
    EXPECT_EQ(Gauge()->shown, 1);
  }
  // A second create closed the earlier gauges for deletion.
  int32_t closing = 0;
  for (CFishingGUIBase* s : system->guiSlots[2])
    if (s && s->deleteWhenHidden) ++closing;
  EXPECT_EQ(closing, 2);
}

TEST_F(GaugeTest, LandedAndResultStatesFillTheBarWhateverThePull) {
  for (const int32_t state : {17, 19}) {
    Create(2.0f);
    system->fishPull = -0.7f;
    State(state);
    Step(40);
    EXPECT_FLOAT_EQ(Gauge()->level, 1.0f) << state;
  }
}

TEST_F(GaugeTest, TheFightDrainsThePullLessAsTheFishTires) {
  system->boutView.gaugeDrain = 0.01f;
  Create(1.0f);
  FishInfo& fish = system->boutView.fish;
  fish.values[0] = 10.0f, fish.values[1] = 20.0f, fish.values[2] = 0.5f;
  State(14);
  struct Case {
    float time, drained;
  } const cases[] = {{5.0f, 0.01f}, {15.0f, 0.0075f}, {25.0f, 0.005f}};
  for (const Case& c : cases) {
    system->fightTime = c.time;
    const float before = system->fishPull;
    FishingGaugeUpdate(system.get(), 1.0f);
    EXPECT_NEAR(before - system->fishPull, c.drained, 1e-6f) << c.time;
  }
}

TEST_F(GaugeTest, WarmColoursFollowTheMatchAndTheDirection) {
  struct Case {
    int32_t state, demand, action;
    float reel;  // the next reel progress (0.5 now)
    float warm;
  } const cases[] = {
      {15, 3, 3, 0.8f, 1.0f},  // rising with matching directions
      {15, 3, 3, 0.2f, 0.0f},  // falling turns cool even when matching
      {15, 3, 4, 0.8f, 0.0f},  // no match
      {15, 0, 0, 0.8f, 0.0f},  // the fish demands nothing
      {16, 7, 7, 0.2f, 1.0f},  // the brace is warm at once, falling or not
      {16, 3, 3, 0.8f, 0.0f},  // only the brace counts while bracing
      {14, 3, 3, 0.8f, 0.0f},
  };
  for (const Case& c : cases) {
    Create(1.0f);
    State(c.state);
    system->fishDemand = c.demand, system->playerAction = c.action;
    system->reelProgress = c.reel;
    Step(3);
    EXPECT_FLOAT_EQ(Gauge()->goodTween.to, c.warm) << c.state << " " << c.demand << "/" << c.action << " " << c.reel;
  }
}

TEST_F(GaugeTest, AFullLevelLeavesTheColoursAlone) {
  Create(1.0f);
  State(15);
  system->fishDemand = system->playerAction = 2;
  system->reelProgress = 0.9f;
  Step(2);
  ASSERT_FLOAT_EQ(Gauge()->goodTween.to, 1.0f);
  // Reeled past the top: at a level of 1 the player stops answering and it stays warm.
  system->reelProgress = 1.5f;
  Step(30);
  ASSERT_FLOAT_EQ(Gauge()->level, 1.0f);
  system->playerAction = 0;
  Step(3);
  EXPECT_FLOAT_EQ(Gauge()->goodTween.to, 1.0f);
  system->reelProgress = 0.6f;
  Step(3);
  EXPECT_FLOAT_EQ(Gauge()->goodTween.to, 0.0f);
}

TEST_F(GaugeTest, TheStripHasAPairOfVerticesPerThirdReached) {
  Create(1.0f);
  Step(20);
  struct Case {
    float level;
    int32_t vertices;
  } const cases[] = {{0.2f, 4}, {0.5f, 6}, {0.9f, 8}, {1.0f, 8}};
  for (const Case& c : cases) {
    Gauge()->level = c.level;
    const auto strips = Strips();
    ASSERT_GE(strips.size(), 2u);
    EXPECT_EQ(strips[0].vertices.size(), 8u);  // the empty bar is always whole
    EXPECT_EQ(strips[1].vertices.size(), static_cast<size_t>(c.vertices)) << c.level;
    EXPECT_FLOAT_EQ(strips[1].vertices.back().x, Gauge()->drawX + c.level * 768.0f);
  }
  Gauge()->level = 0.0f;
  EXPECT_EQ(Strips().size(), 1u);  // the empty bar alone
}

TEST_F(GaugeTest, TheSweepRepeatsEveryTwentyUpdatesWithOneUndrawn) {
  Create(1.0f);
  Step(40);
  Gauge()->level = 1.0f;
  std::vector<int32_t> undrawn;
  for (int32_t i = 0; i < 60; ++i) {
    Tick();
    canvas.ops.clear();
    Gauge()->Draw(1.0f);
    if (canvas.Of('g').empty()) undrawn.push_back(i);
  }
  ASSERT_EQ(undrawn.size(), 3u);
  EXPECT_EQ(undrawn[1] - undrawn[0], 20);
  EXPECT_EQ(undrawn[2] - undrawn[1], 20);
}

TEST_F(GaugeTest, ThePromptBlinksOnBitTwoOfTheSceneTime) {
  Create(1.0f);
  Step(20);
  auto promptColour = [&](float time) {
    Fakes().time = time;
    canvas.ops.clear();
    Gauge()->Draw(1.0f);
    const auto texts = canvas.Of('t');
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? 0u : texts[0].colour;
  };
  EXPECT_EQ(promptColour(4.5f) & 0xFFu, 255u);
  EXPECT_EQ(promptColour(3.0f) & 0xFFu, 128u);
  EXPECT_EQ(canvas.Of('t')[0].text, "Reel 8");  // the button icon of the first control value (5)
}

TEST_F(GaugeTest, AWiderSheetScalesTheAuthoredTexels) {
  Create(1.0f);
  Step(20);
  auto frame = [&] {
    canvas.ops.clear();
    Gauge()->Draw(1.0f);
    // The frame is the first rectangle after the strips.
    for (const auto& op : canvas.Of('p'))
      if (op.type == 2) return op;
    return RecordingCanvas2D::Op{};
  };
  const auto narrow = frame();
  canvas.Size(kSheet, 1024, 512);
  const auto wide = frame();
  ASSERT_EQ(narrow.vertices.size(), 2u);
  ASSERT_EQ(wide.vertices.size(), 2u);
  EXPECT_FLOAT_EQ(narrow.vertices[1].u, 480.0f);
  EXPECT_FLOAT_EQ(wide.vertices[0].v, 128.0f);
  EXPECT_FLOAT_EQ(wide.vertices[1].u, 960.0f);
  EXPECT_FLOAT_EQ(wide.vertices[1].v, 192.0f);
  // Without a sheet nothing of the gauge is drawn.
  system->uiTexture = -1;
  canvas.ops.clear();
  Gauge()->Draw(1.0f);
  EXPECT_TRUE(canvas.ops.empty());
}

TEST_F(GaugeTest, AFullRowRefusesTheGaugeWithoutADanglingScreen) {
  Quiet([&] {
    for (CFishingGUIBase*& slot : system->guiSlots[2]) slot = new CFishingGUIBase();
  });
  Create(4.0f);
  EXPECT_EQ(Gauge(), nullptr);
  // The model's steps and the driver's close find no gauge.
  State(15);
  FishingGaugeUpdate(system.get(), 1.0f);
  Tick(3);
  Quiet([&] { FishingGaugeCreate(system.get()); });
  EXPECT_EQ(Gauge(), nullptr);
}

TEST_F(GaugeTest, MidFightDrawList) {
  Create(2.0f);
  State(15);
  system->fishDemand = system->playerAction = 4;
  system->reelProgress = 1.2f;
  system->boutView.fish.kind = 3;
  Gauge()->bigFish = 1;
  Fakes().time = 12.0f;
  Step(12);
  canvas.ops.clear();
  Gauge()->Draw(0.8f);
  EXPECT_TRUE(MatchesGolden(Golden("gauge_mid_fight"), canvas.Text()));
}

}  // namespace
