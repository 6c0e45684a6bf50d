#include "fieldobj/debris_draw.h"

#include <cmath>

#include "chara/scene_access.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "party/canvas2d.h"
#include "party/sys_icon.h"
#include "render/draw2d/prim_batch.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr float kShadowOuterRadius = 0.325f;

// 0xRRGGBBAA to the bytes R, G, B, A the renderer reads.
uint32_t RendererColour(uint32_t rgba) {
  return (rgba >> 24) | ((rgba >> 8) & 0xFF00u) | ((rgba << 8) & 0xFF0000u) | (rgba << 24);
}

bool SceneDraw(GameScene* scene, RenderContext** kernel, CTexMgr** textures) {
  if (!scene || !scene->context || !scene->context->kernel) return false;
  *kernel = scene->context->kernel;
  *textures = scene->context->textures;
  return true;
}

void DrawShadowDisc(const DebrisShadowVertex* vertices, int32_t) {
  GameScene* scene = CurrentScene();
  RenderContext* kernel = nullptr;
  CTexMgr* textures = nullptr;
  if (!vertices || !SceneDraw(scene, &kernel, &textures)) return;
  AmbientVertex list[kDebrisShadowDrawVertices];
  BuildDebrisShadowDraw(vertices, list);
  const SceneCamera& cam = scene->sceneCamera;
  // No shadow picture is loaded yet: the white texture and the vertex colours make the disc.
  Draw3DBuffCustom(kernel, nullptr, &IdentityMatrix, &cam.view, &cam.projection, list,
                   static_cast<int32_t>(sizeof(AmbientVertex)), kDebrisShadowDrawVertices, kPrimTriangleList, nullptr,
                   nullptr, nullptr, 0);
}

void PoseItemModel(CNode* model, const Matrix44* world, float frame) {
  GameScene* scene = CurrentScene();
  const Matrix44* view = scene ? &scene->sceneCamera.view : &IdentityMatrix;
  model->AnimateAndCalc(world, view, frame, 0);
}

void DrawItemModel(CNode* model, float alpha) {
  GameScene* scene = CurrentScene();
  if (!scene || !model) return;
  const Vec4 colour{1.0f, 1.0f, 1.0f, alpha};
  model->Draw(&scene->sceneCamera.view, &scene->sceneCamera.projection, -1, &colour, nullptr, 0, 0);
}

}  // namespace

void BuildDebrisShadowDraw(const DebrisShadowVertex* vertices, AmbientVertex out[kDebrisShadowDrawVertices]) {
  const DebrisShadowVertex& centre = vertices[0];
  for (int32_t i = 0; i < kDebrisShadowDrawVertices; ++i) {
    const DebrisShadowVertex& s = vertices[kDebrisShadowIndex[i]];
    const float u = 0.5f + (s.x - centre.x) / kShadowOuterRadius * 0.5f;
    const float v = 0.5f + (s.y - centre.y) / kShadowOuterRadius * 0.5f;
    out[i] = AmbientVertex{u, v, RendererColour(s.rgba), s.x, s.y, s.z};
  }
}

void DebrisDrawInstall() {
  DebrisHooks& hooks = GetFieldObjArea().debris.hooks;
  // The 2D debris' icon: the plain blend, then the item icon's billboard (its scale stays 1).
  hooks.drawIcon = [](int32_t icon, const Vec4* at, float, float alpha) {
    CanvasState(kStateBlend, 0, 0);
    DrawIconBillboard(CurrentScene(), icon, at, alpha);
  };
  hooks.drawShadow = DrawShadowDisc;
  hooks.poseModel = PoseItemModel;
  hooks.drawModel = DrawItemModel;
}
