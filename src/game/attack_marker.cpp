#include "game/attack_marker.h"

#include <cmath>
#include <cstring>

#include "game/game_area.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/libcpu/mallocr.h"
#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/render_context.h"

namespace {

constexpr float kRadius = 386.78f;

MarkerList& List() { return GetGameArea().markers; }

CAtkWarn* At(int32_t i) { return static_cast<CAtkWarn*>(List().pool.items[i]); }

Vec4 Normalised(float x, float y, float z) {
  Vec4 v{x, y, z, 0.0f};
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length > 0.0f) {
    v.x /= length;
    v.y /= length;
    v.z /= length;
  }
  return v;
}

float Wrap(float a) {
  if (a > kPi) a -= 2.0f * kPi;
  if (a <= -kPi) a += 2.0f * kPi;
  return a;
}

}  // namespace

void MarkerInit(int32_t texture) {
  MarkerList& list = List();
  if (list.pool.items) {
    ErrorLog("OKASHI\n");
    MarkerShutdown();
  }
  TCMemMgr::Create(&list.pool, kMarkerCapacity, "CAtkWarn");
  list.texture = texture;
}

void MarkerSet(int32_t key, const float* position, int32_t kind) {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  if (!list.pool.items) return;
  for (int32_t i = 0; i < list.pool.count; ++i) {
    CAtkWarn* m = At(i);
    if (m->key != key) continue;
    m->projected = 0;
    std::memcpy(m->position, position, sizeof m->position);
    m->kind = kind;
    return;
  }
  if (list.pool.count >= kMarkerMax) return;
  auto* m = static_cast<CAtkWarn*>(MemAlloc(sizeof(CAtkWarn)));
  if (!m) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return;
  }
  *m = CAtkWarn{};
  m->key = key;
  m->kind = kind;
  std::memcpy(m->position, position, sizeof m->position);
  TCMemMgr::Add(&list.pool, m);
}

void MarkerProject(const float* eye, const float* lookAt, float fov) {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  if (!list.pool.items || list.pool.count == 0) return;
  const Vec4 f = Normalised(lookAt[0] - eye[0], lookAt[1] - eye[1], lookAt[2] - eye[2]);
  const Vec4 r = Normalised(f.y, -f.x, 0.0f);
  const Vec4 u = Normalised(r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x);
  const float limitV = std::cos(kPi / 2.0f - 0.7500002f * fov / 2.0f);
  const float limitS = std::cos(kPi / 2.0f - fov / 2.0f);
  for (int32_t i = 0; i < list.pool.count; ++i) {
    CAtkWarn* m = At(i);
    if (m->projected) {
      if (m->life > -1) --m->life;
      continue;
    }
    const Vec4 d = Normalised(m->position[0] - eye[0], m->position[1] - eye[1], m->position[2] - eye[2]);
    const float s = d.x * r.x + d.y * r.y + d.z * r.z;
    float v = d.x * u.x + d.y * u.y + d.z * u.z;
    const float w = d.x * f.x + d.y * f.y + d.z * f.z;
    const bool inside = std::fabs(v) < limitV && std::fabs(s) < limitS && w > 0.0f;
    if (inside) {
      if (m->life > 0) --m->life;
    } else if (m->life < 10) {
      ++m->life;
    }
    if (w < 0.0f && v > 0.0f) v = -v;  // behind the camera: point down
    float theta = std::atan2(s, v);
    if (m->life > 1) theta = m->angle + Wrap(theta - m->angle) / 2.0f;
    theta = Wrap(theta);
    m->angle = theta;
    m->projected = 1;
    const float cx = 960.0f + kRadius * std::sin(theta), cy = 540.0f - kRadius * std::cos(theta);
    m->box[0] = cx - 32.0f;
    m->box[1] = cy - 32.0f;
    m->box[2] = cx + 32.0f;
    m->box[3] = cy + 32.0f;
  }
}

void MarkerRemove(CAtkWarn* marker) {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  TCMemMgr::Remove(&list.pool, marker);
}

void MarkerPurge() {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  if (!list.pool.items) return;
  for (int32_t i = list.pool.count - 1; i >= 0; --i)
    if (At(i)->life < 0) MarkerRemove(At(i));
}

void MarkerClearAll() {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  if (!list.pool.items) return;
  for (int32_t i = list.pool.count - 1; i >= 0; --i) MarkerRemove(At(i));
}

void MarkerShutdown() {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  if (list.pool.items) TCMemMgr::Release(&list.pool);
  list.pool.count = 0;
  list.pool.OverNum = 0;
}

int32_t MarkerCount() {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  return list.pool.items ? list.pool.count : 0;
}

const CAtkWarn* MarkerAt(int32_t index) {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  return list.pool.items && index >= 0 && index < list.pool.count ? At(index) : nullptr;
}

void MarkerDraw(RenderContext* kernel) {
  MarkerList& list = List();
  SysLockGuard guard(&list.lock);
  // Without the battle UI picture there is nothing to cut the markers from.
  if (!kernel || !kernel->textureManager || !list.pool.items || list.texture < 0) return;
  int32_t first = 0, total = 0;
  for (int32_t i = 0; i < list.pool.count; ++i) {
    const CAtkWarn* m = At(i);
    if (!m->projected || m->life <= 0) continue;
    total += 6;
    if (m->kind == 0) first += 6;
  }
  if (total == 0) return;
  auto* v = static_cast<TexturedVertex2D*>(mallocr(&kernel->frame.frameData[kernel->draw.recordingRow],
                                                   static_cast<size_t>(total) * sizeof(TexturedVertex2D), 16));
  if (!v) return;
  // Kind 0 first so that the other kind draws over it.
  int32_t next[2] = {0, first};
  for (int32_t i = 0; i < list.pool.count; ++i) {
    const CAtkWarn* m = At(i);
    if (!m->projected || m->life <= 0) continue;
    const float lifeAlpha = std::fmin(static_cast<float>(m->life) * 0.2f, 1.0f);
    const auto a = static_cast<uint8_t>(static_cast<int32_t>(lifeAlpha * 255.0f));
    const float v0 = m->kind == 0 ? 832.0f : 768.0f;
    const float cx = (m->box[0] + m->box[2]) * 0.5f, cy = (m->box[1] + m->box[3]) * 0.5f;
    const float c = std::cos(m->angle), s = std::sin(m->angle);
    // Corners: top-left, top-right, bottom-left, bottom-right.
    const float corner[4][4] = {{m->box[0], m->box[1], 480.0f, v0},
                                {m->box[2], m->box[1], 544.0f, v0},
                                {m->box[0], m->box[3], 480.0f, v0 + 64.0f},
                                {m->box[2], m->box[3], 544.0f, v0 + 64.0f}};
    static constexpr int32_t kOrder[6] = {0, 1, 2, 1, 3, 2};
    TexturedVertex2D* out = v + next[m->kind == 0 ? 0 : 1];
    next[m->kind == 0 ? 0 : 1] += 6;
    for (int32_t k = 0; k < 6; ++k) {
      const float* p = corner[kOrder[k]];
      const float dx = p[0] - cx, dy = p[1] - cy;
      out[k] = TexturedVertex2D{p[2], p[3], 255, 255, 255, a, cx + c * dx - s * dy, cy + s * dx + c * dy, 0xFFFF};
    }
  }
  DrawColorPrims(kernel->textureManager, list.texture, v, total / 3, kPrimTriangleList, 0xFFFFFFFFu, 0);
}
