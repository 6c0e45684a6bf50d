// Shift-JIS and UTF-8 conversion and the encoding guess, on dictionaries from the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/text/text_codec.h"
#include "writers/itf_writer.h"
#include "support/text_cat.h"

namespace {

// A dictionary held in a buffer of exactly its bytes, so a read past it is caught.
struct Dict {
  explicit Dict(const itf::Bytes& bytes) : data(bytes.begin(), bytes.end()) { view = {data.data(), static_cast<int64_t>(data.size())}; }
  std::vector<uint8_t> data;
  TextDictionary view;
};

Dict SjisDict() {
  return Dict(itf::SjisUtf8Dictionary({{0x8140, itf::Utf8(0x3000)},
                                       {0x82A0, itf::Utf8(0x3042)},
                                       {0x82A2, itf::Utf8(0x3044)},
                                       {0x8341, itf::Utf8(0x30A2)},
                                       {0x889F, itf::Utf8(0x4E9C)},
                                       {0x818B, itf::Utf8(0xB0)}}));
}
Dict Utf8Dict() {
  return Dict(itf::Utf8SjisDictionary({{itf::Utf8(0x3000), "\x81\x40"},
                                       {itf::Utf8(0x3042), "\x82\xA0"},
                                       {itf::Utf8(0x3044), "\x82\xA2"},
                                       {itf::Utf8(0x30A2), "\x83\x41"},
                                       {itf::Utf8(0x4E9C), "\x88\x9F"},
                                       {itf::Utf8(0xB0), "\x81\x8B"}}));
}

// A Shift-JIS string back to UTF-8, character by character.
std::string SjisToUtf8(const std::string& sjis, const TextDictionary* dict) {
  std::string out;
  const char* p = sjis.c_str();
  char buffer[5];
  while (const int32_t used = SjisCharToUtf8(p, dict, buffer)) {
    out += buffer;
    p += used;
  }
  return out;
}

std::string ToSjis(const std::string& utf8, const TextDictionary* dict) {
  char out[256];
  std::memset(out, 0x55, sizeof(out));
  const int32_t n = Utf8ToSjis(out, utf8.c_str(), dict);
  EXPECT_EQ(out[n], 0);
  return std::string(out, static_cast<size_t>(n));
}

TEST(TextCodec, DecodeUtf8Char) {
  struct Case {
    const char* text;
    uint32_t code;
    int32_t length;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE3\x81\x82", 0x3042, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF8\x88\x80\x80\x80", 0x200000, 5},
      {"\xC3", 0, 0},               // truncated: the text ends
      {"\xE3\x81", 0, 0},
      {"\x80", 0x25A0, 1},          // no lead byte
      {"\xFF", 0x25A0, 1},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t code = 1;
    EXPECT_EQ(DecodeUtf8Char(&code, c.text), c.length);
    if (c.length) {
      EXPECT_EQ(code, c.code);
    }
  }
}

TEST(TextCodec, SjisCharToUtf8) {
  const Dict dict = SjisDict();
  struct Case {
    std::string sjis;
    std::string utf8;
    int32_t used;
  } cases[] = {
      {"\x82\xA0", itf::Utf8(0x3042), 2},
      {"\x88\x9F", itf::Utf8(0x4E9C), 2},
      {"\xEA\xA0", itf::Utf8(0x25A0), 2},  // beyond the entries: the square
      {"\xB1", itf::Utf8(0xFF71), 1},      // half-width katakana
      {"\xDF", itf::Utf8(0xFF9F), 1},
      {"A", "A", 1},
      {std::string("\x82"), "", 0},        // a lead byte at the end ends the text
      {"\x82\x20", "\x82", 1},             // no trail: passed on as it is
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sjis);
    char out[5];
    EXPECT_EQ(SjisCharToUtf8(c.sjis.c_str(), &dict.view, out), c.used);
    EXPECT_EQ(std::string(out), c.utf8);
  }
}

TEST(TextCodec, Utf8ToSjis) {
  const Dict dict = Utf8Dict();
  struct Case {
    std::string utf8;
    std::string sjis;
  } cases[] = {
      {Cat("A", itf::Utf8(0x3042), "b"), "A\x82\xA0" "b"},
      {itf::Utf8(0xFF71), "\xB1"},
      {itf::Utf8(0xFF9F), "\xDF"},
      {itf::Utf8(0xB0), "\x81\x8B"},
      {itf::Utf8(0x3046), "\x81\xA1"},               // not in the dictionary
      {"\xEF\xBB\xBF", ""},                          // only a BOM
      {"\xEF\xBB\xBF" "A", "A"},
      {"\x80" "A", "\x81\xA1" "A"},                  // continuation byte in lead position
      {"\xF0\x9F\x98\x80" "A", "\x81\xA1" "A"},      // four-byte sequence: one square
      {"A\xE3\x81", "A"},                            // truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToSjis(c.utf8, &dict.view), c.sjis);
  }
  // 200 characters of two bytes each: the first 127 fit in 255 bytes.
  std::string many;
  for (int32_t i = 0; i < 200; ++i) many += itf::Utf8(0x3042);
  const std::string out = ToSjis(many, &dict.view);
  EXPECT_EQ(out.size(), 254u);
  EXPECT_EQ(ToSjis("A", nullptr), "");
}

TEST(TextCodec, RoundTrips) {
  const Dict toUtf8 = SjisDict(), toSjis = Utf8Dict();
  const std::string texts[] = {
      "plain ASCII 123",
      itf::Utf8(0x3042) + itf::Utf8(0x3044) + itf::Utf8(0x30A2),
      "HP" + itf::Utf8(0x3000) + "25" + itf::Utf8(0xB0) + itf::Utf8(0x4E9C),
      itf::Utf8(0xFF71) + itf::Utf8(0xFF9F) + "x",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string sjis = ToSjis(text, &toSjis.view);
    EXPECT_EQ(DetectTextEncoding(sjis.c_str()), text == texts[0] ? 1 : 2);
    EXPECT_EQ(SjisToUtf8(sjis, &toUtf8.view), text);
  }
}

TEST(TextCodec, DetectTextEncoding) {
  struct Case {
    const char* name;
    std::string text;
    int32_t encoding;
  } cases[] = {
      {"empty", "", 0},
      {"ascii", "Hello, world", 1},
      {"control bytes only", "\t\n", 0},
      {"bom", "\xEF\xBB\xBF" "abc", 3},
      {"utf-8 two bytes", "caf\xC3\xA9", 3},
      {"utf-8 four bytes", "\xF0\x9F\x98\x80", 3},
      {"sjis lead 0x81-0x9F", "\x82\xA0\x82\xA2", 2},
      {"half-width katakana", "\xB1\xB2", 2},
      {"utf-8 hiragana", "\xE3\x81\x82\xE3\x81\x84", 3},
      {"sjis lead 0xE0 reaching the end", "\xE0\x40", 2},
      {"utf-8 three bytes then ascii", "\xE6\x97\xA5" "abc", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectTextEncoding(c.text.c_str()), c.encoding);
  }
  EXPECT_EQ(DetectTextEncoding(nullptr), 0);
}

// The entry count of a dictionary file used to be believed: a short file was read past its end.
TEST(TextCodec, DictionaryCountsAreClampedToTheFile) {
  itf::Bytes sjis = itf::SjisUtf8Dictionary({{0x82A0, itf::Utf8(0x3042)}});  // 285 entries
  const uint32_t claimed = 100000;
  std::memcpy(sjis.data(), &claimed, 4);
  sjis.resize(4 + 100 * 4);  // the file holds 100 of them
  const Dict shortSjis(sjis);
  char out[5];
  EXPECT_EQ(SjisCharToUtf8("\x82\xA0", &shortSjis.view, out), 2);
  EXPECT_EQ(std::string(out), itf::Utf8(0x25A0));
  EXPECT_EQ(SjisCharToUtf8("\x81\x40", &shortSjis.view, out), 2);  // index 0 is held
  EXPECT_EQ(std::string(out), "");

  itf::Bytes utf8 = itf::Utf8SjisDictionary({{itf::Utf8(0x3042), "\x82\xA0"}, {itf::Utf8(0x3044), "\x82\xA2"}});
  std::memcpy(utf8.data(), &claimed, 4);
  utf8.resize(utf8.size() - 3);  // the last entry is cut
  const Dict shortUtf8(utf8);
  EXPECT_EQ(ToSjis(itf::Utf8(0x3042), &shortUtf8.view), "\x82\xA0");
  EXPECT_EQ(ToSjis(itf::Utf8(0x3044) + itf::Utf8(0x30FF), &shortUtf8.view), "\x81\xA1\x81\xA1");
  const Dict stub(itf::Bytes{1, 0});
  EXPECT_EQ(ToSjis(itf::Utf8(0x3042), &stub.view), "\x81\xA1");
  EXPECT_EQ(SjisCharToUtf8("\x81\x40", &stub.view, out), 2);
}

}  // namespace
