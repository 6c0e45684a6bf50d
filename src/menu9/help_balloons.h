// The one-line help strip (up to eight short texts laid out left to right that fade in, fade
// out and glide to their places when the owner changes them) and the balloon messages (small
// bubbles with a signed number: green for a rise, pink for a fall, white for none).
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"

constexpr int32_t kMenu9ClassHelpItem = 25;
constexpr int32_t kMenu9ClassHelpRoot = 26;
constexpr int32_t kMenu9ClassBalloon = 27;
constexpr int32_t kMenu9HelpItems = 8;
constexpr int32_t kMenu9HelpTextBytes = 128;
constexpr int32_t kMenu9TextPositiveNumber = 683;
constexpr int32_t kMenu9TextNegativeNumber = 684;

class CMenu9OneLineHelpObj : public CMenu9ObjBase {
 public:
  CMenu9OneLineHelpObj();
  ~CMenu9OneLineHelpObj() override;
  void OnDraw(float factor) override;

  char text[kMenu9HelpTextBytes] = {};
};

class CMenu9OneLineHelpRootObj : public CMenu9ObjBase {
 public:
  CMenu9OneLineHelpRootObj();
  ~CMenu9OneLineHelpRootObj() override;
  void OnDraw(float factor) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  CMenu9OneLineHelpObj* items[kMenu9HelpItems] = {};
  char texts[kMenu9HelpItems][kMenu9HelpTextBytes] = {};
  int32_t textCount = 0;
};

class CMenu9BalloonMessageObj : public CMenu9ObjBase {
 public:
  CMenu9BalloonMessageObj();
  ~CMenu9BalloonMessageObj() override;
  void OnDraw(float factor) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  int32_t texture = -1;
  Menu9WindowStyle bubble{};
  char text[256] = {};
  float textColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float fontSize = 22.0f;
  float textWidth = 22.0f, textHeight = 22.0f;
};

// Brings the items in step with the root's texts; the text count.
int32_t Menu9RefreshOneLineHelp(CMenu9OneLineHelpRootObj* root);
int32_t Menu9OneLineHelpFreeSlot(const CMenu9OneLineHelpRootObj* root);
// A balloon named "BalloonSt<n>" at (x, y) under the parent, opened after the delay; null when
// it cannot be made.
CMenu9BalloonMessageObj* Menu9ShowBalloon(CMenu9BaseNode* parent, int32_t n, float x, float y, float delay,
                                          int32_t number);
// Closes the balloons of indices 0..n at or under the parent.
void Menu9CloseBalloons(CMenu9BaseNode* parent, int32_t n);
void Menu9FitBalloon(CMenu9BalloonMessageObj* balloon);
