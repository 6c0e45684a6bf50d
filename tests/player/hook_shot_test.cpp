// The hook shot driven tick by tick through the real player steps over a small map: a ledge
// across a gap with a hook point above it, a fake target list, and the sounds, effects and
// motions recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_route_trail.h"
#include "chara/motion_play.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "platform/settings.h"
#include "player/hook_shot.h"
#include "player/player.h"
#include "player/player_area.h"
#include "support/balance_rows.h"
#include "support/fake_hook_targets.h"
#include "support/map_world.h"
#include "support/player_world.h"
#include "support/scripted_input.h"
#include "support/sound_trace.h"
#include "table/balance.h"
#include "table/object_set.h"

namespace hook_shot_test {
namespace {

using collfix::P;

constexpr int32_t kHookKey = 156;
constexpr int32_t kWait = 1, kStart = 40, kCancel = 41, kLoop = 42, kEnd = 43;
constexpr int32_t kTarget = 7, kLineEffect = 321;
constexpr float kFull = 10000000.0f;  // the talent gauge at 100 %

// A party character whose motions switch at once, recording each one.
class HookPlayer : public CPlayer {
 public:
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override {
    motions.push_back(motion);
    m_anim[0].currentMotion = motion;
    return 1;
  }
  int32_t RequestMainMotion(int32_t motion, int32_t, int32_t) override {
    motions.push_back(motion);
    if (refuse) return 0;
    m_anim[0].currentMotion = motion;
    return 1;
  }
  std::vector<int32_t> motions;
  bool refuse = false;
};

float Dist(Vec4 a, Vec4 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

// The leader on a floor at z 0 (y -5..5), a gap, and a ledge at z 2 (y 25..35) with the hook
// point above it at (0, 30, 4): the pull ends at (0, 30, 2.5) and the landing on the ledge.
struct Rig {
  playerworld::World w;
  mapworld::World map;
  ScopedBalanceRows balance;
  SoundTraceEngine sound;
  ScriptedInput input{w.context()};
  std::unique_ptr<FakeHookTargets> targets;
  std::vector<std::unique_ptr<HookPlayer>> chars;
  HookPlayer* leader = nullptr;
  CNode slotNode;  // makes the main slot count as in use, so act flags stick

  Rig() {
    RebuildActionBindings({});
    PlayerInputInstall();
    HookShotInstall();
    targets = std::make_unique<FakeHookTargets>();
    targets->targets.push_back({kTarget, P(0, 30, 4), 0x101u, true});
    map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 5, 0));
    map.AddMapMesh("CA_ledge", mapworld::Floor(0, 30, 5, 2));
    balance.Set(static_cast<int32_t>(BalanceRowId::HOOKSHOT_SPEED), {0.5f, 1.5f});
    balance.Set(static_cast<int32_t>(BalanceRowId::HOOKSHOT_SPEED_DISTANCE), {2.0f, 10.0f});
    balance.Set(static_cast<int32_t>(BalanceRowId::HOOKSHOT_HAND_SPEED), {3.0f});
    balance.Set(static_cast<int32_t>(BalanceRowId::HOOKSHOT_REACH_PARAM), {0.25f, 4.0f});
    balance.Set(static_cast<int32_t>(BalanceRowId::HOOKSHOT_BEZIER_PARAM), {0.5f, 0.25f});
    balance.Set(static_cast<int32_t>(BalanceRowId::SYSEFX_HOOKSHOTTG_LINE), {static_cast<float>(kLineEffect)});
    GameContext* g = w.context();
    g->gameFlags[600] = 60;
    g->gameFlags[601] = 10;
    g->gameFlags[611] = 75;
    g->percentGauge.store(static_cast<int32_t>(kFull));
    w.scene()->gameStep = 1.0f;
    leader = Add(0, P(0, 0, 0));
    w.context()->objects->leader = leader;
    leader->m_yaw = leader->m_yawTarget = 0.0f;
    EffectRequestRecorder& r = GetEffectArea().requests;
    r.on = true;
    r.calls.clear();
  }
  ~Rig() {
    GetEffectArea().requests.on = false;
    GetEffectArea().requests.calls.clear();
    for (auto& c : chars) w.context()->objects->partySlots[c->PartySlot].character = nullptr;
    w.context()->objects->leader = nullptr;
    w.context()->registeredBoss = nullptr;
  }

  HookPlayer* Add(int32_t slot, Vec4 pos) {
    chars.push_back(std::make_unique<HookPlayer>());
    HookPlayer* p = chars.back().get();
    p->m_kind = 1;
    p->m_frameFactor = 1.0f;
    p->m_baseMaxHp = p->m_baseHp = 100.0f;
    p->m_onGround = 1;
    p->SetPosV(&pos);
    p->SmoothedPosition = pos;
    p->m_ani.wait = kWait;
    p->m_anim[0].currentMotion = kWait;
    p->m_anim[0].subMotionNode = &slotNode;
    p->m_motionIndex.talent1Start = kStart;
    p->m_motionIndex.talent1Cancel = kCancel;
    p->m_motionIndex.talent1Loop = kLoop;
    p->m_motionIndex.talent1End = kEnd;
    p->PartySlot = slot;
    w.context()->objects->partySlots[slot].character = p;
    w.scene()->save.memberState[slot] = 2;
    w.scene()->save.partyOrder.member[slot] = slot;
    return p;
  }

  void Tick(bool hookKey = false) {
    ScriptedInput::Tick t;
    if (hookKey) t.actions = {kHookKey};
    input.Set(t);
    leader->ActionStep();
  }
  // Search, press, fire, release the line: the leader ends in state 4 with nothing pulled yet.
  void ThrowLine() {
    Tick();
    Tick(true);
    Tick();
    ASSERT_EQ(leader->HookShotState, 2);
    leader->m_motionEventWord = 1;  // the motion script lets the line go
    Tick();
    ASSERT_EQ(leader->HookShotState, 3);
    Tick();
    ASSERT_EQ(leader->HookShotState, 4);
  }
  int32_t Gauge() { return w.context()->percentGauge.load(); }
  std::vector<int32_t> ResolvedEffects() {
    std::vector<int32_t> ids;
    for (const EffectRequest& q : GetEffectArea().requests.calls)
      if (q.kind == kEffectRequestResolveSet && std::string(q.name) == "SYSTEM") ids.push_back(q.effectId);
    return ids;
  }
};

TEST(HookShot, SearchFireLineOutPullAndLandOnTheLedge) {
  Rig r;
  HookPlayer* p = r.leader;
  r.Tick();
  EXPECT_EQ(p->HookShotTargetId, kTarget);
  ASSERT_FALSE(r.targets->searches.empty());
  EXPECT_EQ(r.targets->searches.back().mask, 0x301u);
  EXPECT_FLOAT_EQ(r.targets->searches.back().maxDistance, 60.0f);
  EXPECT_TRUE(r.targets->searches.back().withExclusion);

  r.Tick(true);  // the key asks for the aim
  EXPECT_EQ(p->HookShotState, 1);
  ASSERT_FALSE(r.targets->sights.empty());
  EXPECT_EQ(r.targets->sights.back().key, "HSTG00000007");
  EXPECT_EQ(r.targets->sights.back().kind, 1);

  r.Tick();  // fires
  EXPECT_EQ(p->HookShotState, 2);
  EXPECT_EQ(p->motions.back(), kStart);
  EXPECT_EQ(r.Gauge(), static_cast<int32_t>(kFull) - 10 * 100000);
  EXPECT_EQ(r.w.context()->gameFlags[587], 1);
  EXPECT_EQ(r.ResolvedEffects(), std::vector<int32_t>{kLineEffect});
  EXPECT_NEAR(p->m_yaw, kPi, 1e-5f) << "faces the target along +y";
  EXPECT_FLOAT_EQ(p->HookShotMoveMatrix.m[14], 2.5f) << "an ordinary target is pulled to 1.5 below it";
  EXPECT_FLOAT_EQ(p->GetNamedPoint("HSTARGET")->m[13], 30.0f);

  r.Tick();  // waits for the motion to let the line go
  EXPECT_EQ(p->HookShotState, 2);
  p->m_motionEventWord = 1;
  r.Tick();
  EXPECT_EQ(p->HookShotState, 3);
  EXPECT_NEAR(p->HookFlightLength, Dist(P(0, 0, 0), P(0, 30, 2.5f)), 1e-4f);
  r.Tick();  // without a hand the line is at once at the target
  EXPECT_EQ(p->HookShotState, 4);
  EXPECT_EQ(p->m_motionEventWord, 2);
  const size_t sightsBeforePull = r.targets->sights.size();

  int32_t ticks = 0;
  float lastY = p->m_pos.y;
  while (p->HookShotState == 4 && ticks < 100) {
    r.Tick();
    ++ticks;
    EXPECT_GE(p->m_pos.y, lastY) << "the pull only goes forward";
    lastY = p->m_pos.y;
  }
  ASSERT_EQ(p->HookShotState, 5) << "arrives within the 0.25 reach";
  EXPECT_EQ(p->motions.back(), kEnd);
  EXPECT_FALSE(p->m_onGround);
  EXPECT_TRUE(p->GetMotionAttrA() & 0x80000u);
  EXPECT_LE(Dist(p->m_pos, P(0, 30, 2.5f)), 0.5f);
  EXPECT_EQ(r.targets->sights.size(), sightsBeforePull) << "no marker from the pull on";

  // Landing: 4 ticks of eased steps onto the ledge under the pull point.
  std::vector<float> heights;
  while (p->HookShotState == 5 && heights.size() < 10) {
    r.Tick();
    heights.push_back(p->m_pos.z);
  }
  EXPECT_EQ(heights.size(), 4u);
  EXPECT_EQ(p->HookShotState, 0);
  EXPECT_EQ(p->HookShotTargetId, 0);
  EXPECT_NEAR(p->m_pos.x, 0.0f, 1e-4f);
  EXPECT_NEAR(p->m_pos.y, 30.0f, 1e-4f);
  EXPECT_NEAR(p->m_pos.z, 2.0f, 1e-4f) << "on the ledge, not at the pull point";
  EXPECT_FALSE(p->GetMotionAttrA() & 0x80000u);
}

// The pull per tick: the speed ramps from the fastest far away to the slowest near the end,
// scaled by the hook level (flag 600), and every point lies on the curve from the start to the
// pull point through the control point (y a quarter of the way, z half-way up).
TEST(HookShot, PullTrajectoryPerTick) {
  struct Case {
    int32_t level;
    float firstStep;
  } const cases[] = {{60, 1.5f}, {30, 0.75f}, {0, 0.5f}};
  for (const Case& c : cases) {
    Rig r;
    r.w.context()->gameFlags[600] = c.level;
    HookPlayer* p = r.leader;
    r.ThrowLine();
    const Vec4 s = P(0, 0, 0), m = P(0, 30, 2.5f), k = P(0, 7.5f, 1.25f);
    const float l = Dist(s, m);
    float covered = 0.0f;
    int32_t ticks = 0;
    while (p->HookShotState == 4 && ticks < 200) {
      const float remaining = l - covered;
      const float ramp = std::fmin(std::fmax((remaining - 2.0f) / 8.0f, 0.0f), 1.0f);
      float step = 0.5f + (c.level * c.level / 3600.0f) * 1.0f * ramp;
      if (step >= remaining - 0.25f) step = std::fmax(remaining - 0.25f, 0.0f);
      if (ticks == 0) {
        EXPECT_FLOAT_EQ(step, c.firstStep) << c.level;
      }
      covered += step;
      const float t = (l - covered) / l;
      const Vec4 want{(1 - t) * (1 - t) * m.x + 2 * t * (1 - t) * k.x + t * t * s.x,
                      (1 - t) * (1 - t) * m.y + 2 * t * (1 - t) * k.y + t * t * s.y,
                      (1 - t) * (1 - t) * m.z + 2 * t * (1 - t) * k.z + t * t * s.z, 0};
      r.Tick();
      ++ticks;
      EXPECT_NEAR(p->HookReelTime, covered, 1e-3f) << c.level << " tick " << ticks;
      EXPECT_NEAR(Dist(p->m_pos, want), 0.0f, 1e-3f) << c.level << " tick " << ticks;
    }
    EXPECT_EQ(p->HookShotState, 5) << c.level;
    EXPECT_LT(ticks, 200);
  }
}

// A target carried by a character: the dearer cost, the pull point at the target's height, and
// the body moved through its velocity so the map's collision applies.
TEST(HookShot, SpecialTargetPullsThroughTheVelocity) {
  Rig r;
  r.targets->targets[0].flags = 0x401u;
  // Carried targets are searched for in a boss battle: up to the leader's depth + flag 610.
  r.w.context()->registeredBoss = r.leader;
  r.w.context()->gameFlags[610] = 20;
  HookPlayer* p = r.leader;
  r.ThrowLine();
  EXPECT_EQ(r.targets->searches.front().mask, 0x401u);
  EXPECT_FLOAT_EQ(r.targets->searches.front().maxDistance, 20.0f);
  EXPECT_FALSE(r.targets->searches.front().withExclusion);
  EXPECT_EQ(r.Gauge(), static_cast<int32_t>(kFull) - 75 * 100000);
  EXPECT_FLOAT_EQ(p->HookFlightStart.z, 4.0f);
  EXPECT_EQ(r.targets->sights.back().kind, 2);
  r.Tick();
  EXPECT_FLOAT_EQ(p->m_pos.y, 0.0f) << "not placed";
  // The first 1.5 of the curve from the origin to (0, 30, 4) through (0, 7.5, 2).
  const float l = Dist(P(0, 0, 0), P(0, 30, 4)), t = (l - 1.5f) / l;
  const Vec4 want{0.0f, (1 - t) * (1 - t) * 30.0f + 2 * t * (1 - t) * 7.5f,
                  (1 - t) * (1 - t) * 4.0f + 2 * t * (1 - t) * 2.0f, 0.0f};
  EXPECT_NEAR(Dist(p->m_velocity, want), 0.0f, 1e-4f);
}

// A pull point at the hand start: the length is within 0.001, so the curve puts the body at
// its end at once and the pull arrives in one tick, without a division by zero.
TEST(HookShot, ZeroLengthSnaps) {
  for (const float offset : {0.0f, 0.0005f}) {
    Rig r;
    r.targets->targets[0].pos = P(0, offset, 1.5f);  // pull point (0, offset, 0)
    HookPlayer* p = r.leader;
    r.ThrowLine();
    EXPECT_LE(p->HookFlightLength, 0.001f);
    r.Tick();
    EXPECT_EQ(p->HookShotState, 5) << offset;
    EXPECT_FALSE(std::isnan(p->m_pos.x) || std::isnan(p->m_pos.y) || std::isnan(p->m_pos.z));
    EXPECT_LE(Dist(p->m_pos, P(0, 0, 0)), 0.001f) << offset;
  }
}

// What ends a shot or refuses it.
TEST(HookShot, LockFlagsRefusalsAndAVanishedTarget) {
  struct Lock {
    std::vector<int32_t> flags;
    bool ends;
  } const locks[] = {{{617}, true}, {{615}, true}, {{629, 585}, true}, {{629}, false}, {{585}, false}};
  for (const Lock& c : locks) {
    Rig r;
    HookPlayer* p = r.leader;
    r.Tick();
    r.Tick(true);
    r.Tick();
    ASSERT_EQ(p->HookShotState, 2);
    for (int32_t f : c.flags) r.w.context()->gameFlags[f] = 1;
    r.Tick();
    EXPECT_EQ(p->HookShotState == 0, c.ends) << c.flags.front();
    if (c.ends) {
      EXPECT_EQ(p->m_anim[0].currentMotion, kWait);
      EXPECT_EQ(p->HookShotTargetId, 0);
    }
  }
  {  // An empty talent gauge refuses with its sound.
    Rig r;
    r.w.context()->percentGauge.store(-1);
    r.Tick();
    r.Tick(true);
    r.Tick();
    EXPECT_EQ(r.leader->HookShotState, 0);
    EXPECT_EQ(SoundTraceEngine::Numbers(kSoundCallPlaySE3D), std::vector<int32_t>{1854});
    EXPECT_EQ(r.w.context()->gameFlags[587], 0);
  }
  {  // A refused start motion clears the shot and asks for the motion that played before.
    Rig r;
    r.leader->refuse = true;
    r.Tick();
    r.Tick(true);
    r.Tick();
    EXPECT_EQ(r.leader->HookShotState, 0);
    EXPECT_EQ(r.leader->motions, (std::vector<int32_t>{kStart, kWait}));
    EXPECT_EQ(r.Gauge(), static_cast<int32_t>(kFull)) << "nothing paid";
  }
  {  // A target that vanishes mid-pull: the shot goes on to its last point.
    Rig r;
    HookPlayer* p = r.leader;
    r.ThrowLine();
    r.targets->targets[0].active = false;
    r.Tick();
    EXPECT_EQ(p->HookShotTargetId, 0);
    EXPECT_EQ(p->HookShotState, 4);
    int32_t ticks = 0;
    while (p->HookShotState != 0 && ticks++ < 100) r.Tick();
    EXPECT_EQ(p->HookShotState, 0);
    EXPECT_NEAR(p->HookFlightStart.y, 30.0f, 1e-4f);
  }
  {  // A start motion still showing while nothing runs is cancelled.
    Rig r;
    r.leader->m_anim[0].currentMotion = kStart;
    r.Tick();
    EXPECT_EQ(r.leader->m_anim[0].currentMotion, kCancel);
  }
  {  // The start motion ending early (the motion moved on) ends a thrown shot.
    Rig r;
    HookPlayer* p = r.leader;
    r.Tick();
    r.Tick(true);
    r.Tick();
    p->m_anim[0].currentMotion = kLoop;
    r.Tick();
    EXPECT_EQ(p->HookShotState, 0);
    EXPECT_EQ(p->m_anim[0].currentMotion, kWait);
  }
}

// A follower far behind hooks toward a trail point ahead; the landing hands its trail back to
// the leader. A trail going back, or one that stays near, starts nothing.
TEST(HookShot, FollowerHooksTowardItsTrail) {
  struct Case {
    float farY;   // the far trail point
    bool hooks;
  } const cases[] = {{20.0f, true}, {-20.0f, false}, {12.0f, false}};
  for (const Case& c : cases) {
    Rig r;
    r.targets->targets[0].pos = P(0, 30, 4);
    r.leader->SetPos(0, 40, 2);
    HookPlayer* f = r.Add(1, P(0, 0, 0));
    // The trail: the head just ahead of the follower, then a middle and a far point.
    f->m_trailHead.point = P(0, 2.0f, 0);
    auto* mid = static_cast<RouteTrailNode*>(MemAlloc(sizeof(RouteTrailNode)));
    auto* far = static_cast<RouteTrailNode*>(MemAlloc(sizeof(RouteTrailNode)));
    *mid = RouteTrailNode{P(0, c.farY / 2, 0), 0, &f->m_trailHead, far};
    *far = RouteTrailNode{P(0, c.farY, 2), 0, mid, nullptr};
    f->m_trailHead.next = mid;
    f->CompanionStep(false);
    EXPECT_EQ(f->HookShotState == 2, c.hooks) << c.farY;
    if (!c.hooks) continue;
    EXPECT_EQ(f->HookShotTargetId, kTarget);
    ASSERT_FALSE(r.targets->probes.empty());
    EXPECT_FLOAT_EQ(r.targets->probes.back().probe.y, 20.0f);
    EXPECT_EQ(r.w.context()->gameFlags[587], 0) << "a follower pays nothing";
    EXPECT_EQ(r.Gauge(), static_cast<int32_t>(kFull));
    f->m_motionEventWord = 1;
    int32_t ticks = 0;
    while (f->HookShotState != 0 && ticks++ < 100) f->CompanionStep(false);
    EXPECT_EQ(f->HookShotState, 0);
    EXPECT_NEAR(f->m_pos.y, 30.0f, 1e-3f);
    EXPECT_NEAR(f->m_trailHead.point.y, 40.0f, 1e-4f) << "the trail starts again at the leader";
    EXPECT_EQ(f->m_trailHead.next, nullptr);
  }
}

// With a hand the line flies at the hand speed along the curve to the pull point, and the last
// step short of the speed puts the hand on the target itself.
TEST(HookShot, HandFliesAlongTheCurve) {
  Rig r;
  HookPlayer* p = r.leader;
  CNode hand;
  p->HookHandNode = &hand;
  p->HookFlightEnd = P(0, 0, 0);
  p->HookFlightStart = P(0, 30, 2.5f);
  p->HookShotTargetMatrix = IdentityMatrix;
  p->HookShotTargetMatrix.m[13] = 30.0f, p->HookShotTargetMatrix.m[14] = 4.0f;
  const float l = Dist(P(0, 0, 0), P(0, 30, 2.5f));
  p->HookFlightLength = l;
  std::vector<float> done;
  for (int32_t i = 0; i < 12 && p->HookHandPoint.z != 4.0f; ++i) {
    HookShotHandStep(p);
    done.push_back(p->HookFlightDone);
    if (p->HookHandPoint.z == 4.0f) break;
    const float t = (l - p->HookFlightDone) / l;
    EXPECT_NEAR(p->HookHandPoint.y, (1 - t) * (1 - t) * 30.0f + 2 * t * (1 - t) * 7.5f, 1e-4f) << i;
    EXPECT_NEAR(p->HookHandPoint.z, (1 - t) * (1 - t) * 2.5f + 2 * t * (1 - t) * 1.25f, 1e-4f) << i;
  }
  ASSERT_GE(done.size(), 2u);
  EXPECT_FLOAT_EQ(done[0], 3.0f);
  EXPECT_FLOAT_EQ(done[1], 6.0f);
  EXPECT_EQ(p->HookHandPoint.y, 30.0f) << "ends on the target";
  EXPECT_EQ(p->HookHandPoint.z, 4.0f);
  p->HookHandNode = nullptr;
}

// The hand's model-space point at the start motion's first frame; without the motion in the
// object set, or without a model, the default stays.
TEST(HookShot, MeasuresTheHandAtTheStartMotion) {
  for (const bool withMotion : {true, false}) {
    playerworld::World w;
    ObjectSetTable* table = w.context()->objectSets.get();
    ASSERT_NE(table, nullptr);
    ObjectSetTableInit(table, ObjectSetServices{});
    int32_t row = -1;
    CreateObjectSet(table, "chr", "hero", &row);
    ASSERT_GE(row, 0);
    CreateMotionSet(table, row, 1);
    const char* name = withMotion ? "MOT_TALENT1_START" : "MOT_OTHER";
    std::strcpy(table->rows[row].motionSets[0].name, name);
    table->rows[row].motionSets[0].nameSum = NameSum(name);
    HookPlayer p;
    p.m_objSetIndex = row;
    p.MeasureHookShotHand();
    EXPECT_EQ(p.HookHandOffset.y, -1.0f) << "no model: the default";
    CNode* root = new CNode();
    root->Init();
    CNode* hand = root->AddChild("Bone_Lhand");
    hand->m_matrix = IdentityMatrix;
    hand->m_matrix.m[12] = 0.25f, hand->m_matrix.m[13] = -0.5f, hand->m_matrix.m[14] = 1.25f;
    p.m_model = root;
    p.MeasureHookShotHand();
    if (withMotion) {
      EXPECT_FLOAT_EQ(p.HookHandOffset.x, 0.25f);
      EXPECT_FLOAT_EQ(p.HookHandOffset.y, -0.5f);
      EXPECT_FLOAT_EQ(p.HookHandOffset.z, 1.25f);
    } else {
      EXPECT_EQ(p.HookHandOffset.y, -1.0f);
    }
    p.m_model = nullptr;
    root->Release(0);
    delete root;
    ObjectSetTableDestroy(table);
  }
}

}  // namespace
}  // namespace hook_shot_test
