// What the party code reaches in the areas above it: the characters (the character area fills
// these when it starts; below it a character is only a pointer) and the services of areas not
// built yet (voices, sounds, popups, damage numbers, effects, script labels, the menus). Every hook may be null; the party code then takes the empty answer given
// beside it.
#pragma once
#include <cstdint>

class SceneObject;
struct GameContext;
struct GameScene;
struct LevelStatus;

struct PartyChrHooks {
  // The controlled character and the scene's character list (member m's character is
  // MemberChrHooks'). Empty: no characters.
  SceneObject* (*controlled)(GameContext* context) = nullptr;
  int32_t (*sceneChrCount)(GameScene* scene) = nullptr;
  SceneObject* (*sceneChr)(GameScene* scene, int32_t index) = nullptr;
};

struct PartyServiceHooks {
  // PlaySceneVoice with the fixed arguments 1, -1, 360, 0; the line number or -1. Null: the
  // scene-voice table played without game access.
  int32_t (*playSceneVoice)(GameContext* context, int32_t speaker, int32_t key) = nullptr;
  void (*addDamageNumber)(int32_t kind, int32_t value, float x, float y, float z, float scale) = nullptr;
  void (*addPopupWindow)(int32_t member) = nullptr;
  void (*levelUpEffect)(GameScene* scene, SceneObject* chr, int32_t effectId) = nullptr;
  int32_t (*resolveScriptLabel)(const char* text) = nullptr;  // 0: none
  // Stores a script call in the scene's call queue; false when none was queued.
  bool (*queueScriptCall)(GameScene* scene, const char* text, SceneObject* target) = nullptr;
  // After an equipment change that touched the bag: face icons, the member's effect file, the
  // party panel.
  void (*equipmentChanged)(GameContext* context, int32_t member) = nullptr;
};

struct PartyHooks {
  PartyChrHooks chr;
  PartyServiceHooks services;
};
