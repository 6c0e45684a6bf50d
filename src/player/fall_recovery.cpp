#include "player/fall_recovery.h"

#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "field/field_queries.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_tick_hooks.h"
#include "party/party_voice.h"
#include "platform/pad_state.h"
#include "player/camera.h"
#include "player/leader_start.h"
#include "render/kernel/frame.h"

namespace fall_recovery {
namespace {

constexpr uint32_t kNoSafeRecordStates = 0x10000082u;
constexpr uint32_t kNoSafeRecordMotion = 0x200000u;
constexpr int32_t kFallVoice = 22;
constexpr int32_t kCrossFadeFrames = 7;

bool Leader(GameScene* scene, LeaderView* out) {
  CCharMgr* c = SceneLeader(scene);
  if (!c) return false;
  out->position = *c->GetPos();
  out->blocked = c->TestFlagsB() || (c->m_flags.Load() & kNoSafeRecordStates) != 0 ||
                 (c->GetMotionAttrA() & kNoSafeRecordMotion) != 0;
  out->onGround = c->m_onGround != 0;
  out->object = c;
  return true;
}

// Over a kill surface, or more than 32 below the safe ground with nothing walkable under it.
bool FellFrom(GameScene* scene, const Vec4& safe) {
  CCharMgr* c = SceneLeader(scene);
  return c && c->CheckFallZone(&safe, 10, false) != 0;
}

bool SettleShadow(GameScene* scene) {
  CCharMgr* c = SceneLeader(scene);
  if (!c || !(c->m_shadowPoint.z > c->m_pos.z)) return false;
  c->m_shadowPoint.z += (c->m_pos.z - c->m_shadowPoint.z) * 0.25f;
  c->m_groundHeight = c->m_shadowPoint.z;
  return true;
}

void PutLeader(GameScene* scene, const Vec4& at) {
  CCharMgr* c = SceneLeader(scene);
  if (!c) return;
  c->SetWeaponDrawn(0);
  c->ClearMovement(1);
  c->SetPosV(&at);
  c->m_groundPoint = at;
  c->m_shadowPoint = at;
  c->m_groundHeight = at.z;
  c->m_onGround = 1;
  c->m_falling = 0;
  c->m_airTime = 0.0f;
  // The getting-up motion, where the motion set has one.
  c->SetMainMotionByName("ANI_OKIAGARI", -1, 1);
  c->m_prevPos = at;
  GameContext* context = scene->context;
  if (context && context->padState && context->inputMask) ResetStickTimers(*context->padState, *context->inputMask);
  if (SceneCamera* cam = SceneCameraOf(scene)) {
    CameraFollowCharacter(cam, c);
    CameraReset(cam, 0);
  }
  if (context && context->kernel) StartCrossFade(context->kernel, kCrossFadeFrames);
}

// Menus, events and pauses hold the fade back.
bool FadeHeld(GameScene* scene) {
  const GameContext* context = scene->context;
  if (!context) return false;
  return (context->sceneState & 0x200401u) != 0 || scene->sceneState != 0 || (scene->byteFlags & 0x68) != 0 ||
         scene->menuHandle != nullptr || context->gameFlags[544] == 1;
}

}  // namespace
}  // namespace fall_recovery

void FallRecoveryInstall() {
  FieldQueryHooks& h = GetFieldQueryHooks();
  h.leader = fall_recovery::Leader;
  h.fellFrom = fall_recovery::FellFrom;
  h.fallVoice = [](GameScene* scene) { PartyVoicePlay(scene, -1, fall_recovery::kFallVoice); };
  h.settleShadow = fall_recovery::SettleShadow;
  h.putLeader = fall_recovery::PutLeader;
  h.fadeHeld = fall_recovery::FadeHeld;
  GetSceneTickHooks().steps[kTickFallFadeStep] = [](GameScene* scene, float) { FallFadeStep(scene); };
}
