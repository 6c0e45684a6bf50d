#include "fieldobj/phys_gimmicks.h"

#include "fieldobj/box_push.h"
#include "fieldobj/break_obj.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/flash_obj.h"
#include "fieldobj/iron_ball.h"
#include "fieldobj/light_obj.h"

void PhysGimmicksInstall() {
  RegisterCharClass("CBoxP", []() -> CArrangeBase* { return new CBoxP(); });
  RegisterCharClass("CBreakObj", []() -> CArrangeBase* { return new CBreakObj(); });
  RegisterCharClass("CBreakObj2", []() -> CArrangeBase* { return new CBreakObj2(); });
  RegisterCharClass("CFlashObj", []() -> CArrangeBase* { return new CFlashObj(); });
  RegisterCharClass("CIronBall", []() -> CArrangeBase* { return new CIronBall(); });
  RegisterCharClass("CLightObj", []() -> CArrangeBase* { return new CLightObj(); });
}
