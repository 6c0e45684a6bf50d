// Shared pieces of the hit resolution files.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_hit.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_status_internal.h"
#include "chara/chara_area.h"
#include "chara/hit_shared.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_start.h"
#include "game/side_modes.h"
#include "hal/crt_rand.h"
#include "table/balance.h"

namespace hit {

inline const HitHooks& Hooks() { return GetCharaArea().hitHooks; }
inline int32_t Roll1000() { return hal::CrtRand() % 1000; }
// The difficulty level clamped to 1..4 (balance column lv - 1).
inline int32_t Lv() { return std::clamp(DifficultyLevel(), 1, 4); }
inline float Bal(int32_t row, int32_t column) { return GetBalanceValue(row, column); }
inline bool IsParty(const CCharMgr* c) { return c && (c->m_kind & 1); }
inline bool IsMonsterKind(const CCharMgr* c) { return c && (c->m_kind & 4); }
inline float Hp(CCharMgr* c) { return GetStatusValue(c, 2); }
inline float MaxHp(CCharMgr* c) { return GetStatusValue(c, 1); }
inline float Level(CCharMgr* c) { return GetStatusValue(c, 0); }
inline float Cond(const CCharMgr* c, int32_t k) { return HitLoad(c->m_conditions.condTime[k]); }
inline CCharMgr* Body(CCharMgr* c) { return c && c->IsSubPart() && c->m_owner ? c->m_owner : c; }
inline int32_t CurMotion(CCharMgr* c) { return GetMainMotionIndex(c, -1); }
inline int32_t Flag(int32_t n) { return CurrentGameFlag(n); }
inline bool StateBit0(GameScene* scene) {
  GameContext* context = SceneContext(scene);
  return context && (context->sceneState & 1u);
}

inline void Number(int32_t kind, int32_t value, const Vec4& at, float scale) {
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  if (h.addDamageNumber) h.addDamageNumber(kind, value, &at, scale);
}
inline Vec4 Raised(const Vec4& p, float dz) { return Vec4{p.x, p.y, p.z + dz, p.w}; }

// The party member record of a party character, all zero otherwise.
inline HitMemberRecord Member(GameScene* scene, CCharMgr* c) {
  HitMemberRecord r{};
  if (IsParty(c) && Hooks().memberRecord) Hooks().memberRecord(scene, c, &r);
  return r;
}

// An effect of the character's own set at a point, owned by it.
inline void SpawnOwnEffect(CCharMgr* c, int32_t effectId, const Vec4* at, float scale) {
  SpawnEffectAt(0, ResolveEffectSet("THIS", effectId, c), effectId, at, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, c, nullptr, c, scale, 1.0f);
}

// The wave-defence battle's phase 1, its final state allowed.
inline bool InterceptPhase1(GameScene* scene) { return SideDefence().InPhase(scene, 1, true); }
inline void InterceptEvent(GameScene* scene, int32_t what, CCharMgr* c, float amount) {
  SideDefence().HitEvent(scene, what, c, amount);
}

// The death motions of a character (ANI_DEAD, ANI_DEAD2, ANI_DEAD_WEAK, ANI_DEAD_KNOCK).
inline bool InDeathMotion(CCharMgr* c, int32_t m) {
  if (m < 0) return false;
  static const char* const kNames[] = {"ANI_DEAD", "ANI_DEAD2", "ANI_DEAD_WEAK", "ANI_DEAD_KNOCK"};
  for (const char* n : kNames)
    if (MotionId(c, n) == m) return true;
  return false;
}

// Side e of a hit angle: 0 front, 1 right, 2 left, 3 back.
inline int32_t SideOf(float angle) {
  if (angle >= -0.7854f && angle < 0.7854f) return 0;
  if (angle >= 0.7854f && angle < 2.35619f) return 1;
  if (angle >= -2.35619f && angle < -0.7854f) return 2;
  return 3;
}
inline void SideMotions(CCharMgr* c, int32_t e, int32_t* damage, int32_t* knockdown) {
  static const char* const kDamage[] = {"ANI_DAMAGE_F", "ANI_DAMAGE_R", "ANI_DAMAGE_L", "ANI_DAMAGE_B"};
  static const char* const kKnock[] = {"ANI_KNOCKDOWN_F", "ANI_KNOCKDOWN_R", "ANI_KNOCKDOWN_L", "ANI_KNOCKDOWN_B"};
  *damage = MotionId(c, kDamage[e]);
  *knockdown = MotionId(c, kKnock[e]);
}
inline float WrapPi(float a) {
  if (!(a == a)) return 0.0f;
  a = ReduceWholeTurns(a, 6.283186f);
  while (a > 3.141593f) a -= 6.283186f;
  while (a < -3.141593f) a += 6.283186f;
  return a;
}
inline Vec4 Flat(float x, float y) {
  const float l = std::sqrt(x * x + y * y);
  return l > 0.0f ? Vec4{x / l, y / l, 0.0f, 0.0f} : Vec4{};
}

void Vibrate(int32_t pattern);
// Act-flag bits on every main slot that has a motion.
void MarkMainSlots(CCharMgr* c, uint32_t bits);
// The old knock-back and the vector averaged, at the longer of the two lengths (0 below 0.01).
void BlendKnockBack(CCharMgr* c, const Vec4& v);

}  // namespace hit
