#include "fieldobj/phys_gimmicks.h"

#include "fieldobj/char_factory.h"
#include "fieldobj/light_obj.h"

void PhysGimmicksInstall() {
  RegisterCharClass("CLightObj", []() -> CArrangeBase* { return new CLightObj(); });
}
