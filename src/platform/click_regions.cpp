#include "platform/click_regions.h"

#include <cmath>
#include <vector>

#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/platform_area.h"
#include "platform/settings.h"

namespace {

bool PointerMoved(const MouseInput* m) {
  return m->current.x != m->previous.x || m->current.y != m->previous.y;
}

bool AnyButtonHeld(const MouseInput* m) {
  for (int i = 0; i <= 6; ++i)
    if (m->current.button[i]) return true;
  return false;
}

bool TakesPart(int32_t id, const ClickRegionGroup& g, int32_t groupId) {
  return g.active && (id == groupId || groupId == kClickGroupAll);
}

}  // namespace

ClickRegionRegistry& GetClickRegionRegistry() { return GetPlatformArea().clickRegions; }

void ResetClickRegionRegistry() { GetClickRegionRegistry() = ClickRegionRegistry{}; }

void ClickRegionSetArea(int32_t width, int32_t height) {
  ClickRegionRegistry& r = GetClickRegionRegistry();
  r.width = width;
  r.height = height;
}

void ClickRegionAdd(int32_t groupId, const MouseMenuItemID& itemId, const MouseMenuItem& item) {
  ClickRegionRegistry& r = GetClickRegionRegistry();
  if (!r.enabled) return;
  MouseMenuItem& region = r.groups[groupId].regions[itemId];
  region.x = item.x;
  region.y = item.y;
  region.w = item.w;
  region.h = item.h;
  region.callback = item.callback;
  region.enabled = item.enabled;
}

void ClickRegionRemoveGroup(int32_t groupId) {
  ClickRegionRegistry& r = GetClickRegionRegistry();
  if (r.enabled) r.groups.erase(groupId);
}

void ClickRegionActivate(int32_t groupId, bool exclusive) {
  ClickRegionRegistry& r = GetClickRegionRegistry();
  if (!r.enabled) return;
  if (exclusive)
    for (auto& [id, g] : r.groups) g.active = 0;
  auto it = r.groups.find(groupId);
  if (it == r.groups.end()) return;
  it->second.active = 1;
  if (!GetMouseInput()->pointerMode) MouseSetCapture(true);
}

void ClickRegionDeactivateAll(bool dropPointer) {
  ClickRegionRegistry& r = GetClickRegionRegistry();
  if (!r.enabled) return;
  if (dropPointer && GetMouseInput()->pointerMode) MouseSetCapture(false);
  for (auto& [id, g] : r.groups) g.active = 0;
}

bool ClickRegionAnyActive() {
  const ClickRegionRegistry& r = GetClickRegionRegistry();
  if (!r.enabled) return false;
  for (const auto& [id, g] : r.groups)
    if (g.active) return true;
  return false;
}

bool ClickRegionHitTest(int32_t x, int32_t y, int32_t w, int32_t h) {
  const MouseInput* m = GetMouseInput();
  if (!m->pointerMode) return false;
  const ClickRegionRegistry& r = GetClickRegionRegistry();
  int32_t width = r.width, height = r.height, offset = 0;
  if (height > 0 && static_cast<float>(width) / static_cast<float>(height) > 1.7677778f) {
    // Pillar-boxed: the 16:9 picture is centred across the window.
    const int32_t picture = static_cast<int32_t>(std::ceil(static_cast<float>(height) * 1.7777778f));
    offset = (width - picture) / 2;
    width = picture;
  }
  const int32_t top0 = GetSettings().areaOffsetY;
  const int32_t left = offset + (width * x) / 1920;
  const int32_t right = left + (width * w) / 1920;
  const int32_t top = top0 + (height * y) / 1080;
  const int32_t bottom = top + (height * h) / 1080;
  const int32_t px = m->current.x, py = m->current.y;
  return left <= px && px < right && top <= py && py < bottom;
}

void ClickRegionUpdate(int32_t groupId) {
  // With the mouse option off nothing is reported, whatever a group was left holding.
  if (!GetClickRegionRegistry().enabled) return;
  const MouseInput* m = GetMouseInput();
  const bool moved = PointerMoved(m);
  if (!moved && !AnyButtonHeld(m)) return;
  const int32_t key = ActionBindingsKey1(100);
  const bool clicked = key >= 0 && key < 8 && m->current.button[key] && !m->previous.button[key];

  // Decide first, call afterwards: a callback may erase or refill groups (a menu that closes on
  // a click), which must not pull the maps out from under the walk.
  struct Firing {
    int32_t group;
    MouseMenuItemID id;
  };
  std::vector<Firing> firings;
  ClickRegionRegistry& r = GetClickRegionRegistry();
  for (const auto& [gid, g] : r.groups) {
    if (!TakesPart(gid, g, groupId)) continue;
    for (const auto& [id, item] : g.regions) {
      if (!item.enabled) continue;
      const bool fires = (id.kind == 1 && clicked) || (id.kind == 0 && moved);
      if (fires && ClickRegionHitTest(item.x, item.y, item.w, item.h)) firings.push_back({gid, id});
    }
  }
  for (const Firing& f : firings) {
    // Whatever an earlier callback closed or disabled no longer fires.
    auto g = r.groups.find(f.group);
    if (g == r.groups.end() || !TakesPart(f.group, g->second, groupId)) continue;
    auto it = g->second.regions.find(f.id);
    if (it == g->second.regions.end() || !it->second.enabled || !it->second.callback) continue;
    const MouseMenuItemID id = it->first;
    const MouseMenuItem item = it->second;
    item.callback(id, item);
  }
}
