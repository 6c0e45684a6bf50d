// Party voice lines: a member speaks a situation line through the scene-voice table, by the
// situation's chance, with per-member and shared cooldowns and the battle's restrictions; and a
// character's voice or sound played with the scene's current-speaker bookkeeping.
#pragma once
#include <cstdint>

#include "game/member_records.h"

class SceneObject;
struct GameScene;


struct VoiceSituation {
  int32_t key;          // voice-scene key; -1 for a reply (the partner gives the key)
  int32_t chance;       // per mille
  bool shared;          // one member speaking holds the situation for all
  float cooldown;       // time steps
  int32_t partnerBit;   // replies: the partner's attack-attribute bit
};

// The situation table; null for a situation outside 0-31.
const VoiceSituation* FindVoiceSituation(int32_t situation);

// True when a line was started. member -1 picks a random member standing in the order.
bool PartyVoicePlay(GameScene* scene, int32_t member, int32_t situation);
// A random other member of the current scene's order fit to answer; -1 when none.
int32_t PickVoicePartner(int32_t exclude);
// Plays a sound or voice for a character (PlaySE3D's result); position may be null.
int32_t PlayChrSE(GameScene* scene, SceneObject* chr, int32_t id, const float* position, float volume, int32_t handle,
                  float range);
// The scene update's share: every positive cooldown lowered by the time step, not below 0.
void LowerVoiceCooldowns(GameScene* scene, float step);
