#include "fieldobj/field_gimmicks.h"

#include "chara/arrange_base.h"
#include "chara/chara_area.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/map_gimmick_commands.h"
#include "field/place_objects.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/door.h"
#include "fieldobj/hook_targets.h"
#include "fieldobj/obj_char.h"
#include "fieldobj/tbox.h"

namespace {

CObjTBox* AsTBox(CCharMgr* c) { return c && c->IsTBox() ? dynamic_cast<CObjTBox*>(c) : nullptr; }

}  // namespace

void FieldGimmicksInstall() {
  RegisterCharClass("CBasicObj", []() -> CArrangeBase* { return new CBasicObj(); });
  RegisterCharClass("CItemObj", []() -> CArrangeBase* { return new CItemObj(); });
  RegisterCharClass("CObjTBox", []() -> CArrangeBase* { return new CObjTBox(); });
  RegisterCharClass("CObjDoor", []() -> CArrangeBase* { return new CObjDoor(); });

  // The placement's values: chest item, count, flag, kind, key; door kind, key, flag, open, SE.
  PlaceHooks& place = GetFieldArea().place;
  place.setupTreasureBox = [](CCharMgr* chr, const int32_t v[5]) {
    if (CObjTBox* b = AsTBox(chr)) TBoxSetup(b, v[0], v[1], v[2], v[3], v[4]);
  };
  place.setupDoor = [](CCharMgr* chr, const int32_t v[5]) {
    if (CObjDoor* d = AsDoor(chr)) DoorSetup(d, v[0], v[1], v[2], v[3], v[4]);
  };

  MapGimmickHooks& commands = GetMapGimmickHooks();
  commands.doorWords = [](CCharMgr* c) -> DoorWords* {
    CObjDoor* d = AsDoor(c);
    return d ? &d->m_words : nullptr;
  };
  commands.openDoor = [](CCharMgr* c, int32_t side) {
    if (CObjDoor* d = AsDoor(c)) OpenDoor(d, 1, side);
  };
  commands.enableHookShotTargets = EnableHookShotTargets;

  // Walking into a door: the collision asks whether it opens and whether it shows its closed pose.
  CharWorkHooks& work = GetCharaArea().workHooks;
  work.doorCanOpen = [](CCharMgr* c) {
    CObjDoor* d = AsDoor(c);
    return d && DoorCanOpen(d);
  };
  work.initDoorAnimations = [](CCharMgr* c) {
    if (CObjDoor* d = AsDoor(c)) InitDoorAnimations(d);
  };
  work.doorKeyCheck = [](CCharMgr* c) {
    if (CObjDoor* d = AsDoor(c)) DoorKeyCheck(d, 0, 0);
  };
  work.doorState = [](CCharMgr* c) -> int32_t {
    CObjDoor* d = AsDoor(c);
    return d ? d->m_words.state : 0;
  };
  work.doorOpeningMotion = [](CCharMgr* c) -> int32_t {
    CObjDoor* d = AsDoor(c);
    return d ? d->m_motions[kDoorStop1] : -1;
  };
  // Arriving next to a closed door opens it at once.
  GetAreaChangeHooks().openDoor = [](GameScene*, int32_t i) {
    if (CObjDoor* d = AsDoor(AsCharMgr(ArrangeAt(i)))) OpenDoor(d, 0, 0);
  };
}
