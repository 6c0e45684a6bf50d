// Framed panels of the menus: a plain nine-slice window, a window with a text body and a pulsing
// continue mark that can size itself to its text, and a panel with up to eight tabs along its
// top edge (text tabs or member picture tabs) with animated selection and the shoulder glyphs
// that switch tabs. Each lights a highlight strip on its top edge while its linked node owns the
// input focus.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"
#include "menu9/sprites.h"

constexpr int32_t kMenu9ClassWindow1 = 4;
constexpr int32_t kMenu9ClassWindow2 = 5;
constexpr int32_t kMenu9ClassTabWindow = 6;
constexpr int32_t kMenu9Tabs = 8;

class CMenu9WindowObj1 : public CMenu9ObjBase {
 public:
  explicit CMenu9WindowObj1(int32_t styleNumber);
  ~CMenu9WindowObj1() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  int32_t texture = -1;
  Menu9WindowStyle style{};
  Menu9TweenChannel highlight{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
};

class CMenu9WindowObj2 : public CMenu9ObjBase {
 public:
  explicit CMenu9WindowObj2(int32_t styleNumber);
  ~CMenu9WindowObj2() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  bool Open() override;

  // The text is not copied: it must outlive the window.
  void SetText(const char* body);
  void FitToText(float minimumHeight);

  int32_t texture = -1;
  Menu9WindowStyle style{};
  Menu9TweenChannel highlight{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
  const char* text = nullptr;
  float fontSize = 38.0f;
  int32_t alignment = 0;     // 0 left, 1 centre, 2 right
  int32_t verticalMode = 1;  // 0 top, 1 centred, 2 bottom
  uint32_t textColour = 0xFFFFFFFFu;
  float textAlpha = 1.0f;
  float textHeight = 38.0f;
  uint8_t continueMark = 0;
  float continueMarkOffset[2] = {};
};

struct Menu9Tab {
  Menu9TweenChannel selected{3, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f / 3.0f};
  Menu9TweenChannel shift{3, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f / 3.0f};
  int32_t kind = 0;  // 0 text, 1 member picture
  int32_t member = -1;
  int32_t picture = -1;
  char pictureName[kMenu9PictureName] = {};
  uint8_t newMark = 0;
  float positionX = 0.0f;
  float expandedWidth = 132.0f, baseWidth = 0.0f;
  float expandedHeight = 60.0f, baseHeight = 48.0f;
  float x = 0.0f, width = 0.0f, height = 0.0f, labelSize = 24.0f;
};

class CMenu9TabWindowObj1 : public CMenu9ObjBase {
 public:
  CMenu9TabWindowObj1();
  ~CMenu9TabWindowObj1() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  // Codes 300-399 make member tabs (301-307 members 0-6, 308-313 members 10-15), others text
  // tabs labelled by Menu9LabelText(code). -1 once eight tabs exist.
  int32_t AddTab(int32_t code);
  void SetTab(int32_t index);
  void LayoutTabs(float dt);
  void DrawShoulderGlyphs(const float* colour);

  int32_t frameTexture = -1;
  int32_t tabTexture = -1;
  int32_t codes[kMenu9Tabs] = {};
  int32_t tabCount = 0;
  int32_t activeTab = 0;
  int32_t glyphMode = 1;  // 1 while the linked node owns the focus, 2 always, else never
  Menu9WindowStyle frameStyle{}, tabStyle{}, activeTabStyle{};
  Menu9TweenChannel highlight{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
  Menu9Tab tabs[kMenu9Tabs];
  int32_t rowAlignment = 2;  // 0 left, 1 centred, 2 right
  float rowWidth = 0.0f;
};

// The text of a tab or heading label (ids 1-16, 101-112, 201-208, 231-236), null for others.
const char* Menu9LabelText(int32_t label);
