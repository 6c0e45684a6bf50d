// Still pictures on the 2D layer that event scripts show: 32 portraits (character pictures and
// screenshots) held by the game context, and 20 comic panels with four free corners held by the
// scene, in which portraits can be placed. The records, their timed animations and shakes, and
// the per-frame steps that advance them; the drawing reads the records.
#pragma once
#include <cstdint>

struct GameContext;
struct RenderContext;

constexpr int32_t kPortraitCount = 32;
constexpr int32_t kPortraitAnimeSlots = 64;
constexpr int32_t kPortraitNoPanel = 999;
constexpr int32_t kKomaCount = 20;       // numbered 1 to 20 by the scripts
constexpr int32_t kKomaMoveSlots = 8;

// Both axes of a shake: the offset bounces between plus and minus the amplitude by the step,
// in tenths of a pixel, while the count runs, then settles back to 0.
struct ShakeState {
  int8_t offset[2];
  uint8_t amplitude[2];
  uint8_t step[2];
  uint8_t falling[2];    // 1: the offset is moving toward minus the amplitude
  int32_t count;         // frames left
};

struct Portrait {
  uint8_t* screenshot = nullptr;   // the pixel block a screenshot portrait captures into
  int32_t texture = -1;
  int32_t previousTexture = -1;    // the picture a change cross-fades from
  int32_t shown = 0;
  int32_t panel = kPortraitNoPanel;
  float blur = 0.0f;               // above 0: drawn from a blurred copy
  float x = 0.0f, y = 0.0f;        // top-left corner on the 1920x1080 layout
  float scaleX = 1.0f, scaleY = 1.0f;
  float source[4] = {};            // left, top, right, bottom in texels
  ShakeState shake{};
  int32_t fadeCount = 0;
  int32_t fadeLength = 0;
  uint32_t colour = 0;             // ARGB
  uint32_t colour2 = 0;            // ARGB
  uint8_t screenshotPending = 0;   // capture the screen at the next draw
  uint8_t hasBlur = 0;             // the blurred copy of the texture exists
  uint8_t blurDirty = 0;           // its blurred levels are to be rendered again
};

// Kinds 1 to 11: what an animation slot drives (0 = free).
enum PortraitAnimeKind : int32_t {
  kPortraitAnimeFree = 0,
  kPortraitAnimePosition = 1,
  kPortraitAnimeScale = 2,
  kPortraitAnimeColour = 3,
  kPortraitAnimeColour2 = 4,
  kPortraitAnimeSource = 5,
  kPortraitAnimePositionPow = 6,
  kPortraitAnimePositionSine = 7,
  kPortraitAnimeSlideIn = 8,
  kPortraitAnimeSlideOut = 9,
  kPortraitAnimeAlpha = 10,
  kPortraitAnimeBlur = 11,
};

struct PortraitAnime {
  int32_t kind;
  int32_t portrait;
  float timer;
  int32_t frames;
  float target[4];
  float start[4];
};

struct PortraitSet {
  Portrait portraits[kPortraitCount];
  PortraitAnime animes[kPortraitAnimeSlots] = {};
};

struct KomaPanel {
  float corners[8];        // x0, y0, x1, y1, x2, y2, x3, y3 on the screen layout
  uint32_t colour;         // ARGB
  uint32_t colour2;
  int32_t style;
  ShakeState shake;
  float openValues[2];
  uint8_t closing;
  uint8_t openStyle[2];
  int32_t length;          // above 0 while the panel exists
  int32_t timer;
};

struct KomaMoveSlot {
  int32_t mode;            // 0 = free
  int32_t panel;           // 1 to 20
  float easing;
  float timer;
  int32_t frames;
  float target[8];
  float start[8];
};

// Held in the scene, which is made zero-filled: all-zero is "no panel, no move".
struct KomaSet {
  KomaPanel panels[kKomaCount];
  KomaMoveSlot moves[kKomaMoveSlots];
};

// The blurred copies of the portraits' pictures are drawn by the UI, which makes and drops them.
struct PortraitHooks {
  // Makes portrait n's blurred copy from its texture (dropping one it has); nothing for a
  // portrait without a texture.
  void (*makeBlur)(PortraitSet* set, int32_t n);
  // Drops portrait n's blurred copy.
  void (*releaseBlur)(PortraitSet* set, int32_t n);
};
PortraitHooks& GetPortraitHooks();

// The eased progress of a timed value: kinds 6 and 10 raise p by the exponent, kind 7 follows a
// sine-shaped curve; every other kind is linear. p is clamped to 0..1.
float PortraitEase(int32_t kind, float exponent, float p);

// Sets a property at once (frames 0 or less) or starts a timed animation in the first free slot
// (none free: dropped). False for a portrait outside 0..31, which is logged.
bool PortraitSetAnime(PortraitSet* set, int32_t n, int32_t kind, const float values[4], int32_t frames);
// Shakes portrait n, or with n = -1 every shown portrait the selector matches (-3 all, -2 those
// in any panel, else those in that panel). Amplitudes in pixels; random flags vary each match.
void PortraitVibrate(PortraitSet* set, int32_t n, int32_t selector, int32_t amplitudeX, int32_t amplitudeY,
                     int32_t speedX, int32_t speedY, int32_t randomAmplitude, int32_t randomSpeed, int32_t frames);
// The blurred copy a portrait with a blur amount above 0 draws from, made once (PortraitHooks).
void PortraitEnsureBlur(PortraitSet* set, int32_t n);
// Hides portrait n (every shown one for n below 0) and frees its animations; the texture stays.
void PortraitClose(PortraitSet* set, int32_t n);
// Loads a picture (path relative to the data root) as portrait n's texture.
void PortraitLoad(GameContext* context, PortraitSet* set, int32_t n, const char* path);
// Replaces portrait n's picture, keeping the old one for a cross-fade of the given frames.
void PortraitChange(GameContext* context, PortraitSet* set, int32_t n, const char* path, int32_t frames);
// Makes portrait n show the screen: the shared "PRSS" texture, captured at the next draw.
void PortraitLoadTex(GameContext* context, PortraitSet* set, int32_t n);
// Releases portrait n's textures and screenshot block (all 32 for n below 0).
void PortraitRelease(GameContext* context, PortraitSet* set, int32_t n);
// Per frame: the animation slots, the shakes and the cross-fades.
void PortraitUpdate(GameContext* context, PortraitSet* set, float step);
// At the draw: the portraits waiting for a screenshot capture the screen into their block and
// upload it to their texture.
void PortraitCaptureScreens(RenderContext* kernel, PortraitSet* set);

// Moves panel 1..20's corners: at once for modes 1, 6 and 7 with frames 0 or less (other modes
// then do nothing), else over the frames in the first free move slot (none free: dropped).
void KomaMove(KomaSet* set, int32_t panel, int32_t mode, const float corners[8], float easing, int32_t frames);
// As PortraitVibrate for panels; panel -3 shakes every existing panel.
void KomaVibrate(KomaSet* set, int32_t panel, int32_t amplitudeX, int32_t amplitudeY, int32_t speedX, int32_t speedY,
                 int32_t randomAmplitude, int32_t randomSpeed, int32_t frames);
// Per frame: the move slots, the opening and closing timers and the shakes.
void KomaUpdate(KomaSet* set, float step);
