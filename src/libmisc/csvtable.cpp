#include "libmisc/csvtable.h"

#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/refused_files.h"
#include "libmisc/unpack.h"

namespace {

constexpr uint32_t kPackedVersion = 0x00010000u;
// Far above any table of the game; a header beyond them is damage, not data.
constexpr int64_t kMaxTextBytes = 256LL << 20;
constexpr int64_t kMaxCells = 16LL << 20;
constexpr int64_t kMaxCsvBytes = 256LL << 20;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Continuation bytes of a UTF-8 lead byte; -1 for a stray continuation byte.
int32_t Continuations(uint8_t byte) {
  if (byte < 0x80) return 0;
  int32_t n = 0;
  for (uint8_t bit = 0x40; bit && (byte & bit); bit >>= 1) ++n;
  return n == 0 ? -1 : n;
}

enum class State { kFieldStart, kQuoted, kUnquoted, kAfterQuote, kLineEnd };

// One pass of the CSV state machine: measuring (sizes only) or filling (pool and cells sized
// by a measuring pass over the same text).
class CsvPass {
 public:
  CsvPass(const char* text, bool fill, char* pool, uint64_t poolSize, char** cells, int32_t columns, int32_t rows)
      : text_(text), fill_(fill), pool_(pool), poolSize_(poolSize), cells_(cells), tableColumns_(columns),
        tableRows_(rows) {}

  void Run() {
    State state = State::kFieldStart;
    char quote = 0;
    const char* piece = nullptr;  // start of the text piece being collected
    size_t i = 0;
    for (;;) {
      const char c = text_[i];
      if (c == '\0') break;
      switch (state) {
        case State::kFieldStart:
          if (IsLineBreak(c)) {
            BeginCell();
            EndCell();
            CloseRow();
            state = State::kLineEnd;
            ++i;
          } else if (c == '"' || c == '\'') {
            quote = c;
            BeginCell();
            piece = text_ + i + 1;
            state = State::kQuoted;
            ++i;
          } else if (c == ',') {
            BeginCell();
            EndCell();
            ++i;
          } else {
            BeginCell();
            piece = text_ + i;
            state = State::kUnquoted;
            i = Skip(i);
          }
          break;
        case State::kQuoted:
          if (c == '"' && quote == '"' && text_[i + 1] == '"') {
            // A doubled quote: the text so far, then the same cell goes on from the second one.
            Piece(piece, text_ + i);
            piece = text_ + i + 1;
            i += 2;
          } else if (c == quote) {
            Piece(piece, text_ + i);
            EndCell();
            state = State::kAfterQuote;
            ++i;
          } else {
            i = Skip(i);
          }
          break;
        case State::kUnquoted:
          if (IsLineBreak(c) || c == ',') {
            Piece(piece, text_ + i);
            EndCell();
            if (c == ',') {
              state = State::kFieldStart;
            } else {
              CloseRow();
              state = State::kLineEnd;
            }
            ++i;
          } else {
            i = Skip(i);
          }
          break;
        case State::kAfterQuote:
          if (IsLineBreak(c)) {
            CloseRow();
            state = State::kLineEnd;
          } else if (c == ',') {
            state = State::kFieldStart;
          } else {
            size_ += 1;  // ignored, yet counted by the measure
          }
          ++i;
          break;
        case State::kLineEnd:
          if (IsLineBreak(c)) {
            ++i;
          } else {
            state = State::kFieldStart;
          }
          break;
      }
    }
    switch (state) {
      case State::kFieldStart:
        // The text ended with ",": the empty field after it does not count.
        if (rowFields_ > 0) CloseRow();
        break;
      case State::kQuoted:
      case State::kUnquoted:
        Piece(piece, text_ + i);
        EndCell();
        CloseRow();
        break;
      case State::kAfterQuote:
        CloseRow();
        break;
      case State::kLineEnd:
        break;
    }
  }

  uint64_t size() const { return size_; }
  int64_t columns() const { return columns_; }
  int64_t rows() const { return rows_; }

 private:
  // Past the byte at i, and past the continuation bytes of a lead byte (never past the end).
  size_t Skip(size_t i) {
    const int32_t n = Continuations(static_cast<uint8_t>(text_[i]));
    ++i;
    if (n < 0) {
      if (!fill_) ErrorLog("this code isn't UTF 1st byte code. (%02X)", static_cast<uint8_t>(text_[i - 1]));
      return i;
    }
    for (int32_t k = 0; k < n && text_[i] != '\0'; ++k) ++i;
    return i;
  }

  void BeginCell() { cellStart_ = used_; }

  void Piece(const char* from, const char* to) {
    const uint64_t n = static_cast<uint64_t>(to - from);
    size_ += n;
    if (!fill_ || n == 0) return;
    if (used_ + n <= poolSize_) std::memcpy(pool_ + used_, from, n);
    used_ += n;
  }

  void EndCell() {
    size_ += 1;
    if (fill_) {
      if (used_ < poolSize_) {
        pool_[used_] = '\0';
        if (rows_ < tableRows_ && rowFields_ < tableColumns_)
          cells_[rows_ * tableColumns_ + rowFields_] = pool_ + cellStart_;
      }
      used_ += 1;
    }
    rowFields_ += 1;
  }

  void CloseRow() {
    if (rowFields_ > columns_) columns_ = rowFields_;
    rows_ += 1;
    rowFields_ = 0;
  }

  const char* text_;
  bool fill_;
  char* pool_;
  uint64_t poolSize_;
  char** cells_;
  int64_t tableColumns_;
  int64_t tableRows_;
  uint64_t size_ = 0;
  uint64_t used_ = 0;
  uint64_t cellStart_ = 0;
  int64_t columns_ = 0;
  int64_t rows_ = 0;
  int64_t rowFields_ = 0;
};

void FreeTable(CsvTextReader* table) {
  MemFree(table->text);
  MemFree(table->cells);
  table->text = nullptr;
  table->cells = nullptr;
  table->textSize = 0;
  table->columns = 0;
  table->rows = 0;
}

// Reads exactly n bytes of the table: unpacked from a packed stream, or as they stand.
bool ReadPart(FileRecord* file, bool packed, void* dst, int64_t n, const char* name, const char* what) {
  if (n == 0) return true;
  int64_t got;
  if (packed) {
    const int64_t declared = PackedSizeOf(file);
    got = declared == n ? ExecUnpack(file, dst, n) : -1;
    if (declared != n) {
      ErrorLog("CCSV %s hen : %s (packed %lld, want %lld)\n", what, name, static_cast<long long>(declared),
               static_cast<long long>(n));
      return false;
    }
  } else {
    got = FileRead(file, dst, 1, n);
  }
  if (got != n) {
    ErrorLog("CCSV %s ga tarin : %s (%lld of %lld)\n", what, name, static_cast<long long>(got),
             static_cast<long long>(n));
    return false;
  }
  return true;
}

}  // namespace

void CsvTextReader::Parse(const char* source, CsvCounts* counts) {
  if (!source) source = "";
  if (counts) {
    CsvPass pass(source, false, nullptr, 0, nullptr, 0, 0);
    pass.Run();
    counts->textSize = pass.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(pass.size());
    counts->columns = pass.columns() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pass.columns());
    counts->rows = pass.rows() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pass.rows());
    return;
  }
  if (!text || !cells) return;
  const uint64_t poolSize = textSize > 0 ? textSize : 1;
  CsvPass pass(source, true, text, poolSize, cells, columns, rows);
  pass.Run();
  // Cells the text does not give point at the pool's last byte, which is always 0.
  char* empty = text + poolSize - 1;
  const int64_t n = static_cast<int64_t>(rows) * columns;
  for (int64_t k = 0; k < n; ++k)
    if (!cells[k]) cells[k] = empty;
}

bool CsvTextReader::Load() {
  FreeTable(this);
  FileRecord file;
  if (!FileOpen(&file, "__dlc__.txt", "rb")) return false;
  const int64_t length = FileLength(&file);
  if (length < 1) {
    FileClose(&file);
    return false;
  }
  if (length > kMaxCsvBytes) {
    ErrorLog("CsvTextReader : file ga ookii (%lld)\n", static_cast<long long>(length));
    FileClose(&file);
    return false;
  }
  auto* source = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1));
  if (!source) {
    ErrorLog("CsvTextReader : mem tarin (%lld)\n", static_cast<long long>(length));
    FileClose(&file);
    return false;
  }
  const int64_t got = FileRead(&file, source, 1, length);
  FileClose(&file);
  if (got != length) {
    ErrorLog("CsvTextReader : read ga tarin (%lld of %lld)\n", static_cast<long long>(got),
             static_cast<long long>(length));
    MemFree(source);
    return false;
  }
  source[length] = '\0';

  CsvCounts counts{};
  Parse(source, &counts);
  const int64_t cellCount = static_cast<int64_t>(counts.rows) * counts.columns;
  if (cellCount > kMaxCells) {
    ErrorLog("CsvTextReader : cell ga oosugi (%d x %d)\n", counts.rows, counts.columns);
    MemFree(source);
    return false;
  }
  text = static_cast<char*>(MemCalloc(counts.textSize > 0 ? counts.textSize : 1, 1));
  cells = static_cast<char**>(MemCalloc(static_cast<size_t>(cellCount > 0 ? cellCount : 1), sizeof(char*)));
  if (!text || !cells) {
    ErrorLog("CsvTextReader : mem tarin (%u)\n", counts.textSize);
    FreeTable(this);
    MemFree(source);
    return false;
  }
  textSize = counts.textSize;
  columns = counts.columns;
  rows = counts.rows;
  Parse(source, nullptr);
  MemFree(source);
  return true;
}

namespace {

bool ReadOpenCCSV(CsvTextReader* table, const char* name, FileRecord& file);

}  // namespace

bool ReadCCSV(CsvTextReader* table, const char* name) {
  *table = CsvTextReader{};
  FileRecord file;
  if (!FileOpen(&file, name, "rb")) return false;
  // Each refusal below has its own line; it counts as the file refused.
  if (ReadOpenCCSV(table, name, file)) return true;
  CountRefusedFile(name);
  return false;
}

namespace {

bool ReadOpenCCSV(CsvTextReader* table, const char* name, FileRecord& file) {

  uint8_t head[12];
  int64_t got = FileRead(&file, head, 1, 8);
  bool packed = false;
  if (got == 8 && std::memcmp(head, "CCSVFILE", 8) == 0) {
    uint8_t version[4];
    if (FileRead(&file, version, 1, 4) != 4 || ReadLeU32(version) != kPackedVersion) {
      ErrorLog("Unknown CCSV format. : %s\n", name);
      FileClose(&file);
      return false;
    }
    packed = true;
  } else {
    FileSeek(&file, 0, 0);
  }
  if (FileRead(&file, head, 1, 12) != 12) {
    ErrorLog("CCSV header ga tarin : %s\n", name);
    FileClose(&file);
    return false;
  }
  const int32_t columns = ReadLeS32(head);
  const int32_t rows = ReadLeS32(head + 4);
  const int64_t textSize = ReadLeU32(head + 8);
  const int64_t cellCount = static_cast<int64_t>(columns) * rows;
  // Each count on its own too: a table of no columns and a billion rows holds no cells, yet
  // whoever walks its rows would walk them all.
  bool sane = columns >= 0 && rows >= 0 && columns <= kMaxCells && rows <= kMaxCells && cellCount <= kMaxCells &&
              textSize <= kMaxTextBytes;
  // A plain table must lie inside the file; a packed one's text to what its stream's bytes can
  // unpack to (the cell offsets are held to theirs once the text is read).
  if (sane && !packed) sane = textSize + cellCount * 4 <= FileLength(&file) - FileTell(&file);
  if (sane && packed) sane = textSize <= PackedSizeBound(&file);
  // A file of zeros reads as a table of nothing, though its bytes say otherwise.
  if (sane && !packed && cellCount == 0 && textSize == 0 && FileLength(&file) > 12) {
    ErrorLog("CCSV header hen : %s (a table of no cells in a file of %lld bytes)\n", name,
             static_cast<long long>(FileLength(&file)));
    FileClose(&file);
    return false;
  }
  if (!sane) {
    ErrorLog("CCSV header hen : %s (columns %d, rows %d, text %lld)\n", name, columns, rows,
             static_cast<long long>(textSize));
    FileClose(&file);
    return false;
  }

  // The text first: the cell arrays are only allocated once it read, so a header with hostile
  // counts and nothing behind them costs no more than the text it claims.
  auto* pool = static_cast<char*>(MemAlloc(static_cast<size_t>(textSize > 0 ? textSize : 1)));
  uint8_t* offsets = nullptr;
  char** cells = nullptr;
  bool ok = pool != nullptr;
  if (!ok) ErrorLog("CCSV : mem tarin : %s\n", name);
  if (textSize == 0 && pool) pool[0] = '\0';
  ok = ok && ReadPart(&file, packed, pool, textSize, name, "text");
  if (ok && packed && cellCount * 4 > PackedSizeBound(&file)) {
    ErrorLog("CCSV offset hen : %s (%lld cells, more than the file holds)\n", name, static_cast<long long>(cellCount));
    ok = false;
  }
  if (ok) {
    offsets = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(cellCount > 0 ? cellCount * 4 : 1)));
    cells = static_cast<char**>(MemAlloc(static_cast<size_t>(cellCount > 0 ? cellCount : 1) * sizeof(char*)));
    ok = offsets && cells;
    if (!ok) ErrorLog("CCSV : mem tarin : %s\n", name);
  }
  ok = ok && ReadPart(&file, packed, offsets, cellCount * 4, name, "offset");
  FileClose(&file);

  if (ok && textSize == 0 && cellCount > 0) {
    ErrorLog("CCSV text hen : %s (no terminator)\n", name);
    ok = false;
  }
  // Each cell's text must end inside the pool: a cell at or before the pool's last zero does.
  // Bytes after that zero are no cell's, whatever they hold.
  int64_t lastZero = textSize - 1;
  while (ok && lastZero >= 0 && pool[lastZero] != '\0') --lastZero;
  for (int64_t k = 0; ok && k < cellCount; ++k) {
    const int64_t offset = ReadLeS32(offsets + k * 4);
    if (offset < 0 || offset >= textSize) {
      ErrorLog("CCSV offset hen : %s (cell %lld, offset %lld)\n", name, static_cast<long long>(k),
               static_cast<long long>(offset));
      ok = false;
      break;
    }
    if (offset > lastZero) {
      ErrorLog("CCSV text hen : %s (no terminator, cell %lld)\n", name, static_cast<long long>(k));
      ok = false;
      break;
    }
    cells[k] = pool + offset;
  }
  MemFree(offsets);
  if (!ok) {
    MemFree(pool);
    MemFree(cells);
    return false;
  }
  table->text = pool;
  table->textSize = static_cast<uint32_t>(textSize);
  table->columns = columns;
  table->rows = rows;
  table->cells = cells;
  return true;
}

}  // namespace
