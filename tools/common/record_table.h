// Binary tables of fixed-size records written from CSV rows of typed cells (tbbc --records).
// Rows whose first cell is empty or begins with "//" are comments. The first other row names
// the file's form:
//   maptable,MAGIC,VERSION,HEADER,RECORD   one of the packed map tables (writers/map_table_writer.h);
//                                          HEADER 20, 24 or 28; a 20-byte header has no pool;
//                                          at least one record
//   counted,RECORD                         the record count (int32), the records, the text area
//   pctable,RECORD,FILE...                 the party table "text/pc.tbl" ("text/pc.tbb"): 16 zero
//                                          bytes, the count and names of the motion-set FILEs to
//                                          load, then its 20 records packed in one stream (rows
//                                          past the given ones zero); no texts
// Every later row is one record of RECORD bytes, cell by cell, little-endian:
//   "i32 N", "u32 N", "u8 N", "f32 X", "zero N" (N zero bytes), "text T" (the offset of T in
//   the text area, which starts with a zero byte so that offset 0 is the empty text), "chars N T"
//   (T in a field of N bytes, zero after it; at most N - 1 bytes). In a map table with a 28-byte
//   header "flag N" adds no byte: N joins the flag words stored after the records, in the order
//   the cells stand (the records' own counts say whose words they are).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/csv.h"

namespace records {

// False with "row N: ..." (N counts from 1) when a row cannot be read or a record has the wrong size.
bool Write(const csv::Rows& rows, std::vector<uint8_t>* out, std::string* error);

}  // namespace records
