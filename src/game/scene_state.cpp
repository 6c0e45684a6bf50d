#include "game/scene_state.h"

#include <cmath>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/screen_fade.h"
#include "game/side_modes.h"

namespace {

int32_t SceneStateFlag(const GameScene* scene, int32_t n) { return scene ? scene->flags[n] : 0; }
// The leader is the context's; the held byte is the scene's.
bool LeaderPresent(const GameContext* context) { return context && context->scene && context->objects->leader; }
bool LeaderHeld(const GameContext* context) { return LeaderPresent(context) && context->scene->leaderHeld; }
bool LeaderAbsentOrHeld(const GameContext* context) {
  return !LeaderPresent(context) || context->scene->leaderHeld;
}

bool Moved(const float* now, const float* before) {
  for (int32_t i = 0; i < 3; ++i)
    if (std::fabs(now[i] - before[i]) > 0.01f) return true;
  return false;
}

}  // namespace

bool SceneStateAllows(const GameContext* context, int32_t mask) {
  if (!context) return true;
  if ((mask & kAllowStopFlags) && (context->sceneState & kStopFlagsBlocking)) return false;
  if (mask & kAllowFishing) {
    bool (*fishing)() = GetGameArea().fishingActive;
    if (SideFishing().Runs(context) || (fishing && fishing())) return false;
  }
  const GameScene* scene = context->scene;
  if (!scene) return true;
  if ((mask & kAllowSceneFlags) && (scene->byteFlags & 0x68)) return false;
  if ((mask & kAllowEventLock0) && scene->eventLock[0]) return false;
  if ((mask & kAllowEventLock1) && scene->eventLock[1]) return false;
  return true;
}

bool IsPlayerControlFree(const GameContext* context) {
  if (!context) return true;
  const GameScene* scene = context->scene;
  const int32_t mode = SceneStateFlag(scene, 616);
  if (mode == 2) return false;
  if (mode == 1 && LeaderHeld(context)) return true;
  if (SceneStateFlag(scene, 509) && LeaderAbsentOrHeld(context)) return false;
  if (context->sceneState & kStopFlagFreeControl) return true;
  return !LeaderHeld(context);
}

bool IsLeaderLocked(const GameContext* context) {
  const GameScene* scene = context ? context->scene : nullptr;
  return SceneStateFlag(scene, 509) && LeaderAbsentOrHeld(context);
}

bool IsInsightActive(const GameContext* context) {
  const GameScene* scene = context ? context->scene : nullptr;
  return LeaderPresent(context) && !SceneStateFlag(scene, 620) && scene->leaderInsight != 0 &&
         scene->leaderInsightLevel > 0.0f;
}

bool GameFlag534Set(const GameContext* context) { return SceneStateFlag(context ? context->scene : nullptr, 534) != 0; }

void GetCameraEye(const GameContext* context, float* x, float* y, float* z) {
  const GameScene* scene = context ? context->scene : nullptr;
  if (!scene) return;
  if (x) *x = scene->cameraEye[0];
  if (y) *y = scene->cameraEye[1];
  if (z) *z = scene->cameraEye[2];
}

void UpdateSceneRenderSize(GameContext* context, const SceneFrameInputs& in, bool force) {
  if (!context) return;
  SceneRenderSize& size = GetSceneRenderSize();
  int32_t& width = context->sceneRenderWidth;
  int32_t& height = context->sceneRenderHeight;
  const float e = static_cast<float>(in.frameRatio);
  float& s = size.smoothed;
  s = e <= s ? s * 0.97f + e * 0.03f : s * 0.925f + e * 0.075f;
  const bool moved = Moved(in.eye, size.lastEye) || Moved(in.target, size.lastTarget);
  for (int32_t i = 0; i < 3; ++i) {
    size.lastEye[i] = in.eye[i];
    size.lastTarget[i] = in.target[i];
  }
  auto snap = [&] {
    width = in.renderWidth;
    height = in.renderHeight;
  };
  const bool eventStop = (context->sceneState & kStopFlagEvent);
  int32_t step = 4;
  if (eventStop) {
    step = 32;
    const ScreenFade* fade = BoundScreenFade();
    if (fade && fade->level > 0.0f && fade->kind >= 0 && fade->kind <= 3) {
      const bool past = fade->frames <= 1 ||
                        std::fmin(fade->level / static_cast<float>(fade->frames - 1), 1.0f) > 0.95f;
      if (past) return snap();
    }
  } else if (width != in.renderWidth || height != in.renderHeight) {
    return snap();
  }
  if (force) return snap();
  if (!moved) return;
  if (!eventStop) {
    // Slow frames keep the size as it is.
    if (s > 1.1f) return;
    const uint32_t mask = s >= 1.035f ? 0xFu : 0x3u;
    if (in.frameCounter & mask) return;
  }
  if (width <= in.renderWidth) {
    width += step;
    if (width > in.renderWidth) width = in.renderWidth;
  }
  if (height < in.renderHeight) {
    height += step;
    if (height > in.renderHeight) height = in.renderHeight;
  }
}

bool BalanceRowValues(const char* name, float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) values[i] = 0.0f;
  BalanceRowLookup lookup = BalanceRowHook();
  if (!lookup || !name) return false;
  float row[16] = {};
  const int32_t have = lookup(name, row, 16);
  if (have < 0) return false;
  for (int32_t i = 0; i < count && i < have && i < 16; ++i) values[i] = row[i];
  return true;
}
