// Event-surface triggers: a leader walking over floors tagged "EV_<n>" in a fake collision
// world, frame by frame; firing, re-arming, one-shot entries, the flag gate and the leader's
// switch; the pool limit and the placement's road in.
#include "fieldobj/ev_atari.h"

#include <gtest/gtest.h>

#include "field/area_change.h"
#include "field/field_area.h"
#include "fieldobj/event_layer.h"
#include "game/context_services.h"
#include "game/scene_tick_hooks.h"
#include "support/capture.h"
#include "support/gimmick_world.h"
#include "support/map_world.h"

namespace ev_atari_test {
namespace {

using mapworld::Floor;

class EVAtariTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!GamePool(kPoolEVAtari).items) CreateGamePool(kPoolEVAtari);
    EVAtariRemoveAll();
    map.AddMapMesh("EV_7_floor", Floor(0.0f, 0.0f, 4.0f, 0.25f));
    map.AddMapMesh("EV_9_floor", Floor(10.0f, 0.0f, 4.0f, 0.25f));
    map.map.list.tagCounts[kEVAtariTagIndex] = 2;
  }
  void TearDown() override { EVAtariRemoveAll(); }
  // One frame with the leader at x; true when the action was posted this frame.
  bool Frame(float x, const char* action) {
    g.leader->SetPos(x, 0.0f, 0.0f);
    // The object-event ring is read back and emptied for each frame.
    ObjectEventRing& ring = g.context()->objects->ring;
    ring.count = 0;
    ring.read = ring.write;
    const Vec4 to = *g.leader->GetPos();
    const Vec4 from{to.x, to.y, to.z + 1.0f, 0.0f};
    EVAtariCheck(g.scene(), &from, &to);
    return g.Posted(action, g.leader);
  }
  gimmickworld::World g;
  mapworld::World map;
};

TEST_F(EVAtariTest, FiresOnceOnItsSurfaceAndRearmsWhenLeft) {
  ASSERT_NE(EVAtariAdd(7, 0, 0, 0, 0, "ev:seven"), nullptr);
  ASSERT_NE(EVAtariAdd(7, 0, 0, 1, 0, "ev:once"), nullptr);
  ASSERT_NE(EVAtariAdd(9, 0, 0, 0, 0, "ev:nine"), nullptr);
  struct Step {
    float x;
    bool seven, once, nine;
  } const steps[] = {
      {0.0f, true, true, false},    // onto 7: both fire
      {0.5f, false, false, false},  // still on it: fired
      {10.0f, false, false, true},  // onto 9: 7 re-arms, the one-shot does not
      {0.0f, true, false, false},   // back on 7
      {30.0f, false, false, false}, // off every surface
      {0.0f, true, false, false},
  };
  int32_t frame = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(Frame(s.x, "ev:seven"), s.seven) << frame;
    EXPECT_EQ(g.Posted("ev:once", g.leader), s.once) << frame;
    EXPECT_EQ(g.Posted("ev:nine", g.leader), s.nine) << frame;
    ++frame;
  }
}

TEST_F(EVAtariTest, FlagAndSwitchGates) {
  struct Case {
    const char* what;
    int32_t flagNumber, flagValue;
    uint32_t needsSwitch;
    uint8_t leaderSwitch;
    bool fires;
  } const cases[] = {
      {"no condition", 0, 0, 0, 0, true},
      {"negative flag: no condition", -3, 0, 0, 0, true},
      {"flag set", 900, 1, 0, 0, true},
      {"flag clear", 900, 0, 0, 0, false},
      {"flag past the table never fires", 20000, 1, 0, 0, false},
      {"needs the switch, off", 0, 0, 1, 0, false},
      {"needs the switch, on", 0, 0, 1, 1, true},
  };
  for (const Case& c : cases) {
    EVAtariRemoveAll();
    if (c.flagNumber > 0 && c.flagNumber < 20000) g.Flag(c.flagNumber) = c.flagValue;
    g.leader->m_eventTriggerSwitch = c.leaderSwitch;
    ASSERT_NE(EVAtariAdd(7, c.flagNumber, 0, 0, c.needsSwitch, "ev:gate"), nullptr) << c.what;
    Frame(30.0f, "ev:gate");
    EXPECT_EQ(Frame(0.0f, "ev:gate"), c.fires) << c.what;
  }
}

TEST_F(EVAtariTest, NothingWithoutEventSurfaces) {
  map.map.list.tagCounts[kEVAtariTagIndex] = 0;
  ASSERT_NE(EVAtariAdd(7, 0, 0, 0, 0, "ev:seven"), nullptr);
  EXPECT_FALSE(Frame(0.0f, "ev:seven"));
}

TEST_F(EVAtariTest, FullPoolRefusesWithItsMessageAndTheActionIsCut) {
  const std::string longName(100, 'a');
  EVAtari* first = EVAtariAdd(1, 0, 0, 0, 0, longName.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first->action), std::string(63, 'a'));
  int32_t held = 1;
  const std::string log = CaptureStdout([&] {
    while (held < 200 && EVAtariAdd(1, 0, 0, 0, 0, "ev:x")) ++held;
  });
  EXPECT_EQ(held, 64) << "the 65th entry is refused";
  EXPECT_NE(log.find("yabeeee! CPUNEW Add(T*) OverNum"), std::string::npos);
  EVAtariRemove(first);
  EXPECT_EQ(GamePool(kPoolEVAtari).count, held - 1);
  EXPECT_NE(EVAtariAdd(1, 0, 0, 0, 0, "ev:x"), nullptr) << "a removed entry frees its place";
}

TEST_F(EVAtariTest, InstalledStepAndPlacementReachTheTriggers) {
  EventLayerInstall();
  ASSERT_NE(GetFieldArea().place.addEventSurfaceTrigger, nullptr);
  EXPECT_TRUE(GetFieldArea().place.addEventSurfaceTrigger(7, 0, 0, 0, 0, "ev:placed"));
  g.leader->SetPos(0.0f, 0.0f, 0.0f);
  g.context()->objects->ring.count = 0;
  g.context()->objects->ring.read = g.context()->objects->ring.write;
  GetSceneTickHooks().steps[kTickEVAtariStep](g.scene(), 1.0f);
  EXPECT_TRUE(g.Posted("ev:placed", g.leader));
  // An area change drops the old map's triggers.
  GetAreaChangeHooks().step(g.scene(), AreaStep::kStopPlacedWork);
  EXPECT_EQ(GamePool(kPoolEVAtari).count, 0);
}

}  // namespace
}  // namespace ev_atari_test
