#include "defence/intercept_battle.h"

#include <cstdio>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/target_search.h"
#include "defence/defence_area.h"
#include "defence/intercept_params.h"
#include "defence/intercept_scene.h"
#include "defence/intercept_waves.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_object.h"
#include "libmisc/maths.h"

namespace {

// False when there is no character; what the character has none of reads as zero.
bool ReadChar(SceneObject* character, InterceptCharView* out) {
  *out = InterceptCharView{};
  if (!character) return false;
  float maxLife = 0.0f;
  character->HpValues(&out->life, &out->reserveLife, &maxLife);
  out->kindValue = character->Kind();
  out->flags = character->ChrFlags();
  character->HoldValues(&out->holdValue, out->hold, out->hold2);
  out->stateQuery = character->StateWordNotTwo() ? 1 : 0;
  return true;
}

SceneObject* Guarded(const InterceptBattle* battle, int32_t i) { return battle->objects[kInterceptGuardedFirst + i]; }

// The mean ratio a / (a + b) over the existing guarded objects, x 1000 rounded half away from 0.
int32_t DominationRate(const InterceptBattle* battle, bool second) {
  float sum = 0.0f;
  int32_t n = 0;
  for (int32_t i = 0; i < kInterceptGuarded; ++i) {
    InterceptCharView view;
    if (!ReadChar(Guarded(battle, i), &view)) continue;
    const float* pair = second ? view.hold2 : view.hold;
    const float total = pair[0] + pair[1];
    sum += total <= 0.00001f ? 1.0f : pair[0] / total;
    ++n;
  }
  if (n == 0) return 0;
  const float rate = sum / static_cast<float>(n) * 1000.0f;
  return RoundAddHalfTrunc(rate);
}

}  // namespace

const WaveRecord* WaveAt(const CInterceptWave* wave, int32_t n) {
  return wave->waves && n >= 0 && n < wave->waveCount ? &wave->waves[n] : nullptr;
}

const WaveGroupRow* WaveGroupAt(const CInterceptWave* wave, int32_t n, int32_t row) {
  const WaveRecord* w = WaveAt(wave, n);
  return w && w->groups && row >= 0 && row < w->groupCount ? &w->groups[row] : nullptr;
}

const EnemyDefine* WaveDefineAt(const CInterceptWave* wave, int32_t index) {
  return wave->defines && index >= 0 && index < wave->defineCount ? &wave->defines[index] : nullptr;
}

const char* WaveText(const CInterceptWave* wave, int32_t offset) {
  return wave->strings && offset > 0 ? wave->strings + offset : "";
}

int32_t GetWaveKind(const CInterceptWave* wave, int32_t n) {
  const WaveRecord* w = WaveAt(wave, n);
  return w ? w->kind : 0;
}

int32_t GetWaveDuration(const CInterceptWave* wave, int32_t n) {
  const WaveRecord* w = WaveAt(wave, n);
  if (!w) return 0;
  if (w->length > 0) return w->length;
  const WaveGroupRow* last = WaveGroupAt(wave, n, w->groupCount - 1);
  if (!last) return 0;
  if (w->kind == 4) return last->time + 300;
  const EnemyDefine* d = WaveDefineAt(wave, last->define);
  return last->time + (d && d->duration > 0 ? d->duration : 900);
}

InterceptBattle* SceneInterceptBattle(const GameScene* scene) {
  return scene ? static_cast<InterceptBattle*>(scene->interceptBattle) : nullptr;
}

void SetInterceptState(InterceptBattle* battle, int32_t state) { battle->state = state; }

void InterceptPopupSlotsClear(InterceptBattle* battle) { std::memset(battle->popups, 0, sizeof battle->popups); }

void InterceptObjectsClear(InterceptBattle* battle) {
  std::memset(battle->objects, 0, sizeof battle->objects);
  std::memset(battle->savedLife, 0, sizeof battle->savedLife);
  std::memset(battle->savedLife8, 0, sizeof battle->savedLife8);
  std::memset(battle->secondObjects, 0, sizeof battle->secondObjects);
  InterceptBattle& b = *battle;
  b.runExtension = 0.0f;
  b.earlyEnd = 0;
  b.waveNumber = -1;
  b.waveCursor = 0;
  b.battleClock = 0.0f;
  b.waveClockSpeed = 1.0f;
  b.waveStartClock = 999999.0f;
  b.momentum = b.momentumShown = b.tide = b.tideShown = 500.0f;
  b.tidePending = b.tideTimer = 0.0f;
  b.strongNoticeTimer = 150.0f;
  b.enemyHpTotal = b.enemyHpLeft = b.enemyHpShown = 0.0f;
  b.notifyFlash = b.enemyGaugeFlash = 0.0f;
  std::memset(b.baseAlerts, 0, sizeof b.baseAlerts);
  b.baseAlertCooldown = 0.0f;
  b.momentumNoticeCooldown = b.tideNoticeCooldown = b.spareNoticeCooldown = b.stunNoticeCooldown = 0.0f;
  b.navigatorBusy = 0.0f;
  b.battleKills = b.battleMissed = 0;
  b.damageTaken[0] = 0.0f;
  b.leaderHitBattle = 0;
  b.bonus = InterceptBonusMarks{};
  std::memset(b.waveTimeBonus, 0, sizeof b.waveTimeBonus);
  std::memset(b.supportPoints, 0, sizeof b.supportPoints);
  for (SupportCall& call : b.supportCalls) call = SupportCall{-1, -1, 0, 0, 0, 0.0f, 0.0f, 0.0f, {}};
  b.supportBanner = -1;
  b.supportBannerTime = 0.0f;
  InterceptResetRunState(battle);
}

void InterceptResetRunState(InterceptBattle* battle) {
  InterceptBattle& b = *battle;
  b.waveClock = 0.0f;
  b.waveElapsed = 0.0f;
  for (float& t : b.killTimes) t = -1.0f;
  b.killTimeIndex = 0;
  b.waveKills = b.waveMissed = 0;
  b.damageTaken[1] = 0.0f;
  b.leaderHitWave = 0;
  b.leaderSeen = 0;
  InterceptBonusMarks& m = b.bonus;
  m.flashMoveDone = m.flashGuardDone = m.extraSkillDone = 0;
  m.flashMoveAwarded = m.flashGuardAwarded = m.extraSkillAwarded = m.allKillAwarded = m.noDamageAwarded = 0;
  b.hud.waveDominationAwarded = 0;
  for (int32_t i = 0; i < kInterceptGuarded; ++i)
    if (SceneObject* guarded = Guarded(battle, i)) guarded->ClearHoldCounters();
}

void InterceptForgetObject(InterceptBattle* battle, const SceneObject* character) {
  if (!battle || !character) return;
  // Every slot: the generator, guarded and boss slots are read after the character is gone.
  for (SceneObject*& slot : battle->objects)
    if (slot == character) slot = nullptr;
  for (SceneObject*& slot : battle->secondObjects)
    if (slot == character) slot = nullptr;
}

void InterceptForgetCharacter(const GameScene* scene, const SceneObject* character) {
  InterceptForgetObject(SceneInterceptBattle(scene), character);
}

const StageEntry* InterceptStageEntry(const InterceptBattle* battle) {
  return FindStageEntry(&battle->stageTable, battle->stageId);
}

int32_t InterceptStageKind(const InterceptBattle* battle) {
  const StageEntry* entry = InterceptStageEntry(battle);
  return entry ? entry->kind : 0;
}

bool IsInterceptActive(const InterceptBattle* battle, bool requireWave) {
  if (!battle) return false;
  switch (battle->state) {
    case kInterceptStarted:
    case kInterceptResumed:
    case kInterceptFighting:
      return true;
    case kInterceptDropped:
    case kInterceptResult:
    case kInterceptLeft:
      return !(requireWave && battle->waveNumber < 0);
    default:
      return false;
  }
}

namespace {

// An active battle fights on a stage of the given kind; the current wave's kind on it.
bool FightingOnKind(const InterceptBattle* battle, int32_t kind) {
  return kind != 9 && kind != 4 && battle->eventsEnabled == 0;
}
int32_t WaveKindOnKind(const InterceptBattle* battle, int32_t kind) {
  return kind == 5 ? 3 : GetWaveKind(&battle->waveScript, battle->waveNumber);
}

}  // namespace

bool IsInterceptFighting(const InterceptBattle* battle) {
  return IsInterceptActive(battle, true) && FightingOnKind(battle, InterceptStageKind(battle));
}

DefenceView InterceptViewOf(const InterceptBattle* battle) {
  DefenceView v;
  if (!battle) return v;
  const int32_t kind = InterceptStageKind(battle);
  v.exists = true;
  v.state = battle->state;
  v.active = IsInterceptActive(battle, false);
  v.activeInWave = IsInterceptActive(battle, true);
  v.fighting = v.activeInWave && FightingOnKind(battle, kind);
  v.stageKind = kind;
  v.waveNumber = battle->waveNumber;
  v.waveState = InterceptCurrentWaveState(battle);
  v.waveKind = WaveKindOnKind(battle, kind);
  v.effectFile = battle->effectFile;
  v.crystalDamage = battle->crystalDamage;
  return v;
}

float InterceptEffectiveLife(const InterceptCharView& view) {
  const float life = view.life + view.reserveLife;
  return view.kindValue == 1 && life > 9999.0f ? 9999.0f : life;
}

bool IsInterceptLost(InterceptBattle* battle) {
  const int32_t kind = InterceptStageKind(battle);
  InterceptCharView view;
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
      if (!IsInterceptActive(battle, true) || !ReadChar(battle->objects[0], &view)) return false;
      return InterceptEffectiveLife(view) < 1.0f;
    case 6:
      for (int32_t i = 0; i < kInterceptGuarded; ++i)
        if (ReadChar(Guarded(battle, i), &view) && (view.flags & 0x100000u) && view.holdValue < 0.5f) return true;
      return false;
    case 8: {
      // The wave count comes from the script; only the base slots can hold what is defended.
      int32_t n = battle->waveScript.waveCount;
      if (n > kInterceptBases) n = kInterceptBases;
      for (int32_t i = 0; i < n; ++i)
        if (ReadChar(battle->objects[i], &view) && view.life >= 1.0f) return false;
      return true;
    }
    case 7: {
      const float limit = static_cast<float>(GetWaveDuration(&battle->waveScript, 0)) + battle->runExtension;
      if (!(battle->waveClock > limit)) return false;
      MarkAllCharactersForKind7(battle);
      return true;
    }
    default:
      return false;
  }
}

bool IsBossStage(const InterceptBattle* battle) { return InterceptStageKind(battle) == 5; }

bool IsStageBossDown(const InterceptBattle* battle) {
  if (InterceptStageKind(battle) != 5) return false;
  InterceptCharView view;
  return ReadChar(battle->objects[kInterceptBossSlot], &view) && view.stateQuery && view.life < 1.0f;
}

bool IsStageKind(const InterceptBattle* battle, int32_t kind) { return InterceptStageKind(battle) == kind; }

bool IsWaveGoalMet(const InterceptBattle* battle) {
  const StageEntry* entry = InterceptStageEntry(battle);
  if (!entry || entry->kind != 7) return true;
  return SumFallenCrystalValue() >= entry->crystalTarget;
}

int32_t GetCurrentWaveKind(const InterceptBattle* battle) { return WaveKindOnKind(battle, InterceptStageKind(battle)); }

int32_t GetInterceptWaveKind(const InterceptBattle* battle) { return battle ? GetCurrentWaveKind(battle) : 0; }

SceneObject* FindCurrentWaveObj(const InterceptBattle* battle) {
  switch (GetCurrentWaveKind(battle)) {
    case 1:
    case 6: {
      char name[32];
      std::snprintf(name, sizeof name, "Wv_%03d_000", battle->waveNumber);
      return FindLiveMonster(name);
    }
    case 2:
      return battle->game ? battle->game->registeredBoss : nullptr;
    case 3:
      return battle->objects[kInterceptBossSlot];
    default:
      return nullptr;
  }
}

int32_t GetWaveTotal(const InterceptBattle* battle) {
  return InterceptStageKind(battle) == 5 ? battle->waveScript.waveTotal : battle->waveScript.waveCount;
}

bool IsLastWave(const InterceptBattle* battle) { return GetWaveTotal(battle) == battle->waveNumber + 1; }

bool IsWavesExhausted(const InterceptBattle* battle, int32_t n) {
  if (battle->earlyEnd) {
    if (InterceptStageKind(battle) == 7 && SumFallenCrystalValue() > 0 && SumStandingCrystalValue() <= 0) return true;
    if (IsStageBossDown(battle)) return true;
  }
  return n >= GetWaveTotal(battle);
}

int32_t GetDominationRate(const InterceptBattle* battle) { return DominationRate(battle, false); }
int32_t GetDominationRate2(const InterceptBattle* battle) { return DominationRate(battle, true); }

bool InterceptHasActiveWave(const InterceptBattle* battle) {
  if (!battle) return false;
  for (int32_t state : battle->waveSlotStates)
    if (state == 2) return true;
  return false;
}

void InterceptMarkBaseHit(InterceptBattle* battle) {
  if (battle) battle->baseHitMarker = 1;
}

int CompareIntDescending(const void* a, const void* b) {
  int32_t va, vb;
  std::memcpy(&va, a, sizeof va);
  std::memcpy(&vb, b, sizeof vb);
  return va > vb ? -1 : va < vb ? 1 : 0;
}
