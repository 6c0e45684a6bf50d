#include "fieldobj/char_markers.h"

#include <algorithm>
#include <cmath>

#include "fieldobj/fieldobj_area.h"

namespace {


bool JitterKind(int32_t kind) { return (kind >= 2 && kind <= 10) || (kind >= 13 && kind <= 18); }

// The world point of a marker: the offset from its anchor, or the point itself.
Vec4 MarkerPoint(const CharMarker& m) {
  Vec4 p{m.x, m.y, m.z, 1.0f};
  if (m.anchor) p.x += m.anchor->x, p.y += m.anchor->y, p.z += m.anchor->z;
  return p;
}

float DepthFactor(const Vec4& p, const MarkerCamera& camera) {
  Vec4 d{camera.target.x - camera.eye.x, camera.target.y - camera.eye.y, camera.target.z - camera.eye.z, 0.0f};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len > 0.0f) d.x /= len, d.y /= len, d.z /= len;
  const float g = camera.distance;
  float v = (p.x - camera.eye.x) * d.x + (p.y - camera.eye.y) * d.y + (p.z - camera.eye.z) * d.z - g;
  if (v >= -0.1f && v <= 2.0f) v = 0.0f;
  else if (v < -0.1f) v += 0.1f;
  else v -= 2.0f;
  v += g;
  if (v < g) v *= 0.85f;
  v = std::max(v, 1.0f);
  return std::clamp(g / v, 0.5f, 2.0f);
}

}  // namespace

int32_t FindMarkerSlot(CharMarkerTable* table, int32_t kind, const void* owner, float* jitterX, float* jitterY) {
  SysLockGuard guard(&table->lock);
  *jitterX = *jitterY = 0.0f;
  int32_t slot = -1;
  bool named = false;
  for (int32_t i = 0; i < kCharMarkers; ++i) {
    const CharMarker& m = table->entries[i];
    if (slot < 0 && m.kind == 0) slot = i;
    if (owner && m.owner == owner) named = true;
  }
  if (named && JitterKind(kind)) {
    *jitterX = RandomUnitFloat() * 48.0f - 12.0f;
    *jitterY = RandomUnitFloat() * 48.0f - 12.0f;
  }
  return slot;
}

void SetCharMarker(CharMarkerTable* table, int32_t kind, int32_t value, float x, float y, float z, float scale,
                   const Vec4* anchor, const void* owner) {
  if (!table || !(x >= -50000.0f)) return;
  SysLockGuard guard(&table->lock);
  float jx = 0.0f, jy = 0.0f;
  const int32_t slot = FindMarkerSlot(table, kind, owner, &jx, &jy);
  if (slot < 0) return;
  CharMarker& m = table->entries[slot];
  m = CharMarker{};
  m.kind = kind;
  m.value = value;
  m.x = x, m.y = y, m.z = z;
  m.screenX = m.screenY = -100000000.0f;
  m.anchor = anchor;
  m.owner = owner;
  m.alpha = 1.0f;
  m.red = m.green = m.blue = 1.0f;
  m.shownX = -9999999.0f;
  m.jitterX = jx, m.jitterY = jy;
  m.scale = scale;
  m.depthFactor = 1.0f;
}

void UpdateCharMarkers(CharMarkerTable* table, float frameStep, const MarkerCamera& camera,
                       bool (*project)(const Vec4& world, float* sx, float* sy)) {
  if (!table) return;
  SysLockGuard guard(&table->lock);
  for (CharMarker& m : table->entries) {
    if (m.kind == 0) continue;
    if (m.kind < 8 || m.kind > 10) {
      m.timer += frameStep;
      continue;
    }
    if (m.kind == 8) m.red = 0.0f, m.green = 1.0f, m.blue = 0.0f;
    else m.red = 1.0f, m.green = 0.0f, m.blue = 1.0f;
    const float t = m.timer;
    // The jitter moves once per step whatever the step length: a jump up and back.
    if (t < 5.0f) {
      m.jitterY -= (5.0f - t) * 0.6666667f;
      m.alpha = t * 0.2f;
    } else if (t < 10.0f) {
      m.jitterY += (t - 5.0f) * 0.6666667f;
      m.alpha = 1.0f;
    } else if (t < 20.0f) {
      m.alpha = (20.0f - t) * 0.1f;
    } else {
      m.kind = 0;
    }
    m.timer += frameStep;
    if (m.kind == 0) continue;
    const Vec4 point = MarkerPoint(m);
    if (m.follow || m.screenX < -10000.0f) {
      float sx = 0.0f, sy = 0.0f;
      if (project && project(point, &sx, &sy)) m.screenX = sx, m.screenY = sy;
    }
    if (m.screenX >= -10000.0f) {
      m.shownX = m.screenX + m.jitterX;
      m.shownY = m.screenY + m.jitterY;
    }
    // Measured from the point that is projected, anchored or not.
    m.depthFactor = DepthFactor(point, camera);
  }
}

void DrawMarkerNumber(int32_t texture, uint32_t argb, float alpha, int32_t value, float x, float y, float w, float s) {
  if (!GetHudCanvas().texRect || texture < 0) return;
  uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int32_t n = 1;
  for (uint32_t t = v / 10; t; t /= 10) ++n;
  float texW = 0.0f, texH = 0.0f;
  if (GetHudCanvas().textureSize) GetHudCanvas().textureSize(texture, &texW, &texH);
  const float du = texW > 0.0f ? 0.5f / texW : 0.0f, dv = texH > 0.0f ? 0.5f / texH : 0.0f;
  float pen = x + static_cast<float>(n) * s / 2.0f;
  for (int32_t i = 0; i < n; ++i, v /= 10) {
    pen -= s;
    const float u0 = 0.296875f + static_cast<float>(v % 10) * 0.0703125f;
    const float rect[4] = {pen, y - s / 2.0f, pen + w, y + s / 2.0f};
    const float uv[4] = {u0 + du, dv, u0 + 0.0703125f - du, 0.0703125f - dv};
    GetHudCanvas().texRect(texture, rect, uv, alpha, 0.0f, argb);
  }
}

void DrawCharMarkers(CharMarkerTable* table, int32_t texture, float hudAlpha, uint32_t tint) {
  if (!table) return;
  SysLockGuard guard(&table->lock);
  for (const CharMarker& m : table->entries) {
    if (m.kind == 0 || m.shownX < -9999000.0f) continue;
    const float e = m.scale * m.depthFactor;
    auto channel = [](uint32_t c, float f) {
      return static_cast<uint32_t>(std::clamp(static_cast<float>(c & 0xFF) * f, 0.0f, 255.0f));
    };
    const uint32_t argb = 0xFF000000u | channel(tint >> 16, m.red) << 16 | channel(tint >> 8, m.green) << 8 |
                          channel(tint, m.blue);
    DrawMarkerNumber(texture, argb, hudAlpha * m.alpha, m.value, m.shownX, m.shownY, 64.0f * e, 44.0f * e);
  }
}
