// Attack-volume queries against single pool shapes: sphere, vertical cylinder and capsule
// tests with their contact points, and the sector and ring ones. The caller holds
// CharAtariLock shared while it walks the pool. Strict comparisons: a touch is no hit.
#pragma once
#include <cstdint>

#include "chara/char_atari.h"

bool CharAtariSphereTest(const CharAtariShape* shape, const Vec4* p, float r);
bool CharAtariCylinderTest(const CharAtariShape* shape, const Vec4* p, float r, float height);
bool CharAtariCapsuleTest(const CharAtariShape* shape, const Vec4* p, const Vec4* q, float r);
void CharAtariHitPoint(const CharAtariShape* shape, const Vec4* p, float r, Vec4* out);
void CharAtariCylinderPoint(const CharAtariShape* shape, const Vec4* p, float r, float height, Vec4* out);
void CharAtariCapsulePoint(const CharAtariShape* shape, const Vec4* p, const Vec4* q, float r, Vec4* out);

bool CharAtariSectorTest(const CharAtariShape* shape, const Vec4* p, float r, float height, float angle, float yaw);
void CharAtariSectorPoint(const CharAtariShape* shape, const Vec4* p, float r, float height, float angle, float yaw,
                          Vec4* out);

// Building blocks.
bool BoxSphereProjectionTest(const Vec4Box* cube, const Vec4Box* box, const Vec4* l, float r);
void SphereCylinderContactPoint(const Vec4* p, float r, const Vec4* w, float zb, float zt, Vec4* out);
void SegmentSphereContactPoint(const Vec4* p, const Vec4* q, const Vec4* c, float r, Vec4* out);
void CapsuleCylinderContactPoint(const Vec4* p, const Vec4* q, float r, const Vec4* bottom, const Vec4* top, float m,
                                 Vec4* out);
bool SectorSphereTest(const Vec4* p, const Vec4Box* qb, const Vec4* g, float r, float h, float angle, float yaw);
bool SectorCylinderTest(const Vec4* p, const Vec4Box* qb, const Vec4Box* cb, const Vec4* g, float r, float m,
                        float angle, float yaw);
// The contact point of a sector (centre p, radius r, height) on a vertical cylinder or box at w
// with end heights zb and zt relative to w.
void SectorCylinderContactPoint(const Vec4* p, float r, float height, const Vec4* w, float zb, float zt, float angle,
                                float yaw, Vec4* out);

// Ring (torus) queries: centre P, unit axis n, core radius r, tube radius t.
bool CharAtariRingTest(const CharAtariShape* shape, const Vec4* p, float r, const Vec4* n, float t);
bool RingSphereTest(const Vec4* p, const Vec4Box* qb, const Vec4* g, float r, float h, const Vec4* n, float t);
void RingSphereContactPoint(const Vec4* p, const Vec4* g, float r, const Vec4* n, float t, Vec4* out);
bool CharAtariRingCylinderTest(const Vec4* p, const Vec4Box* qb, const Vec4Box* cb, const Vec4* b, float r, float m,
                               float length, const Vec4* n, float t);
// The ring's contact on a vertical cylinder, by the steps of the test (its box a wider one): the
// point of the step that finds the contact; without one, the cylinder's bottom centre relative
// to the ring's centre (and false).
bool RingCylinderContactPoint(const Vec4* p, const Vec4Box* qb, const Vec4Box* cb, const Vec4* b, float r, float m,
                              float length, const Vec4* n, float t, Vec4* out);
// The contact point of a ring (centre p, core radius r, axis n, tube radius t) on a shape.
void CharAtariRingPoint(const CharAtariShape* shape, const Vec4* p, float r, const Vec4* n, float t, Vec4* out);
