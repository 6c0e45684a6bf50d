// Data tables as a grid of texts: CSV text parsed by CsvTextReader, or the compiled CCSV form
// (".tbb", magic "CCSVFILE", optionally packed) read by ReadCCSV. Both give rows x columns
// pointers to zero-terminated UTF-8 texts kept in one text pool.
#pragma once
#include <cstdint>

struct CsvCounts {
  uint32_t textSize;
  int32_t columns;
  int32_t rows;
};

struct CsvTextReader {
  char* text;        // the text pool (general heap)
  uint32_t textSize;
  int32_t columns;
  int32_t rows;
  char** cells;      // rows x columns, row-major, each into the pool (general heap)

  // Frees the previous pool and cells, then reads and parses "__dlc__.txt". True when read.
  bool Load();
  // With counts: only measures (text size, columns, rows). Without: fills the pool and cells,
  // already sized by a measuring pass over the same text.
  void Parse(const char* source, CsvCounts* counts);

  const char* Cell(int32_t row, int32_t column) const { return cells[static_cast<int64_t>(row) * columns + column]; }
};

// Loads a compiled table. The record is overwritten without freeing what it held; the caller
// frees text and cells (MemFree). A file that cannot be opened gives false without a log; a
// malformed one gives false with a log and an empty record.
bool ReadCCSV(CsvTextReader* table, const char* name);
