// Ray, segment, sphere and swept-sphere queries against the three collision sets of a field:
// the current map's collision meshes, the instances of instanced map objects and the placed
// objects that take part in map collision, always tested in that order. The queries keep no
// state and take no lock; they run on the main thread and in the per-character jobs.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "model/mesh_hit.h"

class CNode;
class CArrangeBase;
class CCharMgr;
struct GameScene;

// Collision attribute bits of a mesh, from the tags in its node name.
constexpr uint32_t kMapAttrFloor = 0x1;          // "CA_" (also "CI_", "NK_")
constexpr uint32_t kMapAttrCT = 0x2;
constexpr uint32_t kMapAttrCR = 0x4;
constexpr uint32_t kMapAttrCM = 0x8;
constexpr uint32_t kMapAttrCD = 0x20000;
constexpr uint32_t kMapAttrWall = 0x200000;      // "WL_"
constexpr uint32_t kMapAttrCI = 0x2000000;
constexpr uint32_t kMapAttrOther = 0x40000000;   // reported when no priority bit is present
// Extra result bits of the capsule query's body checks.
constexpr uint32_t kMapBodyContact = 0x10000000;
constexpr uint32_t kMapAreaBlocked = 0x20000000;

constexpr int32_t kMapTagCount = 17;
// The first squared bound of the ray, segment and sphere queries: nothing 10000 units or more
// away is found.
constexpr float kMapQueryFarSq = 1e8f;

// The collision meshes of one model: nodes with node flag 4 whose name carries a tag, each with
// the OR of its tags' bits.
struct CollisionMeshList {
  CNode** nodes;
  uint32_t* attrs;
  int32_t count;
  int32_t tagCounts[kMapTagCount];  // per tag, not read by the queries
};

// The OR of the bits of every tag found anywhere in a node name (0 for none or null).
uint32_t MapTagAttributes(const char* name);

// One contact: the mesh-test fields, then what the segment query adds.
struct MapHitRecord : MeshHit {
  int32_t kind;  // 0 map mesh, 1 placed object, 2 instance
  void* owner;   // null, the placed object or the instance record
};
constexpr int32_t kMapHitMesh = 0;
constexpr int32_t kMapHitPlaced = 1;
constexpr int32_t kMapHitInstance = 2;

// One instance of an instanced map object, kept up to date by the object's update.
struct SIInstanceCollision {
  Vec4 translation;
  Vec4 rotation;  // radians about x, y, z
  Vec4 scale;     // per axis; w = the mean of the three
  uint8_t active;
  uint8_t collision;
  uint8_t exists;
  Vec4 capsuleA;  // w = capsule radius
  Vec4 capsuleB;
  Vec4 boxMin;
  Vec4 boxMax;
};

// What the queries read of an instanced object: one mesh list shared by all its instances.
struct SIObjectCollision {
  const CollisionMeshList* meshes;
  SIInstanceCollision* instances;
  int32_t instanceCount;
};

// The single bit reported for a masked attribute word (0x40000000 when no priority bit is set).
uint32_t MapAttrPriority(uint32_t mask, uint32_t attributes);

// Segment start -> start + move. hitPos null: any-hit mode. hitMesh given: every group is
// tested and it receives the mesh of the nearest contact (null at entry); otherwise only group
// 0. Nothing touched: 0, outputs unchanged.
uint32_t MapRayTest(GameScene* scene, CArrangeBase* excluded, const Vec4* start, const Vec4* move, Vec4* hitPos,
                    Vec4* hitNormal, uint32_t mask, CNode** hitMesh);
// Segment start -> end with a group filter (0, odd, 2). hit null: any-hit mode. firstHit ends
// the query at the first contact, which is still written to hit with its kind and owner.
uint32_t MapSegmentTest(GameScene* scene, CArrangeBase* excluded, uint32_t mask, const Vec4* start, const Vec4* end,
                        MapHitRecord* hit, int32_t groupMode, int32_t firstHit);
// Sphere at centre, group 0 meshes. hitPos null: any-hit mode. hitNormal receives the contact
// normal or zero, except after an any-hit success.
uint32_t MapSphereTest(GameScene* scene, CArrangeBase* excluded, const Vec4* centre, float radius, Vec4* hitPos,
                       uint32_t mask, Vec4* hitNormal);
// Sphere swept a -> b over every group. Nearest mode when hitPos or hitNormal is given (zero
// vectors without contact). wallsOnly skips triangles with normal z >= 0.5. With a mover,
// bodyTest runs its body-contact test (0x10000000 alone on contact) and its area-block test
// adds 0x20000000.
uint32_t MapCapsuleTest(GameScene* scene, CArrangeBase* excluded, const Vec4* a, const Vec4* b, float radius,
                        CCharMgr* mover, uint32_t mask, Vec4* hitPos, Vec4* hitNormal, int32_t wallsOnly,
                        int32_t bodyTest);

// World point to an instance's space and back. A scale component of exactly 1 is skipped, one
// of magnitude below 0.0001 collapses that axis to 0; an angle of exactly 0 is skipped.
void PlacementToLocal(Vec4* out, const Vec4* point, const Vec4* translation, const Vec4* rotation,
                      const Vec4* scale);
void PlacementToWorld(Vec4* out, const Vec4* point, const Vec4* translation, const Vec4* rotation,
                      const Vec4* scale);
