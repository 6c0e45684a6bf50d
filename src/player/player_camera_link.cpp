// The party characters' view of the scene camera.
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "player/player_area.h"

namespace {

SceneCamera* PlayerCameraLinkCam() {
  GameContext* game = GetCharaArea().game;
  return game && game->scene ? &game->scene->sceneCamera : nullptr;
}

}  // namespace

float* SceneCameraLink::StickDamping() {
  SceneCamera* cam = PlayerCameraLinkCam();
  return cam ? &cam->fovDampingControl : nullptr;
}

int32_t SceneCameraLink::EventMode() {
  SceneCamera* cam = PlayerCameraLinkCam();
  return cam ? cam->eventMode : 0;
}

void SceneCameraLink::SetFollowed(CCharMgr* character, Vec4* heightPoint) {
  if (SceneCamera* cam = PlayerCameraLinkCam()) {
    cam->followedChr = character;
    cam->followedPoint = heightPoint;
  }
}

CCharMgr* SceneCameraLink::GameplayFollowed() {
  SceneCamera* cam = PlayerCameraLinkCam();
  return cam ? ChrOf(cam->play.followed) : nullptr;
}

void SceneCameraLink::SetGameplayFollowed(CCharMgr* character) {
  if (SceneCamera* cam = PlayerCameraLinkCam()) cam->play.followed = character;
}

void SceneCameraLink::SetSnapBlendCounter(int32_t frames) {
  if (SceneCamera* cam = PlayerCameraLinkCam()) cam->play.snapBlend = static_cast<float>(frames);
}

bool SceneCameraLink::WorldToScreen(const Vec4* world, float* sx, float* sy) {
  *sx = 240.0f, *sy = 136.0f;
  SceneCamera* cam = PlayerCameraLinkCam();
  if (!cam) return false;
  Vec4 clip{};
  Vec3TransformPoint(&clip, world, &cam->viewProjection);
  if (!(clip.w > 1e-6f)) return false;  // behind the eye, or no view yet
  *sx = (clip.x / clip.w * 0.5f + 0.5f) * 480.0f;
  *sy = (0.5f - clip.y / clip.w * 0.5f) * 272.0f;
  return true;
}

bool SceneCameraLink::DepthReference(Vec4* out) {
  SceneCamera* cam = PlayerCameraLinkCam();
  if (!cam) return false;
  *out = cam->depthPoint;
  return true;
}
