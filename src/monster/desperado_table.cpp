// The roaming-enemy table "text/desperado.csv": one entry per row in one block, sorted by map
// key so that the entries of a map form one run.
#include <algorithm>
#include <cstring>

#include "game/game_context.h"
#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "monster/desperado.h"
#include "monster/desperado_internal.h"
#include "table/object_set.h"
#include "table/table_file.h"

namespace desperado_table {
namespace {

constexpr int32_t kFirstMonster = 17;
constexpr int32_t kMonsterColumns = 4;
constexpr int32_t kTokenChars = 31;
constexpr int32_t kFlagMax = 19999;
constexpr const char* kEmpty = "";

const char* Cell(const CsvTextReader& csv, int32_t row, int32_t column) { return TableCell(&csv, row, column); }

int32_t MonsterCount(const CsvTextReader& csv, int32_t row) {
  int32_t n = 0;
  while (kFirstMonster + n * kMonsterColumns < csv.columns && Cell(csv, row, kFirstMonster + n * kMonsterColumns)[0])
    ++n;
  return n;
}

// Calls put(token) for each line of a flag cell; each token is cut to 31 characters.
template <typename Put>
void ForEachFlag(const char* cell, Put put) {
  TableForEachToken<kTokenChars>(cell, put);
}

struct Counts {
  int32_t entries = 0, monsters = 0, flags = 0;
  size_t text = 0;
};

Counts Measure(const CsvTextReader& csv) {
  Counts c;
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    ++c.entries;
    c.flags += TableTokenCount(Cell(csv, r, 2)) + TableTokenCount(Cell(csv, r, 3));
    c.text += std::strlen(Cell(csv, r, 0)) + 1 + std::strlen(Cell(csv, r, 15)) + 1 + std::strlen(Cell(csv, r, 16)) + 1;
    const int32_t m = MonsterCount(csv, r);
    c.monsters += m;
    for (int32_t i = 0; i < m; ++i) {
      const int32_t col = kFirstMonster + i * kMonsterColumns;
      c.text += std::strlen(Cell(csv, r, col)) + 1 + std::strlen(Cell(csv, r, col + 3)) + 1;
    }
  }
  return c;
}

class Filler {
 public:
  Filler(char* text, const TableSymbolText& symbols) : text_(text), symbols_(symbols) {}

  const char* Text(const char* cell) {
    if (!cell[0]) return kEmpty;
    const size_t n = std::strlen(cell) + 1;
    std::memcpy(text_, cell, n);
    const char* out = text_;
    text_ += n;
    return out;
  }
  // An event text: empty, or beginning with '-', means none.
  const char* Event(const char* cell) { return cell[0] == '-' ? kEmpty : Text(cell); }
  int32_t Int(const char* cell, int32_t fallback) const { return cell[0] ? symbols_.Int(cell) : fallback; }
  float Float(const char* cell, float fallback) const { return cell[0] ? symbols_.Float(cell) : fallback; }
  int32_t Flags(const char* cell, int32_t* out) const {
    int32_t n = 0;
    ForEachFlag(cell, [&](const char* token) {
      const int32_t v = symbols_.Int(token);
      out[n++] = v < 0 || v > kFlagMax ? 0 : v;
    });
    return n;
  }

 private:
  char* text_;
  const TableSymbolText& symbols_;
};

bool Before(const DesperadoEntry& a, const DesperadoEntry& b) {
  const uint32_t ha = static_cast<uint32_t>(a.keyHash), hb = static_cast<uint32_t>(b.keyHash);
  if (ha != hb) return ha < hb;
  return std::strcmp(a.key, b.key) < 0;
}

bool SameKey(const DesperadoEntry& a, const DesperadoEntry& b) {
  return a.keyHash == b.keyHash && std::strcmp(a.key, b.key) == 0;
}

}  // namespace
}  // namespace desperado_table

int32_t DesperadoKeyHash(const char* key) {
  // A sum of shifted characters; wrapping unsigned arithmetic, read back as signed.
  uint32_t sum = 0;
  int32_t shift = 0;
  for (const char* p = key ? key : ""; *p; ++p) {
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p))) << shift;
    shift = shift == 24 ? 0 : shift + 1;
  }
  return static_cast<int32_t>(sum);
}

void FreeDesperadoTable(DesperadoTable* table) {
  if (!table) return;
  MemFree(table->selection);
  MemFree(table->block);
  *table = DesperadoTable{};
}

void LoadDesperadoTableFrom(DesperadoTable* table, const CsvTextReader& csv, ScrOperatorBase* scripts) {
  using namespace desperado_table;
  FreeDesperadoTable(table);
  const Counts c = Measure(csv);
  if (c.entries == 0) return;
  const size_t entryBytes = sizeof(DesperadoEntry) * static_cast<size_t>(c.entries);
  const size_t monsterBytes = sizeof(DesperadoMonster) * static_cast<size_t>(c.monsters);
  const size_t flagBytes = sizeof(int32_t) * static_cast<size_t>(c.flags);
  auto* block = static_cast<uint8_t*>(MemCalloc(entryBytes + monsterBytes + flagBytes + c.text + 1, 1));
  if (!block) {
    ErrorLog("desperado.csv : mem tarin (%d entries)\n", c.entries);
    return;
  }
  auto* entries = reinterpret_cast<DesperadoEntry*>(block);
  auto* monsters = reinterpret_cast<DesperadoMonster*>(block + entryBytes);
  auto* flags = reinterpret_cast<int32_t*>(block + entryBytes + monsterBytes);
  TableSymbolText symbols(scripts, "script/inccc.scp");
  Filler fill(reinterpret_cast<char*>(block + entryBytes + monsterBytes + flagBytes), symbols);

  int32_t k = 0;
  for (int32_t r = 0; r < csv.rows && k < c.entries; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    DesperadoEntry& e = entries[k++];
    e.key = fill.Text(Cell(csv, r, 0));
    e.keyHash = DesperadoKeyHash(e.key);
    e.symbolId = fill.Int(Cell(csv, r, 1), -1);
    e.required = flags;
    e.requiredCount = fill.Flags(Cell(csv, r, 2), flags);
    flags += e.requiredCount;
    e.forbidden = flags;
    e.forbiddenCount = fill.Flags(Cell(csv, r, 3), flags);
    flags += e.forbiddenCount;
    e.chance = fill.Float(Cell(csv, r, 4), 1.0f);
    e.interval = fill.Int(Cell(csv, r, 5), 300);
    e.symbolLimit = fill.Int(Cell(csv, r, 6), 4);
    e.spread = fill.Float(Cell(csv, r, 7), 30.0f);
    const float engage = fill.Float(Cell(csv, r, 8), 4.0f);
    const float leash = fill.Float(Cell(csv, r, 9), 100.0f);
    e.engageRadius2 = engage * engage;
    e.leashRadius2 = leash * leash;
    for (int32_t i = 0; i < 3; ++i) e.spot[i] = fill.Float(Cell(csv, r, 10 + i), 0.0f);
    e.markerEffect = fill.Int(Cell(csv, r, 13), -1);
    e.markerInterval = fill.Int(Cell(csv, r, 14), 30);
    e.startEvent = fill.Event(Cell(csv, r, 15));
    e.endEvent = fill.Event(Cell(csv, r, 16));
    e.monsters = monsters;
    e.monsterCount = MonsterCount(csv, r);
    for (int32_t i = 0; i < e.monsterCount; ++i) {
      const int32_t col = kFirstMonster + i * kMonsterColumns;
      DesperadoMonster& m = monsters[i];
      m.name = fill.Text(Cell(csv, r, col));
      m.number = fill.Int(Cell(csv, r, col + 1), -1);
      m.chance = fill.Float(Cell(csv, r, col + 2), 0.0f);
      m.model = fill.Text(Cell(csv, r, col + 3));
    }
    monsters += e.monsterCount;
    if (e.monsterCount == 0) ErrorLog("desperado.csv : row %d (%s) lists no monster\n", r, e.key);
  }
  std::stable_sort(entries, entries + k, Before);
  for (int32_t start = 0; start < k;) {
    int32_t end = start + 1;
    while (end < k && SameKey(entries[start], entries[end])) ++end;
    for (int32_t i = start; i < end; ++i) entries[i].nextRun = end < k ? end : -1;
    start = end;
  }
  table->block = block;
  table->entries = entries;
  table->count = k;
}

void LoadDesperadoTable(DesperadoTable* table) {
  CsvTextReader csv;
  if (!TableOpen(&csv, "text/desperado.csv")) {
    FreeDesperadoTable(table);
    return;
  }
  GameContext* c = desperado::Context();
  ScrOperatorBase* scripts = c && c->objectSets.get() ? c->objectSets->scriptText : nullptr;
  LoadDesperadoTableFrom(table, csv, scripts);
  TableFree(&csv);
}

void SelectDesperadoArea(DesperadoTable* table, const char* areaName) {
  if (!table) return;
  MemFree(table->selection);
  table->selection = nullptr;
  table->selected = 0;
  if (table->count <= 0 || !areaName) return;
  const int32_t hash = DesperadoKeyHash(areaName);
  for (int32_t i = 0; i >= 0 && i < table->count;) {
    const DesperadoEntry& e = table->entries[i];
    if (e.keyHash == hash && std::strcmp(e.key, areaName) == 0) {
      const int32_t end = e.nextRun < 0 ? table->count : e.nextRun;
      table->selection = static_cast<const DesperadoEntry**>(MemCalloc(static_cast<size_t>(end - i), sizeof(void*)));
      if (!table->selection) return;
      for (int32_t k = i; k < end; ++k) table->selection[table->selected++] = &table->entries[k];
      return;
    }
    if (e.nextRun <= i) return;
    i = e.nextRun;
  }
}
