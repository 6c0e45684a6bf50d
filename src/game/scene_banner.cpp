#include "game/scene_banner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "table/item_table.h"
#include "libmisc/errorlog.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

void CopyCut(char* dst, const char* src) {
  std::strncpy(dst, src ? src : "", kBannerTextBytes - 1);
  dst[kBannerTextBytes - 1] = '\0';
}

int32_t Next(int32_t i) { return (i + 1) % kBannerEntries; }

float Frac(float v) { return v - std::trunc(v); }

float Wrap01(float v) {
  if (v >= 1.0f) v -= 1.0f;
  if (v < 0.0f) v += 1.0f;
  return v;
}

}  // namespace

void SceneBannerPush(SceneBanner* banner, const char* text, int32_t value) {
  if (!banner) return;
  // Equal indices mean empty or full; a full queue drops its oldest text to the new one.
  bool full = false;
  if (banner->writeIndex == banner->readIndex)
    for (const auto& t : banner->texts) full = full || t[0] != '\0';
  CopyCut(banner->texts[banner->writeIndex], text);
  banner->values[banner->writeIndex] = value;
  banner->writeIndex = Next(banner->writeIndex);
  if (full) banner->readIndex = banner->writeIndex;
}

void SceneBannerCancel(SceneBanner* banner, const char* text) {
  if (!banner || !text) return;
  if (std::strcmp(banner->current, text) == 0) {
    if (banner->timer > 69.0f) banner->timer = kBannerShowTime - banner->timer;
    else if (banner->timer > 6.0f) banner->timer = 6.0f;
  }
  // Queued entries are the non-empty ones; consumed ones are emptied by the step.
  for (auto& t : banner->texts)
    if (std::strcmp(t, text) == 0) t[0] = '\0';
}

void SceneBannerStep(SceneBanner* banner, float step) {
  if (!banner) return;
  if (banner->timer > 0.0f) banner->timer = std::max(banner->timer - step, 0.0f);
  if (banner->timer > 0.0f) return;
  for (int32_t n = 0, i = banner->readIndex; n < kBannerEntries; ++n, i = Next(i)) {
    if (!banner->texts[i][0]) continue;
    banner->readIndex = Next(i);
    std::memcpy(banner->current, banner->texts[i], kBannerTextBytes);
    banner->currentValue = banner->values[i];
    banner->texts[i][0] = '\0';
    banner->timer = kBannerShowTime;
    return;
  }
}

void RecentItemsInit(RecentItems* list) {
  for (int32_t i = 0; i < kRecentItems; ++i) {
    list->ids[i] = -1;
    list->times[i] = 0.0f;
  }
}

void MarkRecentItem(RecentItems* list, int32_t id) {
  if (!list) return;
  int32_t slot = -1;
  for (int32_t i = kRecentItems - 1; i >= 0 && slot < 0; --i)
    if (list->times[i] == 0.0f || (list->ids[i] == id && list->times[i] > 0.0f)) slot = i;
  if (slot < 0) {
    slot = 0;
    for (int32_t i = 1; i < kRecentItems; ++i)
      if (list->times[i] < list->times[slot]) slot = i;
  }
  list->ids[slot] = id;
  list->times[slot] = kRecentItemTime;
}

void RecentItemsStep(RecentItems* list, float step) {
  if (!list) return;
  for (int32_t i = 0; i < kRecentItems; ++i) {
    if (list->times[i] <= 0.0f) continue;
    list->times[i] -= step;
    if (list->times[i] < 0.0f) {
      list->times[i] = 0.0f;
      list->ids[i] = -1;
    }
  }
}

void ScrollStripInit(ScrollStrip* strip) {
  std::memset(strip, 0, sizeof *strip);
  for (int32_t& t : strip->textures) t = -1;
}

void ScrollStripStep(ScrollStrip* strip, float timeScale, const ScrollStripView& view) {
  if (!strip) return;
  // 1. Fade.
  if (strip->hidden) {
    strip->fadeLevel -= timeScale;
    if (strip->fadeLevel <= 0.0f) strip->fadeLevel = strip->fadeLength = 0.0f;
  } else {
    strip->fadeLevel = std::min(strip->fadeLevel + timeScale, strip->fadeLength);
  }
  strip->visible = strip->fadeLength != 0.0f ? strip->fadeLevel / strip->fadeLength : 0.0f;
  // 2. The camera drives the texture.
  const float dx = view.camera[0] - strip->lastCamera[0];
  const float dy = view.camera[1] - strip->lastCamera[1];
  const float dz = view.camera[2] - strip->lastCamera[2];
  const float ch = std::cos(view.heading), sh = std::sin(view.heading);
  const float cp = std::cos(view.pitch), sp = std::sin(view.pitch);
  strip->cameraOffset[0] = Frac(strip->cameraOffset[0] + (dx * ch + dy * sh) * 0.1f);
  strip->cameraOffset[1] = Frac(strip->cameraOffset[1] - (cp * dz + sp * (dy * ch - dx * sh)) * 0.125f);
  // 3. The vertices.
  if (strip->visible > 0.0f) {
    uint32_t k = 0;
    float shift = 0.0f;
    const int32_t p = strip->tilePeriod;
    if (p != 0) {
      const uint32_t period = static_cast<uint32_t>(p < 0 ? -static_cast<int64_t>(p) : p);
      k = view.tickCounter / period;
      shift = static_cast<float>(view.tickCounter % period) / static_cast<float>(p) * -64.0f;
    }
    for (int32_t i = 0; i < 2; ++i) strip->scrollOffset[i] = Wrap01(strip->scrollOffset[i] + strip->scrollSpeed[i]);
    const float offS = strip->freezeH ? 0.0f : strip->cameraOffset[0] + strip->scrollOffset[0];
    const float offT = strip->freezeV ? 0.0f : strip->cameraOffset[1] + strip->scrollOffset[1];
    const int32_t columns = shift <= -32.0f ? 10 : 9;
    const uint8_t alpha = static_cast<uint8_t>(std::clamp(strip->visible, 0.0f, 1.0f) * 255.0f);
    ScrollStripVertex grid[kStripColumnsMax][3];
    for (int32_t i = 0; i < columns; ++i) {
      const float x = static_cast<float>(i) * 64.0f + shift;
      float d = 36.0f + 20.0f * static_cast<float>(std::abs(static_cast<int32_t>((i + k) & 3u) - 2));
      float o = 160.0f, e = 272.0f;
      if (strip->side == 1) {
        d = 272.0f - d;
        o = -160.0f;
        e = 0.0f;
      }
      const float ys[3] = {d, d + o, e};
      for (int32_t r = 0; r < 3; ++r) {
        ScrollStripVertex& v = grid[i][r];
        v.x = x;
        v.y = ys[r];
        v.z = 0.0f;
        v.s = x / 256.0f + offS;
        v.t = ys[r] / 256.0f + offT;
        v.colour[0] = v.colour[1] = v.colour[2] = 255;
        v.colour[3] = r == 0 ? 0 : alpha;
      }
    }
    // Each gap is a strip of two quads (inner edge to middle, middle to the screen edge); the
    // gaps are joined by repeating the last vertex of one and the first of the next.
    int32_t n = 0;
    for (int32_t i = 0; i + 1 < columns; ++i) {
      if (i > 0) {
        strip->vertices[n] = strip->vertices[n - 1];
        ++n;
        strip->vertices[n++] = grid[i][0];
      }
      for (int32_t r = 0; r < 3; ++r) {
        strip->vertices[n++] = grid[i][r];
        strip->vertices[n++] = grid[i + 1][r];
      }
    }
    strip->vertexCount = n;
  }
  // 4.
  std::memcpy(strip->lastCamera, view.camera, sizeof strip->lastCamera);
}

void ScrollStripDraw(const ScrollStrip* strip, int32_t mode) {
  if (!strip || mode < 0 || mode > 2) return;
  const int32_t texture = strip->textures[mode];
  if (texture < 0 || strip->visible < 0.001f || strip->vertexCount <= 0) return;
  RenderContext* kernel = GetRenderContext();
  if (!kernel || !kernel->textureManager) return;
  // Refuses (and logs) outside an open frame or while the row is being drawn.
  if (!PrimitiveGate(kernel)) return;
  // Blended, without depth; the caller's states come back afterwards.
  int32_t blend[2] = {0, 0}, depth[2] = {0, 0};
  GetStateValue(kernel, kStateBlend, &blend[0], &blend[1]);
  GetStateValue(kernel, kStateDepthBuffer, &depth[0], &depth[1]);
  SetState(kernel, kStateBlend, 0, 0);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  DrawTex3D(kernel->textureManager, texture, nullptr, nullptr, nullptr, strip->vertices, strip->vertexCount,
            kPrimTriangleStrip, nullptr, nullptr, nullptr, 0);
  SetState(kernel, kStateDepthBuffer, depth[0], depth[1]);
  SetState(kernel, kStateBlend, blend[0], blend[1]);
}

int32_t ItemRecordCompare(const ItemEntry* a, const ItemEntry* b, const ItemTable* table, const int16_t* owned,
                          int32_t ownedCount) {
  const bool va = a && a->id != -1;
  const bool vb = b && b->id != -1;
  if (!va || !vb) return va == vb ? 0 : va ? -1 : 1;
  auto group = [table](const ItemEntry* e) {
    return table && table->groupOfType ? table->groupOfType(e->type) : 999;
  };
  auto count = [owned, ownedCount](const ItemEntry* e) {
    return owned && e->id >= 0 && e->id < ownedCount ? owned[e->id] : 0;
  };
  auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int32_t c = cmp(group(a), group(b))) return c;
  if (int32_t c = cmp(a->sortValue, b->sortValue)) return c;
  if (int32_t c = cmp(a->id, b->id)) return c;
  return cmp(count(b), count(a));
}
