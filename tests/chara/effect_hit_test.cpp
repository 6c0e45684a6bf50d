// Effect-driven hits: contact shapes per kind, map hits with the scene's table, character hits
// with the recent-hit tables, the guard counter, the same-kind block and the damage table, on
// code-built fighters with collision shapes and a code-built floor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chara/char_atari.h"
#include "chara/chara_area.h"
#include "chara/effect_hit.h"
#include "chara/search_hooks.h"
#include "game/status_tick.h"
#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "support/capture.h"
#include "support/chara_fixture.h"
#include "support/combat_bench.h"
#include "support/map_world.h"

namespace {

namespace ab = attack_block;
using combatbench::Bench;
using combatbench::Fighter;

struct Reported {
  int32_t kind;
  Vec4 contact;
  const float* cell;
};

int32_t Collect(void* context, const Matrix44* m, const float* cell, float, int32_t kind) {
  static_cast<std::vector<Reported>*>(context)->push_back({kind, Vec4{m->m[12], m->m[13], m->m[14], 1}, cell});
  return 1;
}

// One attack instance of an element, its hit volume and what it reported.
struct Attack {
  std::unique_ptr<EffectElement> element{new EffectElement()};
  std::unique_ptr<EffectInstance> instance{new EffectInstance()};
  EffectHitVolume volume{};
  std::vector<Reported> reports;
  Attack(CCharMgr* owner, uint8_t side, uint64_t key) {
    EffectElement::SetDefaults(element.get());
    instance->element = element.get();
    instance->handle = key;
    instance->timeScale = 1.0f;
    ab::Default(instance->params);
    ab::Put(instance->params, ab::kOwner, static_cast<void*>(owner));
    ab::Put(instance->params, ab::kValue3, 1.0f);
    instance->params[ab::kSide] = side;
    volume.attackKey = key;
    volume.interval = 20;
    volume.sizeFactor = 1.0f;
    volume.scale[0] = volume.scale[1] = volume.scale[2] = 1.0f;
  }
  void Event(int32_t kind, int32_t type) {
    element->events[element->eventCount++] = ElementEvent{kind, {type, 0, 0, 0, 0}};
  }
  uint32_t Hit(GameScene* scene, int32_t mode, const EffectHitShape& shape) {
    const EffectHitContext ctx{instance.get(), &volume, Collect, &reports};
    Vec4 contact{};
    return EffectHitResolve(scene, mode, shape.kind, &ctx, &shape, &contact);
  }
};

EffectHitShape Sphere(Vec4 c, float r) {
  EffectHitShape s{};
  s.kind = 0;
  s.a = c;
  s.radius = r;
  return s;
}

// Fighters of the combat bench with one hurtbox cylinder each, in a pool of their own. The
// bench's resource readers know its own resource, not an effect element: they are left out.
class Hits : public testing::Test {
 protected:
  Hits() {
    HitHooks& h = GetCharaArea().hitHooks;
    h.resourceEvent = nullptr;
    h.kind9Event = nullptr;
    h.resourceParam = nullptr;
    h.nodeSpecialId = nullptr;
  }
  ~Hits() override {
    for (Fighter* f : bodies_) CharAtariRemoveOwner(f);
    for (Fighter* f : bodies_) f->m_model = nullptr;
    for (auto& root : roots_) root->Release(0);
  }
  // A hurtbox cylinder of radius 0.5 and height 2 at the position.
  Fighter* Body(Fighter* f, Vec4 at) {
    roots_.emplace_back(new CNode());
    CNode* root = roots_.back().get();
    CNode* n = root->AddChild("hurt");
    chara_fixture::MakeCylinder(n, 0.5f, 0.0f, 2.0f, 0x180);
    chara_fixture::Place(n, at.x, at.y, at.z);
    f->m_model = root;
    f->m_pos = at;
    f->m_unseenTime = 10.0f;
    CharAtariRebuild(f, kAtariActive | kAtariPushable);
    bodies_.push_back(f);
    return f;
  }

  chara_fixture::PoolScope pool;
  Bench bench;
  GameScene* scene() { return bench.world.scene; }

 private:
  std::vector<std::unique_ptr<CNode>> roots_;
  std::vector<Fighter*> bodies_;
};

}  // namespace

TEST(EffectHitShape, PerKind) {
  Matrix44 a = IdentityMatrix, b = IdentityMatrix;
  // Node A turned a quarter about x: its third row (the local axis) points along -y.
  a.m[5] = 0, a.m[6] = 1, a.m[9] = -1, a.m[10] = 0;
  a.m[12] = 1, a.m[13] = 2, a.m[14] = 3;
  b.m[12] = 1, b.m[13] = 6, b.m[14] = 3;
  EffectHitVolume v{};
  v.position = Vec4{1, 2, 3, 1};
  v.params[0] = 0.5f, v.params[1] = 2.0f, v.params[2] = 0.25f, v.params[3] = 90.0f;
  v.nodeA = &a;
  v.nodeB = &b;
  v.scale[0] = v.scale[1] = v.scale[2] = 1.0f;
  v.sizeFactor = 2.0f;
  struct Case {
    int32_t kind, shapeKind;
    Vec4 a, b;
    float radius, height;
  } cases[] = {
      {0, 0, {1, 2, 3, 1}, {}, 1.0f, 0.0f},
      {1, 1, {1, 2, 3.5f, 1}, {}, 1.0f, 4.0f},
      {2, 2, {1, 1.5f, 3, 1}, {1, -2.5f, 3, 1}, 1.0f, 0.0f},
      {4, 4, {1, 1.5f, 3, 1}, {0, -1, 0, 0}, 1.0f, 4.0f},
      {5, 5, {1, 2, 3, 1}, {1, 6, 3, 1}, 1.0f, 0.0f},
      {6, 6, {1, -2, 3, 1}, {1, 6.5f, 3, 1}, 1.0f, 0.0f},
      {9, 0, {1, 2, 3, 1}, {}, 1.0f, 0.0f},  // an unknown kind is a sphere
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    v.kind = k.kind;
    EffectHitShape s;
    BuildEffectHitShape(nullptr, &v, &s, nullptr);
    EXPECT_EQ(s.kind, k.shapeKind);
    EXPECT_NEAR(s.a.x, k.a.x, 1e-5f);
    EXPECT_NEAR(s.a.y, k.a.y, 1e-5f);
    EXPECT_NEAR(s.a.z, k.a.z, 1e-5f);
    if (k.shapeKind >= 2) {
      EXPECT_NEAR(s.b.x, k.b.x, 1e-5f);
      EXPECT_NEAR(s.b.y, k.b.y, 1e-5f);
      EXPECT_NEAR(s.b.z, k.b.z, 1e-5f);
    }
    EXPECT_FLOAT_EQ(s.radius, k.radius);
    EXPECT_FLOAT_EQ(s.height, k.height);
  }
  // The cone faces along its matrix's second row and opens by p3 degrees.
  v.kind = 3;
  EffectHitShape cone;
  BuildEffectHitShape(nullptr, &v, &cone, nullptr);
  EXPECT_NEAR(cone.angle, 1.5707964f, 1e-5f);
  EXPECT_NEAR(cone.yaw, SafeAtan2(a.m[4], a.m[5]), 1e-6f);
  // A party owner's shapes grow with the scene's player scale.
  Fighter member;
  member.m_kind = 1;
  GetCharaArea().playerSizeFactor = 1.5f;
  v.kind = 0;
  EffectHitShape big;
  BuildEffectHitShape(nullptr, &v, &big, &member);
  GetCharaArea().playerSizeFactor = 1.0f;
  EXPECT_FLOAT_EQ(big.radius, 1.5f);
  // Kinds 5 and 6 need both nodes.
  v.kind = 6;
  v.nodeB = nullptr;
  const std::string log = CaptureStdout([&] { BuildEffectHitShape(nullptr, &v, &big, nullptr); });
  EXPECT_NE(log.find("arien"), std::string::npos);
}

TEST(EffectHitGeometry, ConeAgainstCylinder) {
  const Vec4 apex{0, 0, 0, 1};
  struct Case {
    const char* what;
    Vec4 base;
    float yaw;
    bool hit;
  } cases[] = {
      {"straight ahead (facing -x at yaw 0)", {-2, 0, 0, 1}, 0.0f, true},
      {"behind", {2, 0, 0, 1}, 0.0f, false},
      {"inside the opening", {-1.5f, 1.2f, 0, 1}, 0.0f, true},
      {"beside the opening, the rim reaches it", {-0.4f, 1.0f, 0, 1}, 0.0f, true},
      {"beside, out of the opening", {0, 2.0f, 0, 1}, 0.0f, false},
      {"beyond the radius", {-3.6f, 0, 0, 1}, 0.0f, false},
      {"above the cone's height", {-2, 0, 2.5f, 1}, 0.0f, false},
      {"at the apex", {0, 0, 0, 1}, 3.0f, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(EffectConeCylinderTest(&apex, 3.0f, &k.base, 0.5f, 1.0f, 2.0f, 1.5707964f, k.yaw) != 0, k.hit);
  }
}

TEST(EffectHitGeometry, DamageTableEntriesByCharacterId) {
  CharAtariShape shape{};
  for (int32_t i = 0; i < 8; ++i) shape.factors[i] = 10.0f + static_cast<float>(i);
  const int32_t entry[17] = {-1, 1, 3, 2, 4, 5, 6, 1, -1, -1, -1, 1, 3, 2, 4, 5, 6};
  for (int32_t id = 0; id <= 17; ++id) {
    SCOPED_TRACE(id);
    const float want = id >= 1 && id <= 16 && entry[id] >= 0 ? shape.factors[entry[id]] : 1.0f;
    EXPECT_FLOAT_EQ(EffectDamageFactor(&shape, id), want);
  }
}

TEST_F(Hits, MapHitsOncePerInstanceUntilItsEntryRunsOut) {
  mapworld::World map;
  map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 5, 0));
  Attack a(nullptr, 1, 0x8000000000000001ull);
  a.volume.mapMeshes = 1;
  a.volume.contactWanted = 1;
  const EffectHitShape touching = Sphere(Vec4{0, 0, 0.5f, 1}, 1.0f);
  EXPECT_EQ(a.Hit(scene(), 1, touching), 0xFFFFFFFFu);
  ASSERT_EQ(a.reports.size(), 1u);
  EXPECT_EQ(a.reports[0].kind, 0);
  EXPECT_EQ(a.reports[0].cell, nullptr);  // the child effects must not keep a cell of the scene
  // The table holds the instance for its interval.
  EXPECT_EQ(a.Hit(scene(), 1, touching), 0u);
  scene()->gameStep = 19.0f;
  EffectHitTimersStep(scene());
  EXPECT_EQ(a.Hit(scene(), 1, touching), 0u);
  scene()->gameStep = 1.0f;
  EffectHitTimersStep(scene());
  EXPECT_EQ(a.Hit(scene(), 1, touching), 0xFFFFFFFFu);
  // Another instance is not held by the first one's entry.
  Attack other(nullptr, 1, 0x8000000000000002ull);
  other.volume.mapMeshes = 1;
  EXPECT_EQ(other.Hit(scene(), 1, touching), 0xFFFFFFFFu);
  // An area change clears the table.
  EffectMapHitsClear(&scene()->hit);
  EXPECT_EQ(a.Hit(scene(), 1, touching), 0xFFFFFFFFu);
  // With an event of type 19 the table is passed by: every call hits.
  Attack again(nullptr, 1, 0x8000000000000003ull);
  again.volume.mapMeshes = 1;
  again.Event(9, 19);
  EXPECT_EQ(again.Hit(scene(), 1, touching), 0xFFFFFFFFu);
  EXPECT_EQ(again.Hit(scene(), 1, touching), 0xFFFFFFFFu);
}

TEST_F(Hits, MapShapesByKind) {
  mapworld::World map;
  map.AddMapMesh("CA_floor", mapworld::Floor(0, 0, 5, 0));
  struct Case {
    const char* what;
    EffectHitShape shape;
    bool hit;
  } cases[] = {
      {"a sphere above the floor", Sphere(Vec4{0, 0, 1.5f, 1}, 1.0f), false},
      // Bottom 1.1 lies above top 0.6: a sphere at 0.85 instead, which reaches the floor.
      {"a cylinder shorter than twice its radius", {1, {0, 0, 0.1f, 1}, {}, 1.0f, 1.5f, 0, 0}, true},
      {"a tall cylinder standing clear", {1, {0, 0, 0.2f, 1}, {}, 0.3f, 3.0f, 0, 0}, false},
      {"a tall cylinder reaching down", {1, {0, 0, -0.2f, 1}, {}, 0.3f, 3.0f, 0, 0}, true},
      {"a capsule through the floor", {2, {0, 0, -1, 1}, {0, 0, 1, 1}, 0.2f, 0, 0, 0}, true},
      {"a cone never hits the map", {3, {0, 0, -1, 1}, {}, 2.0f, 3.0f, 1.0f, 0}, false},
      {"a swept box never hits the map", {4, {0, 0, 0, 1}, {0, 0, 1, 0}, 2.0f, 3.0f, 0, 0}, false},
  };
  uint64_t key = 0x8000000000000100ull;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Attack a(nullptr, 1, ++key);
    a.volume.mapMeshes = 1;
    EXPECT_EQ(a.Hit(scene(), 1, k.shape) != 0, k.hit);
  }
  // Neither map meshes nor moving objects asked for: nothing is tested.
  Attack none(nullptr, 1, ++key);
  EXPECT_EQ(none.Hit(scene(), 1, Sphere(Vec4{0, 0, 0, 1}, 1.0f)), 0u);
}

TEST_F(Hits, AnAttackKeyHitsATargetOnceUntilItsEntryRunsOut) {
  Fighter* leader = Body(bench.Member(0, 0), Vec4{-5, 0, 0, 1});
  Fighter* wolf = Body(bench.Monster(), Vec4{0, 0, 0, 1});
  const float hp = wolf->GetHP();
  Attack a(leader, 4, 0x8000000000000011ull);
  const EffectHitShape s = Sphere(Vec4{0, 0, 1, 1}, 1.0f);
  const uint32_t first = a.Hit(scene(), 0, s);
  EXPECT_NE(first, 0u);
  ASSERT_EQ(a.reports.size(), 1u);
  EXPECT_EQ(a.reports[0].kind, 1);  // a damaging hit
  EXPECT_LT(wolf->GetHP(), hp);
  // The same key is held by the wolf's entry; another key strikes at once.
  EXPECT_EQ(a.Hit(scene(), 0, s), 0u);
  Attack b(leader, 4, 0x8000000000000012ull);
  EXPECT_NE(b.Hit(scene(), 0, s), 0u);
  // The entry holds the interval; once it has run out the first key hits again.
  int32_t held = -1;
  for (int32_t k = 0; k < CCharMgr::kTimedEntries; ++k)
    if (wolf->TimedEntryKey(k) == a.volume.attackKey) held = k;
  ASSERT_GE(held, 0);
  EXPECT_FLOAT_EQ(wolf->TimedEntryTime(held), 20.0f);
  wolf->SetTimedEntryTime(held, 0.0f);
  EXPECT_NE(a.Hit(scene(), 0, s), 0u);
  // A side byte without the monsters' bit meets nobody; the every-side flag meets the wolf.
  Attack partyOnly(leader, 2, 0x8000000000000013ull);
  EXPECT_EQ(partyOnly.Hit(scene(), 0, s), 0u);
  partyOnly.element->flagWord = 0x10000000u;
  EXPECT_NE(partyOnly.Hit(scene(), 0, s), 0u);
  // The hit-block switch stops every character hit.
  scene()->hit.hitBlock.store(1);
  Attack blocked(leader, 4, 0x8000000000000014ull);
  EXPECT_EQ(blocked.Hit(scene(), 0, s), 0u);
  scene()->hit.hitBlock.store(0);
}

// A party attack meets a kind-2 character only while the party may fight it; a monster's
// attack meets it either way, and the party's attacks on monsters are not asked about.
TEST_F(Hits, APartyAttackSparesTheKind2CharactersThePartyMayNotFight) {
  Fighter* leader = Body(bench.Member(0, 0), Vec4{-5, 0, 0, 1});
  Fighter* base = Body(bench.Add(2, 10, 1000.0f, 1000.0f, 0.0f, 0.0f), Vec4{0, 0, 0, 1});
  Fighter* wolf = Body(bench.Monster(), Vec4{8, 0, 0, 1});
  CharSearchHooks& search = GetCharaArea().searchHooks;
  const auto kept = search.isTargetableByParty;
  static CCharMgr* spared = nullptr;  // test-only: the character the hook refuses
  spared = base;
  search.isTargetableByParty = [](CCharMgr* c) { return c != spared; };
  const EffectHitShape atBase = Sphere(Vec4{0, 0, 1, 1}, 1.0f);
  const float hp = base->GetHP();
  uint64_t key = 0x8000000000000031ull;
  Attack swing(leader, 14, key++);
  EXPECT_EQ(swing.Hit(scene(), 0, atBase), 0u);
  EXPECT_EQ(base->GetHP(), hp);
  Attack claw(wolf, 3, key++);
  EXPECT_NE(claw.Hit(scene(), 0, atBase), 0u);
  EXPECT_LT(base->GetHP(), hp);
  Attack atWolf(leader, 14, key++);
  EXPECT_NE(atWolf.Hit(scene(), 0, Sphere(Vec4{8, 0, 1, 1}, 1.0f)), 0u);
  // Without an answer the party may fight every kind-2 character.
  search.isTargetableByParty = nullptr;
  const float before = base->GetHP();
  Attack unasked(leader, 14, key++);
  EXPECT_NE(unasked.Hit(scene(), 0, atBase), 0u);
  EXPECT_LT(base->GetHP(), before);
  search.isTargetableByParty = kept;
}

TEST_F(Hits, AMonsterAttackWithTheBlockSwitchStopsAtItsOwnKind) {
  Fighter* wolf = Body(bench.Monster(), Vec4{0, 0, 0, 1});
  Fighter* other = Body(bench.Monster(), Vec4{0.5f, 0, 0, 1});
  Attack a(wolf, 4, 0x8000000000000021ull);
  ab::Put(a.instance->params, ab::kBlockSwitch, 1u);
  const float hp = other->GetHP();
  EXPECT_EQ(a.Hit(scene(), 0, Sphere(Vec4{0.5f, 0, 1, 1}, 1.0f)), 128u);
  EXPECT_EQ(other->GetHP(), hp);
  EXPECT_TRUE(a.reports.empty());
}

TEST_F(Hits, TheLeadersGuardTurnsAnAttackIntoACounter) {
  Fighter* leader = Body(bench.Member(0, 0), Vec4{0, 0, 0, 1});
  leader->m_radius = 0.5f;
  leader->m_height = 2.0f;
  Fighter* wolf = Body(bench.Monster(), Vec4{3, 0, 0, 1});
  leader->m_hit.justGuardWindow.store(5.0f);
  const float hp = leader->GetHP();
  Attack a(wolf, 1, 0x8000000000000031ull);
  EXPECT_EQ(a.Hit(scene(), 0, Sphere(Vec4{0.5f, 0, 1, 1}, 1.0f)), 0u);
  EXPECT_EQ(leader->GetHP(), hp);
  EXPECT_EQ(leader->m_hit.justGuardWindow.load(), 0.0f);
  EXPECT_FLOAT_EQ(scene()->hit.counterTimer.load(), 90.0f);
  EXPECT_EQ(scene()->hit.guardCounterTotal.load(), 1);
  // Without the guard the same attack lands.
  Attack b(wolf, 1, 0x8000000000000032ull);
  EXPECT_NE(b.Hit(scene(), 0, Sphere(Vec4{0.5f, 0, 1, 1}, 1.0f)), 0u);
  EXPECT_LT(leader->GetHP(), hp);
}

TEST(EffectHitGeometry, GuardCylinderPerShapeKind) {
  const Vec4 g{0, 0, 0, 1};
  struct Case {
    const char* what;
    EffectHitShape shape;
    bool hit;
  } cases[] = {
      {"sphere touching", {0, {0.8f, 0, 1, 1}, {}, 0.5f, 0, 0, 0}, true},
      {"sphere clear", {0, {1.2f, 0, 1, 1}, {}, 0.5f, 0, 0, 0}, false},
      {"cylinder over the head", {1, {0, 0, 2.5f, 1}, {}, 0.5f, 1.0f, 0, 0}, false},
      {"cylinder at the feet", {1, {0, 0, -0.5f, 1}, {}, 0.5f, 1.0f, 0, 0}, true},
      {"capsule across", {2, {-2, 0, 1, 1}, {2, 0, 1, 1}, 0.2f, 0, 0, 0}, true},
      {"capsule passing by", {5, {-2, 2, 1, 1}, {2, 2, 1, 1}, 0.2f, 0, 0, 0}, false},
      {"swept box along its axis", {4, {-3, 0, 1, 1}, {1, 0, 0, 0}, 0.2f, 4.0f, 0, 0}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(EffectGuardTest(k.shape.kind, &k.shape, &g, 0.5f, 2.0f) != 0, k.hit);
  }
}

TEST_F(Hits, TheCallbackSeesEachResultKind) {
  Fighter* leader = Body(bench.Member(0, 0), Vec4{-5, 0, 0, 1});
  Body(bench.Monster(), Vec4{0, 0, 0, 1});
  struct Case {
    const char* what;
    uint32_t elementFlags;
    uint32_t result;
    int32_t kind;
  } cases[] = {
      {"a damaging hit", 0, 2, 1},
      {"a graded hit", 0x80000u, 10, 3},
  };
  uint64_t key = 0x8000000000000040ull;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Attack a(leader, 4, ++key);
    a.element->flagWord = k.elementFlags;
    EXPECT_EQ(a.Hit(scene(), 0, Sphere(Vec4{0, 0, 1, 1}, 1.0f)), k.result);
    ASSERT_EQ(a.reports.size(), 1u);
    EXPECT_EQ(a.reports[0].kind, k.kind);
  }
}
