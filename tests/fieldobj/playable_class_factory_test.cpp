#include <gtest/gtest.h>

#include <cstring>

#include "fieldobj/char_factory.h"
#include "fieldobj/fieldobj_area.h"
#include "player/player_classes.h"
#include "support/chara_world.h"

namespace playable_class_factory_test {
namespace {

// The factory builds each player type id as its class, with the class's tuning.
TEST(PlayableClassFactory, TypeIdsBuildTheirClasses) {
  CharaWorld world;
  ResetFieldObjArea();
  for (const PlayableClassCtor& c : kPlayableClassCtors) ASSERT_TRUE(RegisterCharClass(c.name, c.create));
  struct Case {
    const char* cls;
    float nearRange2, attackRange2;
    int32_t special;
    float offsetX, offsetZ;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {"CBrenn", 9, 25, 61, -0.2f, -0.1f, {1, 7, 10, 11}},
      {"CRowenna", 16, 36, 123, -0.15f, 0.03f, {2, 12}},
      {"CHulver", 6.25f, 16, 185, -0.33f, 0.03f, {3, 13}},
      {"CHoddrin", 36, 196, 247, -0.2f, -0.1f, {4, 14}},
      {"CBerrowin", 1.25f, 9, 309, 0.13f, 0.03f, {5, 15}},
      {"CTalvi", 9, 25, 371, -0.17f, 0.0f, {6, 8, 9, 16}},
  };
  int32_t seen = 0;
  for (const Case& c : cases)
    for (int32_t id : c.ids) {
      SCOPED_TRACE(id);
      ++seen;
      auto* p = dynamic_cast<CPlayableClass*>(CreateCharacterByType(id));
      ASSERT_NE(p, nullptr);
      EXPECT_STREQ(p->Row().name, c.cls);
      EXPECT_EQ(p->IsPlayerClass(), 1);
      EXPECT_FLOAT_EQ(p->AiNearRange2, c.nearRange2);
      EXPECT_FLOAT_EQ(p->AiAttackRange2, c.attackRange2);
      EXPECT_EQ(p->Row().specialSkill, c.special);
      p->ResetLowerBodyLink();
      EXPECT_FLOAT_EQ(p->LowerBodyOffset.x, c.offsetX);
      EXPECT_FLOAT_EQ(p->LowerBodyOffset.z, c.offsetZ);
    }
  EXPECT_EQ(seen, 16);
  ResetFieldObjArea();
}

}  // namespace
}  // namespace playable_class_factory_test
