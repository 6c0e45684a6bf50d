#include "defence/intercept_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_status.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_navigator.h"
#include "defence/intercept_score.h"
#include "defence/intercept_support.h"
#include "defence/intercept_waves.h"
#include "fieldobj/hud_orbs.h"
#include "fieldobj/ripples.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/scene_object.h"
#include "hal/crt_rand.h"
#include "party/party_food.h"
#include "render/draw2d/ui_layout.h"
#include "table/balance.h"

namespace {

constexpr int32_t kRisingRipple = 6;
constexpr int32_t kFallingRipple = 7;
constexpr int32_t kGaugeSpark = 10;
constexpr int32_t kNoSkillGainFlag = 575;
constexpr int32_t kLockedGuard = 0x100000;
constexpr int32_t kPartySlots = 4;

int32_t GaugeLevel(float v) { return std::clamp(static_cast<int32_t>(std::trunc(std::clamp(v, -1.0f, 5000.0f) * 0.005f)), 0, 4); }

bool AnyWaveLeft(const InterceptBattle* b) { return GetWaveTotal(b) - b->waveNumber >= 1; }

float Approach(float from, float to, float rate) { return from + (to - from) * std::clamp(rate, 0.0f, 1.0f); }

// The momentum gauge's screen point from its layout row.
struct GaugeAnchor {
  float x, y;
  int32_t layoutType;
};

GaugeAnchor MomentumGaugeAnchor() {
  const auto row = BalanceRowId::BTLIF_INTBTL_LASTFENCE;
  GaugeAnchor a{};
  HudAnchor(GetBalanceValue(row, 0), GetBalanceValue(row, 1), GetBalanceInt(row, 2), GetBalanceInt(row, 3), &a.x, &a.y);
  a.layoutType = GetBalanceInt(row, 2);
  return a;
}

// A whole count of owed ripples; what no count holds is dropped.
int32_t WholeRipples(float owed) { return owed >= 1.0f && owed < 1000.0f ? static_cast<int32_t>(owed) : 0; }

void EmitRipples(InterceptBattle* b, bool allDone) {
  float& rising = b->gaugeRipples[0];
  float& falling = b->gaugeRipples[1];
  if (!(falling >= 1.0f)) return;
  const GaugeAnchor a = MomentumGaugeAnchor();
  const float x = a.x - 288.0f + 0.58f * b->momentumShown, y = a.y + 18.0f;
  for (int32_t n = WholeRipples(rising); n > 0; --n) AddRipple(Vec4{x - 2.0f, y, 0.0f, 1.0f}, kRisingRipple);
  rising -= std::trunc(rising);
  if (!allDone)
    for (int32_t n = WholeRipples(falling); n > 0; --n) AddRipple(Vec4{x + 2.0f, y, 0.0f, 1.0f}, kFallingRipple);
  falling -= std::trunc(falling);
}

bool SupportKindZeroActive(const InterceptBattle* b) {
  for (const SupportCall& call : b->supportCalls) {
    if (call.supporter == -1) break;
    if (call.kind == 0) return true;
  }
  return false;
}

bool Healable(CCharMgr* c) { return c && EffectiveLife(c) >= 1.0f && InPlay(c); }

void HealObjects(InterceptBattle* b, int32_t first, int32_t end, float share) {
  for (int32_t i = first; i < end; ++i)
    if (CCharMgr* c = BattleChr(b->objects[i]); Healable(c)) c->AddHP(MaximumLife(c) * share, 0);
}

void PeriodicEffects(InterceptBattle* b, int32_t kind) {
  const float h = std::clamp(b->momentumShown * 0.001f, 0.0f, 1.0f);
  const float interval = kind == 8 ? 120.0f - 119.0f * h : 10.0f - 8.0f * h;
  const GameScene* scene = b->scene;
  b->momentumTick += scene ? scene->timeScale * scene->frameStep : 0.0f;
  // A clock no interval can wear down would never let the loop end.
  if (!std::isfinite(b->momentumTick)) b->momentumTick = 0.0f;
  while (b->momentumTick >= interval) {
    b->momentumTick -= interval;
    if (kind == 8) {
      const GaugeAnchor a = MomentumGaugeAnchor();
      const float x = UiLayoutMapX(GetUiLayout(), a.x - 288.0f + 0.58f * b->momentumShown, a.layoutType);
      SpawnHudOrb(x, a.y + 24.0f, -1.0f, 0.0f, kGaugeSpark);
      HealObjects(b, 0, kInterceptBases, 0.001f);
    } else if (b->scene) {
      if (BattleFlag(b, kNoSkillGainFlag) == 0) {
        AddSkillPoints(b->scene, 6);
        b->scene->spGaugeTimer.store(10.0f);
      }
      AddPercentGauge(b->scene, 0.5f);
    }
  }
}

// A divisor of the tide's draws, at least 1 whatever the strengths hold.
int32_t TideDivisor(float v) {
  if (!(v >= 1.0f)) return 1;
  if (v >= 2147483520.0f) return 2147483520;
  return std::max(1, static_cast<int32_t>(std::lround(v)));
}

void SwingTide(InterceptBattle* b) {
  const float l = b->partyStrength / std::max(b->expectedStrength + 1.0f, 0.01f) + 0.01f;
  const int32_t r1 = hal::CrtRand(), r2 = hal::CrtRand(), r3 = hal::CrtRand();
  int32_t up = r1 % TideDivisor(250.0f * l);
  if (b->tide <= 500.0f) up *= 2;
  int32_t down = r2 % TideDivisor(350.0f / l);
  if (b->tide > 500.0f) down *= 2;
  const int32_t v = r3 % 1200;
  if (v < up) b->tidePending += (1000.0f - b->tide) * 0.25f;
  else if (v < up + down) b->tidePending -= b->tide * 0.25f;
  b->tide = std::clamp(b->tide + b->tidePending, 0.0f, 1000.0f);
  b->tidePending = 0.0f;
  const float f = 1.0f - static_cast<float>(hal::CrtRand() % 5) * 0.2f;
  b->tideTimer = f * f * 150.0f + 30.0f;
}

}  // namespace

void UpdateMomentumGauge(InterceptBattle* b, float step) {
  const float before = b->momentumShown;
  float target = b->momentum;
  const bool allDone = !AnyWaveLeft(b);
  if (allDone) target = b->momentum = 1000.0f;
  float* ripples = b->gaugeRipples;
  ripples[0] += step * 0.25f;
  ripples[1] += step * 0.25f;
  if (before != target) {
    const float r0 = std::fabs(target - before) * 0.02f;
    const float r = r0 > 1.0f ? 1.0f : std::sqrt(r0);
    const bool rising = before < target;
    ripples[0] += (rising ? 2.0f : 1.0f) * step * r;
    ripples[1] += (rising ? 1.0f : 2.0f) * step * r;
  }
  EmitRipples(b, allDone);
  SetMomentumFromStageGoal(b);
  float shown;
  if (allDone) {
    shown = b->momentum = 1000.0f;
  } else {
    if (b->momentum > 999.0f) b->momentum = 999.0f;
    shown = b->momentum;
  }
  if (SupportKindZeroActive(b)) shown = 1000.0f;
  if (GameOverState(b) == 2) shown = b->momentum = 0.0f;
  b->momentumShown = Approach(b->momentumShown, shown, step * 0.1f);
  if (std::fabs(b->momentumShown - shown) < 0.001f) b->momentumShown = shown;
  if (GameOverState(b) != 0) return;
  if (const int32_t now = GaugeLevel(b->momentumShown), old = GaugeLevel(before); now != old) InterceptNotify(b, 4, now, old);
  const int32_t kind = InterceptStageKind(b);
  if (kind == 7 || kind == 8) PeriodicEffects(b, kind);
}

void SetMomentumFromStageGoal(InterceptBattle* b) {
  const int32_t kind = InterceptStageKind(b);
  if (kind == 6) {
    float sum = 0.0f, factor = 1.0f;
    int32_t n = 0;
    for (int32_t i = 0; i < kInterceptGuarded; ++i) {
      SceneObject* o = b->objects[kInterceptGuardedFirst + i];
      float g = 0.0f, first[2], second[2];
      if (!o || !o->HoldValues(&g, first, second)) continue;
      ++n;
      float f;
      if (o->ChrFlags() & kLockedGuard) f = g > 0.5f ? 2.0f : 0.0f;
      else f = o->HoldRate() + 1.0f;
      sum += f >= 1.0f ? g + (0.5f - g / 2.0f) * (f - 1.0f) : g / 2.0f * (1.0f + f);
      if (g < 0.5f) factor *= 2.0f * g;
    }
    if (n >= 1) b->momentum = sum * 1000.0f / static_cast<float>(n) * factor;
    return;
  }
  if (kind != 7) return;
  const int32_t wave = b->waveTimer > 0.0f ? b->waveNumber - 1 : b->waveNumber;
  if (wave < 0) return;
  if (wave < GetWaveTotal(b)) {
    const StageEntry* entry = InterceptStageEntry(b);
    const int32_t target = entry ? entry->crystalTarget : 0;
    if (target > 0) b->momentum = static_cast<float>(SumFallenCrystalValue()) * 1000.0f / static_cast<float>(target);
    return;
  }
  b->momentum = IsWaveGoalMet(b) ? 1000.0f : 0.0f;
}

void UpdateTideGauge(InterceptBattle* b, float step) {
  const float before = b->tideShown;
  b->tideShown = Approach(b->tideShown, b->tide, step * 0.05f);
  if (InterceptStageKind(b) == 5) {
    const float sceneStep = b->scene ? b->scene->frameStep : 0.0f;
    b->tide = std::min(b->tide + b->momentumShown * 0.002f * sceneStep, 1000.0f);
    return;
  }
  if (GameOverState(b) != 0) return;
  if (const int32_t now = GaugeLevel(b->tideShown), old = GaugeLevel(before); now != old) InterceptNotify(b, 5, now, old);
  b->tideTimer -= step;
  if (b->tideTimer <= 0.0f) SwingTide(b);
  if (!AnyWaveLeft(b)) b->tide = 1000.0f;
}

void StepSupportCalls(InterceptBattle* b, float step) {
  if (GameOverState(b) == 2) return;
  SupportCall* calls = b->supportCalls;
  for (int32_t i = 0; i < kSupportCalls && calls[i].supporter != -1;) {
    SupportCall& call = calls[i];
    call.remaining -= step;
    if (call.remaining >= 0.0f) {
      call.fade = std::min(call.fade + step * 0.05f, 1.0f);
      const float d = std::min(step * step * 0.25f, 1.0f);
      call.rowOffset += (static_cast<float>(i % 15) * -32.0f - call.rowOffset) * d;
      call.pop -= call.pop * d;
      ++i;
      continue;
    }
    std::memmove(&calls[i], &calls[i + 1], sizeof(SupportCall) * static_cast<size_t>(kSupportCalls - 1 - i));
    SupportCall& last = calls[kSupportCalls - 1];
    last.supporter = last.kind = -1;
    last.a = last.b = 0;
    last.remaining = 0.0f;
  }
  GameScene* scene = b->scene;
  float rate = 0.0f;
  if (GetSupportKind7Rate(b, &rate) && scene)
    AddEXGauge(scene, RoundAway(static_cast<double>(step) * 100000.0 * rate), nullptr, nullptr, false, true);
  if (GetSupportKind8Rate(b, &rate)) {
    HealObjects(b, 0, kInterceptBases, rate * step);
    HealObjects(b, kInterceptDecoyFirst, kInterceptDecoyEnd, rate * step * 1.5f);
  }
  if (GetSupportKind12Rate(b, &rate))
    for (int32_t p = 0; p < kPartySlots; ++p)
      if (CCharMgr* m = BattlePartyMember(b, p)) m->AddHP(MaximumLife(m) * rate * step, 0);
}

void UpdateResultPanelOpen(InterceptBattle* b) {
  const float t = b->waveTimer;
  if (t <= 0.0f || b->waveNumber <= 0) {
    b->resultPanelOpen = 0.0f;
    return;
  }
  const int32_t kind = InterceptStageKind(b);
  float A = 368.0f, B = 360.0f, C = 100.0f, D = 92.0f;
  if (kind == 5) A = 588.0f, B = 580.0f;
  else if (kind == 6 || kind == 7) A = 588.0f, B = 580.0f, C = 318.0f, D = 310.0f;
  float open;
  if (t > A || t < D) open = 0.0f;
  else if (t > B) open = (A - t) / (A - B);
  else if (t >= C) open = 1.0f;
  else open = 1.0f - (C - t) / (C - D);
  b->resultPanelOpen = open;
}

void StepInterceptHud(InterceptBattle* b, float step) {
  AdvanceScoreDisplay(b, step);
  for (int32_t i = 0; i < kInterceptPopups; ++i) {
    PointPopup& p = b->popups[i];
    if (!p.shown) continue;
    float age = static_cast<float>(p.timer) + step;
    // Only the newest two play their whole time; older ones go straight to their fade-out.
    if (i >= 2 && age < 172.0f) age = 172.0f;
    if (!(age < 180.0f)) {
      p = PointPopup{};
      continue;
    }
    p.timer = static_cast<int32_t>(std::lround(age));
    const float target = std::min(static_cast<float>(i) * 31.0f, 62.0f);
    p.offset += (target - p.offset) * 0.3f;
    if (std::fabs(target - p.offset) < 0.01f) p.offset = target;
    p.slide = age < 8.0f ? age / 8.0f : age >= 172.0f ? (180.0f - age) / 8.0f : 1.0f;
  }
  UpdateResultPanelOpen(b);
  if (b->waveNumber < 0) b->waveInfoFade = 0.0f;
  if (b->waveTimer <= 0.0f && !IsWavesExhausted(b, b->waveNumber))
    b->waveInfoFade = std::min(b->waveInfoFade + step * 0.15f, 1.0f);
  else
    b->waveInfoFade = std::max(b->waveInfoFade - step * 0.15f, 0.0f);
}

bool StepPrepareFade(InterceptBattle* b, float step, bool show) {
  if (b->state == kInterceptDefeated) SetInterceptState(b, kInterceptPrepared);
  b->prepareFade = show ? std::min(b->prepareFade + step * 0.15f, 1.0f) : std::max(b->prepareFade - step * 0.15f, 0.0f);
  return b->prepareValue > 0;
}
