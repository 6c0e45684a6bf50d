#include "fieldobj/switches.h"

#include <atomic>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/event_objects.h"
#include "game/game_scene.h"
#include "model/node.h"

namespace switches {
namespace {

constexpr int32_t kPressMembers = 3;

// The switch's first collision shape: half widths and the pressing height.
bool PressShape(CObjFSwitch* s, float* hx, float* hy, float* t) {
  if (!s->m_ownShapes || s->m_ownShapeCount < 1 || !s->m_ownShapes[0] || !s->m_ownShapes[0]->node) return false;
  const CNode* node = s->m_ownShapes[0]->node;
  *hx = (node->m_bboxmax.x - node->m_bboxmin.x) * 0.5f;
  *hy = (node->m_bboxmax.y - node->m_bboxmin.y) * 0.5f;
  *t = node->m_worldmatrix.m[14] + (node->m_bboxmax.z - node->m_bboxmin.z);
  return true;
}

bool OnIt(CObjFSwitch* s, CCharMgr* c, float hx, float hy, float t) {
  return c && StandsOnSwitch(*c->GetPos(), s->m_pos, hx, hy, t);
}

}  // namespace
}  // namespace switches

bool StandsOnSwitch(const Vec4& at, const Vec4& p, float hx, float hy, float t) {
  return at.x >= p.x - hx && at.x <= p.x + hx && at.y >= p.y - hy && at.y <= p.y + hy && at.z > t - 0.5f &&
         at.z < t + 0.5f;
}

// ---- CLever ------------------------------------------------------------------------------------

int32_t CLever::Reset() {
  const int32_t r = CBasicObj::Reset();
  m_words = LeverWords{};
  return r;
}

int32_t CLever::Die() {
  if (m_dyingTime != 0.0f) return 0;
  if (m_words.noChange == 0) {
    SetMainMotionByName(m_words.state ? "ANI_LEVER_OFF" : "ANI_LEVER_ON", -1, 1);
    RunCharEvent(this, m_placeText2);
    m_words.state = m_words.state ? 0 : 1;
  }
  std::atomic_ref<float>(m_baseHp).store(ShownMaxHp(this), std::memory_order_relaxed);
  return 0;
}

// ---- CObjFSwitch -------------------------------------------------------------------------------

int32_t CObjFSwitch::Reset() {
  const int32_t r = CCharMgr::Reset();
  m_switchState = kFSwitchNew;
  return r;
}

int32_t CObjFSwitch::Behave() {
  if (m_switchState == kFSwitchNew) {
    m_switchState = kFSwitchWaiting;
    SetMainMotionByName("ANI_STOP1", -1, 1);
  } else if (m_switchState == kFSwitchPressed) {
    if (IsMainMotionNamed(this, "ANI_STOP2")) {
      RunCharEvent(this, m_placeText2);
      m_switchState = kFSwitchDone;
    }
    return 0;
  } else if (m_switchState == kFSwitchDone) {
    return 0;
  }
  float hx = 0.0f, hy = 0.0f, t = 0.0f;
  if (!switches::PressShape(this, &hx, &hy, &t)) return 0;
  GameScene* scene = CurrentScene();
  bool pressed = false;
  if (m_charGroup == 0) {
    pressed = switches::OnIt(this, SceneLeader(scene), hx, hy, t);
  } else if (m_charGroup == 1 && scene) {
    int32_t on = 0;
    for (int32_t i = 0; i < 4; ++i) on += switches::OnIt(this, ScenePartyMember(scene, i), hx, hy, t) ? 1 : 0;
    pressed = on >= switches::kPressMembers;
  }
  if (!pressed) return 0;
  SetMainMotionByName("ANI_PATA1", -1, 1);
  m_switchState = kFSwitchPressed;
  return 1;
}

void SwitchesInstall() {
  RegisterCharClass("CLever", []() -> CArrangeBase* { return new CLever(); });
  RegisterCharClass("CObjFSwitch", []() -> CArrangeBase* { return new CObjFSwitch(); });
  MapGimmickHooks& h = GetMapGimmickHooks();
  h.leverWords = [](CCharMgr* lever) -> LeverWords* {
    auto* l = dynamic_cast<CLever*>(lever);
    return l ? &l->m_words : nullptr;
  };
  h.floorSwitchState = [](CCharMgr* floorSwitch) -> int32_t* {
    auto* s = dynamic_cast<CObjFSwitch*>(floorSwitch);
    return s ? &s->m_switchState : nullptr;
  };
}
