// Fishing mode itself: the per-tick driver, its state machine from the first aim to the
// result, the entry and exit set-up of the mode, and the start request the player's confirm
// issues where fishing is possible.
#pragma once
#include <cstdint>

#include "fishing/fishing_system.h"

class SceneObject;

enum FishingState : int32_t {
  kFishIdle, kFishBegin, kFishAim, kFishFaceCast, kFishCast, kFishCastFailed, kFishSpotCheck, kFishSpotFound,
  kFishWait, kFishNoBite, kFishNibble, kFishStrike, kFishFailed, kFishHooked, kFishFightCalm, kFishFightPull,
  kFishFightRush, kFishLanding, kFishEscaped, kFishResult, kFishFinish, kFishEnd
};

// What the driver asks of input, the fishing character, sounds, voices, effects, icons, the talk
// window and the bag; the defaults reach the running game, a test puts fakes in their place. A
// null member does nothing and answers 0, false or "".
struct FishingDriverServices {
  bool (*triggered)(int32_t action) = nullptr;  // newly pressed (pad actions, remapped)
  bool (*held)(int32_t action) = nullptr;
  int32_t (*stickX)() = nullptr;  // -127..127
  int32_t (*stickY)() = nullptr;
  // The character's current main motion's name ("" without one), whether it has ended, a switch
  // by name (looping), and the signal word its motion scripts set.
  const char* (*motionName)(SceneObject* c) = nullptr;
  bool (*motionEnded)(SceneObject* c) = nullptr;
  void (*setMotion)(SceneObject* c, const char* name) = nullptr;
  int32_t (*motionSignal)(SceneObject* c) = nullptr;
  void (*setMotionSignal)(SceneObject* c, int32_t value) = nullptr;
  void (*setYaw)(SceneObject* c, float yaw) = nullptr;
  uint8_t (*keepVisible)(SceneObject* c) = nullptr;
  void (*setKeepVisible)(SceneObject* c, uint8_t value) = nullptr;
  uint32_t (*controlWord)(SceneObject* c) = nullptr;
  void (*setControlWord)(SceneObject* c, uint32_t value) = nullptr;
  int32_t (*charaId)(SceneObject* c) = nullptr;  // -1 none
  // A node of the character's model by name ('@' prefix search); false when not found.
  bool (*nodePosition)(SceneObject* c, const char* name, Vec4* out) = nullptr;
  // The game context's blocking state bits.
  uint32_t (*blockingState)(FishingSystem* system) = nullptr;
  // The active member of party slot i (0-3) other than the leader, or null.
  SceneObject* (*partyMember)(FishingSystem* system, int32_t i, SceneObject* leader) = nullptr;
  void (*playSe)(FishingSystem* system, int32_t id, const Vec4* at) = nullptr;
  // The cast's sounds and voices stopped (voice cues cleared, their channels silenced).
  void (*stopSounds)(FishingSystem* system) = nullptr;
  void (*playVoice)(FishingSystem* system, SceneObject* speaker, int32_t key) = nullptr;
  // The effect of a balance row at a matrix (null: no position), scaled; stopped by row.
  void (*effect)(FishingSystem* system, const char* row, const Matrix44* at, float scale) = nullptr;
  void (*effectStop)(FishingSystem* system, const char* row) = nullptr;
  void (*iconAdd)(FishingSystem* system, SceneObject* c, int32_t kind) = nullptr;
  void (*iconsFadeOut)(FishingSystem* system, SceneObject* c) = nullptr;
  bool (*talkShown)(FishingSystem* system) = nullptr;
  // A page in the talk window shown for 10 with mode 3; the window closed; a popup.
  void (*talkText)(FishingSystem* system, const char* text) = nullptr;
  void (*talkClose)(FishingSystem* system) = nullptr;
  void (*popup)(FishingSystem* system, const char* text) = nullptr;
  const char* (*literalText)(FishingSystem* system, int32_t n) = nullptr;  // null when missing
  const char* (*itemName)(FishingSystem* system, int32_t item) = nullptr;
  int32_t (*bagCount)(FishingSystem* system, int32_t item) = nullptr;
  // The bag count lowered by one (the item's unique state cleared when it reaches 0).
  void (*bagTakeOne)(FishingSystem* system, int32_t item) = nullptr;
  float (*cameraYaw)(FishingSystem* system) = nullptr;
  int32_t (*mapNumber)(FishingSystem* system) = nullptr;
  void (*setFlag)(FishingSystem* system, int32_t flag, int32_t value) = nullptr;
  // A landed fishing monster comes out at the point facing the fishing character; null when it
  // cannot. Then it becomes the scene's foe and the battle timer runs.
  SceneObject* (*reviveMonster)(FishingSystem* system, SceneObject* monster, const Vec4& point,
                                SceneObject* leader) = nullptr;
  void (*setFoe)(FishingSystem* system, SceneObject* monster) = nullptr;
  // A spot sign's motion changed under the sign's motion lock.
  void (*signMotion)(CFishSignObj* sign, const char* name) = nullptr;
  // The scene's battle word and battle timer zeroed.
  void (*clearBattle)(FishingSystem* system) = nullptr;
};

FishingDriverServices& GetFishingDriverServices();
void ResetFishingDriverServices();

// The start: confirm with mode 13 writes startPos, then state 1. False (nothing done) when
// fishing cannot start.
bool FishingRequestStart(FishingSystem* system, SceneObject* leader);

// The driver's members at the system's start; its buffers freed at its release (the scene's
// teardown has ended the mode before).
void FishingDriverReset(FishingSystem* system);
void FishingDriverRelease(FishingSystem* system);

void FishingUpdate(FishingSystem* system, SceneObject* leader);
void FishingDriverStep(FishingSystem* system, SceneObject* leader, bool ending);
void FishingModeEnd(FishingSystem* system, SceneObject* leader);
void FishingModeEnter(FishingSystem* system, SceneObject* leader);
void FishingModeLeave(FishingSystem* system, SceneObject* leader, bool ending);
void FishingReadyAgain(FishingSystem* system, SceneObject* leader, bool removeLure);
void FishingTimersStep(FishingSystem* system);
void FishingHideParty(FishingSystem* system, SceneObject* leader);
void FishingShowMessage(FishingSystem* system, int32_t kind, bool toTalkWindow);
void FishingFailMessage(FishingSystem* system, SceneObject* leader, int32_t kind);
int32_t FishingBaitCount(FishingSystem* system);
// The state word, then the step, then the flag, each as one whole word.
void FishingSetState(FishingSystem* system, int32_t state, int32_t step = 0);

// ---- Aim, cast, lure and bite ----------------------------------------------------------------
void FishingAimUpdate(FishingSystem* system, SceneObject* leader);
bool FishingTurnTo(FishingSystem* system, SceneObject* leader, const Vec4* point);
bool IsFishingMotion(SceneObject* leader);
bool IsFishingMotionNo(SceneObject* leader, int32_t n);
void FishingLaunchLure(FishingSystem* system, SceneObject* leader, float power);
void FishingLureFlightStep(FishingSystem* system);
void FishingLureArc(FishingSystem* system, const Vec4& start, const Vec4& target, float time);
float FishingReelBack(FishingSystem* system, SceneObject* leader, const FishInfo* fish);
void FishingReelBackStep(FishingSystem* system);
void FishingLureRemove(FishingSystem* system, bool hideSplash);
// A ring of effects around a spot on the water; without a row the progressive ring of
// "FISH_EFX_SPOT" that grows over 30 ticks.
void FishingSpotRingEffect(FishingSystem* system, const PlaceInfo* place, const char* row);
void FishingBobberStep(FishingSystem* system, int32_t kind);
void FishingBobberSettle(FishingSystem* system);
// One step of states 2 to 12; of 13 to 16 and 18; of 17 and 19.
void FishingCastStateStep(FishingSystem* system, SceneObject* leader, int32_t state);
void FishingFightStateStep(FishingSystem* system, SceneObject* leader, int32_t state);
void FishingLandingStateStep(FishingSystem* system, SceneObject* leader, int32_t state);

// ---- Fight -----------------------------------------------------------------------------------
enum FishingFightResult : int32_t { kFightStay, kFightToCalm, kFightToPull, kFightToRush, kFightLanded, kFightEscaped };
void FishingFightReset(FishingSystem* system, SceneObject* leader);
int32_t FishingFightStep(FishingSystem* system, SceneObject* leader);
int32_t FishingReadFightInput(FishingSystem* system, int32_t demand);
// Fatigue at the fight's time for the bout's fish.
float FishingFatigue(const FishingSystem* system);
// The share of the drain a missed brace costs e ticks into a rush.
float FishingRushCost(float e);
void FishingScreenHitEffect(FishingSystem* system, int32_t action);
void FishingFishSplash(FishingSystem* system, SceneObject* leader, int32_t action);
// The uniform scale of the moving fish's splash by its kind.
float FishingSplashScale(int32_t kind);
void FishingSpeedLinesStep(FishingSystem* system, float step);

// ---- Landing and result ----------------------------------------------------------------------
void FishingLandingSplash(FishingSystem* system, bool landed);
void FishingCatchDisplayClear(FishingSystem* system);
void FishingResultVoice(FishingSystem* system, SceneObject* leader);
int32_t FishingResultVoiceKey(const FishBout& bout);
// The bout's view for the screens, from the bout the bite chose.
void FishingBoutViewFill(FishingSystem* system);
