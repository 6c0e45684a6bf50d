#include "field/field_area.h"

#include "field/field_map.h"
#include "field/submaps.h"
#include "field/sun_light_words.h"
#include "field/sun_shadow_words.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "render/kernel/render_context.h"

namespace {
FieldArea g_field;
}

FieldArea& GetFieldArea() { return g_field; }

void ResetFieldArea() {
  SceneToModelDrawClear();
  ReleaseFieldPools();
  ReleaseRandomDungeonParts(&g_field.dungeonParts);
  g_field = FieldArea{};
}

namespace {

// A fog block's current values hold fog values 1, 2, 5, 3, 4: the range is values 1 and 2, its
// third value value 5 (what the map's model roots take of the block as well).
void FogRange(const FogBlock& f, float* nearZ, float* farZ, float* third) {
  *nearZ = f.currentValues[0];
  *farZ = f.currentValues[1];
  *third = f.currentValues[2];
}

void FogSet(SceneParameterSet* set, const FogBlock& first, const FogBlock& second, const SceneLight& light) {
  FogRange(first, &set->near1, &set->far1, &set->third1);
  FogRange(second, &set->near2, &set->far2, &set->third2);
  const FogBlock* groups[2] = {&first, &second};
  for (int32_t g = 0; g < 2; ++g) {
    for (int32_t c = 0; c < 3; ++c) set->colours[4 * g + c] = groups[g]->color[c];
    set->colours[4 * g + 3] = 1.0f;
  }
  const Vec4* vectors[2] = {&light.direction, &light.viewDirection};
  for (int32_t v = 0; v < 2; ++v) {
    set->lightVectors[v][0] = vectors[v]->x;
    set->lightVectors[v][1] = vectors[v]->y;
    set->lightVectors[v][2] = vectors[v]->z;
  }
}

}  // namespace

void SceneToModelDraw(FieldScene* scene) {
  if (!scene) return;
  ModelScene& m = g_field.modelScene;
  // Block 0 is the field fog, 1 the back fog, 2 the water fog.
  FogSet(&m.normal, scene->fog[0], scene->fog[1], scene->light);
  m.alternate = m.normal;
  FogSet(&m.underWater, scene->fog[2], scene->fog[2], scene->light);
  m.flags = scene->camera.inWater ? static_cast<uint16_t>(m.flags | 0x100u) : static_cast<uint16_t>(m.flags & ~0x100u);
  if (scene->camera.nearClip > 0.0f && scene->camera.farClip > scene->camera.nearClip) {
    m.cameraValues[0] = scene->camera.nearClip;
    m.cameraValues[1] = scene->camera.farClip;
  }
  ModelDrawEnvironment& env = GetModelDrawEnvironment();
  env.scene = &m;
  env.settings = &g_field.drawSettings;
  env.hasLeader = scene->leader.present;
}

void SceneToModelDrawClear() {
  ModelDrawEnvironment& env = GetModelDrawEnvironment();
  env.scene = nullptr;
  env.settings = nullptr;
  env.hasLeader = 0;
}

void SceneLightToDraw(FieldScene* scene) {
  DrawLight& d = g_field.drawLight;
  const FrameSceneValues& v = scene->frame;
  const GameScene* game = scene->context ? scene->context->scene : nullptr;
  d.direction = scene->light.draw2;
  d.viewDirection = scene->light.viewDirection;
  d.shadowColor = scene->light.shadowColor;
  d.lightColor = scene->light.mapColor;
  if (scene->leaderLightOff == 0)
    GetLeaderLight(scene, &d.leaderLight);
  else
    d.leaderLight = LeaderLight{};
  d.drawMode = v.drawMode;
  d.lightMode = v.lightMode;
  d.leaderLightOff = scene->leaderLightOff;
  d.minimapPass = v.minimapPass;
  d.shadowPass = v.shadowPass;
  d.shadowReceive = v.shadowReceive;
  d.brightness = scene->context ? static_cast<float>(scene->context->brightness) : 0.0f;
  d.shadowView = v.shadowView;
  d.shadowProjection = v.shadowProjection;
  for (int32_t i = 0; i < 4; ++i) d.fog[i] = scene->drawFog[i];
  d.inWater = scene->camera.inWater != 0 ? 1 : 0;
  d.drawingChr = game && game->lightSelection != 0 ? 1 : 0;
  SceneSunToLightWords(GetRenderContext(), scene);
  SceneShadowToWords(GetRenderContext(), scene);
}
