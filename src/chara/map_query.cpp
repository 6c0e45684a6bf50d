// The map collision queries. Culling before any triangle work: an object's attribute pre-scan,
// then the box overlap, then the capsule distance; the mesh tests receive the running squared
// bound so farther triangles are rejected early. Everything lives on the stack.
#include "chara/map_query.h"

#include <cmath>
#include <cstring>

#include "chara/chara_area.h"
#include "chara/map_query_internal.h"
#include "game/context_services.h"
#include "model/mesh_hit_cull.h"
#include "model/node.h"

namespace {

struct TagBits {
  const char* tag;
  uint32_t bits;
};
// Table order is the order of the per-tag counters.
constexpr TagBits kTags[kMapTagCount] = {
    {"CA_", 0x1},       {"CT_", 0x2},       {"CM_", 0x8},      {"CI_", 0x2000001}, {"CK_", 0x1000},
    {"CS_", 0x2000},    {"SK_", 0x100000},  {"WL_", 0x200000}, {"NR_", 0x8000000}, {"FA_", 0x1000000},
    {"EV_", 0x4000000}, {"NK_", 0x800001},  {"FN_", 0x400000}, {"WS_", 0x4000},    {"DO_", 0x10000},
    {"CR_", 0x4},       {"CD_", 0x20000},
};

constexpr uint32_t kPriority[] = {0x1,      0x2,      0x8,       0x4,     0x1000,  0x2000, 0x4000,
                                  0x100000, 0x200000, 0x2000000, 0x800000, 0x10000, 0x20000};

constexpr float kNoNearest = 999999.0f;
constexpr int32_t kGroupAll = 2;

Vec4 MapQueryAdd(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

// The box spanned by two points, grown by r on every side; inclusive overlap with [lo, hi].
bool SpanOverlaps(const Vec4& p, const Vec4& q, float r, const Vec4& lo, const Vec4& hi) {
  return std::fmin(p.x, q.x) - r <= hi.x && std::fmax(p.x, q.x) + r >= lo.x && std::fmin(p.y, q.y) - r <= hi.y &&
         std::fmax(p.y, q.y) + r >= lo.y && std::fmin(p.z, q.z) - r <= hi.z && std::fmax(p.z, q.z) + r >= lo.z;
}

bool CapsuleNear(const Vec4& p, const Vec4& q, float r, const Vec4& capA, const Vec4& capB) {
  const float reach = capA.w + r;
  return DistSqSegmentSegment(&p, &q, &capA, &capB) <= reach * reach;
}

// The box overlap, then the capsule distance, of a query spanning p..q with radius r.
bool ReachesInstance(const Vec4& p, const Vec4& q, float r, const SIInstanceCollision& inst) {
  return SpanOverlaps(p, q, r, inst.boxMin, inst.boxMax) && CapsuleNear(p, q, r, inst.capsuleA, inst.capsuleB);
}
bool ReachesPlaced(const Vec4& p, const Vec4& q, float r, const PlacedCollision& obj) {
  return SpanOverlaps(p, q, r, obj.boxMin, obj.boxMax) && CapsuleNear(p, q, r, obj.capsuleA, obj.capsuleB);
}

Vec4 NormalToWorld(const Vec4& n, const SIInstanceCollision& inst) {
  const Vec4 zero{0.0f, 0.0f, 0.0f, 0.0f};
  Vec4 out;
  PlacementToWorld(&out, &n, &zero, &inst.rotation, &inst.scale);
  Vec3Normalize(&out);
  return out;
}

Vec4 Normalised(Vec4 v) {
  Vec3Normalize(&v);
  return v;
}

// The first index from i on whose attributes meet mask, or count. Slide and event probes mostly
// match no mesh of the scene: eight entries at a time are merged and tested with one branch.
int32_t NextMatching(const uint32_t* attrs, int32_t i, int32_t count, uint32_t mask) {
  for (; i + 8 <= count; i += 8) {
    uint32_t any = 0;
    for (int32_t k = 0; k < 8; ++k) any |= attrs[i + k];
    if (any & mask) break;
  }
  while (i < count && !(attrs[i] & mask)) ++i;
  return i;
}

// The nearest contact so far, in world space.
struct Nearest {
  Vec4 pos{};
  Vec4 normal{};
  CNode* mesh = nullptr;
};

// The squared bound of the ray, segment and sphere queries, with its square root taken once,
// when the first instance needs a local bound.
struct Bound {
  float sq = kMapQueryFarSq;
  float dist = -1.0f;
  float Dist() {
    if (dist < 0.0f) dist = std::sqrt(sq);
    return dist;
  }
  void Set(float d) {
    dist = d;
    sq = d * d;
  }
};

}  // namespace

uint32_t MapTagAttributes(const char* name) {
  if (!name) return 0;
  uint32_t bits = 0;
  for (const TagBits& t : kTags)
    if (std::strstr(name, t.tag)) bits |= t.bits;
  return bits;
}

uint32_t MapAttrPriority(uint32_t mask, uint32_t attributes) {
  const uint32_t masked = mask & attributes;
  for (uint32_t bit : kPriority)
    if (masked & bit) return bit;
  return kMapAttrOther;
}

void PlacementToLocal(Vec4* out, const Vec4* point, const Vec4* translation, const Vec4* rotation,
                      const Vec4* scale) {
  Vec4 v = *point;
  Vec4SubAssign(&v, translation);
  float* c[3] = {&v.x, &v.y, &v.z};
  const float s[3] = {scale->x, scale->y, scale->z};
  for (int k = 0; k < 3; ++k) {
    if (s[k] == 1.0f) continue;
    *c[k] = std::fabs(s[k]) < 0.0001f ? 0.0f : *c[k] / s[k];
  }
  if (rotation->z != 0.0f) {
    const float cs = std::cos(rotation->z), sn = std::sin(rotation->z);
    const float x = v.x * cs - v.y * sn, y = v.x * sn + v.y * cs;
    v.x = x;
    v.y = y;
  }
  if (rotation->x != 0.0f) {
    const float cs = std::cos(rotation->x), sn = std::sin(rotation->x);
    const float y = v.y * cs - v.z * sn, z = v.y * sn + v.z * cs;
    v.y = y;
    v.z = z;
  }
  if (rotation->y != 0.0f) {
    const float cs = std::cos(rotation->y), sn = std::sin(rotation->y);
    const float x = v.x * cs + v.z * sn, z = -v.x * sn + v.z * cs;
    v.x = x;
    v.z = z;
  }
  *out = v;
}

void PlacementToWorld(Vec4* out, const Vec4* point, const Vec4* translation, const Vec4* rotation,
                      const Vec4* scale) {
  Vec4 v = *point;
  if (rotation->y != 0.0f) {
    const float cs = std::cos(-rotation->y), sn = std::sin(-rotation->y);
    const float x = v.x * cs + v.z * sn, z = -v.x * sn + v.z * cs;
    v.x = x;
    v.z = z;
  }
  if (rotation->x != 0.0f) {
    const float cs = std::cos(-rotation->x), sn = std::sin(-rotation->x);
    const float y = v.y * cs - v.z * sn, z = v.y * sn + v.z * cs;
    v.y = y;
    v.z = z;
  }
  if (rotation->z != 0.0f) {
    const float cs = std::cos(-rotation->z), sn = std::sin(-rotation->z);
    const float x = v.x * cs - v.y * sn, y = v.x * sn + v.y * cs;
    v.x = x;
    v.y = y;
  }
  if (scale->x != 1.0f) v.x *= scale->x;
  if (scale->y != 1.0f) v.y *= scale->y;
  if (scale->z != 1.0f) v.z *= scale->z;
  Vec4AddAssign(&v, translation);
  *out = v;
}

const CollisionMeshList* MapQueryMeshes(GameScene* scene) {
  const CharaArea& area = GetCharaArea();
  return area.mapMeshes ? area.mapMeshes(area.mapMeshesContext, scene) : nullptr;
}

uint32_t MapRayTest(GameScene* scene, CArrangeBase* excluded, const Vec4* start, const Vec4* move, Vec4* hitPos,
                    Vec4* hitNormal, uint32_t mask, CNode** hitMesh) {
  if (hitMesh) *hitMesh = nullptr;
  const bool anyHit = hitPos == nullptr;
  const int32_t group = hitMesh ? kGroupAll : 0;
  const Vec4 end = MapQueryAdd(*start, *move);
  Bound bound;
  Nearest best;
  MapHitRecord rec{};
  uint32_t result = 0;
  int32_t done = 0;

  if (const CollisionMeshList* list = MapQueryMeshes(scene); list && list->nodes && list->attrs) {
    const int32_t count = list->count;
    for (int32_t i = 0; i < count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (list->nodes[i] && MeshSpanOutsideBox(list->nodes[i], end, *start, 0.0f)) continue;
      if (!CNode::HitCheckMesh(list->nodes[i], &done, &bound.sq, kNodeCollidable, &end, start, &rec, group, anyHit, 0))
        continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (anyHit) return bit;
      result |= bit;
      best = {rec.point, rec.normal, rec.node};
      if (hitMesh) *hitMesh = rec.node;
    }
  }

  uint32_t early = 0;
  ForEachMapInstance(mask, [&](const SIObjectCollision& obj, SIInstanceCollision& inst) {
    if (!ReachesInstance(*start, end, 0.0f, inst)) return false;
    Vec4 ls, le;
    PlacementToLocal(&ls, start, &inst.translation, &inst.rotation, &inst.scale);
    PlacementToLocal(&le, &end, &inst.translation, &inst.rotation, &inst.scale);
    const float mean = inst.scale.w;
    const float local = bound.Dist() / mean;
    float localSq = local * local;
    const CollisionMeshList* list = obj.meshes;
    for (int32_t i = 0; i < list->count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (!CNode::HitCheckMesh(list->nodes[i], &done, &localSq, kNodeCollidable, &le, &ls, &rec, group, anyHit, 0))
        continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (anyHit) {
        early = bit;
        return true;
      }
      result |= bit;
      bound.Set(rec.distance * mean);
      PlacementToWorld(&best.pos, &rec.point, &inst.translation, &inst.rotation, &inst.scale);
      best.normal = NormalToWorld(rec.normal, inst);
      best.mesh = rec.node;
      if (hitMesh) *hitMesh = rec.node;
    }
    return false;
  });
  if (early) return early;

  ForEachMapPlaced(excluded, mask, [&](const PlacedCollision& obj) {
    if (!ReachesPlaced(*start, end, 0.0f, obj)) return false;
    const CollisionMeshList* list = obj.meshes;
    for (int32_t i = 0; i < list->count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (list->nodes[i] && MeshSpanOutsideBox(list->nodes[i], end, *start, 0.0f)) continue;
      if (!CNode::HitCheckMesh(list->nodes[i], &done, &bound.sq, kNodeCollidable, &end, start, &rec, group, anyHit, 0))
        continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (anyHit) {
        early = bit;
        return true;
      }
      result |= bit;
      bound.dist = -1.0f;
      best = {rec.point, Normalised(rec.normal), rec.node};
      if (hitMesh) *hitMesh = rec.node;
    }
    return false;
  });
  if (early) return early;

  if (result) {
    *hitPos = best.pos;
    if (hitNormal) *hitNormal = best.normal;
  }
  return result;
}

uint32_t MapSegmentTest(GameScene* scene, CArrangeBase* excluded, uint32_t mask, const Vec4* start, const Vec4* end,
                        MapHitRecord* hit, int32_t groupMode, int32_t firstHit) {
  MapHitRecord own{};
  MapHitRecord* rec = hit ? hit : &own;
  const bool stop = firstHit != 0 || !hit;
  Bound bound;
  uint32_t result = 0;
  int32_t done = 0;

  if (const CollisionMeshList* list = MapQueryMeshes(scene); list && list->nodes && list->attrs) {
    const int32_t count = list->count;
    for (int32_t i = NextMatching(list->attrs, 0, count, mask); i < count;
         i = NextMatching(list->attrs, i + 1, count, mask)) {
      if (list->nodes[i] && MeshSpanOutsideBox(list->nodes[i], *end, *start, 0.0f)) continue;
      if (!CNode::HitCheckMesh(list->nodes[i], &done, &bound.sq, kNodeCollidable, end, start, rec, groupMode, stop, 0))
        continue;
      rec->kind = kMapHitMesh;
      rec->owner = nullptr;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (stop) return bit;
      result |= bit;
    }
  }

  uint32_t early = 0;
  ForEachMapInstance(mask, [&](const SIObjectCollision& obj, SIInstanceCollision& inst) {
    if (!ReachesInstance(*start, *end, 0.0f, inst)) return false;
    Vec4 ls, le;
    PlacementToLocal(&ls, start, &inst.translation, &inst.rotation, &inst.scale);
    PlacementToLocal(&le, end, &inst.translation, &inst.rotation, &inst.scale);
    const float mean = inst.scale.w;
    const float local = bound.Dist() / mean;
    float localSq = local * local;
    bool touched = false;
    const CollisionMeshList* list = obj.meshes;
    for (int32_t i = 0; i < list->count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (!CNode::HitCheckMesh(list->nodes[i], &done, &localSq, kNodeCollidable, &le, &ls, rec, groupMode, stop, 0))
        continue;
      rec->distance *= mean;
      PlacementToWorld(&rec->point, &rec->point, &inst.translation, &inst.rotation, &inst.scale);
      rec->normal = NormalToWorld(rec->normal, inst);
      rec->kind = kMapHitInstance;
      rec->owner = &inst;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (stop) {
        early = bit;
        return true;
      }
      result |= bit;
      touched = true;
    }
    if (touched) bound.Set(std::sqrt(localSq) * mean);
    return false;
  });
  if (early) return early;

  ForEachMapPlaced(excluded, mask, [&](const PlacedCollision& obj) {
    if (!ReachesPlaced(*start, *end, 0.0f, obj)) return false;
    const CollisionMeshList* list = obj.meshes;
    for (int32_t i = 0; i < list->count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (list->nodes[i] && MeshSpanOutsideBox(list->nodes[i], *end, *start, 0.0f)) continue;
      if (!CNode::HitCheckMesh(list->nodes[i], &done, &bound.sq, kNodeCollidable, end, start, rec, groupMode, stop, 0))
        continue;
      bound.dist = -1.0f;
      Vec3Normalize(&rec->normal);
      rec->kind = kMapHitPlaced;
      rec->owner = obj.owner;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (stop) {
        early = bit;
        return true;
      }
      result |= bit;
    }
    return false;
  });
  if (early) return early;
  return result;
}

uint32_t MapSphereTest(GameScene* scene, CArrangeBase* excluded, const Vec4* centre, float radius, Vec4* hitPos,
                       uint32_t mask, Vec4* hitNormal) {
  const bool anyHit = hitPos == nullptr;
  const float radiusSq = radius * radius;
  Bound bound;
  Nearest best;
  MapHitRecord rec{};
  MeshHit* out = anyHit ? nullptr : &rec;
  uint32_t result = 0;
  int32_t done = 0;

  if (const CollisionMeshList* list = MapQueryMeshes(scene); list && list->nodes && list->attrs) {
    const int32_t count = list->count;
    for (int32_t i = 0; i < count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (list->nodes[i] && MeshSphereOutsideBox(list->nodes[i], *centre, radius)) continue;
      if (!CNode::HitCheckSphere(list->nodes[i], &done, &bound.sq, centre, radius, radiusSq, out, 0)) continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (anyHit) return bit;
      result |= bit;
      best = {rec.point, rec.normal, rec.node};
    }
  }

  uint32_t early = 0;
  ForEachMapInstance(mask, [&](const SIObjectCollision& obj, SIInstanceCollision& inst) {
    if (!SpanOverlaps(*centre, *centre, radius, inst.boxMin, inst.boxMax)) return false;
    const float reach = inst.capsuleA.w + radius;
    if (DistSqPointSegment(centre, &inst.capsuleA, &inst.capsuleB) > reach * reach) return false;
    Vec4 lc;
    PlacementToLocal(&lc, centre, &inst.translation, &inst.rotation, &inst.scale);
    const float mean = inst.scale.w;
    const float lr = radius / mean;
    const float local = bound.Dist() / mean;
    float localSq = local * local;
    const CollisionMeshList* list = obj.meshes;
    for (int32_t i = 0; i < list->count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (!CNode::HitCheckSphere(list->nodes[i], &done, &localSq, &lc, lr, lr * lr, out, 0)) continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (anyHit) {
        early = bit;
        return true;
      }
      result |= bit;
      bound.Set(rec.distance * mean);
      PlacementToWorld(&best.pos, &rec.point, &inst.translation, &inst.rotation, &inst.scale);
      best.normal = NormalToWorld(rec.normal, inst);
    }
    return false;
  });
  if (early) return early;

  ForEachMapPlaced(excluded, mask, [&](const PlacedCollision& obj) {
    const float reach = obj.capsuleA.w + radius;
    if (DistSqPointSegment(centre, &obj.capsuleA, &obj.capsuleB) > reach * reach) return false;
    const CollisionMeshList* list = obj.meshes;
    for (int32_t i = 0; i < list->count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (list->nodes[i] && MeshSphereOutsideBox(list->nodes[i], *centre, radius)) continue;
      if (!CNode::HitCheckSphere(list->nodes[i], &done, &bound.sq, centre, radius, radiusSq, out, 0)) continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (anyHit) {
        early = bit;
        return true;
      }
      result |= bit;
      bound.dist = -1.0f;
      best = {rec.point, Normalised(rec.normal), rec.node};
    }
    return false;
  });
  if (early) return early;

  if (result && hitPos) *hitPos = best.pos;
  if (hitNormal) *hitNormal = result ? best.normal : Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  return result;
}

uint32_t MapCapsuleTest(GameScene* scene, CArrangeBase* excluded, const Vec4* a, const Vec4* b, float radius,
                        CCharMgr* mover, uint32_t mask, Vec4* hitPos, Vec4* hitNormal, int32_t wallsOnly,
                        int32_t bodyTest) {
  const bool nearestMode = hitPos || hitNormal;
  const float radiusSq = radius * radius;
  float d = kNoNearest;
  Nearest best;
  MapHitRecord rec{};
  MeshHit* out = nearestMode ? &rec : nullptr;
  uint32_t result = 0;

  if (const CollisionMeshList* list = MapQueryMeshes(scene); list && list->nodes && list->attrs) {
    const int32_t count = list->count;
    for (int32_t i = 0; i < count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (list->nodes[i] && MeshSpanOutsideBox(list->nodes[i], *a, *b, radius)) continue;
      if (!CNode::HitCheckCapsule(list->nodes[i], a, b, radius, radiusSq, wallsOnly, out)) continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (!nearestMode) return bit;
      if (!(rec.distance < d)) continue;
      d = rec.distance;
      best = {rec.point, rec.normal, rec.node};
      result |= bit;
    }
  }

  uint32_t early = 0;
  ForEachMapInstance(mask, [&](const SIObjectCollision& obj, SIInstanceCollision& inst) {
    if (!ReachesInstance(*a, *b, radius, inst)) return false;
    Vec4 la, lb;
    PlacementToLocal(&la, a, &inst.translation, &inst.rotation, &inst.scale);
    PlacementToLocal(&lb, b, &inst.translation, &inst.rotation, &inst.scale);
    const float mean = inst.scale.w;
    const float lr = radius / mean;
    const CollisionMeshList* list = obj.meshes;
    for (int32_t i = 0; i < list->count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (!CNode::HitCheckCapsule(list->nodes[i], &la, &lb, lr, lr * lr, wallsOnly, out)) continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (!nearestMode) {
        early = bit;
        return true;
      }
      const float dist = rec.distance * mean;
      if (!(dist < d)) continue;
      d = dist;
      PlacementToWorld(&best.pos, &rec.point, &inst.translation, &inst.rotation, &inst.scale);
      best.normal = NormalToWorld(rec.normal, inst);
      result |= bit;
    }
    return false;
  });
  if (early) return early;

  ForEachMapPlaced(excluded, mask, [&](const PlacedCollision& obj) {
    if (!ReachesPlaced(*a, *b, radius, obj)) return false;
    const CollisionMeshList* list = obj.meshes;
    for (int32_t i = 0; i < list->count; ++i) {
      if (!(list->attrs[i] & mask)) continue;
      if (list->nodes[i] && MeshSpanOutsideBox(list->nodes[i], *a, *b, radius)) continue;
      if (!CNode::HitCheckCapsule(list->nodes[i], a, b, radius, radiusSq, wallsOnly, out)) continue;
      const uint32_t bit = MapAttrPriority(mask, list->attrs[i]);
      if (!nearestMode) {
        early = bit;
        return true;
      }
      if (!(rec.distance < d)) continue;
      d = rec.distance;
      best = {rec.point, Normalised(rec.normal), rec.node};
      result |= bit;
    }
    return false;
  });
  if (early) return early;

  if (nearestMode) {
    const Vec4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    if (hitPos) *hitPos = result ? best.pos : zero;
    if (hitNormal) *hitNormal = result ? best.normal : zero;
  }
  return MapMoverChecks(mover, a, b, bodyTest, result);
}
