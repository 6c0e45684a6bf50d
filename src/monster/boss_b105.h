// Boss B105: a family Z boss with ten weighted actions whose weights follow distance, facing and
// health, a focus-pulse attack each time its health falls below half, a camera it steers while
// it is the registered boss, and a model that fades while the camera is inside its parts.
#pragma once
#include <cstdint>

#include "monster/boss_b003.h"

class CArrangeBase;

// A camera request of the boss's motion scripts: time in frames (above 0: new), base pitch and
// the two look heights.
struct ZCameraRequest {
  float time, pitch, lookMax, lookMin;
};
// A new request (time above 0) becomes the camera's override and is consumed.
void ZTakeCameraRequest(ZBossCamera* cam, ZCameraRequest* request);

// Caps the HP word at M = status values 30 + 33; answers M.
float ZCapHealth(CCharMgr* boss);
// The health test of the decide steps: caps the HP at M = status values 30 + 33 and answers
// whether the HP before the cap plus the HP bonus is at most half of M (both capped at 9999
// for a party character).
bool ZHalfHealth(CCharMgr* boss);

namespace BOSS_B105 {

inline constexpr int32_t kB105Actions = 10;
inline constexpr int32_t kB105Table = 10;  // ATK1-9, UNI3
inline constexpr int32_t kB105FocusPart = 19;

enum B105State : int32_t {
  kB105Approach = 9,
  kB105LowHealth = 11,
  kB105Idle = 12,
  kB105OpeningTurn = 13,
  kB105Decide = 14,
  kB105Turn = 15,
  kB105ApproachDone = 16,
};

class CMonsB105 : public CBossSAI_Z {
 public:
  CMonsB105() = default;
  ~CMonsB105() override = default;

  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void PreStep() override;
  int32_t Die() override;
  void SetupAfterLoad() override;
  void Think() override;
  int32_t AITick() override;

  // The camera is inside one of the collision shapes of the boss's sub-parts.
  bool IsCameraInPartShapes();

  void RunState(int32_t depth);
  void Decide(int32_t depth);
  // Queues table entry slot (wait: waitOverride when 0 or more, else formulaWait) and ends the
  // state.
  void QueueSlot(int32_t slot, int32_t formulaWait, int32_t idleModeOverride);
  void StartTurn(float timeLimit, float rate, int32_t returnTo);

  ZBossCamera m_camera{};          // cameraOverride, cameraDefault
  ZCameraRequest m_cameraRequest{};  // written by the motion scripts
  ZActionSlot m_waitSlotCopy{};
  ZActionSlot m_table[kB105Table]{};
  int32_t m_state = kB105OpeningTurn;
  int32_t m_returnState = kB105Decide;
  int32_t m_lastAction = 12;
  int32_t m_nextState = kB105Decide;
  int32_t m_waitOverride = -1;
  int32_t m_desire[kB105Actions] = {};
  float m_cooldown[kB105Actions] = {};
  int32_t m_lowHealth = 0;
};

}  // namespace BOSS_B105

using BOSS_B105::CMonsB105;

inline constexpr int32_t kMonsB105TypeId = 0x100069;
// Registers "CMonsB105" with the factory.
void InstallBossB105(ZMonsterClassRegistrar registrar);
