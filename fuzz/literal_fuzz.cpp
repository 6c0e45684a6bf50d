// Reads arbitrary bytes as an enum header and a literal text CSV and places the texts: the
// bytes before the first zero byte are the header, those after it the CSV (without a zero
// byte both files hold all of them). Every placed text and every row is read to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"

namespace {

using World = fuzz::FileWorld;

World& GetWorld() {
  static World world("velmarch_literal_fuzz");
  return world;
}

size_t g_sink = 0;

fuzz::Bytes Pair(const std::string& header, const std::string& csv) {
  fuzz::Bytes out = fuzz::FromText(header);
  out.push_back(0);
  return fuzz::Join(out, fuzz::FromText(csv));
}

// As the text tool writes them: the enum header, then (name, text) rows with both quotes doubled.
fuzz::Seeds MakeSeeds() {
  return {
      {"rl", Pair("// literal texts\nenum LiteralRl {\n  LTR_FIRST = 0,\n  LTR_NAME = 5,\n  LTR_NEXT,\n  LTR_LAST = 1433,\n};\n",
                  "LTR_FIRST,\"Start\"\nLTR_NAME,\"It''s \"\"ok\"\"\"\r\nLTR_NEXT,plain text\nLTR_LAST,'single'\n")},
      {"values", Pair("enum A { X = 0x1F, Y = -3, /* skip */ Z, W = +7 } enum B{Q,R=2,S};",
                      "X,\xE3\x81\x82\nZ,\nS,s,extra\n\nW\n\xC3\xA9,\x80")},
      {"unclosed", Pair("enum { LONG_NAME_THAT_RUNS_PAST_THE_SIXTY_FOUR_BYTE_SLOT_OF_THE_TABLE_0123456789, B = 1",
                        "\"unclosed,B,\"b\"")},
  };
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t headerSize = zero ? static_cast<size_t>(zero - data) : size;
  const uint8_t* csv = zero ? zero + 1 : data;
  const size_t csvSize = zero ? size - headerSize - 1 : size;
  const std::string header = world.scratch.Write("enum_rl.h", data, headerSize);
  const std::string texts = world.scratch.Write("lit_rtxt.csv", csv, csvSize);

  static const char* array[kLiteralTextCount];
  std::memset(array, 0, sizeof array);
  LiteralTextTable kept{};
  FillLiteralTexts(header.c_str(), texts.c_str(), array, kLiteralTextCount, &kept);
  for (const char* text : array)
    if (text) g_sink += std::strlen(text);
  for (int32_t r = 0; r < kept.rows; ++r) g_sink += std::strlen(kept.names[r]) + std::strlen(kept.texts[r]);
  LiteralTextTableFree(&kept);
  return 0;
}
