#include "field/object_shadows.h"

#include "chara/arrange_base.h"
#include "chara/char_move_hooks.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "field/field_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "render/draw2d/prim_batch.h"
#include "render/kernel/render_context.h"

namespace {

void DrawStrip(CCharMgr*, const Matrix44* m, const void* camA, const void* camB, const ShadowVertex* v,
               int32_t count) {
  GameScene* scene = CurrentScene();
  if (!v || count <= 0 || !scene || !scene->context || !scene->context->kernel) return;
  const ObjectShadowView& pass = GetFieldArea().objectShadowView;
  const Matrix44* view = static_cast<const Matrix44*>(camA);
  const Matrix44* projection = static_cast<const Matrix44*>(camB);
  if (!view) view = pass.view ? pass.view : &scene->sceneCamera.view;
  if (!projection) projection = pass.projection ? pass.projection : &scene->sceneCamera.projection;
  // No shadow picture is loaded: the white texture and the strip's colours and alphas make the
  // soft-edged disc (the outer ring is transparent).
  Draw3DBuffCustom(scene->context->kernel, nullptr, m ? m : &IdentityMatrix, view, projection, v,
                   static_cast<int32_t>(sizeof(ShadowVertex)), count, kPrimTriangleStrip, nullptr, nullptr, nullptr, 0);
}

void ObjectShadows(GameScene* scene, const Matrix44* view, const Matrix44* projection) {
  if (!scene) return;
  GetFieldArea().objectShadowView = ObjectShadowView{view, projection};
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CArrangeBase* object = ArrangeAt(i);
    if (!object || !object->m_registered || object->IsParked()) continue;
    object->DrawShadow();
  }
  GetFieldArea().objectShadowView = ObjectShadowView{};
}

}  // namespace

void InstallObjectShadows() {
  GetFieldArea().frameHooks.objectShadows = ObjectShadows;
  GetCharaArea().moveHooks.drawShadow = DrawStrip;
}
