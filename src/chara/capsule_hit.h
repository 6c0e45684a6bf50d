// Capsule against capsule, with the nearest points of the two axes on contact.
#pragma once
#include "libmisc/maths.h"

// True on contact; the contact points are written only when their outputs are given.
bool CapsuleHitTest(const Vec4* a0, const Vec4* a1, float ra, const Vec4* b0, const Vec4* b1, float rb, Vec4* contactA,
                    Vec4* contactB);
