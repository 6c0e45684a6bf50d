#include "monster/family_z_field.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "chara/arrange_base.h"
#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "chara/chara_area.h"
#include "chara/char_work.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/save_members.h"
#include "table/scene_voice.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"

namespace family_z_field {

constexpr uint32_t kProbeMask = 0xB;
constexpr uint32_t kGroundMask = 1;
constexpr uint32_t kNodeHidden = 0x20;
constexpr uint32_t kSkipAttackFx = 0x8;
constexpr float kZPi = 3.14159265f;

float GetWork(CCharMgr* c, int32_t code) {
  ScriptValue v{};
  if (!c->GetChrWork(&v, code)) return 0.0f;
  return v.isFloat ? v.f : static_cast<float>(v.i);
}

// Floats are rounded half away from zero.
int32_t GetWorkInt(CCharMgr* c, int32_t code) {
  ScriptValue v{};
  if (!c->GetChrWork(&v, code)) return 0;
  return v.isFloat ? static_cast<int32_t>(std::lround(v.f)) : v.i;
}

void SetWorkInt(CCharMgr* c, int32_t code, int32_t value) {
  ScriptValue v{};
  v.i = value;
  v.f = static_cast<float>(value);
  c->SetChrWork(&v, code);
}

void SetWorkFloat(CCharMgr* c, int32_t code, float value) {
  ScriptValue v{};
  v.f = value;
  v.i = static_cast<int32_t>(value);
  v.isFloat = 1;
  c->SetChrWork(&v, code);
}

float WorkFloat(const CMonsCommon_Z& z, int32_t i) { return z.m_zWork[i].f; }
void SetWorkFloat(CMonsCommon_Z& z, int32_t i, float f) { z.m_zWork[i].f = f; }

bool Alive(CCharMgr* c) { return ShownHp(c) >= 1.0f; }

// Any hit along the segment from + move.
bool Ray(CArrangeBase* excluded, const Vec4& from, const Vec4& move, uint32_t mask, Vec4* hit = nullptr) {
  Vec4 at{};
  const uint32_t r = MapRayTest(CurrentScene(), excluded, &from, &move, hit ? &at : nullptr, nullptr, mask, nullptr);
  if (r != 0 && hit) *hit = at;
  return r != 0;
}

Vec4 Raised(const Vec4& p, float dz) { return Vec4{p.x, p.y, p.z + dz, p.w}; }

float Dist2XY(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The target's position read under its lock.
bool TargetPos(CCharMgr* self, Vec4* out) {
  CCharMgr* t = self->m_target;
  if (!t) return false;
  ArrangeLockGuard lock(t);
  *out = t->m_pos;
  return true;
}

float Wrap(float a) {
  while (a >= kZPi) a -= 2.0f * kZPi;
  while (a < -kZPi) a += 2.0f * kZPi;
  return a;
}

// Yaw that faces along (dx, dy): a character faces (-sin yaw, -cos yaw).
float YawToward(float dx, float dy) { return SafeAtan2(-dx, -dy); }

const char* MapName() {
  const auto f = GetMonsterArea().services.currentMapName;
  const char* n = f ? f() : nullptr;
  return n ? n : "";
}

int32_t DifficultyBits() {
  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  return context && context->scene ? context->gameFlags[504] : 0;
}

void SetTreeFlag(CNode* n, bool on) {
  if (!n) return;
  if (on && !(n->m_flags & kNodeHidden)) {
    n->m_flags |= kNodeHidden;
    for (int32_t i = 0; i < n->m_childcount; ++i) SetTreeFlag(n->m_children[i], true);
  } else if (!on && (n->m_flags & kNodeHidden)) {
    n->m_flags &= ~kNodeHidden;
    for (int32_t i = 0; i < n->m_childcount; ++i) SetTreeFlag(n->m_children[i], false);
  }
}

CNode* ModelNode(CCharMgr* c, const char* name) { return c->m_model ? c->m_model->FindNode(name, nullptr) : nullptr; }

int32_t MotionIdOf(CCharMgr* c, const char* name) {
  const auto f = GetCharaArea().statusHooks.motionId;
  return f ? f(c, name) : -1;
}

void SetupNeck(CMonster* m, BoneAngleController& neck) {
  neck.Init(m, "Bone_neck");
  for (BoneAxis& a : neck.axes) {
    a.minAngle = -0.2618f;
    a.maxAngle = 0.2618f;
    a.speed = 0.02618f;
  }
  neck.Update();
}

// Both look goals 0 outside battle, when down, or without a leader.
bool NeckRests(CMonster* m) { return m->m_aiState < 5 || !Alive(m) || !monster_shared::Leader(); }

float AngleToTarget(CMonster* m) {
  Vec4 t{};
  if (!TargetPos(m, &t)) return 0.0f;
  return Wrap(YawToward(t.x - m->m_pos.x, t.y - m->m_pos.y) - m->m_yaw);
}

void TickClockPair(CMonster* m, CMonsCommon_Z& z) { z.StepZClock(m); }

float DamageFactor(float base, float temp) { return (base == 1.0f || (temp != 1.0f && temp > base)) ? temp : base; }

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace family_z_field


// ---- Shared behaviour step ----

CMonsZField::CMonsZField() { ClearZWork(); }

int32_t CMonsZField::Behave() {
  using namespace family_z_field;
  if (!BeginMonsterAI(this, 0)) return 0;
  if (!MonsterThink(this)) return 0;
  return CMonsSAI::Behave();
}

// ---- M4202: the rock on the back comes off while the monster is down ----

void CMonsM4202::SetupAfterLoad() {
  using namespace family_z_field;
  m_rockNode = ModelNode(this, "iwa_up_point");
  m_smallRockNode = ModelNode(this, "s_iwa_up_point");
  m_zFrameElapsed = 0.0f;
  SetWorkFloat(*this, 0, 0.0f);
}

void CMonsM4202::RockState() {
  using namespace family_z_field;
  if (!m_mon.aiStarted || !m_rockNode || !m_smallRockNode) return;
  const float cond = m_conditions.condTime[6];
  if (cond > 0.0f && !m_rockOff) {
    SetTreeFlag(m_rockNode, true);
    SetTreeFlag(m_smallRockNode, true);
    m_rockOff = 1;
    if (m_stunTime <= 0.0f) SetWorkFloat(*this, 0, 150.0f);
    if (ShownHp(this) > 1.0f) SetCurrentHp(this, 1.0f);
  } else if (cond == 0.0f && m_rockOff) {
    SetTreeFlag(m_rockNode, false);
    SetTreeFlag(m_smallRockNode, false);
    SetWorkFloat(*this, 0, 0.0f);
    m_rockOff = 0;
  }
}

int32_t CMonsM4202::AITick() {
  using namespace family_z_field;
  RockState();
  return 1;
}

int32_t CMonsM4202::Update(int32_t a, int32_t jobArg, int32_t forced) {
  using namespace family_z_field;
  RockState();
  if (m_conditions.condTime[6] > 0.0f) {
    m_zFrameElapsed = m_frameFactor < 0.0f ? 0.0f : m_frameFactor;
    const float timer = WorkFloat(*this, 0);
    if (timer > m_zFrameElapsed) {
      SetWorkFloat(*this, 0, timer - m_zFrameElapsed);
      if (timer - m_zFrameElapsed > 0.0f && GetWork(this, kChrWorkImmunity) < 5.0f) SetWorkFloat(this, kChrWorkImmunity, 5.0f);
    } else {
      SetWorkFloat(*this, 0, 0.0f);
    }
  }
  return CMonster::Update(a, jobArg, forced);
}

// ---- M4203: ground probes ----

int32_t CMonsM4203::SpecialCondition1() {
  using namespace family_z_field;
  const float s = std::sin(m_yaw), c = std::cos(m_yaw);
  return Ray(this, m_pos, Vec4{2.0f * s, 2.0f * c, -10.0f, 0.0f}, kProbeMask) ? 0 : 1;
}

int32_t CMonsM4203::SpecialCondition2() {
  using namespace family_z_field;
  Vec4 t{0.0f, 0.0f, -10.0f, 0.0f};
  TargetPos(this, &t);
  const float d = std::sqrt((t.x - m_pos.x) * (t.x - m_pos.x) + (t.y - m_pos.y) * (t.y - m_pos.y) +
                            (t.z - m_pos.z) * (t.z - m_pos.z)) + 10.0f;
  const float s = std::sin(m_yaw), c = std::cos(m_yaw);
  return Ray(this, m_pos, Vec4{d * s, d * c, -10.0f, 0.0f}, kProbeMask) ? 0 : 1;
}

// ---- M4650: the guard of one map ----

namespace family_z_field {
constexpr const char* kGuardMap = "mp4610";
constexpr const char* kWallPartNames[CMonsM4650::kWallParts] = {"kabe00",    "kabe01",    "hashira02",
                                                                "hashira04", "hashira01", "hashira03"};

void MarkWallParts(CMonsM4650* m, bool skip) {
  for (CArrangeBase* o : m->m_wallParts) {
    CCharMgr* c = o ? AsCharMgr(o) : nullptr;
    if (!c) continue;
    if (skip) c->m_flags |= kSkipAttackFx;
    else c->m_flags &= ~kSkipAttackFx;
  }
}
}  // namespace family_z_field

void CMonsM4650::SetupAfterLoad() {
  using namespace family_z_field;
  SetupNeck(this, m_neck);
  StartZClock(this);
  m_zFrameElapsed = 0.0f;
  m_atk2Motion = MotionIdOf(this, "ANI_ATK2");
  m_atk3EdMotion = MotionIdOf(this, "ANI_ATK3_ED");
  m_eventArmed = m_engaged = m_actFlagsCleared = 0;
  m_guardMode = 0;
  m_onGuardMap = std::strcmp(MapName(), kGuardMap) == 0 ? 1 : 0;
  if (m_onGuardMap) {
    if (std::strncmp(m_name, "guard_1", 7) == 0) {
      m_guardMode = 1;
    } else if (std::strncmp(m_name, "guard_2", 7) == 0) {
      m_guardMode = 2;
      m_eventArmed = 1;
    }
  }
  m_homePosition = m_pos;
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  for (int32_t k = 0; k < kWallParts; ++k) {
    m_wallParts[k] = nullptr;
    for (int32_t i = 0; pool.items && i < pool.count; ++i) {
      auto* o = static_cast<CArrangeBase*>(pool.items[i]);
      if (!o || !(o->m_kind & 2) || strncasecmp(o->m_name, kWallPartNames[k], 32) != 0) continue;
      if (CCharMgr* c = AsCharMgr(o)) c->m_flags |= kSkipAttackFx;
      m_wallParts[k] = o;
    }
  }
}

int32_t CMonsM4650::Update(int32_t a, int32_t jobArg, int32_t forced) {
  using namespace family_z_field;
  if (m_mon.aiStarted) {
    BoneAxis* ax = m_neck.axes;
    if (NeckRests(this)) {
      ax[0].targetAngle = ax[1].targetAngle = 0.0f;
    } else {
      const int32_t mode = GetWorkInt(this, kChrWorkIntRegs + 8);  // work value 54
      if (mode == 0) {
        ax[0].targetAngle = ax[1].targetAngle = 0.0f;
      } else if (mode == 1) {
        ax[0].targetAngle = AngleToTarget(this);
        CCharMgr* leader = monster_shared::Leader();
        const float toLeader = SafeAtan2(leader->m_pos.x - m_pos.x, leader->m_pos.y - m_pos.y) + kZPi - m_yaw;
        ax[1].targetAngle = 0.45f * toLeader;
      } else {
        ax[0].targetAngle = ax[0].angle;
        ax[1].targetAngle = ax[1].angle;
      }
    }
    ax[0].targetAngle = Wrap(ax[0].targetAngle);
    ax[1].targetAngle = Wrap(ax[1].targetAngle);
    m_neck.Update();
  }
  TickClockPair(this, *this);
  if (m_onGuardMap) {
    if (!m_engaged && m_guardMode == 2 && GetWorkInt(this, kChrWorkIntRegs + 3) == 1) m_engaged = 1;  // work value 49
    if (m_engaged && m_eventArmed && m_guardMode == 2 && m_atk3EdMotion >= 0 &&
        m_anim[0].currentMotion == m_atk3EdMotion && m_motionSignal == 20) {
      if (Dist2XY(m_pos, m_homePosition) >= 121.0f) {
        m_motionSignal = 21;
      } else {
        const char* map = MapName();
        char text[64];
        std::snprintf(text, sizeof text, "%s:EV_07_06_01", map[0] ? map : kGuardMap);
        if (const auto post = GetMonsterArea().services.postObjectEvent) post(text, this);
        m_eventArmed = 0;
        m_motionSignal = 22;
      }
    }
  }
  return CMonster::Update(a, jobArg, forced);
}

int32_t CMonsM4650::AITick() {
  using namespace family_z_field;
  if (!m_onGuardMap || m_aiState < 5 || !Alive(this)) return 1;
  CCharMgr* leader = monster_shared::Leader();
  if (leader && m_target != leader) m_target = leader;
  MarkWallParts(this, !(m_atk2Motion >= 0 && m_anim[0].currentMotion == m_atk2Motion));
  if ((m_actFlagsAll.load() & 0x1u) && !m_actFlagsCleared) {
    ResetActFlagBits(this, m_anim, 2, 0, 0x1u);
    ResetActFlagBits(this, m_anim, 2, 1, 0x1u);
    m_actFlagsCleared = 1;
  }
  return 1;
}

int32_t CMonsM4650::SpecialCondition1() {
  using namespace family_z_field;
  if (m_engaged && m_guardMode == 2) return hal::CrtRand() % 100 > 10 ? 0 : 1;
  return 1;
}

int32_t CMonsM4650::SpecialCondition2() {
  using namespace family_z_field;
  if (m_actFlagsCleared) {
    m_actFlagsCleared = 0;
    return 1;
  }
  return (m_engaged && m_guardMode == 2 && hal::CrtRand() % 100 > 30) ? 1 : 0;
}

// ---- M4806: the aimed three-way ground shot ----

void CMonsM4806::SetupAfterLoad() {
  using namespace family_z_field;
  SetupNeck(this, m_neck);
  m_headBone = ModelNode(this, "Null_head_hone");
  m_leftBone = ModelNode(this, "Null_Lhone");
  m_rightBone = ModelNode(this, "Null_Rhone");
  for (Matrix44& t : m_shotTargets) MatrixIdentity(&t);
  StartZClock(this);
  m_zFrameElapsed = 0.0f;
}

int32_t CMonsM4806::Update(int32_t a, int32_t jobArg, int32_t forced) {
  using namespace family_z_field;
  if (m_mon.aiStarted && Alive(this)) {
    BoneAxis* ax = m_neck.axes;
    if (NeckRests(this)) {
      ax[0].targetAngle = ax[2].targetAngle = 0.0f;
    } else {
      const int32_t mode = GetWorkInt(this, kChrWorkIntRegs + 8);  // work value 54
      if (mode == 0) {
        ax[0].targetAngle = ax[2].targetAngle = 0.0f;
      } else if (mode == 1) {
        Vec4 t{};
        ax[0].targetAngle = AngleToTarget(this);
        if (TargetPos(this, &t)) {
          float h = 0.0f;
          if (m_neck.node && m_model) h = m_neck.node->m_worldmatrix.m[14] - m_model->m_worldmatrix.m[14];
          const float flat = std::sqrt(Dist2XY(t, m_pos));
          ax[2].targetAngle = -0.35f * SafeAtan2(t.z - m_pos.z - h, flat < 35.0f ? flat : 35.0f);
        }
      } else {
        ax[0].targetAngle = ax[0].angle;
        ax[2].targetAngle = ax[2].angle;
      }
    }
    ax[0].targetAngle = Wrap(ax[0].targetAngle);
    ax[2].targetAngle = Wrap(ax[2].targetAngle);
    m_neck.Update();
  }
  TickClockPair(this, *this);
  return CMonster::Update(a, jobArg, forced);
}

int32_t CMonsM4806::AITick() {
  using namespace family_z_field;
  if (!monster_shared::PlayingNamed(this, "ANI_ATK4") || m_motionSignal != 10) return 1;
  CCharMgr* target = m_target;
  if (target) {
    Vec4 pos{};
    {
      ArrangeLockGuard lock(target);
      const Matrix44 root = target->m_model ? target->m_model->m_worldmatrix : target->m_world;
      for (Matrix44& t : m_shotTargets) t = root;
      pos = target->m_pos;
    }
    Vec4 hit{};
    if (Ray(this, pos, Vec4{0.0f, 0.0f, -50.0f, 0.0f}, kGroundMask, &hit))
      for (Matrix44& t : m_shotTargets) t.m[14] = hit.z;
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t spread = i == 0 ? 4 : 10;
      m_shotTargets[i].m[12] += static_cast<float>(hal::CrtRand() % spread - spread / 2);
      m_shotTargets[i].m[13] += static_cast<float>(hal::CrtRand() % spread - spread / 2);
    }
    CNode* bones[3] = {m_headBone, m_leftBone, m_rightBone};
    const LevelStatus base = BaseStatus(this), bonus = BonusStatus(this);
    for (int32_t i = 0; i < 3; ++i) {
      if (!bones[i]) continue;
      AttackEffectDesc d{};
      d.owner = this;
      d.dataHandle = ResolveEffectSet("THIS", 41000, this);
      d.effectId = 41000;
      d.side = (m_kind & 0x6) ? 12 : 3;
      d.copied[2] = static_cast<float>(static_cast<int16_t>(std::fmax(base.attack, bonus.attack)));
      d.copied[1] = static_cast<float>(static_cast<int16_t>(std::fmax(base.extra1, bonus.extra1)));
      d.followMatrix = &bones[i]->m_worldmatrix;
      d.secondMatrix = &m_shotTargets[i];
      d.targets[0] = d.targets[1] = this;
      d.copiedVectors[0].x = DamageFactor(m_statusMul[0], m_statusMul[1]);
      d.copiedVectors[0].y = DamageFactor(m_statusMul[2], m_statusMul[3]);
      d.sizeOverride = 1.0f;
      const MonsterServices& s = GetMonsterArea().services;
      if (s.spawnAttackEffect) s.spawnAttackEffect(&d);
    }
  }
  m_motionSignal = 11;
  return 1;
}

// ---- M4918: heavy damage breaks its first attack ----

void CMonsM4918::SetupAfterLoad() { m_damageMark = 0.0f; }

int32_t CMonsM4918::AITick() {
  using namespace family_z_field;
  const float damage = m_hit.stats.total.load();
  if (!monster_shared::PlayingNamed(this, "ANI_ATK1")) {
    m_damageMark = damage;
  } else if (damage - m_damageMark > 0.1f * ShownMaxHp(this)) {
    SetWorkInt(this, kChrWorkIntRegs + 4, 1);  // work value 50
    SetMainMotionByName("ANI_DAMAGE_F", -1, 1);
  }
  return 1;
}

// ---- M6000 / M6010: corpses that do not fade ----

namespace family_z_field {
void HoldCorpse(CMonster* m) {
  if (m->m_dyingTime > 5.0f) {
    m->m_dyingTime = 5.0f;
    m->m_deathFade = 1.0f;
  }
}
}  // namespace family_z_field

int32_t CMonsM6000::Die() {
  using namespace family_z_field;
  HoldCorpse(this);
  return CMonster::Die();
}

int32_t CMonsM6010::Die() {
  using namespace family_z_field;
  HoldCorpse(this);
  const int32_t released = CMonster::Die();
  HoldCorpse(this);
  return released;
}

// ---- Registration ----

namespace family_z_field {
const FieldMonsterClass kClasses[] = {
    {"CMonsM4202", Create<CMonsM4202>}, {"CMonsM4203", Create<CMonsM4203>}, {"CMonsM4650", Create<CMonsM4650>},
    {"CMonsM4806", Create<CMonsM4806>}, {"CMonsM4918", Create<CMonsM4918>}, {"CMonsM6000", Create<CMonsM6000>},
    {"CMonsM6010", Create<CMonsM6010>}, {"CMonsM4651", Create<CMonsM4651>}, {"CMonsM4652", Create<CMonsM4652>},
};
}  // namespace family_z_field

namespace family_z_field {

const char* CurrentMapName() {
  const FieldMap* map = SceneFieldMap(CurrentScene());
  return map ? map->mapName : "";
}

CNode* CurrentMapModel() {
  const FieldMap* map = SceneFieldMap(CurrentScene());
  return map ? map->mainModel : nullptr;
}

int32_t PostEvent(const char* text, CCharMgr* object) {
  GameContext* context = SceneContext(CurrentScene());
  return context ? PostObjectEvent(context, text, object) : 0;
}

// Least form until the party menu offers it: the character of type 20 among the party places.
bool PartyHasMember20() {
  GameScene* scene = CurrentScene();
  for (int32_t i = 0; i < kPartyOrderSlots; ++i) {
    CCharMgr* c = ScenePartyMember(scene, i);
    if (c && c->m_typeId == 20) return true;
  }
  return false;
}

int32_t SceneVoice(int32_t speaker, int32_t key, int32_t flag, int32_t n1, int32_t n2, int32_t delay) {
  GameContext* context = SceneContext(CurrentScene());
  if (!context) return -1;
  return PlaySceneVoice(context->sceneVoices.get(), nullptr, &speaker, key, flag, n1, n2, delay);
}

void StartBound(CCharMgr* monster, int32_t id, CCharMgr* on, const Matrix44* at, float scale) {
  SpawnEffectAt(0, ResolveEffectSet("THIS", id, monster), id, nullptr, nullptr, nullptr, at, on, nullptr, nullptr,
                monster, nullptr, nullptr, scale, 1.0f);
}

void StopBound(CCharMgr* monster, int32_t id, CCharMgr* on) {
  EffectBridge::StopEffectId(GetEffectArea().manager, -1, ResolveEffectSet("THIS", id, monster),
                             static_cast<uint32_t>(id), false, on);
}

}  // namespace family_z_field

void InstallFamilyZFieldMonsters(MonsterClassRegistrar registrar) {
  using namespace family_z_field;
  MonsterServices& s = GetMonsterArea().services;
  s.currentMapName = CurrentMapName;
  s.currentMapModel = CurrentMapModel;
  s.postObjectEvent = PostEvent;
  s.partyHasMember20 = PartyHasMember20;
  s.playSceneVoice = SceneVoice;
  s.startBoundEffect = StartBound;
  s.stopBoundEffect = StopBound;
  if (!registrar) return;
  for (const FieldMonsterClass& c : kClasses) registrar(c.name, c.create);
}
