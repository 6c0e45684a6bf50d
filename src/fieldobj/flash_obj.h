// Light switches: lamp-like objects (torches, braziers, glowing crystals) that the party turns
// off and on by hitting them. Each hit flips the object and fades up to three linked lights of
// the map over 30 frames: a point light, a map light by name and a map light by id; after a set
// time it flips back by itself. It runs a light-weight update and stops updating its model while
// it is out of view.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

constexpr int32_t kTypeFlashObj = 274;
constexpr int32_t kFlashFadeFrames = 30;
constexpr int32_t kFlashHitSE = 1850;
constexpr int32_t kFlashEffectRow = 192;

class CFlashObj : public CCharMgr {
 public:
  CFlashObj();
  int32_t Reset() override;
  int32_t StepMatrix(int32_t arg) override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override { return 1; }
  int32_t Die() override { return 0; }  // never dies
  bool NeedsMapMarker() override { return false; }
  int32_t AddHP(float amount, int32_t flag) override;

  // The name of the motion shown (the tests' stand-in reports its own).
  virtual const char* ShownMotion();

  uint8_t m_stillPose = 0;
  int8_t m_viewCount = 10;
  uint8_t m_initialised = 0;
  uint8_t m_homeState = 0;
  uint8_t m_state = 0;           // 1 lit, 0 out
  uint8_t m_effectOnOut = 0;
  uint8_t m_lightingPending = 0;
  float m_revertTimer = 0.0f;
  float m_revertTime = 0.0f;
  float m_valueA = 0.0f;
  int32_t m_valueB = 0;
  int32_t m_wait2Motion = -1;
  int32_t m_mapLightId = -1;
  char m_names[2][64] = {};
  char m_pointLight[32] = {};
  char m_mapLight[32] = {};
};

// From the map's placement; the revert time in frames.
void FlashObjSetup(CFlashObj* o, int32_t mode, float revertTime, float valueA, int32_t valueB, const char* name1,
                   const char* name2, const char* pointLight, const char* mapLight, const char* lightIdName);
void FlashObjToggle(CFlashObj* o);
// The brightness (0..1) of the linked point light and map light by id; -1 when not linked.
float FlashPointLightLevel(CFlashObj* o);
float FlashMapLightLevel(CFlashObj* o);
