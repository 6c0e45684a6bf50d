// Status values by kind, the stun build-up, the party gauges and the skill cost.
#include "chara/char_status.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "game/game_area.h"
#include "party/party_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "game/map_rules.h"
#include "party/party_equip.h"
#include "party/party_items.h"
#include "party/party_levels.h"
#include "party/party_voice.h"
#include "sound/sound.h"
#include "table/balance.h"

LevelStatus BaseStatus(const CCharMgr* chr) {
  LevelStatus s = chr->m_status;
  s.hp = std::atomic_ref<float>(const_cast<float&>(chr->m_baseHp)).load(std::memory_order_relaxed);
  return s;
}

LevelStatus BonusStatus(const CCharMgr* chr) { return chr->m_statusBonus; }

void StoreBaseStatus(CCharMgr* chr, const LevelStatus& status) {
  chr->m_status = status;
  SetBaseHp(chr, status.hp);
}

// m_bonusHp is the bonus record's HP word: one store writes both.
void StoreBonusStatus(CCharMgr* chr, const LevelStatus& status) { chr->m_statusBonus = status; }

int32_t DifficultyColumn(const GameContext* context) {
  if (!context || !context->scene) return 1;
  const int32_t bits = context->gameFlags[504];
  if (bits & 4) return 0;
  if (bits & 2) return 3;
  if (bits & 1) return 2;
  return 1;
}

float BalanceCell(int32_t row, int32_t column) { return GetBalanceValue(row, column); }

namespace {

float Cell(BalanceRowId row, int32_t column) { return GetBalanceValue(row, column); }

float Raw(CCharMgr* c, int32_t kind);

float Equip(CCharMgr* c, bool attack) {
  if (!(c->m_kind & 1)) return 0.0f;
  GameScene* scene = CurrentScene();
  const int32_t slot = PartySlotOfChr(scene, c);
  if (!scene || slot < 0) return 0.0f;
  return attack ? EquipAttackValue(scene, slot) : EquipDefenceValue(scene, slot);
}

// The value before the party cap; kind 1 lowers the base HP to the uncapped maximum.
float Raw(CCharMgr* c, int32_t kind) {
  const LevelStatus b = BaseStatus(c);
  const LevelStatus x = BonusStatus(c);
  const float* mul = c->m_statusMul;
  switch (kind) {
    case 0: return static_cast<float>(b.level + x.level);
    case 1: {
      const float max = Raw(c, 30);
      if (BaseHp(c) > max) SetBaseHp(c, max);
      return max;
    }
    case 2: return b.hp + x.hp;
    case 7: return Raw(c, 31);
    case 8: return Raw(c, 32);
    case 13: return Equip(c, true) * (1.0f + mul[4]);
    case 14: return Equip(c, false) * (1.0f + mul[5]);
    case 19: return Raw(c, 13) + Raw(c, 7);
    case 20: return Raw(c, 14) + Raw(c, 8);
    case 25: return b.exp;
    case 26: return static_cast<float>(b.word44);
    case 30: {
      float v = b.maxHp + x.maxHp;
      if (c->m_kind & 1) v += 10.0f * static_cast<float>(MemberWordOf(CurrentScene(), c, kWordHpUp));
      return v;
    }
    case 31: return (b.attack + x.attack) * (1.0f + mul[0]);
    case 32: return (b.defence + x.defence) * (1.0f + mul[1]);
    case 36: return b.extra1;
    case 37: return b.extra3;
    case 38: return b.extra2;
    default: return 0.0f;
  }
}

}  // namespace

float GetStatusValue(CCharMgr* chr, int32_t kind) {
  if (!chr) return 0.0f;
  const float v = Raw(chr, kind);
  if (kind == 0 || kind == 25 || kind == 26) return v;
  return chr->m_kind == 1 ? std::min(v, kPartyStatusCap) : v;
}

float ShownHp(CCharMgr* chr) {
  const float v = BaseHp(chr) + chr->m_bonusHp;
  return chr->m_kind == 1 ? std::min(v, kPartyStatusCap) : v;
}

float ShownMaxHp(CCharMgr* chr) {
  const float v = GetStatusValue(chr, 30) + GetStatusValue(chr, 33);
  if (BaseHp(chr) > v) SetBaseHp(chr, v);
  return chr->m_kind == 1 ? std::min(v, kPartyStatusCap) : v;
}

CCharMgr* SlotChr(GameScene* scene, int32_t slot) {
  GameContext* context = SceneContext(scene);
  if (!context || slot < 0 || slot >= kPartySlotCount) return nullptr;
  return static_cast<CCharMgr*>(context->objects->partySlots[slot].character);
}

int32_t PartySlotOfChr(GameScene* scene, const CCharMgr* chr) {
  if (!chr) return -1;
  for (int32_t m = 0; m < kPartySlotCount; ++m)
    if (SlotChr(scene, m) == chr) return m;
  return -1;
}

bool MemberForbidsEffects(GameScene* scene, const CCharMgr* chr) {
  if (!scene || !chr || chr->m_kind != 1) return false;
  const int32_t m = chr->m_partyIndex >= 0 && chr->m_partyIndex < kPartyMembers ? chr->m_partyIndex
                                                                                 : PartySlotOfChr(scene, chr);
  return m >= 0 && m < kPartyMembers && scene->save.members[m].fixedHidden != 0;
}

int32_t MemberWordOf(GameScene* scene, const CCharMgr* chr, int32_t word) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  const int32_t slot = PartySlotOfChr(scene, chr);
  return slot >= 0 && h.memberWord ? h.memberWord(scene, slot, word) : 0;
}

int32_t ReadSpMax(GameContext* context) {
  if (!context) return 100;
  int32_t v = context->spMax.load(std::memory_order_relaxed);
  const int32_t c = std::clamp(v, 100, 200);
  if (c != v) context->spMax.compare_exchange_strong(v, c, std::memory_order_relaxed);
  return c;
}

int32_t WeaknessLevel(const CCharMgr* chr) {
  return chr ? StatusValueToLevel(3, chr->m_conditions.condTime[3]) : 0;
}

bool InterceptLive(GameScene* scene) {
  const DefenceView battle = SideDefence().View(scene);
  return battle.state != 9 && battle.activeInWave;
}

// A character's sound effect at its place (none: unplaced), at the table's range, as the
// sound-effect table's plays are made.
void PlaySe(GameScene*, int32_t id, const Vec4* at, float volume) {
  SePlayRequest r{};
  r.id = id;
  r.positioned = at != nullptr;
  if (at) r.x = at->x, r.y = at->y, r.z = at->z;
  r.volume = static_cast<int32_t>(volume);
  r.f = 1.0f;
  r.d = -1;
  PlaySE3D(&r);
}

bool PlayVoice(GameScene* scene, int32_t member, int32_t situation) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  return h.voice ? h.voice(scene, member, situation) : PartyVoicePlay(scene, member, situation);
}

uint64_t SpawnOn(GameScene* scene, CCharMgr* chr, int32_t effectId, int32_t node, float yaw) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  return h.spawnEffect && effectId > 0 ? h.spawnEffect(scene, chr, effectId, node, yaw) : 0;
}

void StopEffectsOf(CCharMgr* chr) {
  EffectBridge::StopOwnerEffects(GetEffectArea().manager, -1, chr, false);
}

int32_t MotionId(CCharMgr* chr, const char* name) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  return h.motionId ? h.motionId(chr, name) : -1;
}

bool PlayingMotion(CCharMgr* chr, const char* name) {
  const int32_t id = MotionId(chr, name);
  return id >= 0 && GetMainMotionIndex(chr, 0) == id;
}

// ---- Level and stun -------------------------------------------------------------------------

void SetCharLevel(GameScene* scene, CCharMgr* chr, int32_t level) {
  if (!chr || !(chr->m_kind & (2 | 4 | 8))) return;
  if (static_cast<float>(level) == GetStatusValue(chr, 0)) return;
  GameContext* context = SceneContext(scene);
  if (!context || !FindGrowthRow(context, chr->m_typeId)) return;
  LevelStatus rec{};
  rec.level = static_cast<int16_t>(level);
  CalcLevelStats(scene, &rec, chr->m_typeId, 0.0f, 0.5f);
  StoreBaseStatus(chr, rec);
  for (int32_t i = 0; i < chr->m_subPartCount && chr->m_subParts; ++i)
    if (CCharMgr* part = chr->m_subParts[i]) chr->SetupSubAtariPart(part, nullptr);
}

int32_t PlaySwoon(CCharMgr* chr, int32_t amount, bool direct) {
  if (!chr || chr->m_kind != 4) return 0;
  CCharMgr* c = chr;
  if (c->IsSubPart()) {
    if (amount < 0 || c->m_stunTransfer < 0.0f) return 0;
    amount = RoundAway(amount * c->m_stunTransfer);
    c = c->m_owner;
    if (!c || c->m_kind != 4) return 0;
  }
  GameScene* scene = CurrentScene();
  if (amount <= 0) {
    c->m_stunAccum += amount;
  } else if (direct) {
    c->m_stunAccum += amount;
    if (c->m_stunAccum >= c->m_stunLimit) c->m_stunTime = 0.0f;
    else if (c->m_stunTime > 0.0f) c->m_stunTime = static_cast<float>(c->m_stunAccum);
  } else if (c->m_stunTime == 0.0f) {
    static constexpr float kFactor[4] = {1.2f, 1.0f, 0.85f, 0.4f};
    const float f = kFactor[DifficultyColumn(SceneContext(scene))];
    c->m_stunAccum += std::max(1, RoundAway(amount * f));
  }
  if (c->m_stunAccum > c->m_stunLimit) c->m_stunAccum = c->m_stunLimit;
  if (c->m_stunAccum < 0) c->m_stunAccum = 0;
  if (c->m_stunAccum < c->m_stunLimit) return 0;
  if (c->m_stunTime > 0.0f) return 0;
  if (ShownHp(c) < 1.0f && !(c->m_flags & kCharFlagAliveAtZeroHp)) return 0;

  c->m_stunWord = -1.0f;
  c->m_stunTime = static_cast<float>(c->m_stunAccum);
  StopEffectsOf(c);
  if (!PlayingMotion(c, "ANI_SWOON_S") && !PlayingMotion(c, "ANI_SWOON") && !PlayingMotion(c, "ANI_SWOON_E"))
    c->SetMainMotionByName("ANI_SWOON_S", -1, 1);
  SpawnOn(scene, c, GetBalanceInt(BalanceRowId::SYSEFX_STUNHIT, 0), -1, c->GetYaw());

  SideDefence().Stunned(scene, c);
  return 1;
}

// ---- Gauges ---------------------------------------------------------------------------------

namespace {

float HpRatio(CCharMgr* c) {
  const float max = std::min(ShownMaxHp(c), kPartyStatusCap);
  const float hp = std::min(ShownHp(c), kPartyStatusCap);
  return max > 0.0f ? hp / max : 0.0f;
}

float YawOf(float dx, float dy) { return SafeAtan2(dx, dy) + 3.14159265f; }

// Each other party character aiming at t adds b + trunc(amount x r).
int32_t ShareAmount(GameScene* scene, int32_t amount, CCharMgr* self, CCharMgr* t, int32_t b, float r) {
  for (int32_t m = 0; m < kPartySlotCount; ++m) {
    CCharMgr* c = SlotChr(scene, m);
    if (!c || c == self) continue;
    if (c->m_target == t || c->m_target2 == t) amount += b + static_cast<int32_t>(amount * r);
  }
  return amount;
}

}  // namespace

void AddSP(GameScene* scene, int32_t amount, CCharMgr* attacker, CCharMgr* hitObject, bool quiet, bool strong) {
  if (!scene) return;
  GameContext* context = SceneContext(scene);
  if (context && context->spLock && amount >= 0) return;
  std::atomic_ref<int32_t> pool(scene->save.skillPoints);
  if (amount < 0) {
    AddClamped(pool, amount, 0, INT32_MAX);
    return;
  }
  if (!attacker) {
    const int32_t cap = ReadSpMax(context) * 100;
    UpdateAtomic(pool, [&](int32_t v) { return static_cast<int32_t>(std::min<int64_t>(int64_t{v} + amount, cap)); });
    if (!quiet) scene->spGaugeTimer.store(10.0f, std::memory_order_relaxed);
    return;
  }
  CCharMgr* t = attacker->m_target && (attacker->m_target->m_kind & 4) ? attacker->m_target : nullptr;
  const bool big = strong || attacker == SceneLeader(scene);
  // A share needs a monster target: without one every idle member would count as aiming at it.
  if (t && hitObject == t && !strong) amount = ShareAmount(scene, amount, attacker, t, big ? 10 : 5, big ? 0.03f : 0.01f);
  if (DifficultyColumn(context) == 0) amount = RoundAway(amount * 1.5);
  if (const int32_t w = WeaknessLevel(attacker); w > 0)
    amount -= RoundAway(w * Cell(BalanceRowId::STATUS_WEAKNESS, 3) * amount * 0.5);
  if (attacker->m_kind & 1) {
    if (const int32_t c = MemberWordOf(scene, attacker, kWordSpCharge); c != 0)
      amount += RoundAway((1.0 - HpRatio(attacker)) * c * amount * 0.1);
  }
  const PowerUpSlot& bonus = scene->party.powerUps[2];
  if (bonus.time > 0.0f) amount += RoundAway(amount * bonus.ratio);

  scene->spPickupCounter.fetch_add(amount, std::memory_order_relaxed);
  if (!hitObject) return;
  // Claim one step of 75 at a time, so two workers never spawn for the same points.
  int32_t v = scene->spPickupCounter.load(std::memory_order_relaxed);
  while (v >= kSpPickupStep) {
    if (!scene->spPickupCounter.compare_exchange_weak(v, v - kSpPickupStep, std::memory_order_relaxed)) continue;
    const Vec4* from = attacker->GetPos();
    const Vec4* to = hitObject->GetPos();
    float yaw = attacker == hitObject ? attacker->GetYaw() : YawOf(to->x - from->x, to->y - from->y);
    const CharStatusHooks& h = GetCharaArea().statusHooks;
    if (const auto cameraYaw = GetCharaArea().workHooks.cameraYaw) yaw -= cameraYaw(scene);
    if (h.spawnSpPickup) h.spawnSpPickup(scene, to, yaw);
    v = scene->spPickupCounter.load(std::memory_order_relaxed);
  }
}

void AddEXGauge(GameScene* scene, int32_t amount, CCharMgr* chr, CCharMgr* hitObject, bool quiet, bool noShare) {
  if (!scene) return;
  GameContext* context = SceneContext(scene);
  if (!context) return;
  if (amount >= 0 && !context->tensionUnlock) return;
  if (amount < 0) {
    if (const int32_t w = WeaknessLevel(chr); w > 0)
      amount += RoundAway(w * Cell(BalanceRowId::STATUS_WEAKNESS, 3) * amount);
    AddClamped(context->tensionGauge(), amount, 0, kTensionFull);
    return;
  }
  CCharMgr* leader = SceneLeader(scene);
  if (chr) {
    CCharMgr* t = chr->m_target && (chr->m_target->m_kind & 4) ? chr->m_target : nullptr;
    int32_t b = 5;
    float r = 0.01f;
    if (leader && (chr == leader || hitObject == leader)) {
      b = 10;
      r = 0.05f;
      std::atomic_ref<float>(leader->m_tensionIdle).store(0.0f, std::memory_order_relaxed);
    }
    if (const int32_t w = WeaknessLevel(chr); w > 0)
      amount -= RoundAway(w * Cell(BalanceRowId::STATUS_WEAKNESS, 3) * amount * 0.5);
    if (!noShare && t && hitObject == t) amount = ShareAmount(scene, amount, chr, t, b, r);
    static constexpr double kFactor[4] = {1.5, 1.0, 0.8, 0.5};
    const int32_t col = DifficultyColumn(context);
    amount = RoundAway(amount * kFactor[col]);
    if (chr->m_kind & 1) {
      if (const int32_t c = MemberWordOf(scene, chr, kWordExCharge); c != 0)
        amount += RoundAway((1.0 - HpRatio(chr)) * c * amount * 0.1);
    }
    amount += RoundAway(GetEquipBonus(scene, 7) * amount * 0.01);
    const double v = scene->boostActive ? Cell(BalanceRowId::BOOST_TENSION_GET_MUL, col)
                                        : Cell(BalanceRowId::TENSION_GET_MUL, col);
    const double h = leader ? HpRatio(leader) : 1.0;
    const double lo = Cell(BalanceRowId::TENSION_GET_HPMIN_RATIO, col);
    const double hi = Cell(BalanceRowId::TENSION_GET_HPMAX_RATIO, col);
    const double s = hi != lo ? std::clamp((h - lo) / (hi - lo), 0.0, 1.0) : 0.0;
    const double mlo = Cell(BalanceRowId::TENSION_GET_HPMIN_MUL, col);
    const double mhi = Cell(BalanceRowId::TENSION_GET_HPMAX_MUL, col);
    amount = RoundAway(((mhi - mlo) * s + mlo) * v * amount);
    const PowerUpSlot& bonus = scene->party.powerUps[3];
    if (bonus.time > 0.0f) amount += RoundAway(amount * bonus.ratio);
  }
  const int32_t old = AddClamped(context->tensionGauge(), amount, INT32_MIN, kTensionFull);
  if (!(context->sceneState & 1u) && old < kTensionFull && int64_t{old} + amount > 9999999) {
    if (leader) SpawnOn(scene, leader, GetBalanceInt(BalanceRowId::SYSEFX_EX_MAX, 0), -1, leader->GetYaw());
    if (!quiet && leader) {
      // One sound per 150 frames even when several workers fill the gauge at once; 0: never.
      const int32_t stamp = scene->frameCount + 1;
      int32_t last = scene->lastExFullFrame.load(std::memory_order_relaxed);
      while (last == 0 || stamp - last > 150) {
        if (scene->lastExFullFrame.compare_exchange_weak(last, stamp, std::memory_order_relaxed)) {
          PlaySe(scene, 1059, leader->GetPos(), 100.0f);
          PlayVoice(scene, leader->m_typeId - 1, 10);
          break;
        }
      }
    }
  }
  if (amount > 0 && leader) std::atomic_ref<float>(leader->m_tensionIdle).store(0.0f, std::memory_order_relaxed);
  if (!quiet) scene->exGaugeTimer.store(10.0f, std::memory_order_relaxed);
}

void AddPercentGauge(GameScene* scene, float x) {
  if (!scene) return;
  GameContext* context = SceneContext(scene);
  if (!context) return;
  if (scene->boostActive) x *= x >= 0.0f ? 1.5f : 0.5f;
  x += static_cast<float>(GetEquipBonus(scene, 4)) * x * -0.01f;
  CCharMgr* leader = SceneLeader(scene);
  if (const int32_t w = WeaknessLevel(leader); w > 0) {
    const double d = w * Cell(BalanceRowId::STATUS_WEAKNESS, 3) * x;
    if (x >= 0.0f) x -= static_cast<float>(RoundAway(d * 0.5));
    else x += static_cast<float>(RoundAway(d));
  }
  const int32_t n = RoundAway(static_cast<double>(x) * 100000.0);
  if (x >= 0.0f) {
    UpdateAtomic(context->percentGauge, [n](int32_t g) {
      if (g >= 0) return static_cast<int32_t>(std::min<int64_t>(int64_t{g} + n, kPercentFull));
      const int64_t v = int64_t{g} - n;
      return v <= -kPercentFull ? kPercentFull : static_cast<int32_t>(v);
    });
  } else {
    scene->percentGaugeTimer.store(0.0f, std::memory_order_relaxed);
    UpdateAtomic(context->percentGauge, [n](int32_t g) {
      if (g < 0) return g;
      const int64_t v = int64_t{g} + n;
      return v < 0 ? -1 : static_cast<int32_t>(v);
    });
  }
}

int32_t GetSkillCost(CCharMgr* chr, int32_t* outCost, int32_t* outAvailable, int32_t baseCost) {
  GameScene* scene = CurrentScene();
  const bool leader = chr && chr == SceneLeader(scene);
  if (outAvailable)
    *outAvailable = leader && scene ? std::atomic_ref<int32_t>(scene->save.skillPoints).load(std::memory_order_relaxed)
                                    : 10000;
  int32_t cost = baseCost * 100;
  cost += (MemberWordOf(scene, chr, kWordCostReduction) * cost) / -100;
  cost += (MemberWordOf(scene, chr, kWordCostIncrease) * cost) / 10;
  if (scene) cost += (GetEquipBonus(scene, 5) * cost) / -100;
  if (const int32_t w = WeaknessLevel(chr); w > 0) cost += RoundAway(w * Cell(BalanceRowId::STATUS_WEAKNESS, 3) * cost);
  if (scene && (scene->skillModeWords[0] == 4 || scene->skillModeWords[0] == 10 || scene->skillModeWords[1] == 4 ||
                scene->skillModeWords[1] == 10))
    cost = 0;
  float g = 0.0f;
  if (scene && scene->party.powerUps[2].time > 0.0f) g = std::max(scene->party.powerUps[2].ratio * -0.5f, -0.75f);
  if (outCost) *outCost = cost - RoundAway(cost * g);
  return 0;
}

void RefillHP(CCharMgr* chr) {
  if (!chr || !(chr->m_kind & 1)) return;
  if (BaseHp(chr) < 1.0f && chr->m_reviveTimer > 1) {
    chr->m_reviveTimer += 1800;
    return;
  }
  SetBaseHp(chr, std::min(GetStatusValue(chr, 30) + GetStatusValue(chr, 33), kPartyStatusCap));
}

void RecoverHPMax(CCharMgr* chr) {
  if (!chr || !(chr->m_kind & 1)) return;
  if (BaseHp(chr) < 1.0f) {
    if (chr->m_reviveTimer > 1) chr->m_reviveTimer += 1800;
    return;
  }
  const float full = GetStatusValue(chr, 30) + GetStatusValue(chr, 33);
  SetBaseHp(chr, chr->m_kind == 1 ? std::min(full, kPartyStatusCap) : full);
}

void CCharMgr::RecoverHPMax() { ::RecoverHPMax(this); }

float CCharMgr::StatusValue(int32_t kind) { return GetStatusValue(this, kind); }

void CCharMgr::AddHp(float amount, int32_t revive, int32_t, int32_t) { AddHPFrom(this, amount, revive, nullptr); }
