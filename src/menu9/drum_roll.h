// The drum roll: a number picker (the shops' quantity) that edits a value of up to four digits
// one decimal place at a time with the pad, the keys, the wheel and click regions.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"

constexpr int32_t kMenu9ClassDrumRoll = 11;
constexpr int32_t kMenu9DrumClickGroup = 20;
// The literal texts the roll shows: the word before the number and the two mouse buttons (apart
// from the shops' texts 603-605, which the roll is shown beside, and the options' help lines
// 1425-1427).
constexpr int32_t kMenu9DrumPrefixText = 1245;
constexpr int32_t kMenu9DrumDecideText = 1246;
constexpr int32_t kMenu9DrumCancelText = 1247;

class CMenu9DrumRollObj : public CMenu9ObjBase {
 public:
  CMenu9DrumRollObj();
  ~CMenu9DrumRollObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  bool OnInput(CMenu9BaseNode* focused) override;
  bool Close(int32_t depth, int32_t mode) override;

  virtual void OnDigitMoved(int32_t newDigit, int32_t oldDigit);
  virtual void OnValueChanged(int32_t newValue, int32_t oldValue);

  // Back to 1..99 on the ones place, with the panel's sheet and size.
  void Setup();
  // The creator's range (either order); the value is put inside it.
  void SetRange(int32_t low, int32_t high);

  Menu9WindowStyle style{};
  Menu9TweenChannel active{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
  int32_t texture = -1;
  int32_t glyphTexture = -1;
  int32_t value = 1;
  int32_t maximum = 99, minimum = 1;
  int32_t digit = 0;
  int32_t topDigit = 1;

 private:
  void Clamp();
  void Wheel();
  // The click regions' flags, set by their callbacks: up, down, decide, cancel.
  bool clicked_[4] = {};
};

// Decimal places of a number above 0 minus one, at most 3.
int32_t Menu9DrumTopDigit(int32_t maximum);
