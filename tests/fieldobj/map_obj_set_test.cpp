#include "fieldobj/map_obj_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/async_load.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/npc_arg_table.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "platform/settings.h"
#include "support/balance_rows.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/text_cat.h"
#include "table/table_fixture.h"

namespace {

using SetRow = std::vector<std::string>;

SetRow SetPerson(const std::string& map, const std::string& name, float x, const std::string& keep = "0",
           const std::string& required = "", const std::string& type = "NPC", const std::string& parent = "") {
  return {map, "0", required, "", keep, "", "", type, name, "disp", "cls", "0", std::to_string(x), "0", "0", "0",
          "opt", name + ":set", "", "", "", parent, "", "0"};
}
SetRow SetChest(const std::string& map, const std::string& name, float x) {
  return {map, "0", "", "", "0", "", "", "TBOX", name, "1", "2", "3", "4", "5", std::to_string(x), "0", "0", "0",
          "", "box:x", ""};
}

// The loader as the set sees it: queued requests wait until the test completes them; the camera
// moves along x.
struct FakeWorld {
  static FakeWorld*& Current() {
    static FakeWorld* current = nullptr;  // test-only: the hooks are plain function pointers
    return current;
  }
  struct Request {
    std::string name, path, cls;
    int32_t kind;
    std::atomic<CCharMgr*>* slot;
    int32_t box[5];
  };
  std::vector<Request> queue;
  std::vector<std::unique_ptr<CCharMgr>> built;
  std::vector<CCharMgr*> released;
  Vec4 lookAt{}, eye{};
  std::string map = "town";
  bool stuck = false;  // requests never complete
  int32_t polls = 0;

  FakeWorld() {
    Current() = this;
    MapObjSetHooks& h = GetMapObjSetHooks();
    h.queue = [](const AsyncCharRequest& q) {
      FakeWorld* w = Current();
      Request r{q.name, q.motionScript, q.cls, q.kind, q.ownerSlot, {}};
      std::copy(q.boxValues, q.boxValues + 5, r.box);
      w->queue.push_back(r);
      return true;
    };
    h.pending = [](std::atomic<CCharMgr*>* slot) {
      const auto& q = Current()->queue;
      return std::any_of(q.begin(), q.end(), [&](const Request& r) { return r.slot == slot; });
    };
    h.queued = [] { return static_cast<int32_t>(Current()->queue.size()); };
    h.service = [](bool) {
      Current()->polls += 1;
      if (!Current()->stuck) Current()->CompleteAll();
    };
    h.camera = [](GameScene*, Vec4* at, Vec4* pos) {
      *at = Current()->lookAt;
      *pos = Current()->eye;
      return true;
    };
    h.mapName = [](GameScene*) -> const char* { return Current()->map.empty() ? nullptr : Current()->map.c_str(); };
    h.shown = [](CCharMgr*) { return false; };
    h.release = [](CCharMgr* c) { Current()->released.push_back(c); };
    h.sleepMs = [](int32_t) {};
    h.waitLimit = 50;
  }
  ~FakeWorld() {
    GetMapObjSetHooks() = MapObjSetHooks{};
    Current() = nullptr;
  }
  void CompleteAll() {
    for (Request& r : queue) {
      built.push_back(std::make_unique<CCharMgr>());
      CCharMgr* c = built.back().get();
      c->m_readyByte = 1;
      r.slot->store(c);
    }
    queue.clear();
  }
  std::vector<std::string> Queued() const {
    std::vector<std::string> out;
    for (const Request& r : queue) out.push_back(r.name);
    std::sort(out.begin(), out.end());
    return out;
  }
};

struct MapObjSetTest : testing::Test {
  CharaWorld chara;
  TableWorld tables;
  ScopedBalanceRows balance;
  FakeWorld fake;
  GameScene* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  MapObjSet set;

  MapObjSetTest() {
    chara.game->scene = scene;
    chara.game->scriptText = tables.context.scripts;
    chara.game->motionCalc = tables.context.calc;
    scene->context = chara.game;
    GetSettings().drawDistance = 1.0f;
    // Squared radii over 0.9: load within 10 of the look-at point or 5 of the eye, release past
    // 20 and 10; chests 3 and 1, release 6 and 2.
    const float s = 1.0f / 0.9f;
    const std::pair<BalanceRowId, float> radii[] = {
        {BalanceRowId::ASYNCNPC_LOAD_CAMAT_RADIUSM, 100.0f},    {BalanceRowId::ASYNCNPC_LOAD_CAMPOS_RADIUSM, 25.0f},
        {BalanceRowId::ASYNCNPC_RELEASE_CAMAT_RADIUSM, 400.0f}, {BalanceRowId::ASYNCNPC_RELEASE_CAMPOS_RADIUSM, 100.0f},
        {BalanceRowId::ASYNCTBOX_LOAD_CAMAT_RADIUSM, 9.0f},     {BalanceRowId::ASYNCTBOX_LOAD_CAMPOS_RADIUSM, 1.0f},
        {BalanceRowId::ASYNCTBOX_RELEASE_CAMAT_RADIUSM, 36.0f}, {BalanceRowId::ASYNCTBOX_RELEASE_CAMPOS_RADIUSM, 4.0f}};
    for (const auto& [row, value] : radii) balance.Set(static_cast<int32_t>(row), {value * s});
    fake.eye = Vec4{0.0f, 0.0f, 1000.0f, 0.0f};
  }
  ~MapObjSetTest() override {
    MapObjSetDestroy(&set);
    chara.game->scene = nullptr;
    MemFree(scene);
  }
  void Load(const std::vector<SetRow>& rows) {
    tables.Table("npcargtable", rows);
    MapObjSetInit(&set, chara.game);
    MapObjSetSelect(&set);
  }
  CCharMgr* Object(const char* name) {
    for (int32_t i = 0; i < set.recordCount; ++i)
      if (std::string(set.records[i].name) == name) return set.records[i].object.load();
    return nullptr;
  }
};

}  // namespace

// Only the current map's rows whose flags hold are active, the last row included.
TEST_F(MapObjSetTest, SelectKeepsTheCurrentMapsMatchingRows) {
  chara.game->gameFlags[100] = 1;
  Load({SetPerson("field", "elsewhere", 0), SetPerson("town", "a", 0), SetPerson("town", "gated", 0, "0", "FLAG_A"),
        SetPerson("town", "closed", 0, "0", "FLAG_B"), SetPerson("town", "zero", 0, "0", "0"), SetPerson("town", "last", 0)});
  ASSERT_EQ(set.recordCount, 6);
  EXPECT_EQ(set.activeCount, 3);
  EXPECT_EQ(set.inactiveCount, 3);
  std::vector<std::string> active;
  for (int32_t i = 0; i < set.activeCount; ++i) active.emplace_back(set.order[i]->name);
  std::sort(active.begin(), active.end());
  EXPECT_EQ(active, (std::vector<std::string>{"a", "gated", "last"}));
  // Without a current map nothing is active.
  fake.map.clear();
  MapObjSetSelect(&set);
  EXPECT_EQ(set.activeCount, 0);
  EXPECT_EQ(MapObjSetLoadStep(&set, true), 0);
}

// At most 2 requests a frame in a scene, up to 8 at map entry with the screen hidden; the nearest
// rows go first; the camera moves and the rows behind it are released.
TEST_F(MapObjSetTest, StreamsAroundAMovingCamera) {
  std::vector<SetRow> rows;
  for (int32_t i = 0; i < 10; ++i) rows.push_back(SetPerson("town", Cat("p", i), static_cast<float>(i)));
  rows.push_back(SetPerson("town", "far", 35.0f));
  Load(rows);
  EXPECT_EQ(MapObjSetLoadStep(&set, true), 2);
  EXPECT_EQ(fake.Queued(), (std::vector<std::string>{"p0", "p1"}));
  EXPECT_EQ(MapObjSetLoadStep(&set, true), 0);  // two in flight stop the pass
  EXPECT_TRUE(MapObjSetLoading(&set));
  fake.CompleteAll();
  chara.game->screenHidden = 1;
  EXPECT_EQ(MapObjSetLoadStep(&set, false), 8);
  EXPECT_EQ(fake.Queued(), (std::vector<std::string>{"p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}));
  EXPECT_EQ(fake.queue[0].path, tables.paths()->rootFolder + std::string("/chr/npc/p2/p2.mtd"));
  fake.CompleteAll();
  EXPECT_FALSE(MapObjSetLoading(&set));
  EXPECT_EQ(Object("far"), nullptr);

  // The look-at point moves to x = 28: rows within 20 of it stay, the others are released, and
  // the row that came within 10 is queued.
  fake.lookAt = Vec4{28.0f, 0.0f, 0.0f, 0.0f};
  CCharMgr* p0 = Object("p0");
  MapObjSetLoadStep(&set, false);
  EXPECT_EQ(Object("p0"), nullptr);
  EXPECT_EQ(Object("p8"), nullptr);
  EXPECT_NE(Object("p9"), nullptr);
  EXPECT_TRUE(std::find(fake.released.begin(), fake.released.end(), p0) != fake.released.end());
  EXPECT_FLOAT_EQ(p0->GetPos()->x, -999999.0f);
  EXPECT_EQ(p0->m_flags & 0x100004u, 0x100004u);
  EXPECT_EQ(fake.Queued(), (std::vector<std::string>{"far"}));
}

// keepLoaded rows load anywhere and stay until the map changes; chest rows use their radii;
// noRelease holds a row until the next selection.
TEST_F(MapObjSetTest, KeepLoadedNoReleaseAndChestRadii) {
  chara.game->screenHidden = 1;
  Load({SetPerson("town", "kept", 500.0f, "1"), SetChest("town", "nearbox", 2.5f), SetChest("town", "farbox", 4.0f),
        SetPerson("town", "held", 0.0f)});
  EXPECT_EQ(MapObjSetLoadStep(&set, false), 3);
  EXPECT_EQ(fake.Queued(), (std::vector<std::string>{"held", "kept", "nearbox"}));
  for (const auto& r : fake.queue)
    if (r.name == "nearbox") {
      EXPECT_EQ(r.kind, 16);
      EXPECT_EQ(r.cls, "TBOX");
      EXPECT_EQ(r.box[4], 5);
      EXPECT_EQ(r.path, tables.paths()->rootFolder + std::string("/chr/obj/common/box.mtd"));
    }
  fake.CompleteAll();
  for (int32_t i = 0; i < set.recordCount; ++i)
    if (std::string(set.records[i].name) == "held") set.records[i].noRelease = 1;
  fake.lookAt = Vec4{300.0f, 0.0f, 0.0f, 0.0f};
  MapObjSetLoadStep(&set, false);
  EXPECT_NE(Object("kept"), nullptr);
  EXPECT_NE(Object("held"), nullptr);
  EXPECT_EQ(Object("nearbox"), nullptr);
  // A new map releases every row of the old one, kept ones too.
  fake.map = "field";
  MapObjSetSelect(&set);
  EXPECT_EQ(Object("kept"), nullptr);
  EXPECT_EQ(Object("held"), nullptr);
  EXPECT_EQ(fake.released.size(), 3u);
}

// Flag 745 stops the loading; outside an event the step logs and clears it.
TEST_F(MapObjSetTest, NoLoadFlagOutsideAnEventIsCleared) {
  Load({SetPerson("town", "a", 0)});
  chara.game->gameFlags[kNoLoadFlag] = 1;
  int32_t queued = -1;
  const std::string out = CaptureStdout([&] { queued = MapObjSetLoadStep(&set, true); });
  EXPECT_EQ(queued, 0);
  EXPECT_NE(out.find("SF_NOLOAD_MAPASYNCOBJ ga tatta mama. Event End Error!."), std::string::npos) << out;
  EXPECT_EQ(chara.game->gameFlags[kNoLoadFlag], 0);
  EXPECT_EQ(MapObjSetLoadStep(&set, true), 1);
}

// The state word: bit 0x10000000 releases the loaded rows and loads none; bit 1 keeps a row's
// temporary hide on its character, without it the hide is lifted and forgotten.
TEST_F(MapObjSetTest, StateWordBitsReleaseAndHide) {
  chara.game->screenHidden = 1;
  Load({SetPerson("town", "a", 0), SetPerson("town", "b", 1)});
  EXPECT_EQ(MapObjSetLoadStep(&set, false), 2);
  fake.CompleteAll();
  NpcArgRecord* a = nullptr;
  for (int32_t i = 0; i < set.recordCount; ++i)
    if (std::string(set.records[i].name) == "a") a = &set.records[i];
  ASSERT_NE(a, nullptr);
  a->tempHide = 1;
  chara.game->sceneState.store(0x1u);
  MapObjSetLoadStep(&set, false);
  EXPECT_EQ(Object("a")->m_tempHide, 1);
  EXPECT_EQ(a->tempHide, 1);
  chara.game->sceneState.store(0);
  MapObjSetLoadStep(&set, false);
  EXPECT_EQ(Object("a")->m_tempHide, 0);
  EXPECT_EQ(a->tempHide, 0);
  chara.game->sceneState.store(0x10000000u);
  EXPECT_EQ(MapObjSetLoadStep(&set, false), 0);
  EXPECT_EQ(Object("a"), nullptr);
  EXPECT_EQ(Object("b"), nullptr);
  EXPECT_EQ(fake.released.size(), 2u);
  chara.game->sceneState.store(0);
}

// A row with a parent waits for the parent, and goes when the parent link is lost.
TEST_F(MapObjSetTest, ChildRowsWaitForTheirParent) {
  Load({SetPerson("town", "child", 0, "0", "", "NPC", "nobody")});
  EXPECT_EQ(MapObjSetLoadStep(&set, true), 0);
  EXPECT_TRUE(fake.queue.empty());
}

// Release-all waits while the loader works, and gives up a request that never completes.
TEST_F(MapObjSetTest, ReleaseAllReturnsWithALoaderThatNeverCompletes) {
  chara.game->screenHidden = 1;
  Load({SetPerson("town", "a", 0), SetPerson("town", "b", 1)});
  EXPECT_EQ(MapObjSetLoadStep(&set, false), 2);
  MapObjSetReleaseAll(&set, false, false);  // completes through the service
  EXPECT_EQ(fake.released.size(), 2u);
  EXPECT_EQ(Object("a"), nullptr);

  EXPECT_EQ(MapObjSetLoadStep(&set, false), 2);
  fake.stuck = true;
  fake.polls = 0;
  const std::string out = CaptureStdout([&] { MapObjSetReleaseAll(&set, false, true); });
  EXPECT_NE(out.find("still loading after 50 polls"), std::string::npos) << out;
  EXPECT_EQ(fake.polls, 100);
  fake.queue.clear();
}

// Model paths are built bounded; absolute ones and ".." parts are refused.
TEST(NpcArgModelPath, BuiltBoundedAndRefusedOutsideTheRoot) {
  NpcArgRecord r{};
  r.name = "n";
  r.objectSet = "m1:rest";
  struct Case {
    const char* modelPath;
    int32_t type;
    const char* path;  // null: refused
  };
  const Case cases[] = {
      {"", kArgPerson, "R/chr/npc/m1/m1.mtd"},      {"", kArgMonster, "R/chr/enemy/m1/m1.mtd"},
      {"", kArgObject, "R/chr/enemy/m1/m1.mtd"},    {"", kArgChest, "R/chr/obj/common/m1.mtd"},
      {"chr/x/y.mtd", kArgPerson, "R/chr/x/y.mtd"}, {"/etc/passwd", kArgPerson, nullptr},
      {"chr/../../x", kArgPerson, nullptr},          {"..", kArgPerson, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelPath);
    r.modelPath = c.modelPath;
    r.argType = c.type;
    char out[64];
    bool ok = false;
    CaptureStdout([&] { ok = NpcArgModelPath(&r, "R", out, sizeof out); });
    EXPECT_EQ(ok, c.path != nullptr);
    if (c.path) { EXPECT_STREQ(out, c.path); }
  }
  r.modelPath = "";
  r.objectSet = "nocolon";
  char out[64];
  EXPECT_FALSE(NpcArgModelPath(&r, "R", out, sizeof out));
  const std::string longPath(80, 'a');
  r.modelPath = longPath.c_str();
  const std::string log = CaptureStdout([&] { EXPECT_FALSE(NpcArgModelPath(&r, "R", out, sizeof out)); });
  EXPECT_NE(log.find("too long"), std::string::npos);
}
