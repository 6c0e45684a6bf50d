#include <gtest/gtest.h>

#include "chara/map_query.h"
#include "support/map_world.h"
#include "support/search_world.h"

namespace map_placed_test {
namespace {

using mapworld::P;
using searchworld::FakeChr;

// A crate placed as a character taking part in map collision, beside an instanced box.
struct PlacedWorld {
  mapworld::World map;
  searchworld::World chars;
  mapworld::MeshSet crateMeshes;
  CNode root;
  FakeChr* crate;

  PlacedWorld() {
    crateMeshes.Add("CA_crate", mapworld::Box(P(4, -1, -1), P(6, 1, 1)));
    crate = chars.Add(8, P(5, 0, 0));
    crate->m_flags |= kCharFlagMapSolid;
    crate->m_model = &root;
    crate->m_mapMeshes = crateMeshes.list;
    crate->m_mapBoxMin = P(4, -1, -1);
    crate->m_mapBoxMax = P(6, 1, 1);
    crate->m_mapCapsuleA = P(5, 0, 0);
    crate->m_mapCapsuleA.w = 1.8f;
    crate->m_mapCapsuleB = P(5, 0, 0);
    mapworld::TestSIObject* box = map.AddSIObject();
    box->AddMesh("CT_box", collfix::Cube(1.0f));
    box->AddInstance(P(10, 0, 0));
  }
  ~PlacedWorld() { crate->m_model = nullptr; }
};

TEST(MapQueryPlaced, PlacedObjectsAndTheExcludedOne) {
  const Vec4 start = P(0, 0, 0), move = P(20, 0, 0), end = P(20, 0, 0);
  Vec4 pos, normal;
  {
    PlacedWorld w;
    EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &move, &pos, &normal, 0x3, nullptr), 0x3u);  // both improve
    EXPECT_NEAR(pos.x, 4.0f, 1e-4f);
    MapHitRecord hit{};
    EXPECT_EQ(MapSegmentTest(nullptr, nullptr, 0x1, &start, &end, &hit, 0, 0), 0x1u);
    EXPECT_EQ(hit.kind, kMapHitPlaced);
    EXPECT_EQ(hit.owner, static_cast<void*>(w.crate));
    // Excluded, the crate drops out; the instance behind it is never excluded.
    EXPECT_EQ(MapRayTest(nullptr, w.crate, &start, &move, &pos, &normal, 0x3, nullptr), 0x2u);
    EXPECT_NEAR(pos.x, 9.0f, 1e-4f);
    // A mask that none of its meshes answers skips it too.
    EXPECT_EQ(MapSphereTest(nullptr, nullptr, &w.crate->m_mapCapsuleA, 1.5f, &pos, 0x2, &normal), 0u);
    EXPECT_EQ(MapSphereTest(nullptr, nullptr, &w.crate->m_mapCapsuleA, 1.5f, &pos, 0x1, &normal), 0x1u);
  }

  struct Case {
    const char* what;
    void (*spoil)(FakeChr*);
  };
  const Case cases[] = {
      {"without the map-collision flag", [](FakeChr* c) { c->m_flags &= ~kCharFlagMapSolid; }},
      {"not registered", [](FakeChr* c) { c->m_registered = 0; }},
      {"parked", [](FakeChr* c) { c->m_pos.x = -100000.0f; }},
      {"no model", [](FakeChr* c) { c->m_model = nullptr; }},
      {"no meshes", [](FakeChr* c) { c->m_mapMeshes.count = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlacedWorld v;
    c.spoil(v.crate);
    EXPECT_EQ(MapRayTest(nullptr, nullptr, &start, &move, &pos, &normal, 0x1, nullptr), 0u);
  }
}

TEST(MapQueryPlaced, MoverBodyChecksOfTheCapsule) {
  PlacedWorld w;
  // A mover whose body meets another's when the capsule's test-only body check moves it by 1
  // along x.
  struct BodyChr : FakeChr {
    bool touching = false;
    int32_t DodgeStep(int32_t kinds, int32_t testOnly, const Vec4* d, int32_t group, int32_t, int32_t, void*) override {
      return touching && kinds == 0x2020 && testOnly == 1 && group == 15 && d->x == 1.0f ? 1 : 0;
    }
  };
  BodyChr body;
  BodyChr* mover = &body;
  mover->m_kind = 1;
  mover->m_pos = P(0, 5, 0);
  CNode moverRoot;
  mover->m_model = &moverRoot;
  CharSearchHooks& h = GetCharaArea().searchHooks;
  const Vec4 a = P(0, 5, 0), b = P(1, 5, 0);
  EXPECT_EQ(MapCapsuleTest(nullptr, mover, &a, &b, 0.5f, mover, 0x1, nullptr, nullptr, 0, 1), 0u);
  mover->touching = true;
  h.areaBlockTest = [](CCharMgr*, const Vec4* p) -> int32_t { return p->x == 1.0f ? 4 : 0; };
  // The body contact answers alone; without bodyTest only the area block adds its bit.
  EXPECT_EQ(MapCapsuleTest(nullptr, mover, &a, &b, 0.5f, mover, 0x1, nullptr, nullptr, 0, 1), 0x10000000u);
  EXPECT_EQ(MapCapsuleTest(nullptr, mover, &a, &b, 0.5f, mover, 0x1, nullptr, nullptr, 0, 0), 0x20000000u);
  const Vec4 c = P(0, 0, 0), e = P(4.5f, 0, 0);
  EXPECT_EQ(MapCapsuleTest(nullptr, mover, &c, &e, 0.5f, nullptr, 0x1, nullptr, nullptr, 0, 1), 0x1u);
  mover->m_model = nullptr;
}

}  // namespace
}  // namespace map_placed_test
