// The charge strike (talent 5) and the shadow dive (talent 6), both the controlled leader's.
// The strike charges while the attack button is held and fires on its release after 30 frames;
// the dive sinks the leader into the ground, where a ground effect follows it and an attack
// effect hits around it at an interval while the talent power drains.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "chara/action_input.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_probe.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "effect/pyrel_manager.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "player/glide_charge.h"
#include "player/player_internal.h"
#include "sound/sound.h"
#include "table/balance.h"

using namespace player;

namespace charge_dive {
namespace {

constexpr int32_t kMotStrike = 44;
constexpr int32_t kMotDiveStart = 45, kMotDiveLoop = 46, kMotDiveEnd = 47, kMotDiveEnd2 = 48;
constexpr int32_t kActionDive = 155;
constexpr int32_t kSeRefused = 1854;
constexpr float kChargeFrames = 30.0f;
constexpr uint32_t kStateSkillRuns = 0x20;

GameContext* Game() { return GetCharaArea().game; }
int32_t Flag(int32_t n) { return CurrentGameFlag(n); }
bool TalentsHidden() { return Flag(615) != 0 || (Flag(629) != 0 && Flag(585) != 0); }
bool PowerNegative() {
  GameContext* g = Game();
  return g && g->percentGauge.load(std::memory_order_relaxed) < 0;
}

int32_t Current(const CPlayer* p) { return p->m_anim[0].currentMotion; }
bool Is(const CPlayer* p, int32_t slot) { return Current(p) >= 0 && Current(p) == p->MotionIds()[slot]; }
bool InDiveMotion(const CPlayer* p) {
  return Is(p, kMotDiveStart) || Is(p, kMotDiveLoop) || Is(p, kMotDiveEnd) || Is(p, kMotDiveEnd2);
}

const TalentServices& Services() { return GetPlayerArea().talents; }

float EffectTimeScale() {
  GameScene* scene = Scene();
  return scene ? scene->timeStep : 1.0f;
}

// A charge effect at the node its row names ("@" a prefix search), else at the character.
void ChargeEffect(CPlayer* p, BalanceRowId row, int32_t nodeColumn) {
  const int32_t id = GetBalanceInt(row, 0);
  const char* name = GetBalanceText(row, nodeColumn);
  const Matrix44* at = &p->m_world;
  if (p->m_model && name[0]) {
    int32_t counter = 0;
    CNode* node = name[0] == '@' ? p->m_model->FindNodePrefix(name + 1, &counter) : p->m_model->FindNode(name, &counter);
    if (node) at = &node->m_worldmatrix;
  }
  if (auto spawn = Services().spawnSystemEffect) spawn(p, id, at);
}

Matrix44 DiveMatrixOf(const CPlayer* p) {
  const float c = std::cos(p->m_yaw), s = std::sin(p->m_yaw);
  Matrix44 m = IdentityMatrix;
  m.m[0] = c, m.m[1] = -s;
  m.m[4] = s, m.m[5] = c;
  m.m[12] = p->m_pos.x, m.m[13] = p->m_pos.y, m.m[14] = p->m_pos.z;
  return m;
}

void DiveAttack(CPlayer* p) {
  AttackEffectDesc d{};
  const int32_t id = GetBalanceInt(BalanceRowId::SYSEFX_SHADOWDIVE_AB, 0);
  d.owner = p;
  d.targets[0] = p;  // the attacker
  d.dataHandle = ResolveEffectSet("THIS", id, p);
  d.effectId = id;
  d.copied[1] = GetBalanceValue(BalanceRowId::SYSEFX_SHADOWDIVE_AB, 2);  // damage value
  d.attackFlags = 0x100u | 0x20000u;
  d.side = 4;
  d.reactionBits = 0x40u;
  d.copied6 = 1;          // one hit
  d.sizeOverride = -1.0f;
  d.followMatrix = &p->DiveMatrix;
  if (auto spawn = Services().spawnAttack) spawn(p, &d, p->DiveEffectOwnerId);
}

// Surfaces when nothing lies overhead within the head height.
void Surface(CPlayer* p) {
  const Vec4 from{p->m_pos.x, p->m_pos.y, p->m_pos.z + 0.1f, p->m_pos.w};
  if (MapVerticalRayTest(Scene(), p, &from, p->m_height, nullptr, nullptr, 3) == 0) {
    const int32_t end = p->MotionIds()[kMotDiveEnd];
    if (end >= 0) p->RequestMainMotion(end, -1, 1);
  }
}

// The installed services.
void SpawnSystemEffect(CPlayer* p, int32_t id, const Matrix44* at) {
  SpawnEffectAt(0, ResolveEffectSet("SYSTEM", id, p), id, nullptr, nullptr, nullptr, at, nullptr, nullptr, nullptr, p,
                nullptr, p, 1.0f, EffectTimeScale());
}
void SpawnAttack(CPlayer*, const AttackEffectDesc* desc, uint64_t ownerId) {
  SpawnAttackEffect(desc, nullptr, 1.0f, EffectTimeScale(), nullptr, ownerId);
}
void StopSystemEffect(CPlayer* p, int32_t id) {
  GameContext* g = Game();
  if (!g || !g->effects) return;
  PyrelCue cue;
  std::memset(static_cast<void*>(&cue), 0, sizeof cue);
  cue.type = kCueStop;
  cue.group = -1;
  cue.matrixA = cue.matrixB = IdentityMatrix;
  cue.stop.selector = 2;  // by effect id
  cue.stop.dataHandle = ResolveEffectSet("SYSTEM", id, p);
  cue.stop.effectId = static_cast<uint32_t>(id);
  PyrelAddCue(g->effects, &cue);
}

}  // namespace
}  // namespace charge_dive

bool TalentIntervalPassed(int32_t previous, int32_t current, int32_t interval) {
  using namespace charge_dive;
  if (current == previous) return false;
  if (interval <= 1) return true;
  if (current - previous >= interval) return true;
  const int32_t q = current % interval;
  return q >= 0 && q < previous % interval;
}

bool ChargeStrikeStep(CPlayer* p, int32_t held, int32_t blocked) {
  using namespace charge_dive;
  const bool leader = p == Leader();
  if (blocked || Flag(621) || p->Disguised || ConditionLevel(p, 2) >= 2 || p->m_stunTime > 0.0f || TalentsHidden() ||
      (leader && PowerNegative())) {
    p->ChargeTime = 0.0f;
    return false;
  }
  if (held) {
    const float a = p->ChargeTime, b = a + FrameStep();
    p->ChargeTime = b;
    if (a < kChargeFrames && kChargeFrames <= b) ChargeEffect(p, BalanceRowId::SYSEFX_CHARGE_MAX, 1);
    if (b > kChargeFrames) {
      // Repeats every e frames while the button stays held.
      const float e = GetBalanceValue(BalanceRowId::SYSEFX_CHARGE_AFTER, 1);
      if (b >= kChargeFrames + e) {
        ChargeEffect(p, BalanceRowId::SYSEFX_CHARGE_AFTER, 2);
        p->ChargeTime -= e;
      }
    }
    if (b >= 10.0f && b <= kChargeFrames) {
      const int32_t n = std::max(1, RoundAway(GetBalanceValue(BalanceRowId::SYSEFX_CHARGING, 1)));
      if (TalentIntervalPassed(static_cast<int32_t>(a - 10.0f), static_cast<int32_t>(b - 10.0f), n))
        ChargeEffect(p, BalanceRowId::SYSEFX_CHARGING, 2);
    }
    return false;
  }
  if (p->ChargeTime < kChargeFrames) {
    p->ChargeTime = 0.0f;
    return false;
  }
  // A running skill keeps the charge; the release is tried again next tick.
  if (p->GetMotionAttrA() & kStateSkillRuns) return false;
  const int32_t strike = p->MotionIds()[kMotStrike];
  if (strike < 0) return false;
  const int32_t before = Current(p);
  p->SetMainMotion(strike, -1, 1);
  if (Current(p) == before && Current(p) != strike) return false;
  p->AttackPowerScale = 1.0f;
  p->ChargeTime = 0.0f;
  GameScene* scene = Scene();
  if (PlayerSceneState* w = SceneWords())
    std::atomic_ref<int32_t>(w->chargeStrikeWord).exchange(1, std::memory_order_acq_rel);
  AddPercentGauge(scene, -static_cast<float>(Flag(608)));
  if (scene && scene->boostActive) BoostAttackCost(p);
  QueueTalentUse(p, leader);
  return true;
}

bool DiveStep(CPlayer* p) {
  using namespace charge_dive;
  if (Flag(622) || TalentsHidden()) return false;
  if (p->DiveState == 0) {
    GameContext* g = Game();
    if (p != Leader() || !p->m_onGround || !g) return false;
    const PadBindings* pad = g->padBindings.get();
    if ((pad && IsPadHeld(*pad, kPadActionGuard, 1)) || !CheckAction(GetActionBindings(), kActionDive, 0)) return false;
    const int32_t start = p->MotionIds()[kMotDiveStart];
    const bool started = !PowerNegative() && start >= 0 &&
                         (p->RequestMainMotion(start, -1, 1) != 0 || p->m_anim[0].pendingMotion == start);
    if (started) {
      p->DiveState = 1;
      p->DiveMatrix = DiveMatrixOf(p);
      p->DiveEffectOwnerId = NextEffectOwnerId();
      p->DiveEffectShown = 0;
      QueueTalentUse(p, true);
      return true;
    }
    // The buzzer only on the press, not while the action stays held.
    if (CheckAction(GetActionBindings(), kActionDive, 1)) PlaySE3D(kSeRefused, 100);
    return false;
  }
  if (p->DiveState != 1) return false;
  if (!Is(p, kMotDiveStart) && !Is(p, kMotDiveLoop)) {
    RestoreNormalMotion(p, 0);
    return false;
  }
  if (Is(p, kMotDiveStart)) return true;  // sinking
  p->DiveMatrix = DiveMatrixOf(p);
  if (!p->DiveEffectShown) {
    if (auto spawn = Services().spawnSystemEffect)
      spawn(p, GetBalanceInt(BalanceRowId::SYSEFX_SHADOWDIVE, 0), &p->DiveMatrix);
    p->DiveEffectShown = 1;
  }
  GameScene* scene = Scene();
  if (!PowerNegative() && scene) {
    const int32_t n = std::max(1, GetBalanceInt(BalanceRowId::SYSEFX_SHADOWDIVE_AB, 1));
    if (TalentIntervalPassed(scene->prevFrameCount, scene->frameCount, n)) DiveAttack(p);
  }
  const bool leader = p == Leader();
  if (leader) AddPercentGauge(scene, -static_cast<float>(Flag(607)) * 0.011666667f * p->m_frameFactor);
  if (leader && !PowerNegative() && CheckAction(GetActionBindings(), kActionDive, 0)) return true;
  // Released, out of power or no longer the leader: under cover it stays down (still paying).
  Surface(p);
  return true;
}

void RestoreNormalMotion(CPlayer* p, int32_t restoreWait) {
  using namespace charge_dive;
  if (!p) return;
  if (restoreWait && InDiveMotion(p)) p->SetMainMotion(p->m_ani.wait, -1, 1);
  if (p->DiveState == 1) {
    if (!p->PushOutOfWalls()) {
      Vec4 lifted = p->m_pos;
      lifted.z += 1.0f;
      p->SetPosV(&lifted);
      p->PushOutOfWalls();
    }
    if (auto stop = Services().stopSystemEffect) stop(p, GetBalanceInt(BalanceRowId::SYSEFX_SHADOWDIVE, 0));
  }
  p->DiveState = 0;
  p->DiveEffectShown = 0;
  p->DiveMatrix = IdentityMatrix;
}

bool IsInDiveMotion(CPlayer* p, int32_t ignoreEnd2) {
  using namespace charge_dive;
  if (!p) return false;
  if (!ignoreEnd2 && Is(p, kMotDiveEnd2)) return true;
  return Is(p, kMotDiveLoop) && p == Leader() && p->DiveState == 1;
}

void GlideChargeInstall() {
  using namespace charge_dive;
  TalentServices& s = GetPlayerArea().talents;
  s.spawnSystemEffect = SpawnSystemEffect;
  s.spawnAttack = SpawnAttack;
  s.stopSystemEffect = StopSystemEffect;
  GlideInsightInstall();
  PlayerSteps& st = GetPlayerArea().steps;
  st.shadowDiveInput = [](CPlayer* p) -> int32_t { return DiveStep(p) ? 1 : 0; };
  st.chargeStrikeInput = [](CPlayer* p, int32_t held, int32_t allowed) {
    ChargeStrikeStep(p, held, allowed ? 0 : 1);
  };
}
