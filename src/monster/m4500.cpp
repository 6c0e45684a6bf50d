#include "monster/m4500.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_work.h"
#include "chara/map_query.h"
#include "chara/scene_access.h"
#include "hal/thread.h"
#include "model/node.h"

namespace m4500 {

constexpr float kBoxX = 30.0f, kBoxY = 30.0f, kBoxZ = 10.0f;
constexpr float kSeatSide = 1.04f;
constexpr float kSeatHeight = 1.8f;
constexpr float kWalkStep = 0.1f;
constexpr float kMinTimer = 10.0f;
constexpr float kTimerRate = 0.033333335f;
constexpr uint32_t kSeatMask = 11;
constexpr uint32_t kLineMask = 3;
constexpr uint32_t kMonsterKind = 4;
constexpr uint32_t kRunningToSeat = 2;  // movement flag
constexpr uint32_t kReleaseFlags = kCharFlagFloating | kCharFlagPinned;
constexpr int32_t kHoldTimerWork = kChrWorkTimer209Running;

// Another character's lock, taken only when it is free. Each character's behaviour runs under
// its own lock on parallel workers, so two of them waiting for each other's lock would wait for
// ever: only a leader waits for its partners' locks; partners and scanning would-be leaders
// try, and leave the work for the next step when the lock is busy.
class TryLock {
 public:
  explicit TryLock(CArrangeBase* object) : object_(object) {
    int32_t expected = 0;
    held_ = object && object->m_spinLock.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                                  std::memory_order_relaxed);
    if (held_) {
      saved_ = object->m_lockOwner.load(std::memory_order_relaxed);
      object->m_lockOwner.store(static_cast<int32_t>(hal::CurrentThreadId()), std::memory_order_relaxed);
    }
  }
  ~TryLock() {
    if (held_) ArrangeUnlock(object_, saved_);
  }
  TryLock(const TryLock&) = delete;
  TryLock& operator=(const TryLock&) = delete;
  bool Held() const { return held_; }

 private:
  CArrangeBase* object_;
  int32_t saved_ = -1;
  bool held_ = false;
};

// What a partner needs of its leader, read under the leader's lock in one go.
struct LeaderView {
  Vec4 pos;
  float yaw;
  float hp;
  float swoon;
  int32_t broken;
  int32_t phase;
};

bool ViewOf(CCharMgr* leader, LeaderView* out) {
  TryLock hold(leader);
  if (!hold.Held()) return false;
  *out = LeaderView{*leader->GetPos(), leader->GetYaw(), leader->GetHP(), leader->m_stunTime,
                    MGetWorkInt(leader, kM4500BrokenWork), MGetWorkInt(leader, kM4500PhaseWork)};
  return true;
}

// A partner is lost when gone, dead or stunned.
bool PartnerLost(CCharMgr* partner) {
  if (!partner) return true;
  ArrangeLockGuard hold(partner);
  return partner->GetHP() < 1.0f || partner->m_stunTime > 0.0f;
}

int32_t PhaseOf(CCharMgr* c) {
  ArrangeLockGuard hold(c);
  return MGetWorkInt(c, kM4500PhaseWork);
}

bool FirstSlotIsAny(CCharMgr* c, const char* const* names, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (MFirstSlotIs(c, names[i])) return true;
  return false;
}

// Starts a motion the set has (nothing when it lacks it).
void Start(CCharMgr* c, const char* name) {
  if (MMotionId(c, name) >= 0) MPlayMotion(c, name);
}

const char* SeatAttack(int32_t seat) { return seat == 0 ? "ANI_ATK2" : "ANI_ATK3"; }

bool IsFree(CCharMgr* c) {
  return MGetWorkInt(c, kM4500SeatWork) == -1 && MGetWorkInt(c, kM4500StartWork) == -1 &&
         MGetWorkInt(c, kM4500PhaseWork) == -1;
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace m4500

Vec4 M4500SeatPoint(const Vec4& pos, float yaw, int32_t seat) {
  using namespace m4500;
  const float c = std::cos(yaw) * kSeatSide, s = std::sin(yaw) * kSeatSide;
  if (seat == 0) return Vec4{pos.x - c, pos.y + s, pos.z + kSeatHeight, pos.w};
  if (seat == 1) return Vec4{pos.x + c, pos.y - s, pos.z + kSeatHeight, pos.w};
  return pos;
}

CMonsM4500::CMonsM4500() {
  MSetWorkInt(this, kM4500StartWork, -1);
  MSetWorkInt(this, kM4500PhaseWork, -1);
}

void CMonsM4500::GetAimPoint(Vec4* out) {
  using namespace m4500;
  CCharMgr::GetAimPoint(out);
  static const char* const kAttacks[] = {"ANI_ATK2", "ANI_ATK3", "ANI_ATK4"};
  if (SceneLockOnTarget(CurrentScene()) != this || !FirstSlotIsAny(this, kAttacks, 3)) return;
  if (CNode* root = MFindNode(this, "root")) {
    const Matrix44& w = root->m_worldmatrix;
    *out = Vec4{w.m[12], w.m[13], w.m[14], w.m[15]};
  }
}

int32_t CMonsM4500::SpecialCondition1() { return ReservePartners() ? 1 : 0; }

int32_t CMonsM4500::SpecialCondition2() { return ClearLineToTarget() ? 1 : 0; }

int32_t CMonsM4500::SpecialAction(int32_t number) {
  if (number != 1) return CMonsSAI_M::SpecialAction(number);
  return StartFormation();
}

void CMonsM4500::OnObjectRemoved(CArrangeBase* object) {
  if (object) {
    if (m_formationLeader == object) m_formationLeader = nullptr;
    for (CMonsM4500*& p : m_formationPartners)
      if (p == object) p = nullptr;
  }
  CMonsSAI_M::OnObjectRemoved(object);
}

void CMonsM4500::SetupAfterLoad() {
  m_partnerIndex[0] = m_partnerIndex[1] = -1;
  m_formationRole = -1;
  m_rideCounter = 0.0f;
  m_formationTimer = 30.0f;
  m_formationLeader = nullptr;
  m_formationPartners[0] = m_formationPartners[1] = nullptr;
  MSetWorkInt(this, kM4500SeatWork, -1);
  MSetWorkInt(this, kM4500StartWork, -1);
  MSetWorkInt(this, kM4500PhaseWork, -1);
  CMonsSAI_M::SetupAfterLoad();
}

int32_t CMonsM4500::AITick() {
  using namespace m4500;
  m_formationTimer += m_frameFactor * kTimerRate;
  const int32_t phase = MGetWorkInt(this, kM4500PhaseWork);
  if (m_formationRole == -1) {
    if (phase == -1) return 1;
    MoveCommandOf(this) = 0;
    PartnerStep();
    return 0;
  }
  LeaderStep();
  return 1;
}

bool CMonsM4500::ReservePartners() {
  using namespace m4500;
  if (m_formationTimer < kMinTimer) return false;
  // A monster already in a formation (either side) cannot lead another one.
  if (!IsFree(this)) return false;
  GameScene* scene = CurrentScene();
  const Vec4 here = *GetPos();
  static const char* const kIdle[] = {"ANI_RUN", "ANI_WALK", "ANI_WAIT"};
  CMonsM4500* taken[2] = {};
  int32_t count = 0;
  const int32_t n = ArrangeCount();
  for (int32_t i = 0; i < n && count < 2; ++i) {
    CArrangeBase* a = ArrangeAt(i);
    if (!a || a == this || !(a->m_kind & kMonsterKind) || a->m_class != ArrangeClass::kCharacter) continue;
    auto* cand = dynamic_cast<CMonsM4500*>(static_cast<CCharMgr*>(a));
    if (!cand || std::strncmp(cand->m_name, "m4500", 5) == 0 || cand->IsSubPart()) continue;
    Vec4 at;
    float yaw;
    float radius;
    {
      TryLock hold(cand);
      if (!hold.Held() || !FirstSlotIsAny(cand, kIdle, 3) || MGetWorkInt(cand, kM4500SeatWork) != -1 ||
          MGetWorkInt(cand, kHoldTimerWork) != 0)
        continue;
      at = *cand->GetPos();
      yaw = cand->GetYaw();
      radius = cand->m_radius;
    }
    if (std::fabs(at.x - here.x) > kBoxX || std::fabs(at.y - here.y) > kBoxY || std::fabs(at.z - here.z) > kBoxZ)
      continue;
    const Vec4 seat = M4500SeatPoint(here, yaw, count);
    const Vec4 move{seat.x - at.x, seat.y - at.y, seat.z - at.z, 0.0f};
    if (MapRayTest(scene, cand, &at, &move, nullptr, nullptr, kSeatMask, nullptr) != 0) continue;
    if (MapSphereTest(scene, cand, &seat, radius, nullptr, kSeatMask, nullptr) != 0) continue;
    {
      // Test and take under the candidate's lock: another leader may be scanning too.
      TryLock hold(cand);
      if (!hold.Held() || MGetWorkInt(cand, kM4500SeatWork) != -1) continue;
      MSetWorkInt(cand, kM4500SeatWork, count);
      MSetWorkInt(cand, kM4500BrokenWork, 0);
    }
    taken[count] = cand;
    m_partnerIndex[count] = i;
    m_formationPartners[count] = cand;
    ++count;
  }
  if (count == 2 && IsFree(this)) {
    MSetWorkInt(this, kM4500StartWork, -2);
    MSetWorkInt(this, kM4500BrokenWork, 0);
    return true;
  }
  for (int32_t k = 0; k < count; ++k) {
    ArrangeLockGuard hold(taken[k]);
    MSetWorkInt(taken[k], kM4500SeatWork, -1);
  }
  MSetWorkInt(this, kM4500StartWork, -1);
  m_partnerIndex[0] = m_partnerIndex[1] = -1;
  m_formationPartners[0] = m_formationPartners[1] = nullptr;
  return false;
}

bool CMonsM4500::ClearLineToTarget() {
  using namespace m4500;
  if (!m_target) return false;
  const Vec4 t = MLockedPosition(m_target);
  const Vec4 here = *GetPos();
  const Vec4 move{t.x - here.x, t.y - here.y, 0.0f, 0.0f};
  return MapRayTest(CurrentScene(), this, &here, &move, nullptr, nullptr, kLineMask, nullptr) == 0;
}

int32_t CMonsM4500::StartFormation() {
  if (MGetWorkInt(this, kM4500StartWork) == -2) {
    m_formationRole = 0;
    MSetWorkInt(this, kM4500PhaseWork, 0);
    MSetWorkInt(this, kM4500SeatWork, kM4500Leading);
    for (CMonsM4500* p : m_formationPartners) {
      if (!p) continue;
      ArrangeLockGuard hold(p);
      MSetWorkInt(p, kM4500PhaseWork, 0);
      p->m_flags = (p->m_flags & ~static_cast<uint32_t>(kCharFlagPinned)) | kCharFlagHeld;
      p->m_formationLeader = this;
    }
    MSetWorkInt(this, kM4500StartWork, 0);
  }
  return m_formationRole != -1 ? 1 : 0;
}

void CMonsM4500::EndLeading() {
  MSetWorkInt(this, kM4500SeatWork, -1);
  MSetWorkInt(this, kM4500StartWork, -1);
  MSetWorkInt(this, kM4500PhaseWork, -1);
  m_formationLeader = nullptr;
  m_formationPartners[0] = m_formationPartners[1] = nullptr;
  m_partnerIndex[0] = m_partnerIndex[1] = -1;
  m_formationRole = -1;
  m_formationTimer = 0.0f;
}

void CMonsM4500::LeaderStep() {
  using namespace m4500;
  const int32_t phase = MGetWorkInt(this, kM4500PhaseWork);
  // Before the carried attack a partner that has left (its leader failed meanwhile and it was
  // released) is lost as well: waiting for it would hold the leader's move for ever.
  const bool lost = PartnerLost(m_formationPartners[0]) || PartnerLost(m_formationPartners[1]);
  if (lost || (phase != 2 && (PhaseOf(m_formationPartners[0]) == -1 || PhaseOf(m_formationPartners[1]) == -1))) {
    Start(this, "ANI_WAIT");
    EndLeading();
    MSetWorkInt(this, kM4500BrokenWork, 1);
    return;
  }
  switch (phase) {
    case 0:
      if (PhaseOf(m_formationPartners[0]) == 1 && PhaseOf(m_formationPartners[1]) == 1)
        MSetWorkInt(this, kM4500PhaseWork, 1);
      break;
    case 1:
      Start(this, "ANI_ATK4");
      MSetWorkInt(this, kM4500PhaseWork, 2);
      break;
    case 2:
      if (PhaseOf(m_formationPartners[0]) == -1 && PhaseOf(m_formationPartners[1]) == -1 &&
          !MFirstSlotIs(this, "ANI_ATK4"))
        EndLeading();
      break;
    default:
      break;
  }
}

void CMonsM4500::ReleaseFromFormation() {
  using namespace m4500;
  MSetWorkInt(this, kM4500SeatWork, -1);
  MSetWorkInt(this, kM4500StartWork, -1);
  MSetWorkInt(this, kM4500PhaseWork, -1);
  m_partnerIndex[0] = m_partnerIndex[1] = -1;
  m_formationTimer = 0.0f;
  m_owner = m_ownerWord = nullptr;
  m_ownerNode = nullptr;
  m_flags = (m_flags & ~static_cast<uint32_t>(kCharFlagHeld)) | kReleaseFlags;
  m_formationLeader = nullptr;
  m_formationPartners[0] = m_formationPartners[1] = nullptr;
}

void CMonsM4500::PartnerStep() {
  using namespace m4500;
  CMonsM4500* leader = m_formationLeader;
  if (!leader) {
    ReleaseFromFormation();
    return;
  }
  const int32_t seat = MGetWorkInt(this, kM4500SeatWork);
  const int32_t phase = MGetWorkInt(this, kM4500PhaseWork);
  LeaderView lv;
  if (!ViewOf(leader, &lv)) return;
  if (lv.hp < 1.0f || lv.swoon > 0.0f || lv.broken != 0) {
    Start(this, "ANI_WAIT");
    ReleaseFromFormation();
    // One that sat or rode is put down beside the leader rather than left in mid-air.
    if (phase >= 1) {
      const Vec4 s = M4500SeatPoint(lv.pos, lv.yaw, seat);
      SetPosV(&s);
    }
    return;
  }
  switch (phase) {
    case 0: {
      if (!MFirstSlotIs(this, "ANI_RUN")) {
        Start(this, "ANI_RUN");
        m_moveFlags |= kRunningToSeat;
        break;
      }
      const Vec4 s = M4500SeatPoint(lv.pos, lv.yaw, seat);
      const Vec4 at = *GetPos();
      Vec4 d{s.x - at.x, s.y - at.y, s.z - at.z, 0.0f};
      const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
      Vec4 next = s;  // within one unit: onto the seat itself, so the exact test below holds
      if (len2 > 1.0f) {
        const float k = kWalkStep / std::sqrt(len2);
        next = Vec4{at.x + d.x * k, at.y + d.y * k, at.z + d.z * k, at.w};
      }
      SetPosV(&next);
      m_hoverHeight = next.z;
      SetYaw(lv.yaw);
      const Vec4 now = *GetPos();
      if (now.x == s.x && now.y == s.y && now.z == s.z && GetYaw() == lv.yaw) {
        MSetWorkInt(this, kM4500PhaseWork, 1);
        m_rideCounter = 0.0f;
      }
      break;
    }
    case 1: {
      if (lv.phase == 2) m_rideCounter += 1.0f;
      if (m_rideCounter > 1.0f && (seat == 0 || seat == 1)) {
        Vec4 pos;
        float yaw;
        {
          TryLock hold(leader);
          if (!hold.Held()) break;
          m_owner = leader;
          m_ownerWord = nullptr;
          m_ownerNode = MFindNode(leader, "root");
          pos = *leader->GetPos();
          yaw = leader->GetYaw();
        }
        SetPosV(&pos);
        SetYaw(yaw);
        Start(this, SeatAttack(seat));
        MSetWorkInt(this, kM4500PhaseWork, 2);
      }
      break;
    }
    case 2:
      if (MFirstSlotIs(this, SeatAttack(seat))) break;
      ReleaseFromFormation();
      {
        const Vec4 s = M4500SeatPoint(lv.pos, lv.yaw, seat);
        SetPosV(&s);
      }
      break;
    default:
      break;
  }
}

void InstallM4500(MonsterClassRegistrar registrar) {
  using namespace m4500;
  if (!registrar) return;
  registrar("CMonsM4500", Create<CMonsM4500>);
}
