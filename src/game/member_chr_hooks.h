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
};

// Member m's (0-19) character, null for none. The helpers below take a null character too
// and then give the empty answer.
SceneObject* MemberChrOf(GameContext* context, int32_t m);
SceneObject* MemberChrOf(GameScene* scene, int32_t m);
int32_t MemberChrKind(const SceneObject* chr);
int32_t MemberChrType(const SceneObject* chr);
LevelStatus* MemberChrLevel(SceneObject* chr);
LevelStatus* MemberChrBonus(SceneObject* chr);
float MemberChrStatus(SceneObject* chr, int32_t kind);
// Null when the character has no position to give.
const float* MemberChrPosition(const SceneObject* chr);
