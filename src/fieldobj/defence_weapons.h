// The wave-defence weapons: the pentacle that notes monsters standing on it, the musket that
// turns toward the nearest monster in range and fires, and the gong that stuns the monsters when
// it is struck down and then recovers by itself.
#pragma once
#include <cstdint>

#include "fieldobj/defence_objects.h"

// Whether an object in scan slot `slot` (character number mod 8) scans on a tick that moved the
// scene's whole-frame clock from prev to now: every eight frames each slot once.
bool DefenceScanDue(int32_t prev, int32_t now, int32_t slot);
// The musket's reach and reload at a level.
float MusketReach(int32_t level);
float MusketReload(int32_t level);
// The aim in degrees toward a target at (dx, dy) from the musket facing yaw, in (-180, 180].
float MusketAim(float dx, float dy, float yaw);
// A gong's stun in frames for a monster of rank r.
int32_t GongStunFrames(float strength, int32_t rank);

class CItcObj_Pentacle : public CItcObj_Base {
 public:
  CItcObj_Pentacle();
  void SetPos(float x, float y, float z) override;
  int32_t Behave() override;
  void PreStep() override;
  int32_t IsItcPentacle() override { return 1; }
  int32_t m_levelValue = 0;
  // The ground under the last placement: its tilt and height.
  float m_groundPitch = 0.0f, m_groundRoll = 0.0f, m_groundSample = 0.0f;
  int32_t m_occupied = 0;
  struct Entry {
    int32_t on;
    float amount;
  } m_effects[3]{};
  double m_lastClock = -1.0;
};

class CItcObj_Musket : public CItcObj_Base {
 public:
  CItcObj_Musket();
  int32_t Behave() override;
  int32_t IsItcMusket() override { return 1; }
  int32_t m_levelValue = 0;
  float m_aim = 0.0f;     // degrees
  float m_reload = 0.0f;  // frames
  double m_lastClock = -1.0;
};

class CItcObj_Gong : public CItcObj_Base {
 public:
  CItcObj_Gong();
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Die() override;
  int32_t AddHPWith(float amount, int32_t flags, CCharMgr* attacker) override;
  int32_t IsItcGong() override { return 1; }
  int32_t m_levelValue = 0;
  float m_quakeRatio = 0.0f;
  float m_ringTimer = 0.0f;
  // Rings: stuns the monsters in the world and reports how many it stunned.
  int32_t Ring();
};

void DefenceWeaponsInstall();
