#include <cmath>

#include "chara/char_bind.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "party/party_items.h"
#include "game/scene_services.h"
#include "game/side_modes.h"
#include "hal/crt_rand.h"

namespace {

constexpr int32_t kMonsterTypeBase = 0x100000;
constexpr float kNoDirection = -99999.0f;

CharBindHooks& DropHooks() { return GetCharaArea().bindHooks; }

void MarkRecord(GameScene* scene, int32_t typeId, uint16_t bit) {
  if (!scene || typeId < kMonsterTypeBase || typeId > kMonsterTypeBase + 0xFF) return;
  scene->monsterRecords[typeId - kMonsterTypeBase] |= bit;
}

void SpawnItem(CCharMgr* monster, CCharMgr* attacker, int32_t item) {
  const float direction = attacker ? 3.14159265f - attacker->GetYaw() : kNoDirection;
  if (DropHooks().spawnDropItem) DropHooks().spawnDropItem(CurrentScene(), item, monster->GetPos(), direction, 0x10000u, 1.0f);
}

}  // namespace

void RollHitDrops(CCharMgr* m) {
  CharDropTable& d = m->m_drops;
  const double low = d.hitDropMin - 0.4;
  const double x = (d.hitDropMax + 0.4 - low) * (hal::CrtRand() % 1000) * 0.001 + low;
  d.hitDropsLeft = static_cast<int8_t>(RoundAway(x));
}

bool TryDropOnHit(CCharMgr* monster, CCharMgr* attacker, uint8_t special, uint8_t forced, uint8_t consume) {
  // A part rolls for its owner.
  int32_t hops = 0;
  while (monster && monster->IsSubPart()) {
    monster = monster->m_owner;
    consume = 1;
    if (++hops > 16) return false;
  }
  if (!monster) return false;
  CharDropTable& d = monster->m_drops;
  if (!(monster->m_kind & 4)) return false;
  if (attacker && !(attacker->m_kind & 1)) return false;
  if (special && !consume && d.hitDropCounter > 0) return false;
  int32_t e = d.hitDropsLeft;
  if (e == 0 && special && !consume && d.hitDropMax > 0) e = 1;
  GameScene* scene = CurrentScene();
  const int32_t mask = SideDefence().DropMask(scene);
  const bool boss = IsBossBattleActive(scene, mask);
  if (!boss && (e > 0 || forced)) {
    int64_t r = d.rareWeight, mid = d.midWeight;
    if (attacker && (attacker->m_kind & 1)) {
      int32_t bonus = scene ? GetEquipBonus(scene, 10) : 0;
      if (scene && scene->bonusMode == 1) bonus += 10;
      const double k = bonus * 0.04 + 1.0;
      r = RoundAway(d.rareWeight * k * 1.25);
      mid = RoundAway(d.midWeight * k);
    }
    if (forced) {
      r *= 8;
      mid *= 4;
    }
    if (special) {
      r *= 8;
      mid *= 4;
    }
    const int64_t total = d.commonWeight + r + mid;
    bool spawned = false;
    if (total > 0) {
      const int64_t q = hal::CrtRand() % total;
      int32_t item;
      uint16_t bit;
      if (q < r) {
        item = d.rareItem;
        bit = 0x100;
      } else if (q < r + mid) {
        item = d.midItem;
        bit = 0x80;
      } else {
        item = d.commonItem;
        bit = 0x40;
      }
      if (item >= 0) {
        MarkRecord(scene, monster->m_typeId, bit);
        SpawnItem(monster, attacker, item);
        spawned = true;
      }
    }
    if (forced) return spawned;
    if (special && hal::CrtRand() % 1000 < 900) d.hitDropCounter += 1;
    if (consume && d.hitDropsLeft > 0) d.hitDropsLeft -= 1;
    return spawned;
  }
  d.hitDropsLeft = 0;
  if (special) {
    const int32_t r = hal::CrtRand();
    if (DropHooks().dropMoneyCoins) DropHooks().dropMoneyCoins(r - r % 5, r % 5 + 3, 9, monster->GetPos(), 2.0f);
  }
  return false;
}

bool TrySpecialDrop(CCharMgr* monster, CCharMgr* attacker, uint8_t boosted) {
  CharDropTable& d = monster->m_drops;
  if (d.specialItem <= 0 || d.specialChance <= 0) return false;
  int32_t c = d.specialChance;
  if (boosted) c = c + (1000 - c) * 2 / 10;
  if (hal::CrtRand() % 1000 >= c) return false;
  SpawnItem(monster, attacker, d.specialItem);
  MarkRecord(CurrentScene(), monster->m_typeId, 0x200);
  return true;
}
