#include "field/sun_shadow_words.h"

#include <cstring>

#include "field/field_map.h"
#include "game/game_context.h"
#include "platform/settings.h"
#include "render/kernel/render_context.h"
#include "render/texture/user_target.h"

namespace {

// Texels from the point to each of the four taps of each filtering (normal, enhanced, soft,
// PCSS), each tap weighing the four texels round it: the further out, the softer the edge.
constexpr float kTapSpacing[4] = {0.5f, 1.0f, 1.5f, 2.0f};
// How far a receiver may lie behind the stored depth and still count as lit (of the light's
// reach): keeps flat ground from shadowing itself.
constexpr float kDepthBias = 0.002f;

}  // namespace

void SceneShadowToWords(RenderContext* kernel, const FieldScene* scene) {
  if (!kernel || !scene) return;
  float* w = kernel->settings.shadowWords;
  const FrameSceneValues& v = scene->frame;
  const GameContext* context = scene->context;
  const UserRenderTarget* target = context ? context->shadowMapTarget : nullptr;
  const bool on = v.shadowMapDrawn != 0 && v.shadowPass == 0 && v.lightMode == 1 && !(v.drawMode & 0x100) &&
                  target && target->depth && target->depth->slot >= 0 && context->shadowMapWidth > 0 &&
                  context->shadowMapHeight > 0;
  if (!on) {
    w[32] = 0.0f;
    return;
  }
  std::memcpy(w, v.shadowLight[0].m, 64);
  std::memcpy(w + 16, v.shadowLight[1].m, 64);
  int32_t filtering = GetSettings().shadowFiltering;
  if (filtering < 0 || filtering > 3) filtering = 0;
  const float width = static_cast<float>(context->shadowMapWidth), height = static_cast<float>(context->shadowMapHeight);
  const float words[8] = {1.0f, static_cast<float>(filtering), kTapSpacing[filtering], kDepthBias,
                          width, height, 1.0f / width, 1.0f / height};
  std::memcpy(w + 32, words, sizeof words);
  kernel->settings.shadowDepthSlot = target->depth->slot;
}

void ClearSunShadowWords(RenderContext* kernel) {
  if (kernel) kernel->settings.shadowWords[32] = 0.0f;
}
