// The player fields the movement steps of this area read and write. The player class
// (player/player.h) derives from this record, so the movement steps reach them without
// including a later area; the climbing check still answers "not climbing".
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

class CPlayerBody : public CCharMgr {
 public:
  int32_t IsPlayerClass() override { return 1; }

  float m_waterSurface = 0.0f;   // height of the water surface the player is in
  float m_headDepth = 0.5f;      // head depth below the surface
  float m_ceilingLimit = -1e30f; // may not rise past it when at or above pos.z
  float m_stepOffset = 0.0f;     // step smoothing: drawn height offset
  int32_t m_narrowMode = 0;
  float m_turnLean = 0.0f;
  float m_playerPitch = 0.0f;
  uint8_t m_specialMove[2]{};
  float m_bumpTime = 0.0f;
  uint8_t m_bumpFlag = 0;
  float m_bumpCooldown = 0.0f;
  int32_t m_turnSide = 0;
  float m_wanderTimer = 0.0f;
  float m_wanderYaw = 0.0f;
  int32_t m_slowDescent = 0;     // 1 while descending slowly
  float m_slowDescentPhase = 0.0f;
  uint8_t m_stickyLanding = 0;
  uint8_t m_landing = 0;
  uint8_t m_slideLock = 0;
  float m_slowImmune = 0.0f;
  int32_t m_controlMode = 0;
  int32_t m_moveSpeedBonus = 0;  // percent, from the party member record
  const Matrix44* m_platformMatrix = nullptr;
  void* m_platform = nullptr;
  Vec4 m_platformOffset{};
  float m_platformYaw = 0.0f;
  int32_t m_exChainWord = 0;     // 3: the next EX-charged change clears it and the scene's byte
  // The talent motions' event word, written by their motion scripts and by the talents: the
  // hook shot's line leaves the hand at 1 and arrives at 2; the glide is in its paid phase at 1
  // and asks for its end motion at 2.
  int32_t m_motionEventWord = 0;
  // The talents a motion script forces on this tick (hook shot, wall run, glide, jump); the
  // movement step runs them whatever the buttons say. No motion command writes them yet.
  enum ForcedTalent : int32_t { kForceHook, kForceWall, kForceGlide, kForceJump, kForcedTalentCount };
  uint8_t m_forcedTalent[kForcedTalentCount]{};
  bool AnyForcedTalent() const {
    for (uint8_t b : m_forcedTalent)
      if (b) return true;
    return false;
  }
};

// The player record of a character, or null for characters of other classes.
inline CPlayerBody* AsPlayer(CCharMgr* c) { return c && c->IsPlayerClass() ? static_cast<CPlayerBody*>(c) : nullptr; }

// True while the leader plays its climb motion in climb mode 1; never until the player area lands.
inline bool IsClimbing(CCharMgr* c, int32_t skipStart) {
  (void)c, (void)skipStart;
  return false;
}
