#include "party/party_food.h"

#include <cmath>

#include "table/item_table.h"
#include "party/party_internal.h"
#include "party/party_items.h"
#include "game/status_tick.h"
#include "libmisc/maths.h"
#include "table/balance.h"

using namespace party;

namespace {

constexpr BalanceRowId kFoodRows[12] = {
    BalanceRowId::FOODEFFID_CURE1,   BalanceRowId::FOODEFFID_BREAKUP1, BalanceRowId::FOODEFFID_STRDEFUP1,
    BalanceRowId::FOODEFFID_SPHEAL1, BalanceRowId::FOODEFFID_HPHEAL1,  BalanceRowId::FOODEFFID_EXPUP1,
    BalanceRowId::FOODEFFID_CURE2,   BalanceRowId::FOODEFFID_BREAKUP2, BalanceRowId::FOODEFFID_STRDEFUP2,
    BalanceRowId::FOODEFFID_SPHEAL2, BalanceRowId::FOODEFFID_HPHEAL2,  BalanceRowId::FOODEFFID_EXPUP2,
};
constexpr float kFoodTimeScale = 30.0f;   // time steps per second
constexpr int32_t kHealInterval = 90;

// Truncated toward zero; values no int holds (and NaN) give 0.
int32_t Truncate(float v) { return v > -2147483520.0f && v < 2147483520.0f ? static_cast<int32_t>(v) : 0; }

}  // namespace

void AddSkillPoints(GameScene* scene, int32_t points) {
  GameContext* context = Context(scene);
  if (Flag(context, 575) && points >= 0) return;
  int32_t& pool = SkillPointPool(scene);
  pool += points;
  if (points < 0) {
    if (pool < 0) pool = 0;
    return;
  }
  int32_t* ceiling = FlagSlot(context, 551);
  int32_t limit = ceiling ? *ceiling : 100;
  limit = limit < 100 ? 100 : limit > 200 ? 200 : limit;
  if (ceiling) *ceiling = limit;
  if (pool > limit * 100) pool = limit * 100;
}

namespace {

// Every member character's HP kept within its maximum; the whole party or only the controlled
// character healed by the rate of its maximum, with a heal number over the controlled one.
void HealParty(GameScene* scene, BalanceRowId row, bool controlledOnly) {
  GameContext* context = Context(scene);
  const float rate = GetBalanceValue(row, 2) * 0.03f;
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    SceneObject* chr = MemberChr(context, m);
    if (!chr) continue;
    float maxHp = ChrStatus(chr, 30) + ChrStatus(chr, 33);
    if (LevelStatus* own = ChrLevel(chr); own && own->hp > maxHp) own->hp = maxHp;
    const bool controlled = chr == Controlled(context);
    if (controlledOnly && !controlled) continue;
    if ((ChrKind(chr) & 1) && maxHp > 9999.0f) maxHp = 9999.0f;
    const float amount = maxHp * rate;
    ChrAddHp(chr, amount, 0, 0, 0);
    if (controlled && Services().addDamageNumber) {
      const int32_t shown = RoundHalfAwayPinLargest(amount);
      static constexpr float kOrigin[4] = {};
      const float* at = MemberChrPosition(chr);
      if (!at) at = kOrigin;
      Services().addDamageNumber(8, shown > 1 ? shown : 1, at[0], at[1], at[2] + 1.5f, 1.0f);
    }
  }
}

}  // namespace

int32_t FoodBalanceRow(int32_t type) {
  return type >= 1 && type <= 12 ? static_cast<int32_t>(kFoodRows[type - 1]) : -1;
}

void ApplyFoodBuff(GameScene* scene, int32_t type, int32_t slot) {
  if (!scene || slot < 0 || slot >= kFoodSlots) return;
  FoodBuffSlot& s = Upkeep(scene).food[slot];
  if (type >= 1 && type <= 12) {
    const int32_t item = Truncate(GetBalanceValue(FoodBalanceRow(type), 1));
    if (const ItemEntry* e = PartyItemEntry(scene, item)) {
      const float time = static_cast<float>(e->value5) * kFoodTimeScale;
      if (time >= 1.0f) {
        s = FoodBuffSlot{type, e->value7, time};
        return;
      }
    }
  }
  s = FoodBuffSlot{0, 0, 0.0f};
}

void UpdateFoodBuffs(GameScene* scene, float dt) {
  if (!scene) return;
  for (int32_t i = 0; i < kFoodSlots; ++i) {
    FoodBuffSlot& s = Upkeep(scene).food[i];
    if (s.time <= 0.0f) continue;
    s.time -= dt;
    if (s.time <= 0.0f) s = FoodBuffSlot{0, 0, 0.0f};
    switch (s.type) {
      case 4:
      case 10: {
        const float x = GetBalanceValue(FoodBalanceRow(s.type), 2) * 3.3333f * dt;
        AddSkillPoints(scene, Truncate(std::ceil(x) + 0.1f));
        break;
      }
      case 5:
      case 11:
        if (TimeIntervalPassed(scene, kHealInterval, 0))
          HealParty(scene, s.type == 5 ? BalanceRowId::FOODEFFID_HPHEAL1 : BalanceRowId::FOODEFFID_HPHEAL2,
                    s.type == 11);
        break;
      default:
        break;
    }
  }
}

void TickPowerUps(GameScene* scene, float dt) {
  if (!scene) return;
  for (PowerUpSlot& s : Upkeep(scene).powerUps) {
    s.time -= dt;
    if (s.time < 0.0f) s = PowerUpSlot{0.0f, 0.0f};
  }
}

float GetPowerUpRatio(GameScene* scene, int32_t slot, bool asPenalty) {
  if (!scene || slot < 0 || slot >= kPowerUpSlots) return 0.0f;
  const PowerUpSlot& s = Upkeep(scene).powerUps[slot];
  if (s.time <= 0.0f) return 0.0f;
  if (!asPenalty) return s.ratio;
  const float penalty = s.ratio * -0.5f;
  return penalty > -0.75f ? penalty : -0.75f;
}
