// The blur overlay: a full-screen after-image. Every 3D frame the image kept from the frame
// before is drawn over the new one with a strength, a tint and a shape chosen by its type, then
// the new frame is copied into the kept image. The motion and event scripts' Blur sets its type,
// strength and duration; the scene update eases it; the 3D passes draw it.
#pragma once
#include <cstdint>

struct GameContext;
struct RenderContext;

// Types: 0 plain after-image; 1 nothing drawn (the frame is still kept); 2 zoomed 10 % towards
// the centre; 3, 4, 5 zoomed and weighted towards the edges (the current blend state, blend 1,
// blend 14); 6 and 7 a timed transition with two fades and a wave, 6 from 0 to 1, 7 back.
struct BlurOverlay {
  float strength;           // 0..1: the kept image's alpha
  float targetStrength;
  float tint[3];
  float targetTint[3];
  float framesLeft;         // 0: not timed; -1: a type-6 run that has ended
  int32_t framesTotal;
  int32_t type;
  uint8_t* buffer;          // the kept image while the overlay runs, null while idle
  int32_t texture;          // "blurbuf"; -1 none
  uint8_t* memory;          // the kept image's pixels
  int32_t width, height;    // of the texture and the memory
};

// Makes the kept image's memory and its screen-size texture; the texture slot, -1 without one.
int32_t CreateBlurBuffer(BlurOverlay* overlay, RenderContext* kernel);
void ReleaseBlurBuffer(BlurOverlay* overlay, RenderContext* kernel);
// A script's Blur: the type, the strength to ease to and the frames it lasts (0 runs for one frame, a
// negative count until changed); the tint goes to white, at once when no blur is running.
void StartBlurOverlay(BlurOverlay* overlay, int32_t type, float strength, int32_t frames);
// Eases the strength and the tint and counts the duration down by the scene's frame step (1
// without a scene); the frames left.
float UpdateBlurOverlay(GameContext* context);
// Draws the kept image over the frame and keeps the new frame; nothing while idle.
void DrawBlurOverlay(GameContext* context);
