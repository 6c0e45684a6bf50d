// Literal texts: fixed interface texts numbered by C enum declarations kept as data files
// ("inc/enum_rl.h", "inc/enum_al.h"), worded by two-column CSV files of (enum name, text).
// Both readers accept UTF-8.
#pragma once
#include <cstdint>

// One allocation holding the name pointers, their 64-byte name slots and the values.
struct EnumTable {
  int32_t count;
  int32_t* values;
  char** names;  // each at most 63 characters
};

// True when the file was read. A missing file leaves the table empty.
bool LoadEnumHeader(const char* path, EnumTable* table);
// The number of constants in the text; values and names (each a 64-byte slot), when given,
// receive the first `capacity` of them.
int32_t ParseEnumHeader(const char* text, int32_t* values, char** names, int32_t capacity);
void EnumTableFree(EnumTable* table);

// One allocation: the file's characters with the separators replaced by zeros, and per row
// the name (column 1) and the text (column 2). Rows without a text have the empty text.
struct LiteralTextTable {
  char* text;
  int32_t rows;  // at least 1 once loaded
  char** names;
  char** texts;
};

// True when the file was read. A missing file leaves the table empty.
bool LoadLiteralTexts(const char* path, LiteralTextTable* table);
void LiteralTextTableFree(LiteralTextTable* table);

// Every row whose name is a constant of the header with a value 0 .. size - 1 sets
// array[value] to the row's text; later rows win.
void PlaceLiteralTexts(const EnumTable& header, const LiteralTextTable& texts, const char** array, int32_t size);
// Reads a header and its CSV and places the texts; the header is freed, the CSV table is kept
// in `kept` (the array points into it). True when both files were read.
bool FillLiteralTexts(const char* headerPath, const char* csvPath, const char** array, int32_t size,
                      LiteralTextTable* kept);

constexpr int32_t kLiteralTextCount = 1434;    // the "rl" texts
constexpr int32_t kAltLiteralTextCount = 13;   // the "al" texts
// The placed texts are the area record's literalTexts and altLiteralTexts (libmisc_area.h).
// Literal text n of the "rl" table; the empty text outside it or where none was placed.
const char* LiteralText(int32_t n);
