// logoframes FONT.bdf FOLDER
// Draws the pictures of the logo movie: the project's name fading in on a plain background,
// 480 x 272, 30 pictures a second for 3 s, as FOLDER/frame_000.png ... frame_089.png. The media
// script encodes them with ffmpeg; the picture test of the movie reads the same layout.
#include <cstdio>
#include <string>
#include <vector>

#include "common/bdf.h"
#include "common/logo_layout.h"
#include "common/usage.h"
#include "writers/png_writer.h"

namespace {

uint8_t Mix(uint32_t from, uint32_t to, int32_t shift, float t) {
  const float a = static_cast<float>((from >> shift) & 0xFF), b = static_cast<float>((to >> shift) & 0xFF);
  return static_cast<uint8_t>(a + (b - a) * t + 0.5f);
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"logoframes", "usage: logoframes FONT.bdf FOLDER",
                           "Draws the logo movie's pictures with the font into FOLDER as frame_NNN.png."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  bdf::Font font;
  std::string error;
  if (!bdf::Load(argv[1], &font, &error)) {
    std::fprintf(stderr, "logoframes: %s\n", error.c_str());
    return 1;
  }
  using namespace logo;
  const logo::Box box = TextBox(bdf::TextWidth(font, kText), font.ascent + font.descent);
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    const float t = frame >= kFadeFrames ? 1.0f : static_cast<float>(frame) / kFadeFrames;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t p = 0; p < pixels.size(); p += 4) {
      pixels[p] = (kBackground >> 16) & 0xFF;
      pixels[p + 1] = (kBackground >> 8) & 0xFF;
      pixels[p + 2] = kBackground & 0xFF;
      pixels[p + 3] = 0xFF;
    }
    // The font's colour is 0xRRGGBBAA.
    const uint32_t ink = static_cast<uint32_t>(Mix(kBackground, kInk, 16, t)) << 24 |
                         static_cast<uint32_t>(Mix(kBackground, kInk, 8, t)) << 16 |
                         static_cast<uint32_t>(Mix(kBackground, kInk, 0, t)) << 8 | 0xFFu;
    bdf::DrawText(font, kText, box.x0, box.y0, kScale, ink, &pixels, kWidth, kHeight);
    PngSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.colorType = 6;
    spec.rows = pixels;
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%03d.png", frame);
    if (!WritePng(std::string(argv[2]) + name, spec)) {
      std::fprintf(stderr, "logoframes: cannot write %s%s\n", argv[2], name);
      return 1;
    }
  }
  return 0;
}
