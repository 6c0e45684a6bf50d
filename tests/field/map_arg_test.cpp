#include "field/map_arg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "field/env_presets.h"
#include "field_fixture.h"
#include "game/game_scene.h"
#include "libmisc/entrytable.h"
#include "render/texture/tex_mgr.h"
#include "writers/itp_writer.h"

namespace {

using namespace fieldtest;

float BoxFloat(const EventBoxTable& t, int32_t i, int32_t offset) {
  float v;
  std::memcpy(&v, t.records + static_cast<size_t>(i) * kEventBoxRecordSize + offset, sizeof(v));
  return v;
}
int32_t BoxInt(const EventBoxTable& t, int32_t i, int32_t offset) {
  int32_t v;
  std::memcpy(&v, t.records + static_cast<size_t>(i) * kEventBoxRecordSize + offset, sizeof(v));
  return v;
}

arb::EnvEntry Entry(float base) {
  arb::EnvEntry e;
  for (int i = 0; i < 11; ++i) e.push_back(base + static_cast<float>(i));
  return e;
}

class MapArg : public FieldWorld {
 protected:
  bool WithDevice() const override { return true; }
  // The map's models, entry and event-box files.
  void PutMapFiles(const std::string& name) {
    Put("map/" + name + "/main.it3", Model("Scene", {{"CA_floor", 4}, {"Mesh_b", 0}}));
    Put("map/entry/" + name + ".ent", arb::EntryFile({{"in", 1, {1, 2, 3, 1, 1, 2, 0}, "mp0002", 0}}));
    arb::EventBoxRecord cyl{"ring", "", 2, 1, 1, 0, {0, 0, 0, 3, 0, 2, 0}};
    arb::EventBoxRecord box{"door", "", 2, 1, 0, 0, {5, 5, 0, 1, 1, 2, 0}};
    Put("map/" + name + "/" + name + ".evb", arb::EventBoxFile({cyl, box}));
  }
  void Header(arb::Writer& w, const std::string& name) {
    w.Open(0x4002).Text("map/" + name + "/main.it3").Text("-").F32(10).F32(20).F32(30).I32(0).Close();
  }
  // The placement hands the kinds that have no target in the map on; they are logged in order
  // as "object <name> <ordinary><map model>[ fresh]".
  static void RecordPlacedObjects() {
    GetFieldArea().place.mapObject = [](FieldScene*, int32_t, const ArgFieldTable& t, const PlaceArgs& a) {
      FakeFieldHooks::Current()->log.push_back(std::string("object ") + (t.S(0) ? t.S(0) : "-") + " " +
                                               std::to_string(a.ordinary) + std::to_string(a.mapModel) +
                                               (a.fresh ? " fresh" : ""));
      return true;
    };
  }
  // An object list record of the entries, ended by a zero word.
  static void ObjectList(arb::Writer& w, const std::vector<std::pair<int32_t, std::vector<arb::Field>>>& entries) {
    w.Open(0x4012);
    for (const auto& [kind, fields] : entries) arb::ObjectEntry(w, kind, fields);
    w.U16(0).Close();
  }
  // A map-model kind: a keyed node of that name in the main model.
  static std::vector<arb::Field> NodeKey(const char* node) {
    return {arb::Tx("key"), arb::Tx(node), arb::In(0), arb::Fl(0), arb::Fl(0), arb::Fl(0)};
  }
  // A map-list row of the map id whose attached file map/extra.arg holds the entries.
  void AttachedFile(const char* mapId, const std::vector<std::pair<int32_t, std::vector<arb::Field>>>& entries) {
    arb::Writer extra;
    ObjectList(extra, entries);
    extra.End();
    Put("map/extra.arb", extra.Data());
    UseMapList({{mapId, "0", "0", "1", "0", "0", "", "", "map/extra.arg"}});
  }
};

// A file of the header and the end tag reads, changes nothing and answers 1; a missing file
// answers 0 with the loader state -1.
TEST_F(MapArg, EmptyFileAndMissingFile) {
  arb::Writer w;
  w.End();
  FieldScene before = *scene_;
  EXPECT_EQ(Load("mp0001", w), 1);
  EXPECT_EQ(scene_->loader.state, 0x40000000);
  EXPECT_EQ(scene_->map.mainModel, nullptr);
  EXPECT_EQ(std::memcmp(&before.map, &scene_->map, sizeof(FieldMap)), 0);
  EXPECT_TRUE(hooks_.log.empty());

  int32_t result = 1;
  CaptureStdout([&] { result = LoadMapArg(scene_.get(), dir_.Join("map/none/none.arb").c_str()); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(scene_->loader.state, -1);
}

// A full file gives the golden map and scene values.
TEST_F(MapArg, FullFileGivesTheGoldenMap) {
  PutMapFiles("mp1101b");
  UseAreaNames({{"7", "Harbour", "-", "1048579"}});  // seal 0x100003
  UseMapList({{"41", "1", "1"}, {"42", "3", "2", "4", "90", "0", "", "map/mp1101b/layer.it3", "", "B1", "1F"}});
  Put("map/mp1101b/layer.it3", Model("lay_root", {{"LAYER01", 0}}));
  Put("pic/p.itp", itp::Write(itp::Options{}, {itp::Bytes(4 * 4 * 4, 0x40)}));
  arb::Writer w;
  Header(w, "mp1101b");
  w.Open(0x4003).I32(7).I32(12).I32(-8).I32(42).Floats({0.1f, 0.2f, 0.3f, 1, 2, 3, 4, 5, 6, 7}).Close();
  w.Open(0x4008);
  arb::EnvBlock(w, true, Entry(0), Entry(100));
  w.Close();
  w.Open(0x4016);
  arb::EnvBlock(w, false, {}, {});
  w.Close();
  w.Open(0x4004).I32(5).Floats({1, 2, 3, 4, 5, 6, 7}).Close();
  w.Open(0x4006).F32(0.05f).F32(900).Close();
  w.Open(0x4007).Floats({1, 16, 3, 4, 5}).Close();
  w.Open(0x4009).I32(2).I32(100).I32(19999).Close();
  w.Open(0x4017).Floats({1, 2, 3, 4, 5}).Close();
  w.Open(0x4018).Floats({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).Close();
  w.Open(0x401A).Floats({1, 2, 3, 4, 5, 6}).Close();
  w.Open(0x4024).F32(0.001f).I32(1).I32(2).I32(300).F32(0.5f).F32(0.2f).F32(150).Text("pic/p.itp").Close();
  w.Open(0x4025).F32(-1).F32(2).Text("").Close();
  w.Open(0x4026);
  w.Open(0x4027).Text("pond").I32(2).F32(1.5f).I32(3).I32(1).Floats({1, 2, 3, 4}).Close();
  w.Close();
  w.Open(0x4028).I32(1);
  arb::Preset p;
  p.name = "night";
  arb::PresetBody(w, p);
  w.Close();
  w.Open(0x4029).I32(0).Close();
  w.End();
  ASSERT_EQ(Load("mp1101b", w), 1) << log_;

  const FieldMap& m = scene_->map;
  EXPECT_STREQ(m.mapName, "mp1101b");
  EXPECT_STREQ(m.baseName, "mp1101");
  ASSERT_NE(m.mainModel, nullptr);
  EXPECT_NE(FindMapNode(m.mainModel, "CT_system"), nullptr);
  EXPECT_EQ(m.start.y, 20.0f);
  EXPECT_EQ(scene_->areaId, 7);
  EXPECT_STREQ(scene_->areaName, "Harbour");
  EXPECT_EQ(scene_->sealBits[0], 1u << 2);
  EXPECT_EQ(scene_->menuOrigin[1], -8);
  EXPECT_EQ(m.mapListRow, 1);
  EXPECT_EQ(m.storeyCount, 2);
  EXPECT_FLOAT_EQ(m.mapListValue, 90 * 0.0174533f);
  // The row's grid values: its storey step and its inverse scale.
  EXPECT_EQ(m.gridValues[0], 3.0f);
  EXPECT_EQ(m.gridValues[1], 0.25f);
  // The map-list row's layer model is loaded with the map.
  ASSERT_NE(m.layerModel, nullptr);
  EXPECT_NE(FindMapNode(m.layerModel, "LAYER01"), nullptr);
  EXPECT_EQ(m.envColorTarget.z, 0.3f);
  EXPECT_EQ(m.sceneColor2.z, 7.0f);
  // Environment block 0: entry (0, 1) is entry 3; values 3, 4, 1 - clamp(6), 1 - clamp(7), max(5, 0.01).
  EXPECT_EQ(m.envColors[3].x, 100.0f);
  EXPECT_EQ(m.envParams[0][0], 3.0f);
  EXPECT_EQ(m.envParams[2][0], 0.0f);  // 1 - clamp(6, 0, 1)
  EXPECT_EQ(m.envParams[4][3], 105.0f);
  EXPECT_EQ(m.envState[0], 1);
  EXPECT_EQ(m.envState[3], 1);
  EXPECT_EQ(m.envState[1], 0);
  EXPECT_EQ(m.glare[0], 5.0f);
  EXPECT_FLOAT_EQ(scene_->camera.nearClip, 0.1f);
  EXPECT_EQ(scene_->camera.farClip, 900.0f);
  EXPECT_EQ(scene_->shadowWork[2], 2.0f);
  EXPECT_EQ(context_->gameFlags[100], 1);
  EXPECT_EQ(context_->gameFlags[19999], 1);
  EXPECT_EQ(m.gradation[8], 4.0f);
  EXPECT_EQ(m.gradation[4], 5.0f);
  EXPECT_EQ(m.lensFlare[1], 10.0f);
  // The camera takes (w0, w2, w1, ...) and snaps to it; the map keeps the file's order.
  EXPECT_EQ(scene_->camera.ideal[1], 3.0f);
  EXPECT_EQ(scene_->camera.pose[2], 2.0f);
  EXPECT_EQ(scene_->camera.poseMarker, -1.0f);
  EXPECT_EQ(m.camera[1], 2.0f);
  EXPECT_EQ(m.hasCamera, 1);
  EXPECT_FLOAT_EQ(m.picture.scale, 0.01f);
  EXPECT_EQ(m.picture.d, 255);
  EXPECT_EQ(m.picture.f, 0.5f);
  EXPECT_EQ(m.picture.g, 100.0f);
  ASSERT_GT(m.picture.slot, 0);
  EXPECT_EQ(TexSlotRefCount(CurrentTexMgr(), m.picture.slot), 1);  // the map's own reference
  EXPECT_EQ(m.picture2.a, 0.0f);
  EXPECT_EQ(m.picture2.slot, -1);
  EXPECT_EQ(m.picture2.flag, 0);
  EXPECT_TRUE(hooks_.Logged("mini pond 2"));
  ASSERT_EQ(hooks_.miniAreaPoints.size(), 1u);
  EXPECT_EQ(hooks_.miniAreaPoints[0][3], 4.0f);
  EXPECT_EQ(m.presetCount, 1);
  EXPECT_STREQ(m.presets[0].name, "night");
  EXPECT_EQ(m.lightBudget, 1);
  // Entry and event boxes: the cylinder's radius 3 is held squared.
  EXPECT_EQ(scene_->entries.count, 1);
  ASSERT_EQ(scene_->boxes.count, 2);
  EXPECT_EQ(BoxFloat(scene_->boxes, 0, 156), 9.0f);
  EXPECT_EQ(BoxFloat(scene_->boxes, 1, 156), 1.0f);
}

// The map's glare, depth of field and clip values reach what the passes and the camera read:
// the scene's glare and depth-of-field blocks (a running transition ends) and its clip defaults.
TEST_F(MapArg, RenderValuesReachTheScenesDrawnRecords) {
  auto game = std::make_unique<GameScene>();
  context_->scene = game.get();
  game->dof.ease = 2;
  game->dof.length = 30.0f;
  game->dof.elapsed = 4.0f;
  arb::Writer w;
  w.Open(0x4004).I32(5).Floats({1, 2, 3, 4, 5, 6, 7}).Close();
  w.Open(0x4006).F32(0.5f).F32(900).Close();
  w.Open(0x4017).Floats({11, 12, 13, 14, 15}).Close();
  w.End();
  Load("mprender", w);
  const float glare[7] = {5, 1, 2, 4, 5, 6, 7};  // the fourth file value (the blur count) is skipped
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(game->glare.current[i], glare[i]) << i;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(game->dof.current[i], 11.0f + static_cast<float>(i)) << i;
  EXPECT_EQ(game->dof.ease, 0);
  EXPECT_EQ(game->dof.length, 0.0f);
  EXPECT_FLOAT_EQ(game->camera.nearZ, 0.5f);
  EXPECT_FLOAT_EQ(game->sceneCamera.defaultNear, 0.5f);
  EXPECT_EQ(game->camera.farZ, 900.0f);
  EXPECT_EQ(game->sceneCamera.defaultFar, 900.0f);
  context_->scene = nullptr;
}

// The map's ground record is the footsteps' kind where no floor-attribute surface lies under a
// character; the next map without one walks on kind 0.
TEST_F(MapArg, GroundRecordIsTheScenesDefaultGroundKind) {
  auto game = std::make_unique<GameScene>();
  context_->scene = game.get();
  arb::Writer w;
  w.Open(0x400F).I32(6).Close();
  w.End();
  Load("mpground", w);
  EXPECT_EQ(game->services.defaultGroundKind, 6);
  arb::Writer bare;
  bare.End();
  Load("mpbare", bare);
  EXPECT_EQ(game->services.defaultGroundKind, 0);
  context_->scene = nullptr;
}

// Values the records clamp, one record per case.
TEST_F(MapArg, ClampedRecordValues) {
  struct Case {
    int32_t budget;
    int32_t expected;
  };
  for (const Case c : {Case{0, 1}, Case{100, 48}, Case{7, 7}, Case{-5, 1}}) {
    arb::Writer w;
    w.Open(0x4029).I32(c.budget).Close().End();
    Load("mpbudget", w);
    EXPECT_EQ(scene_->lightBudget, c.expected) << c.budget;
  }
  struct NearCase {
    float value, expected;
  };
  for (const NearCase c : {NearCase{0.05f, 0.1f}, NearCase{-3, 0.1f}, NearCase{2, 2}}) {
    arb::Writer w;
    w.Open(0x4006).F32(c.value).F32(50).Close().End();
    Load("mpnear", w);
    EXPECT_FLOAT_EQ(scene_->camera.nearClip, c.expected) << c.value;
  }
}

// The fishing kind is the loaded map's own: 1 to 3 kept, anything else 0, and a map without
// the entry has none even after a fishing map.
TEST_F(MapArg, TheFishingKindBelongsToTheLoadedMap) {
  struct Case {
    const char* map;
    int32_t written;  // -1: no entry
    int32_t kind;
  } cases[] = {{"mplake", 2, 2}, {"mptown", -1, 0}, {"mpsea", 3, 3}, {"mpodd", 4, 0}, {"mpriver", 1, 1},
               {"mptown", -1, 0}};
  for (const Case& c : cases) {
    arb::Writer w;
    if (c.written >= 0) w.Open(0x401D).I32(c.written).Close();
    w.End();
    Load(c.map, w);
    EXPECT_EQ(scene_->fishingKind, c.kind) << c.map;
  }
}

// A tag without a handler skips only its six bytes, so 0x4010 before the end tag ends the
// file; an object list goes to the placement whole (its ordinary kinds, then the map-list row's
// attached file) and the walk goes on after it by its length.
TEST_F(MapArg, UnknownTagsAndObjectLists) {
  RecordPlacedObjects();
  AttachedFile("1", {{0x7000000, {arb::Tx("extra")}}});
  scene_->map.mapListRow = 0;
  arb::Writer w;
  ObjectList(w, {{0x7000000, {arb::Tx("chest")}}});
  w.Open(0x401C).I32(4).Close();
  w.Empty(0x4010);
  w.End();
  w.Open(0x401D).I32(2).Close();  // after the end: never read
  ASSERT_EQ(Load("mpobjects", w), 1);
  const std::vector<std::string> placed = {"object chest 10 fresh", "object extra 10 fresh"};
  EXPECT_EQ(hooks_.log, placed);
  EXPECT_EQ(scene_->map.soundKind, 4);
  EXPECT_EQ(scene_->fishingKind, 0);
}

// A fresh map places the map-model kinds of its object list before the set-up, then the
// ordinary ones when the walk reaches the list; lists go through the scripts, groups and
// motion sets only for a fresh map, and a reload keeps models and event boxes.
TEST_F(MapArg, FreshLoadAndReloadOfTheCurrentMap) {
  PutMapFiles("mp2101_g02");
  UseMotionPool({"chr/mot.mtd"});
  RecordPlacedObjects();
  AttachedFile("21", {{0x7000000, {arb::Tx("attached")}}});
  arb::Writer w;
  Header(w, "mp2101_g02");
  w.Open(0x4003).I32(0).I32(0).I32(0).I32(21).Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Close();
  w.Open(0x400B).I32(1).Text("chr/mot.mtd").Close();
  w.Open(0x400D).I32(1).Text("grp").Floats({}).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(8).Close();
  w.Open(0x4021).I32(1).Text("script/keep").Close();
  w.Open(0x4015).Text("ev:start").Close();
  ObjectList(w, {{0xA000000, NodeKey("KEY_main")}, {0x7000000, {arb::Tx("main")}}});
  w.End();
  ASSERT_EQ(Load("mp2101_g02", w), 1) << log_;
  EXPECT_STREQ(scene_->map.baseName, "mp2101_g");
  // The map-model kind was placed with the header, before the walk reached the list.
  CNode* key = FindMapNode(scene_->map.mainModel, "KEY_main");
  ASSERT_NE(key, nullptr);
  const std::vector<std::string> first = hooks_.log;
  const std::vector<std::string> expected = {"group grp 1 8", "keep script/keep", "script ev:start",
                                             "object main 10 fresh", "object attached 10 fresh"};
  EXPECT_EQ(first, expected);
  // The fresh map's motion set went into the game's pool, released with the map (class 1).
  EXPECT_EQ(MotionSets(), std::vector<std::string>{"mot 1"});

  CNode* model = scene_->map.mainModel;
  scene_->boxes.records[140] = 1;  // inside the first box
  Put("map/entry/mp2101_g02.ent", arb::EntryFile({{"a", 1, {}, "", -1}, {"b", 1, {}, "", -1}}));
  hooks_.log.clear();
  ASSERT_EQ(Load("mp2101_g02", w), 1);
  EXPECT_EQ(scene_->map.mainModel, model);
  EXPECT_EQ(scene_->entries.count, 2);
  ASSERT_EQ(scene_->boxes.count, 2);
  EXPECT_EQ(BoxInt(scene_->boxes, 0, 140), 0);
  EXPECT_EQ(BoxFloat(scene_->boxes, 0, 156), 9.0f);
  const std::vector<std::string> again = {"script ev:start", "object main 10", "object attached 10"};
  EXPECT_EQ(hooks_.log, again);
  EXPECT_EQ(FindMapNode(scene_->map.mainModel, "KEY_main"), key);  // the map-model kinds are not placed again
  EXPECT_EQ(MotionSets(), std::vector<std::string>{"mot 1"});  // a reload loads no sets
}

// A main model file that exists but cannot be read is named in the log; the load goes on with
// an empty main model.
TEST_F(MapArg, BrokenMainModelIsLogged) {
  dir_.MakeFolder("map/mpbad/main.it3");
  arb::Writer w;
  Header(w, "mpbad");
  w.End();
  ASSERT_EQ(Load("mpbad", w), 1);
  EXPECT_NE(log_.find("main model load failed map/mpbad/main.it3"), std::string::npos) << log_;
  ASSERT_NE(scene_->map.mainModel, nullptr);
  EXPECT_STREQ(scene_->map.mapName, "mpbad");
}

// A second header in one file releases the map the first one loaded and loads its own (the
// map-argument fuzz target found the first map's models left behind).
TEST_F(MapArg, ASecondHeaderReplacesTheFirstMap) {
  PutMapFiles("mptwice");
  arb::Writer w;
  Header(w, "mptwice");
  Header(w, "mptwice");
  w.End();
  ASSERT_EQ(Load("mptwice", w), 1) << log_;
  ASSERT_NE(scene_->map.mainModel, nullptr);
  EXPECT_NE(scene_->map.mainModel->FindNode("CA_floor", nullptr), nullptr);
}

// Only the bytes up to the end tag are read, found by the records' lengths, however large the
// file; a file whose records lead to no end tag is refused, unread, past the size bound. The
// tails are sparse.
TEST_F(MapArg, LargeFilesAreReadOnlyAsFarAsTheEndTag) {
  constexpr uintmax_t kTail = uintmax_t{64} << 20;
  static_assert(kTail > static_cast<uintmax_t>(kArbMaxBytes));
  const auto grown = [&](const std::string& name, const arb::Writer& w) {
    const std::string path = Put("map/" + name + "/" + name + ".arb", w.Data());
    std::filesystem::resize_file(path, kTail);
    return path;
  };
  arb::Writer ended;
  ended.Open(0x401C).I32(4).Close().Empty(0x4010).End();
  const std::string endedPath = grown("mpended", ended);
  size_t size = 0;
  uint8_t* data = ReadArbFile(endedPath.c_str(), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, ended.Data().size());
  EXPECT_EQ(std::memcmp(data, ended.Data().data(), size), 0);
  MemFree(data);
  EXPECT_EQ(LoadMapArg(scene_.get(), endedPath.c_str()), 1);
  EXPECT_EQ(scene_->map.soundKind, 4);

  scene_->map.soundKind = 0;
  arb::Writer cut;
  cut.Open(0x401C).I32(3).Close().Open(0x4017).F32(1);  // its length is never patched
  const std::string cutPath = grown("mpcut", cut);
  int32_t result = 1;
  const std::string log = CaptureStdout([&] { result = LoadMapArg(scene_.get(), cutPath.c_str()); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(scene_->loader.state, -1);
  EXPECT_EQ(scene_->map.soundKind, 0);
  EXPECT_NE(log.find(cutPath), std::string::npos) << log;
}

// Hostile files stop cleanly, keeping what was applied before the fault.
TEST_F(MapArg, MalformedFilesStopCleanly) {
  struct Case {
    const char* what;
    arb::Writer file;
    const char* logged;
  };
  std::vector<Case> cases;
  {
    arb::Writer w;
    w.Open(0x401C).I32(3).Close().Open(0x4017).F32(1).F32(2);  // truncated
    cases.push_back({"truncated", w, "truncated"});
  }
  {
    arb::Writer w;
    w.Open(0x401C).I32(3).Close().Open(0x4015).TextRaw(0, "").Close().End();
    cases.push_back({"n = 0", w, "text length 0 hen"});
  }
  {
    arb::Writer w;
    w.Open(0x401C).I32(3).Close().Open(0x4015).TextRaw(5000, "ab").Close().End();
    cases.push_back({"n past the end", w, "text length 5000 hen"});
  }
  {
    arb::Writer w;
    w.Open(0x401C).I32(3).Close().Open(0x4009).I32(3).I32(-1).I32(-2147483647 - 1).I32(20000).Close().End();
    cases.push_back({"negative flags", w, "SetFlag flag_no okashii"});
  }
  {
    arb::Writer w;
    w.Open(0x401C).I32(3).Close().Open(0x4028).I32(0x7fffffff);
    arb::PresetBody(w, arb::Preset{});
    w.Close().End();
    cases.push_back({"huge preset count", w, "MAP_ENV 2147483647 oosugi"});
  }
  {
    arb::Writer w;
    w.Open(0x401C).I32(3).Close().Open(0x4026).Open(0x4027).Text("x").I32(1 << 29).F32(0).I32(0).I32(0).Close();
    cases.push_back({"mini area points", w, "points 536870912 hen"});
  }
  {
    arb::Writer w;
    w.Open(0x401C).I32(3).Close().U16(0x4012).U32(1000).End();
    cases.push_back({"object list length", w, "object list past the end"});
  }
  {
    // A submap count the file cannot hold would size the list from the count alone.
    arb::Writer w;
    w.Open(0x401C).I32(3).Close().Open(0x4022).I32(0x7fffffff).Text("sub").Close();
    cases.push_back({"huge submap count", w, "text list count 2147483647 hen"});
  }
  for (Case& c : cases) {
    scene_->map.soundKind = 0;
    c.file.End();
    EXPECT_EQ(Load("mpbroken", c.file), 1) << c.what;
    EXPECT_EQ(scene_->map.soundKind, 3) << c.what;
    EXPECT_NE(log_.find(c.logged), std::string::npos) << c.what << ": " << log_;
  }
  EXPECT_EQ(context_->gameFlags[0], 0);
}

// A second preset record frees the first list; a kind-0 preset applies at once (origins rounded
// half away from zero, an absent picture cleared); a list without one only stores.
TEST_F(MapArg, EnvironmentPresets) {
  arb::Preset night;
  night.name = "night";
  arb::Preset day;
  day.name = "day";
  day.kind = 0;
  day.origin[0] = 2.5f;
  day.origin[1] = -2.5f;
  day.envColor[1] = 0.5f;
  day.picture[0] = 3;
  day.pictureName = "ignored.itp";
  day.glare[3] = 2.5f;
  day.env[1].enabled = 1;
  day.env[1].entries[0][5] = -1;
  day.volume[2] = 9;
  arb::Writer w;
  w.Open(0x4028).I32(1);
  arb::PresetBody(w, night);
  w.Close();
  scene_->map.picture2.slot = 77;
  scene_->map.picture2.flag = 1;
  w.Open(0x4028).I32(2);
  arb::PresetBody(w, night);
  arb::PresetBody(w, day);
  w.Close().End();
  ASSERT_EQ(Load("mppreset", w), 1) << log_;
  const FieldMap& m = scene_->map;
  ASSERT_EQ(m.presetCount, 2);
  EXPECT_STREQ(m.presets[1].name, "day");
  EXPECT_EQ(m.presets[1].pictureSlot, -1);
  EXPECT_EQ(m.presets[1].picture[0], 0.0f);
  EXPECT_EQ(scene_->menuOrigin[0], 3);
  EXPECT_EQ(scene_->menuOrigin[1], -3);
  EXPECT_EQ(scene_->menuOriginF[1], -3.0f);
  EXPECT_EQ(m.envColorTarget.y, 0.5f);
  EXPECT_EQ(m.envColorTarget.w, 1.0f);
  EXPECT_EQ(m.picture2.slot, -1);
  EXPECT_EQ(m.picture2.flag, 0);
  EXPECT_EQ(m.glare[3], 3.0f);
  EXPECT_EQ(m.envState[1], 1);
  EXPECT_FLOAT_EQ(m.envParams[4][1], 0.01f);
  EXPECT_EQ(m.volumeFirst.z, 9.0f);
  EXPECT_EQ(m.volumeFirst.w, 0.0f);

  arb::Writer only;
  only.Open(0x4028).I32(1);
  arb::PresetBody(only, night);
  only.Close().End();
  scene_->menuOrigin[0] = 11;
  ASSERT_EQ(Load("mppreset2", only), 1);
  EXPECT_EQ(scene_->map.presetCount, 1);
  EXPECT_EQ(scene_->menuOrigin[0], 11);

  // Origins beyond an int, or not numbers, are held at the edge or read as 0.
  day.origin[0] = 3e9f;
  day.origin[1] = std::nanf("");
  arb::Writer odd;
  odd.Open(0x4028).I32(1);
  arb::PresetBody(odd, day);
  odd.Close().End();
  ASSERT_EQ(Load("mppreset3", odd), 1);
  EXPECT_EQ(scene_->menuOrigin[0], 2147483647);
  EXPECT_EQ(scene_->menuOrigin[1], 0);
}

// The motion-set list of a further argument file, found by record lengths.
TEST_F(MapArg, MotionSetListOfAnotherFile) {
  arb::Writer w;
  w.Open(0x4017).Floats({1, 2, 3, 4, 5}).Close();
  w.Open(0x400B).I32(2).Text("a.mtd").Text("b.mtd").Close().End();
  Put("map/add/add.arb", w.Data());
  UseMotionPool({"a.mtd", "b.mtd"});
  bool found = false;
  CaptureStdout([&] { found = ReadArgMotionSetList(scene_.get(), dir_.Join("map/add/add.arg").c_str(), true); });
  EXPECT_TRUE(found);
  EXPECT_EQ(MotionSets(), (std::vector<std::string>{"a 1", "b 1"}));
  EXPECT_EQ(scene_->map.dof[0], 0.0f);
  EXPECT_FALSE(ReadArgMotionSetList(scene_.get(), dir_.Join("map/none/none.arg").c_str(), true));
}

}  // namespace
