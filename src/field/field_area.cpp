#include "field/field_area.h"

#include "field/field_map.h"
#include "field/submaps.h"
#include "field/sun_light_words.h"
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
  d.direction = scene->light.draw2;
  d.viewDirection = scene->light.viewDirection;
  d.shadowColor = scene->light.shadowColor;
  d.lightColor = scene->light.mapColor;
  d.minimapPass = scene->frame.minimapPass;
  SceneSunToLightWords(GetRenderContext(), scene);
}
