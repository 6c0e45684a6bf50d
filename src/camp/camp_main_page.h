// The camp menu's main page: the column of eight rows (items, skills, equipment, bonus items,
// formation, notes, warp, system), the enable rule of each, the support members' and guests'
// panel, and the rules the page's choices and its cancel follow.
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/row_list.h"
#include "menu9/sprites.h"

constexpr int32_t kCampMainRows = 8;

class CMenu9CampMainMenuObj : public CMenu9ObjBase {
 public:
  CMenu9CampMainMenuObj();
  void OnDraw(float factor) override;

  int32_t sheet = -1;  // the list's
  float homeX = 0.0f, homeY = 0.0f;
  float labelOffset = 0.0f;
  int32_t rowId = -1;
  uint8_t selected = 0;
  uint8_t enabled = 1;
  uint8_t glint = 0;
};

class CMenu9CampMainMenuRootObj : public CMenu9RowListBaseObj {
 public:
  CMenu9CampMainMenuRootObj();
  ~CMenu9CampMainMenuRootObj() override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;
  void CursorArrowPos(float* x, float* y) override;
  bool IsRowDisabled(int32_t row) override;
  void OnCursorMoved(int32_t newRow, int32_t oldRow) override;

  int32_t sheet = -1;
  CMenu9CampMainMenuObj* rows[kCampMainRows] = {};
};

class CMenu9CampSupprtMembersRootObj : public CMenu9ObjBase {
 public:
  CMenu9CampSupprtMembersRootObj();
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;

  int32_t memberPlates = 0;
  int32_t guestPlates = 0;
};

class CMenu9CampSupportMemberObj : public CMenu9ObjBase {
 public:
  CMenu9CampSupportMemberObj();
  ~CMenu9CampSupportMemberObj() override;
  void OnDraw(float factor) override;

  char pictureName[kMenu9PictureName] = {};
  int32_t slot = -1;
  int32_t member = -1;
  float source[4] = {0.0f, 0.0f, 192.0f, 152.0f};
  float sheetSize[2] = {512.0f, 256.0f};
};

class CMenu9CampSupportGuestsObj : public CMenu9ObjBase {
 public:
  CMenu9CampSupportGuestsObj();
  void OnDraw(float factor) override;

  char guestName[64] = {};
  uint8_t heading = 0;
};

bool CampMainRowEnabled(int32_t row);
bool CampPartyLockSatisfied(int32_t kind);
// A plate's slide duration: 6 + 3 x (1 + 1/2 + ... + 1/n), so the plates settle one after another.
float CampPlateSlideDuration(int32_t n);
