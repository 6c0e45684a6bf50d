#include "chara/char_update.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "chara/color_tint.h"
#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "model/node.h"
#include "platform/settings.h"
#include "render/kernel/atode.h"

namespace {

constexpr int32_t kCondStop = 12;
constexpr int32_t kCondHold = 13;

const CharUpdateHooks& UpdateHooks() { return GetCharaArea().updateHooks; }

uint32_t GameState(GameScene* scene) {
  GameContext* context = SceneContext(scene);
  return context ? context->sceneState.load(std::memory_order_relaxed) : 0u;
}

float SceneStep(GameScene* scene) {
  return scene && scene->gameStep > 0.0f ? scene->gameStep : 1.0f;
}

bool IsParty(CCharMgr* c) { return (c->m_kind & 1) != 0; }

// HP is written by hits from other jobs.
float Hp(CCharMgr* c) { return std::atomic_ref<float>(c->m_baseHp).load(std::memory_order_relaxed); }
bool Alive(CCharMgr* c) { return Hp(c) >= 1.0f; }

float DrawDistance() {
  const float d = GetSettings().drawDistance;
  return d > 0.0f ? d : 1.0f;
}

// Inside the screen box the activity test uses.
bool OnScreen(GameScene* scene, const Vec4& p) {
  Vec4 s{};
  if (!UpdateHooks().project || !UpdateHooks().project(scene, &p, &s)) return false;
  return std::fabs(s.x) < 1.1f && s.y > -1.1f && s.y < 1.6f && s.z >= -0.2f && s.z <= 1.1f;
}

int32_t Turn(const CCharMgr* c, int32_t mask) {
  return (static_cast<int32_t>(c->m_frameCounter) ^ c->m_objectId) & mask;
}

bool HasCondition(const CCharMgr* c, int32_t kind) { return c->m_conditions.condTime[kind] > 0.0f; }

void DeferRelease(CCharMgr* c) {
  if (GetAtodeRecord()) SetAtode(10u, c, 0);
}

}  // namespace

float CharActivityBase(CCharMgr* c, bool gameStateClear) {
  if (!gameStateClear) return 60.0f;
  if (c->IsDoor() || c->IsTBox()) return 200.0f;
  if (c->m_kind == 2) return 30.0f;
  if (c->IsMonster() && c->GetMotionPriority() != 0) {
    // The size class is the second word of the base status record.
    const int32_t size = BaseStatus(c).classWord;
    float base = size == 1 ? 38.0f : size == 2 ? 60.0f : 25.0f;
    if (c->m_aiState == 5 || c->m_aiState == 6) base = std::fmax(base, c->GetTerritoryRadius());
    return base;
  }
  return 60.0f;
}

bool CharInRangeOrSeen(CCharMgr* c, GameScene* scene, bool forced) {
  if (forced) return true;
  const Vec4 p = *c->GetPos();
  Vec4 centre{};
  if (!UpdateHooks().cullingCentre || !UpdateHooks().cullingCentre(scene, &centre)) {
    if (CCharMgr* leader = SceneLeader(scene)) {
      // The leader may be moving in its own job meanwhile.
      Vec4* at = leader->GetPos();
      centre = Vec4{std::atomic_ref<float>(at->x).load(std::memory_order_relaxed),
                    std::atomic_ref<float>(at->y).load(std::memory_order_relaxed),
                    std::atomic_ref<float>(at->z).load(std::memory_order_relaxed), 0.0f};
    }
  }
  const float range = CharActivityBase(c, GameState(scene) == 0) * DrawDistance();
  const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
  const float manhattan = std::fabs(dx) + std::fabs(dy);
  const float squared = dx * dx + dy * dy + dz * dz * 0.25f;
  if (manhattan < range && squared < range * range) return true;
  c->QueryVisible();
  if (manhattan >= 100.0f) return false;
  if (c->QueryVisible()) {
    c->m_seenCountdown = 1;
    return true;
  }
  if (c->m_unseenTime <= 0.0f && Turn(c, 7) != 0) return false;
  if (OnScreen(scene, p)) return true;
  if (std::fabs(c->m_groundPoint.z - p.z) > 2.0f) return OnScreen(scene, c->m_groundPoint);
  return false;
}

int32_t CCharMgr::Update(int32_t a, int32_t jobArg, int32_t forced) {
  (void)a;
  ArrangeLockGuard lock(this);
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  const uint32_t state = GameState(scene);
  const float step = SceneStep(scene);
  const bool party = IsParty(this);
  const CCharMgr* leader = SceneLeader(scene);
  // 1.
  ResetFrameCache();
  if (m_seenCountdown > 0) --m_seenCountdown;
  if (m_contactDamageWait > 0) --m_contactDamageWait;
  // Other characters' map queries read the flags meanwhile.
  if (leader != this && (m_flags & kCharFlagDashing))
    m_flags &= ~kCharFlagDashing;
  // 2.
  const bool paused = (state & 0x1u) != 0 || (party && (state & 0x200400u) != 0);
  if (paused) {
    m_ignoreTimeScale = 0;
    m_frameFactor = step;
    if (party) ApplyCondition(this, 14, 0.0f, true, false, false);
  }
  // 4. Time.
  m_age += m_frameFactor;
  m_prevFrameCounter = m_frameCounter;
  m_frameCounter += m_frameFactor;
  TickVisibleHold();
  // 5. Activity.
  bool active;
  if (party) {
    active = true;
  } else if ((m_flags & kCharFlagNeverCulled) && !IsParked()) {
    active = true;
  } else {
    active = CharInRangeOrSeen(this, scene, forced != 0);
  }
  // 7.
  bool stayActive = false;
  if (active && (!party || Alive(this))) {
    m_unseenTime = std::fmin(m_unseenTime + step, 10.0f);
  } else if (!active && m_unseenTime > 0.0f && !(m_kind & 0x20)) {
    m_unseenTime = std::fmax(m_unseenTime - step, 0.0f);
    stayActive = true;
  }
  if (stayActive) active = true;
  // 8. Stop condition.
  if (HasCondition(this, kCondStop)) {
    m_unseenTime = 0.0f;
    active = false;
    m_hideTime = std::fmax(m_hideTime, 1.0f);
  } else if (active) {
    m_hideTime = 0.0f;
  } else {
    m_hideTime = std::fmax(m_hideTime, 1.0f);
  }
  // 9. Motions.
  // A dying character plays its death motions on, so they can hand over to the next.
  if (party || (active && (Alive(this) || m_corpseTime > 0.0f || m_dyingTime > 0.0f))) {
    AdvanceSlotMotion(m_frameFactor, m_frameFactor, -1);  // both main slots by one step
  }
  // 10. Map cell, spread over 32 ticks by id.
  if (UpdateHooks().mapFloor && (m_mapCell < 0 || Turn(this, 31) == 0)) {
    float height = 0.0f;
    m_mapCell = UpdateHooks().mapFloor(scene, GetPos(), &height);
  }
  // 11. The brain's timers as the previous frame left them (the behaviour step reads both).
  m_prevAiClock = m_aiClock;
  m_prevAiTimer = m_aiTimer;
  m_prevLookTimer = m_lookTimer;
  m_prevLostTime = m_lostTime;
  // 12.
  const Vec4 p = *GetPos();
  if (active) {
    if (!paused && CurrentGameFlag(506) == 0) {
      // The action timer stops at 0 when it counts down past it; a negative one keeps falling.
      if (m_aiTimer > 0.0f) m_aiTimer = std::fmax(m_aiTimer - m_frameFactor, 0.0f);
      else if (m_aiTimer < 0.0f) m_aiTimer -= m_frameFactor;
      m_aiClock += m_frameFactor;
    }
    UpdateGroundState(this, false);
    ConditionTick(this);
    if (IsMonster()) {
      if (m_onGround) {
        m_lastGroundPos = p;
      } else if (!IsParked() && p.z < -1000.0f && m_groundPoint.z < p.z - 1500.0f && Turn(this, 15) == 0) {
        AddHP(-999999.0f, 1);
        m_unseenTime = 10.0f;
      }
    }
    if (m_onGround) m_lastGroundPos = p;
    else m_heightAboveGround = p.z - m_lastGroundPos.z;
    UpdateGroundNormal(this, false);
    DecayBodyLean(this, false);
  } else {
    if (!HasCondition(this, kCondStop) && !HasCondition(this, kCondHold)) {
      ClearConditions();
    } else {
      ConditionTick(this);
      if (party && Alive(this)) Behave();
    }
    if (IsMonster() && Alive(this) && !m_onGround && !IsParked() && Turn(this, 15) == 0 && UpdateHooks().groundBelow) {
      const Vec4 from{p.x, p.y, p.z + m_radius, 0.0f};
      if (!UpdateHooks().groundBelow(this, &from)) {
        std::atomic_ref<float>(m_baseHp).store(1.0f, std::memory_order_relaxed);
        AddHP(-1.0f, 1);
        m_unseenTime = 10.0f;
      }
    }
  }
  // 13.
  OnUpdateHook();
  // 14. Death, else behaviour.
  if (Hp(this) < 1.0f && m_registered) {
    // Each class's own death step runs; a party character's keeps it lying until it is revived.
    const int32_t released = Die();
    if (!IsPlayerClass() && released) {
      DeferRelease(this);
      SetPos(-999999.0f, 0.0f, 0.0f);
      m_flags = (m_flags & ~kCharFlagNeverCulled) | kCharFlagParked | kCharFlagHidden;
    }
  } else if (m_kind & 0x20) {
    Behave();
  } else if (paused) {
    if (party && UpdateHooks().playerStep) UpdateHooks().playerStep(this, true);
  } else if (active && (m_flags2 & kCharFlag2HitHolds) == 0) {
    Behave();
  } else if (party && UpdateHooks().playerStep) {
    UpdateHooks().playerStep(this, false);
  }
  // Family M field monsters: the time since the last hit runs after the behaviour, so the
  // behaviour of the step after a hit sees less than one frame.
  if (const float since = m_hit.timeSinceHit.load(std::memory_order_relaxed); since < 9999.0f)
    m_hit.timeSinceHit.store(since + m_frameFactor, std::memory_order_relaxed);
  // 15.
  RunCharScripts(m_frameFactor);
  StepScriptAppearance(this, m_frameFactor);
  // 18. Movement, after the body contacts pushed this character and its neighbours apart.
  if (active && !IsParked()) {
    const uint32_t contactMask = IsPlayerClass() && m_work.controlState == 2 ? 14u : 15u;
    if (BodyContactStep(0x30u, 0, nullptr, contactMask, 0, nullptr, 0)) m_work.contactTime += m_frameFactor;
    m_prevPos = *GetPos();
    HorizontalStep(0, jobArg);
    VerticalMove();
    m_frameMove = Vec4{m_pos.x - m_prevPos.x, m_pos.y - m_prevPos.y, m_pos.z - m_prevPos.z, 0.0f};
    CharColorTintFrame(this, m_effectFactor);
    if (m_onGround) m_falling = 0;
    else if (m_vSpeed < 0.0f) m_falling = 1;
    UpdateModelLight();
  } else if (!active) {
    if ((m_onGround != 0) != active) m_falling = 0;
    else if (m_vSpeed < 0.0f) m_falling = 1;
  }
  (void)context;
  // 19.
  m_lastYaw = GetYaw();
  return 1;
}

int32_t CCharMgr::StepMatrix(int32_t arg) {
  (void)arg;
  ArrangeLockGuard lock(this);
  GameScene* scene = CurrentScene();
  CCharMgr* r = m_owner && m_ownerWord ? m_owner : this;
  const Vec4 p = *r->GetPos();
  bool skipped = false;
  if (!(r->m_flags & kCharFlagNeverCulled) && r->m_hideTime > 0.0f &&
      !(UpdateHooks().partyShown && UpdateHooks().partyShown(r)))
    skipped = true;
  if (!skipped && m_model) {
    const float yaw = GetYaw();
    if (!(GameState(scene) & 0x8000u)) PreStep();
    Matrix44 matrix;
    BuildWorldMatrix(&matrix, &p, yaw);
    AnimateModel(&matrix, GetCharaArea().modelHooks.cameraView, m_anim[0].outputFrame);
    m_modelMatrix = matrix;
    m_matrixReady = 1;
  }
  if (!skipped) {
    ComputeCorners();
    return 1;
  }
  if (!(m_kind & 0x20) || !m_model) return 0;
  if (m_pos.x != m_modelMatrix.m[12]) m_unseenTime = 0.0f;
  else m_matrixReady = 1;
  return 1;
}

void CCharMgr::AnimateModel(const Matrix44* world, const Matrix44* camera, float frame) {
  if (!m_model) return;
  m_model->ResetColor();
  m_model->Animate(frame, 0);
  m_model->SavePose();
  m_model->Animate(frame, 1);
  m_model->BlendPose(1.0f, false, true);
  if (UpdateHooks().sceneBlends) UpdateHooks().sceneBlends(this);
  Matrix44 identity;
  MatrixIdentity(&identity);
  m_model->CalcMatrix(world, camera ? camera : &identity);
}
