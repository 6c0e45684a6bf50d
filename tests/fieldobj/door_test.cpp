// Doors: the kind-by-side rules of the check and the opening, the key and its message, the
// refusal that waits until the player steps away, the auto-close, the flag word across set-up,
// and the script lock with what the event commands reach.
#include "fieldobj/door.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field/area_change.h"
#include "field/map_gimmick_commands.h"
#include "fieldobj/field_gimmicks.h"
#include "support/capture.h"
#include "support/gimmick_world.h"

namespace door_test {
namespace {

constexpr int32_t kFlag = 7000;
constexpr int32_t kStop1 = 10, kStop2 = 11, kStop2R = 12, kOpen = 13, kOpenR = 14, kClose = 15, kCloseR = 16;

// A door whose motions resolve to known ids and whose poses are recorded as the current motion.
struct TestDoor : CObjDoor {
  std::vector<int32_t> played;
  TestDoor() {
    const int32_t ids[kDoorMotionCount] = {kStop1, kStop2, kStop2R, kOpen, kOpenR, kClose, kCloseR};
    std::memcpy(m_motions, ids, sizeof ids);
    std::strcpy(m_placeText1, "DOOR");
  }
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override {
    m_anim[0].currentMotion = motion;
    played.push_back(motion);
    return 1;
  }
};

enum Side { kFacing, kBack, kNobody };

struct Rig {
  gimmickworld::World g;
  TestDoor door;
  Rig(int32_t kind = 0, int32_t key = -1, int32_t flag = -1, int32_t open = 0) {
    DoorSetup(&door, kind, key, flag, open, 1200);
    door.Behave();
  }
  // The door faces +y (yaw 0): the facing side is y >= the door's y.
  void Stand(Side side, float distance = 3.0f) {
    g.w.context()->objects->leader = side == kNobody ? nullptr : g.leader;
    g.leader->m_pos = Vec4{0.0f, side == kFacing ? distance : -distance, 0.0f, 0.0f};
  }
};

TEST(Door, KindBySideMatrix) {
  struct Case {
    int32_t kind;
    Side side;
    bool keyCheckOpens;  // DoorKeyCheck opens; else text 595
    bool canOpen, canCheck;
  } const cases[] = {
      {0, kFacing, true, true, false},   {0, kBack, true, true, false},    {0, kNobody, true, true, false},
      {1, kFacing, true, false, true},   {1, kBack, true, false, true},    {1, kNobody, true, false, true},
      {2, kFacing, false, false, true},  {2, kBack, true, true, false},    {2, kNobody, true, true, false},
      {3, kFacing, false, false, true},  {3, kBack, true, false, true},    {3, kNobody, true, false, true},
      {4, kFacing, true, true, false},   {4, kBack, false, false, true},   {4, kNobody, false, false, true},
      {5, kFacing, true, false, true},   {5, kBack, false, false, true},   {5, kNobody, false, false, true},
      {7, kFacing, true, false, true},
  };
  for (const Case& c : cases) {
    Rig r(c.kind);
    r.Stand(c.side);
    const std::string what = "kind " + std::to_string(c.kind) + " side " + std::to_string(c.side);
    ASSERT_TRUE(DoorIsClosed(&r.door)) << what;
    EXPECT_EQ(DoorCanOpen(&r.door), c.canOpen) << what;
    EXPECT_EQ(DoorCanCheck(&r.door), c.canCheck) << what;
    r.g.Sounds();
    DoorKeyCheck(&r.door, 0, 0);
    if (c.keyCheckOpens) {
      EXPECT_EQ(r.door.m_words.state, kDoorOpening) << what;
      // Opened from the facing side it swings the other way.
      EXPECT_EQ(r.door.m_reversed, c.side == kFacing ? 1 : 0) << what;
      r.door.Behave();
      EXPECT_EQ(r.door.m_anim[0].currentMotion, c.side == kFacing ? kOpenR : kOpen) << what;
      EXPECT_EQ(r.g.Sounds(), std::vector<int32_t>{1200}) << what;
    } else {
      EXPECT_EQ(r.door.m_words.state, kDoorClosed) << what;
      EXPECT_EQ(r.g.Message(), "wrong side") << what;
      EXPECT_EQ(r.g.Sounds(), std::vector<int32_t>{1091}) << what;
    }
    // OpenDoor knows no sides: it opens at once with the pose of the side.
    Rig o(c.kind);
    o.Stand(c.side);
    OpenDoor(&o.door, 0, 0);
    EXPECT_EQ(o.door.m_words.state, kDoorOpen) << what;
    EXPECT_EQ(o.door.m_anim[0].currentMotion, c.side == kFacing ? kStop2R : kStop2) << what;
  }
}

TEST(Door, ExplicitSidesOverrideWhereThePlayerStands) {
  const struct {
    int32_t side;
    Side stand;
    int32_t sideOf;
  } cases[] = {{1, kFacing, 1}, {-1, kBack, 0}, {0, kFacing, 0}, {0, kBack, 1}, {0, kNobody, 1}};
  for (const auto& c : cases) {
    Rig r;
    r.Stand(c.stand);
    EXPECT_EQ(DoorSideOf(&r.door, c.side), c.sideOf) << c.side << " " << c.stand;
  }
}

TEST(Door, MissingKeyRefusesOnceUntilThePlayerStepsAway) {
  Rig r(0, 3);
  r.Stand(kBack);
  std::strcpy(r.door.m_placeText2, "ev:door");
  r.g.Sounds();
  DoorKeyCheck(&r.door, 0, 0);
  EXPECT_EQ(r.g.Message(), "no key");
  EXPECT_EQ(r.g.Sounds(), std::vector<int32_t>{1091});
  EXPECT_TRUE(r.g.Posted("ev:door", &r.door)) << "the script runs after refusals too";
  EXPECT_EQ(r.door.m_words.state, kDoorClosed);
  // Walking into it again without moving away: nothing.
  r.g.ClearMessage();
  r.g.leader->m_pos.x += 1.5f;
  r.door.Behave();
  DoorKeyCheck(&r.door, 0, 0);
  EXPECT_EQ(r.g.Message(), "");
  EXPECT_TRUE(r.g.Sounds().empty());
  // More than 2 away from where it refused, the next touch shows the text again.
  r.g.leader->m_pos.x += 1.0f;
  r.door.Behave();
  EXPECT_FALSE(r.door.HasBlock());
  DoorKeyCheck(&r.door, 0, 0);
  EXPECT_EQ(r.g.Message(), "no key");
  // OpenDoor refuses the same way, without a message.
  r.g.ClearMessage();
  Rig o(0, 3);
  o.Stand(kBack);
  OpenDoor(&o.door, 0, 0);
  EXPECT_EQ(o.door.m_words.state, kDoorClosed);
  EXPECT_TRUE(o.door.HasBlock());
  EXPECT_EQ(o.g.Message(), "");
  OpenDoor(&o.door, 1, 0);
  EXPECT_EQ(o.door.m_words.state, kDoorOpen) << "forced: no key test";
}

TEST(Door, KeyMessageOnlyBeforeTheFirstOpening) {
  Rig r(0, 3, kFlag);
  r.Stand(kBack);
  r.g.Bag(3) = 1;
  DoorKeyCheck(&r.door, 0, 0);
  EXPECT_EQ(r.g.Message(), "used item3");
  EXPECT_EQ(r.g.Flag(kFlag), 3);
  r.door.Behave();
  CloseDoor(&r.door, 1);
  EXPECT_EQ(r.g.Flag(kFlag), 2) << "closing clears bit 0 only";
  r.door.Behave();
  r.g.ClearMessage();
  DoorKeyCheck(&r.door, 0, 0);
  EXPECT_EQ(r.door.m_words.state, kDoorOpening);
  EXPECT_EQ(r.g.Message(), "");
  // A forced opening shows nothing either.
  Rig f(0, 3, kFlag + 1);
  f.Stand(kBack);
  DoorKeyCheck(&f.door, 1, 0);
  EXPECT_EQ(f.g.Message(), "");
  EXPECT_EQ(f.door.m_words.state, kDoorOpening);
}

TEST(Door, PlainDoorsCloseBeyondTenUnitsOnAnyAxis) {
  const struct {
    Vec4 at;
    bool closes;
  } cases[] = {
      {{10.0f, 0.0f, 0.0f, 0.0f}, false},
      {{0.0f, 10.0f, 0.0f, 0.0f}, false},
      {{10.01f, 0.0f, 0.0f, 0.0f}, true},
      {{0.0f, -10.5f, 0.0f, 0.0f}, true},
      {{0.0f, 0.0f, 11.0f, 0.0f}, true},
  };
  for (const auto& c : cases) {
    Rig r;
    r.Stand(kBack);
    std::strcpy(r.door.m_placeText2, "ev:door");
    OpenDoor(&r.door, 1, 0);
    r.door.Behave();
    r.g.leader->m_pos = c.at;
    r.door.Behave();
    EXPECT_EQ(r.door.m_words.state, c.closes ? kDoorClosing : kDoorOpen) << c.at.x << " " << c.at.y << " " << c.at.z;
    EXPECT_EQ(r.g.Posted("ev:door", &r.door), c.closes) << "the close runs the script";
  }
  // Only kind 0 closes by itself.
  Rig one(1);
  one.Stand(kBack);
  OpenDoor(&one.door, 1, 0);
  one.g.leader->m_pos = Vec4{50.0f, 0.0f, 0.0f, 0.0f};
  one.door.Behave();
  EXPECT_EQ(one.door.m_words.state, kDoorOpen);
}

TEST(Door, FlagWordRestoresTheState) {
  const struct {
    int32_t word, initiallyOpen;
    int32_t pose, wordAfter;
  } cases[] = {
      {3, 0, kStop2, 3},  // opened once and open
      {2, 1, kStop1, 2},  // opened once and closed: the placement's choice is overruled
      {0, 1, kStop2, 3},  // never opened: the placement decides
      {0, 0, kStop1, 0},
      {0x11, 0, kStop1, 0x10},  // other bits stay
  };
  for (const auto& c : cases) {
    gimmickworld::World g;
    TestDoor door;
    g.Flag(kFlag) = c.word;
    DoorSetup(&door, 0, -1, kFlag, c.initiallyOpen, -1);
    door.Behave();
    EXPECT_EQ(door.m_anim[0].currentMotion, c.pose) << c.word << " " << c.initiallyOpen;
    EXPECT_EQ(g.Flag(kFlag), c.wordAfter) << c.word << " " << c.initiallyOpen;
  }
  gimmickworld::World g;
  TestDoor door;
  const std::string log = CaptureStdout([&] { DoorSetup(&door, 0, -1, 20000, 1, -1); });
  EXPECT_NE(log.find("GetFlag flag_no over"), std::string::npos);
  EXPECT_NE(log.find("SetFlag flag_no okashii"), std::string::npos);
}

TEST(Door, CheckingAnOpenDoorClosesIt) {
  Rig r;
  r.Stand(kBack);
  OpenDoor(&r.door, 1, 0);
  r.door.Behave();
  EXPECT_EQ(PostObjectEvent(r.g.context(), "DOOR", &r.door), 1);
  EXPECT_EQ(r.door.m_words.state, kDoorClosing);
  r.door.Behave();
  EXPECT_EQ(r.door.m_anim[0].currentMotion, kClose);
  PostObjectEvent(r.g.context(), "DOOR", &r.door);
  EXPECT_EQ(r.door.m_words.state, kDoorClosed) << "still swinging shut: nothing";
  r.door.SetMainMotion(kStop1, -1, 1);  // the closing animation has ended in the closed pose
  PostObjectEvent(r.g.context(), "DOOR", &r.door);
  EXPECT_EQ(r.door.m_words.state, kDoorOpening) << "closed: the key check";
}

TEST(Door, ScriptLockAndTheEventCommandsReach) {
  FieldGimmicksInstall();
  Rig r;
  r.Stand(kBack);
  MapGimmickHooks& h = GetMapGimmickHooks();
  DoorWords* w = h.doorWords(&r.door);
  ASSERT_EQ(w, &r.door.m_words);
  w->locked = 1;
  DoorKeyCheck(&r.door, 0, 0);
  OpenDoor(&r.door, 1, 0);
  PostObjectEvent(r.g.context(), "DOOR", &r.door);
  EXPECT_EQ(r.door.m_words.state, kDoorClosed) << "a locked door ignores the check and the opening";
  w->locked = 0;
  h.openDoor(&r.door, -1);
  EXPECT_EQ(r.door.m_words.state, kDoorOpen);
  EXPECT_EQ(r.door.m_anim[0].currentMotion, kStop2R) << "side -1: reversed";
  w->locked = 1;
  CloseDoor(&r.door, 0);
  EXPECT_EQ(r.door.m_words.state, kDoorOpen);
  // The restore command's view: kind 0 without a flag, its placement's choice.
  EXPECT_EQ(w->staysOpen, 0);
  EXPECT_EQ(w->storyFlag, -1);
  EXPECT_EQ(w->closedPose, kStop1);
  TestDoor other;
  EXPECT_EQ(h.doorWords(&other), &other.m_words);
  CCharMgr plain;
  EXPECT_EQ(h.doorWords(&plain), nullptr);
  GetMapGimmickHooks() = MapGimmickHooks{};
}

}  // namespace
}  // namespace door_test
