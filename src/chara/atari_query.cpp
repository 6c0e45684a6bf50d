#include "chara/atari_query.h"

#include <cmath>

#include "chara/atari_query_internal.h"
#include "chara/capsule_hit.h"
#include "chara/char_mgr.h"
#include "libmisc/errorlog.h"
#include "model/node.h"

namespace atari_query {

bool Volume(const CharAtariShape* shape, QueryVolume* v) {
  if (!shape || !shape->node) {
    ErrorLog("arien\n");
    return false;
  }
  const CNode* n = shape->node;
  const float s = shape->owner ? shape->owner->m_sizeFactor : 1.0f;
  const float* m = n->m_worldmatrix.m;
  v->node = n;
  v->w = Vec4{m[12], m[13], m[14], m[15]};
  v->s = s;
  const uint32_t kinds = n->m_flags & kNodeVolumeKinds;
  v->kind = kinds == kNodeSphereVolume ? kAtariSphere
            : kinds == kNodeBoxVolume  ? kAtariBox
            : kinds == kNodeCylinderVolume ? kAtariCylinder
                                           : -1;
  // Only what the kind needs: no square root before the overlap stages.
  if (v->kind == kAtariSphere) {
    v->h = n->m_bsphere.w * 0.578f * s;
    return true;
  }
  v->box.min = n->m_bboxmin;
  v->box.max = n->m_bboxmax;
  if (s != 1.0f) {
    float* lo = &v->box.min.x;
    float* hi = &v->box.max.x;
    for (int i = 0; i < 4; ++i) {
      const float c = (lo[i] + hi[i]) * 0.5f;
      lo[i] = (lo[i] - c) * s + c;
      hi[i] = (hi[i] - c) * s + c;
    }
  }
  const float mid = (n->m_bboxmin.z + n->m_bboxmax.z) * 0.5f;
  v->zb = (n->m_bboxmin.z - mid) * s + mid;
  v->zt = (n->m_bboxmax.z - mid) * s + mid;
  v->m = n->m_bboxmax.w == 0.0f ? s * n->m_bboxmin.w : DiagRadius(*v);
  v->ground.min = Vec4{v->w.x + n->m_bboxmin.x, v->w.y + n->m_bboxmin.y, v->w.z + v->zb, 0.0f};
  v->ground.max = Vec4{v->w.x + n->m_bboxmax.x, v->w.y + n->m_bboxmax.y, v->w.z + v->zt, 0.0f};
  return true;
}

float DiagRadius(const QueryVolume& v) {
  const CNode* n = v.node;
  const float dx = n->m_bboxmax.x - n->m_bboxmin.x, dy = n->m_bboxmax.y - n->m_bboxmin.y;
  return v.s * 0.3536f * std::sqrt(dx * dx + dy * dy);
}

bool Overlap(const Vec4Box& a, const Vec4Box& b) {
  return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y && a.min.z < b.max.z &&
         a.max.z > b.min.z;
}

Vec4Box Cube(const Vec4& c, float r) {
  return Vec4Box{Vec4{c.x - r, c.y - r, c.z - r, 0.0f}, Vec4{c.x + r, c.y + r, c.z + r, 0.0f}};
}

}  // namespace atari_query

using namespace atari_query;

namespace {

float Sq(float v) { return v * v; }
float Ground2(const Vec4& a, const Vec4& b) { return Sq(a.x - b.x) + Sq(a.y - b.y); }
float Clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// P relative to W, turned into the box's own frame by the node's yaw.
Vec4 LocalPoint(const QueryVolume& v, const Vec4* p) {
  const float a = MatrixYaw(&v.node->m_worldmatrix);
  const float c = std::cos(a), s = std::sin(a);
  const float dx = p->x - v.w.x, dy = p->y - v.w.y;
  return Vec4{dx * c - dy * s, dx * s + dy * c, p->z - v.w.z, 0.0f};
}

bool InRect(float px, float py, float x0, float y0, float x1, float y1) {
  return px >= x0 && px <= x1 && py >= y0 && py <= y1;
}

bool PlanePasses(float px, float py, float x0, float y0, float x1, float y1, float r2) {
  if (InRect(px, py, x0, y0, x1, y1)) return true;
  const Vec4 p{px, py, 0.0f, 0.0f};
  return DistSqPointSegmentXY(&p, x0, y0, x1, y0) < r2 || DistSqPointSegmentXY(&p, x1, y0, x1, y1) < r2 ||
         DistSqPointSegmentXY(&p, x1, y1, x0, y1) < r2 || DistSqPointSegmentXY(&p, x0, y1, x0, y0) < r2;
}

}  // namespace

bool BoxSphereProjectionTest(const Vec4Box* q, const Vec4Box* b, const Vec4* l, float r) {
  if (!Overlap(*b, *q)) return false;
  const float r2 = r * r;
  if (!PlanePasses(l->x, l->y, b->min.x, b->min.y, b->max.x, b->max.y, r2)) return false;
  if (!PlanePasses(l->x, l->z, b->min.x, b->min.z, b->max.x, b->max.z, r2)) return false;
  if (!PlanePasses(l->y, l->z, b->min.y, b->min.z, b->max.y, b->max.z, r2)) return false;
  return true;
}

bool CharAtariSphereTest(const CharAtariShape* shape, const Vec4* p, float r) {
  QueryVolume v;
  if (!Volume(shape, &v)) return false;
  const Vec4Box qb = Cube(*p, r);
  switch (v.kind) {
    case kAtariSphere: {
      if (!Overlap(Cube(v.w, v.h), qb)) return false;
      return Sq(v.h + r) > Ground2(*p, v.w) + Sq(p->z - v.w.z);
    }
    case kAtariBox: {
      const Vec4 l = LocalPoint(v, p);
      const Vec4Box local = Cube(l, r);
      return BoxSphereProjectionTest(&local, &v.box, &l, r);
    }
    case kAtariCylinder: {
      if (!Overlap(v.ground, qb)) return false;
      const float d2 = Ground2(*p, v.w);
      if (d2 >= Sq(v.m + r)) return false;
      const float lo = v.w.z + v.zb, hi = v.w.z + v.zt;
      if (p->z >= lo && p->z <= hi) return true;
      // The end rim; a centre over the end face is as near as the height gap.
      const float k = std::fmax(std::sqrt(d2) - v.m, 0.0f);
      const float e = p->z < lo ? lo - p->z : p->z - hi;
      return e * e + k * k < r * r;
    }
    default:
      return false;
  }
}

bool CharAtariCylinderTest(const CharAtariShape* shape, const Vec4* p, float r, float height) {
  QueryVolume v;
  if (!Volume(shape, &v)) return false;
  const Vec4Box qb{Vec4{p->x - r, p->y - r, p->z, 0.0f}, Vec4{p->x + r, p->y + r, p->z + height, 0.0f}};
  switch (v.kind) {
    case kAtariSphere: {
      if (!Overlap(Cube(v.w, v.h), qb)) return false;
      const float d2 = Ground2(v.w, *p);
      if (d2 >= Sq(v.h + r)) return false;
      if (v.w.z >= p->z && v.w.z <= p->z + height) return true;
      const float e = p->z > v.w.z ? p->z - v.w.z : v.w.z - (p->z + height);
      return !(std::sqrt(d2) > std::sqrt(std::fmax(v.h * v.h - e * e, 0.0f)) + r);
    }
    case kAtariBox: {
      const Vec4 l = LocalPoint(v, p);
      const Vec4Box local{Vec4{l.x - r, l.y - r, l.z, 0.0f}, Vec4{l.x + r, l.y + r, l.z + height, 0.0f}};
      if (!Overlap(local, v.box)) return false;
      if (InRect(l.x, l.y, v.box.min.x, v.box.min.y, v.box.max.x, v.box.max.y)) return true;
      // The overlap stage already holds the heights together; the footprint decides.
      const float x = Clampf(l.x, v.box.min.x, v.box.max.x), y = Clampf(l.y, v.box.min.y, v.box.max.y);
      return r * r > Sq(x - l.x) + Sq(y - l.y);
    }
    case kAtariCylinder:
      if (!Overlap(qb, v.ground)) return false;
      return Sq(v.m + r) > Ground2(*p, v.w);
    default:
      return false;
  }
}

bool CharAtariCapsuleTest(const CharAtariShape* shape, const Vec4* p, const Vec4* q, float r) {
  QueryVolume v;
  if (!Volume(shape, &v)) return false;
  switch (v.kind) {
    case kAtariSphere: {
      const float ux = q->x - p->x, uy = q->y - p->y, uz = q->z - p->z;
      const float l = std::sqrt(ux * ux + uy * uy + uz * uz);
      const float inv = l < 0.0001f ? 0.0f : 1.0f / l;
      const float R = v.h + r;
      const float o = ((v.w.x - p->x) * ux + (v.w.y - p->y) * uy + (v.w.z - p->z) * uz) * inv;
      if (!(o > -R && o < l + R)) return false;
      const float t = Clampf(o, 0.0f, l) * inv;
      const float fx = p->x + ux * t, fy = p->y + uy * t, fz = p->z + uz * t;
      return Sq(v.w.x - fx) + Sq(v.w.y - fy) + Sq(v.w.z - fz) < R * R;
    }
    case kAtariCylinder: {
      const Vec4 top{v.w.x, v.w.y, v.w.z + v.zt, v.w.w}, bottom{v.w.x, v.w.y, v.w.z + v.zb, v.w.w};
      return CapsuleHitTest(p, q, r, &top, &bottom, v.m, nullptr, nullptr);
    }
    default:
      return false;  // capsules never hit boxes
  }
}

void SphereCylinderContactPoint(const Vec4* p, float r, const Vec4* w, float zb, float zt, Vec4* out) {
  const float g = Ground2(*p, *w);
  if (Sq(w->z - p->z) + g < r * r) {
    *out = *w;
    return;
  }
  const float root = std::sqrt(std::fmax(r * r - g, 0.0f));
  const float o = w->z < p->z ? p->z - root : p->z + root;
  if (g <= r * r && o - w->z >= zb && o - w->z <= zt) {
    *out = Vec4{w->x, w->y, o, w->w};
    return;
  }
  const float d = std::sqrt(g);
  const float inv = d > 0.0f ? 1.0f / d : 0.0f;
  if (p->z >= w->z + zb && p->z <= w->z + zt) {
    *out = Vec4{p->x + (w->x - p->x) * r * inv, p->y + (w->y - p->y) * r * inv, p->z, w->w};
    return;
  }
  const float e = p->z < w->z + zb ? w->z + zb : w->z + zt;
  const float k = std::sqrt(std::fmax(r * r - Sq(e - p->z), 0.0f)) * inv;
  *out = Vec4{p->x + (w->x - p->x) * k, p->y + (w->y - p->y) * k, e, w->w};
}

void CharAtariHitPoint(const CharAtariShape* shape, const Vec4* p, float r, Vec4* out) {
  QueryVolume v;
  if (!Volume(shape, &v)) return;
  switch (v.kind) {
    case kAtariCylinder:
      SphereCylinderContactPoint(p, r, &v.w, v.zb, v.zt, out);
      break;
    case kAtariBox: {
      const Vec4& lo = v.node->m_bboxmin;
      const Vec4& hi = v.node->m_bboxmax;
      *out = Vec4{v.w.x + Clampf(p->x - v.w.x, lo.x, hi.x), v.w.y + Clampf(p->y - v.w.y, lo.y, hi.y),
                  v.w.z + Clampf(p->z - v.w.z, lo.z, hi.z), p->w};
      break;
    }
    case kAtariSphere: {
      const float dx = v.w.x - p->x, dy = v.w.y - p->y, dz = v.w.z - p->z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      if (d2 > r * r) {
        const float k = r / std::sqrt(d2);
        *out = Vec4{p->x + dx * k, p->y + dy * k, p->z + dz * k, p->w + r * (v.w.w - p->w)};
      } else {
        *out = v.w;
      }
      break;
    }
    default:
      break;
  }
}

void CharAtariCylinderPoint(const CharAtariShape* shape, const Vec4* p, float r, float height, Vec4* out) {
  QueryVolume v;
  if (!Volume(shape, &v)) return;
  switch (v.kind) {
    case kAtariCylinder: {
      const float lo = v.w.z + v.zb, hi = v.w.z + v.zt;
      float z;
      if (p->z > lo && p->z + height > hi)
        z = std::fmin((p->z + hi) * 0.5f, p->z + height);
      else if (p->z + height >= hi || p->z >= lo)
        z = v.w.z;
      else
        z = std::fmax((p->z + height + lo) * 0.5f, p->z);
      const float g = Ground2(*p, v.w);
      Vec4 x{v.w.x, v.w.y, z, p->w};
      if (r * r < g) {
        const float k = r / std::sqrt(g);
        x.x = p->x + (v.w.x - p->x) * k;
        x.y = p->y + (v.w.y - p->y) * k;
      }
      *out = x;
      break;
    }
    case kAtariBox:
      *out = Vec4{v.w.x + Clampf(p->x - v.w.x, v.box.min.x, v.box.max.x),
                  v.w.y + Clampf(p->y - v.w.y, v.box.min.y, v.box.max.y),
                  v.w.z + Clampf(p->z - v.w.z, v.box.min.z, v.box.max.z), p->w};
      break;
    case kAtariSphere: {
      Vec4 x = v.w;
      x.z = Clampf(x.z, p->z, p->z + height);
      const float g = Ground2(*p, v.w);
      if (g > 0.0f && r * r <= g) {
        const float k = r / std::sqrt(g);
        x.x = p->x + (v.w.x - p->x) * k;
        x.y = p->y + (v.w.y - p->y) * k;
      }
      *out = x;
      break;
    }
    default:
      break;
  }
}

void SegmentSphereContactPoint(const Vec4* p, const Vec4* q, const Vec4* c, float r, Vec4* out) {
  const float ux = q->x - p->x, uy = q->y - p->y, uz = q->z - p->z;
  const float l = std::sqrt(ux * ux + uy * uy + uz * uz);
  const float inv = l < 0.0001f ? 0.0f : 1.0f / l;
  const float vdot = ((c->x - p->x) * ux + (c->y - p->y) * uy + (c->z - p->z) * uz) * inv;
  Vec4 f;
  if (vdot < 0.0f)
    f = *p;
  else if (vdot > l)
    f = *q;
  else
    f = Vec4{p->x + ux * inv * vdot, p->y + uy * inv * vdot, p->z + uz * inv * vdot, p->w};
  const float dx = c->x - f.x, dy = c->y - f.y, dz = c->z - f.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d > r) {
    const float k = r / d;
    *out = Vec4{f.x + dx * k, f.y + dy * k, f.z + dz * k, f.w + (c->w - f.w) * k};
  } else {
    *out = *c;
  }
}

void CapsuleCylinderContactPoint(const Vec4* p, const Vec4* q, float r, const Vec4* bottom, const Vec4* top, float m,
                                 Vec4* out) {
  Vec4 f, g;
  if (!CapsuleHitTest(p, q, r, top, bottom, m, &f, &g)) return;
  const float gd = Ground2(f, g);
  if (gd < r * r) {
    *out = g;
    return;
  }
  const float dx = g.x - f.x, dy = g.y - f.y, dz = g.z - f.z;
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float inv = len > 0.0f ? 1.0f / len : 0.0f;
  const float lo = std::fmin(bottom->z, top->z), hi = std::fmax(bottom->z, top->z);
  float k = r;
  float z = 0.0f;
  bool fixZ = false;
  if (f.z < lo) {
    k = r >= lo - f.z ? std::sqrt(std::fmax(r * r - Sq(lo - f.z), 0.0f)) : 1.0f;
    z = lo;
    fixZ = true;
  } else if (f.z > hi) {
    k = r >= f.z - hi ? std::sqrt(std::fmax(r * r - Sq(f.z - hi), 0.0f)) : 1.0f;
    z = hi;
    fixZ = true;
  }
  Vec4 x{f.x + dx * inv * k, f.y + dy * inv * k, f.z + dz * inv * k, f.w + (g.w - f.w) * inv * k};
  if (fixZ) x.z = z;
  *out = x;
}

void CharAtariCapsulePoint(const CharAtariShape* shape, const Vec4* p, const Vec4* q, float r, Vec4* out) {
  QueryVolume v;
  if (!Volume(shape, &v)) return;
  if (v.kind == kAtariSphere) {
    const Vec4 c{v.w.x, v.w.y, v.w.z, 0.0f};
    SegmentSphereContactPoint(p, q, &c, r, out);
  } else if (v.kind == kAtariCylinder) {
    const Vec4 top{v.w.x, v.w.y, v.w.z + v.zt, v.w.w}, bottom{v.w.x, v.w.y, v.w.z + v.zb, v.w.w};
    CapsuleCylinderContactPoint(p, q, r, &bottom, &top, v.m, out);
  }
}
