#include "field/place_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/arb_cursor.h"
#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_arg.h"
#include "field/node_groups.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "writers/arb_writer.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/fake_script_machine.h"
#include "game/object_refs.h"

namespace {

// The calls the placement makes into later systems, in order.
struct PlaceLog {
  std::vector<std::string> calls;
  static PlaceLog*& Current() {
    static PlaceLog* current = nullptr;  // test-only: the hooks are plain function pointers
    return current;
  }
  static void Add(const std::string& s) { Current()->calls.push_back(s); }
};

std::string Str(const char* s) { return s ? s : "(none)"; }

void InstallRecordingHooks() {
  PlaceHooks& h = GetFieldArea().place;
  h.findStatusRecord = [](const char* name) -> void* {
    PlaceLog::Add(std::string("status ") + name);
    // "nobody" has no record: the parameter files are asked next.
    return std::string(name) == "nobody" ? nullptr : reinterpret_cast<void*>(1);
  };
  h.statusRecordType = [](void*) { return 17; };
  h.createCharacterByType = [](int32_t type) -> CArrangeBase* {
    PlaceLog::Add("type " + std::to_string(type));
    return AddArrangeObject(new CCharMgr());
  };
  h.applyStatusRecord = [](void*, CArrangeBase*) { PlaceLog::Add("apply"); };
  h.spawnCharacterFromParam = [](const char* name) -> CArrangeBase* {
    PlaceLog::Add(std::string("param ") + name);
    return nullptr;
  };
  h.setupFieldObject = [](CCharMgr*, int32_t i1, float f2, float f3, float f4, const char* const t[5]) {
    PlaceLog::Add("flobj " + std::to_string(i1) + " " + std::to_string(static_cast<int>(f2)) + " " +
                  std::to_string(static_cast<int>(f3)) + " " + std::to_string(static_cast<int>(f4)) + " " + Str(t[0]) +
                  " " + Str(t[4]));
  };
  h.setupTreasureBox = [](CCharMgr*, const int32_t v[5]) {
    PlaceLog::Add("tbox " + std::to_string(v[0]) + " " + std::to_string(v[4]));
  };
  h.setupDoor = [](CCharMgr*, const int32_t v[5]) { PlaceLog::Add("door " + std::to_string(v[0])); };
  h.setupPlacedGimmick = [](CCharMgr*, int32_t i8, int32_t, float, float, float, int32_t, int32_t, int32_t i15,
                            const char* s16, const char*) {
    PlaceLog::Add("gimmick " + std::to_string(i8) + " " + std::to_string(i15) + " " + Str(s16));
  };
  h.mapObject = [](FieldScene*, int32_t kind, const ArgFieldTable& t, const PlaceArgs&) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(kind));
    PlaceLog::Add(std::string("map ") + hex + " " + Str(t.S(0)));
    return true;
  };
}

// Fields by position; the positions between are bare words.
std::vector<arb::Field> PlaceObjectsAt(const std::map<int, arb::Field>& fields) {
  std::vector<arb::Field> out;
  const int n = fields.empty() ? 0 : fields.rbegin()->first + 1;
  for (int i = 0; i < n; ++i) {
    auto it = fields.find(i);
    out.push_back(it == fields.end() ? arb::Bare(0) : it->second);
  }
  return out;
}

struct PlaceTest : testing::Test {
  CharaWorld world;
  std::unique_ptr<FieldScene> scene = std::make_unique<FieldScene>();
  PlaceLog log;
  std::string out;

  PlaceTest() {
    ResetFieldArea();
    FieldSceneInit(scene.get(), world.game);
    PlaceLog::Current() = &log;
    InstallRecordingHooks();
  }
  ~PlaceTest() override {
    CaptureStdout([&] { FieldSceneFree(scene.get()); });
    ResetFieldArea();
  }
  // Places the entries (each a kind and its fields), ended by a zero word.
  size_t Place(const std::vector<std::pair<int32_t, std::vector<arb::Field>>>& entries, PlaceArgs args) {
    arb::Writer w;
    for (const auto& e : entries) arb::ObjectEntry(w, e.first, e.second);
    w.U16(0);
    w.U16(0x7FFC);
    ArbCursor c = ArbCursorAt(w.Data().data(), w.Data().size(), kArbHeaderBytes);
    out = CaptureStdout([&] { PlaceArgObjects(scene.get(), &c, args); });
    return c.pos - kArbHeaderBytes;
  }
  static PlaceArgs Fresh() { return PlaceArgs{true, 1, 0, {0, 0, 0}, 0.0f}; }
  static CCharMgr* Chr(int32_t i) { return dynamic_cast<CCharMgr*>(ArrangeAt(i)); }
};

}  // namespace

// Every character row: the class asked for, its set-up call, texts and role; the class texts
// arrive lower-cased from writable copies.
TEST_F(PlaceTest, CharacterRowsCallTheirSetUps) {
  const auto pos = [](int first) {
    return std::map<int, arb::Field>{{first, arb::Fl(1)}, {first + 1, arb::Fl(2)}, {first + 2, arb::Fl(3)}};
  };
  auto flobj = pos(5);
  flobj.insert({{0, arb::Tx("FlName")}, {1, arb::In(7)}, {2, arb::Fl(2)}, {3, arb::Fl(3)}, {4, arb::Fl(4)},
                {11, arb::Tx("t11")}, {15, arb::Tx("t15")}});
  auto light = pos(2);
  light.insert({{1, arb::Tx("Lamp")}, {5, arb::Fl(0.5f)}});
  auto warp = pos(2);
  warp.insert({{0, arb::Tx("Warp")}, {1, arb::In(42)}, {8, arb::Tx("GO")}});
  auto box = pos(6);
  box.insert({{1, arb::In(11)}, {5, arb::In(55)}, {12, arb::Tx("third")}, {13, arb::Tx("TBox_A")}});
  auto door = pos(6);
  door.insert({{1, arb::In(0x12345)}, {12, arb::Tx("dthird")}});
  auto gimmick = pos(2);
  gimmick.insert({{1, arb::Tx("Gim_ROCK")}, {8, arb::In(8)}, {15, arb::In(15)}, {16, arb::Tx("s16")}});
  Place({{0x12, PlaceObjectsAt(flobj)}, {0x80, PlaceObjectsAt(light)}, {0x40, PlaceObjectsAt(warp)}, {0x10, PlaceObjectsAt(box)}, {0x20, PlaceObjectsAt(door)},
         {0x13, PlaceObjectsAt(gimmick)}},
        Fresh());
  const std::vector<std::string> expected = {
      "status flobj",    "type 17", "apply", "flobj 7 60 3 4 t11 t15",
      "status lightobj", "type 17", "apply",
      "status o_warppt", "type 17", "apply",
      "status tbox_a",   "type 17", "apply", "tbox 11 55",
      "status door",     "type 17", "apply", "door " + std::to_string(0x2345),
      "status gim_rock", "type 17", "apply", "gimmick 8 15 s16",
  };
  EXPECT_EQ(log.calls, expected);
  ASSERT_EQ(ArrangeCount(), 6);
  struct Want {
    int32_t role;
    const char* script;
    const char* action;
    const char* third;
  };
  const Want want[] = {{8, "--------", "--------", "--------"}, {8, "--------", "1", "--------"},
                       {72, "--------", "GO", "--------"},      {24, "--------", "TBOX", "third"},
                       {40, "--------", "DOOR", "dthird"},      {8, "--------", "--------", "--------"}};
  for (int32_t i = 0; i < 6; ++i) {
    CCharMgr* c = Chr(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_kind, want[i].role) << i;
    EXPECT_STREQ(c->m_scriptLabel, want[i].script) << i;
    EXPECT_STREQ(c->m_placeText1, want[i].action) << i;
    EXPECT_STREQ(c->m_placeText2, want[i].third) << i;
    EXPECT_EQ(c->m_placeSerial, i);
    EXPECT_EQ(c->GetPos()->x, 1.0f) << i;
  }
  EXPECT_EQ(Chr(1)->m_lightRadiusSq, 1.0f);  // at least 1.0 before squaring
  EXPECT_NE(Chr(1)->m_flags & kCharFlagNamedObject, 0u);
  EXPECT_EQ(Chr(2)->m_paramWord, 42);
  EXPECT_STREQ(Chr(0)->m_name, "FlName");
  EXPECT_STREQ(Chr(1)->m_name, "FlName");  // S0 carried over from the first entry
}

// Slots an entry does not carry keep the values of the entry before it; the transform turns
// and moves positions; an unknown class asks the parameter files and is skipped.
TEST_F(PlaceTest, SlotsCarryOverAndTheTransformApplies) {
  PlaceArgs args = Fresh();
  args.angle = 3.14159265f / 2.0f;
  args.offset[0] = 10.0f;
  Place({{0x13, PlaceObjectsAt({{0, arb::Tx("first")}, {1, arb::Tx("gim")}, {2, arb::Fl(1)}, {3, arb::Fl(0)}, {4, arb::Fl(5)},
                    {5, arb::Fl(30)}})},
         {0x13, PlaceObjectsAt({{0, arb::Tx("second")}})},
         {0x13, PlaceObjectsAt({{1, arb::Tx("NOBODY")}})}},
        args);
  ASSERT_EQ(ArrangeCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const Vec4* p = Chr(i)->GetPos();
    EXPECT_NEAR(p->x, 10.0f, 1e-4f);
    EXPECT_NEAR(p->y, -1.0f, 1e-4f);
    EXPECT_NEAR(p->z, 5.0f, 1e-4f);
    EXPECT_NEAR(Chr(i)->m_yaw, (30.0f + 90.0f) * 0.0174533f, 1e-3f);
  }
  EXPECT_STREQ(Chr(1)->m_name, "second");
  EXPECT_EQ(log.calls.back(), "param nobody");
}

// A reload of the same list re-binds the objects of the first load by registration order
// instead of creating new ones, and re-positions them.
TEST_F(PlaceTest, ReloadRebindsByRegistrationOrder) {
  auto list = [](float x) {
    return std::vector<std::pair<int32_t, std::vector<arb::Field>>>{
        {0x13, PlaceObjectsAt({{0, arb::Tx("a")}, {1, arb::Tx("gim")}, {2, arb::Fl(x)}})},
        {0x100, PlaceObjectsAt({{0, arb::Tx("box")}, {2, arb::Fl(x)}, {8, arb::In(9)}})},
        {0x13, PlaceObjectsAt({{0, arb::Tx("b")}, {2, arb::Fl(x + 1)}})}};
  };
  Place(list(1.0f), Fresh());
  ASSERT_EQ(ArrangeCount(), 3);
  CArrangeBase* before[3] = {ArrangeAt(0), ArrangeAt(1), ArrangeAt(2)};
  const int32_t ids[3] = {before[0]->m_objectId, before[1]->m_objectId, before[2]->m_objectId};
  log.calls.clear();
  world.game->objects->objectIdCounter = ids[0];  // the area change resets the counter
  PlaceArgs again = Fresh();
  again.fresh = false;
  Place(list(20.0f), again);
  EXPECT_EQ(ArrangeCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ArrangeAt(i), before[i]);
    EXPECT_EQ(ArrangeAt(i)->m_objectId, ids[i]);
  }
  EXPECT_EQ(Chr(0)->GetPos()->x, 20.0f);
  EXPECT_EQ(Chr(2)->GetPos()->x, 21.0f);
  EXPECT_TRUE(log.calls.empty() || log.calls[0].rfind("status", 0) != 0);  // nothing created
  auto* area = dynamic_cast<CEventChrMgr*>(ArrangeAt(1));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->m_basePos.x, 20.0f);
  EXPECT_EQ(area->m_param, 9);
}

// The first pass places only the two map-model kinds; the second everything else; fresh-only
// kinds are skipped on a reload; the first free position entry takes a 0xB000000 entry.
TEST_F(PlaceTest, PassesAndFreshOnlyKinds) {
  CNode* model = new (MemAlloc(sizeof(CNode))) CNode();
  model->Init();
  std::snprintf(model->m_name, sizeof model->m_name, "map");
  scene->map.mainModel = model;
  const std::vector<std::pair<int32_t, std::vector<arb::Field>>> list = {
      {0xD00000, PlaceObjectsAt({{0, arb::Tx("part")}})},  // no such parent: nothing is attached
      {0xA000000, PlaceObjectsAt({{1, arb::Tx("key1")}, {2, arb::In(0)}})},
      {0x100000, PlaceObjectsAt({{0, arb::Tx("scatter")}})},
      {0x7000000, PlaceObjectsAt({{0, arb::Tx("hook")}})},
      {0x13, PlaceObjectsAt({{1, arb::Tx("gim")}})}};
  Place(list, PlaceArgs{true, 0, 1, {0, 0, 0}, 0.0f});
  int32_t counter = 0;
  EXPECT_NE(model->FindNode("key1", &counter), nullptr);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(ArrangeCount(), 0);
  Place(list, PlaceArgs{false, 1, 0, {0, 0, 0}, 0.0f});
  EXPECT_EQ(log.calls, std::vector<std::string>{"map 7000000 hook"});
  scene->map.mainModel = nullptr;
  model->Release(0);
  model->~CNode();
  MemFree(model);

  scene->map.start = Vec4{1, 1, 1, 0};
  for (Vec4& p : scene->map.positions) p = Vec4{-100000, 0, 0, 0};
  scene->map.positions[0] = Vec4{2, 2, 2, 0};
  Place({{0xB000000, PlaceObjectsAt({{1, arb::Fl(7)}, {2, arb::Fl(8)}, {3, arb::Fl(9)}})}}, Fresh());
  EXPECT_EQ(scene->map.positions[1].x, 7.0f);
  EXPECT_EQ(scene->map.positions[1].z, 9.0f);
  EXPECT_EQ(scene->map.positions[2].x, -100000.0f);
}

// Node groups and character lights are the field's own: a character light follows its node's
// world matrix, or a fixed frame when the map has no such node; both take the transform.
TEST_F(PlaceTest, NodeGroupsAndCharacterLights) {
  CNode* model = new (MemAlloc(sizeof(CNode))) CNode();
  model->Init();
  std::snprintf(model->m_name, sizeof model->m_name, "map");
  CNode* lamp = model->AddChild("lamp");
  model->AddChild("lod_a");
  scene->map.mainModel = model;
  const auto light = [](const char* node) {
    return PlaceObjectsAt({{0, arb::Tx("cl")}, {1, arb::Tx(node)}, {2, arb::Fl(1)}, {3, arb::Fl(0)}, {4, arb::Fl(5)},
               {6, arb::Fl(0.5f)}, {9, arb::Fl(2)}, {10, arb::Fl(3)}, {11, arb::Fl(9)}});
  };
  Place({{0x1000000, PlaceObjectsAt({{0, arb::Tx("lod_a")}, {1, arb::Tx("")}, {2, arb::Tx("")}, {3, arb::Fl(1)}, {4, arb::Fl(0)},
                         {5, arb::Fl(0)}, {6, arb::Fl(10)}, {7, arb::Fl(20)}})},
         {0xF00000, light("lamp")},
         {0xF00000, light("nowhere")}},
        PlaceArgs{true, 1, 0, {10, 0, 0}, 1.5707964f});
  EXPECT_EQ(LoDNodeCount(), 1);
  ASSERT_EQ(CharaLightCount(), 2);
  EXPECT_EQ(CharaLightAtIndex(0)->owner, &lamp->m_worldmatrix);
  ASSERT_NE(CharaLightAtIndex(1)->owner, nullptr);
  EXPECT_EQ(CharaLightAtIndex(1)->owner->m[0], 1.0f);
  EXPECT_NEAR(CharaLightAtIndex(0)->offset.x, 10.0f, 1e-5f);
  EXPECT_NEAR(CharaLightAtIndex(0)->offset.y, -1.0f, 1e-5f);
  EXPECT_EQ(CharaLightAtIndex(0)->colour.x, 0.5f);
  EXPECT_TRUE(log.calls.empty()) << "not handed on";
  RemoveAllLoDNodes();
  RemoveAllCharaLights();
  scene->map.mainModel = nullptr;
  model->Release(0);
  model->~CNode();
  MemFree(model);
}

// Fields past the twentieth are read past without being stored (logged once); a text without a
// zero ends within its bytes; a text longer than the bytes left ends the run cleanly.
TEST_F(PlaceTest, TwentyOneFieldsAndBrokenTexts) {
  std::map<int, arb::Field> fields{{0, arb::Tx("many")}, {1, arb::Tx("gim")}, {2, arb::Fl(4)}};
  fields[20] = arb::Fl(99);
  Place({{0x13, PlaceObjectsAt(fields)}, {0x13, PlaceObjectsAt({{0, arb::TxRaw("unterminated")}})}}, Fresh());
  ASSERT_EQ(ArrangeCount(), 2);
  EXPECT_EQ(Chr(0)->GetPos()->x, 4.0f);
  EXPECT_STREQ(Chr(1)->m_name, "unterminated");
  EXPECT_NE(out.find("past the 20 slots"), std::string::npos) << out;

  arb::Writer w;
  w.U16(0x4013).I32(0x13).I32(1).U16(0x7FFF).U32(1000).U16(0);
  ArbCursor c = ArbCursorAt(w.Data().data(), w.Data().size(), kArbHeaderBytes);
  out = CaptureStdout([&] { PlaceArgObjects(scene.get(), &c, Fresh()); });
  EXPECT_EQ(ArrangeCount(), 2);
  EXPECT_NE(out.find("truncated"), std::string::npos) << out;
}

// The lower-case rule: ASCII letters change; a Shift-JIS lead byte keeps a valid trail byte,
// while after an invalid one (0x7F) that byte is a character of its own.
TEST(PlaceNames, LowerCaseRule) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"ABC_def", "abc_def"},
      {"\x82\x41Z", "\x82\x41z"},   // a pair whose trail looks like 'A' stays
      {"\x82\x7F" "A", "\x82\x7F" "a"},
      {"\xE0\x30" "B", "\xE0\x30" "b"},  // 0x30 is no trail byte
      {"\x9F", "\x9F"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    LowerCaseName(s.data());
    EXPECT_EQ(s, c.want) << c.in;
  }
}

// "----" names build a plain character without asking the status records.
TEST_F(PlaceTest, DashNamesArePlainCharacters) {
  char name[] = "----X";
  CArrangeBase* o = CreateCharacterByName(name);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(name, "----x");
  EXPECT_TRUE(log.calls.empty());
}

// The script start: started, label missing (script released), no ':'; a missing file counts as
// started.
TEST_F(PlaceTest, StartCharScriptResults) {
  FakeScriptMachine machine;
  machine.Add("ev01", "start", {{FakeStatement::kReturn}});
  machine.Install();
  auto* chr = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
  struct Case {
    const char* text;
    int32_t want;
    int32_t scriptId;
  };
  const Case cases[] = {{"ev01:start", 1, 0}, {"ev01:nolabel", 0, -1}, {"ev01", -1, -1}, {"nofile:start", 1, -1}};
  for (const Case& c : cases) {
    std::snprintf(chr->m_scriptLabel, sizeof chr->m_scriptLabel, "%s", c.text);
    chr->m_scriptA.scriptId = -1;
    EXPECT_EQ(StartCharScript(chr), c.want) << c.text;
    if (c.want == 1 && c.scriptId == 0) {
      EXPECT_NE(chr->m_scriptA.funcContext, nullptr);
    }
  }
  EXPECT_NE(std::find(machine.log.begin(), machine.log.end(), "release 1"), machine.log.end());
  if (chr->m_scriptA.funcContext) FreeScriptFunction(chr->m_scriptA.funcContext);
  chr->m_scriptA.funcContext = nullptr;
  GetScriptArea().machine = ScriptMachine{};
}
