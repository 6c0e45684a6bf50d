#include "player/player_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effect/effect_area.h"
#include "hal/crt_rand.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "support/player_world.h"

namespace player_classes_test {
namespace {

using playerworld::World;

// Without a model the lower-body node is null and the offset still the class's; CTalvi keeps
// the z it had.
TEST(PlayerClasses, LowerBodyLinkWithoutModel) {
  for (const PlayableClassCtor& ctor : kPlayableClassCtors) {
    SCOPED_TRACE(ctor.name);
    std::unique_ptr<CArrangeBase> o(ctor.create());
    auto* c = dynamic_cast<CPlayableClass*>(o.get());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Row().name, ctor.name);
    c->LowerBodyOffset = Vec4{9, 9, 0.5f, 9};
    c->LowerBodyMatrix.m[12] = 3.0f;
    EXPECT_EQ(c->ResetLowerBodyLink(), 0);
    EXPECT_EQ(c->LowerBodyNode, nullptr);
    EXPECT_EQ(c->LowerBodyMatrix.m[12], 0.0f);
    EXPECT_FLOAT_EQ(c->LowerBodyOffset.x, c->Row().offsetX);
    EXPECT_EQ(c->LowerBodyOffset.y, 0.0f);
    EXPECT_FLOAT_EQ(c->LowerBodyOffset.z, c->Row().keepsOffsetZ ? 0.5f : c->Row().offsetZ);
    EXPECT_EQ(c->LowerBodyOffset.w, 0.0f);
  }
}

// With a model the class's node is found by name.
TEST(PlayerClasses, LowerBodyNodeByName) {
  CNode model;
  CNode* lower = model.AddChild("Bone_lower");
  model.AddChild("Bone_lowerbody_x");
  CBrenn b;
  b.m_model = &model;
  EXPECT_EQ(b.ResetLowerBodyLink(), 1);
  EXPECT_EQ(b.LowerBodyNode, lower);
  CHulver h;  // wants "Bone_lowerbody": an exact name only
  h.m_model = &model;
  EXPECT_EQ(h.ResetLowerBodyLink(), 0);
  EXPECT_EQ(h.LowerBodyNode, nullptr);
  b.m_model = h.m_model = nullptr;
  model.Release(0);
}

TEST(PlayerClasses, HoddrinDropsRemovedObjects) {
  World w;
  CHoddrin h;
  CBrenn a, b;
  h.TrackedObjects[0] = &a;
  h.TrackedObjects[1] = &b;
  h.TrackedObjects[2] = &a;
  h.TrackedCount = 3;
  h.OnObjectRemoved(&a);
  EXPECT_EQ(h.TrackedCount, 1);
  EXPECT_EQ(h.TrackedObjects[0], &b);
  EXPECT_EQ(h.TrackedObjects[1], nullptr);
}

TEST(PlayerClasses, SpecialSkillModes) {
  World w;
  CRowenna r;
  EXPECT_EQ(r.StartSkillMotion(123), 1);
  EXPECT_EQ(r.CurrentSkillId, 123);
  EXPECT_EQ(r.SkillMode, 2);
  CBrenn b;
  EXPECT_EQ(b.StartSkillMotion(62), 0);  // no motion, not its special skill
  EXPECT_EQ(b.CurrentSkillId, -1);
  EXPECT_EQ(b.StartSkillMotion(61), 1);
  EXPECT_EQ(b.SkillMode, 1);
  // The special skill ends once no ANI_BOM motion plays.
  b.MotionIds()[1] = 40;
  b.m_anim[0].currentMotion = 40;
  b.UpdateSkillMode(0);
  EXPECT_EQ(b.CurrentSkillId, 61);
  b.m_anim[0].currentMotion = 41;
  b.UpdateSkillMode(0);
  EXPECT_EQ(b.CurrentSkillId, -1);
  EXPECT_EQ(b.SkillMode, 0);
}

// A follower more than 20 units from the leader gives up its attack, except in a battle.
TEST(PlayerClasses, EngagedRange) {
  struct Case {
    const char* what;
    float dist2;
    bool battle;
    uint8_t hold;
    uint8_t after;
  };
  const Case cases[] = {
      {"21 units, no battle", 441.0f, false, 0, kAiFollow},
      {"19 units", 361.0f, false, 0, kAiFight},
      {"21 units in a boss battle", 441.0f, true, 0, kAiFight},
      {"21 units, busy", 441.0f, false, 1, kAiFight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.context()->gameFlags[512] = c.battle ? 1 : 0;
    CHulver h;
    h.AiAction = kAiFight;
    h.m_refDist2 = c.dist2;
    h.m_scriptHold = c.hold;
    h.ClassAiHookA();
    EXPECT_EQ(h.AiAction, c.after);
  }
}

struct Monster : CCharMgr {
  Monster(Vec4 at) {
    m_kind = 4;
    m_baseHp = 100.0f;
    SetPosV(&at);
  }
};

// '>' and '?' answer the aim angles in degrees while she aims at a monster, the integer 0
// without one; writes take degrees.
TEST(PlayerClasses, RowennaWorkCodes) {
  World w;
  CRowenna r;
  r.m_kind = 1;
  r.m_yaw = kPi;  // facing +y
  ScriptValue v{};
  ASSERT_EQ(r.GetChrWork(&v, '>'), 1);
  EXPECT_EQ(v.isFloat, 0);
  EXPECT_EQ(v.i, 0);

  Monster m(Vec4{0.5f, 5.0f, 0.0f, 0.0f});
  r.m_target = &m;
  r.Aim();
  ASSERT_EQ(r.AimTarget, &m);
  const float yaw = std::atan2(0.5f, 5.0f) * 0.3f;
  EXPECT_NEAR(r.AimYaw, yaw, 1e-5f);
  r.GetChrWork(&v, '>');
  EXPECT_NE(v.isFloat, 0);
  EXPECT_NEAR(v.f, yaw * 57.29578f, 1e-3f);
  r.GetChrWork(&v, '?');
  EXPECT_NE(v.isFloat, 0);
  EXPECT_EQ(v.f, 0.0f);  // no shapes: the pitch only decays

  const ScriptValue tenDegrees{10.0f, 0, 1}, twentyDegrees{0.0f, 20, 0};
  r.SetChrWork(&tenDegrees, '>');
  r.SetChrWork(&twentyDegrees, '?');
  EXPECT_NEAR(r.AimYaw, 10.0f * 0.0174533f, 1e-6f);
  EXPECT_NEAR(r.AimPitch, 20.0f * 0.0174533f, 1e-6f);

  // The monster goes: no target, the angles decay toward 0 and the codes answer 0 again.
  r.OnObjectRemoved(&m);
  r.m_target = nullptr;
  EXPECT_EQ(r.AimTarget, nullptr);
  r.Aim();
  EXPECT_NEAR(r.AimYaw, 10.0f * 0.0174533f * 0.7f, 1e-6f);
  EXPECT_NEAR(r.AimPitch, 20.0f * 0.0174533f * 0.7f, 1e-6f);
  r.GetChrWork(&v, '?');
  EXPECT_EQ(v.isFloat, 0);
  EXPECT_EQ(v.i, 0);
  // Other codes leave the aim alone.
  const ScriptValue one{0.0f, 1, 0};
  const float pitch = r.AimPitch;
  r.SetChrWork(&one, '@');
  EXPECT_EQ(r.AimPitch, pitch);
}

TEST(PlayerClasses, BerrowinUrge) {
  World w;
  w.AddLeader(Vec4{});
  CBerrowin b;
  b.UrgeFrames = 3;
  b.StepUrge();
  EXPECT_EQ(b.UrgeFrames, 2);
  b.UrgeClear = 1;
  b.StepUrge();
  EXPECT_EQ(b.UrgeFrames, 0);
  EXPECT_EQ(b.UrgeClear, 0);
  b.ResetNormalAttack(false);
  EXPECT_EQ(b.UrgeFrames, 15);
  b.UrgeFrames = 0;
  b.ClassHook23();
  EXPECT_EQ(b.UrgeFrames, 15);

  // A fighting follower with a target draws the urge now and then (10 % a frame); without a
  // target never.
  Monster m(Vec4{});
  hal::CrtSrand(5);
  b.UrgeFrames = 0;
  b.AiAction = kAiFight;
  int urges = 0;
  for (int i = 0; i < 400; ++i) {
    b.StepUrge();
    urges += b.UrgeFrames == 15;
  }
  EXPECT_EQ(urges, 0);
  b.m_target = &m;
  for (int i = 0; i < 400; ++i) {
    b.StepUrge();
    urges += b.UrgeFrames == 15;
  }
  EXPECT_GT(urges, 5);
  EXPECT_LT(urges, 40);
}

// The boost effects' interval on a clock's previous and current whole values.
TEST(PlayerClasses, BoostEffectInterval) {
  struct Case {
    int32_t previous, current, interval;
    bool passes;
  };
  const Case cases[] = {
      {5, 5, 0, false}, {5, 6, 0, true},   {5, 6, 1, true},   {6, 5, 1, true},  {7, 9, -3, true},
      {5, 5, 1, false}, {5, 9, 10, false}, {9, 10, 10, true}, {5, 15, 10, true}, {12, 18, 10, false},
      {19, 21, 10, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoostIntervalPassed(c.previous, c.current, c.interval), c.passes)
        << c.previous << " " << c.current << " " << c.interval;
}

// One BOOST_EFX row (values and texts) published while it lives.
class BoostRow {
 public:
  BoostRow(BalanceRowId row, std::vector<float> values, std::vector<const char*> texts)
      : headers_(kBalanceRowCount, BalanceRowHeader{}), values_(std::move(values)), texts_(std::move(texts)),
        saved_(GetBalanceTable()) {
    headers_[static_cast<size_t>(row)] = BalanceRowHeader{static_cast<int32_t>(values_.size()), values_.data(),
                                                           texts_.data()};
    table_.block = headers_.data();
    PublishBalanceTable(&table_);
  }
  BoostRow() : saved_(GetBalanceTable()) { PublishBalanceTable(nullptr); }  // no table at all
  ~BoostRow() { PublishBalanceTable(saved_); }

 private:
  std::vector<BalanceRowHeader> headers_;
  std::vector<float> values_;
  std::vector<const char*> texts_;
  BalanceTable table_{};
  BalanceTable* saved_;
};

// The attack effects spawned while it lives, by effect id.
struct SpawnLog {
  SpawnLog() {
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.calls.clear();
    r.on = true;
  }
  ~SpawnLog() {
    GetEffectArea().requests.on = false;
    GetEffectArea().requests.calls.clear();
  }
  std::vector<int32_t> Take() {
    std::vector<int32_t> ids;
    for (const EffectRequest& q : GetEffectArea().requests.calls)
      if (q.kind == kEffectRequestAttack) ids.push_back(q.attack.effectId);
    GetEffectArea().requests.calls.clear();
    return ids;
  }
};

// Steps the character's clock to `to` and runs the boost effects once.
std::vector<int32_t> Tick(CPlayableClass& c, SpawnLog& log, float to) {
  c.m_prevFrameCounter = c.m_frameCounter;
  c.m_frameCounter = to;
  c.ClassSpecialAction();
  return log.Take();
}

TEST(PlayerClasses, BoostEffectsFollowTheClock) {
  World w;
  using Ids = std::vector<int32_t>;
  {  // first effect every change (interval 0), the second every 10 clock units
    BoostRow row(BalanceRowId::BOOST_EFX_MAUVIN, {7, 0, 0, 8, 10, 0}, {"7", "0", "", "8", "10", ""});
    SpawnLog log;
    CRowenna r;
    EXPECT_EQ(Tick(r, log, 1.5f), Ids{});  // the boost is off
    w.scene()->boostActive = 1;
    EXPECT_EQ(Tick(r, log, 1.9f), Ids{});  // the whole value did not change
    EXPECT_EQ(Tick(r, log, 2.1f), Ids{7});
    EXPECT_EQ(Tick(r, log, 9.5f), Ids{7});
    EXPECT_EQ(Tick(r, log, 10.2f), (Ids{7, 8}));
    w.scene()->boostActive = 0;
  }
  {  // a negative second id stops after the first effect; interval 1 spawns on every change
    BoostRow row(BalanceRowId::BOOST_EFX_BRENN, {5, 1, 0, -1, 1, 0}, {"5", "1", "", "-1", "1", ""});
    SpawnLog log;
    CBrenn b;
    w.scene()->boostActive = 1;
    for (float t : {1.0f, 2.0f, 3.0f}) EXPECT_EQ(Tick(b, log, t), Ids{5});
    // Another class's row does not move this one's effects.
    CHulver h;
    EXPECT_EQ(Tick(h, log, 1.0f), (Ids{0, 0}));
  }
  {  // without a balance table both ids read 0 and spawn on every change
    BoostRow none;
    SpawnLog log;
    CTalvi t;
    EXPECT_EQ(Tick(t, log, 1.0f), (Ids{0, 0}));
    EXPECT_EQ(Tick(t, log, 1.5f), Ids{});
  }
}

}  // namespace
}  // namespace player_classes_test
