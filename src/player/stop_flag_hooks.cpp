#include "player/stop_flag_hooks.h"

#include "chara/arrange_base.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "field/scene_blend.h"
#include "game/char_icon.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/stop_flags.h"
#include "libmisc/maths.h"
#include "libmisc/syslock.h"
#include "model/node.h"
#include "player/camera.h"
#include "player/player.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"

namespace {

constexpr uint32_t kAtodeSceneBlend = 30;

constexpr float kDegToRad = 0.0174533f;

CCharMgr* Chr(SceneObject* object) { return object ? AsCharMgr(ArrangeOf(object)) : nullptr; }

// The heading that looks from the character toward the point.
float HeadingTo(const CCharMgr* from, const Vec4& to) {
  return SafeAtan2(to.x - from->m_pos.x, to.y - from->m_pos.y) + kPi;
}

// The turn goal goes with the heading, or the turning step would turn it back.
void SetHeading(CCharMgr* c, float heading) {
  c->m_yaw = c->m_yawGoal = c->m_yawTarget = heading;
  c->m_yawDelta = 0.0f;
}

// The point is copied, so a target that goes away leaves nothing dangling behind.
void LookAt(CCharMgr* c, CCharMgr* target) {
  Vec4 origin = target->m_pos;
  if (target->m_model) {
    const Matrix44& m = target->m_model->m_worldmatrix;
    origin = Vec4{m.m[12], m.m[13], m.m[14], 1.0f};
  }
  c->m_look.lookTarget = target;
  c->m_look.lookPoint = origin;
  c->m_lookTarget = &c->m_look.lookPoint;
}

void EndLook(CCharMgr* c) {
  c->m_look.lookTarget = nullptr;
  c->m_look.lookTargetWord = 0;
  c->m_lookTarget = nullptr;
  c->m_look.pitch = c->m_look.yaw = c->m_look.blend = 0.0f;
}

// Talent motions and their state end; party characters are player characters.
void ResetActions(SceneObject* object) {
  if (CPlayer* p = AsCPlayer(Chr(object))) p->ResetActionState();
}

void TurnPartnerToLeader(SceneObject* partnerObject, SceneObject* leaderObject) {
  CCharMgr* partner = Chr(partnerObject);
  CCharMgr* leader = Chr(leaderObject);
  if (!partner || !leader) return;
  partner->m_talkHeading = partner->GetYaw();
  if (!(partner->m_flags & kCharFlagOptionT)) SetHeading(partner, HeadingTo(partner, leader->m_pos));
  partner->m_talkMark = 1;
  partner->m_yawDelta = 0.0f;
  partner->m_moveInput = partner->m_prevMoveInput = partner->m_velocity = partner->m_motionPush = Vec4{};
  partner->m_knockBack = Vec4{};
  if (!(partner->m_flags & kCharFlagOptionB)) LookAt(partner, leader);
  if (!(partner->m_flags & kCharFlagOptionW)) partner->SetMainMotionByName("ANI_WAIT", -1, 1);
}

void FacePartner(SceneObject* object, SceneObject* partnerObject) {
  CCharMgr* c = Chr(object);
  if (!c || !partnerObject || object == partnerObject) return;
  SetHeading(c, HeadingTo(c, *ArrangeOf(partnerObject)->GetPos()));
  CCharMgr* partner = Chr(partnerObject);
  if (partner && partner->m_model && (partner->m_kind & 0xF)) LookAt(c, partner);
}

void EndConversation(SceneObject* object, bool restoreHeading) {
  CCharMgr* partner = Chr(object);
  if (!partner) return;
  // Only a partner the talk turned has a heading of its own to get back.
  if (restoreHeading && partner->m_talkMark && partner->Kind() == 2) SetHeading(partner, partner->m_talkHeading);
  partner->m_talkMark = 0;
  EndLook(partner);
}

void KeepInfoFlags(SceneObject* object, uint32_t keep, bool clearLook) {
  CCharMgr* c = Chr(object);
  if (!c) return;
  c->m_flags &= keep;
  if (clearLook) EndLook(c);
}

// A party character stands still in its plain colours and its neutral motion.
void ResetPose(SceneObject* object) {
  CCharMgr* c = Chr(object);
  if (!c) return;
  c->ClearMovement(0);
  c->m_baseColor = c->m_tint = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  c->m_specular = CCharMgr::SpecularRecord{};
  c->m_colorTint = CCharMgr::ColorTint{};
  c->m_colorTint.fullRange = 1;
  c->ChangeBattleStance(0, 0, 0);
  if (c->m_kind & 1) c->m_action = 0;
}

// The pool is emptied under its lock: shown markers fade their effects first, then every
// marker's effects stop at once.
void ClearCharIcons(GameScene* scene) {
  if (!scene) return;
  CharIconPool* pool = &scene->charIcons;
  SysLockGuard guard(&pool->lock);
  CharIconFadeOutByOwner(pool, nullptr);
  CharIconReleaseByOwner(pool, reinterpret_cast<const void*>(~uintptr_t{0}));
}

}  // namespace

void ReleaseChrScripts(GameScene* scene) {
  for (int32_t i = 0; i < ArrangeCount(); ++i) {
    CCharMgr* c = AsCharMgr(ArrangeAt(i));
    if (!c || !(c->m_kind & 0xFF)) continue;
    CharScriptSlot* slot = &c->m_scriptB;
    if (slot->scriptId < 0) continue;
    // The scene blends the script's function made go once their frames are done.
    if (scene && slot->funcContext) {
      SysLockGuard hold(&scene->blendLock);
      const TCMemMgr& blends = GamePool(kPoolSceneBlend);
      for (int32_t b = 0; blends.items && b < blends.count; ++b)
        if (auto* blend = static_cast<SceneBlend*>(blends.items[b]); blend && blend->owner == slot->funcContext)
          if (GetAtodeRecord()) SetAtode(kAtodeSceneBlend, blend, 0);
    }
    c->ReleaseScriptCall(slot);
    for (ScriptValue& arg : slot->args) arg = ScriptValue{};
  }
}

namespace {

// An event that asked for it starts from the map's own camera: the picture cross-fades over
// 10 frames, the camera is reset, set to the map's pose at once and recentred.
void EventCameraReset(GameScene* scene) {
  SceneCamera* cam = SceneCameraOf(scene);
  if (!cam) return;
  if (scene->context && scene->context->kernel) StartCrossFade(scene->context->kernel, 10);
  CameraReset(cam, 0);
  float pose[6];
  if (CameraMapPose(cam, pose))
    CameraLookAtSetup(cam, 0, pose[0], CameraYaw(cam), pose[1] * kDegToRad, pose[2] * kDegToRad, 0.0f, 0.0f,
                      nullptr, nullptr);
  CameraRecenter(cam);
}

}  // namespace

void StopFlagHooksInstall() {
  StopFlagHooks& stop = GetStopFlagHooks();
  stop.talkPartner = [](SceneObject* leader) -> SceneObject* {
    CCharMgr* c = Chr(leader);
    return c ? c->m_interactTarget : nullptr;
  };
  stop.endSpecialAction = ResetActions;
  stop.clearActionState = ResetActions;
  stop.turnPartnerToLeader = TurnPartnerToLeader;
  stop.facePartner = FacePartner;
  stop.endConversation = EndConversation;
  stop.keepInfoFlags = KeepInfoFlags;
  stop.resetPose = ResetPose;
  stop.clearCharIcons = ClearCharIcons;
  stop.releaseChrScripts = ReleaseChrScripts;
  stop.eventCameraReset = EventCameraReset;
  stop.clampMemberTable = [](GameContext* context) {
    if (context && context->scene) ClampMemberTable(context->scene);
  };
}
