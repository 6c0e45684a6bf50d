// The player area's state: one record, the only mutable file-scope object of the area. It holds
// the step table the action and behaviour steps call, the view of the camera, and the services
// of later areas the player steps reach.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/maths.h"
#include "player/camera.h"
#include "player/companion.h"
#include "player/leader_start.h"
// Area volumes and torch lights.
#include "player/area_volume.h"
// Hook shot.
#include "player/hook_shot.h"
// Glide and insight, charge strike and shadow dive.
#include "player/glide_charge.h"

class CCharMgr;
class CPlayer;

// The sub-steps the action and behaviour steps call, in the order they first run. Each entry
// is an empty step until the code that owns it installs a body; `probe`, when set, sees every
// step as it is reached (tests record the order with it).
enum class PlayerStep : int32_t {
  ReadMoveStick,
  WallRunSwayStep,
  DashStep,
  StaminaRegenStep,
  BoostGaugeStep,
  ChooseAutoTarget,
  ClimbStep,
  ChooseMoveMotion,
  ProcessActionInput,
  StruggleStep,
  AssistJumpMarkerStep,
  RestingRecovery,
  GuardFireStep,
  QuickCureInput,
  PlatformRideStep,
  AreaVolumeStep,
  UseSkill,
  FollowRouteStep,
  ChooseAttackTarget,
  ClassAiHookA,
  SeekItem,
  ClassAiHookB,
  PartyMoveStep,
  UpdateIdle,
  Count
};
const char* PlayerStepName(PlayerStep step);

struct PlayerSteps {
  // The stick (x, y: -127 to 127, y up) and the world move vector it asks for.
  void (*readMoveStick)(CPlayer* p, float* x, float* y, Vec4* move) = nullptr;
  void (*wallRunSwayStep)(CPlayer* p) = nullptr;
  void (*dashStep)(CPlayer* p, float x, float y) = nullptr;
  void (*staminaRegenStep)(CPlayer* p) = nullptr;
  void (*boostGaugeStep)(CPlayer* p) = nullptr;
  void (*chooseAutoTarget)(CPlayer* p) = nullptr;
  void (*climbStep)(CPlayer* p, float x, float y) = nullptr;
  void (*chooseMoveMotion)(CPlayer* p, float x, float y) = nullptr;
  void (*processActionInput)(CPlayer* p, int32_t motion) = nullptr;
  void (*struggleStep)(CPlayer* p) = nullptr;
  void (*assistJumpMarkerStep)(CPlayer* p) = nullptr;
  void (*restingRecovery)(CPlayer* p) = nullptr;
  void (*guardFireStep)(CPlayer* p) = nullptr;
  void (*quickCureInput)(CPlayer* p) = nullptr;
  void (*platformRideStep)(CPlayer* p) = nullptr;
  void (*areaVolumeStep)(CPlayer* p, int32_t arg) = nullptr;
  void (*useSkill)(CPlayer* p, int32_t skill) = nullptr;
  void (*followRouteStep)(CPlayer* p) = nullptr;
  void (*chooseAttackTarget)(CPlayer* p, int32_t arg) = nullptr;
  void (*seekItem)(CPlayer* p) = nullptr;
  void (*partyMoveStep)(CPlayer* p, bool flee) = nullptr;
  // The follower's idle handling; with a warp pending it fades the follower out (WarpFade).
  void (*updateIdle)(CPlayer* p, int32_t arg) = nullptr;
  void (*probe)(CPlayer* p, PlayerStep step) = nullptr;
  // Stick, dash, move motions and climbing: the input chain's charge-ready step, which a
  // climbing tick ends with (the motion the tick began with).
  void (*chargeReadyStep)(CPlayer* p, int32_t motion) = nullptr;
  // Player input and actions: what the input step asks of the talents, the boost and skill
  // shortcuts and the classes. The talent steps answer 1 when they acted; each is skipped
  // (answering 0) until its owner installs it.
  int32_t (*hookShotInput)(CPlayer* p) = nullptr;
  int32_t (*shadowDiveInput)(CPlayer* p) = nullptr;
  int32_t (*insightInput)(CPlayer* p, int32_t arg) = nullptr;
  int32_t (*glideInput)(CPlayer* p, int32_t handled) = nullptr;
  int32_t (*wallTalentInput)(CPlayer* p) = nullptr;
  // Confirm where fishing may start starts it; true when it did (the press is then spent).
  bool (*fishingStart)(CPlayer* p) = nullptr;
  // The charge strike's step: the attack button held and whether an attack may start.
  void (*chargeStrikeInput)(CPlayer* p, int32_t held, int32_t allowed) = nullptr;
};

// The camera's values the player steps read and write. The camera installs its own; the
// default answers as a camera that follows nobody.
struct ControlBlend {
  float a, b;       // the first and second blend values
  float s, d, e;    // stick blend, drift, decay
};
class PlayerCameraLink {
 public:
  virtual ~PlayerCameraLink() = default;
  // The stick damping value, or null.
  virtual float* StickDamping() { return nullptr; }
  virtual int32_t EventMode() { return 0; }
  virtual void SetFollowed(CCharMgr* character, Vec4* heightPoint) { (void)character, (void)heightPoint; }
  virtual CCharMgr* GameplayFollowed() { return nullptr; }
  virtual void SetGameplayFollowed(CCharMgr* character) { (void)character; }
  virtual void SetSnapBlendCounter(int32_t frames) { (void)frames; }
  // The world point in the 480 x 272 viewport; false without a view.
  virtual bool WorldToScreen(const Vec4* world, float* sx, float* sy) {
    (void)world;
    *sx = 240.0f, *sy = 136.0f;
    return false;
  }
  virtual ControlBlend* Blend() { return nullptr; }
  // The depth reference point; false without one.
  virtual bool DepthReference(Vec4* out) { (void)out; return false; }
};

// The link over the running scene's camera (the current game's scene); with no scene it
// answers as the default.
class SceneCameraLink final : public PlayerCameraLink {
 public:
  float* StickDamping() override;
  int32_t EventMode() override;
  void SetFollowed(CCharMgr* character, Vec4* heightPoint) override;
  CCharMgr* GameplayFollowed() override;
  void SetGameplayFollowed(CCharMgr* character) override;
  void SetSnapBlendCounter(int32_t frames) override;
  bool WorldToScreen(const Vec4* world, float* sx, float* sy) override;
  bool DepthReference(Vec4* out) override;
};

// Services of later areas; each may be null (the answer in the comment).
struct PlayerServices {
  // The party record's attribute kind, its three attribute timers and its all-attribute
  // timer; false (no attributes).
  bool (*memberAttributes)(const CPlayer* p, int32_t* kind, float timers[3], float* allTimer) = nullptr;
  // Boost, burst and skill use: the battle popup (kind, subject, detail, sub-type; 0 when not
  // added), the member's burst skill id (-1: none), the left stick in -127..127 with y up
  // (0, 0), and the skill glow and effect of a skill learned on a kill (nothing).
  int32_t (*addPopupWindow)(int32_t kind, int32_t subject, int32_t detail, int32_t subType) = nullptr;
  int32_t (*burstSkillId)(const CPlayer* p) = nullptr;
  void (*leftStick)(int32_t* x, int32_t* y) = nullptr;
  void (*learnedSkillShow)(CPlayer* p) = nullptr;
};

// What SaveCamera keeps for RestoreCamera: one slot for the whole program.
struct SavedCameraPose {
  EventPose pose;
  Vec4 eye, lookAt;
};

// Stick, dash, move motions and climbing: what the move steps hand to other areas. The install
// points them at the effect and party code; tests record through them.
struct PlayerMoveServices {
  // The dash effect on the leader's model, following it.
  void (*spawnDashEffect)(CPlayer* p, int32_t effectId) = nullptr;
  // A party voice line of a member (type index - 1) for a situation.
  void (*voice)(GameScene* scene, int32_t member, int32_t situation) = nullptr;
};

// Leader support steps: the world queries, input and effects they use (tests record through
// them). The install points them at the chara searches, the map, the pad and the effects.
struct LeaderSupportServices {
  // The nearest character of a kind mask within range and the cone (cosine) of the facing.
  CCharMgr* (*findInCone)(CCharMgr* leader, float range, float coneCos, uint32_t kindMask) = nullptr;
  CCharMgr* (*findNearestEnemy)(CCharMgr* leader, float range) = nullptr;
  // True while the target is near the leader or in its sight.
  bool (*canKeepTarget)(CCharMgr* leader, CCharMgr* target) = nullptr;
  // The point on the 480 x 272 screen with the view built toward `toward` at the scale.
  bool (*projectFrom)(const Vec4* toward, const Vec4* point, float scale, float* sx, float* sy) = nullptr;
  // The floor under `from` within `length`: its point, normal and attribute word.
  bool (*floorBelow)(CCharMgr* c, const Vec4* from, float length, Vec4* point, Vec4* normal, uint32_t* attr) = nullptr;
  bool (*segmentClear)(CCharMgr* c, const Vec4* from, const Vec4* to) = nullptr;
  // The left stick (-127..127) and whether any of pad actions 0 to 4 is newly pressed.
  void (*mashInput)(int32_t* x, int32_t* y, bool* pressed) = nullptr;
  // An effect of a set ("THIS" or "SYSTEM") at a point, following `follow` when given.
  void (*spawnEffect)(CPlayer* p, const char* set, int32_t effectId, const Vec4* at, CCharMgr* follow) = nullptr;
  void (*stopSystemEffect)(CPlayer* p, int32_t effectId) = nullptr;
};

struct PlayerArea {
  PlayerSteps steps{};
  PlayerServices services{};
  PlayerMoveServices move{};  // stick, dash, move motions and climbing
  CompanionServices companion{};
  PlayerCameraLink defaultCamera;
  PlayerCameraLink* camera = &defaultCamera;
  SceneCameraLink sceneCamera;  // what the boot points `camera` at
  // The services the camera calls.
  CameraHooks cameraHooks = CameraHookDefaults();
  // The start placement's services.
  SavedCameraPose savedCamera{};
  // Death and resting recovery: the missing boost time row has been logged.
  uint8_t boostTimeLogged = 0;
  // Area volumes and torch lights.
  AreaVolumeServices areaVolume{};
  // Hook shot: the hook-shot targets it asks for.
  HookShotServices hookShot{};
  // Glide and insight, charge strike and shadow dive.
  TalentServices talents{};
  // Leader support steps: their services, and the missing camera distance row has been logged.
  LeaderSupportServices support{};
  uint8_t swayRowLogged = 0;
};

PlayerArea& GetPlayerArea();
void ResetPlayerArea();
// Installs the player's operations into the hooks of the character and motion areas.
void PlayerInstall();
// Points the party character's services at the earlier areas that answer them (PlayerInstall
// calls it; sounds are the boot's).
void PlayerServicesInstall();
// Player input and actions: fills the input and quick-cure steps.
void PlayerInputInstall();
// 0, 1 or 2: the camera's own setting when it holds one; else 0 with a registered boss, or
// with flag 509 and no controlled character (or a disguised one); else 2.
int32_t GetControlMode(GameScene* scene);
// Stick, dash, move motions and climbing: fills their steps and the turn lean (PlayerInstall
// calls it).
void PlayerMoveInstall();
