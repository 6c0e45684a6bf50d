#include "fieldobj/obj_char.h"

#include <cmath>

#include "chara/scene_access.h"

CObjCharMgr::CObjCharMgr() : m_started(0) { m_classCode = kObjCategory; }

int32_t ObjColorClass(CCharMgr* c, int32_t fallback) {
  const int32_t stored = c->m_work.tintClass;
  return stored != 0 ? stored : fallback;
}

int32_t CBasicObj::Reset() {
  const int32_t result = CCharMgr::Reset();
  m_started = 0;
  return result;
}

int32_t CBasicObj::Update(int32_t a, int32_t jobArg, int32_t forced) {
  if (m_started == 0) {
    m_started = 1;
    // A motion already playing (set by a script or the placement) is kept.
    if (m_anim[0].currentMotion == -1 && m_model) SetMainMotion(m_defaultMotion, -1, 1);
  }
  return CCharMgr::Update(a, jobArg, forced);
}

int32_t CBasicObj::Die() {
  const int32_t result = CCharMgr::Die();
  m_deathFade = 1.0f;  // the remains stay
  return result;
}

int32_t CBasicObj::GetColorClass() { return ObjColorClass(this, 5); }
int32_t CItemObj::GetColorClass() { return ObjColorClass(this, 5); }

bool AreaKeysDiffer(const CCharMgr* a, const CCharMgr* b) {
  for (int32_t k = 0; k < 3; ++k) {
    const CharCellCode& x = a->m_cellCodes[k];
    const CharCellCode& y = b->m_cellCodes[k];
    if (x.level < 0 || y.level < 0) continue;
    const int32_t shift = 2 * (x.level > y.level ? x.level : y.level);
    // Levels past the word's bits compare nothing.
    if (shift < 32 && ((x.code ^ y.code) >> shift) != 0) return true;
  }
  return false;
}

bool ItemTouches(const Vec4& item, const Vec4& leader, float r) {
  return std::fabs(item.x - leader.x) <= r && std::fabs(item.y - leader.y) <= r &&
         std::fabs(item.z - leader.z) <= 4.0f * r;
}

int32_t CItemObj::Behave() {
  const int32_t result = CCharMgr::Behave();
  CCharMgr* leader = SceneLeader(CurrentScene());
  if (!leader || AreaKeysDiffer(this, leader)) return result;
  if (ItemTouches(m_pos, leader->m_pos, m_radius)) AddHP(-99999.0f, 0);
  return result;
}

int32_t CItemObj::Die() {
  const int32_t result = CCharMgr::Die();
  if (m_dyingTime >= 13.0f) {
    m_dyingTime = 13.0f;
    m_deathFade = 0.0f;
  }
  return result;
}
