// The held catch: the fish's model playing a range with a fade at both ends, or a looping
// effect of the "SYSTEM" owner for catches without a model.
#include <algorithm>
#include <cmath>

#include "field/field_map.h"
#include "fishing/fishing_field.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"

namespace {

bool HasScene(const CatchHolder* holder) { return holder->gameContext && holder->gameContext->scene; }

void StopEffect(CatchHolder* holder, int32_t id) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (h.effectStop) h.effectStop(holder->gameContext, id);
}

}  // namespace

void CatchHolderClear(CatchHolder* holder) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (holder->model && h.releaseModel) h.releaseModel(holder->gameContext, holder->model);
  holder->model = nullptr;
  CatchEffectStop(holder);
  MatrixIdentity(&holder->matrix);
  for (float& c : holder->color) c = 1.0f;
  holder->scale = 1.0f;
  holder->frameRate = 1.0f;
  holder->alpha = 1.0f;
  holder->visible = holder->loop = 0;
}

void CatchHolderStep(CatchHolder* holder, float step) {
  if (!HasScene(holder)) return;
  CatchHolder& c = *holder;
  if (c.frameStart < c.frameEnd) {
    c.frame += step * c.frameRate;
    if (c.frame >= c.frameEnd) c.frame = c.loop ? c.frame - c.frameEnd + c.frameStart : c.frameEnd;
  } else if (c.frameStart > c.frameEnd) {
    c.frame -= step * c.frameRate;
    if (c.frame <= c.frameEnd) c.frame = c.loop ? c.frameStart - (c.frameEnd - c.frame) : c.frameEnd;
  } else {
    c.frame = c.frameStart;
  }
  if (c.fadeLength > 0.0f) {
    const float out = c.loop ? 1.0f : std::fabs(c.frame - c.frameEnd) / c.fadeLength;
    const float in = std::fabs(c.frame - c.frameStart) / c.fadeLength;
    c.alpha = std::min({out, in, 1.0f});
  } else {
    c.alpha = 1.0f;
  }
  if (c.matrixSource) {
    Matrix44 scale;
    MatrixIdentity(&scale);
    scale.m[0] = scale.m[5] = scale.m[10] = c.scale;
    MatrixMultiply(&scale, &c.matrix, c.matrixSource);
    for (int32_t i = 12; i < 15; ++i) c.matrix.m[i] = c.matrixSource->m[i];
  }
  if (c.model) {
    GameScene* scene = c.gameContext->scene;
    c.model->ResetColor();
    c.model->Animate(c.frame, 0);
    c.model->CalcMatrix(&c.matrix, scene->field ? &SceneField(scene)->camera.view : nullptr);
  }
}

void CatchEffectSet(CatchHolder* holder, int32_t id) {
  if (id == holder->effectId) return;
  if (holder->effectId > 0) StopEffect(holder, holder->effectId);
  holder->effectId = id;
  if (holder->effectPlaying) CatchEffectStart(holder, true);
}

void CatchEffectStart(CatchHolder* holder, bool force) {
  if (holder->effectId <= 0 || (holder->effectPlaying && !force) || !HasScene(holder)) return;
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (h.effectStart) h.effectStart(holder->gameContext, holder->effectId, holder->matrixSource);
  holder->effectPlaying = 1;
}

void CatchEffectStop(CatchHolder* holder) {
  if (holder->effectId > 0 && holder->effectPlaying) StopEffect(holder, holder->effectId);
  holder->effectPlaying = 0;
}

float FishingCatchDisplayStart(FishingSystem* system, float time, float from, float to, float extra, bool loop,
                               const FishInfo& fish, int32_t size) {
  CatchHolder* rod = &system->rod;
  CatchEffectStop(rod);
  CatchEffectStart(rod, true);
  rod->visible = 1;
  rod->frame = rod->frameStart = from;
  rod->frameEnd = to;
  const float step = time > 0.0f ? (to - from) / 30.0f / time : 1.0f;
  rod->frameRate = step;
  rod->loop = loop ? 1 : 0;
  const int32_t sum = fish.sizeMin + fish.sizeMax;
  rod->scale = sum < 1 ? 1.0f : std::clamp(2.0f * static_cast<float>(size) / static_cast<float>(sum), 0.75f, 1.5f);
  return step * extra * 30.0f;
}
