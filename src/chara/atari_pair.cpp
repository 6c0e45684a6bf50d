#include "chara/atari_pair.h"

#include <cmath>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "model/node.h"

namespace {

struct Box3 {
  float lo[3], hi[3];
};

Box3 ShapeBox(const CNode* n, const Vec4* p, float s) {
  return Box3{{p->x + s * n->m_bboxmin.x, p->y + s * n->m_bboxmin.y, p->z + s * n->m_bboxmin.z},
              {p->x + s * n->m_bboxmax.x, p->y + s * n->m_bboxmax.y, p->z + s * n->m_bboxmax.z}};
}

float SphereRadius(const CNode* n, float s) { return n->m_bsphere.w * 0.578f * s; }

float CylinderRadius(const CNode* n, float s) {
  if (n->m_bboxmax.w == 0.0f) return s * n->m_bboxmin.w;
  const float dx = n->m_bboxmax.x - n->m_bboxmin.x, dy = n->m_bboxmax.y - n->m_bboxmin.y;
  return s * 0.3536f * std::sqrt(dx * dx + dy * dy);
}

bool Overlaps(const Box3& a, const Box3& b) {
  for (int i = 0; i < 3; ++i)
    if (!(a.lo[i] < b.hi[i] && a.hi[i] > b.lo[i])) return false;
  return true;
}

void SetPushes(Vec4* pushA, Vec4* pushB, float x, float y) {
  if (pushA) *pushA = Vec4{x, y, 0.0f, 0.0f};
  if (pushB) *pushB = Vec4{-x, -y, 0.0f, 0.0f};
}

float DistSqSeg2(float px, float py, float ax, float ay, float bx, float by) {
  const Vec4 p{px, py, 0, 0};
  return DistSqPointSegmentXY(&p, ax, ay, bx, by);
}

// The box-against-round test: A box, B a circle of radius r at (bx, by) with height range zr.
int32_t BoxRound(int32_t mode, const Box3& a, float bx, float by, float r, float zlo, float zhi, Vec4* pushA,
                 Vec4* pushB) {
  const Box3 cube{{bx - r, by - r, zlo}, {bx + r, by + r, zhi}};
  if (!Overlaps(a, cube)) return 0;
  const float e = r * 0.7071f;
  const bool outX = a.lo[0] > bx + e || a.hi[0] < bx - e;
  const bool outY = a.lo[1] > by + e || a.hi[1] < by - e;
  if (outX && outY) {
    float d2;
    if (a.lo[0] > bx)
      d2 = DistSqSeg2(bx, by, a.lo[0], a.lo[1], a.lo[0], a.hi[1]);
    else if (a.hi[0] < bx)
      d2 = DistSqSeg2(bx, by, a.hi[0], a.lo[1], a.hi[0], a.hi[1]);
    else if (a.lo[1] > by)
      d2 = DistSqSeg2(bx, by, a.lo[0], a.lo[1], a.hi[0], a.lo[1]);
    else
      d2 = DistSqSeg2(bx, by, a.lo[0], a.hi[1], a.hi[0], a.hi[1]);
    if (d2 > r * r) return 0;
  }
  if (mode != 0) return 1;
  const float mx = (a.lo[0] + a.hi[0]) * 0.5f - bx, my = (a.lo[1] + a.hi[1]) * 0.5f - by;
  const float hx = (a.hi[0] - a.lo[0]) * 0.5f, hy = (a.hi[1] - a.lo[1]) * 0.5f;
  const bool cornerX = bx < a.lo[0] || bx > a.hi[0];
  const bool cornerY = by < a.lo[1] || by > a.hi[1];
  if (cornerX && cornerY) {
    const float kx = a.lo[0] > bx ? a.lo[0] : a.hi[0], ky = a.lo[1] > by ? a.lo[1] : a.hi[1];
    const float vx = kx - bx, vy = ky - by, l = std::sqrt(vx * vx + vy * vy);
    if (l >= 0.001f) {
      SetPushes(pushA, pushB, (r / l - 1.0f) * vx, (r / l - 1.0f) * vy);
    } else {
      const float ml = std::sqrt(mx * mx + my * my);
      if (ml > 0.0f) SetPushes(pushA, pushB, r * mx / ml, r * my / ml); else SetPushes(pushA, pushB, 0.0f, 0.0f);
    }
    return 1;
  }
  // A box of zero width on an axis cannot be pushed along it by ratio.
  const float tx = hx > 0.0f ? std::fabs(mx / hx) : 0.0f, ty = hy > 0.0f ? std::fabs(my / hy) : 0.0f;
  float k;
  if (tx > ty) {
    if (std::fabs(mx) < 0.001f) {
      SetPushes(pushA, pushB, mx > 0.0f ? hx + r : -(hx + r), 0.0f);
      return 1;
    }
    k = std::fabs((hx + r) / mx);
  } else {
    if (std::fabs(my) < 0.001f) {
      SetPushes(pushA, pushB, 0.0f, my > 0.0f ? hy + r : -(hy + r));
      return 1;
    }
    k = std::fabs((hy + r) / my);
  }
  float px = (k - 1.0f) * mx, py = (k - 1.0f) * my;
  const float qx = bx + px, qy = by + py;
  if ((qx < a.lo[0] || qx > a.hi[0]) && (qy < a.lo[1] || qy > a.hi[1])) {
    const float kx = a.lo[0] > qx ? a.lo[0] : a.hi[0], ky = a.lo[1] > qy ? a.lo[1] : a.hi[1];
    const float dx = qx - kx, dy = qy - ky, l = std::sqrt(dx * dx + dy * dy);
    if (l > 0.0f) {
      px += kx + r * dx / l - qx;
      py += ky + r * dy / l - qy;
    }
  }
  SetPushes(pushA, pushB, px, py);
  return 1;
}

// Sphere or cylinder pair in the ground plane once the early stage passed.
int32_t RoundRound(int32_t mode, const Vec4* pa, const Vec4* pb, float e, bool cylinders, Vec4* pushA, Vec4* pushB) {
  const float dx = pa->x - pb->x, dy = pa->y - pb->y, d2 = dx * dx + dy * dy;
  if (d2 >= e * e) return 0;
  if (mode != 0 || (!pushA && !pushB)) return 1;
  const float d = std::sqrt(d2);
  if (d == 0.0f) {
    // Coincident axes give no direction to push along.
    if (cylinders) return 0;
    SetPushes(pushA, pushB, 0.0f, 0.0f);
    return 1;
  }
  const float depth = e - d;
  SetPushes(pushA, pushB, depth * dx / d, depth * dy / d);
  return 1;
}

}  // namespace

int32_t AtariTestBoxBox(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb, Vec4* pushA,
                        Vec4* pushB, float sa, float sb) {
  const Box3 A = ShapeBox(a, pa, sa), B = ShapeBox(b, pb, sb);
  if (!Overlaps(A, B)) return 0;
  if (mode != 0) return 1;
  const float rx = (A.lo[0] + A.hi[0]) * 0.5f - (B.lo[0] + B.hi[0]) * 0.5f;
  const float ry = (A.lo[1] + A.hi[1]) * 0.5f - (B.lo[1] + B.hi[1]) * 0.5f;
  const float dx = rx >= 0.0f ? B.hi[0] - A.lo[0] : B.lo[0] - A.hi[0];
  const float dy = ry >= 0.0f ? B.hi[1] - A.lo[1] : B.lo[1] - A.hi[1];
  const float tx = std::fabs(rx) >= 0.001f ? std::fabs(dx / rx) : 999999.0f;
  const float ty = std::fabs(ry) >= 0.001f ? std::fabs(dy / ry) : 999999.0f;
  const float k = tx < ty ? tx : ty;
  SetPushes(pushA, pushB, rx * k, ry * k);
  return 1;
}

int32_t AtariTestBoxSphere(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb, Vec4* pushA,
                           Vec4* pushB, float sa, float sb) {
  const float r = SphereRadius(b, sb);
  return BoxRound(mode, ShapeBox(a, pa, sa), pb->x, pb->y, r, pb->z - r, pb->z + r, pushA, pushB);
}

int32_t AtariTestBoxCylinder(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                             Vec4* pushA, Vec4* pushB, float sa, float sb) {
  const float r = CylinderRadius(b, sb);
  return BoxRound(mode, ShapeBox(a, pa, sa), pb->x, pb->y, r, pb->z + sb * b->m_bboxmin.z,
                  pb->z + sb * b->m_bboxmax.z, pushA, pushB);
}

int32_t AtariTestSphereBox(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb, Vec4* pushA,
                           Vec4* pushB, float sa, float sb) {
  return AtariTestBoxSphere(mode, b, pb, a, pa, pushB, pushA, sb, sa);
}

int32_t AtariTestSphereSphere(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                              Vec4* pushA, Vec4* pushB, float sa, float sb) {
  const float e = SphereRadius(a, sa) + SphereRadius(b, sb);
  if (!(pa->x + e > pb->x && pa->x - e < pb->x && pa->y + e > pb->y && pa->y - e < pb->y && pa->z + e > pb->z &&
        pa->z - e < pb->z))
    return 0;
  return RoundRound(mode, pa, pb, e, false, pushA, pushB);
}

int32_t AtariTestSphereCylinder(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                                Vec4* pushA, Vec4* pushB, float sa, float sb) {
  const float ra = SphereRadius(a, sa), rb = CylinderRadius(b, sb);
  const Box3 cube{{pa->x - ra, pa->y - ra, pa->z - ra}, {pa->x + ra, pa->y + ra, pa->z + ra}};
  if (!Overlaps(cube, ShapeBox(b, pb, sb))) return 0;
  return RoundRound(mode, pa, pb, ra + rb, false, pushA, pushB);
}

int32_t AtariTestCylinderBox(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                             Vec4* pushA, Vec4* pushB, float sa, float sb) {
  return AtariTestBoxCylinder(mode, b, pb, a, pa, pushB, pushA, sb, sa);
}

int32_t AtariTestCylinderSphere(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                                Vec4* pushA, Vec4* pushB, float sa, float sb) {
  return AtariTestSphereCylinder(mode, b, pb, a, pa, pushB, pushA, sb, sa);
}

int32_t AtariTestCylinderCylinder(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                                  Vec4* pushA, Vec4* pushB, float sa, float sb) {
  const float e = CylinderRadius(a, sa) + CylinderRadius(b, sb);
  if (!(pa->x + e > pb->x && pa->x - e < pb->x && pa->y + e > pb->y && pa->y - e < pb->y)) return 0;
  const float aLo = pa->z + sa * a->m_bboxmin.z, aHi = pa->z + sa * a->m_bboxmax.z;
  const float bLo = pb->z + sb * b->m_bboxmin.z, bHi = pb->z + sb * b->m_bboxmax.z;
  if (!(aLo < bHi && aHi > bLo)) return 0;
  return RoundRound(mode, pa, pb, e, true, pushA, pushB);
}

void AtariFillPairTests(AtariPairTest* t) {
  t[0] = AtariTestBoxBox;
  t[1] = AtariTestBoxSphere;
  t[2] = AtariTestBoxCylinder;
  t[3] = AtariTestSphereBox;
  t[4] = AtariTestSphereSphere;
  t[5] = AtariTestSphereCylinder;
  t[6] = AtariTestCylinderBox;
  t[7] = AtariTestCylinderSphere;
  t[8] = AtariTestCylinderCylinder;
}

namespace {

float ContactSize(const CCharMgr* c) { return c->m_kind == 1 ? GetCharaArea().playerSizeFactor : c->m_sizeFactor; }

bool CellsMatch(const CCharMgr* a, const CCharMgr* b) {
  for (int k = 0; k < 3; ++k) {
    const int32_t la = a->m_cellCodes[k].level, lb = b->m_cellCodes[k].level;
    if (la < 0 || lb < 0) continue;
    const int32_t shift = 2 * (la > lb ? la : lb);
    if (shift >= 32) continue;  // both codes shift out to 0
    if ((a->m_cellCodes[k].code >> shift) != (b->m_cellCodes[k].code >> shift)) return false;
  }
  return true;
}

// The owner, master and state filters of candidate owner B.
bool OwnerPasses(const CCharMgr* A, const CCharMgr* B) {
  if (B == A) return false;
  if (B->m_owner) {
    if (B->m_owner == A || B->m_owner == A->m_owner) return false;
  } else if (B == A->m_owner) {
    return false;
  }
  if (!(B->m_unseenTime > 0.0f)) return false;
  if ((A->m_flags | B->m_flags) & kCharFlagsNoContacts) return false;
  return true;
}

int32_t Scan(const CharAtariShape* s, uint32_t mask, int32_t mode, const Vec4* pos, Vec4* pushA, Vec4* pushB,
             CharAtariShape** hit, int32_t* resume, uint32_t categoryMask, int32_t addMotion) {
  CharAtariReadHold hold;
  CharAtariPool* pool = CharAtariBound();
  if (!pool || !s || !s->node || !s->owner) return 0;
  const int32_t count = CharAtariCount();
  const CCharMgr* A = s->owner;
  const CNode* na = s->node;
  const int32_t kindA = AtariKindOf(na->m_flags);
  if (kindA > 2) return 0;
  const float sa = ContactSize(A);
  const bool naContact = (na->m_flags2 & kNodeContact) != 0;
  int32_t start = resume ? *resume : 0;
  if (start < 0) start = 0;
  for (int32_t i = start; i < count; ++i) {
    CharAtariShape* t = static_cast<CharAtariShape*>(pool->pool.items[i]);
    const uint32_t tf = t->flags;
    if ((tf & (kAtariActive | kAtariBody)) != (kAtariActive | kAtariBody)) continue;
    if ((tf & mask) == 0) continue;
    if (tf & kAtariNoContact) continue;
    // The filters are pure tests, so their order does not change the answer: the owner's are
    // first because 200-odd owners stay in cache while the 2,048 nodes do not.
    const CCharMgr* B = t->owner;
    if (!OwnerPasses(A, B)) continue;
    if ((A->m_flags2 & kCharFlag2ExclusiveContact) && !(tf & kAtariExclusive)) continue;
    if ((B->m_flags2 & kCharFlag2ExclusiveContact) && !(tf & kAtariSolid) && !(s->flags & kAtariExclusive)) continue;
    if (!CellsMatch(A, B)) continue;
    if (const_cast<CCharMgr*>(B)->IsParked()) continue;
    const CNode* nb = t->node;
    if ((nb->m_markid & na->m_markmask) == 0 || (categoryMask & nb->m_markid) == 0) continue;
    if (!(naContact && (nb->m_flags2 & kNodeContact))) continue;
    const int32_t kindB = AtariKindOf(nb->m_flags);
    if (kindB > 2) continue;
    Vec4 pt{nb->m_worldmatrix.m[12], nb->m_worldmatrix.m[13], nb->m_worldmatrix.m[14], 0.0f};
    if (addMotion) {
      pt.x += B->m_frameMove.x;
      pt.y += B->m_frameMove.y;
      pt.z += B->m_frameMove.z;
    }
    if (!pool->pairTests[kindA * 3 + kindB](mode, na, pos, nb, &pt, pushA, pushB, sa, ContactSize(B))) continue;
    if (hit) *hit = t;
    if ((mask & kAtariPinnedRule) && (tf & kAtariPushable) && !const_cast<CCharMgr*>(B)->TestFlagsA()) continue;
    if (mode == 0 && resume) *resume = i + 1;
    return 1;
  }
  return 0;
}

}  // namespace

int32_t CharAtariShapeTest(const CharAtariShape* s, uint32_t mask, int32_t mode, const Vec4* pos, Vec4* pushA,
                           Vec4* pushB, CharAtariShape** hit, int32_t* resume, uint32_t categoryMask,
                           int32_t addMotion) {
  return Scan(s, mask, mode, pos, pushA, pushB, hit, resume, categoryMask, addMotion);
}
