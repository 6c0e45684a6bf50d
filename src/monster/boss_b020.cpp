#include "monster/boss_b020.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace BOSS_B020 {
namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kHalfSecond = 1.0f / 30.0f;
constexpr float kTwoThirds = 0.6666667f;
constexpr float kOneThird = 0.33333334f;
constexpr float kCentreNear2 = 1225.0f;  // 35 units
constexpr float kPhaseMoveFar = 15.0f;
constexpr float kProbeLength = 13.0f;
constexpr uint32_t kHiddenShapes = 0x201u;
constexpr uint32_t kOffShapes = 0x1000u;
constexpr int32_t kHookTargets = 12;
constexpr float kHookOffTime = 10.0f;
constexpr int32_t kReleaseEffect = 41000;
constexpr int32_t kCentreEffect = 21000;
constexpr uint64_t kSerialTop = 0xFFFF800000000000ull;

// Process numbers the motion scripts mark.
constexpr int32_t kProcWave = 100;
constexpr int32_t kProcHooksOff = 200;
constexpr int32_t kProcHide = 300;
constexpr int32_t kProcReappear = 400;
constexpr int32_t kProcToCentre = 600;
constexpr int32_t kProcCentreEffect = 610;
constexpr int32_t kProcGrab = 1000;
constexpr int32_t kProcThrow = 1100;

constexpr const char* kMotionOf[kB020Actions] = {
    nullptr,    "ANI_ATK10", "ANI_ATK11", "ANI_ATK12", nullptr,    "ANI_ATK1",  "ANI_ATK2",
    "ANI_ATK3", "ANI_ATK4",  "ANI_ATK5",  "ANI_ATK6",  "ANI_ATK7", "ANI_ATK8",  "ANI_ATK9",
    "ANI_ATK13", "ANI_ATK14", "ANI_ATK15", "ANI_ATK16", "ANI_ATK20", "ANI_ATK21"};

CArrangeBase* Create() { return new CMonsB020(); }

// The slot whose process number the motion scripts mark (the one MMotionProcess reads).
AnimSlot& ProcessSlot(CCharMgr* c) { return c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0]; }
int32_t Process(CCharMgr* c) { return ProcessSlot(c).script.processNo; }
void ClearProcess(CCharMgr* c) { ProcessSlot(c).script.processNo = 0; }

float Distance3(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// HP of a character read under its lock (party characters capped at 9999).
float LockedHp(CCharMgr* c) {
  ArrangeLockGuard hold(c);
  return GetStatusValue(c, 2);
}

// The scene's party, the one in party state 2 first; the count (0-4).
int32_t ListPartyCharacters(CCharMgr* out[4]) {
  GameScene* scene = CurrentScene();
  GameContext* context = scene ? scene->context : nullptr;
  int32_t n = 0;
  for (int32_t place = 0; place < 4; ++place) {
    CCharMgr* c = ScenePartyMember(scene, place);
    if (!c) continue;
    const int32_t slot = PartySlotOfChr(scene, c);
    const bool lead = context && context->objects.get() && slot >= 0 && slot < kPartySlotCount &&
                      PartySlotState(context, slot) == 2;
    if (lead) {
      if (n > 0 && out[0] && out[0] != c) {
        // Replaces an earlier one of that state; the others keep their order behind it.
        bool firstIsLead = false;
        const int32_t s0 = PartySlotOfChr(scene, out[0]);
        if (s0 >= 0 && s0 < kPartySlotCount) firstIsLead = PartySlotState(context, s0) == 2;
        if (firstIsLead) {
          out[0] = c;
          continue;
        }
        for (int32_t k = n; k > 0; --k) out[k] = out[k - 1];
      }
      out[0] = c;
      ++n;
    } else {
      out[n++] = c;
    }
  }
  return n;
}

bool InParty(CCharMgr* c, CCharMgr* const party[4], int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (party[i] == c) return true;
  return false;
}

void LogNanOnce(float v) {
  if (std::isnan(v)) ErrorLog("nan\n");
}

void ForEachPart(CCharMgr* c, void (*f)(CCharMgr*, uint32_t), uint32_t bits) {
  for (int32_t i = 0; i < 3 && i < c->m_subPartCount && c->m_subParts; ++i)
    if (CCharMgr* part = c->m_subParts[i]) f(part, bits);
}

}  // namespace

CMonsB020::CMonsB020() {
  InitMLookAtChain(m_lookChain, 2);
  m_actions.count = kB020Actions;
  m_actions.waitTable = m_waitTable;
  m_actions.cooldownTable = m_cooldownTable;
  m_hasPostStep = 1;
  const int32_t level = MBossDifficulty();
  m_summonLimit = level == -1 ? 8 : level == 2 ? 16 : 12;
  MSetWorkInt(this, kMLookModeWork, 0);
}

void CMonsB020::SetupAfterLoad() {
  CBossSAI_M::SetupAfterLoad();
  m_mon.waitTime = 70.0f;
  m_previousAction = 0;
  m_lastLookYaw = 0.0f;
  if (m_model) {
    static constexpr MJointSetup kJoints[2] = {{"Bone_ladyneck", -20.0f, 10.0f, -40.0f, 40.0f},
                                               {"Bone_ladyhead", -20.0f, 10.0f, -40.0f, 40.0f}};
    SetupMLookAtChain(this, m_lookChain, kJoints, 2);
    for (LookAtJoint& j : m_lookChain)
      if (j.node) j.node->m_flags |= 0x4000;
  }
  CArrangeBase* centre = nullptr;
  if (MFindArrange(0, 8, -1, -1, "centerpoint", &centre) >= 0 && centre) m_centrePoint = *centre->GetPos();
  m_hit.onHitCallback = &CMonsB020::GrabHitCallback;
  for (GrabEntry& g : m_grabs) g = GrabEntry{};
  m_lastMainMotion = -1;
  m_phase = 0;
  m_releaseCount = 0;
}

float CMonsB020::DistanceToCentre() const { return Distance3(m_pos, m_centrePoint); }

bool CMonsB020::Facing(float degrees, float range2) const {
  return m_target && m_refBearing * kRadToDeg < degrees && m_refDistXY2 < range2;
}

bool CMonsB020::ProbeFree(float a) {
  const float r = m_radius;
  const Vec4 from{m_pos.x, m_pos.y, m_pos.z + r + m_footHeight, 0.0f};
  const Vec4 to{from.x - kProbeLength * std::sin(a), from.y + kProbeLength * std::cos(a), from.z, 0.0f};
  return MCapsuleProbeFree(this, &from, &to, r);
}

int32_t CMonsB020::LiveWisps() {
  int32_t n = 0;
  for (EffectHandle h : m_wispBullet) n += ArenaEffectAlive(m_fx, h) ? 1 : 0;
  return n;
}

void CMonsB020::Think() {
  if (!m_mon.aiStarted) return;
  const int32_t L = m_bossLevel;
  const int32_t H = m_inHiding ? 1 : 0;
  const bool shown = !m_inHiding;
  const float f = GetYaw();
  const int32_t room = m_summonLimit - m_summonCount;
  const int32_t sinceWave = static_cast<int32_t>(m_battleClock - m_lastWaveTime);
  struct Row {
    int32_t gain, wait, cooldown;
    bool eligible;
  };
  const int32_t g400 = 400 - 400 * H, g500 = 500 - 500 * H, g300 = 300 - 300 * H;
  const Row rows[kB020Actions] = {
      {0, 0, 0, false},
      {g500, 0, 0, shown && ProbeFree(-f)},
      {g500, 0, 0, shown && ProbeFree(kPi / 2.0f - f)},
      {g500, 0, 0, shown && ProbeFree(-f - kPi / 2.0f)},
      {g500, 0, 0, true},
      {g400, 45 - 15 * L, 60 - 30 * L, shown && m_phase == 0 && Facing(135.0f, 81.0f)},
      {g400, 60 - 15 * L, 60 - 30 * L, shown && Facing(180.0f, 900.0f)},
      {g400, 90 - 15 * L, 90 - 30 * L, shown && Facing(180.0f, 784.0f)},
      {g300, 75 - 15 * L, 150 - 30 * L, shown && m_phase != 0 && Facing(180.0f, 5625.0f)},
      {g500, 105 - 15 * L, 180 - 30 * L,
       shown && DistanceToCentre() * DistanceToCentre() <= kCentreNear2 && Facing(180.0f, 400.0f)},
      {g300, 105 - 15 * L, 240 - 30 * L, shown && m_summonCount + LiveWisps() < 6 && Facing(180.0f, 900.0f)},
      {g400, 80 - 15 * L, 120 - 30 * L, shown && m_phase != 0 && Facing(120.0f, 529.0f)},
      {g400, 105 - 15 * L, 60 - 30 * L, shown && m_phase == 2 && Facing(180.0f, 2500.0f)},
      {sinceWave * (20 - 20 * H) * room, 30 - 15 * L, 150 - 30 * L,
       shown && m_waveState == 0 && room >= m_wispsPerWave},
      {g400, 30 - 15 * L, 450 - 30 * L, shown && m_phase != 0 && !m_hookOff},
      {0, 0, 0, false},
      {0, 0, 0, false},
      {g400, 60 - 15 * L, 0, shown && m_awayTime > 10.0f},
      {450 - 450 * H, 90 - 15 * L, 240 - 30 * L, shown && m_phase == 2 && Facing(90.0f, 2500.0f)},
      {0, 0, 0, false},
  };
  MActionTable& t = m_actions;
  t.ClearChoice();
  for (int32_t i = 0; i < kB020Actions; ++i) {
    t.gain[i] = rows[i].gain;
    t.enabled[i] = rows[i].eligible ? 1 : 0;
    m_waitTable[i] = rows[i].wait;
    m_cooldownTable[i] = rows[i].cooldown;
  }
  m_previousAction = m_currentAction;
  for (const GrabEntry& g : m_grabs)
    if (g.held && g.release) m_forcedAction = kB020ActThrow;
  m_currentAction = PickWeightedAction(this, &t);

  ResetMoveRequest(this, 3);
  m_pendingMoveCommand = 0;
  const int32_t a = m_currentAction;
  if (a == 6) m_pendingMoveCommand = 1, MoveTimeOf(this) = 60.0f;
  if (a == 12) m_pendingMoveCommand = 1, MoveTimeOf(this) = 150.0f;
  if (a == kB020ActPhaseMove) m_phaseMoveDone = 1;
  if (a == kB020ActReturn) m_returnDone = 1;
  auto command = [&](int32_t kind, float value) {
    MonsterActEntry record{};
    record.actKind = kind;
    record.duration = 60;
    ChooseMonsterAttack(this, &record, 1, value, 0.0f, 0.0f, 0.0f, 0.0f);
  };
  if (a == 4) {
    command(133, 10.0f);
  } else if (a == 0) {
    if (m_inHiding) RequestMainMotionByName("ANI_OFF", -1, 1);
    else command(134, 0.0f);
  } else if (a > 0 && a < kB020Actions && kMotionOf[a]) {
    RequestMainMotionByName(kMotionOf[a], -1, 1);
  }
  if (m_pendingMoveCommand != 0) {
    MoveCommandOf(this) = m_pendingMoveCommand;
    MoveTimeOf(this) = std::max(MoveTimeOf(this), 5.0f);
  }
}

int32_t CMonsB020::AITick() {
  if (!m_mon.aiStarted) return 1;
  const float step = m_frameFactor;
  m_battleClock += step * kHalfSecond;
  if (DistanceToCentre() > 35.0f) m_awayTime += step * kHalfSecond;
  TickActionTimers(this, m_currentAction, m_actions.cooldown, kB020Actions);

  const float hp = ShownHp(this), maxHp = ShownMaxHp(this);
  const int32_t phaseMove = DistanceToCentre() > kPhaseMoveFar ? kB020ActToCentre : kB020ActPhaseMove;
  const int32_t before = m_phase;
  m_phase = 0;
  if (hp < maxHp * kTwoThirds) {
    m_phase = 1;
    if (!m_phaseMoveDone) m_forcedAction = phaseMove;
  }
  if (hp < maxHp * kOneThird) {
    // Re-armed once, on reaching the phase: re-arming every step until the second hiding
    // would leave the move forced after it and hide the boss a third time.
    if (before < 2 && !(m_progressBits & kB020SecondHidden)) m_phaseMoveDone = 0;
    m_phase = 2;
    if (!m_phaseMoveDone) m_forcedAction = phaseMove;
  }

  PublishProgress();
  UpdateGrabs();
  HandleMotionProcess();
  UpdateSummons();
  UpdateGuardians();
  UpdateWispWave();
  UpdateSoulAbsorb();

  if (MoveCommandOf(this) == 0 && m_ms.busy == 0 && m_mon.waitTime > 0.0f) MoveModeOf(this) = 2;
  MSetWorkInt(this, kMLookModeWork, 0);
  return 1;
}

void CMonsB020::PublishProgress() {
  int32_t b = m_progressBits | kB020Started;
  if (m_inHiding && m_phase == 1) b |= kB020FirstHidden;
  if (m_guardianCount == 0 && (b & (kB020FirstHidden | kB020FirstGuardsDown)) == kB020FirstHidden)
    b |= kB020FirstGuardsDown;
  bool back = false;
  if (!m_inHiding && (b & (kB020FirstGuardsDown | kB020FirstBack)) == kB020FirstGuardsDown) {
    b |= kB020FirstBack;
    back = true;
  }
  if (!back && m_inHiding && m_phase == 2) b |= kB020SecondHidden;
  if (m_guardianCount == 0 && (b & (kB020SecondHidden | kB020SecondGuardsDown)) == kB020SecondHidden)
    b |= kB020SecondGuardsDown;
  if (!m_inHiding && (b & (kB020SecondGuardsDown | kB020SecondBack)) == kB020SecondGuardsDown) b |= kB020SecondBack;
  if (m_soulBuffTime > 0.0f) b |= kB020SoulBuff;
  else b &= ~kB020SoulBuff;
  m_progressBits = b;
  MSetWorkInt(this, kB020ProgressWork, b);
}

void CMonsB020::SwitchHookTargets(bool enabled) {
  const auto enable = GetMonsterArea().services.enableHookShotTargets;
  if (!enable) return;
  for (int32_t i = 0; i < kHookTargets; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "@hok%02d", i);
    enable(name, enabled ? 1 : 0);
  }
}

void CMonsB020::HandleMotionProcess() {
  const int32_t p = Process(this);
  if (p == kProcWave) {
    StartWave();
    ClearProcess(this);
  } else if (p == kProcHooksOff) {
    m_hookOff = 1;
    m_hookOffTime = kHookOffTime;
    ClearProcess(this);
    SwitchHookTargets(false);
  }
  if (m_hookOff) {
    if (m_hookOffTime > 0.0f) {
      m_hookOffTime -= m_frameFactor * kHalfSecond;
    } else {
      SwitchHookTargets(true);
      m_hookOff = 0;
    }
  }
  switch (p) {
    case kProcHide: {
      GameScene* scene = CurrentScene();
      if (scene && scene->lockOnTarget == this) scene->lockOnTarget = nullptr;
      m_inHiding = 1;
      CharAtariClearFlags(this, kHiddenShapes);
      CharAtariSetFlags(this, kOffShapes);
      ForEachPart(this, CharAtariClearFlags, kHiddenShapes);
      ForEachPart(this, CharAtariSetFlags, kOffShapes);
      break;
    }
    case kProcReappear:
      m_inHiding = 0;
      CharAtariSetFlags(this, kHiddenShapes);
      CharAtariClearFlags(this, kOffShapes);
      ForEachPart(this, CharAtariSetFlags, kHiddenShapes);
      break;
    case kProcToCentre:
      SetPos(m_centrePoint.x, m_centrePoint.y, m_centrePoint.z);
      m_awayTime = 0.0f;
      break;
    case kProcCentreEffect:
      ArenaNodeEffect(this, kCentreEffect, "", 0x100u, 0x10000u);
      ArenaEffectAt(this, kCentreEffect, m_centrePoint, 0x100u, 0.0f);
      break;
    case kProcThrow:
      ReleaseGrabs(true, false);
      break;
    default:
      return;
  }
  ClearProcess(this);
}

// ---- Grabs ----

void CMonsB020::GrabHitCallback(CCharMgr* attacker, CCharMgr* hit, const AttackEffectView* effect) {
  auto* boss = dynamic_cast<CMonsB020*>(attacker);
  if (!boss || !hit || !effect || effect->attackId != kB020GrabAttack) return;
  {
    // The boss's motion words are its own thread's: read them under its lock, released before
    // the hit character's is taken.
    ArrangeLockGuard hold(boss);
    if (Process(boss) != kProcGrab) return;
    const int32_t grab = MMotionId(boss, "ANI_ATK20");
    if (grab < 0 || MFirstSlotMotion(boss) != grab) return;
  }
  {
    ArrangeLockGuard hold(hit);
    if (GetStatusValue(hit, 2) < 1.0f) return;
    hit->m_work.timer209 = 30.0f;
  }
  ArrangeLockGuard hold(boss);
  boss->RecordGrab(hit);
}

void CMonsB020::RecordGrab(CCharMgr* hit) {
  GrabEntry* entry = nullptr;
  for (GrabEntry& g : m_grabs)
    if (g.held == hit) entry = &g;
  for (GrabEntry& g : m_grabs)
    if (!entry && !g.held) entry = &g;
  if (!entry) return;
  entry->held = hit;
  entry->holdTime = 500.0f + 150.0f * static_cast<float>(m_bossLevel);
  entry->release = 0;
}

void CMonsB020::UpdateGrabs() {
  int32_t held = 0;
  for (GrabEntry& g : m_grabs) {
    if (!g.held) continue;
    ++held;
    {
      ArrangeLockGuard hold(g.held);
      g.held->m_work.timer209 = 30.0f;
    }
    g.holdTime -= m_frameFactor;
    if (g.holdTime <= 0.0f) {
      g.holdTime = 0.0f;
      g.release = 1;
    }
  }
  if (held == 0) return;
  CCharMgr* party[4] = {};
  const int32_t count = ListPartyCharacters(party);
  int32_t dead = 0;
  for (int32_t i = 0; i < count; ++i) dead += LockedHp(party[i]) < 1.0f ? 1 : 0;
  if (held >= count - dead)
    for (GrabEntry& g : m_grabs)
      if (g.held) g.release = 1;
}

int32_t CMonsB020::FindGrabEntry(bool all) const {
  for (int32_t i = 0; i < kB020Grabs; ++i)
    if (m_grabs[i].held && (all || m_grabs[i].release)) return i;
  return -1;
}

void CMonsB020::ReleaseGrabs(bool thrown, bool all) {
  const uint64_t serial = GetCharaArea().motion.presentState.hitIdCounter.fetch_add(1, std::memory_order_relaxed);
  m_sameEfxUid.store(serial | kSerialTop, std::memory_order_relaxed);
  for (const GrabEntry& g : m_grabs) m_releaseCount += g.release ? 1 : 0;
  CCharMgr* party[4] = {};
  const int32_t count = ListPartyCharacters(party);
  const float f = GetYaw();
  GameScene* scene = CurrentScene();
  for (int32_t e = FindGrabEntry(all); e >= 0; e = FindGrabEntry(all)) {
    GrabEntry& g = m_grabs[e];
    CCharMgr* c = g.held;
    {
      ArrangeLockGuard hold(c);
      c->m_work.timer209 = 0.0f;
    }
    if (InParty(c, party, count)) {
      float theta = 0.0f;
      if (m_releaseCount & 1) {
        static constexpr float kOdd[3] = {kPi / 2.0f, kPi / 4.0f, 3.0f * kPi / 4.0f};
        if (e < 3) theta = kPi - f - kOdd[e];
      } else {
        static constexpr float kEven[2] = {kPi / 4.0f, 3.0f * kPi / 4.0f};
        if (e < 2) theta = kPi - f - kEven[e];
      }
      Vec4 offset{-10.0f * std::cos(theta), -10.0f * std::sin(theta), 0.0f, 0.0f};
      const Vec4 start{m_pos.x, m_pos.y, m_pos.z + 1.0f, 0.0f};
      Vec4 hitPos{};
      if (scene && MapRayTest(scene, this, &start, &offset, &hitPos, nullptr, 3u, nullptr) != 0)
        offset = Vec4{(hitPos.x - m_pos.x) * 0.5f, (hitPos.y - m_pos.y) * 0.5f, 0.0f, 0.0f};
      else
        offset = Vec4{offset.x * 0.5f, offset.y * 0.5f, 0.0f, 0.0f};
      LogNanOnce(offset.x);
      LogNanOnce(offset.y);
      const Vec4 to{m_pos.x + offset.x, m_pos.y + offset.y, m_pos.z, 0.0f};
      {
        ArrangeLockGuard hold(c);
        c->ClearMovement(1);
        c->SetPos(to.x, to.y, to.z);
      }
      SpawnOwnAttackEffect(this, kReleaseEffect, 4u, 0x40000, 0, MFindNode(c, "Bone_Root"), nullptr);
      if (thrown) {
        AttackParams params{};
        params.damageMul = params.staggerPush = params.knockdownPush = params.flinchMul = params.swoonMul = 1.0f;
        params.strength = params.knock = 1.0f;
        params.sideMask = 255;
        params.owner = this;
        c->OnDamaged(&params, -1, -1, 2, nullptr, 2, 0, 2, 0, this);
        const float push = MGetWorkFloat(this, 30), reach = MGetWorkFloat(this, 31);
        ArrangeLockGuard hold(c);
        const float dx = c->m_pos.x - m_pos.x, dy = c->m_pos.y - m_pos.y;
        if (dx * dx + dy * dy < reach * reach) {
          const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
          const Vec4 v{dx / len * push * m_frameFactor, dy / len * push * m_frameFactor, push * m_frameFactor / len,
                       0.0f};
          LogNanOnce(v.x);
          LogNanOnce(v.y);
          LogNanOnce(v.z);
          c->m_velocity.x += v.x;
          c->m_velocity.y += v.y;
          c->m_velocity.z += v.z;
        }
        SetCurrentHp(c, 1.0f);
      }
    }
    g = GrabEntry{};
  }
  m_releaseCount = 0;
  // No shared hit id after the release.
  m_sameEfxUid.store(0, std::memory_order_relaxed);
}

// ---- Steps of the character ----

int32_t CMonsB020::Update(int32_t a, int32_t jobArg, int32_t forced) {
  {
    // The grabs are recorded by the hit callback under the boss's lock; the character update
    // below takes it itself.
    ArrangeLockGuard hold(this);
    const int32_t now = MFirstSlotMotion(this);
    if (now != m_lastMainMotion && now >= 0 && now == MMotionId(this, "ANI_SWOON_S")) ReleaseGrabs(false, true);
    m_lastMainMotion = now;
  }
  return CBossSAI_M::Update(a, jobArg, forced);
}

int32_t CMonsB020::Die() {
  if (m_dyingTime == 0.0f) {
    ReleaseGrabs(false, true);
    for (CCharMgr*& s : m_wispSummons) {
      CCharMgr* summon = s;
      s = nullptr;
      if (summon && summon->m_kind == 4 && !ArenaInDeathSequence(summon)) MKillSummon(summon);
    }
  }
  return CBossSAI_M::Die();
}

void CMonsB020::OnObjectRemoved(CArrangeBase* object) {
  for (CCharMgr*& s : m_wispSummons)
    if (s == object) s = nullptr;
  for (CCharMgr*& g : m_guardians)
    if (g == object) g = nullptr;
  // The target, carrier and lock-on references go too, or they would outlive the object.
  CBossSAI_M::OnObjectRemoved(object);
}

void CMonsB020::PostStep() {
  if (!m_mon.aiStarted || !BossLookAtPostStep(this, &m_lookChain[0], kMLookModeWork, m_lookChain[1].node, 0.0f,
                                              nullptr, &m_lastLookYaw, 0.6f, false))
    CCharMgr::PostStep();
}

}  // namespace BOSS_B020

void InstallBossB020(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB020", BOSS_B020::Create);
}
