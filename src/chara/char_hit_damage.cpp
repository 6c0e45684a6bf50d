// Fixed damage without an attack effect: traps, scripts, boss specials, falls.
#include "chara/char_hit_internal.h"

using namespace hit;

namespace {

struct ReactionRow {
  int32_t rf, rt;
  float gate;
};

ReactionRow ReactionOf(int32_t type) {
  switch (type) {
    case 0: return {0, 0, 0.70710688f};
    case 1: return {1, 0, 0.17677672f};
    case 2: return {2, 0, 2.6999998f};
    case 3: return {0, 2, 0.17677672f};
    case 5: return {2, 0, 7.2f};
    default: return {0, 0, 0.0f};
  }
}

}  // namespace

void ApplyDamage(CCharMgr* target, const Vec4* sourcePoint, const Vec4* soundPoint, float amount, int32_t reactionType,
                 int32_t numberKind, CCharMgr* attacker) {
  if (!target) return;
  GameScene* scene = CurrentScene();
  if (StateBit0(scene) || Flag(506) != 0) return;
  if (scene && (scene->hpLockPointer || scene->hpLockByte)) return;

  float numberScale = 1.0f;
  if (target->m_kind & 1) {
    const float f = scene ? DifficultyDamageScale(scene) : 1.0f;
    // The floor of one point is for real damage only: a zero amount stays zero.
    if (amount > 0.0f) amount = std::max(amount * f, 1.0f);
    numberScale = target == SceneLeader(scene) ? 1.0f : 0.75f;
  }
  const Vec4 pos = HitLoadVec(*target->GetPos());
  const Vec4 dir = sourcePoint ? Flat(pos.x - sourcePoint->x, pos.y - sourcePoint->y) : Vec4{};
  const uint32_t react = HitLoad(target->m_flags2);
  const int32_t knockLevel = (react & kCharFlag2HitKnock2) ? 2 : (react & kCharFlag2HitKnock1) ? 1 : 0;
  const int32_t reactionB = (react & kCharFlag2HitReactionB2) ? 2 : (react & kCharFlag2HitReactionB1) ? 1 : 0;

  if (amount > 0.0f) {
    Number(numberKind, std::max(1, static_cast<int32_t>(amount + 0.5f)), Raised(pos, 1.5f), numberScale);
    target->AddHPWith(-amount, 1, attacker);
  }
  PlaySe(scene, 1850, soundPoint ? soundPoint : &pos, 100.0f);

  const ReactionRow row = ReactionOf(reactionType);
  if (target->m_hit.weight < 500.0f && !target->TestFlagsB()) {
    target->m_hit.staggerMeter.store(target->m_hit.staggerThreshold, std::memory_order_relaxed);
    if (row.rf != 0 || row.rt != 0)
      target->m_hit.knockdownMeter.store(target->m_hit.knockdownThreshold, std::memory_order_relaxed);
    if (row.gate > 0.0f) {
      const float angle = WrapPi(SafeAtan2(dir.x, dir.y) + 3.141593f - target->GetYaw());
      int32_t damage = -1, knockdown = -1;
      SideMotions(target, SideOf(angle), &damage, &knockdown);
      Vec4 knock = dir;
      target->OnDamaged(nullptr, damage, knockdown, row.rf, &knock, row.rt, knockLevel, reactionB, 0, nullptr);
    }
  } else {
    target->m_hit.staggerMeter.store(target->m_hit.staggerThreshold, std::memory_order_relaxed);
  }

  if (Hp(target) < 1.0f) {
    if (attacker) {
      target->m_hit.killerNo.store(attacker->m_typeId, std::memory_order_relaxed);
      if ((target->m_kind & 4) && (attacker->m_kind & 1) && attacker->m_hit.boostState == 0 && Hooks().trySkillOnKill)
        Hooks().trySkillOnKill(attacker, RoundAway(Level(attacker)), true, target->m_hit.rank);
    } else {
      target->m_hit.killerNo.store(-1, std::memory_order_relaxed);
    }
    StopEffectsOf(target);
    if (!InDeathMotion(target, CurMotion(target))) {
      if (GetCharaArea().statusHooks.battlePopupFinish) GetCharaArea().statusHooks.battlePopupFinish(target);
      target->SetMainMotionByName("ANI_DEAD", -1, 1);
      if (target->m_kind & 1) target->ClearMovement(0);
    }
  }

  const float a[3] = {Bal(430, 0), Bal(430, 1), Bal(430, 2)};
  SetHitShake(target, a, 0.0f, 8.0f);
}
