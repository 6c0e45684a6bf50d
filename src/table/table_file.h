// Compiled tables as the game's loaders read them: the ".tbb" twin of a table's ".csv" name,
// the sizing pass (records and string bytes) and the conversion of each data row into a packed
// record by one type code per column. Also the small cell readers every loader shares.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libmisc/csvtable.h"

class ScrOperatorBase;
class CalcText;

// What the loaders use of the game record: its script-text manager, through which the symbol
// texts are loaded and symbols resolved, and its expression record. Either may be null: symbols
// then read as plain numbers and expressions as the zero value.
struct TableLoadContext {
  ScrOperatorBase* scripts = nullptr;
  CalcText* calc = nullptr;
};

// Column type codes of TableReadColumns; any other code leaves its column alone.
enum : int32_t {
  kTableInt = 0,          // int32, decimal
  kTableFloat = 1,        // float, decimal
  kTablePoolOffset = 2,   // int32, byte offset of the copied text in the pool
  kTableSymbolInt = 3,    // int32, symbol or number
  kTableSymbolFloat = 4,  // float, symbol or number
  kTableValue = 5,        // ScriptValue of the cell's expression
  kTableTextCheck = 6,    // null text pointer and 0 at the auxiliary address; the cell's UTF-8 is checked
  kTablePoolText = 7,     // text pointer into the pool, one pair of enclosing double quotes removed
  kTableCalcInt = 8,      // int32, the expression rounded half away from zero
  kTableCalcFloat = 9,    // float, the expression
};

// Where one column of one record goes; aux is used by code 6 only (may be null).
struct TableFieldTarget {
  void* field;
  void* aux;
};

// The most rows a table may hold; a larger one is refused with a log.
constexpr int32_t kTableMaxRows = 65536;

// Reads the ".tbb" twin of name (relative to the data folder; the last '.' and what follows
// become ".tbb"). There is no fallback to the text form. The record is overwritten; free it with
// TableFree. False, with an empty record, when the twin is missing or malformed.
bool TableOpen(CsvTextReader* table, const char* name);
// TableOpen of a table the game cannot do without: a twin that is absent is named too.
bool TableOpenNeeded(CsvTextReader* table, const char* name);
// The full path of name's ".tbb" twin, as TableOpen reads it.
void TableTwinPath(char* out, size_t size, const char* name);
// The same for a full path (the text tables and the minimap pass one).
bool OpenTableTwin(CsvTextReader* table, const char* path);
bool OpenTableTwinNeeded(CsvTextReader* table, const char* path);
void TableFree(CsvTextReader* table);

// The number of data rows and the pool bytes the code 2 and 7 columns need (one byte for the
// shared empty text included). Either output may be null.
void TableCalcStringPool(const CsvTextReader* table, const int32_t* codes, int32_t columnCount,
                         int32_t* outRecordCount, uint32_t* outPoolSize);
// Converts up to maxRecords data rows; targets hold maxRecords x columnCount entries,
// record-major. Strings go to pool (poolSize bytes). Once the pool has overflowed, the later
// strings of that row read as the empty text and the walk ends after the row.
void TableReadColumns(const TableLoadContext& context, const CsvTextReader* table, const TableFieldTarget* targets,
                      const int32_t* codes, char* pool, int32_t columnCount, int32_t maxRecords, uint32_t poolSize);

// Cell readers: a column at or beyond the table's columns (or a row outside it) reads as "".
const char* TableCell(const CsvTextReader* table, int32_t row, int32_t column);
// First cell non-empty and not beginning with '/'.
bool TableIsDataRow(const CsvTextReader* table, int32_t row);
// Optional blanks and sign, then digits up to the first other character; 0 for none. Values
// beyond the int32 range saturate.
int32_t TableDecimalInt(const char* text);
// Decimal text to double, narrowed to float (beyond the float range: the signed infinity).
float TableDecimalFloat(const char* text);
// Copies at most size - 1 bytes and always terminates.
void TableCopyText(char* out, const char* text, int32_t size);
// Calls put(token) for each line of a list cell (lines end with LF, CR or the cell's end), each
// cut to maxChars characters; empty lines give nothing.
template <int32_t maxChars, typename Put>
void TableForEachToken(const char* cell, Put put) {
  for (const char* p = cell; *p;) {
    const char* end = p;
    while (*end && *end != '\n' && *end != '\r') ++end;
    if (end > p) {
      char token[maxChars + 1];
      int32_t n = 0;
      for (const char* c = p; c < end && n < maxChars; ++c) token[n++] = *c;
      token[n] = 0;
      put(static_cast<const char*>(token));
    }
    p = *end ? end + 1 : end;
  }
}
// The number of tokens TableForEachToken gives for a cell.
inline int32_t TableTokenCount(const char* cell) {
  int32_t n = 0;
  TableForEachToken<1>(cell, [&](const char*) { ++n; });
  return n;
}

// One symbol text held for the span of a load: token mode "NORMAL" opened and the text (a name
// under the data folder such as "script/inccc.scp") loaded on the manager; both let go on
// destruction. Without a manager, or when the text does not load, symbols read as numbers.
class TableSymbolText {
 public:
  TableSymbolText(ScrOperatorBase* scripts, const char* name);
  ~TableSymbolText();
  TableSymbolText(const TableSymbolText&) = delete;
  TableSymbolText& operator=(const TableSymbolText&) = delete;

  int32_t Int(const char* text) const;
  float Float(const char* text) const;
  int32_t key() const { return key_; }

 private:
  ScrOperatorBase* scripts_;
  int32_t mode_ = -1;
  int32_t key_ = -1;
};
