#include "monster/riders.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/motion_play.h"
#include "game/context_services.h"
#include "model/node.h"
#include "table/object_set.h"

namespace riders {
namespace {

constexpr int32_t kRiderA = 0x10003A, kRiderB = 0x100038;
constexpr int32_t kMountA = 0x100037, kMountB = 0x1000DF;
constexpr float kParkedX = -100000.0f;
constexpr int32_t kRideModeWork = 47;
constexpr uint32_t kThrownOffActFlag = 0x400;
constexpr int32_t kNameMax = 31;

bool IsRider(const CCharMgr* c) { return (c->m_kind & 4) && (c->m_typeId == kRiderA || c->m_typeId == kRiderB); }
bool IsMount(const CCharMgr* c) { return (c->m_kind & 4) && (c->m_typeId == kMountA || c->m_typeId == kMountB); }

int32_t MotionIdOf(CCharMgr* c, const char* name) {
  const auto f = GetCharaArea().statusHooks.motionId;
  return f ? f(c, name) : -1;
}

// The name of the main motion from the character's object-set row; "" when out of range.
const char* MainMotionName(CCharMgr* c) {
  const ObjectSetRow* row = CharObjectSetRow(c);
  const int32_t id = GetMainMotionIndex(c, 0);
  if (!row || !row->animations || id < 0 || id >= row->animationCount) return "";
  return row->animations[id].name;
}

// Runs one act kind directly, with P1-P5 = 0.
void RunActKind(CMonster* m, int32_t actKind) {
  MonsterActEntry record{};
  record.actKind = actKind;
  ChooseMonsterAttack(m, reinterpret_cast<const MonsterActEntry*>(&record), 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

// The target's position read under its lock; false without a target.
bool TargetPosition(CCharMgr* self, Vec4* out) {
  CCharMgr* t = self->m_target;
  if (!t) return false;
  ArrangeLockGuard lock(t);
  *out = t->m_pos;
  return true;
}

// One head-aim step: mode 1 tracks (yaw, pitch), mode 2 holds, anything else looks ahead.
void AimChannels(AngleChannel& yawChannel, AngleChannel& pitchChannel, int32_t mode, float yaw, float pitch) {
  if (mode == 1) {
    yawChannel.targetAngle = yaw;
    pitchChannel.targetAngle = pitch;
  } else if (mode == 2) {
    yawChannel.targetAngle = yawChannel.angle;
    pitchChannel.targetAngle = pitchChannel.angle;
  } else {
    yawChannel.targetAngle = 0.0f;
    pitchChannel.targetAngle = 0.0f;
  }
}

void SetChannel(AngleChannel& c, float lo, float hi, float speed) {
  c.minAngle = lo;
  c.maxAngle = hi;
  c.speed = speed;
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace riders

// ---- Pairing ----

CMonsM3300* CMonsRidersCommon::FindMount(CCharMgr* rider) {
  using namespace riders;
  if (!rider) return nullptr;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  int32_t rank = -1, riderCount = 0;
  for (int32_t i = 0; pool.items && i < pool.count && rank < 0; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!c || !IsRider(c)) continue;
    if (c == rider) rank = riderCount;
    ++riderCount;
  }
  if (rank < 0) return nullptr;
  int32_t mountCount = 0;
  for (int32_t i = 0; pool.items && i < pool.count; ++i) {
    CCharMgr* c = AsCharMgr(static_cast<CArrangeBase*>(pool.items[i]));
    if (!c || !IsMount(c) || mountCount++ != rank) continue;
    auto* mount = dynamic_cast<CMonsM3300*>(c);
    if (!mount) return nullptr;
    ArrangeLockGuard lock(mount);
    if (mount->m_pos.x > kParkedX || ShownHp(mount) < 1.0f) return nullptr;
    return mount;
  }
  return nullptr;
}

CMonsM3300* CMonsRidersCommon::AttachMount(CCharMgr* rider, const char* nodeName) {
  CMonsM3300* m = FindMount(rider);
  if (!m) return nullptr;
  CNode* node = nullptr;
  if (rider->m_model && nodeName && nodeName[0]) {
    node = nodeName[0] == '@' ? rider->m_model->FindNodePrefix(nodeName + 1, nullptr)
                              : rider->m_model->FindNode(nodeName, nullptr);
  }
  if (!node) return m;
  ArrangeLockGuard lock(m);
  // Under the mount's lock: two riders never both see a free mount.
  if (m->attachCount.load() == 0) {
    m->m_owner = rider;
    m->m_ownerNode = node;
    m->attachCount.fetch_add(1);
  }
  return m;
}

bool CMonsRidersCommon::SyncMountMotion(CCharMgr* rider, CCharMgr* mount, const char* suffix) {
  if (!rider || !mount) return false;
  char name[riders::kNameMax + 1];
  std::snprintf(name, sizeof name, "%.31s", riders::MainMotionName(rider));
  const size_t used = std::strlen(name);
  std::snprintf(name + used, sizeof name - used, "%s", suffix ? suffix : "");
  // Setting a motion may run while the mount's lock is held.
  ArrangeLockGuard lock(mount);
  return mount->SetMainMotionByName(name, -1, 1) != 0;
}

// ---- The mount ----

CMonsM3300::CMonsM3300() {
  savedMoveFactor = 0.0f;
  factorSaved = 0;
  attachCount.store(0);
}

CMonsM3300::~CMonsM3300() = default;

int32_t CMonsM3300::Behave() { return FieldBehave(this); }

void CMonsM3300::SaveMoveFactor() {
  if (factorSaved) return;
  savedMoveFactor = m_shadowSize;
  factorSaved = 1;
}

void CMonsM3300::SetupAfterLoad() {
  using riders::SetChannel;
  headAim.Bind(this, "Bone_head");
  SetChannel(headAim.xAngle(), -1.0471979f, 1.0471979f, 0.1396264f);
  SetChannel(headAim.yAngle(), 0.0f, 0.5235990f, 0.0872665f);
}

void CMonsM3300::HeadAim() {
  using namespace riders;
  CCharMgr* carrier = nullptr;
  float facing = 0.0f;
  {
    // A rider's throw writes the facing and the carrier under this lock.
    ArrangeLockGuard lock(this);
    if (attachCount.load() != 0) carrier = m_owner;
    facing = Facing(this);
  }
  if (carrier) {
    ArrangeLockGuard lock(carrier);
    facing = carrier->GetYaw();
  }
  Vec4 t{};
  const bool hasTarget = TargetPosition(this, &t);
  int32_t mode = GetHeadAimMode(this);
  float yaw = 0.0f, pitch = 0.0f;
  if (m_aiState != 6) {
    mode = 0;
  } else if (!hasTarget) {
    if (mode >= 1) mode = 2;
  } else {
    const Vec4 v{t.x - m_pos.x, t.y - m_pos.y, t.z - m_pos.z, 0.0f};
    yaw = HeadAimYaw(v, 0.1f, facing);
    pitch = HeadAimPitch(v, 0.0f);
  }
  AimChannels(headAim.xAngle(), headAim.yAngle(), mode, yaw, pitch);
  headAim.Update();
}

void CMonsM3300::FollowCarrier() {
  CCharMgr* carrier = nullptr;
  {
    ArrangeLockGuard lock(this);
    SaveMoveFactor();
    if (attachCount.load() != 0) carrier = m_owner;
  }
  if (!carrier) return;
  Vec4 at{};
  float facing = 0.0f;
  {
    ArrangeLockGuard lock(carrier);
    at = carrier->m_pos;
    facing = carrier->GetYaw();
  }
  ArrangeLockGuard lock(this);
  // Thrown off meanwhile: stay where the throw put it.
  if (attachCount.load() == 0 || m_owner != carrier) return;
  m_yaw = m_yawTarget = m_yawGoal = facing;
  SetPos(at.x, at.y, at.z);
}

int32_t CMonsM3300::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) {
    FollowCarrier();
    HeadAim();
  }
  return CMonster::Update(a, jobArg, forced);
}

int32_t CMonsM3300::Die() {
  if (m_dyingTime > 100.0f) m_dyingTime = 100.0f;
  return CMonster::Die();
}

void CMonsM3300::PostStep() { headAim.Attach(); }

int32_t CMonsM3300::SpecialAction(int32_t number) {
  if (number == 1) return 0;
  return CMonsSAI::SpecialAction(number);
}

void CMonsM3300::OnObjectRemoved(CArrangeBase* object) {
  if (object && object == m_owner) {
    ArrangeLockGuard lock(this);
    if (attachCount.load() != 0) Dismount();
    attachCount.store(0);
    m_owner = nullptr;
    m_ownerNode = nullptr;
  }
  CMonsSAI::OnObjectRemoved(object);
}

int32_t CMonsM3300::Dismount() {
  using namespace riders;
  if (!factorSaved) SaveMoveFactor();
  m_shadowSize = savedMoveFactor;
  SetWorkInt(this, kRideModeWork, 0);
  SetMainMotion(m_motionIndex.knockdownF, -1, 1);
  SetActFlagBits(this, m_anim, kAnimMainSlots, -1, kThrownOffActFlag);
  Vec4 toTarget = m_toRef;
  toTarget.w = 0.0f;
  if (toTarget.x != 0.0f || toTarget.y != 0.0f || toTarget.z != 0.0f) {
    Vec4 unit{};
    Vec3Normalized(&unit, &toTarget);
    m_velocity.x -= unit.x;
    m_velocity.y -= unit.y;
    m_velocity.z -= unit.z;
  }
  // With a carrier its facing; alone the bearing to the target is taken as a facing as it is.
  const float facing = m_owner && attachCount.load() != 0 ? m_owner->GetYaw() : m_refBearing;
  m_yaw = m_yawTarget = m_yawGoal = facing;
  m_onGround = 1;
  m_falling = 0;
  StartJump(this, 0.5f);
  const int32_t old = attachCount.exchange(0);
  m_owner = nullptr;
  m_ownerNode = nullptr;
  return old;
}

// ---- The riders ----

CMonsRider::CMonsRider(const char* node, const char* suffix, int32_t rideMode, float stepProbe)
    : node_(node), suffix_(suffix), rideMode_(rideMode), stepProbe_(stepProbe) {
  mount = nullptr;
  attachState = 0;
}

CMonsRider::~CMonsRider() = default;

int32_t CMonsRider::Behave() { return FieldBehave(this); }

void CMonsRider::SetupAfterLoad() {
  using riders::MotionIdOf;
  stepForwardMotion = MotionIdOf(this, "ANI_STEP_F");
  stepBackMotion = MotionIdOf(this, "ANI_STEP_B");
  stepLeftMotion = MotionIdOf(this, "ANI_STEP_L");
  stepRightMotion = MotionIdOf(this, "ANI_STEP_R");
  motionChanged = 0;
}

bool CMonsRider::StopMoveUnlessLocomotion() {
  if (m_mon.aiStarted) {
    const int32_t steps[] = {stepBackMotion, stepRightMotion, stepLeftMotion, stepForwardMotion};
    if (PlayingMotion(this, steps, 4)) return false;
  }
  return CMonsSAI::StopMoveUnlessLocomotion();
}

void CMonsRider::PairingStep() {
  using namespace riders;
  if (attachState == 0) {
    mount = CMonsRidersCommon::AttachMount(this, node_);
    attachState = 1;
  } else if (attachState == 1) {
    if (mount) {
      {
        ArrangeLockGuard lock(mount);
        mount->SaveMoveFactor();
        mount->m_shadowSize = 0.0f;
        SetWorkInt(mount, kRideModeWork, rideMode_);
        mount->m_anim[0].noBlend = 1;
        mount->m_anim[1].noBlend = 1;
      }
      CMonsRidersCommon::SyncMountMotion(this, mount, suffix_);
    }
    attachState = 2;
  }
  if (mount && attachState >= 1) {
    ArrangeLockGuard lock(mount);
    if (ShownHp(mount) < 1.0f) {
      mount->Dismount();
      mount = nullptr;
    }
  }
}

int32_t CMonsRider::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_mon.aiStarted) {
    PairingStep();
    RiderHeadAim();
  }
  const int32_t result = CMonster::Update(a, jobArg, forced);
  FollowMotion();
  return result;
}

void CMonsRider::FollowMotion() {
  if (!m_mon.aiStarted || attachState < 1 || !mount || !motionChanged) return;
  CMonsRidersCommon::SyncMountMotion(this, mount, suffix_);
  motionChanged = 0;
}

int32_t CMonsRider::SetSlotMotion(AnimSlot* slots, int32_t count, int32_t motion, int32_t index, int32_t reset) {
  const int32_t r = CMonsSAI::SetSlotMotion(slots, count, motion, index, reset);
  if (r != 0) motionChanged = 1;
  return r;
}

int32_t CMonsRider::Die() {
  if (mount && attachState > 0) {
    {
      ArrangeLockGuard lock(mount);
      mount->Dismount();
    }
    mount = nullptr;
  }
  if (m_dyingTime > 100.0f) m_dyingTime = 100.0f;
  return CMonster::Die();
}

int32_t CMonsRider::SpecialAction(int32_t number) {
  if (number != 1) return CMonsSAI::SpecialAction(number);
  static constexpr int32_t kStepKinds[3] = {128, 131, 130};  // back, left, right
  const int32_t side = ChooseFreeStepSide(this, stepProbe_);
  riders::RunActKind(this, kStepKinds[side >= 0 && side < 3 ? side : 0]);
  return 0;
}

void CMonsRider::OnObjectRemoved(CArrangeBase* object) {
  if (object && object == mount) mount = nullptr;
  CMonsSAI::OnObjectRemoved(object);
}

CMonsM3301::CMonsM3301() : CMonsRider("chr_attach", "_AT", 2, 4.0f) {}

CMonsM3501::CMonsM3501() : CMonsRider("Null_attach", "_BAT", 1, 6.0f) {}

void CMonsM3501::SetupAfterLoad() {
  using riders::SetChannel;
  headAim.Bind(this, "Bone_head");
  SetChannel(headAim.yAngle(), -1.0471979f, 1.0471979f, 0.1047198f);
  SetChannel(headAim.zAngle(), -0.2617995f, 0.2617995f, 0.0698132f);
  CMonsRider::SetupAfterLoad();
}

void CMonsM3501::PostStep() { headAim.Attach(); }

void CMonsM3501::RiderHeadAim() {
  using namespace riders;
  Vec4 t{};
  const bool hasTarget = TargetPosition(this, &t);
  int32_t mode = GetHeadAimMode(this);
  float yaw = 0.0f, pitch = 0.0f;
  if (m_aiState != 6) {
    mode = 0;
  } else if (!hasTarget) {
    if (mode >= 1) mode = 2;
  } else {
    const Vec4 v{t.x - m_pos.x, t.y - m_pos.y, t.z - m_pos.z, 0.0f};
    yaw = -HeadAimYaw(v, 0.5f, Facing(this));
    pitch = HeadAimPitch(v, 2.0f);
  }
  AimChannels(headAim.yAngle(), headAim.zAngle(), mode, yaw, pitch);
  headAim.Update();
}

void InstallRiders(MonsterClassRegistrar registrar) {
  if (!registrar) return;
  registrar("CMonsM3300", riders::Create<CMonsM3300>);
  registrar("CMonsM3301", riders::Create<CMonsM3301>);
  registrar("CMonsM3501", riders::Create<CMonsM3501>);
}
