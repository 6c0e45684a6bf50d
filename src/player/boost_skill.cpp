// The leader's boost, burst and skill shortcuts on the shared EX gauge and SP pool: the boost
// button, the four shortcuts, the boost drain, the idle decay of the gauge and the SP
// regeneration.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "chara/action_input.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "field/field_queries.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/map_state.h"
#include "game/scene_state.h"
#include "game/scene_tick_hooks.h"
#include "party/party_items.h"
#include "party/party_skills.h"
#include "party/party_voice.h"
#include "platform/input.h"
#include "player/boost_effects.h"
#include "player/player_internal.h"
#include "sound/sound.h"
#include "table/balance.h"
#include "table/skill_equip.h"

using namespace player;

namespace boost_skill {
namespace {

constexpr int32_t kUseCountCap = 9999;
constexpr int32_t kKeyboardDevice = 4;
constexpr uint32_t kSceneStateBoostClear = 0x4;
constexpr float kPerFrame = 0.033333335f;  // 1 / 30

GameContext* Context(GameScene* scene) { return scene ? scene->context : nullptr; }

float Row(BalanceRowId row, GameContext* context) { return GetBalanceValue(row, DifficultyColumn(context)); }

int32_t Gauge(GameContext* context) { return context->tensionGauge().load(std::memory_order_relaxed); }

bool Voice(GameScene* scene, int32_t member, int32_t situation) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  return h.voice ? h.voice(scene, member, situation) : PartyVoicePlay(scene, member, situation);
}

// Takes amount from the gauge; the leader complains once it falls below a quarter.
void DrainGauge(CPlayer* p, GameScene* scene, GameContext* context, int32_t amount) {
  const int32_t before = Gauge(context);
  AddEXGauge(scene, -amount, nullptr, nullptr, true, true);
  if (before >= kTensionFull / 4 && Gauge(context) < kTensionFull / 4)
    Voice(scene, PartyTypeIndex(p->m_typeId), 31);
}

// The share of gauge costs the party's gauge-cost effect takes off.
float GaugeCostCut(GameScene* scene) {
  const PowerUpSlot& slot = scene->party.powerUps[3];
  return slot.time > 0.0f ? slot.ratio : 0.0f;
}

// A use counter up by one, held at 9999; from 100 uses on, the counter's unlock id is queued
// once.
void CountUse(GameContext* context, int32_t* counter, int32_t unlockId) {
  std::atomic_ref<int32_t> word(*counter);
  if (word.fetch_add(1, std::memory_order_acq_rel) + 1 >= kUseCountCap) word.exchange(kUseCountCap);
  if (word.load(std::memory_order_acquire) >= 100 && !(context->sceneState.load() & kSceneStateNoAchievements))
    QueueAchievementOnce(context, unlockId);
}

void RaiseHpToOne(CPlayer* p) {
  if (Hp(p) < 1.0f) SetCurrentHp(p, 1.0f);
}

// The panel counter of the shortcut HUD: 22 … 32, then 1 … 32 while pad action 5 is held.
void PanelStep(PlayerSceneState* w, bool padHeld) {
  int32_t& n = w->shortcutPanel;
  if (!padHeld) {
    if (n > 0) n = 0;
  } else if (n == 0) {
    n = 22;
  } else if (n > 31) {
    n = 1;
  } else {
    ++n;
  }
}

void AddToPool(GameScene* scene, GameContext* context, int32_t gain) {
  std::atomic_ref<int32_t> pool(scene->save.skillPoints);
  const int64_t cap = int64_t{ReadSpMax(context)} * 100;
  int32_t v = pool.load(std::memory_order_relaxed);
  int64_t next = 0;
  do {
    next = int64_t{v} + gain;
    next = gain < 0 ? std::max<int64_t>(next, 0) : std::min<int64_t>(next, cap);
  } while (!pool.compare_exchange_weak(v, static_cast<int32_t>(next), std::memory_order_relaxed));
}

}  // namespace
}  // namespace boost_skill

using namespace boost_skill;

int32_t CPlayer::BoostAndSkillInput() {
  GameScene* scene = Scene();
  GameContext* context = Context(scene);
  PlayerSceneState* w = SceneWords();
  if (!context || !w) return 0;
  const InputDeviceState* device = GetInputDeviceState();
  const bool keyboard = device && device->lastDevice == kKeyboardDevice;
  const bool padHeld = IsPadActionHeld(scene, kPadActionGuard);
  const bool pressed =
      (padHeld && IsPadActionInput(scene, 24)) || (keyboard && IsActionInput(scene, 131, 1) != 0);
  if (pressed) {
    w->boostRequest = 1;
    if (w->shortcutPanel > 0) w->shortcutPanel = 0;
  } else {
    w->boostRequest = 0;
    PanelStep(w, padHeld);
  }

  bool burst = false;
  if (w->boostRequest && !(GetMotionAttrA() & kActNoSkillStart)) {
    if (!scene->boostActive) {
      if (scene->leaderHeld) return 0;
      if (!BoostReady(scene)) {
        if (context->boostUnlock) PlaySE3D(1854, 100);
        return 0;
      }
      w->boostRequest = 0;
      RaiseHpToOne(this);
      BoostMotionState = 3;
      w->boostTransition = 2;
      scene->boostActive = 1;
      CountUse(context, &context->boostUses, 26);
      context->sceneState.fetch_and(~kSceneStateBoostClear);
      SetMainMotionByName("ANI_BOOST_START", -1, 1);
      return 0;
    }
    if (!context->burstUnlock) return 0;
    if (CPlayer* controlled = AsCPlayer(Leader()); controlled && controlled->HookShotState > 1) return 0;
    w->boostRequest = 0;
    RaiseHpToOne(this);
    burst = true;
    w->boostTransition = 2;
    scene->boostActive = 0;
  }
  context->sceneState.fetch_and(~kSceneStateBoostClear);
  if (!burst && !padHeld && !keyboard) return 0;
  if (!IsPlayerControlFree(context) || player::ConditionLevel(this, 2) >= 3 || w->coolDown[0] > 0.0f ||
      w->coolDown[1] > 0.0f)
    return 0;

  const int32_t member = PartyTypeIndex(m_typeId);
  int32_t skill = -1, slot = -1;
  const MemberSkillSlot* record = nullptr;
  if (burst) {
    auto burstSkill = GetPlayerArea().services.burstSkillId;
    skill = burstSkill ? burstSkill(this) : -1;
    double cost = static_cast<double>(Row(BalanceRowId::BURST_TENSION, context)) * Gauge(context);
    if (const int32_t b = GetEquipBonus(scene, 6); b != 0) cost -= cost * b * 0.01;
    AddEXGauge(scene, -static_cast<int32_t>(std::clamp(std::ceil(cost), 0.0, double{kTensionFull})), nullptr,
               nullptr, false, false);
    CountUse(context, &context->burstUses, 27);
  } else {
    for (int32_t k = 0; k < 4 && slot < 0; ++k)
      if (IsActionInput(scene, 127 + k, 1)) slot = k;
    if (slot < 0) return 0;
    const int32_t shortcut = ShortcutSkillSlot(this, slot);
    if (shortcut == -1) return 0;
    if (shortcut == kCommonSkill) {
      skill = kCommonSkill;
    } else if (member >= 0 && member < kPartyMembers && shortcut >= 0 && shortcut < kMemberSkillSlots) {
      record = &scene->save.members[member].skillSlots[shortcut];
      skill = SkillSlotValue(scene, record);
    }
  }

  const uint32_t state = GetMotionAttrA();
  const bool permitted = skill == kCommonSkill
                             ? !(state & 0x10000000u)
                             : !(state & kActNoSkillStart) && IsPlayerControlFree(context) &&
                                   !(scene->boostActive && Gauge(context) <= 0);
  if (skill <= 0) return 0;
  if (const SkillEntry* e = SkillTableFind(scene, skill)) {
    int32_t cost = 0, available = 0;
    GetSkillCost(this, &cost, &available, e->spCost);
    if (available >= cost) {
      if (!permitted) return 0;
      w->combatHoldTime = std::max(w->combatHoldTime, 150.0f);
      UseSkill(this, skill, record);
      if (scene->boostActive) {
        const double drain = static_cast<double>(Row(BalanceRowId::BOOST_REDUCE_TENSION, context)) *
                             Row(BalanceRowId::BOOST_REDUCE_SKILLATK, context) * 100000.0 * (1.0 - GaugeCostCut(scene));
        DrainGauge(this, scene, context, RoundAway(std::clamp(drain, 0.0, double{kTensionFull})));
      }
      m_anim[0].actFlags.fetch_or(kActNoSkillStart, std::memory_order_relaxed);
      m_anim[1].actFlags.fetch_or(kActNoSkillStart, std::memory_order_relaxed);
      if (slot >= 0) w->shortcutHud[slot][0] = 10.0f, w->shortcutHud[slot][1] = 32.0f;
      if (skill == kCommonSkill) StartFlashGuard();
      return 1;
    }
  }
  if (!scene->leaderHeld && slot >= 0) PlaySE3D(1854, 100);
  return 0;
}

void CPlayer::BoostGaugeStep() {
  GameScene* scene = Scene();
  GameContext* context = Context(scene);
  PlayerSceneState* w = SceneWords();
  if (!context || !w) return;
  const float step = m_frameFactor;
  if (scene->boostActive) {
    if (!w->boostPause) {
      // The whole gauge lasts BOOST_MAX_TIME seconds; a time of 0 or less (or a missing row)
      // lasts nothing, so the drain takes the whole gauge.
      const float maxTime = Row(BalanceRowId::BOOST_MAX_TIME, context);
      const double drain = maxTime > 0.0f ? 333333.34 / maxTime * step : double{kTensionFull};
      DrainGauge(this, scene, context, RoundAway(std::clamp(drain, 0.0, double{kTensionFull})));
      if (Gauge(context) <= 0 && !m_jumpActive) {
        BoostMotionState = 3;
        w->boostTransition = 2;
        scene->boostActive = 0;
        SetMainMotionByName("ANI_BOOST_END", -1, 1);
      }
    }
    // The gauge-gain paths reset the same timer (AddEXGauge).
    m_tensionIdle = 0.0f;
    return;
  }
  m_tensionIdle += step;
  const float wait = Row(BalanceRowId::TENSION_REDUCE_TIME, context) * 30.0f;
  if (m_tensionIdle < wait || w->boostPause) return;
  // A quartic curve takes a full gauge to 0 in S x 30 frames after the wait; an S of 0 or less
  // empties it at once.
  const float speed = Row(BalanceRowId::TENSION_REDUCE_SPEED, context);
  double decay = kTensionFull;
  if (speed > 0.0f) {
    const double b = std::min((m_tensionIdle - wait) * kPerFrame / speed, 1.0f);
    const double a = std::max(b - step * kPerFrame / speed, 0.0);
    decay = (b * b * b * b - a * a * a * a) * kTensionFull;
  }
  const int32_t amount = RoundAway(std::clamp(decay * (1.0 - GaugeCostCut(scene)), 0.0, double{kTensionFull}));
  if (amount > 0) AddEXGauge(scene, -amount, nullptr, nullptr, true, true);
}

void CPlayer::StaminaRegenStep() {
  GameScene* scene = Scene();
  GameContext* context = Context(scene);
  if (!context) return;
  const float regainTime = Row(BalanceRowId::STAMINA_REGAIN_TIME, context);
  if ((GetMotionAttrA() & (kActAttacking | kActGuarding)) || HookShotState != 0 || WallRunState != 0 ||
      GlideState != 0 || DiveState != 0) {
    StaminaIdleTime = scene->boostActive ? regainTime : 0.0f;
    return;
  }
  StaminaIdleTime += m_frameFactor;
  if (StaminaIdleTime < regainTime) return;
  double gain = static_cast<double>(Row(BalanceRowId::STAMINA_REGAIN_SPEED, context)) * 3.3333335 * m_frameFactor;
  if (scene->boostActive) gain *= Row(BalanceRowId::BOOST_STAMINA_REGAIN_MUL, context);
  const int32_t amount = RoundAway(std::clamp(gain, -1e9, 1e9));
  if (context->spLock && amount >= 0) return;
  AddToPool(scene, context, amount);
}

void BoostSkillInstall() {
  PlayerSteps& st = GetPlayerArea().steps;
  st.staminaRegenStep = [](CPlayer* p) { p->StaminaRegenStep(); };
  st.boostGaugeStep = [](CPlayer* p) { p->BoostGaugeStep(); };
  st.useSkill = [](CPlayer* p, int32_t skill) { UseSkill(p, skill, nullptr); };
}

// ---- The boost mode's system effects ---------------------------------------------------

bool CounterPassedPeriod(int32_t p, int32_t c, int32_t period) {
  if (p == c) return false;
  if (period <= 1) return true;
  return c - p >= period || c % period < p % period;
}

void BoostEffectTick(GameScene* scene) {
  if (!scene || !scene->boostActive) return;
  // 1. A missing row or value gives 0; a period below 1 counts as 1.
  const int32_t row = FindBalanceRow("BOOST_EFX_SYSTEM");
  const auto value = [row](int32_t column) { return row >= 0 ? static_cast<int32_t>(std::lround(GetBalanceValue(row, column))) : 0; };
  const int32_t pairs[2][2] = {{value(0), value(1)}, {value(3), value(4)}};
  // 2.
  const int32_t c = scene->frameCount, p = scene->prevFrameCount;
  for (const auto& pair : pairs) {
    const int32_t id = pair[0], period = pair[1] < 1 ? 1 : pair[1];
    if (id < 0 || !CounterPassedPeriod(p, c, period)) continue;
    SpawnEffectAt(0, ResolveEffectSet("SYSTEM", id, nullptr), id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, &scene->baseStep, nullptr, 1.0f, 1.0f);
  }
  // 3.
  if (CPlayer* leader = AsCPlayer(SceneLeader(scene))) leader->BoostTick();
}

void BoostEffectsInstall() {
  GetSceneTickHooks().steps[kTickBoostEffectTick] = [](GameScene* scene, float) { BoostEffectTick(scene); };
}
