#include "defence/intercept_update.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chara/char_hit.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_gauges.h"
#include "defence/intercept_hooks.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_lifecycle.h"
#include "defence/intercept_navigator.h"
#include "defence/intercept_params.h"
#include "defence/intercept_score.h"
#include "defence/intercept_spawn.h"
#include "defence/intercept_steps.h"
#include "defence/intercept_support.h"
#include "defence/intercept_wave_file.h"
#include "defence/intercept_waves.h"
#include "effect/effect_api.h"
#include "field/async_load.h"
#include "game/bgm_player.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/object_refs.h"
#include "game/screen_fade.h"
#include "game/scene_hooks.h"
#include "game/script_run_sets.h"
#include "hal/crt_rand.h"
#include "render/kernel/atode.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "table/npc_param_table.h"

namespace {

constexpr float kFarAway = -999999.0f;
constexpr float kBossParkX = -100000.0f;
constexpr int32_t kWakeSound = 1399;
constexpr int32_t kIntervalSound = 1400;
constexpr int32_t kBossWarpSound = 2553;
constexpr int32_t kResultMusic = 82;
constexpr int32_t kSceneTallyBit = 0x10;
constexpr int32_t kBattleSounds = 0x20000000;
constexpr int32_t kSupporterSpeakerBase = 129;
constexpr int32_t kNoSupportFlag = 646;
constexpr int32_t kSupporterOneLines = 171;  // 171-176
constexpr int32_t kAnnounceKey = 83, kCallKey = 84;
constexpr int32_t kAtodeRemove = 10;
constexpr uint32_t kRunLeaving = 0x100004u;
constexpr uint32_t kRunActive = 0x400u;
constexpr int32_t kLeavingState = 13;


int64_t Whole(float v) {
  if (!(v > -9.0e18f && v < 9.0e18f)) return 0;
  return static_cast<int64_t>(v);
}

void RaiseBattleHint(InterceptBattle* b, int32_t kind) {
  b->hintKind = kind;
  b->hintTimePrev = b->hintTime = 0.0f;
  b->hintShown = 0;
}

// The scene's special-action pause and active-voice counter are not kept by the scene yet:
// both read as 0.
float SpecialActionPause(const InterceptBattle*) { return 0.0f; }
int32_t ActiveVoices(const InterceptBattle*) { return 0; }

// Screen effects of the balance rows 306 and 307: at the identity placement.
void PlayScreenEffect(InterceptBattle* b, BalanceRowId row) {
  const int32_t id = static_cast<int32_t>(GetBalanceValue(row, 0));
  if (id <= 0) return;
  const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  if (h.playEffect) {
    h.playEffect(b, id, origin, 1.0f, false);
    return;
  }
  if (!b->game) return;
  const Vec4 at{0.0f, 0.0f, 0.0f, 1.0f};
  const float* clock = b->scene ? &b->scene->frameStep : nullptr;
  EffectBridge::PlayEffect(b->game->effects, 0, b->effectFile, static_cast<uint32_t>(id), &at, nullptr, nullptr,
                           nullptr, nullptr, clock, nullptr, b->game->objects.get() && b->game->objects->leader ? 0 : 1,
                           1.0f, 0, 1.0f);
}

// What the step hands to other areas once the battle's lock is given back: character jobs report
// under that lock while the step runs, so no other area's lock is taken inside it. Main thread.
struct Deferred {
  std::vector<CCharMgr*> fall;
  char label[64] = {};
};
Deferred& Pending() {
  static Deferred pending;
  return pending;
}

void Fell(CCharMgr* c) { Pending().fall.push_back(c); }

void RunPending(InterceptBattle* b) {
  Deferred& d = Pending();
  for (size_t i = 0; i < d.fall.size(); ++i) {
    CCharMgr* c = d.fall[i];
    if (!Standing(c)) continue;
    const Vec4* at = c->GetPos();
    ApplyDamage(c, at, at, MaximumLife(c), 3, 1, nullptr);
  }
  d.fall.clear();
  if (d.label[0]) {
    char label[sizeof d.label];
    std::memcpy(label, d.label, sizeof label);
    d.label[0] = '\0';
    if (b->game) PostObjectEvent(b->game, label, nullptr);
  }
}

bool IsGenerator(const InterceptBattle* b, const CCharMgr* c) {
  for (int32_t g = 0; g < kInterceptGenerators; ++g)
    if (BattleChr(b->objects[kInterceptGeneratorFirst + g]) == c && c) return true;
  return false;
}

// A live, standing monster that is not a sub-collision object.
bool LiveMonster(CCharMgr* c) { return (c->m_kind & 4) && !c->IsSubPart() && Standing(c); }

// An expired enemy leaves the field; one already leaving and out of sight is removed.
void SendAway(InterceptBattle* b, CCharMgr* c, int32_t scoreFlag, bool waveEnemy) {
  if (c->m_aiState == kLeavingState && !InPlay(c)) {
    if (scoreFlag > 0) {
      ++b->waveMissed;
      ++b->battleMissed;
    }
    if (waveEnemy) b->enemyHpLeft -= MaximumLife(c);
    SetAtode(kAtodeRemove, c, 0);
    c->SetPos(kFarAway, 0.0f, 0.0f);
    c->m_flags = (c->m_flags & ~kRunActive) | kRunLeaving;
  }
  // No sight byte is kept for ordinary monsters: the leave test holds.
  c->m_aiState = kLeavingState;
}

// A decimal number of at most seven digits at p; p moves past it. False without a digit.
bool ReadDecimal(const char*& p, int32_t* out) {
  int32_t n = 0, digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 7; ++p, ++digits) n = n * 10 + (*p - '0');
  *out = n;
  return digits > 0;
}

// "Wv_" wave "_" group; false when the name does not parse.
bool ParseWaveName(const char* name, int32_t* wave, int32_t* group) {
  if (std::strncmp(name, "Wv_", 3) != 0) return false;
  const char* p = name + 3;
  if (!ReadDecimal(p, wave) || *p != '_') return false;
  ++p;
  return ReadDecimal(p, group);
}

// "Gen_" row "_" index "_" hex time.
bool ParseGeneratorName(const char* name, int32_t* row, int32_t* index, uint32_t* time) {
  if (std::strncmp(name, "Gen_", 4) != 0) return false;
  char* end = nullptr;
  const long r = std::strtol(name + 4, &end, 10);
  if (end == name + 4 || *end != '_') return false;
  const char* i0 = end + 1;
  const long i = std::strtol(i0, &end, 10);
  if (end == i0 || *end != '_') return false;
  const char* t0 = end + 1;
  const unsigned long t = std::strtoul(t0, &end, 16);
  if (end == t0 || r < 0 || r > 8 || i < 0 || i > 1000000) return false;
  *row = static_cast<int32_t>(r);
  *index = static_cast<int32_t>(i);
  *time = static_cast<uint32_t>(t);
  return true;
}

// Only enemies whose define has a life value can expire: without one there is no walk to make.
bool AnyDefineExpires(const CInterceptWave& script) {
  for (int32_t i = 0; i < script.defineCount; ++i)
    if (script.defines[i].duration > 0) return true;
  return false;
}

void ExpireWaveEnemies(InterceptBattle* b) {
  const CInterceptWave& script = b->waveScript;
  if (!AnyDefineExpires(script)) return;
  ForEachLiveChr([&](CCharMgr* c) {
    if (!LiveMonster(c)) return;
    int32_t wave = 0, group = 0;
    if (!ParseWaveName(c->m_name, &wave, &group) || wave != b->waveNumber) return;
    const WaveGroupRow* row = WaveGroupAt(&script, wave, group);
    const EnemyDefine* d = row ? WaveDefineAt(&script, row->define) : nullptr;
    if (!d || d->duration <= 0) return;
    if (b->battleClock > static_cast<float>(d->duration) + row->spawnTime) SendAway(b, c, d->score, true);
  });
}

void ExpireGeneratorEnemies(InterceptBattle* b) {
  const CInterceptWave& script = b->waveScript;
  ForEachLiveChr([&](CCharMgr* c) {
    if (!LiveMonster(c)) return;
    int32_t source = 0, index = 0;
    uint32_t time = 0;
    if (!ParseGeneratorName(c->m_name, &source, &index, &time)) return;
    if (index >= script.generatorCounts[source] || !script.generatorLists[source]) return;
    const GeneratorRow& row = script.generatorLists[source][index];
    if (row.life <= 0) return;
    if (b->battleClock > static_cast<float>(row.life) + static_cast<float>(time)) SendAway(b, c, row.score, false);
  });
}

void FellWaveEnemies() {
  ForEachLiveChr([](CCharMgr* c) {
    if (LiveMonster(c) && NameStarts(c, "Wv_")) Fell(c);
  });
}

// A wave cleared: the interval before the next one.
void AdvanceWave(InterceptBattle* b, float interval) {
  b->waveTimer = b->waveNumber < 0 ? 90.0f : interval;
  b->momentumNoticeCooldown = 150.0f;
  b->tideNoticeCooldown = 240.0f;
  ++b->waveNumber;
  b->waveCursor = 0;
}

// ---- The wave's group loop ----------------------------------------------------------------------

// Kind 6: whether the crystals still standing hold back the wave's clock.
void CrystalWaveClock(InterceptBattle* b, bool* cleared) {
  const StageEntry* entry = InterceptStageEntry(b);
  const int32_t target = entry ? entry->crystalTarget : 0;
  const WaveRecord* first = WaveAt(&b->waveScript, 0);
  int32_t q = first ? first->cell5 : 0;
  *cleared = true;
  if (!first || q == 0) {
    const bool intro = b->waveStartClock >= 0.0f && b->waveStartClock <= 110.0f && !IsWavesExhausted(b, b->waveNumber);
    if (intro) {
      b->waveClockSpeed = 0.0f;
      return;
    }
    q = 0;
  }
  if (q > target - SumStandingCrystalValue()) {
    b->waveClockSpeed = 0.0f;
    return;
  }
  if (b->waveClockSpeed == 0.0f) RaiseBattleHint(b, 2);
  b->waveClockSpeed = 1.0f;
}

// Returns the cleared-test flag.
bool GroupLoop(InterceptBattle* b, float step, float* oldClock) {
  const int32_t start = b->waveCursor;
  int32_t i = start;
  // Rows due on every visit of a wave without an alive limit would go round for good (a creation
  // the full loader refuses still counts as spawned): a tick makes at most this many passes.
  for (int32_t guard = 0; guard < 256; ++guard) {
    const int32_t k = GetCurrentWaveKind(b);
    const WaveRecord* w = WaveAt(&b->waveScript, b->waveNumber);
    const int32_t groups = w ? w->groupCount : 0;
    if (i >= groups) {
      if (k == 1 || k == 6) {
        b->waveCursor = i = 1;
      } else if (k == 7) {
        b->waveClock = 0.0f;
        *oldClock = 0.0f;
      } else if (k == 2 || k == 5 || k == 8) {
        b->waveCursor = i = 0;
      }
    }
    const float r = SpawnWaveGroup(b, b->waveNumber, i, b->waveClock, *oldClock, b->battleClock);
    if (r < 0.0f) {
      i = ++b->waveCursor;
      if (i != start) continue;
      return false;
    }
    switch (k) {
      case 1:
        if (b->waveCursor >= 1) {
          b->waveClockSpeed = 1.0f;
          return true;
        }
        return false;
      case 6: {
        bool cleared = false;
        CrystalWaveClock(b, &cleared);
        return cleared;
      }
      case 4: case 5: case 7:
        b->waveClockSpeed = 1.0f;
        return true;
      case 8:
        b->waveClockSpeed = 0.0f;
        return false;
      case 2:
        b->waveClockSpeed = 1.0f;
        return false;
      default:
        if (r < b->waveClock) {
          b->waveClock = r;
          b->waveClockSpeed = 1.0f;
          *oldClock = std::min(r, *oldClock);
          return false;
        }
        if (r < 999999.0f) {
          if (AnyWaveEnemyLeft() || r <= b->waveClock + b->waveClockSpeed * step * 10.0f)
            b->waveClockSpeed += (1.0f - b->waveClockSpeed) * 0.9f;
          else
            b->waveClockSpeed += step * 0.1f;
          return false;
        }
        b->waveClockSpeed = 1.0f;
        return true;
    }
  }
  return false;
}

// ---- Support rotation ---------------------------------------------------------------------------

int32_t DeckNext(const InterceptBattle* b, int32_t p) {
  const int32_t n = std::clamp(b->supportDeckCount, 0, 63);
  return n > 0 ? (p + 1) % n : 0;
}

int32_t DeckAt(const InterceptBattle* b, int32_t p) {
  const int32_t n = std::clamp(b->supportDeckCount, 0, 63);
  return p >= 0 && p < std::max(n, 1) ? b->supportDeck[p] : b->supportDeck[0];
}

void SpeakSupporter(InterceptBattle* b, int32_t s, int32_t variant, int32_t key, int32_t length) {
  const bool kept = RestoreSupporterLineFlag(b, s, variant);
  const auto play = GetDefenceArea().playSceneVoice;
  if (play && b->game && key >= 0) {
    const int32_t line = play(b->game, kSupporterSpeakerBase + s, key, 0, key, length, 0);
    ConsumeVoiceLineFlag(b, line);
  }
  if (s == kSupporterOne)
    for (int32_t f = kSupporterOneLines; f < kSupporterOneLines + 6; ++f) SetBattleFlag(b, f, 0);
  if (!kept) SetBattleFlag(b, kVoiceFlagFirst + s, 0);
}

void AnnounceComing(InterceptBattle* b, float beforeA, float beforeB) {
  const bool aLarger = b->supportTimerA >= b->supportTimerB;
  float t = aLarger ? b->supportTimerA : b->supportTimerB;
  float t0 = aLarger ? beforeA : beforeB;
  const int32_t n = std::clamp(b->supportDeckCount, 0, 63);
  int32_t p = b->supportAnnouncePos;
  for (int32_t visited = 0; visited < n - 1 && t <= 150.0f; ++visited) {
    const int32_t s = DeckAt(b, p);
    float add = 135.0f;
    if (SupporterJoined(b, s)) {
      if (t0 >= 150.0f && t < 150.0f) SpeakSupporter(b, s, s == kSupporterOne ? b->variant : 0, kAnnounceKey, 90);
      add = 450.0f;
    }
    t += add;
    t0 += add;
    p = DeckNext(b, p);
  }
}

void PlayCutIn(InterceptBattle* b, int32_t s) {
  const int32_t id = GetSupportCutInEffect(s);
  if (id <= 0) return;
  float x = 0.0f, y = 0.0f;
  HudAnchor(-864.0f, 210.0f, 1, 0, &x, &y);
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  if (h.playScreenEffect) b->supportEffect = h.playScreenEffect(b, id, x, y - 1080.0f);
}

void CallSupporter(InterceptBattle* b, int32_t kind) {
  const int32_t s = DeckAt(b, b->supportDeckPos);
  const bool called = SupporterJoined(b, s);
  if (called) {
    if (kind != 9) b->momentum = std::clamp(b->momentum + 50.0f, 0.0f, 1000.0f);
    const int32_t d = SupporterLevel(b->game, s);
    if (s >= 0 && s < kSupporters) {
      const double gain = static_cast<double>(hal::CrtRand() % 200 + 850) * (d * 0.13333334 + 1.0) *
                          static_cast<double>(SupporterPointFactor(b, s));
      b->supportPoints[s] += static_cast<int32_t>(std::clamp(std::round(gain), -1.0e9, 1.0e9));
    }
    b->supportVariant = b->variant;
    int32_t v = 0;
    if (s == kSupporterOne) v = std::clamp(b->variant, 0, 2);
    else if (s == 6) v = kind == 8 ? 0 : 1;
    const NpcParamRow* row = b->game ? FindNpcParam(b->game->npcParams.get(), s) : nullptr;
    int32_t k = -1, x = 0, y = 0;
    if (row) {
      const int32_t j = NpcParamEntry(v, std::clamp(d, 0, 3));
      k = row->groupWords[v];
      x = row->numbers[j][0];
      y = row->numbers[j][1];
    }
    ActivateSupportCall(b, s, k, x, y);
    SpeakSupporter(b, s, v, kCallKey, 360);
    PlayCutIn(b, s);
    if (s == kSupporterOne) {
      b->variant = (b->buildCount & 1) == 0 ? 1 : (hal::CrtRand() & 1) ? 2 : 0;
      ++b->buildCount;
    }
    b->supportTimerB = 300.0f;
    b->supportTimerA = 450.0f;
  } else {
    b->supportTimerB = 90.0f;
    b->supportTimerA = 135.0f;
  }
  b->supportDeckPos = DeckNext(b, b->supportDeckPos);
  if (b->supportAnnounceTimer <= 0.0f && called) {
    b->supportAnnounceTimer = 30.0f;
  } else {
    b->supportAnnouncePos = DeckNext(b, b->supportAnnouncePos);
    if (called) b->supportAnnounceTimer = 30.0f;
  }
}

void SupportRotation(InterceptBattle* b, int32_t kind, float step, float clockAdvance, float elapsedAdvance) {
  const float beforeA = b->supportTimerA, beforeB = b->supportTimerB;
  if (ActiveVoices(b) <= 0) {
    b->supportTimerA -= clockAdvance + step * 0.5f;
    b->supportTimerB -= elapsedAdvance;
  }
  if (b->supportAnnounceTimer > 0.0f) {
    b->supportAnnounceTimer -= elapsedAdvance;
    if (b->supportAnnounceTimer <= 0.0f) {
      b->supportAnnounceTimer = 0.0f;
      b->supportAnnouncePos = DeckNext(b, b->supportAnnouncePos);
    }
  }
  AnnounceComing(b, beforeA, beforeB);
  if (b->supportTimerA < 0.0f && b->supportTimerB < 0.0f) CallSupporter(b, kind);
}

// ---- The interval -------------------------------------------------------------------------------

struct Thresholds {
  float u, s, r;
};

Thresholds ThresholdsOf(int32_t kind) {
  if (kind == 5) return {588.0f, 170.0f, 92.0f};
  if (kind == 6 || kind == 7) return {588.0f, 370.0f, 310.0f};
  return {368.0f, 170.0f, 92.0f};
}

void SupporterNotice(InterceptBattle* b) {
  struct Entry {
    int32_t points, id, spare;
  } list[kSupporters] = {};
  int32_t n = 0;
  for (int32_t id = 0; id < kSupporters; ++id) {
    if (!SupporterJoined(b, id) || id == kSupporterOne || (id >= 13 && id <= 18)) continue;
    list[n++] = Entry{b->supportPoints[id], id, 0};
  }
  std::stable_sort(list, list + kSupporters, [](const Entry& x, const Entry& y) { return x.points > y.points; });
  InterceptNotify(b, 6, list[0].id, 0);
}

void SuspendForLabel(InterceptBattle* b, const char* label, WaveRecord* record, float r) {
  std::snprintf(Pending().label, sizeof Pending().label, "%s", label);
  record->endCall = 0;
  b->waveTimer = r;
  for (int32_t i = 0; i < kInterceptDefended; ++i) {
    CCharMgr* c = BattleChr(b->objects[i]);
    b->savedLife[i] = c ? EffectiveLife(c) : 0.0f;
  }
  for (int32_t g = 0; g < kInterceptGenerators; ++g) {
    CCharMgr* c = BattleChr(b->objects[kInterceptGeneratorFirst + g]);
    b->savedLife8[g] = c ? EffectiveLife(c) : 0.0f;
  }
  UpdateBaseGroundPoints(b);
  SetInterceptState(b, kInterceptSuspended);
}

void AnnounceWave(InterceptBattle* b, int32_t kind) {
  b->waveStartClock = 0.0f;
  InterceptNotify(b, b->waveNumber == 0 ? 0 : IsLastWave(b) ? 2 : 1, 0, 0);
  if (b->portalMarkerPending) {
    b->portalMarkerActive = b->portalMarkerPending;
    b->portalMarkerPending = 0;
  }
  if (kind != 9) MomentumOnWaveStart(b);
  ClearSpawnEffects(b);
  StartWaveOmens(b, b->waveNumber);
  if (kind != 5) {
    b->enemyHpTotal = b->enemyHpLeft = static_cast<float>(SumWaveEnemyValue(&b->waveScript, b->scene, b->waveNumber));
    return;
  }
  const int32_t n = std::min(b->waveNumber + 1, 5);
  for (int32_t g = 0; g < kInterceptGenerators; ++g)
    if (CCharMgr* c = BattleChr(b->objects[kInterceptGeneratorFirst + g]); Standing(c)) SpawnFromGenerator(b, g, n);
  if (CCharMgr* boss = BattleChr(b->objects[kInterceptBossSlot]); boss && InPlay(boss)) SpawnFromGenerator(b, 8, n);
}

bool StageFailed(InterceptBattle* b, int32_t kind) {
  if (kind == 7) return !IsWaveGoalMet(b);
  if (kind != 5) return false;
  CCharMgr* boss = BattleChr(b->objects[kInterceptBossSlot]);
  return !boss || EffectiveLife(boss) >= 1.0f;
}

// The interval's hold reached without a wave-end script: the stage's end effect, or the next
// wave announced.
void Settle(InterceptBattle* b, int32_t kind) {
  if (IsStageBossDown(b) || (kind == 7 && IsWaveGoalMet(b))) b->earlyEnd = 1;
  if (!IsWavesExhausted(b, b->waveNumber)) {
    AnnounceWave(b, kind);
  } else if (StageFailed(b, kind)) {
    PlayScreenEffect(b, BalanceRowId::SYSEFX_INT_FAILED);
  } else {
    PlayScreenEffect(b, BalanceRowId::SYSEFX_INT_STAGECLEAR);
    InterceptNotify(b, 3, 0, 0);
  }
}

void StartOrEnd(InterceptBattle* b, int32_t kind, bool* appear) {
  if (b->waveTimer <= 0.0f) {
    b->waveTimer = 0.0f;
    b->waveClockSpeed = 1.0f;
    InterceptResetRunState(b);
    if (IsWavesExhausted(b, b->waveNumber)) {
      ScreenFadeOut(0, 30);
    } else {
      if (GetCurrentWaveKind(b) == 1) RaiseBattleHint(b, 1);
      if (kind == 5 && b->waveNumber >= b->waveScript.boss.wave - 1) *appear = true;
    }
  }
  if (IsWavesExhausted(b, b->waveNumber)) AdjustMomentum(b, 5, 0.0f, nullptr);
}

void Interval(InterceptBattle* b, int32_t kind, float step, bool* appear) {
  const Thresholds th = ThresholdsOf(kind);
  const float old = b->waveTimer;
  if ((b->waveTimer >= th.r || b->navigatorBusy <= 0.0f) && SpecialActionPause(b) == 0.0f) {
    b->waveTimer -= step;
    if (old >= th.r && b->waveTimer < th.r) b->waveTimer = 91.999f;
  }
  const float now = b->waveTimer;
  if (old >= th.u && now < th.u) PlaySE3D(kIntervalSound, 100);
  if (old > th.s && now <= th.s) SupporterNotice(b);
  const bool exhausted = IsWavesExhausted(b, b->waveNumber);
  const float hold = exhausted ? 0.0f : 60.0f;
  if (old > hold && now <= hold) {
    WaveRecord* previous = const_cast<WaveRecord*>(WaveAt(&b->waveScript, b->waveNumber - 1));
    const bool labelled = b->eventsEnabled && b->waveNumber - 1 >= 0 && kind != 5 && previous;
    const char* label = labelled ? WaveText(&b->waveScript, previous->endCall) : "";
    if (label[0] && label[0] != '/') {
      SuspendForLabel(b, label, previous, th.r);
    } else {
      Settle(b, kind);
    }
  }
  StartOrEnd(b, kind, appear);
}

// ---- The running wave ---------------------------------------------------------------------------

void RunningWave(InterceptBattle* b, int32_t kind, float step) {
  const float oldElapsed = b->waveElapsed;
  float oldClock = b->waveClock;
  b->waveElapsed += step;
  b->strongNoticeTimer += step;
  b->waveClock += step * b->waveClockSpeed;
  const float clockAdvance = b->waveClock - oldClock;
  const float elapsedAdvance = b->waveElapsed - oldElapsed;
  const float interval = kind == 5 ? 630.0f : GetCurrentWaveKind(b) == 6 ? 150.0f : 240.0f;
  const int64_t a = Whole(oldElapsed), e = Whole(b->waveElapsed);
  if (CrossesMultiple(a, e, 30)) AdjustMomentum(b, 5, 0.0f, nullptr);
  if (kind == 5) {
    for (int32_t g = 0; g < kInterceptGenerators; ++g) {
      CCharMgr* c = BattleChr(b->objects[kInterceptGeneratorFirst + g]);
      if (!c || !InPlay(c) || !Standing(c)) continue;
      if (CrossesMultiple(a, e, b->waveScript.generatorSlots[g].interval)) SpawnFromGenerator(b, g, 1);
    }
    CCharMgr* boss = BattleChr(b->objects[kInterceptBossSlot]);
    if (boss && InPlay(boss) && Standing(boss) && CrossesMultiple(a, e, 240)) SpawnFromGenerator(b, 8, 3);
    if (GetCurrentWaveKind(b) != 1) ExpireGeneratorEnemies(b);
    if (IsWaveCleared(b, b->waveNumber, b->waveCursor)) AdvanceWave(b, interval);
  } else {
    const bool f = GroupLoop(b, step, &oldClock);
    ExpireWaveEnemies(b);
    if (f && IsWaveCleared(b, b->waveNumber, b->waveCursor)) {
      const WaveRecord* w = WaveAt(&b->waveScript, b->waveNumber);
      const bool fellAll = b->waveNumber >= 0 && (!w || w->cell6 == 0);
      if (fellAll) FellWaveEnemies();
      AdvanceWave(b, interval);
    }
  }
  if (kind != 4 && BattleFlag(b, kNoSupportFlag) == 0) SupportRotation(b, kind, step, clockAdvance, elapsedAdvance);
}

// ---- Steps before the interval or the wave ------------------------------------------------------

void WakeUp(InterceptBattle* b, int32_t kind, float step) {
  if (!(b->waveStartClock < 110.0f)) return;
  const float old = b->waveStartClock;
  b->waveStartClock += step;
  if (kind == 4 || kind == 9 || !(old <= 40.0f && b->waveStartClock > 40.0f)) return;
  PlaySE3D(kWakeSound, 100);
  const CInterceptWave& script = b->waveScript;
  ForEachLiveChr([&](CCharMgr* c) {
    if (!Dormant(c)) return;
    if ((c->m_kind & 8) && c->IsItcCrystal() && NameStarts(c, "Cry_")) {
      const int32_t l = std::atoi(c->m_name + 4);
      if (l >= 0 && l < script.crystalCount && script.crystals[l].wave <= b->waveNumber) c->m_flags &= ~kCharFlagParked;
    } else if ((c->m_kind & 4) && NameStarts(c, "Pen_")) {
      const int32_t l = std::atoi(c->m_name + 4);
      if (l >= 0 && l < script.powerfulCount && script.powerful[l].wave <= b->waveNumber) c->m_flags &= ~kCharFlagParked;
    }
  });
}

void CutInStep(InterceptBattle* b) {
  if (!b->supportEffect) return;
  EffectState state{};
  if (!b->game || EffectBridge::GetEffectState(b->game->effects, b->supportEffect, &state) == 0) b->supportEffect = 0;
}

// Destroyed generators counted; one still in play is moved out of the arena.
int32_t CountDestroyedGenerators(InterceptBattle* b) {
  int32_t n = 0;
  for (int32_t g = 0; g < kInterceptGenerators; ++g) {
    CCharMgr* c = BattleChr(b->objects[kInterceptGeneratorFirst + g]);
    if (!c || EffectiveLife(c) >= 1.0f) continue;
    if (!InPlay(c)) {
      ++n;
      continue;
    }
    const Vec4* p = c->GetPos();
    c->SetPos(p->x - 100000.0f, p->y, p->z);
  }
  return n;
}

bool FadeBlocks(const ScreenFade* f) {
  if (!f) return false;
  return (f->level > 0.0f && f->kind != 4) || (f->kind == 6 && f->level <= 0.0f) || f->kind == 10;
}

void EndSequence(InterceptBattle* b) {
  const ScreenFade* f = BoundScreenFade();
  if (!FadeBlocks(f) && !b->resumeFinish) ScreenFadeOut(0, 45);
  const bool over = GameOverState(b) == 2 || (IsWavesExhausted(b, b->waveNumber) && b->waveTimer <= 0.0f) ||
                    b->resumeFinish;
  if (!over) return;
  f = BoundScreenFade();
  if (f && (f->kind == 2 || f->kind == 3) && f->level < static_cast<float>(f->frames) && !b->resumeFinish) return;
  if (b->state == kInterceptFighting) {
    SettleInterceptBattle(b);
    if (b->scene) {
      SceneServiceCall(kSvcActVoiceCueClearAll, b->scene);
      StopSE(kBattleSounds, 150);
      SceneServiceCall(kSvcVoiceChatterRelease, b->scene);
    }
    if (!b->eventsEnabled && b->game && b->game->bgmPlayer.get())
      BgmPlay(b->game->bgmPlayer.get(), kResultMusic, 15, b->game->volumes);
    if (b->scene) b->scene->sceneState |= kSceneTallyBit;
    SetInterceptState(b, kInterceptOver);
  } else if (b->state != kInterceptOver) {
    InterceptLeave(b);
  }
}

}  // namespace

namespace {

void BossStep(InterceptBattle* b, bool appear, float step, float hudStep);

void BattleStep(InterceptBattle* b, float step) {
  if (b->navigatorBusy > 0.0f) b->navigatorBusy = std::max(b->navigatorBusy - step, 0.0f);
  const int32_t kind = InterceptStageKind(b);
  WakeUp(b, kind, step);
  for (float* cool : {&b->momentumNoticeCooldown, &b->tideNoticeCooldown, &b->spareNoticeCooldown, &b->stunNoticeCooldown})
    if (*cool > 0.0f) *cool = std::max(*cool - step, 0.0f);
  CutInStep(b);
  StepBaseAlerts(b, step);
  StepSpawnEffects(b, step);
  if (b->baseAlertCooldown > 0.0f) b->baseAlertCooldown = std::max(b->baseAlertCooldown - step, 0.0f);
  if (b->enemyHpShown != b->enemyHpLeft) {
    b->enemyHpShown += (b->enemyHpLeft - b->enemyHpShown) * 0.5f;
    if (b->enemyHpShown < 1.0f && b->enemyHpLeft < 1.0f) b->enemyHpShown = b->enemyHpLeft = 0.0f;
  }
  bool appear = false;
  if (CountDestroyedGenerators(b) >= kInterceptGenerators && kind == 5) appear = true;
  b->notifyFlash = std::max(b->notifyFlash - step, 0.0f);
  b->enemyGaugeFlash = std::max(b->enemyGaugeFlash - step, 0.0f);
  const bool paused = SpecialActionPause(b) != 0.0f && b->waveTimer == 0.0f;
  if (!paused) {
    if (FadeBlocks(BoundScreenFade()) || (IsWavesExhausted(b, b->waveNumber) && b->waveTimer == 0.0f)) {
      EndSequence(b);
      return;
    }
    const int32_t over = GameOverState(b);
    if (over == 2) {
      if (b->waveTimer > 150.0f || b->waveTimer <= 0.0f) b->waveTimer = 150.0f;
      const float old = b->waveTimer;
      b->waveTimer -= step;
      if (old > 60.0f && b->waveTimer <= 60.0f) PlayScreenEffect(b, BalanceRowId::SYSEFX_INT_FAILED);
      // At 0 the countdown is over: a timer left at exactly 0 would restart from 150 on the
      // next tick, and with whole steps the party's fall would never end the battle.
      if (b->waveTimer <= 0.0f) {
        b->waveTimer = 0.0f;
        ScreenFadeOut(0, 45);
      }
    } else if (over == 0) {
      if (b->waveTimer > 0.0f) {
        Interval(b, kind, step, &appear);
      } else {
        RunningWave(b, kind, step);
        b->battleClock += step;
      }
      if (b->hintTime >= 0.0f) {
        b->hintTimePrev = b->hintTime;
        b->hintTime += step;
      }
    }
  }
  if (b->supportBannerTime > 0.0f) {
    b->supportBannerTime -= step;
    if (b->supportBannerTime <= 0.0f) {
      b->supportBannerTime = 0.0f;
      b->supportBanner = -1;
    }
  }
  if (kind == 5) BossStep(b, appear, step, b->scene ? b->scene->gameStep : step);
}

}  // namespace

void UpdateInterceptBattle(InterceptBattle* b, float step) {
  if (!b) return;
  {
    InterceptLock hold(b);
    BattleStep(b, step);
  }
  RunPending(b);
}

// ---- The boss -----------------------------------------------------------------------------------

namespace {

bool BossRequestPending() {
  for (int32_t i = 0; i < AsyncLoadCount(); ++i)
    if (const AsyncLoadRecord* r = AsyncLoadAt(i); r && !std::strncmp(r->Text(kAtName), "IBoss", 5)) return true;
  return false;
}

CCharMgr* FindPlacedBoss() {
  CCharMgr* found = nullptr;
  ForEachLiveChr([&](CCharMgr* c) {
    if (!found && (c->m_kind & 4) && !std::strcmp(c->m_name, "IBoss")) found = c;
  });
  return found;
}

void CallBossIn(InterceptBattle* b) {
  const WaveBossRecord& boss = b->waveScript.boss;
  EnemySpawnRequest request{};
  std::snprintf(request.name, sizeof request.name, "IBoss");
  PickBossSpawnPoint(b, request.position);
  request.statusName = std::max(boss.texts[0], 0);
  request.modelName = std::max(boss.texts[1], 0);
  request.extraName = std::max(boss.texts[2], 0);
  request.value = boss.value;
  request.scoreFlag = boss.score;
  request.leader = 1;
  SpawnInterceptEnemy(b, request);
  RaiseBattleHint(b, 1);
}

void WarpOut(InterceptBattle* b, CCharMgr* boss) {
  if (b->game) EffectBridge::StopOwnerEffects(b->game->effects, -1, boss, false);
  boss->SetPos(kBossParkX, 0.0f, 0.0f);
  PlaySE3D(kBossWarpSound, 100);
  b->bossWarpPending = 0;
  b->bossWarpTimer = 210.0f;
}

void WarpBack(InterceptBattle* b, CCharMgr* boss) {
  float at[4];
  PickBossSpawnPoint(b, at);
  boss->SetPos(at[0], at[1], at[2]);
  b->bossWarpValue = 0.0f;
  RaiseBaseAlert(b, 1, at[0], at[1]);
  SpawnFromGenerator(b, 8, std::min(b->waveNumber + 1, 5));
  PlaySE3D(kBossWarpSound, 100);
}

void BossStep(InterceptBattle* b, bool appear, float step, float hudStep) {
  CCharMgr* boss = BattleChr(b->objects[kInterceptBossSlot]);
  if (!boss) {
    if ((boss = FindPlacedBoss())) {
      b->objects[kInterceptBossSlot] = boss;
      boss->m_baseMaxHp *= 5.0f;
      boss->m_baseHp = boss->m_baseMaxHp;
      b->bossLifeMark = boss->m_baseMaxHp;
      appear = false;
    }
  }
  if (!boss) {
    if (appear && !BossRequestPending()) CallBossIn(b);
    return;
  }
  const float life = EffectiveLife(boss);
  if (life < 1.0f) {
    ForEachLiveChr([&](CCharMgr* c) {
      if (LiveMonster(c) && !IsGenerator(b, c)) Fell(c);
    });
    return;
  }
  if (!b->bossEngaged && b->waveTimer <= 0.0f) {
    b->bossEngaged = 1;
    b->bossLifeMark = life;
    b->bossWarpPending = 0;
  }
  if (b->bossEngaged && b->waveTimer > 0.0f) {
    if (b->bossWarpTimer > 0.0f) b->bossWarpTimer = std::max(b->bossWarpTimer, 30.0f);
    else b->bossWarpPending = 1;
  }
  if (b->bossEngaged && b->waveTimer <= 0.0f) {
    const float m = MaximumLife(boss);
    if (m > 0.0f) {
      const float now = life / m, before = b->bossLifeMark / m;
      for (const float mark : {0.75f, 0.5f, 0.25f})
        if (now < mark && mark <= before) b->bossWarpPending = 1;
    }
    b->bossLifeMark = life;
  }
  if (b->bossWarpTimer > 0.0f) b->bossWarpTimer -= step;
  if (b->bossWarpPending) {
    if (b->bossSight) return;
    if (b->bossWarpValue > 0.0f) b->bossWarpValue -= hudStep * 1.5f;
    if (b->bossWarpValue <= 0.0f) WarpOut(b, boss);
    return;
  }
  if (!InPlay(boss) && b->bossWarpTimer <= 0.0f) WarpBack(b, boss);
}

}  // namespace

void UpdateInterceptBoss(InterceptBattle* b, bool appear, float step, float hudStep) {
  if (!b) return;
  {
    InterceptLock hold(b);
    BossStep(b, appear, step, hudStep);
  }
  RunPending(b);
}

// ---- The scene's call order ---------------------------------------------------------------------

void RunInterceptBattleSteps(GameScene* scene, float step, float hudStep, bool freeze, bool show) {
  InterceptBattle* b = SceneInterceptBattle(scene);
  if (!b) return;
  switch (b->state) {
    case kInterceptOver: case kInterceptResult: case kInterceptLeft: case kInterceptFinished:
      return;
    default:
      break;
  }
  GameContext* game = b->game;
  const bool scriptFree = !(game && game->objects.get() && EventInProgress(game)) || b->fenceBroken;
  if (InterceptStageKind(b) == 9) {
    if (!scriptFree) return;
    UpdateInterceptBattle(b, step);
    StepSupportCalls(b, freeze ? 0.0f : hudStep);
    StepInterceptHud(b, hudStep);
    return;
  }
  if (IsInterceptActive(b, true) && scriptFree) {
    UpdateInterceptBattle(b, step);
    UpdateMomentumGauge(b, hudStep);
    UpdateTideGauge(b, hudStep);
    StepSupportCalls(b, freeze ? 0.0f : hudStep);
    StepInterceptHud(b, hudStep);
  } else if ((b->state < kInterceptStarted || b->state == kInterceptDefeated) && b->prepareValue > 0) {
    StepPrepareFade(b, step, show);
  }
}
