#include "chara/map_probe.h"

#include <cmath>

#include "chara/map_query_internal.h"
#include "libmisc/errorlog.h"

namespace {

constexpr float kFanTurn = 2.0943954f;  // 120 degrees
constexpr float kWalkableNormalZ = 0.7071f;

Vec4 Add(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4 Sub(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }

// Casts along z (dir +1 up, -1 down) and steps past surfaces that face along the cast, so only a
// surface facing the start stops it; runs out with the length.
uint32_t VerticalProbe(GameScene* scene, CArrangeBase* excluded, const Vec4* point, float length, Vec4* hitPos,
                       Vec4* hitNormal, uint32_t mask, float dir) {
  Vec4 start = *point;
  float remaining = length;
  for (;;) {
    const Vec4 move{0.0f, 0.0f, remaining, 0.0f};
    Vec4 pos, normal;
    const uint32_t r = MapRayTest(scene, excluded, &start, &move, &pos, &normal, mask, nullptr);
    if (!r) return 0;
    if (dir * normal.z < 0.0f) {
      if (hitPos) *hitPos = pos;
      if (hitNormal) *hitNormal = normal;
      return r;
    }
    const float step = dir * std::fmax(dir * (pos.z - start.z) + 0.01f, 0.01f);
    start.z += step;
    remaining -= step + dir * 0.01f;
    if (!(dir * remaining >= 0.0f)) return 0;
  }
}

}  // namespace

uint32_t MapVerticalRayTest(GameScene* scene, CArrangeBase* excluded, const Vec4* point, float length, Vec4* hitPos,
                            Vec4* hitNormal, uint32_t mask) {
  return VerticalProbe(scene, excluded, point, length, hitPos, hitNormal, mask, 1.0f);
}

uint32_t MapVerticalRayTestDown(CArrangeBase* excluded, const Vec4* point, float length, Vec4* hitPos,
                                Vec4* hitNormal, uint32_t mask) {
  return VerticalProbe(CurrentScene(), excluded, point, length, hitPos, hitNormal, mask, -1.0f);
}

uint32_t MapRayFan(CArrangeBase* excluded, const Vec4* centre, const Vec4* move, const Vec4* offset, Vec4* hitPos,
                   Vec4* hitNormal, uint32_t mask) {
  GameScene* scene = CurrentScene();
  Vec4 offsetDir{offset->x, offset->y, offset->z, 0.0f};
  Vec4 moveDir{move->x, move->y, move->z, 0.0f};
  Vec3Normalize(&offsetDir);
  Vec3Normalize(&moveDir);
  Vec4 axis;
  Vec3Cross(&axis, &offsetDir, &moveDir);
  Vec3Normalize(&axis);

  Vec4 turned = *offset;
  Vec4 ray = *move;
  Vec4 bestPos{}, bestNormal{};
  uint32_t result = 0;
  for (int i = 0; i < 3; ++i) {
    const Vec4 start = Add(*centre, turned);
    Vec3RotateAxisAngle(&turned, &axis, kFanTurn);
    if (!hitPos) {
      const uint32_t r = MapRayTest(scene, excluded, &start, &ray, nullptr, nullptr, mask, nullptr);
      if (r) {
        if (hitNormal) *hitNormal = {0.0f, 0.0f, 0.0f, 0.0f};
        return r;
      }
      continue;
    }
    Vec4 pos, normal;
    const uint32_t r = MapRayTest(scene, excluded, &start, &ray, &pos, &normal, mask, nullptr);
    if (!r) continue;
    bestPos = pos;
    bestNormal = normal;
    result = r;
    ray = Sub(pos, start);
  }
  if (!result) return 0;
  *hitPos = bestPos;
  if (hitNormal) *hitNormal = bestNormal;
  return result;
}

int32_t MapCharProbe(CCharMgr* character, const Vec4* position, const Vec4* move, float stepHeight,
                     uint8_t extraMask, uint8_t skipDropCheck) {
  GameScene* scene = CurrentScene();
  CArrangeBase* self = MapArrangeOf(character);
  const Vec4 start{position->x, position->y, position->z + 0.5f, position->w};
  const uint32_t mask = MapSightMask(0x3u + 8u * extraMask);

  Vec4 pos, normal;
  if (MapRayTest(scene, self, &start, move, &pos, &normal, mask, nullptr)) {
    if (normal.z >= kWalkableNormalZ) {
      const Vec4 end = Add(start, *move);
      if (!MapSegmentTest(scene, self, kMapAttrCI, &start, &end, nullptr, 0, 1)) return kProbeFree;
    }
    Vec4 dir{move->x, move->y, 0.0f, 0.0f};
    Vec3Normalize(&dir);
    Vec4 q{pos.x + 2.0f * dir.x, pos.y + 2.0f * dir.y, pos.z, pos.w};
    for (float v : {q.x, q.y, q.z, q.w})
      if (std::isnan(v)) ErrorLog("nan");
    const Vec4 up{0.0f, 0.0f, stepHeight - 0.5f, 0.0f};
    if (!MapRayTest(scene, self, &q, &up, nullptr, nullptr, mask, nullptr)) return kProbeWall;
    const Vec4 top = Add(q, up);
    if (MapSegmentTest(scene, self, kMapAttrCI, &q, &top, nullptr, 0, 1)) return kProbeWall;
    return kProbeStep;
  }
  if (skipDropCheck) return kProbeFree;
  const Vec4 p = Add(start, *move);
  const Vec4 down{0.0f, 0.0f, -stepHeight - 0.5f, 0.0f};
  if (!MapRayTest(scene, self, &p, &down, nullptr, nullptr, mask, nullptr)) return kProbeDrop;
  const Vec4 bottom = Add(p, down);
  if (MapSegmentTest(scene, self, kMapAttrCI, &bottom, &p, nullptr, 0, 1)) return kProbeDrop;
  return kProbeFree;
}

float MapRayHeight(GameScene* scene, CArrangeBase* excluded, const Vec4* point) {
  const Vec4 top{point->x, point->y, point->z + 3000.0f, 0.0f};
  const Vec4 bottom{point->x, point->y, point->z + 0.1f, 0.0f};
  MapHitRecord hit{};
  if (!MapSegmentTest(scene, excluded, kMapAttrWall, &top, &bottom, &hit, 0, 0)) return kMapNoHeight;
  const float h = hit.point.z;
  const Vec4 from{point->x, point->y, h, 0.0f};
  if (MapSegmentTest(scene, excluded, kMapAttrFloor | kMapAttrCI, &from, &bottom, &hit, 0, 1)) return kMapNoHeight;
  return h;
}
