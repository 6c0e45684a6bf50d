// Loads arbitrary bytes as an .itf font and as both Shift-JIS / UTF-8 dictionaries, then
// measures, converts and draws fixed texts through them, with a texture manager on the
// reference device. The same bytes also go through the encoding guess.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "libmisc/filesystem.h"
#include "render/kernel/render_context.h"
#include "render/text/font_renderer.h"
#include "render/text/text_codec.h"
#include "support/cpu_textures.h"

namespace {

struct World : CpuTextures {
  std::string folder;
  World() {
    // Far from any frame in flight, so the pages count as idle and releases do not warn.
    kernel->settings.submittedFrames.store(100);
    // The log lines would flood the fuzzer's output.
    std::freopen("/dev/null", "w", stdout);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmarch_font_fuzz_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    folder = dir.string();
  }
  std::string Write(const char* name, const uint8_t* data, size_t size) const {
    const std::string path = folder + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      if (size) std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    return path;
  }
};

World& GetWorld() {
  static World world;
  return world;
}

const char kUtf8Text[] = "Ai jW \xE3\x81\x82\xEF\xBD\xB1\xE2\x96\xA0\xC3\xA9~\xF0\x9F\x98\x80\x80";
const char kSjisText[] = "A\x82\xA0\xB1\x88\x9F\xEA\xA0 \xDF\x81";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  const std::string fontPath = world.Write("font.itf", data, size);
  const std::string dictPath = world.Write("dict.dat", data, size);

  std::string text(reinterpret_cast<const char*>(data), size);
  DetectTextEncoding(text.c_str());

  FontRenderer renderer;
  InitFontRenderer(&renderer, world.kernel, dictPath.c_str(), dictPath.c_str());
  // Few pages keep each run cheap; a tall glyph size gets pages made for 32 pixels first,
  // which then refuse the font, so page memory stays small.
  renderer.pagesWanted = 4;
  const uint32_t glyphSize = size >= 4 ? static_cast<uint32_t>(data[2] | data[3] << 8) : 0;
  if (glyphSize > 64) CreateGlyphPages(&renderer, 4, 32);
  renderer.currentFont = LoadFont(&renderer, fontPath.c_str());

  std::string longText;
  while (longText.size() < 300) longText += kUtf8Text;  // beyond the local glyph array
  const ClipFadeRect clip{5, -3, 60, 30, 10, 2, 0, 4};
  for (const int32_t percent : {0, 100}) {
    SetFontSpacing(&renderer, 0, percent);
    MeasureTextWidth(&renderer, kUtf8Text, 24, 1);
    MeasureTextWidth(&renderer, longText.c_str(), 24, 1);
    DrawFontText(&renderer, 10, 10, kUtf8Text, 0xFFFFFF, 0, 1, 24, 1, 2, nullptr);
    DrawFontText(&renderer, 10, 10, kUtf8Text, 0xFFFFFF, 0, 0.5f, 24, -1, 0, &clip);
    if (!percent) DrawFontText(&renderer, 0, 0, longText.c_str(), 0xFFFFFF, 0, 1, 16, 1, 0, nullptr);
    DrawFontTextSjis(&renderer, 10, 40, kSjisText, 0xFF00FF, 24);
  }
  char sjis[256];
  Utf8ToSjis(sjis, kUtf8Text, Utf8SjisDictionary());
  Utf8ToSjis(sjis, text.c_str(), Utf8SjisDictionary());
  ReleaseFontRenderer(&renderer);
  return 0;
}
