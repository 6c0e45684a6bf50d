// printf front ends that walk the format themselves and hand each conversion alone, with
// exactly one argument slot, to the C library. The bounded ones never write past `size`.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define VELMARCH_PRINTF(f, a) __attribute__((format(printf, f, a)))

// At most size - 1 characters and a terminator; a cut conversion keeps what fits.
// Returns the length of the text in the buffer (0 for size 0, which writes nothing).
int32_t SafeFormat(char* buffer, size_t size, const char* format, ...) VELMARCH_PRINTF(3, 4);
int32_t SafeFormatV(char* buffer, size_t size, const char* format, va_list args);

// Like SafeFormat, but UTF-8 sequences of the format are copied whole and a conversion
// that does not fit is dropped together with everything after it.
int32_t SafeFormatUtf8(char* buffer, size_t size, const char* format, ...) VELMARCH_PRINTF(3, 4);
int32_t SafeFormatUtf8V(char* buffer, size_t size, const char* format, va_list args);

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
