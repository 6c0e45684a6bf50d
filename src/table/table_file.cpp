#include "table/table_file.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/scriptvalue.h"
#include "table/calc_text.h"
#include "table/script_symbols.h"
#include "table/script_text.h"

namespace {

// Fields may sit at any offset of a packed record.
template <typename T>
void Store(void* field, const T& value) {
  if (field) std::memcpy(field, &value, sizeof value);
}

// The UTF-8 lead-byte check: a continuation byte where a lead byte should be is logged. The
// bytes a lead byte announces are passed over, but never beyond the text's end.
void CheckUtf8Leads(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const unsigned char b = *p;
    if (b == '\n' || b == '\r' || b < 0x80) {
      ++p;
      continue;
    }
    int32_t follow = 0;
    for (int32_t bit = 6; bit >= 0 && (b & (1u << bit)); --bit) ++follow;
    ++p;
    if (follow == 0) {
      ErrorLog("this code isn't UTF 1st byte code.");
      continue;
    }
    for (int32_t k = 0; k < follow && *p; ++k) ++p;
  }
}

constexpr char kEmpty[] = "";

// The ".tbb" twin of a full path: the last '.' and what follows replaced.
void TwinOf(char* out, size_t size, const char* path) {
  SafeCopyString(out, path, size);
  if (char* dot = std::strrchr(out, '.'); dot && static_cast<size_t>(dot - out) + 5 <= size) std::memcpy(dot, ".tbb", 5);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and cells

bool OpenTableTwin(CsvTextReader* table, const char* path) {
  *table = CsvTextReader{};
  if (!path) return false;
  char local[kPathSize];
  const size_t length = std::strlen(path);
  if (length >= kPathSize) {
    ErrorLog("table path nagasugi : %.64s...", path);
    return false;
  }
  std::memcpy(local, path, length + 1);
  if (char* dot = std::strrchr(local, '.')) {
    const size_t stem = static_cast<size_t>(dot - local);
    if (stem + 5 > kPathSize) {
      ErrorLog("table path nagasugi : %.64s...", path);
      return false;
    }
    std::memcpy(dot, ".tbb", 5);
  }
  if (!ReadCCSV(table, local)) return false;
  // Without columns no row holds a cell, and without rows no column does: there is nothing to
  // walk either way.
  if (table->columns == 0 || table->rows == 0) table->rows = table->columns = 0;
  // The loaders make a record of a few hundred bytes for each row, so the few bytes a packed
  // file spends on a row must not buy thousands of them: no game table comes near this.
  if (table->rows > kTableMaxRows) {
    ErrorLog("%s : row oosugi (%d rows, at most %d)", local, table->rows, kTableMaxRows);
    TableFree(table);
    return false;
  }
  return true;
}

bool TableOpen(CsvTextReader* table, const char* name) {
  if (!name) {
    *table = CsvTextReader{};
    return false;
  }
  const char* path = DataPath(GetPathState(), name);
  if (!path || !path[0]) {
    *table = CsvTextReader{};
    return false;
  }
  return OpenTableTwin(table, path);
}

void TableTwinPath(char* out, size_t size, const char* name) {
  TwinOf(out, size, name ? DataPath(GetPathState(), name) : "");
}

bool OpenTableTwinNeeded(CsvTextReader* table, const char* path) {
  if (OpenTableTwin(table, path)) return true;
  // A twin that is there and refused has its reader's line; one that is absent gets its own.
  char twin[kPathSize];
  TwinOf(twin, sizeof twin, path ? path : "");
  if (twin[0] && !FileExists(twin)) LogRefusedFile(twin, "not found");
  return false;
}

bool TableOpenNeeded(CsvTextReader* table, const char* name) {
  if (!name) return TableOpen(table, name);
  char path[kPathSize];
  SafeCopyString(path, DataPath(GetPathState(), name), sizeof path);
  return OpenTableTwinNeeded(table, path);
}

void TableFree(CsvTextReader* table) {
  if (!table) return;
  MemFree(table->text);
  MemFree(table->cells);
  *table = CsvTextReader{};
}

const char* TableCell(const CsvTextReader* table, int32_t row, int32_t column) {
  if (!table || !table->cells || row < 0 || row >= table->rows || column < 0 || column >= table->columns)
    return kEmpty;
  const char* cell = table->Cell(row, column);
  return cell ? cell : kEmpty;
}

bool TableIsDataRow(const CsvTextReader* table, int32_t row) {
  const char* first = TableCell(table, row, 0);
  return first[0] != '\0' && first[0] != '/';
}

int32_t TableDecimalInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

float TableDecimalFloat(const char* text) {
  if (!text) return 0.0f;
  const double d = std::strtod(text, nullptr);
  // Narrowing a double beyond the float range is undefined; the infinity is what it means.
  if (std::isnan(d)) return std::nanf("");
  if (d > FLT_MAX) return INFINITY;
  if (d < -FLT_MAX) return -INFINITY;
  return static_cast<float>(d);
}

void TableCopyText(char* out, const char* text, int32_t size) {
  if (!out || size <= 0) return;
  int32_t n = 0;
  if (text)
    while (n < size - 1 && text[n]) {
      out[n] = text[n];
      ++n;
    }
  out[n] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Symbol texts

TableSymbolText::TableSymbolText(ScrOperatorBase* scripts, const char* name) : scripts_(scripts) {
  if (!scripts_) return;
  scripts_->OpenMode(kScrNormalMode, &mode_);
  char path[kPathSize];
  SafeCopyString(path, DataPath(GetPathState(), name), sizeof path);
  key_ = scripts_->LoadText(path, mode_);
  // The table's symbols would read as plain numbers: every row that names one goes wrong.
  if (key_ < 0 && !FileExists(path)) LogRefusedFile(path, "not found (a table's symbols come from it)");
  // The same for a symbol file that defines nothing (emptied or overwritten).
  if (const ScrTextSlot* slot = key_ >= 0 ? scripts_->FindSlot(key_) : nullptr; slot && slot->text) {
    const char* text = slot->text;
    if (!std::strstr(text, "#define") && !std::strstr(text, "enum") && !std::strstr(text, "#include"))
      LogRefusedFile(path, "no symbol in it");
  }
}

TableSymbolText::~TableSymbolText() {
  if (!scripts_) return;
  if (key_ >= 0) scripts_->ReleaseText(key_, 0);
  scripts_->CloseMode(mode_);
}

int32_t TableSymbolText::Int(const char* text) const {
  if (!scripts_) return ScrNumberValue(text ? text : kEmpty);
  return scripts_->GetValueInt(key_, text ? text : kEmpty, nullptr, nullptr);
}

float TableSymbolText::Float(const char* text) const {
  if (!scripts_) return ScrDecimalFloat(text ? text : kEmpty);
  return scripts_->GetValueFloat(key_, text ? text : kEmpty, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Sizing and conversion

void TableCalcStringPool(const CsvTextReader* table, const int32_t* codes, int32_t columnCount,
                         int32_t* outRecordCount, uint32_t* outPoolSize) {
  int32_t count = 0;
  uint64_t size = 1;
  if (table && table->text && table->cells) {
    for (int32_t r = 0; r < table->rows; ++r) {
      if (!TableIsDataRow(table, r)) continue;
      ++count;
      for (int32_t c = 0; codes && c < columnCount; ++c) {
        const char* cell = TableCell(table, r, c);
        if ((codes[c] == kTablePoolOffset || codes[c] == kTablePoolText) && cell[0]) size += std::strlen(cell) + 1;
        else if (codes[c] == kTableTextCheck) CheckUtf8Leads(cell);
      }
    }
  }
  if (outRecordCount) *outRecordCount = count;
  // The cell texts lie in one block of at most 4 GiB, so the sum fits; clamp all the same.
  if (outPoolSize) *outPoolSize = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

namespace {

// The string pool of one TableReadColumns run.
class Pool {
 public:
  Pool(char* pool, uint32_t size) : pool_(size > 0 ? pool : nullptr), size_(pool_ ? size : 0) {
    if (pool_) pool_[0] = '\0';
  }
  bool overflowed() const { return overflowed_; }
  // Offset of the copy, 0 (the empty text) for an empty cell or once the pool is full.
  uint32_t Add(const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0 || overflowed_ || !pool_) {
      if (length && !pool_) overflowed_ = true;
      return 0;
    }
    const uint32_t at = used_;
    if (length + 1 > size_ - used_) {
      // Only the space left is filled; the pool's last byte ends the cut text.
      ErrorLog("table string pool over (%u bytes)", size_);
      overflowed_ = true;
      const uint32_t room = size_ - used_;
      if (room == 0) return 0;
      std::memcpy(pool_ + at, text, room);
      pool_[size_ - 1] = '\0';
      used_ = size_;
      return at;
    }
    std::memcpy(pool_ + at, text, length + 1);
    used_ += static_cast<uint32_t>(length) + 1;
    return at;
  }
  char* At(uint32_t offset) { return pool_ ? pool_ + offset : const_cast<char*>(kEmpty); }

 private:
  char* pool_;
  uint32_t size_;
  uint32_t used_ = 1;
  bool overflowed_ = false;
};

}  // namespace

void TableReadColumns(const TableLoadContext& context, const CsvTextReader* table, const TableFieldTarget* targets,
                      const int32_t* codes, char* pool, int32_t columnCount, int32_t maxRecords, uint32_t poolSize) {
  Pool strings(pool, poolSize);
  if (!table || !table->cells || !targets || !codes || columnCount <= 0 || maxRecords <= 0) return;
  TableSymbolText symbols(context.scripts, "script/inccc.scp");
  int32_t k = 0;
  for (int32_t r = 0; r < table->rows && k < maxRecords; ++r) {
    if (!TableIsDataRow(table, r)) continue;
    const TableFieldTarget* row = targets + static_cast<int64_t>(k) * columnCount;
    for (int32_t c = 0; c < columnCount; ++c) {
      const char* cell = TableCell(table, r, c);
      void* field = row[c].field;
      ScriptValue value{};
      switch (codes[c]) {
        case kTableInt:
          Store(field, TableDecimalInt(cell));
          break;
        case kTableFloat:
          Store(field, TableDecimalFloat(cell));
          break;
        case kTablePoolOffset:
          Store(field, static_cast<int32_t>(strings.Add(cell)));
          break;
        case kTableSymbolInt:
          Store(field, symbols.Int(cell));
          break;
        case kTableSymbolFloat:
          Store(field, symbols.Float(cell));
          break;
        case kTableValue:
          if (context.calc) context.calc->Calc(&value, cell, nullptr, nullptr, nullptr);
          Store(field, value);
          break;
        case kTableTextCheck:
          CheckUtf8Leads(cell);
          Store(field, static_cast<const char*>(nullptr));
          Store(row[c].aux, int32_t{0});
          break;
        case kTablePoolText: {
          char* text = strings.At(strings.Add(cell));
          const size_t length = std::strlen(text);
          if (length >= 1 && text[0] == '"' && text[length - 1] == '"') {
            // A lone quote is both the first and the last one.
            text[0] = '\0';
            text[length - 1] = '\0';
            ++text;
          }
          Store(field, static_cast<const char*>(text));
          break;
        }
        case kTableCalcInt:
          if (context.calc) context.calc->Calc(&value, cell, nullptr, nullptr, nullptr);
          Store(field, ScriptValueToInt(&value));
          break;
        case kTableCalcFloat:
          if (context.calc) context.calc->Calc(&value, cell, nullptr, nullptr, nullptr);
          Store(field, ScriptValueToFloat(&value));
          break;
        default:
          break;
      }
    }
    ++k;
    if (strings.overflowed()) break;
  }
}
