// What the object-set binding, the drops and the pose operations need of later areas.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
class CNode;
struct GameScene;

// The leader light a character's light record starts from.
struct CharLeaderLight {
  Vec4 colour{};
  Vec4 direction{};
  float strength = 0.0f;  // 0..10
  uint8_t on = 0;
};

// The record FillLightParams fills for the model draw.
struct CharLightParams {
  CharLeaderLight leader{};
  Vec4 colour{};
  float intensity = 0.0f;
  Vec4 deltaColour{};
  float deltaIntensity = 0.0f;
  uint8_t blendSwitch = 0;
  uint8_t secondSwitch = 1;
  float halfValue = 0.0f;
  float glow = 0.0f;
  float rim = 0.0f;
  uint8_t shadowSwitch = 1;
  float opacity = 1.0f;
};

// The equipment ids the add-on models read: two layered equipment slots, the costume slot, and
// the member record's first equipment and shield ids (0 or -1: none).
struct CharEquipIds {
  int32_t layered[2] = {-1, -1};
  int32_t costume = 0;
  int32_t first = -1;
  int32_t shield = -1;
};

// What the binding, drops and pose operations need of later areas. Each may be null; then the
// call does nothing and the value is the neutral one named beside it.
struct CharBindHooks {
  // The first status record of the character's type applied to it (status set-up, drop table,
  // attributes); nothing.
  void (*applyStatusRecord)(CCharMgr* chr) = nullptr;
  // The model node of a new sub-hitbox part; null: a fresh CNode.
  CNode* (*newPartNode)() = nullptr;
  // Drops: the item spawn and the coins (both: nothing).
  void (*spawnDropItem)(GameScene* scene, int32_t item, const Vec4* position, float direction, uint32_t flags,
                        float scale) = nullptr;
  void (*dropMoneyCoins)(int32_t amount, int32_t spread, int32_t kind, const Vec4* position, float factor) = nullptr;
  // The leader light; off.
  void (*leaderLight)(CharLeaderLight* out) = nullptr;
  // Party equipment of a member; false for a non-member (the status record's ids are used).
  bool (*memberEquip)(CCharMgr* chr, CharEquipIds* out) = nullptr;
};

