// The small widgets beside the lists: the cursor arrows a list moves to its cursor row (they bob,
// glide between rows and fade with the list's input focus) and the vertical scroll bars whose
// thumb shows the visible part of a list.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"

constexpr int32_t kMenu9ClassArrow1 = 7;
constexpr int32_t kMenu9ClassArrow2 = 8;
constexpr int32_t kMenu9ClassScrollBar1 = 9;
constexpr int32_t kMenu9ClassScrollBar2 = 10;

class CMenu9SystemArrowObj1 : public CMenu9ObjBase {
 public:
  CMenu9SystemArrowObj1();
  ~CMenu9SystemArrowObj1() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  bool Open() override;

  // Both factors are stored halved: the sheet's arrow is drawn at twice its size.
  virtual void SetArrowScale(float x, float y);
  // Puts the arrow at a list-local point (the list's CursorArrowPos), gliding when asked or while
  // it is still moving.
  virtual void PlaceAt(float x, float y, bool glide);
  virtual void ResetArrow();
  virtual void ReleaseTexture();

  int32_t texture = -1;
  Menu9TweenChannel fade{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.125f};
  uint8_t lit = 0;
  uint8_t hidden = 0;  // set by the owner to fade the arrow out
  uint8_t hiddenSeen = 0;

 protected:
  virtual const char* SheetName() const;
};

class CMenu9SystemArrowObj2 : public CMenu9SystemArrowObj1 {
 public:
  CMenu9SystemArrowObj2();
  void OnDraw(float factor) override;
  void PlaceAt(float x, float y, bool glide) override;
  void ResetArrow() override;

  uint8_t vertical = 0;  // points down and bobs up and down

 protected:
  const char* SheetName() const override;
};

class CMenu9ScrollBarObj1 : public CMenu9ObjBase {
 public:
  CMenu9ScrollBarObj1();
  ~CMenu9ScrollBarObj1() override;
  void OnDraw(float factor) override;
  bool Open() override;

  // Negative values become 0, first and last are kept within the row count and put in order.
  void SetRange(float rows, float first, float last);

  int32_t texture = -1;
  float rowCount = 1.0f;
  float first = 0.0f, last = 1.0f;
  float barWidth = 0.0f;
  float minimumLength = 0.0f;
  Menu9VerticalSlice track{}, thumb{};

 protected:
  virtual void SetUpSheet();
};

class CMenu9ScrollBarObj2 : public CMenu9ScrollBarObj1 {
 public:
  CMenu9ScrollBarObj2();

 protected:
  void SetUpSheet() override;
};
