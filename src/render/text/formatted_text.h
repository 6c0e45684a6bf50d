// Formatted text: UTF-8 with inline '#' codes for colour, size, italic, glow, ruby, icons,
// item names, numbers and button prompts, laid out in lines aligned left, centred or right.
#pragma once
#include <cstdint>

struct TextRenderer;
struct ClipFadeRect;

// hAlign: 0 left of x, 1 centred on x, 2 right-aligned to x. lineMode 0..5 lays out the ruby
// space. maxBytes limits the bytes read (negative: no limit). 1 when the text was read up to
// the limit; 0 for a null text or a negative limit.
int32_t DrawFormattedText(TextRenderer* renderer, float x, float y, const char* text, float size, float alpha,
                          float xScale, int32_t maxBytes, int32_t lineMode, uint32_t colour, int32_t noShadow,
                          int32_t hAlign, const ClipFadeRect* clip);
