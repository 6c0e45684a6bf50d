// The nine shape-pair tests of body contact and the contact scan over the pool.
#pragma once
#include <cstdint>

#include "chara/char_atari.h"

int32_t AtariTestBoxBox(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb, Vec4* pushA,
                        Vec4* pushB, float sa, float sb);
int32_t AtariTestBoxSphere(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb, Vec4* pushA,
                           Vec4* pushB, float sa, float sb);
int32_t AtariTestBoxCylinder(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb, Vec4* pushA,
                             Vec4* pushB, float sa, float sb);
int32_t AtariTestSphereBox(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb, Vec4* pushA,
                           Vec4* pushB, float sa, float sb);
int32_t AtariTestSphereSphere(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                              Vec4* pushA, Vec4* pushB, float sa, float sb);
int32_t AtariTestSphereCylinder(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                                Vec4* pushA, Vec4* pushB, float sa, float sb);
int32_t AtariTestCylinderBox(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                             Vec4* pushA, Vec4* pushB, float sa, float sb);
int32_t AtariTestCylinderSphere(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                                Vec4* pushA, Vec4* pushB, float sa, float sb);
int32_t AtariTestCylinderCylinder(int32_t mode, const CNode* a, const Vec4* pa, const CNode* b, const Vec4* pb,
                                  Vec4* pushA, Vec4* pushB, float sa, float sb);

// Fills the 3 x 3 table, index kind(first) x 3 + kind(second).
void AtariFillPairTests(AtariPairTest* table);

// Tests shape S (of its owner) at pos against the pool from *resume on; see the flag filters
// in the source. In resolve mode (mode 0) a hit moves *resume past the hit shape; in test mode
// *resume is left as it was, so a caller looping on it must stop after a hit.
int32_t CharAtariShapeTest(const CharAtariShape* s, uint32_t mask, int32_t mode, const Vec4* pos, Vec4* pushA,
                           Vec4* pushB, CharAtariShape** hit, int32_t* resume, uint32_t categoryMask,
                           int32_t addMotion);
