#include "monster/boss_b004.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chara/char_atari.h"
#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"
#include "libmisc/scriptvalue.h"
#include "model/clip_sequence.h"
#include "model/node_anim.h"
#include "monster/family_m_hooks.h"
#include "support/boss_fixture.h"
#include "support/capture.h"
#include "support/family_m_monsters.h"
#include "support/map_world.h"

namespace boss_b004_test {
namespace {

using mapworld::P;

constexpr float kPi = 3.1415927f;
constexpr float kDeg = kPi / 180.0f;

// What the boss handed to its services.
struct Calls {
  std::vector<FireBulletParam> bullets;
  std::vector<int32_t> firedLids;  // the lid of each bullet, by its muzzle's x
  std::set<EffectHandle> alive;
  std::vector<std::pair<EffectHandle, bool>> stops;
  std::vector<std::pair<int32_t, int32_t>> markers;  // key, kind
  std::vector<Vec4> markerAt;
  EffectHandle next = 100;
  bool poolFull = false;

  static Calls*& Current() {
    static Calls* current = nullptr;  // test-only: the recorder the boss's services write to
    return current;
  }
  std::vector<int32_t> KindsOf(int32_t key) const {
    std::vector<int32_t> out;
    for (const auto& m : markers)
      if (m.first == key) out.push_back(m.second);
    return out;
  }
};

void Record(CMonsB004* s) {
  s->m_fire = [](const FireBulletParam& p) -> EffectHandle {
    Calls* c = Calls::Current();
    c->bullets.push_back(p);
    if (c->poolFull) return 0;
    c->alive.insert(++c->next);
    return c->next;
  };
  s->m_effectState = [](EffectHandle h) { return Calls::Current()->alive.count(h) ? 1 : 0; };
  s->m_stopEffect = [](EffectHandle h, bool now) {
    Calls::Current()->stops.emplace_back(h, now);
    Calls::Current()->alive.erase(h);
  };
  s->m_marker = [](int32_t key, const float* at, int32_t kind) {
    Calls::Current()->markers.emplace_back(key, kind);
    Calls::Current()->markerAt.push_back(Vec4{at[0], at[1], at[2], 0.0f});
  };
}

// A marked motion list with the clips "On", "Off" and "Damage" and an empty
// sequence.
void* NewClipList() {
  constexpr int32_t kClipNames = 532, kStarts = 2580, kEnds = 2836;
  auto* p = static_cast<uint8_t*>(MemAlloc(kMotionListBytes));
  std::memset(p, 0, kMotionListBytes);
  auto put = [p](int32_t offset, int32_t v) { std::memcpy(p + offset, &v, 4); };
  put(0, kMotionListBytes);
  put(8, 1);  // the motion-list mark
  const char* const names[3] = {"On", "Off", "Damage"};
  put(528, 3);
  for (int32_t k = 0; k < 3; ++k) {
    std::strncpy(reinterpret_cast<char*>(p + kClipNames + 32 * k), names[k], 32);
    put(kStarts + 4 * k, 100 * k);
    put(kEnds + 4 * k, 100 * k + 1000);
  }
  return p;
}

class Boss : public CMonsB004 {
 public:
  void Showing(const char* name) { m_anim[0].currentMotion = mspecies::MotionId(name); }
  void ShowingNo(int32_t motion) { m_anim[0].currentMotion = motion; }
  void Process(int32_t p) { m_anim[0].script.processNo = p; }
  int32_t ProcessNow() const { return m_anim[0].script.processNo; }
};

void SetWork(CCharMgr* c, int32_t code, float f, bool isFloat) {
  ScriptValue v{};
  v.isFloat = isFloat ? 1 : 0;
  v.f = f;
  v.i = static_cast<int32_t>(f);
  c->SetChrWork(&v, code);
}

// The boss at the origin facing -y with 1900 HP, nineteen lids and the horn
// (100 HP each), and a model with every node it looks up: the lids along +x,
// the horn at (0, -10, 4), the tail at (0, 30, 0). The hero stands 20 ahead.
struct Fixture {
  mspecies::World w;
  Calls calls;
  bossfix::Tree tree{"root"};
  std::vector<void*> lists;
  mspecies::Species<Boss>* b = nullptr;
  CCharMgr* parts[kB004Parts] = {};
  CCharMgr* hero = nullptr;
  Matrix44 posRot{};
  std::map<std::string, CNode*> nodes;

  explicit Fixture(bool modeA, bool withModel = true) {
    Calls::Current() = &calls;
    if (withModel) BuildModel();
    b = w.AddSpecies<Boss>(P(0, 0, 0), kB004TypeId);
    b->m_yaw = 0.0f;
    b->m_baseMaxHp = 1900.0f;
    b->m_baseHp = 1900.0f;
    if (withModel) b->m_model = &tree.root;
    Record(b);
    for (int32_t i = 0; i < kB004Parts; ++i) {
      parts[i] = w.Add(4, P(static_cast<float>(i), 0, 0));
      parts[i]->m_baseMaxHp = 100.0f;
      parts[i]->m_baseHp = 100.0f;
    }
    b->m_subParts = parts;
    b->m_subPartCount = kB004Parts;
    hero = w.AddMember(0, 0, P(0, -20, 0));
    GetCharaArea().moveHooks.leader = hero;
    SetWork(b, kB004WorkMode, modeA ? 1.0f : 0.0f, false);
    b->SetupAfterLoad();
    b->m_mon.aiStarted = 1;
    Aim();
  }
  ~Fixture() {
    b->m_subParts = nullptr;
    b->m_subPartCount = 0;
    b->m_model = nullptr;
    for (CNode* n : tree.list) {
      for (int32_t s = 6; s <= 7; ++s) {
        n->m_plugdata[s] = nullptr;
        n->m_plugtag[s] = 0;
      }
    }
    for (void* l : lists) MemFree(l);
    Calls::Current() = nullptr;
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  CNode* Node(const char* name, Vec4 at, bool clips = false) {
    CNode* n = tree.Add(name, at);
    if (clips) {
      lists.push_back(NewClipList());
      n->m_plugtag[6] = kMotionListTag;
      n->m_plugdata[6] = lists.back();
    }
    nodes[name] = n;
    return n;
  }
  void BuildModel() {
    char name[64];
    for (int32_t i = 0; i < kB004Lids; ++i) {
      const float x = static_cast<float>(i + 1);
      std::snprintf(name, sizeof name, "Bone_futa%02d", i + 1);
      Node(name, P(x, 0, 2), true);
      std::snprintf(name, sizeof name, "CA_%02d", i + 1);
      Node(name, P(x, 0, 2), true);
      std::snprintf(name, sizeof name, "Null_futa%02d", i + 1);
      Node(name, P(x, 0, 2));
      std::snprintf(name, sizeof name, "Null_futa%02d_2", i + 1);
      Node(name, P(x, 0, 3));
      std::snprintf(name, sizeof name, "Null_spine%02d", i + 1);
      Node(name, P(x, 0, 3));
    }
    Node("Bone_head_horn", P(0, -10, 4));
    Node("Bone_head_horn2", P(0, -10, 4), true);
    Node("Null_head_horn", P(0, -10, 5));
    Node("Bone_Tail3", P(0, 30, 0));
    Node("Null_ALL", P(0, 5, 1));
    Node("Mesh_Body", P(0, 0, 0));
    CNode* pr = Node("Null_posrot", P(0, 0, 0));
    MatrixIdentity(&posRot);
    pr->m_overridematrix = &posRot;
    pr->m_state |= kStateOverride;
  }
  // The geometry toward the hero that the behaviour step keeps.
  void Aim() { bossfix::Aim(b, hero); }
  void AimAt(float dist, float degrees, bool target = true) {
    b->m_target = target ? hero : nullptr;
    b->m_refDistXY2 = dist * dist;
    b->m_refDist2 = dist * dist;
    b->m_refBearing = degrees * kDeg;
  }
  // Every lid (and the horn) at the fraction of its HP.
  void LidsAt(float fraction) {
    for (int32_t i = 0; i < kB004Lids; ++i) parts[i]->m_baseHp = 100.0f * fraction;
  }
  float Hp() const { return b->m_baseHp; }
  std::vector<int32_t> Eligible() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < b->m_actions.count; ++i)
      if (b->m_actions.enabled[i]) out.push_back(i);
    return out;
  }
  int32_t Effects(int32_t id) const {
    return static_cast<int32_t>(std::count(w.rec.effects.begin(), w.rec.effects.end(), id));
  }
};

// ---- Mode, set-up and the class at boot ----

TEST(B004, ModeComesFromWorkVariable49RoundedHalfAway) {
  const struct {
    float value;
    bool isFloat;
    bool modeA;
  } cases[] = {{0.6f, true, true}, {-0.4f, true, false}, {-0.5f, true, true}, {1, false, true}, {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Fixture f(false);
    SetWork(f.b, kB004WorkMode, c.value, c.isFloat);
    f.b->SetupAfterLoad();
    EXPECT_EQ(f.b->m_modeA, c.modeA ? 1 : 0);
    EXPECT_EQ(mspecies::GetWorkInt(f.b, kB004WorkModeOut), c.modeA ? 1 : 0);
    EXPECT_EQ(f.b->m_refilling, c.modeA ? 1 : 0);
    if (c.modeA) { EXPECT_FLOAT_EQ(f.Hp(), 1.0f); }
    EXPECT_FLOAT_EQ(f.b->m_mon.waitTime, 90.0f);
  }
}

TEST(B004, ModeBSetUpSwitchesTheSevenFirstAirWallsOnAndKeepsTheStage) {
  Fixture f(false);
  std::vector<aiworld::AiChr*> walls;
  for (int32_t i = 0; i < 8; ++i) {
    aiworld::AiChr* wall = f.w.Add(8, P(0, 0, 0));
    std::snprintf(wall->m_name, sizeof wall->m_name, "boss_airwall%d", i);
    wall->m_flags |= kCharFlagParked;
    walls.push_back(wall);
  }
  aiworld::AiChr* other = f.w.Add(9, P(0, 0, 0));  // kind 8 bit but not exactly 8
  std::snprintf(other->m_name, sizeof other->m_name, "boss_airwall_x");
  f.b->m_stage = 9;
  f.b->SetupAfterLoad();
  EXPECT_EQ(f.b->m_stage, 9);
  for (int32_t i = 0; i < kB004Walls; ++i) {
    EXPECT_EQ(f.b->m_airWall[i], walls[i]);
    EXPECT_EQ(walls[i]->m_flags & (kCharFlagParked | 0x200000u), 0x200000u);
  }
  EXPECT_NE(walls[7]->m_flags & kCharFlagParked, 0u);
  EXPECT_EQ(other->m_flags & 0x200000u, 0u);
  EXPECT_NE(f.b->m_flags & 0x40000u, 0u);
  // Dying switches every found wall off.
  f.b->Die();
  for (int32_t i = 0; i < kB004Walls; ++i)
    EXPECT_EQ(walls[i]->m_flags & (kCharFlagParked | 0x200000u), kCharFlagParked);
}

TEST(B004, InstallRegistersTheClass) {
  std::vector<std::string> names;
  static std::vector<std::string>* sink = nullptr;  // test-only: the registrar's record
  sink = &names;
  InstallBossB004([](const char* name, CArrangeBase* (*create)()) {
    sink->emplace_back(name);
    CArrangeBase* made = create();
    const bool ok = dynamic_cast<CMonsB004*>(made) != nullptr;
    delete made;
    return ok;
  });
  EXPECT_EQ(names, std::vector<std::string>{"CMonsB004"});
}

// ---- Action choice ----

TEST(B004, ModeAEligibilityByRefillLidsHpAndSide) {
  struct Case {
    const char* what;
    bool refilling;
    int32_t lidsBroken;  // lids 0..n-1 at HP 0
    float hpFraction;
    uint8_t volleyReady;
    float dist, degrees;
    int32_t turnSide;
    std::vector<int32_t> eligible;
  };
  // Lid 7 at (7, 0), the horn at (0, -10): the strike side is x < 3.5 beyond
  // the lid-horn line.
  const Case cases[] = {
      {"refilling: only the strike-side test can hold", true, 0, 1.0f, 0, 20, 0, 0, {}},
      {"full HP, volley turn, target far on the far side", false, 0, 1.0f, 1, 20, 0, 0, {1}},
      {"attack turn, close: ATK11 and ATK13", false, 0, 1.0f, 0, 5, 0, 0, {2, 4}},
      {"side at -90 +- 10 degrees", false, 0, 1.0f, 0, 20, -85, 0, {2, 4}},
      {"outside the side window", false, 0, 1.0f, 0, 20, -101, 0, {2}},
      {"turned side: ahead +- 10", false, 0, 1.0f, 0, 20, 5, 1, {2, 4}},
      {"turned side: straight behind", false, 0, 1.0f, 0, 20, -175, 1, {2, 4}},
      {"exactly half HP unlocks ATK14", false, 0, 0.5f, 0, 20, 0, 0, {2, 5}},
      {"a quarter unlocks ATK15", false, 0, 0.25f, 0, 20, 0, 0, {2, 5, 6}},
      {"no lid standing: volley only", false, kB004Lids, 1.0f, 1, 5, 0, 0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(true);
    f.b->m_refilling = c.refilling ? 1 : 0;
    for (int32_t i = 0; i < c.lidsBroken; ++i) f.parts[i]->m_baseHp = 0.0f;
    f.b->m_lidsAlive = kB004Lids - c.lidsBroken;
    f.b->m_baseHp = 1900.0f * c.hpFraction;
    f.b->m_halfHpForced = f.b->m_quarterHpForced = 1;
    f.b->m_volleyReady = c.volleyReady;
    f.b->m_turnSide = c.turnSide;
    f.AimAt(c.dist, c.degrees);
    f.hero->SetPos(10, -10, 0);  // off the strike side
    f.b->Think();
    EXPECT_EQ(f.Eligible(), c.eligible);
  }
}

TEST(B004, ModeAStrikeSideNeedsATargetOnTheFarSideOfTheLidHornLine) {
  const struct {
    const char* what;
    float x;
    bool target;
    bool eligible;
  } cases[] = {{"beyond the line", -10, true, true}, {"before it", 10, true, false}, {"no target", -10, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(true);
    f.b->m_refilling = 0;
    f.hero->SetPos(c.x, -10, 0);
    f.b->m_target = c.target ? f.hero : nullptr;
    EXPECT_EQ(f.b->IsTargetOnStrikeSide(), c.eligible);
    f.b->m_volleyReady = 1;
    EXPECT_FALSE(f.b->IsTargetOnStrikeSide());
  }
}

TEST(B004, ModeAForcesATK14BelowHalfOnceAndTheVolleyTurnAlternates) {
  Fixture f(true);
  f.b->m_refilling = 0;
  f.AimAt(20, 0);
  f.hero->SetPos(10, -10, 0);
  f.b->m_baseHp = 950.0f;  // exactly half: eligible, not forced
  f.b->Think();
  EXPECT_EQ(f.b->m_halfHpForced, 0);
  f.b->m_baseHp = 949.0f;
  f.b->Think();
  EXPECT_EQ(f.b->m_lastAction, 5);
  EXPECT_EQ(f.b->named.back(), "ANI_ATK14");
  EXPECT_EQ(f.b->m_halfHpForced, 1);
  // The quarter wins when both apply in one choice.
  Fixture g(true);
  g.b->m_refilling = 0;
  g.AimAt(20, 0);
  g.b->m_baseHp = 400.0f;
  g.b->Think();
  EXPECT_EQ(g.b->m_lastAction, 6);
  EXPECT_EQ(g.b->m_halfHpForced + g.b->m_quarterHpForced, 2);
  // A pick of ATK11 hands the next turn to the volley; the volley starts no
  // motion.
  Fixture v(true);
  v.b->m_refilling = 0;
  v.b->m_baseHp = 1900.0f;
  v.AimAt(20, 0);
  v.hero->SetPos(10, -10, 0);
  v.b->m_forcedAction = 2;
  v.b->Think();
  EXPECT_EQ(v.b->m_volleyReady, 1);
  const size_t motions = v.b->named.size();
  v.b->m_forcedAction = 1;
  v.b->Think();
  EXPECT_EQ(v.b->m_volleyReady, 0);
  EXPECT_EQ(v.b->m_volleyActive, 1);
  EXPECT_EQ(v.b->named.size(), motions);
  EXPECT_EQ(MoveModeOf(v.b), 0);
}

TEST(B004, ModeBEligibilityByStageAngleDistanceAndHp) {
  struct Case {
    const char* what;
    int32_t stage;
    float dist, degrees;
    float hpFraction;
    bool target;
    uint8_t strike, barrage, volley;
    std::vector<int32_t> eligible;
  };
  const Case cases[] = {
      {"stage 3 ahead", 3, 10, 0, 1.0f, true, 0, 0, 0, {5, 6, 7}},
      {"stage 4: no ATK1", 4, 10, 0, 1.0f, true, 0, 0, 0, {6, 7}},
      {"-60 degrees: strike, not ATK1", 9, 10, -60, 1.0f, true, 0, 0, 0, {6, 7}},
      {"+50 degrees: ATK1, not the strike", 15, 10, 50, 1.0f, true, 0, 0, 0, {5, 7}},
      {"squared distance exactly 37.5", 4, 6, 0, 1.0f, true, 0, 0, 0, {7}},
      {"below half: the barrage", 4, 10, 0, 0.49f, true, 0, 0, 0, {6, 7, 8}},
      {"a strike runs", 4, 10, 0, 0.49f, true, 1, 0, 0, {7}},
      {"a barrage runs", 4, 10, 0, 0.49f, true, 0, 1, 0, {7}},
      {"a volley runs", 4, 10, 0, 1.0f, true, 0, 0, 1, {6}},
      {"stage 16: no volley", 16, 10, 0, 1.0f, true, 0, 0, 0, {6}},
      {"no target: no strike", 4, 10, 0, 1.0f, false, 0, 0, 0, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(false);
    f.b->m_stage = c.stage;
    f.b->m_baseHp = 1900.0f * c.hpFraction;
    f.b->m_strikeActive = c.strike;
    f.b->m_barrageActive = c.barrage;
    f.b->m_volleyActive = c.volley;
    f.AimAt(c.dist, c.degrees, c.target);
    if (c.dist < 7.0f) f.b->m_refDist2 = 37.5f;
    f.b->Think();
    EXPECT_EQ(f.Eligible(), c.eligible);
  }
}

TEST(B004, ModeBFallBackIsUni2UntilTheFinalStage) {
  const struct {
    int32_t stage;
    const char* motion;
    int32_t moveMode;
  } cases[] = {{4, "ANI_UNI2", 3}, {kB004FinalStage, "ANI_WAIT", 0}};
  for (const auto& c : cases) {
    Fixture f(false);
    f.b->m_stage = c.stage;
    f.b->m_volleyActive = 1;
    f.AimAt(3, 90);  // nothing eligible
    f.b->Think();
    EXPECT_EQ(f.b->m_lastAction, 0);
    EXPECT_EQ(f.b->named.back(), c.motion);
    EXPECT_EQ(MoveModeOf(f.b), c.moveMode);
  }
  // The barrage refills its order with spots 0..6.
  Fixture f(false);
  f.b->m_baseHp = 900.0f;
  f.b->m_forcedAction = 8;
  f.AimAt(10, 0);
  f.b->Think();
  EXPECT_EQ(f.b->m_barrageActive, 1);
  for (int32_t s : f.b->m_barrageOrder) EXPECT_TRUE(s >= 0 && s < kB004Spots);
}

// ---- Motion processes, sync and camera ----

TEST(B004, MotionProcessesAndTheLeaderBox) {
  const struct {
    int32_t process;
    int32_t after;
  } cases[] = {{1, 0}, {2, 2}, {3, 3}, {5, 0}, {6, 0}, {7, 0}, {8, 8}, {9, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.process);
    Fixture f(true);
    f.b->m_volleyIndex = 4;
    f.b->Process(c.process);
    f.b->HandleMotionProcess();
    EXPECT_EQ(f.b->ProcessNow(), c.after);
    if (c.process == 5) { EXPECT_EQ(f.b->m_volleySignal + f.b->m_volleyActive, 2); }
    if (c.process == 6) { EXPECT_EQ(f.b->m_volleyIndex, 0); }
    if (c.process == 7) { EXPECT_EQ(f.b->m_turnState, 1); }
  }
  // Process 8 re-tests the box every step and queues voice 77 only once.
  Fixture f(true);
  static std::vector<int32_t>* voices = nullptr;  // test-only: the voice recorder's sink
  std::vector<int32_t> got;
  voices = &got;
  GetMonsterArea().services.playActVoice = [](int32_t id, bool, int32_t) {
    voices->push_back(id);
    return true;
  };
  f.b->Process(8);
  const struct {
    Vec4 leader;
    uint8_t near;
  } steps[] = {{P(0, -20, 0), 0}, {P(10, -10, 500), 1}, {P(3, 3, 0), 1}, {P(10.5f, 0, 0), 0}};
  for (const auto& s : steps) {
    f.hero->SetPosV(&s.leader);
    f.b->HandleMotionProcess();
    EXPECT_EQ(f.b->m_leaderNear, s.near);
  }
  EXPECT_EQ(got, std::vector<int32_t>{77});
  f.b->Process(2);
  f.hero->SetPos(0, 0, 0);
  f.b->HandleMotionProcess();
  EXPECT_EQ(f.b->m_leaderNear, 0);
}

// Null_posrot turned by a and raised to z.
void PosRot(Fixture& f, float a, float z) {
  MatrixIdentity(&f.posRot);
  f.posRot.m[0] = std::sin(a);  // x axis at heading a: SafeAtan2(x, y) = a
  f.posRot.m[1] = std::cos(a);
  f.posRot.m[4] = -std::cos(a);
  f.posRot.m[5] = std::sin(a);
  f.posRot.m[14] = z;
}

TEST(B004, SyncToPosRotFollowsHeadingAndHeightWithoutAJumpAfterProcess1) {
  Fixture f(false);
  f.b->ShowingNo(5);
  const struct {
    float heading, z;
    int32_t process;
    float wantZ;
  } steps[] = {{0.3f, 2.0f, 0, 0.0f}, {0.5f, 3.0f, 0, 1.0f}, {0.5f, 10.0f, 1, 1.0f}, {0.5f, 10.5f, 0, 1.5f}};
  for (const auto& s : steps) {
    PosRot(f, s.heading, s.z);
    f.b->Process(s.process);
    f.b->AITick();
    EXPECT_NEAR(f.b->m_bodyYaw, s.heading - 1.5707965f, 1e-5f);
    EXPECT_NEAR(f.b->GetYaw(), f.b->m_bodyYaw, 1e-5f);
    EXPECT_FLOAT_EQ(f.b->m_yawGoal, f.b->m_yaw);
    EXPECT_NEAR(f.b->m_pos.z, s.wantZ, 1e-5f);
  }
  // Motion 2 turns by the script's rate instead.
  f.b->ShowingNo(2);
  SetWork(f.b, kB004WorkTurnRate, 100.0f, true);
  const float before = f.b->m_bodyYaw;
  f.b->AITick();
  EXPECT_NEAR(f.b->m_bodyYaw, before - 100.0f * 0.0005817765f, 1e-6f);
  // Without the node nothing moves.
  Fixture g(false, false);
  g.b->m_pos.z = 4.0f;
  g.b->SyncToPosRot();
  EXPECT_FLOAT_EQ(g.b->m_pos.z, 4.0f);
}

TEST(B004, ModeASyncAddsHeadingChangesAndWrapsBelowAFullTurn) {
  Fixture f(true);
  f.b->ShowingNo(5);
  PosRot(f, 1.0f, 0.0f);
  f.b->SyncToPosRot();
  EXPECT_FLOAT_EQ(f.b->m_bodyYaw, 0.0f);  // first sync: no previous heading
  PosRot(f, 0.75f, 0.0f);
  f.b->SyncToPosRot();
  EXPECT_NEAR(f.b->m_bodyYaw, -0.25f, 1e-6f);
  f.b->m_bodyYaw = -6.4f;
  f.b->SyncToPosRot();
  EXPECT_NEAR(f.b->m_bodyYaw, -6.4f + 6.283186f, 1e-5f);
}

TEST(B004, CameraPresetFollowsNearnessAndMotion) {
  Fixture f(true);
  struct Step {
    Vec4 leader;
    int32_t motion, process;
    int32_t mode;
    float distance, pitch;
  };
  const Step steps[] = {
      {P(0, -50, 0), 5, 0, 1, 9, 15},  {P(0, -12, 4), 5, 0, 0, 9, 15},   {P(0, -50, 0), 10, 4, 3, 12, 30},
      {P(0, -50, 0), 10, 0, 1, 9, 15}, {P(0, -50, 0), 12, 0, 4, 12, 15}, {P(0, -50, 0), 16, 0, 5, 12, 20},
  };
  for (const Step& s : steps) {
    f.hero->SetPosV(&s.leader);
    f.b->ShowingNo(s.motion);
    f.b->Process(s.process);
    f.b->UpdateCamera();
    EXPECT_EQ(f.b->m_cameraMode, s.mode);
    EXPECT_FLOAT_EQ(f.b->m_cameraPreset.distance, s.distance);
    EXPECT_FLOAT_EQ(f.b->m_cameraPreset.pitch, s.pitch);
  }
}

TEST(B004, AimPointTakesTheLockedPartThenNullAllInMotion12) {
  Fixture f(true);
  f.w.scene()->lockOnTarget = f.parts[3];
  Vec4 aim{};
  f.b->GetAimPoint(&aim);
  EXPECT_FLOAT_EQ(aim.x, 3.0f);
  f.b->ShowingNo(12);
  f.b->m_aimAtNullAll = 1;
  f.b->GetAimPoint(&aim);
  EXPECT_FLOAT_EQ(aim.y, 5.0f);
  EXPECT_FLOAT_EQ(aim.z, 1.0f);
  f.w.scene()->lockOnTarget = nullptr;
}

// ---- Parts and lids ----

TEST(B004, ModeARefillsThenDerivesHpWithTheHornAsATwentiethPart) {
  Fixture f(true);
  EXPECT_NE(f.b->m_flags & 0x8u, 0u);
  f.b->UpdateParts();
  EXPECT_FLOAT_EQ(f.Hp(), 1001.0f);
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_refilling, 0);
  EXPECT_EQ(f.b->m_flags & 0x8u, 0u);
  EXPECT_EQ(f.parts[0]->m_flags & 0x8u, 0u);
  EXPECT_FLOAT_EQ(f.Hp(), 1900.0f);
  // Every lid broken, the horn whole: 5 % of max HP.
  f.LidsAt(0.0f);
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_lidsAlive, 0);
  EXPECT_FLOAT_EQ(f.Hp(), 95.0f);
  for (int32_t i = 0; i < kB004Lids; ++i) EXPECT_EQ(f.b->m_lidBroken[i], 1);
  EXPECT_EQ(f.Effects(200000), kB004Lids);
  // The horn opens once.
  EXPECT_EQ(f.b->m_hornOpened, 1);
  EXPECT_EQ(mspecies::GetWorkInt(f.b, kB004WorkHornOpen), 1);
  EXPECT_TRUE(MNodeClipIs(f.nodes["Bone_head_horn2"], "On"));
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_hornOpened, 1);
  EXPECT_TRUE(MNodeClipIs(f.nodes["Bone_futa05"], "Off"));
  EXPECT_TRUE(MNodeClipIs(f.nodes["CA_05"], "Off"));
}

// The horn's shape takes hits only once every lid is broken and the horn has begun to open; the
// body and horn are held (flag 0x8) while the glow runs, except in motion 2 after 5.5 half-seconds.
TEST(B004, ModeAHornOpensAsTheWeakPointAfterTheLastLid) {
  Fixture f(true);
  CharAtariPool pool{};
  const bool ownPool = GetCharaArea().atari == nullptr;
  if (ownPool) CharAtariPoolInit(&pool);
  CNode hornShape;
  CharAtariAdd(f.parts[19], &hornShape, 0x201u);
  auto shapeFlags = [&] {
    for (int32_t i = 0; i < CharAtariCount(); ++i)
      if (CharAtariAt(i)->owner == f.parts[19]) return CharAtariAt(i)->flags & 0x1201u;
    return 0xFFFFFFFFu;
  };
  f.b->m_refilling = 0;
  f.b->UpdateParts();
  EXPECT_EQ(shapeFlags(), 0x1000u);  // closed while lids stand
  f.LidsAt(0.0f);
  f.b->UpdateParts();  // the last lids break: the horn opens
  f.b->UpdateParts();  // timer 0: glow, held, still closed
  EXPECT_EQ(shapeFlags(), 0x1000u);
  EXPECT_EQ(f.Effects(6000), 1);
  EXPECT_NE(f.b->m_flags & 0x8u, 0u);
  EXPECT_NEAR(f.b->m_hornOpenTimer, 1.0f / 30.0f, 1e-6f);
  f.b->UpdateParts();
  EXPECT_EQ(shapeFlags(), 0x201u);  // open to hits
  // Outside motion 2 the timer stays at 5 at most.
  f.b->m_hornOpenTimer = 7.0f;
  f.b->UpdateParts();
  EXPECT_NEAR(f.b->m_hornOpenTimer, 5.0f + 1.0f / 30.0f, 1e-5f);
  // Motion 2: held until 5.5, released after; the glow is stopped in between.
  f.b->ShowingNo(2);
  f.b->m_spineEffect[0] = 4242;
  f.calls.alive.insert(4242);
  f.b->m_hornOpenTimer = 5.2f;
  f.b->UpdateParts();
  EXPECT_NE(f.b->m_flags & 0x8u, 0u);
  EXPECT_NE(f.parts[19]->m_flags & 0x8u, 0u);
  EXPECT_EQ(f.calls.stops.back(), std::make_pair(EffectHandle{4242}, false));
  f.b->m_hornOpenTimer = 5.6f;
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_flags & 0x8u, 0u);
  EXPECT_EQ(f.parts[19]->m_flags & 0x8u, 0u);
  CharAtariRemoveOwner(f.parts[19]);
  if (ownPool) CharAtariPoolRelease(&pool);
}

TEST(B004, LidHitsPlayOneDamageClipPerStep) {
  Fixture f(false);
  f.b->m_stage = 1;
  f.parts[2]->m_hitCount = 2;
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_lidHitSeen[2], 1);
  EXPECT_TRUE(MNodeClipIs(f.nodes["Bone_futa03"], "Damage"));
  EXPECT_FALSE(MNodeClipIs(f.nodes["CA_03"], "Damage"));
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_lidHitSeen[2], 2);
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_lidHitSeen[2], 2);
}

TEST(B004, ModeBKeepsTheLastUnbrokenLidAtHp1UntilStage15) {
  Fixture f(false);
  f.b->m_stage = 9;
  f.LidsAt(0.015f);  // every lid below 2 HP
  f.b->UpdateParts();
  for (int32_t i = 0; i < kB004Lids - 1; ++i) {
    EXPECT_EQ(f.b->m_lidBroken[i], 1) << i;
    EXPECT_FLOAT_EQ(f.parts[i]->m_baseHp, 0.0f);
  }
  EXPECT_EQ(f.b->m_lidBroken[18], 0);
  EXPECT_FLOAT_EQ(f.parts[18]->m_baseHp, 1.0f);
  for (int32_t k = 0; k < 3; ++k) {
    f.b->UpdateParts();
    EXPECT_EQ(f.b->m_lidBroken[18], 0);
    EXPECT_GE(f.Hp(), 1.0f);
  }
  EXPECT_GE(f.b->m_stage, 9);
  f.b->m_stage = 15;
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_lidBroken[18], 1);
  f.b->UpdateParts();
  EXPECT_FLOAT_EQ(f.Hp(), 0.0f);
}

TEST(B004, StageTableAdvancesOncePerStepByHpAndMotion) {
  Fixture f(false);
  struct Step {
    float lidFraction;
    const char* motion;
    int32_t stage;
    const char* started;  // "" none
  };
  const Step steps[] = {
      {1.0f, "ANI_WAIT", 1, ""},           {0.94f, "ANI_WAIT", 2, "ANI_UNI3"},
      {0.94f, "ANI_UNI4", 3, ""},          {0.78f, "ANI_UNI3", 3, ""},  // needs ANI_UNI4 too
      {0.78f, "ANI_UNI4", 4, "ANI_UNI5"},  {0.78f, "ANI_UNI4", 5, ""},
      {0.62f, "ANI_UNI4", 6, "ANI_UNI5"},  {0.62f, "ANI_UNI4", 7, ""},
      {0.46f, "ANI_WAIT", 8, "ANI_UNI5"},  {0.30f, "ANI_UNI4", 9, ""},  // one advance even though 9's rule holds too
      {0.30f, "ANI_UNI4", 10, "ANI_UNI5"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.stage);
    f.LidsAt(s.lidFraction);
    f.b->named.clear();
    f.b->Showing(s.motion);
    f.b->UpdateParts();
    EXPECT_EQ(f.b->m_stage, s.stage);
    if (s.started[0]) {
      ASSERT_EQ(f.b->named.size(), 1u);
      EXPECT_EQ(f.b->named[0], s.started);
    } else {
      EXPECT_TRUE(f.b->named.empty());
    }
  }
  // Stage 1 advances at full HP when ANI_UNI3 already plays, without starting
  // it again.
  Fixture g(false);
  g.b->Showing("ANI_UNI3");
  g.b->UpdateParts();
  EXPECT_EQ(g.b->m_stage, 2);
  EXPECT_TRUE(g.b->named.empty());
  // Stage 16 waits for ANI_WAIT; 17 is final.
  Fixture h(false);
  h.b->m_stage = 16;
  h.b->Showing("ANI_UNI4");
  h.b->UpdateParts();
  EXPECT_EQ(h.b->m_stage, 16);
  h.b->Showing("ANI_WAIT");
  h.b->UpdateParts();
  h.b->UpdateParts();
  EXPECT_EQ(h.b->m_stage, kB004FinalStage);
}

TEST(B004, ArenaSwitchesWallsBehindTheCurrentOffAndRunsHazards) {
  Fixture f(false);
  std::vector<aiworld::AiChr*> walls;
  for (int32_t i = 0; i < kB004Walls; ++i) {
    aiworld::AiChr* wall = f.w.Add(8, P(0, 0, 0));
    std::snprintf(wall->m_name, sizeof wall->m_name, "boss_airwall%d", i);
    walls.push_back(wall);
  }
  f.b->SetupAfterLoad();
  f.b->m_stage = 8;  // wall 3
  f.LidsAt(0.46f);
  f.b->m_wallEffectDue = 1;
  f.b->UpdateParts();
  for (int32_t i = 0; i < kB004Walls; ++i) EXPECT_EQ((walls[i]->m_flags & 0x200000u) != 0, i >= 3) << i;
  EXPECT_EQ(f.Effects(5000), 1);
  // The lids are armoured on even stages.
  EXPECT_EQ(f.parts[0]->m_subPartByte, 2);
  EXPECT_EQ(f.Effects(6000), kB004Lids);
  // A hazard each interval, its slot index wrapping after 20.
  f.b->m_hazardIndex = 19;
  f.b->m_hazardEffect[19] = 7777;
  f.calls.alive.insert(7777);
  f.b->m_hazardDue = 1;
  f.b->UpdateParts();
  EXPECT_EQ(f.b->m_hazardIndex, 0);
  ASSERT_FALSE(f.calls.stops.empty());
  EXPECT_TRUE(std::find(f.calls.stops.begin(), f.calls.stops.end(), std::make_pair(EffectHandle{7777}, true)) !=
              f.calls.stops.end());
  EXPECT_EQ(f.Effects(5601), 1);
  // Level 0 multiplies the interval by 4: (1 + u) x 30 x 4.
  EXPECT_GE(f.b->m_hazardInterval, 120.0f);
  EXPECT_LT(f.b->m_hazardInterval, 240.0f);
}

// ---- Volley ----

// Runs the volley until it ends (at most `steps`); the lids fired in order, by
// muzzle position.
std::vector<int32_t> RunVolley(Fixture& f, int32_t steps, int32_t* took = nullptr) {
  std::vector<int32_t> lids;
  int32_t n = 0;
  for (; n < steps && f.b->m_volleyActive; ++n) {
    const size_t before = f.calls.bullets.size();
    f.b->UpdateVolley();
    if (f.calls.bullets.size() > before) lids.push_back(static_cast<int32_t>(f.calls.bullets.back().position.x) - 1);
  }
  if (took) *took = n;
  return lids;
}

TEST(B004, AVolleyFiresAllNineteenLidsOnceInShuffledOrder) {
  Fixture f(true);
  f.b->m_refilling = 0;
  f.b->m_baseHp = 1900.0f;
  f.b->m_volleyReady = 1;
  f.b->m_forcedAction = 1;
  f.AimAt(20, 0);
  f.b->Think();
  ASSERT_EQ(f.b->m_volleyActive, 1);
  const std::vector<int32_t> order(f.b->m_volleyOrder, f.b->m_volleyOrder + kB004Lids);
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < kB004Lids; ++i) EXPECT_EQ(sorted[i], i);
  std::vector<int32_t> identity(kB004Lids);
  for (int32_t i = 0; i < kB004Lids; ++i) identity[i] = i;
  EXPECT_NE(order, identity);
  int32_t took = 0;
  EXPECT_EQ(RunVolley(f, 1000, &took), order);
  EXPECT_EQ(f.b->m_volleyIndex, 0);
  EXPECT_EQ(f.Effects(15000), kB004Lids);  // a wind-up per lid
  EXPECT_EQ(took, kB004Lids * 18);
  // Per lid: kinds 0, 1 (aim), 2 (wind-up), 3 (fired).
  EXPECT_EQ(f.calls.KindsOf(~order[0]), (std::vector<int32_t>{0, 1, 2, 3}));
  // The bullets end: each lid's marker goes back to 0 and its handle clears.
  f.calls.alive.clear();
  f.b->UpdateVolley();
  for (EffectHandle h : f.b->m_lidBullet) EXPECT_EQ(h, 0u);
}

TEST(B004, WithTheLeaderNearAVolleyFiresEveryOtherStepWithoutWindUp) {
  Fixture f(false);
  f.b->m_volleyActive = 1;
  f.b->m_leaderNear = 1;
  int32_t took = 0;
  EXPECT_EQ(RunVolley(f, 1000, &took).size(), static_cast<size_t>(kB004Lids));
  EXPECT_EQ(took, kB004Lids * 2);
  EXPECT_EQ(f.Effects(15000) + f.Effects(25000), 0);
}

TEST(B004, AVolleyRestartedBySignalWaitsForTheOldBullets) {
  Fixture f(false);
  f.b->m_lidBullet[4] = 55;
  f.calls.alive.insert(55);
  f.b->m_volleySignal = 1;
  f.b->UpdateVolley();
  EXPECT_EQ(f.b->m_volleyActive, 0);
  f.calls.alive.clear();
  f.b->UpdateVolley();
  EXPECT_EQ(f.b->m_volleyActive, 1);
  EXPECT_EQ(f.b->m_lidBullet[4], 0u);
  // A full pool leaves the handle 0: the lid counts as finished.
  f.calls.poolFull = true;
  f.b->FireLidBullet(2);
  EXPECT_EQ(f.b->m_lidBullet[2], 0u);
}

TEST(B004, LidBulletRequestsForBrokenAndIntactLids) {
  struct Case {
    const char* what;
    bool modeA, broken;
    float targetDist;
    Vec4 dir;  // from the muzzle's axes Y = (0, 1, 0) turned to (0, 0, 1)? see
               // below
    float divisor, gravity, homingEnd, pitchTurn;
    uint32_t flags;
    int32_t effect, ground;
    float life;
  };
  // The muzzle of lid 3 at (3, 0, 3): its axes X = (1, 0, 0), Y = (0, 0, 1), Z
  // = (0, -1, 0).
  const Case cases[] = {
      {"intact, mode A", true, false, 20, P(0, -1, 0), 15, 0, 50, 0, 11, 10000, 12000, 0},
      {"intact, mode B", false, false, 20, P(0, -0.5f, -1), 15, 0, 100, 3, 11, 10000, 12000, 0},
      {"broken, mode A, target beyond the muzzle", true, true, 20, P(0, -0.5f, -0.5f), 6, -0.05f, 50, 0, 25, 20000,
       22000, 100},
      {"broken, mode A, target within", true, true, 2, P(0, -0.5f, 0.5f), 6, -0.05f, 50, 0, 25, 20000, 22000, 100},
      {"broken, mode B", false, true, 2, P(0, -0.5f, -0.5f), 6, -0.05f, 50, 0, 25, 20000, 22000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.modeA);
    Matrix44& m = f.nodes["Null_futa03_2"]->m_worldmatrix;
    m.m[5] = 0.0f, m.m[6] = 1.0f;    // Y
    m.m[9] = -1.0f, m.m[10] = 0.0f;  // Z
    f.b->m_lidBroken[2] = c.broken ? 1 : 0;
    f.AimAt(c.targetDist, 0);
    f.b->FireLidBullet(2);
    ASSERT_EQ(f.calls.bullets.size(), 1u);
    const FireBulletParam& p = f.calls.bullets[0];
    EXPECT_FLOAT_EQ(p.position.x, 3.0f);
    EXPECT_FLOAT_EQ(p.position.z, 3.0f);
    EXPECT_NEAR(p.direction.x, c.dir.x, 1e-6f);
    EXPECT_NEAR(p.direction.y, c.dir.y, 1e-6f);
    EXPECT_NEAR(p.direction.z, c.dir.z, 1e-6f);
    const float k = p.speed * c.divisor;
    EXPECT_NEAR(k, std::round(k), 1e-4f);
    EXPECT_TRUE(k >= 4.0f - 1e-4f && k <= 8.0f + 1e-4f);
    EXPECT_FLOAT_EQ(p.gravity, c.gravity);
    EXPECT_FLOAT_EQ(p.homingStart, c.broken ? 5.0f : 0.0f);
    EXPECT_FLOAT_EQ(p.homingEnd, c.homingEnd);
    EXPECT_FLOAT_EQ(p.homingTurn, 3.0f);
    EXPECT_FLOAT_EQ(p.homingPitchTurn, c.pitchTurn);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_FLOAT_EQ(p.bounceFactor, c.broken ? 0.5f : 0.0f);
    EXPECT_FLOAT_EQ(p.bounceRadius, c.broken ? 0.5f : 0.0f);
    EXPECT_FLOAT_EQ(p.stopSpeed, c.broken ? 0.07f : 0.0f);
    EXPECT_EQ(p.contactNormal, c.broken ? 1 : 0);
    EXPECT_FLOAT_EQ(p.lifeTime, c.life);
    EXPECT_FLOAT_EQ(p.effectVectors[0].x, c.broken ? 0.4f : 0.0f);
    EXPECT_EQ(p.effectId, c.effect);
    EXPECT_EQ(p.groundEffectId, c.ground);
    // Both kinds.
    EXPECT_EQ(p.owner, f.b);
    EXPECT_EQ(p.target, f.hero);
    EXPECT_FLOAT_EQ(p.homingInterval, 1.0f);
    EXPECT_FLOAT_EQ(p.rampTurnFrom, -1.0f);
    EXPECT_FLOAT_EQ(p.rampPitchTo, -1.0f);
    EXPECT_FLOAT_EQ(p.damage0, 0.2f);
    EXPECT_EQ(p.groundInterval, 1);
    EXPECT_EQ(p.trailEffectId, -1);
    EXPECT_FLOAT_EQ(p.extraValue, -1.0f);
    EXPECT_EQ(p.damage2, 0x10000);
    EXPECT_EQ(p.damage3, 0);
    EXPECT_EQ(p.damage4, 512);
    EXPECT_EQ(p.side, 3);
    EXPECT_EQ(f.calls.KindsOf(~2), std::vector<int32_t>{3});
  }
}

// ---- Missing nodes ----

TEST(B004, AModelWithoutItsNodesSkipsThoseStepsWithOneLog) {
  Fixture f(false, false);
  f.b->m_volleyActive = 1;
  f.b->m_strikeActive = 1;
  f.b->m_yaw = 0.5f;
  const std::string out = CaptureStdout([&] {
    for (int32_t i = 0; i < 200; ++i) {
      f.b->AITick();
      f.b->UpdateHornStrikes();
    }
    f.b->FireLidBullet(0);
  });
  size_t lines = 0;
  for (size_t at = out.find("CMonsB004"); at != std::string::npos; at = out.find("CMonsB004", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << out;
  ASSERT_FALSE(f.calls.bullets.empty());
  // A lid without its muzzle fires from the boss along its facing.
  const FireBulletParam& p = f.calls.bullets.back();
  EXPECT_FLOAT_EQ(p.position.x, f.b->m_pos.x);
  EXPECT_NEAR(p.direction.x, -std::sin(0.5f), 1e-6f);
  EXPECT_NEAR(p.direction.y, -std::cos(0.5f), 1e-6f);
}

// ---- Horn strike and barrage ----

struct StrikeRun {
  std::vector<int32_t> kinds;
  std::vector<int32_t> effects;
  std::vector<Vec4> impacts;
};

StrikeRun RunStrike(Fixture& f, int32_t steps) {
  static std::vector<Vec4>* impacts = nullptr;  // test-only: the effect recorder's sink
  StrikeRun r;
  impacts = &r.impacts;
  GetMonsterArea().services.spawnAttackEffect = [](const AttackEffectDesc* d) -> uint64_t {
    monworld::World::Current()->rec.effects.push_back(d->effectId);
    if (d->effectId == 50000 && d->absolutePosition)
      impacts->push_back(Vec4{d->absolutePosition[0], d->absolutePosition[1], d->absolutePosition[2], 0.0f});
    return 0;
  };
  for (int32_t i = 0; i < steps && (f.b->m_strikeActive || f.b->m_barrageActive); ++i) f.b->UpdateHornStrikes();
  r.kinds = f.calls.KindsOf(-20);
  r.effects = f.w.rec.effects;
  return r;
}

TEST(B004, HornStrikeMarkersEffectsAndImpactOnTheGround) {
  Fixture f(false);
  f.w.AddMapMesh("CA_floor", mapworld::Floor(0, -20, 10, -1.0f));
  f.hero->SetPos(2, -20, 3);
  f.b->m_strikeActive = 1;
  const StrikeRun r = RunStrike(f, 200);
  EXPECT_EQ(f.b->m_strikeActive, 0);
  EXPECT_EQ(r.kinds, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(r.effects, (std::vector<int32_t>{40000, 41000, 40000, 50000}));
  ASSERT_EQ(r.impacts.size(), 1u);
  EXPECT_NEAR(r.impacts[0].x, 2.0f, 1e-4f);
  EXPECT_NEAR(r.impacts[0].z, -1.0f, 1e-4f);
  EXPECT_NEAR(f.b->m_strikeGround.m[14], -1.0f, 1e-4f);
  EXPECT_NEAR(f.b->m_strikeTop.m[14], 53.0f, 1e-4f);
  EXPECT_EQ(f.b->m_strikeAimFixed, 0);
}

TEST(B004, AStrikeWithoutTargetAimsAtTheLeader) {
  Fixture f(false);
  f.hero->SetPos(4, -15, 2);
  f.b->m_target = nullptr;
  f.b->m_strikeActive = 1;
  const StrikeRun r = RunStrike(f, 200);
  ASSERT_EQ(r.impacts.size(), 1u);  // no ground: the leader's position
  EXPECT_FLOAT_EQ(r.impacts[0].x, 4.0f);
  EXPECT_FLOAT_EQ(r.impacts[0].y, -15.0f);
  EXPECT_FLOAT_EQ(r.impacts[0].z, 2.0f);
  // Without target and leader the strike still runs out, striking nothing.
  Fixture g(false);
  g.b->m_target = nullptr;
  GetCharaArea().moveHooks.leader = nullptr;
  g.w.context()->objects->partySlots[0].character = nullptr;
  g.b->m_strikeActive = 1;
  const StrikeRun s = RunStrike(g, 200);
  EXPECT_EQ(g.b->m_strikeActive, 0);
  EXPECT_TRUE(s.impacts.empty());
  EXPECT_EQ(s.kinds, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
}

TEST(B004, BarrageStrikesSevenSpotsAndLandsOnTheTargetWithoutGround) {
  Fixture f(false);
  f.hero->SetPos(1, -18, 0.5f);
  f.b->m_barrageActive = 1;
  f.b->m_barrageStep = 0;
  f.b->RefillBarrageOrder();
  const StrikeRun r = RunStrike(f, 2000);
  EXPECT_EQ(f.b->m_barrageActive, 0);
  EXPECT_EQ(f.b->m_barrageStep, 0);
  std::vector<int32_t> perSpot = {0, 1, 2, 2, 3, 0};
  std::vector<int32_t> want;
  for (int32_t i = 0; i < kB004Spots; ++i) want.insert(want.end(), perSpot.begin(), perSpot.end());
  EXPECT_EQ(r.kinds, want);
  ASSERT_EQ(r.impacts.size(), static_cast<size_t>(kB004Spots));
  for (const Vec4& at : r.impacts) {
    EXPECT_FLOAT_EQ(at.x, 1.0f);  // not (0, 0, 0)
    EXPECT_FLOAT_EQ(at.y, -18.0f);
  }
}

TEST(B004, BarrageImpactFindsTheGroundBelowTheSpot) {
  Fixture f(false);
  f.w.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 200, -2.0f));
  f.b->m_barrageActive = 1;
  f.b->m_barrageStep = 0;
  for (int32_t& s : f.b->m_barrageOrder) s = 6;  // the horn spot: 5..20 along its X axis
  const StrikeRun r = RunStrike(f, 2000);
  ASSERT_EQ(r.impacts.size(), static_cast<size_t>(kB004Spots));
  for (const Vec4& at : r.impacts) {
    EXPECT_NEAR(at.z, -2.0f, 1e-4f);
    EXPECT_GE(at.x, 5.0f - 1e-4f);
    EXPECT_LE(at.x, 20.0f + 1e-4f);
    EXPECT_FLOAT_EQ(at.y, -10.0f);
  }
}

}  // namespace
}  // namespace boss_b004_test
