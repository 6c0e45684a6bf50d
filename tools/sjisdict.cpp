// sjisdict FOLDER
// Writes the two conversion dictionaries of the font folder, "sjisutf8.dat" and
// "utf8sjis.dat", from the C library's CP932 converter: every double-byte Shift-JIS code of
// the lead bytes 0x81-0x9F and 0xE0-0xEE and the trail bytes 0x40-0xFC (but 0x7F). A code
// the converter refuses gets U+25A0. Several codes may share a character; the reverse
// dictionary maps each UTF-8 form to the code the converter gives back for it, so both
// directions agree with iconv.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/cp932.h"
#include "common/files.h"
#include "common/usage.h"
#include "writers/itf_writer.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"sjisdict", "usage: sjisdict FOLDER",
                           "Writes the Shift-JIS/UTF-8 conversion dictionaries sjisutf8.dat and utf8sjis.dat "
                           "into FOLDER."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1]})) return 2;
  const cp932::Converter cp;
  if (!cp.ok()) {
    std::fprintf(stderr, "sjisdict: the C library has no CP932 converter (glibc's gconv modules are missing)\n");
    return 1;
  }
  const std::string fallback = "\xE2\x96\xA0";  // U+25A0
  std::vector<std::pair<uint16_t, std::string>> forward;
  std::map<std::string, std::string> reverse;
  const std::pair<int, int> leads[] = {{0x81, 0x9F}, {0xE0, 0xEE}};
  for (const auto& range : leads)
    for (int lead = range.first; lead <= range.second; ++lead)
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
        const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
        std::string utf8;
        // The dictionaries hold the 2- and 3-byte forms only.
        if (!cp.ToUtf8(sjis, &utf8) || utf8.size() < 2 || utf8.size() > 3) {
          forward.emplace_back(code, fallback);
          continue;
        }
        forward.emplace_back(code, utf8);
        std::string back;
        if (!reverse.count(utf8) && cp.ToSjis(utf8, &back) && back.size() <= 4) reverse.emplace(utf8, back);
      }
  const int32_t count = itf::SjisDictionaryIndex(0xEEFC) + 1;  // every row of 188 codes
  const std::vector<std::pair<std::string, std::string>> pairs(reverse.begin(), reverse.end());
  const std::string folder = argv[1];
  return tools::WriteFile("sjisdict", folder + "/sjisutf8.dat", itf::SjisUtf8Dictionary(forward, count)) &&
                 tools::WriteFile("sjisdict", folder + "/utf8sjis.dat", itf::Utf8SjisDictionary(pairs))
             ? 0
             : 1;
}
