#include "fieldobj/phys_gimmicks.h"

#include "field/field_area.h"
#include "field/place_objects.h"
#include "fieldobj/box_push.h"
#include "fieldobj/break_obj.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/flash_obj.h"
#include "fieldobj/harvest.h"
#include "fieldobj/iron_ball.h"
#include "fieldobj/light_obj.h"

void PhysGimmicksInstall() {
  RegisterCharClass("CBoxP", []() -> CArrangeBase* { return new CBoxP(); });
  RegisterCharClass("CBreakObj", []() -> CArrangeBase* { return new CBreakObj(); });
  RegisterCharClass("CBreakObj2", []() -> CArrangeBase* { return new CBreakObj2(); });
  RegisterCharClass("CFlashObj", []() -> CArrangeBase* { return new CFlashObj(); });
  RegisterCharClass(
      "CHagitoriObj_BreakVer", []() -> CArrangeBase* { return new CHagitoriObj_BreakVer(); },
      [](CArrangeBase* o, int32_t flag) {
        if (auto* h = dynamic_cast<CHagitoriObj_BreakVer*>(o)) h->SetStrip(flag);
      });
  RegisterCharClass("CIronBall", []() -> CArrangeBase* { return new CIronBall(); });
  RegisterCharClass("CLightObj", []() -> CArrangeBase* { return new CLightObj(); });

  // The placement's light-switch entry: mode, revert time (frames), values A and B, the two
  // names, the point light, the map light by name and the map light id's name.
  GetFieldArea().place.setupFieldObject = [](CCharMgr* chr, int32_t mode, float revert, float a, float b,
                                             const char* const texts[5]) {
    if (auto* o = dynamic_cast<CFlashObj*>(chr))
      FlashObjSetup(o, mode, revert, a, static_cast<int32_t>(b), texts[0], texts[1], texts[2], texts[3], texts[4]);
  };
}
