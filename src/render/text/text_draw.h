// Text primitives below the formatted text: one run with a shadow or a glow, the tiny
// fixed-cell ASCII text, the bitmap-font run, run widths, and DrawPlainText, which reads the
// formatted-text language without drawing to size a line or a whole text. The string functions
// take a scale of size / 16; the font layer takes sizes in pixels.
#pragma once
#include <cstdint>

struct TextRenderer;
struct ClipFadeRect;

// The drawn width; 0 for a null text.
float DrawString(TextRenderer* renderer, float x, float y, const char* text, int32_t, int32_t, int32_t, int32_t,
                 uint32_t colour, int32_t, float alpha, float scale, float xScale, int32_t slant,
                 const ClipFadeRect* clip);
// A black copy offset right and down by 2..4 pixels under the text; the text's width.
float DrawStringShadowed(TextRenderer* renderer, float x, float y, const char* text, int32_t, int32_t, int32_t,
                         int32_t, uint32_t colour, int32_t, float alpha, float scale, float xScale, int32_t slant,
                         const ClipFadeRect* clip);
// Twelve white copies around the text, then the text; the text's width.
float DrawStringGlow(TextRenderer* renderer, float x, float y, const char* text, int32_t, int32_t, int32_t, int32_t,
                     uint32_t colour, int32_t, float alpha, float scale, float xScale, int32_t slant, int32_t,
                     const ClipFadeRect* clip);
// 6 x 6 yellow cells 5 pixels apart; 8 x the bytes.
float DrawSmallAsciiText(TextRenderer* renderer, float x, float y, const char* text, int32_t, int32_t, float alpha);
// Mode 2 draws capitals with the lower-case cells. 0 without a bitmap-font texture.
float DrawBitmapFontText(TextRenderer* renderer, int32_t mode, float x, float y, const char* text, uint32_t colour,
                         float alpha, float scale, float xScale, int32_t slant);
float MeasureBitmapFontText(TextRenderer* renderer, const char* text, float scale, float xScale);
// The font layer's width at size 16 x scale; 0 for a null text.
float MeasureTextRun(TextRenderer* renderer, const char* text, float scale, int32_t, int32_t, float xScale);

// Measures formatted text. line >= 1: that line only (counted from 1); line <= 0: the widest
// line. Returns the width; the outputs may be null.
float DrawPlainText(TextRenderer* renderer, const char* text, float size, float xScale, float* outWidth,
                    int32_t* outLines, float* outLineHeight, uint8_t* outRuby, uint8_t reserveRuby, int32_t line);
