#include "defence/intercept_gauges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "defence/intercept_battle.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_navigator.h"
#include "defence/intercept_waves.h"
#include "game/game_context.h"
#include "libmisc/maths.h"
#include "sound/sound.h"

namespace {

constexpr int32_t kBaseAlertSound = 1861;
constexpr float kAlertFrames = 90.0f;

void AddMomentum(InterceptBattle* b, float d) { b->momentum = std::clamp(b->momentum + d, 0.0f, 1000.0f); }
void SetMomentum(InterceptBattle* b, float v) { b->momentum = std::clamp(v, 0.0f, 1000.0f); }

float WavesLeft(const InterceptBattle* b) { return static_cast<float>(GetWaveTotal(b) - b->waveNumber); }

// The wave's own enemy: the named leader of a kind-1 wave, the registered boss of a kind-2 one.
bool IsWaveTarget(const InterceptBattle* b, int32_t waveKind, const CCharMgr* c) {
  if (!c) return false;
  if (waveKind == 1) {
    char name[32];
    std::snprintf(name, sizeof name, "Wv_%03d_000", b->waveNumber);
    return std::strcmp(c->m_name, name) == 0;
  }
  return waveKind == 2 && b->game && b->game->registeredBoss == c;
}

// Life after the damage (0 below 1), for the share of the maximum that a hit leaves.
float LifeAfter(CCharMgr* c, float amount) {
  const float after = EffectiveLife(c) - amount;
  return after < 1.0f ? 0.0f : after;
}

// momentum scaled by the share of its maximum life the base keeps.
void ScaleByLifeLeft(InterceptBattle* b, CCharMgr* base, float amount) {
  const float max = MaximumLife(base);
  if (max > 0.0f) SetMomentum(b, b->momentum * LifeAfter(base, amount) / max);
}

void AlertAt(InterceptBattle* b, int32_t kind, CCharMgr* c) {
  const Vec4* p = c->GetPos();
  RaiseBaseAlert(b, kind, p->x, p->y);
}

// The base slots of a kind-8 stage that hold the base: the wave total, at most the ten bases.
template <typename F>
void ForEachBaseSlotOf(const InterceptBattle* b, const CCharMgr* base, F&& f) {
  const int32_t n = std::clamp(GetWaveTotal(b), 0, kInterceptBases);
  for (int32_t k = 0; k < n; ++k)
    if (BattleChr(b->objects[k]) == base) f();
}

bool CurrentWaveBase(const InterceptBattle* b, const CCharMgr* base) {
  return b->waveNumber >= 0 && b->waveNumber < kInterceptBases && BattleChr(b->objects[b->waveNumber]) == base;
}

void Drift(InterceptBattle* b) {
  if (InterceptStageKind(b) == 5) return;
  if (IsWavesExhausted(b, b->waveNumber)) {
    b->tide = 1000.0f;
    b->tidePending = 0.0f;
  } else {
    const float u = RandomUnitFloat();
    const float swing = (std::sin(std::sin((u - 0.5f) * 3.1415929f) * 1.5707964f) + 1.0f) * 0.5f;
    b->tidePending += std::sqrt(std::max(0.0f, b->partyStrength / b->expectedStrength)) * 25.0f -
                      50.0f * std::clamp(swing, 0.0f, 1.0f);
  }
  AddMomentum(b, (2.0f * b->tide / 1000.0f - 1.0f) * 0.005f);
}

}  // namespace

void AdjustMomentum(InterceptBattle* b, int32_t event, float amount, CCharMgr* c) {
  const int32_t kind = InterceptStageKind(b);
  if (kind == 9) return;
  switch (event) {
    case 0:
      if (c) MomentumOnKill(b, c);
      break;
    case 1:
      if (c) MomentumOnEnemyDamage(b, amount, c);
      break;
    case 2:
      AddMomentum(b, 50.0f);
      break;
    case 3:
      AddMomentum(b, IsWaveTarget(b, GetCurrentWaveKind(b), c) ? 125.0f : 1.0f);
      InterceptNotify(b, 12, 0, 0);
      break;
    case 4:
      if (const float left = WavesLeft(b); left > 0.9f) AddMomentum(b, (1000.0f - b->momentum) / left * 0.1f);
      break;
    case 5:
      Drift(b);
      break;
    case 6:
      TideOnGong(b, amount);
      break;
    case 7:
      MomentumOnWaveStart(b);
      break;
    case 8:
      if (c) MomentumOnBaseDamage(b, amount, c);
      break;
    case 9:
      if (c) MomentumOnBaseDestroyed(b, c);
      break;
    case 11:
      if (c) {
        const float max = MaximumLife(c);
        const float f = c == BattleLeader(b) ? 0.25f : 0.05f;
        if (max > 0.0f) AddMomentum(b, -(amount * 1000.0f / max * f));
      }
      break;
    case 12:
      AddMomentum(b, -250.0f);
      if (kind != 5) b->tidePending -= b->tide * 0.25f;
      break;
    case 13:
      AddMomentum(b, 100.0f);
      break;
    default:
      break;
  }
}

void MomentumOnKill(InterceptBattle* b, CCharMgr* c) {
  float a = 0.0f;
  if (GetCurrentWaveKind(b) == 1) {
    if (!IsWaveTarget(b, 1, c)) {
      AddMomentum(b, 10.0f);
      b->tidePending += 0.01f;
      return;
    }
    AddMomentum(b, 1000.0f);
    a = 0.01f;
  }
  if (const float left = WavesLeft(b); left > 0.9f) {
    // The wave's last enemy (none left to come) carries the gauges to the top: the tide takes
    // the infinity to 1000 at its next swing.
    const int32_t n = CountRemainingEnemies(b);
    const float e = n == 0 ? std::numeric_limits<float>::infinity() : 1000.0f / (static_cast<float>(n) * left);
    AddMomentum(b, e);
    a += e * 0.5f;
  }
  b->tidePending += a;
}

void MomentumOnEnemyDamage(InterceptBattle* b, float amount, CCharMgr* c) {
  const int32_t waveKind = InterceptStageKind(b) == 5 ? 0 : GetWaveKind(&b->waveScript, b->waveNumber);
  const float max = MaximumLife(c);
  float taken = amount, d = 0.01f;
  if (IsWaveTarget(b, waveKind, c)) {
    taken = max - LifeAfter(c, amount);
    d = (1000.0f - b->momentum) * 0.00005f;
    if (const float life = EffectiveLife(c); b->enemyHpLeft != life) {
      b->enemyHpLeft = life;
      b->enemyGaugeFlash = 10.0f;
    }
  }
  if (const float left = WavesLeft(b); left > 0.9f && max > 0.0f) AddMomentum(b, d * 1000.0f * taken / (max * left));
}

void TideOnGong(InterceptBattle* b, float amount) {
  if (InterceptStageKind(b) == 5) return;
  const int32_t strikes = RoundAway(amount);
  if (strikes <= 0) return;
  // 0.10, 0.09, ... 0.02 for the first nine strikes, 0.01 for every further one.
  float s = 0.0f;
  for (int32_t i = 0; i < std::min(strikes, 9); ++i) s += static_cast<float>(10 - i) * 0.01f;
  if (strikes > 9) s += static_cast<float>(strikes - 9) * 0.01f;
  b->tide += (1000.0f - b->tide) * s;
}

void MomentumOnWaveStart(InterceptBattle* b) {
  const float left = WavesLeft(b);
  if (!(left > 0.9f)) return;
  float loss = b->expectedStrength / b->partyStrength * b->momentum * (left / static_cast<float>(GetWaveTotal(b)));
  // A party of strength 0 (no supporter, no upgrade) divides by 0: the whole gauge is lost, and
  // an empty gauge loses nothing, instead of a NaN that no clamp takes away again.
  if (!std::isfinite(loss)) loss = b->momentum > 0.0f ? b->momentum : 0.0f;
  AddMomentum(b, -loss);
  b->tideTimer = 30.0f;
  if (InterceptStageKind(b) == 5) b->tidePending += 500.0f;
  else b->tidePending -= loss;
}

void MomentumOnBaseDamage(InterceptBattle* b, float amount, CCharMgr* base) {
  if (InterceptStageKind(b) == 8) {
    ForEachBaseSlotOf(b, base, [&] {
      ScaleByLifeLeft(b, base, amount);
      AlertAt(b, 3, base);
      PlayBaseAlertSound(b);
    });
    return;
  }
  if (CurrentWaveBase(b, base)) {
    ScaleByLifeLeft(b, base, amount);
    PlayBaseAlertSound(b);
    return;
  }
  if (const float max = MaximumLife(base); max > 0.0f) AddMomentum(b, -(amount * 50.0f / max));
  AlertAt(b, 3, base);
  PlayBaseAlertSound(b);
}

void MomentumOnBaseDestroyed(InterceptBattle* b, CCharMgr* base) {
  const auto collapse = [b] {
    SetMomentum(b, 0.0f);
    b->tidePending = -1000.0f;
    b->tideTimer = 0.0f;
  };
  if (InterceptStageKind(b) == 8) {
    ForEachBaseSlotOf(b, base, [&] {
      collapse();
      AlertAt(b, 4, base);
      PlayBaseAlertSound(b);
    });
    return;
  }
  if (CurrentWaveBase(b, base)) {
    collapse();
    AlertAt(b, 4, base);
    return;
  }
  AddMomentum(b, -50.0f);
  b->tidePending -= 250.0f;
  AlertAt(b, 3, base);
  PlayBaseAlertSound(b);
}

void PlayBaseAlertSound(InterceptBattle* b) {
  if (b->baseAlertCooldown > 0.0f) return;
  PlaySE3D(kBaseAlertSound, 100);
  b->baseAlertCooldown = kAlertFrames;
}

void RaiseBaseAlert(InterceptBattle* b, int32_t kind, float x, float y) {
  for (BaseAlert& a : b->baseAlerts) {
    if (a.age != 0.0f) continue;
    a = BaseAlert{kind, x, y, 0.0f, 0.0f, 0.0001f};
    return;
  }
}

void StepBaseAlerts(InterceptBattle* b, float step) {
  BaseAlert* alerts = b->baseAlerts;
  int32_t free = -1;
  for (int32_t i = 0; i < kBaseAlerts; ++i) {
    if (!(alerts[i].age > 0.0f)) {
      if (free < 0) free = i;
      if (alerts[i].age == -1.0f) alerts[i].age = 0.0f;
      continue;
    }
    if (free >= 0) {
      // Close the gap: this alert and every one after it move down to the free slot.
      const int32_t moved = kBaseAlerts - i;
      std::memmove(&alerts[free], &alerts[i], sizeof(BaseAlert) * static_cast<size_t>(moved));
      std::memset(&alerts[free + moved], 0, sizeof(BaseAlert) * static_cast<size_t>(i - free));
      i = free;
      free = -1;
    }
    BaseAlert& a = alerts[i];
    a.age += step;
    const bool expired = a.age > kAlertFrames;
    if (expired) a.age = kAlertFrames;
    const float t = a.age / kAlertFrames;
    a.size = std::pow(t, 0.25f) * (a.kind == 1 ? 96.0f : 48.0f);
    a.alpha = std::min(1.0f, (1.0f - t) * 2.0f);
    if (expired) a.age = -1.0f;
  }
}

int32_t CountBaseAlerts(const InterceptBattle* b) {
  for (int32_t i = 0; i < kBaseAlerts; ++i)
    if (b->baseAlerts[i].age == 0.0f) return i;
  return kBaseAlerts;
}

const BaseAlert* GetBaseAlerts(const InterceptBattle* b) { return b->baseAlerts; }
