// Writer of compiled tables (CCSV, ".tbb") for tests and benchmarks: plain and packed forms.
// Plain standard C++ (the packed form uses the LZ writer).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ccsv {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<std::string>>;

struct Table {
  int32_t columns = 0;
  int32_t rows = 0;
  Bytes pool;                     // zero-terminated texts
  std::vector<uint32_t> offsets;  // rows x columns, row by row
};

// Columns = the widest row; a missing cell points at an empty text.
Table FromRows(const Rows& rows);

// columns, rows, text size, the pool, the offsets.
Bytes Plain(const Table& table);
// "CCSVFILE", the version, columns, rows, text size, then the pool and the offsets as two
// packed streams (bit-stream form).
Bytes Packed(const Table& table, uint32_t version = 0x00010000u);

// The same rows as CSV text with LF line ends (fields quoted when they need it).
std::string CsvText(const Rows& rows);

}  // namespace ccsv
