#include "libmisc/format.h"

#include <cstdio>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/scriptvalue.h"

namespace {

enum class ArgClass { kInteger, kFloat, kText, kPointer };

// One conversion, rebuilt in a canonical form for the C library: flags, width, precision and
// the length the argument slot really has. Positional arguments, '*' and unknown characters
// are dropped so that the library never reads more than the one argument given to it.
struct Conversion {
  char spec[48];
  ArgClass cls;
  bool wide;    // integer with a 64-bit length modifier: printed as 64-bit
  bool slot64;  // integer passed as a 64-bit value (also 'l': long is 64-bit here)
  char letter;
};

union Arg {
  uint64_t bits;
  double real;
  const char* text;
  void* pointer;
};

bool ClassOf(char c, ArgClass* cls) {
  switch (c) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': case 'C':
      *cls = ArgClass::kInteger; return true;
    case 'a': case 'A': case 'e': case 'E': case 'f': case 'g': case 'G':
      *cls = ArgClass::kFloat; return true;
    case 's': case 'S':
      *cls = ArgClass::kText; return true;
    case 'n': case 'p':
      *cls = ArgClass::kPointer; return true;
    default:
      return false;
  }
}

// Widths and precisions beyond this come only from damaged formats; they would make the
// library build texts of gigabytes.
constexpr int kMaxWidth = 4096;

// Parses the conversion at f ('%' not followed by '%'). Returns the character after its class
// letter, or null when the format ends inside the conversion.
const char* ParseConversion(const char* f, Conversion* c) {
  const char* p = f + 1;
  const char* letter = p;
  while (*letter && !ClassOf(*letter, &c->cls)) ++letter;
  if (!*letter) return nullptr;

  char flags[8];
  int nflags = 0;
  int width = -1, precision = -1;
  bool dot = false;
  c->wide = false;
  c->slot64 = false;
  for (const char* q = p; q < letter; ++q) {
    char ch = *q;
    if (!dot && width < 0 && std::strchr("-+ #0", ch)) {
      if (nflags < 7 && !std::memchr(flags, ch, static_cast<size_t>(nflags))) flags[nflags++] = ch;
    } else if (ch >= '0' && ch <= '9') {
      int& n = dot ? precision : width;
      if (n < 0) n = 0;
      n = n * 10 + (ch - '0');
      if (n > kMaxWidth) n = kMaxWidth;
    } else if (ch == '.') {
      dot = true;
      precision = 0;
    } else if (ch == 'l' && q + 1 < letter && q[1] == 'l') {
      c->wide = true;
      ++q;
    } else if (ch == 'l') {
      // 'l' meant 32 bits on the platform the formats were written for; keep that output.
      c->slot64 = sizeof(long) == 8;
    } else if (ch == 'j' || ch == 'z' || ch == 't' || ch == 'q' || (ch == 'L' && c->cls == ArgClass::kInteger)) {
      c->wide = true;
    } else if (ch == 'I' && q + 2 < letter && q[1] == '6' && q[2] == '4') {
      c->wide = true;
      q += 2;
    } else if (ch == 'I' && q + 2 < letter && q[1] == '3' && q[2] == '2') {
      q += 2;
    } else if (ch == '$') {
      width = -1;  // a positional index was read as a width
    }
    // 'h', 'l' (32-bit on the original platform), 'w', '*' and the rest carry no argument.
  }
  c->slot64 = c->slot64 || c->wide;
  c->letter = *letter;
  if (c->letter == 'C') c->letter = 'c';
  if (c->letter == 'S') c->letter = 's';  // texts are 8-bit throughout

  char* out = c->spec;
  *out++ = '%';
  for (int i = 0; i < nflags; ++i) *out++ = flags[i];
  if (width >= 0) out += std::snprintf(out, 6, "%d", width);
  if (precision >= 0) out += std::snprintf(out, 7, ".%d", precision);
  if (c->cls == ArgClass::kInteger && c->wide && c->letter != 'c') {
    *out++ = 'l';
    *out++ = 'l';
  } else if (c->cls == ArgClass::kInteger && c->letter != 'c') {
    // Keep the narrowing of 'h' and 'hh': they change what is printed.
    int h = 0;
    for (const char* q = p; q < letter; ++q) h += *q == 'h';
    for (int i = 0; i < h && i < 2; ++i) *out++ = 'h';
  }
  *out++ = c->letter;
  *out = '\0';
  return letter + 1;
}

Arg TakeArg(const Conversion& c, va_list* args) {
  Arg a{};
  switch (c.cls) {
    case ArgClass::kInteger:
      // The low 32 bits of the slot, zero-extended.
      a.bits = c.slot64 ? static_cast<uint32_t>(va_arg(*args, unsigned long long)) : va_arg(*args, unsigned int);
      break;
    case ArgClass::kFloat:
      a.real = va_arg(*args, double);
      break;
    case ArgClass::kText:
      a.text = va_arg(*args, const char*);
      break;
    case ArgClass::kPointer:
      a.pointer = va_arg(*args, void*);
      break;
  }
  return a;
}

// Formats one conversion the way the bounded legacy formatter does: at most n characters,
// the count when it fit (no terminator when exactly n), -1 when it did not fit.
int FormatOne(char* dst, size_t n, const Conversion& c, const Arg& a) {
  char small[512];
  char* text = small;
  auto render = [&](char* out, size_t cap) -> int {
    switch (c.cls) {
      case ArgClass::kInteger:
        if (c.letter == 'c') return std::snprintf(out, cap, c.spec, static_cast<int>(a.bits & 0xFF));
        if (c.wide) return std::snprintf(out, cap, c.spec, static_cast<unsigned long long>(a.bits));
        return std::snprintf(out, cap, c.spec, static_cast<unsigned int>(a.bits));
      case ArgClass::kFloat:
        return std::snprintf(out, cap, c.spec, a.real);
      case ArgClass::kText:
        return std::snprintf(out, cap, c.spec, a.text ? a.text : "(null)");
      case ArgClass::kPointer:
        // %n would store through a pointer taken from the argument list: it writes nothing here.
        if (c.letter == 'n') {
          if (cap) out[0] = '\0';
          return 0;
        }
        return std::snprintf(out, cap, c.spec, a.pointer);
    }
    return -1;
  };
  int len = render(small, sizeof small);
  if (len < 0) return 0;
  if (static_cast<size_t>(len) >= sizeof small) {
    text = static_cast<char*>(MemAlloc(static_cast<size_t>(len) + 1));
    if (!text) return -1;
    render(text, static_cast<size_t>(len) + 1);
  }
  int result;
  if (static_cast<size_t>(len) <= n) {
    std::memcpy(dst, text, static_cast<size_t>(len));
    if (static_cast<size_t>(len) < n) dst[len] = '\0';
    result = len;
  } else {
    std::memcpy(dst, text, n);
    result = -1;
  }
  if (text != small) MemFree(text);
  return result;
}

// Continuation bytes announced by a lead byte: the 1 bits after its top bit.
int ContinuationCount(uint8_t byte) {
  int n = 0;
  for (uint8_t bit = 0x40; bit && (byte & bit); bit >>= 1) ++n;
  return n;
}

void ReportStrayByte(uint8_t byte) { ErrorLog("this code isn't UTF 1st byte code. (%02X)", byte); }

int32_t Finish(char* buffer, char* pos, char* end) {
  if (pos >= end) {
    end[-1] = '\0';
    return static_cast<int32_t>(end - 1 - buffer);
  }
  *pos = '\0';
  return static_cast<int32_t>(pos - buffer);
}

// A conversion that did not fit: formatted whole into scratch, then as much as fits before the
// terminator is kept. Returns the new position.
char* KeepCut(char* pos, char* end, const Conversion& c, const Arg& a) {
  const size_t size = static_cast<size_t>(end - pos);
  char stackScratch[260];
  size_t scratchSize = size <= sizeof stackScratch ? sizeof stackScratch : size;
  char* scratch = scratchSize == sizeof stackScratch ? stackScratch : static_cast<char*>(MemAlloc(scratchSize));
  if (!scratch) return pos;
  int sr = FormatOne(scratch, scratchSize, c, a);
  size_t have = sr >= 0 ? static_cast<size_t>(sr) : scratchSize;
  for (size_t i = 0; i < have && scratch[i] && pos < end - 1; ++i) *pos++ = scratch[i];
  *pos = '\0';
  if (scratch != stackScratch) MemFree(scratch);
  return pos;
}

// The one format walker. end null: no bound. utf8: lead bytes carry their continuation bytes
// as text, never a '%'. keepCut: a conversion that does not fit keeps what fits and the walk
// goes on; otherwise it is dropped and the walk stops. Returns the position reached.
char* Emit(char* buffer, char* end, const char* format, va_list* ap, bool utf8, bool keepCut) {
  char* pos = buffer;
  const char* f = format ? format : "";
  while (*f && (!end || pos < end)) {
    const uint8_t byte = static_cast<uint8_t>(*f);
    if (utf8 && byte >= 0x80) {
      int n = ContinuationCount(byte);
      if (n == 0) ReportStrayByte(byte);
      *pos++ = *f++;
      for (int i = 0; i < n && *f && (!end || pos < end); ++i) *pos++ = *f++;
      continue;
    }
    if (*f != '%') {
      *pos++ = *f++;
      continue;
    }
    if (f[1] == '%') {
      *pos++ = '%';
      f += 2;
      continue;
    }
    Conversion c;
    const char* next = ParseConversion(f, &c);
    if (!next) break;  // the format ends inside a conversion
    f = next;
    Arg a = TakeArg(c, ap);
    int r = FormatOne(pos, end ? static_cast<size_t>(end - pos) : static_cast<size_t>(-1) / 2, c, a);
    if (r >= 0) {
      pos += r;
      continue;
    }
    if (!keepCut) break;
    pos = KeepCut(pos, end, c, a);
  }
  return pos;
}

}  // namespace

int32_t SafeFormatV(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0) return 0;
  va_list ap;
  va_copy(ap, args);
  char* pos = Emit(buffer, buffer + size, format, &ap, false, true);
  va_end(ap);
  return Finish(buffer, pos, buffer + size);
}

int32_t SafeFormat(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = SafeFormatV(buffer, size, format, args);
  va_end(args);
  return r;
}

int32_t MiniFormat(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = SafeFormatV(buffer, size, format, args);
  va_end(args);
  return r;
}

int32_t SafeFormatUtf8V(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0) return 0;
  va_list ap;
  va_copy(ap, args);
  char* pos = Emit(buffer, buffer + size, format, &ap, true, false);
  va_end(ap);
  return Finish(buffer, pos, buffer + size);
}

int32_t SafeFormatUtf8(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = SafeFormatUtf8V(buffer, size, format, args);
  va_end(args);
  return r;
}

uint32_t SprintfUtf8(char* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* pos = Emit(buffer, nullptr, format, &ap, true, false);
  va_end(ap);
  *pos = '\0';
  return static_cast<uint32_t>(pos - buffer);
}

char* SafeCopyString(char* destination, const char* source, size_t size) {
  if (!destination) return nullptr;
  if (size == 0) return destination;
  size_t i = 0;
  if (source)
    for (; i + 1 < size && source[i]; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

int32_t Utf8LeadLength(uint8_t byte) {
  if (byte < 0x80) return 0;
  int n = ContinuationCount(byte);
  if (n == 0) {
    ReportStrayByte(byte);
    return -1;
  }
  return n;
}

uint32_t ParseHex(const char* text) {
  uint32_t value = 0;
  bool any = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    uint32_t digit;
    if (*p >= '0' && *p <= '9') digit = static_cast<uint32_t>(*p - '0');
    else if (*p >= 'A' && *p <= 'F') digit = static_cast<uint32_t>(*p - 'A' + 10);
    else if (*p >= 'a' && *p <= 'f') digit = static_cast<uint32_t>(*p - 'a' + 10);
    else break;
    value = (value << 4) + digit;
    any = true;
  }
  if (!any) ScrValueStatus = -1;
  return value;
}

int32_t StrCompare(const char* a, const char* b) {
  const char* p = a ? a : "";
  const char* q = b ? b : "";
  while (*p && *p == *q) {
    ++p;
    ++q;
  }
  return static_cast<int32_t>(static_cast<signed char>(*p)) - static_cast<int32_t>(static_cast<signed char>(*q));
}

void NullPrint(const char*, ...) {}

namespace {

// Digits a checked conversion's width or precision may have: enough for any text layout.
constexpr int32_t kCheckedDigits = 3;

bool SkipDigits(const char*& f) {
  int32_t n = 0;
  while (*f >= '0' && *f <= '9') {
    ++f;
    if (++n > kCheckedDigits) return false;
  }
  return true;
}

// The kind of value the conversion at f ('%' already passed) takes, or -1 when it is one a
// data text may not use; f ends past it.
int32_t CheckedConversionKind(const char*& f) {
  for (int32_t flags = 0; *f && std::strchr("-+ #0", *f); ++f)
    if (++flags > 5) return -1;
  if (!SkipDigits(f)) return -1;
  if (*f == '.') {
    ++f;
    if (!SkipDigits(f)) return -1;
  }
  const char c = *f;
  if (!c) return -1;
  ++f;
  if (c == 'd' || c == 'i') return FormatValue::kInt;
  if (c == 's') return FormatValue::kText;
  if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G') return FormatValue::kReal;
  return -1;
}

// Appends bytes while they fit, never cutting a UTF-8 sequence; false once something was cut.
bool AppendWhole(char* buffer, size_t size, size_t* length, const char* text, size_t n) {
  const size_t room = size - 1 - *length;
  size_t take = n < room ? n : room;
  if (take < n)
    while (take > 0 && (static_cast<uint8_t>(text[take]) & 0xC0) == 0x80) --take;
  std::memcpy(buffer + *length, text, take);
  *length += take;
  buffer[*length] = '\0';
  return take == n;
}

}  // namespace

bool FormatTakes(const char* format, std::initializer_list<FormatValue> values) {
  if (!format) return false;
  const FormatValue* v = values.begin();
  for (const char* f = format; *f;) {
    if (*f != '%') {
      ++f;
      continue;
    }
    if (f[1] == '%') {
      f += 2;
      continue;
    }
    ++f;
    const int32_t kind = CheckedConversionKind(f);
    if (kind < 0 || v == values.end() || v->kind != kind) return false;
    ++v;
  }
  return v == values.end();
}

bool CheckedFormat(char* buffer, size_t size, const char* format, std::initializer_list<FormatValue> values) {
  if (!buffer || size == 0) return false;
  if (!FormatTakes(format, values)) {
    ErrorLog("format text does not take its values: %s\n", format ? format : "(none)");
    size_t length = 0;
    buffer[0] = '\0';
    if (format) AppendWhole(buffer, size, &length, format, std::strlen(format));
    return false;
  }
  // Literal runs are copied here; each conversion goes to the C library alone with the one
  // value it was checked against.
  buffer[0] = '\0';
  size_t length = 0;
  const FormatValue* v = values.begin();
  for (const char* f = format; *f;) {
    const char* run = f;
    while (*f && *f != '%') ++f;
    if (!AppendWhole(buffer, size, &length, run, static_cast<size_t>(f - run))) return true;
    if (!*f) break;
    if (f[1] == '%') {
      if (!AppendWhole(buffer, size, &length, "%", 1)) return true;
      f += 2;
      continue;
    }
    const char* start = f++;
    CheckedConversionKind(f);
    char spec[16];  // '%', five flags, 3 + 3 digits, '.' and the letter
    const size_t n = static_cast<size_t>(f - start);
    std::memcpy(spec, start, n);
    spec[n] = '\0';
    const size_t room = size - length;
    int32_t written = 0, whole = 0;
    if (v->kind == FormatValue::kInt) {
      written = SafeFormatUtf8(buffer + length, room, spec, v->integer);
      whole = std::snprintf(nullptr, 0, spec, v->integer);
    } else if (v->kind == FormatValue::kText) {
      const char* text = v->text ? v->text : "";
      written = SafeFormatUtf8(buffer + length, room, spec, text);
      whole = std::snprintf(nullptr, 0, spec, text);
    } else {
      written = SafeFormatUtf8(buffer + length, room, spec, v->real);
      whole = std::snprintf(nullptr, 0, spec, v->real);
    }
    ++v;
    length += static_cast<size_t>(written);
    // A value that did not fit whole ends the text: what follows it would read wrongly.
    if (written < whole) break;
  }
  return true;
}
