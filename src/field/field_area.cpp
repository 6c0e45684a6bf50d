#include "field/field_area.h"

#include "field/field_map.h"
#include "field/submaps.h"
#include "field/sun_light_words.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "render/kernel/render_context.h"

namespace {
FieldArea g_field;
}

FieldArea& GetFieldArea() { return g_field; }

void ResetFieldArea() {
  ReleaseFieldPools();
  ReleaseRandomDungeonParts(&g_field.dungeonParts);
  g_field = FieldArea{};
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
}
