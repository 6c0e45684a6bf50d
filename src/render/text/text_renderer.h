// The text-drawing record handed to every text function, the text palette, and the map from
// prompt numbers of the formatted-text language to actions with the glyph-sheet rectangles of
// keys and pad buttons. The root record holds the one instance and fills it at start-up.
#pragma once
#include <cstdint>

class CTexMgr;
struct FontRenderer;

// Draws one icon; ids below 10000 are system icons, from 10000 on the scene's icon set.
using DrawIconFn = void (*)(int32_t icon, float x, float y, float alpha, float size, uint32_t colour, int32_t flags);
// Finds item 0..1115: its icon id and name. The caller presets the icon to -1 and the name to "".
using ItemLookupFn = bool (*)(int32_t item, int32_t* icon, const char** name);
// kind 0: how many of item `number` the party owns; kind 1: the value of game flag `number`.
using NumberQueryFn = int32_t (*)(int32_t number, int32_t kind);

struct TextRenderer {
  CTexMgr* owner = nullptr;            // the texture manager every sprite and primitive goes to
  int16_t bitmapFontTexture = -1;      // -1: the bitmap font is inactive
  int16_t smallFontTexture = -1;
  int16_t padGlyphSheet = -1;
  int16_t keyGlyphSheet = -1;
  DrawIconFn DrawIconHook = nullptr;
  ItemLookupFn ItemLookupHook = nullptr;
  NumberQueryFn NumberQueryHook = nullptr;
  FontRenderer* font = nullptr;
  uint8_t forcePadGlyphs = 0;          // pad glyphs even while the keyboard is in use
};

constexpr int32_t kTextPaletteSize = 13;
constexpr int32_t kTextGlowStyle = 9;  // palette index (and effect 2) that selects the glow
extern const uint32_t TextPalette[kTextPaletteSize];

struct PromptActionEntry {
  int32_t prompt;
  int32_t action;  // -1: no action
};
constexpr int32_t kPromptCount = 79;
// Sorted by prompt number.
extern const PromptActionEntry PromptActionTable[kPromptCount];

// The action of prompt k; -1 when k is absent or has no action.
int32_t PromptAction(int32_t prompt);
// Texture rectangle (0..1) of a key's cell on the 1024 x 512 key sheet; true.
bool KeyGlyphUV(const TextRenderer* renderer, int32_t key, float* left, float* top, float* right, float* bottom);
// Texture rectangle (0..1) of cell `index` (row in family + 4 x column) of the current pad family
// on the 512 x 1024 pad sheet; four zeros and false for an index above 31.
bool PadGlyphUV(const TextRenderer* renderer, int32_t index, float* left, float* top, float* right, float* bottom);
