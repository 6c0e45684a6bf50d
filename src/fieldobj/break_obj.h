// Breakable objects (barrels, crates, crystals): placed objects with HP that the party breaks.
// CBreakObj plays its death motion, fades out over ten frames and is released; CBreakObj2
// stays in its broken pose and, when it belongs to no group, rewards the attacker with SP and
// EX gauge. An object whose after-check script drops items makes a member call it out the
// first time the leader sees it.
#pragma once
#include <cstdint>

#include "fieldobj/obj_char.h"

constexpr int32_t kTypeBreakObj = 266;
constexpr int32_t kTypeBreakObj2 = 269;

// The after-check script that drops items when the object breaks.
constexpr const char* kBreakDropScript = "system:BreakDrop";
constexpr int32_t kBreakNoticeVoice = 27;
constexpr int32_t kBreakRewardSP = 5000;
constexpr int32_t kBreakRewardEX = 5000000;

enum BreakNotice : int32_t { kBreakNoticeUndecided = 0, kBreakNoticeWaiting = 1, kBreakNoticeDone = 2 };

class CBreakObj : public CBasicObj {
 public:
  int32_t Behave() override;
  int32_t Die() override;
  // The name of the motion shown (the tests' stand-in reports its own).
  virtual const char* ShownMotion();

  // Survives Reset.
  int32_t m_notice = kBreakNoticeUndecided;

 protected:
  // The first death frame both classes share: effects stopped, "ANI_DEAD", the after-check
  // script, death timer and alpha 1.
  void StartDeath();
};

class CBreakObj2 : public CBreakObj {
 public:
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Die() override;
};
