#include "field/map_view.h"

#include <algorithm>
#include <cmath>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_frame.h"
#include "game/context_services.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/member_records.h"
#include "game/scene_state.h"
#include "game/scene_tick_hooks.h"
#include "game/side_modes.h"
#include "libmisc/maths.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "table/balance.h"

namespace {

// Yaw in game flags 13 and 14 is kept in tenths of a degree within -1800..1800.
constexpr float kRadiansPerTenth = 0.00174533f;
constexpr float kTenthsPerRadian = 572.9578f;
constexpr int32_t kHalfTurn = 1800;
constexpr int32_t kFullTurn = 3600;
constexpr float kZoomPerUnit = 0.0003937008f;  // 1 / 2540
constexpr float kOpenZoom = 2.0f;
constexpr float kWideStagePan = 1.35f;
constexpr int32_t kRightStickCentre = 48;
constexpr int32_t kSceneRequestMapViewCapture = 48;

// Actions and pad bindings the view reads.
constexpr int32_t kActionRecentre = 38;
constexpr int32_t kActionMapView = 141;
constexpr int32_t kActionWarp = 120;
constexpr int32_t kActionIconOption = 162;
constexpr int32_t kActionFloorMode = 163;
constexpr int32_t kPadStoreyUp = 10;
constexpr int32_t kPadStoreyDown = 11;
constexpr int32_t kPadClose = 13;
constexpr int32_t kPadZoomIn = 14;
constexpr int32_t kPadZoomOut = 15;

// Game flags.
constexpr int32_t kFlagOpenStorey = 12;
constexpr int32_t kFlagViewYaw = 13;
constexpr int32_t kFlagTargetYaw = 14;
constexpr int32_t kFlagStorey = 535;
constexpr int32_t kFlagMapView = 544;
constexpr int32_t kFlagNoWarpA = 579;
constexpr int32_t kFlagNoWarpB = 667;
constexpr int32_t kFlagWarpFree = 716;
constexpr int32_t kWarpItemA = 581;
constexpr int32_t kWarpItemB = 579;
constexpr int32_t kCameraInvertOption = 35;  // the game option that reverses the turn input

struct Input {
  float lx = 0.0f, ly = 0.0f;  // pan
  float zoom = 0.0f;
  float turn = 0.0f;
};

bool Pressed(int32_t action) { return CheckAction(GetActionBindings(), action, kCheckPressed) != 0; }
bool PadPressed(const PadBindings& pad, int32_t binding) { return IsPadTriggered(pad, binding, 1) == 1; }

// One wrap of a full turn brings a single step back; the modulo also holds a wild mouse flick
// within the range instead of leaving the flags outside it.
int32_t WrapTenths(int64_t v) {
  v %= kFullTurn;
  if (v < -kHalfTurn) v += kFullTurn;
  else if (v > kHalfTurn) v -= kFullTurn;
  return static_cast<int32_t>(v);
}
// The shorter way round: -1800 <= d < 1800.
int64_t ShortTurn(int64_t d) {
  d %= kFullTurn;
  if (d >= kHalfTurn) d -= kFullTurn;
  else if (d < -kHalfTurn) d += kFullTurn;
  return d;
}

float CameraYawOf(GameScene* scene) {
  const FrameDrawHooks& hooks = GetFieldArea().frameHooks;
  return hooks.cameraYaw ? hooks.cameraYaw(scene) : 0.0f;
}

// The angle the view is oriented by before its own turn.
float BaseYaw(GameScene* scene, GameContext* context, const FieldMap* map) {
  if (context->minimapOrientation == 1) return map ? map->mapListValue : 0.0f;
  return CameraYawOf(scene);
}

void PlaySe(int32_t id) { PlaySE(id, nullptr); }

void ToggleFloorMode(GameScene* scene) {
  MapViewState& view = scene->mapView;
  if (view.floorMode == 0) {
    view.floorMode = 1;
    PlaySe(kMapViewSeFloorOn);
  } else {
    view.floorMode = 0;
    PlaySe(kMapViewSeClose);
  }
}

Input ReadInput(GameScene* scene, GameContext* context, const PadBindings& pad) {
  Input in;
  if (scene->mapView.floorMode != 0) return in;
  const float t = scene->gameStep;
  in.lx = static_cast<float>(GetLeftStickX(pad)) * t;
  in.ly = static_cast<float>(GetLeftStickY(pad)) * t;
  const MouseInput* mouse = GetMouseInput();
  if (IsPadHeld(pad, kPadZoomOut, 1)) in.zoom = -127.0f * t;
  else if (IsPadHeld(pad, kPadZoomIn, 1)) in.zoom = 127.0f * t;
  else if (mouse->current.wheel > 0) in.zoom = -255.0f * t;
  else if (mouse->current.wheel < 0) in.zoom = 255.0f * t;
  const int32_t rx = GetRightStickX(pad);
  if (std::abs(rx) <= kRightStickCentre) in.turn = static_cast<float>(mouse->current.x) * t * -2.5f;
  else if (rx > 0) in.turn = static_cast<float>(rx - kRightStickCentre) * t * -0.25f;
  else in.turn = static_cast<float>(rx + kRightStickCentre) * t * -0.25f;
  if (context->gameOptions[kCameraInvertOption] != 0) in.turn = -in.turn;
  return in;
}

// The turn step k moves both yaws; the view's yaw then closes a quarter of the way to the target.
void Turn(GameContext* context, float turn) {
  int32_t* flags = context->gameFlags;
  const int32_t k = RoundHalfAway(turn);
  flags[kFlagViewYaw] = WrapTenths(static_cast<int64_t>(flags[kFlagViewYaw]) + k);
  flags[kFlagTargetYaw] = WrapTenths(static_cast<int64_t>(flags[kFlagTargetYaw]) + k);
  const int64_t d = ShortTurn(static_cast<int64_t>(flags[kFlagTargetYaw]) - flags[kFlagViewYaw]);
  flags[kFlagViewYaw] = RoundHalfAway(static_cast<float>(flags[kFlagViewYaw]) + 0.25f * static_cast<float>(d));
}

float PanScale(GameScene* scene) {
  // A wide stage of a running wave-defence battle pans as its minimap is scaled.
  if (const DefenceView battle = SideDefence().View(scene); battle.activeInWave && battle.stageKind == 4)
    return kWideStagePan;
  return scene->sceneCamera.minimapZoom;
}

void Recentre(GameScene* scene, GameContext* context, const FieldMap* map) {
  const float v = map ? map->mapListValue : 0.0f;
  const float h = context->minimapOrientation == 1 ? v : CameraYawOf(scene);
  float e = (v - h) * kTenthsPerRadian;
  if (e >= static_cast<float>(kHalfTurn)) e -= static_cast<float>(kFullTurn);
  else if (e < -static_cast<float>(kHalfTurn)) e += static_cast<float>(kFullTurn);
  context->gameFlags[kFlagTargetYaw] = RoundHalfAway(e);
  PlaySe(kMapViewSeRecentre);
}

// Storey keys of the floor select: a map without a map-list row has one storey.
void StepStorey(GameContext* context, const PadBindings& pad, const FieldMap* map) {
  const int32_t n = map && map->mapListRow != -1 ? map->storeyCount : 1;
  int32_t& storey = context->gameFlags[kFlagStorey];
  if (IsPadRepeated(pad, kPadStoreyUp)) {
    storey = storey <= 0 ? n - 1 : storey - 1;
  } else if (IsPadRepeated(pad, kPadStoreyDown)) {
    storey = storey >= n - 1 ? 0 : storey + 1;
  } else {
    return;
  }
  // A map-list row of no floors still shows storey 0.
  storey = std::max(storey, 0);
  PlaySe(kMapViewSeStorey);
}

// The values the open view changed, given back; the warp request is left alone.
void RestoreOnClose(GameScene* scene, GameContext* context) {
  int32_t* flags = context->gameFlags;
  flags[kFlagStorey] = flags[kFlagOpenStorey];
  if (FieldScene* field = SceneField(scene)) field->currentStorey = flags[kFlagStorey];
  flags[kFlagViewYaw] = flags[kFlagTargetYaw] = 0;
  flags[kFlagMapView] = 0;
}

void ReleaseViewResources(GameScene* scene, GameContext* context) {
  MapViewState& view = scene->mapView;
  if (auto release = GetFieldArea().frameHooks.mapViewBackdropRelease) release(scene);
  if (view.captureHeld) {
    int32_t slot = view.captureSlot;
    ReleaseHeldTexture(context, &slot);
    view.captureHeld = 0;
    view.captureSlot = -1;
  }
  if (UiLayout* layout = GetUiLayout()) UiLayoutSetBars(layout, 0);
  Vec4& eye = scene->sceneCamera.eye;
  eye.x = view.savedEye[0];
  eye.y = view.savedEye[1];
  eye.z = view.savedEye[2];
}

}  // namespace

void ClampCameraPan(GameScene* scene, float delta[3]) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context) return;
  Vec4& centre = scene->sceneCamera.eye;
  const FieldScene* field = SceneField(scene);
  const float* s = field ? field->map.menuSize : nullptr;
  if (s && s[0] > 0.0f && s[1] > 0.0f) {
    // 1. The map's bounds around the centre, widened by a margin that shrinks as the view zooms in.
    const float zoom = scene->mapView.zoom > 0.0f ? scene->mapView.zoom : 1.0f;
    const float margin = 30.0f / zoom;
    const float ox = static_cast<float>(GetFlag(context, 642)), oy = static_cast<float>(GetFlag(context, 643));
    const float x0 = (s[2] - ox) - centre.x - margin, x1 = (s[2] + s[0] - ox) - centre.x + margin;
    const float y0 = (s[3] - oy) - centre.y - margin, y1 = (s[3] + s[1] - oy) - centre.y + margin;
    // 2. The view's angle.
    const float base = context->minimapViewKind == 1 ? field->map.mapListValue : CameraYawOf(scene);
    const float a = -base + static_cast<float>(GetFlag(context, kFlagViewYaw)) * kRadiansPerTenth;
    const float c = std::cos(a), sn = std::sin(a);
    // 3. The bounds and the move in the view's axes.
    float lowX = 1e8f, highX = -1e8f, lowY = 1e8f, highY = -1e8f;
    for (const float cx : {x0, x1})
      for (const float cy : {y0, y1}) {
        const float tx = cx * c - cy * sn, ty = cx * sn + cy * c;
        lowX = std::min(lowX, tx), highX = std::max(highX, tx);
        lowY = std::min(lowY, ty), highY = std::max(highY, ty);
      }
    const float tx = std::clamp(delta[0] * c - delta[1] * sn, lowX, highX);
    const float ty = std::clamp(delta[0] * sn + delta[1] * c, lowY, highY);
    delta[0] = tx * c + ty * sn;
    delta[1] = -tx * sn + ty * c;
  }
  // 4.
  if (delta[2] != 0.0f) centre.z += delta[2];
  if (const SceneObject* leader = context->objects->leader)
    if (const float* p = leader->Position()) centre.z = std::clamp(centre.z, p[2] - 50.0f, p[2] + 50.0f);
  centre.x += delta[0];
  centre.y += delta[1];
}

void UpdateMapViewMode(GameScene* scene, bool stopped) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context) return;
  MapViewState& view = scene->mapView;
  FieldScene* field = SceneField(scene);
  FieldMap* map = field ? &field->map : nullptr;
  const PadBindings& pad = *context->padBindings;

  // 1.
  scene->playerRequestByte = 0;
  scene->itemObtainedMark = 0;
  // 2.
  if (field) MapLayerModelStep(field);
  // 3.
  if (!stopped) {
    const SceneTickHooks& tick = GetSceneTickHooks();
    if (auto cue = tick.steps[kTickActVoiceCueUpdate]) cue(scene, scene->gameStep);
    if (auto chatter = tick.steps[kTickVoiceChatterUpdate]) chatter(scene, scene->gameStep);
  }
  // 4.
  const float fade = scene->baseStep / 7.0f;
  view.floorListAlpha = view.floorMode != 0 ? std::min(view.floorListAlpha + fade, 1.0f)
                                            : std::max(view.floorListAlpha - fade, 0.0f);
  // 5.
  int32_t& warp = scene->menuRequests[kRequestWarp];
  if (Pressed(kActionWarp) && view.floorMode == 0 && GetFlag(context, kFlagNoWarpA) == 0 &&
      GetFlag(context, kFlagNoWarpB) == 0 &&
      (GetItemCount(scene, kWarpItemA) > 0 || GetItemCount(scene, kWarpItemB) > 0 ||
       GetFlag(context, kFlagWarpFree) != 0))
    warp = 1;
  // 6, 7.
  const bool allows = SceneStateAllows(context, kAllowAll);
  // The key or button that opened the view closes it again, as cancel does.
  if (view.floorMode == 0 && allows && (PadPressed(pad, kPadClose) || Pressed(kActionMapView) || warp != 0)) {
    LeaveMapView(scene);
    return;
  }
  if (view.floorMode != 0 && allows && (Pressed(kActionFloorMode) || PadPressed(pad, kPadClose))) {
    ToggleFloorMode(scene);
    return;
  }
  // 8.
  if (Pressed(kActionIconOption) && view.floorMode == 0) {
    context->minimapIconHeight = context->minimapIconHeight + 1 >= 2 ? 0 : context->minimapIconHeight + 1;
    PlaySe(kMapViewSeIconOption);
    return;
  }
  // 9, 10.
  const Input in = ReadInput(scene, context, pad);
  Turn(context, in.turn);
  // 11: the pan runs at the zoom before this frame's change.
  const float f = view.zoom * PanScale(scene) * 0.05f;
  const float p = in.lx * f;
  const float q = -(in.ly * f);
  const float a = BaseYaw(scene, context, map) + static_cast<float>(GetFlag(context, kFlagViewYaw)) * kRadiansPerTenth;
  float vector[3] = {p * std::cos(a) - q * std::sin(a), p * std::sin(a) + q * std::cos(a), 0.0f};
  // 12. A bound the row lacks reads as 0.
  const float low = GetBalanceValue(BalanceRowId::MINIMAP_SCALE_RANGE, 0);
  const float high = GetBalanceValue(BalanceRowId::MINIMAP_SCALE_RANGE, 1);
  view.zoom += in.zoom * kZoomPerUnit;
  if (view.zoom < low) view.zoom = low;
  else if (view.zoom > high) view.zoom = high;
  // 13.
  ClampCameraPan(scene, vector);
  // 14.
  if (map && map->storeyCount >= 2 && Pressed(kActionFloorMode)) {
    ToggleFloorMode(scene);
  } else if (view.floorMode == 0 && Pressed(kActionRecentre)) {
    Recentre(scene, context, map);
  } else if (view.floorMode != 0) {
    StepStorey(context, pad, map);
  }
}

void OpenMapView(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context) return;
  MapViewState& view = scene->mapView;
  // A capture left from an earlier opening is not carried over.
  if (view.captureHeld) {
    int32_t slot = view.captureSlot;
    ReleaseHeldTexture(context, &slot);
    view.captureHeld = 0;
  }
  view.captureSlot = -1;
  view.floorMode = 0;
  view.floorListAlpha = 0.0f;
  view.zoom = kOpenZoom;
  if (UiLayout* layout = GetUiLayout()) UiLayoutSetBars(layout, 1);
  SceneCamera& cam = scene->sceneCamera;
  view.savedEye[0] = cam.eye.x;
  view.savedEye[1] = cam.eye.y;
  view.savedEye[2] = cam.eye.z;
  // The view opens over the point the camera looks at.
  cam.eye.x = cam.finishedTarget.x;
  cam.eye.y = cam.finishedTarget.y;
  float none[3] = {0.0f, 0.0f, 0.0f};
  ClampCameraPan(scene, none);
  // The picture of this frame is taken once its drawing is recorded.
  if (GetAtodeRecord()) SetAtode(kSceneRequestMapViewCapture, nullptr, 0);
}

void MapViewCapture(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  RenderContext* kernel = context ? context->kernel : nullptr;
  CTexMgr* textures = kernel ? kernel->textureManager : nullptr;
  if (!textures) return;
  MapViewState& view = scene->mapView;
  if (view.captureHeld) return;
  int32_t slot = FindTexByName(textures, kMapViewCaptureName, 1);
  // A capture someone else made stays theirs: the view holds a reference of its own.
  if (slot >= 0) AddTexRef(textures, slot);
  else slot = CreateScreenTex(kernel, nullptr, kMapViewCaptureName, -1, -1);
  if (slot < 0) return;
  CopyScreenToTex(kernel, slot);
  view.captureSlot = slot;
  view.captureHeld = 1;
  if (auto create = GetFieldArea().frameHooks.mapViewBackdropCreate) create(scene, slot);
}

void LeaveMapView(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context) return;
  if (context->kernel) StartCrossFade(context->kernel, 10);
  RestoreOnClose(scene, context);
  if (scene->menuRequests[kRequestWarp] == 0) PlaySe(kMapViewSeClose);
  ReleaseViewResources(scene, context);
}

void CloseMapView(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context) return;
  RestoreOnClose(scene, context);
  ReleaseViewResources(scene, context);
}
