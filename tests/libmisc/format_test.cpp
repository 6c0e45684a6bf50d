#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libmisc/format.h"
#include "libmisc/scriptvalue.h"
#include "libmisc/libmisc_area.h"
#include "support/capture.h"

namespace {

struct Out {
  std::string text;
  int32_t result;
};

template <typename... A>
Out Safe(size_t size, const char* fmt, A... args) {
  char buf[700];
  std::memset(buf, 'Z', sizeof buf);
  int32_t r = SafeFormat(buf, size, fmt, args...);
  EXPECT_EQ(buf[size], 'Z') << "wrote past the buffer: " << fmt;
  return {size ? std::string(buf) : std::string(), r};
}

template <typename... A>
Out Utf8(size_t size, const char* fmt, A... args) {
  char buf[700];
  std::memset(buf, 'Z', sizeof buf);
  int32_t r = SafeFormatUtf8(buf, size, fmt, args...);
  EXPECT_EQ(buf[size], 'Z') << "wrote past the buffer: " << fmt;
  return {size ? std::string(buf) : std::string(), r};
}

}  // namespace

TEST(SafeFormat, TableOfCases) {
  struct Case {
    Out got;
    std::string text;
    int32_t result;
  } cases[] = {
      {Safe(64, "%s/%s", "data", "system/white.itp"), "data/system/white.itp", 21},
      {Safe(8, "%d", 123456789), "1234567", 7},           // cut conversion keeps what fits
      {Safe(4, "abcdefgh"), "abc", 3},                    // long literal keeps size - 1
      {Safe(5, "%d", 1234), "1234", 4},
      {Safe(4, "%d", 1234), "123", 3},                    // exactly the space: terminator wins
      {Safe(64, "%d%%", 7), "7%", 2},
      {Safe(64, "100%% %5.2f|%-4d|%04x|%c", 3.14159, 7, 255, 'A'), "100%  3.14|7   |00ff|A", 22},
      {Safe(64, "abc%5"), "abc", 3},                      // format ends inside a conversion
      {Safe(64, "%lld", static_cast<long long>(0x100000005LL)), "5", 1},  // low 32 bits only
      {Safe(64, "%lld", -1LL), "4294967295", 10},
      {Safe(64, "%d", -1), "-1", 2},
      {Safe(64, "%ld", -1L), "-1", 2},                    // 'l' is 32-bit in these formats
      {Safe(64, "%hd", 0x12345), "9029", 4},
      {Safe(64, "[%s]", static_cast<const char*>(nullptr)), "[(null)]", 8},
      {Safe(600, "%s", std::string(550, 'x').c_str()), std::string(550, 'x'), 550},
      {Safe(300, "%s!", std::string(400, 'y').c_str()), std::string(299, 'y'), 299},  // heap scratch
      {Safe(1, "abc"), "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.text, c.text);
    EXPECT_EQ(c.got.result, c.result) << c.text;
  }
}

TEST(SafeFormat, SizeZeroWritesNothing) {
  char buf[4] = {'Z', 'Z', 'Z', 'Z'};
  EXPECT_EQ(SafeFormat(buf, 0, "abc"), 0);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(SafeFormatUtf8(buf, 0, "abc"), 0);
  EXPECT_EQ(buf[0], 'Z');
}

TEST(SafeFormat, PercentNStoresNothing) {
  int target = 1234;
  Out o = Safe(64, "ab%ncd", &target);
  EXPECT_EQ(o.text, "abcd");
  EXPECT_EQ(target, 1234);
}

TEST(SafeFormat, PositionalAndStarTakeOnlyTheOneArgument) {
  EXPECT_EQ(Safe(64, "%2$s|%d", "x", 5).text, "x|5");
}

TEST(SafeFormatUtf8, DropsACutConversionAndKeepsSequencesWhole) {
  EXPECT_EQ(Utf8(8, "%d", 123456789).text, "");
  EXPECT_EQ(Utf8(8, "%d", 123456789).result, 0);
  EXPECT_EQ(Utf8(8, "ab%dcd", 123456789).text, "ab");
  EXPECT_EQ(Utf8(64, "%d%%", 7).text, "7%");
  // "é%d": the '%' after a lead byte is a conversion; bytes inside a sequence are not.
  EXPECT_EQ(Utf8(64, "\xC3\xA9%d", 5).text, "\xC3\xA9" "5");
  EXPECT_EQ(Utf8(64, "abc%5").text, "abc");
  Out cut = Utf8(4, "ab\xE3\x81\x82");  // the sequence is cut at the buffer's end
  EXPECT_EQ(cut.text, "ab\xE3");
  EXPECT_EQ(cut.result, 3);
}

TEST(SafeFormatUtf8, StrayContinuationByteIsLoggedAndCopied) {
  Out o;
  std::string log = CaptureStdout([&] { o = Utf8(64, "a\x85%d", 1); });
  EXPECT_EQ(o.text, "a\x85" "1");
  EXPECT_NE(log.find("this code isn't UTF 1st byte code."), std::string::npos);
}

TEST(SprintfUtf8, FormatsWholeAndSkipsContinuationBytes) {
  char buf[128];
  EXPECT_EQ(SprintfUtf8(buf, "%s=%d%%", "hp", 40), 6u);
  EXPECT_STREQ(buf, "hp=40%");
  EXPECT_EQ(SprintfUtf8(buf, "\xE3\x81\x82%d", 9), 4u);
  EXPECT_STREQ(buf, "\xE3\x81\x82" "9");
  const char* empty = "";
  EXPECT_EQ(SprintfUtf8(buf, empty), 0u);
  EXPECT_STREQ(buf, "");
}

TEST(MiniFormat, IsBoundedByItsBuffer) {
  char buf[8];
  EXPECT_EQ(MiniFormat(buf, sizeof buf, "%d%%", 7), 2);
  EXPECT_STREQ(buf, "7%");
  EXPECT_EQ(MiniFormat(buf, sizeof buf, "%s", "a long text"), 7);
  EXPECT_STREQ(buf, "a long ");
}

TEST(SafeCopyString, CopiesAtMostSizeMinusOne) {
  char buf[8] = "zzzzzzz";
  EXPECT_EQ(SafeCopyString(buf, "abcdef", 4), buf);
  EXPECT_STREQ(buf, "abc");
  SafeCopyString(buf, nullptr, 8);
  EXPECT_STREQ(buf, "");
  buf[0] = 'q';
  SafeCopyString(buf, "abc", 0);
  EXPECT_EQ(buf[0], 'q');
  EXPECT_EQ(SafeCopyString(nullptr, "abc", 4), nullptr);
}

TEST(Utf8LeadLength, ContinuationCounts) {
  EXPECT_EQ(Utf8LeadLength(0x41), 0);
  EXPECT_EQ(Utf8LeadLength(0xC3), 1);
  EXPECT_EQ(Utf8LeadLength(0xE3), 2);
  EXPECT_EQ(Utf8LeadLength(0xF0), 3);
  EXPECT_EQ(Utf8LeadLength(0xFF), 7);
  int32_t stray = 0;
  std::string log = CaptureStdout([&] { stray = Utf8LeadLength(0x85); });
  EXPECT_EQ(stray, -1);
  EXPECT_NE(log.find("this code isn't UTF 1st byte code."), std::string::npos);
}

TEST(ParseHex, DigitsUntilTheFirstOther) {
  ScrValueStatus = 0;
  EXPECT_EQ(ParseHex("1aF"), 0x1AFu);
  EXPECT_EQ(ParseHex("ff zz"), 0xFFu);
  EXPECT_EQ(ScrValueStatus, 0);
  EXPECT_EQ(ParseHex("123456789"), 0x23456789u);  // wraps: the last eight digits stay
  EXPECT_EQ(ParseHex("xyz"), 0u);
  EXPECT_EQ(ScrValueStatus, -1);
}

TEST(StrCompare, DifferenceOfTheFirstDifferingBytes) {
  EXPECT_EQ(StrCompare("abc", "abc"), 0);
  EXPECT_EQ(StrCompare("abd", "abc"), 1);
  EXPECT_EQ(StrCompare("ab", "abc"), -'c');
  EXPECT_LT(StrCompare("\x80", "a"), 0);  // bytes compare as signed characters
}

// A data text is filled in only when its conversions take exactly the values given, in kind
// and number; anything else is printed as it stands with one log line.
TEST(CheckedFormat, ConversionsMustTakeTheGivenValues) {
  struct Case {
    const char* format;
    std::initializer_list<FormatValue> values;
    const char* shown;
    bool formatted;
  };
  const Case cases[] = {
      {"+%d", {12}, "+12", true},
      {"%-4d|", {7}, "7   |", true},
      {"%03d", {5}, "005", true},
      {"%s x%d", {"Herb", 3}, "Herb x3", true},
      {"100%% %s", {"Fire"}, "100% Fire", true},
      {"%.1f%%", {2.25}, "2.2%", true},
      {"%s", {static_cast<const char*>(nullptr)}, "", true},
      {"no value", {}, "no value", true},
      {"%s", {12}, "%s", false},          // a text conversion given a number
      {"%d", {"Herb"}, "%d", false},
      {"%d %d", {1}, "%d %d", false},      // more conversions than values
      {"no value", {1}, "no value", false},  // fewer
      {"%n", {1}, "%n", false},
      {"%*d", {1}, "%*d", false},
      {"%ld", {1}, "%ld", false},
      {"%1$d", {1}, "%1$d", false},
      {"%99999d", {1}, "%99999d", false},  // a width no layout needs
      {"%", {1}, "%", false},
      {"%f", {1}, "%f", false},
  };
  for (const Case& c : cases) {
    char out[64];
    bool formatted = !c.formatted;
    const std::string log = CaptureStdout([&] { formatted = CheckedFormat(out, sizeof out, c.format, c.values); });
    EXPECT_STREQ(out, c.shown) << c.format;
    EXPECT_EQ(formatted, c.formatted) << c.format;
    EXPECT_EQ(log.find("!Err! ") != std::string::npos, !c.formatted) << c.format << ": " << log;
  }
  char out[8];
  bool formatted = true;
  const std::string log = CaptureStdout([&] { formatted = CheckedFormat(out, sizeof out, nullptr, {}); });
  EXPECT_FALSE(formatted);
  EXPECT_STREQ(out, "");
  EXPECT_NE(log.find("!Err! "), std::string::npos);
}

// The buffer bounds the text: no write past it, no UTF-8 sequence cut, and a value that does
// not fit whole ends the text there.
TEST(CheckedFormat, StaysInsideItsBufferAndKeepsSequencesWhole) {
  char buf[16];
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_TRUE(CheckedFormat(buf, 6, "\xE4\xB8\xAD\xE6\x96\x87%d", {1}));  // two 3-byte characters
  EXPECT_STREQ(buf, "\xE4\xB8\xAD");
  EXPECT_EQ(buf[6], 'Z');
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_TRUE(CheckedFormat(buf, 8, "ab%s!", {"long text"}));
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(buf[8], 'Z');
  std::memset(buf, 'Z', sizeof buf);
  CaptureStdout([&] { CheckedFormat(buf, 4, "%s%s%s", {1}); });
  EXPECT_STREQ(buf, "%s%");
  EXPECT_EQ(buf[4], 'Z');
  EXPECT_FALSE(CheckedFormat(buf, 0, "x", {}));
  EXPECT_EQ(buf[0], '%');
}
