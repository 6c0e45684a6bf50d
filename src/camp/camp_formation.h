// The row of member busts across the camp screen: on the main page the attack members on the
// right, on the formation page every member over the whole width with the attack and support
// bars under them, where the player swaps members by picking one bust and then another. Leaving
// the page writes the new order into the party. Each bust carries its member's status panel.
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/row_list.h"
#include "menu9/sprites.h"

constexpr int32_t kCampBusts = 6;

class CMenu9CampCharBustObj : public CMenu9ObjBase {
 public:
  CMenu9CampCharBustObj();
  ~CMenu9CampCharBustObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  void SetMember(int32_t member);
  // Both margins toward 84 over the duration (at once for 0 or less).
  void SetMarginTween(float duration);

  int32_t plateTexture = -1;
  float marginLeft = 84.0f, marginRight = 84.0f;
  Menu9TweenChannel leftMargin{3, 0, 0, 84.0f, 84.0f, 84.0f, 1.0f, -1.0f};
  Menu9TweenChannel rightMargin{3, 0, 0, 84.0f, 84.0f, 84.0f, 1.0f, -1.0f};
  char pictureName[kMenu9PictureName] = {};
  int32_t member = -1;
  int32_t shownMember = -1;
  int32_t pictureTexture = -1;
  Menu9TweenChannel fade{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f};
  int32_t highlight = 0;  // 0 none, 1 picked, 2 cursor
};

class CMenu9CampCharStatusObj : public CMenu9ObjBase {
 public:
  CMenu9CampCharStatusObj();
  ~CMenu9CampCharStatusObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  int32_t uiWin = -1;
  char faceName[kMenu9PictureName] = {};
  int32_t faceSlot = -1;
  int32_t member = -1;
};

class CMenu9CampAttackMembersBarObj : public CMenu9ObjBase {
 public:
  explicit CMenu9CampAttackMembersBarObj(int32_t kind);
  ~CMenu9CampAttackMembersBarObj() override;
  void OnDraw(float factor) override;

  int32_t texture = -1;
  int32_t kind = 0;  // 0 attack members, 1 support members
};

class CMenu9CampFormationRootObj : public CMenu9RowListBaseObj {
 public:
  CMenu9CampFormationRootObj();
  ~CMenu9CampFormationRootObj() override;
  void OnUpdate(float dt) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;
  void CursorArrowPos(float* x, float* y) override;
  bool IsRowDisabled(int32_t row) override;
  void OnCursorMoved(int32_t newRow, int32_t oldRow) override;

  void BuildBusts();
  void LayoutBusts(bool formationLayout, float duration);
  void LayoutMemberBars(float duration);
  void RefreshBustStates();
  bool PickMember(int32_t row);
  // False when the order did not change.
  bool ApplyFormation();
  // The formation page: cursor value 0 the first member, 1 the last, other the one kept.
  void EnterPage(int32_t cursorValue);
  void LeavePage();

  // The busts in row order; each bust's watcher clears its entry.
  CMenu9BaseNode* busts[kCampBusts] = {};
  CMenu9CampCharBustObj* Bust(int32_t i) const {
    return i >= 0 && i < kCampBusts ? static_cast<CMenu9CampCharBustObj*>(busts[i]) : nullptr;
  }
  int32_t bustCount = 0;
  int32_t attackCount = 0;
  int32_t basePriorities[kCampBusts] = {};
  float layoutLeft = 0.0f, layoutRight = 0.0f;
  uint8_t formationLayout = 0;
  int32_t picked = -1;
  CMenu9CampAttackMembersBarObj* bars[2] = {};
};

// Where the bust range and the busts of a layout go: x of each laid-out bust (relative to the
// centred place) and their width.
struct CampBustLayout {
  float left = 0.0f, right = 0.0f;
  int32_t laidOut = 0;
  float width = 0.0f;
  float x[kCampBusts] = {};
};
CampBustLayout CampLayoutBusts(bool formationLayout, int32_t bustCount, int32_t attackCount, float rowWidth);
// Where status condition icon i of n goes in a panel whose content starts at (v, h).
void CampConditionIconPos(int32_t i, int32_t n, float v, float h, float* x, float* y);
// The experience gained in the member's level and what the level spans.
void CampExpNumbers(int32_t member, int32_t* gained, int32_t* span);
