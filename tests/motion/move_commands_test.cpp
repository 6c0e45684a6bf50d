#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/object_refs.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "platform/pad_state.h"
#include "motion/motion_install.h"
#include "support/contact_world.h"
#include "support/recording_bullets.h"

namespace {

struct MoveCommandsArg {
  ScriptValue v;
  const char* text;
};
MoveCommandsArg MoveCommandsF(float f) { return MoveCommandsArg{ScriptValue{f, 0, 1}, ""}; }
MoveCommandsArg MoveCommandsI(int32_t i) { return MoveCommandsArg{ScriptValue{0.0f, i, 0}, ""}; }
MoveCommandsArg MoveCommandsS(const char* t) { return MoveCommandsArg{ScriptValue{}, t}; }

// Runs one command's handler on a character's main slots as the executor would.
int32_t MoveCommandsRunCommand(CCharMgr* c, uint32_t op, std::initializer_list<MoveCommandsArg> args, int32_t slotIndex = 0, int32_t paired = -1) {
  ScriptArg a[kScriptArgSlots]{};
  int32_t i = 0;
  for (const MoveCommandsArg& x : args) {
    a[i].value = x.v;
    std::snprintf(a[i].text, sizeof a[i].text, "%s", x.text);
    ++i;
  }
  const uint8_t* next = nullptr;
  MotionCommandContext ctx{a, c->m_anim, 2, slotIndex, paired, 0, 0, 1.0f, 1.0f, 0, &next};
  return GetCharaArea().motion.handlers[op - 0xC000](c, ctx);
}

struct MoveCommandsFixture {
  contact::World w;
  MoveCommandsFixture() { MotionInstall(); }
};

constexpr float kHalfPiF = 1.5707963f;

}  // namespace

// Dash of the controlled character toward a target 90 degrees to its right (facing 0 moves
// along -y; the target stands at -x).
TEST(MoveCommands, DashHeadings) {
  struct Case {
    const char* what;
    int32_t kind;
    bool controlled, layered, withTarget;
    int32_t stickX, stickY;
    float heading;   // expected dashHeading
    float facing;    // expected facing
    float speed;     // expected speed added
  } cases[] = {
      {"stick at rest turns fully", 1, true, false, true, 0, 0, kHalfPiF, kHalfPiF, 2.0f},
      {"stick away from the target keeps the facing", 1, true, false, true, 127, 0, 0.0f, 0.0f, 2.0f},
      {"stick straight on turns half", 1, true, false, true, -127, 0, kHalfPiF * 0.5f, kHalfPiF * 0.5f, 2.0f},
      {"filtered still turns, adds nothing", 1, true, true, true, 0, 0, kHalfPiF, kHalfPiF, 0.0f},
      {"a monster turns its heading only", 4, false, false, true, 0, 0, kHalfPiF, 0.0f, 2.0f},
      {"a monster without target goes straight", 4, false, false, false, 0, 0, 0.0f, 0.0f, 2.0f},
  };
  for (const Case& k : cases) {
    MoveCommandsFixture f;
    CCharMgr* c = f.w.Add(k.kind, 0, 0);
    CCharMgr* t = f.w.Add(4, -5, 0);
    if (k.withTarget) c->m_target = t;
    if (k.controlled) f.w.chara.game->objects->leader = c;
    static CNode layer;
    if (k.layered) c->m_anim[1].subMotionNode = &layer;
    PadState pad{};
    pad.leftX = k.stickX, pad.leftY = k.stickY;
    f.w.chara.game->padBindings->padState = &pad;
    EXPECT_EQ(MoveCommandsRunCommand(c, 0xC010, {MoveCommandsI(1), MoveCommandsF(2.0f)}), kMotionGoOn);
    EXPECT_NEAR(c->m_work.dashHeading, k.heading, 1e-4f) << k.what;
    EXPECT_NEAR(c->m_yaw, k.facing, 1e-4f) << k.what;
    const Vec4 v = c->m_work.dashVelocity;
    EXPECT_NEAR(v.x, -k.speed * std::sin(k.heading), 1e-4f) << k.what;
    EXPECT_NEAR(v.y, -k.speed * std::cos(k.heading), 1e-4f) << k.what;
    c->m_anim[1].subMotionNode = nullptr;
    f.w.chara.game->padBindings->padState = nullptr;
  }
}

TEST(MoveCommands, AngleAndKeyDashesTurnOppositeWays) {
  MoveCommandsFixture f;
  CCharMgr* c = f.w.Add(4, 0, 0);
  MoveCommandsRunCommand(c, 0xC011, {MoveCommandsI(-1), MoveCommandsF(1.0f), MoveCommandsF(90.0f)});  // Dash2: reference heading - angle
  const Vec4 a = c->m_work.dashVelocity;
  c->m_work.dashVelocity = Vec4{};
  MoveCommandsRunCommand(c, 0xC012, {MoveCommandsI(-1), MoveCommandsF(1.0f), MoveCommandsF(90.0f)});  // DashKey without stick: dashHeading + angle
  const Vec4 b = c->m_work.dashVelocity;
  EXPECT_NEAR(a.x, -b.x, 1e-5f);
  EXPECT_NEAR(a.x, 1.0f, 1e-5f);
  // DashKey2 keeps the heading it dashed along; ForceDash3 on kind 1 with more bits uses it.
  MoveCommandsRunCommand(c, 0xC013, {MoveCommandsI(-1), MoveCommandsF(1.0f), MoveCommandsF(90.0f)});
  EXPECT_NEAR(c->m_work.dashHeading, kHalfPiF, 1e-4f);
  c->m_kind = 1 | 8;
  c->m_work.stepHeading = 3.0f;
  MoveCommandsRunCommand(c, 0xC016, {MoveCommandsI(-1), MoveCommandsF(1.0f)});
  EXPECT_NEAR(Vec4(c->m_work.forceDashVelocity).x, -1.0f, 1e-4f);
}

TEST(MoveCommands, DistanceScaledPush) {
  struct Case {
    Vec4 target;
    float speed;
  } cases[] = {
      {{3, 0, 0, 0}, 2.0f},
      {{10, 0, 0, 0}, 6.0f},
      {{20, 0, 0, 0}, 10.0f},
      {{2, 0, 4, 0}, 10.0f * 0.2f},  // sqrt(5) counts: inside near
  };
  for (const Case& k : cases) {
    MoveCommandsFixture f;
    CCharMgr* c = f.w.Add(2, 0, 0);
    CCharMgr* t = f.w.Add(4, k.target.x, k.target.y, 0.5f, false, false, k.target.z);
    c->m_target = t;
    MoveCommandsRunCommand(c, 0xC087, {MoveCommandsI(-1), MoveCommandsF(10.0f), MoveCommandsF(5.0f), MoveCommandsF(15.0f), MoveCommandsF(0.2f)});
    const Vec4 p = c->m_motionPush;
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), k.speed, 1e-4f) << k.target.x;
  }
  // Near at or beyond far: the twin's whole speed.
  MoveCommandsFixture f;
  CCharMgr* c = f.w.Add(2, 0, 0);
  c->m_target = f.w.Add(4, 1, 0);
  MoveCommandsRunCommand(c, 0xC087, {MoveCommandsI(-1), MoveCommandsF(10.0f), MoveCommandsF(15.0f), MoveCommandsF(5.0f), MoveCommandsF(0.2f)});
  EXPECT_NEAR(-Vec4(c->m_motionPush).y, 10.0f, 1e-4f);
}

TEST(MoveCommands, JumpPower) {
  struct Case {
    float before, after;
    bool onGround;
    uint32_t status;
  } cases[] = {
      {10.0f, 12.0f, false, 0},   {3.0f, 9.5f, false, 0},       {-4.0f, 6.0f, false, 0},
      {-0.5f, 7.75f, false, 0},   {0.0f, 0.0f, true, 0},        {0.0f, 2.0f, true, kCharFlagSwimming},
  };
  for (const Case& k : cases) {
    MoveCommandsFixture f;
    CCharMgr* c = f.w.Add(2, 0, 0);
    c->m_onGround = k.onGround ? 1 : 0;
    c->m_flags |= k.status;
    c->m_vSpeed = k.before;
    MoveCommandsRunCommand(c, 0xC060, {MoveCommandsI(-1), MoveCommandsF(8.0f)});
    EXPECT_FLOAT_EQ(c->m_vSpeed, k.after) << k.before;
    EXPECT_GE(c->m_work.jumpFloor, 5.0f);
  }
}

TEST(MoveCommands, JumpsFromTheGroundOnly) {
  MoveCommandsFixture f;
  CCharMgr* c = f.w.Add(2, 0, 0);
  c->m_onGround = 0;
  MoveCommandsRunCommand(c, 0xC020, {MoveCommandsI(-1), MoveCommandsF(3.0f)});
  EXPECT_EQ(c->m_vSpeed, 0.0f) << "Jump in mid-air";
  c->m_airHits = 4;
  MoveCommandsRunCommand(c, 0xC021, {MoveCommandsI(-1), MoveCommandsF(3.0f)});
  EXPECT_EQ(c->m_vSpeed, 3.0f) << "ForceJump in mid-air";
  EXPECT_EQ(c->m_airHits, 0);
}

TEST(MoveCommands, ForceTurnWraps) {
  MoveCommandsFixture f;
  CCharMgr* c = f.w.Add(2, 0, 0);
  MoveCommandsRunCommand(c, 0xC030, {MoveCommandsI(-1), MoveCommandsF(270.0f)});
  EXPECT_NEAR(c->m_yaw, -kHalfPiF, 1e-4f);
  EXPECT_EQ(c->m_work.dashHeading, c->m_yaw);
  // A script's turn of any size folds in a bounded time: a turn less of 1e30 is 1e30 again.
  for (float degrees : {1e30f, -3e38f, 1e9f}) {
    c->m_yaw = 0.0f;
    MoveCommandsRunCommand(c, 0xC030, {MoveCommandsI(-1), MoveCommandsF(degrees)});
    EXPECT_GE(c->m_yaw, -kPi) << degrees;
    EXPECT_LE(c->m_yaw, kPi) << degrees;
  }
  c->m_yaw = 0.0f;
  MoveCommandsRunCommand(c, 0xC030, {MoveCommandsI(-1), MoveCommandsF(3690.0f)});  // ten turns and 90 degrees
  EXPECT_NEAR(c->m_yaw, kHalfPiF, 1e-3f);
}

TEST(MoveCommands, AtariFlagOnEveryMatchingNode) {
  MoveCommandsFixture f;
  CCharMgr* c = f.w.Add(2, 0, 0);
  CNode* arms[3];
  for (int i = 0; i < 3; ++i) {
    arms[i] = c->m_model->AddChild(("arm" + std::to_string(i)).c_str());
    arms[i]->m_flags = 0x200u;  // a box
  }
  CNode* leg = c->m_model->AddChild("leg");
  leg->m_flags = 0x200u;
  MoveCommandsRunCommand(c, 0xC042, {MoveCommandsS("@arm"), MoveCommandsI(2)});
  for (CNode* n : arms) EXPECT_EQ(n->m_flags & 0xE00u, 0x800u);
  EXPECT_EQ(leg->m_flags & 0xE00u, 0x200u);
  MoveCommandsRunCommand(c, 0xC043, {MoveCommandsS("@arm"), MoveCommandsI(1)});
  for (CNode* n : arms) EXPECT_EQ(n->m_flags & 0xE00u, 0x800u) << "removing a bit the node lacks";
  MoveCommandsRunCommand(c, 0xC042, {MoveCommandsS("nothing"), MoveCommandsI(1)});
  EXPECT_EQ(leg->m_flags & 0xE00u, 0x200u);
}

TEST(MoveCommands, StunMultiplierFilters) {
  struct Case {
    const char* what;
    int32_t kind;
    bool layered;
    int32_t filter;
    float m;
    float slot0, slot1;
  } cases[] = {
      {"without a layer the filter is -1: both", 1, false, 1, 2.0f, 2.0f, 2.0f},
      {"negative stores 0", 1, false, -1, -3.0f, 0.0f, 0.0f},
      {"a monster keeps its own", 4, false, -1, 2.0f, 1.0f, 1.0f},
      {"layered, own slot only", 1, true, 0, 2.0f, 2.0f, 1.0f},
      {"layered, other slot: nothing", 1, true, 1, 2.0f, 1.0f, 1.0f},
  };
  static CNode layer;
  for (const Case& k : cases) {
    MoveCommandsFixture f;
    CCharMgr* c = f.w.Add(k.kind, 0, 0);
    if (k.layered) c->m_anim[1].subMotionNode = &layer;
    MoveCommandsRunCommand(c, 0xC052, {MoveCommandsI(k.filter), MoveCommandsF(k.m)}, 0, 1);
    EXPECT_EQ(c->m_stunMulSlot[0], k.slot0) << k.what;
    EXPECT_EQ(c->m_stunMulSlot[1], k.slot1) << k.what;
    c->m_anim[1].subMotionNode = nullptr;
  }
}

TEST(MoveCommands, SetChrWorkTakesTheWholeValue) {
  MoveCommandsFixture f;
  CCharMgr* c = f.w.Add(2, 0, 0);
  MoveCommandsRunCommand(c, 0xC04B, {MoveCommandsI(-1), MoveCommandsI(kChrWorkFloatRegs), MoveCommandsF(2.5f)});
  MoveCommandsRunCommand(c, 0xC04B, {MoveCommandsI(-1), MoveCommandsI(kChrWorkIntRegs), MoveCommandsF(2.5f)});
  ScriptValue v{};
  c->GetChrWork(&v, kChrWorkFloatRegs);
  EXPECT_EQ(v.f, 2.5f);
  c->GetChrWork(&v, kChrWorkIntRegs);
  EXPECT_EQ(v.i, 3);
}

TEST(MoveCommands, FireBulletHandsTheRecordOn) {
  MoveCommandsFixture f;
  RecordingBullets bullets;
  CCharMgr* c = f.w.Add(2, 4, 5);
  c->m_yaw = kHalfPiF;
  MoveCommandsRunCommand(c, 0xC089, {});
  MoveCommandsRunCommand(c, 0xC090, {});
  ASSERT_EQ(bullets.requests.size(), 1u);
  const BulletRequest& r = bullets.requests[0];
  EXPECT_EQ(r.params.effectId, -1);
  EXPECT_EQ(r.params.dropA, -1);
  EXPECT_EQ(r.params.rampTurnFrom, -1.0f);
  EXPECT_EQ(r.params.fixedValue, -1.0f);
  EXPECT_EQ(r.params.speed, 0.0f);
  EXPECT_EQ(r.position.x, 4.0f);
  EXPECT_EQ(r.position.y, 5.0f);
  EXPECT_NEAR(r.direction.x, -1.0f, 1e-5f);
  EXPECT_NEAR(r.direction.y, 0.0f, 1e-5f);
  EXPECT_EQ(r.owner, c);
  EXPECT_EQ(r.targetKindMask, 14);
  // The set-up stays: a second shot is the same, with the base parameters now set; the work
  // codes read the fields the FB commands set.
  MoveCommandsRunCommand(c, 0xC08A, {MoveCommandsI(12), MoveCommandsS(""), MoveCommandsF(1), MoveCommandsF(0), MoveCommandsF(0), MoveCommandsF(90), MoveCommandsF(30), MoveCommandsF(0.5f), MoveCommandsF(0.1f), MoveCommandsF(-0.2f), MoveCommandsI(0x10)});
  MoveCommandsRunCommand(c, 0xC090, {});
  MoveCommandsRunCommand(c, 0xC090, {});
  ASSERT_EQ(bullets.requests.size(), 3u);
  EXPECT_EQ(std::memcmp(&bullets.requests[1].params, &bullets.requests[2].params, sizeof(FireBulletParams)), 0);
  EXPECT_EQ(bullets.requests[1].params.effectId, 12);
  ScriptValue v{};
  c->GetChrWork(&v, kChrWorkBulletYaw);
  EXPECT_NEAR(v.f, 90.0f, 1e-3f);
  c->GetChrWork(&v, kChrWorkBulletFlags);
  EXPECT_EQ(v.i, 0x10);
  c->GetChrWork(&v, kChrWorkBulletSpeed);
  EXPECT_EQ(v.f, 0.5f);
  // Any slot but the first does nothing.
  MoveCommandsRunCommand(c, 0xC090, {}, 1);
  EXPECT_EQ(bullets.requests.size(), 3u);
}
