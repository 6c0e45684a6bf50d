#include "table/balance.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "libmisc/heap.h"
#include "table/script_text.h"
#include "table/table_area.h"
#include "table/table_file.h"

namespace {

constexpr uint32_t KeyHash(const char* key) {
  uint32_t hash = 0;
  for (const char* p = key; *p; ++p) {
    hash = (hash << 3) | (hash >> 29);
    hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  }
  return hash;
}

// The hashes are a pure function of the keys, so they are made with the table.
constexpr BalanceRowDescriptor kRows[] = {
#define BALANCE_ROW(key, columns) {KeyHash(#key), #key, static_cast<int32_t>(BalanceRowId::key), columns},
#include "table/balance_rows.def"
#undef BALANCE_ROW
};
static_assert(sizeof kRows / sizeof kRows[0] == kBalanceRowCount);

constexpr int32_t SumColumns() {
  int32_t total = 0;
  for (const BalanceRowDescriptor& d : kRows) total += d.columns;
  return total;
}
static_assert(SumColumns() == kBalanceColumnTotal);

const char* ReaderCell(const CsvTextReader& reader, int32_t row, int32_t column) {
  if (!reader.cells || row < 0 || row >= reader.rows || column < 0 || column >= reader.columns) return "";
  const char* cell = reader.Cell(row, column);
  return cell ? cell : "";
}

// atof without the locale: blanks, an optional sign, then a decimal or 0x number up to the first
// character that does not belong to it.
float CDecimal(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  const char* end = text + std::strlen(text);
  double value = 0.0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    std::from_chars(text + 2, end, value, std::chars_format::hex);
  else
    std::from_chars(text, end, value, std::chars_format::general);
  if (negative) value = -value;
  if (std::isnan(value)) return std::nanf("");
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return static_cast<float>(value);
}

const BalanceRowHeader* Header(const BalanceTable* table, int32_t row, int32_t column) {
  if (!table || !table->block || row < 0 || row >= kBalanceRowCount || column < 0) return nullptr;
  const BalanceRowHeader& h = table->block[row];
  return column < h.columns ? &h : nullptr;
}

}  // namespace

const BalanceRowDescriptor* BalanceDescriptors() { return kRows; }

int32_t BalanceColumnCount(BalanceRowId row) {
  const int32_t i = static_cast<int32_t>(row);
  return i >= 0 && i < kBalanceRowCount ? kRows[i].columns : 0;
}

uint32_t BalanceKeyHash(const char* key) { return KeyHash(key); }

bool LoadBalanceTable(BalanceTable* table) {
  FreeBalanceTable(table);
  TableOpenNeeded(&table->reader, "text/balance.csv");
  const size_t bytes = sizeof(BalanceRowHeader) * kBalanceRowCount + sizeof(float) * kBalanceColumnTotal +
                       sizeof(const char*) * kBalanceColumnTotal;
  auto* block = static_cast<uint8_t*>(MemCalloc(1, bytes));
  if (!block) return true;
  table->block = reinterpret_cast<BalanceRowHeader*>(block);
  auto* values = reinterpret_cast<float*>(block + sizeof(BalanceRowHeader) * kBalanceRowCount);
  auto* texts = reinterpret_cast<const char**>(reinterpret_cast<uint8_t*>(values) + sizeof(float) * kBalanceColumnTotal);
  int32_t offset = 0;
  for (const BalanceRowDescriptor& d : kRows) {
    table->block[d.row].values = values + offset;
    table->block[d.row].texts = texts + offset;
    offset += d.columns;
  }
  ParseBalanceRows(table, GetTableArea().symbolManager.load() ? GetTableArea().symbolKey.load() : -1);
  return true;
}

namespace {

// The rows by hash, for the look-ups of every HUD anchor each frame: (hash, row) in order, so
// the first row of a hash is the lowest; rows whose hash reads 0xFFFFFFFF are asked by name.
struct BalanceIndex {
  std::array<std::pair<uint32_t, int32_t>, kBalanceRowCount> byHash{};
  std::array<int32_t, kBalanceRowCount> wildcard{};
  int32_t wildcards = 0;
};

const BalanceIndex& Index() {
  static const BalanceIndex index = [] {
    BalanceIndex ix;
    for (int32_t i = 0; i < kBalanceRowCount; ++i) {
      ix.byHash[i] = {kRows[i].hash, i};
      if (kRows[i].hash == 0xFFFFFFFFu) ix.wildcard[ix.wildcards++] = i;
    }
    std::sort(ix.byHash.begin(), ix.byHash.end());
    return ix;
  }();
  return index;
}

}  // namespace

int32_t FindBalanceRow(const char* key) {
  if (!key) return -1;
  const uint32_t hash = BalanceKeyHash(key);
  const BalanceIndex& ix = Index();
  // The lowest row whose hash matches (or reads 0xFFFFFFFF) and whose key is the key.
  int32_t found = -1;
  for (auto it = std::lower_bound(ix.byHash.begin(), ix.byHash.end(), std::pair<uint32_t, int32_t>{hash, INT32_MIN});
       it != ix.byHash.end() && it->first == hash; ++it)
    if (std::strcmp(kRows[it->second].key, key) == 0) {
      found = it->second;
      break;
    }
  for (int32_t k = 0; k < ix.wildcards; ++k) {
    const int32_t i = ix.wildcard[k];
    if (found >= 0 && i >= found) break;
    if (std::strcmp(kRows[i].key, key) == 0) {
      found = i;
      break;
    }
  }
  return found;
}

void ParseBalanceRows(BalanceTable* table, int32_t defineKey) {
  if (!table->block) return;
  ScrOperatorBase* scripts = GetTableArea().symbolManager.load();
  const BalanceRowDescriptor* rows = BalanceDescriptors();
  for (int32_t line = 0; line < table->reader.rows; ++line) {
    const int32_t index = FindBalanceRow(ReaderCell(table->reader, line, 0));
    if (index < 0) continue;
    const BalanceRowDescriptor* found = &rows[index];
    BalanceRowHeader& h = table->block[found->row];
    h.columns = found->columns;
    for (int32_t c = 0; c < found->columns; ++c) {
      const char* cell = ReaderCell(table->reader, line, c + 1);
      if (cell[0] == '"') {
        // The reader's cell texts are ours: cutting the closing quote edits the pool in place.
        char* text = const_cast<char*>(cell) + 1;
        const size_t n = std::strlen(text);
        if (n > 0 && text[n - 1] == '"') text[n - 1] = '\0';
        h.texts[c] = text;
        h.values[c] = 0.0f;
        continue;
      }
      h.texts[c] = cell;
      // The manager's float reader takes decimals and symbols; a 0x number is read here.
      const char* digits = cell[0] == '-' ? cell + 1 : cell;
      const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
      if (defineKey >= 0 && scripts && !hex)
        h.values[c] = scripts->GetValueFloat(defineKey, cell, nullptr, nullptr);
      else
        h.values[c] = CDecimal(cell);
    }
  }
}

void FreeBalanceTable(BalanceTable* table) {
  if (!table) return;
  MemFree(table->block);
  table->block = nullptr;
  TableFree(&table->reader);
  BalanceTable* expected = table;
  GetTableArea().balance.compare_exchange_strong(expected, nullptr);
}

float GetBalanceValue(const BalanceTable* table, int32_t row, int32_t column) {
  const BalanceRowHeader* h = Header(table, row, column);
  return h ? h->values[column] : 0.0f;
}

int32_t GetBalanceInt(const BalanceTable* table, int32_t row, int32_t column) {
  const float v = GetBalanceValue(table, row, column);
  const double r = v >= 0.0f ? static_cast<double>(v) + 0.5 : static_cast<double>(v) - 0.5;
  // A value no int holds (or NaN) reads as absent rather than as undefined behaviour.
  if (!(r > -2147483649.0 && r < 2147483648.0)) return 0;
  return static_cast<int32_t>(r);
}

const char* GetBalanceText(const BalanceTable* table, int32_t row, int32_t column) {
  const BalanceRowHeader* h = Header(table, row, column);
  return h && h->texts[column] ? h->texts[column] : "";
}

void PublishBalanceTable(BalanceTable* table) { GetTableArea().balance.store(table, std::memory_order_release); }
BalanceTable* GetBalanceTable() { return GetTableArea().balance.load(std::memory_order_acquire); }
float GetBalanceValue(int32_t row, int32_t column) { return GetBalanceValue(GetBalanceTable(), row, column); }
int32_t GetBalanceInt(int32_t row, int32_t column) { return GetBalanceInt(GetBalanceTable(), row, column); }
const char* GetBalanceText(int32_t row, int32_t column) { return GetBalanceText(GetBalanceTable(), row, column); }
