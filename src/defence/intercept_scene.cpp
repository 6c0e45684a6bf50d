#include "defence/intercept_scene.h"

#include <atomic>
#include <cstring>

#include "chara/char_mgr.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_gauges.h"
#include "defence/intercept_hooks.h"
#include "defence/intercept_navigator.h"
#include "defence/intercept_support.h"
#include "game/game_context.h"
#include "game/game_over.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/scene_services.h"

namespace {

void Position(const SceneObject* c, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  if (const float* p = c->Position()) std::memcpy(out, p, 3 * sizeof(float));
}

}  // namespace

int32_t InterceptCurrentWaveState(const InterceptBattle* battle) {
  if (!battle || battle->waveNumber < 0 || battle->waveNumber >= kInterceptWaveSlots) return -1;
  return battle->waveSlotStates[battle->waveNumber];
}

namespace {

void FreeBattle(GameScene* scene) {
  auto* battle = static_cast<InterceptBattle*>(scene->interceptBattle);
  if (!battle) return;
  InterceptResetRunState(battle);
  if (GetDefenceArea().freeBattle) GetDefenceArea().freeBattle(battle);
  scene->interceptBattle = nullptr;
}

}  // namespace

void StartInterceptBattle(GameScene* scene, int32_t stage, int32_t wave) {
  if (!scene) return;
  SceneServiceState& s = scene->services;
  if (wave == -1) {
    AddStageRecordSlot(scene, stage);
    return;
  }
  std::memset(s.battleWords, 0, sizeof s.battleWords);
  FreeBattle(scene);
  InterceptBattle* battle = GetDefenceArea().makeBattle ? GetDefenceArea().makeBattle(scene, stage, wave, 1) : nullptr;
  scene->interceptBattle = battle;
  if (battle) SetInterceptState(battle, kInterceptPrepared);
}

void StartInterceptBattleAt(GameScene* scene, int32_t stage, int32_t flag, const float* point, int32_t c) {
  if (!scene || !scene->context) return;
  SceneServiceState& s = scene->services;
  auto* old = static_cast<InterceptBattle*>(scene->interceptBattle);
  InterceptReturnPoint kept{};
  const bool keep = old && old->returnPoint.valid;
  if (keep) kept = old->returnPoint;
  std::memset(s.battleWords, 0, sizeof s.battleWords);
  const int32_t wave = old && old->waveNumber >= 0 ? old->waveNumber : 1;
  FreeBattle(scene);
  InterceptBattle* battle = GetDefenceArea().makeBattle ? GetDefenceArea().makeBattle(scene, stage, wave, flag) : nullptr;
  scene->interceptBattle = battle;
  scene->context->gameFlags[9608] = stage;
  scene->context->gameFlags[9609] = 0;
  if (!battle) return;
  SetInterceptState(battle, kInterceptStarted);
  if (flag && GetDefenceArea().battleWantsStage && GetDefenceArea().battleWantsStage(battle)) s.rememberedStage = stage;
  if (keep) {
    battle->returnPoint = kept;
  } else if (point) {
    std::memcpy(battle->returnPoint.position, point, sizeof battle->returnPoint.position);
    battle->returnPoint.yaw = point[3];
    battle->returnPoint.valid = 1;
  }
  battle->returnPoint.fromScript = c;
}

void EndInterceptBattle(GameScene* scene, bool clear) {
  if (!scene) return;
  std::memset(scene->services.battleWords, 0, sizeof scene->services.battleWords);
  if (clear && scene->context)
    for (int32_t f : {9610, 9614, 9615, 664}) scene->context->gameFlags[f] = 0;
  FreeBattle(scene);
}


bool IsInterceptEnding(const GameScene* scene) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b && (b->state == 6 || b->state == 7 || b->state == 8 || b->state == 11);
}

bool IsInterceptPhase(const GameScene* scene, int32_t phase, bool afterEnd) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b || !IsInterceptActive(b, phase == 1)) return false;
  return afterEnd || InterceptCurrentWaveState(b) != 9;
}

bool IsInterceptState9(const GameScene* scene) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b && b->state == 9;
}

bool IsInterceptWaveDone(const GameScene* scene) { return InterceptCurrentWaveState(SceneInterceptBattle(scene)) == 9; }

bool IsInterceptIdle(const GameScene* scene, bool eventCallPrepared) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b && (!eventCallPrepared || b->earlyEnd);
}

bool HasInterceptWaveKind11(const GameScene* scene) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b || !IsInterceptActive(b, false)) return false;
  for (int32_t i = 0; i < kInterceptWaveSlots && i < b->waveScript.waveCount; ++i) {
    const int32_t kind = GetWaveKind(&b->waveScript, i);
    if (kind == -1) break;
    if (kind == 11) return true;
  }
  return false;
}

int32_t GetInterceptSummary(const GameScene* scene) {
  InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b) return 0;
  InterceptLock hold(b);
  return b->events.total;
}

float GetInterceptFloat(const GameScene* scene) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b && IsInterceptActive(b, false) ? b->runFloat : 0.0f;
}

int32_t GetInterceptInt(const GameScene* scene) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b && IsInterceptActive(b, false) ? b->runInt : -1;
}

bool GetInterceptPair(const GameScene* scene, int32_t* outWave, float* outTime) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b || !IsInterceptActive(b, false)) return false;
  if (outWave) *outWave = b->waveNumber;
  if (outTime) *outTime = b->waveTimer;
  return true;
}

bool GetInterceptTarget(const GameScene* scene, int32_t n, float* outPos, float* outRadius) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b) return false;
  const int32_t st = b->state;
  const bool open = (st >= 2 && st <= 4) || ((st == 5 || st == 7 || st == 8) && b->baseHitMarker);
  if (!open) return false;
  int32_t seen = 0;
  for (int32_t i = 0; i < kInterceptWaveSlots; ++i) {
    SceneObject* owner = b->objects[i];
    if (!owner) continue;
    if (seen++ != n) continue;
    float pos[4];
    Position(owner, pos);
    if (outPos) std::memcpy(outPos, pos, sizeof pos);
    if (outRadius) *outRadius = 0.0f;
    return true;
  }
  return false;
}

bool IsInterceptPreparing(const GameScene* scene) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b && b->state < 2;
}

const char* InterceptDefenceText(const InterceptBattle*) { return ""; }

int32_t InterceptRetryWord(const InterceptBattle*) { return 0; }

bool IsInterceptState10(const GameScene* scene) {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b && b->state == 10;
}

// ---- The game's questions -----------------------------------------------------------------------

namespace {

bool HasDefenceText(const InterceptBattle* b) {
  const char* t = GetDefenceArea().defenceText ? GetDefenceArea().defenceText(b) : nullptr;
  return t && t[0];
}

// A battle in phase 1 whose wave is not done.
bool RunsInPhase1(const InterceptBattle* b) {
  return b && InterceptCurrentWaveState(b) != 9 && IsInterceptActive(b, true);
}

void BattleLost(GameContext* c) {
  GameScene* scene = c->scene;
  InterceptBattle* b = scene ? SceneInterceptBattle(scene) : nullptr;
  if (!RunsInPhase1(b) || IsInterceptEnding(scene) || !IsInterceptLost(b)) return;
  const int32_t ws = InterceptCurrentWaveState(b);
  const bool noWave = b->waveScript.waveCount == 0 || ws < 0;
  if (noWave || (ws >= 0 && ws <= 3)) {
    b->fenceBroken = 1;
    const char* text = "system:itcfencebroken";
    if (GetGameOverHooks().trace) GetGameOverHooks().trace(text);
    PostObjectEvent(c, text, nullptr);
  } else if (ws == 8) {
    if (GetDefenceArea().restartBattle) GetDefenceArea().restartBattle(b);
    c->gameFlags[9613] = 1;
  } else if (ws == 7) {
    c->gameFlags[9612] = 1;
  }
}

bool BattleRetry(GameContext* c) {
  GameScene* scene = c->scene;
  InterceptBattle* b = scene ? SceneInterceptBattle(scene) : nullptr;
  if (!b || b->state != kInterceptFighting || (GetDefenceArea().retryWord && GetDefenceArea().retryWord(b) != 0))
    return false;
  c->gameFlags[9608] = b->stageId;
  c->gameFlags[9609] = 0;
  InterceptResetRunState(b);
  SetInterceptState(b, kInterceptDefeated);
  if (GetDefenceArea().interceptLeave) GetDefenceArea().interceptLeave(scene);
  return true;
}

}  // namespace

// ---- The side mode ------------------------------------------------------------------------------

DefenceView InterceptSide::View(const GameScene* scene) const { return InterceptViewOf(SceneInterceptBattle(scene)); }

bool InterceptSide::InPhase(const GameScene* scene, int32_t phase, bool afterEnd) const {
  return IsInterceptPhase(scene, phase, afterEnd);
}

bool InterceptSide::HasActiveWave(const GameScene* scene) const {
  return InterceptHasActiveWave(SceneInterceptBattle(scene));
}

bool InterceptSide::Lost(GameScene* scene) {
  InterceptBattle* b = SceneInterceptBattle(scene);
  return b && IsInterceptLost(b);
}

SceneObject* InterceptSide::WaveObject(const GameScene* scene) const {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b ? FindCurrentWaveObj(b) : nullptr;
}

int32_t InterceptSide::DropMask(GameScene* scene) const { return InterceptDropMask(scene); }
bool InterceptSide::CriticalChance(GameScene*, float*) const { return false; }

namespace {

// The support calls' factors reach the hits only while the battle is active.
template <typename F>
bool ActiveFactor(const GameScene* scene, F&& query) {
  InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b || !IsInterceptActive(b, true)) return false;
  InterceptLock hold(b);
  return query(b);
}

}  // namespace

bool InterceptSide::DealtFactor(const GameScene* scene, float* factor) const {
  return ActiveFactor(scene, [factor](InterceptBattle* b) { return GetSupportAttackFactor(b, factor); });
}
bool InterceptSide::TakenFactor(const GameScene* scene, float* factor) const {
  return ActiveFactor(scene, [factor](InterceptBattle* b) { return GetSupportDamageFactor(b, factor); });
}
bool InterceptSide::MonsterFactors(const GameScene* scene, float* attack, float* divisor) const {
  return ActiveFactor(scene, [=](InterceptBattle* b) { return GetSupportKind9Factors(b, attack, divisor); });
}

int32_t InterceptSide::CountBaseAlerts(const GameScene* scene) const {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b ? ::CountBaseAlerts(b) : 0;
}
const BaseAlert* InterceptSide::GetBaseAlerts(const GameScene* scene) const {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return b ? ::GetBaseAlerts(b) : nullptr;
}

void InterceptSide::HitEvent(GameScene* scene, int32_t what, SceneObject* object, float amount) {
  InterceptOnHit(scene, what, object ? ChrOf(object) : nullptr, amount);
}

void InterceptSide::HpChanged(GameScene* scene, SceneObject* character, float amount, float shownHp, float shownMax,
                              const SceneObject* leader) {
  InterceptOnHpChange(scene, ChrOf(character), amount, shownHp, shownMax, ChrOf(leader));
}

void InterceptSide::Stunned(GameScene* scene, SceneObject* character) { InterceptOnStun(scene, ChrOf(character)); }

void InterceptSide::GongStuns(GameScene* scene, int32_t count) {
  InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b) return;
  InterceptLock hold(b);
  AdjustMomentum(b, 6, static_cast<float>(count), nullptr);
}

void InterceptSide::CrystalDown(GameScene* scene) {
  InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b) return;
  InterceptLock hold(b);
  ShowCrystalTimeBonus(b);
}

void InterceptSide::Notify(GameScene* scene, int32_t code) {
  InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b) return;
  InterceptLock hold(b);
  InterceptNotify(b, code, 0, 0);
}


void InterceptSide::ObjectEvent(GameScene* scene, int32_t event, SceneObject* object) {
  InterceptOnObjectEvent(scene, event, object ? ChrOf(object) : nullptr);
}

void InterceptSide::ForgetCharacter(const GameScene* scene, const SceneObject* character) {
  InterceptForgetCharacter(scene, character);
}

bool InterceptSide::LikeBossBattle(const GameScene* scene) const {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  const int32_t ws = InterceptCurrentWaveState(b);
  return b && (ws == 9 || (IsInterceptActive(b, true) && ws != 4));
}

bool InterceptSide::SystemValue(const GameScene* scene, int32_t code) const {
  const InterceptBattle* battle = SceneInterceptBattle(scene);
  bool on = battle && battle->state < 2;
  if (code == 42 && battle && !on) on = IsInterceptActive(battle, true);
  return on;
}

bool InterceptSide::GameOverWantsHelp(const GameScene* scene) const {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return RunsInPhase1(b) && HasDefenceText(b);
}

void InterceptSide::GameOverLost(GameContext* context) { BattleLost(context); }

bool InterceptSide::GameOverGoesOn(const GameScene* scene) const {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  return RunsInPhase1(b) && !HasDefenceText(b);
}

bool InterceptSide::GameOverRetry(GameContext* context) { return BattleRetry(context); }

int32_t InterceptSide::MusicStates(const GameScene* scene) const {
  const InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b) return 0;
  int32_t bits = 0;
  if (IsInterceptActive(b, true) && InterceptCurrentWaveState(b) != 9) bits |= kBattleMusicFighting;
  const int32_t s = b->state;
  const bool running = (s >= 2 && s <= 4) || ((s == 5 || s == 7 || s == 8) && b->waveNumber >= 0);
  if (running && b->surpriseAttack) bits |= kBattleMusicSurprise;
  if (running && !b->surpriseAttack && b->afterSurprise) bits |= kBattleMusicAfterSurprise;
  return bits;
}
