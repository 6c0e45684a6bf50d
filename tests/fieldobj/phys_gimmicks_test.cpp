// The running game's factory builds the light, breakable, box, ball, light-switch and harvest
// classes for their type ids instead of the plain fall-back.
#include "fieldobj/phys_gimmicks.h"

#include <gtest/gtest.h>

#include "fieldobj/box_push.h"
#include "field/field_area.h"
#include "field/place_objects.h"
#include "fieldobj/break_obj.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/flash_obj.h"
#include "fieldobj/harvest.h"
#include "fieldobj/iron_ball.h"
#include "fieldobj/light_obj.h"
#include "support/chara_world.h"

namespace phys_gimmicks_test {
namespace {

template <class T>
bool Builds(int32_t typeId) {
  return dynamic_cast<T*>(CreateCharacterByType(typeId)) != nullptr;
}

TEST(PhysGimmicks, FactoryBuildsEachTypeId) {
  CharaWorld world;
  ResetFieldObjArea();
  FieldObjInstall();
  EXPECT_TRUE(Builds<CLightObj>(276));
  EXPECT_TRUE(Builds<CLightObj>(277));
  EXPECT_TRUE(Builds<CBoxP>(258));
  EXPECT_TRUE(Builds<CBreakObj>(266));
  EXPECT_FALSE(Builds<CBreakObj2>(266));
  EXPECT_TRUE(Builds<CBreakObj2>(269));
  EXPECT_TRUE(Builds<CIronBall>(327));
  EXPECT_TRUE(Builds<CFlashObj>(274));
  for (int32_t id = 260; id <= 265; ++id) {
    auto* h = dynamic_cast<CHagitoriObj_BreakVer*>(CreateCharacterByType(id));
    ASSERT_NE(h, nullptr) << id;
    EXPECT_EQ(h->m_strip, id >= 263 ? 1 : 0) << id;
  }
  // The placement's light-switch entry reaches the switch's set-up.
  auto* flash = dynamic_cast<CFlashObj*>(CreateCharacterByType(274));
  ASSERT_NE(flash, nullptr);
  const char* const texts[5] = {"a", "b", "", "", ""};
  ASSERT_NE(GetFieldArea().place.setupFieldObject, nullptr);
  GetFieldArea().place.setupFieldObject(flash, 2, 60.0f, 0.5f, 7.0f, texts);
  EXPECT_EQ(flash->m_revertTime, 60.0f);
  EXPECT_EQ(flash->m_valueB, 7);
  EXPECT_EQ(flash->m_homeState, 0);
  EXPECT_STREQ(flash->m_names[1], "b");
  ResetFieldObjArea();
  ResetFieldArea();
}

}  // namespace
}  // namespace phys_gimmicks_test
