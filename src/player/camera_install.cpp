#include <cmath>

#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/char_icon.h"
#include "game/dof_glare.h"
#include "game/game_scene.h"
#include "game/game_context.h"
#include "game/save_image.h"
#include "game/scene_hooks.h"
#include "game/scene_tick_hooks.h"
#include "player/camera_internal.h"

using namespace camdetail;

namespace {

constexpr int32_t kFlagWarpMode = 506;

GameScene* SceneOfField(FieldScene* field) { return field && field->context ? field->context->scene : nullptr; }

SceneCamera* Cam(GameScene* scene) { return SceneCameraOf(scene); }

float YawOfScene(GameScene* scene) { return scene ? CameraYaw(Cam(scene)) : 0.0f; }

void TickSway(GameScene* scene, float step) { CameraSwayStep(Cam(scene), step); }
void TickZoom(GameScene* scene, float value) { Cam(scene)->zoomDivisorWanted = value; }
void TickUpdate(GameScene* scene, float bits) { CameraUpdate(Cam(scene), static_cast<uint32_t>(bits), 0); }
void TickRefresh(GameScene* scene, float) { CameraRefreshEventView(Cam(scene)); }
void TickPan(GameScene* scene, float) { CameraPanStep(Cam(scene), 0.0f, 0.0f, 1); }

// The emotion markers face the camera as this frame's view left it.
void TickCharIcons(GameScene* scene, float step) {
  const SceneCamera* cam = Cam(scene);
  Vec4 direction;
  CameraViewDirection(cam, &direction);
  const Vec4* eye = CameraEyePoint(cam);
  CharIconUpdate(&scene->charIcons, step, &eye->x, &direction.x, &cam->view, CameraEffectiveFOV(cam));
}

void AreaStepWithCamera(GameScene* scene, AreaStep step) {
  // Leaving a map drops its camera pose; the next map's arrangement may give its own.
  if (step == AreaStep::kReleaseOldMap && scene) CameraLoadBalancePose(Cam(scene));
  if (step != AreaStep::kCameraReset || !scene) return;
  SceneCamera* cam = Cam(scene);
  CameraReset(cam, 0);
  // A loaded game looks the way it was saved.
  if (const AreaChangeState* area = SceneAreaState(scene); area && area->fromSave) {
    CameraSetHeading(cam, static_cast<float>(scene->saveBlocks.cameraYaw) * 0.0174533f);
    CameraSaveState(cam);
    CameraRecenter(cam);
    return;
  }
  // Without a map jump or warp under way (whose arrival turns the camera along its entry), the
  // camera starts behind the leader.
  CCharMgr* leader = Leader(cam);
  if (!leader || !scene->context || scene->context->gameFlags[kFlagWarpMode] != 0) return;
  CameraSetHeading(cam, -(leader->GetYaw() + kPi));
  CameraSaveState(cam);
  CameraRecenter(cam);
}

// A shadow half's view: the models draw from the sun with the half's light view-projection, its
// depth over the light's reach (0 at the light's eye, 1 at its far end); the same matrix turns
// the receivers' world points into the map.
void ShadowHalfView(SceneCamera* cam, FrameSceneValues* frame, int32_t index) {
  const int32_t i = index == 1 ? 1 : 0;
  Matrix44 depth;
  MatrixIdentity(&depth);
  depth.m[10] = cam->shadowFar > 0.0f ? 1.0f / cam->shadowFar : 1.0f;
  frame->shadowView = cam->lightViewProj[i];
  frame->shadowProjection = depth;
  MatrixMultiply(&cam->lightViewProj[i], &frame->shadowLight[i], &depth);
  // The characters draw with the same view while the half draws.
  CharModelHooks& model = GetCharaArea().modelHooks;
  model.cameraView = &frame->shadowView;
  model.cameraProjection = &frame->shadowProjection;
}

}  // namespace

void CameraInstall() {
  SceneTickHooks& tick = GetSceneTickHooks();
  tick.steps[kTickCameraShakeStep] = TickSway;
  tick.steps[kTickCameraZoom] = TickZoom;
  tick.steps[kTickCameraUpdate] = TickUpdate;
  tick.steps[kTickCameraApplyBlend] = TickRefresh;
  tick.steps[kTickCameraStickTurn] = TickPan;
  tick.steps[kTickCharIconUpdate] = TickCharIcons;

  SceneHooks& services = GetSceneHooks();
  services.services[kSvcCameraSetup] = [](GameScene* scene) { CameraInit(Cam(scene), scene); };
  services.services[kSvcCameraReset] = [](GameScene* scene) {
    SceneCamera* cam = Cam(scene);
    cam->controlModeOverride = -1;
    cam->focusTotal = cam->focusElapsed = 0.0f;
    cam->focusObject = nullptr;
    cam->focusMul = 1.0f;
    CameraEndFraming(cam);
  };

  CharaArea& chara = GetCharaArea();
  // A character going away leaves no pointer in the camera: the point it followed stays where it
  // last was (kept in the camera's own record), and no follow, lock or focus names it.
  chara.detach.camera = [](CCharMgr* c) {
    GameScene* scene = CurrentScene();
    if (!scene) return;
    SceneCamera* cam = Cam(scene);
    const SceneObject* self = c;
    if (cam->followedChr == self || (cam->followedPoint && cam->followedPoint == c->GetPos())) {
      if (cam->followedPoint && cam->followedPoint != &cam->leaderPoint) cam->leaderPoint = *cam->followedPoint;
      if (cam->followedPoint) cam->followedPoint = &cam->leaderPoint;
      cam->followedChr = nullptr;
    }
    if (cam->play.followed == self) cam->play.followed = nullptr;
    if (cam->play.lockTarget == self) cam->play.lockTarget = nullptr;
    if (cam->focusObject == self) cam->focusObject = nullptr;
  };
  chara.workHooks.cameraYaw = YawOfScene;
  chara.workHooks.cameraPoints = [](GameScene* scene, Vec4* lookAt, Vec4* eye) {
    if (!scene) return false;
    CameraCopyTarget(Cam(scene), lookAt);
    CameraCopyEye(Cam(scene), eye);
    return true;
  };
  chara.searchHooks.cameraView = [](GameScene* scene, LockOnCamera* out) {
    if (!scene) return false;
    const SceneCamera* cam = Cam(scene);
    out->eye = cam->finishedEye;
    out->lookAt = cam->finishedTarget;
    out->viewAngle = CameraEffectiveFOV(cam);
    out->projection = cam->projection;
    return true;
  };
  chara.searchHooks.cameraViewMatrixAt = [](GameScene* scene, Matrix44* out, const Vec4* point, float factor) {
    if (scene)
      CameraViewAtPoint(Cam(scene), out, point, factor);
    else
      MatrixIdentity(out);
  };
  // The unseen-roamer test projects with the camera's last view-projection.
  chara.aiHooks.viewProjection = []() -> const Matrix44* {
    GameScene* scene = CurrentScene();
    return scene ? &Cam(scene)->viewProjection : nullptr;
  };
  chara.aiHooks.cameraStartMove = [](float duration, int32_t ease, float distance, float fov, float pitch,
                                     float height) {
    if (GameScene* scene = CurrentScene()) CameraStartMove(Cam(scene), duration, ease, distance, fov, pitch, height);
  };

  CameraDistanceHook() = []() {
    GameScene* scene = CurrentScene();
    return scene ? CameraDistance(Cam(scene)) : 0.0f;
  };
  SaveImageHooks& saves = GetSaveImageHooks();
  saves.cameraSave = [](GameScene* scene, uint8_t* block) { CameraSaveBlock(Cam(scene), block); };
  saves.cameraLoad = [](GameScene* scene, const uint8_t* block) { CameraLoadState(Cam(scene), block); };
  saves.cameraYaw = [](GameScene* scene, float* radians) {
    if (!scene) return false;
    *radians = CameraYaw(Cam(scene));
    return true;
  };

  FieldArea& field = GetFieldArea();
  field.frameHooks.cameraApplyView = [](GameScene* scene, int32_t index) {
    SceneCamera* cam = Cam(scene);
    CameraApplyView(cam, index);
    // The field frame draws the map and the characters from the camera's finished view.
    if (cam && scene->field) {
      FrameSceneValues& frame = SceneField(scene)->frame;
      frame.view = cam->view;
      frame.projection = cam->projection;
      frame.skyProjection = cam->farProjection;
      frame.eye = cam->eye;
      // The sun passes read where the view looks and how wide it is.
      frame.target = cam->target;
      frame.fovY = CameraEffectiveFOV(cam);
      frame.aspect = CameraAspect(cam);
      // The depth of field scales its steepness by this over the eye's distance to its target.
      frame.cameraReference = camdetail::Balance(cam, BalanceRowId::CAMERA_DEFAULT_PARAM, 0);
    }
    // The characters draw with the same view.
    if (cam) {
      CharModelHooks& model = GetCharaArea().modelHooks;
      model.cameraView = &cam->view;
      model.cameraProjection = &cam->projection;
      model.cameraFocus = cam->finishedTarget;
    }
  };
  field.frameHooks.cameraBuildView = [](GameScene* scene, int32_t kind, int32_t index) {
    SceneCamera* cam = Cam(scene);
    CameraBuildView(cam, kind, index);
    if (cam && scene->field && (kind == 2 || kind == 3)) ShadowHalfView(cam, &SceneField(scene)->frame, index);
  };
  field.frameHooks.cameraYaw = YawOfScene;
  field.frameHooks.cameraMinimapView = [](GameScene* scene, float yaw) { CameraBuildMinimapView(Cam(scene), yaw); };
  field.frameHooks.cameraTarget = [](GameScene* scene, float out[3]) {
    const Vec4* t = CameraTargetPoint(Cam(scene));
    out[0] = t->x;
    out[1] = t->y;
    out[2] = t->z;
  };
  // The area change resets the camera once the party is placed.
  field.areaChange.step = AreaStepWithCamera;
  field.hooks.cameraSnapToIdeal = [](FieldScene* f, int32_t mode) {
    GameScene* scene = SceneOfField(f);
    if (!scene) return;
    CameraApplyMapPose(Cam(scene));
    CameraSnapToIdeal(Cam(scene), mode);
  };
  field.hooks.cameraUpdateShadowView = [](FieldScene* f, int32_t) {
    if (GameScene* scene = SceneOfField(f)) CameraBuildShadowCascades(Cam(scene), &f->light.direction);
  };
  CameraInstallMotionHooks();
}
