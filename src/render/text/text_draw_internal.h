// The formatted-text language's reading, shared by DrawFormattedText and DrawPlainText.
#pragma once
#include <cstdint>

// Formatted-text reading shared with DrawFormattedText.
namespace textcode {
constexpr int32_t kRunBytes = 255;  // a pending run holds this much and a terminating zero
// Length of a line break at p (backslash-n, CR, LF, CR LF), 0 when none.
int32_t LineBreakLength(const char* p);
// Whether c is a letter that ends a code.
bool IsCodeLetter(char c);
// Ruby space of a size: max(0.65 x size, 22).
float RubySpace(float size);
// The number of a code: digits, and a minus that makes the digits after it subtract. Kept
// unsigned so that a long run of digits wraps instead of overflowing.
struct Number {
  uint32_t bits = 0;
  bool negative = false;
  // Takes a digit or minus; false for any other character.
  bool Take(char c) {
    if (c == '-') {
      negative = true;
      return true;
    }
    if (c < '0' || c > '9') return false;
    const uint32_t digit = static_cast<uint32_t>(c - '0');
    bits = negative ? bits * 10u - digit : bits * 10u + digit;
    return true;
  }
  int32_t value() const { return static_cast<int32_t>(bits); }
};
}  // namespace textcode
