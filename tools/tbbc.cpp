// tbbc [--plain | --records] IN.csv OUT
// Compiles a CSV table into the engine's compiled table: packed ("CCSVFILE", the default) or
// plain with --plain. Rows keep their cells as texts; the widest row gives the column count.
// With --records the rows are typed cells of fixed-size records instead, written as a binary
// table (common/record_table.h).
#include <cstdio>
#include <string>

#include "common/csv.h"
#include "common/files.h"
#include "common/record_table.h"
#include "common/usage.h"
#include "writers/ccsv_writer.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"tbbc", "usage: tbbc [--plain | --records] IN.csv OUT",
                           "Compiles a CSV table into the engine's compiled table, packed or, with --plain, plain; "
                           "with --records, writes the rows' typed cells as a binary table of records."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  bool plain = false, records = false;
  int first = 1;
  if (argc > 1 && (std::string(argv[1]) == "--plain" || std::string(argv[1]) == "--records")) {
    plain = std::string(argv[1]) == "--plain";
    records = !plain;
    first = 2;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[first], argv[first + 1]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[first], &text)) {
    std::fprintf(stderr, "tbbc: cannot read %s\n", argv[first]);
    return 1;
  }
  csv::Rows rows;
  if (!csv::Parse(text, &rows, &error)) {
    std::fprintf(stderr, "tbbc: %s: %s\n", argv[first], error.c_str());
    return 1;
  }
  if (records) {
    std::vector<uint8_t> bytes;
    if (!records::Write(rows, &bytes, &error)) {
      std::fprintf(stderr, "tbbc: %s: %s\n", argv[first], error.c_str());
      return 1;
    }
    return tools::WriteFile("tbbc", argv[first + 1], bytes) ? 0 : 1;
  }
  if (rows.empty()) {
    std::fprintf(stderr, "tbbc: %s: no rows\n", argv[first]);
    return 1;
  }
  for (size_t r = 0; r < rows.size(); ++r)
    for (const std::string& cell : rows[r])
      if (cell.find('\0') != std::string::npos) {
        std::fprintf(stderr, "tbbc: %s: row %zu: a cell holds a NUL byte\n", argv[first], r + 1);
        return 1;
      }
  const ccsv::Table table = ccsv::FromRows(rows);
  const ccsv::Bytes bytes = plain ? ccsv::Plain(table) : ccsv::Packed(table);
  return tools::WriteFile("tbbc", argv[first + 1], bytes) ? 0 : 1;
}
