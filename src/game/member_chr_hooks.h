// The party members' characters as the game and the party code ask about them. The character
// area fills these when it starts (below it a character is only a pointer); every hook may be
// null, and the helpers below then give the empty answer named beside them.
#pragma once
#include <cstdint>

class SceneObject;
struct GameContext;
struct GameScene;
struct LevelStatus;

struct MemberChrHooks {
  // Member m's character (PartyChrSlot); empty: no character.
  SceneObject* (*memberChr)(GameContext* context, int32_t m) = nullptr;
  int32_t (*kind)(const SceneObject* chr) = nullptr;            // kind word; 0
  int32_t (*typeId)(const SceneObject* chr) = nullptr;          // 0
  LevelStatus* (*levelStatus)(SceneObject* chr) = nullptr;     // null
  LevelStatus* (*levelBonus)(SceneObject* chr) = nullptr;      // null
  // GetStatusValue of a character; 0.
  float (*statusValue)(SceneObject* chr, int32_t kind) = nullptr;
  const float* (*position)(const SceneObject* chr) = nullptr;    // x, y, z, w; null
};

// Member m's (0-19) character, null for none.
SceneObject* MemberChrOf(GameContext* context, int32_t m);
SceneObject* MemberChrOf(GameScene* scene, int32_t m);
int32_t MemberChrKind(const SceneObject* chr);
int32_t MemberChrType(const SceneObject* chr);
LevelStatus* MemberChrLevel(SceneObject* chr);
LevelStatus* MemberChrBonus(SceneObject* chr);
float MemberChrStatus(SceneObject* chr, int32_t kind);
// Null when the character has no position to give.
const float* MemberChrPosition(const SceneObject* chr);
