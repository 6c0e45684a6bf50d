#include "libmisc/literal.h"

#include <algorithm>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/refused_files.h"
#include "libmisc/libmisc_area.h"

namespace {

constexpr int32_t kNameSlot = 64;

// Rows without a text share it; the table's users only read through their pointers.
constexpr char kEmptyText[1] = {'\0'};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<uint8_t>(c) >= 0x80;
}

// Bytes of the UTF-8 character at p (never past the terminator). A stray continuation byte is
// one ordinary character, logged when `log` is set.
size_t CharBytes(const char* p, bool log) {
  const auto b = static_cast<uint8_t>(p[0]);
  if (b < 0x80) return 1;
  size_t n = 0;
  for (uint8_t bit = 0x40; bit && (b & bit); bit >>= 1) ++n;
  if (n == 0) {
    if (log) ErrorLog("this code isn't UTF 1st byte code. (%02X)", b);
    return 1;
  }
  size_t len = 1;
  while (len <= n && p[len] != '\0') ++len;
  return len;
}

// Reads a whole file with a terminating zero; null when it cannot be opened or read.
// Both files are needed: each that is missing or damaged is named.
char* ReadWholeText(const char* path, int64_t* length) {
  FileRecord file;
  if (!path || !FileOpenNeeded(&file, path)) return nullptr;
  const int64_t size = FileLength(&file);
  if (size < 0 || size > kTextFileMaxBytes) {
    ErrorLog("text file ga ookii : %s (%lld)\n", path, static_cast<long long>(size));
    FileClose(&file);
    return nullptr;
  }
  auto* text = static_cast<char*>(MemAlloc(static_cast<size_t>(size) + 1));
  if (!text) {
    ErrorLog("text file : mem tarin : %s\n", path);
    FileClose(&file);
    return nullptr;
  }
  const int64_t got = size > 0 ? FileRead(&file, text, 1, size) : 0;
  FileClose(&file);
  text[got > 0 ? got : 0] = '\0';
  *length = got > 0 ? got : 0;
  if (const void* zero = got > 0 ? std::memchr(text, 0, static_cast<size_t>(got)) : nullptr) {
    LogRefusedFile(path, "damaged at byte %td (a zero byte in a text)", static_cast<const char*>(zero) - text);
    MemFree(text);
    return nullptr;
  }
  return text;
}

// "0x" after an optional sign reads hexadecimal digits (the sign is not applied); anything
// else decimal with its sign. Wraps at 32 bits.
int32_t ParseEnumValue(const char* v) {
  bool negative = false;
  if (*v == '-' || *v == '+') negative = *v++ == '-';
  uint32_t value = 0;
  if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    for (v += 2;; ++v) {
      uint32_t digit;
      if (*v >= '0' && *v <= '9') digit = static_cast<uint32_t>(*v - '0');
      else if (*v >= 'a' && *v <= 'f') digit = static_cast<uint32_t>(*v - 'a' + 10);
      else if (*v >= 'A' && *v <= 'F') digit = static_cast<uint32_t>(*v - 'A' + 10);
      else break;
      value = (value << 4) | digit;
    }
    return static_cast<int32_t>(value);
  }
  for (; *v >= '0' && *v <= '9'; ++v) value = value * 10u + static_cast<uint32_t>(*v - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// A short word collected from the text: at most 63 bytes kept, the rest dropped.
struct Word {
  char text[kNameSlot];
  size_t length;
  bool closed;  // a separator ended it; later characters are not part of it
  void Reset() {
    length = 0;
    closed = false;
    text[0] = '\0';
  }
  void Add(const char* p, size_t n) {
    if (closed) return;
    for (size_t k = 0; k < n && length < kNameSlot - 1; ++k) text[length++] = p[k];
    text[length] = '\0';
  }
};

// The splitter of the two-column CSV. Without a table it only counts the rows.
int32_t SplitLiteralRows(const char* src, LiteralTextTable* table, size_t capacity) {
  const bool fill = table != nullptr;
  size_t o = 0;
  int32_t row = 0;
  int32_t field = 0;
  bool rowOpen = false;
  auto put = [&](const char* p, size_t n) {
    if (!fill) return;
    for (size_t k = 0; k < n && o + 1 < capacity; ++k) table->text[o++] = p[k];
  };
  size_t i = 0;
  while (src[i] != '\0') {
    char c = src[i];
    if (c == '\r' || c == '\n') {
      i += (c == '\r' && src[i + 1] == '\n') ? 2 : 1;
      ++row;
      field = 0;
      rowOpen = false;
      continue;
    }
    rowOpen = true;
    const size_t start = o;
    const bool keep = field < 2;
    if (c == '"') {
      ++i;
      while (src[i] != '\0') {
        if (src[i] == '"') {
          if (src[i + 1] != '"') {
            ++i;
            break;
          }
          if (keep) put("\"", 1);
          i += 2;
        } else if (src[i] == '\'' && src[i + 1] == '\'') {
          if (keep) put("'", 1);
          i += 2;
        } else {
          const size_t n = CharBytes(src + i, fill);
          if (keep) put(src + i, n);
          i += n;
        }
      }
    } else if (c == '\'') {
      ++i;
      while (src[i] != '\0' && src[i] != '\'') {
        const size_t n = CharBytes(src + i, fill);
        if (keep) put(src + i, n);
        i += n;
      }
      if (src[i] == '\'') ++i;
    } else {
      while (src[i] != '\0' && src[i] != ',' && src[i] != '\r' && src[i] != '\n') {
        const size_t n = CharBytes(src + i, fill);
        if (keep) put(src + i, n);
        i += n;
      }
    }
    // What follows a closing quote up to the separator is not part of the field.
    while (src[i] != '\0' && src[i] != ',' && src[i] != '\r' && src[i] != '\n') ++i;
    if (fill && keep && o < capacity && row < table->rows) {
      table->text[o++] = '\0';
      (field == 0 ? table->names : table->texts)[row] = table->text + start;
    }
    if (src[i] == ',') {
      ++i;
      ++field;
    }
  }
  if (rowOpen) ++row;
  return row > 0 ? row : 1;
}

// True when the text ends inside braces (comments aside): a header cut short in its enum.
bool EndsInsideBraces(const char* text) {
  int32_t depth = 0;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '/' && text[i + 1] == '/') {
      while (text[i + 1] != '\0' && text[i + 1] != '\n') ++i;
    } else if (text[i] == '/' && text[i + 1] == '*') {
      i += 2;
      while (text[i] != '\0' && !(text[i] == '*' && text[i + 1] == '/')) ++i;
      if (text[i] == '\0') return false;
      ++i;
    } else if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && depth > 0) {
      --depth;
    }
  }
  return depth > 0;
}

}  // namespace

int32_t ParseEnumHeader(const char* text, int32_t* values, char** names, int32_t capacity) {
  enum class State { kOutside, kAfterEnum, kBeforeName, kInName, kBeforeValue, kInValue };
  if (!text) return 0;
  State state = State::kOutside;
  Word name;
  Word value;
  name.Reset();
  value.Reset();
  bool hasValue = false;
  uint32_t next = 0;
  int32_t found = 0;
  int32_t stored = 0;
  const bool storing = values && names;

  auto endEntry = [&] {
    if (name.length > 0) {
      const int32_t v = hasValue ? ParseEnumValue(value.text) : static_cast<int32_t>(next);
      if (storing && stored < capacity) {
        values[stored] = v;
        std::memcpy(names[stored], name.text, name.length + 1);
        ++stored;
      }
      ++found;
      next = static_cast<uint32_t>(v) + 1u;
    }
    name.Reset();
    value.Reset();
    hasValue = false;
  };
  // A comment or white space ends the word being read.
  auto separate = [&] {
    if (state == State::kInName) name.closed = true;
    if (state == State::kInValue) value.closed = true;
  };

  size_t i = 0;
  while (text[i] != '\0') {
    const char c = text[i];
    if (c == '/' && text[i + 1] == '/') {
      i += 2;
      while (text[i] != '\0' && text[i] != '\r' && text[i] != '\n') ++i;
      separate();
      continue;
    }
    if (c == '/' && text[i + 1] == '*') {
      i += 2;
      while (text[i] != '\0' && !(text[i] == '*' && text[i + 1] == '/')) ++i;
      if (text[i] != '\0') i += 2;
      separate();
      continue;
    }
    const size_t n = CharBytes(text + i, true);
    switch (state) {
      case State::kOutside:
        if (c == 'e' && std::strncmp(text + i, "enum", 4) == 0 && (i == 0 || !IsWordChar(text[i - 1])) &&
            !IsWordChar(text[i + 4])) {
          state = State::kAfterEnum;
          i += 4;
          continue;
        }
        break;
      case State::kAfterEnum:
        if (c == '{') state = State::kBeforeName;
        break;
      case State::kBeforeName:
        if (c == '}') {
          state = State::kOutside;
        } else if (!IsSpace(c) && c != ',') {
          name.Add(text + i, n);
          state = State::kInName;
        }
        break;
      case State::kInName:
        if (c == ',' || c == '}') {
          endEntry();
          state = c == ',' ? State::kBeforeName : State::kOutside;
        } else if (c == '=') {
          hasValue = true;
          state = State::kBeforeValue;
        } else if (IsSpace(c)) {
          name.closed = true;
        } else {
          name.Add(text + i, n);
        }
        break;
      case State::kBeforeValue:
      case State::kInValue:
        if (c == ',' || c == '}') {
          endEntry();
          state = c == ',' ? State::kBeforeName : State::kOutside;
        } else if (IsSpace(c)) {
          if (state == State::kInValue) value.closed = true;
        } else {
          value.Add(text + i, n);
          state = State::kInValue;
        }
        break;
    }
    i += n;
  }
  return found;
}

bool LoadEnumHeader(const char* path, EnumTable* table) {
  *table = EnumTable{};
  int64_t length = 0;
  char* text = ReadWholeText(path, &length);
  if (!text) return false;
  const int32_t count = ParseEnumHeader(text, nullptr, nullptr, 0);
  if (count > 0) {
    // Name pointers, then the name slots, then the values: every part stays aligned.
    const size_t bytes = static_cast<size_t>(count) * (sizeof(char*) + kNameSlot + sizeof(int32_t));
    auto* block = static_cast<uint8_t*>(MemCalloc(bytes, 1));
    if (!block) {
      ErrorLog("LoadEnumHeader : mem tarin : %s\n", path);
      MemFree(text);
      return false;
    }
    table->names = reinterpret_cast<char**>(block);
    char* slots = reinterpret_cast<char*>(block + static_cast<size_t>(count) * sizeof(char*));
    table->values = reinterpret_cast<int32_t*>(slots + static_cast<size_t>(count) * kNameSlot);
    for (int32_t k = 0; k < count; ++k) table->names[k] = slots + static_cast<size_t>(k) * kNameSlot;
    table->count = ParseEnumHeader(text, table->values, table->names, count);
    if (table->count > count) table->count = count;
  } else {
    // A header without one value gives every text the number nothing asks for.
    LogRefusedFile(path, "no enum value in it");
  }
  // Its values are used, but the ones past the cut are lost.
  if (count > 0 && EndsInsideBraces(text)) LogRefusedFile(path, "cut short (its enum has no closing brace)");
  MemFree(text);
  return true;
}

void EnumTableFree(EnumTable* table) {
  MemFree(table->names);
  *table = EnumTable{};
}

bool LoadLiteralTexts(const char* path, LiteralTextTable* table) {
  *table = LiteralTextTable{};
  int64_t length = 0;
  char* src = ReadWholeText(path, &length);
  if (!src) return false;
  if (length == 0) {
    // No rows at all is no table: every text would be empty without a word.
    ErrorLog("LoadLiteralTexts : empty file : %s\n", path);
    MemFree(src);
    return false;
  }
  // Rows are counted by the splitter's own rules, so the split never outgrows the table.
  const int32_t rows = SplitLiteralRows(src, nullptr, 0);
  const size_t capacity = static_cast<size_t>(length) + 1;
  const size_t bytes = static_cast<size_t>(rows) * 2 * sizeof(char*) + capacity;
  auto* block = static_cast<uint8_t*>(MemCalloc(bytes, 1));
  if (!block) {
    ErrorLog("LoadLiteralTexts : mem tarin : %s\n", path);
    MemFree(src);
    return false;
  }
  table->names = reinterpret_cast<char**>(block);
  table->texts = table->names + rows;
  table->text = reinterpret_cast<char*>(table->texts + rows);
  table->rows = rows;
  for (int32_t r = 0; r < rows; ++r) table->names[r] = table->texts[r] = const_cast<char*>(kEmptyText);
  SplitLiteralRows(src, table, capacity);
  MemFree(src);
  return true;
}

void LiteralTextTableFree(LiteralTextTable* table) {
  MemFree(table->names);
  *table = LiteralTextTable{};
}

namespace {

// PlaceLiteralTexts; the number of rows whose name the header holds, -1 without memory.
int32_t PlaceRows(const EnumTable& header, const LiteralTextTable& texts, const char** array, int32_t size) {
  // The constants sorted by name, the first of equal names first: a row finds its constant by
  // a binary search, where a scan of every constant per row would grow with rows x constants
  // and stall on a large (or hostile) pair of files.
  const int32_t count = header.count > 0 ? header.count : 0;
  auto* order = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(count > 0 ? count : 1)));
  if (!order) {
    ErrorLog("PlaceLiteralTexts : mem tarin (%d)\n", count);
    return -1;
  }
  for (int32_t k = 0; k < count; ++k) order[k] = k;
  std::sort(order, order + count, [&](int32_t a, int32_t b) {
    const int c = std::strcmp(header.names[a], header.names[b]);
    return c < 0 || (c == 0 && a < b);
  });
  int32_t named = 0;
  for (int32_t r = 0; r < texts.rows; ++r) {
    const char* rowName = texts.names[r];
    if (!rowName[0]) continue;
    const int32_t* found = std::lower_bound(order, order + count, rowName, [&](int32_t k, const char* name) {
      return std::strcmp(header.names[k], name) < 0;
    });
    if (found == order + count || std::strcmp(header.names[*found], rowName) != 0) continue;
    ++named;
    const int32_t v = header.values[*found];
    if (v >= 0 && v < size) array[v] = texts.texts[r];
  }
  MemFree(order);
  return named;
}

}  // namespace

void PlaceLiteralTexts(const EnumTable& header, const LiteralTextTable& texts, const char** array, int32_t size) {
  PlaceRows(header, texts, array, size);
}

bool FillLiteralTexts(const char* headerPath, const char* csvPath, const char** array, int32_t size,
                      LiteralTextTable* kept) {
  EnumTable header{};
  const bool haveHeader = LoadEnumHeader(headerPath, &header);
  const bool haveTexts = LoadLiteralTexts(csvPath, kept);
  if (haveHeader && haveTexts && header.count > 0) {
    // Rows of which the header names none are no texts of this game (overwritten or garbage).
    int32_t rows = 0;
    for (int32_t r = 0; r < kept->rows; ++r) rows += kept->names[r][0] ? 1 : 0;
    if (PlaceRows(header, *kept, array, size) == 0 && rows > 0)
      LogRefusedFile(csvPath, "none of its %d rows names a text of %s", rows, headerPath);
  }
  EnumTableFree(&header);
  return haveHeader && haveTexts;
}

const char* LiteralText(int32_t n) {
  const char* const* texts = GetLibmiscArea().literalTexts;
  if (n < 0 || n >= kLiteralTextCount || !texts[n]) return "";
  return texts[n];
}
