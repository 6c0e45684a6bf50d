// Where an instance's hit volume goes: characters first, the rocks only when no character was
// hit, the map route alone for map hits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effect/effect_data.h"
#include "effect/pyrel_manager.h"
#include "fieldobj/effect_hit_route.h"
#include "fieldobj/rock_field.h"
#include "support/rock_world.h"

namespace effect_hit_route_test {
namespace {

namespace ab = attack_block;

int32_t Count(void* context, const Matrix44*, const float*, float, int32_t kind) {
  static_cast<std::vector<int32_t>*>(context)->push_back(kind);
  return 1;
}

TEST(EffectHitRoute, RocksAnswerAStrikeThatMetNoCharacter) {
  rockworld::World w;
  w.AddRock(w.AddSet(), "rock_01B", 0, 0, 0);
  CGim_RockMgrObj* field = w.PlaceField();
  RockRecord* rock = &field->m_rocks[0];
  const float hp = rock->hp.load();
  EffectElement element;
  EffectElement::SetDefaults(&element);
  auto inst = std::make_unique<EffectInstance>();
  inst->element = &element;
  inst->handle = 0x8000000000000001ull;
  inst->timeScale = 1.0f;
  ab::Default(inst->params);
  ab::Put(inst->params, ab::kOwner, static_cast<void*>(w.leader));
  inst->params[ab::kSide] = 4;
  EffectHitVolume v{};
  v.position = Vec4{0.0f, 0.0f, 2.0f, 1.0f};
  v.params[0] = 1.0f;
  v.sizeFactor = 1.0f;
  v.attackKey = 7;
  v.interval = 10;
  v.mapMeshes = 1;
  std::vector<int32_t> kinds;
  // The map route never asks the rocks.
  EXPECT_EQ(EffectHitMapRouted(w.w.scene(), inst.get(), &v, Count, &kinds), 0u);
  EXPECT_EQ(rock->hp.load(), hp);
  // No character stands there: the rock takes the strike and reports it.
  EXPECT_EQ(EffectHitCharactersRouted(w.w.scene(), inst.get(), &v, Count, &kinds), 2u);
  EXPECT_LT(rock->hp.load(), hp);
  EXPECT_EQ(kinds, std::vector<int32_t>{1});
  // Without a scene nothing is tested.
  EXPECT_EQ(EffectHitCharactersRouted(nullptr, inst.get(), &v, Count, &kinds), 0u);
}

}  // namespace
}  // namespace effect_hit_route_test
