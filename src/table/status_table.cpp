#include "table/status_table.h"

#include <cstddef>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"

namespace {

enum class Conv : uint8_t { kSymbol, kSymbolFloat, kDecimal, kDecimalInt, kText };

struct StatusField {
  int16_t literal;
  Conv conv;
  uint16_t offset;
  uint8_t size;
};

constexpr StatusField Field(int16_t literal, Conv conv, size_t offset, size_t size) {
  return StatusField{literal, conv, static_cast<uint16_t>(offset), static_cast<uint8_t>(size)};
}
#define VM_ELEMENT(member) sizeof(StatusEntry{}.member[0])
#define VM_FIELD(lit, conv, member, index) \
  Field(lit, Conv::conv, offsetof(StatusEntry, member) + (index) * VM_ELEMENT(member), VM_ELEMENT(member))
#define VM_SCALAR(lit, conv, member) \
  Field(lit, Conv::conv, offsetof(StatusEntry, member), sizeof(StatusEntry{}.member))

// The record's fields in order, each with the literal that names its column.
constexpr StatusField kFields[] = {
    VM_SCALAR(24, kSymbol, typeId),
    VM_FIELD(28, kDecimal, stats, 0), VM_FIELD(29, kDecimal, stats, 1), VM_FIELD(30, kDecimal, stats, 2),
    VM_FIELD(31, kDecimal, stats, 3), VM_FIELD(32, kDecimal, stats, 4), VM_FIELD(33, kDecimal, stats, 5),
    VM_FIELD(34, kDecimal, stats, 6), VM_FIELD(35, kDecimal, stats, 7), VM_FIELD(301, kDecimal, stats, 8),
    VM_FIELD(302, kDecimal, stats, 9), VM_FIELD(303, kDecimal, stats, 10), VM_FIELD(304, kDecimal, stats, 11),
    VM_FIELD(305, kDecimal, stats, 12), VM_FIELD(37, kDecimal, stats, 13), VM_FIELD(38, kDecimal, stats, 14),
    VM_FIELD(39, kDecimal, stats, 15), VM_FIELD(40, kDecimal, stats, 16), VM_FIELD(41, kDecimal, stats, 17),
    VM_FIELD(42, kDecimal, stats, 18), VM_FIELD(43, kDecimal, stats, 19), VM_FIELD(44, kDecimal, stats, 20),
    VM_FIELD(45, kDecimal, stats, 21), VM_FIELD(46, kDecimal, stats, 22), VM_FIELD(47, kDecimal, stats, 23),
    VM_FIELD(48, kDecimal, stats, 24), VM_FIELD(49, kDecimal, stats, 25), VM_FIELD(50, kDecimal, stats, 26),
    VM_FIELD(51, kDecimal, stats, 27), VM_FIELD(52, kDecimal, stats, 28), VM_FIELD(53, kDecimal, stats, 29),
    VM_FIELD(54, kDecimal, stats, 30), VM_FIELD(485, kDecimal, stats, 31), VM_FIELD(56, kDecimal, stats, 32),
    VM_FIELD(57, kDecimal, stats, 33), VM_FIELD(58, kDecimal, stats, 34), VM_FIELD(59, kDecimal, stats, 35),
    VM_FIELD(61, kDecimal, stats, 36), VM_FIELD(27, kDecimal, stats, 37),
    VM_FIELD(62, kDecimalInt, counts, 0), VM_FIELD(64, kDecimalInt, counts, 1), VM_FIELD(65, kDecimalInt, counts, 2),
    VM_FIELD(90, kSymbol, symbols43, 0), VM_FIELD(91, kSymbol, symbols43, 1),
    VM_SCALAR(92, kSymbolFloat, symbolFloat45),
    VM_FIELD(66, kDecimal, stats46, 0), VM_FIELD(67, kDecimal, stats46, 1), VM_FIELD(412, kDecimal, stats46, 2),
    VM_FIELD(413, kDecimal, stats46, 3),
    VM_FIELD(60, kDecimalInt, shorts50, 0), VM_FIELD(63, kDecimalInt, shorts50, 1),
    VM_FIELD(78, kSymbol, symbols52, 0), VM_FIELD(80, kSymbol, symbols52, 1), VM_FIELD(82, kSymbol, symbols52, 2),
    VM_FIELD(84, kSymbol, symbols52, 3), VM_FIELD(86, kSymbol, symbols52, 4), VM_FIELD(88, kSymbol, symbols52, 5),
    VM_FIELD(69, kSymbol, symbols58, 0), VM_FIELD(70, kSymbol, symbols58, 1), VM_FIELD(73, kSymbol, symbols58, 2),
    VM_FIELD(74, kSymbol, symbols58, 3), VM_FIELD(75, kSymbol, symbols58, 4), VM_FIELD(76, kSymbol, symbols58, 5),
    VM_FIELD(311, kSymbol, symbols58, 6), VM_FIELD(312, kSymbol, symbols58, 7),
    VM_SCALAR(24, kText, name), VM_SCALAR(25, kText, displayName), VM_SCALAR(93, kText, text68),
    VM_SCALAR(94, kSymbol, symbol69),
    VM_FIELD(26, kDecimalInt, bytes70, 0), VM_FIELD(55, kDecimalInt, bytes70, 1),
    VM_FIELD(71, kSymbol, symbols72, 0), VM_FIELD(72, kSymbol, symbols72, 1),
    VM_SCALAR(68, kDecimalInt, byte74),
    VM_FIELD(77, kSymbol, symbols75, 0), VM_FIELD(79, kSymbol, symbols75, 1), VM_FIELD(81, kSymbol, symbols75, 2),
    VM_FIELD(83, kSymbol, symbols75, 3), VM_FIELD(85, kSymbol, symbols75, 4), VM_FIELD(87, kSymbol, symbols75, 5),
    VM_SCALAR(89, kText, paramName),
    VM_SCALAR(36, kDecimalInt, count82),
};
#undef VM_ELEMENT
#undef VM_FIELD
#undef VM_SCALAR
static_assert(sizeof kFields / sizeof kFields[0] == 82);

// The header literals in the order they are bound (each search starts after the last match).
constexpr int16_t kBindOrder[kStatusHeaderCount] = {
    24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  301, 302, 303, 304, 305, 36,  37,  38, 39,
    40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  485, 412, 413, 56, 57,
    58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  311,
    312, 77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94};

void StoreInt(uint8_t* at, int32_t value, uint8_t size) {
  // Narrower fields keep the low bits.
  if (size == 1) {
    const auto v = static_cast<int8_t>(value);
    std::memcpy(at, &v, 1);
  } else if (size == 2) {
    const auto v = static_cast<int16_t>(value);
    std::memcpy(at, &v, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

char FoldLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void StatusTableFree(StatusTable* table) {
  if (!table) return;
  MemFree(table->entries);
  table->entries = nullptr;
  table->count = 0;
}

int32_t LoadStatusTable(StatusTable* table, const TableLoadContext& context) {
  StatusTableFree(table);
  CsvTextReader csv;
  if (!TableOpenNeeded(&csv, "text/status.csv")) return 0;

  // Bind each literal to the header cell that equals it, searching on from the last match.
  int32_t columnOf[kLiteralTextCount] = {};
  int32_t position = 0;
  for (const int16_t literal : kBindOrder) {
    const char* text = LiteralText(literal);
    for (int32_t i = 0; i < csv.columns; ++i) {
      const int32_t c = (position + i) % csv.columns;
      if (std::strcmp(TableCell(&csv, 0, c), text) == 0) {
        columnOf[literal] = c;
        position = c + 1;
        break;
      }
    }
  }

  // Rows with an empty first cell are counted but not filled (they stay zero at the end).
  int32_t count = 0;
  for (int32_t r = 1; r < csv.rows; ++r)
    if (TableCell(&csv, r, 0)[0] != '/') ++count;
  if (count > 0) {
    table->entries = static_cast<StatusEntry*>(MemCalloc(static_cast<size_t>(count), sizeof(StatusEntry)));
    if (!table->entries) {
      ErrorLog("status.csv : mem tarin (%d records)", count);
      TableFree(&csv);
      return 0;
    }
    table->count = count;
  }

  TableSymbolText symbols(context.scripts, "script/inccc.scp");
  int32_t k = 0;
  for (int32_t r = 1; r < csv.rows && k < count; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    auto* record = reinterpret_cast<uint8_t*>(&table->entries[k++]);
    for (const StatusField& f : kFields) {
      const char* cell = TableCell(&csv, r, columnOf[f.literal]);
      uint8_t* at = record + f.offset;
      switch (f.conv) {
        case Conv::kSymbol:
          StoreInt(at, symbols.Int(cell), f.size);
          break;
        case Conv::kSymbolFloat: {
          const float v = symbols.Float(cell);
          std::memcpy(at, &v, 4);
          break;
        }
        case Conv::kDecimal: {
          const float v = TableDecimalFloat(cell);
          std::memcpy(at, &v, 4);
          break;
        }
        case Conv::kDecimalInt:
          StoreInt(at, TableDecimalInt(cell), f.size);
          break;
        case Conv::kText:
          TableCopyText(reinterpret_cast<char*>(at), cell, f.size);
          break;
      }
    }
  }
  TableFree(&csv);
  return 1;
}

const StatusEntry* FindStatusEntry(const StatusTable* table, const char* name) {
  if (!table || !table->entries || !name) return nullptr;
  for (int32_t i = 0; i < table->count; ++i) {
    const char* a = table->entries[i].name;
    const char* b = name;
    while (*a && FoldLower(*a) == FoldLower(*b)) {
      ++a;
      ++b;
    }
    if (FoldLower(*a) == FoldLower(*b)) return &table->entries[i];
  }
  return nullptr;
}
