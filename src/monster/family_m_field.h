// Family M field monsters: the look-at base whose post step turns a chain of head joints toward
// the target (the class table gives each species its joints, limits and eye-line correction),
// and the three species whose whole behaviour is that look-at and a motion-driven look mode.
#pragma once
#include <cstdint>

#include "monster/family_m.h"

class CNode;

// How a class corrects the look for its eye line (from its feature nodes).
enum class MEyeRule : uint8_t {
  kNone = 0,
  kEyesAhead,           // a point one unit ahead of the eyes gives a pitch correction
  kEyesAheadNotAtk16,   // as kEyesAhead, none during "ANI_ATK16", "_LP", "_ED"
  kJawVector,           // the jaw minus the eyes' midpoint; only a mode-3 fall-back vector
  kBrows,               // the body minus the eyebrows' midpoint gives a yaw correction
};

// Which first-slot motions let the head track (LookMode 0; any other motion gives 2).
enum class MLookRule : uint8_t {
  kStand = 0,   // "ANI_WAIT", "ANI_RUN", "ANI_WALK"
  kStandAtk16,  // those and "ANI_ATK16", "_LP", "_ED"; turns to "ANI_ATK16_ED" past 85 degrees
  kStandAtk6,   // those and "ANI_ATK6", "_LP", "_ED"
};

// One row of the look-at class table.
struct MLookAtClass {
  const char* className;
  int32_t jointCount;         // 1-3, joint 0 first
  MJointSetup joints[3];
  const char* features[3];    // eye-line nodes; null entries unused
  uint8_t setsThinkWait30;
  MEyeRule eye;
  MLookRule look;
};
inline constexpr int32_t kMLookAtClassCount = 6;
extern const MLookAtClass kMLookAtClasses[kMLookAtClassCount];
// The row of a class name, or null.
const MLookAtClass* FindMLookAtClass(const char* className);

// A field monster with a head look-at.
class CMonsMLookAt : public CMonsSAI_M {
 public:
  // A null class (no table row) sets up no chain and keeps LookMode at 2.
  explicit CMonsMLookAt(const MLookAtClass* lookClass = nullptr);
  ~CMonsMLookAt() override = default;

  // The look-at set-up: caches the context, ThinkWait 30 where the table says, clears
  // LastLookYaw, sets up the chain and feature nodes when the model exists.
  void SetupAfterLoad() override;
  // Writes LookMode from the first slot's motion; 1.
  int32_t AITick() override;
  // LookAtPostStep, then the base post step when the look-at did not handle it.
  void PostStep() override;

  // The look mode of this step's first-slot motion (and the ATK16 turn-out).
  void UpdateLookMode();
  int32_t LookMode();

  const MLookAtClass* m_lookClass;
  LookAtJoint m_headChain[3];          // HeadChain
  CNode* m_featureNodes[3] = {};       // FeatureNodes
  int32_t m_lookModeCode = kMLookModeWork;  // LookModePtr: the CHRWORK word
  float m_lastLookYaw = 0.0f;          // LastLookYaw
};

// The look-at post step; true when UpdateHeadLookAt handled the chain (the base post step is
// then skipped).
bool LookAtPostStep(CMonsMLookAt* monster);
// The target point of the post step (the party target's body point, else one unit ahead of the
// chain's end node), before any mode-3 change.
Vec4 MLookAtTargetPoint(CMonsMLookAt* monster);
// The eye-line correction of the class: E (radians) and, for the vector rules, the mode-3
// fall-back vector. False when the rule needs nodes that are missing (or has none).
bool MEyeCorrection(CMonsMLookAt* monster, float* e, Vec4* fallback);

class CMonsM3000 : public CMonsMLookAt {
 public:
  CMonsM3000();
};

class CMonsM3550 : public CMonsMLookAt {
 public:
  CMonsM3550();
};

class CMonsM4501 : public CMonsMLookAt {
 public:
  CMonsM4501();
};

// Registers CMonsM3000, CMonsM3550 and CMonsM4501 with a class registry.
void InstallFamilyMFieldMonsters(MonsterClassRegistrar registrar);
