#include "field/map_draw.h"

#include "field/arrange_draw.h"
#include "field/field_area.h"
#include "field/group_objects.h"
#include "field/field_map.h"
#include "field/render_targets.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "platform/settings.h"
#include "render/kernel/pass_commands.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

template <typename F>
void ForSubtree(CNode* node, F&& f) {
  if (!node) return;
  f(node);
  for (int32_t i = 0; i < node->m_childcount; ++i) ForSubtree(node->m_children[i], f);
}

void SetHidden(CNode* node, bool hidden) {
  ForSubtree(node, [hidden](CNode* n) { n->m_flags = hidden ? n->m_flags | kNodeHidden : n->m_flags & ~kNodeHidden; });
}

Vec4 TintColor(const FieldScene* field) {
  // Bytes blue, green, red, alpha.
  const uint8_t* t = field->tint;
  return Vec4{t[2] / 255.0f, t[1] / 255.0f, t[0] / 255.0f, t[3] / 255.0f};
}

int32_t EffectiveLevel(const FrameSubmap& s) {
  return s.levelOverride != -1 && s.levelOverride < s.level ? s.levelOverride : s.level;
}

void HideSubmapShade(FieldScene* field, bool hidden) {
  const FrameSceneValues& v = field->frame;
  for (int32_t i = 0; i < v.submapCount && v.submaps; ++i) {
    const FrameSubmap& s = v.submaps[i];
    const int32_t level = EffectiveLevel(s);
    if (s.visibility < 0.0f || level < 0 || level > 4) continue;
    for (int32_t k = 0; k < s.shadeCount[level]; ++k) SetHidden(s.shade[level][k], hidden);
  }
}

void HideShade(FieldMap& map, bool hidden) {
  for (int32_t i = 0; i < map.shadeCount; ++i) SetHidden(map.shadeNodes[i], hidden);
}

}  // namespace

int32_t DrawFieldMap(GameScene* scene, int32_t mode) {
  GameContext* context = scene->context;
  RenderContext* kernel = context->kernel;
  FieldScene* field = SceneField(scene);
  FrameSceneValues& v = field->frame;
  const bool shadow = v.shadowPass != 0;
  PushPassBegin(kernel, "DRAWMAP");
  const Matrix44* view = shadow ? &v.shadowView : &v.view;
  const Matrix44* projection = shadow ? &v.shadowProjection : &v.projection;
  if (mode == 1) projection = &v.skyProjection;
  const int32_t mask = shadow && GetSettings().shadowCasters != 2 ? static_cast<int32_t>(kMeshShadowCaster) : -1;
  const Vec4 color = TintColor(field);
  FieldMap& map = field->map;
  const bool blocked = GetFlag(context, 647) != 0;
  if (mode == 1 && !shadow) {
    if (map.secondModel && !blocked) {
      PushPassBegin(kernel, "DRAWMAP_BG");
      Matrix44 follow = v.view;
      if (map.followFlag) {
        follow.m[12] = v.eye.x;
        follow.m[13] = v.eye.y;
        follow.m[14] = v.eye.z;
      }
      map.secondModel->Draw(&follow, &v.skyProjection, mask, &color, nullptr, 0, 0);
      for (int32_t pass = 0; pass < 5; ++pass) DrawModelPass(pass);
      ResetModelCues();
      PushPassEnd(kernel);
    }
  } else if (mode == 0 && map.mainModel && !blocked) {
    PushPassBegin(kernel, "DRAWMAP_FRONT");
    if (!shadow) {
      HideShade(map, true);
      HideSubmapShade(field, true);
    }
    for (int32_t i = 0; i < map.hsCount; ++i) SetHidden(map.hsNodes[i], true);
    map.mainModel->Draw(view, projection, mask, &color, nullptr, 0, 0);
    for (int32_t i = 0; i < v.submapCount && v.submaps; ++i) {
      const FrameSubmap& s = v.submaps[i];
      if (s.level < 0 || s.level > 4 || s.visibility < 0.0f) continue;
      CNode* model = s.models[s.level];
      if (model && (model->m_drawready & 1)) model->Draw(view, projection, mask, &color, nullptr, 0, 0);
    }
    if (!shadow) {
      HideShade(map, false);
      HideSubmapShade(field, false);
    }
    const FrameDrawHooks& hooks = GetFieldArea().frameHooks;
    if (hooks.instancedGroups) hooks.instancedGroups(scene, view, projection, mask, &color);
    for (int32_t i = 0; i < map.hsCount; ++i)
      ForSubtree(map.hsNodes[i], [](CNode* n) { n->m_flags = n->m_flagsbackup; });
    PushPassBegin(kernel, "DRAWMAP_GROUPOBJ");
    if (!shadow) DrawGroupObjs(scene, kernel, view, projection, false, &color);
    if (!shadow && hooks.pass) hooks.pass(scene, FramePass::kGroupObjects, 0);
    PushPassEnd(kernel);
    PushPassEnd(kernel);
  }
  PushPassEnd(kernel);
  return 1;
}

void RenderShadowMap(GameScene* scene) {
  GameContext* context = scene->context;
  RenderContext* kernel = context->kernel;
  FieldScene* field = SceneField(scene);
  FrameSceneValues& v = field->frame;
  const FrameDrawHooks& hooks = GetFieldArea().frameHooks;
  v.shadowPass = 1;
  v.shadowReceive = 0xFFFF;
  v.shadowMapDrawn = 0;
  SelectUserTarget(context, context->shadowMapTarget, 0, false);
  SceneLightToDraw(field);
  const Settings& settings = GetSettings();
  if (settings.shadowCasters != 0 && GetFlag(context, 724) == 0) {
    PushPassBegin(kernel, "RENDER_SHADOWMAP");
    SetState(kernel, kStateClear, 0, 0);
    const int32_t w = context->shadowMapWidth;
    const int32_t h = context->shadowMapHeight;
    const int32_t bias = 9 - ShadowOptionIndex(settings.shadowResolution);
    for (int32_t half = 0; half < 2; ++half) {
      if (half == 0)
        SetViewport(kernel, 0, 0, w >> 1, h);
      else
        SetViewport(kernel, w >> 1, 0, w, h);
      if (hooks.cameraApplyView) hooks.cameraApplyView(scene, half);
      if (hooks.cameraBuildView) hooks.cameraBuildView(scene, half + 2, half);
      SceneLightToDraw(field);
      PushRasterVariant(kernel, bias, bias);
      SetState(kernel, kStateDepthTest, 1, 0);
      SetState(kernel, kStateDepthBuffer, 1, 0);
      SetState(kernel, kStateDepthWrite, 1, 0);
      SetState(kernel, kStateDepthCompare, 0, 0);
      SetState(kernel, kStateAlphaTest, 1, 63);
      SetState(kernel, kStateKept, 1, 0);
      GetFieldArea().colorPass = 0;
      if (v.shadowScrollOn) {
        for (int32_t k = 0; k < 2; ++k) v.shadowScroll[k] += v.shadowScrollSpeed[k] * field->timeStep * 0.000001f;
      }
      DrawFieldMap(scene, 0);
      DrawArrangeObjects(scene, 0);
      SetState(kernel, kStateBlend, 0, 0);
      SetState(kernel, kStateAlphaTest, 1, 31);
      DrawModelPass(0);
      SetState(kernel, kStateAlphaTest, 1, 15);
      DrawModelPass(1);
      SetState(kernel, kStateAlphaTest, 1, 1);
      DrawModelPass(2);
      ResetModelCues();
    }
    PushPassEnd(kernel);
    v.shadowMapDrawn = 1;
  }
  v.shadowPass = 0;
  v.shadowReceive = 0;
  GetFieldArea().colorPass = 1;
  SceneLightToDraw(field);
}

void DrawHeavyNodes(GameScene* scene) {
  FieldScene* field = SceneField(scene);
  if (!field || field->map.hsCount < 1) return;
  GameContext* context = scene->context;
  RenderContext* kernel = context->kernel;
  FrameSceneValues& v = field->frame;
  PushPassBegin(kernel, "DRAWHEAVY");
  SelectUserTarget(context, context->frameTargets[kFrameTargetHeavy], 2, false);
  context->normalsTexture = FrameTargetTexture(context, kFrameTargetNormals);
  SetState(kernel, kStateClear, 0, 0);
  const bool shadow = v.shadowPass != 0;
  const Vec4 color = TintColor(field);
  for (int32_t i = 0; i < field->map.hsCount; ++i)
    if (CNode* node = field->map.hsNodes[i])
      node->Draw(shadow ? &v.shadowView : &v.view, shadow ? &v.shadowProjection : &v.projection, -1, &color,
                 nullptr, 0, 0);
  PushPassEnd(kernel);
}
