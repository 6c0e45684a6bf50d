// A font renderer with a small fixture font on the reference-device kernel, a TextRenderer
// around it with glyph sheets and fake hooks, and the runs read back from what was recorded.
// Fixture font (glyph size 16): every printable ASCII character is 6 pixels wide at size 16
// (3/8 of the size), U+3042 is 16 wide (the whole size), and U+25A0 stands in for the rest.
#pragma once
#include <string>
#include <vector>

#include "draw2d_fixture.h"
#include "libmisc/filesystem.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "render/text/font_renderer.h"
#include "render/text/text_renderer.h"
#include "support/fake_text_hooks.h"
#include "writers/itf_writer.h"
#include "support/temp_dir.h"
#include "support/text_runs.h"

inline itf::Bytes TextFixtureFont() {
  std::vector<itf::Glyph> glyphs;
  for (uint32_t c = 0x20; c < 0x7F; ++c) glyphs.push_back(itf::Solid(c, 4, 10, 3, 1, 5));
  glyphs.push_back(itf::Solid(0x3042, 14, 14, 1, 1, 15));
  glyphs.push_back(itf::Solid(kFontFallbackCode, 12, 12, 2, 2, 14));
  return itf::Font(glyphs, 16);
}

class TextFixture : public Draw2DFixture {
 protected:
  void SetUp() override {
    Draw2DFixture::SetUp();
    CaptureStdout([] { FileSystemStart(); });
    InitFontRenderer(&font_, kernel(), nullptr, nullptr);
    const std::string path = dir_.Write("font.itf", TextFixtureFont());
    const int32_t index = LoadFont(&font_, path.c_str());
    ASSERT_GE(index, 0);
    font_.currentFont = index;
    SetFontSpacing(&font_, index, 0);
    const std::vector<uint32_t> white(64 * 64, Rgba(255, 255, 255));
    text_.owner = mgr();
    text_.font = &font_;
    text_.padGlyphSheet = static_cast<int16_t>(MakeTexture("pspbtn", 64, 64, white));
    text_.keyGlyphSheet = static_cast<int16_t>(MakeTexture("key", 64, 64, white));
    text_.smallFontTexture = static_cast<int16_t>(MakeTexture("smallfont", 64, 64, white));
    ASSERT_GE(text_.padGlyphSheet, 0);
    ASSERT_GE(text_.keyGlyphSheet, 0);
    ASSERT_GE(text_.smallFontTexture, 0);
    InstallFakeTextHooks(&text_);
    savedPrompts_ = GetSettings().buttonPrompts;
    savedAuto_ = GetSettings().autoPrompts;
    savedDevice_ = GetInputDeviceState()->lastDevice;
    GetSettings().buttonPrompts = 0;
    GetSettings().autoPrompts = 0;
    GetInputDeviceState()->lastDevice = kDevicePad;
  }
  void TearDown() override {
    GetSettings().buttonPrompts = savedPrompts_;
    GetSettings().autoPrompts = savedAuto_;
    GetInputDeviceState()->lastDevice = savedDevice_;
    ReleaseFontRenderer(&font_);
    Draw2DFixture::TearDown();
  }

  std::vector<DrawnQuad> Quads() const { return DecodeDrawnQuads(kernel(), mgr(), &font_, Recorded()); }
  std::vector<DrawnQuad> Runs() const { return TextQuads(Quads()); }

  TempDir dir_{"text"};
  FontRenderer font_;
  TextRenderer text_;
  int32_t savedPrompts_ = 0;
  uint8_t savedAuto_ = 0;
  int32_t savedDevice_ = 0;
};
