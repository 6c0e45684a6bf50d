// A CSV text parsed into a table reader the way the game parses a loaded file; free it with
// TableFree. Plain C++, no test framework.
#pragma once
#include <string>

#include "libmisc/csvtable.h"
#include "libmisc/heap.h"

inline CsvTextReader CsvFromText(const std::string& text) {
  CsvTextReader csv{};
  CsvCounts counts{};
  csv.Parse(text.c_str(), &counts);
  const size_t cells = static_cast<size_t>(counts.rows) * static_cast<size_t>(counts.columns);
  if (cells > (size_t{1} << 20)) return csv;  // as the file reader, a table past its cell bound is empty
  csv.text = static_cast<char*>(MemCalloc(counts.textSize > 0 ? counts.textSize : 1, 1));
  csv.cells = static_cast<char**>(MemCalloc(cells > 0 ? cells : 1, sizeof(char*)));
  csv.textSize = counts.textSize;
  csv.columns = counts.columns;
  csv.rows = counts.rows;
  csv.Parse(text.c_str(), nullptr);
  return csv;
}
