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

void AddCharaLightToLightWords(RenderContext* kernel, const float own[3], const float base[3]) {
  if (!kernel) return;
  int32_t* w = kernel->settings.lightWords;
  float on, colour[3];
  std::memcpy(&on, &w[3], sizeof on);
  if (on == 0.0f) return;
  std::memcpy(colour, &w[4], sizeof colour);
  // Below a step of the picture's colours the sun is left as the scene has it.
  for (int32_t c = 0; c < 3; ++c)
    if (own[c] - base[c] > 1.0f / 512.0f) colour[c] += own[c] - base[c];
  std::memcpy(&w[4], colour, sizeof colour);
}

void ClearSunLightWords(RenderContext* kernel) {
  if (kernel) std::memset(kernel->settings.lightWords, 0, sizeof(kernel->settings.lightWords));
}
