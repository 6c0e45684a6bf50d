// The layout the tips and time-attack tables share: a 24-byte header (version, record count,
// three kept words, pool size), the records, then the text pool.
#pragma once
#include <cstdint>

struct PooledTable {
  uint8_t* block;        // records, then the pool
  uint32_t count;
  uint32_t poolSize;
  uint8_t header[24];
};

// Reads "root/name"; false (nothing held) on a missing file, another version, a short read, or a
// text field (the record's 32-bit words listed in textWords) outside the pool.
bool ReadPooledTable(const char* name, uint32_t version, int32_t recordBytes, const int32_t* textWords,
                     int32_t textWordCount, PooledTable* out);
// The pool text at offset; "" outside the pool.
const char* PooledText(const char* pool, uint32_t poolSize, uint32_t offset);
