// CSV text for the demo-data tools: fields separated by ',', a field may be quoted with '"'
// (a doubled '"' inside stands for one, and line ends inside are kept); rows end at LF (a CR
// before it is dropped). A final row without LF counts; empty lines are rows of one empty field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace csv {

using Rows = std::vector<std::vector<std::string>>;

// False with "line N: ..." when a quote is not closed or text follows a closing quote.
// lines (optional) receives the line each row starts on.
bool Parse(const std::string& text, Rows* rows, std::string* error, std::vector<int>* lines = nullptr);

// A field that is a whole decimal number within 32 bits; false for an empty field, trailing text
// or a number out of range.
bool Integer(const std::string& cell, int32_t* out);

// Appends v to out as four little-endian bytes (the tables' word order).
inline void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace csv
