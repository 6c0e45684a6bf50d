// Warp points: the party activates one by stepping into its box (a bit of four game flags
// remembers it, its look and map marker change and a sound plays); standing in one heals the
// whole party and marks the place as a safe point. The scene forces the step after a warp and
// the checkpoint command forces it on a named point.
#pragma once
#include <cstdint>

#include "fieldobj/obj_char.h"

constexpr int32_t kTypeWarpPt = 267;
constexpr int32_t kWarpHealRest = 60;     // frames between heals
constexpr int32_t kWarpMarkerNew = 12;    // + 1 once activated
constexpr int32_t kWarpSafePointFlag = 547;
constexpr int32_t kWarpSound = 1051;
constexpr int32_t kWarpHealEffectRow = 204;
constexpr float kWarpForcedReach = 10.0f;

class CWarpPt : public CBasicObj {
 public:
  int32_t Reset() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  bool NeedsMapMarker() override { return !m_markerRegistered; }
  void RegisterMapMarker() override;
  int32_t IsWarpPoint() override { return 1; }

  uint8_t m_soundOn = 1;
  uint8_t m_markerRegistered = 0;
  uint8_t m_voiceDone = 0;
  uint8_t m_grounded = 0;            // the ground snap of the first update is done
  int32_t m_firstUpdatePending = 1;  // the box is still relative to the position
  int32_t m_healCountdown = 0;
  int32_t m_warpId = -1;             // 0..123; -1 none
  Vec4 m_boxMin{-2.5f, -2.5f, -2.5f, 0.0f};
  Vec4 m_boxMax{2.5f, 2.5f, 2.5f, 0.0f};
};

// Whether warp id n's bit is set; ids outside 0..123 have none.
bool WarpPointActivated(GameContext* context, int32_t warpId);
// The warp step: every frame unforced from Behave; forced from the scene after a warp and from
// the checkpoint command.
void UpdateWarpPoint(CWarpPt* point, int32_t forced);
// Adds the point's marker (kind 12, or 13 activated) unless it is registered already.
void RegisterWarpMarker(CWarpPt* point, int32_t activated);
// The warp point within 10 units of the controlled character gets a forced step.
void ForceNearestWarpPoint(GameScene* scene);

void WarpPointInstall();
