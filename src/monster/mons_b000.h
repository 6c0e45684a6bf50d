// Boss B000: a four-legged family Y boss in an arena lined with wall characters. It raises
// walls out of the floor with two attacks, smashes walls in the way of the others, and turns
// its neck and head toward the target with the jaw angle kept in the head's look-at.
#pragma once
#include <cstdint>

#include "monster/boss_y_think.h"
#include "monster/look_at_joint.h"

class CArrangeBase;
class CNode;

namespace BOSS_B000 {

inline constexpr int32_t kB000Walls = 16;
inline constexpr int32_t kB000Actions = 16;
// The raised wall's state bits: hidden and out of play.
inline constexpr uint32_t kB000WallDown = 0x100004u;

// Indices of the stored motion ids.
enum B000Motion : int32_t { kB000Atk1, kB000Atk2, kB000Atk3, kB000Atk4, kB000Atk6, kB000Atk7, kB000Atk12, kB000Dead,
                            kB000MotionCount };

class CMonsB000 : public CBossSAI_Y {
 public:
  CMonsB000();
  ~CMonsB000() override = default;

  void GetAimPoint(Vec4* out) override;
  void PreStep() override;
  int32_t Die() override;
  void PostStep() override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // True when a sphere at the world point touches the box of a standing wall; with knock,
  // every touched wall is knocked down.
  bool B000WallTest(const Vec4& point, float radius, bool knock);
  // Knocks wall index down (-1: all walls); empty, lowered or already falling walls stay.
  void B000LowerWall(int32_t index);
  // Raises the first lowered wall at the point, turned by angle from the boss's facing.
  void B000RaiseWall(const Vec4& point, float angle);
  // The per-frame wall work: sunk walls count as lowered again, and the motion signals 50
  // (raise) and 55 (smash) of the current attack are handled.
  void B000WallEvents();

  CCharMgr* m_walls[kB000Walls] = {};
  CNode* m_jawTop = nullptr;
  CNode* m_jaw = nullptr;
  LookAtJoint m_neck{};
  LookAtJoint m_head{};
  int32_t* m_actWords = nullptr;  // act words 1-16 (index 0-15)
  float m_lookYaw = 0.0f;         // the turn memory of the look-at
  BossActState m_act{};
  int32_t m_wallCount = 0;
  int32_t m_motionIds[kB000MotionCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace BOSS_B000

using BOSS_B000::CMonsB000;

// The factory's constructor of the class.
CArrangeBase* CreateMonsB000();

// Registers CMonsB000 and CMonsB001 with a class registry (the object factory's).
void InstallMonsB000B001(bool (*registrar)(const char* name, CArrangeBase* (*create)()));
