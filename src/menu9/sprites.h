// The simplest drawables of the menus and the rules every texture- or effect-owning widget
// follows: a textured rectangle cut from a sheet (with ready-made bands for the screen's top and
// bottom edges), a full-screen background that carries an effect layer in front of it, one layer
// of the particle-effect system drawn into the menu, menu effects played for a node, the one
// texture-slot release and the member-picture swap.
//
// The node classes hold these records and hand the drawing their absolute rectangle and final
// colour; what a node must do in turn (its size, anchors, slide) comes back as a record.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"

constexpr int32_t kMenu9PictureName = 260;

// ---- Textures -------------------------------------------------------------------------------

// A sheet below the data folder ("%s/%s"): its slot, or a negative value when it cannot load.
int32_t Menu9LoadTexture(const char* name);
// Releases a slot: with safe, by the texture-slot release rule (a protected slot with at most one
// reference is reported as "tex_ProtectErr33!! %d\n" and still released, at once when the root
// record's immediate-release switch is set, else once the GPU is done with it); otherwise at once.
void Menu9ReleaseTextureSlot(int32_t slot, bool safe);
// A small holder of a loaded texture.
struct Menu9TexHolder {
  int32_t slot = -1;
  uint8_t loaded = 0;
};
// Releases the holder's slot by the rule (nothing for a negative one); the loaded flag clears.
void Menu9TexSlotRelease(Menu9TexHolder* holder);
// Keeps a picture in step with a name: false when the name is the one held; otherwise the old
// slot is released, the new name (when not empty) loaded, and true. name may be null (none).
bool Menu9SwapPicture(char (&held)[kMenu9PictureName], int32_t* slot, const char* name);
// The same with the member's face picture (kind 5) of its current costume.
bool Menu9SwapMemberPicture(char (&held)[kMenu9PictureName], int32_t* slot, int32_t member);

// ---- Sprites --------------------------------------------------------------------------------

// The sprite's own fields: its sheet's slot, whether it loaded it, whether it fills the node's
// rectangle (else its quad rectangle, relative to the node's position), the source rectangle in
// texels and the sheet's size.
struct Menu9PlainSprite {
  int32_t texture = -1;
  uint8_t ownsTexture = 0;
  uint8_t fillNode = 1;
  float quad[4] = {0.0f, 0.0f, 64.0f, 64.0f};
  float source[4] = {0.0f, 0.0f, 64.0f, 64.0f};
  float sheet[2] = {2048.0f, 2048.0f};
};
// What a draw reads of its node: the absolute position, the final size and colour.
struct Menu9NodeFrame {
  float x = 0.0f, y = 0.0f;
  float width = 0.0f, height = 0.0f;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
// The node settings of a screen-edge band, applied at once.
struct Menu9BarLayout {
  float width = 0.0f, height = 0.0f;
  int32_t anchorX = 0, anchorY = 0;
  float x = 0.0f, y = 0.0f;
  int32_t slideKind = 0, zoomKind = 0, fadeMode = 0;
};

// Loads the system sheet in place of the current texture; the slot (negative on failure).
int32_t Menu9SpriteLoadUiWinSheet(Menu9PlainSprite* sprite);
// Releases an owned texture by the rule; the texture is -1 and not owned afterwards.
void Menu9SpriteReleaseTexture(Menu9PlainSprite* sprite);
// Kind 0 the top band, 1 the bottom band (the same rows upside down), stretched over 1920 x 128;
// false and nothing changed for other kinds.
bool Menu9SpriteSetupBar(Menu9PlainSprite* sprite, int32_t kind, Menu9BarLayout* node);
// The textured quad in the node's colour times the pass alpha; nothing without a texture or
// alpha. A plain coloured sprite drawn off the fill over a letterboxed screen is drawn with the
// output viewport.
void Menu9SpriteDraw(const Menu9PlainSprite& sprite, const Menu9NodeFrame& node, float passAlpha);

// ---- Effects --------------------------------------------------------------------------------

// The background's effect layer: the child it makes on its first open with a texture, and the
// group and sub-layer its own draw puts in front of the picture.
struct Menu9EffectLayerSpec {
  float width = 1920.0f, height = 1080.0f;
  int32_t group = 1, subLayer = 6;
  int32_t drawPriority = 2000;  // after ordinary nodes
};
constexpr int32_t kMenu9BackgroundGroup = 1;
constexpr int32_t kMenu9BackgroundSubLayer = 5;
// Whether a background's open makes its effect layer now.
bool Menu9BackgroundWantsEffectLayer(const Menu9PlainSprite& sprite, bool hasLayer);
// The background: the sprite, then sub-layer 5 of group 1.
void Menu9BackgroundDraw(const Menu9PlainSprite& sprite, const Menu9NodeFrame& node, float passAlpha);
// One effect layer when its alpha and the pass alpha leave it visible.
void Menu9EffectLayerDraw(int32_t group, int32_t subLayer, float finalAlpha, float passAlpha);

// The node an effect is played for: the owner the bridge binds, the node's marks, and whether it
// lies under the full-screen menus' layer (layer 2), which is asked on its first effect only.
struct Menu9EffectOwner {
  void* node = nullptr;
  uint8_t* hasEffects = nullptr;
  uint8_t* effectFollow = nullptr;
  int32_t* effectGroup = nullptr;
  bool (*underLayer2)(void* node) = nullptr;
};
// Starts an effect of the menu effect file at a virtual-screen point; 0 when it did not start.
EffectHandle Menu9PlayEffect(const Menu9EffectOwner& owner, uint32_t effectId, float x, float y, float scale);
// The same at a position record of the caller's (zero when null), with a per-axis scale (none
// when null), a follow flag and an owner of the caller's in place of the node (null: the node).
EffectHandle Menu9PlayEffectEx(const Menu9EffectOwner& owner, uint32_t effectId, const float* position,
                               const float* scale, bool follow, void* effectOwner);
