#include "game/screen_fade.h"

#include "game/game_area.h"
#include "libmisc/libcpu/mallocr.h"
#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

// Up kinds count the level up to frames (covering); the rest count it down to 0.
bool UpKind(int32_t kind) { return kind == 2 || kind == 3 || kind == 7 || kind == 8 || kind > 10; }
bool DownKind(int32_t kind) {
  return kind == 0 || kind == 1 || kind == 4 || kind == 5 || kind == 6 || kind == 9 || kind == 10;
}
// Kinds 6 and 10 stay at level 0 as a half-dark hold.
bool HoldKind(int32_t kind) { return kind == 6 || kind == 10; }
bool ColouredKind(int32_t kind) { return kind == 1 || kind == 3 || kind == 9 || kind == 10 || kind > 10; }

uint8_t QuadAlpha(const ScreenFade& f) {
  float coverage = 1.0f;
  if (f.frames >= 2) {
    coverage = f.level / static_cast<float>(f.frames - 1);
    if (coverage > 1.0f) coverage = 1.0f;
    if (!(coverage > 0.0f)) coverage = 0.0f;
  }
  const auto a = static_cast<uint8_t>(static_cast<int32_t>(255.0f * coverage));
  const auto half = static_cast<uint8_t>(a >> 1);
  switch (f.kind) {
    case 5:
    case 7:
    case 9:
      return half;
    case 6:
    case 8:
    case 10:
      return static_cast<uint8_t>(half + 127);
    default:
      return a;
  }
}

}  // namespace

void BindScreenFade(ScreenFade* fade) { GetGameArea().boundFade = fade; }
ScreenFade* BoundScreenFade() { return GetGameArea().boundFade; }

void InitScreenFade(ScreenFade* fade, RenderContext* kernel, int32_t texture) {
  if (!fade) return;
  *fade = ScreenFade{};
  fade->texture = texture;
  fade->colour[0] = fade->colour[1] = fade->colour[2] = 255;
  fade->kernel = kernel;
}

void SetScreenFadeHold(bool (*held)()) { GetGameArea().fadeHeld = held; }

void ScreenFadeOut(int32_t a, int32_t n) {
  ScreenFade* f = GetGameArea().boundFade;
  if (!f) return;
  // A fade started mid-way continues from the coverage the running one has reached.
  float start = 0.0f;
  if (f->frames > 0 && f->kind != 4) {
    const float m = static_cast<float>(UpKind(f->kind) ? n : n + 1);
    start = m * f->level / static_cast<float>(f->frames);
  }
  f->level = start;
  f->kind = a + 2;
  f->frames = n + 1;
  if (n == 0) {
    f->frames = 2;
    f->level = 2.0f;
  }
}

void ScreenFadeIn(int32_t a, int32_t n) {
  ScreenFade* f = GetGameArea().boundFade;
  if (!f) return;
  float start;
  if (f->level == static_cast<float>(f->frames)) {
    start = static_cast<float>(n);
  } else {
    float q;
    if (f->frames <= 0) {
      q = DownKind(f->kind) ? 1.0f : 0.0f;
    } else {
      q = 1.0f - f->level / static_cast<float>(f->frames);
    }
    start = static_cast<float>(DownKind(f->kind) ? n + 1 : n) * q;
  }
  f->level = start;
  f->kind = a;
  f->frames = n + 1;
  if (n == 0) {
    f->level = 0.0f;
    f->frames = 0;
  }
}

void ScreenCrossFade(int32_t n) {
  ScreenFade* f = GetGameArea().boundFade;
  if (!f) return;
  f->kind = 4;
  f->frames = n + 1;
  f->level = static_cast<float>(n);
  if (f->kernel) StartCrossFade(f->kernel, n);
}

void ScreenFadeUpdate(float step) {
  ScreenFade* f = GetGameArea().boundFade;
  if (!f) return;
  bool (*held)() = GetGameArea().fadeHeld;
  if (held && held()) return;
  if (DownKind(f->kind)) {
    f->level -= step;
    if (f->level <= 0.0f) {
      f->level = 0.0f;
      if (!HoldKind(f->kind)) f->frames = 0;
    }
  } else if (UpKind(f->kind)) {
    const float frames = static_cast<float>(f->frames);
    if (f->level + step >= frames) {
      // The covered state shows one update after the level first reaches the end.
      f->level = f->level >= frames - 0.0011f ? frames : frames - 0.001f;
    } else {
      f->level += step;
    }
  }
}

void ScreenFadeDraw() {
  ScreenFade* f = GetGameArea().boundFade;
  if (!f || !f->kernel || !f->kernel->textureManager) return;
  if (f->kind == 4) return;  // the renderer draws its cross-fade picture itself
  if (f->level <= 0.0f && !HoldKind(f->kind)) return;
  RenderContext* kernel = f->kernel;
  auto* v = static_cast<TexturedVertex2D*>(
      mallocr(&kernel->frame.frameData[kernel->draw.recordingRow], 4 * sizeof(TexturedVertex2D), 16));
  if (!v) return;
  uint8_t r = 0, g = 0, b = 0;
  if (ColouredKind(f->kind)) {
    r = f->colour[0];
    g = f->colour[1];
    b = f->colour[2];
  }
  const uint8_t a = QuadAlpha(*f);
  const float corners[4][2] = {{0.0f, 1080.0f}, {0.0f, 0.0f}, {1920.0f, 1080.0f}, {1920.0f, 0.0f}};
  for (int32_t i = 0; i < 4; ++i) v[i] = TexturedVertex2D{0.0f, 0.0f, r, g, b, a, corners[i][0], corners[i][1], 0xFFFF};
  for (const int32_t state : {kStateBlend, kStateDepthTest, kStateDepthWrite, kStateDepthBuffer})
    SetState(kernel, state, 0, 0);
  DrawColorPrims(kernel->textureManager, f->texture, v, 2, kPrimTriangleStrip, 0xFFFFFFFFu, 0);
}

int32_t ScreenFadeState() {
  const ScreenFade* f = GetGameArea().boundFade;
  if (!f) return 0;
  if (f->level == static_cast<float>(f->frames)) return 0;
  if (f->level == 0.0f && HoldKind(f->kind)) return 0;
  if (f->kind >= 0 && f->kind <= 3) return f->kind + 1;
  return 5;
}

bool ScreenFadeCovered() {
  const ScreenFade* f = GetGameArea().boundFade;
  return f && (f->kind == 2 || f->kind == 3) && f->level >= static_cast<float>(f->frames);
}
