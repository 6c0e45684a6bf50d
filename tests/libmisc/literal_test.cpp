#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "libmisc/filesystem.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/literal.h"
#include "libmisc/refused_files.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "support/text_cat.h"

namespace {

using Constants = std::vector<std::pair<std::string, int32_t>>;

Constants Parse(const char* text, std::string* log = nullptr) {
  Constants out;
  std::string printed = CaptureStdout([&] {
    const int32_t n = ParseEnumHeader(text, nullptr, nullptr, 0);
    std::vector<int32_t> values(static_cast<size_t>(n));
    std::vector<std::vector<char>> slots(static_cast<size_t>(n), std::vector<char>(64));
    std::vector<char*> names;
    for (auto& s : slots) names.push_back(s.data());
    EXPECT_EQ(ParseEnumHeader(text, values.data(), names.data(), n), n);
    for (int32_t i = 0; i < n; ++i) out.emplace_back(names[i], values[i]);
  });
  if (log) *log = printed;
  return out;
}

class LiteralFiles : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    LiteralTextTableFree(&texts_);
    FileSystemEnd();
  }

  std::vector<std::pair<std::string, std::string>> Rows(const std::string& csv) {
    LiteralTextTableFree(&texts_);
    EXPECT_TRUE(LoadLiteralTexts(dir_.Write("lit.csv", csv).c_str(), &texts_));
    std::vector<std::pair<std::string, std::string>> out;
    for (int32_t r = 0; r < texts_.rows; ++r) out.emplace_back(texts_.names[r], texts_.texts[r]);
    return out;
  }

  LiteralTextTable texts_{};
  TempDir dir_{"Literal"};
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(EnumHeader, ImplicitAndExplicitValues) {
  EXPECT_EQ(Parse("enum { A, B = 5, C, D = 0x10, E };"),
            (Constants{{"A", 0}, {"B", 5}, {"C", 6}, {"D", 16}, {"E", 17}}));
  // Comments between a name and its comma change nothing; numbering goes on across blocks.
  EXPECT_EQ(Parse("// enum { X };\n"
                  "typedef enum tagRL {\n  T_ONE /* first */ ,\n  T_TWO, // second\n  T_NEG = -3,\n  T_NEXT\n} RL;\n"
                  "enum { T_MORE, T_HEX = -0x10 }"),
            (Constants{{"T_ONE", 0}, {"T_TWO", 1}, {"T_NEG", -3}, {"T_NEXT", -2}, {"T_MORE", -1}, {"T_HEX", 16}}));
  // Only the word "enum" opens a block; a name is cut to 63 characters.
  const std::string longName(70, 'N');
  EXPECT_EQ(Parse(("int enumerate = 3; enum{" + longName + "}").c_str()), (Constants{{std::string(63, 'N'), 0}}));
  EXPECT_EQ(Parse("enum { \xE5\x90\x8D, Z }"), (Constants{{"\xE5\x90\x8D", 0}, {"Z", 1}}));
  EXPECT_TRUE(Parse("no enums here { A, B }").empty());
}

TEST(EnumHeader, CountsBeyondTheCapacityAndLogsStrayBytes) {
  int32_t values[2] = {};
  char slotA[64], slotB[64];
  char* names[2] = {slotA, slotB};
  EXPECT_EQ(ParseEnumHeader("enum { A, B, C, D }", values, names, 2), 4);
  EXPECT_STREQ(slotB, "B");
  std::string log;
  EXPECT_EQ(Parse("enum { \x80Q, R }", &log), (Constants{{"\x80Q", 0}, {"R", 1}}));
  EXPECT_NE(log.find("this code isn't UTF 1st byte code."), std::string::npos);
}

TEST_F(LiteralFiles, RowsSplitIntoNameAndText) {
  EXPECT_EQ(Rows("T_A,Hello\nT_B,\"Say \"\"hi\"\", it''s\"\nT_C,'single, quoted',ignored\nT_D"),
            (Pairs{{"T_A", "Hello"}, {"T_B", "Say \"hi\", it's"}, {"T_C", "single, quoted"}, {"T_D", ""}}));
  EXPECT_EQ(texts_.rows, 4);
  // CR LF ends one row; a quoted text may run over a line break.
  EXPECT_EQ(Rows("A,x\r\nB,\"two\nlines\"\r\n"), (Pairs{{"A", "x"}, {"B", "two\nlines"}}));
  // An empty file is no table: refused with its line, as a missing one is.
  const std::string empty = dir_.Write("empty.csv", std::string());
  LiteralTextTableFree(&texts_);
  const std::string log = CaptureStdout([&] { EXPECT_FALSE(LoadLiteralTexts(empty.c_str(), &texts_)); });
  EXPECT_NE(log.find("LoadLiteralTexts : empty file : " + empty), std::string::npos) << log;
}

TEST_F(LiteralFiles, RowCountsAlwaysHoldTheSplit) {
  // Line ends of CR alone, and a backslash before a quote, must not split into more rows than
  // the table holds.
  EXPECT_EQ(Rows("A,x\rB,y\rC,z"), (Pairs{{"A", "x"}, {"B", "y"}, {"C", "z"}}));
  EXPECT_EQ(Rows("A,\"a\\\",B\nC,c\nD,d\n"), (Pairs{{"A", "a\\"}, {"C", "c"}, {"D", "d"}}));
}

TEST_F(LiteralFiles, TextsArePlacedByEnumValue) {
  const std::string header = dir_.Write("inc/enum_rl.h", "enum {\n T_ZERO,\n T_ONE,\n T_BIG = 5000,\n T_MINUS = -1,\n"
                                                         " T_TWO = 2\n};\n");
  const std::string csv =
      dir_.Write("system/lit_rtxt.csv", "T_ONE,one\nT_UNKNOWN,nobody\nT_BIG,too big\nT_MINUS,minus\nT_TWO,two\n"
                                        "T_ONE,one again\n");
  const char* array[4] = {"-", "-", "-", "-"};
  LiteralTextTable kept{};
  ASSERT_TRUE(FillLiteralTexts(header.c_str(), csv.c_str(), array, 4, &kept));
  EXPECT_STREQ(array[0], "-");
  EXPECT_STREQ(array[1], "one again");  // later rows win
  EXPECT_STREQ(array[2], "two");
  EXPECT_STREQ(array[3], "-");
  LiteralTextTableFree(&kept);

  // Rows of which the header names none: the texts file is named.
  ResetRefusedFiles();
  const std::string stray = dir_.Write("system/stray.csv", "X_ONE,one\nX_TWO,two\n");
  const std::string log = CaptureStdout([&] { EXPECT_TRUE(FillLiteralTexts(header.c_str(), stray.c_str(), array, 4, &kept)); });
  EXPECT_NE(log.find("cannot load " + stray + ": none of its 2 rows names a text of " + header), std::string::npos) << log;
  EXPECT_EQ(RefusedFileCount(), 1);
  EXPECT_STREQ(array[0], "-");
  LiteralTextTableFree(&kept);
  ResetRefusedFiles();

  // A header cut inside its enum keeps the values it has and is named.
  const std::string cut = dir_.Write("inc/cut.h", "/* { */ enum {\n T_ZERO, // }\n T_ONE,\n");
  EnumTable values{};
  const std::string cutLog = CaptureStdout([&] { EXPECT_TRUE(LoadEnumHeader(cut.c_str(), &values)); });
  EXPECT_EQ(values.count, 2);
  EXPECT_NE(cutLog.find("cannot load " + cut + ": cut short (its enum has no closing brace)"), std::string::npos) << cutLog;
  EnumTableFree(&values);
  EXPECT_EQ(CaptureStdout([&] { EXPECT_TRUE(LoadEnumHeader(header.c_str(), &values)); }), "");
  EnumTableFree(&values);
  ResetRefusedFiles();

  // Missing files leave the array as it was.
  EXPECT_FALSE(FillLiteralTexts(dir_.Join("none.h").c_str(), csv.c_str(), array, 4, &kept));
  EXPECT_STREQ(array[0], "-");
  LiteralTextTableFree(&kept);
  EnumTable empty{};
  EXPECT_FALSE(LoadEnumHeader(dir_.Join("none.h").c_str(), &empty));
  EXPECT_EQ(empty.count, 0);

  EXPECT_STREQ(LiteralText(-1), "");
  EXPECT_STREQ(LiteralText(kLiteralTextCount), "");
  GetLibmiscArea().literalTexts[21] = "PAUSE";
  EXPECT_STREQ(LiteralText(21), "PAUSE");
  GetLibmiscArea().literalTexts[21] = nullptr;
  EXPECT_STREQ(LiteralText(21), "");
}

TEST_F(LiteralFiles, TheFirstConstantOfANameWinsAmongMany) {
  // 300,000 constants and as many rows: placing them one scan per row would take hours.
  constexpr int32_t kCount = 300000;
  std::string header = "enum {\n T_DUP = 3,\n T_DUP = 1,\n T_D = 2,\n";
  std::string csv = "T_DUP,dup\nT_DU,prefix\nt_d,lower case\n";
  for (int32_t i = 0; i < kCount; ++i) {
    header += " C" + std::to_string(i) + ",\n";
    csv += Cat("R", i, ",unknown\n");
  }
  header += " T_LAST = 0\n};\n";
  csv += "C299999,last constant\nT_LAST,zero\n";
  const char* array[6] = {"-", "-", "-", "-", "-", "-"};
  LiteralTextTable kept{};
  ASSERT_TRUE(FillLiteralTexts(dir_.Write("big.h", header).c_str(), dir_.Write("big.csv", csv).c_str(), array, 6,
                               &kept));
  EXPECT_STREQ(array[0], "zero");
  EXPECT_STREQ(array[1], "-");  // the second T_DUP is never reached
  EXPECT_STREQ(array[2], "-");  // names match whole and in case
  EXPECT_STREQ(array[3], "dup");
  EXPECT_STREQ(array[4], "-");  // C299999 is 300,002: beyond the array
  LiteralTextTableFree(&kept);
}
