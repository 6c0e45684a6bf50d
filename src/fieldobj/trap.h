// Traps: a gimmick with a resting and an active pose and the transitions between them. A start
// condition (proximity, a period, a frontal ray, a posted event number, a hit) and an end
// condition (nobody near, a duration, the ray clear, a posted event number) drive it; each
// transition can post an event number and run a script.
#pragma once
#include <cstdint>

#include "fieldobj/obj_char.h"

constexpr int32_t kTypeTrapFirst = 323;
constexpr int32_t kTypeTrapLast = 326;
constexpr int32_t kTrapScriptBytes = 64;

enum TrapMode : int32_t { kTrapNear = 1, kTrapTimed = 2, kTrapRay = 3, kTrapPosted = 4, kTrapHit = 5 };

class CTrap : public CBasicObj {
 public:
  int32_t Reset() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  int32_t IsTrap() override { return 1; }
  // A hit starts a mode-5 trap and never lowers its HP.
  bool OwnHPChange(float amount, int32_t revive, CCharMgr* attacker) override;

  // The motion queries the trap decides by: whether the main motion is the named one, and
  // playing a named motion (false when the motion set lacks it).
  virtual bool InMotion(const char* name);
  virtual bool PlayIfExists(const char* name);
  // Whether the motion set has a resting motion.
  virtual bool HasRestingMotion();

  int32_t m_startMode = 0, m_endMode = 0;
  float m_startValue = 0.0f, m_endValue = 0.0f;  // seconds or ray lengths
  int32_t m_startNumber = 0, m_endNumber = 0;    // the event numbers of mode 4
  float m_startDelay = 0.0f;
  uint8_t m_restartDuration = 0;
  int32_t m_startEvent = 0, m_endEvent = 0;
  char m_startScript[kTrapScriptBytes] = {};
  char m_endScript[kTrapScriptBytes] = {};
  float m_periodCounter = 0.0f, m_startCountdown = 0.0f, m_endCountdown = 0.0f;
  uint8_t m_running = 0, m_endRequested = 0;
};

void TrapSetup(CTrap* trap, int32_t startMode, int32_t endMode, float startValue, float endValue, float startDelay,
               int32_t restartDuration, int32_t startEvent, int32_t endEvent, const char* startScript,
               const char* endScript);
void TrapStart(CTrap* trap, int32_t atOnce);
void TrapEnd(CTrap* trap);
bool TrapNearTest(CTrap* trap);
bool TrapRayTest(CTrap* trap, float length);

void TrapInstall();
