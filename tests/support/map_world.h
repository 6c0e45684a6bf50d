// A field for the map collision queries, built in code: map meshes (tagged by name, with a
// collision tree each), instanced objects in the "CSIObject" pool with instances placed by
// translation, rotation and per-axis scale, all answered through the real mesh tests. The
// world installs the chara area's map hooks while it lives. Plain C++, no test framework.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "game/context_services.h"
#include "libmisc/heap.h"
#include "support/coll_fixture.h"

namespace mapworld {

using collfix::Corners;
using collfix::P;

// Two triangles over the quad p0 p1 p2 p3 (in order round it), normals turned toward facing.
inline std::vector<Corners> Quad(Vec4 p0, Vec4 p1, Vec4 p2, Vec4 p3, Vec4 facing) {
  std::vector<Corners> out{{p0, p1, p2}, {p0, p2, p3}};
  for (Corners& t : out) {
    float n[3], d;
    collfix::Plane(t, n, &d);
    if (n[0] * facing.x + n[1] * facing.y + n[2] * facing.z < 0) std::swap(t.c0, t.c2);
  }
  return out;
}

// A horizontal square of half size h centred on (x, y) at height z, facing up or down.
inline std::vector<Corners> Floor(float x, float y, float h, float z, bool up = true) {
  return Quad(P(x - h, y - h, z), P(x + h, y - h, z), P(x + h, y + h, z), P(x - h, y + h, z),
              P(0, 0, up ? 1.0f : -1.0f));
}

// A wall in the plane x = x0 over y0..y1 and z0..z1, facing -x (toward a mover coming along +x).
inline std::vector<Corners> WallX(float x0, float y0, float y1, float z0, float z1) {
  return Quad(P(x0, y0, z0), P(x0, y1, z0), P(x0, y1, z1), P(x0, y0, z1), P(-1, 0, 0));
}

// The six faces of the box lo..hi, facing out.
inline std::vector<Corners> Box(Vec4 lo, Vec4 hi) {
  std::vector<Corners> out;
  auto add = [&out](const std::vector<Corners>& q) { out.insert(out.end(), q.begin(), q.end()); };
  add(Quad(P(lo.x, lo.y, lo.z), P(hi.x, lo.y, lo.z), P(hi.x, hi.y, lo.z), P(lo.x, hi.y, lo.z), P(0, 0, -1)));
  add(Quad(P(lo.x, lo.y, hi.z), P(hi.x, lo.y, hi.z), P(hi.x, hi.y, hi.z), P(lo.x, hi.y, hi.z), P(0, 0, 1)));
  add(Quad(P(lo.x, lo.y, lo.z), P(lo.x, hi.y, lo.z), P(lo.x, hi.y, hi.z), P(lo.x, lo.y, hi.z), P(-1, 0, 0)));
  add(Quad(P(hi.x, lo.y, lo.z), P(hi.x, hi.y, lo.z), P(hi.x, hi.y, hi.z), P(hi.x, lo.y, hi.z), P(1, 0, 0)));
  add(Quad(P(lo.x, lo.y, lo.z), P(hi.x, lo.y, lo.z), P(hi.x, lo.y, hi.z), P(lo.x, lo.y, hi.z), P(0, -1, 0)));
  add(Quad(P(lo.x, hi.y, lo.z), P(hi.x, hi.y, lo.z), P(hi.x, hi.y, hi.z), P(lo.x, hi.y, hi.z), P(0, 1, 0)));
  return out;
}

// A mesh node with its own collision tree; the node's world matrix is the identity plus at.
struct MeshNode {
  CNode node;
  collfix::OwnedTree tree;
  MeshNode(const char* name, const std::vector<Corners>& tris, int32_t group, Vec4 at) {
    collfix::BuildTree(&tree, tris, 4);
    collfix::PlaceNode(&node, tris, at);
    collfix::GiveTree(&node, &tree);
    std::snprintf(node.m_name, sizeof node.m_name, "%s", name);
    node.m_collattr = group;
  }
  ~MeshNode() { collfix::TakeBack(&node); }
  MeshNode(const MeshNode&) = delete;
  MeshNode& operator=(const MeshNode&) = delete;
};

// Meshes and the mesh list over them.
struct MeshSet {
  std::vector<std::unique_ptr<MeshNode>> meshes;
  std::vector<CNode*> nodes;
  std::vector<uint32_t> attrs;
  CollisionMeshList list{};

  CNode* Add(const char* name, const std::vector<Corners>& tris, int32_t group = 0, Vec4 at = P(0, 0, 0)) {
    meshes.push_back(std::make_unique<MeshNode>(name, tris, group, at));
    nodes.push_back(&meshes.back()->node);
    attrs.push_back(MapTagAttributes(name));
    list.nodes = nodes.data();
    list.attrs = attrs.data();
    list.count = static_cast<int32_t>(nodes.size());
    return nodes.back();
  }
};

// The record the "CSIObject" pool holds for an instanced object of the world.
struct TestSIObject {
  SIObjectCollision view{};
  MeshSet meshes;
  std::vector<SIInstanceCollision> instances;
  Vec4 localMin{1e30f, 1e30f, 1e30f, 0}, localMax{-1e30f, -1e30f, -1e30f, 0};

  // Instance addresses stay valid up to this many instances.
  TestSIObject() { instances.reserve(1024); }

  CNode* AddMesh(const char* name, const std::vector<Corners>& tris) {
    for (const Corners& c : tris)
      for (const Vec4* p : {&c.c0, &c.c1, &c.c2}) {
        localMin = {std::min(localMin.x, p->x), std::min(localMin.y, p->y), std::min(localMin.z, p->z), 0};
        localMax = {std::max(localMax.x, p->x), std::max(localMax.y, p->y), std::max(localMax.z, p->z), 0};
      }
    return meshes.Add(name, tris);
  }

  // An active instance; its box and capsule are worked out from the local box's eight corners.
  SIInstanceCollision* AddInstance(Vec4 translation, Vec4 rotation = P(0, 0, 0), Vec4 scale = P(1, 1, 1)) {
    SIInstanceCollision inst{};
    inst.translation = translation;
    inst.rotation = rotation;
    inst.scale = scale;
    inst.scale.w = (scale.x + scale.y + scale.z) / 3.0f;
    inst.active = inst.collision = inst.exists = 1;
    Vec4 lo{1e30f, 1e30f, 1e30f, 0}, hi{-1e30f, -1e30f, -1e30f, 0};
    for (int k = 0; k < 8; ++k) {
      const Vec4 corner{(k & 1) ? localMax.x : localMin.x, (k & 2) ? localMax.y : localMin.y,
                        (k & 4) ? localMax.z : localMin.z, 0};
      Vec4 w;
      PlacementToWorld(&w, &corner, &inst.translation, &inst.rotation, &inst.scale);
      lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z), 0};
      hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z), 0};
    }
    inst.boxMin = lo;
    inst.boxMax = hi;
    const Vec4 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 0};
    const Vec4 half{hi.x - centre.x, hi.y - centre.y, hi.z - centre.z, 0};
    inst.capsuleA = centre;
    inst.capsuleA.w = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    inst.capsuleB = centre;
    instances.push_back(inst);
    Bind();
    return &instances.back();
  }

  void Bind() {
    view.meshes = &meshes.list;
    view.instances = instances.data();
    view.instanceCount = static_cast<int32_t>(instances.size());
  }
};

// The world: map meshes, instanced objects; the hooks point at it while it lives.
class World {
 public:
  World() {
    if (!GamePool(kPoolSIObject).items) CreateGamePool(kPoolSIObject);
    if (!GamePool(kPoolArgBs).items) CreateGamePool(kPoolArgBs);
    CharaArea& area = GetCharaArea();
    area.mapMeshes = [](void* context, GameScene*) -> const CollisionMeshList* {
      return &static_cast<World*>(context)->map.list;
    };
    area.mapMeshesContext = this;
    area.siObjectCollision = [](void* object) -> const SIObjectCollision* {
      return &static_cast<TestSIObject*>(object)->view;
    };
  }
  ~World() {
    for (TestSIObject* o : objects_) {
      o->~TestSIObject();
      TCMemMgr::Remove(&GamePool(kPoolSIObject), o);
    }
    CharaArea& area = GetCharaArea();
    area.mapMeshes = nullptr;
    area.mapMeshesContext = nullptr;
    area.siObjectCollision = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  CNode* AddMapMesh(const char* name, const std::vector<Corners>& tris, int32_t group = 0) {
    return map.Add(name, tris, group);
  }

  // A new instanced object in the pool (the pool frees its block when the world goes).
  TestSIObject* AddSIObject() {
    void* block = MemAlloc(sizeof(TestSIObject));
    TestSIObject* o = new (block) TestSIObject();
    TCMemMgr::Add(&GamePool(kPoolSIObject), o);
    objects_.push_back(o);
    return o;
  }

  MeshSet map;

 private:
  std::vector<TestSIObject*> objects_;
};

}  // namespace mapworld
