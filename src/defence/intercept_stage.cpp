#include "defence/intercept_stage.h"

#include <cstring>

#include "defence/intercept_battle.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "hal/crt_rand.h"
#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "table/table_area.h"
#include "table/table_file.h"
#include "table/object_set.h"

namespace {

constexpr int32_t kTextColumns[] = {1, 2, 3, 5, 6, 7, 12};

// A row counts when its first cell is there and neither empty nor begins with a space or '/'.
bool StageRow(const CsvTextReader* t, int32_t row) {
  const char* first = TableCell(t, row, 0);
  return first[0] != '\0' && first[0] != ' ' && first[0] != '/';
}

struct TextWriter {
  char* strings;
  int64_t used;
  int64_t size;
  // The offset of the copied text; 0 for an empty cell.
  int32_t Put(const char* text) {
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    if (length == 0 || used + length + 1 > size) return 0;
    std::memcpy(strings + used, text, static_cast<size_t>(length) + 1);
    const int32_t offset = static_cast<int32_t>(used);
    used += length + 1;
    return offset;
  }
};

void FillEntry(StageEntry* e, const CsvTextReader* t, int32_t row, const TableSymbolText& symbols, TextWriter* texts) {
  auto value = [&](int32_t column) { return symbols.Int(TableCell(t, row, column)); };
  auto integer = [&](int32_t column) { return TableDecimalInt(TableCell(t, row, column)); };
  auto text = [&](int32_t column) { return texts->Put(TableCell(t, row, column)); };
  e->id = value(0);
  for (int32_t i = 0; i < 3; ++i) e->texts[i] = text(1 + i);
  e->kind = value(4);
  e->waveScript = text(5);
  e->text6 = text(6);
  e->text7 = text(7);
  e->waveTotal = integer(8);
  e->crystalParam = integer(10);
  e->crystalTarget = integer(9);
  e->value11 = integer(11);
  e->picture = text(12);
  for (int32_t tier = 0; tier < 4; ++tier) {
    StageRewardTier& r = e->tiers[tier];
    const int32_t c = 13 + 7 * tier;
    r.threshold = integer(c);
    for (int32_t i = 0; i < 3; ++i) {
      r.items[i] = value(c + 1 + i);
      r.counts[i] = integer(c + 4 + i);
    }
  }
  for (int32_t i = 0; i < 20; ++i) e->supportLevels[i] = integer(41 + i);
  for (int32_t i = 0; i < 4; ++i) {
    e->extraValues[i] = integer(60 + 3 * i);
    e->extraItems[i] = value(61 + 3 * i);
    e->extraCounts[i] = integer(62 + 3 * i);
  }
}

bool HasRoom(GameScene* scene, int32_t item) { return GetItemCount(scene, item) < ItemStackLimit(scene, item); }

// Rewards need the boss of a running boss stage down.
bool BossAllowsRewards(const InterceptBattle* battle) {
  return !battle || InterceptStageKind(battle) != 5 || IsStageBossDown(battle);
}

}  // namespace

bool CInterceptStage::Init(CInterceptStage* table, GameContext* game, GameScene*, const char* path) {
  ScrOperatorBase* scripts = game ? game->objectSets->scriptText : nullptr;
  if (!scripts) scripts = GetTableArea().symbolManager.load();
  return Init(table, scripts, path);
}

bool CInterceptStage::Init(CInterceptStage* table, ScrOperatorBase* scripts, const char* path) {
  Clear(table);
  CsvTextReader csv{};
  if (!TableOpen(&csv, path)) {
    ErrorLog("Don't Open File \"%s\" in CInterceptStage::Init().\n", path);
    return false;
  }
  int32_t count = 0;
  int64_t textBytes = 1;
  for (int32_t row = 0; row < csv.rows; ++row) {
    if (!StageRow(&csv, row)) continue;
    ++count;
    for (int32_t column : kTextColumns) {
      const size_t length = std::strlen(TableCell(&csv, row, column));
      if (length) textBytes += static_cast<int64_t>(length) + 1;
    }
  }
  const int64_t entryBytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(StageEntry));
  void* block = MemCalloc(1, static_cast<size_t>(entryBytes + textBytes));
  if (!block) {
    TableFree(&csv);
    return false;
  }
  table->entries = static_cast<StageEntry*>(block);
  table->strings = static_cast<char*>(block) + entryBytes;
  TextWriter texts{table->strings, 1, textBytes};
  {
    TableSymbolText symbols(scripts, "script/inccc3.scp");
    for (int32_t row = 0; row < csv.rows; ++row)
      if (StageRow(&csv, row)) FillEntry(&table->entries[table->count++], &csv, row, symbols, &texts);
  }
  TableFree(&csv);
  return true;
}

void CInterceptStage::Clear(CInterceptStage* table) {
  MemFree(table->entries);
  table->entries = nullptr;
  table->strings = nullptr;
  table->count = 0;
}

int32_t CInterceptStage::GetKind(const CInterceptStage* table, int32_t id) {
  const StageEntry* entry = FindStageEntry(table, id);
  return entry ? entry->kind : 0;
}

const StageEntry* FindStageEntry(const CInterceptStage* table, int32_t id) {
  if (!table->entries) return nullptr;
  for (int32_t i = 0; i < table->count; ++i)
    if (table->entries[i].id == id) return &table->entries[i];
  return nullptr;
}

const char* StageText(const CInterceptStage* table, int32_t offset) {
  return table->strings && offset > 0 ? table->strings + offset : "";
}

void ComputeInterceptRewards(const CInterceptStage* table, const InterceptRewardInputs& inputs, int32_t stageId,
                             int32_t score, int32_t* outTier, int32_t tierIds[4], int32_t tierCounts[4],
                             int32_t pickIds[4], int32_t pickCounts[4]) {
  for (int32_t i = 0; i < 4; ++i) {
    pickIds[i] = -1;
    pickCounts[i] = 0;
  }
  const StageEntry* entry = FindStageEntry(table, stageId);
  if (!entry || !BossAllowsRewards(inputs.battle)) {
    *outTier = -1;
    return;
  }
  const int32_t stored = inputs.storedRank < 0 ? -1 : (inputs.storedRank & 0xF) - 2;
  if (inputs.battleMode == 2) {
    *outTier = -1;
    return;
  }
  int32_t picks = 0;
  for (int32_t t = 0; t < 4; ++t) {
    tierIds[t] = -1;
    tierCounts[t] = 0;
    const StageRewardTier& tier = entry->tiers[t];
    if (t != 0 && score < tier.threshold) continue;
    *outTier = t;
    if (stored < t) {
      tierIds[t] = tier.items[0];
      tierCounts[t] = tier.counts[0];
    }
    int32_t candidates[2];
    int32_t candidateCounts[2];
    int32_t n = 0;
    for (int32_t i = 1; i < 3; ++i) {
      if (tier.items[i] <= 0 || tier.counts[i] <= 0 || !HasRoom(inputs.scene, tier.items[i])) continue;
      candidates[n] = tier.items[i];
      candidateCounts[n++] = tier.counts[i];
    }
    if (n > 0 && picks < 4) {
      const int32_t pick = hal::CrtRand() % n;
      pickIds[picks] = candidates[pick];
      pickCounts[picks++] = candidateCounts[pick];
    }
  }
}

void ComputeInterceptStageRewards(const CInterceptStage* table, const InterceptRewardInputs& inputs, int32_t stageId,
                                  int32_t* outFlag, int32_t ids[4], int32_t counts[4]) {
  for (int32_t i = 0; i < 4; ++i) {
    ids[i] = -1;
    counts[i] = 0;
  }
  *outFlag = -1;
  const StageEntry* entry = FindStageEntry(table, stageId);
  if (!entry) return;
  const InterceptBattle* battle = inputs.battle;
  if (battle && InterceptStageKind(battle) == 7 && !IsWaveGoalMet(battle)) return;
  if (!BossAllowsRewards(battle)) return;
  if (!battle || !battle->eventsEnabled || inputs.rewardWord != 0 || inputs.battleMode == 2) return;
  int32_t n = 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (entry->extraItems[i] <= 0 || entry->extraCounts[i] <= 0) continue;
    ids[n] = entry->extraItems[i];
    counts[n++] = entry->extraCounts[i];
  }
  *outFlag = 3;
}
