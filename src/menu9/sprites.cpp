#include "menu9/sprites.h"

#include <cstring>

#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "party/member_face.h"
#include "render/texture/tex_mgr.h"

namespace {

CTexMgr* Textures() {
  const GameContext* context = GetMenu9Area().game;
  return context && context->textures ? context->textures : CurrentTexMgr();
}

void CopyName(char (&out)[kMenu9PictureName], const char* name) {
  SafeCopyString(out, name ? name : "", kMenu9PictureName);
}

}  // namespace

int32_t Menu9LoadTexture(const char* name) {
  CTexMgr* textures = Textures();
  if (!textures || !name || !name[0]) return -1;
  const PathState* paths = GetPathState();
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", paths ? paths->dataFolder : ".", name);
  return textures->LoadTexFile(path, 0, 0);
}

void Menu9ReleaseTextureSlot(int32_t slot, bool safe) {
  if (slot < 0) return;
  GameContext* context = GetMenu9Area().game;
  if (safe && context) {
    ReleaseHeldTexture(context, &slot);
  } else if (CTexMgr* textures = Textures()) {
    ReleaseTex(textures, slot, 0);
  }
}

void Menu9TexSlotRelease(Menu9TexHolder* holder) {
  if (!holder) return;
  if (holder->slot >= 0) Menu9ReleaseTextureSlot(holder->slot, true);
  holder->slot = -1;
  holder->loaded = 0;
}

bool Menu9SwapPicture(char (&held)[kMenu9PictureName], int32_t* slot, const char* name) {
  char wanted[kMenu9PictureName];
  CopyName(wanted, name);
  if (std::strcmp(wanted, held) == 0) return false;
  if (*slot >= 0) {
    Menu9ReleaseTextureSlot(*slot, true);
    held[0] = '\0';
    *slot = -1;
  }
  int32_t loaded = -1;
  if (wanted[0]) {
    loaded = Menu9LoadTexture(wanted);
    if (loaded >= 0) CopyName(held, wanted);
  }
  *slot = loaded < 0 ? -1 : loaded;
  return true;
}

bool Menu9SwapMemberPicture(char (&held)[kMenu9PictureName], int32_t* slot, int32_t member) {
  return Menu9SwapPicture(held, slot, GetMemberFaceName(member, 5));
}

int32_t Menu9SpriteLoadUiWinSheet(Menu9PlainSprite* sprite) {
  Menu9SpriteReleaseTexture(sprite);
  sprite->texture = Menu9LoadTexture(kMenu9UiWinSheet);
  if (sprite->texture >= 0) {
    sprite->ownsTexture = 1;
  } else {
    sprite->texture = -1;
  }
  return sprite->texture;
}

void Menu9SpriteReleaseTexture(Menu9PlainSprite* sprite) {
  if (sprite->ownsTexture && sprite->texture >= 0) Menu9ReleaseTextureSlot(sprite->texture, true);
  sprite->texture = -1;
  sprite->ownsTexture = 0;
}

bool Menu9SpriteSetupBar(Menu9PlainSprite* sprite, int32_t kind, Menu9BarLayout* node) {
  if (kind != 0 && kind != 1) return false;
  Menu9SpriteLoadUiWinSheet(sprite);
  sprite->fillNode = 1;
  sprite->sheet[0] = kMenu9UiWinWidth;
  sprite->sheet[1] = kMenu9UiWinHeight;
  // The bottom band is the top band's rows upside down.
  const float rows[2] = {kind == 0 ? 640.0f : 768.0f, kind == 0 ? 768.0f : 640.0f};
  const float source[4] = {177.0f, rows[0], 303.0f, rows[1]};
  std::memcpy(sprite->source, source, sizeof source);
  Menu9BarLayout layout;
  layout.width = 1920.0f;
  layout.height = 128.0f;
  layout.anchorX = 2;
  layout.anchorY = kind == 0 ? 11 : 13;
  layout.x = 0.0f;
  layout.y = kind == 0 ? -54.0f : 54.0f;
  layout.slideKind = kind == 0 ? 3 : 4;
  layout.zoomKind = 0;
  layout.fadeMode = 1;
  if (node) *node = layout;
  return true;
}

void Menu9SpriteDraw(const Menu9PlainSprite& sprite, const Menu9NodeFrame& node, float passAlpha) {
  const float alpha = node.colour[3] * passAlpha;
  if (sprite.texture < 0 || !(alpha > 0.0f)) return;
  const float colour[4] = {node.colour[0], node.colour[1], node.colour[2], alpha};
  float left = node.x, top = node.y, right = node.x + node.width, bottom = node.y + node.height;
  if (!sprite.fillNode) {
    left = node.x + sprite.quad[0];
    top = node.y + sprite.quad[1];
    right = node.x + sprite.quad[2];
    bottom = node.y + sprite.quad[3];
  }
  const float w = sprite.sheet[0], h = sprite.sheet[1];
  Menu9Vertex v[6];
  Menu9BuildQuad(v, left, top, right, bottom, 0.0f, 0.0f, w != 0.0f ? sprite.source[0] / w : 0.0f,
                 h != 0.0f ? sprite.source[1] / h : 0.0f, w != 0.0f ? sprite.source[2] / w : 0.0f,
                 h != 0.0f ? sprite.source[3] / h : 0.0f, colour);
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  // A plain coloured rectangle over a letterboxed screen covers the whole output, bars and all.
  const bool plain = !sprite.fillNode && canvas.defaultTexture && sprite.texture == canvas.defaultTexture() &&
                     canvas.letterboxed && canvas.letterboxed();
  if (plain && canvas.outputViewport) canvas.outputViewport();
  Menu9DrawQuad(sprite.texture, v, 6, sizeof v, nullptr, nullptr);
  if (plain && canvas.layoutViewport) canvas.layoutViewport();
}

bool Menu9BackgroundWantsEffectLayer(const Menu9PlainSprite& sprite, bool hasLayer) {
  return sprite.texture >= 0 && !hasLayer;
}

void Menu9BackgroundDraw(const Menu9PlainSprite& sprite, const Menu9NodeFrame& node, float passAlpha) {
  if (sprite.texture < 0) return;
  Menu9SpriteDraw(sprite, node, passAlpha);
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (canvas.drawEffectLayer) canvas.drawEffectLayer(kMenu9BackgroundGroup, kMenu9BackgroundSubLayer);
}

void Menu9EffectLayerDraw(int32_t group, int32_t subLayer, float finalAlpha, float passAlpha) {
  if (!(finalAlpha * passAlpha > 0.0f)) return;
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (canvas.drawEffectLayer) canvas.drawEffectLayer(group, subLayer);
}

namespace {

int32_t EffectGroup(const Menu9EffectOwner& owner) {
  if (owner.hasEffects && *owner.hasEffects && owner.effectGroup) return *owner.effectGroup;
  const int32_t group = owner.underLayer2 && owner.underLayer2(owner.node) ? 1 : 0;
  if (owner.effectGroup) *owner.effectGroup = group;
  return group;
}

Matrix44 Diagonal(float x, float y, float z) {
  Matrix44 m = IdentityMatrix;
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  return m;
}

EffectHandle Play(const Menu9EffectOwner& owner, uint32_t effectId, const Vec4& position, const Matrix44* transform,
                  bool follow, void* effectOwner) {
  const int32_t group = EffectGroup(owner);
  const Menu9DrawState& draw = GetMenu9Area().draw;
  if (!draw.canvas.playEffect) return 0;
  const Menu9System* system = Menu9Current();
  const EffectDataHandle data = system ? system->menuEffect : 0;
  const EffectHandle handle = draw.canvas.playEffect(group, data, effectId, position, transform, follow, effectOwner);
  if (handle) {
    if (owner.hasEffects) *owner.hasEffects = 1;
    if (follow && owner.effectFollow) *owner.effectFollow = 1;
  }
  return handle;
}

}  // namespace

EffectHandle Menu9PlayEffect(const Menu9EffectOwner& owner, uint32_t effectId, float x, float y, float scale) {
  // Virtual-screen pixels to centre-origin coordinates with y up.
  const Vec4 position{x - 960.0f, 540.0f - y, 0.0f, 1.0f};
  const Matrix44 transform = Diagonal(scale, scale, scale);
  return Play(owner, effectId, position, scale != 1.0f ? &transform : nullptr, false, owner.node);
}

EffectHandle Menu9PlayEffectEx(const Menu9EffectOwner& owner, uint32_t effectId, const float* position,
                               const float* scale, bool follow, void* effectOwner) {
  Vec4 at{0.0f, 0.0f, 0.0f, 0.0f};
  if (position) std::memcpy(&at, position, sizeof at);
  const Matrix44 transform = scale ? Diagonal(scale[0], scale[1], scale[2]) : IdentityMatrix;
  return Play(owner, effectId, at, scale ? &transform : nullptr, follow, effectOwner ? effectOwner : owner.node);
}
