// Feeds arbitrary text to the formatted-text parser (DrawFormattedText) and its measuring twin
// (DrawPlainText), with a small font loaded on a window-less reference device and hooks that
// answer every item and number. The first byte picks alignment, line mode, shadow, byte limit
// and the glyph family; the rest, NUL-terminated, is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "platform/settings.h"
#include "render/text/font_renderer.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"
#include "render/text/text_renderer.h"
#include "support/cpu_textures.h"
#include "writers/itf_writer.h"

namespace {

void DrawIcon(int32_t, float, float, float, float, uint32_t, int32_t) {}

bool LookupItem(int32_t item, int32_t* icon, const char** name) {
  if (item % 3 == 0) return false;
  *icon = item;
  *name = item % 3 == 1 ? "Item#3C\\\"x" : "";
  return true;
}

int32_t QueryNumber(int32_t number, int32_t kind) { return kind == 0 ? number : -number; }

struct World : CpuTextures {
  FontRenderer font;
  TextRenderer text;

  World() {
    // The parser's log lines would flood the fuzzer's output.
    std::freopen("/dev/null", "w", stdout);
    std::vector<itf::Glyph> glyphs;
    for (uint32_t c = 0x20; c < 0x7F; ++c) glyphs.push_back(itf::Solid(c, 4, 10, 3, c % 5 == 0 ? -1 : 1, 5));
    glyphs.push_back(itf::Solid(0x3042, 14, 14, 1, 1, 15));
    glyphs.push_back(itf::Solid(kFontFallbackCode, 12, 12, 2, 2, 14));
    const itf::Bytes bytes = itf::Font(glyphs, 16);
    void* block = MemAlloc(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    FileCacheAdd("fuzz_text.itf", block, static_cast<int32_t>(bytes.size()), 1);
    InitFontRenderer(&font, kernel, nullptr, nullptr);
    font.currentFont = LoadFont(&font, "fuzz_text.itf");
    if (font.currentFont < 0) {
      std::fprintf(stderr, "fuzz_formatted_text: the fixture font did not load\n");
      std::abort();
    }
    text.owner = textures.get();
    text.font = &font;
    text.DrawIconHook = DrawIcon;
    text.ItemLookupHook = LookupItem;
    text.NumberQueryHook = QueryNumber;
  }
  ~World() { ReleaseFontRenderer(&font); }
};

World& GetWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  if (size < 1) return 0;
  const uint8_t options = data[0];
  // Aligned text re-measures from the start at every line break (quadratic by design): a cap
  // keeps single inputs fast.
  const size_t length = std::min<size_t>(size - 1, 2048);
  const std::string text(reinterpret_cast<const char*>(data + 1), length);
  GetSettings().buttonPrompts = options >> 6;
  world.text.forcePadGlyphs = options & 0x20 ? 1 : 0;
  const int32_t hAlign = options % 3;
  const int32_t lineMode = (options >> 2) % 6;
  const int32_t maxBytes = options & 0x10 ? static_cast<int32_t>(text.size() / 2) : (options & 1 ? -1 : 99999);
  DrawFormattedText(&world.text, 100, 100, text.c_str(), 24, 1.0f, 0.9f, maxBytes, lineMode, 0xFFFFFFFF,
                    options & 0x20, hAlign, nullptr);
  float width, height;
  int32_t lines;
  uint8_t ruby;
  DrawPlainText(&world.text, text.c_str(), 24, 1.0f, &width, &lines, &height, &ruby, options & 1, hAlign - 1);
  return 0;
}
