#include "field/target_arrow.h"

#include <cmath>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "model/node.h"

namespace {

// The placed object the arrow points at: registered and not gone.
CArrangeBase* ArrowTarget(int32_t id) {
  if (id < 0) return nullptr;
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CArrangeBase* o = ArrangeAt(i);
    if (o && o->m_registered && o->ObjectId() == id && !ObjectIsGone(o)) return o;
  }
  return nullptr;
}

}  // namespace

void TargetArrowMatrix(const Vec4& from, const Vec4& to, Matrix44* out) {
  float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length > 0.0f) {
    dx /= length;
    dy /= length;
    dz /= length;
  }
  const float pitch = SafeAtan2(dz, std::sqrt(dx * dx + dy * dy)) + 3.141593f;
  const float yaw = SafeAtan2(dx, dy) + 6.283186f;
  const Vec4 angles{-pitch, 0.0f, yaw, 0.0f};
  MatrixFromEuler(out, &angles);
  out->m[12] = from.x;
  out->m[13] = from.y;
  out->m[14] = from.z;
  out->m[15] = 1.0f;
}

void DrawTargetArrow(GameScene* scene) {
  if (!scene || !scene->context || !scene->field || !scene->arrow.nodeBuilt || !scene->arrow.loaded) return;
  const float alpha = scene->status.hudOpacity;
  if (!(alpha > 0.0f)) return;
  SceneObject* controlled = scene->context->objects->leader;
  CArrangeBase* target = ArrowTarget(scene->arrow.target);
  if (!controlled || !target) return;
  CCharMgr* leader = ChrOf(controlled);
  Vec4 from{}, to{};
  leader->GetRowNodePoint(&from);
  target->GetRowNodePoint(&to);
  from.z += 1.0f;
  Matrix44 world;
  TargetArrowMatrix(from, to, &world);
  const FrameSceneValues& frame = SceneField(scene)->frame;
  CNode* arrow = SceneArrowNode(scene);
  arrow->ResetColor();
  arrow->Animate(0.0f, 0);
  arrow->CalcMatrix(&world, &frame.view);
  const Vec4 colour{1.0f, 1.0f, 1.0f, alpha};
  arrow->Draw(&frame.view, &frame.projection, -1, &colour, nullptr, 0, 0);
}
