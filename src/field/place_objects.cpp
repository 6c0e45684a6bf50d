#include "field/place_objects.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/char_rebind.h"
#include "chara/chara_area.h"
#include "field/arb_cursor.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/place_map_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "script/script_machine.h"
#include "libmisc/entrytable.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "model/node.h"
#include "game/object_refs.h"

namespace {

constexpr uint16_t kFieldFloat = 0x7FFD;
constexpr uint16_t kFieldInt = 0x7FFE;
constexpr uint16_t kFieldText = 0x7FFF;
constexpr float kPlaceObjectsDegrees = 57.29578f;
constexpr float kRadians = 0.0174533f;
constexpr const char* kNoText = "--------";
constexpr int32_t kClassBytes = 32;
constexpr int32_t kBoxPos = 144;

PlaceHooks& PlaceObjectsHooks() { return GetFieldArea().place; }

// Reads one typed field into position slot (slots of 20 and more are read past, unstored).
bool ReadField(ArbCursor* c, ArgFieldTable* t, int32_t slot) {
  uint16_t type = 0;
  if (!c->U16(&type)) return false;
  const bool keep = slot < kArgFieldSlots;
  if (!keep && !GetFieldArea().placeFieldsLogged) {
    GetFieldArea().placeFieldsLogged = 1;
    ErrorLog("PlaceArgObjects : field %d past the 20 slots\n", slot);
  }
  switch (type) {
    case kFieldFloat: {
      float v = 0;
      if (!c->F32(&v)) return false;
      if (keep) t->f[slot] = v;
      return true;
    }
    case kFieldInt: {
      int32_t v = 0;
      if (!c->I32(&v)) return false;
      if (keep) t->i[slot] = v;
      return true;
    }
    case kFieldText: {
      uint32_t m = 0;
      if (!c->U32(&m) || m > c->Left()) {
        c->failed = true;
        return false;
      }
      if (keep) {
        // The text ends at its first zero or at its m bytes, whichever comes first.
        const size_t n = m < static_cast<uint32_t>(kArgTextBytes - 1) ? m : kArgTextBytes - 1;
        std::memcpy(t->s[slot], c->data + c->pos, n);
        t->s[slot][n] = 0;
        t->hasText[slot] = 1;
      }
      return c->Skip(m);
    }
    default: return true;
  }
}

const char* Or(const char* text, const char* otherwise) { return text ? text : otherwise; }

void CopyText(char* out, size_t size, const char* text) { SafeCopyString(out, text ? text : "", size); }

void SetTexts(CCharMgr* chr, const char* script, const char* action, const char* third) {
  CopyText(chr->m_scriptLabel, sizeof chr->m_scriptLabel, script);
  CopyText(chr->m_placeText1, sizeof chr->m_placeText1, action);
  CopyText(chr->m_placeText2, sizeof chr->m_placeText2, third);
}

// The counter SetCharName takes ids from (the scene's, else the object channel's).
int32_t RegistrationCounter() {
  const GameContext* game = GetCharaArea().game;
  if (!game) return 0;
  return game->scene ? game->scene->objectIdCounter : game->objects->objectIdCounter;
}

// On a reload: the object that the earlier load gave the next registration id.
CArrangeBase* Rebind() { return FindArrangedByRegistration(RegistrationCounter()); }

struct Placer {
  FieldScene* scene;
  const PlaceArgs& args;
  ArgFieldTable* t;

  float F(int32_t n) const { return t->f[n]; }
  int32_t I(int32_t n) const { return t->i[n]; }
  const char* S(int32_t n) const { return t->S(n); }
  Vec4 Pos(int32_t n) const { return PlaceTransform(args, t->f[n], t->f[n + 1], t->f[n + 2]); }
  float YawDegrees(int32_t n) const { return t->f[n] + args.angle * kPlaceObjectsDegrees; }

  void Character(int32_t kind);
  void EventArea(int32_t kind);
  void MapObject(int32_t kind);
};

// Creates by a class text copied into a writable 32-character buffer.
CArrangeBase* CreateByClass(const char* text) {
  char name[kClassBytes];
  SafeCopyString(name, text ? text : "", sizeof name);
  return CreateCharacterByName(name);
}

void Placer::Character(int32_t kind) {
  const bool fresh = args.fresh;
  const char* cls = nullptr;
  switch (kind) {
    case 0x12: cls = "FLOBJ"; break;
    case 0x80: cls = "LIGHTOBJ"; break;
    case 0x40: cls = "O_WARPPT"; break;
    case 0x10: cls = S(13); break;
    case 0x20: cls = "DOOR"; break;
    case 0x13: cls = S(1); break;
    default: cls = S(2); break;
  }
  CArrangeBase* object = nullptr;
  if (fresh) {
    object = CreateByClass(cls);
  } else if ((object = Rebind())) {
    if (CCharMgr* c = AsCharMgr(object)) RefreshCharSetup(c);
  }
  CCharMgr* chr = AsCharMgr(object);
  if (!chr) return;  // no class of that name, a full list, or not a character

  int32_t role = kind;
  if (kind == 0x12 || kind == 0x80 || kind == 0x40 || kind == 0x10 || kind == 0x20 || kind == 0x13) {
    struct Row {
      int32_t pos, yaw;  // F indices; yaw -1: none
      int32_t name, options, motion;  // S indices; -1: literal below
      int32_t role;
    };
    Row r{};
    switch (kind) {
      case 0x12: r = {5, 8, 0, 9, 10, 8}; break;
      case 0x80: r = {2, -1, 1, -1, -1, 8}; break;
      case 0x40: r = {2, 5, 0, 6, 7, 72}; break;
      case 0x10: r = {6, 9, 0, 10, 11, 24}; break;
      case 0x20: r = {6, 9, 0, 10, 11, 40}; break;
      default: r = {2, 5, 0, 6, 7, 8}; break;
    }
    role = r.role;
    if (fresh || kind == 0x80) CopyText(chr->m_text, sizeof chr->m_text, S(r.name));
    const Vec4 p = Pos(r.pos);
    chr->SetPos(p.x, p.y, p.z);
    chr->m_homePos = *chr->GetPos();
    if (r.yaw >= 0) chr->m_yaw = chr->m_yawGoal = YawDegrees(r.yaw) * kRadians;
    ParseCharOptions(chr, r.options >= 0 ? Or(S(r.options), "") : "FHZGSNPCM");
    if (fresh && BindCharMotionSet(chr, r.motion >= 0 ? S(r.motion) : kNoText) && chr->m_objSetIndex != -1)
      SetMotionIDAndDataLoad_SetData(chr, 1, 8);
    PlaceHooks& h = PlaceObjectsHooks();
    switch (kind) {
      case 0x12: {
        const char* texts[5] = {S(11), S(12), S(13), S(14), S(15)};
        if (h.setupFieldObject) h.setupFieldObject(chr, I(1), F(2) * 30.0f, F(3), F(4), texts);
        if (fresh) SetTexts(chr, kNoText, kNoText, kNoText);
        break;
      }
      case 0x80: {
        const float radius = F(5) > 1.0f ? F(5) : 1.0f;
        chr->m_lightRadiusSq = radius * radius;
        chr->m_flags |= kCharFlagNamedObject;
        SetTexts(chr, kNoText, "1", kNoText);
        break;
      }
      case 0x40:
        chr->m_paramWord = I(1);
        if (fresh) SetTexts(chr, kNoText, S(8), kNoText);
        break;
      case 0x10: {
        const int32_t v[5] = {I(1), I(2), I(3), I(4), I(5)};
        if (h.setupTreasureBox) h.setupTreasureBox(chr, v);
        if (fresh) SetTexts(chr, kNoText, "TBOX", S(12));
        break;
      }
      case 0x20: {
        const int32_t v[5] = {I(1) & 0xFFFF, I(2), I(3), I(4), I(5)};
        if (h.setupDoor) h.setupDoor(chr, v);
        SetTexts(chr, kNoText, "DOOR", S(12));
        break;
      }
      default:
        if (h.setupPlacedGimmick)
          h.setupPlacedGimmick(chr, I(8), I(9), F(10), F(11), F(12), I(13), I(14), I(15), S(16), S(17));
        SetTexts(chr, kNoText, kNoText, kNoText);
        break;
    }
  } else {
    chr->m_kind = kind;
    const Vec4 p = Pos(4);
    SetupPlacedChar(chr, Or(S(1), ""), I(3), p.x, p.y, p.z, YawDegrees(7), 1.0f, Or(S(8), ""), Or(S(9), ""),
                    Or(S(10), ""), Or(S(11), ""), Or(S(12), ""), kind, !fresh);
  }
  FinishCharSetup(chr, role);
  chr->m_kind = role;
  SetCharRole(chr, role);
  const char* name = Or(S(0), "noname");
  SetCharName(chr, name, Or(S(1), name), role);
  chr->m_placeSerial = std::atomic_ref<int32_t>(GetFieldArea().placeSerial).fetch_add(1);
}

void Placer::EventArea(int32_t kind) {
  CArrangeBase* object = args.fresh ? CreateEventArea(kind) : Rebind();
  if (!object) return;
  CopyText(object->m_text, sizeof object->m_text, S(1));
  CEventChrMgr* area = AsEventArea(object);
  if (area) {
    if (kind == 0x800) {
      area->SetShape(Pos(2), F(5), F(6), F(7), YawDegrees(8));
      area->SetParam(I(9));
      CopyText(area->m_placeText1, sizeof area->m_placeText1, S(10));
    } else if (kind == 0x2000) {
      area->m_value = I(2);
      SafeCopyString(area->m_enemyTexts[0], Or(S(10), ""), sizeof area->m_enemyTexts[0]);
      SafeCopyString(area->m_enemyTexts[1], Or(S(14), ""), sizeof area->m_enemyTexts[1]);
      area->m_point = Pos(11);
      area->SetShape(Pos(3), F(6), F(7), F(8), YawDegrees(9));
      area->SetParam(0);
      area->m_placeText1[0] = 0;
    } else {
      const Vec4 second = kind == 0x200 ? Vec4{F(5), F(6), F(7), 0.0f} : Pos(5);
      area->SetShape(Pos(2), second.x, second.y, second.z, 0.0f);
      area->SetParam(I(8));
      CopyText(area->m_placeText1, sizeof area->m_placeText1, S(9));
    }
  }
  const char* name = Or(S(0), "noname");
  SetCharName(object, name, Or(S(1), name), kind);
}

bool FreshOnly(int32_t kind) {
  switch (kind) {
    case 0x700000: case 0xB00000: case 0x1000000: case 0x2000000: case 0x3000000: case 0x7000000:
    case 0x9000000: case 0xA000000: case 0xB000000:
      return false;
    default: return true;
  }
}

void Placer::MapObject(int32_t kind) {
  if (FreshOnly(kind) && !args.fresh) return;
  FieldMap* map = scene ? &scene->map : nullptr;
  switch (kind) {
    case 0x700000: {
      CArrangeBase* object = nullptr;
      if (args.fresh) {
        auto* node = new CEvNode(scene);
        object = AddArrangeObject(node);
        if (object) {  // a refused node is already destroyed
          node->Setup(S(2), S(3), I(4) != 0);
          node->m_kind = 0x8000;
        }
      } else {
        object = Rebind();
      }
      if (!object) return;
      const char* name = Or(S(0), "noname");
      SetCharName(object, name, Or(S(1), name), kind);
      return;
    }
    case 0xA000000: {
      if (!map) return;
      const Vec4 p = Pos(3);
      SetMapNodeKey(map, Or(S(1), ""), I(2), p.x, p.y, p.z);
      return;
    }
    case 0xB000000: {
      if (!map) return;
      Vec4* entries[16];
      entries[0] = &map->start;
      for (int32_t i = 0; i < 15; ++i) entries[i + 1] = &map->positions[i];
      for (Vec4* e : entries) {
        if (e->x >= -20000.0f) continue;
        const Vec4 p = Pos(1);
        *e = Vec4{p.x, p.y, p.z, 0.0f};
        return;
      }
      return;
    }
    case 0xE00000:
      if (!PlaceObjectsHooks().addEventSurfaceTrigger) {
        LogUnplacedKind(kind);
        return;
      }
      PlaceObjectsHooks().addEventSurfaceTrigger(static_cast<uint32_t>(I(0)), I(1), I(2), static_cast<uint32_t>(I(3)),
                                                 static_cast<uint32_t>(I(4)), Or(S(5), ""));
      return;
    default:
      if (PlaceFieldMapObject(scene, kind, *t, args)) return;
      if (!PlaceObjectsHooks().mapObject || !PlaceObjectsHooks().mapObject(scene, kind, *t, args)) LogUnplacedKind(kind);
      return;
  }
}

void PlaceEntry(void* user, int32_t kind) {
  Placer& p = *static_cast<Placer*>(user);
  const bool mapModelKind = kind == 0xD00000 || kind == 0xA000000;
  if (mapModelKind ? !p.args.mapModel : !p.args.ordinary) return;
  if (kind & 0xFF) p.Character(kind);
  else if (kind & 0x7F00) p.EventArea(kind);
  else if (kind & 0x0FF00000) p.MapObject(kind);
}

}  // namespace

void ArgFieldTableInit(ArgFieldTable* table) {
  for (float& v : table->f) v = kArgNoFloat;
  for (int32_t& v : table->i) v = kArgNoInt;
  std::memset(table->s, 0, sizeof table->s);
  std::memset(table->hasText, 0, sizeof table->hasText);
}

int32_t ReadArgObjectEntries(ArbCursor* c, ArgFieldTable* table, void (*visit)(void* user, int32_t kind), void* user) {
  int32_t entries = 0;
  for (;;) {
    uint16_t marker = 0;
    if (!c->U16(&marker) || marker != kArgEntryMarker) return entries;
    int32_t kind = 0, n = 0;
    if (!c->I32(&kind) || !c->I32(&n)) break;
    bool whole = true;
    for (int32_t i = 0; i < n && whole; ++i) whole = ReadField(c, table, i);
    if (!whole) break;
    entries += 1;
    if (visit) visit(user, kind);
  }
  ErrorLog("PlaceArgObjects : object list truncated at %zu\n", c->pos);
  return entries;
}

Vec4 PlaceTransform(const PlaceArgs& args, float x, float y, float z) {
  if (args.angle == 0.0f) return Vec4{x + args.offset[0], y + args.offset[1], z + args.offset[2], 0.0f};
  const float c = std::cos(args.angle), s = std::sin(args.angle);
  return Vec4{x * c + y * s + args.offset[0], -x * s + y * c + args.offset[1], z + args.offset[2], 0.0f};
}

void PlaceArgObjects(FieldScene* scene, ArbCursor* cursor, const PlaceArgs& args) {
  // Five kilobytes: off the stack of loader jobs.
  auto* table = new ArgFieldTable;
  ArgFieldTableInit(table);
  Placer placer{scene, args, table};
  ReadArgObjectEntries(cursor, table, PlaceEntry, &placer);
  delete table;
}

void LowerCaseName(char* name) {
  for (auto* p = reinterpret_cast<unsigned char*>(name); p && *p; ++p) {
    const unsigned char b = *p;
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
      const unsigned char next = p[1];
      if (next >= 0x40 && next <= 0xFC && next != 0x7F) {
        p += 1;  // a double-byte character stays as it is
        continue;
      }
      continue;  // the next byte is a character of its own
    }
    if (b >= 'A' && b <= 'Z') *p = static_cast<unsigned char>(b - 'A' + 'a');
  }
}

CArrangeBase* CreateCharacterByName(char* name) {
  if (!name) return nullptr;
  LowerCaseName(name);
  if (!std::strncmp(name, "----", 4)) return AddArrangeObject(new CCharMgr());
  PlaceHooks& h = PlaceObjectsHooks();
  void* record = h.findStatusRecord ? h.findStatusRecord(name) : nullptr;
  if (record && h.createCharacterByType) {
    const int32_t type = h.statusRecordType ? h.statusRecordType(record) : -1;
    if (CArrangeBase* object = h.createCharacterByType(type)) {
      if (h.applyStatusRecord) h.applyStatusRecord(record, object);
      return object;
    }
  }
  return h.spawnCharacterFromParam ? h.spawnCharacterFromParam(name) : nullptr;
}

CArrangeBase* CreateEventArea(int32_t kind) {
  if (PlaceObjectsHooks().createEventArea) return PlaceObjectsHooks().createEventArea(kind);
  CArrangeBase* area = AddArrangeObject(new CEventChrMgr(kind));
  if (area && kind == 0x400) static_cast<CEventChrMgr*>(area)->SetParam(1);
  if (area && kind == 0x200 && PlaceObjectsHooks().eventCircleSetup) PlaceObjectsHooks().eventCircleSetup(area);
  return area;
}

int32_t StartCharScript(CCharMgr* chr) {
  if (!chr) return -1;
  const char* text = chr->m_scriptLabel;
  const char* colon = std::strchr(text, ':');
  if (!colon) return -1;
  char file[32];
  const size_t n = static_cast<size_t>(colon - text) < sizeof file - 1 ? static_cast<size_t>(colon - text) : sizeof file - 1;
  std::memcpy(file, text, n);
  file[n] = 0;
  CharScriptSlot& slot = chr->m_scriptA;
  slot.scriptId = LoadScript(file);
  if (slot.scriptId < 0) return 1;
  const int32_t index = FindScriptFunction(slot.scriptId, colon + 1);
  if (index >= 0) {
    if (ScriptFuncContext* context = GetScriptFunction(slot.scriptId, index)) {
      slot.funcContext = context;
      std::memset(slot.funcState, 0, sizeof slot.funcState);
      slot.statement = context->code;
      return 1;
    }
  }
  ReleaseScript(slot.scriptId);
  slot.scriptId = -1;
  return 0;
}

// ---- The event node ----------------------------------------------------------------------------

namespace {
Vec4 NodeWorld(CNode* node) {
  const Matrix44& m = node->m_worldmatrix;
  return Vec4{m.m[12], m.m[13], m.m[14], 0.0f};
}
void PutBoxPos(uint8_t* box, const Vec4& p) {
  const float v[3] = {p.x, p.y, p.z};
  std::memcpy(box + kBoxPos, v, sizeof v);
}
}  // namespace

int32_t CEvNode::Setup(const char* nodeName, const char* boxName, uint8_t relative) {
  m_relative = relative;
  CNode* model = m_scene ? m_scene->map.mainModel : nullptr;
  if (!model) {
    m_node = nullptr;
    m_box = nullptr;
    return 0;
  }
  m_node = nodeName ? FindMapNode(model, nodeName) : nullptr;
  m_box = nullptr;
  EventBoxTable& boxes = m_scene->boxes;
  const int32_t index = boxName ? EventBoxFindByName(&boxes, boxName) : -1;
  if (index >= 0) m_box = boxes.records + static_cast<size_t>(index) * kEventBoxRecordSize;
  if (!m_node || !m_box) return 0;
  float v[3];
  std::memcpy(v, m_box + kBoxPos, sizeof v);
  m_offset = Vec4{v[0], v[1], v[2], 0.0f};
  Update(0, 0, 0);
  return 1;
}

int32_t CEvNode::Update(int32_t, int32_t, int32_t) {
  if (!m_node || !m_box) return 0;
  Vec4 p = NodeWorld(m_node);
  if (m_relative) p = Vec4{p.x + m_offset.x, p.y + m_offset.y, p.z + m_offset.z, 0.0f};
  PutBoxPos(m_box, p);
  return 0;
}

void PlaceInstall() {
  GetCharaArea().modelHooks.startCharScript = [](CCharMgr* chr) { StartCharScript(chr); };
}
