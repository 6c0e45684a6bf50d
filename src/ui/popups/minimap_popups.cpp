#include "ui/popups/minimap_popups.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/current_map.h"
#include "game/game_scene.h"
#include "field/field_map.h"
#include "field/map_layers.h"
#include "game/map_markers.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "libmisc/tcmemmgr.h"
#include "ui/ui_area.h"

namespace {

TCMemMgr& Popups() { return GamePool(kPoolMMapPopup); }
TCMemMgr& Marks() { return GamePool(kPoolArgMark); }
MMapPopup* PopupAt(int32_t i) { return static_cast<MMapPopup*>(Popups().items[i]); }
ArgMark* MarkAt(int32_t i) { return static_cast<ArgMark*>(Marks().items[i]); }

int32_t MinimapMode() {
  const GameContext* game = GetCharaArea().game;
  return game ? game->minimapMode : 0;
}

int32_t FloorValue(GameScene* scene, const Vec4& at) {
  int32_t storey = -1;
  if (scene && scene->field && GetMapFloorHeight(SceneField(scene), at, &storey)) return storey;
  return -1;
}

void Fill(const PopupCanvas& c, const float* xy, int32_t n, uint32_t argb) {
  if (c.polygon) c.polygon(c.user, xy, n, argb);
}

void DrawShape(const PopupCanvas& c, int32_t shape, float x, float y, uint32_t argb) {
  switch (shape) {
    case 0:
      return;
    case 1: {
      const float xy[] = {x, y - 4, x + 3, y - 3, x + 4, y, x + 3, y + 3, x, y + 4, x - 3, y + 3, x - 4, y, x - 3, y - 3};
      return Fill(c, xy, 8, argb);
    }
    case 2: {
      const float xy[] = {x, y - 4, x + 4, y, x, y + 4, x - 4, y};
      return Fill(c, xy, 4, argb);
    }
    case 3: {
      const float xy[] = {x, y - 4, x + 4, y + 4, x - 4, y + 4};
      return Fill(c, xy, 3, argb);
    }
    case 4: {
      const float xy[] = {x, y + 4, x - 4, y - 4, x + 4, y - 4};
      return Fill(c, xy, 3, argb);
    }
    default:
      if (c.box) c.box(c.user, x - 3, y - 3, x + 3, y + 3, argb);
      return;
  }
}

}  // namespace

MMapPopup* MMapPopupAdd(int32_t key, const Vec4& position, const char* label, int32_t shape, uint32_t colour,
                        int32_t visible) {
  auto* p = static_cast<MMapPopup*>(MemCalloc(1, sizeof(MMapPopup)));
  if (!p) {
    TCMemMgr::Add(&Popups(), nullptr);  // logs the failed allocation
    return nullptr;
  }
  p->position = position;
  p->position.w = 0.0f;
  if (label) std::memcpy(p->label, label, strnlen(label, sizeof p->label - 1));  // zeroed: ends in NUL
  p->key = key;
  p->shape = shape;
  p->colour = colour;
  p->hidden = visible == 0 ? 1 : 0;
  return static_cast<MMapPopup*>(TCMemMgr::Add(&Popups(), p));
}

void ShowMinipop(int32_t key, bool show) {
  TCMemMgr& pool = Popups();
  for (int32_t i = 0; i < pool.count; ++i)
    if (PopupAt(i)->key == key) PopupAt(i)->hidden = show ? 0 : 1;
}

void MMapPopupProject() {
  const PopupCanvas& c = GetFrontEndArea().canvas;
  const int32_t mode = MinimapMode();
  const ScreenRect viewport = mode == 1 ? ScreenRect{406.0f, 2.0f, 478.0f, 74.0f} : ScreenRect{0.0f, 0.0f, 1920.0f, 1080.0f};
  TCMemMgr& pool = Popups();
  for (int32_t i = 0; i < pool.count; ++i) {
    MMapPopup* p = PopupAt(i);
    if (p->hidden || mode == 4) {
      p->onScreen = 0;
      continue;
    }
    p->onScreen = 1;
    float x = 0, y = 0;
    if (c.project) c.project(c.user, p->position, viewport, true, &x, &y);
    p->screenX = x;
    p->screenY = y;
  }
}

void MMapPopupDraw() {
  const int32_t mode = MinimapMode();
  if (mode == 4) return;
  const PopupCanvas& c = GetFrontEndArea().canvas;
  // The scene's HUD fade is the pop-ups' 2D alpha; no scene shows none.
  const GameScene* scene = CurrentScene();
  const float a = scene ? std::clamp(scene->status.hudOpacity, 0.0f, 1.0f) : 0.0f;
  float left = 408, right = 476, top = 2, bottom = 70;
  if (mode == 2) {
    left = 2;
    right = 478;
    bottom = 270;
  }
  TCMemMgr& pool = Popups();
  for (int32_t i = 0; i < pool.count; ++i) {
    MMapPopup* p = PopupAt(i);
    if (p->hidden || !p->onScreen) continue;
    const float x = p->screenX, y = p->screenY;
    if (x > left && x < right && y > top && y < bottom) {
      const uint32_t alpha = static_cast<uint32_t>(std::lround(static_cast<float>(p->colour >> 24) * a));
      DrawShape(c, p->shape, x, y, (p->colour & 0x00FFFFFFu) | alpha << 24);
    }
    const float w = c.measure ? c.measure(c.user, p->label, 12.0f) : 0.0f;
    const float l = x - w * 0.5f;
    const uint32_t b = static_cast<uint32_t>(std::lround(255.0f * a));
    if (c.box) {
      c.box(c.user, l - 1, y - 17, l + w + 1, y - 3, (b / 2) << 24);
      const uint32_t white = b << 24 | 0xFFFFFFu;
      c.box(c.user, l - 1, y - 18, l + w + 1, y - 17, white);
      c.box(c.user, l - 2, y - 17, l - 1, y - 3, white);
      c.box(c.user, l - 1, y - 3, l + w + 1, y - 2, white);
      c.box(c.user, l + w + 1, y - 17, l + w + 2, y - 3, white);
    }
    if (c.text) c.text(c.user, l, y - 16, p->label, 12.0f, 0.75f * a, 0xFFFFFFFFu, 1.0f);
    p->onScreen = 0;
  }
}

void MMapPopupRemove(MMapPopup* record) { TCMemMgr::Remove(&Popups(), record); }

ArgMark* ArgMarkAdd(GameScene* scene, int32_t kind, int32_t value, float x, float y, float z, float radius,
                    int32_t secondValue) {
  CurrentMapRecord map{};
  if (!GetCurrentMapRecord(scene, &map)) return nullptr;
  const float wx = x + static_cast<float>(map.originX);
  const float wy = y + static_cast<float>(map.originY);
  const int32_t cellX = RoundHalfAway(wx), cellY = RoundHalfAway(wy);
  const int32_t floor = FloorValue(scene, Vec4{wx, wy, z, 0.0f});
  // The same look-up the marker's later addition makes, so a reload finds what it stored.
  if (FindMapMarker(scene, kind, map.mapId, value, cellX, cellY, floor, secondValue) >= 0) return nullptr;
  auto* m = static_cast<ArgMark*>(MemCalloc(1, sizeof(ArgMark)));
  if (!m) {
    TCMemMgr::Add(&Marks(), nullptr);
    return nullptr;
  }
  *m = ArgMark{wx, wy, z, radius * radius, value, cellX, cellY, kind, secondValue};
  return static_cast<ArgMark*>(TCMemMgr::Add(&Marks(), m));
}

void ArgMarkUpdate(GameScene* scene) {
  CCharMgr* leader = SceneLeader(CurrentScene());
  if (!leader) return;
  const Vec4 at = *leader->GetPos();
  TCMemMgr& pool = Marks();
  for (int32_t i = pool.count - 1; i >= 0; --i) {
    ArgMark* m = MarkAt(i);
    const float dx = at.x - m->x, dy = at.y - m->y, dz = at.z - m->z;
    if (!(dx * dx + dy * dy + dz * dz < m->radiusSq)) continue;
    CurrentMapRecord map{};
    if (!GetCurrentMapRecord(scene, &map)) continue;
    const int32_t floor = FloorValue(scene, Vec4{m->x, m->y, m->z, 0.0f});
    AddMapMarker(scene, m->kind, map.mapId, m->value, m->cellX, m->cellY, m->x, m->y, m->z, m->secondValue, 0, floor,
                 0, 0);
    ArgMarkRemove(m);
  }
}

void ArgMarkRemove(ArgMark* record) { TCMemMgr::Remove(&Marks(), record); }

void MMapPopupAndArgMarkClear() {
  for (int32_t i = Popups().count - 1; i >= 0; --i) MMapPopupRemove(PopupAt(i));
  for (int32_t i = Marks().count - 1; i >= 0; --i) ArgMarkRemove(MarkAt(i));
}
