// The inline expressions of ".sab" action tables, compiled by the engine's expression compiler
// (link velmarch_table).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/calc_text.h"
#include "writers/sab_writer.h"

namespace sab {

// An expression compiled as the table stores it inline; throws when it does not compile or
// does not fit the 32-byte field.
inline std::vector<uint8_t> Expr(CalcText& calc, const char* text) {
  uint8_t program[kCalcBufferSize];
  const int32_t n = calc.Compile(program, text, sizeof program, 1, nullptr, nullptr, nullptr);
  if (n <= 0) throw std::runtime_error(std::string("does not compile: ") + text);
  if (n > kExprSize) throw std::runtime_error(std::string("over 32 bytes: ") + text);
  return std::vector<uint8_t>(program, program + n);
}

}  // namespace sab
