// Reads arbitrary bytes as a compiled table (.tbb, plain or packed) from a disk file and from
// the file cache, and as CSV text ("__dlc__.txt" from the file cache); every cell of each
// table that loads is read to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "libmisc/csvtable.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "writers/ccsv_writer.h"

namespace {

using World = fuzz::FileWorld;

World& GetWorld() {
  static World world("velmarch_table_fuzz");
  return world;
}

size_t g_sink = 0;

void ReadCells(const CsvTextReader& t) {
  for (int32_t r = 0; r < t.rows; ++r)
    for (int32_t c = 0; c < t.columns; ++c) g_sink += std::strlen(t.Cell(r, c));
}

void Free(CsvTextReader* t) {
  MemFree(t->text);
  MemFree(t->cells);
  *t = CsvTextReader{};
}

// The block is the cache's once added; when the name is taken it stays ours.
void CacheCopy(const char* name, const uint8_t* data, size_t size) {
  void* block = MemAlloc(size ? size : 1);
  if (size) std::memcpy(block, data, size);
  if (FileCacheAdd(name, block, static_cast<int32_t>(size), 1) != 0) MemFree(block);
}

fuzz::Seeds MakeSeeds() {
  const ccsv::Rows shop = {{"id", "name", "price"}, {"1", "Sword", "120"}, {"2", "\xE7\x9B\xBE"}, {}, {"4", "", "9"}};
  const ccsv::Rows quoted = {{"a,b", "say \"hi\"", "x\ny"}, {"'single'", ""}};
  const ccsv::Table t = ccsv::FromRows(shop);
  ccsv::Table empty;
  empty.rows = 3;
  return {
      {"plain", ccsv::Plain(t)},
      {"packed", ccsv::Packed(t)},
      {"packed-quoted", ccsv::Packed(ccsv::FromRows(quoted))},
      {"plain-empty", ccsv::Plain(empty)},
      {"csv", fuzz::FromText(ccsv::CsvText(shop))},
      {"csv-quoted", fuzz::FromText(ccsv::CsvText(quoted))},
      {"csv-crlf", fuzz::FromText("a,'b''c',\"d\"\"e\"\r\n\r\n\xC3\xA9,\x80z,\xE3\x81\r\n,,\n")},
  };
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  CsvTextReader table{};
  const std::string path = world.scratch.Write("disk.tbb", data, size);
  if (ReadCCSV(&table, path.c_str())) ReadCells(table);
  Free(&table);

  // From memory the packed streams are read in place rather than through a buffer.
  CacheCopy("cached.tbb", data, size);
  if (ReadCCSV(&table, "cached.tbb")) ReadCells(table);
  Free(&table);
  FileCacheRemove("cached.tbb");

  CacheCopy("__dlc__.txt", data, size);
  if (table.Load()) ReadCells(table);
  Free(&table);
  FileCacheRemove("__dlc__.txt");
  return 0;
}
