#include "defence/intercept_score.h"

#include <algorithm>
#include <cmath>

#include "defence/intercept_battle.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_params.h"
#include "fieldobj/defence_objects.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"

namespace {

constexpr int32_t kChunkRecords = 64;
constexpr int32_t kWaveBonusEvent = 5;
constexpr int32_t kStageBonusEvent = 6;
constexpr int32_t kPenaltyEvent = 7;

ScoreEventChunk* NewChunk(int32_t capacity, ScoreEventChunk* prev) {
  const size_t bytes = sizeof(ScoreEventChunk) + sizeof(ScoreEvent) * static_cast<size_t>(capacity);
  auto* chunk = static_cast<ScoreEventChunk*>(MemAlloc(bytes));
  if (!chunk) return nullptr;
  chunk->records = reinterpret_cast<ScoreEvent*>(chunk + 1);
  chunk->used = 0;
  chunk->capacity = capacity;
  chunk->prev = prev;
  chunk->next = nullptr;
  return chunk;
}

bool PartyDown(const InterceptBattle* battle) { return GameOverState(battle) == 2; }

// The shared pattern: no event without a result or while awarded; else the event, once.
int32_t Award(InterceptBattle* battle, uint8_t* awarded, int32_t points, bool result, int32_t kind, int32_t detail) {
  if (!result) return 0;
  if (!*awarded) {
    AddInterceptEvent(&battle->events, points, kind, detail);
    *awarded = 1;
  }
  return points;
}

bool WaveBonus(InterceptBattle* battle, uint8_t* awarded, bool condition, int32_t valueKind) {
  if (!condition) return false;
  Award(battle, awarded, GetInterceptValue(battle, valueKind), true, kWaveBonusEvent, valueKind);
  return true;
}

// A stage bonus: nothing while the party is down; a zero test turns 0 points into no result.
int32_t StageBonus(InterceptBattle* battle, uint8_t* awarded, int32_t points, bool zeroTest) {
  if (PartyDown(battle)) return 0;
  return Award(battle, awarded, points, !(zeroTest && points == 0), kStageBonusEvent, 0);
}

// The wave total as the base slots hold it: past ten the slots hold decoys, not bases.
int32_t BaseCount(const InterceptBattle* battle) { return std::clamp(GetWaveTotal(battle), 0, kInterceptBases); }

// A stage bonus worth its value kind, with no zero test.
int32_t ValueBonus(InterceptBattle* battle, uint8_t* awarded, int32_t valueKind) {
  return StageBonus(battle, awarded, GetInterceptValue(battle, valueKind), false);
}

}  // namespace

void InterceptEventsInit(InterceptEventList* events) {
  *events = InterceptEventList{};
  events->chunkCapacity = kChunkRecords;
  events->first = events->last = NewChunk(kChunkRecords, nullptr);
}

void InterceptEventsFree(InterceptEventList* events) {
  for (ScoreEventChunk* chunk = events->last; chunk;) {
    ScoreEventChunk* prev = chunk->prev;
    MemFree(chunk);
    chunk = prev;
  }
  *events = InterceptEventList{};
}

void AddInterceptEvent(InterceptEventList* events, int32_t points, int32_t kind, int32_t detail) {
  if (events->chunkCapacity <= 0) events->chunkCapacity = kChunkRecords;
  ScoreEventChunk* last = events->last;
  if (!last || last->used >= last->capacity) {
    ScoreEventChunk* chunk = NewChunk(events->chunkCapacity, last);
    if (!chunk) {
      ErrorLog("InterceptEvent: no memory for a record (%d points)\n", points);
      return;
    }
    if (last) last->next = chunk;
    else events->first = chunk;
    events->last = last = chunk;
  }
  last->records[last->used++] = ScoreEvent{points, kind, detail};
  ++events->count;
  events->total += points;
}

void AdvanceScoreDisplay(InterceptBattle* battle, float step) {
  InterceptEventList& e = battle->events;
  if (PartyDown(battle)) {
    e.shown = 0.0f;
    e.total = 0;
    return;
  }
  if (!(step > 0.0f)) return;
  const float t = std::min(step * 0.1f, 1.0f);
  const float w = std::clamp(std::sin(t * 1.5707964f), 0.0f, 1.0f);
  const float total = static_cast<float>(e.total);
  e.shown += (total - e.shown) * w;
  if (std::fabs(total - e.shown) < 1.0f) e.shown = total;
}

bool CheckBonusFlashMove(InterceptBattle* battle) {
  InterceptBonusMarks& m = battle->bonus;
  return WaveBonus(battle, &m.flashMoveAwarded, m.flashMoveDone != 0, 6);
}

bool CheckBonusFlashGuard(InterceptBattle* battle) {
  InterceptBonusMarks& m = battle->bonus;
  return WaveBonus(battle, &m.flashGuardAwarded, m.flashGuardDone != 0, 7);
}

bool CheckBonusExtraSkill(InterceptBattle* battle) {
  InterceptBonusMarks& m = battle->bonus;
  return WaveBonus(battle, &m.extraSkillAwarded, m.extraSkillDone != 0, 8);
}

bool CheckBonusAllKill(InterceptBattle* battle) {
  return WaveBonus(battle, &battle->bonus.allKillAwarded, battle->waveMissed == 0, 9);
}

bool CheckBonusNoDamage(InterceptBattle* battle) {
  return WaveBonus(battle, &battle->bonus.noDamageAwarded, battle->damageTaken[1] < 1.0f, 10);
}

int32_t CheckBonusTimeSpeed(InterceptBattle* battle) {
  int32_t points = 0;
  if (InterceptStageKind(battle) != 5) {
    float s = 0.0f;
    for (int32_t i = 0; i < GetWaveTotal(battle); ++i)
      s += static_cast<float>(GetWaveDuration(&battle->waveScript, i) + 240);
    // Without waves there is no time to beat.
    if (s > 0.0f) {
      const float k = std::min(2.0f * (1.5f - battle->battleClock / s), 1.0f);
      if (k > 0.0f) points = RoundAway(static_cast<float>(GetInterceptValue(battle, 14)) * k);
    }
  }
  return StageBonus(battle, &battle->bonus.timeSpeedAwarded, points, true);
}

int32_t CheckBonusSaveBase(InterceptBattle* battle) {
  int32_t level = 0;
  for (int32_t w = 0; w < BaseCount(battle); ++w) {
    CCharMgr* base = BattleChr(battle->objects[w]);
    if (!base || Dormant(base) || !Standing(base)) continue;
    const auto* structure = dynamic_cast<CItcObj_Base*>(base);
    level = 3 - std::clamp(structure ? structure->m_stage : 0, 0, 2);
  }
  return StageBonus(battle, &battle->bonus.saveBaseAwarded, level * GetInterceptValue(battle, 15), true);
}

int32_t CheckBonusSaveTrap(InterceptBattle* battle) {
  int32_t n = 0;
  for (int32_t i = kInterceptDecoyFirst; i < kInterceptDecoyEnd; ++i) n += Standing(BattleChr(battle->objects[i]));
  return StageBonus(battle, &battle->bonus.saveTrapAwarded, n * GetInterceptValue(battle, 16), true);
}

int32_t CheckBonusKillRate(InterceptBattle* battle) {
  const int32_t all = battle->battleKills + battle->battleMissed;
  const float r = all < 1 ? 0.0f : static_cast<float>(battle->battleKills) / static_cast<float>(all);
  const float k = std::max(2.0f * r - 1.0f, 0.0f);
  const int32_t points = k > 0.0f ? RoundAway(static_cast<float>(GetInterceptValue(battle, 17)) * k) : 0;
  return StageBonus(battle, &battle->bonus.killRateAwarded, points, true);
}

int32_t CheckBonusDamageRate(InterceptBattle* battle) {
  int32_t n = 0;
  float sumMax = 0.0f;
  for (int32_t p = 0; p < 4; ++p) {
    CCharMgr* member = BattlePartyMember(battle, p);
    if (!member) continue;
    ++n;
    sumMax += MaximumLife(member);
  }
  int32_t points = 0;
  if (n > 0 && sumMax > 0.0f) {
    const float a = std::clamp(1.0f - static_cast<float>(n) * battle->damageTaken[0] / sumMax, 0.0f, 1.0f);
    if (a > 0.0f) points = RoundAway(static_cast<float>(GetInterceptValue(battle, 18)) * a);
  }
  return StageBonus(battle, &battle->bonus.damageRateAwarded, points, true);
}

int32_t CheckBonusLeftWave(InterceptBattle* battle) {
  const int32_t points = (GetWaveTotal(battle) - battle->waveNumber) * GetInterceptValue(battle, 19);
  return StageBonus(battle, &battle->bonus.leftWaveAwarded, points, false);
}

int32_t CheckBonusGenerator(InterceptBattle* battle) {
  int32_t n = 0;
  for (int32_t g = 0; g < kInterceptGenerators; ++g) {
    CCharMgr* gen = BattleChr(battle->objects[kInterceptGeneratorFirst + g]);
    n += gen && !Standing(gen) ? 1 : 0;
  }
  return StageBonus(battle, &battle->bonus.generatorAwarded, n * GetInterceptValue(battle, 21), false);
}

int32_t CheckBonusPerfect(InterceptBattle* battle) {
  bool standing = false;
  for (int32_t g = 0; g < kInterceptGenerators; ++g)
    standing = standing || Standing(BattleChr(battle->objects[kInterceptGeneratorFirst + g]));
  return StageBonus(battle, &battle->bonus.perfectAwarded, standing ? 0 : GetInterceptValue(battle, 22), true);
}

int32_t CheckBonusDomination(InterceptBattle* battle) { return ValueBonus(battle, &battle->bonus.dominationAwarded, 23); }
int32_t CheckBonusPowerfulDefeat(InterceptBattle* battle) {
  return ValueBonus(battle, &battle->bonus.powerfulAwarded, 24);
}
int32_t CheckBonusTime30(InterceptBattle* battle) { return ValueBonus(battle, &battle->bonus.time30Awarded, 26); }
int32_t CheckBonusTime60(InterceptBattle* battle) { return ValueBonus(battle, &battle->bonus.time60Awarded, 27); }
int32_t CheckBonusTime120(InterceptBattle* battle) { return ValueBonus(battle, &battle->bonus.time120Awarded, 28); }
int32_t CheckBonusTime180(InterceptBattle* battle) { return ValueBonus(battle, &battle->bonus.time180Awarded, 29); }

int32_t CheckBossEscapePenalty(InterceptBattle* battle) {
  CCharMgr* boss = BattleChr(battle->objects[kInterceptBossSlot]);
  if (boss && boss->StateWordNotTwo() && EffectiveLife(boss) < 1.0f) return 0;
  const int32_t p = GetInterceptValue(battle, 30);
  if (!battle->bonus.bossEscapeAwarded) {
    const int64_t total = PartyDown(battle) ? 0 : std::max(battle->events.total, 0);
    AddInterceptEvent(&battle->events, static_cast<int32_t>(p * total / -100), kPenaltyEvent, 0);
    battle->bonus.bossEscapeAwarded = 1;
  }
  return p;
}
