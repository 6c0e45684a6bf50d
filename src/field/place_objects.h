// The object list of a map argument file (record 0x4012): the typed field table of its
// entries, and the placement that turns every entry into characters, event areas, event nodes
// and map-side objects. Also the creation of characters and event areas by name and kind, the
// event node class, a party member's character and the start of a character's own script.
#pragma once
#include <cstddef>
#include <cstdint>

#include "chara/arrange_base.h"
#include "chara/event_area.h"
#include "libmisc/maths.h"

class CCharMgr;
class CNode;
struct ArbCursor;
struct FieldScene;
struct PlaceArgs;

constexpr int32_t kArgFieldSlots = 20;
constexpr int32_t kArgTextBytes = 256;
constexpr float kArgNoFloat = -10000000.0f;
constexpr int32_t kArgNoInt = -10000000;
constexpr uint16_t kArgEntryMarker = 0x4013;

// The field table of one list: slots an entry does not carry keep an earlier entry's value.
struct ArgFieldTable {
  float f[kArgFieldSlots];
  int32_t i[kArgFieldSlots];
  char s[kArgFieldSlots][kArgTextBytes];
  uint8_t hasText[kArgFieldSlots];
  // S<n>, or null when no entry of the list carried it.
  const char* S(int32_t n) const { return hasText[n] ? s[n] : nullptr; }
};
void ArgFieldTableInit(ArgFieldTable* table);

// Reads one run of entries; visit(kind) sees the table after each entry's fields. The cursor is
// left after the word that ended the run. Returns the entries read; a truncated entry ends the
// run (logged) and is not visited.
int32_t ReadArgObjectEntries(ArbCursor* cursor, ArgFieldTable* table, void (*visit)(void* user, int32_t kind), void* user);

// The placement transform: a turn by angle about the vertical axis, then the offset.
Vec4 PlaceTransform(const PlaceArgs& args, float x, float y, float z);

// Places one object list (cursor at the record's payload; left after the run).
void PlaceArgObjects(FieldScene* scene, ArbCursor* cursor, const PlaceArgs& args);

// Lower-cases the name in place (Shift-JIS pairs kept) and builds the character: "----" names
// a plain character, else the status record's class, else the parameter files. Null when none.
CArrangeBase* CreateCharacterByName(char* name);
// Lower-case rule of CreateCharacterByName on its own.
void LowerCaseName(char* name);
// A plain event area of that kind, in the object list; null when the list is full.
CArrangeBase* CreateEventArea(int32_t kind);
// 1 started (or no script), 0 the label was not found, -1 no ':' in the script text.
int32_t StartCharScript(CCharMgr* chr);

// Points the character set-up's script start at StartCharScript.
void PlaceInstall();

// An event node: keeps an event box on a node of the map's main model.
class CEvNode : public CArrangeBase {
 public:
  explicit CEvNode(FieldScene* scene) : m_scene(scene) {}
  ~CEvNode() override = default;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  // 1 when both the node and the box were found.
  int32_t Setup(const char* nodeName, const char* boxName, uint8_t relative);

  FieldScene* m_scene;
  CNode* m_node = nullptr;
  uint8_t* m_box = nullptr;  // an event-box record of the scene
  uint8_t m_relative = 0;
  Vec4 m_offset{};
  int32_t m_spare = 0;
};

// What the placement reaches of systems that come later; an empty hook does nothing.
struct PlaceHooks {
  CArrangeBase* (*createCharacterByType)(int32_t typeId) = nullptr;
  // Status records: the record of a name (case-insensitive), its type id, and the copy into a
  // new object (which also counts a use).
  void* (*findStatusRecord)(const char* name) = nullptr;
  int32_t (*statusRecordType)(void* record) = nullptr;
  void (*applyStatusRecord)(void* record, CArrangeBase* object) = nullptr;
  CArrangeBase* (*spawnCharacterFromParam)(const char* name) = nullptr;
  // The event-area classes; null builds the plain event area.
  CArrangeBase* (*createEventArea)(int32_t kind) = nullptr;
  void (*eventCircleSetup)(CArrangeBase* area) = nullptr;
  // Set-ups of the field-object classes.
  void (*setupFieldObject)(CCharMgr* chr, int32_t i1, float f2, float f3, float f4, const char* const texts[5]) = nullptr;
  void (*setupTreasureBox)(CCharMgr* chr, const int32_t values[5]) = nullptr;
  void (*setupDoor)(CCharMgr* chr, const int32_t values[5]) = nullptr;
  void (*setupPlacedGimmick)(CCharMgr* chr, int32_t i8, int32_t i9, float f10, float f11, float f12, int32_t i13,
                             int32_t i14, int32_t i15, const char* s16, const char* s17) = nullptr;
  // The map-side kinds the placement hands on (scatter groups, group rows, node values, fog and
  // map and character lights, popups, sounds, marks, model parts, instanced objects, hook-shot
  // targets, node groups and constraints, effects): kind and the table, after the fresh test.
  // False when the kind has no target there (logged once per kind).
  bool (*mapObject)(FieldScene* scene, int32_t kind, const ArgFieldTable& table, const PlaceArgs& args) = nullptr;
  // An event-surface trigger (surface id, flag, third value, one-shot, needs the leader's
  // switch, action); false when it was refused.
  bool (*addEventSurfaceTrigger)(uint32_t surfaceId, int32_t flag, int32_t third, uint32_t oneShot,
                                 uint32_t needsSwitch, const char* action) = nullptr;
};
