#include "menus/defence_items.h"

#include <algorithm>
#include <cstring>

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/member_records.h"
#include "game/scene_records.h"
#include "libmisc/heap.h"
#include "menu9/menu_flags.h"
#include "menu9/shop_tables.h"
#include "menu9/widget_slots.h"
#include "table/balance.h"
#include "table/item_table.h"

namespace {

struct DiDefenceKind {
  int32_t kind, position, firstLevel, minimum, maximum, marks, baseItem, skipFlag;
};
// In build order; a kind with a skip flag is left out while that flag is set.
constexpr DiDefenceKind kDiKinds[kDefenceKinds] = {
    {0, 0, -1, 0, 8, 1, 932, -1}, {1, 1, 0, 1, 8, 8, 942, -1}, {2, 3, -1, 0, 4, 1, 951, 749},
    {3, 4, -1, 0, 4, 1, 957, 750}, {4, 2, -1, 0, 4, 1, 963, 751},
};
constexpr int32_t kDiBonusTypes[kDefenceBonuses] = {30, 31, 32, 33, 34, 36, 37};

int32_t DiFlag(int32_t n) {
  GameContext* c = Menu9Game();
  return c ? GetFlag(c, n) : 0;
}

// A nibble of the packed state: kind k's 12 bits start at bit 12k of flags 9850-9851.
int32_t DiStateNibble(int32_t kind, int32_t shift) {
  const int32_t bit = 12 * kind + shift;
  const auto word = static_cast<uint32_t>(DiFlag(kFlagRematch + bit / 32));
  return static_cast<int32_t>((word >> (bit % 32)) & 0xFu);
}

const ItemEntry* DiFilledEntry(int32_t item) {
  GameContext* c = Menu9Game();
  if (!c || !c->items.get() || !c->items.get()->entries || item < 0 || item >= kItemCount) return nullptr;
  const ItemEntry* e = &c->items.get()->entries[item];
  return e->detailKind != 0 && e->type != 0 ? e : nullptr;
}

void DiAddGrowthBonuses(DefenceItemRecord* r) {
  GameContext* c = Menu9Game();
  const GrowthTable* growth = c && c->party.get() ? &c->party->growth : nullptr;
  if (!growth || !growth->rows) return;
  for (int32_t i = 0; i < growth->count; ++i) {
    const GrowthRow& row = growth->rows[i];
    if (row.key != r->growthId) continue;
    // The row's twelve leading values read as six (value, ability type) pairs.
    const float pairs[6][2] = {{row.hpLow, row.hpHigh},   {row.atkLow, row.atkHigh}, {row.defLow, row.defHigh},
                               {row.expA, row.expB},       {row.extra1, row.extra2},  {row.extra3, static_cast<float>(row.extra4)}};
    for (const auto& p : pairs) {
      if (!(p[0] > -2147483648.0f && p[0] < 2147483648.0f) || !(p[1] > -2147483648.0f && p[1] < 2147483648.0f))
        continue;
      const auto type = static_cast<int32_t>(p[1]);
      const int32_t* at = std::find(kDiBonusTypes, kDiBonusTypes + kDefenceBonuses, type);
      if (at != kDiBonusTypes + kDefenceBonuses) r->bonuses[at - kDiBonusTypes] += static_cast<int32_t>(p[0]);
    }
    return;
  }
}

const MixRecipe* DiRecipeOf(int32_t product) {
  const MixTable* mixes = Menu9Mixes();
  for (int32_t i = 0; mixes && mixes->recipes && i < mixes->count; ++i)
    if (mixes->recipes[i].product == product) return &mixes->recipes[i];
  return nullptr;
}

bool DiSeparator(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

void DiAddName(char (*names)[kDefenceNodeNameBytes], int32_t* count, const char* token) {
  if (*count >= kDefenceNodeNames) return;
  Menu9CopyText(names[*count], kDefenceNodeNameBytes, token);
  ++*count;
}

}  // namespace

void ParseDefenceNodeKeywords(DefenceItemRecord* r, const char* text) {
  if (!r || !text) return;
  int32_t mode = 0;
  const char* p = text;
  for (;;) {
    while (DiSeparator(*p)) ++p;
    char token[kDefenceNodeNameBytes] = {};
    if (*p == ';' || *p == '=') {
      token[0] = *p++;
    } else {
      size_t n = 0;
      for (; *p && !DiSeparator(*p) && *p != ';' && *p != '='; ++p)
        if (n + 1 < sizeof token) token[n++] = *p;
    }
    if (!token[0]) return;
    if (std::strcmp(token, "#gtimer") == 0) {
      mode = 0;
    } else if (std::strcmp(token, "#hide") == 0) {
      mode = 1;
    } else if (std::strcmp(token, "#efxnode") == 0) {
      mode = 2;
    } else if (std::strcmp(token, "=") == 0) {
      if (mode == 0) r->timerNodeCount = 0;
      if (mode == 1) r->hiddenNodeCount = 0;
    } else if (std::strcmp(token, ";") != 0) {
      if (mode == 0) DiAddName(r->timerNodes, &r->timerNodeCount, token);
      else if (mode == 1) DiAddName(r->hiddenNodes, &r->hiddenNodeCount, token);
      else Menu9CopyText(r->effectNode, sizeof r->effectNode, token);
    }
  }
}

void BuildDefenceItemRecord(DefenceItemRecord* r, int32_t position, int32_t kind, int32_t level, int32_t minimum,
                            int32_t maximum, int32_t markCount, int32_t baseItem) {
  const int32_t item = baseItem + 1 + level - minimum;
  const ItemEntry* e = DiFilledEntry(item);
  std::memset(r, 0, sizeof *r);
  r->item = -1;
  r->rankupEffectScale[0] = r->rankupEffectScale[1] = r->rankupEffectScale[2] = 1.0f;
  if (!e || e->detailKind != kDefenceItemSubKind || !e->detail) return;
  const auto* d = static_cast<const ItemDetailC*>(e->detail);
  r->position = position;
  r->kind = kind;
  r->level = d->values[kDefenceDetailLevel];
  r->isFirstLevel = level == minimum ? 1 : 0;
  r->isKind1 = position == 1 ? 1 : 0;
  r->item = item;
  r->growthId = d->values[kDefenceDetailGrowth];
  r->minimum = minimum;
  r->maximum = maximum;
  r->markCount = markCount;
  DiAddGrowthBonuses(r);
  Menu9CopyText(r->model, sizeof r->model, d->eventName);
  r->firstFrame = static_cast<float>(d->values[kDefenceDetailFirstFrame]);
  r->lastFrame = static_cast<float>(d->values[kDefenceDetailLastFrame]);
  ParseDefenceNodeKeywords(r, e->text3);
  r->effectId = d->values[kDefenceDetailEffect];
  r->effectInterval = static_cast<float>(d->values[kDefenceDetailInterval]);
  r->cameraDistance = static_cast<float>(d->values[kDefenceDetailDistance]);
  r->cameraPitch = static_cast<float>(d->values[kDefenceDetailPitch]);
  for (int32_t i = 0; i < 3; ++i)
    r->targetOffset[i] = static_cast<float>(d->values[kDefenceDetailTargetX + i]) * 0.1f;
  r->targetOffset[3] = 1.0f;
  if (position >= 0 && position <= 4) {
    const int32_t row = static_cast<int32_t>(BalanceRowId::MENU9_KESSDEF_RUP_EFX_BASE) + position;
    const float id = GetBalanceValue(row, 0);
    r->rankupEffectId = id > -2147483648.0f && id < 2147483648.0f ? static_cast<int32_t>(id) : 0;
    const float scale = GetBalanceValue(row, 1);
    r->rankupEffectScale[0] = r->rankupEffectScale[1] = r->rankupEffectScale[2] = scale;
  }
  if (level < maximum) r->recipe = DiRecipeOf(item + 1);
}

void BuildDefenceItemTable(DefenceItemTable* table) {
  FreeDefenceItemTable(table);
  int32_t count = 0;
  for (const DiDefenceKind& k : kDiKinds)
    if (k.skipFlag < 0 || DiFlag(k.skipFlag) == 0) count += k.maximum - k.firstLevel + 1;
  auto* records = static_cast<DefenceItemRecord*>(MemCalloc(static_cast<size_t>(count), sizeof(DefenceItemRecord)));
  if (!records) return;
  int32_t n = 0;
  for (const DiDefenceKind& k : kDiKinds) {
    if (k.skipFlag >= 0 && DiFlag(k.skipFlag) != 0) continue;
    for (int32_t level = k.firstLevel; level <= k.maximum && n < count; ++level)
      BuildDefenceItemRecord(&records[n++], k.position, k.kind, level, k.minimum, k.maximum, k.marks, k.baseItem);
  }
  table->records = records;
  table->count = n;
}

void FreeDefenceItemTable(DefenceItemTable* table) {
  MemFree(table->records);
  table->records = nullptr;
  table->count = 0;
}

int32_t DefenceCurrentLevel(int32_t kind) {
  if (kind < 0 || kind >= kDefenceKinds) return -1;
  const int32_t level = DiStateNibble(kind, 4);
  if (kind == 0) return level;
  return DiStateNibble(kind, 0) != 0 ? level : -1;
}

const DefenceItemRecord* DefenceCurrentRecord(const DefenceItemTable& table, int32_t position) {
  for (int32_t i = 0; table.records && i < table.count; ++i) {
    const DefenceItemRecord& r = table.records[i];
    if (r.position == position && r.kind >= 0 && r.kind < kDefenceKinds && r.level == DefenceCurrentLevel(r.kind))
      return &r;
  }
  return nullptr;
}

const DefenceItemRecord* FindNextDefenceRank(const DefenceItemTable& table, const DefenceItemRecord* record) {
  if (!table.records || !record || record->level >= record->maximum) return nullptr;
  const DefenceItemRecord* best = nullptr;
  for (int32_t i = 0; i < table.count; ++i) {
    const DefenceItemRecord& r = table.records[i];
    if (r.position != record->position || r.level <= record->level) continue;
    if (!best || r.level < best->level) best = &r;
  }
  return best;
}

bool ApplyDefenceItemRank(const DefenceItemRecord* record, const DefenceItemRecord* next) {
  if (!record || !next || record->kind < 0 || record->kind >= kDefenceKinds) return false;
  int32_t owned = record->kind == 0 ? 1 : DiStateNibble(record->kind, 0);
  int32_t level = DiStateNibble(record->kind, 4);
  const int32_t nextOwned = next->level < next->minimum ? 0 : (next->isKind1 ? next->level : next->markCount);
  if (record->level < 0) {
    if (record->isKind1) level = next->level;
    owned = nextOwned;
  } else {
    if (record->level >= record->maximum) return false;
    level = next->level;
    if (record->isKind1) owned = next->level < next->minimum ? 0 : next->level;
  }
  // The state's writer takes the level in the high word and the owned value in the low word.
  const uint64_t value = (static_cast<uint64_t>(static_cast<uint32_t>(level)) << 32) | static_cast<uint32_t>(owned);
  return SetRematchRecord(Menu9Scene(), record->kind, static_cast<int64_t>(value));
}
