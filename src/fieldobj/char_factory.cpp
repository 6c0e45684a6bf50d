#include "fieldobj/char_factory.h"

#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "field/place_objects.h"
#include "fieldobj/ambient_particles.h"
#include "fieldobj/continuous.h"
#include "fieldobj/debris.h"
#include "fieldobj/defence_gimmicks.h"
#include "fieldobj/event_layer.h"
#include "fieldobj/field_gimmicks.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/phys_gimmicks.h"
#include "fieldobj/scene_blends.h"
#include "fieldobj/status_records.h"
#include "libmisc/errorlog.h"
#include "player/player.h"

namespace {

constexpr int32_t kMonsterFirst = 0x100001;
constexpr int32_t kMonsterLast = 0x1000FF;
constexpr int32_t kPlainPlayer = 0x10006;
constexpr int32_t kMonsterKind = 4;

// Ids to classes; the first row that holds an id names its class.
constexpr CharClassRow kClassRows[] = {
    {1, 1, "CBrenn", 0}, {7, 7, "CBrenn", 0}, {10, 11, "CBrenn", 0},
    {2, 2, "CRowenna", 0}, {12, 12, "CRowenna", 0},
    {3, 3, "CHulver", 0}, {13, 13, "CHulver", 0},
    {4, 4, "CHoddrin", 0}, {14, 14, "CHoddrin", 0},
    {5, 5, "CBerrowin", 0}, {15, 15, "CBerrowin", 0},
    {6, 6, "CTalvi", 0}, {8, 9, "CTalvi", 0}, {16, 16, "CTalvi", 0},
    {kPlainPlayer, kPlainPlayer, "CPlayer", 0},
    {257, 257, "CLever", 0}, {258, 258, "CBoxP", 0}, {259, 259, "CBasicObj", 0},
    {260, 262, "CHagitoriObj_BreakVer", 0}, {263, 265, "CHagitoriObj_BreakVer", 1},
    {266, 266, "CBreakObj", 0}, {267, 267, "CWarpPt", 0}, {269, 269, "CBreakObj2", 0},
    {270, 270, "CObjFSwitch", 0}, {271, 271, "CObjTBox", 0}, {312, 312, "CObjTBox", 0},
    {272, 272, "CObjDoor", 0}, {273, 273, "CEventAtariObj", 0}, {274, 274, "CFlashObj", 0},
    {275, 275, "CEventCheckObj", 0}, {276, 277, "CLightObj", 0}, {278, 286, "CItcObj_BaseFence", 0},
    {288, 295, "CItcObj_Decoy", 0}, {296, 300, "CItcObj_Pentacle", 0}, {301, 305, "CItcObj_Gong", 0},
    {306, 306, "CItcObj_Base", 0}, {307, 307, "CFishSignObj", 0}, {308, 308, "CGim_RockMgrObj", 0},
    {313, 317, "CItcObj_Musket", 0}, {323, 326, "CTrap", 0}, {327, 327, "CIronBall", 0},
    {328, 328, "CItcObj_CarryBomb", 0}, {329, 332, "CItcObj_Crystal", 0}, {333, 333, "CItemObj", 0},
    {0x10088, 0x10088, "CSoldier", 0},
    {0x100001, 0x100001, "CMonsM1002", 0},
    {0x100002, 0x100002, "CMonsB000", 0}, {0x1000E7, 0x1000E7, "CMonsB000", 0},
    {0x100003, 0x100003, "CMonsB001", 0}, {0x100004, 0x100004, "CMonsB002", 0},
    {0x100005, 0x100005, "CMonsB003", 0}, {0x100006, 0x100006, "CMonsB004", 0},
    {0x100007, 0x100007, "CMonsB100", 0}, {0x100008, 0x100008, "CMonsB101", 0},
    {0x100009, 0x100009, "CMonsB102", 0}, {0x10000A, 0x10000A, "CMonsB103", 0},
    {0x10000B, 0x10000B, "CMonsB104", 0}, {0x10000C, 0x10000C, "CMonsB110", 0},
    {0x100016, 0x100016, "CMonsM4910", 0}, {0x10007C, 0x10007C, "CMonsM4910", 0},
    {0x10009B, 0x10009E, "CMonsM4910", 0}, {0x1000B8, 0x1000B9, "CMonsM4910", 0},
    {0x10001C, 0x10001C, "CMonsM4916", 0}, {0x100081, 0x100081, "CMonsM4916", 0},
    {0x1000A5, 0x1000A5, "CMonsM4916", 0}, {0x1000C3, 0x1000C5, "CMonsM4916", 0},
    {0x10001E, 0x10001E, "CMonsM4918", 0}, {0x100083, 0x100083, "CMonsM4918", 0},
    {0x1000A8, 0x1000A9, "CMonsM4918", 0}, {0x1000C8, 0x1000C8, "CMonsM4918", 0},
    {0x100021, 0x100021, "CMonsM4921", 0}, {0x100086, 0x100086, "CMonsM4921", 0},
    {0x1000CD, 0x1000CD, "CMonsM4921", 0}, {0x1000EC, 0x1000EC, "CMonsM4921", 0},
    {0x10002B, 0x10002B, "CMonsM3000", 0}, {0x10002C, 0x10002C, "CMonsM3001", 0},
    {0x10002E, 0x10002E, "CMonsM3101", 0}, {0x1000DB, 0x1000DB, "CMonsM3101", 0},
    {0x1000DD, 0x1000DD, "CMonsM3101", 0},
    {0x100032, 0x100032, "CMonsM3106", 0}, {0x1000DC, 0x1000DC, "CMonsM3106", 0},
    {0x100035, 0x100035, "CMonsM3202", 0}, {0x100036, 0x100036, "CMonsM3203", 0},
    {0x100037, 0x100037, "CMonsM3300", 0}, {0x1000DF, 0x1000DF, "CMonsM3300", 0},
    {0x100038, 0x100038, "CMonsM3301", 0}, {0x10003A, 0x10003A, "CMonsM3501", 0},
    {0x10003B, 0x10003B, "CMonsM3550", 0},
    {0x10003D, 0x10003D, "CMonsM4100", 0}, {0x1000E2, 0x1000E2, "CMonsM4100", 0},
    {0x10003E, 0x10003E, "CMonsM4200", 0},
    {0x100040, 0x100040, "CMonsM4202", 0}, {0x1000E0, 0x1000E0, "CMonsM4202", 0},
    {0x100041, 0x100041, "CMonsM4203", 0}, {0x1000D4, 0x1000D4, "CMonsM4203", 0},
    {0x100043, 0x100043, "CMonsM4300", 0}, {0x1000D8, 0x1000D8, "CMonsM4300", 0},
    {0x100046, 0x100046, "CMonsM4303", 0}, {0x100070, 0x100070, "CMonsM4303", 0},
    {0x100047, 0x100047, "CMonsM4304", 0}, {0x1000E6, 0x1000E6, "CMonsM4304", 0},
    {0x100049, 0x100049, "CMonsM4401", 0}, {0x10004C, 0x10004C, "CMonsM4500", 0},
    {0x10004D, 0x10004D, "CMonsM4501", 0},
    {0x10004F, 0x10004F, "CMonsM4503", 0}, {0x1000E9, 0x1000E9, "CMonsM4503", 0},
    {0x100050, 0x100050, "CMonsM4600", 0}, {0x100051, 0x100051, "CMonsM4601", 0},
    {0x100052, 0x100052, "CMonsM4602", 0}, {0x1000DE, 0x1000DE, "CMonsM4602", 0},
    {0x100053, 0x100053, "CMonsM4603", 0},
    {0x100054, 0x100054, "CMonsM4650", 0}, {0x1000E8, 0x1000E8, "CMonsM4650", 0},
    {0x100055, 0x100055, "CMonsM4651", 0}, {0x100056, 0x100056, "CMonsM4652", 0},
    {0x10005A, 0x10005A, "CMonsM4702", 0}, {0x10005D, 0x10005D, "CMonsM4705", 0},
    {0x10005E, 0x10005E, "CMonsM4804", 0}, {0x10005F, 0x10005F, "CMonsM4806", 0},
    {0x100060, 0x100060, "CMonsB005", 0}, {0x100061, 0x100061, "CMonsB005B", 0},
    {0x100068, 0x100068, "CMonsB006", 0}, {0x100069, 0x100069, "CMonsB105", 0},
    {0x10006A, 0x10006A, "CMonsB111", 0}, {0x10006B, 0x10006B, "CMonsB112", 0},
    {0x10006C, 0x10006C, "CMonsB010", 0}, {0x10006D, 0x10006D, "CMonsB011", 0},
    {0x10006E, 0x10006E, "CMonsB012", 0}, {0x100071, 0x100071, "CMonsB005A", 0},
    {0x100072, 0x100072, "CMonsM6000", 0},
    {0x100073, 0x100073, "CMonsM6010", 0}, {0x100075, 0x100075, "CMonsM6010", 0},
    {0x1000D9, 0x1000DA, "CMonsM6010", 0},
    {0x100074, 0x100074, "CMonsB150", 0}, {0x1000E4, 0x1000E4, "CMonsB150", 0},
    {0x100077, 0x100077, "CMonsB020", 0}, {0x100078, 0x100078, "CMonsM7010", 0},
    {0x100079, 0x100079, "CMonsM7011", 0}, {0x10007A, 0x10007A, "CMonsB030", 0},
};

bool IsClassName(const char* name) {
  if (!name) return false;
  if (!std::strcmp(name, "CPlayer") || !std::strcmp(name, "CMonsSAI") || !std::strcmp(name, "CCharMgr")) return true;
  for (const CharClassRow& r : kClassRows)
    if (!std::strcmp(r.name, name)) return true;
  return false;
}

CharFactory& Factory() { return GetFieldObjArea().factory; }

const CharClassReg* FindReg(const char* name) {
  if (!name) return nullptr;
  const CharFactory& f = Factory();
  for (int32_t i = 0; i < f.count; ++i)
    if (f.classes[i].ctor && !std::strcmp(f.classes[i].name, name)) return &f.classes[i];
  return nullptr;
}

// One line per id that builds a fall-back; a full memory of ids stops logging instead of
// logging every creation.
void LogFallback(int32_t typeId, const char* wanted, const char* built) {
  CharFactory& f = Factory();
  for (int32_t i = 0; i < f.loggedCount; ++i)
    if (f.logged[i] == typeId) return;
  if (f.loggedCount >= kFactoryLoggedIds) return;
  f.logged[f.loggedCount++] = typeId;
  ErrorLog("CreateCharacterByType : type %d (%s) built as %s\n", typeId, wanted ? wanted : "-", built);
}

// The plain character; monster ids are marked as monsters.
CArrangeBase* PlainCharacter(int32_t typeId) {
  auto* c = new CCharMgr();
  if (typeId >= kMonsterFirst && typeId <= kMonsterLast) c->m_kind = kMonsterKind;
  return c;
}

}  // namespace

const char* CharClassOf(int32_t typeId, bool* variant) {
  if (variant) *variant = false;
  for (const CharClassRow& r : kClassRows) {
    if (typeId < r.first || typeId > r.last) continue;
    if (variant) *variant = r.variant != 0;
    return r.name;
  }
  return nullptr;
}

const char* CharFallbackOf(int32_t typeId) {
  if ((typeId >= 1 && typeId <= 16) || typeId == kPlainPlayer) return "CPlayer";
  if (typeId >= kMonsterFirst && typeId <= kMonsterLast) return "CMonsSAI";
  return "CCharMgr";
}

bool RegisterCharClass(const char* className, CharClassCtor ctor, CharVariantSetter variant) {
  if (!IsClassName(className)) return false;
  CharFactory& f = Factory();
  for (int32_t i = 0; i < f.count; ++i) {
    if (std::strcmp(f.classes[i].name, className)) continue;
    f.classes[i].ctor = ctor;
    f.classes[i].variant = variant;
    return true;
  }
  if (f.count >= kFactoryClasses) return false;
  f.classes[f.count++] = CharClassReg{className, ctor, variant};
  return true;
}

void ClearCharClasses() { Factory() = CharFactory{}; }

CArrangeBase* CreateCharacterByType(int32_t typeId) {
  bool variant = false;
  const char* name = CharClassOf(typeId, &variant);
  const CharClassReg* reg = FindReg(name);
  CArrangeBase* object = nullptr;
  if (reg) {
    object = reg->ctor();
  } else {
    const char* fallback = CharFallbackOf(typeId);
    const CharClassReg* fb = FindReg(fallback);
    // Player and monster ids without their classes are plain characters until those land.
    if (fb) {
      object = fb->ctor();
      if (name) LogFallback(typeId, name, fallback);
    } else {
      object = PlainCharacter(typeId);
      if (name || std::strcmp(fallback, "CCharMgr")) LogFallback(typeId, name ? name : fallback, "CCharMgr");
    }
  }
  // A null object is logged by the list; a full list destroys the object.
  CArrangeBase* added = AddArrangeObject(object);
  if (added && variant && reg && reg->variant) reg->variant(added, 1);
  return added;
}

void FieldObjInstall() {
  GetFieldArea().place.createCharacterByType = CreateCharacterByType;
  // Spawns by name: status records, status rows and ".sab" files.
  StatusRecordsInstall();
  PlaceInstall();
  ContinuousInstall();
  DebrisInstall();
  AmbientParticlesInstall();
  GameChecksInstall();
  SceneBlendsInstall();
  // Hook-shot targets.
  HookTargetsInstall();
  // The party characters' class; the other classes register as their areas land.
  RegisterCharClass("CPlayer", []() -> CArrangeBase* { return new CPlayer(); });
  // Plain and pick-up objects, chests and doors.
  FieldGimmicksInstall();
  // Event areas and triggers, and the gimmicks that start events.
  EventLayerInstall();
  // Lights, breakables, boxes, iron balls, light switches and harvest points.
  PhysGimmicksInstall();
  // The rock field, the fishing-spot sign and the wave-defence structures.
  DefenceGimmicksInstall();
}
