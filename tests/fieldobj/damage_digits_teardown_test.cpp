// Damage numbers released in the scene's teardown, after the characters have let go of the game
// context: their digits still let go of the records they follow.
#include <gtest/gtest.h>

#include "chara/chara_area.h"
#include "effect/effect_area.h"
#include "fieldobj/damage_numbers.h"
#include "fieldobj/hud_objects.h"
#include "support/hud_world.h"

namespace {

TEST(DamageDigits, ATeardownWithoutTheContextStillDetachesTheReleasedRecords) {
  HudWorld hud;
  InstallHudObjects(nullptr, nullptr);
  ASSERT_TRUE(AddDamageNumber(0, 25, 0, 0, 1, 1.0f, nullptr, nullptr));
  ASSERT_TRUE(AddDamageNumber(0, 7, 1, 0, 1, 1.0f, nullptr, nullptr));
  const void* records[2] = {DamageNumberAt(0), DamageNumberAt(1)};
  // The effect requests are recorded, so the manager is never entered: any non-null one does.
  EffectArea& effects = GetEffectArea();
  CPyrelManager* const manager = effects.manager;
  alignas(16) unsigned char standIn[16] = {};  // never dereferenced
  effects.manager = reinterpret_cast<CPyrelManager*>(standIn);
  effects.requests.calls.clear();
  effects.requests.on = true;
  GameContext* const game = GetCharaArea().game;
  GetCharaArea().game = nullptr;  // as in the game's teardown
  ReleaseDamageNumbers();
  GetCharaArea().game = game;
  effects.requests.on = false;
  effects.manager = manager;
  EXPECT_EQ(DamageNumberCount(), 0);
  int32_t detached = 0;
  for (const EffectRequest& r : effects.requests.calls)
    for (const void* record : records) detached += r.kind == kEffectRequestDetach && r.owner == record ? 1 : 0;
  effects.requests.calls.clear();
  EXPECT_EQ(detached, 2);
}

}  // namespace
