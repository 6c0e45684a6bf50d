// M4503: a family M field monster that, when its placement puts it on patrol (CHRWORK[47] = 1),
// walks between the first two route markers of the map, runs its own sighting test in place of
// the core's give-up rules (chasing while it sees the target and for a countdown after losing
// it) and eases its body radius down while patrolling or standing.
#pragma once
#include <cstdint>

#include "monster/family_m_field.h"

struct M4503RoutePoint {
  Vec4 point{};
  uint8_t used = 0;
};

class CMonsM4503 : public CMonsMLookAt {
 public:
  CMonsM4503();
  ~CMonsM4503() override = default;

  // The patrol sighting, then the family M field step.
  int32_t Behave() override;
  // On patrol and the target not seen; otherwise clears Patrolling.
  int32_t SpecialCondition1() override;
  // 1: walk the route.
  int32_t SpecialAction(int32_t number) override;
  // The look-at set-up, then the patrol set-up.
  void SetupAfterLoad() override;

  // Reads the patrol mode and the status record's search values, finds the route markers and,
  // on patrol, widens the core's search values so that only this class gives the target up.
  void SetupPatrol();
  // The sighting test, the lose countdown and the body radius easing of one behaviour step.
  void PatrolSighting();
  // The next used route point after index i (i itself when the other one is unused).
  int32_t NextRoutePoint(int32_t i) const;

  M4503RoutePoint m_routePoints[2];  // RoutePoints
  int32_t m_routeIndex = 0;          // RouteIndex
  float m_savedBodyRadius = 0.0f;    // SavedBodyRadius
  float m_sightHalfAngle = 0.0f;     // SightHalfAngle (radians)
  float m_loseTimeReset = 0.0f;      // LoseTimeReset (frames)
  float m_loseCountdown = 0.0f;      // LoseCountdown (frames)
  float m_nearRange = 0.0f;          // NearRange
  float m_stillTime = 0.0f;          // StillTime (frames)
  int32_t m_lastHitCount = 0;        // LastHitCount
  uint8_t m_patrolActive = 0;        // PatrolActive
  uint8_t m_patrolling = 0;          // Patrolling
  uint8_t m_targetSeen = 0;          // TargetSeen
};

// Registers CMonsM4503 with a class registry.
void InstallM4503(MonsterClassRegistrar registrar);
