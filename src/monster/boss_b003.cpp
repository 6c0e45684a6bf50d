// Boss B003: set-up, the AI tick and the think step with its decide state and weighted choice;
// and the steps the family Z bosses with numbered think states share (camera override, turn
// state, weighted draw, probes).
#include "monster/boss_b003.h"

#include <algorithm>
#include <cmath>

#include "chara/char_mgr.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/jobs.h"
#include "libmisc/maths.h"
#include "player/camera.h"

namespace boss_b003 {
namespace {

constexpr float kNoHit = 1e8f;
constexpr float kProbe = 999.0f;
constexpr uint32_t kCameraStopBits = 0x400005u;

// The local vector (u, v) rotated by minus the yaw: (0, -v) ahead.
Vec4 LocalToWorld(float yaw, float u, float v) {
  const float y = -yaw;
  return Vec4{u * std::cos(y) - v * std::sin(y), u * std::sin(y) + v * std::cos(y), 0.0f, 0.0f};
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace boss_b003

// ---- Shared steps ----

void ZBossCameraSetup(ZBossCamera* cam) {
  cam->override = ZCameraOverride{};
  cam->defaults = ZCameraValues{};
  if (SceneCamera* sc = SceneCameraOf(CurrentScene()))
    cam->defaults = ZCameraValues{sc->play.basePitch, sc->play.lookHeightMax, sc->play.lookHeightMin};
}

void ZBossCameraStartOverride(ZBossCamera* cam, float time, float pitch, float lookMax, float lookMin) {
  cam->override = ZCameraOverride{time, ZCameraValues{pitch, lookMax, lookMin}};
}

void ZBossCameraStep(CMonster* boss, ZBossCamera* cam) {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  SceneCamera* sc = SceneCameraOf(scene);
  if (!context || !sc || context->registeredBoss != boss || !boss->m_mon.aiStarted) return;
  if (context->sceneState.load(std::memory_order_relaxed) & boss_b003::kCameraStopBits) return;
  // Without values taken at set-up there is nothing to ease back to.
  if (!(cam->defaults.pitch > 0.0f)) return;
  const float step = scene->frameStep;
  ZCameraValues goal = cam->defaults;
  if (cam->override.time > 0.0f) {
    const ZCameraValues& o = cam->override.values;
    goal = ZCameraValues{o.pitch, o.lookMax + 2.5f, o.lookMin + 2.2f};
    cam->override.time -= step;
  }
  auto ease = [step](float& value, float to, float rate) {
    if (std::fabs(to - value) > 0.001f) value += (to - value) * step * rate;
  };
  ease(sc->play.basePitch, goal.pitch, 0.15f);
  ease(sc->play.lookHeightMax, goal.lookMax, 0.03f);
  ease(sc->play.lookHeightMin, goal.lookMin, 0.03f);
  sc->play.zoomOutDelay = -1.0f;
  CameraSnapToIdeal(sc, 1);
}

int32_t ZDrawBelow(int32_t sum) {
  if (sum <= 0) return -1;
  if (sum <= hal::kCrtRandMax) return hal::CrtRand() % sum;
  return RandomInt() % sum;
}

int32_t ZWeightedChoice(int32_t* desire, const int32_t* weights, const uint8_t* eligible, const float* cooldown,
                        int32_t count) {
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    desire[i] = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(desire[i]) + weights[i], kZDesireCap));
    if (eligible[i] && cooldown[i] <= 0.0f && desire[i] >= 1) sum += desire[i];
  }
  const int32_t r = ZDrawBelow(sum);
  if (r < 0) return -1;
  int32_t running = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!(eligible[i] && cooldown[i] <= 0.0f && desire[i] >= 1)) continue;
    running += desire[i];
    if (running > r) {
      desire[i] >>= 2;
      return i;
    }
  }
  return -1;
}

int32_t ZShiftByDifficulty(int32_t value, int32_t difficulty) {
  return difficulty <= -1 ? value : value >> (difficulty + 1);
}

bool ZTurnStateStep(CBossSAI_Z* boss, int32_t speedBase, float endTime) {
  boss->CCharMgr::m_turnRate = boss->m_turnRate;
  boss->TurnToTarget(static_cast<float>((hal::CrtRand() & 7) + speedBase));
  return boss->m_aiClock >= endTime;
}

float ZProbeRay(CMonster* boss, float u, float v, uint32_t mask) {
  const Vec4& p = *boss->GetPos();
  const Vec4 start{p.x, p.y, p.z + 5.0f, p.w};
  const Vec4 move = boss_b003::LocalToWorld(boss->GetYaw(), u, v);
  Vec4 hit{};
  if (MapRayTest(CurrentScene(), boss, &start, &move, &hit, nullptr, mask, nullptr) == 0) return boss_b003::kNoHit;
  const float dx = hit.x - start.x, dy = hit.y - start.y;
  return dx * dx + dy * dy;
}

ZProbes ZProbeAround(CMonster* boss) {
  return ZProbes{ZProbeRay(boss, 0.0f, -boss_b003::kProbe, 0xB), ZProbeRay(boss, 0.0f, boss_b003::kProbe, 0xB),
                 ZProbeRay(boss, -boss_b003::kProbe, 0.0f, 0xB), ZProbeRay(boss, boss_b003::kProbe, 0.0f, 0xB)};
}

int32_t ZTargetSide(const CMonster* boss) {
  const float a = std::fabs(boss->m_refBearing);
  if (a < 0.69813f) return 0;
  if (a > 2.53073f) return 3;
  return 2;
}

int32_t ZHealthPercent(const CCharMgr* c) {
  const float maxHp = c->m_baseMaxHp;
  if (maxHp < 1.0f) return 0;
  return static_cast<int32_t>(100.0f / maxHp * c->GetHP());
}

void ZQueueAttack(CMonster* boss, int32_t actKind, int32_t wait, int32_t idleModeOverride) {
  AddComboStep(boss, actKind, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, idleModeOverride, 0);
  boss->m_mon.restAfterCombo = wait;
}

// ---- CMonsB003 (stubs until the steps land) ----

namespace BOSS_B003 {

CMonsB003::CMonsB003() = default;

int32_t CMonsB003::StepMatrix(int32_t arg) { return CCharMgr::StepMatrix(arg); }
int32_t CMonsB003::Update(int32_t a, int32_t jobArg, int32_t forced) { return CMonster::Update(a, jobArg, forced); }
void CMonsB003::PostStep() { CCharMgr::PostStep(); }
int32_t CMonsB003::GetOwnerFlags2(int32_t arg, CCharMgr* object, uint32_t* out, int32_t* out2) {
  (void)arg, (void)object, (void)out, (void)out2;
  return 0;
}
void CMonsB003::SetupAfterLoad() { CBossSAI_Z::SetupAfterLoad(); }
void CMonsB003::Think() {}
int32_t CMonsB003::AITick() { return 1; }
void CMonsB003::RunState() {}
void CMonsB003::CommonEnd() {}
void CMonsB003::QueueSlot(int32_t, int32_t) {}
void CMonsB003::Roar() {}
void CMonsB003::Decide() {}
void CMonsB003::SecondBattleStep() {}
void CMonsB003::StartTurn(float, float, int32_t) {}
void CMonsB003::HeadLook() {}
void CMonsB003::CameraStep() {}
void CMonsB003::CrystalStep() {}
bool CMonsB003::CrystalHit(int32_t) { return false; }
void CMonsB003::BreakCrystal(int32_t) {}
void CMonsB003::RestoreCrystal(int32_t) {}
void CMonsB003::LeapAtk5() {}
void CMonsB003::LeapAtk10() {}
void CMonsB003::GroundBullets() {}
void CMonsB003::RoarPush(float, float, float) {}

}  // namespace BOSS_B003

CArrangeBase* CreateMonsB003() { return new CMonsB003(); }

void InstallBossB003(ZMonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsB003", boss_b003::Create<CMonsB003>);
}
