#include "menu9/model3d.h"

#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_draw3d.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_flags.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "platform/settings.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_state.h"
#include "render/texture/user_target.h"
#include "table/object_set.h"
#include "ui/blurred_picture.h"

namespace {

constexpr float kModelHalfPi = 1.5707964f;

void ModelSetState(int32_t id, int32_t value) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (canvas.setState) canvas.setState(id, value, 0);
}

FieldScene* ModelField() {
  GameScene* scene = Menu9Scene();
  return scene ? SceneField(scene) : nullptr;
}

}  // namespace

void Menu9UpdateModelView(Menu9ModelView* v, float delta) {
  v->target.x = Menu9TweenStep(&v->targetX, delta);
  v->target.y = Menu9TweenStep(&v->targetY, delta);
  v->target.z = Menu9TweenStep(&v->targetZ, delta);
  v->target.w = 1.0f;
  const float fov = Menu9TweenStep(&v->fieldOfView, delta);
  const float d = Menu9TweenStep(&v->distance, delta);
  const float yaw = Menu9TweenStep(&v->yaw, delta);
  const float roll = Menu9TweenStep(&v->roll, delta);
  const float pitch = Menu9TweenStep(&v->pitch, delta);
  v->eye = Vec4{v->target.x + d * std::sin(yaw) * std::cos(pitch), v->target.y - d * std::cos(yaw) * std::cos(pitch),
                v->target.z + d * std::sin(pitch), 1.0f};
  const Vec4 up{0.0f, std::fabs(pitch) >= kModelHalfPi ? -1.0f : 1.0f, 0.0f, 0.0f};
  // The look-at rewrites its target argument.
  Vec4 to = v->target;
  MatrixLookAt(&v->view, &v->eye, &to, &up, roll);
  Matrix44& p = v->projection;
  p = Matrix44{};
  const float depth = v->farClip - v->nearClip;
  if (v->orthographic) {
    p.m[0] = 2.0f / d;
    p.m[5] = 3.5555556f / d;
    p.m[10] = 1.0f / depth;
    p.m[15] = 1.0f;
    return;
  }
  const float f = 1.0f / std::tan(fov / 2.0f);
  p.m[0] = f;
  p.m[5] = f;
  p.m[10] = v->farClip / depth;
  p.m[11] = 1.0f;
  p.m[14] = -v->nearClip * v->farClip / depth;
  Matrix44 wide = IdentityMatrix;
  wide.m[5] = 16.0f / 9.0f;
  MatrixMultiply(&p, &p, &wide);
}

void Menu9SetFrameRangeChannel(Menu9TweenChannel* c, float first, float last, bool loop) {
  c->curve = 1;
  c->from = c->current = first;
  c->to = last;
  c->loop = loop ? 1 : 0;
  c->pingPong = 0;
  if (std::fabs(last - first) >= kMenu9JumpTime) {
    c->phase = 0.0f;
    c->speed = 1.0f / (last - first);
  } else {
    c->phase = 1.0f;
    c->speed = -1.0f;
  }
}

bool Menu9PlayModelMotion(Menu9TweenChannel* channel, const CCharMgr* character, const char* motion, bool loop) {
  GameContext* c = Menu9Game();
  const ObjectSetTable* table = c ? c->objectSets.get() : nullptr;
  if (!character || !table || !motion) return false;
  const int32_t index = ObjectSetFindFrameSet(table, character->m_objSetIndex, motion);
  const ObjectSetRow* row = ObjectSetRowAt(table, character->m_objSetIndex);
  if (index < 0 || !row || index >= row->motionSetCount) return false;
  Menu9SetFrameRangeChannel(channel, static_cast<float>(row->motionSets[index].start),
                            static_cast<float>(row->motionSets[index].end), loop);
  return true;
}

UserRenderTarget* Menu9ModelTargetFor(RenderContext* kernel, int32_t width, int32_t height) {
  Menu9Area& area = GetMenu9Area();
  if (area.modelTarget && (area.modelTargetSize[0] != width || area.modelTargetSize[1] != height))
    Menu9ReleaseModelTarget(kernel, true);
  if (!area.modelTarget && kernel && width > 0 && height > 0) {
    RenderTargetDesc desc;
    desc.width = width * 2;
    desc.height = height * 2;
    desc.alpha = 1;
    desc.makeDepth = 1;
    desc.name = "_menumodel";
    area.modelTarget = CreateUserRenderTarget(kernel, &desc);
    area.modelTargetSize[0] = width;
    area.modelTargetSize[1] = height;
  }
  return area.modelTarget;
}

int32_t Menu9BindModelTarget() {
  GameContext* c = Menu9Game();
  RenderContext* kernel = c ? c->kernel : nullptr;
  UserRenderTarget* target = kernel ? Menu9ModelTargetFor(kernel, c->sceneRenderWidth, c->sceneRenderHeight) : nullptr;
  if (!target || target->texture < 0) return -1;
  SetRenderTarget(kernel, RTM_USERTARGET, target, 0, 0);
  SetViewport(kernel, 0, 0, target->width, target->height);
  ModelSetState(kStateClearDepth, 0xFFFF);
  ModelSetState(kStateClear, 0);
  return target->texture;
}

void Menu9UnbindModelTarget() {
  GameContext* c = Menu9Game();
  RenderContext* kernel = c ? c->kernel : nullptr;
  if (!kernel) return;
  SetRenderTarget(kernel, 0, nullptr, 0, 1);
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (canvas.letterboxed && canvas.letterboxed() && canvas.layoutViewport) canvas.layoutViewport();
}

void Menu9ReleaseModelTarget(RenderContext* kernel, bool deferred) {
  Menu9Area& area = GetMenu9Area();
  if (!area.modelTarget) return;
  // A frame in flight may still draw into it.
  if (deferred && GetAtodeRecord()) SetAtode(kAtodeBlurTarget, area.modelTarget, 1);
  else if (kernel) ReleaseUserRenderTarget(kernel, area.modelTarget);
  area.modelTarget = nullptr;
  area.modelTargetSize[0] = area.modelTargetSize[1] = 0;
}

CMenu9Model3DBaseObj::CMenu9Model3DBaseObj() {
  classId = kMenu9ClassModel3D;
  SetName("Model3DBaseObj");
  Menu9TweenSet(&camera.fieldOfView, 0.5235988f, 1, false, 0.0f);
  Menu9TweenSet(&camera.distance, 8.0f, 1, false, 0.0f);
  Menu9UpdateModelView(&camera, 1.0f);
  JumpSize(960.0f, 960.0f);
}

CMenu9Model3DBaseObj::~CMenu9Model3DBaseObj() = default;

void CMenu9Model3DBaseObj::FrameTarget(float lookHeight, bool useLookHeight) {
  const float t = std::tan(camera.fieldOfView.current / 2.0f);
  const float a = t * camera.distance.current;
  Menu9TweenSet(&camera.targetX, a * (1.0f - (absX + finalWidth / 2.0f) / 960.0f), 1, false, 0.0f);
  Menu9TweenSet(&camera.targetY, 0.0f, 1, false, 0.0f);
  const float z = useLookHeight ? lookHeight : a * ((absY + finalHeight) / 960.0f - 0.5625f) - 0.25f * t;
  Menu9TweenSet(&camera.targetZ, z, 1, false, 0.0f);
}

void CMenu9Model3DBaseObj::OnUpdate(float dt) {
  FrameTarget(0.0f, false);
  Menu9UpdateModelView(&camera, dt);
  Menu9TweenStep(&animation, dt);
  if (!model) return;
  model->ResetColor();
  model->Animate(animation.current, 0);
  model->CalcMatrix(&modelMatrix, &camera.view);
}

void CMenu9Model3DBaseObj::BeginModelDraw(Menu9ModelLightState* saved) {
  Frame3DPassValues& pass = GetFieldArea().pass3D;
  for (int32_t& n : pass.counters) n = 0;
  ModelSetState(kStateClearDepth, 0xFFFF);
  ModelSetState(kStateDepthBuffer, 1);
  ModelSetState(kStateDepthTest, 1);
  ModelSetState(kStateDepthWrite, 1);
  FieldScene* field = ModelField();
  if (!field) return;
  GameScene* game = Menu9Scene();
  SceneLight& light = field->light;
  if (saved) {
    saved->charLightMode = pass.charLightMode;
    saved->drawWord = pass.drawWord;
    saved->direction = light.draw2;
    saved->viewDirection = light.viewDirection;
    saved->colourA = light.shadowColor;
    saved->colourB = light.mapColor;
    saved->hadMapBlock = game ? 1 : 0;
    if (game) std::memcpy(&saved->mapBlockColour, game->mapLight.lightColour, sizeof saved->mapBlockColour);
    std::memcpy(saved->params, pass.params, sizeof saved->params);
    saved->saved = 1;
  }
  pass.charLightMode = 3;
  pass.drawWord = 0;
  SetSceneLightMode(field, 0);
  light.mapColor = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  light.shadowColor = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  if (game)
    for (float& c : game->mapLight.lightColour) c = 1.0f;
  Vec4 v{std::sin(lightYaw) * std::cos(lightPitch), -std::cos(lightYaw) * std::cos(lightPitch), std::sin(lightPitch),
         0.0f};
  Vec4 unit{};
  Vec3Normalized(&unit, &v);
  light.draw2 = unit;
  const Matrix44& m = camera.view;
  light.viewDirection = Vec4{unit.x * m.m[0] + unit.y * m.m[4] + unit.z * m.m[8],
                             unit.x * m.m[1] + unit.y * m.m[5] + unit.z * m.m[9],
                             unit.x * m.m[2] + unit.y * m.m[6] + unit.z * m.m[10], 0.0f};
  if (field->context) SceneLightToDraw(field);
  // The view's own draw parameters: one 0.2, one 1, the rest 0.
  for (float& p : pass.params) p = 0.0f;
  pass.params[0] = 0.2f;
  pass.params[1] = 1.0f;
}

void CMenu9Model3DBaseObj::DrawModel(const float* rgba, int32_t option, bool skipRenderTarget) {
  const int32_t target = GetSettings().equipSS && !skipRenderTarget ? Menu9BindModelTarget() : -1;
  if (model) {
    const Vec4 tint{rgba[0], rgba[1], rgba[2], rgba[3]};
    model->Draw(&camera.view, &camera.projection, option, &tint, nullptr, 0, 0);
    for (int32_t pass = 0; pass <= 4; ++pass) DrawModelPass(pass);
  }
  if (target >= 0) {
    Menu9UnbindModelTarget();
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Menu9Vertex quad[6];
    const int32_t n = Menu9BuildQuad(quad, 0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, white);
    Menu9DrawQuad(target, quad, n, sizeof quad, nullptr, nullptr);
  }
}

void CMenu9Model3DBaseObj::EndModelDraw(Menu9ModelLightState* saved) {
  FieldScene* field = ModelField();
  Frame3DPassValues& pass = GetFieldArea().pass3D;
  if (field) {
    SetSceneLightMode(field, 1);
    if (saved && saved->saved) {
      pass.drawWord = saved->drawWord;
      pass.charLightMode = saved->charLightMode;
      SceneLight& light = field->light;
      light.draw2 = saved->direction;
      light.viewDirection = saved->viewDirection;
      light.shadowColor = saved->colourA;
      light.mapColor = saved->colourB;
      GameScene* game = Menu9Scene();
      if (game && saved->hadMapBlock)
        std::memcpy(game->mapLight.lightColour, &saved->mapBlockColour, sizeof game->mapLight.lightColour);
      std::memcpy(pass.params, saved->params, sizeof pass.params);
    }
    if (field->context) SceneLightToDraw(field);
  }
  for (int32_t& n : pass.counters) n = 0;
  Menu9SetMenuStates();
}

void CMenu9Model3DBaseObj::OnDraw(float factor) {
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
  BeginModelDraw(&lightState);
  DrawModel(colour, -1, false);
  EndModelDraw(&lightState);
}
