#include <cmath>

#include "chara/char_ai.h"
#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/scene_services.h"
#include "libmisc/errorlog.h"

namespace {

const CharAiHooks& CharSightHooks() { return GetCharaArea().aiHooks; }

// The sleeping monster's HP test: below its maximum (the stored HP is clamped to it after the
// sum is taken).
bool HpBelowMax(CCharMgr* c) {
  const float hp = ShownHp(c);  // taken before the maximum clamps the stored HP
  return hp < ShownMaxHp(c);
}

bool BossBattle(uint32_t mask) { return IsBossBattleActive(CurrentScene(), static_cast<int32_t>(mask)); }

}  // namespace

bool CCharMgr::IsTargetable() {
  const CharAiHooks& h = CharSightHooks();
  CCharMgr* leader = MoveLeader();
  if (leader) {
    const int32_t motion = leader->m_anim[0].currentMotion;
    const bool climbStart = leader->m_ani.climbStart >= 0 && motion == leader->m_ani.climbStart;
    const bool climbing = h.isClimbing && h.isClimbing(leader) && leader->m_climbMode == 1 &&
                          leader->m_ani.climb >= 0 && motion == leader->m_ani.climb;
    const GameContext* game = GetCharaArea().game;
    if ((climbStart || climbing) && !(game && game->registeredBoss == this)) return false;
  }
  if (BossBattle(0xffffffffu) && !WaveBattleFighting(CurrentScene())) return true;
  if (!BrainTick(this, 10)) return false;
  float d = GetNoticeRange();
  const float e = std::fabs(m_refBearing) - GetNoticeAngle() * 0.0174533f;
  if (e > 0.0f) d *= 1.0f - e / (3.141593f - e * 0.0174533f) * 0.85f;
  d *= d;
  const bool sleeping = m_wanderMode == 5;
  const bool hurt = sleeping && HpBelowMax(this);
  if (m_refDist2 >= d && !hurt) {
    m_alertTime = 0.0f;
    return false;
  }
  if (sleeping) {
    if (hurt) return true;
    if (leader && !(leader->m_runByte || leader->m_runByte2)) {
      m_alertTime = 0.0f;
      return false;
    }
  }
  if (m_target) {
    const Vec4& t = *m_target->GetPos();
    const float dx = m_home.x - t.x, dy = m_home.y - t.y, dz = m_home.z - t.z;
    const float r = GetTerritoryRadius();
    if (dx * dx + dy * dy + dz * dz <= std::fmax(r * r, d)) return true;
  }
  m_alertTime = 0.0f;
  return false;
}

void CCharMgr::WakeUp() {
  m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
  m_aiState = 5;
  if (m_wanderMode == 5) {
    if (!SetMainMotionByName("ANI_WAKEUP", -1, 1)) SetMainMotion(m_ani.wait, -1, 1);
    m_wanderMode = 2;
    m_brainByte = 2;
  }
}

int32_t CCharMgr::CheckFallZone(const Vec4* heightRecord, int32_t tries, bool followSlides) {
  if (CurrentGameFlag(506)) return 0;
  GameScene* scene = CurrentScene();
  const Vec4 p = *GetPos();
  const float h = heightRecord ? heightRecord->z : p.z;
  const Vec4 deep{p.x, p.y, -3000.0f, 0.0f};
  MapHitRecord hit{};
  if (MapSegmentTest(scene, nullptr, 0x400000u, &deep, &p, &hit, 0, 0)) return 1;
  if (m_onGround) return 0;
  if (h > p.z) {
    const Vec4 up{p.x, p.y, h, 0.0f};
    if (MapSegmentTest(scene, nullptr, 0x8000000u, &p, &up, &hit, 0, 0)) return 1;
  }
  const Vec4 below{p.x, p.y, p.z - 1000.0f, 0.0f};
  if (std::isnan(below.x) || std::isnan(below.y) || std::isnan(below.z)) ErrorLog("nan\n");
  if (MapSegmentTest(scene, nullptr, 0x8000000u, &below, &p, &hit, 0, 0)) return 0;
  if (!(h > p.z + 32.0f)) return 0;
  Vec4 from{p.x, p.y, p.z + m_height, 0.0f};
  const Vec4 down{0.0f, 0.0f, -10000.0f, 0.0f};
  for (int32_t i = 0; i < tries; ++i) {
    Vec4 at{}, normal{};
    if (!MapRayTest(scene, this, &from, &down, &at, &normal, 1, nullptr)) return 1;
    if (!followSlides) return 0;
    const Vec4 a{at.x, at.y, at.z - 1.0f, 0.0f}, b{at.x, at.y, at.z + 0.5f, 0.0f};
    MapHitRecord slide{};
    if (!MapSegmentTest(scene, this, 0x2000000u, &a, &b, &slide, 0, 0) || slide.point.z <= at.z - 0.01f) return 0;
    const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y);
    if (len > 0.0f) from.x += normal.x / len, from.y += normal.y / len;
  }
  return followSlides ? 1 : 0;
}

void SettleMotionSlots(CCharMgr* c, float time) {
  int32_t firstId[2] = {-1, -1};
  int32_t counts[2] = {0, 0};
  bool advanced[2] = {false, false};
  for (int32_t pass = 0;; ++pass) {
    bool pending = false;
    for (int32_t slot = 0; slot < 2; ++slot) {
      if (!(c->m_anim[slot].actFlags.load(std::memory_order_relaxed) & kActMotionStarted)) continue;
      c->AdvanceSlotMotion(time, time, slot);
      const int32_t id = c->m_anim[slot].currentMotion;
      if (!advanced[slot]) {
        advanced[slot] = true;
        firstId[slot] = id;
      } else if (id == firstId[slot]) {
        ++counts[slot];
      }
      if (counts[slot] < 2) pending = true;
    }
    if (!pending) return;
    if (pass + 1 >= kSettlePassLimit) {
      // A chain that moves on to other flagged motions and never comes back.
      ErrorLog("SettleMotionSlots: motion chain did not settle\n");
      return;
    }
  }
}
