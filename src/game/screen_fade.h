// The screen fade: a full-screen quad whose opacity follows a timed fade. One record, in the
// game context, which binds it here; with none bound every call does nothing.
#pragma once
#include <cstdint>

struct RenderContext;

struct ScreenFade {
  float level;        // position in the fade, in time units
  int32_t frames;     // length of the fade plus one; 0 = no fade
  int32_t kind;       // 0-10
  int32_t texture;
  uint8_t colour[3];
  RenderContext* kernel;
};

void BindScreenFade(ScreenFade* fade);
ScreenFade* BoundScreenFade();
// The game context's set-up of its record: kind 0, no fade, colour white.
void InitScreenFade(ScreenFade* fade, RenderContext* kernel, int32_t texture);
// While this returns true (the scene's state word has bit 0x40) updates leave the fade where
// it is. Null: never held.
void SetScreenFadeHold(bool (*held)());

// Covering fade of kind a + 2 over n frames; clearing fade of kind a.
void ScreenFadeOut(int32_t a, int32_t n);
void ScreenFadeIn(int32_t a, int32_t n);
// Kind 4 over n frames: the renderer fades a captured picture of the screen out itself.
void ScreenCrossFade(int32_t n);
void ScreenFadeUpdate(float step);
void ScreenFadeDraw();
// 0 no fade, 1 kind 0, 2 kind 1, 3 kind 2, 4 kind 3, 5 any other kind.
int32_t ScreenFadeState();
// A covering fade (kind 2 or 3) that has reached its end.
bool ScreenFadeCovered();
