// Button glyphs: which prompt family the player sees (pad families or keyboard and mouse),
// where a pad slot or key code sits on the glyph sheets, and the glyphs laid over the
// pre-drawn help and tips pictures so that a picture painted once shows the current bindings.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// ControllerGlyphType: 0 Xbox-style, 1 DualShock-style, 2 Nintendo-style, 3 Stadia-style,
// 4 keyboard and mouse.
int32_t GetControllerGlyphType();
// First sheet row of the current pad family (the last pad family while the keyboard is used).
int32_t GetPadGlyphSet();

struct GlyphCell {
  int32_t row;
  int32_t column;
};
// Row within the family and column of a pad slot.
GlyphCell GetPadGlyphCell(int32_t slot);
// Row and column of a key code on the keyboard sheet.
GlyphCell GetKeyGlyphCell(int32_t code);

// ---- Help pictures ---------------------------------------------------------------------------

// One glyph over a help picture: the binding it shows and where, in the picture's own pixels
// (top-left corner and edge length).
struct GlyphPlacement {
  int32_t padSlot;
  int32_t keyCode;
  float x;
  float y;
  float size;
};

struct HelpGlyphOverlay {
  // Picture base name -> its glyphs in drawing order.
  std::map<std::string, std::vector<GlyphPlacement>> placements;
  // Picture id (the texture slot the picture was loaded into) -> its base name. Kept by the
  // screens that load and release the pictures; a rebuild leaves it alone.
  std::map<int32_t, std::string> picturesInUse;
  int32_t keyboard = 0;  // 1: the placements were built for keyboard glyphs
};

// Where the caller draws the picture: its source rectangle and the screen rectangle.
struct HelpGlyphPictureRect {
  float sourceLeft, sourceTop, sourceRight, sourceBottom;
  float screenLeft, screenTop, screenRight, screenBottom;
};

// The overlay, built on first use. Built again when `rebuild` is set or when the keyboard flag
// no longer matches the glyph family.
HelpGlyphOverlay& GetHelpGlyphOverlay(int32_t rebuild);
// A binding changed: an overlay already in use is built again; one never used stays unbuilt.
void RebuildUsedHelpGlyphOverlay();
// Fills the placements from the built-in table and the current action bindings.
void BuildHelpGlyphOverlay(HelpGlyphOverlay& overlay);
// Every glyph of the picture registered under the id; nothing for an unknown id or name.
void DrawHelpGlyphs(const HelpGlyphOverlay& overlay, int32_t pictureId, const HelpGlyphPictureRect& rect,
                    float alpha);
void DrawHelpGlyph(const GlyphPlacement& placement, const HelpGlyphPictureRect& rect, float alpha);

// The keyboard variants ("_mkb") of the help pictures that have one.
class UiTextureCache {
 public:
  // Keeps the path of an id when it names one of the pictures with a keyboard variant; any
  // other path means the slot was reused, and the id's earlier path and textures are dropped.
  void Register(int32_t id, const char* path);
  // Texture id of the id's picture for the current glyph family (loaded on first use), or -1
  // for an id without a path; a failed load (0 or less) is returned and tried again next time.
  int32_t Load(int32_t id);

  std::map<int32_t, std::string> paths;
  std::map<std::pair<int32_t, int32_t>, int32_t> textures;  // (id, glyph type) -> texture id
};
UiTextureCache& GetUiTextureCache();

// What this layer calls in later ones, installed by them at start-up; a null hook draws or
// loads nothing (a load reads as -1).
struct ButtonGlyphHooks {
  using GlyphDrawFn = void (*)(int32_t codeOrSlot, float x, float y, float alpha, float scale, int32_t colour,
                               int32_t mode);
  GlyphDrawFn drawKeyGlyph;
  GlyphDrawFn drawPadGlyph;
  // Loads a texture file through the texture manager: the texture id, 0 or less on failure.
  int32_t (*loadTexture)(const char* path);
};
const ButtonGlyphHooks& GetButtonGlyphHooks();
void SetGlyphDrawers(ButtonGlyphHooks::GlyphDrawFn drawKeyGlyph, ButtonGlyphHooks::GlyphDrawFn drawPadGlyph);
void SetGlyphTextureLoader(int32_t (*loadTexture)(const char* path));

// Tests: empties the overlay and the texture cache and forgets the last pad family.
void ResetButtonGlyphs();
