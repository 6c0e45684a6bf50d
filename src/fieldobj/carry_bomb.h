// The carried bomb: a wave-defence objective pushed along a rail in a tug of war, party attacks
// one way and monster attacks the other. It never takes damage; at an end it counts down and
// explodes.
#pragma once
#include <cstdint>

#include "fieldobj/defence_objects.h"

struct CKeyTrack;

class CItcObj_CarryBomb : public CItcObj_Base {
 public:
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Die() override { return 0; }
  int32_t IsMonster() override { return 1; }
  int32_t IsItcCarryBomb() override { return 1; }
  int32_t AddHPWith(float amount, int32_t flags, CCharMgr* attacker) override;
  // The wave-defence mode gives the bomb its rail (the track's keys are its points).
  void SetRail(const CKeyTrack* rail);

  const CKeyTrack* m_rail = nullptr;
  int32_t m_keyCount = 1;
  float m_railLength = 1.0f;
  float m_progress = 0.0001f;
  float m_balance = 0.0f;
  float m_speed = 0.0f;
  float m_endTimer = 0.0f;
  float m_forwardA = 0.0f, m_forwardB = 0.0f, m_backwardA = 0.0f, m_backwardB = 0.0f;
  Vec4 m_lastMarker{-100000.0f, 0.0f, 0.0f, 0.0f};
  int32_t m_lastMarkerFrame = -1;

 private:
  void MarkerStep(GameScene* scene);
  void EndStep(GameScene* scene, float step);
};

// The point at arc length t x rail length along the rail's key points; (-100000, 0, 0) without
// a rail.
Vec4 RailPoint(const CItcObj_CarryBomb* bomb, float t);
// The speed factor of a balance with maximum HP m: forward only when the party leads by more
// than a tenth, backward as soon as the monsters lead; 0 for m of 0 or less.
float BombSpeedFactor(float balance, float m);

void CarryBombInstall();
