#include "field/arrange_draw.h"

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/sun_light_words.h"
#include "field/target_arrow.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "model/node.h"
#include "render/kernel/pass_commands.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"

namespace {

constexpr uint32_t kStateShowAll = 0x1u;
constexpr uint32_t kStateShowParty = 0x400u;

bool NotCulled(const CCharMgr* c, uint32_t state) {
  return c->m_hideTime <= 0.0f || (state & kStateShowAll) || (c->m_flags & kCharFlagNeverCulled) ||
         (c->m_kind == 1 && (state & kStateShowParty));
}

bool LeaderInsight(const GameScene* scene, const GameContext* context) {
  return context->objects->leader && scene->flags[620] == 0 && scene->leaderInsight != 0 &&
         scene->leaderInsightLevel > 0.0f;
}

void Queries(GameScene* scene, RenderContext* kernel, uint32_t state) {
  SetState(kernel, kStateBlend, 3, 0);  // colour writes off
  SetState(kernel, kStateDepthWrite, 0, 0);
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !c->m_registered || !c->m_model || !NotCulled(c, state) || (c->m_flags & kCharFlagHidden)) continue;
    const float x = c->GetPos()->x;
    if (x < -20000.0f || x == 10000.0f) continue;
    c->IssueOcclusionQuery(nullptr, scene->field ? &SceneField(scene)->camera : nullptr);
  }
  SetState(kernel, kStateDepthWrite, 1, 0);
  SetState(kernel, kStateBlend, 0, 0);
}

}  // namespace

void DrawArrangeObjects(GameScene* scene, int32_t pass) {
  if (!scene || !scene->context) return;
  GameContext* context = scene->context;
  RenderContext* kernel = context->kernel;
  PushPassBegin(kernel, "ARGBASEDRAW");
  scene->drawing = 1;
  const bool overlay = scene->overlayMode != 0;
  const uint32_t state = context->sceneState.load(std::memory_order_relaxed);
  if ((pass == 0 || pass == 1) && !overlay) Queries(scene, kernel, state);
  const bool insight = LeaderInsight(scene, context);
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CArrangeBase* object = ArrangeAt(i);
    if (!object || !object->m_registered || !object->IsDrawable()) continue;
    if (CCharMgr* c = AsCharMgr(object)) {
      if ((overlay && (c->m_flags & kCharFlagNoProvokeNoOverlay)) || c->IsParked()) continue;
      scene->lightSelection = (static_cast<uint32_t>(i) & 0x7FFu) | 0x1000u;
      if (scene->field) {
        SceneLightToDraw(SceneField(scene));
        // The demo programs add the character lights that reach the character's head as it
        // stands in this picture (its own smoothed light follows them over frames).
        Vec4 head = *c->GetPos();
        if (c->m_headNode) {
          const float* m = c->m_headNode->m_worldmatrix.m;
          head = Vec4{m[12], m[13], m[14], 1.0f};
        }
        const Vec4 none{0.0f, 0.0f, 0.0f, 0.0f};
        Vec4 direction, added;
        CharaLightAt(head, none, none, &direction, &added);
        const float rgb[3] = {added.x, added.y, added.z};
        AddCharaLightToLightWords(kernel, rgb);
      }
      c->DrawModel(kernel, 0, pass);
      scene->lightSelection = overlay ? 0xFFFFu : 0u;
      if (scene->field) SceneLightToDraw(SceneField(scene));
    } else if ((object->m_kind & 0xF0000) && !(pass == 3 && insight)) {
      object->DrawModel(kernel, 0, pass);
    }
  }
  if (pass == 0) DrawTargetArrow(scene);
  scene->drawing = 0;
  // The post-process that may follow the pass is a custom program of the full data; none runs here.
  PushPassEnd(kernel);
}
