// A small .itf font and both dictionaries written to a temporary folder, and a font renderer on
// the kernel of Draw2DFixture that reads them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "draw2d_fixture.h"
#include "libmisc/filesystem.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/draw_command_internal.h"
#include "render/text/font_renderer.h"
#include "render/text/text_codec.h"
#include "support/temp_dir.h"
#include "writers/itf_writer.h"

namespace fontfix {

constexpr uint16_t kGlyphSize = 16;

// 'A' 6 wide, 'i' narrow, 'j' with a negative bearing, a space, 'W' wide, the half-width
// katakana U+FF71, hiragana U+3042 and the fallback square U+25A0.
inline std::vector<itf::Glyph> Glyphs() {
  return {itf::Solid('A', 6, 8, 4, 1, 7),        itf::Solid('i', 2, 8, 4, 0, 3),
          itf::Solid('j', 4, 10, 6, -2, 3),      itf::Solid(' ', 0, 0, 0, 0, 4),
          itf::Solid('W', 12, 8, 4, 1, 13),      itf::Solid(0xFF71, 5, 8, 4, 0, 6, 15, 1),
          itf::Solid(0x3042, 14, 14, 1, 1, 15),  itf::Solid(0x25A0, 10, 10, 3, 1, 12)};
}

inline itf::Bytes SjisDictionary() {
  return itf::SjisUtf8Dictionary({{0x82A0, itf::Utf8(0x3042)}, {0x82A2, itf::Utf8(0x3044)}, {0x889F, itf::Utf8(0x4E9C)}});
}
inline itf::Bytes Utf8Dictionary() {
  return itf::Utf8SjisDictionary(
      {{itf::Utf8(0x3042), "\x82\xA0"}, {itf::Utf8(0x3044), "\x82\xA2"}, {itf::Utf8(0x4E9C), "\x88\x9F"},
       {itf::Utf8(0xB0), "\x81\x8B"}});
}

}  // namespace fontfix

class FontFixture : public Draw2DFixture {
 protected:
  explicit FontFixture(uint32_t width = 320, uint32_t height = 180) : Draw2DFixture(width, height) {}

  void SetUp() override {
    Draw2DFixture::SetUp();
    CaptureStdout([] { FileSystemStart(); });
    sjisPath_ = dir_.Write("fontdat/sjisutf8.dat", fontfix::SjisDictionary());
    utf8Path_ = dir_.Write("fontdat/utf8sjis.dat", fontfix::Utf8Dictionary());
  }
  void TearDown() override {
    for (auto& r : live_)
      if (r->fonts) ReleaseFontRenderer(r.get());
    live_.clear();
    FileSystemEnd();
    Draw2DFixture::TearDown();
  }

  // A renderer with both dictionaries and the font made of the glyphs made current.
  void Start(FontRenderer* r, const std::vector<itf::Glyph>& glyphs = fontfix::Glyphs(),
             const std::string& name = "font.itf") {
    ASSERT_TRUE(InitFontRenderer(r, kernel(), sjisPath_.c_str(), utf8Path_.c_str()));
    const std::string path = dir_.Write(name, itf::Font(glyphs, fontfix::kGlyphSize));
    r->currentFont = LoadFont(r, path.c_str());
    ASSERT_EQ(r->currentFont, 0);
  }
  // A renderer released at the end of the test when it is still initialised.
  FontRenderer* Make() {
    live_.push_back(std::make_unique<FontRenderer>());
    return live_.back().get();
  }

  // The vertices of every draw recorded since the mark, in screen pixels and page texels.
  struct ScreenVertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
  };
  std::vector<std::vector<ScreenVertex>> Draws(const FontRenderer& font) const {
    std::vector<std::vector<ScreenVertex>> out;
    for (const DrawPayload* draw : Payloads<DrawPayload>(kCmdDraw)) {
      const auto* v = reinterpret_cast<const GpuTexVertex*>(kernel()->gpu.vertexStaging + draw->offset);
      std::vector<ScreenVertex> list;
      for (int32_t i = 0; i < draw->indexCount; ++i)
        list.push_back({(v[i].x + 1.0f) * 960.0f, (1.0f - v[i].y) * 540.0f, v[i].u * static_cast<float>(font.pageWidth),
                        v[i].v * static_cast<float>(font.cellSize), v[i].r, v[i].g, v[i].b, v[i].a});
      out.push_back(list);
    }
    return out;
  }

  TempDir dir_{"Font"};
  std::string sjisPath_, utf8Path_;
  std::vector<std::unique_ptr<FontRenderer>> live_;
};
