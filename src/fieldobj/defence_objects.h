// The wave-defence structures: the shared base with its three damage stages, capped repairs,
// going down and coming back; fences, decoys and crystals.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

constexpr int32_t kDefenceLevelWordA = 9850;  // bits 16-19 decoy, 28-31 pentacle
constexpr int32_t kDefenceLevelWordB = 9851;  // bits 8-11 musket, 20-23 gong
constexpr int32_t kStageShakeSe = 1535;

// The upgrade level in bits first .. first + 3 of a game-flag word.
int32_t DefenceLevel(int32_t word, int32_t firstBit);

class CItcObj_Base : public CCharMgr {
 public:
  CItcObj_Base() = default;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Die() override;
  int32_t AddHPWith(float amount, int32_t flags, CCharMgr* attacker) override;

  uint8_t m_destroyed = 0;
  int32_t m_stage = 0;  // 0 intact, 1 below two thirds, 2 below one third

 protected:
  // CItcObj_Base::AddHP without the decoy's pass-through (the gong's variant ends in it).
  int32_t BaseAddHP(float amount, int32_t flags, CCharMgr* attacker);
};

// Stage 2 at a third of the maximum HP or less, stage 1 at two thirds; each change shakes the
// camera and plays its sound. Stages never go back down here.
void UpdateDamageStage(CItcObj_Base* object);

class CItcObj_BaseFence : public CItcObj_Base {};

class CItcObj_Decoy : public CItcObj_Base {
 public:
  CItcObj_Decoy();
  int32_t IsItcDecoy() override { return 1; }
  int32_t m_decoyLevel = 0;
};

class CItcObj_Crystal : public CItcObj_Base {
 public:
  CItcObj_Crystal() = default;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Die() override;
  int32_t AddHPWith(float amount, int32_t flags, CCharMgr* attacker) override;
  int32_t IsItcCrystal() override { return 1; }
  int32_t IsMonster() override { return 0; }
  int32_t GetColorClass() override;
  float m_crystalFloat = 0.0f;
  int32_t m_crystalWord = 1;
  uint8_t m_battleNotice = 0;  // set by the wave-defence mode while the crystal counts
};

// The answers of the target searches and hits: whether the party may fight a character (not the
// structures it defends: base, fences, decoys, pentacles and muskets), and whether an object takes
// hits and shows a gauge (the event-collision objects and the rock gimmick).
bool IsTargetableByParty(CCharMgr* c);
bool IsHittableObject(CCharMgr* c);

// Registers the classes and installs the two answers above.
void DefenceObjectsInstall();
