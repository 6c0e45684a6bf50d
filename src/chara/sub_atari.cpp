// The sub-hitbox part's frame and its hits: following the owner, mirroring its state, and
// passing the damage, push and lift of a hit on to it.
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_hit_internal.h"
#include "chara/char_status.h"
#include "chara/char_status_internal.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "render/kernel/atode.h"

namespace sub_atari {
namespace {

constexpr float kAwayX = -200000.0f;
constexpr float kDrawnLimitX = -100000.0f;
constexpr float kUnplacedNodeX = 10000.0f;
constexpr uint32_t kOwnFlagBits = 0x40000380u;
constexpr uint32_t kOutOfPlay = kCharFlagParked | kCharFlagHidden;
constexpr uint32_t kShapeActive = 0x1u;

bool OwnerAlive(CCharMgr* owner) {
  GameContext* context = SceneContext(CurrentScene());
  if (context && context->registeredBoss == owner) return true;
  return ShownHp(owner) >= 1.0f || owner->m_dyingTime <= 0.0f || owner->m_fadeAlpha >= 0.001f;
}

void Park(CSubAtari* part, bool drawn) {
  part->m_pos = Vec4{kAwayX, 0.0f, 0.0f, 0.0f};
  if (drawn) part->m_flags &= ~kCharFlagHidden;
  else part->m_flags |= kCharFlagHidden;
}

}  // namespace
}  // namespace sub_atari

using namespace sub_atari;

Vec4 SubAtariRotatedOffset(const Vec4& o, float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return Vec4{o.x * c + o.y * s, -o.x * s + o.y * c, o.z, 0.0f};
}

int32_t SubAtariSide(const Vec4& offset, float yaw) {
  return hit::SideOf(hit::WrapPi(SafeAtan2(offset.x, offset.y) + 3.141593f - yaw));
}

void CSubAtari::SubPartHook() {
  CCharMgr* o = m_owner;
  if (!o) return;
  m_flags = (o->m_flags & ~kOwnFlagBits) | (m_flags & kOwnFlagBits);
  m_flags2 = HitLoad(o->m_flags2);
  m_flags3 = o->m_flags3;
  m_moveFlags = o->m_moveFlags;
  m_yaw = o->m_yaw;
  m_yawTarget = o->m_yawTarget;
  m_onGround = HitLoad(o->m_onGround);
}

int32_t CSubAtari::Update(int32_t, int32_t, int32_t) {
  m_flags |= kCharFlagNoShadow;
  CCharMgr* owner = m_owner;
  if (!owner) {
    // The release list keeps one entry per request: an ownerless part asks once.
    if (!m_releaseQueued && GetAtodeRecord()) {
      m_releaseQueued = 1;
      SetAtode(10u, this, 0);
    }
    m_flags = (m_flags & ~kCharFlagNeverCulled) | kOutOfPlay;
    return 0;
  }
  SubPartHook();
  ConditionTick(this);
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  if ((context && context->gameFlags[506] != 0) || (context && (context->sceneState.load() & 0x1u))) {
    m_frameFactor = scene ? scene->frameStep : 1.0f;
    ScriptValue zero{};
    SetChrWork(&zero, 3);
  }
  m_color = owner->m_color;
  m_tint = owner->m_tint;
  m_colourRecord = owner->m_colourRecord;
  if (ShownHp(this) < 1.0f) Die();
  // Placement.
  const Vec4 turned = SubAtariRotatedOffset(m_partOffset, owner->m_yaw);
  const bool nodePlaced = !m_partNode || m_partNode->m_worldmatrix.m[12] != kUnplacedNodeX;
  const bool wasDrawable = m_pos.x >= kDrawnLimitX;
  if (nodePlaced && OwnerAlive(owner)) {
    if (owner->IsParked()) {
      Park(this, wasDrawable);
    } else if (!m_worldFixed) {
      const float* m = m_partNode ? m_partNode->m_worldmatrix.m : nullptr;
      const Vec4 base = m ? Vec4{m[12], m[13], m[14], 0.0f} : owner->m_pos;
      m_pos = Vec4{base.x + turned.x, base.y + turned.y, base.z + turned.z, 0.0f};
      m_flags &= ~kCharFlagHidden;
    }
  } else {
    Park(this, false);
  }
  Matrix44 world{};
  MatrixIdentity(&world);
  world.m[12] = m_pos.x, world.m[13] = m_pos.y, world.m[14] = m_pos.z;
  m_world = world;
  m_modelMatrix = world;
  m_groundPoint = m_pos;
  if (m_model) m_model->m_worldmatrix = world;
  AdvanceSlotMotion(m_frameFactor, m_frameFactor, -1);
  m_onGround = HitLoad(owner->m_onGround);
  return 0;
}

void CSubAtari::OnHitImpulse(const AttackParams* params, int32_t, Vec4* knock, int32_t type, CCharMgr*) {
  CCharMgr* o = m_owner;
  if (!o) return;
  const bool held = o->TestFlagsA() || (o->m_flags & kCharFlagFloating) || (o->m_flags & 0x9000000u);
  if (!held) {
    if (type != 0) {
      HitStore(o->m_onGround, uint8_t{0});
      const float lift = params ? params->strength : 1.0f;
      HitStore(o->m_vSpeed, HitLoad(o->m_vSpeed) + lift * (type == 2 ? 0.1375f : 0.1f));
    }
    if (knock) {
      const float p = params ? params->knock : 1.0f;
      const float k = (1.0f - p) * 0.75f + p;
      hit::BlendKnockBack(o, Vec4{knock->x * k, knock->y * k, knock->z * k, 0.0f});
    }
  }
  if (!params || !(params->hitFlags & 0x10D00u)) hit::MarkMainSlots(o, kActHitLight);
}

void CSubAtari::OnDamaged(const AttackParams* params, int32_t, int32_t, int32_t flags, Vec4* knock, int32_t type,
                          int32_t launch, int32_t level, int32_t keep, CCharMgr* attacker) {
  CCharMgr* o = m_owner;
  if (!m_partHpMode) {
    // A part of its own HP stops colliding once it is gone, and keeps following.
    if (ShownHp(this) < 1.0f) CharAtariClearFlags(this, kShapeActive);
    return;
  }
  if (!o) return;
  int32_t damageMotion = -1, knockdownMotion = -1;
  hit::SideMotions(o, SubAtariSide(m_partOffset, m_yaw), &damageMotion, &knockdownMotion);
  o->OnDamaged(params, damageMotion, knockdownMotion, flags, knock, type, launch, level, keep, attacker);
  // The damage goes to the owner and the part is whole again.
  const float before = ShownHp(o);
  const float max = ShownMaxHp(this);
  AddHPFrom(o, BaseHp(this) - max, 0, m_lastAttacker);
  SetBaseHp(this, max);
  if (ShownHp(o) >= 1.0f) return;
  if (before >= 1.0f) {
    o->SetMainMotionByName("ANI_DEAD", -1, 1);
  } else if (o->m_kind == 4) {
    const int32_t m = o->m_anim[0].currentMotion;
    const int32_t knockDead = MotionId(o, "ANI_DEAD_KNOCK");
    if (knockDead >= 0 && m != MotionId(o, "ANI_DEAD_WEAK") && m != MotionId(o, "ANI_DEAD")) {
      if (const auto finish = GetCharaArea().statusHooks.battlePopupFinish) finish(o);
      o->SetMainMotion(knockDead, -1, 1);
    }
  }
}
