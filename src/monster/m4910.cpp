// M4910: the summoner. Companions are loaded asynchronously into the monster's own slots; the
// destructor detaches a pending load so that a late completion never writes into freed memory.
#include "monster/m4910.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "chara/scene_access.h"
#include "field/async_load.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "monster/family_m_hooks.h"
#include "monster/monster_area.h"

namespace m4910 {
namespace {

constexpr int32_t kVanishWork = kChrWorkIntRegs;  // CHRWORK[46]
constexpr float kSummonRange2 = 2500.0f;
constexpr uint32_t kVanishFlags = 0x10008u;
constexpr uint32_t kWaitFlags = 0x22C8u;
constexpr uint32_t kAppearedFlags = 0x2048u;
constexpr uint32_t kHiddenShapes = 4096u;
constexpr uint32_t kHiddenMotionBits = 0x4000u | 0x8000u;
constexpr uint32_t kOwnMotionBit = 0x10000u;
constexpr float kShowLevel = 0.3f;
constexpr float kVanishSeconds = 2.5f;
constexpr float kHalfSecondsPerFrame = 0.033333335f;
constexpr int32_t kAppearCue = 100;
constexpr int32_t kDismissCue = 1000;

DesperadoHooks& Loader() { return GetMonsterArea().roam.hooks; }

float SceneStep() {
  GameScene* scene = CurrentScene();
  return scene ? scene->frameStep : 1.0f;
}

bool HasMotion(const CCharMgr* c) { return c->m_anim[0].currentMotion >= 0; }

void SetHiddenMotionBits(CCharMgr* c) {
  if (HasMotion(c)) c->m_anim[0].actFlags2.fetch_or(kHiddenMotionBits, std::memory_order_relaxed);
}

void SetMotionProcess(CCharMgr* c, int32_t p) {
  AnimSlot& slot = c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0];
  slot.script.processNo = p;
}

bool PlaysDeadMotion(CCharMgr* c) { return MFirstSlotIs(c, "ANI_DEAD") || MFirstSlotIs(c, "ANI_DEAD2"); }

// Keeps a waiting companion still, invisible and facing as its summoner.
void HoldCompanion(CCharMgr* c, float yaw) {
  if (!MFirstSlotIs(c, "ANI_WAIT")) MPlayMotion(c, "ANI_WAIT");
  ArrangeLockGuard lock(c);
  c->m_yaw = c->m_yawTarget = yaw;
  c->m_action = 2;
}

CArrangeBase* Create() { return new CMonsM4910(); }

}  // namespace
}  // namespace m4910

CMonsM4910::~CMonsM4910() {
  // Every slot, not only the one being filled: a forgotten request costs nothing.
  if (m4910::Loader().forgetSlot)
    for (std::atomic<CCharMgr*>& s : m_summons) m4910::Loader().forgetSlot(&s);
}

bool CMonsM4910::LoadPending(int32_t slot) {
  if (slot < 0 || slot >= kM4910Summons || !m4910::Loader().slotPending) return false;
  return m4910::Loader().slotPending(&m_summons[slot]);
}

void CMonsM4910::ForgetSlot(int32_t i) {
  m_summons[i].store(nullptr);
  if (i == m_summonSlot && m_summonState > 0) {
    m_summonSlot = -1;
    m_summonState = 0;
  }
}

int32_t CMonsM4910::SpecialCondition1() {
  const float d2 = m_toRef.x * m_toRef.x + m_toRef.y * m_toRef.y + m_toRef.z * m_toRef.z;
  if (d2 > m4910::kSummonRange2) return 0;
  for (const std::atomic<CCharMgr*>& s : m_summons)
    if (!s.load()) return 1;
  return 0;
}

int32_t CMonsM4910::SpecialAction(int32_t number) {
  if (number != 1) return CMonsSAI_M::SpecialAction(number);
  return StartSummon() ? 1 : 0;
}

bool CMonsM4910::StartSummon() {
  using namespace m4910;
  if (m_summonState != 0) return false;
  int32_t slot = -1;
  for (int32_t i = 0; i < kM4910Summons && slot < 0; ++i)
    if (!m_summons[i].load()) slot = i;
  if (slot < 0) return false;
  m_summonSlot = slot;
  m_summonVariant = std::strncmp(m_name, "m4910_boss", 10) == 0 ? 1 : hal::CrtRand() % 2;
  const bool alt = std::strncmp(m_name, "m5910", 5) == 0;
  const char* model = alt ? (m_summonVariant ? "m4952" : "m5900") : (m_summonVariant ? "m4902" : "m4900");
  char objectSet[32];
  std::snprintf(objectSet, sizeof objectSet, "%s:%s", model, model);
  char path[512];
  const PathState* paths = GetPathState();
  std::snprintf(path, sizeof path, "%s/chr/enemy/%s/%s.mtd", paths ? paths->dataFolder : ".", model, model);

  const float yaw = GetYaw();
  Vec4 at{};
  if (CNode* n = MFindNode(this, "Null_shoukan")) {
    const Matrix44& w = n->m_worldmatrix;
    at = Vec4{w.m[12] - 1.5f * std::sin(yaw), w.m[13] - 1.5f * std::cos(yaw), w.m[14] + 0.5f, w.m[15]};
    // Logged and used as they are.
    for (float v : {at.x, at.y, at.z, at.w})
      if (std::isnan(v)) ErrorLog("nan\n");
  }
  char name[32];
  std::snprintf(name, sizeof name, "__Desperado_%02d", slot);

  AsyncCharRequest q;
  q.name = name;
  q.display = name;
  q.cls = model;
  q.options = "AP";
  q.motionSet = objectSet;
  q.motionScript = path;
  q.pos[0] = at.x;
  q.pos[1] = at.y;
  q.pos[2] = at.z;
  q.yaw = yaw;
  q.level = RoundAway(GetStatusValue(this, 0)) - 2;
  q.kind = 4;
  q.clearScale = 1;
  q.motionId = -1;
  m_summons[slot].store(nullptr);
  q.ownerSlot = &m_summons[slot];
  if (Loader().requestLoad) Loader().requestLoad(q);
  m_summonState = 1;
  return true;
}

void CMonsM4910::DismissCompanions() {
  for (int32_t i = 0; i < kM4910Summons; ++i) {
    CCharMgr* c = m_summons[i].load();
    if (!c || LoadPending(i)) continue;  // a request not yet delivered has nothing to kill
    if (!c->IsParked() && !MDefeatedAndFaded(c)) MKillSummon(c);
    m_summons[i].store(nullptr);
  }
}

int32_t CMonsM4910::Die() {
  const int32_t result = CMonsSAI_M::Die();
  if (m_summonSlot >= 0 && LoadPending(m_summonSlot)) return 0;
  DismissCompanions();
  return result;
}

void CMonsM4910::OnObjectRemoved(CArrangeBase* object) {
  for (int32_t i = 0; i < kM4910Summons; ++i)
    if (object && static_cast<CArrangeBase*>(m_summons[i].load()) == object) ForgetSlot(i);
  CMonsSAI_M::OnObjectRemoved(object);
}

int32_t CMonsM4910::AITick() {
  using namespace m4910;
  // 1. The monster's own motions carry the bit its scripts test.
  if (HasMotion(this)) m_anim[0].actFlags.fetch_or(kOwnMotionBit, std::memory_order_relaxed);
  const float blue = m_colorTint.current.z;
  // 2. Vanish: untouchable and unseen once the envelope has darkened; gone at black.
  if (MFirstSlotIs(this, "ANI_UNI2") && blue <= kShowLevel) {
    m_flags |= kVanishFlags;
    CharAtariSetFlags(this, kHiddenShapes);
    SetHiddenMotionBits(this);
    if (blue == 0.0f) {
      MPlayMotion(this, "ANI_SUB_STOPEFX");
      MSetWorkInt(this, kVanishWork, 1);
      m_baseColor = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    }
  }
  // 3. The vanished wait: 2.5 half-seconds, then the scripts may bring it back.
  if (MGetWorkInt(this, kVanishWork) == 1 && (m_flags & 8u)) {
    m_vanishTimer += SceneStep() * kHalfSecondsPerFrame;
    SetHiddenMotionBits(this);
    if (m_vanishTimer > kVanishSeconds) {
      MSetWorkInt(this, kVanishWork, 2);
      m_vanishTimer = 0.0f;
    }
  }
  // 4. Reappear.
  if (MFirstSlotIs(this, "ANI_UNI3")) {
    if (blue == 0.0f) {
      m_baseColor = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
      MSetWorkInt(this, kVanishWork, 0);
    }
    if (blue >= kShowLevel) {
      m_flags &= ~kVanishFlags;
      CharAtariClearFlags(this, kHiddenShapes);
    } else {
      SetHiddenMotionBits(this);
    }
  }
  // 5. Dead companions free their slots.
  for (int32_t i = 0; i < kM4910Summons; ++i) {
    CCharMgr* c = m_summons[i].load();
    if (c && ShownHp(c) < 1.0f && PlaysDeadMotion(c)) ForgetSlot(i);
  }
  // 6. The summon sequence.
  const float yaw = GetYaw();
  CCharMgr* c = m_summonSlot >= 0 ? m_summons[m_summonSlot].load() : nullptr;
  switch (m_summonState) {
    case 1:
      if (LoadPending(m_summonSlot)) break;
      if (!c) {
        // The load failed: the slot stays empty.
        m_summonState = 0;
        m_summonSlot = -1;
        break;
      }
      if (!MFirstSlotIs(this, "ANI_DISAPPEAR")) MPlayMotion(this, "ANI_UNI1");
      MPlayMotion(c, "ANI_WAIT");
      {
        ArrangeLockGuard lock(c);
        c->m_yaw = c->m_yawTarget = yaw;
        c->m_flags |= kWaitFlags;
        c->m_action = 2;
        c->m_baseColor = Vec4{1.0f, 1.0f, 1.0f, 0.0f};  // invisible until it appears
      }
      m_summonState = 2;
      break;
    case 2:
      if (!c) break;
      HoldCompanion(c, yaw);
      if (MMotionProcess(this) == kAppearCue) {
        {
          ArrangeLockGuard lock(c);
          CCharMgr::ColorTint& t = c->m_colorTint;
          // The envelope keeps its time: from idle it shows black, then fades the companion in.
          const float time = t.time;
          SetColorEnvelopeRGBA(&t, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 30.0f, 30.0f);
          t.time = time;
          t.running = 1;
        }
        SetMotionProcess(this, 0);
        m_summonState = 3;
      }
      break;
    case 3: {
      if (!c) break;
      HoldCompanion(c, yaw);
      ArrangeLockGuard lock(c);
      CCharMgr::ColorTint& t = c->m_colorTint;
      if (t.current.x == 0.0f) c->m_baseColor = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
      if (t.time >= t.fadeIn + t.hold + t.fadeOut) {
        if (m_summonVariant == 1) {
          // The stronger kind leaps out toward the front.
          c->m_velocity = Vec4{-std::sin(yaw) * 0.8f, -std::cos(yaw) * 0.8f, 0.0f, 0.0f};
          c->m_vSpeed = 0.5f * 0.8f;
          c->m_flags &= ~0x80u;
        } else {
          c->m_moveInput = Vec4{-1.5f * std::sin(yaw), -1.5f * std::cos(yaw), 0.0f, 0.0f};
          MSetWorkInt(c, kVanishWork, 1);
        }
        c->m_flags &= ~kAppearedFlags;
        m_summonState = 0;
        m_summonSlot = -1;
      }
      break;
    }
    default:
      break;
  }
  // 7. Dismissal on cue; repeated while a companion is still loading.
  if (MMotionProcess(this) == kDismissCue) {
    DismissCompanions();
    m_summonState = -1;
    if (!LoadPending(m_summonSlot)) {
      m_summonSlot = -1;
      SetMotionProcess(this, 0);
    }
  }
  return 1;
}

void InstallM4910(MonsterClassRegistrar registrar) {
  if (registrar) registrar("CMonsM4910", &m4910::Create);
}
