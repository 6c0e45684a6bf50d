#include "field/sun_light_words.h"

#include <cstring>

#include "field/field_map.h"
#include "render/kernel/render_context.h"

void SceneSunToLightWords(RenderContext* kernel, const FieldScene* scene) {
  if (!kernel || !scene) return;
  const SceneLight& l = scene->light;
  const bool background = (scene->frame.drawMode & 0x100) != 0;
  const bool black = l.mapColor.x == 0.0f && l.mapColor.y == 0.0f && l.mapColor.z == 0.0f &&
                     l.shadowColor.x == 0.0f && l.shadowColor.y == 0.0f && l.shadowColor.z == 0.0f;
  const float on = background || black ? 0.0f : 1.0f;
  const float words[12] = {l.draw2.x,      l.draw2.y,      l.draw2.z,      on,
                           l.mapColor.x,   l.mapColor.y,   l.mapColor.z,   0.0f,
                           l.shadowColor.x, l.shadowColor.y, l.shadowColor.z, 0.0f};
  static_assert(sizeof(words) == sizeof(kernel->settings.lightWords), "twelve light words");
  std::memcpy(kernel->settings.lightWords, words, sizeof(words));
}

void AddCharaLightToLightWords(RenderContext* kernel, const float added[3]) {
  if (!kernel) return;
  int32_t* w = kernel->settings.lightWords;
  float on, ambient[3];
  std::memcpy(&on, &w[3], sizeof on);
  if (on == 0.0f) return;
  // The programs know one direction, the sun's: a character light lights every face.
  std::memcpy(ambient, &w[8], sizeof ambient);
  for (int32_t c = 0; c < 3; ++c) ambient[c] += added[c];
  std::memcpy(&w[8], ambient, sizeof ambient);
}

void ClearSunLightWords(RenderContext* kernel) {
  if (kernel) std::memset(kernel->settings.lightWords, 0, sizeof(kernel->settings.lightWords));
}
