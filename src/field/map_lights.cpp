#include "field/map_lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "field/sine_batch.h"
#include "libmisc/errorlog.h"

namespace {

constexpr int32_t kIdWrap = 0x3FFFFFFF;

struct ViewPlanes {
  float sx, sz;  // side planes: normalise(1/(t aspect), 0, 1)
  float ty, tz;  // top planes: normalise(0, 1/t, 1)
  float nearZ, farZ;
};

ViewPlanes MakePlanes(float fovY, float aspect, float nearZ, float farZ) {
  const float t = std::tan(fovY * 0.5f);
  const float a = 1.0f / (t * aspect);
  const float b = 1.0f / t;
  const float la = std::sqrt(a * a + 1.0f);
  const float lb = std::sqrt(b * b + 1.0f);
  return ViewPlanes{a / la, 1.0f / la, b / lb, 1.0f / lb, nearZ, farZ};
}

inline bool InView(const ViewPlanes& p, float x, float y, float z, float r) {
  return z + r >= p.nearZ && z - r <= p.farZ && -std::fabs(x) * p.sx + z * p.sz + r >= 0.0f &&
         -std::fabs(y) * p.ty + z * p.tz + r >= 0.0f;
}

// The same tests without early exits, so that a loop over many lights runs several lanes wide:
// 1 in view, else 0.
inline int32_t InViewFlat(const ViewPlanes& p, float x, float y, float z, float r) {
  return static_cast<int32_t>(z + r >= p.nearZ) & static_cast<int32_t>(z - r <= p.farZ) &
         static_cast<int32_t>(-std::fabs(x) * p.sx + z * p.sz + r >= 0.0f) &
         static_cast<int32_t>(-std::fabs(y) * p.ty + z * p.tz + r >= 0.0f);
}

constexpr int32_t kBlock = 64;

// One block's view transform, view test and key, in arrays: x, y, z, r in; view x, y, z, the
// test (1 in view) and key out.
struct BlockView {
  float px[kBlock], py[kBlock], pz[kBlock], radius[kBlock];
  float vx[kBlock], vy[kBlock], vz[kBlock], keys[kBlock];
  int32_t inView[kBlock];
};

[[gnu::always_inline]] inline void ViewBlock(BlockView* b, int32_t n, const Matrix44& view, const Vec4& eye,
                                             const ViewPlanes& planes) {
  // Locals, which the stores into the block cannot alias.
  const float m0 = view.m[0], m1 = view.m[1], m2 = view.m[2], m4 = view.m[4], m5 = view.m[5], m6 = view.m[6];
  const float m8 = view.m[8], m9 = view.m[9], m10 = view.m[10], m12 = view.m[12], m13 = view.m[13];
  const float m14 = view.m[14];
  const float ex = eye.x, ey = eye.y, ez = eye.z;
  const ViewPlanes p = planes;
  for (int32_t j = 0; j < n; ++j) {
    const float x = b->px[j], y = b->py[j], z = b->pz[j], r = b->radius[j];
    const float tx = x * m0 + y * m4 + z * m8 + m12;
    const float ty = x * m1 + y * m5 + z * m9 + m13;
    const float tz = x * m2 + y * m6 + z * m10 + m14;
    b->vx[j] = tx;
    b->vy[j] = ty;
    b->vz[j] = tz;
    b->inView[j] = InViewFlat(p, tx, ty, tz, r);
    const float dx = x - ex, dy = y - ey, dz = z - ez;
    b->keys[j] = dx * dx + dy * dy + dz * dz - r * r;
  }
}

// Eight lanes where the processor has them; each lane does the same rounded operations.
[[gnu::target("avx2")]] void ViewBlockAvx2(BlockView* b, int32_t n, const Matrix44& view, const Vec4& eye,
                                          const ViewPlanes& planes) {
  ViewBlock(b, n, view, eye, planes);
}

void ViewBlockPlain(BlockView* b, int32_t n, const Matrix44& view, const Vec4& eye, const ViewPlanes& planes) {
  ViewBlock(b, n, view, eye, planes);
}

inline Vec4 ToView(const Matrix44& v, float x, float y, float z) {
  const float* m = v.m;
  return Vec4{x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
              x * m[2] + y * m[6] + z * m[10] + m[14], 1.0f};
}

void Cull(MapLight* l) {
  l->culled = 1;
  l->leaving = 1;
  l->drawFade = 0.0f;
  l->inDrawList = 0;
}

// Advances the phase; returns the angle whose sine the light's animation needs (0, whose sine is
// 0, when it needs none).
inline float AdvancePhase(MapLight* l, float dt) {
  l->phase = ReduceWholeTurns(l->phase + dt * l->animSpeed * 0.10472f, kTwoPi);
  while (l->phase >= kTwoPi) l->phase -= kTwoPi;
  if (l->animMode == 1 || (l->radiusAmp == 0.0f && l->intensityAmp == 0.0f)) return 0.0f;
  return l->phase;
}

// The fade and the animation. Returns false for a light that is dark this frame (faded out, or
// no radius or intensity), which is then finished; otherwise sets p to its world position.
inline bool AnimateLight(MapLight* l, float s, float dt, Vec4* p) {
  if (l->fadeOn) {
    l->level = std::min(l->level + dt, l->fadeTime);
  } else {
    l->level -= dt;
    if (l->level < 0.0f) {
      l->level = 0.0f;
      l->culled = 1;
      return false;
    }
  }
  const float f = l->fadeTime > 0.0f ? l->level / l->fadeTime : 1.0f;
  float i;
  if (l->animMode == 1) {
    const float k = std::min(dt * l->animSpeed * 0.066667f, 1.0f);
    const float u = RandomUnitFloat();
    l->radius += ((2.0f * u - 1.0f) * l->radiusAmp + l->radiusBase - l->radius) * k;
    const float u2 = RandomUnitFloat();
    i = l->intensity + ((2.0f * u2 - 1.0f) * l->intensityAmp + l->intensityBase - l->intensity) * k;
  } else {
    l->radius = s * l->radiusAmp + l->radiusBase;
    i = s * l->intensityAmp + l->intensityBase;
  }
  l->intensity = i * f;
  if (l->radius <= 0.0f || l->intensity <= 0.0f) {
    Cull(l);
    return false;
  }
  *p = l->position;
  if (l->followPos) {
    if (l->followAngle) {
      const float a = l->angleSign ? *l->followAngle : -*l->followAngle;
      const float c = std::cos(a), s = std::sin(a);
      const float x = p->x * c - p->y * s;
      const float y = p->y * c + p->x * s;
      p->x = x;
      p->y = y;
    }
    p->x += l->followPos->x;
    p->y += l->followPos->y;
    p->z += l->followPos->z;
  }
  return true;
}

// The view-dependent part for a light that is lit: in view or not, its key and its draw fade.
inline bool PlaceLight(MapLight* l, const BlockView& b, int32_t j, float dt, bool smooth) {
  l->viewPosition = Vec4{b.vx[j], b.vy[j], b.vz[j], 1.0f};
  if (!b.inView[j]) {
    Cull(l);
    return false;
  }
  l->culled = 0;
  l->sortKey = b.keys[j];
  if (!l->leaving) {
    l->drawFade = smooth ? std::min(l->drawFade + dt, 10.0f) : 10.0f;
  } else {
    l->drawFade -= dt;
    if (!smooth || l->drawFade < 0.0f) {
      l->drawFade = 0.0f;
      l->inDrawList = 0;
    }
  }
  return true;
}

void CopyDraw(DrawPointLight* d, const MapLight* l) {
  const float k = l->intensity * (l->drawFade * 0.1f);
  d->position[0] = l->viewPosition.x;
  d->position[1] = l->viewPosition.y;
  d->position[2] = l->viewPosition.z;
  d->position[3] = l->radius;
  d->colour[0] = l->colour.x * k;
  d->colour[1] = l->colour.y * k;
  d->colour[2] = l->colour.z * k;
  d->colour[3] = l->falloff;
}

void ReleaseIndex(MapLight* l) {
  l->free = 1;
  l->owner = nullptr;
  l->followPos = nullptr;
  l->followAngle = nullptr;
}

}  // namespace

void ResetMapLights(MapLightManager* m) {
  SysLockGuard g(&m->lock);
  m->drawCount = 0;
  m->lightCount = 0;
  m->effectCount = 0;
  m->drawBudget = kMapLightBudget;
  ++m->resets;
}

void SetMapLightBudget(MapLightManager* m, int32_t budget) {
  SysLockGuard g(&m->lock);
  m->drawBudget = std::clamp(budget, 1, kMapLightBudget);
}

int32_t AddMapLight(MapLightManager* m, const char* name, const Vec4& position, const Vec4& colour, float radiusBase,
                    float intensityBase, float falloff) {
  SysLockEnter(&m->lock);
  int32_t index = -1;
  for (int32_t i = m->lightCount - 1; i >= 0; --i) {
    if (m->lights[i].free) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    if (m->lightCount >= kMapLightMax) {
      SysLockLeave(&m->lock);
      ErrorLog("MAPLIGHT set num over %d.\n", kMapLightMax);
      return -1;
    }
    index = m->lightCount++;
  }
  MapLight* l = &m->lights[index];
  std::memset(static_cast<void*>(l), 0, sizeof *l);
  // Ids run 0 .. 0x3FFFFFFE and then repeat.
  int32_t id = m->nextId.load();
  while (!m->nextId.compare_exchange_weak(id, id + 1 >= kIdWrap ? 0 : id + 1)) {
  }
  l->id = id;
  if (name) std::strncpy(l->name, name, sizeof l->name - 1);
  l->phase = kTwoPi * RandomUnitFloat();
  l->fadeTime = 0.1f;
  l->fadeOn = 1;
  l->culled = 1;
  l->leaving = 1;
  l->position = position;
  l->colour = colour;
  l->radiusBase = radiusBase;
  l->intensityBase = intensityBase;
  l->falloff = falloff;
  SysLockLeave(&m->lock);
  return id;
}

void ReleaseMapLight(MapLightManager* m, int32_t id) {
  SysLockGuard g(&m->lock);
  if (MapLight* l = GetMapLightById(m, id)) ReleaseIndex(l);
}

void MapLightReleaseByOwner(MapLightManager* m, const void* owner) {
  SysLockGuard g(&m->lock);
  for (int32_t i = m->lightCount - 1; i >= 0; --i)
    if (!m->lights[i].free && m->lights[i].owner == owner) ReleaseIndex(&m->lights[i]);
}

int32_t FindMapLightId(MapLightManager* m, const char* name, int32_t n) {
  if (!name) return -1;
  SysLockGuard g(&m->lock);
  int32_t seen = 0;
  for (int32_t i = 0; i < m->lightCount; ++i) {
    const MapLight& l = m->lights[i];
    if (l.free || std::strncmp(l.name, name, 32) != 0) continue;
    if (seen++ == n) return l.id;
  }
  return -1;
}

MapLight* GetMapLightById(MapLightManager* m, int32_t id) {
  SysLockGuard g(&m->lock);
  for (int32_t i = 0; i < m->lightCount; ++i)
    if (!m->lights[i].free && m->lights[i].id == id) return &m->lights[i];
  return nullptr;
}

void MapLightFadeById(MapLightManager* m, int32_t id, bool on, float time, bool autoRelease) {
  SysLockGuard g(&m->lock);
  MapLight* l = GetMapLightById(m, id);
  if (!l) return;
  if (time > 0.0f) {
    const float old = l->fadeTime;
    l->fadeTime = time;
    if (old > 0.0f)
      l->level = l->level / old * time;
    else
      l->level = on ? 0.0f : time;
  } else {
    l->fadeTime = l->level = on ? 1.0f : 0.0f;
  }
  l->fadeOn = on ? 1 : 0;
  l->autoRelease = autoRelease ? 1 : 0;
}

void UpdateMapLights(MapLightManager* m, float dt, bool smooth, const Matrix44& view, const Vec4& eye, float fovY,
                     float aspect, float nearZ, float farZ) {
  SysLockGuard g(&m->lock);
  const ViewPlanes planes = MakePlanes(fovY, aspect, nearZ, farZ);
  // Copies the records cannot alias, so the matrix and the eye stay in registers across the
  // writes to each light.
  const Matrix44 viewCopy = view;
  const Vec4 eyeCopy = eye;
  m->drawCount = 0;
  // Visible lights split into those that held a slot last frame (the front of the list) and the
  // rest (the back). A light out of the list always has `leaving` set, so only the held lights in
  // full order and the nearest `drawBudget` of the others decide the draw list: the rest need no
  // sorting.
  // The keys sit beside the indices so the sorts compare within one small array instead of
  // reaching into each light's record.
  struct Ranked {
    float key;
    int32_t index;
  };
  Ranked list[kMapLightMax];
  // The lights go in blocks small enough to stay in the first-level cache. Each block runs in
  // stages: the phases, then the block's sines in one batch, then each light's fade and
  // animation, then the view transform, view test and key for the whole block in plain loops
  // over arrays (which the compiler runs several lanes wide), then each light's state.
  const bool wide = __builtin_cpu_supports("avx2");
  BlockView bv;
  int32_t held = 0, fresh = 0;
  for (int32_t first = 0; first < m->lightCount; first += kBlock) {
    const int32_t n = std::min(kBlock, m->lightCount - first);
    MapLight* block = m->lights + first;
    float angles[kBlock];
    float sines[kBlock];
    for (int32_t j = 0; j < n; ++j) angles[j] = block[j].free ? 0.0f : AdvancePhase(&block[j], dt);
    SineBatch(angles, sines, n);
    bool lit[kBlock];
    for (int32_t j = 0; j < n; ++j) {
      MapLight* l = &block[j];
      Vec4 p{0.0f, 0.0f, 0.0f, 0.0f};
      lit[j] = !l->free && AnimateLight(l, sines[j], dt, &p);
      bv.px[j] = p.x;
      bv.py[j] = p.y;
      bv.pz[j] = p.z;
      bv.radius[j] = lit[j] ? l->radius : 0.0f;
    }
    if (wide)
      ViewBlockAvx2(&bv, n, viewCopy, eyeCopy, planes);
    else
      ViewBlockPlain(&bv, n, viewCopy, eyeCopy, planes);
    for (int32_t j = 0; j < n; ++j) {
      MapLight* l = &block[j];
      if (l->free && !lit[j]) continue;
      const bool visible = lit[j] && PlaceLight(l, bv, j, dt, smooth);
      // Releasing here rather than after the draw list is built changes nothing: the list works
      // from indices and never reads the fields a release clears.
      if (l->level <= 0.0f && l->autoRelease) ReleaseIndex(l);
      if (!visible) continue;
      if (l->inDrawList)
        list[held++] = Ranked{bv.keys[j], first + j};
      else
        list[kMapLightMax - 1 - fresh++] = Ranked{bv.keys[j], first + j};
    }
  }
  auto nearer = [](const Ranked& a, const Ranked& b) { return a.key < b.key; };
  std::sort(list, list + held, nearer);
  Ranked* others = list + kMapLightMax - fresh;
  const int32_t wanted = std::min(fresh, m->drawBudget);
  std::partial_sort(others, others + wanted, list + kMapLightMax, nearer);
  // Held lights keep their slots before nearer newcomers; one ranked past the budget fades out.
  int32_t nearerOthers = 0;
  for (int32_t i = 0; i < held; ++i) {
    MapLight* l = &m->lights[list[i].index];
    if (m->drawCount >= m->drawBudget) {
      l->inDrawList = 0;
      l->leaving = 1;
      continue;
    }
    while (nearerOthers < wanted && others[nearerOthers].key < list[i].key) ++nearerOthers;
    CopyDraw(&m->drawLights[m->drawCount++], l);
    l->leaving = i + nearerOthers >= m->drawBudget ? 1 : 0;
  }
  for (int32_t k = 0; k < wanted && m->drawCount < m->drawBudget; ++k) {
    MapLight* l = &m->lights[others[k].index];
    l->inDrawList = 1;
    l->leaving = 0;
    CopyDraw(&m->drawLights[m->drawCount++], l);
  }

  int32_t shown = 0;
  for (int32_t i = 0; i < m->effectCount; ++i) {
    EffectLight* e = &m->effectLights[i];
    e->lifeFraction = e->lifeMax > 0.0f ? e->life / e->lifeMax : 1.0f;
    const float old = e->life;
    e->life -= dt;
    if (old >= 0.0f && e->life < 0.0f) {
      e->culled = 1;
      continue;
    }
    e->drawColour = Vec4{e->colour.x * e->lifeFraction, e->colour.y * e->lifeFraction,
                         e->colour.z * e->lifeFraction, e->colour.w};
    e->viewPosition = ToView(view, e->position.x, e->position.y, e->position.z);
    e->viewPosition.w = e->position.w;
    const float r = e->position.w;
    e->culled = InView(planes, e->viewPosition.x, e->viewPosition.y, e->viewPosition.z, r) ? 0 : 1;
    if (e->culled) continue;
    const Vec4& v = e->viewPosition;
    e->sortKey = v.x * v.x + v.y * v.y + v.z * v.z - r * r;
    m->effectSortList[shown++] = e;
  }
  std::sort(m->effectSortList, m->effectSortList + shown,
            [](const EffectLight* a, const EffectLight* b) { return a->sortKey < b->sortKey; });
  const int32_t limit = std::min(m->drawBudget + 16, kMapLightDraw);
  for (int32_t k = 0; k < shown && m->drawCount < limit; ++k) {
    const EffectLight* e = m->effectSortList[k];
    DrawPointLight* d = &m->drawLights[m->drawCount++];
    std::memcpy(d->position, &e->viewPosition, sizeof d->position);
    std::memcpy(d->colour, &e->drawColour, sizeof d->colour);
  }
  for (int32_t i = m->effectCount - 1; i >= 0; --i) {
    if (m->effectLights[i].life > 0.0f) continue;
    std::memmove(&m->effectLights[i], &m->effectLights[i + 1],
                 sizeof(EffectLight) * static_cast<size_t>(m->effectCount - i - 1));
    m->effectCount -= 1;
  }
}

float MapLightLevelAt(MapLightManager* m, const Vec4& point, const int32_t excludeIds[2]) {
  SysLockGuard g(&m->lock);
  float r = 0.0f, gr = 0.0f, b = 0.0f, level = 0.0f;
  int32_t n = 0;
  for (int32_t i = 0; i < m->lightCount; ++i) {
    const MapLight& l = m->lights[i];
    if (l.free || l.id == excludeIds[0] || l.id == excludeIds[1]) continue;
    const float dx = l.position.x - point.x, dy = l.position.y - point.y, dz = l.position.z - point.z;
    const float reach = l.radius + 0.25f;
    if (!(std::fabs(dx) < reach && std::fabs(dy) < reach && std::fabs(dz) < reach)) continue;
    const float e = std::max(std::sqrt(dx * dx + dy * dy + dz * dz) - 0.25f, 0.0f);
    if (e >= l.radius) continue;
    const float w = std::pow(1.0f - e / l.radius, l.intensity);
    r += w * l.colour.x;
    gr += w * l.colour.y;
    b += w * l.colour.z;
    level += 0.22425f * r + 0.44025f * gr + 0.0855f * b;
    n += 1;
  }
  if (n >= 1) level /= 0.95f * static_cast<float>(n) + 0.25f;
  return level;
}

void AddEffectLight(MapLightManager* m, const void* owner, const Vec4& position, const Vec4& colour, float lifeTicks) {
  SysLockGuard g(&m->lock);
  EffectLight* e = nullptr;
  for (int32_t i = 0; i < m->effectCount; ++i)
    if (m->effectLights[i].owner == owner) e = &m->effectLights[i];
  if (!e) {
    if (m->effectCount >= kEffectLightMax) return;
    e = &m->effectLights[m->effectCount++];
    std::memset(static_cast<void*>(e), 0, sizeof *e);
  }
  e->position = position;
  e->colour = colour;
  e->owner = owner;
  e->life = e->lifeMax = lifeTicks;
  e->culled = 1;
}
