#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/node.h"
#include "monster/family_m_field.h"
#include "support/family_m_world.h"

namespace family_m_field_test {
namespace {

using fammworld::LookModeOf;
using fammworld::P;
using fammworld::Species;
using fammworld::World;

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

template <class T>
class Made : public Species<T> {};

// Every node a row names, placed up the body, plus eyes and jaw in front of the head.
std::vector<std::pair<const char*, Vec4>> RowNodes(const MLookAtClass& row) {
  std::vector<std::pair<const char*, Vec4>> nodes;
  for (int32_t i = 0; i < row.jointCount; ++i) nodes.push_back({row.joints[i].node, P(0, 0, 2.0f + 0.5f * i)});
  const Vec4 feature[3] = {P(0.0f, -0.6f, 2.6f), P(0.2f, -0.5f, 3.0f), P(-0.2f, -0.5f, 3.0f)};
  for (int32_t i = 0; i < 3; ++i)
    if (row.features[i]) nodes.push_back({row.features[i], feature[i]});
  return nodes;
}

TEST(FamilyMField, ClassTableSetsUpEachChain) {
  const struct {
    const char* cls;
    int32_t joints;
    float pitch[3][2], yaw[2];
    bool wait30;
  } expected[] = {
      {"CMonsM3000", 2, {{-40, 25}, {-40, 25}}, {-45, 45}, true},
      {"CMonsM4501", 2, {{-40, 25}, {-40, 25}}, {-45, 45}, false},
      {"CMonsM3550", 2, {{-40, 25}, {-40, 25}}, {-45, 45}, true},
      {"CMonsM3001", 2, {{-22.5f, 15}, {-22.5f, 15}}, {-45, 45}, true},
      {"CMonsM4401", 1, {{-90, 90}}, {-30, 30}, false},
      {"CMonsM4503", 3, {{-20, 10}, {-40, 10}, {-20, 10}}, {-7, 7}, true},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.cls);
    const MLookAtClass* row = FindMLookAtClass(e.cls);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->jointCount, e.joints);
    World w;
    auto* m = w.Add<Species<CMonsMLookAt>>(P(0, 0, 0));
    m->m_lookClass = row;
    w.Model(m, RowNodes(*row));
    m->m_mon.waitTime = 77.0f;
    m->m_lastLookYaw = 1.0f;
    m->SetupAfterLoad();
    EXPECT_FLOAT_EQ(m->m_mon.waitTime, e.wait30 ? 30.0f : 77.0f);
    EXPECT_FLOAT_EQ(m->m_lastLookYaw, 0.0f);
    EXPECT_EQ(m->m_gameContext, w.context());
    for (int32_t i = 0; i < e.joints; ++i) {
      const LookAtJoint& j = m->m_headChain[i];
      ASSERT_NE(j.node, nullptr) << i;
      EXPECT_STREQ(j.node->m_name, row->joints[i].node);
      EXPECT_NEAR(j.tiltMin, e.pitch[i][0] * kDeg, 1e-5f) << i;
      EXPECT_NEAR(j.tiltMax, e.pitch[i][1] * kDeg, 1e-5f) << i;
      EXPECT_NEAR(j.turnMin, e.yaw[0] * kDeg, 1e-5f) << i;
      EXPECT_NEAR(j.turnMax, e.yaw[1] * kDeg, 1e-5f) << i;
      EXPECT_EQ(j.node->m_overridematrix, &j.matrix);
      EXPECT_NE(j.node->m_state & kStateOverrideInner, 0u);
      EXPECT_EQ(j.next, i + 1 < e.joints ? &m->m_headChain[i + 1] : nullptr);
    }
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m->m_featureNodes[i] != nullptr, row->features[i] != nullptr) << i;
  }
}

TEST(FamilyMField, SetUpWithoutModelOrWithAMissingJoint) {
  World w;
  auto* m = w.Add<Made<CMonsM3000>>(P(0, 0, 0));
  m->m_lastLookYaw = 2.0f;
  m->SetupAfterLoad();
  EXPECT_FLOAT_EQ(m->m_mon.waitTime, 30.0f);
  EXPECT_FLOAT_EQ(m->m_lastLookYaw, 0.0f);
  EXPECT_EQ(m->m_headChain[0].node, nullptr);
  EXPECT_EQ(m->m_featureNodes[0], nullptr);
  m->m_mon.aiStarted = 1;
  EXPECT_FALSE(LookAtPostStep(m));  // no nodes: the base post step runs
  // A model without the neck: the head joint is still linked and is the chain's end.
  w.Model(m, {{"Bone_head", P(0, 0, 3)}});
  m->SetupAfterLoad();
  EXPECT_EQ(m->m_headChain[0].node, nullptr);
  EXPECT_EQ(m->m_headChain[0].next, &m->m_headChain[1]);
  EXPECT_EQ(MLookAtEndNode(&m->m_headChain[0]), m->m_headChain[1].node);
}

TEST(FamilyMField, TargetPointIsThePartyTargetOrAheadOfTheHead) {
  World w;
  auto* m = w.Add<Made<CMonsM3550>>(P(0, 0, 0));
  w.Model(m, {{"Bone_spine3", P(0, 0, 2)}, {"Bone_head", P(0, 0, 3)}});
  m->SetupAfterLoad();
  auto* leader = w.AddLeader(P(4, -6, 0));
  auto* other = w.Add<Made<CMonsM3550>>(P(-4, -6, 0));
  Vec4 body;
  leader->GetBodyPoint(&body);
  const Vec4 ahead = P(0, -1, 3);  // one unit along the facing from the head
  const struct {
    const char* what;
    CCharMgr* target;
    int32_t mode;
    Vec4 point;
  } cases[] = {{"party target tracked", leader, 0, body},
               {"a monster target is not looked at", other, 0, ahead},
               {"no target", nullptr, 0, ahead},
               {"released", leader, 2, ahead}};
  for (const auto& c : cases) {
    m->m_target = c.target;
    MSetWorkInt(m, kMLookModeWork, c.mode);
    const Vec4 t = MLookAtTargetPoint(m);
    EXPECT_NEAR(t.x, c.point.x, 1e-5f) << c.what;
    EXPECT_NEAR(t.y, c.point.y, 1e-5f) << c.what;
    EXPECT_NEAR(t.z, c.point.z, 1e-5f) << c.what;
  }
  // With no target the head aims ahead of itself: the chain stays at rest.
  m->m_target = nullptr;
  MSetWorkInt(m, kMLookModeWork, 0);
  m->m_mon.aiStarted = 1;
  m->m_aiState = 6;
  for (int32_t i = 0; i < 30; ++i) ASSERT_TRUE(LookAtPostStep(m));
  EXPECT_NEAR(m->m_headChain[0].turn, 0.0f, 1e-5f);
  EXPECT_NEAR(m->m_headChain[1].tilt, 0.0f, 1e-5f);
}

TEST(FamilyMField, LookModeFollowsTheFirstSlotMotion) {
  const struct {
    const char* motion;
    int32_t m3000, m3550, m3001rule;
  } cases[] = {{"ANI_WAIT", 0, 0, 0},     {"ANI_RUN", 0, 0, 0},        {"ANI_WALK", 0, 0, 0},
               {"ANI_ATK16", 0, 2, 2},    {"ANI_ATK16_ED", 0, 2, 2},   {"ANI_ATK6_LP", 2, 2, 0},
               {"ANI_ATK1", 2, 2, 2},     {"ANI_DEAD", 2, 2, 2}};
  for (const auto& c : cases) {
    World w;
    auto* a = w.Add<Made<CMonsM3000>>(P(0, 0, 0));
    auto* b = w.Add<Made<CMonsM3550>>(P(5, 0, 0));
    auto* d = w.Add<Species<CMonsMLookAt>>(P(9, 0, 0));
    d->m_lookClass = FindMLookAtClass("CMonsM3001");
    for (auto* s : {static_cast<CMonsMLookAt*>(a), static_cast<CMonsMLookAt*>(b), static_cast<CMonsMLookAt*>(d)}) {
      s->m_anim[0].currentMotion = fammworld::MId(c.motion);
      EXPECT_EQ(s->AITick(), 1);
    }
    EXPECT_EQ(LookModeOf(a), c.m3000) << c.motion;
    EXPECT_EQ(LookModeOf(b), c.m3550) << c.motion;
    EXPECT_EQ(LookModeOf(d), c.m3001rule) << c.motion;
  }
}

// The motion started by one AI tick of a class showing a motion with the target at an angle.
template <class T>
std::string TurnOutAt(const char* motion, float degrees, int32_t* lookMode) {
  World w;
  auto* m = w.Add<Made<T>>(P(0, 0, 0));
  m->Showing(motion);
  m->m_refBearing = degrees / 57.29578f;
  m->AITick();
  *lookMode = LookModeOf(m);
  return m->started.empty() ? "" : m->started.back();
}

TEST(FamilyMField, TurningAttackEndsPast85Degrees) {
  const struct {
    const char* motion;
    float degrees;
    bool ends;
  } cases[] = {{"ANI_ATK16", 86.0f, true},     {"ANI_ATK16", 85.0f, false},   {"ANI_ATK16_LP", -86.0f, true},
               {"ANI_ATK16_LP", 84.0f, false}, {"ANI_ATK16_ED", 120.0f, false}, {"ANI_WAIT", 120.0f, false}};
  for (const auto& c : cases) {
    int32_t mode3000 = -1, mode4501 = -1;
    const std::string s3000 = TurnOutAt<CMonsM3000>(c.motion, c.degrees, &mode3000);
    const std::string s4501 = TurnOutAt<CMonsM4501>(c.motion, c.degrees, &mode4501);
    EXPECT_EQ(s3000 == "ANI_ATK16_ED", c.ends) << c.motion << " " << c.degrees;
    EXPECT_EQ(s4501 == "ANI_ATK16_ED", c.ends) << c.motion << " " << c.degrees;
    EXPECT_EQ(mode3000, 0);  // the turning attack tracks throughout
    EXPECT_EQ(mode4501, 0);
  }
  // M3550 has no turning attack.
  int32_t mode = -1;
  EXPECT_EQ(TurnOutAt<CMonsM3550>("ANI_ATK16", 120.0f, &mode), "");
  EXPECT_EQ(mode, 2);
}

TEST(FamilyMField, EyeLineCorrectionByClass) {
  World w;
  auto* a = w.Add<Made<CMonsM3000>>(P(0, 0, 0));
  auto* b = w.Add<Made<CMonsM4501>>(P(0, 0, 0));
  auto* c = w.Add<Made<CMonsM3550>>(P(0, 0, 0));
  for (CMonsMLookAt* m : {static_cast<CMonsMLookAt*>(a), static_cast<CMonsMLookAt*>(b), static_cast<CMonsMLookAt*>(c)}) {
    w.Model(m, RowNodes(*m->m_lookClass));
    m->SetupAfterLoad();
  }
  // Eyes at (+-0.2, -0.5, 3): one unit ahead of their midpoint is Q = (0, -1.5, 3).
  const float eq = std::atan2(3.0f, -1.5f) - kPi;
  float e;
  Vec4 v;
  a->Showing("ANI_ATK16_LP");
  b->Showing("ANI_ATK16_LP");
  ASSERT_TRUE(MEyeCorrection(a, &e, &v));
  EXPECT_NEAR(e, eq, 1e-5f);  // M3000 keeps the correction in its turning attack
  EXPECT_NEAR(v.y, -1.5f, 1e-5f);
  ASSERT_TRUE(MEyeCorrection(b, &e, &v));
  EXPECT_EQ(e, 0.0f);  // M4501 drops it there
  b->Showing("ANI_WAIT");
  MEyeCorrection(b, &e, &v);
  EXPECT_NEAR(e, eq, 1e-5f);
  // The jaw rule gives no angle, only the jaw-minus-eyes vector.
  ASSERT_TRUE(MEyeCorrection(c, &e, &v));
  EXPECT_EQ(e, 0.0f);
  EXPECT_NEAR(v.y, -0.1f, 1e-5f);
  EXPECT_NEAR(v.z, -0.4f, 1e-5f);
  // A missing eye node: no correction at all.
  c->m_featureNodes[2] = nullptr;
  EXPECT_FALSE(MEyeCorrection(c, &e, &v));
  EXPECT_EQ(v.y, 0.0f);
}

TEST(FamilyMField, ReleasedChainLetsGoAndTheBaseStepRuns) {
  World w;
  auto* m = w.Add<Made<CMonsM3550>>(P(0, 0, 0));
  w.Model(m, {{"Bone_spine3", P(0, 0, 2)}, {"Bone_head", P(0, 0, 3)}});
  m->SetupAfterLoad();
  EXPECT_FALSE(LookAtPostStep(m));  // the AI has not started
  m->m_mon.aiStarted = 1;
  m->m_aiState = 6;
  auto* leader = w.AddLeader(P(-5, -5, 3));
  m->m_target = leader;
  MSetWorkInt(m, kMLookModeWork, 0);
  for (int32_t i = 0; i < 20; ++i) ASSERT_TRUE(LookAtPostStep(m));
  EXPECT_GT(m->m_headChain[0].turn, 0.0f);
  m->Showing("ANI_ATK1");
  m->AITick();
  ASSERT_EQ(LookModeOf(m), 2);
  int32_t steps = 0;
  while (LookAtPostStep(m) && steps < 100) ++steps;
  EXPECT_LT(steps, 100);
  CNode* head = m->m_headChain[1].node;
  EXPECT_EQ(head->m_overridematrix, nullptr);
  EXPECT_EQ(head->m_state & kStateOverrideInner, 0u);
}

TEST(FamilyMField, PitchOnlyModeAimsFromTheSecondJoint) {
  // Mode 3 turns no yaw and pitches toward the target from the reference joint.
  World w;
  auto* m = w.Add<Made<CMonsM3550>>(P(0, 0, 0));
  w.Model(m, RowNodes(*m->m_lookClass));
  m->SetupAfterLoad();
  m->m_mon.aiStarted = 1;
  m->m_aiState = 6;
  auto* leader = w.AddLeader(P(-6, -6, 8));
  m->m_target = leader;
  MSetWorkInt(m, kMLookModeWork, 3);
  for (int32_t i = 0; i < 200; ++i) ASSERT_TRUE(LookAtPostStep(m));
  EXPECT_NEAR(m->m_headChain[0].turn + m->m_headChain[1].turn, 0.0f, 1e-5f);
  // From the head joint at (0, 0, 2.5): the target lies 5.5 up over 8.49 across.
  const Vec4 lp = *leader->GetPos();
  const float a = std::atan2(lp.z - 2.5f, -std::sqrt(lp.x * lp.x + lp.y * lp.y));
  const float want = (kPi - a) * 1.1f;  // P = pi - A; the aim ahead at the head's height adds nothing
  const float tiltSum = m->m_headChain[0].tilt + m->m_headChain[1].tilt;
  EXPECT_NEAR(tiltSum, want, 2e-3f);
  // Without a target or a leader the jaw-minus-eyes vector stands in.
  m->m_target = nullptr;
  GetCharaArea().moveHooks.leader = nullptr;
  Vec4 v;
  float e;
  ASSERT_TRUE(MEyeCorrection(m, &e, &v));
  for (int32_t i = 0; i < 200; ++i) ASSERT_TRUE(LookAtPostStep(m));
  const float fa = std::atan2(v.z, -std::sqrt(v.x * v.x + v.y * v.y));
  EXPECT_NEAR(m->m_headChain[0].tilt + m->m_headChain[1].tilt, 
              std::clamp(std::remainder(kPi - fa, 2.0f * kPi) * 1.1f, -2.0f * 40.0f * kDeg, 2.0f * 25.0f * kDeg), 2e-3f);
}

TEST(FamilyMField, FactoryBuildsTheThreeClasses) {
  World w;
  std::vector<std::string> names;
  static std::vector<std::string>* sink;
  sink = &names;
  InstallFamilyMFieldMonsters([](const char* name, CArrangeBase* (*create)()) {
    sink->emplace_back(name);
    CArrangeBase* made = create();
    const bool ok = dynamic_cast<CMonsMLookAt*>(made) != nullptr;
    delete made;
    return ok;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"CMonsM3000", "CMonsM3550", "CMonsM4501"}));
  CMonsM4501 m;
  EXPECT_EQ(m.m_runByte, 0);
  EXPECT_EQ(m.m_lookClass, FindMLookAtClass("CMonsM4501"));
  EXPECT_EQ(m.m_hasPostStep, 1);
}

}  // namespace
}  // namespace family_m_field_test
