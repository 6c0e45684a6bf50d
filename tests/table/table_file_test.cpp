#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "libmisc/heap.h"
#include "libmisc/refused_files.h"
#include "support/capture.h"
#include "table_fixture.h"

namespace {

// One field of a record as the conversions write it: room for a ScriptValue or a pointer.
struct Slot {
  alignas(8) uint8_t bytes[16];
  int32_t aux;
  template <typename T>
  T As() const {
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
};

enum class Want { kInt, kFloat, kOffsetText, kPointerText, kValueInt, kValueFloat, kNullText, kUntouched };

struct ColumnCase {
  int32_t code;
  const char* cell;  // null: the column lies beyond the table's columns
  Want want;
  double number;     // kInt, kFloat, kValue*
  const char* text;  // kOffsetText, kPointerText
};

struct Converted {
  std::vector<Slot> slots;
  std::vector<char> pool;
  int32_t records = 0;
  uint32_t poolSize = 0;
  std::string log;
};

// Converts the rows of "text/cells.tbb" with one code per column into fresh slots.
Converted Convert(TableWorld& w, const ccsv::Rows& rows, const std::vector<int32_t>& codes, int32_t maxRecords = -1,
                  int32_t poolSize = -1) {
  w.Table("cells", rows);
  Converted out;
  CsvTextReader table;
  EXPECT_TRUE(TableOpen(&table, "text/cells.csv"));
  const int32_t columns = static_cast<int32_t>(codes.size());
  out.log = CaptureStdout([&] {
    TableCalcStringPool(&table, codes.data(), columns, &out.records, &out.poolSize);
    const int32_t n = maxRecords < 0 ? out.records : maxRecords;
    const uint32_t size = poolSize < 0 ? out.poolSize : static_cast<uint32_t>(poolSize);
    out.slots.assign(static_cast<size_t>(n) * columns, Slot{});
    for (Slot& s : out.slots) {
      std::memset(s.bytes, 0x5A, sizeof s.bytes);
      s.aux = 99;
    }
    out.pool.assign(size, '#');
    std::vector<TableFieldTarget> targets;
    for (Slot& s : out.slots) targets.push_back({s.bytes, &s.aux});
    TableReadColumns(w.context, &table, targets.data(), codes.data(), out.pool.data(), columns, n, size);
  });
  TableFree(&table);
  return out;
}

void Check(const Slot& slot, const Converted& c, const ColumnCase& k, const std::string& what) {
  switch (k.want) {
    case Want::kInt:
      EXPECT_EQ(slot.As<int32_t>(), static_cast<int32_t>(k.number)) << what;
      break;
    case Want::kFloat:
      EXPECT_FLOAT_EQ(slot.As<float>(), static_cast<float>(k.number)) << what;
      break;
    case Want::kOffsetText: {
      const int32_t offset = slot.As<int32_t>();
      ASSERT_GE(offset, 0) << what;
      ASSERT_LT(static_cast<size_t>(offset), c.pool.size()) << what;
      EXPECT_STREQ(c.pool.data() + offset, k.text) << what;
      if (k.text[0] == '\0') {
        EXPECT_EQ(offset, 0) << what;
      }
      break;
    }
    case Want::kPointerText: {
      const char* p = slot.As<const char*>();
      ASSERT_GE(p, c.pool.data()) << what;
      ASSERT_LT(p, c.pool.data() + c.pool.size()) << what;
      EXPECT_STREQ(p, k.text) << what;
      break;
    }
    case Want::kValueInt:
      EXPECT_EQ(slot.As<ScriptValue>().isFloat, 0) << what;
      EXPECT_EQ(slot.As<ScriptValue>().i, static_cast<int32_t>(k.number)) << what;
      break;
    case Want::kValueFloat:
      EXPECT_EQ(slot.As<ScriptValue>().isFloat, 1) << what;
      EXPECT_FLOAT_EQ(slot.As<ScriptValue>().f, static_cast<float>(k.number)) << what;
      break;
    case Want::kNullText:
      EXPECT_EQ(slot.As<const char*>(), nullptr) << what;
      EXPECT_EQ(slot.aux, 0) << what;
      break;
    case Want::kUntouched:
      EXPECT_EQ(slot.bytes[0], 0x5A) << what;
      EXPECT_EQ(slot.aux, 99) << what;
      break;
  }
}

}  // namespace

TEST(TableFile, OpenReadsOnlyTheCompiledTwin) {
  TableWorld w;
  CsvTextReader table;
  // The text form alone is never read.
  w.dir.Write("text/shop.csv", "a,b\n1,2\n");
  EXPECT_FALSE(TableOpen(&table, "text/shop.csv"));
  EXPECT_EQ(table.cells, nullptr);

  w.Table("shop", {{"from", "tbb"}});
  ASSERT_TRUE(TableOpen(&table, "text/shop.csv"));
  EXPECT_STREQ(TableCell(&table, 0, 1), "tbb");
  TableFree(&table);
  // Any extension is replaced; the packed form reads the same.
  w.Table("shop", {{"packed"}}, true);
  ASSERT_TRUE(TableOpen(&table, "text/shop.xyz"));
  EXPECT_STREQ(TableCell(&table, 0, 0), "packed");
  TableFree(&table);
  // A name without '.' is used as it stands.
  w.dir.Write("text/bare", ccsv::Plain(ccsv::FromRows({{"bare"}})));
  ASSERT_TRUE(TableOpen(&table, "text/bare"));
  EXPECT_STREQ(TableCell(&table, 0, 0), "bare");
  TableFree(&table);
  // Cells outside the table read as the empty text.
  EXPECT_STREQ(TableCell(&table, 0, 0), "");
  EXPECT_FALSE(TableOpen(&table, nullptr));
}

// A table the game needs: absent, it is named once per run ("cannot load PATH: not found") and
// counted; present and refused, its reader's line alone names it; present and whole, no line.
TEST(TableFile, NeededTablesAreNamedOnceWhenMissing) {
  TableWorld w;
  ResetRefusedFiles();
  CsvTextReader table;
  const std::string twin = w.dir.Join("text/needed.tbb");
  std::string log = CaptureStdout([&] {
    EXPECT_FALSE(TableOpenNeeded(&table, "text/needed.csv"));
    EXPECT_FALSE(OpenTableTwinNeeded(&table, (w.dir.path() + "/text/needed.csv").c_str()));
  });
  EXPECT_EQ(log, "!Err! cannot load " + twin + ": not found\n");
  EXPECT_EQ(RefusedFileCount(), 1);
  // The plain open stays silent for the tables a game may lack.
  log = CaptureStdout([&] { EXPECT_FALSE(TableOpen(&table, "text/optional.csv")); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(RefusedFileCount(), 1);

  w.dir.Write("text/cut.tbb", std::string("\x02\0\0\0", 4));
  log = CaptureStdout([&] { EXPECT_FALSE(TableOpenNeeded(&table, "text/cut.csv")); });
  EXPECT_NE(log.find("cut.tbb"), std::string::npos) << log;
  EXPECT_EQ(log.find("not found"), std::string::npos) << log;
  EXPECT_EQ(RefusedFileCount(), 2);

  w.Table("whole", {{"a", "b"}});
  log = CaptureStdout([&] {
    ASSERT_TRUE(TableOpenNeeded(&table, "text/whole.csv"));
    TableFree(&table);
    ASSERT_TRUE(OpenTableTwinNeeded(&table, (w.dir.path() + "/text/whole.csv").c_str()));
  });
  EXPECT_EQ(log, "");
  EXPECT_STREQ(TableCell(&table, 0, 1), "b");
  TableFree(&table);
  EXPECT_EQ(RefusedFileCount(), 2);
  ResetRefusedFiles();
}

TEST(TableFile, ColumnCodesConvertEachCell) {
  TableWorld w;
  const std::vector<ColumnCase> cases = {
      {0, "42", Want::kInt, 42, nullptr},
      {0, "  -17xyz", Want::kInt, -17, nullptr},
      {0, "99999999999", Want::kInt, 2147483647, nullptr},
      {0, "", Want::kInt, 0, nullptr},
      {1, "2.5", Want::kFloat, 2.5, nullptr},
      {1, "1e300", Want::kFloat, HUGE_VAL, nullptr},
      {2, "abc", Want::kOffsetText, 0, "abc"},
      {2, "", Want::kOffsetText, 0, ""},
      {3, "FIVE", Want::kInt, 5, nullptr},
      {3, "0x10", Want::kInt, 16, nullptr},
      {3, "P2", Want::kInt, 12, nullptr},
      {4, "HALF", Want::kFloat, 0.5, nullptr},
      {5, "1 + 2", Want::kValueInt, 3, nullptr},
      {5, "THREE", Want::kValueInt, 3, nullptr},       // a symbol whose float and int agree
      {5, "QUARTER", Want::kValueFloat, 0.25, nullptr},  // and one whose values differ
      {6, "text", Want::kNullText, 0, nullptr},
      {7, "\"abc\"", Want::kPointerText, 0, "abc"},
      {7, "\"", Want::kPointerText, 0, ""},
      {7, "plain", Want::kPointerText, 0, "plain"},
      {7, "\"open", Want::kPointerText, 0, "\"open"},
      {7, "", Want::kPointerText, 0, ""},
      {8, "2.5", Want::kInt, 3, nullptr},
      {8, "-2.5", Want::kInt, -3, nullptr},
      {8, "7 / 2", Want::kInt, 3, nullptr},
      {8, "FIVE * 2", Want::kInt, 10, nullptr},
      {9, "7", Want::kFloat, 7, nullptr},
      {9, "HALF + 1", Want::kFloat, 1.5, nullptr},
      {42, "ignored", Want::kUntouched, 0, nullptr},
      // Columns beyond the table: zero, or "" converted.
      {0, nullptr, Want::kInt, 0, nullptr},
      {1, nullptr, Want::kFloat, 0, nullptr},
      {2, nullptr, Want::kOffsetText, 0, ""},
      {3, nullptr, Want::kInt, 0, nullptr},
      {4, nullptr, Want::kFloat, 0, nullptr},
      {5, nullptr, Want::kValueInt, 0, nullptr},
      {6, nullptr, Want::kNullText, 0, nullptr},
      {7, nullptr, Want::kPointerText, 0, ""},
      {8, nullptr, Want::kInt, 0, nullptr},
      {9, nullptr, Want::kFloat, 0, nullptr},
  };
  // One data row holds the present cells; the missing ones follow the table's last column.
  std::vector<std::string> row;
  std::vector<int32_t> codes;
  for (const ColumnCase& c : cases)
    if (c.cell) {
      row.push_back(c.cell);
      codes.push_back(c.code);
    }
  for (const ColumnCase& c : cases)
    if (!c.cell) codes.push_back(c.code);
  // The row's first cell must make it a data row.
  row.insert(row.begin(), "row");
  codes.insert(codes.begin(), 0);

  const Converted c = Convert(w, {row}, codes);
  EXPECT_EQ(c.log, "");
  ASSERT_EQ(c.records, 1);
  // The shared empty text plus each non-empty code 2 and 7 text.
  EXPECT_EQ(c.poolSize, 1u + 4 + 6 + 2 + 6 + 6);
  EXPECT_EQ(c.pool[0], '\0');
  size_t k = 1;
  for (const ColumnCase& cs : cases)
    if (cs.cell) Check(c.slots[k++], c, cs, std::to_string(cs.code) + " '" + cs.cell + "'");
  for (const ColumnCase& cs : cases)
    if (!cs.cell) Check(c.slots[k++], c, cs, std::to_string(cs.code) + " (missing)");
}

TEST(TableFile, OnlyDataRowsCountAndMaxRecordsBoundsTheWalk) {
  TableWorld w;
  const ccsv::Rows rows = {{"// heading", "x"}, {"", "skipped"}, {"/note", "y"},
                           {"1", "one"},         {"2", "two"},     {"3", "three"}};
  const std::vector<int32_t> codes = {0, 7};
  Converted all = Convert(w, rows, codes);
  ASSERT_EQ(all.records, 3);
  EXPECT_EQ(all.poolSize, 1u + 4 + 4 + 6);
  EXPECT_EQ(all.slots[4].As<int32_t>(), 3);

  Converted two = Convert(w, rows, codes, 2);
  ASSERT_EQ(two.slots.size(), 4u);
  EXPECT_EQ(two.slots[0].As<int32_t>(), 1);
  EXPECT_STREQ(two.slots[3].As<const char*>(), "two");

  // Comment rows only: no record, the pool holds the empty text alone.
  Converted none = Convert(w, {{"//a"}, {"//b", "c"}}, codes);
  EXPECT_EQ(none.records, 0);
  EXPECT_EQ(none.poolSize, 1u);
  int32_t records = -1;
  TableCalcStringPool(nullptr, codes.data(), 2, &records, nullptr);
  EXPECT_EQ(records, 0);
}

TEST(TableFile, AnOverflowingPoolCutsTheTextAndEndsTheWalk) {
  TableWorld w;
  const ccsv::Rows rows = {{"abcdef", "gh"}, {"ij", "kl"}};
  const std::vector<int32_t> codes = {7, 2};
  // Room for the empty text and four more bytes: "abc" and its end.
  const Converted c = Convert(w, rows, codes, 2, 5);
  EXPECT_NE(c.log.find("table string pool over"), std::string::npos) << c.log;
  EXPECT_STREQ(c.slots[0].As<const char*>(), "abc");
  EXPECT_EQ(c.pool[4], '\0');
  // The later string of the row reads as the empty text; the next row is not converted.
  EXPECT_EQ(c.slots[1].As<int32_t>(), 0);
  EXPECT_EQ(c.slots[2].bytes[0], 0x5A);
  // No pool at all: every text is the empty one.
  const Converted none = Convert(w, rows, codes, 1, 0);
  EXPECT_STREQ(none.slots[0].As<const char*>(), "");
  EXPECT_EQ(none.slots[1].As<int32_t>(), 0);
}

TEST(TableFile, TextCheckLogsStrayContinuationBytesAndStaysInTheCell) {
  TableWorld w;
  // A stray continuation byte, a whole two-byte character, and a lead byte cut off at the end.
  const Converted c = Convert(w, {{"x", "\x80" "a\xC3\xA9", "ab\xE3"}}, {0, 6, 6});
  EXPECT_NE(c.log.find("this code isn't UTF 1st byte code."), std::string::npos) << c.log;
  EXPECT_EQ(c.slots[1].As<const char*>(), nullptr);
  EXPECT_EQ(c.slots[2].aux, 0);
}

// Rows cost a few bytes each in a packed file but a whole record in a loader, so a table of
// more rows than any game table holds is refused, and a table without columns has no rows.
TEST(TableFile, RowCountsAreBounded) {
  TableWorld w;
  CsvTextReader table;
  ccsv::Table many;
  many.columns = 1;
  many.rows = kTableMaxRows + 1;
  many.pool = {'/', 0};
  many.offsets.assign(static_cast<size_t>(many.rows), 0);
  w.dir.Write("text/many.tbb", ccsv::Packed(many));
  std::string log = CaptureStdout([&] { EXPECT_FALSE(TableOpen(&table, "text/many.csv")); });
  EXPECT_NE(log.find("row oosugi"), std::string::npos) << log;
  EXPECT_EQ(table.cells, nullptr);
  EXPECT_EQ(table.rows, 0);

  many.rows = kTableMaxRows;
  many.offsets.resize(static_cast<size_t>(many.rows));
  w.dir.Write("text/many.tbb", ccsv::Packed(many));
  ASSERT_TRUE(TableOpen(&table, "text/many.csv"));
  EXPECT_EQ(table.rows, kTableMaxRows);
  TableFree(&table);

  ccsv::Table empty;
  empty.rows = 1000000;  // and no columns
  empty.pool = {0};
  w.dir.Write("text/empty.tbb", ccsv::Packed(empty));
  ASSERT_TRUE(TableOpen(&table, "text/empty.csv"));
  EXPECT_EQ(table.rows, 0);
  TableFree(&table);

  // Likewise millions of columns without a row: the loaders that search the header row's
  // columns by name must find none to walk.
  ccsv::Table wide;
  wide.columns = 8 << 20;
  wide.pool = {0};
  w.dir.Write("text/wide.tbb", ccsv::Packed(wide));
  ASSERT_TRUE(TableOpen(&table, "text/wide.csv"));
  EXPECT_EQ(table.columns, 0);
  EXPECT_EQ(table.rows, 0);
  TableFree(&table);
}
