// The map menu's info panel: what the hovered icon is, with a picture read in the background,
// and for an area the list of warp destinations the player can pick.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/map_rules.h"
#include "game/map_services.h"
#include "game/map_tables.h"
#include "game/picture_requests.h"
#include "libmisc/asyncload.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "menus/map_menu.h"
#include "menus/menus_area.h"
#include "party/canvas2d.h"
#include "party/glyph_draw.h"
#include "party/hud_widgets.h"

namespace {

constexpr float kPanelPi = 3.14159265358979f;

void PanelSe(int32_t number) {
  if (GetMapMenuHooks().playSe) GetMapMenuHooks().playSe(number);
}

template <typename Record, typename Key>
const Record* PanelFind(const Record* (*table)(int32_t*), Key Record::*key, int32_t id) {
  int32_t count = 0;
  const Record* records = table(&count);
  for (int32_t i = 0; records && i < count; ++i)
    if (records[i].*key == id) return &records[i];
  return nullptr;
}

int32_t PanelAreaRecord(int32_t mapId) {
  int32_t count = 0;
  const MapMenuRecord* records = MapMenuRecords(&count);
  for (int32_t i = 0; records && i < count; ++i)
    if (records[i].mapId == mapId && records[i].floor == 0) return i;
  return -1;
}

void PanelSetPath(MapInfoPanel* panel, const char* folder, const char* name) {
  if (!name || !*name) return;
  SafeFormat(panel->path, sizeof panel->path, "%s%s.itp", folder, name);
}

const char* PanelAreaName(const MapMenuRecord& r) {
  const uint32_t id = r.altNameFlag >= 1 && MapFlag(r.altNameFlag) != 0 ? r.altName : r.name;
  return GetMapMenuHooks().mapName ? GetMapMenuHooks().mapName(static_cast<int32_t>(id), 0) : nullptr;
}

void PanelReleasePicture(MapInfoPanel* panel) {
  if (panel->picture >= 0 && GetMapMenuHooks().releaseTexture) GetMapMenuHooks().releaseTexture(panel->picture);
  panel->picture = -1;
}

void PanelRaiseSerial(MapInfoPanel* panel) { panel->loadSerial = std::max(panel->loadSerial + 1, 3); }

const char* PanelLiteral(int32_t n) {
  const char* t = GetMapMenuHooks().literal ? GetMapMenuHooks().literal(n) : nullptr;
  return t ? t : "";
}

bool PanelBlocked(GameScene* scene, int32_t warpId) { return IsWarpBlocked(scene, warpId); }

void PanelText(const char* text, float x, float y, float size, float alpha, float scale, uint32_t colour,
               int32_t align) {
  if (auto draw = GetCanvas2D().text) draw(text, x, y, size, alpha, scale, colour, align);
}

}  // namespace

bool WarpOpenFlagBit(int32_t w, int32_t* flag, int32_t* bit) {
  if (w >= 0 && w <= 30) {
    *flag = 501;
    *bit = w;
  } else if (w >= 31 && w <= 61) {
    *flag = 502;
    *bit = w - 31;
  } else if (w >= 62 && w <= 79) {
    *flag = 559;
    *bit = w - 62;
  } else if (w >= 103 && w <= 123) {
    *flag = 560;
    *bit = w - 103 + 10;
  } else {
    return false;
  }
  return true;
}

bool IsWarpOpen(int32_t w) {
  int32_t flag = 0, bit = 0;
  if (WarpOpenFlagBit(w, &flag, &bit)) return ((static_cast<uint32_t>(MapFlag(flag)) >> bit) & 1u) != 0;
  if (w < 80 || w > 102) return false;
  // Locations open their warp point once a shown event marker of kind 14 names them.
  int32_t locationCount = 0, markerCount = 0;
  const LocationRecord* locations = LocationRecords(&locationCount);
  const EventMarkerRecord* markers = EventMarkerRecords(&markerCount);
  for (int32_t i = 0; locations && i < locationCount; ++i) {
    if (locations[i].warpId != w) continue;
    for (int32_t m = 0; markers && m < markerCount; ++m)
      if (markers[m].type == 14 && markers[m].param == locations[i].id && CheckFlagCondition(&markers[m]))
        return true;
  }
  return false;
}

int32_t MapItemPointLines(const int32_t items[3], const int32_t rates[3], int32_t out[3]) {
  int32_t n = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (items[i] < 1 || rates[i] < 1 || items[i] > 1115) continue;
    if (std::find(items, items + i, items[i]) != items + i) continue;
    out[n++] = items[i];
  }
  return n;
}

bool MapInfoPanelBusy(const MapMenuState* state) { return state->panel.listState != 0 && !state->panel.chosen; }

void MapInfoPanelSetup(MapInfoPanel* panel, int32_t kind, int32_t key, const MapIconEntry* icon, uint8_t worldFlag) {
  panel->kind = kind;
  panel->key = key;
  panel->icon = icon;
  panel->worldFlag = worldFlag;
  panel->path[0] = 0;
  panel->name = panel->text = nullptr;
  panel->picture = -1;
  panel->pictureFade = 0;
  std::fill(std::begin(panel->destinations), std::end(panel->destinations), nullptr);
  panel->chosen = nullptr;
  panel->count = panel->cursor = 0;
  panel->listFade = 0;
  panel->listState = 0;
  panel->areaRecord = -1;
  bool found = true;
  switch (kind) {
    case 2: {
      const MapTable& t = GetMapTable(MapTableKind::kWarp);
      const WarpRecord* r = PanelFind(WarpRecords, &WarpRecord::warpId, key);
      if (!r) { found = false; break; }
      panel->name = GetWarpName(r);
      panel->text = MapTableText(t, r->description);
      PanelSetPath(panel, "visual/map/warppt/", MapTableText(t, r->picture));
      break;
    }
    case 3: {
      const MapTable& t = GetMapTable(MapTableKind::kCoop);
      const CoopEventRecord* r = PanelFind(CoopEventRecords, &CoopEventRecord::id, key);
      if (!r) { found = false; break; }
      panel->name = MapTableText(t, r->name);
      panel->text = MapTableText(t, r->description);
      PanelSetPath(panel, "visual/map/barrier/", MapTableText(t, r->picture));
      break;
    }
    case 4: {
      const MapTable& t = GetMapTable(MapTableKind::kLocation);
      const LocationRecord* r = PanelFind(LocationRecords, &LocationRecord::id, key);
      if (!r) { found = false; break; }
      panel->name = MapTableText(t, r->name);
      panel->text = MapTableText(t, r->description);
      PanelSetPath(panel, "visual/map/location/", MapTableText(t, r->picture));
      break;
    }
    case 5: {
      // An index beyond the item-point table has no record: the panel closes.
      int32_t items[3], rates[3];
      if (!GetMapMenuHooks().itemPoint || !GetMapMenuHooks().itemPoint(key & 0xFFFFFF, items, rates)) found = false;
      break;
    }
    case 6: {
      const MapTable& t = GetMapTable(MapTableKind::kEventMarker);
      const EventMarkerRecord* r = PanelFind(EventMarkerRecords, &EventMarkerRecord::markerId, key);
      if (!r) { found = false; break; }
      panel->name = MapTableText(t, r->name);
      break;
    }
    case 7: {
      panel->areaRecord = PanelAreaRecord(key);
      int32_t count = 0;
      const MapMenuRecord* records = MapMenuRecords(&count);
      if (panel->areaRecord < 0 || !records) { found = false; break; }
      const MapMenuRecord& area = records[panel->areaRecord];
      panel->name = PanelAreaName(area);
      PanelSetPath(panel, "visual/map/warppt/", MapTableText(GetMapTable(MapTableKind::kMenu), area.warpPicture));
      int32_t warpCount = 0;
      const WarpRecord* warps = WarpRecords(&warpCount);
      for (int32_t i = 0; warps && i < warpCount && panel->count < kMapPanelDestinations; ++i) {
        const WarpRecord& w = warps[i];
        if ((w.kind == 10 || w.kind == 1) && w.warpGroup == area.warpGroup && IsWarpOpen(w.warpId))
          panel->destinations[panel->count++] = &w;
      }
      break;
    }
    default:
      found = false;
      break;
  }
  if (!found) {
    panel->kind = 0;
    panel->key = -1;
  }
}

void MapInfoPanelReleaseRequest(MapInfoPanel* panel) {
  AsyncLoadRequest* r = panel->request;
  if (!r) return;
  // A menu still open at shutdown closes after the request pool was released with its records.
  if (!CAsyncMgrPoolHolds(r)) {
    panel->request = nullptr;
    return;
  }
  // A read still queued keeps its buffer until the reader is done with it.
  if (r->state.load() == 0) return;
  MemFree(r->buffer);
  r->buffer = nullptr;
  CAsyncMgrPoolRemove(r);
  panel->request = nullptr;
}

void MapInfoPanelLoadPicture(MapInfoPanel* panel) {
  if (!panel->path[0]) return;
  if (!panel->request) {
    AsyncLoadRequest* r = CAsyncMgrRequestAlloc();
    if (!r) return;
    std::memset(r->name, 0, sizeof r->name);
    r->buffer = nullptr;
    r->state.store(kAsyncStateIdle);
    r->done = 0;
    r->bufferSize = 0;
    r->value = 0;
    panel->request = CAsyncMgrPoolAdd(r);
    if (!panel->request) return;
  }
  AsyncLoadRequest* r = panel->request;
  const int32_t state = r->state.load();
  if (state == kAsyncStateIdle) {
    // The full path stays in the panel's own buffer; the request keeps only its bounded name.
    if (!GetMapMenuHooks().dataPath ||
        !GetMapMenuHooks().dataPath(panel->path, panel->fullPath, sizeof panel->fullPath)) {
      SafeFormat(panel->fullPath, sizeof panel->fullPath, "%s", panel->path);
    }
    const int64_t size = FileSizeByName(panel->fullPath);
    if (size <= 0 || size > 0x7FFFFFFF) {
      ErrorLog("UpdateAsyncData %s size 0\n", panel->path);
      panel->path[0] = 0;
      return;
    }
    if (!AsyncBufferAlloc(r, static_cast<int32_t>(size))) return;
    if (!AsyncRequestStart(r, panel->fullPath, static_cast<uint64_t>(panel->loadSerial)))
      r->state.store(kAsyncStateIdle);
    return;
  }
  if (state == 0) return;
  if (state == 1 && r->value == static_cast<uint64_t>(panel->loadSerial)) {
    const bool cached = FileCacheAdd(panel->path, r->buffer, r->bufferSize, 0) == 0;
    PanelReleasePicture(panel);
    panel->picture = GetMapMenuHooks().loadTexture ? GetMapMenuHooks().loadTexture(panel->path) : -1;
    if (cached) FileCacheRemove(panel->path);
    PanelRaiseSerial(panel);
  }
  r->done = 1;
  r->state.store(kAsyncStateIdle);
}

void MapInfoPanelClear(MapInfoPanel* panel) {
  PanelReleasePicture(panel);
  panel->pictureFade = 0;
  panel->kind = 0;
  panel->path[0] = 0;
  panel->name = panel->text = nullptr;
  panel->key = -1;
  panel->icon = nullptr;
  panel->listState = 0;
  panel->count = 0;
  panel->chosen = nullptr;
}

void MapInfoPanelSelectPicture(MapInfoPanel* panel) {
  PanelReleasePicture(panel);
  PanelRaiseSerial(panel);  // a picture still in flight is for another row
  if (panel->cursor < 0 || panel->cursor >= panel->count) return;
  const WarpRecord* w = panel->destinations[panel->cursor];
  const char* folder = w->warpId >= 80 && w->warpId <= 102 ? "visual/map/location/" : "visual/map/warppt/";
  PanelSetPath(panel, folder, MapTableText(GetMapTable(MapTableKind::kWarp), w->picture));
}

bool MapInfoPanelHasUsableDestination(GameScene* scene, const MapInfoPanel* panel) {
  for (int32_t i = 0; i < panel->count; ++i)
    if (!PanelBlocked(scene, panel->destinations[i]->warpId)) return true;
  return false;
}

void MapInfoPanelInput(GameScene* scene, MapInfoPanel* panel, const MapMenuInput& input) {
  const uint32_t pressed = input.padPressed, repeat = input.padRepeat | input.padPressed;
  switch (panel->listState) {
    case 0:
      panel->listFade = std::max(0.0f, panel->listFade - 1.0f);
      if ((pressed & kMapPadDecide) && panel->kind == 7) {
        if (MapInfoPanelHasUsableDestination(scene, panel)) {
          panel->listState = 1;
          panel->listFade = 0;
          MapInfoPanelSelectPicture(panel);
          PanelSe(999);
        } else {
          PanelSe(1005);
        }
      }
      break;
    case 1:
      panel->listState = 2;
      break;
    case 2:
      panel->listFade = std::min(7.0f, panel->listFade + 1.0f);
      if (repeat & (kMapPadUp | kMapPadDown)) {
        const int32_t before = panel->cursor;
        if (repeat & kMapPadUp)
          panel->cursor = panel->cursor <= 0 ? panel->count - 1 : panel->cursor - 1;
        else
          panel->cursor = panel->cursor >= panel->count - 1 ? 0 : panel->cursor + 1;
        if (panel->cursor != before) MapInfoPanelSelectPicture(panel);
        PanelSe(1001);
      } else if (pressed & kMapPadDecide) {
        panel->chosen = panel->destinations[panel->cursor];
      } else if (pressed & kMapPadCancel) {
        panel->listState = 3;
        PanelSe(1000);
      }
      break;
    default: {
      PanelReleasePicture(panel);
      int32_t count = 0;
      const MapMenuRecord* records = MapMenuRecords(&count);
      if (records && panel->areaRecord >= 0 && panel->areaRecord < count)
        PanelSetPath(panel, "visual/map/warppt/",
                MapTableText(GetMapTable(MapTableKind::kMenu), records[panel->areaRecord].warpPicture));
      panel->listState = 0;
      break;
    }
  }
}

void MapInfoPanelDrive(GameScene* scene, MapMenuState* state, const MapMenuInput& input) {
  MapInfoPanel* panel = &state->panel;
  const MapIconEntry* h = MapGetHoveredIcon(scene, state);
  int32_t kind = 0, id = -1;
  if (h) {
    switch (h->type) {
      case 3: case 5: case 6: case 16: kind = 5; break;
      case 4: case 8: case 9: case 10: case 11: case 32: case 33: case 34: case 35: case 39: case 40: case 41:
      case 42: case 43: case 44: case 45: case 46: case 49: kind = 6; break;
      case 13: case 20: kind = 2; break;
      case 14: kind = 4; break;
      case 15: kind = 3; break;
      case 18: case 19: case 36: kind = 7; break;
      default: kind = 0; break;
    }
    if (kind == 7)
      id = h->owner ? static_cast<const EventMarkerRecord*>(h->owner)->param : h->iconId;
    else if (kind != 0)
      id = h->iconId;
  }
  panel->wantedKind = kind;
  panel->wantedKey = id;
  panel->wantedIcon = h;
  panel->worldFlag = state->mode == 1;
  const float step = input.step;
  panel->clock += step;
  const bool changed =
      panel->wantedKind != panel->kind || panel->wantedKey != panel->key || panel->wantedIcon != panel->icon;
  if (panel->kind == 7 && panel->count > 0 && !(input.gameState & 0x200401u) && !input.blocked)
    MapInfoPanelInput(scene, panel, input);
  if (panel->kind != 0) {
    if (changed) {
      panel->slide -= step;
      if (panel->slide < 0.0f) {
        panel->slide = 0;
        MapInfoPanelClear(panel);
      }
    } else {
      panel->slide = std::min(6.0f, panel->slide + step);
      if (panel->picture >= 0)
        panel->pictureFade = std::min(6.0f, panel->pictureFade + step);
      else if (panel->path[0])
        MapInfoPanelLoadPicture(panel);
    }
  } else if (changed) {
    MapInfoPanelSetup(panel, panel->wantedKind, panel->wantedKey, panel->wantedIcon, panel->worldFlag);
    PanelRaiseSerial(panel);
  }
  if (panel->request && panel->request->done && panel->request->buffer) panel->request->done = 0;
}

float MapInfoPanelNameWidth(const MapInfoPanel* panel) {
  return panel->name && *panel->name ? CanvasTextWidth(panel->name, 28.0f) : 0.0f;
}

float MapInfoPanelTextHeight(const MapInfoPanel* panel) {
  if (panel->kind == 2 || !panel->text || !*panel->text) return 0.0f;
  int32_t lines = 1;
  float lineHeight = 24.0f;
  if (auto measure = GetCanvas2D().measure) measure(panel->text, 24.0f, 0, &lines, &lineHeight);
  return static_cast<float>(std::max(lines, 1)) * lineHeight;
}

void MapInfoPanelDraw(GameScene* scene, const MapInfoPanel* panel) {
  if (panel->kind == 0 || panel->kind == 6) return;
  const float a = std::clamp(panel->slide / 6.0f, 0.0f, 1.0f);
  const float x = 2274.0f - 872.0f * std::clamp(std::sin(a * kPanelPi / 2.0f), 0.0f, 1.0f);
  const float textHeight = MapInfoPanelTextHeight(panel);
  const bool hasText = panel->text && *panel->text;
  float h = 228.0f;
  if (panel->kind == 2 || panel->kind == 4)
    h = textHeight + 270.0f + (hasText ? 12.0f : 0.0f);
  else if (panel->kind == 7)
    h = panel->areaRecord < 0 ? 228.0f : panel->count > 0 ? 300.0f : 270.0f;
  DrawFrameBox(scene, x, 200.0f, 354.0f, h, a);
  if (panel->picture >= 0)
    CanvasSprite(panel->picture, x + 35.0f, 230.0f, x + 341.0f, 383.0f, 0, 0, 1, 1, a * panel->pictureFade / 6.0f);
  if (panel->name && *panel->name) {
    const float w = MapInfoPanelNameWidth(panel);
    PanelText(panel->name, x + 187.0f, 390.0f, 28.0f, a, w > 0 ? std::min(1.0f, 306.0f / w) : 1.0f, 0xFFDAD0A0u, 1);
  }
  DrawNamePlateFrame(scene, x + 15.0f, 408.0f, 346.0f);
  if (panel->kind == 2 || panel->kind == 4) {
    int32_t warpId = panel->key;
    if (panel->kind == 4) {
      int32_t count = 0;
      const LocationRecord* locations = LocationRecords(&count);
      warpId = -1;
      for (int32_t i = 0; locations && i < count; ++i)
        if (locations[i].id == panel->key) {
          warpId = locations[i].warpId;
          break;
        }
    }
    const uint32_t colour = PanelBlocked(scene, warpId) ? 0xFF7F7F7Fu : 0xFFFFFFFFu;
    if (panel->kind == 4 && hasText) PanelText(panel->text, x + 40.0f, 438.0f, 24.0f, a, 1.0f, 0xFFFFFFFFu, 0);
    const float y = hasText ? 446.0f + textHeight : 434.0f;
    PanelText(PanelLiteral(kMapTextWarpPrompt), x + 120.0f, y, 28.0f, a, 1.0f, colour, 0);
    DrawActionGlyph(100, x + 260.0f, y, a, 1.75f, colour);
  } else if (panel->kind == 5) {
    int32_t items[3], rates[3], lines[3];
    if (GetMapMenuHooks().itemPoint && GetMapMenuHooks().itemPoint(panel->key & 0xFFFFFF, items, rates)) {
      const int32_t n = MapItemPointLines(items, rates, lines);
      char line[160];
      for (int32_t i = 0; i < n; ++i) {
        line[0] = 0;
        if (GetMapMenuHooks().itemLine) GetMapMenuHooks().itemLine(lines[i], line, static_cast<int32_t>(sizeof line));
        PanelText(line, x, 551.0f + 40.0f * i, 38.0f, a, 1.0f, 0xFFFFFFFFu, 0);
      }
    }
  } else if (panel->kind == 7) {
    float y = 434.0f;
    if (panel->count > 0) {
      const uint32_t colour = MapInfoPanelHasUsableDestination(scene, panel) ? 0xFFFFFFFFu : 0xFF7F7F7Fu;
      PanelText(PanelLiteral(kMapTextWarpPrompt), x + 120.0f, 434.0f, 28.0f, a, 1.0f, colour, 0);
      DrawActionGlyph(100, x + 260.0f, 434.0f, a, 1.75f, colour);
      y = 470.0f;
    }
    if (panel->icon && (panel->icon->type == 18 || panel->icon->type == 19 || panel->icon->type == 36)) {
      const uint32_t colour = panel->listState == 0 ? 0xFFFFFFFFu : 0xFF7F7F7Fu;
      PanelText(PanelLiteral(kMapTextAreaPrompt), x + 120.0f, y, 28.0f, a, 1.0f, colour, 0);
      DrawActionGlyph(121, x + 260.0f, y, a, 1.75f, colour);
    }
    if (panel->count > 0) {
      const float la = a * panel->listFade / 7.0f;
      DrawFrameBox(scene, x - 290.0f, 480.0f, 354.0f, 34.0f * panel->count + 30.0f, la);
      for (int32_t i = 0; i < panel->count; ++i) {
        const char* name = GetWarpName(panel->destinations[i]);
        const float w = name ? CanvasTextWidth(name, 28.0f) : 0.0f;
        PanelText(name ? name : "", x - 230.0f, 510.0f + 34.0f * i, 28.0f, la, w > 270.0f ? 270.0f / w : 1.0f,
             PanelBlocked(scene, panel->destinations[i]->warpId) ? 0xFF7F7F7Fu : 0xFFFFFFFFu, 0);
      }
      DrawMarkerSprite(scene, x - 290.0f + 6.0f * std::sin(panel->clock * 0.1f), 524.0f + 34.0f * panel->cursor, la);
    }
  }
}
