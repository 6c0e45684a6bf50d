// printf front ends that walk the format themselves and hand each conversion alone, with
// exactly one argument slot, to the C library. The bounded ones never write past `size`.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#define VELMARCH_PRINTF(f, a) __attribute__((format(printf, f, a)))

// At most size - 1 characters and a terminator; a cut conversion keeps what fits.
// Returns the length of the text in the buffer (0 for size 0, which writes nothing).
int32_t SafeFormat(char* buffer, size_t size, const char* format, ...) VELMARCH_PRINTF(3, 4);
int32_t SafeFormatV(char* buffer, size_t size, const char* format, va_list args);

// Like SafeFormat, but UTF-8 sequences of the format are copied whole and a conversion
// that does not fit is dropped together with everything after it.
int32_t SafeFormatUtf8(char* buffer, size_t size, const char* format, ...) VELMARCH_PRINTF(3, 4);
int32_t SafeFormatUtf8V(char* buffer, size_t size, const char* format, va_list args);

// One value handed to CheckedFormat, with the kind a conversion must have to take it.
struct FormatValue {
  enum Kind : uint8_t { kInt, kText, kReal };
  FormatValue(int32_t v) : kind(kInt), integer(v) {}  // NOLINT: implicit on purpose
  FormatValue(const char* v) : kind(kText), text(v) {}  // NOLINT
  FormatValue(double v) : kind(kReal), real(v) {}  // NOLINT
  Kind kind;
  union {
    int32_t integer;
    const char* text;  // null prints as an empty text
    double real;
  };
};

// Whether a format (a data text, not trusted) takes exactly these values: each conversion, in
// order, is d or i for a whole number, s for a text, f, e or g (either case) for a real, with
// only flags, a width and a precision before it (no '*', no length, no positions), and there
// are as many conversions as values. "%%" is a plain percent sign.
bool FormatTakes(const char* format, std::initializer_list<FormatValue> values);
// Formats a data text with the values when FormatTakes holds; otherwise copies the text as it
// stands (an empty text for null) and logs one ErrorLog line naming it. Bounded like
// SafeFormatUtf8: no UTF-8 sequence is cut. Returns whether the values were filled in.
bool CheckedFormat(char* buffer, size_t size, const char* format, std::initializer_list<FormatValue> values);

// Unbounded: the caller's buffer must hold the result.
uint32_t SprintfUtf8(char* buffer, const char* format, ...) VELMARCH_PRINTF(2, 3);

// The small formatter of the script side; bounded like SafeFormat.
int32_t MiniFormat(char* buffer, size_t size, const char* format, ...) VELMARCH_PRINTF(3, 4);

// Copies at most size - 1 characters and terminates when size > 0; null source = empty text.
char* SafeCopyString(char* destination, const char* source, size_t size);

// Continuation bytes after a UTF-8 lead byte; 0 below 0x80; -1 (logged) for 0x80..0xBF.
int32_t Utf8LeadLength(uint8_t byte);

// Hex digits at the start of the text, wrapping at 32 bits. No digit: 0, and the calling
// thread's ScrValueStatus becomes -1.
uint32_t ParseHex(const char* text);

// Difference of the first differing bytes (as signed characters), 0 when equal.
int32_t StrCompare(const char* a, const char* b);

// A discarded debug print.
void NullPrint(const char* format, ...);
