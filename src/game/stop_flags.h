// The stop flags: the game context's word (sceneState) whose bits freeze parts of the game
// while an event runs. Event scripts set and clear bits with four commands; setting or
// clearing some bits, and seven whole preset values, also does one-time clean-up, partly in
// the scene's own values and partly in the characters and the camera (through the hooks).
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;
class SceneObject;

constexpr uint32_t kStopEventMask = 0x200401;  // an event holds the player
constexpr uint32_t kStopEventPair = 0x401;
constexpr uint32_t kStopConversation = 0x40;
constexpr uint32_t kStopKeepPartyMoving = 0x80;
constexpr uint32_t kStopRevive = 0x80000;
constexpr uint32_t kStopAutosave = 0x100000;
constexpr uint32_t kStopCameraReset = 0x400000;

// Whole values that are compared as values, not as bits.
bool IsStopFlagPreset(uint32_t value);

// The scene values the stop flags reset; what they mean belongs to the scene's readers.
struct StopFlagSceneValues {
  uint8_t leaderLightAtEvent;  // the leader's own light was lit when the event began
  uint8_t eventByte;           // cleared by 0x202409
  float poseValues[4];         // -1, 0, 0, 0 after a conversation pose
  float blend;                 // 1.0 after a conversation pose or the end of the event pair
  float partyScale;            // 1.0 when the event pair is cleared
  int32_t presetValues[2];     // cleared by a preset
  uint8_t memberEvent[20][60]; // each party slot's event block, zeroed by the two large presets
};

// What the stop flags do to the objects of later areas; any may be null.
struct StopFlagHooks {
  bool (*leaderLightLit)(GameScene* scene) = nullptr;
  // A party character's special action ends and its normal motion set comes back.
  void (*endSpecialAction)(SceneObject* chr) = nullptr;
  // One effect of the "SYSTEM" set stopped on the leader.
  void (*stopLeaderEffect)(SceneObject* leader, int32_t effect) = nullptr;
  // Every placed object's called script stopped and released.
  void (*releaseChrScripts)(GameScene* scene) = nullptr;
  // The camera reset of an event start: a 10-frame cross-fade, reset, look-at from the map
  // camera, recentre.
  void (*eventCameraReset)(GameScene* scene) = nullptr;
  // A running camera distance transition re-based to a span of 10.
  void (*rebaseCameraDistance)(GameScene* scene) = nullptr;
  void (*clearLeaderEventValues)(SceneObject* leader) = nullptr;
  // The character icon pool emptied.
  void (*clearCharIcons)(GameScene* scene) = nullptr;
  // Every placed object clears its event bytes: 1 the first, 2 the second, 3 both.
  void (*clearObjectEventBytes)(GameScene* scene, int32_t bytes) = nullptr;
  // Battle popups in state 0, then 5, back to their start value.
  void (*resetBattlePopups)(GameScene* scene) = nullptr;
  // A party character's preset values (three values, the two event values).
  void (*clearPresetValues)(SceneObject* chr) = nullptr;
  void (*clearActionState)(SceneObject* chr) = nullptr;
  // The conversation pose of a party-order character: movement, colours and motion reset.
  void (*resetPose)(SceneObject* chr) = nullptr;
  // The character the leader is interacting with, or null.
  SceneObject* (*talkPartner)(SceneObject* leader) = nullptr;
  // An NPC partner saves its heading and turns to the leader (unless its info flags say not).
  void (*turnPartnerToLeader)(SceneObject* partner, SceneObject* leader) = nullptr;
  // A party-order character faces the partner (and looks at it).
  void (*facePartner)(SceneObject* chr, SceneObject* partner) = nullptr;
  // The partner loses its conversation mark and look-at; restoreHeading: an NPC partner gets
  // its saved heading back.
  void (*endConversation)(SceneObject* partner, bool restoreHeading) = nullptr;
  // A party character keeps only these info-flag bits; clearLook: it loses its look-at too.
  void (*keepInfoFlags)(SceneObject* chr, uint32_t keep, bool clearLook) = nullptr;
  void (*clampMemberTable)(GameContext* context) = nullptr;
  // Every entry of the current map's object list loses its event index.
  void (*clearMapObjectIndexes)(GameScene* scene) = nullptr;
};

StopFlagHooks& GetStopFlagHooks();

// owner: the script's object, the partner when the leader has none.
void SetStopFlag(GameContext* context, uint32_t bits, SceneObject* owner);
void ResetStopFlag(GameContext* context, uint32_t bits, SceneObject* owner);
// Game flag n := the word (outside 0-19999: logged, nothing stored).
void SaveStopFlag(GameContext* context, int32_t n);
// The word := game flag n, without any side effect; outside 0-19999 nothing.
void RestoreStopFlag(GameContext* context, int32_t n);
