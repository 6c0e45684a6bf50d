// The candidate tests and scores shared by the target searches and the lock-on selection.
#pragma once
#include <atomic>
#include <cstdint>

#include "chara/char_mgr.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "libmisc/maths.h"

constexpr float kHpCap = 9999.0f;

// Base plus bonus HP, capped at 9999 for party characters (kind exactly 1).
float ChrHp(const CCharMgr* c);
// GetStatusValue.
float ChrStatus(CCharMgr* c, int32_t kind);
// The sum of two status values, capped at 9999 for kind 1.
float ChrStatusPair(CCharMgr* c, int32_t a, int32_t b);
inline float ChrLifeTimer(const CCharMgr* c) { return c->m_unseenTime; }

// The candidate tests.
bool PassesCap(CCharMgr* c);                                   // T-cap
bool PassesParty(const CCharMgr* searcher, CCharMgr* c);       // T-party
bool PassesBox(const Vec4& from, const Vec4& to, float range);  // T-box, bounds exclusive
// T-body: a non-empty own shape list, every shape with 0x201 set and 0x1000 clear while the life
// timer stays above 0 (with nodeFlag, also node flag 0x100 on every shape's node).
bool PassesBody(CCharMgr* c, bool nodeFlag);

// dx^2 + dy^2 + w dz^2.
inline float ChrScore(const Vec4& a, const Vec4& b, float w) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + w * dz * dz;
}

// The aim node's world position, else the position raised by half the radius plus the eye height.
Vec4 ChrSightPoint(CCharMgr* c);

// The placed objects that are characters (nonzero kind), by list index; null for others.
int32_t PlacedCount();
CCharMgr* PlacedChrAt(int32_t index);

// Hooks with their empty answers.
CCharMgr* LockOnTargetOf(GameScene* scene);  // GetLockOnTarget
bool BossBattleActive(GameScene* scene, uint32_t mask);
