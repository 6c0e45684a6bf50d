#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chara/chara_area.h"
#include "field/area_change.h"
#include "field/chara_lights.h"
#include "field/chr_load_commands.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/group_objects.h"
#include "field/node_groups.h"
#include "field/submaps.h"
#include "field_fixture.h"
#include "game/context_services.h"
#include "game/key_animes.h"
#include "game/map_markers.h"
#include "game/pad_vibration.h"
#include "game/save_image.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "game/tips.h"
#include "libmisc/heap.h"
#include "model/model_fixture.h"
#include "model/material.h"
#include "model/model_area.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/tex_mgr_internal.h"
#include "sound/sound.h"
#include "support/capture.h"
#include "support/deferred_releases.h"
#include "support/fake_map_loader.h"
#include "support/map_state_world.h"
#include "support/map_world.h"
#include "support/watchdog.h"

namespace {

class AreaChangeTest : public testing::Test {
 protected:
  void SetUp() override {
    loader_.Install();
    FakeMapLoader::Map town;
    town.number = 12;
    town.entries = {FakeMapLoader::Entry(10, 20, 5, 0.0f, 1.0f), FakeMapLoader::Entry(10, 20, 5, 0.0f, 1.0f, "gate#M")};
    town.objects = {FakeMapLoader::Monster(19000), FakeMapLoader::Monster(19001), FakeMapLoader::Monster(19002),
                    FakeMapLoader::Monster(18999)};
    loader_.maps["town"] = town;
    FakeMapLoader::Map field;
    field.number = 13;
    field.entries = {FakeMapLoader::Entry(0, 0, 0, 0.0f, 0.5f)};
    loader_.maps["field"] = field;
    for (int32_t i = 0; i < 4; ++i) scene()->save.partyOrder.member[i] = -1;
    Join(0, Vec4{1, 1, 0, 0});
    Join(1, Vec4{2, 2, 0, 0});
    // A running sound engine and a pad vibration record, so that the change's stops show.
    sound_.initialised = 1;
    SetSound(&sound_);
    SysLockInit(&vibration_.lock);
    vibration_.activeTag = kVibrationActiveTag;
    BoundVibration() = &vibration_;
  }
  void TearDown() override {
    BoundVibration() = nullptr;
    SysLockDelete(&vibration_.lock);
    SetSound(nullptr);
    FieldSceneDetach(scene());
    loader_.Uninstall();
  }

  void Join(int32_t slot, Vec4 at) { loader_.Join(scene(), slot, at); }
  Vec4& member(int32_t slot) { return loader_.Pos(slot); }
  // Every sound effect was told to fade out over 1000 ms since the change began.
  bool SoundsStopped() {
    for (int32_t i = 0; i < SoundCallCount(); ++i) {
      SoundCall call{};
      if (SoundCallAt(i, &call) && call.kind == kSoundCallStopAllSE && call.args[0] == 1000) return true;
    }
    return false;
  }
  bool VibrationStopped() const { return vibration_.sources[0].active == 0; }
  GameScene* scene() { return world_.scene(); }
  int32_t& flag(int32_t n) { return world_.flag(n); }
  std::string Change(const char* name, int32_t fromSave = 0, uint8_t force = 0, int32_t entry = -1) {
    if (entry >= 0) SceneAreaState(scene())->pendingEntry = entry;
    const std::string path = std::string("/data/map/") + name + "/" + name + ".arg";
    loader_.steps.clear();
    ResetSoundCalls();
    vibration_.sources[0].active = 1;
    return CaptureStdout([&] { AreaChange(scene(), path.c_str(), fromSave, force); });
  }

  Watchdog watchdog_{60, "area change"};
  MapStateWorld world_;
  FakeMapLoader loader_;
  CSound sound_;
  VibrationRecord vibration_{};
};

// A snapshot an event kept on the old map must not be written onto the new map's characters.
TEST_F(AreaChangeTest, TheEventStateSnapshotGoesWithTheMap) {
  Change("town");
  GetFieldArea().eventState.records.push_back(EventStateRecord{});
  Change("town");
  EXPECT_TRUE(GetFieldArea().eventState.records.empty());
}

TEST_F(AreaChangeTest, FlagsOfFullSameMapAndLoadedGameChanges) {
  struct Case {
    const char* what;
    int32_t fromSave;
    uint8_t force;
    bool full;
    bool scratchKept;   // flags 0-489
  };
  const Case cases[] = {
      {"same map", 0, 0, false, true},
      {"forced reload", 0, 1, true, false},
      {"from a save", 1, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Change("town");
    const int32_t loads = loader_.loads;
    flag(5) = 1;
    flag(489) = 1;
    flag(490) = 1;
    flag(497) = 1;
    flag(507) = 1;
    flag(641) = 1;
    flag(546) = 1;
    flag(663) = 1;
    flag(580) = 1;
    flag(600) = 0;
    flag(611) = 0;
    flag(648) = 0;
    flag(19000) = 54000;
    Change("town", c.fromSave, c.force);
    EXPECT_EQ(loader_.loads, loads + (c.full ? 1 : 0));
    EXPECT_EQ(flag(5), c.scratchKept ? 1 : 0);
    EXPECT_EQ(flag(489), c.scratchKept ? 1 : 0);
    EXPECT_EQ(flag(490), c.full ? 0 : 1);
    EXPECT_EQ(flag(497), c.full ? 0 : 1);
    EXPECT_EQ(flag(507), c.full ? 0 : 1);
    EXPECT_EQ(flag(641), c.full ? 0 : 1);
    EXPECT_EQ(flag(580), c.full ? 0 : 1);
    EXPECT_EQ(flag(648), c.full ? -1 : 0);
    EXPECT_EQ(flag(543), 1);
    EXPECT_EQ(flag(546), 0);
    EXPECT_EQ(flag(663), 0);
    EXPECT_EQ(flag(600), 60);
    EXPECT_EQ(flag(611), 75);
    EXPECT_EQ(flag(19000), 54000);
    EXPECT_EQ(flag(563), c.fromSave ? 1 : 0);
    // 546 and 663 kept sounds and vibration; a loaded game always stops the pads.
    EXPECT_FALSE(SoundsStopped());
    EXPECT_EQ(VibrationStopped(), c.fromSave != 0);
    EXPECT_EQ(loader_.Stepped(AreaStep::kObjectSetDrop), !c.full);
    EXPECT_EQ(loader_.Stepped(AreaStep::kObjectSetReleaseAll), c.full);
    EXPECT_EQ(loader_.Stepped(AreaStep::kRequestAutosave), c.fromSave == 0);
    EXPECT_TRUE(loader_.Stepped(AreaStep::kObjectSetStart));
    flag(546) = flag(663) = 0;
  }
}

TEST_F(AreaChangeTest, SameMapKeepsPlacedObjectsAndTheRouteGraph) {
  flag(719) = 1;
  Change("town");
  const size_t placed = loader_.placed.size();
  loader_.placed[0].view.position.x = 77.0f;
  flag(719) = 1;
  Change("town");
  EXPECT_EQ(loader_.placed.size(), placed);
  EXPECT_EQ(loader_.placed[0].view.position.x, 77.0f);
  EXPECT_EQ(flag(719), 1);
  EXPECT_FALSE(loader_.Stepped(AreaStep::kBuildRouteGraph));
  EXPECT_FALSE(loader_.Stepped(AreaStep::kReleaseOldMap));
  EXPECT_TRUE(SoundsStopped());
}

TEST_F(AreaChangeTest, ALoadedGameKeepsThePartyWhereTheSavePutIt) {
  member(0) = Vec4{50, 60, 7, 0};
  member(1) = Vec4{51, 61, 7, 0};
  Change("town", 1);
  EXPECT_FLOAT_EQ(member(0).x, 50.0f);
  EXPECT_FLOAT_EQ(member(0).y, 60.0f);
  EXPECT_FALSE(loader_.Stepped(AreaStep::kRequestAutosave));
  EXPECT_EQ(flag(563), 1);
}

// An arrival asks for a checkpoint (flag 547) and the system save unless a save or the flags
// hold them back; a loaded game starts the quick autosave's clock again.
TEST_F(AreaChangeTest, AnArrivalIsACheckpointUnlessALoadOrAFlagHoldsItBack) {
  struct Case {
    int32_t fromSave, f593, f592;
    bool checkpoint, systemSave;
  };
  ContextSaveState& saves = *scene()->context->saveState;
  for (const Case& c : {Case{0, 0, 0, true, true}, Case{0, 1, 0, false, true}, Case{0, 0, 1, true, false},
                        Case{1, 0, 0, false, true}}) {
    flag(547) = 0;
    flag(593) = c.f593;
    flag(592) = c.f592;
    saves.systemSaveRequest = 0;
    saves.quickAutosaveRequest = 1;
    saves.quickAutosaveCounter = 500.0f;
    Change("town", c.fromSave, 1);
    EXPECT_EQ(flag(547), c.checkpoint ? 1 : 0) << c.fromSave << c.f593;
    EXPECT_EQ(saves.systemSaveRequest, c.systemSave ? 1 : 0) << c.f592;
    EXPECT_EQ(saves.quickAutosaveRequest, c.fromSave ? 0 : 1);
    EXPECT_EQ(saves.quickAutosaveCounter, c.fromSave ? 0.0f : 500.0f);
  }
  flag(593) = flag(592) = 0;
}

// A full change frees what the old map record held before the new arrangement fills it; a
// same-map change keeps it.
TEST_F(AreaChangeTest, AFullChangeReleasesTheOldMapRecord) {
  Change("town");
  FieldMap& map = SceneField(scene())->map;
  map.shadeNodes = static_cast<CNode**>(MemCalloc(4, sizeof(CNode*)));
  Change("town");
  EXPECT_NE(map.shadeNodes, nullptr);
  Change("field");
  EXPECT_EQ(map.shadeNodes, nullptr);
  EXPECT_EQ(map.mapId, 13);
  EXPECT_NE(map.mainModel, nullptr);
}

TEST_F(AreaChangeTest, ArrivalSpacingAndBackwardEntries) {
  // Two members, d = 1: r = 2 x 0.45 + 1 - 0.5 = 1.4 toward -y for angle 0.
  Change("town", 0, 0, 0);
  EXPECT_EQ(flag(542), 0);
  EXPECT_NEAR(member(0).x, 10.0f, 1e-4f);
  EXPECT_NEAR(member(0).y, 20.0f - 1.4f, 1e-4f);
  EXPECT_NEAR(member(0).z, 6.0f, 1e-4f);
  EXPECT_NEAR(member(1).y, 20.0f - 1.4f + 0.5f, 1e-4f);
  // "#M": the members stand 2 units further out.
  Change("town", 0, 1, 1);
  EXPECT_NEAR(member(0).y, 20.0f - 1.4f - 2.0f, 1e-4f);
  EXPECT_NEAR(member(1).y, 20.0f - 1.4f - 1.5f, 1e-4f);
  // Flag 616 = 2 adds 0.8 to d; a parked member is not moved.
  flag(616) = 2;
  member(1) = Vec4{-30000, 0, 0, 0};  // parked
  Change("town", 0, 1, 0);
  EXPECT_NEAR(member(0).y, 20.0f - 2.2f, 1e-4f);
  EXPECT_FLOAT_EQ(member(1).x, -30000.0f);
}

TEST_F(AreaChangeTest, EntryOneHundredWithTheNamedWarpUsesTheStartPoint) {
  flag(506) = 102;
  Change("town", 0, 0, 100);
  EXPECT_EQ(loader_.startPlacements, 1);
  flag(506) = 0;
  Change("town", 0, 1, 100);
  EXPECT_EQ(loader_.startPlacements, 1);
  EXPECT_EQ(flag(542), 100);
}

TEST_F(AreaChangeTest, RespawnFlagsRestoreDefeatedMonsters) {
  flag(19000) = 54000;
  flag(19001) = 0;
  flag(19002) = 100;
  flag(18999) = 100;  // outside the respawn range
  Change("town");
  ASSERT_EQ(loader_.placed.size(), 4u);
  EXPECT_FALSE(loader_.placed[0].defeated);
  EXPECT_FALSE(loader_.placed[1].defeated);
  EXPECT_TRUE(loader_.placed[2].defeated);
  EXPECT_FLOAT_EQ(loader_.placed[2].timer, 100.0f);
  EXPECT_FALSE(loader_.placed[3].defeated);
}

TEST_F(AreaChangeTest, DoorsWithinThreeUnitsOfTheLeaderOpen) {
  // The ground under the arrival point (10, 18.6, 6) puts the leader at (10, 18.6, 5.5).
  mapworld::World ground;
  ground.AddMapMesh("CA_floor", mapworld::Floor(10, 18, 5, 5.5f));
  loader_.maps["town"].objects = {FakeMapLoader::Door(10, 21.5f, 6), FakeMapLoader::Door(10, 15.5f, 6),
                                  FakeMapLoader::Door(10, 18.6f, 8.0f), FakeMapLoader::Door(10, 18.6f, 6, 2)};
  Change("town", 0, 0, 0);
  EXPECT_NEAR(member(0).y, 18.6f, 1e-4f);
  EXPECT_NEAR(member(0).z, 5.5f, 1e-4f);
  ASSERT_EQ(loader_.placed.size(), 4u);
  EXPECT_TRUE(loader_.placed[0].opened);
  EXPECT_FALSE(loader_.placed[1].opened);
  EXPECT_FALSE(loader_.placed[2].opened);  // a floor up
  EXPECT_FALSE(loader_.placed[3].opened);  // already moving
  EXPECT_TRUE(loader_.placed[3].prepared);
}

TEST_F(AreaChangeTest, TheFirstChangeUnlocksTipsWhoseConditionsHold) {
  TipRecord records[4] = {};
  records[0].noteFlag = 700;                          // no conditions
  records[1].noteFlag = 701;
  records[1].needFlag = 702;                          // not set
  records[2].noteFlag = 703;
  records[2].blockFlag1 = 704;                        // set: excluded
  records[3].noteFlag = 705;
  records[3].needFlag = 25000;                        // past the flags: skipped
  flag(704) = 1;
  TipsTable& tips = *world_.context()->tips;
  tips.records = records;
  tips.count = 4;
  Change("town");
  tips.records = nullptr;
  tips.count = 0;
  EXPECT_EQ(flag(700), 1);
  EXPECT_EQ(flag(701), 0);
  EXPECT_EQ(flag(703), 0);
  EXPECT_EQ(flag(705), 0);
}

TEST_F(AreaChangeTest, MissingArrangementAndLoadersThatNeverFinish) {
  loader_.neverLoaded = true;
  loader_.busyPolls = 100000;
  GetAreaChangeHooks().waitLimit = 20;
  const std::string log = Change("nowhere", 0, 0, 0);
  EXPECT_NE(log.find("LoadArg : file not found\n"), std::string::npos);
  EXPECT_NE(log.find("still"), std::string::npos);
  // No entry table: nobody moves.
  EXPECT_FLOAT_EQ(member(0).x, 1.0f);
  EXPECT_EQ(flag(542), 0);
}

TEST_F(AreaChangeTest, LeavingTheVanishingMapDropsItsMarkers) {
  loader_.maps["cave"].number = 856;
  Change("cave");
  AddMapMarker(scene(), 4, 856, -1, 1, 1, 0, 0, 0, 1, 1, -1, 0, 0);
  AddMapMarker(scene(), 4, 12, -1, 1, 1, 0, 0, 0, 1, 1, -1, 0, 0);
  flag(535) = 3;
  Change("town");
  EXPECT_EQ(scene()->save.markers[0].kind, 0);
  EXPECT_EQ(scene()->save.markers[1].kind, 4);
  EXPECT_EQ(flag(535), 0);
}

}  // namespace

// A footstep held back on the old map does not hold back the new map's first footstep.
TEST_F(AreaChangeTest, ClearsTheFootstepRecord) {
  MotionFootstepRecord& foot = GetCharaArea().motion.presentState.foot;
  foot.cooldown = 20;
  foot.variant = 2;
  foot.lastTypeId = 7;
  Change("town");
  EXPECT_EQ(foot.cooldown, 0);
  EXPECT_EQ(foot.lastTypeId, -1);
}

namespace {

// A change of map, whether played or from a loaded save, drops the event key animations.
TEST_F(AreaChangeTest, DropsTheScriptKeyAnimations) {
  const bool made = GamePool(kPoolScrKeyAni).items == nullptr;
  if (made) CreateGamePool(kPoolScrKeyAni);
  for (const int32_t fromSave : {0, 1}) {
    CreateKeyAnime(1);
    CreateKeyAnime(2);
    ASSERT_EQ(KeyAnimeCount(), 2);
    Change("town", fromSave);
    EXPECT_EQ(KeyAnimeCount(), 0) << fromSave;
    EXPECT_EQ(FindKeyAnime(1), nullptr);
  }
  if (made) TCMemMgr::Release(&GamePool(kPoolScrKeyAni));
}

}  // namespace

namespace {

// The release kind of the group objects as their install sets it, with a release pass that hands
// the kind to the game's handler; the install's other hooks and the kind are put back after.
struct GroupReleases {
  DeferredReleases releases;
  void (*savedKind)(GameScene*, void*) = GetSceneRequestHooks().kinds[kGroupObjRelease];
  decltype(FieldHooks::placeGroupObject) place = GetFieldArea().hooks.placeGroupObject;
  decltype(GetCharaArea().moveHooks.hitGroupObjs) hit = GetCharaArea().moveHooks.hitGroupObjs;
  decltype(GetChrLoadArea().hooks.destroyGroupObjsNear) near = GetChrLoadArea().hooks.destroyGroupObjsNear;
  void (*tick)(GameScene*, float) = GetSceneTickHooks().steps[kTickGroupObjJobs];

  GroupReleases() {
    releases.record->handler = SceneRequestHandler;
    GetSceneRequestHooks().kinds[kGroupObjRelease] = nullptr;
    InstallGroupObjects();
    GetFieldArea().hooks.placeGroupObject = place;
    GetCharaArea().moveHooks.hitGroupObjs = hit;
    GetChrLoadArea().hooks.destroyGroupObjsNear = near;
    GetSceneTickHooks().steps[kTickGroupObjJobs] = tick;
  }
  ~GroupReleases() { GetSceneRequestHooks().kinds[kGroupObjRelease] = savedKind; }
  int32_t Queued(const CGroupObj* group) const {
    int32_t n = 0;
    for (int32_t g = 0; g < kAtodeGroups; ++g)
      for (int32_t i = 0; i < kAtodeEntries; ++i)
        n += releases.record->types[g][i] == static_cast<uint32_t>(kGroupObjRelease) &&
             releases.record->objects[g][i] == group;
    return n;
  }
  void Pass() { CalcAtode(releases.record.get(), 0, 1); }
};

// The old map's character lights, node groups and group objects are gone after a change to a
// second map; the group objects wait for a release pass, and the scene teardown that follows
// frees only what the second map made.
TEST_F(AreaChangeTest, ASecondMapLeavesNoneOfTheFirstMapsFieldObjects) {
  GroupReleases releases;
  ASSERT_NE(GetSceneRequestHooks().kinds[kGroupObjRelease], nullptr);

  Matrix44 owner = IdentityMatrix;
  const auto populate = [&owner](const char* name, int16_t tag) {
    return [&owner, name, tag](GameScene* s) {
      AddCharaLight(name, &owner, Vec4{}, Vec4{1, 1, 1, 1}, 1.0f, 1.0f, 5.0f);
      CGroupObj* g = CreateGroupObj(s->context);
      ASSERT_NE(g, nullptr);
      g->kind = tag;
      g->GrowCells();
    };
  };
  loader_.maps["town"].onLoad = populate("town", 12);
  loader_.maps["field"].onLoad = populate("field", 13);
  Change("town");
  CNode* model = fieldtest::NewNode("town");
  fieldtest::Child(model, "near");
  fieldtest::Child(model, "far");
  ASSERT_TRUE(CreateLoDNode(model, "near", "", "far", Vec4{}, 10.0f, 20.0f));
  ASSERT_EQ(CharaLightCount(), 1);
  ASSERT_EQ(GroupObjectCount(), 1);
  CGroupObj* old = GroupObjectAtIndex(0);

  Change("field");
  ASSERT_EQ(CharaLightCount(), 1);
  EXPECT_STREQ(CharaLightAtIndex(0)->name, "field");
  EXPECT_EQ(LoDNodeCount(), 0);
  ASSERT_EQ(GroupObjectCount(), 1);
  EXPECT_EQ(GroupObjectAtIndex(0)->kind, 13);
  // The first map's group is queued once, for the pass that finds its frames done.
  EXPECT_EQ(releases.Queued(old), 1);
  releases.Pass();  // destroys it (ASan reports a second free or a leak)
  // Coming back into the same map keeps what it made.
  Change("field");
  EXPECT_EQ(CharaLightCount(), 1);
  EXPECT_EQ(GroupObjectCount(), 1);

  ReleaseFieldPools();
  EXPECT_EQ(GroupObjectCount(), 0);
  EXPECT_EQ(CharaLightCount(), 0);
  model->Release(0);
  model->~CNode();
  MemFree(model);
}

// A queued group gives its texture references back at once: the pass that destroys it after the
// next map loaded a texture of the same name must leave that texture alone.
TEST_F(AreaChangeTest, AQueuedGroupLeavesTheNextMapsTexturesAlone) {
  GroupReleases releases;
  auto textures = std::make_unique<CTexMgr_Y>();
  ASSERT_EQ(CTexMgr::Init(textures.get(), nullptr), 1);
  GetModelArea().textureNameSource = [](const CNode* node, char (*names)[32], int32_t capacity) {
    if (std::strcmp(node->m_name, "blade") != 0) return 0;
    if (names && capacity > 0) std::snprintf(names[0], 32, "grass");
    return 1;
  };
  static CTexMgr* current = nullptr;  // test-only: the manager the load below reserves in
  current = textures.get();
  const auto grass = [](GameScene*) {
    int32_t slot = -1;
    SysLockEnter(&current->lock);
    ReserveTexSlot(current, "grass", &slot);
    SysLockLeave(&current->lock);
    current->states[slot].store(kTexSlotReady);
  };
  loader_.maps["field"].onLoad = grass;
  loader_.maps["town"].onLoad = [grass](GameScene* s) {
    grass(s);
    CGroupObj* g = CreateGroupObj(s->context);
    ASSERT_NE(g, nullptr);
    auto* model = new (MemAlloc(sizeof(CNode))) CNode();
    model->Init();
    model->Rename("grass_group");
    model->AddChild("blade");
    g->models[0] = model;
  };
  Change("town");
  ASSERT_EQ(GroupObjectCount(), 1);
  const int32_t first = FindTexByName(textures.get(), "grass", 0);
  ASSERT_GE(first, 0);
  CGroupObj* old = GroupObjectAtIndex(0);
  Change("field");
  EXPECT_EQ(GroupObjectCount(), 0);
  ASSERT_EQ(releases.Queued(old), 1);
  const int32_t again = FindTexByName(textures.get(), "grass", 0);
  ASSERT_GE(again, 0);
  releases.Pass();
  EXPECT_EQ(FindTexByName(textures.get(), "grass", 0), again);
  EXPECT_EQ(TexSlotRefCount(textures.get(), again), 1);

  GetModelArea().textureNameSource = nullptr;
  current = nullptr;
  CTexMgr::Shutdown(textures.get());
}

}  // namespace

namespace {

// The party's model textures outlast a full change; the old map's other textures go with it.
TEST_F(AreaChangeTest, ThePartyModelsKeepTheirTexturesAndTheRestGo) {
  auto textures = std::make_unique<CTexMgr_Y>();
  ASSERT_EQ(CTexMgr::Init(textures.get(), nullptr), 1);
  const auto named = [&](const char* name) {
    int32_t slot = -1;
    SysLockEnter(&textures->lock);
    ReserveTexSlot(textures.get(), name, &slot);
    SysLockLeave(&textures->lock);
    textures->states[slot].store(kTexSlotReady);
    return slot;
  };
  const int32_t hero = named("hero"), ground = named("ground"), boot = named("font");
  textures->keep[boot] = 1;
  // The leader's model: one mesh whose draw pack uses the hero texture.
  modeltest::Model model;
  CNode* mesh = model.root.AddChild("mesh");
  mesh->m_materialcount = 1;
  mesh->m_material = static_cast<ModelMaterial*>(MemAlloc(sizeof(ModelMaterial)));
  mesh->m_material[0].Init();
  mesh->m_material[0].GrowTextures(1);
  std::snprintf(mesh->m_material[0].textures[0], 32, "hero");
  VPackTexEntry entry{{0}, hero};
  VPackDrawPack pack;
  pack.material = 0;
  pack.texcount = 1;
  pack.textures = &entry;
  VPackSet set;
  set.m_drawpackcount = 1;
  set.m_drawpacks = &pack;
  CVPackV100 vpack;
  vpack.Init();
  mesh->m_vpackset = &set;
  mesh->m_vpack = &vpack;
  loader_.party[0]->m_model = &model.root;
  scene()->context->textures = textures.get();

  Change("town");
  EXPECT_STREQ(textures->names[hero], "hero");
  EXPECT_STREQ(textures->names[boot], "font");
  EXPECT_EQ(textures->names[ground][0], 0);

  scene()->context->textures = nullptr;
  loader_.party[0]->m_model = nullptr;
  mesh->m_vpackset = nullptr;
  mesh->m_vpack = nullptr;
  CTexMgr::Shutdown(textures.get());
}

}  // namespace
