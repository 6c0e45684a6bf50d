// Trails: the recent positions of an instance as a chain of points from the worker's "Locus"
// pool row, sampled at a rate of the element, with gaps filled and smoothed, aged out after the
// trail life and faded toward the tail.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/effect_data.h"
#include "effect/effect_step.h"
#include "effect/pyrel_manager.h"

namespace {

Vec4 TrailUnit(Vec4 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0.0f ? Vec4{v.x / len, v.y / len, v.z / len, 0.0f} : Vec4{0.0f, 0.0f, 0.0f, 0.0f};
}
void TrailPack(const Vec4& v, int8_t out[3]) {
  out[0] = static_cast<int8_t>(std::lround(v.x * 127.0f));
  out[1] = static_cast<int8_t>(std::lround(v.y * 127.0f));
  out[2] = static_cast<int8_t>(std::lround(v.z * 127.0f));
}

float TrailClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
uint8_t TrailByte(float v) { return static_cast<uint8_t>(TrailClamp01(v) * 255.0f); }

// The unit direction from a to b; zero length gives zeros.
Vec4 TrailDirection(const Vec4& a, const Vec4& b) {
  Vec4 d{b.x - a.x, b.y - a.y, b.z - a.z, 0.0f};
  return TrailUnit(d);
}

float* Coordinate(PyrelTrailPoint* p, int32_t k) { return k < 3 ? &p->edgeA.x + k : &p->edgeB.x + (k - 3); }

PyrelTrailPoint* SampledOlder(PyrelTrailPoint* p) {
  for (p = p->older; p && !p->sampled; p = p->older) {
  }
  return p;
}
PyrelTrailPoint* SampledNewer(PyrelTrailPoint* p) {
  for (p = p->newer; p && !p->sampled; p = p->newer) {
  }
  return p;
}

}  // namespace

float TrailSampleInterval(int32_t segmentsU) {
  return segmentsU < 2 ? static_cast<float>(2 - segmentsU) * 0.5f : 0.5f / static_cast<float>(segmentsU);
}

void InitTrailPoint(PyrelTrailPoint* p, const EffectInstance* inst) {
  const EffectElement* e = inst->element;
  p->time = inst->time;
  p->layerCount = (e->shaderType == 0 || e->shaderType == 1) ? EffectElement::UsedTexSlots(e) : 0;
  std::memset(p->tex, 0, sizeof p->tex);
  for (int32_t i = 0; i < 3; ++i) p->colour[i] = TrailByte(inst->colour[i]);
  p->baseAlpha = p->colour[3] = TrailByte(inst->colour[3]);
  p->fade = 1.0f;
  if (e->shapeType == 10) {
    const float* a = &inst->matrixACopy.m[12];
    const float* b = &inst->matrixBCopy.m[12];
    p->edgeA = Vec4{a[0], a[1], a[2], 0.0f};
    p->edgeB = Vec4{b[0], b[1], b[2], 0.0f};
  } else {
    Vec4 a{0.0f, -0.5f, 0.0f, 0.0f}, b{0.0f, 0.5f, 0.0f, 0.0f};
    if (e->mainShortB == 1) {
      a = Vec4{-0.5f, 0.0f, 0.0f, 0.0f};
      b = Vec4{0.5f, 0.0f, 0.0f, 0.0f};
    } else if (e->mainShortB == 2) {
      a = Vec4{0.0f, 0.0f, -0.5f, 0.0f};
      b = Vec4{0.0f, 0.0f, 0.5f, 0.0f};
    }
    Vec3TransformPoint(&p->edgeA, &a, &inst->drawMatrix);
    Vec3TransformPoint(&p->edgeB, &b, &inst->drawMatrix);
    p->edgeA.w = p->edgeB.w = 0.0f;
  }
  p->wantNormals = (e->shaderType == 1 && (e->shaderFlags & 2u)) ? 1 : 0;
  p->normalStale = 1;
  p->sampled = 1;
  p->smoothed = 0;
}

void LerpTrailPoint(PyrelTrailPoint* p, const PyrelTrailPoint* older, const PyrelTrailPoint* newer, float x) {
  auto lerp = [x](float a, float b) { return a + (b - a) * x; };
  p->time = lerp(older->time, newer->time);
  p->edgeA = Vec4{lerp(older->edgeA.x, newer->edgeA.x), lerp(older->edgeA.y, newer->edgeA.y),
                  lerp(older->edgeA.z, newer->edgeA.z), lerp(older->edgeA.w, newer->edgeA.w)};
  p->edgeB = Vec4{lerp(older->edgeB.x, newer->edgeB.x), lerp(older->edgeB.y, newer->edgeB.y),
                  lerp(older->edgeB.z, newer->edgeB.z), lerp(older->edgeB.w, newer->edgeB.w)};
  p->layerCount = older->layerCount;
  std::memcpy(p->tex, older->tex, sizeof p->tex);
  p->wantNormals = older->wantNormals;
  for (int32_t i = 0; i < 3; ++i)
    p->colour[i] = static_cast<uint8_t>(lerp(static_cast<float>(older->colour[i]), static_cast<float>(newer->colour[i])));
  p->baseAlpha = static_cast<uint8_t>(lerp(static_cast<float>(older->baseAlpha), static_cast<float>(newer->baseAlpha)));
  p->colour[3] = 255;
  p->fade = 1.0f;
  p->normalStale = 1;
  p->sampled = 0;
  p->smoothed = 0;
}

void SmoothTrail(PyrelTrailPoint* point) {
  PyrelTrailPoint* p0 = SampledOlder(point);
  PyrelTrailPoint* p1 = SampledNewer(point);
  PyrelTrailPoint* p2 = p1 ? SampledNewer(p1) : nullptr;
  if (!p0 || !p1 || !p2 || p1->time == p0->time) return;
  float c1[6], c3[6], md[6], base[6];
  for (int32_t k = 0; k < 6; ++k) {
    const float a = *Coordinate(p0, k), b = *Coordinate(p1, k), c = *Coordinate(p2, k);
    const float m = (b - a) * 0.75f;
    const float kk = ((a - 2.0f * b + c) * 3.0f - m) * 0.26666668f;
    md[k] = m - kk * 0.25f;
    c3[k] = (kk - md[k]) * 0.33333334f;
    c1[k] = (b - a) - md[k] - c3[k];
    base[k] = a;
  }
  const float span = p1->time - p0->time;
  for (PyrelTrailPoint* p = point; p && p != p0; p = p->older) {
    const float s = (p->time - p0->time) / span;
    p->smoothed = 1;
    for (int32_t k = 0; k < 6; ++k) *Coordinate(p, k) = ((c3[k] * s + md[k]) * s + c1[k]) * s + base[k];
  }
}

uint8_t UpdateTrailPoint(PyrelTrailPoint* p, const EffectInstance* inst, const PyrelTrailPoint* head,
                         const PyrelTrailPoint* tail) {
  const EffectElement* e = inst->element;
  float f = 0.0f;
  if (head->time > 0.0f) {
    float span = head->time;
    if (inst->ended && !(e->size[0] > inst->time)) span = tail ? head->time - tail->time : 0.0f;
    f = TrailClamp01((head->time - p->time) / std::max(std::min(span, inst->trailLife), 0.01f));
  }
  for (int32_t i = 0; i < p->layerCount && i < 4; ++i) {
    const float left = inst->texRects[i][0], top = inst->texRects[i][1];
    const float right = inst->texRects[i][2], bottom = inst->texRects[i][3];
    float* t = p->tex[i];
    if (e->texSlots[i].texFlags & 2u) {
      t[1] = left;
      t[3] = right;
      t[0] = t[2] = bottom + (top - bottom) * f;
    } else {
      t[1] = top;
      t[3] = bottom;
      t[0] = t[2] = right + (left - right) * f;
    }
  }
  if (p->normalStale) {
    const PyrelTrailPoint* neighbour = p->older ? p->older : p->newer;
    if (p->wantNormals) {
      if (neighbour) {
        // Along the ribbon: from the older neighbour to the point, or to the newer one.
        const PyrelTrailPoint* from = p->older ? p->older : p;
        const PyrelTrailPoint* to = p->older ? p : p->newer;
        const Vec4 dA = TrailDirection(from->edgeA, to->edgeA);
        const Vec4 dB = TrailDirection(from->edgeB, to->edgeB);
        const Vec4 along{dA.x + dB.x, dA.y + dB.y, dA.z + dB.z, 0.0f};
        const Vec4 edge{p->edgeB.x - p->edgeA.x, p->edgeB.y - p->edgeA.y, p->edgeB.z - p->edgeA.z, 0.0f};
        Vec4 n, t;
        Vec3Cross(&n, &edge, &along);
        n = TrailUnit(n);
        Vec3Cross(&t, &n, &edge);
        t = TrailUnit(t);
        TrailPack(n, p->normal);
        TrailPack(t, p->tangent);
      }
    } else {
      p->normal[0] = p->normal[1] = 0;
      p->normal[2] = 127;
      p->tangent[0] = 127;
      p->tangent[1] = p->tangent[2] = 0;
    }
    if (neighbour) p->normalStale = 0;
  }
  const float fadeTime = e->size[1];
  p->fade = 1.0f;
  p->colour[3] = p->baseAlpha;
  if (fadeTime > 0.0f) {
    const float age = inst->time - p->time;
    if (!p->older) {
      p->fade = 0.0f;
      p->colour[3] = 0;
    } else if (age >= inst->trailLife - fadeTime) {
      p->fade = std::max((inst->trailLife - age) / fadeTime, 0.0f);
      p->colour[3] = static_cast<uint8_t>(p->fade * static_cast<float>(p->baseAlpha));
    }
  }
  return p->colour[3];
}

void UpdateTrail(CPyrelManager* m, EffectInstance* inst, uint32_t worker, float) {
  const EffectElement* e = inst->element;
  const float d = TrailSampleInterval(e->segmentsU);
  if (e->size[0] > 0.0f && (!inst->ended || inst->time < e->size[0])) {
    if (inst->time - inst->lastSampleTime >= d) {
      if (auto* p = static_cast<PyrelTrailPoint*>(CPyrelMemoryPool::Alloc(&m->trails, worker))) {
        PyrelTrailPoint* previous = inst->trailHead;
        if (!previous) inst->trailLife = e->size[0];
        InitTrailPoint(p, inst);
        p->newer = nullptr;
        p->older = previous;
        if (previous) {
          previous->newer = p;
          inst->lastSampleTime = inst->time;
        } else {
          inst->trailTail = p;
        }
        inst->trailHead = p;
        ++inst->trailCount;
        // A long step leaves a gap behind the previous sample: fill it evenly.
        if (inst->trailCount > 2) {
          PyrelTrailPoint* q = previous->older;
          const float gap = previous->time - q->time;
          if (gap >= 2.0f * d) {
            const auto n = static_cast<int32_t>(std::floor(gap / d));
            PyrelTrailPoint* after = q;
            for (int32_t k = 1; k < n; ++k) {
              auto* fill = static_cast<PyrelTrailPoint*>(CPyrelMemoryPool::Alloc(&m->trails, worker));
              if (!fill) break;
              LerpTrailPoint(fill, q, previous, static_cast<float>(k) / static_cast<float>(n));
              fill->older = after;
              fill->newer = previous;
              after->newer = fill;
              previous->older = fill;
              after = fill;
              ++inst->trailCount;
            }
          }
        }
      }
    } else if (inst->trailCount >= 2) {
      // The newest point follows the instance between samples.
      PyrelTrailPoint* head = inst->trailHead;
      PyrelTrailPoint* older = head->older;
      InitTrailPoint(head, inst);
      head->older = older;
      head->newer = nullptr;
    }
  }
  PyrelTrailPoint* p = inst->trailHead;
  for (; p; p = p->older) {
    if (inst->time - p->time > inst->trailLife) break;
    if (!p->sampled && !p->smoothed) SmoothTrail(p);
    UpdateTrailPoint(p, inst, inst->trailHead, inst->trailTail);
  }
  if (!p) return;
  PyrelTrailPoint* newest = p->newer;
  int32_t freed = 0;
  while (p) {
    PyrelTrailPoint* older = p->older;
    CPyrelMemoryPool::Free(&m->trails, worker, p, false);
    p = older;
    ++freed;
  }
  inst->trailCount = std::max(inst->trailCount - freed, 0);
  if (newest) {
    newest->older = nullptr;
    inst->trailTail = newest;
  } else {
    inst->trailHead = inst->trailTail = nullptr;
    inst->trailCount = 0;
  }
}
