// The equipment status list: the party column of the shop and of the camp's item pages, one
// row per party member (at most six) with face, level, HP, two combat values and the active
// status effects. Given an item it marks who can equip it, who holds it and who wears a
// conflicting one, dims who cannot use it and floats balloons with the changes equipping it would
// bring. Items of the two-slot kinds are compared against one slot at a time, shown by a small
// hint tag with the slot number and the button that switches slots. Rows are read by the owners.
#pragma once
#include <cstdint>

#include "menu9/draw_prims.h"
#include "menu9/menu9_bases.h"
#include "menu9/row_list.h"
#include "menu9/sprites.h"

constexpr int32_t kMenu9ClassEquipStatusList = 36;
constexpr int32_t kMenu9ClassEquipStatusTips = 35;
constexpr int32_t kMenu9EquipStatusRows = 6;
constexpr int32_t kMenu9SlotSwitchAction = 158;
// The message the list sends its listener when the compared slot changes (payload 0: the slot).
constexpr int32_t kMenu9MsgSlotChanged = 6;
constexpr int32_t kMenu9StatusKinds = 15;

struct ShopEquipStatusRow {
  int32_t member = -1;      // base member type 0-9, -1 empty
  int32_t faceMember = -1;  // whose face shows
  int32_t faceTexture = -1;
  char faceName[kMenu9PictureName] = {};
  uint8_t equippable = 0;
  uint8_t lit = 1;
  uint8_t itemHeld = 0;
  uint8_t equippedElsewhere = 0;
  int32_t maxHpChange = 0;
  int32_t value19Change = 0;
  int32_t value20Change = 0;
  uint8_t previewValid = 0;
};

class CMenu9ShopEquipStatusTipsObj : public CMenu9ObjBase {
 public:
  CMenu9ShopEquipStatusTipsObj();
  ~CMenu9ShopEquipStatusTipsObj() override;
  void OnDraw(float factor) override;

  int32_t texture = -1;
  Menu9WindowStyle style{};
  int32_t slotNumber = 1;  // 1-based
};

class CMenu9ShopEquipStatusListObj : public CMenu9RowListBaseObj {
 public:
  CMenu9ShopEquipStatusListObj();
  ~CMenu9ShopEquipStatusListObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  void OnButton6(const int32_t* values, int32_t count) override;
  bool Open() override;
  bool Close(int32_t depth, int32_t mode) override;
  bool OnListUpdate(float dt, bool focused, bool inputTaken) override;
  void DrawRow(const Menu9RowParams& row) override;

  // Compares an item (-1 none) with every row in a mode (0 shop, 1 camp); without force only when
  // the item or the mode changed since the last comparison.
  void SetItem(int32_t item, int32_t mode, bool force);
  // The cursor to the nearest equippable row (a tie to the lower row), reported as a move.
  void SnapCursorToEquippable();
  // A new hint tag showing the slot number.
  void ShowSlotTips(int32_t number);
  // The next slot of a two-slot item, compared again and reported to the listener.
  void CycleSlot();
  void ReleaseRows();

  ShopEquipStatusRow rows[kMenu9EquipStatusRows];
  int32_t rowTexture = -1;
  int32_t cursorTexture = -1;
  int32_t item = -1;
  int32_t lastItem = -2;
  int32_t compareMode = 0;
  int32_t lastMode = 0;
  int32_t category = 0;
  int32_t slotIndex = 0;
  int32_t slotCount = 0;
  CMenu9ShopEquipStatusTipsObj* tips = nullptr;
  Menu9TweenChannel focusStrip{1, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
  Menu9WindowStyle rowStyle{};
  Menu9WindowStyle cursorStyle{};

 private:
  void RefreshFaces();
};

// The active status effects of a member's character as a block of icons right-aligned against x
// with its last line at y + 107: rows of four, 24 apart, lines 25 apart. time and value are the
// character's 15 status times and values; an effect shows while either is above 0.
void Menu9DrawStatusIcons(const float* time, const float* value, float x, float y, uint32_t argb, float alpha);
