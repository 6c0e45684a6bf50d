// The running game's factory builds the light, breakable, box, ball, light-switch and harvest
// classes for their type ids instead of the plain fall-back.
#include "fieldobj/phys_gimmicks.h"

#include <gtest/gtest.h>

#include "fieldobj/box_push.h"
#include "fieldobj/break_obj.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/flash_obj.h"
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
  ResetFieldObjArea();
}

}  // namespace
}  // namespace phys_gimmicks_test
