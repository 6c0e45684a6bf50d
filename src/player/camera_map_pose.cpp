// The gameplay camera's default pose: the balance table's camera row, then the pose the map's
// arrangement gives (distance, base pitch, field of view, the two look heights and the eighth
// follow value; the pitch range stays the balance table's).
#include "field/field_map.h"
#include "game/game_scene.h"
#include "player/camera_internal.h"

using namespace camdetail;

void CameraLoadBalancePose(SceneCamera* cam) {
  CameraGameplayState& p = cam->play;
  p.distance = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 0);
  p.basePitch = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 1);
  p.fov = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 2);
  p.lookHeightMax = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 3);
  p.lookHeightMin = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 4);
  p.pitchMin = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 5);
  p.pitchMax = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 6);
  p.followExtra = Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 7);
}

bool CameraMapPose(const SceneCamera* cam, float out[6]) {
  const GameScene* scene = cam ? cam->scene : nullptr;
  if (!scene || !scene->field || !SceneField(scene)->map.hasCamera) return false;
  for (int32_t i = 0; i < 6; ++i) out[i] = SceneField(scene)->camera.ideal[i];
  return true;
}

void CameraApplyPose(SceneCamera* cam, const float ideal[6]) {
  CameraGameplayState& p = cam->play;
  p.distance = ideal[0];
  p.basePitch = ideal[1];
  p.fov = ideal[2];
  p.lookHeightMax = ideal[3];
  p.lookHeightMin = ideal[4];
  p.followExtra = ideal[5];
}

bool CameraApplyMapPose(SceneCamera* cam) {
  float ideal[6];
  if (!CameraMapPose(cam, ideal)) return false;
  CameraApplyPose(cam, ideal);
  return true;
}
