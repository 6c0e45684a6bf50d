// The character side of a hit: the grade roll, the member evasion roll, the defender's filter,
// the light and full damage reactions, the flinch gauge and the shake record.
#include <algorithm>
#include <cmath>

#include "chara/char_hit_internal.h"
#include "game/map_rules.h"
#include "game/map_state.h"
#include "game/pad_vibration.h"

using namespace hit;

namespace hit {

void Vibrate(int32_t pattern) { PlayVibration(pattern, 0.0f, nullptr, nullptr, 0.0f); }

// Act-flag bits on every main slot that has a motion.
void MarkMainSlots(CCharMgr* c, uint32_t bits) {
  for (int32_t i = 0; i < kAnimMainSlots; ++i)
    if (c->m_anim[i].currentMotion >= 0) SetActFlagBits(c, c->m_anim, kAnimMainSlots, i, bits);
}

// The old knock-back and the scaled knock vector averaged, at the longer of the two lengths.
void BlendKnockBack(CCharMgr* c, const Vec4& v) {
  const Vec4 o = HitLoadVec(c->m_knockBack);
  float nx = (o.x + v.x) * 0.5f, ny = (o.y + v.y) * 0.5f;
  const float len = std::sqrt(nx * nx + ny * ny);
  if (len < 0.01f) {
    nx = ny = 0.0f;
  } else {
    const float want = std::sqrt(std::max(v.x * v.x + v.y * v.y, o.x * o.x + o.y * o.y));
    nx = nx / len * want;
    ny = ny / len * want;
  }
  HitStore(c->m_knockBack.x, nx);
  HitStore(c->m_knockBack.y, ny);
}

}  // namespace hit

namespace {

bool IsKnockImmune(CCharMgr* c) { return c->TestFlagsB(); }
bool IsPinned(CCharMgr* c) { return c->TestFlagsA(); }


bool IsNamedMotion(CCharMgr* c, int32_t m, const char* const* names, int32_t count) {
  if (m < 0) return false;
  for (int32_t i = 0; i < count; ++i)
    if (MotionId(c, names[i]) == m) return true;
  return false;
}

bool InAirReactionMotion(CCharMgr* c, int32_t m) {
  static const char* const kNames[] = {"ANI_DEAD",        "ANI_DEAD2",       "ANI_DEAD_WEAK",   "ANI_DEAD_KNOCK",
                                       "ANI_KNOCKDOWN_F", "ANI_KNOCKDOWN_R", "ANI_KNOCKDOWN_L", "ANI_KNOCKDOWN_B",
                                       "ANI_SWOON_S",     "ANI_SWOON",       "ANI_SWOON_E"};
  return IsNamedMotion(c, m, kNames, 11);
}

bool InDamageMotion(CCharMgr* c, int32_t m) {
  static const char* const kNames[] = {"ANI_DAMAGE_F", "ANI_DAMAGE_R", "ANI_DAMAGE_L", "ANI_DAMAGE_B"};
  return IsNamedMotion(c, m, kNames, 4);
}

}  // namespace

// ---- Grade, evasion and the filter ------------------------------------------------------------

int32_t CCharMgr::RollHitResult(CCharMgr* target, const AttackParams* params, const void* resource) {
  GameScene* scene = CurrentScene();
  if (!target) return 0;
  if (m_kind & 1) {
    const HitMemberRecord r = Member(scene, this);
    if (r.criticalRate != 0 && Roll1000() < r.criticalRate * 10) return 3;
    float p = 0.0f;
    if (SideDefence().CriticalChance(scene, &p) && Roll1000() < p * 1000.0f) return 3;
    if (IsPlayerClass()) {
      const int32_t m = CurMotion(this);
      int32_t end = MotionId(this, "ANI_TALENT6_END2");
      if (end < 0) end = MotionId(this, "ANI_TALENT6_END");
      const int32_t loop = MotionId(this, "ANI_TALENT6_LOOP");
      const bool talent = m >= 0 && (m == end || (m == loop && this == SceneLeader(scene) && m_hit.playerState == 1));
      const bool stillMonster = (target->m_kind & 4) &&
                                (target->m_hit.aiMode == 3 || (target->m_owner && target->m_owner->m_hit.aiMode == 3));
      if (talent && stillMonster) return 3;
    }
  }
  const HitHooks& h = Hooks();
  for (int32_t i = 0; i < 100 && h.kind9Event; ++i) {
    int32_t a = 0, b = 0;
    const int32_t code = h.kind9Event(resource, i, &a, &b);
    if (code < 1) break;
    if (code != 15) continue;
    const float max = ShownMaxHp(target);
    const float ratio = max > 0.0f ? ShownHp(target) / max : 0.0f;
    const float x = std::clamp((ratio - 0.1f) * 1.25f, 0.0f, 1.0f);
    const float hi = static_cast<float>(std::clamp(a, 0, 100)), lo = static_cast<float>(std::clamp(b, 0, 100));
    const int32_t r = RoundAway(x * (hi - lo) + lo);
    if (Roll1000() < r * 10) return 3;
  }
  if (StatusValueToLevel(2, Cond(target, 2)) > 2 ||
      (target->m_actFlagsAll.load(std::memory_order_relaxed) & kActVulnerable))
    return 1;
  if (params && (params->hitFlags & 0x80000u)) return 2;
  return 0;
}

int32_t RollMemberChance(int32_t, int32_t, CCharMgr* chr) {
  if (!chr || !(chr->m_kind & 1)) return 0;
  const HitMemberRecord r = Member(CurrentScene(), chr);
  return r.evasion != 0 && Roll1000() < r.evasion * 10 ? 1 : 0;
}

int32_t CCharMgr::FilterHit(CCharMgr*, CCharMgr* hitChr, uint8_t* outByte, uint32_t* ioFlags) {
  if (outByte) *outByte = 0;
  if (ioFlags && hitChr) {
    CCharMgr* c = hitChr->IsSubPart() && hitChr->m_owner ? hitChr->m_owner : hitChr;
    *ioFlags = c->m_actFlagsAll.load(std::memory_order_relaxed);
  }
  return 1;
}

// ---- Light reaction ---------------------------------------------------------------------------

void CCharMgr::OnHitImpulse(const AttackParams* params, int32_t, Vec4* knock, int32_t type, CCharMgr* attacker) {
  const float k = params ? params->knock + (0.25f - params->knock) * 0.985f : 0.25f;
  const float s = params ? params->strength : 1.0f;
  if (!IsPinned(this) && !IsKnockImmune(this) &&
      !(m_actFlagsAll.load(std::memory_order_relaxed) & (kActNoHitImpulse | kActNoHitImpulse2))) {
    float c = 1.0f;
    if (attacker && m_hit.weight > 0.0f) c = std::clamp(std::sqrt(attacker->m_hit.weight / m_hit.weight), 0.25f, 1.1f);
    c *= s;
    float vs = HitLoad(m_vSpeed);
    if (type == 1 || type == 2) {
      HitStore(m_onGround, uint8_t{0});
      vs += c * (type == 2 ? 0.1375f : 0.1f);
    } else if (type == 5) {
      if (knock) *knock = Vec4{knock->x * 0.01f, knock->y * 0.01f, knock->z * 0.01f, knock->w * 0.01f};
      vs += c * 0.1875f;
      if (!IsKnockImmune(this) && !(m_flags & kCharFlagHeld)) {
        HitAddFloat(m_pos.z, 0.2f);
        HitStore(m_onGround, uint8_t{0});
      }
    } else if (type == 3) {
      HitStore(m_onGround, uint8_t{0});
      vs -= c * 0.1f;
    } else if (type != 0) {
      vs *= 0.5f;
    }
    HitStore(m_vSpeed, vs);
    if (knock) {
      *knock = Vec4{knock->x * k, knock->y * k, knock->z * k, knock->w * k};
      BlendKnockBack(this, *knock);
    }
  }
  if (params && !(params->hitFlags & 0x10D00u)) MarkMainSlots(this, kActHitLight);
}

// ---- Full reaction ----------------------------------------------------------------------------

namespace {

struct Reaction {
  CCharMgr* c;
  float f = 0.0f;
  float i = 1.0f;
  uint8_t ground = 0;
  float z = 0.0f;
  Vec4* knock = nullptr;
  bool LiftAllowed() const { return !IsKnockImmune(c) && !(c->m_flags & kCharFlagHeld) && c->m_hit.weight < 500.0f; }
  void Lift() {
    if (LiftAllowed()) z += 0.2f;
  }
  void Clear() { ground = 0; }
  void Scale(float s) {
    if (knock) *knock = Vec4{knock->x * s, knock->y * s, knock->z * s, knock->w * s};
  }
  bool Hop() const { return !c->m_hit.hopBlock && !(c->m_flags & kCharFlagDiving); }

  // Tables A (0), B (1) and C (2) by reaction type.
  void Table(int32_t table, int32_t type) {
    const float vs = HitLoad(c->m_vSpeed);
    switch (type) {
      case 2:
        f = 0.75f * i;
        if (table < 2) Scale(0.075f);
        if (table < 2 || LiftAllowed()) {
          Lift();
          Clear();
        }
        break;
      case 5:
        if (table == 2) {
          f = 0.3f * i;
          break;
        }
        f = 0.9375f * i;
        Scale(0.01f);
        if (table == 0 || LiftAllowed()) {
          Lift();
          Clear();
        }
        break;
      case 1:
        f = 0.45f * i;
        if (table == 0 || LiftAllowed()) {
          Lift();
          Clear();
        }
        break;
      case 3:
        f = -0.75f * i;
        if (table < 2) {
          Scale(0.75f);
          Clear();
        }
        break;
      case 0:
        if (table == 0) {
          if (Hop()) {
            f = std::max(0.3f * i, vs);
            Lift();
          }
          Clear();
        } else if (!HitLoad(c->m_onGround) && Hop()) {
          f = std::max(0.3f * i, vs);
          Lift();
        }
        break;
      default:
        f = 0.3f * i;
        if (table == 0) Clear();
        break;
    }
  }
};

}  // namespace

void CCharMgr::OnDamaged(const AttackParams* params, int32_t damageMotion, int32_t knockdownMotion, int32_t flags,
                         Vec4* knock, int32_t type, int32_t launch, int32_t level, int32_t keep, CCharMgr* attacker) {
  // Attackers on several workers may hit this character at once: its reaction, motion start and
  // first advance run one at a time.
  MotionLockGuard lock(this);
  const int32_t m = CurMotion(this);
  const float q = params ? (1.0f - params->knock) * 0.5f + params->knock : 1.0f;
  float wr = 1.0f;
  if (attacker && m_hit.weight > 0.0f) wr = std::clamp(std::pow(attacker->m_hit.weight / m_hit.weight, 0.65f), 0.25f, 1.1f);
  Reaction r{this};
  r.i = wr * (params ? params->strength : 1.0f);
  r.ground = HitLoad(m_onGround);
  r.z = HitLoad(m_pos.z);
  r.knock = knock;

  bool launchStep = false;
  if (!r.ground && !(m_flags & kCharFlagFloating) && InAirReactionMotion(this, m)) {
    launch = 0;  // air juggle: the meters are skipped
    launchStep = true;
  } else {
    if (level <= 1) {
      const float kd = m_hit.knockdownMeter.load(std::memory_order_relaxed);
      if (m_hit.knockdownThreshold <= kd) {
        flags = std::max(flags, 1);
        m_hit.knockdownMeter.store(0.0f, std::memory_order_relaxed);
      } else {
        type = 0;
        flags = 0;
        if (level < 1) {
          if (m_hit.staggerThreshold <= m_hit.staggerMeter.load(std::memory_order_relaxed))
            m_hit.staggerMeter.store(0.0f, std::memory_order_relaxed);
          else
            level = 1;
        }
      }
    }
    if (launch == 2) {
      if (((flags & 3) && level < 2) || level == 0) launch = 0;
    }
    launchStep = launch == 0;
  }
  if (launchStep && !(flags & 2)) {
    if (type == 1 || type == 2 || type == 3) {
      r.f = type == 1 ? 0.4f * r.i : type == 2 ? 0.55f * r.i : -0.55f * r.i;
      if (type != 3) r.Lift();
      r.Clear();
      flags = 1;
    } else if (type != 0) {
      r.f = 0.3f * r.i;
    }
  }

  bool started = false;
  const bool dead = InDeathMotion(this, m);
  if (!keep) {
    if (!(flags & 3) && level == 0) {
      HitStoreVec(m_motionPush, Vec4{});
      if (!dead && damageMotion >= 0) {
        if (InDamageMotion(this, m_anim[0].currentMotion))
          SetMainMotion(damageMotion, -1, 1);
        else
          RequestMainMotion(damageMotion, -1, 1);
        started = true;
      }
      MarkMainSlots(this, kActHitDamage);
    } else if ((flags & 1) && !(flags & 2) && level < 2) {
      HitStoreVec(m_motionPush, Vec4{});
      if (!dead && knockdownMotion >= 0) {
        SetMainMotion(knockdownMotion, -1, 1);
        started = true;
      }
      MarkMainSlots(this, kActHitDamage | kActHitKnockdown);
    } else if (flags & 2) {
      if (level < 2) {
        HitStoreVec(m_motionPush, Vec4{});
        if (!dead && knockdownMotion >= 0) {
          SetMainMotion(knockdownMotion, -1, 1);
          started = true;
        }
      }
      if (launch == 0) {
        r.f = 0.0f;
        if (level < 2) MarkMainSlots(this, kActHitDamage | kActHitKnockdown | kActHitLaunch);
        r.Table(0, type);
      }
    }
  } else {
    MarkMainSlots(this, kActHitDamage | kActHitKnockdown);
    if (flags & 2) {
      if (launch == 0) {
        r.f = 0.0f;
        if (level < 2) MarkMainSlots(this, kActHitDamage | kActHitKnockdown | kActHitLaunch);
        r.Table(1, type);
      } else {
        r.Table(2, type);
      }
    }
  }
  if (!(flags & 2) && launch == 0 && (type == 2 || type == 3)) {
    r.Clear();
    r.Scale(0.75f);
  }

  r.Scale(q);
  if (launch == 0 && !IsKnockImmune(this) && knock) BlendKnockBack(this, *knock);

  if (level <= 2) {
    if (r.f != 0.0f) {
      const float vs = HitLoad(m_vSpeed);
      if (!(r.f > 0.0f && m_hit.weight >= 500.0f)) {
        float f = r.f;
        if (f > 0.0f && f <= vs) f = vs + f * 0.01f;
        HitStore(m_vSpeed, f);
      }
    }
    HitStore(m_onGround, r.ground);
    HitStore(m_pos.z, r.z);
  }
  if (started && (m_kind & 4)) AdvanceSlotMotion(0.0f, 0.0f, 0);
}

// ---- Flinch gauge -----------------------------------------------------------------------------

int32_t AddFlinchGauge(CCharMgr* chr, float damage) {
  CCharMgr* c = chr;
  while (c && c->IsSubPart()) c = c->m_owner;
  if (!c) return 0;
  if (Cond(c, 6) > 0.0f) return 0;
  GameScene* scene = CurrentScene();
  const float max = ShownMaxHp(c);
  if (!(max > 0.0f)) return 0;
  float d = 3.3333333f;
  if (scene) {
    const int32_t bits = Flag(504);
    d = (bits & 4) ? 5.0f : (bits & 2) ? 2.0f : (bits & 1) ? 2.5f : 3.3333333f;
  }
  float resist = 1.0f;
  int32_t attribute = -1;
  for (const CharAttrPair& p : c->m_attrPairs) {
    if (p.code == 17) resist = p.value == 0.0f ? 1.0f : p.value < 0.0f ? 100000.0f : 10.0f / p.value;
    if (p.code >= 24 && p.code <= 26) attribute = p.code;
  }
  if (attribute < 0) return 0;
  float g = resist * (damage / max) * 1000.0f;
  if (scene) {
    for (int32_t w : scene->hit.accessoryWords) {
      if (w == 2) g += g * Bal(47, 2) / 100.0f;
      if (w == 8) g += g * Bal(53, 2) / 100.0f;
    }
  }
  // The hit whose add crosses 1000 fires the flinch and empties the gauge, so two workers never
  // both fire and the next flinch needs a full gauge again.
  std::atomic<float>& gauge = c->m_hit.flinchGauge;
  float old = gauge.load(std::memory_order_relaxed);
  float now = 0.0f;
  do {
    now = old + d * g;
  } while (!gauge.compare_exchange_weak(old, now >= 1000.0f ? 0.0f : now, std::memory_order_relaxed));
  if (!(now >= 1000.0f)) return 0;

  ApplyCondition(c, 6, Bal(5, 1), false, false, false);
  if (InterceptLive(scene)) InterceptEvent(scene, kInterceptFlinch, c, 0.0f);
  CCharMgr* a = HitLoad(c->m_lastAttacker);
  c->m_hit.flinchSource.store(a ? a->m_typeId : -1, std::memory_order_relaxed);
  int32_t row = 126;
  float factor = 0.2f;
  if (attribute == 25) {
    row = 128;
    factor = 0.05f;
  } else if (attribute == 26) {
    HitAnd(c->m_flags, ~kCharFlagFloating);
    row = 127;
    factor = 0.05f;
  }
  const int32_t effectId = static_cast<int32_t>(Bal(row, 0));
  const int32_t soundId = static_cast<int32_t>(Bal(row, 1));
  float extra = max * factor * 2.0f;
  if (a) extra = std::sqrt(GetStatusValue(a, 13) + GetStatusValue(a, 7)) * (Level(a) * factor + 4.0f);
  const Vec4 at = HitLoadVec(*c->GetPos());
  ApplyDamage(c, &at, &at, extra, 4, 7, a);
  if (effectId > 0) {
    Vec4 p;
    c->GetUpperBodyPoint(&p);
    SpawnOwnEffect(c, effectId, &p, 1.0f);
  }
  if (soundId > 0) PlaySe(scene, soundId, &at, 100.0f);
  if (!InterceptLive(scene) || Roll1000() <= 499)
    TryDropOnHit(c, a, 0, 1, 1);
  const int32_t weak = MotionId(c, "ANI_WEAK_DAMAGE");
  if (weak >= 0) c->SetMainMotion(weak, -1, 1);
  if (GameContext* context = SceneContext(scene)) {
    // Raised and held at 9999 in one step, so no worker ever sees it above the limit.
    std::atomic_ref<int32_t> counter(context->gameFlags[9905]);
    int32_t n = counter.load(std::memory_order_relaxed);
    while (n < 9999 && !counter.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) {
    }
    if (n + 1 > 999) QueueAchievementOnce(context, 23);
  }
  return 1;
}

bool TryMonsterFlinch(GameScene* scene, CCharMgr* attacker, CCharMgr* monster, const Vec4* hitPoint, float power,
                      bool ownerless) {
  if (!AddFlinchGauge(monster, power)) return false;
  AddSP(scene, 2000, ownerless ? nullptr : attacker, nullptr, false, false);
  if (Hp(monster) >= 1.0f) PlayVoice(scene, -1, 11);
  if (hitPoint) Number(12, 0, *hitPoint, 1.0f);
  return true;
}

void SetHitShake(CCharMgr* chr, const float a[3], float value, float rate) {
  HitShake& s = chr->m_hit.shake;
  const float k = HitLoad(s.fullStrength) ? 1.0f : 0.75f;
  for (int32_t i = 0; i < 3; ++i) {
    HitStore(s.a[i], a[i] * k);
    HitStore(s.b[i], 0.0f);
  }
  HitStore(s.weight, 1.0f);
  HitStore(s.one, 1.0f);
  HitStore(s.zero, 0);
  HitStore(s.value, value);
  HitStore(s.value2, 0.0f);
  HitStore(s.rate, rate);
}
