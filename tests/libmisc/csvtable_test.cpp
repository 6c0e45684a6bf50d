#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libmisc/csvtable.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "support/capture.h"
#include "writers/ccsv_writer.h"
#include "support/temp_dir.h"

namespace {

using Rows = ccsv::Rows;

class Tables : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    Free(&table_);
    FileCacheReset();
    FileSystemEnd();
  }

  static void Free(CsvTextReader* t) {
    MemFree(t->text);
    MemFree(t->cells);
    *t = CsvTextReader{};
  }

  // Parses text as "__dlc__.txt" from the file cache.
  bool LoadCsv(const std::string& text, std::string* log = nullptr) {
    source_ = text;
    FileCacheRemove("__dlc__.txt");
    FileCacheAdd("__dlc__.txt", source_.data(), static_cast<int32_t>(source_.size()), 0);
    bool ok = false;
    std::string printed = CaptureStdout([&] { ok = table_.Load(); });
    if (log) *log = printed;
    return ok;
  }

  static Rows Grid(const CsvTextReader& t) {
    Rows out(static_cast<size_t>(t.rows));
    for (int32_t r = 0; r < t.rows; ++r)
      for (int32_t c = 0; c < t.columns; ++c) out[r].push_back(t.Cell(r, c));
    return out;
  }

  bool ReadTbb(const ccsv::Bytes& file, std::string* log = nullptr) {
    const std::string path = dir_.Write("text/table.tbb", file);
    Free(&table_);
    bool ok = false;
    std::string printed = CaptureStdout([&] { ok = ReadCCSV(&table_, path.c_str()); });
    if (log) *log = printed;
    return ok;
  }

  CsvTextReader table_{};
  std::string source_;
  TempDir dir_{"Tables"};
};

}  // namespace

TEST_F(Tables, CsvTextParsesIntoAGrid) {
  struct Case {
    const char* text;
    Rows rows;
  };
  const Case cases[] = {
      {"a,b\n", {{"a", "b"}}},
      {"a,\"x\"\"y\",z\n", {{"a", "x\"y", "z"}}},
      {"'it''s'\n", {{"it"}}},                              // the rest after the closing quote is ignored
      {"a,b,c\nd\n", {{"a", "b", "c"}, {"d", "", ""}}},     // a short row is filled with empty texts
      {"a,\nb\n", {{"a", ""}, {"b", ""}}},                  // "," before a line break: one more cell
      {"a\nc,", {{"a"}, {"c"}}},                            // "," at the very end: none
      {"a\r\n\r\n\nb", {{"a"}, {"b"}}},                     // blank lines and CR LF; a last line without break
      {",a\n", {{"", "a"}}},
      {"\"abc", {{"abc"}}},                                 // a quote the text never closes
      {"\"a,b\",'c\"d'\n", {{"a,b", "c\"d"}}},
      {"\xC3\xA9,\xE3\x81\x82\n", {{"\xC3\xA9", "\xE3\x81\x82"}}},
      {"\xE3\x2C\x41,b\n", {{"\xE3\x2C\x41", "b"}}},         // a lead byte takes its continuation bytes along
      {"\n", {{""}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadCsv(c.text)) << c.text;
    EXPECT_EQ(Grid(table_), c.rows) << c.text;
  }
}

TEST_F(Tables, CsvSizesAndTheSharedEmptyText) {
  ASSERT_TRUE(LoadCsv("a,b\n"));
  EXPECT_EQ(table_.textSize, 4u);
  EXPECT_EQ(table_.rows, 1);
  EXPECT_EQ(table_.columns, 2);

  // Bytes ignored after a closing quote still count in the measure.
  ASSERT_TRUE(LoadCsv("\"a\"zz,b\n"));
  EXPECT_EQ(table_.textSize, 6u);
  EXPECT_EQ(Grid(table_), (Rows{{"a", "b"}}));

  ASSERT_TRUE(LoadCsv("a,b,c\nd\n"));
  const char* empty = table_.text + table_.textSize - 1;
  EXPECT_EQ(table_.Cell(1, 1), empty);
  EXPECT_EQ(table_.Cell(1, 2), empty);
  EXPECT_EQ(*empty, '\0');
}

TEST_F(Tables, CsvStrayContinuationBytesAreLoggedOnceAndKept) {
  std::string log;
  ASSERT_TRUE(LoadCsv("\x80x,y\n", &log));
  EXPECT_EQ(log, "!Err! this code isn't UTF 1st byte code. (80)\n");
  EXPECT_EQ(Grid(table_), (Rows{{"\x80x", "y"}}));
}

TEST_F(Tables, CsvLoadNeedsTheFileAndTextInIt) {
  EXPECT_FALSE(table_.Load());  // no "__dlc__.txt" anywhere
  EXPECT_EQ(table_.text, nullptr);
  EXPECT_FALSE(LoadCsv(""));
  EXPECT_EQ(table_.cells, nullptr);
  // A second load frees the first table.
  ASSERT_TRUE(LoadCsv("a\n"));
  ASSERT_TRUE(LoadCsv("b,c\n"));
  EXPECT_EQ(Grid(table_), (Rows{{"b", "c"}}));
}

TEST_F(Tables, CompiledTablesReadTheSameInBothForms) {
  const Rows rows = {{"id", "name", "price"}, {"1", "Sword", "120"}, {"2", "\xE7\x9B\xBE"}, {}, {"4", "", "9"}};
  const ccsv::Table t = ccsv::FromRows(rows);
  Rows expected = rows;
  for (auto& r : expected) r.resize(3);
  for (const ccsv::Bytes& file : {ccsv::Plain(t), ccsv::Packed(t)}) {
    ASSERT_TRUE(ReadTbb(file));
    EXPECT_EQ(table_.columns, 3);
    EXPECT_EQ(table_.rows, 5);
    EXPECT_EQ(table_.textSize, t.pool.size());
    EXPECT_EQ(Grid(table_), expected);
  }
  // From the file cache as well.
  ccsv::Bytes packed = ccsv::Packed(t);
  FileCacheAdd("shop9.tbb", packed.data(), static_cast<int32_t>(packed.size()), 0);
  Free(&table_);
  ASSERT_TRUE(ReadCCSV(&table_, "text/shop9.tbb"));
  EXPECT_EQ(Grid(table_), expected);
}

TEST_F(Tables, EmptyCompiledTablesSucceed) {
  ccsv::Table t;
  t.columns = 0;
  t.rows = 7;
  ASSERT_TRUE(ReadTbb(ccsv::Plain(t)));
  EXPECT_EQ(table_.rows, 7);
  EXPECT_EQ(table_.columns, 0);
  EXPECT_NE(table_.cells, nullptr);
  ASSERT_TRUE(ReadTbb(ccsv::Packed(ccsv::Table{})));
  EXPECT_EQ(table_.rows, 0);
}

TEST_F(Tables, UnknownVersionsAndMissingFilesAreRefused) {
  std::string log;
  EXPECT_FALSE(ReadTbb(ccsv::Packed(ccsv::FromRows({{"a"}}), 0), &log));
  // The line names the file: a byte changed in a table's version word is the table's fault.
  EXPECT_EQ(log, "!Err! Unknown CCSV format. : " + dir_.Join("text/table.tbb") + "\n\n");
  EXPECT_EQ(table_.text, nullptr);
  log = CaptureStdout([&] { EXPECT_FALSE(ReadCCSV(&table_, dir_.Join("none.tbb").c_str())); });
  EXPECT_EQ(log, "");
}

TEST_F(Tables, MalformedCompiledTablesFailWithALog) {
  const ccsv::Table good = ccsv::FromRows({{"a", "bb"}, {"ccc", "d"}});
  auto plain = [](const ccsv::Table& t) { return ccsv::Plain(t); };
  auto put32 = [](ccsv::Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    ccsv::Bytes file;
  };
  std::vector<Case> cases;
  {
    ccsv::Bytes b = plain(good);
    put32(&b, 0, static_cast<uint32_t>(-2));
    cases.push_back({"negative columns", b});
  }
  {
    ccsv::Bytes b = plain(good);
    put32(&b, 4, 0x40000000);
    cases.push_back({"rows past the file", b});
  }
  {
    ccsv::Bytes b = plain(good);
    put32(&b, 8, 0xFFFFFFF0u);
    cases.push_back({"text size past the file", b});
  }
  {
    ccsv::Table t;
    t.rows = 0x4F0000BD;  // no cells, yet rows beyond any table
    cases.push_back({"rows without columns", plain(t)});
  }
  {
    ccsv::Bytes b = plain(good);
    b.resize(b.size() - 3);
    cases.push_back({"cut offsets", b});
  }
  {
    ccsv::Bytes b = plain(good);
    b.resize(8);
    cases.push_back({"cut header", b});
  }
  {
    ccsv::Table t = good;
    t.offsets[3] = static_cast<uint32_t>(t.pool.size());
    cases.push_back({"offset at the text size", plain(t)});
  }
  {
    ccsv::Table t = good;
    t.offsets[1] = 0x80000000u;
    cases.push_back({"negative offset", plain(t)});
  }
  {
    ccsv::Table t = good;
    t.pool.back() = 'x';
    cases.push_back({"text without a final zero", plain(t)});
  }
  {
    ccsv::Table t = good;
    t.pool.clear();
    cases.push_back({"cells without text", plain(t)});
  }
  {
    ccsv::Bytes b = ccsv::Packed(good);
    b.resize(b.size() - 5);
    cases.push_back({"cut packed offsets", b});
  }
  {
    ccsv::Bytes b = ccsv::Packed(good);
    put32(&b, 20, static_cast<uint32_t>(good.pool.size() + 1));  // the stream unpacks to less
    cases.push_back({"packed text size", b});
  }
  {
    ccsv::Bytes b = ccsv::Packed(good);
    put32(&b, 16, 0x7FFFFFFF);
    cases.push_back({"packed rows", b});
  }
  for (const Case& c : cases) {
    std::string log;
    EXPECT_FALSE(ReadTbb(c.file, &log)) << c.what;
    EXPECT_NE(log.find("!Err! CCSV"), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(table_.text, nullptr) << c.what;
    EXPECT_EQ(table_.cells, nullptr) << c.what;
  }
}

// A packed table's counts are held to what its streams' bytes can unpack to before anything is
// allocated for them: a tiny file claiming a text or a cell grid of hundreds of megabytes is
// refused by that check, not after reserving and clearing the memory the counts ask for.
TEST_F(Tables, PackedCountsAreHeldToWhatTheStreamsCanHold) {
  const ccsv::Table good = ccsv::FromRows({{"a", "bb"}, {"ccc", "d"}});
  auto put32 = [](ccsv::Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    uint32_t at, value;
    const char* logged;
  } cases[] = {
      {"text of 200 MB", 20, 0x0C640032u, "CCSV header hen"},
      {"eight million cells", 16, 0x400000u, "more than the file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ccsv::Bytes b = ccsv::Packed(good);
    put32(&b, c.at, c.value);
    std::string log;
    EXPECT_FALSE(ReadTbb(b, &log));
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  ASSERT_TRUE(ReadTbb(ccsv::Packed(good)));
  EXPECT_EQ(Grid(table_), (Rows{{"a", "bb"}, {"ccc", "d"}}));
}

TEST_F(Tables, BytesAfterTheLastTerminatedCellAreNoCellsConcern) {
  ccsv::Table t = ccsv::FromRows({{"a", "bb"}, {"ccc", "d"}});
  t.pool.push_back('x');  // padding no offset points at
  for (const ccsv::Bytes& file : {ccsv::Plain(t), ccsv::Packed(t)}) {
    ASSERT_TRUE(ReadTbb(file));
    EXPECT_EQ(table_.textSize, t.pool.size());
    EXPECT_EQ(Grid(table_), (Rows{{"a", "bb"}, {"ccc", "d"}}));
  }
  // A cell that starts in that tail has no terminator.
  t.offsets[3] = static_cast<uint32_t>(t.pool.size() - 1);
  for (const ccsv::Bytes& file : {ccsv::Plain(t), ccsv::Packed(t)}) {
    std::string log;
    EXPECT_FALSE(ReadTbb(file, &log));
    EXPECT_NE(log.find("!Err! CCSV text hen"), std::string::npos) << log;
    EXPECT_EQ(table_.cells, nullptr);
  }
}
