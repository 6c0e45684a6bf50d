#include "player/player_area.h"
#include "player/fall_recovery.h"
#include "player/leader_play.h"

#include <new>

#include "chara/char_hit.h"
#include "chara/chara_area.h"
#include "player/companion.h"
#include "player/leader_start.h"
#include "player/player.h"
#include "player/player_life.h"
#include "player/player_targets.h"
#include "player/boost_effects.h"
#include "player/control_chr.h"
#include "player/stop_flag_hooks.h"
// Wall run and water dash.
#include "player/wall_run.h"

namespace {
PlayerArea g_area;  // the area's one record
}

PlayerArea& GetPlayerArea() { return g_area; }

void ResetPlayerArea() {
  g_area.~PlayerArea();
  new (&g_area) PlayerArea();
}

const char* PlayerStepName(PlayerStep step) {
  static constexpr const char* kNames[] = {
      "ReadMoveStick", "WallRunSwayStep", "DashStep", "StaminaRegenStep", "BoostGaugeStep",
      "ChooseAutoTarget", "ClimbStep", "ChooseMoveMotion", "ProcessActionInput", "StruggleStep",
      "AssistJumpMarkerStep", "RestingRecovery", "GuardFireStep", "QuickCureInput", "PlatformRideStep",
      "AreaVolumeStep", "UseSkill", "FollowRouteStep", "ChooseAttackTarget", "ClassAiHookA", "SeekItem",
      "ClassAiHookB", "PartyMoveStep", "UpdateIdle"};
  static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(PlayerStep::Count));
  const auto i = static_cast<size_t>(step);
  return i < static_cast<size_t>(PlayerStep::Count) ? kNames[i] : "?";
}

uint8_t AiActionOfCompanionMode(int32_t mode) {
  for (const CompanionModeAction& row : kCompanionModeActions)
    if (row.companionMode == mode) return row.aiAction;
  return kAiFollow;
}

void PlayerInstall() {
  PlayerArea& area = GetPlayerArea();
  area.camera = &area.sceneCamera;
  CharaArea& chara = GetCharaArea();
  chara.motion.clearChargeReady = [](CCharMgr* c) {
    if (CPlayer* p = AsCPlayer(c)) p->ClearChargeReady();
  };
  chara.hitHooks.trySkillOnKill = [](CCharMgr* attacker, int32_t level, bool crossed, int32_t rank) {
    if (CPlayer* p = AsCPlayer(attacker)) p->TrySkillOnKill(level, crossed, rank);
  };
  LeaderStartInstall();
  // The leader's safe ground and the return from a fall.
  FallRecoveryInstall();
  PlayerServicesInstall();
  ControlChrInstall();
  BoostEffectsInstall();
  StopFlagHooksInstall();
  CompanionInstall();
  BoostSkillInstall();
  TargetsInstall();
  LifeInstall();
  ChantHoverInstall();
  AreaVolumeInstall();
  PlayerMoveInstall();
  PlayerInputInstall();
  // Hook shot.
  HookShotInstall();
  // Wall run and water dash.
  WallRunInstall();
  // Glide and insight, charge strike and shadow dive.
  GlideChargeInstall();
  // Leader support steps.
  LeaderSupportInstall();
  // The leader's play: its tick step and the services play reads.
  LeaderPlayInstall();
}
