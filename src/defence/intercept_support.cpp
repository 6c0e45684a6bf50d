#include "defence/intercept_support.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_params.h"
#include "effect/effect_api.h"
#include "fieldobj/damage_numbers.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/maths.h"
#include "party/party_food.h"
#include "player/camera.h"
#include "table/balance.h"
#include "table/npc_param_table.h"

namespace {

constexpr int32_t kSupporterFourteen = 14;

// Sums b (or b over the duration) over the listed calls of a kind.
template <typename F>
bool SumCalls(const InterceptBattle* battle, int32_t kind, F&& term, float* sum) {
  bool found = false;
  float s = 0.0f;
  for (const SupportCall& call : battle->supportCalls) {
    if (call.kind == -1) break;
    if (call.kind != kind || !term(call)) continue;
    s += static_cast<float>(call.b) * 0.01f;
    found = true;
  }
  *sum = s;
  return found;
}

bool RateOf(const InterceptBattle* battle, int32_t kind, float* rate) {
  bool found = false;
  float s = 0.0f;
  for (const SupportCall& call : battle->supportCalls) {
    if (call.kind == -1) break;
    if (call.kind != kind) continue;
    s += static_cast<float>(call.b) / static_cast<float>(std::max(call.a, 1)) * 0.01f;
    found = true;
  }
  *rate = s;
  return found;
}

EffectDataHandle EffectSet(const InterceptBattle* battle, int32_t effectId) {
  return battle->effectFile ? battle->effectFile : ResolveEffectSet("SYSTEM", effectId, nullptr);
}

int32_t EffectOfRow(BalanceRowId row) { return static_cast<int32_t>(GetBalanceValue(row, 0)); }

void EffectOn(const InterceptBattle* battle, BalanceRowId row, CCharMgr* c) {
  const int32_t id = EffectOfRow(row);
  if (id <= 0) return;
  SpawnEffectAt(0, EffectSet(battle, id), id, c->GetPos(), nullptr, nullptr, nullptr, c, nullptr, nullptr, c, nullptr,
                nullptr, 1.0f, 1.0f);
}

// The point a map ray from `from` toward `to` reaches (to itself when nothing is in the way).
Vec4 RayPoint(GameScene* scene, CCharMgr* excluded, const Vec4& from, const Vec4& to) {
  const Vec4 move{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  Vec4 hit{};
  return MapRayTest(scene, excluded, &from, &move, &hit, nullptr, 1, nullptr) ? hit : to;
}

Vec4 Dropped(GameScene* scene, const Vec4& p) {
  const Vec4 top{p.x, p.y, p.z + 10.0f, 0.0f};
  return RayPoint(scene, nullptr, top, Vec4{p.x, p.y, p.z - 100.0f, 0.0f});
}

CCharMgr* AttackTarget(const InterceptBattle* battle, CCharMgr* leader) {
  if (battle->scene && battle->scene->lockOnTarget) return BattleChr(battle->scene->lockOnTarget);
  if (leader)
    if (CCharMgr* t = leader->GetTarget()) return t;
  CCharMgr* monster = nullptr;
  ForEachLiveChr([&](CCharMgr* c) {
    if (!monster && (c->m_kind & 4) && InPlay(c) && Standing(c)) monster = c;
  });
  return monster ? monster : leader;
}

void Attack(InterceptBattle* battle, int32_t supporter, int32_t kind, int32_t a) {
  GameScene* scene = battle->scene;
  CCharMgr* leader = BattleLeader(battle);
  const int32_t stage = InterceptStageKind(battle);
  const float t = stage == 5 || stage == 7 ? 0.001f : 0.01f;
  const BalanceRowId row = supporter == kSupporterOne        ? BalanceRowId::SYSEFX_INT_HESKA1
                           : supporter == kSupporterFourteen ? BalanceRowId::SYSEFX_INT_MAUVIN
                                                             : BalanceRowId::SYSEFX_INT_LERGECATAPULT;
  CCharMgr* owner = supporter == kSupporterOne || supporter == kSupporterFourteen ? leader : nullptr;
  Vec4 at{};
  if (kind == 1) {
    const Vec4 focus = scene ? scene->sceneCamera.target : Vec4{};
    const float yaw = (scene ? CameraYaw(&scene->sceneCamera) : 0.0f) + (RandomUnitFloat() - 0.5f) * 0.8f;
    at = Vec4{focus.x - 3.0f * std::sin(yaw), focus.y + 3.0f * std::cos(yaw), focus.z, 0.0f};
    if (leader) at = RayPoint(scene, leader, *leader->GetPos(), at);
  } else if (CCharMgr* target = AttackTarget(battle, leader)) {
    at = *target->GetPos();
  }
  at = Dropped(scene, at);
  AttackEffectDesc d{};
  d.owner = owner;
  d.effectId = EffectOfRow(row);
  d.dataHandle = EffectSet(battle, d.effectId);
  d.side = owner && (owner->m_kind & 4) ? 3 : 14;
  d.absolutePosition = &at.x;
  d.yaw = RandomUnitFloat() * kTwoPi;
  d.copied[2] = static_cast<float>(a) * t;
  d.copied4 = std::bit_cast<uint32_t>(1.0f);
  d.copied5 = 1.0f;
  d.sizeOverride = -1.0f;
  SpawnAttackEffect(&d, nullptr, 1.0f, 1.0f, nullptr, 0);
}

// Every standing party member gets the all-heal effect; with revive, a fallen one comes back
// with a tenth of its maximum life.
void HealParty(InterceptBattle* battle, bool revive) {
  CCharMgr* leader = BattleLeader(battle);
  for (int32_t p = 0; p < 4; ++p) {
    CCharMgr* member = BattlePartyMember(battle, p);
    if (!member || member->m_typeId < 1 || member->m_typeId > kSupporters) continue;
    if (Standing(member)) {
      EffectOn(battle, BalanceRowId::SYSEFX_INT_ALLHEAL, member);
      continue;
    }
    if (!revive) continue;
    const float h = MaximumLife(member) * 0.1f;
    EffectOn(battle, BalanceRowId::SYSEFX_INT_HESKA2, member);
    const Vec4* at = member->GetPos();
    AddDamageNumber(8, RoundAway(h), at->x, at->y, at->z + 1.5f, member == leader ? 1.0f : 0.5f, nullptr, member);
    member->AddHP(h, 1);
  }
}

// A buff type by the supporter's level: 1-3, 1-6 from level 1, 7-12 from level 2; type 1 for a
// negative level or a flag number outside the game flags.
void FoodBuff(InterceptBattle* battle, int32_t supporter) {
  const NpcParamRow* row = battle->game ? FindNpcParam(battle->game->npcParams.get(), supporter) : nullptr;
  const bool bad = row && (row->levelFlag < 0 || row->levelFlag >= kGameFlagCount);
  const int32_t level = row ? SupporterLevel(battle->game, supporter) : 0;
  int32_t type = 1;
  if (!bad && level >= 0) type = level == 0 ? 1 + hal::CrtRand() % 3 : level == 1 ? 1 + hal::CrtRand() % 6 : 7 + hal::CrtRand() % 6;
  ApplyFoodBuff(battle->scene, type, 1);
}

void Gauge(InterceptBattle* battle, int32_t a, int32_t b) {
  CCharMgr* leader = BattleLeader(battle);
  AddEXGauge(battle->scene, a, leader, leader, false, true);
  AddSkillPoints(battle->scene, b);
  if (Standing(leader)) EffectOn(battle, BalanceRowId::SYSEFX_INT_HESKA3, leader);
}

int32_t LevelValue(const InterceptBattle* battle, int32_t supporter) {
  const NpcParamRow* row = battle->game ? FindNpcParam(battle->game->npcParams.get(), supporter) : nullptr;
  if (!row) return 0;
  int32_t variant = 0;
  if (supporter == kSupporterOne) variant = battle->supportVariant;
  else if (supporter == 6) variant = InterceptStageKind(battle) == 8 ? 0 : 1;
  const int32_t level = std::clamp(SupporterLevel(battle->game, supporter), 0, 3);
  return row->values[NpcParamEntry(variant, level)];
}

void Record(InterceptBattle* battle, int32_t slot, int32_t supporter, int32_t kind, int32_t a, int32_t b) {
  if (a <= 0) return;
  SupportCall& call = battle->supportCalls[slot];
  const bool same = call.supporter == supporter;
  call.supporter = supporter;
  call.kind = kind;
  call.a = a;
  call.b = b;
  call.remaining = call.duration = static_cast<float>(a);
  if (same) return;
  call.fade = call.pop = 0.0f;
  call.rowOffset = static_cast<float>(slot % 15) * -32.0f;
  call.level = LevelValue(battle, supporter);
}

}  // namespace

int32_t ActivateSupportCall(InterceptBattle* battle, int32_t supporter, int32_t kind, int32_t a, int32_t b) {
  if (supporter < 0 || supporter >= kSupporters) return -1;
  int32_t slot = 0;
  for (int32_t i = 0; i < kSupportCalls; ++i) {
    const int32_t held = battle->supportCalls[i].supporter;
    if (held == supporter || held == -1) {
      slot = i;
      break;
    }
  }
  switch (kind) {
    case 1:
    case 10:
    case 14:
      Attack(battle, supporter, kind, a);
      break;
    case 3: {
      switch (hal::CrtRand() % 4) {
        case 0:
          return ActivateSupportCall(battle, supporter, 4, a, b);
        case 1:
          return ActivateSupportCall(battle, supporter, 5, a, b * 2);
        case 2:
          return ActivateSupportCall(battle, supporter, 6, a, b + b / 2);
        default:
          return ActivateSupportCall(battle, supporter, 0, a, b);
      }
    }
    case 12:
      HealParty(battle, true);
      Record(battle, slot, supporter, kind, a, b);
      break;
    case 13:
      HealParty(battle, false);
      Record(battle, slot, supporter, kind, a, b);
      break;
    case 15:
      FoodBuff(battle, supporter);
      break;
    case 16:
      Gauge(battle, a, b);
      break;
    case 0:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
      Record(battle, slot, supporter, kind, a, b);
      break;
    default:
      break;
  }
  battle->supportBannerTime = 70.0f;
  battle->supportBanner = supporter;
  return kind;
}

bool HasSupportKind2(const InterceptBattle* battle) {
  float unused = 0.0f;
  return SumCalls(battle, 2, [](const SupportCall&) { return true; }, &unused);
}

bool GetSupportAttackFactor(const InterceptBattle* battle, float* factor) {
  float sum = 0.0f;
  const bool found = SumCalls(battle, 4, [](const SupportCall&) { return true; }, &sum);
  if (InterceptStageKind(battle) == 9) {
    *factor = 1.0f + sum;
    return found;
  }
  *factor = 1.0f + sum + 0.15f;
  return true;
}

bool GetSupportDamageFactor(const InterceptBattle* battle, float* factor) {
  float sum = 0.0f;
  const bool found = SumCalls(battle, 5, [](const SupportCall&) { return true; }, &sum);
  const float x = 1.0f - sum;
  if (InterceptStageKind(battle) == 9) {
    *factor = std::max(x, 0.01f);
    return found;
  }
  *factor = std::max(x - 0.15f, 0.01f);
  return true;
}

bool GetSupportKind6Sum(const InterceptBattle* battle, float* sum) {
  return SumCalls(battle, 6, [](const SupportCall&) { return true; }, sum);
}

bool GetSupportKind7Rate(const InterceptBattle* battle, float* rate) { return RateOf(battle, 7, rate); }
bool GetSupportKind8Rate(const InterceptBattle* battle, float* rate) { return RateOf(battle, 8, rate); }
bool GetSupportKind12Rate(const InterceptBattle* battle, float* rate) { return RateOf(battle, 12, rate); }

bool GetSupportKind9Factors(const InterceptBattle* battle, float* f1, float* f2) {
  float all = 0.0f, positive = 0.0f;
  const bool found = SumCalls(battle, 9, [](const SupportCall&) { return true; }, &all);
  SumCalls(battle, 9, [](const SupportCall& call) { return call.b >= 0; }, &positive);
  if (f1) *f1 = std::max(1.0f - all, 0.01f);
  if (f2) *f2 = std::max(1.0f - positive, 0.01f);
  return found;
}
