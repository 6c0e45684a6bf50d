// The motion commands' zoom pulses reach the scene camera through the motion runtime's hooks.
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/motion_present.h"
#include "player/camera.h"

namespace {

void MotionZoom(GameScene* scene, const MotionZoomRequest* r) {
  if (!scene || !r) return;
  CameraZoomFOV(SceneCameraOf(scene), r->owner, static_cast<float>(r->frames), r->amount, r->value3,
                static_cast<int32_t>(r->zero[0]), r->zero[1], r->tail[0], r->tail[1], r->tail[2]);
}

}  // namespace

void CameraInstallMotionHooks() { GetCharaArea().motion.present.cameraZoomFOV = MotionZoom; }
