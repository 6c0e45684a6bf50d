// The camp menu's common panels: the background made from the field as it was when the menu
// opened (parked instead of deleted when a warp keeps it for the next menu), the caption naming
// the page, and the main page's money and food panels.
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/sprites.h"
#include "ui/blurred_picture.h"

class CMenu9CampBgObj : public CMenu9ObjBase {
 public:
  CMenu9CampBgObj();
  ~CMenu9CampBgObj() override;
  void OnDraw(float factor) override;
  bool Close(int32_t depth, int32_t mode) override;
  void Kill() override;
  // Takes the picture of the current frame.
  bool Capture();

  Menu9PlainSprite sprite;
  float blurLevel = 24.0f;
  uint8_t keep = 0;
  BlurredPicture picture;
  uint8_t captured = 0;
  int32_t captureSlot = -1;  // the frame copy the picture holds
};

class CMenu9CampMainCaptionObj : public CMenu9ObjBase {
 public:
  CMenu9CampMainCaptionObj();
  ~CMenu9CampMainCaptionObj() override;
  void OnDraw(float factor) override;

  int32_t sheet = -1;
  int32_t page = -1;
  int32_t subMode = -1;
  uint8_t custom = 0;
  float customIcon[4] = {};
  float customSheet[2] = {};
  char customText[128] = {};
  float plateColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
// The caption's text of a page (sub-mode for page 8); null for none.
const char* CampCaptionText(int32_t page, int32_t subMode);

class CMenu9CampMoneyHeldObj : public CMenu9ObjBase {
 public:
  CMenu9CampMoneyHeldObj();
  ~CMenu9CampMoneyHeldObj() override;
  void OnDraw(float factor) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  int32_t texture = -1;
};

class CMenu9CampFoodStatusObj : public CMenu9ObjBase {
 public:
  CMenu9CampFoodStatusObj();
  void OnDraw(float factor) override;
  bool Close(int32_t depth, int32_t mode) override;
};

// What the panels draw with: a node's colour times the pass alpha, as bytes 0xAARRGGBB with the
// alpha forced opaque.
uint32_t CampOpaqueRgb(const float* colour);
