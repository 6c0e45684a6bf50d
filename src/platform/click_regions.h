// Mouse-driven menus: each frame a menu describes its clickable entries as rectangles of the
// 1920 x 1080 virtual screen in a numbered group, and the registry calls the callback of every
// region the pointer hovers or clicks. Everything follows the game's mouse option (`enabled`).
#pragma once
#include <cstdint>
#include <functional>
#include <map>

struct MouseMenuItemID {
  int32_t id;    // the menu's own number for the entry
  int32_t kind;  // 0 hover: fires when the pointer moves over it; 1 click: fires on a press over it
  bool operator<(const MouseMenuItemID& o) const { return id != o.id ? id < o.id : kind < o.kind; }
};

struct MouseMenuItem;
using MouseMenuCallback = std::function<void(const MouseMenuItemID&, const MouseMenuItem&)>;

struct MouseMenuItem {
  int32_t x = 0, y = 0, w = 0, h = 0;  // virtual units
  MouseMenuCallback callback;
  uint8_t enabled = 1;
};

struct ClickRegionGroup {
  std::map<MouseMenuItemID, MouseMenuItem> regions;
  uint8_t active = 0;
};

constexpr int32_t kClickGroupAll = 28;
constexpr int32_t kClickGroupListRows = 23;

struct ClickRegionRegistry {
  std::map<int32_t, ClickRegionGroup> groups;
  uint8_t enabled = 0;  // the game's mouse option
  int32_t width = 1920;  // the settings' render area
  int32_t height = 1080;
};

ClickRegionRegistry& GetClickRegionRegistry();
// A fresh registry (tests).
void ResetClickRegionRegistry();
// The settings' render area (installed as the settings' listener).
void ClickRegionSetArea(int32_t width, int32_t height);

void ClickRegionAdd(int32_t groupId, const MouseMenuItemID& itemId, const MouseMenuItem& item);
// Erases a group before its menu describes it anew.
void ClickRegionRemoveGroup(int32_t groupId);
void ClickRegionActivate(int32_t groupId, bool exclusive);
void ClickRegionDeactivateAll(bool dropPointer);
bool ClickRegionAnyActive();
bool ClickRegionHitTest(int32_t x, int32_t y, int32_t w, int32_t h);
// Fires the hover and click regions of the active group (28: every active group).
void ClickRegionUpdate(int32_t groupId);
