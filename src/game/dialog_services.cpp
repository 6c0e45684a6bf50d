#include "game/dialog_services.h"

#include <cstring>

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/scene_start.h"
#include "libmisc/errorlog.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "render/draw2d/sprite2d.h"
#include "render/text/formatted_text.h"
#include "render/text/text_draw.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"

int32_t DialogGetFlag(int32_t flag) {
  GameContext* context = SceneContext();
  return context ? GetFlag(context, flag) : 0;
}

void DialogSetFlag(int32_t flag, int32_t value) {
  if (GameContext* context = SceneContext()) SetFlag(context, flag, value);
}

void DialogPlaySe(int32_t se) { PlaySE3D(se, 100); }

int32_t DialogAdvanceInput() {
  constexpr int32_t kSpace = 0x20, kSpaceOwnerAction = 159;
  const PadBindings* pad = GetGamePadBindings();
  if (pad && (IsPadTriggered(*pad, 12, 1) == 1 || IsPadTriggered(*pad, 0, 1) == 1 || IsPadTriggered(*pad, 13, 1) == 1))
    return kAdvanceAny;
  const KeyboardInput* keys = GetKeyboardInput();
  if (keys && keys->held[kSpace] != 0 && keys->heldPrev[kSpace] == 0 &&
      ActionBindingsKey1(kSpaceOwnerAction) != kSpace)
    return kAdvanceAny;
  if (pad && (IsPadTriggered(*pad, 13, 1) != 0 || IsPadTriggered(*pad, 5, 0) != 0)) return kAdvanceTalkOnly;
  return 0;
}

void DialogMeasure(const char* text, float size, float* width, int32_t* lines, float* lineHeight, uint8_t* raised) {
  float w = 0.0f, h = 0.0f;
  int32_t n = 0;
  uint8_t r = 0;
  const DialogServices& s = GetDialogServices();
  if (text) {
    if (s.measure) {
      s.measure(text, size, &w, &n, &h, &r);
    } else if (s.text) {
      DrawPlainText(s.text, text, size, 1.0f, &w, &n, &h, &r, 0, 0);
    }
  }
  if (width) *width = w;
  if (lines) *lines = n;
  if (lineHeight) *lineHeight = h;
  if (raised) *raised = r;
}

void DialogDrawText(float x, float y, const char* text, float size, float alpha, int32_t maxBytes, int32_t align,
                    uint32_t colour) {
  const DialogServices& s = GetDialogServices();
  if (!text) return;
  if (s.drawText) {
    s.drawText(x, y, text, size, alpha, maxBytes, align, colour);
  } else if (s.text) {
    // Code 3 (narration) is centred on x; the others start at x.
    DrawFormattedText(s.text, x, y, text, size, alpha, 1.0f, maxBytes < 0 ? 99999 : maxBytes, 0, colour, 0,
                      align == 3 ? 1 : 0, nullptr);
  }
}

void DialogDrawQuads(int32_t texture, const DialogQuad* quads, int32_t count) {
  const DialogServices& s = GetDialogServices();
  if (count <= 0) return;
  if (s.drawQuads) {
    s.drawQuads(texture, quads, count);
    return;
  }
  if (!s.textures) return;
  if (texture == kDialogNoTexture) {
    for (int32_t i = 0; i < count; ++i) {
      const DialogQuad& q = quads[i];
      DrawPrim2D(s.textures, 0, q.x0, q.y0, q.x1, q.y1, 0.0f, 0.0f, q.colour & 0xFFFFFFu,
                 static_cast<float>(q.colour >> 24) / 255.0f);
    }
    return;
  }
  if (texture == kDialogUiSheet) texture = s.uiSheet;
  if (texture < 0) return;
  // Two corner vertices per rectangle; sources stay in texels (the batch divides by the size).
  TexturedVertex2D vertices[64];
  int32_t n = 0;
  for (int32_t i = 0; i < count && n + 2 <= 64; ++i) {
    const DialogQuad& q = quads[i];
    const uint8_t a = static_cast<uint8_t>(q.colour >> 24), r = static_cast<uint8_t>(q.colour >> 16),
                  g = static_cast<uint8_t>(q.colour >> 8), b = static_cast<uint8_t>(q.colour);
    vertices[n++] = TexturedVertex2D{q.u0, q.v0, r, g, b, a, q.x0, q.y0, 0xFFFF};
    vertices[n++] = TexturedVertex2D{q.u1, q.v1, r, g, b, a, q.x1, q.y1, 0xFFFF};
  }
  DrawColorPrims(s.textures, texture, vertices, n / 2, 2, 0xFFFFFFFFu, 0);  // two corners a rectangle
}

namespace {

// The pictures live in the game's texture manager, which the scene context holds.
CTexMgr* DialogTextureManager() {
  GameContext* context = SceneContext();
  return context ? context->textures : nullptr;
}

}  // namespace

int32_t DialogLoadPicture(const char* path, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  CTexMgr* textures = DialogTextureManager();
  if (!textures || !path) return -1;
  const int32_t slot = textures->LoadTexFile(path, 0, 0);
  if (slot < 0) return -1;
  *width = TexWidth(textures, slot);
  *height = TexHeight(textures, slot);
  return slot;
}

void DialogReleasePicture(int32_t* slot) {
  if (*slot < 0) return;
  if (CTexMgr* textures = DialogTextureManager()) {
    // A protected slot let go of its last reference is an owner's mistake: logged, still released.
    if (TexSlotInUse(textures, *slot) && TexSlotRefCount(textures, *slot) <= 1)
      ErrorLog("tex_ProtectErr33!! %d", *slot);
    ReleaseTex(textures, *slot, 0);
  }
  *slot = -1;
}

int32_t DialogSequenceLength(const char* text) {
  const uint8_t lead = static_cast<uint8_t>(text[0]);
  if (lead == 0) return 0;
  int32_t n = 1;
  if (lead >= 0xF0) n = 4;
  else if (lead >= 0xE0) n = 3;
  else if (lead >= 0xC0) n = 2;
  for (int32_t i = 1; i < n; ++i) {
    if (text[i] == '\0') return i;
  }
  return n;
}

int32_t Utf8CutLength(const char* text, int32_t n, int32_t limit) {
  if (n <= limit) return n;
  int32_t cut = limit;
  // Back off continuation bytes to the start of the sequence that would be split.
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

int32_t CopyUtf8Cut(char* dst, int32_t size, const char* src) {
  if (size <= 0) return 0;
  dst[0] = '\0';
  if (!src) return 0;
  const int32_t n = Utf8CutLength(src, static_cast<int32_t>(strnlen(src, static_cast<size_t>(size))), size - 1);
  std::memmove(dst, src, static_cast<size_t>(n));
  dst[n] = '\0';
  return n;
}

int32_t AppendUtf8Cut(char* dst, int32_t size, const char* src) {
  const int32_t used = static_cast<int32_t>(strnlen(dst, static_cast<size_t>(size)));
  if (used >= size) return 0;
  return CopyUtf8Cut(dst + used, size - used, src);
}

bool NameIsShown(const char* name) {
  if (!name || name[0] == '\0' || name[0] == ' ') return false;
  return std::strcmp(name, "\xE3\x80\x80") != 0;
}
