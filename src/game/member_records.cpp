#include "game/member_records.h"

#include <cmath>
#include <cstring>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "libmisc/maths.h"
#include "table/item_table.h"
#include "table/status_table.h"

namespace {

bool ValidMember(int32_t m) { return m >= 0 && m < kPartyMembers; }

GameContext* ContextOf(GameScene* scene) { return scene ? scene->context : nullptr; }

}  // namespace

bool MemberJoined(const GameContext* context, int32_t m) {
  const int32_t n = kJoinFlagBase + m;
  return ValidMember(m) && context && n < kGameFlagCount && context->gameFlags[n] != 0;
}

void BuildGrowthRows(const StatusTable* table, std::vector<GrowthRow>* rows, GrowthTable* growth) {
  rows->clear();
  for (int32_t i = 0; table && table->entries && i < table->count; ++i) {
    const StatusEntry& e = table->entries[i];
    GrowthRow r{};
    r.key = e.typeId;
    r.hpLow = e.stats[0], r.hpHigh = e.stats[1];
    r.atkLow = e.stats[2], r.atkHigh = e.stats[3];
    r.defLow = e.stats[4], r.defHigh = e.stats[5];
    r.expA = e.stats[6], r.expB = e.stats[7];
    r.extra1 = e.stats[8], r.extra2 = e.stats[9], r.extra3 = e.stats[10];
    r.extra4 = static_cast<int32_t>(e.stats[11]), r.extra5 = static_cast<int32_t>(e.stats[12]);
    r.defaultLevel = e.bytes70[0];
    std::memcpy(r.name, e.name, sizeof r.name);
    r.name[sizeof r.name - 1] = '\0';
    rows->push_back(r);
  }
  growth->rows = rows->empty() ? nullptr : rows->data();
  growth->count = static_cast<int32_t>(rows->size());
}

const GrowthRow* FindGrowthRow(const GameContext* context, int32_t key) {
  if (!context || !context->party->growth.rows) return nullptr;
  for (int32_t i = 0; i < context->party->growth.count; ++i)
    if (context->party->growth.rows[i].key == key) return &context->party->growth.rows[i];
  return nullptr;
}

int32_t LevelExpTotal(int32_t n, float a, float b) {
  if (n < 1) return 0;
  float sum = 0.0f;
  for (int32_t k = 1; k <= n; ++k) sum += a + (b - a) * std::pow(static_cast<float>(k - 1) / 98.0f, 2.5f);
  return RoundHalfAwayPinLargest(sum);
}

float MemberMaxHp(GameScene* scene, int32_t m) {
  // Slots 10-15 are the other forms of 0-5 and read their records.
  if (m >= 10 && m <= 15) m -= 10;
  if (!scene || !ValidMember(m)) return 0.0f;
  if (SceneObject* chr = MemberChrOf(scene, m)) {
    const float v = MemberChrStatus(chr, 1);
    return v > 9999.0f ? 9999.0f : v;
  }
  LevelStatus& own = scene->save.levelStatus[m];
  const float v = own.maxHp + scene->save.levelStatusExtra[m].maxHp;
  if (own.hp > v) own.hp = v;
  if (own.hp > 9999.0f) own.hp = 9999.0f;
  return v > 9999.0f ? 9999.0f : v;
}

int32_t SetMemberLevel(GameScene* scene, LevelStatus* rec, int32_t m, int32_t level) {
  if (!scene || !rec || rec->level == level || !ValidMember(m)) return 0;
  rec->level = static_cast<int16_t>(level);
  LevelStatus& stored = scene->save.levelStatus[m];
  const GrowthRow* row = FindGrowthRow(scene->context, m + 1);
  if (!row) {
    std::memset(static_cast<void*>(rec), 0, sizeof *rec);
    rec->level = 1;
    rec->maxHp = 1.0f;
    rec->hp = 1.0f;
    if (rec != &stored) stored = *rec;
    return 1;
  }
  const float t = static_cast<float>(level - 1) / 98.0f;
  rec->attack = row->atkLow + (row->atkHigh - row->atkLow) * std::pow(t, 1.03f);
  rec->defence = row->defLow + (row->defHigh - row->defLow) * std::pow(t, 1.03f);
  const float maxHp = row->hpLow + (row->hpHigh - row->hpLow) * std::pow(t, 1.15f);
  rec->maxHp = maxHp > 1.0f ? maxHp : 1.0f;
  rec->extra1 = row->extra1;
  rec->extra2 = row->extra2;
  rec->extra3 = row->extra3;
  rec->extra4 = row->extra4;
  rec->extra5 = row->extra5;
  if (rec != &stored) {
    stored.level = rec->level;
    stored.maxHp = rec->maxHp;
    stored.extra1 = rec->extra1;
    stored.extra2 = rec->extra2;
    stored.extra3 = rec->extra3;
    stored.extra4 = rec->extra4;
    stored.extra5 = rec->extra5;
  }
  rec->hp = MemberMaxHp(scene, m);
  const float threshold = static_cast<float>(LevelExpTotal(level - 1, row->expA, row->expB));
  if (rec->exp < threshold) rec->exp = threshold;
  if (rec != &stored) stored = *rec;
  return 1;
}

ItemEntry* PartyItemEntry(GameScene* scene, int32_t index) {
  GameContext* context = ContextOf(scene);
  if (!context || !context->items->entries || index < 0 || index >= kItemCount) return nullptr;
  return &context->items->entries[index];
}

int32_t GetBagCount(GameScene* scene, int32_t item) {
  if (!scene || item < 0 || item >= kItemBagCount) return 0;
  const int16_t count = scene->save.bag.count[item];
  return count > 0 ? count : 0;
}

bool ItemIdObtained(GameScene* scene, int32_t id) {
  if (!scene || id < 0 || id >= kObtainedIds) return false;
  return (scene->save.obtainedA.bits[id / 4] >> (2 * (id % 4))) & 1u;
}

int32_t ItemStackLimit(GameScene* scene, int32_t index) {
  if (index < 0) return 9999;
  if (index >= kItemCount) return 1;
  const ItemEntry* e = PartyItemEntry(scene, index);
  return ItemStackLimitOfType(e ? e->type : 0);
}

int32_t GetItemCount(GameScene* scene, int32_t index) {
  if (!scene || index < 0 || index >= kItemCount) return 0;
  const ItemEntry* e = PartyItemEntry(scene, index);
  const int32_t id = e ? e->id : index;
  // A wiped entry (or one naming no item) has no bag entry to read.
  if (id < 0 || id >= kItemCount) return 0;
  int32_t count = GetBagCount(scene, id);
  GameContext* context = ContextOf(scene);
  if (!context) return count;
  if (context->items->entries)
    for (int32_t u = kUniqueFirst; u < kUniqueFirst + kItemExtraStates; ++u) count += context->items->entries[u].id == id;
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    if (!MemberJoined(context, m)) continue;
    const PartyMemberRecord& r = scene->save.members[m];
    for (int16_t slot : r.equipment) count += slot == id;
    count += scene->save.costumes.slot[m][1] == id;
    for (int32_t bank = 0; bank < kCostumeBanks; ++bank) count += scene->save.costumeBanks.slot[m][bank][1] == id;
  }
  return count;
}

void ClampMemberTable(GameScene* scene) {
  for (auto& row : scene->party.voiceCooldowns)
    for (float& v : row)
      if (v < kVoiceCooldownFloor) v = kVoiceCooldownFloor;
}
