// The base of the fishing mode's small 2D screens: a box on the 1920 x 1080 layout anchored to
// a screen edge, the safe area or a parent screen, a colour and an additive colour, every one
// of them eased once per logic tick; the easing functions other screens share; and the slot
// rows of the fishing system that hold the live screens.
#pragma once
#include <cstdint>

struct FishingSystem;

// 100000.0 leaves a coordinate or colour channel unchanged; a rate of 100.0 is the default rate.
constexpr float kUiKeep = 100000.0f;
constexpr float kUiDefaultRate = 100.0f;

float EaseSmooth(float x);
float EaseCurve(float x, int32_t curve);

// An easing channel; at rest progress is 1 and current equals to.
struct UiTween {
  int32_t curve;
  float from;
  float to;
  float current;
  float progress;
  float rate;
};
void TweenStep(UiTween* tween, float step);

struct UiPulseTween {
  UiTween tween;
  uint8_t colour[4];  // blue, green, red, unused
  uint32_t output;    // 0x00RRGGBB
};
void TweenPulseStep(UiPulseTween* pulse, float step);

uint32_t LerpColor(uint32_t a, uint32_t b, float t);

// The 24-byte vertex of the coloured-primitive draw.
struct ColorPrimVertex {
  float u, v;
  uint8_t colour[4];
  float x, y;
  uint32_t word;
};
static_assert(sizeof(ColorPrimVertex) == 24);
// Scales u and v of count vertices (coordinates authored against a 512 x 512 sheet).
void ScalePoints2D(ColorPrimVertex* vertices, int32_t count, float su, float sv);

class CFishingGUIBase {
 public:
  CFishingGUIBase();
  virtual ~CFishingGUIBase() = default;
  CFishingGUIBase(const CFishingGUIBase&) = delete;
  CFishingGUIBase& operator=(const CFishingGUIBase&) = delete;

  // The deleting release; a screen that owns a texture frees it first.
  virtual void Release(int32_t flags);
  virtual void Open(float rate);
  virtual void Close(bool deleteWhenHidden, float rate);
  virtual void Update(float step);
  virtual void Draw(float hudAlpha);
  virtual bool IsFinished();
  virtual bool IsHidden();
  virtual bool HasUpdated();
  virtual void SetPosition(float x, int32_t anchorX, float y, int32_t anchorY, int32_t curve, float rate);
  virtual void ReapplyPosition();
  virtual void SetColor(float r, float g, float b, float a, float rate);
  virtual void SetAddColor(float r, float g, float b, float rate);
  virtual void ResetTweens();
  virtual void ResolveAnchor(float* outX, float* outY, float x, int32_t anchorX, float y, int32_t anchorY);

  float BoxWidth() const { return padLeft + contentWidth + padRight; }
  float BoxHeight() const { return padTop + contentHeight + padBottom; }

  UiTween tweenX, tweenY;
  UiTween tweenR, tweenG, tweenB, tweenA;
  UiTween tweenAddR, tweenAddG, tweenAddB;
  char name[48];
  float defaultRate;
  uint8_t deleteWhenHidden;
  uint8_t shown;
  uint8_t updated;
  CFishingGUIBase* parent;
  int32_t side;  // 0: the fishing UI side; 1 left; other right
  float drawX, drawY;
  uint32_t drawColor;
  float drawAlpha;
  uint32_t drawAddColor;
  float padLeft, padTop, padRight, padBottom, contentWidth, contentHeight;
  float posX, posY;
  int32_t anchorX, anchorY;
  float posRate;
  int32_t posCurve;
  float lastWidth, lastHeight;

 protected:
  void ApplyParent();
};

// The effective side of a screen: its own, else the fishing UI side.
int32_t FishingScreenSide(const CFishingGUIBase* screen);

// Stores a screen in a row from the row's cursor on, wrapping after slot 11. A full row (or a
// bad row) refuses it: the screen is released and the result is false, so the caller drops
// its pointer.
bool FishingGuiAdd(FishingSystem* system, CFishingGUIBase* screen, int32_t row);
// Updates every screen of the rows and releases those that are finished.
void FishingGuiUpdate(FishingSystem* system, float step);
// Draws every updated screen, row by row.
void FishingGuiDraw(FishingSystem* system, float hudAlpha);
// Releases every screen at once and clears the row cursors and the six screen pointers.
void FishingScreensRelease(FishingSystem* system);
