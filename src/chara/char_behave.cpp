#include <cmath>
#include <cstdint>
#include <cstring>

#include "chara/char_ai.h"
#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/map_probe.h"
#include "chara/map_query.h"
#include "chara/route_plan.h"
#include "chara/scene_access.h"
#include "game/attack_marker.h"
#include "game/char_icon.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/scene_services.h"
#include "game/side_modes.h"
#include "hal/crt_rand.h"
#include "libmisc/heap.h"

namespace {

constexpr float kFullTurn = 6.283186f;

const CharAiHooks& CharBehaveHooks() { return GetCharaArea().aiHooks; }

float FacingOf(const CCharMgr* c) { return c->m_useAltYaw ? c->m_yawTarget : c->m_yaw; }

float YawToward(const CCharMgr* c, const Vec4& p) { return YawOfDir(p.x - c->m_pos.x, p.y - c->m_pos.y); }

bool HasTalkLabel(const CCharMgr* c) { return c->m_placeText1[0] && std::strcmp(c->m_placeText1, "-") != 0; }

CCharMgr* Reference(CCharMgr* c) {
  if (c->m_target) return c->m_target;
  CCharMgr* leader = MoveLeader();
  return leader ? leader : c;
}

void RunBit(CCharMgr* c) {
  if (c->m_walk == 0) c->m_moveFlags |= kCharMoveRun;
  else c->m_moveFlags &= ~kCharMoveRun;
}

void QuietEnd(CCharMgr* c) {
  c->m_action = 0;
  c->m_actionRange = c->m_orbitAngle = c->m_actionParam = c->m_actionTurn = 0.0f;
  c->m_speedMul = c->m_speedMulDefault;
  c->m_turnRate = c->m_turnRateDefault;
}

bool BehaveBossBattle(uint32_t mask) { return IsBossBattleActive(CurrentScene(), static_cast<int32_t>(mask)); }

bool WaveFighting() { return WaveBattleFighting(CurrentScene()); }

CharIconPool* IconPool() {
  GameScene* scene = CurrentScene();
  return scene ? &scene->charIcons : nullptr;
}

uint32_t TrailMask(CCharMgr* c) {
  const bool noWalls = (c->m_flags & kCharFlagsNoWalls) || (c->GetMotionAttrA() & kActNoWallCollision);
  return noWalls ? 1u : 11u;
}

bool RayClear(CCharMgr* c, const Vec4& from, const Vec4& to, uint32_t mask) {
  const Vec4 move{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  return MapRayTest(CurrentScene(), c, &from, &move, nullptr, nullptr, mask, nullptr) == 0;
}

float Dist2(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void TurnToMove(CCharMgr* c) { TurnToMoveDir(c); }

bool BehaveHpBelowMax(CCharMgr* c) {
  const float hp = ShownHp(c);  // taken before the maximum clamps the stored HP
  return hp < ShownMaxHp(c);
}

// ---- Balloon icon ----

int32_t IconForMarker(int32_t kind) {
  switch (kind) {
    case 1: return 106;
    case 2: return 62;
    case 3: return 107;
    case 4: return 52;
    case 5: return 58;
    default: return -1;
  }
}

void ShowIcon(CharIconPool* pool, CCharMgr* c, int32_t icon) {
  CharIconAdd(pool, c, icon, 0.0f, 0.0f, 0.0f, 1.0f, 0, false, false, true, true, true);
}

void RefreshBalloon(CCharMgr* c, GameScene* scene) {
  int32_t kinds[16];
  int32_t n = 0;
  if (c->m_model) {
    for (int32_t i = 0; i < 16 && c->m_eventMarkers[i].kind != 0; ++i) {
      const CharEventMarker& m = c->m_eventMarkers[i];
      if (!EventMarkerActive(&m)) continue;
      bool seen = false;
      for (int32_t k = 0; k < n; ++k) seen = seen || kinds[k] == m.kind;
      if (!seen) kinds[n++] = m.kind;
    }
  }
  CharIconPool* pool = IconPool();
  if (!pool) return;
  int32_t k = -1;
  bool inPair = false;
  {
    SysLockEnter(&pool->lock);
    for (CharIcon* icon : pool->pairSlots)
      if (icon && icon->state != 0 && icon->owner == c) k = icon->kind, inPair = true;
    if (k < 0)
      for (const CharIcon& icon : pool->slots)
        if (icon.state != 0 && icon.owner == c) {
          k = icon.kind;
          break;
        }
    SysLockLeave(&pool->lock);
  }
  const bool tick = scene && PeriodCrossed(scene->prevFrameCount, scene->frameCount, 30, 0);
  if (n == 0) {
    if (HasTalkLabel(c) && (c->m_kind & 3) && (k == -1 || tick)) ShowIcon(pool, c, 58);
    return;
  }
  if (inPair) {
    CharIconFadeOutByOwner(pool, c);
    return;
  }
  if (k != -1 && !tick) return;
  const int32_t frame = scene ? scene->frameCount : 0;
  const int32_t pick = static_cast<int32_t>(std::lround(static_cast<double>(frame) / 30.0)) % n;
  const int32_t icon = IconForMarker(kinds[pick]);
  if (!(n < 2 || icon == k)) CharIconFadeOutByOwner(pool, c);
  if (icon >= 0) ShowIcon(pool, c, icon);
}

// ---- Idle behaviour and sight (state 3) ----

void IdleAndSight(CCharMgr* c) {
  const int32_t mode = c->m_wanderMode;
  if (mode != 6) {
    if (mode == 1 || mode == 5) {
      c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
    } else {
      float t = c->m_aiTimer;
      if (t == 0.0f) {
        t = mode == 2 ? 1090.0f + 120.0f * RandomUnitFloat() : 1015.0f + 60.0f * RandomUnitFloat();
      } else if (t < 0.0f) {
        const float d = 6.0f + 14.0f * RandomUnitFloat();
        const float a = kFullTurn * RandomUnitFloat();
        c->m_actionPoint = Vec4{c->m_home.x - d * std::sin(a), c->m_home.y + d * std::cos(a), c->m_home.z, c->m_home.w};
        t = 150.0f + 150.0f * RandomUnitFloat();
      } else if (c->m_prevAiTimer >= 1000.0f) {
        if (t < 1000.0f) t = -1.0f;
        c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
        const float dx = c->m_pos.x - c->m_home.x, dy = c->m_pos.y - c->m_home.y;
        const float r = c->GetTerritoryRadius();
        if (dx * dx + dy * dy >= r * r && c->m_homeRule == 15 && c->m_unseenTime <= 0.0f) c->SetPosV(&c->m_home);
      } else {
        const Vec4& ap = c->m_actionPoint;
        if (std::fabs(ap.x - c->m_pos.x) + std::fabs(ap.y - c->m_pos.y) <= 0.05f) {
          t = 0.1f;
          c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
        } else {
          c->m_yawGoal = YawToward(c, ap);
          const bool stuck = c->m_moveSpeed >= 0.001f && std::fabs(c->m_prevMoveInput.x) >= 0.005f &&
                             std::fabs(c->m_prevPos.x - c->m_pos.x) + std::fabs(c->m_prevPos.y - c->m_pos.y) <= 0.0001f;
          if (mode == 2 || stuck) {
            c->m_moveInput = Vec4{-0.001f * c->m_prevMoveInput.x, -0.001f * c->m_prevMoveInput.y,
                                  -0.001f * c->m_prevMoveInput.z, -0.001f * c->m_prevMoveInput.w};
            c->m_moveFlags = (c->m_moveFlags & ~kCharMoveForward) | kCharMoveTurn;
            if (std::fabs(WrapYaw(FacingOf(c) - c->m_yawGoal)) < 0.001f) {
              if (mode != 2 && mode != 4) {
                c->m_actionPoint = c->m_pos;
                t = 1015.0f + 60.0f * RandomUnitFloat();
              }
              c->m_moveFlags &= ~kCharMoveTurn;
            }
          } else {
            float n[2] = {ap.x - c->m_pos.x, ap.y - c->m_pos.y}, m[2] = {ap.x - c->m_prevPos.x, ap.y - c->m_prevPos.y};
            const float ln = std::sqrt(n[0] * n[0] + n[1] * n[1]), lm = std::sqrt(m[0] * m[0] + m[1] * m[1]);
            if (ln > 0.0f) n[0] /= ln, n[1] /= ln;
            if (lm > 0.0f) m[0] /= lm, m[1] /= lm;
            if (m[0] * n[0] + m[1] * n[1] >= 0.75f) {
              c->m_moveFlags = (c->m_moveFlags & ~(kCharMoveRun | kCharMoveTurn)) | kCharMoveForward;
              c->m_moveInput = Vec4{n[0], n[1], 0.0f, 0.0f};
            } else {
              t = 0.0f;
              c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
            }
          }
          TurnToMove(c);
          c->m_runByte = 0;
        }
      }
      c->m_aiTimer = t;
    }
  }
  // Sight check.
  const bool s = c->IsTargetable();
  if (!s && c->m_action != 13) return;
  c->m_alertTime = 15.0f;
  const Vec4 from{c->m_pos.x, c->m_pos.y, c->m_pos.z + 1.0f, 0.0f};
  if (!(c->m_wanderMode == 5 && BehaveHpBelowMax(c))) {
    if (c->GetTerritoryRadius() < 5000.0f &&
        MapRayTest(CurrentScene(), c, &from, &c->m_toRef, nullptr, nullptr, 1, nullptr))
      return;
  }
  if (!(c->m_wanderMode == 6 && s)) c->WakeUp();
}

// ---- Action executor ----

void ArrivalSlowDown(CCharMgr* c, bool action7) {
  float u[3] = {c->m_actionPoint.x - c->m_pos.x, c->m_actionPoint.y - c->m_pos.y, c->m_actionPoint.z - c->m_pos.z};
  const float len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (!(len > 0.0f)) return;
  u[0] /= len, u[1] /= len, u[2] /= len;
  if (u[0] * c->m_moveInput.x + u[1] * c->m_moveInput.y + u[2] * c->m_moveInput.z < 0.9f) return;
  const float k = c->GetMotionLimitA() * 0.15f;
  const float dx = c->m_actionPoint.x - c->m_pos.x, dy = c->m_actionPoint.y - c->m_pos.y;
  const float e = dx * dx + dy * dy;
  if (e < k * c->m_moveSpeed) {
    if (k >= 0.001f) c->m_speedMul = e / k;
    if (action7) c->m_aiTimer = 1.0f;
  }
}

void UnseenRoamer(CCharMgr* c) {
  const CharAiHooks& h = CharBehaveHooks();
  if (WaveFighting() && SideDefence().WaveObject(CurrentScene()) == c) return;
  if (!(c->m_flags & kCharFlagNeverCulled)) return;
  GameContext* game = GetCharaArea().game;
  const int32_t frame = game ? game->frameCounter : 0;
  if (((frame ^ c->m_objectId) & 7) != 0 && !(c->m_unseenTime < 10.0f)) return;
  const Matrix44* vp = h.viewProjection ? h.viewProjection() : nullptr;
  if (vp) {
    Vec4 q;
    Vec3TransformPoint(&q, &c->m_pos, vp);
    if (0.001f < q.w && q.w != 1.0f) q.x /= q.w, q.y /= q.w, q.z /= q.w;
    GameScene* scene = CurrentScene();
    const float step = scene ? scene->frameStep : 1.0f;
    if (std::fabs(q.x) > 1.1f || std::fabs(q.y) > 1.1f || q.z < 0.5f || q.z > 0.999f) c->m_unseenTime -= 1.5f * step;
  }
  if (c->m_unseenTime <= 0.0f) c->SetPos(-100000.0f, 0.0f, 0.0f);
}

// Runs action a; returns the next action to run this tick (0: leave the loop), or -1 for a
// full end (Behave returns at once).
int32_t RunAction(CCharMgr* c, int32_t a, bool dflt, const Vec4& ref) {
  const float ff = c->m_frameFactor;
  (void)ff;
  switch (a) {
    case 1: {
      if (c->m_walk == 0 || c->m_orbitAngle != 0.0f) c->m_moveFlags |= kCharMoveRun;
      else c->m_moveFlags &= ~kCharMoveRun;
      c->m_moveFlags = (c->m_moveFlags & ~kCharMoveTurn) | kCharMoveForward;
      float h;
      if (c->m_routeNodes && c->m_routeNodes->next) {
        h = YawToward(c, c->m_routePoint);
        if (Dist2(c->m_pos, c->m_routePoint) < c->m_radius * c->m_radius + 0.57f) {
          RoutePointNode* first = c->m_routeNodes;
          c->m_routePoint = first->point;
          c->m_routeNodes = first->next;
          if (first->next) first->next->prev = nullptr;
          MemFree(first);
        }
      } else {
        h = YawToward(c, c->m_trail[0]);
        if (c->m_trailCount > 0) {
          const int32_t last = c->m_trailCount - 1;
          if (Dist2(c->m_pos, c->m_trail[last]) >= 0.57f) {
            const Vec4 from{c->m_pos.x, c->m_pos.y, c->m_pos.z + 1.0f, 0.0f};
            if (BrainTick(c, 5) && RayClear(c, from, ref, TrailMask(c))) {
              c->m_trailCount = 0;
              c->m_trail[0] = ref;
            }
          } else {
            for (int32_t i = last; i < 3 && c->m_trailCount < 3; ++i) c->m_trail[i] = c->m_trail[i + 1];
            c->m_trailCount -= 1;
          }
        }
      }
      c->m_actionPoint = Vec4{-std::sin(h), -std::cos(h), 0.0f, 0.0f};
      c->m_yawGoal = h;
      if (c->m_actionRange > 0.0f) {
        const float dx = ref.x - c->m_pos.x, dy = ref.y - c->m_pos.y, dz = ref.z - c->m_pos.z;
        const bool behind = dx * c->m_actionPoint.x + dy * c->m_actionPoint.y + dz * c->m_actionPoint.z < 0.0f;
        if (dx * dx + dy * dy + dz * dz < c->m_actionRange * c->m_actionRange || behind) {
          c->m_aiTimer = 0.0f;
          if (dflt) return 3;
        }
      }
      if (c->m_aiTimer == 0.0f && !dflt) QuietEnd(c);
      return 0;
    }
    case 2:
      c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
      if (c->m_aiTimer == 0.0f && !dflt) return -1;
      return 0;
    case 3: {
      RunBit(c);
      c->m_moveFlags &= ~kCharMoveForward;
      if (!c->m_noTurn) {
        c->m_moveFlags |= kCharMoveTurn;
        c->m_yawGoal = YawToward(c, ref);
        const int32_t motion = c->m_anim[0].currentMotion;
        const float frame = c->m_anim[0].outputFrame;
        if (std::fabs(WrapYaw(c->m_yawGoal - FacingOf(c))) < 0.00175f &&
            (motion == c->m_ani.wait || frame > 30.0f || frame == 0.0f)) {
          c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
          if (c->m_actionRange > 0.0f) c->m_aiTimer = 0.0f;
        }
      }
      if (c->m_aiTimer == 0.0f && !dflt) {
        c->m_turnRate = c->m_turnRateDefault;
        c->m_action = 0;
      }
      return 0;
    }
    case 4: {
      RunBit(c);
      c->m_trailCount = 0;
      c->m_moveFlags = (c->m_moveFlags & ~kCharMoveTurn) | kCharMoveForward;
      c->SetRouteGoal(nullptr);
      const float h = SafeAtan2(ref.x - c->m_pos.x, ref.y - c->m_pos.y);
      c->m_actionPoint = Vec4{std::sin(h), std::cos(h), 0.0f, 0.0f};
      c->m_yawGoal = 3.141593f - h;
      if (c->m_blockedTime > 30.0f) {
        c->m_detourYaw = kFullTurn * RandomUnitFloat();
        c->m_detourTime = 30.0f + 60.0f * RandomUnitFloat();
      }
      if (c->m_detourTime > 0.0f) c->m_yawGoal += c->m_detourYaw;
      c->m_yawGoal = WrapYaw(c->m_yawGoal);
      if (c->m_actionRange > 0.0f && Dist2(ref, c->m_pos) > c->m_actionRange * c->m_actionRange) {
        c->m_aiTimer = 0.0f;
        if (dflt) return 2;
      }
      if (c->m_aiTimer == 0.0f && !dflt) QuietEnd(c);
      return 0;
    }
    case 5:
    case 6: {
      c->m_moveFlags = kCharMoveRun | kCharMoveForward;
      c->m_trailCount = 0;
      c->m_actionArg = 0;
      c->SetRouteGoal(nullptr);
      c->m_yawGoal = YawOfDir(c->m_actionPoint.x, c->m_actionPoint.y);
      const Vec4 d{c->m_home.x - c->m_pos.x, c->m_home.y - c->m_pos.y, c->m_home.z - c->m_pos.z, 0.0f};
      if (c->m_aiTimer == 0.0f) {
        if (d.x * d.x + d.y * d.y >= 25.0f || a != 6) {
          const float r = c->GetTerritoryRadius();
          const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
          float q = c->GetNoticeRange() * 0.2f - (dist - r) * 0.5f;
          q = std::fmin(std::fmax(q, 1.0f), 10.0f);
          if (r < dist || c->m_refDist2 > q * q) {
            if (c->m_blockedTime <= 30.0f) {
              c->m_actionPoint = d;
              c->m_action = 6;
              c->m_aiTimer = 30.0f * (1.0f + RandomUnitFloat());
              c->m_speedMul = 1.5f * c->m_speedMulDefault;
            } else {
              c->m_speedMul = c->m_speedMulDefault;
              c->m_aiState = 4;
              c->m_action = 0;
              c->m_aiTimer = 10.0f;
            }
          } else {
            QuietEnd(c);
            c->m_detourTime = 0.0f;
          }
        } else {
          c->m_aiState = 1;
          c->m_action = 0;
          c->m_speedMul = c->m_speedMulDefault;
          c->m_aiTimer = 30.0f * (1.0f + RandomUnitFloat());
        }
      }
      return 0;
    }
    case 7: {
      RunBit(c);
      c->m_moveFlags = (c->m_moveFlags & ~kCharMoveTurn) | kCharMoveForward;
      c->m_yawGoal = YawToward(c, c->m_actionPoint);
      const float dx = c->m_actionPoint.x - c->m_pos.x, dy = c->m_actionPoint.y - c->m_pos.y;
      const float reach = c->m_actionRange + 0.75f;
      if ((c->m_aiTimer == 0.0f && !dflt) || dx * dx + dy * dy < reach * reach) {
        QuietEnd(c);
        return -1;
      }
      return 0;
    }
    case 8: {
      c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
      if (c->m_warpFade <= 0.0f) {
        c->SetPosV(&c->m_actionPoint);
        c->m_warpFadeTarget = 1.0f;
        c->m_warpFadeRate = c->m_aiTimer != 0.0f ? 1.0f / c->m_aiTimer : 1.0f;
        if (c->m_actionRange != 0.0f) c->m_yawTarget = c->m_yaw = c->m_yawGoal = YawToward(c, ref);
      }
      if (c->m_aiTimer == 0.0f) {
        QuietEnd(c);
        c->m_scaleXyzw = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
        return -1;
      }
      return 0;
    }
    case 9:
      RunBit(c);
      c->m_moveFlags = (c->m_moveFlags & ~kCharMoveForward) | kCharMoveTurn;
      c->m_yawGoal = c->m_actionYaw;
      if (std::fabs(WrapYaw(c->m_actionYaw - FacingOf(c))) < 0.017453f) c->m_aiTimer = 0.0f;
      if (c->m_yaw == c->m_yawGoal || (c->m_aiTimer == 0.0f && !dflt)) {
        c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
        c->m_turnRate = c->m_turnRateDefault;
        return -1;
      }
      return 0;
    case 10:
    case 11: {
      c->m_moveFlags = (c->m_moveFlags & ~kCharMoveTurn) | kCharMoveForward;
      if (c->m_orbitStep == 0) {
        c->m_orbitStep = 1;
        c->m_orbitAngle += c->m_actionParam * 20.0f;
        if (c->m_orbitAngle >= 360.0f) c->m_orbitAngle = -360.0f;
        else if (c->m_orbitAngle <= -360.0f) c->m_orbitAngle = 360.0f;
        const float dist = std::sqrt(Dist2(ref, c->m_pos));
        const float phi = c->m_orbitAngle * 0.0174533f + c->m_actionRange;
        c->m_actionPoint = Vec4{ref.x - dist * std::sin(phi), ref.y + dist * std::cos(phi), ref.z, ref.w};
      } else {
        c->m_orbitStep += 1;
        if (Dist2(c->m_actionPoint, c->m_pos) < 0.57f) c->m_orbitStep = 0;
        ArrivalSlowDown(c, false);
      }
      c->m_yawGoal = YawToward(c, c->m_actionPoint);
      if (c->m_aiTimer == 0.0f && !dflt) {
        c->m_moveFlags &= ~(kCharMoveForward | kCharMoveTurn);
        c->m_speedMul = c->m_speedMulDefault;
        c->m_turnRate = c->m_turnRateDefault;
        c->m_orbitStep = 0;
        c->m_actionRange = c->m_orbitAngle = c->m_actionParam = c->m_actionTurn = 0.0f;
        c->m_action = 0;
        return -2;
      }
      return 0;
    }
    case 12: {
      RunBit(c);
      c->m_moveFlags = (c->m_moveFlags & ~kCharMoveTurn) | kCharMoveForward;
      const float dist = std::sqrt(Dist2(ref, c->m_pos));
      const float r = c->m_actionRange, w = c->m_orbitAngle;
      bool backing = false;
      if (dist >= r - w) {
        if (dist > r + w) {
          c->m_speedMul = c->m_speedMulDefault;
          c->m_turnRate = c->m_turnRateDefault;
          c->m_actionPoint = ref;
        }
      } else {
        backing = true;
        c->m_speedMul = c->m_actionParam;
        c->m_turnRate = c->m_actionTurn;
        c->m_actionPoint = Vec4{2.0f * c->m_pos.x - ref.x, 2.0f * c->m_pos.y - ref.y, 2.0f * c->m_pos.z - ref.z, 0.0f};
      }
      c->m_yawGoal = YawToward(c, c->m_actionPoint);
      if (c->m_aiTimer != 0.0f || dflt) {
        if (backing && c->m_useAltYaw && std::fabs(WrapYaw(c->m_yawGoal + 3.141593f - c->m_yaw)) < 1.570796f)
          c->m_yaw += 3.141593f;
        if (dflt) {
          c->m_lookTimer = 1.0f;
          c->m_lookKind = 2;
          c->m_lookStarted = 1;
        }
      } else {
        QuietEnd(c);
      }
      return 0;
    }
    case 13:
    case 14: {
      RunBit(c);
      c->m_trailCount = 0;
      c->m_moveFlags = (c->m_moveFlags & ~kCharMoveTurn) | kCharMoveForward;
      c->SetRouteGoal(nullptr);
      const float f = FacingOf(c);
      c->m_actionPoint = Vec4{-std::sin(f), -std::cos(f), 0.0f, 0.0f};
      if (c->m_blockedTime > 2.0f) c->m_yawGoal += c->m_detourYaw + 0.5f;
      if (c->m_detourTime <= 0.0f || (c->m_detourYaw != 1.0f && c->m_detourYaw != -1.0f)) {
        c->m_detourTime = 90.0f + 300.0f * RandomUnitFloat();
        c->m_detourYaw = (hal::CrtRand() & 1) ? 1.0f : -1.0f;
      } else {
        c->m_detourTime += c->m_frameFactor;
      }
      c->m_yawGoal = WrapYaw(c->m_yawGoal);
      const float g = c->m_yawGoal;
      const Vec4 v{-8.0f * std::sin(g), -8.0f * std::cos(g), 16.0f, 0.0f};
      const Vec4 from{c->m_pos.x, c->m_pos.y, c->m_pos.z + 0.5f, 0.0f};
      bool turn = MapRayTest(CurrentScene(), c, &from, &v, nullptr, nullptr, 11, nullptr) != 0;
      if (!turn) {
        const float lu = std::sqrt(v.x * v.x + v.y * v.y);
        const float u[2] = {v.x / lu, v.y / lu};
        const float along = c->m_toRef.x * u[0] + c->m_toRef.y * u[1];
        const float lr = std::sqrt(c->m_toRef.x * c->m_toRef.x + c->m_toRef.y * c->m_toRef.y);
        turn = along >= 0.0f && along < 8.0f && lr > 0.0f && along / lr > 0.8f;
      }
      if (turn) c->m_yawGoal += c->m_turnRate * c->m_detourYaw;
      if (a == 13) UnseenRoamer(c);
      if (c->m_aiTimer == 0.0f) {
        QuietEnd(c);
        c->m_detourTime = 0.0f;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void TurnAndJump(CCharMgr* c, int32_t a) {
  const float d = WrapAngle(c->m_yawGoal - c->m_yaw);
  float m = c->m_yaw + d * 0.5f;
  if (std::fabs(WrapYaw(c->m_yawGoal - m)) < 0.17453f) m = c->m_yawGoal;
  c->m_moveInput = Vec4{-std::sin(m), -std::cos(m), 0.0f, 0.0f};
  TurnToMove(c);
  if (a == 7) ArrivalSlowDown(c, true);
  if (!c->m_onGround || (c->GetMotionAttrA() & (kActNoGravity | kActNoJump)) || (c->m_flags & kCharFlagFloating) ||
      c->m_stepDown < 0.1f)
    return;
  Vec4 from = c->m_pos;
  const float len = std::sqrt(c->m_moveInput.x * c->m_moveInput.x + c->m_moveInput.y * c->m_moveInput.y +
                              c->m_moveInput.z * c->m_moveInput.z);
  if (!(len > 0.0f)) return;
  const float k = (c->m_radius + 1.0f) / len;
  const Vec4 dir{c->m_moveInput.x * k, c->m_moveInput.y * k, c->m_moveInput.z * k, c->m_moveInput.w * k};
  const int32_t bits = MapCharProbe(c, &from, &dir, c->m_stepDown, 0, 0);
  bool jump = (bits & 0xf0) != 0;
  if (!jump && c->m_blockedTime > 2.0f && c->m_stepDown > 0.5f &&
      std::fabs(WrapYaw(c->GetYaw() - YawOfDir(dir.x, dir.y))) < 0.01f) {
    from.z += c->m_stepDown - 0.5f;
    jump = MapRayTest(CurrentScene(), c, &from, &dir, nullptr, nullptr, 11, nullptr) == 0;
  }
  if (!jump) return;
  if (c->m_ani.jumpStart < 0) {
    StartJump(c, c->m_jumpSpeed);
    c->RequestMainMotion(c->m_ani.jump, -1, 1);
  } else {
    c->RequestMainMotion(c->m_ani.jumpStart, -1, 1);
  }
}

// Returns false for a full end of the action (Behave returns at once).
bool ChaseStep(CCharMgr* c, CCharMgr* refChr) {
  const Vec4 ref = *refChr->GetPos();
  // 1. Sight.
  c->m_prevLostTime = c->m_lostTime;
  const bool never = BehaveBossBattle(255) && !WaveFighting();
  if (never) {
    c->m_lostTime = 0.0f;
  } else if (std::fabs(c->m_refBearing) <= c->GetPerceptionParam4() * 0.0174533f &&
             c->m_refDist2 <= c->GetPerceptionParam3() * c->GetPerceptionParam3()) {
    c->m_lostTime = 0.0f;
  } else {
    c->m_lostTime += c->m_frameFactor;
    if (c->m_lostTime > static_cast<float>(c->m_loseSightTime)) c->m_aiState = 2;
  }
  // 2. Route.
  c->RouteMoveTo(&ref, refChr);
  // 3. Breadcrumbs.
  if (BrainTick(c, 30) && c->m_trailCount < 4) {
    Vec4 last = c->m_trailCount < 1 ? c->m_pos : c->m_trail[c->m_trailCount - 1];
    last.z += 1.0f;
    const uint32_t mask = TrailMask(c);
    if (!RayClear(c, last, ref, mask) && RayClear(c, last, c->m_trail[c->m_trailCount], mask)) c->m_trailCount += 1;
  }
  if (c->m_trailCount < 4) c->m_trail[c->m_trailCount] = ref;
  // 4. Special action.
  if (c->m_specialAction >= 1 && c->m_specialAction <= 4) {
    if (c->SpecialAction(c->m_specialAction) == 0) {
      c->m_aiTimer = c->m_lookTimer = 0.0f;
      c->m_specialAction = 0;
    } else {
      c->m_aiTimer = c->m_lookTimer = 999999.0f;
    }
  }
  // 5. Facing mode.
  c->m_useAltYaw = 1;
  const int32_t mode = c->m_lookOverride != 255 ? c->m_lookOverride : c->m_lookKind;
  if (mode >= 1 && mode <= 3) {
    if (!c->m_lookStarted) {
      c->m_yawTarget = c->m_yaw;
      c->m_lookStarted = 1;
    }
    if (mode >= 2) {
      const float want = mode == 2 ? YawToward(c, ref) : YawOfDir(c->m_lookDir[0], c->m_lookDir[1]);
      const float limit = c->m_turnSpeed * c->m_turnRate * c->m_frameFactor;
      float d = WrapYaw(want - c->m_yawTarget);
      d = std::fmax(-limit, std::fmin(limit, d));
      c->m_yawTarget = WrapYaw(c->m_yawTarget + d);
    }
  } else {
    c->m_yawTarget = c->m_yaw;
  }
  // 6. Facing timer.
  if (c->m_lookTimer == 0.0f) LookModeReset(c);
  else if (c->m_lookTimer < 999999.0f) c->m_lookTimer = std::fmax(0.0f, c->m_lookTimer - c->m_frameFactor);
  // 7. Action choice.
  int32_t a = c->m_action;
  bool dflt = false;
  if (a == 0) {
    a = c->m_defaultAction;
    dflt = true;
    if (c->IsMonsterClass() && c->m_monsterHold[0] == 0 && c->m_monsterHold[1] == 0 && CharBehaveHooks().runActCommand) {
      const float params[5] = {c->m_actionRange, c->m_orbitAngle, c->m_actionParam, c->m_actionTurn,
                               static_cast<float>(c->m_actionArg)};
      CharBehaveHooks().runActCommand(c, a, params);
    }
  }
  // 8. Executor.
  const int32_t chosen = a;
  int32_t guard = 0;
  while (a >= 1 && a <= 14 && guard++ < 3) {
    const int32_t next = RunAction(c, a, dflt, ref);
    if (next == -1) {
      c->m_action = 0;
      c->StopMoveUnlessLocomotion();
      return false;
    }
    if (next == -2) return false;
    if (next == 0) break;
    a = next;
  }
  // 9. Turning and jump.
  if (c->GetHitMaskByKind(chosen) & 0xffu) TurnAndJump(c, a);
  return true;
}

void NoticeScan(CCharMgr* c) {
  c->m_noticeSeen = c->m_noticeBusy = 0;
  if (c->m_noticeRange2 == 0.0f) c->m_noticeRange2 = 100.0f;
  if (c->m_noticeHalfAngle == 0.0f) c->m_noticeHalfAngle = 1.047198f;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  CCharMgr* leader = MoveLeader();
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    CCharMgr* p = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!p || !(p->m_kind & 1)) continue;
    if (p == c || p->IsParked() || !p->IsPlayerClass()) continue;
    const float dx = p->m_pos.x - c->m_pos.x, dy = p->m_pos.y - c->m_pos.y, dz = p->m_pos.z - c->m_pos.z;
    if (std::fabs(dx) > c->m_noticeRange2 || std::fabs(dy) > c->m_noticeRange2 || std::fabs(dz) > 10.0f) continue;
    c->m_noticeFalling = 0;
    const float e = dx * dx + dy * dy;
    const bool landing = p->m_ani.land >= 0 && p->m_anim[0].currentMotion == p->m_ani.land;
    if (!p->m_onGround && e < 6.25f && p->m_vSpeed < 0.0f && c->m_pos.z - 2.0f < p->m_groundHeight && p->m_idle &&
        !landing) {
      const float len = std::sqrt(e);
      const float fx = -std::sin(c->m_yaw), fy = -std::cos(c->m_yaw);
      const float dot = len > 0.0f ? (fx * dx + fy * dy) / len : 1.0f;
      const float deg = std::asin(std::fmax(-1.0f, std::fmin(1.0f, dot))) * 57.29578f;
      if (deg > 10.0f) {
        c->m_noticeFalling = 1;
        c->m_noticePos = p->m_pos;
        return;
      }
    }
    if (e < c->m_noticeRange2) {
      const float bearing = WrapYaw(YawOfDir(dx, dy) - c->m_yaw);
      if (std::fabs(bearing) <= c->m_noticeHalfAngle) {
        const bool special = p == leader && p->m_ani.special >= 0 && p->m_anim[0].currentMotion == p->m_ani.special &&
                             p->GetModeBits() == 1;
        if (!landing && !special) {
          if (p->m_noticeSuppress == 0) c->m_noticeSeen = 1;
          if (!p->m_idle) c->m_noticeBusy = 1;
        }
        c->m_noticePos = p->m_pos;
        return;
      }
    }
  }
}

}  // namespace

bool WaveBattleFighting(GameScene* scene) {
  const DefenceView battle = SideDefence().View(scene);
  return battle.stageKind != 9 && battle.activeInWave;
}

int32_t BrainPhase(const CCharMgr* c, int32_t period) {
  if (period <= 0) return 0;
  // By the object's id, not its address: the same characters think on the same ticks every run.
  return static_cast<int32_t>(static_cast<uint32_t>(c->m_objectId) % static_cast<uint32_t>(period));
}

bool BrainTick(const CCharMgr* c, int32_t period) {
  return PeriodCrossed(static_cast<int32_t>(c->m_prevAiClock), static_cast<int32_t>(c->m_aiClock), period,
                       BrainPhase(c, period));
}

float WrapYaw(float a) {
  if (!std::isfinite(a)) return a;
  while (a >= 3.141593f) a -= kFullTurn;
  while (a < -3.141593f) a += kFullTurn;
  return a;
}

float YawOfDir(float dx, float dy) { return WrapYaw(SafeAtan2(dx, dy) + 3.141593f); }

bool EventMarkerActive(const CharEventMarker* m) {
  if (!m || m->kind == 0) return false;
  for (int32_t i = 0; i < m->requiredCount && i < 16; ++i)
    if (!CurrentGameFlag(m->required[i])) return false;
  for (int32_t i = 0; i < m->forbiddenCount && i < 16; ++i)
    if (CurrentGameFlag(m->forbidden[i])) return false;
  return true;
}

void LookModeReset(CCharMgr* c) {
  if (c->m_lookOverride == 255) {
    c->m_lookStarted = 0;
    if (c->m_lookKind >= 1 && c->m_lookKind <= 3) {
      c->m_yaw = c->m_yawGoal = c->m_yawTarget;
      c->m_prevMoveInput = Vec4{};
    }
  }
  c->m_lookKind = 0;
  c->m_lookTimer = 30.0f;
}

void SetLookMode(CCharMgr* c, int32_t mode) {
  const int32_t old = c->m_lookOverride != 255 ? c->m_lookOverride : c->m_lookKind;
  c->m_lookOverride = mode;
  const int32_t now = mode != 255 ? mode : c->m_lookKind;
  if (old >= 1 && old <= 3) {
    if (!((now >= 1 && now <= 3) || mode == 255)) {
      c->m_yaw = c->m_yawGoal = c->m_yawTarget;
      c->m_prevMoveInput = Vec4{};
    }
  } else if (now >= 1 && now <= 3) {
    c->m_lookStarted = 0;
  }
}

void CCharMgr::ChooseMoveMotion() { ::ChooseMoveMotion(this); }

void ChooseMoveMotion(CCharMgr* c) {
  if (c->m_scriptA.scriptId >= 0 && c->m_scriptHold == 0 && (c->m_wanderMode != 6 || c->m_aiState == 3)) return;
  GameContext* game = GetCharaArea().game;
  if (game && (game->sceneState & 0x02u)) return;
  const uint32_t bits = c->m_moveFlags;
  c->m_runByte = static_cast<uint8_t>(bits & kCharMoveRun);
  const CCharMgr::MotionIds& ani = c->m_ani;
  const int32_t runs[4] = {ani.run, ani.runR, ani.runL, ani.runB};
  const int32_t walks[4] = {ani.walk, ani.walkR, ani.walkL, ani.walkB};
  const int32_t* column = c->m_runByte ? runs : walks;
  int32_t motion;
  if (bits & kCharMoveForward) {
    int32_t side = 0;
    if (c->m_useAltYaw) {
      float cdir = WrapYaw(YawOfDir(c->m_moveInput.x, c->m_moveInput.y) - c->m_yawTarget);
      if (c->m_moveSpeed < 0.0f) cdir += 3.141593f;
      if (cdir >= -0.7854f && cdir <= 0.7854f) side = 0;
      else if (cdir <= -2.35619f || cdir >= 2.35619f) side = 3;
      else side = cdir > 0.0f ? 1 : 2;
    }
    motion = column[side];
  } else if (bits & kCharMoveTurn) {
    const float b = WrapYaw(c->m_yawGoal - FacingOf(c));
    if (ani.rotateR >= 0 && b > 0.0f) motion = ani.rotateR;
    else if (ani.rotateR < 0 && ani.rotateL < 0) motion = column[0];
    else if (ani.rotateL >= 0 && b < 0.0f) motion = ani.rotateL;
    else motion = ani.wait;
  } else {
    motion = c->m_wanderMode == 5 ? ani.sleep : ani.wait;
  }
  c->RequestMainMotion(motion, -1, 1);
  SettleMotionSlots(c, 0.0f);
  c->StopMoveUnlessLocomotion();
}

int32_t CCharMgr::Behave() {
  GameScene* scene = CurrentScene();
  RefreshBalloon(this, scene);
  if (m_kind & 8) return 1;
  CCharMgr* leader = MoveLeader();
  if (leader == this) {
    m_prevAiState = m_aiState;
    return 1;
  }
  CCharMgr* refChr = (m_kind == 4 && m_target) ? m_target : (leader ? leader : this);
  const Vec4& rp = *refChr->GetPos();
  m_toRef = Vec4{rp.x - m_pos.x, rp.y - m_pos.y, rp.z - m_pos.z, rp.w - m_pos.w};
  m_refDistXY2 = m_toRef.x * m_toRef.x + m_toRef.y * m_toRef.y;
  m_refDist2 = m_refDistXY2 + m_toRef.z * m_toRef.z;
  m_refBearing = WrapYaw(SafeAtan2(m_toRef.x, m_toRef.y) + 3.141593f - FacingOf(this));
  const CharAiHooks& h = CharBehaveHooks();
  if (m_kind == 4) {
    if (h.floatBobStep) h.floatBobStep(this);
    if (h.waterSurfaceStep) h.waterSurfaceStep(this);
    m_alertTime = std::fmax(0.0f, m_alertTime - m_frameFactor);
    if (m_gaugeDelay >= 30.0f) m_gaugeValue = std::fmax(0.0f, m_gaugeValue - m_frameFactor);
    else m_gaugeDelay = std::fmin(30.0f, m_gaugeDelay + m_frameFactor);
    if ((m_target == leader || BehaveBossBattle(4)) && (m_aiState > 5 || m_gaugeValue > 0.0f)) {
      Vec4 p;
      GetBodyPoint(&p);
      if (!(GetMotionAttrB() & kAct2NoMarker)) MarkerSet(m_objectId, &p.x, m_markerKind);
    }
  }
  const bool petrified = StatusValueToLevel(2, m_conditions.condTime[2]) > 2;
  if (!petrified) {
    CCharMgr* ref = Reference(this);
    switch (m_aiState) {
      case 0:
        m_aiState = 1;
        m_home = m_pos;
        if (m_kind == 4) m_hitCount = 0;
        [[fallthrough]];
      case 1:
      case 2:
        LookModeReset(this);
        m_lookKind = 0;
        m_actionArg = 0;
        m_lookTimer = 0.0f;
        if (m_useAltYaw) {
          m_yaw = m_yawTarget;
          m_useAltYaw = 0;
        }
        m_specialAction = 0;
        m_specialActionArg = 0;
        if (m_kind & 6) {
          if (m_aiState == 2) {
            m_aiTimer = 30.0f;
            m_actionPoint = m_pos;
          } else {
            m_aiTimer = -1.0f;
            m_detourTime = 0.0f;
          }
        }
        m_runByte &= ~1u;
        m_aiState = 3;
        [[fallthrough]];
      case 3:
        if (m_kind & 4) IdleAndSight(this);
        break;
      case 4:
        if (m_aiTimer == 0.0f) {
          SetPosV(&m_placedPos);
          m_aiState = 1;
          m_action = 0;
          m_speedMul = m_speedMulDefault;
          m_aiTimer = 30.0f * (1.0f + RandomUnitFloat());
          SetRouteGoal(nullptr);
        }
        break;
      case 9:
        m_aiState = 6;
        m_action = 0;
        m_aiTimer = 0.0f;
        [[fallthrough]];
      case 5:
      case 6:
        if (m_aiState == 5) {
          m_aiState = 6;
          m_actionArg = 0;
          if (m_kind & 4) {
            m_trailCount = 0;
            m_trail[0] = *ref->GetPos();
            m_aiTimer = m_prevAiTimer = m_lostTime = m_prevLostTime = m_detourTime = 0.0f;
            SetRouteGoal(nullptr);
          }
        }
        if ((m_kind & 4) && !ChaseStep(this, ref)) return 1;
        break;
      case 8:
        if (h.chantStep) h.chantStep(this);
        break;
      default:
        break;
    }
  }
  if ((m_kind & 2) && !IsPlayerClass()) NoticeScan(this);
  ChooseMoveMotion();
  m_prevAiState = m_aiState;
  return 1;
}
