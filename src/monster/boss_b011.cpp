// Boss B011: the body, the part tracking and stage flags, the action choice, the reactions to
// destroyed parts, the camera presets, the head look-at and the aim point.
#include "monster/boss_b011.h"

#include <algorithm>
#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_model.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/script_run_sets.h"
#include "hal/crt_rand.h"
#include "libmisc/format.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "monster/b011_internal.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"
#include "player/player.h"

namespace boss_b011 {

float PartHp(const CCharMgr* p) { return p ? p->m_baseHp : 0.0f; }
bool PartDown(const CCharMgr* p) { return p && p->m_baseHp < 1.0f; }
void SetPartHp(CCharMgr* p, float hp) {
  if (p) p->m_baseHp = hp;
}

void OpenPart(CCharMgr* p) {
  if (!p) return;
  CharAtariSetOwnFlags(p, 0x200u);
  CharAtariClearOwnFlags(p, 0x1000u);
}
void ClosePart(CCharMgr* p) {
  if (!p) return;
  CharAtariClearOwnFlags(p, 0x200u);
  CharAtariSetOwnFlags(p, 0x1000u);
}
void RearmPart(CCharMgr* p) {
  if (!p) return;
  CharAtariSetOwnFlags(p, 0x201u);
  CharAtariClearOwnFlags(p, 0x1000u);
}

void PlayBossMotion(CCharMgr* c, const char* name) {
  if (c) c->SetMainMotionByName(name, -1, 1);
}

bool LeaderStands() {
  CCharMgr* leader = monster_shared::Leader();
  if (!leader) return false;
  ArrangeLockGuard hold(leader);
  return leader->m_onGround != 0;
}

void SwitchHookTarget(const char* name, bool on) {
  if (const auto enable = GetMonsterArea().services.enableHookShotTargets) enable(name, on ? 1 : 0);
}

Vec4 AlongFacing(const Vec4& from, float yaw, float k) {
  return Vec4{from.x + k * std::sin(yaw), from.y + k * std::cos(yaw), from.z, from.w};
}

}  // namespace boss_b011

namespace b011_body {

using namespace boss_b011;

constexpr int32_t kWorkLookMode = 45;    // CHRWORK[45], float
constexpr int32_t kWorkLight1 = 46;      // part 10 down
constexpr int32_t kWorkLight2 = 47;      // part 11 down
constexpr int32_t kWorkBeanChain = 48;   // 1 part 8, 2 part 7
constexpr int32_t kWorkNeedles = 54;     // CHRWORK[54 + j]
constexpr int32_t kWorkStage = 60;

// The parts whose fall is an event, in tracking order, with their stage bit, event byte and
// mailbox.
struct TrackedPart {
  int32_t part;
  uint32_t bit;
  int32_t event;
  int32_t work, value;  // work -1: no mailbox
};
constexpr TrackedPart kTracked[] = {
    {kB011PartRoot, kB011RootDown, kB011EventRoot, -1, 0},
    {kB011PartLight1, kB011Part10Down, kB011EventLight1, kWorkLight1, 1},
    {kB011PartLight2, kB011Part11Down, kB011EventLight2, kWorkLight2, 1},
    {kB011PartCandle1, kB011Part12Down, kB011EventCandle1, -1, 0},
    {kB011PartCandle2, kB011Part13Down, kB011EventCandle2, -1, 0},
    {kB011PartBean, kB011BeanDown, kB011EventBean, kWorkBeanChain, 1},
    {kB011PartChain, kB011Upper, kB011EventChain, kWorkBeanChain, 2},
};

// The parts counted in the boss's HP.
constexpr int32_t kCountedParts[] = {6, 7, 8, 9, 10, 11, 12, 13};

// The parts that relight: node, effect node, event byte.
struct LitPart {
  int32_t part;
  const char* node;
  const char* effectNode;
  int32_t event;
};
constexpr LitPart kLitParts[] = {
    {kB011PartRoot, "Mesh_root_weak_point", "Null_Senketsu", kB011EventRoot},
    {kB011PartCandle1, "Mesh_L_candle_weak", "Null_L_shokudai", kB011EventCandle1},
    {kB011PartCandle2, "Mesh_R_candle_weak", "Null_R_shokudai", kB011EventCandle2},
};

constexpr const char* kMotionOf[kB011Actions] = {
    nullptr,     "ANI_ATK1",  "ANI_ATK2",  "ANI_ATK3",  "ANI_ATK4",  "ANI_ATK5", "ANI_ATK6",
    "ANI_ATK10", "ANI_ATK11", "ANI_ATK12", "ANI_ATK13", "ANI_ATK14", nullptr};

constexpr const char* kReactionMotions[] = {"ANI_UNI1",  "ANI_UNI2",  "ANI_UNI3", "ANI_UNI4",
                                            "ANI_UNI10", "ANI_UNI11", "ANI_UNI12"};

struct CameraPreset {
  float duration, distance, pitch, fov, height;
};
constexpr CameraPreset kCameraPresets[9] = {
    {45, 13, 4, 60, 1.0f}, {45, 13, 0, 60, 0.0f},  {60, 25, 4, 60, 5.5f},  {60, 18, 4, 60, 3.5f}, {45, 13, 4, 60, 1.5f},
    {45, 23, 12, 60, 3.5f}, {15, 13, 4, 60, 0.0f}, {45, 13, 4, 60, 1.5f}, {20, 10, -10, 60, 1.5f},
};

CArrangeBase* CreateB011() { return new CMonsB011(); }
CArrangeBase* CreateM7010() { return new CMonsM7010(); }
CArrangeBase* CreateM7011() { return new CMonsM7011(); }

// The leader uses insight (a leader whose insight the game does not block, in state and time).
bool LeaderUsesInsight() {
  GameContext* context = SceneContext(CurrentScene());
  CCharMgr* leader = monster_shared::Leader();
  if (!context || !leader || context->eventWord != 0) return false;
  const CPlayer* p = dynamic_cast<const CPlayer*>(leader);
  return p && p->InsightState != 0 && p->InsightTime > 0.0f;
}

}  // namespace b011_body

CMonsB011::CMonsB011() {
  using namespace b011_body;
  InitMLookAtChain(m_headChain, 2);
  m_actions.count = kB011Actions;
  m_actions.waitTable = m_waitTable;
  m_actions.cooldownTable = m_cooldownTable;
  m_hasPostStep = 1;
  GameScene* scene = CurrentScene();
  m_cameraPreset.context = SceneContext(scene);
  if (m_cameraPreset.context && scene) m_cameraPreset.mapBlock = scene;
  RefreshMapRef(&m_cameraPreset);
}

CCharMgr* CMonsB011::Part(int32_t index) const {
  return m_subParts && index >= 0 && index < m_subPartCount ? m_subParts[index] : nullptr;
}

bool CMonsB011::NeedlePhase() const {
  return (m_stageFlags & 0x60u) == 0x20u || (m_stageFlags & 0x180u) == 0x80u;
}

bool CMonsB011::UpperHooksActive() const {
  return (m_stageFlags & 0x50u) == 0x10u || (m_stageFlags & 0x180u) == 0x80u;
}

void CMonsB011::SetupAfterLoad() {
  using namespace b011_body;
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 90.0f;
  CharAtariClearOwnFlags(this, 0x200u);
  if (m_model) {
    static constexpr MJointSetup kJoints[2] = {{"Bone_man_neck", -15.0f, 1.0f, -20.0f, 20.0f},
                                               {"Bone_man_head", -30.0f, 5.0f, -25.0f, 25.0f}};
    SetupMLookAtChain(this, m_headChain, kJoints, 2);
  }
}

void CMonsB011::Think() {
  using namespace b011_body;
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  const bool armsOpen = ArmsOpen();
  const bool lower = !(m_stageFlags & kB011Upper);
  if (armsOpen) std::fill(m_actions.desire, m_actions.desire + 7, 0);
  CCharMgr* leader = monster_shared::Leader();
  auto leaderLow = [leader] { return leader && MLockedPosition(leader).z < 47.0f; };
  bool m7011Taken = false;
  for (CCharMgr* m : m_summonedM7011) m7011Taken = m7011Taken || m != nullptr;
  int32_t m7010Taken = 0;
  for (CCharMgr* m : m_summonedM7010) m7010Taken += m != nullptr;
  const int32_t m7010Limit = L == -1 ? 5 : L == 0 ? 4 : 3;
  const bool atk13 = !((m_stageFlags & kB011Needles1Done) && !(m_stageFlags & kB011BodyHalf)) &&
                     !(m_stageFlags & kB011Needles2Done);
  struct Row {
    int32_t gain, wait, cooldown;
    bool eligible;
  };
  const Row rows[kB011Actions] = {
      {0, 0, 0, false},
      {550, 120 - 15 * L, 135 - 15 * L, lower && !m7011Taken},
      {450, 60 - 15 * L, 90 - 15 * L, lower},
      {400, 90 - 15 * L, 120 - 15 * L, lower},
      {500, 150 - 15 * L, 180 - 15 * L, lower},
      {350, 180 - 15 * L, 210 - 15 * L, lower},
      {300, 210 - 15 * L, 240 - 15 * L, lower},
      {500, 60 - 15 * L, 90 - 15 * L, armsOpen && leaderLow()},
      {450, 90 - 15 * L, 120 - 15 * L, armsOpen && leaderLow()},
      {400, 30 - 15 * L, 60 - 15 * L, armsOpen && leaderLow()},
      {300, 120 - 15 * L, 150 - 15 * L, armsOpen && leaderLow() && atk13},
      {350, 75 - 15 * L, 300 - 15 * L, armsOpen && m7010Taken != m7010Limit},
      {0, 0, 0, IsLeaderAtUpperHook()},
  };
  MActionTable& t = m_actions;
  t.ClearChoice();
  for (int32_t i = 0; i < kB011Actions; ++i) {
    t.gain[i] = rows[i].gain;
    t.enabled[i] = rows[i].eligible ? 1 : 0;
    m_waitTable[i] = rows[i].wait;
    m_cooldownTable[i] = rows[i].cooldown;
  }
  m_previousAction = m_currentAction;
  PickWeightedAction(this, &t, &m_currentAction);
  ResetMoveRequest(this, 2, true);
  if (const char* motion = kMotionOf[m_currentAction]) {
    RequestMainMotionByName(motion, -1, 1);
  } else if (m_currentAction == 0) {
    MonsterActEntry stand{};
    stand.actKind = 134;
    stand.duration = 30 - 15 * L;
    ChooseMonsterAttack(this, &stand, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  }
}

int32_t CMonsB011::AITick() {
  using namespace b011_body;
  if (!m_mon.aiStarted) return 1;
  for (const char* name : kReactionMotions)
    if (MFirstSlotIs(this, name)) m_mon.waitTime = 10.0f;
  TickActionTimers(this, m_currentAction, m_actions.cooldown, kB011Actions);
  TrackParts();
  UpdateStageFlags();
  UpdateCamera();
  ReactToParts();
  UpdateHooks();
  UpdateFloors();
  UpdateM7011();
  UpdateM7010();
  UpdateNeedleShots();
  if (MoveCommandOf(this) == 0 && m_ms.busy == 0 && m_mon.waitTime > 0.0f) MoveModeOf(this) = 2;
  return 1;
}

void CMonsB011::TrackParts() {
  using namespace b011_body;
  for (const TrackedPart& t : kTracked) {
    CCharMgr* p = Part(t.part);
    if (!p || (m_stageFlags & t.bit) || !PartDown(p)) continue;
    SetPartHp(p, 0.0f);
    m_partDownEvent[t.event] = 1;
    if (t.work >= 0) MSetWorkInt(this, t.work, t.value);
  }
  if (CCharMgr* body = Part(kB011PartBody)) {
    if (m_stageFlags & kB011BodyHalf) {
      if (PartDown(body)) SetPartHp(body, 0.0f);
    } else if (PartHp(body) < body->m_baseMaxHp * 0.5f) {
      if (PartDown(body)) SetPartHp(body, 1.0f);
      m_bodyHalfEvent = 1;
      m_needlesAllDown = 0;
    }
  }
  float sum = 0.0f;
  for (int32_t i : kCountedParts) sum += PartHp(Part(i));
  SetCurrentHp(this, sum);

  if (NeedlePhase()) {
    bool anyUp = false;
    for (int32_t j = 0; j < kB011Needles; ++j) anyUp = anyUp || (Part(kB011NeedlePart[j]) && !PartDown(Part(kB011NeedlePart[j])));
    if (m_weakNeedle == -1 && anyUp) {
      int32_t j = 0;
      do j = hal::CrtRand() % kB011Needles;
      while (!Part(kB011NeedlePart[j]) || PartDown(Part(kB011NeedlePart[j])));
      m_weakNeedle = j;
    }
    const float defence = BaseStatus(this).defence;
    for (int32_t j = 0; j < kB011Needles; ++j) {
      CCharMgr* p = Part(kB011NeedlePart[j]);
      if (!p) continue;
      LevelStatus s = BaseStatus(p);
      const bool weak = j == m_weakNeedle;
      s.defence = defence * (weak ? 0.5f : 10.0f);
      StoreBaseStatus(p, s);
      p->m_markerKind = weak ? 1 : 2;
    }
  }
  if (ArmsOpen()) {
    int32_t down = 0;
    for (int32_t j = 0; j < kB011Needles; ++j) {
      CCharMgr* p = Part(kB011NeedlePart[j]);
      if (!PartDown(p)) continue;
      SetPartHp(p, 0.0f);
      if (MGetWorkInt(this, kWorkNeedles + j) != 1) MSetWorkInt(this, kWorkNeedles + j, 2);
      m_needleDown[j] = 1;
      ++down;
      if (j == m_weakNeedle) m_weakNeedle = -1;
    }
    if (down == kB011Needles) {
      if (!m_needlesAllDown) m_needleStateChanged = 1;
      m_needlesAllDown = 1;
    } else {
      if (m_needlesAllDown) {
        m_needleStateChanged = 1;
        if (!m_atk13Forced) {
          m_forcedAction = 10;
          m_atk13Forced = 1;
        }
      }
      m_needlesAllDown = 0;
    }
  }
}

void CMonsB011::UpdateStageFlags() {
  using namespace b011_body;
  uint32_t& f = m_stageFlags;
  for (const TrackedPart& t : kTracked) {
    if (PartDown(Part(t.part))) f |= t.bit;
    else f &= ~t.bit;
  }
  constexpr uint32_t kLights = kB011Part10Down | kB011Part11Down | kB011Part12Down | kB011Part13Down;
  if ((f & kLights) == kLights) {
    f |= kB011LightsDown;
    OpenPart(Part(kB011PartBean));
  } else {
    f &= ~kB011LightsDown;
    ClosePart(Part(kB011PartBean));
  }
  if (PartDown(Part(kB011PartBean))) OpenPart(Part(kB011PartChain));
  else ClosePart(Part(kB011PartChain));

  const bool wallsOff = MNodeClipIs(MFindNode(this, "CT_R_low_floor2_wall"), "off") &&
                        MNodeClipIs(MFindNode(this, "CT_L_low_floor2_wall"), "off");
  if (wallsOff) f |= kB011WallsOff;
  else f &= ~kB011WallsOff;

  if ((f & kB011Upper) && !(f & kB011UpperQueued)) {
    if (GameContext* context = SceneContext(CurrentScene()); context) {
      char text[64];
      MiniFormat(text, sizeof text, "%s", "mp4999:direct_upper");
      ScriptCallQueuePush(&context->objects->callQueue, text, nullptr);
    }
    f |= kB011UpperQueued;
  }

  const int32_t crossed = MMotionId(this, "ANI_UDEGUMI");
  if (crossed < 0 || m_anim[8].currentMotion != crossed) {
    f |= kB011ArmsOpen;
    for (int32_t i = 0; i < kB011Needles; ++i) OpenPart(Part(i));
  } else if (!(f & kB011WallsOff)) {
    f &= ~kB011ArmsOpen;
    for (int32_t i = 0; i < kB011Needles; ++i) ClosePart(Part(i));
    ClosePart(Part(kB011PartBody));
  }

  if (NeedlePhase()) {
    bool allDown = true;
    for (int32_t j = 0; j < kB011Needles; ++j) allDown = allDown && PartDown(Part(kB011NeedlePart[j]));
    if (allDown) {
      f |= (f & kB011Needles1Done) ? kB011Needles2Done : kB011Needles1Done;
      OpenPart(Part(kB011PartBody));
    }
  }
  if (f & kB011Needles1Done) {
    CCharMgr* body = Part(kB011PartBody);
    if (f & kB011BodyHalf) {
      if (PartDown(body)) {
        f |= kB011BodyDown;
        ClosePart(body);
      }
    } else if (body && PartHp(body) < body->m_baseMaxHp * 0.5f) {
      if (PartDown(body)) SetPartHp(body, 1.0f);
      f |= kB011BodyHalf;
      ClosePart(body);
    }
  }
  f &= ~(0x3Fu * kB011WeakNeedle0);
  if (NeedlePhase() && m_weakNeedle >= 0 && m_weakNeedle < kB011Needles) f |= kB011WeakNeedle0 << m_weakNeedle;
  MSetWorkInt(this, kWorkStage, static_cast<int32_t>(f));
}

void CMonsB011::UpdateCamera() {
  using namespace b011_body;
  CCharMgr* leader = monster_shared::Leader();
  if (!leader) return;
  float z = 0.0f, floor = 0.0f;
  {
    ArrangeLockGuard hold(leader);
    z = leader->GetPos()->z;
    floor = leader->m_groundHeight;
  }
  CCharMgr* lock = SceneLockOnTarget(CurrentScene());
  int32_t lockPart = -1;
  for (int32_t i = 0; lock && i < m_subPartCount; ++i)
    if (m_subParts && m_subParts[i] == lock) lockPart = i;
  int32_t m = 0;
  if (z > 23.0f && z < 29.0f) {
    m = 1;
  } else if (z > 30.0f) {
    m = GetHP() < 1.0f ? 8 : z > 40.0f ? 6 : 4;
    if (lockPart == kB011PartBody) m = 7;
    if (lockPart >= 0 && lockPart < kB011Needles) m = z > 44.0f ? 6 : 5;
  } else {
    m = lockPart == kB011PartBean ? (floor > 5.9f ? 3 : 2) : 0;
  }
  if (m == m_cameraMode) return;
  const CameraPreset& p = kCameraPresets[m];
  float duration = p.duration;
  if ((m == 2 && m_cameraMode == 3) || (m == 3 && m_cameraMode == 2)) duration = 75.0f;
  if (m == 5 && m_cameraMode == 6) duration = 40.0f;
  MStartCameraPreset(&m_cameraPreset, duration, 1, p.distance, p.fov, p.pitch, p.height);
  m_cameraMode = m;
}

void CMonsB011::ReactToParts() {
  using namespace b011_body;
  auto subEffect = [this] { SetSlotMotionByName(&m_anim[2], 1, "ANI_SUB_EFX", -1, 1); };
  if (m_partDownEvent[kB011EventLight1]) {
    if (MGetWorkInt(this, kWorkLight1) != 0) PlayBossMotion(this, "ANI_UNI1");
    m_partDownEvent[kB011EventLight1] = 0;
  }
  if (m_partDownEvent[kB011EventLight2]) {
    if (MGetWorkInt(this, kWorkLight2) != 0) PlayBossMotion(this, "ANI_UNI2");
    m_partDownEvent[kB011EventLight2] = 0;
  }
  for (const LitPart& l : kLitParts) {
    CNode* node = MFindNode(this, l.node);
    if (!m_partDownEvent[l.event]) {
      if (!MNodeClipIs(node, "off")) continue;
      MPlayNodeClip(node, "on", "keep_on");
      subEffect();
      if (CCharMgr* p = Part(l.part)) {
        SetPartHp(p, p->m_baseMaxHp);
        RearmPart(p);
      }
    } else if (MNodeClipIs(node, "keep_on")) {
      MPlayNodeClip(node, "off");
      subEffect();
      SpawnNodeAttackEffect(this, this, 1000, 0x10000, 0.0f, l.effectNode, 2.0f);
    }
  }
  if (m_partDownEvent[kB011EventBean]) {
    if (MGetWorkInt(this, kWorkBeanChain) == 1) PlayBossMotion(this, "ANI_UNI3");
    m_partDownEvent[kB011EventBean] = 0;
  }
  if (m_partDownEvent[kB011EventChain]) {
    if (MGetWorkInt(this, kWorkBeanChain) == 2) {
      PlayBossMotion(this, "ANI_UNI11");
      m_hooksReady = 0;
    }
    m_partDownEvent[kB011EventChain] = 0;
  }
  for (int32_t j = 0; j < kB011Needles; ++j) {
    if (!m_needleDown[j]) continue;
    if (MGetWorkInt(this, kWorkNeedles + j) == 2) {
      SetSubMotion(this, kB011NeedleBone[j], 4, 2);
      AnimSlot& s = m_anim[6];
      SetSlotMotionByName(&s, 1, "ANI_UNI4", 0, 1);
      // The blend starts from the weight a running blend has reached.
      if (s.blendRateDuration >= 0.001f && s.blendRateCurve != 0)
        s.blendRateFrom = EaseValue(s.blendRateCurve, s.blendRateFrom, s.blendRateTo, s.blendRateElapsed / s.blendRateDuration);
      else
        s.blendRateFrom = s.blendRateTo;
      s.blendRateTo = 1.0f;
      s.blendRateDuration = 15.0f;
      s.blendRateElapsed = 0.0f;
      s.blendRateCurve = 1;
      subEffect();
    }
    m_needleDown[j] = 0;
  }
  if (m_bodyHalfEvent) {
    PlayBossMotion(this, "ANI_UNI10");
    for (int32_t j = 0; j < kB011Needles; ++j) {
      CCharMgr* p = Part(kB011NeedlePart[j]);
      if (!p) continue;
      SetPartHp(p, p->m_baseMaxHp);
      RearmPart(p);
    }
    subEffect();
    m_weakNeedle = -1;
    m_bodyHalfEvent = 0;
  }
  if (UpperHooksActive()) {
    for (int32_t j = 0; j < kB011Needles; ++j) {
      CCharMgr* p = Part(kB011NeedlePart[j]);
      if (!p || p->m_hitCount <= m_needleHitsSeen[j]) continue;
      if (j != m_weakNeedle && !LeaderUsesInsight()) {
        ++m_wrongNeedleHits;
        if (m_wrongNeedleHits > 30 && !m_hintVoiceDone) {
          if (const auto voice = GetMonsterArea().services.playActVoice) voice(45, false, 0);
          m_hintVoiceDone = 1;
        }
      }
      m_needleHitsSeen[j] = p->m_hitCount;
    }
  }
  if (!m_needlesAllDown) {
    if (m_needleStateChanged) PlayBossMotion(this, "ANI_UNI10");
  } else {
    if (m_needleStateChanged) PlayBossMotion(this, "ANI_UNI12");
    CNode* cover = MFindNode(this, "Mesh_body_cover");
    if (MNodeClipIs(cover, "keep_on") || MNodeClipIs(cover, "on")) RearmPart(Part(kB011PartBody));
  }
  m_needleStateChanged = 0;
}

void CMonsB011::PostStep() {
  using namespace b011_body;
  const bool watching = (m_stageFlags & kB011WallsOff) && (MFirstSlotIs(this, "ANI_WAIT") || MFirstSlotIs(this, "ANI_UPPER_WALL_ON"));
  MSetWorkFloat(this, kWorkLookMode, watching ? 0.0f : 2.0f);
  if (!BossLookAtPostStep(this, &m_headChain[0], kWorkLookMode, m_headChain[1].node, 0.0f, nullptr, &m_lastLookYaw,
                          0.6f, false))
    CCharMgr::PostStep();
}

void CMonsB011::GetAimPoint(Vec4* out) {
  using namespace b011_body;
  CBossSAI_M::GetAimPoint(out);
  if (!out) return;
  CCharMgr* lock = SceneLockOnTarget(CurrentScene());
  int32_t i = -1;
  for (int32_t k = 0; lock && m_subParts && k < m_subPartCount; ++k)
    if (m_subParts[k] == lock) i = k;
  if (i < 0) return;
  const float yaw = GetYaw();
  const Vec4 p = *m_subParts[i]->GetPos();
  const Vec4 root = Part(kB011PartRoot) ? *Part(kB011PartRoot)->GetPos() : *GetPos();
  const Vec4 body = Part(kB011PartBody) ? *Part(kB011PartBody)->GetPos() : *GetPos();
  auto toward = [&p](const Vec4& q, float k) {
    return Vec4{p.x + k * (q.x - p.x), p.y + k * (q.y - p.y), p.z + k * (q.z - p.z), p.w + k * (q.w - p.w)};
  };
  switch (i) {
    case kB011PartRoot: *out = AlongFacing(root, yaw, 10.0f); break;
    case kB011PartChain:
    case kB011PartBean:
      *out = AlongFacing(root, yaw, 10.0f);
      out->z = p.z;
      break;
    case kB011PartBody: *out = AlongFacing(body, yaw, 5.0f); break;
    case kB011PartLight1:
    case kB011PartLight2: *out = toward(AlongFacing(root, yaw, 10.0f), 0.375f); break;
    case kB011PartCandle1:
    case kB011PartCandle2: *out = toward(AlongFacing(root, yaw, 5.0f), 0.375f); break;
    default:
      if (i < kB011Needles) {
        const Vec4 a = AlongFacing(body, yaw, 15.0f);
        *out = Vec4{(p.x + a.x) * 0.5f, (p.y + a.y) * 0.5f, p.z, p.w};
      } else {
        *out = p;
      }
      break;
  }
}

int32_t CMonsB011::Die() {
  using namespace b011_body;
  for (CCharMgr*& m : m_summonedM7010) {
    const bool late = m && m->GetHP() < 1.0f && m->m_dyingTime > 0.0f && m->m_deathState <= 0;
    if (m && !m->IsParked() && !late) MKillSummon(m);
    m = nullptr;
  }
  return CBossSAI_M::Die();
}

void CMonsB011::OnObjectRemoved(CArrangeBase* object) {
  using namespace b011_body;
  for (CCharMgr*& m : m_summonedM7011)
    if (m == object) m = nullptr;
  for (CCharMgr*& m : m_summonedM7010)
    if (m == object) m = nullptr;
  // The hook objects are held too: a removed one must not be reached again.
  for (CCharMgr*& h : m_lowerHooks)
    if (h == object) h = nullptr;
  for (CCharMgr*& h : m_upperHooks)
    if (h == object) h = nullptr;
  CBossSAI_M::OnObjectRemoved(object);
}

void InstallBossB011(MonsterClassRegistrar registrar) {
  using namespace b011_body;
  if (!registrar) return;
  registrar("CMonsB011", CreateB011);
  registrar("CMonsM7010", CreateM7010);
  registrar("CMonsM7011", CreateM7011);
}
