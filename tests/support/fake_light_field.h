// A field scene bound to a test scene for the gimmicks that reach the map's lights: its point
// (fog) light slots and map light table are real, nothing else of the field is loaded.
#pragma once
#include <memory>

#include "field/field_map.h"
#include "field/fog_lights.h"
#include "field/map_lights.h"
#include "game/game_scene.h"

class FakeLightField {
 public:
  FakeLightField(GameScene* scene, GameContext* context) : scene_(scene), field_(std::make_unique<FieldScene>()) {
    FieldSceneInit(field_.get(), context);
    scene_->field = field_.get();
  }
  ~FakeLightField() {
    scene_->field = nullptr;
    FieldSceneFree(field_.get());
  }
  FakeLightField(const FakeLightField&) = delete;
  FakeLightField& operator=(const FakeLightField&) = delete;

  // A lit point light of that name; its slot.
  FogLight* AddPointLight(const char* name) {
    FogLightParams p{};
    p.kind = 1;
    p.onAtStart = 1;
    const int32_t i = AddFogLight(&field_->fogLights, Vec4{}, name, p);
    return i >= 0 ? &field_->fogLights.slots[i] : nullptr;
  }
  int32_t AddMapLight(const char* name) {
    return ::AddMapLight(MapLights(), name, Vec4{}, Vec4{1.0f, 1.0f, 1.0f, 1.0f}, 5.0f, 1.0f, 1.0f);
  }
  MapLightManager* MapLights() { return FieldSceneMapLights(field_.get()); }
  MapLight* MapLightById(int32_t id) { return GetMapLightById(MapLights(), id); }

 private:
  GameScene* scene_;
  std::unique_ptr<FieldScene> field_;
};
