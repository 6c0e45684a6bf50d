#include "fieldobj/debris_draw.h"

#include <cmath>

#include "chara/scene_access.h"
#include "fieldobj/fieldobj_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "model/node.h"
#include "render/draw2d/prim_batch.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr int32_t kItemIconCount = 512;
constexpr float kShadowOuterRadius = 0.325f;

// 0xRRGGBBAA to the bytes R, G, B, A the renderer reads.
uint32_t RendererColour(uint32_t rgba) {
  return (rgba >> 24) | ((rgba >> 8) & 0xFF00u) | ((rgba << 8) & 0xFF0000u) | (rgba << 24);
}

Vec4 Cross(const Vec4& a, const Vec4& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0}; }

void Unit(Vec4* v) {
  const float l = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (l > 1e-6f) v->x /= l, v->y /= l, v->z /= l;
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

void BuildItemIconQuad(const Vec4& eye, const Vec4& target, const Vec4& at, float halfSize, const float uv[4],
                       float alpha, AmbientVertex out[6]) {
  Vec4 back{eye.x - target.x, eye.y - target.y, eye.z - target.z, 0.0f};
  Unit(&back);
  // Looking straight down or up, the view's right comes from the x axis instead of the vertical.
  const Vec4 vertical = std::fabs(back.z) > 0.999f ? Vec4{0.0f, 1.0f, 0.0f, 0.0f} : Vec4{0.0f, 0.0f, 1.0f, 0.0f};
  Vec4 right = Cross(vertical, back);
  Unit(&right);
  const Vec4 up = Cross(back, right);
  const float a = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
  const uint32_t colour = 0x00FFFFFFu | (static_cast<uint32_t>(a * 255.0f) << 24);
  // Corners: top left, top right, bottom left, bottom right.
  const float sx[4] = {-1, 1, -1, 1}, sy[4] = {1, 1, -1, -1};
  const float u[4] = {uv[0], uv[2], uv[0], uv[2]}, v[4] = {uv[1], uv[1], uv[3], uv[3]};
  AmbientVertex corner[4];
  for (int32_t i = 0; i < 4; ++i) {
    const float dx = sx[i] * halfSize, dy = sy[i] * halfSize;
    corner[i] = AmbientVertex{u[i], v[i], colour, at.x + right.x * dx + up.x * dy, at.y + right.y * dx + up.y * dy,
                              at.z + right.z * dx + up.z * dy};
  }
  const int32_t order[6] = {0, 1, 2, 2, 1, 3};
  for (int32_t i = 0; i < 6; ++i) out[i] = corner[order[i]];
}

void BuildDebrisShadowDraw(const DebrisShadowVertex* vertices, AmbientVertex out[kDebrisShadowDrawVertices]) {
  const DebrisShadowVertex& centre = vertices[0];
  for (int32_t i = 0; i < kDebrisShadowDrawVertices; ++i) {
    const DebrisShadowVertex& s = vertices[kDebrisShadowIndex[i]];
    const float u = 0.5f + (s.x - centre.x) / kShadowOuterRadius * 0.5f;
    const float v = 0.5f + (s.y - centre.y) / kShadowOuterRadius * 0.5f;
    out[i] = AmbientVertex{u, v, RendererColour(s.rgba), s.x, s.y, s.z};
  }
}

void DrawItemIconBillboard(GameScene* scene, int32_t icon, const Vec4* at, float scale, float alpha) {
  RenderContext* kernel = nullptr;
  CTexMgr* textures = nullptr;
  if (icon < 0 || icon >= kItemIconCount || !at || !SceneDraw(scene, &kernel, &textures) || !textures) return;
  float uv[4];
  const int32_t slot = GetItemIconUV(scene, icon, &uv[0], &uv[1], &uv[2], &uv[3]);
  if (slot < 0 || slot >= TexSlotCount) return;
  const SceneCamera& cam = scene->sceneCamera;
  AmbientVertex quad[6];
  BuildItemIconQuad(cam.eye, cam.target, *at, kItemIconHalfSize * scale, uv, alpha, quad);
  Draw3DBuffCustom(kernel, &textures->records[slot], &IdentityMatrix, &cam.view, &cam.projection, quad,
                   static_cast<int32_t>(sizeof(AmbientVertex)), 6, kPrimTriangleList, nullptr, nullptr, nullptr, 0);
}

void DebrisDrawInstall() {
  DebrisHooks& hooks = GetFieldObjArea().debris.hooks;
  hooks.drawIcon = [](int32_t icon, const Vec4* at, float scale, float alpha) {
    DrawItemIconBillboard(CurrentScene(), icon, at, scale, alpha);
  };
  hooks.drawShadow = DrawShadowDisc;
  hooks.poseModel = PoseItemModel;
  hooks.drawModel = DrawItemModel;
}
