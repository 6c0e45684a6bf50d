#include "player/player_classes.h"

#include <algorithm>
#include <cmath>

#include "chara/char_atari.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "chara/target_search.h"
#include "effect/effect_api.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "hal/crt_rand.h"
#include "libmisc/scriptvalue.h"
#include "model/node.h"
#include "party/party_skills.h"
#include "player/player_internal.h"
#include "table/skill_equip.h"

using namespace player;

namespace player_classes {
namespace {

constexpr float kAimDegToRad = 0.0174533f;
constexpr float kAimRadToDeg = 57.29578f;
constexpr int32_t kWorkAimYaw = '>';
constexpr int32_t kWorkAimPitch = '?';
constexpr float kAimCone = 0.8f;        // facing . direction above it
constexpr float kAimMaxAngle = 1.22173f;  // 70 degrees
constexpr float kAimYawClamp = 0.6435f;
constexpr float kAimPitchClamp = 1.0472f;
constexpr float kAimKeep = 0.7f;

const PlayableClassRow kBrenn{"CBrenn", 9.0f, 25.0f, 61, "Bone_lower", -0.2f, -0.1f, false,
                              BalanceRowId::BOOST_EFX_BRENN};
const PlayableClassRow kRowenna{"CRowenna", 16.0f, 36.0f, 123, "Bone_lowerbody", -0.15f, 0.03f, false,
                                BalanceRowId::BOOST_EFX_MAUVIN};
const PlayableClassRow kHulver{"CHulver", 6.25f, 16.0f, 185, "Bone_lowerbody", -0.33f, 0.03f, false,
                               BalanceRowId::BOOST_EFX_SERINDE};
const PlayableClassRow kHoddrin{"CHoddrin", 36.0f, 196.0f, 247, "Bone_lower", -0.2f, -0.1f, false,
                                BalanceRowId::BOOST_EFX_TORVANE};
const PlayableClassRow kBerrowin{"CBerrowin", 1.25f, 9.0f, 309, "Bone_lowerbody", 0.13f, 0.03f, false,
                                 BalanceRowId::BOOST_EFX_PELLIS};
const PlayableClassRow kTalvi{"CTalvi", 9.0f, 25.0f, 371, "Bone_lowerbody", -0.17f, 0.0f, true,
                              BalanceRowId::BOOST_EFX_LISETH};

float Wrap(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a <= -kPi) a += kTwoPi;
  return a;
}

// Squared distance with the height weighted by 1/16.
float Weighted2(const Vec4& from, const Vec4& to) {
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  return dx * dx + dy * dy + dz * dz * 0.0625f;
}

// Within the aim cone of a facing (fx, fy).
bool InCone(const Vec4& from, const Vec4& to, float fx, float fy) {
  Vec4 u{to.x - from.x, to.y - from.y, 0.0f, 0.0f};
  Vec3Normalize(&u);
  return u.x * fx + u.y * fy > kAimCone;
}

bool SkillModeAnimating(CPlayer* p) {
  const int32_t m = p->m_anim[0].currentMotion;
  for (int32_t i = 0; i < 3; ++i)
    if (p->MotionIds()[i] >= 0 && p->MotionIds()[i] == m) return true;
  return false;
}

CNode* FindByName(CNode* model, const char* name) {
  if (!model || !name || !*name) return nullptr;
  int32_t counter = 0;
  if (name[0] == '@') return model->FindNodePrefix(name + 1, &counter);
  return model->FindNode(name, &counter);
}

template <class T>
CArrangeBase* Create() {
  return new T();
}

}  // namespace
}  // namespace player_classes

using namespace player_classes;

bool BoostIntervalPassed(int32_t previous, int32_t current, int32_t interval) {
  if (current == previous) return false;
  if (interval <= 1) return true;
  return current - previous >= interval || current % interval < previous % interval;
}

// ---- What all classes share ----------------------------------------------------------------

CPlayableClass::CPlayableClass(const PlayableClassRow& row) : row_(row) {
  AiNearRange2 = row.nearRange2;
  AiAttackRange2 = row.attackRange2;
}

void CPlayableClass::UpdateSkillMode(int32_t arg) {
  if (CurrentSkillId == row_.specialSkill && !SkillModeAnimating(this)) {
    CurrentSkillId = -1;
    SkillMode = 0;
  }
  CPlayer::UpdateSkillMode(arg);
}

// A follower that strays more than 20 units from the leader outside a battle gives up its attack.
void CPlayableClass::ClassAiHookA() {
  if (AiAction == kAiFollow || m_scriptHold != 0) return;
  const float limit = player::BossBattle() ? 999999.0f : 400.0f;
  if (m_refDist2 > limit) AiAction = kAiFollow;
}

int32_t CPlayableClass::StartSkillMotion(int32_t skill) {
  const SkillEntry* entry = SkillTableFind(Scene(), skill);
  const char* motion = entry ? entry->anime : nullptr;
  const bool named = motion && *motion;
  if (named) SetMainMotionByName(motion, -1, 1);
  if (skill == row_.specialSkill) {
    BeforeSpecialSkill();
    CurrentSkillId = skill;
    SkillMode = SpecialSkillMode();
    return 1;
  }
  return named ? 1 : 0;
}

int32_t CPlayableClass::ResetLowerBodyLink() {
  LowerBodyMatrix = IdentityMatrix;
  LowerBodyOffset.x = row_.offsetX;
  LowerBodyOffset.y = 0.0f;
  if (!row_.keepsOffsetZ) LowerBodyOffset.z = row_.offsetZ;
  LowerBodyOffset.w = 0.0f;
  LowerBodyNode = FindByName(m_model, row_.lowerBodyNode);
  return LowerBodyNode ? 1 : 0;
}

void CPlayableClass::SpawnBoostEffect(int32_t id, const char* nodeName) {
  AttackEffectDesc d{};
  d.owner = this;
  d.dataHandle = ResolveEffectSet("THIS", id, this);
  d.effectId = id;
  d.side = (m_kind & 0x4) ? 3 : 14;
  d.reactionBits = 0x40000;
  d.absolutePosition = &m_pos.x;
  CNode* node = FindByName(m_model, nodeName);
  d.followMatrix = node ? &node->m_worldmatrix : nullptr;
  d.sizeOverride = -1.0f;
  SpawnAttackEffectOn(0, &d, 1.0f, 1.0f);
}

void CPlayableClass::ClassSpecialAction() {
  GameScene* scene = Scene();
  if (!scene || !scene->boostActive) return;
  const int32_t previous = static_cast<int32_t>(m_prevFrameCounter);
  const int32_t current = static_cast<int32_t>(m_frameCounter);
  for (int32_t first : {0, 3}) {
    const int32_t id = GetBalanceInt(row_.boostRow, first);
    if (id < 0) return;
    if (BoostIntervalPassed(previous, current, GetBalanceInt(row_.boostRow, first + 1)))
      SpawnBoostEffect(id, GetBalanceText(row_.boostRow, first + 2));
  }
}

// ---- The classes -----------------------------------------------------------------------------

CBrenn::CBrenn() : CPlayableClass(kBrenn) {}
CHulver::CHulver() : CPlayableClass(kHulver) {}
CTalvi::CTalvi() : CPlayableClass(kTalvi) {}

CRowenna::CRowenna() : CPlayableClass(kRowenna) {}

void CRowenna::BeforeSpecialSkill() {
  ClearChargeReady();
  SkillWord = 0;
}

int32_t CRowenna::Behave() {
  Aim();
  return CPlayer::Behave(0);
}

void CRowenna::Aim() {
  const float fx = -std::sin(m_yaw), fy = -std::cos(m_yaw);
  const Vec4 at = m_pos;
  bool found = false;
  if (CurrentSkillId != -1 || (m_target && AiHold)) {
    AimTarget = nullptr;
  } else {
    GameContext* game = GetCharaArea().game;
    const bool battle = player::BossBattle();
    float radius = battle ? 999999.0f : 196.0f;
    bool search = true;
    if (AimTarget) {
      const Vec4& t = *AimTarget->GetPos();
      if (!(Hp(AimTarget) >= 1.0f) || !InCone(at, t, fx, fy)) AimTarget = nullptr;
    }
    if (AimTarget) {
      if (game && game->registeredBoss) {
        search = false;
      } else {
        const float w = Weighted2(at, *AimTarget->GetPos());
        if (w <= 100.0f) radius = w;
        else AimTarget = nullptr;
      }
    }
    if (search) {
      const int32_t first = game ? static_cast<int32_t>(game->frameCounter % 5u) : 0;
      CCharMgr* c = SearchTargetInCone(this, std::sqrt(radius), std::cos(0.5f), 4u, first, 5);
      if (c && InCone(at, *c->GetPos(), fx, fy) && Weighted2(at, *c->GetPos()) < radius) {
        AimTarget = c;
        found = true;
      }
    }
  }
  if (!m_target || found) m_target = AimTarget;
  else if (!AimTarget) AimTarget = m_target;

  if (!AimTarget || AimTarget->m_kind != 4) {
    AimTarget = nullptr;
    AimYaw *= kAimKeep;
    AimPitch *= kAimKeep;
    return;
  }
  const Vec4& t = *AimTarget->GetPos();
  float angle = Wrap(SafeAtan2(t.x - at.x, t.y - at.y) + kPi - m_yaw);
  if (std::fabs(angle) > kAimMaxAngle) {
    AimTarget = nullptr;
    angle = 0.0f;
  }
  AimYaw = Wrap(std::clamp(angle, -kAimYawClamp, kAimYawClamp) * 0.3f + AimYaw * kAimKeep);
  CharAtariReadHold hold;
  const CharAtariShape* shape =
      AimTarget && AimTarget->m_ownShapes && AimTarget->m_ownShapeCount > 0 ? AimTarget->m_ownShapes[0] : nullptr;
  if (shape && shape->node) {
    const float* m = shape->node->m_worldmatrix.m;
    const float dx = m[12] - at.x, dy = m[13] - at.y;
    const float pitch = std::clamp(SafeAtan2(m[14] - at.z - 0.5f, std::sqrt(dx * dx + dy * dy)), -kAimPitchClamp,
                                   kAimPitchClamp);
    AimPitch = Wrap(pitch * 0.3f + AimPitch * kAimKeep);
  } else {
    AimPitch *= kAimKeep;
  }
}

int32_t CRowenna::Die() {
  AimYaw = AimPitch = 0.0f;
  AimTarget = nullptr;
  return CPlayer::Die();
}

void CRowenna::OnObjectRemoved(CArrangeBase* object) {
  if (object && object == AimTarget) AimTarget = nullptr;
  CPlayer::OnObjectRemoved(object);
}

int32_t CRowenna::GetChrWork(ScriptValue* out, int32_t code) {
  if (code != kWorkAimYaw && code != kWorkAimPitch) return CPlayer::GetChrWork(out, code);
  if (AimTarget) *out = ScriptValue{(code == kWorkAimYaw ? AimYaw : AimPitch) * kAimRadToDeg, 0, 1};
  else *out = ScriptValue{0.0f, 0, 0};
  return 1;
}

int32_t CRowenna::SetChrWork(const ScriptValue* value, int32_t code) {
  if (code != kWorkAimYaw && code != kWorkAimPitch) return CPlayer::SetChrWork(value, code);
  const float degrees = value->isFloat ? value->f : static_cast<float>(value->i);
  (code == kWorkAimYaw ? AimYaw : AimPitch) = degrees * kAimDegToRad;
  return 1;
}

CHoddrin::CHoddrin() : CPlayableClass(kHoddrin) {}

void CHoddrin::OnObjectRemoved(CArrangeBase* object) {
  int32_t kept = 0;
  for (int32_t i = 0; i < TrackedCount && i < kTrackedMax; ++i)
    if (!object || TrackedObjects[i] != object) TrackedObjects[kept++] = TrackedObjects[i];
  for (int32_t i = kept; i < kTrackedMax; ++i) TrackedObjects[i] = nullptr;
  TrackedCount = kept;
  CPlayer::OnObjectRemoved(object);
}

CBerrowin::CBerrowin() : CPlayableClass(kBerrowin) {}

void CBerrowin::StepUrge() {
  if (UrgeFrames > 0) --UrgeFrames;
  if (UrgeClear != 0) UrgeClear = UrgeFrames = 0;
  if (Leader() != this && UrgeFrames == 0 && AiAction == kAiFight && m_target && hal::CrtRand() % 1000 < 100)
    UrgeFrames = kUrgeFrames;
}

int32_t CBerrowin::Update(int32_t a, int32_t jobArg, int32_t forced) {
  StepUrge();
  return CPlayer::Update(a, jobArg, forced);
}

void CBerrowin::ResetNormalAttack(bool play) {
  UrgeFrames = kUrgeFrames;
  CPlayer::ResetNormalAttack(play);
}

const PlayableClassCtor kPlayableClassCtors[kPlayableClassCount] = {
    {"CBrenn", Create<CBrenn>},     {"CRowenna", Create<CRowenna>},   {"CHulver", Create<CHulver>},
    {"CHoddrin", Create<CHoddrin>}, {"CBerrowin", Create<CBerrowin>}, {"CTalvi", Create<CTalvi>},
};
