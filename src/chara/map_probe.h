// Probes built on the map collision queries: ceiling and floor rays that step past surfaces
// facing the wrong way, a fan of three parallel rays, the step check of a walking character and
// the height of the "WL_" surface above a point. No state, no locks; used from the
// per-character jobs. Probes without a scene argument use the current scene.
#pragma once
#include <cstdint>

#include "chara/map_query.h"

// Results of MapCharProbe.
constexpr int32_t kProbeFree = 0;
constexpr int32_t kProbeWall = 1;
constexpr int32_t kProbeDrop = 2;
constexpr int32_t kProbeStep = 16;
constexpr float kMapNoHeight = -100000.0f;

// The first surface above point (within length) that faces down: its attribute bit, or 0.
uint32_t MapVerticalRayTest(GameScene* scene, CArrangeBase* excluded, const Vec4* point, float length, Vec4* hitPos,
                            Vec4* hitNormal, uint32_t mask);
// The first surface below point (length negative) that faces up, in the current scene.
uint32_t MapVerticalRayTestDown(CArrangeBase* excluded, const Vec4* point, float length, Vec4* hitPos,
                                Vec4* hitNormal, uint32_t mask);
// Three rays along move from centre + offset turned by 0, 120 and 240 degrees in the plane of
// offset and move; the nearest contact (any contact when hitPos is null).
uint32_t MapRayFan(CArrangeBase* excluded, const Vec4* centre, const Vec4* move, const Vec4* offset, Vec4* hitPos,
                   Vec4* hitNormal, uint32_t mask);
// The step check of a walking character: 0 free, 1 wall, 2 drop ahead, 16 a step it can climb.
int32_t MapCharProbe(CCharMgr* character, const Vec4* position, const Vec4* move, float stepHeight,
                     uint8_t extraMask, uint8_t skipDropCheck);
// The height of the highest "WL_" surface up to 3000 above point with no floor between it and
// the point; -100000 when none.
float MapRayHeight(GameScene* scene, CArrangeBase* excluded, const Vec4* point);
