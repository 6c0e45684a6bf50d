// The map-side kinds of an object list that reach the field's own pools: map and fog lights,
// node constraints and the map's position list; a kind with no target is logged once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "field/arb_cursor.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/fog_lights.h"
#include "field/map_lights.h"
#include "field/place_objects.h"
#include "game/env_se.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/entrytable.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound_front_end.h"
#include "support/fake_csound.h"
#include "field_fixture.h"
#include "model/constraint.h"
#include "model/node.h"

namespace {

using Fields = std::map<int, arb::Field>;

std::vector<arb::Field> At(const Fields& fields) {
  std::vector<arb::Field> out;
  const int n = fields.empty() ? 0 : fields.rbegin()->first + 1;
  for (int i = 0; i < n; ++i) {
    auto it = fields.find(i);
    out.push_back(it == fields.end() ? arb::Bare(0) : it->second);
  }
  return out;
}

class PlaceMapKinds : public fieldtest::FieldWorld {
 protected:
  void TearDown() override {
    scene_->map.mainModel = nullptr;
    if (model_) {
      model_->Release(0);
      model_->~CNode();
      MemFree(model_);
    }
    FieldWorld::TearDown();
  }
  CNode* Model() {
    model_ = fieldtest::NewNode("map");
    scene_->map.mainModel = model_;
    return model_;
  }
  // Places the entries through the field's placement; the log in log_.
  void Place(const std::vector<std::pair<int32_t, Fields>>& entries, PlaceArgs args) {
    arb::Writer w;
    for (const auto& e : entries) arb::ObjectEntry(w, e.first, At(e.second));
    w.U16(0);
    ArbCursor c = ArbCursorAt(w.Data().data(), w.Data().size(), kArbHeaderBytes);
    log_ = CaptureStdout([&] { PlaceArgObjects(scene_.get(), &c, args); });
  }
  static PlaceArgs Fresh() { return PlaceArgs{true, 1, 0, {0, 0, 0}, 0.0f}; }
  CNode* model_ = nullptr;
};

}  // namespace

// A map light reaches the manager with its animation values; "**camera" follows the eye, a node
// its world position, an unknown node nothing; the transform applies to the position.
TEST_F(PlaceMapKinds, MapLightsReachTheManager) {
  CNode* torch = fieldtest::Child(Model(), "torch");
  const auto light = [](const char* name, const char* follow, int32_t on) {
    return Fields{{0, arb::Tx(name)}, {1, arb::Tx(follow)}, {2, arb::Fl(1)}, {3, arb::Fl(0)}, {4, arb::Fl(5)},
                  {5, arb::In(1)}, {6, arb::In(on)}, {7, arb::Fl(2)}, {8, arb::Fl(50)}, {9, arb::Fl(4)},
                  {10, arb::Fl(8)}, {11, arb::Fl(25)}, {12, arb::Fl(0.5f)}, {13, arb::Fl(0.25f)},
                  {14, arb::Fl(1)}, {15, arb::Fl(0.5f)}};
  };
  Place({{0x3000000, light("cam", "**camera", 1)}, {0x3000000, light("tl", "torch", 0)},
         {0x3000000, light("lost", "nowhere", 0)}},
        PlaceArgs{true, 1, 0, {10, 0, 0}, 1.5707964f});
  MapLightManager* m = FieldSceneMapLights(scene_.get());
  ASSERT_EQ(m->lightCount, 3);
  const MapLight& cam = m->lights[0];
  EXPECT_STREQ(cam.name, "cam");
  EXPECT_NEAR(cam.position.x, 10.0f, 1e-5f);
  EXPECT_NEAR(cam.position.y, -1.0f, 1e-5f);
  EXPECT_EQ(cam.position.z, 5.0f);
  EXPECT_EQ(cam.colour.y, 0.25f);
  EXPECT_EQ(cam.colour.w, 1.0f);
  EXPECT_EQ(cam.radiusBase, 6.0f);
  EXPECT_EQ(cam.radiusAmp, 2.0f);
  EXPECT_EQ(cam.intensityBase, 2.0f);
  EXPECT_NEAR(cam.intensityAmp, 0.5f, 1e-6f);
  EXPECT_NEAR(cam.falloff, 0.25f, 1e-6f);
  EXPECT_EQ(cam.animSpeed, 30.0f);  // max(F15, 1)
  EXPECT_EQ(cam.animMode, 1);
  EXPECT_EQ(cam.level, 1.0f);
  EXPECT_EQ(cam.fadeOn, 1);
  EXPECT_EQ(cam.followPos, &scene_->camera.position);
  EXPECT_EQ(cam.angleSign, 1);
  const MapLight& tl = m->lights[1];
  EXPECT_EQ(tl.level, 0.0f);
  EXPECT_EQ(tl.fadeOn, 0);
  EXPECT_EQ(tl.owner, torch);
  EXPECT_EQ(reinterpret_cast<const float*>(tl.followPos), &torch->m_worldmatrix.m[12]);
  EXPECT_EQ(m->lights[2].followPos, nullptr);
}

// The map's player light leaves its record index for the leader's light step.
TEST_F(PlaceMapKinds, PlayerLightIndexIsKept) {
  auto game = std::make_unique<GameScene>();
  game->player.playerLightIndex = -1;
  context_->scene = game.get();
  const auto light = [](const char* name) {
    return Fields{{0, arb::Tx(name)}, {1, arb::Tx("nowhere")}, {2, arb::Fl(1)}, {3, arb::Fl(0)}, {4, arb::Fl(5)},
                  {5, arb::In(1)}, {6, arb::In(1)}, {7, arb::Fl(2)}, {9, arb::Fl(4)}, {10, arb::Fl(8)}};
  };
  Place({{0x3000000, light("lamp")}, {0x3000000, light("--PL_LIGHT")}, {0x3000000, light("other")}},
        PlaceArgs{true, 1, 0, {0, 0, 0}, 0.0f});
  EXPECT_EQ(game->player.playerLightIndex, 1);
  context_->scene = nullptr;
}

// A fog light takes its kind, group and values; the phase step wraps below a full turn.
TEST_F(PlaceMapKinds, FogLightsTakeASlot) {
  CNode* lamp = fieldtest::Child(Model(), "lamp");
  Fields f{{0, arb::Tx("fog")}, {1, arb::Tx("**camera")}, {2, arb::Fl(1)}, {3, arb::Fl(2)}, {4, arb::Fl(3)},
           {5, arb::In(1)}, {6, arb::In(1)}, {7, arb::Fl(0.5f)}, {8, arb::Fl(0.25f)}, {9, arb::Fl(4)},
           {10, arb::Fl(1)}, {11, arb::Fl(0.1f)}, {12, arb::Fl(0.2f)}, {13, arb::Fl(0.3f)}, {14, arb::Fl(0.4f)},
           {15, arb::Fl(0)}, {16, arb::Fl(0)}, {17, arb::Fl(0.5f)}, {18, arb::In(1)}};
  Fields g = f;
  g[1] = arb::Tx("lamp");
  g[5] = arb::In(7);
  g[18] = arb::In(0);
  Place({{0x600000, f}, {0x600000, g}}, Fresh());
  const FogLight& a = scene_->fogLights.slots[0];
  EXPECT_STREQ(a.name, "fog");
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.group, 2);
  EXPECT_EQ(a.position.y, 2.0f);
  EXPECT_EQ(a.intensityBase, 0.5f);
  EXPECT_EQ(a.radiusBase, 4.0f);
  EXPECT_EQ(a.colour.w, 0.4f);
  EXPECT_EQ(a.level, 1.0f);  // on at start
  // 2 pi / 0.5 is two full turns: reduced to (almost) nothing.
  EXPECT_LT(a.phaseSpeed, 6.283186f);
  EXPECT_EQ(a.followPos, &scene_->camera.position);
  const FogLight& b = scene_->fogLights.slots[1];
  EXPECT_EQ(b.kind, 1);
  EXPECT_EQ(b.group, 0);
  EXPECT_EQ(b.owner, lamp);
}

// A constraint is set on node S0 toward S1 with its type, weight and data code; a missing node
// sets none.
TEST_F(PlaceMapKinds, NodeConstraints) {
  CNode* model = Model();
  CNode* follower = fieldtest::Child(model, "follower");
  fieldtest::Child(model, "leader");
  CNode* lone = fieldtest::Child(model, "lone");
  Place({{0x2000000, Fields{{0, arb::Tx("follower")}, {1, arb::Tx("leader")}, {2, arb::In(1)}, {3, arb::In(3)},
                            {4, arb::Fl(0.75f)}}},
         {0x2000000, Fields{{0, arb::Tx("lone")}, {1, arb::Tx("nobody")}, {2, arb::In(0)}, {3, arb::In(9)}}}},
        PlaceArgs{false, 1, 0, {0, 0, 0}, 0.0f});  // not fresh-only
  ASSERT_NE(follower->m_constrain, nullptr);
  EXPECT_STREQ(follower->m_constrain->m_target, "leader");
  EXPECT_EQ(follower->m_constrain->m_eType, kConstrainColorAdd);
  EXPECT_EQ(follower->m_constrain->m_weight, 0.75f);
  int32_t code = 0;
  std::memcpy(&code, follower->m_constrain->m_data, sizeof code);
  EXPECT_EQ(code, 3);
  EXPECT_NE(follower->m_constrain->m_node, nullptr);
  EXPECT_EQ(lone->m_constrain, nullptr);
}

// The position list takes points 1 above the field's height while I4 is set, up to 128.
TEST_F(PlaceMapKinds, PositionListCapped) {
  const auto point = [](float x, int32_t use) {
    return std::pair<int32_t, Fields>{0x9000000,
                                      Fields{{1, arb::Fl(x)}, {2, arb::Fl(2)}, {3, arb::Fl(3)}, {4, arb::In(use)}}};
  };
  Place({point(1, 1), point(2, 0)}, Fresh());
  ASSERT_EQ(scene_->map.pointCount, 1);
  EXPECT_EQ(scene_->map.pointList[0].x, 1.0f);
  EXPECT_EQ(scene_->map.pointList[0].z, 4.0f);
  std::vector<std::pair<int32_t, Fields>> many;
  for (int i = 0; i < 130; ++i) many.push_back(point(static_cast<float>(i), 1));
  Place(many, Fresh());
  EXPECT_EQ(scene_->map.pointCount, kMapPointList);
  EXPECT_EQ(scene_->map.pointList[127].x, 126.0f);
}

// Kinds with no target anywhere are skipped with one line per kind.
TEST_F(PlaceMapKinds, UnplacedKindsLoggedOnce) {
  GetFieldArea().place.mapObject = nullptr;
  Place({{0x800000, Fields{{0, arb::In(1)}}}, {0x800000, Fields{{0, arb::In(2)}}}, {0xE00000, Fields{}}},
        Fresh());
  EXPECT_NE(log_.find("kind 0x800000 is not placed"), std::string::npos);
  EXPECT_EQ(log_.find("kind 0x800000", log_.find("kind 0x800000") + 1), std::string::npos);
  EXPECT_NE(log_.find("kind 0xE00000 is not placed"), std::string::npos);
  Place({{0x800000, Fields{}}}, Fresh());
  EXPECT_EQ(log_.find("0x800000"), std::string::npos);
}

// An ambient sound source becomes an emitter of the game's manager: number I0, sound id I1,
// kind I2, volume I3, enabled I4, distance factor F5 at the transformed point; on a fresh map only.
TEST_F(PlaceMapKinds, AnAmbientSoundSourceTakesAnEmitterSlot) {
  EnvSEManager* emitters = context_->envSe.get();
  ASSERT_NE(emitters, nullptr);
  const Fields source{{0, arb::In(1300)}, {1, arb::In(0x45000001)}, {2, arb::In(2)}, {3, arb::In(80)},
                      {4, arb::In(1)},    {5, arb::Fl(1.5f)},       {6, arb::Fl(3)}, {7, arb::Fl(4)},
                      {8, arb::Fl(0.5f)}, {10, arb::Tx("no such box")}};
  Place({{0x900000, source}}, PlaceArgs{false, 1, 0, {0, 0, 0}, 0.0f});
  EXPECT_EQ(emitters->slots[0].kind, 0) << "not on a map entered again";
  Place({{0x900000, source}}, PlaceArgs{true, 1, 0, {10, 20, 0}, 0.0f});
  EXPECT_EQ(log_, "");
  const EnvSESlot& e = emitters->slots[0];
  EXPECT_EQ(e.seNumber, 1300);
  EXPECT_EQ(e.soundId, 0x45000001);
  EXPECT_EQ(e.kind, 2);
  EXPECT_EQ(e.volume, 80);
  EXPECT_EQ(e.enabled, 1);
  EXPECT_FLOAT_EQ(e.distanceFactor, 1.5f);
  EXPECT_FLOAT_EQ(e.position[0], 13.0f);  // moved with the map's offset
  EXPECT_FLOAT_EQ(e.position[1], 24.0f);
  EXPECT_FLOAT_EQ(e.position[2], 0.5f);
  EXPECT_EQ(e.node, nullptr);
  EXPECT_EQ(e.zoneIndex, -1);  // a kind-2 emitter has no zone; the unknown box changes nothing
  StopAllEnvSE(emitters);
}

// A trigger emitter names its zone among the map's event boxes: the manager reads that table,
// so walking into the box plays the emitter's sound; the emitters' end lets the table go.
TEST_F(PlaceMapKinds, AZoneEmitterReadsTheMapsEventBoxes) {
  EnvSEManager* emitters = context_->envSe.get();
  EventBoxTable& boxes = scene_->boxes;
  boxes.count = 2;
  boxes.records = static_cast<uint8_t*>(MemCalloc(2, kEventBoxRecordSize));
  for (int32_t i = 0; i < 2; ++i) {
    uint8_t* r = boxes.records + static_cast<size_t>(i) * kEventBoxRecordSize;
    std::strcpy(reinterpret_cast<char*>(r), i == 0 ? "other" : "pool");
    const int32_t on = 1, cylinder = 1;
    const float shape[6] = {3.0f + 50.0f * static_cast<float>(i == 0), 4.0f, 0.0f, 4.0f, 0.0f, 5.0f};  // radius 2
    std::memcpy(r + 132, &on, 4);
    std::memcpy(r + 136, &cylinder, 4);
    std::memcpy(r + 144, shape, 12);
    std::memcpy(r + 156, shape + 3, 12);
  }
  FakeCSound engine;
  auto paths = std::make_unique<PathState>();
  PathStateClear(paths.get());
  auto tables = std::make_unique<SoundFrontEnd>();
  ResetSoundFrontEnd(tables.get(), &engine, paths.get());
  std::strcpy(tables->seTable[1300].name, "chime");
  tables->seTable[1300].volume = 100;
  InitEnvSEManager(emitters, tables.get(), 4, 30, 100, 1.0f);

  const Fields source{{0, arb::In(1300)}, {1, arb::In(0x45000002)}, {2, arb::In(6)}, {3, arb::In(80)},
                      {4, arb::In(1)},    {5, arb::Fl(1.0f)},       {10, arb::Tx("pool")}};
  Place({{0x900000, source}}, Fresh());
  EXPECT_EQ(log_, "");
  const EnvSESlot& e = emitters->slots[0];
  EXPECT_EQ(e.kind, 6);
  EXPECT_EQ(e.zoneIndex, 1);
  EXPECT_EQ(emitters->zones, &boxes);
  const float outside[4] = {30, 4, 1, 1}, inside[4] = {3.5f, 4, 1, 1};
  UpdateEnvSE(emitters, outside);
  EXPECT_TRUE(engine.plays.empty());
  UpdateEnvSE(emitters, inside);
  ASSERT_EQ(engine.plays.size(), 1u);
  EXPECT_EQ(engine.plays[0].ids[0], 0x45000002);
  EXPECT_NE(std::string(engine.plays[0].name).find("se/chime"), std::string::npos);
  StopAllEnvSE(emitters);
  EXPECT_EQ(emitters->zones, nullptr);
  emitters->frontEnd = nullptr;
  EventBoxTableFree(&boxes);
}

namespace place_map_kinds_triggers {
struct Added {
  uint32_t surface, oneShot, needsSwitch;
  int32_t flag, third;
  std::string action;
};
std::vector<Added>& Seen() {
  static std::vector<Added> seen;  // test-only: what the trigger hook was handed
  return seen;
}
}  // namespace place_map_kinds_triggers

// The event-surface trigger kind hands its six fields to the trigger hook.
TEST_F(PlaceMapKinds, EventSurfaceTriggersReachTheirHook) {
  using place_map_kinds_triggers::Seen;
  Seen().clear();
  GetFieldArea().place.addEventSurfaceTrigger = [](uint32_t surface, int32_t flag, int32_t third, uint32_t oneShot,
                                                   uint32_t needsSwitch, const char* action) {
    Seen().push_back({surface, oneShot, needsSwitch, flag, third, action});
    return true;
  };
  Place({{0xE00000, Fields{{0, arb::In(12)}, {1, arb::In(900)}, {2, arb::In(5)}, {3, arb::In(1)}, {4, arb::In(0)},
                           {5, arb::Tx("ev:step")}}}},
        Fresh());
  GetFieldArea().place.addEventSurfaceTrigger = nullptr;
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].surface, 12u);
  EXPECT_EQ(Seen()[0].flag, 900);
  EXPECT_EQ(Seen()[0].third, 5);
  EXPECT_EQ(Seen()[0].oneShot, 1u);
  EXPECT_EQ(Seen()[0].needsSwitch, 0u);
  EXPECT_EQ(Seen()[0].action, "ev:step");
  EXPECT_EQ(log_.find("0xE00000"), std::string::npos);
}
