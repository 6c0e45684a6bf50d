// ResolveAttackHit: one contact of an attack effect with a character's shape, from the gates
// through guards, evasion and the damage formula to the HP change, the reaction and the result.
#include "chara/char_hit_internal.h"
#include "effect/effect_area.h"
#include "game/map_rules.h"
#include "game/map_state.h"
#include "party/party_levels.h"
#include "party/party_voice.h"
#include "game/scene_achievements.h"
#include "game/scene_state.h"
#include "model/node.h"
#include "table/object_set.h"

using namespace hit;

namespace {

constexpr float kPi = 3.141593f;
constexpr int32_t kHitCoinKind = 0;

float PowSigned(float x, float e) { return x >= 0.0f ? std::pow(x, e) : -std::pow(-x, e); }

bool InPartyOrder(GameScene* scene, CCharMgr* c) {
  if (!scene || !c) return false;
  for (int32_t i = 0; i < kPartyOrderSlots; ++i)
    if (SlotChr(scene, scene->save.partyOrder.member[i]) == c) return true;
  return false;
}

// The money a hit or a kill shakes loose: about (1..3) x m / 100 coins, else 0..2.
void HitCoins(CCharMgr* t) {
  const int32_t m = RoundAway(GetStatusValue(t, 26));
  int32_t n = ((hal::CrtRand() % 3 + 1) * m) / 100;
  if (hal::CrtRand() % 3 < n)
    n = ((hal::CrtRand() % 3 + 1) * m) / 100;
  else
    n = hal::CrtRand() % 3;
  const Vec4 at = HitLoadVec(*t->GetPos());
  const auto coins = GetCharaArea().bindHooks.dropMoneyCoins;
  if (GetStatusValue(t, 26) > 0.0f && coins) coins(n, 0, kHitCoinKind, &at, 1.0f);
}

bool TryDrop(CCharMgr* monster, CCharMgr* attacker, bool special, bool forced, bool consume) {
  return TryDropOnHit(monster, attacker, special, forced, consume);
}

// The current main motion's name starts with ANI_DAMAGE or ANI_KNOCKDOWN.
bool InDamageOrKnockdown(CCharMgr* c) {
  const AnimationEntry* e = GetMainMotionEntry(c, -1);
  if (!e) return false;
  return std::strncmp(e->name, "ANI_DAMAGE", 10) == 0 || std::strncmp(e->name, "ANI_KNOCKDOWN", 13) == 0;
}

Vec4 Forward(float yaw) { return Vec4{-std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f}; }

struct Resolve {
  CCharMgr* A;
  CCharMgr* T;
  CNode* node;
  const AttackEffectView* fx;
  const EffectHitVolume* hitRecord;
  Vec4 volume, nodePoint;
  float damageScale;
  Vec4* hitPoint;

  GameScene* scene = CurrentScene();
  GameContext* context = SceneContext(scene);
  CCharMgr* leader = SceneLeader(scene);
  const AttackParams& P = *fx->params;
  const void* res = fx->resource;

  // HitWork.
  bool ownerless = (P.ownFlags & 0x400000u) != 0;
  bool specialNode = false;
  float numberScale = 1.0f;
  float hpAtEntry = 0.0f;
  float jitter = 0.0f;
  bool down = false;
  int32_t weakBits = 0, hitClass = 0;
  bool weakHit = false;
  int32_t grade = 0;
  float levelFactor = 0.0f, spread = 1.0f;
  int32_t aiHitCode = 0;
  bool noDamage = false, noReaction = false;
  int32_t guardResult = 0;
  bool heavyHit = false;
  int32_t evadeResult = 0;
  uint32_t staggerBits = 0;
  int32_t supportKind = 0;
  int32_t knockLevel = 0, reactionB = 0;
  int32_t heavyKnock = 0;
  bool shakeAllowed = true;
  Vec4 knockVector{};
  float attackValue = 0.0f, defence = 0.0f;
  int32_t freeze2Value = 0;
  int32_t result = kHitNoDamage;
  bool attackerMoving = false;
  int32_t lv = 2;
  float dmg = 0.0f;
  bool recoil = false;
  Vec4 recoilDir{};
  int32_t reactionLevel = 0, reactionFlags = 0;
  bool staggerOnly = false;
  int32_t hitKind = 0, prevKind = 4;
  bool killing = false;

  CCharMgr* AttackerOrNone() const { return ownerless ? nullptr : A; }
  bool PartyAttacker() const { return !ownerless && IsParty(A); }
  bool PartyTarget() const { return IsParty(T); }
  bool MonsterTarget() const { return IsMonsterKind(T); }
  bool Lunatic() const { return CheckFlag768Mode(scene); }
  float FoodFactor(int32_t type) const {
    float f = 0.0f;
    if (!scene) return f;
    for (const FoodBuffSlot& s : scene->party.food)
      if (s.type == type) f += 1.0f;
    return f;
  }
  float PowerUp(int32_t i) const {
    if (!scene) return 0.0f;
    const PowerUpSlot& s = scene->party.powerUps[i];
    return s.time > 0.0f ? s.ratio : 0.0f;
  }
  bool DodgeBonus() const { return scene && scene->hit.dodgeBonusTime > 0.0f; }

  int32_t Run();
  void LevelAndGrade();
  int32_t LeaderGuard();
  int32_t Evasion();
  int32_t HealAndRevive();
  void KnockAndGuardArcs();
  void Formula();
  void Rewards();
  void PartyHitOnMonster();
  int32_t Outcome(bool fromFormula);
  void Death();
};

int32_t ResolveAttackHit_(Resolve& r) { return r.Run(); }

int32_t Resolve::Run() {
  if (scene && (scene->hpLockPointer || scene->hpLockByte)) return kHitNone;
  const int32_t special = Hooks().nodeSpecialId && node ? Hooks().nodeSpecialId(node) : 0;
  if (special != 0) {
    if (!(A == leader && special >= 20000 && special <= 20004)) return kHitNone;
    specialNode = true;
  }
  lv = Lv();
  numberScale = ((IsParty(A) && A != leader) || (IsParty(T) && T != leader)) ? 0.75f : 1.0f;
  hpAtEntry = Hp(T);
  T->OnHitStart();
  jitter = RandomUnitFloat() * 6.0f;
  down = T->m_hit.downTimer != 0 || (T->IsSubPart() && T->m_owner && T->m_owner->m_hit.downTimer != 0);

  if (!ownerless) {
    LevelAndGrade();
  } else {
    grade = (P.hitFlags & 0x80000u) ? 2 : 0;
    levelFactor = 0.0f;
    spread = 1.0f;
  }
  // H6, H7
  noDamage = (T->m_flags & kCharFlagInvulnerable) || Flag(506) != 0 || Cond(T, 12) > 0.0f ||
             (StateBit0(scene) && !specialNode) || (PartyTarget() && context && (context->sceneState & 0x200400u));
  noReaction = (P.hitFlags & 0x10D00u) || noDamage || ((P.hitFlags & 0x1u) && (T->m_kind & 8));

  if (T == leader && leader) {
    if (LeaderGuard() == 0) return kHitNone;
  }
  if (Evasion() == 0) return kHitNone;
  if (HealAndRevive() == 0) return kHitNone;
  KnockAndGuardArcs();

  // H24
  const bool compute = !(guardResult & 0x4) && T->m_hit.damageLock < 9999.0f && defence >= 0.0f && damageScale >= 0.0f;
  if (!compute) return Outcome(false);
  Formula();
  return Outcome(true);
}

// H5: target marking, weakness class, level factor and grade.
void Resolve::LevelAndGrade() {
  if (IsParty(A)) {
    if (A == leader) {
      if (Hooks().noteLeaderHit) Hooks().noteLeaderHit(A, T, &P);
      aiHitCode = 0;
    } else {
      aiHitCode = (P.knockNum == 5 && P.knockCode == 10) ? 1 : A->m_hit.aiTactic == 2 ? 2 : 3;
    }
    if (A == leader && scene) {
      scene->hit.leaderAttackTimer.store(300.0f, std::memory_order_relaxed);
      SceneObject* none = nullptr;
      if (scene->hit.firstHitByte && (T->m_kind & (2 | 4 | 8)) && Hp(T) >= 1.0f)
        scene->hit.firstHitMonster.compare_exchange_strong(none, T, std::memory_order_relaxed);
    }
  }
  if (Hp(T) >= 1.0f) {
    for (const CharAttrPair& p : T->m_attrPairs) {
      if (p.code == 24) weakBits |= 1;
      if (p.code == 25) weakBits |= 2;
      if (p.code == 26) weakBits |= 4;
      if (p.code == 67) weakBits |= 7;
    }
    if (weakBits) {
      const bool match = ((weakBits & 1) && (P.hitFlags & (1u << 25))) || ((weakBits & 4) && (P.hitFlags & (1u << 26))) ||
                         ((weakBits & 2) && (P.hitFlags & (1u << 24)));
      hitClass = match ? 6 : 2;
    }
    if (IsParty(A)) {
      const int32_t t = A->GetAttackTypeBits();
      weakHit = (((t & 4) || (P.hitFlags & (1u << 26))) && (weakBits & 4)) ||
                (((t & 2) || (P.hitFlags & (1u << 24))) && (weakBits & 2)) ||
                (((t & 1) || (P.hitFlags & (1u << 25))) && (weakBits & 1));
    }
    if (down && hitClass == 2) hitClass = 7;
  }
  const float delta = Level(A) - Level(T);
  spread = RandomUnitFloat() * 0.03f + 0.98f;
  grade = A->RollHitResult(T, &P, res);

  float f = 0.0f;
  if (A->m_kind & 4) {
    if (delta >= 5.0f) {
      const float max = MaxHp(A);
      if (PartyTarget() && max > 0.0f && Hp(A) / max >= 0.95f) {
        if (!PlayVoice(scene, T->m_typeId - 1, 2)) PlayVoice(scene, T->m_typeId - 1, 3);
      }
      f = std::pow(delta, 1.2f);
    } else {
      // Below the voice threshold the signed form holds; a negative base never takes a
      // fractional power.
      const float d = std::max(delta, -35.0f);
      f = d >= 0.0f ? std::pow(d, 1.2f) : -std::pow(-d, 1.1f);
    }
  } else {
    float d = delta;
    if (MonsterTarget()) {
      d = std::min(delta, 35.0f);
      const float max = MaxHp(T);
      if (max > 0.0f && Hp(T) / max >= 0.95f && IsParty(A)) {
        const int32_t member = A->m_typeId - 1;
        if (d >= -5.0f) {
          if (weakBits & 1) PlayVoice(scene, member, 14);
          else if (weakBits & 4) PlayVoice(scene, member, 15);
          else if (weakBits & 2) PlayVoice(scene, member, 16);
        } else if (!PlayVoice(scene, member, 2)) {
          PlayVoice(scene, member, 3);
        }
      }
    }
    f = PowSigned(d, 1.2f);
  }
  levelFactor = std::clamp(f * 0.01f, -0.99f, 0.99f);
  if (A == leader && A->m_hit.counterWindow.load(std::memory_order_relaxed) > 0.0f) grade = 1;
}

// H8-H10. 0: the contact is ignored.
int32_t Resolve::LeaderGuard() {
  if (scene) HitRaise(scene->hit.leaderHitTimer, 225.0f);
  if (noReaction) return 1;
  if ((P.owner && !P.owner->IsMonster()) || (P.hitFlags & 0x11C00u)) return 1;
  CharHitState& g = T->m_hit;
  const float window = g.justGuardWindow.load(std::memory_order_relaxed);
  const float shield = g.guardShield.load(std::memory_order_relaxed);
  bool open = window > 0.0f;
  if (!open && shield == 0.0f && T->m_attackLevel == 0 && InterceptPhase1(scene) &&
      SideDefence().HasActiveWave(scene))
    open = true;
  if (!open) return shield > 0.0f ? 0 : 1;
  if (P.unblockable) {
    heavyHit = true;
    return 1;
  }
  const bool perfect = window > 0.0f;
  guardResult = 0x14;
  g.justGuardWindow.store(0.0f, std::memory_order_relaxed);
  g.guardShield.store(20.0f, std::memory_order_relaxed);
  const HitMemberRecord m = Member(scene, T);
  HitRaise(g.counterWindow, 90.0f + 0.9f * static_cast<float>(std::max(m.counterBonus, 0)));
  if (g.guardCooldown.load(std::memory_order_relaxed) > 0.0f) g.guardCooldown.store(0.0f, std::memory_order_relaxed);
  const bool fresh = perfect && g.guardFinishTime.load(std::memory_order_relaxed) == 0.0f;
  if (m.guardHealBonus > 0) {
    const float heal = fresh ? MaxHp(T) * static_cast<float>(m.guardHealBonus) * 0.001f : 0.0f;
    const float h = std::max(heal, 1.0f);
    AddHPFrom(T, h, 0, nullptr);
    Number(8, static_cast<int32_t>(h), Raised(HitLoadVec(*T->GetPos()), 1.5f), numberScale);
  }
  if (fresh) {
    AddSP(scene, 5000, T, nullptr, false, false);
    AddEXGauge(scene, RoundAway(Bal(74, lv - 1) * 500000.0f), T, nullptr, false, false);
    AddPercentGauge(scene, 20.0f);
    if (scene) scene->hit.perfectGuardTimer.store(60.0f, std::memory_order_relaxed);
    g.guardCooldown.store(-30.0f, std::memory_order_relaxed);
    CountFlashGuard(scene);
    if (InterceptPhase1(scene)) InterceptEvent(scene, kInterceptPerfectGuard, T, 0.0f);
  } else {
    AddSP(scene, 100, T, nullptr, false, false);
    AddEXGauge(scene, 37500, T, nullptr, false, false);
    AddPercentGauge(scene, 1.0f);
    g.guardCooldown.store(-30.0f, std::memory_order_relaxed);
  }
  T->SetMainMotionByName("ANI_GUARDFIN", -1, 0);
  g.guardFinishTime.store(20.0f, std::memory_order_relaxed);
  HitRaise(g.guardStance, 120.0f);
  if (scene && scene->hit.playerActionCounter.load(std::memory_order_relaxed) < 1)
    scene->hit.playerActionRequest.store(17, std::memory_order_relaxed);
  return 1;
}

// H11-H13. 0: the hit is evaded by the equipment roll.
int32_t Resolve::Evasion() {
  const bool tryAi = PartyTarget() && (!context || SceneStateAllows(context, 0x1F)) && T != leader &&
                     !(P.hitFlags & 0x8000100u);
  bool equipment = true;
  if (tryAi) {
    do {
      if (T->m_hit.aiTactic == 2) {
        evadeResult = 1;
        equipment = false;
        break;
      }
      const bool fourth = scene && SlotChr(scene, scene->save.partyOrder.member[3]) == T;
      if (fourth || StateBit0(scene) || Flag(506) != 0) break;
      if (ownerless) {
        equipment = false;
        break;
      }
      if (P.hitFlags & 0x10D00u) break;
      if ((HitLoad(T->m_flags2) & kCharFlag2NoDodge) && !InDamageOrKnockdown(T)) break;
      bool evade;
      const int32_t roll = Roll1000();
      if (leader && Hp(leader) < 1.0f) evade = roll < 200;
      else if (InPartyOrder(scene, A) && scene && scene->hit.autoEvadeByte) evade = true;
      else if (A && HitLoad(A->m_target) == T) evade = roll < 500;
      else evade = roll < 900;
      if (leader && StatusValueToLevel(2, Cond(leader, 2)) < 3 && Cond(leader, 12) <= 0.0f && Cond(leader, 13) <= 0.0f) {
        const int32_t m = CurMotion(leader);
        for (int32_t gm : leader->m_hit.guardMotions)
          if (gm >= 0 && gm == m) evade = true;
      }
      if ((T->m_flags & kCharFlagDiving) || StatusValueToLevel(2, Cond(T, 2)) >= 3 || Cond(T, 12) > 0.0f ||
          Cond(T, 13) > 0.0f)
        evade = false;
      if (!evade) break;
      evadeResult = 2;
      int32_t q;
      if (T->m_hit.aiTactic != 0) {
        q = hal::CrtRand() % 4;
      } else {
        float h = std::fmod(T->m_hit.moveHeading, 6.283186f);
        if (h < 0.0f) h += 6.283186f;
        q = RoundAway(h * 2.0f / kPi);
        if (q >= 4) q -= 4;
      }
      float yaw = T->m_yaw;
      if (q == 1) yaw -= kPi * 0.5f;
      if (q == 3) yaw += kPi * 0.5f;
      T->m_yaw = yaw;
      T->SetMainMotionByName(q == 2 ? "ANI_STEP_B" : "ANI_STEP_F", -1, 1);
      HitOr(T->m_flags2, kCharFlag2DodgedOrBumped);
      for (int32_t i = 0; i < kAnimMainSlots; ++i) SetActFlagBits(T, T->m_anim, kAnimMainSlots, i, kActDodgedOrBumped);
      T->m_hit.stepHeading = WrapPi(yaw + (q == 2 ? kPi : 0.0f));
      T->m_lastYaw = yaw;
      equipment = false;
    } while (false);
  }
  // H13
  if (equipment && !ownerless) {
    const bool skip = Hp(T) < 1.0f || (P.hitFlags & 0x10D00u) ||
                      (T->m_actFlagsAll.load(std::memory_order_relaxed) & kActGuardFull) || heavyHit ||
                      (P.hitFlags & 0x8000000u);
    if (!skip && RollMemberChance(0, 0, T)) {
      Number(11, 0, *hitPoint, numberScale);
      return 0;
    }
  }
  return 1;
}

// H14. 0: nothing to heal or revive.
int32_t Resolve::HealAndRevive() {
  if (!PartyTarget() || !(P.hitFlags & 0x10D30u)) return 1;
  staggerBits = P.hitFlags & 0x30u;
  if ((P.hitFlags & 0x1000u) && Hp(T) < 1.0f) {
    knockLevel = reactionB = 2;
    const float amount = MaxHp(T) * P.damageMul;
    AddHPFrom(T, amount, 1, A);
    Number(8, static_cast<int32_t>(amount), Raised(*hitPoint, 0.5f), numberScale);
    if (T != A && Hooks().notifyHit) Hooks().notifyHit(T, 3);
    supportKind = 1;
  } else if (P.hitFlags & 0x400u) {
    knockLevel = reactionB = 2;
    if (Hp(T) < 1.0f) return 0;
    AddHPFrom(T, P.attackAdd, 0, A);
    Number(8, RoundAway(P.attackAdd), Raised(*hitPoint, 0.5f), numberScale);
    if (T != A && Hooks().notifyHit) Hooks().notifyHit(T, 3);
    supportKind = 1;
  } else if (P.hitFlags & 0x1000u) {
    return 0;
  }
  if (P.hitFlags & 0x10800u) {
    knockLevel = reactionB = 2;
    supportKind = 2;
  }
  return 1;
}

// H15-H23.
void Resolve::KnockAndGuardArcs() {
  const Vec4 tp = HitLoadVec(*T->GetPos());
  const Vec4 ap = HitLoadVec(*A->GetPos());
  if (ownerless) {
    knockVector = Flat(tp.x - volume.x, tp.y - volume.y);
  } else if (P.knockMode & (1u << 5)) {
    knockVector = Flat(tp.x - nodePoint.x, tp.y - nodePoint.y);
  } else if (P.knockMode & (1u << 6)) {
    knockVector = Flat(tp.x - ap.x, tp.y - ap.y);
  } else if (P.knockMode & (1u << 7)) {
    const Vec4 f = Forward(A->m_lastYaw);
    const Vec4 d = Flat(tp.x - ap.x, tp.y - ap.y);
    const float reach = std::max(f.x * d.x + f.y * d.y, 1.0f) + 2.0f;
    const Vec4 p{ap.x + f.x * reach, ap.y + f.y * reach, 0.0f, 0.0f};
    const Vec4 v = Flat(p.x - tp.x, p.y - tp.y);
    const float a = WrapPi(std::atan2(v.y, v.x) - std::atan2(d.y, d.x));
    const float w = std::fabs(a) / kPi * 0.4f + 0.6f;
    knockVector = Flat(d.x * (1.0f - w) + v.x * w, d.y * (1.0f - w) + v.y * w);
    if (std::fabs(A->m_velocity.x) > 0.1f || std::fabs(A->m_velocity.y) > 0.1f) attackerMoving = true;
  } else if (P.knockMode & (1u << 8)) {
    float kx = (ap.x - tp.x) * 0.1f, ky = (ap.y - tp.y) * 0.1f;
    if (std::sqrt(kx * kx + ky * ky) < 1.0f) {
      kx *= std::fabs(kx);
      ky *= std::fabs(ky);
    }
    knockVector = Vec4{kx, ky, 0.0f, 0.0f};
  } else {
    knockVector = Flat(tp.x - volume.x, tp.y - volume.y);
  }

  attackValue = ownerless && P.attackAdd != 0.0f ? 0.0f : GetStatusValue(A, 19);
  defence = std::max(0.0f, GetStatusValue(T, 20));
  if (!specialNode && (T->m_flags & kCharFlagGuarding) && !P.unblockable) defence = -1.0f;

  const uint32_t react = HitLoad(T->m_flags2);
  if (react & kCharFlag2HitKnock1) knockLevel = std::max(knockLevel, 1);
  if (react & kCharFlag2HitKnock2) knockLevel = std::max(knockLevel, 2);
  if (react & kCharFlag2HitReactionB1) reactionB = std::max(reactionB, 1);
  if (react & kCharFlag2HitReactionB2) reactionB = std::max(reactionB, 2);
  if (P.knockCode == 0xFE) reactionB = std::max(reactionB, 3);
  if (PartyTarget() && scene && scene->boostActive) reactionB = 3;

  if (react & (kCharFlag2GuardFront | kCharFlag2GuardSide | kCharFlag2GuardBack)) {
    const float yaw = T->m_useAltYaw ? T->m_yawTarget : T->m_yaw;
    const Vec4 f = Forward(yaw);
    const float dot = f.x * knockVector.x + f.y * knockVector.y;
    if (((react & kCharFlag2GuardFront) && dot < -0.25f) ||
        ((react & kCharFlag2GuardSide) && dot > -0.55f && dot < 0.55f) ||
        ((react & kCharFlag2GuardBack) && dot > 0.25f)) {
      CCharMgr* body = Body(T);
      uint8_t out = 0;
      uint32_t flags = HitLoad(body->m_flags2);
      if (body->FilterHit(A, T, &out, &flags)) {
        if (flags & kActGuardHalf) guardResult |= 1;
        if (flags & kActGuardFull) guardResult |= 4;
        if (guardResult == 0 && IsParty(body)) guardResult = 0x20;
        if (out) noReaction = true;
      } else if (PartyTarget() && !noReaction) {
        heavyHit = true;
      }
    }
  }
  if (T->IsUnkillable() && down) guardResult |= 4;
  if ((guardResult != 0 && P.unblockable) || heavyHit) {
    guardResult = 0;
    heavyKnock |= 1;
    knockVector = Vec4{knockVector.x * 1.5f, knockVector.y * 1.5f, knockVector.z * 1.5f, 0.0f};
    heavyHit = grade == 0;
  }
  if (P.hitFlags & (1u << 30)) {
    SetActFlag2Bits(T, T->m_anim, kAnimMainSlots, -1, kAct2Stunned);
    if (T->m_hit.rank < 1) PlaySwoon(T, 999999999, true);
    if (!noReaction) SetActFlag2Bits(T, T->m_anim, kAnimMainSlots, -1, kAct2StunReaction);
  }
}

// D1-D23, then D24-D42 unless the hit has no reaction.
void Resolve::Formula() {
  int32_t s = P.freeze;
  if (s <= 6 && T->m_hit.rank > 0) s >>= std::min<int32_t>(T->m_hit.rank, 31);
  s = std::max(0, s);
  if (P.knockCode == 0xFE) s >>= 1;
  const float sf = static_cast<float>(s);
  if (!ownerless && !(P.hitFlags & 0x50E00u)) {
    HitRaise(A->m_hit.freezeTime, sf);
    HitRaise(T->m_hit.freezeTime, sf);
    freeze2Value = std::max(0, P.freeze2);
  }
  if (evadeResult != 2 && !(P.hitFlags & 0x40000u) && !noDamage) {
    HitRaise(T->m_hit.freezeTime, sf);
    if (!(P.hitFlags & 0x10C00u)) freeze2Value = std::max(0, P.freeze2);
  }
  if ((P.ownFlags & 0x400u) && MonsterTarget() && T != leader && T->m_hit.dropLock <= 0) {
    bool skip = InterceptPhase1(scene) && Roll1000() >= 500;
    if (!skip) skip = Roll1000() < 100;
    if (!skip) TryDrop(Body(T), AttackerOrNone(), true, false, false);
  }

  float av = attackValue;
  float fa = 1.0f, fd = 1.0f;
  const bool monsterFactors = SideDefence().MonsterFactors(&fa, &fd);
  if ((A->m_kind & 4) && monsterFactors) av *= fa;
  const float raw = std::max(0.0f, jitter + av - 3.0f) + P.attackAdd;
  float def = defence;
  if (down) {
    CCharMgr* b = T->IsSubPart() && T->m_owner ? T->m_owner : T;
    def = std::max(1.0f, static_cast<float>(b->m_hit.downDefencePercent) * def * 0.01f);
  }
  float divisor = def * 0.2f + 20.0f;
  if (MonsterTarget() && monsterFactors) divisor *= fd;
  const float p = std::pow(raw, 1.6f);
  const float base = divisor > 0.1f ? (p + 100.0f) / divisor : p * 10.0f + 1000.0f;
  dmg = ((spread * base) * (levelFactor + 1.0f) + P.flatValue) * P.damageMul * damageScale;

  if (A->m_kind & 4) {
    dmg += FoodFactor(3) * dmg * (-0.5f * Bal(48, 2) * 0.01f);
    dmg += FoodFactor(9) * dmg * (-0.5f * Bal(54, 2) * 0.01f);
    if (PartyTarget() && scene && scene->boostActive) dmg *= Bal(87, lv - 1);
    dmg -= dmg * std::max(-0.5f * PowerUp(1), -0.75f);
  }
  const HitMemberRecord am = Member(scene, A);
  if (PartyAttacker()) {
    if (scene && scene->hit.partyTypeMix == 2) dmg *= 1.1f;
    if (scene && scene->boostActive) dmg *= Bal(86, lv - 1);
    float f = 1.0f;
    if (SideDefence().DealtFactor(&f)) dmg *= f;
    for (float n = FoodFactor(3); n > 0.0f; n -= 1.0f) dmg *= 1.0f + Bal(48, 2) * 0.01f;
    for (float n = FoodFactor(9); n > 0.0f; n -= 1.0f) dmg *= 1.0f + Bal(54, 2) * 0.01f;
    dmg *= 1.0f + PowerUp(0);
    if (Cond(T, 6) > 0.0f) {
      weakHit = false;
      hitClass = 0;
      dmg *= (weakBits & 2) ? 3.0f : 1.5f;
    }
    if ((P.hitFlags & 0x4000u) && am.skillBonus > 0) dmg *= 1.0f + static_cast<float>(am.skillBonus) * 0.01f;
  }
  if (Cond(A, 1) > 0.0f && (A->m_kind & T->m_kind) && ConditionLevel(A, 1) >= 3) dmg *= 2.0f;
  if (MonsterTarget()) {
    float r = 0.0f;
    if (P.hitFlags & (1u << 25)) r = std::max(0.0f, GetStatusValue(T, 36));
    if (P.hitFlags & (1u << 26)) r = std::max(r, GetStatusValue(T, 37));
    if (P.hitFlags & (1u << 24)) r = std::max(r, GetStatusValue(T, 38));
    if (r < 0.001f) r = 1.0f;
    if (Cond(T, 6) > 0.0f) r = std::max(r, 1.0f);
    if (hitClass == 7 && r < 1.0f) r = Lerp(r, 1.0f, 0.75f);
    if (r != 1.0f) dmg *= r;
  }
  dmg *= T->m_hit.damageTakenMul;
  if (PartyAttacker()) {
    dmg *= DifficultyDealtScale(scene);
    if (am.lowHpBonus > 0) {
      const float max = MaxHp(A);
      dmg += dmg * 0.1f * (1.0f - (max > 0.0f ? Hp(A) / max : 0.0f)) * static_cast<float>(am.lowHpBonus);
    }
    if (T->m_hit.familyCode == 2 && am.familyBonus != 0) dmg += dmg * static_cast<float>(am.familyBonus) * 0.01f;
    if (am.damageBonus > 0) dmg *= 1.0f + static_cast<float>(am.damageBonus) * 0.02f;
  } else if (PartyTarget()) {
    dmg *= DifficultyDamageScale(scene);
    float f = 1.0f;
    if (SideDefence().TakenFactor(&f)) dmg *= f;
    if (T->m_actFlagsAll.load(std::memory_order_relaxed) & kActGuarding) {
      const int32_t level = DifficultyLevel();
      float wear = 0.0002f;
      if (level >= 2) wear = 0.00015f;
      if (level >= 3) wear *= 0.7f;
      if (level >= 4) wear *= 0.65f;
      if (CheckFlag588Mode(scene)) wear *= 0.6f;
      const float k = std::clamp(static_cast<float>(std::min<int32_t>(T->m_hit.guardWear, 4000)) * wear, 0.0f, 1.0f);
      dmg *= std::clamp(std::pow(1.0f - k, 1.8f), 0.1f, 1.0f);
    }
    if (const int32_t l = ConditionLevel(T, 4); l > 0) dmg *= 1.0f + Bal(4, 2) * static_cast<float>(l);
  }
  if (ConditionLevel(T, 2) >= 3) {
    const int32_t level = DifficultyLevel();
    if (level == 3) dmg *= PartyTarget() ? 2.5f : 0.8f;
    else if (level >= 4) dmg *= PartyTarget() ? 4.0f : 0.5f;
    else if (PartyTarget()) dmg *= 1.5f;
  }
  if (PartyAttacker() && MonsterTarget() && !T->IsSubPart() && Hp(T) < 1.0f && !(T->m_flags & kCharFlagAliveAtZeroHp) &&
      T->m_hit.lootTime.load(std::memory_order_relaxed) > 0.0f) {
    TryDrop(T, A, false, false, true);
    if (T->m_drops.hitDropsLeft <= 0) T->m_hit.lootTime.store(9999.0f, std::memory_order_relaxed);
    HitCoins(T);
  }
  if ((ownerless || !IsParty(A)) && PartyTarget()) {
    if (T != leader && dmg < 99999.0f) {
      dmg *= 0.5f;
      if (!(P.hitFlags & 0x8000000u) && Roll1000() < 600) dmg *= 0.05f;
    }
    if (T->m_hit.aiTactic == 2 && dmg < 99999.0f) dmg *= 0.75f;
    else if (T != leader && Hooks().notifyHit) Hooks().notifyHit(T, 1);
  }
  if (const int32_t n = Flag(580); n >= 1) dmg *= MonsterTarget() ? 1.0f + static_cast<float>(n) * 0.25f : std::pow(0.85f, static_cast<float>(n));
  dmg = std::max(dmg, 1.0f);
  if (dmg < 99999.0f && (guardResult & 1)) dmg *= 0.5f;
  if (damageScale == 0.0f) dmg = 0.0f;
  if (noReaction) return;
  Rewards();
}

// D24-D42.
void Resolve::Rewards() {
  if (grade != 0 && !(T->m_kind & 8) && Hp(T) >= 1.0f && dmg >= 1.0f) {
    const float extra = ownerless ? 1.0f : Level(A) * 0.25f;
    const float floor = 1.0f + RandomUnitFloat() * extra;
    float mult = heavyHit ? 1.5f : 1.25f;
    if (grade == 2) mult = (P.hitFlags & 0x200u) ? 1.2f : 1.4f;
    dmg = std::max(dmg * mult, floor);
    if (PartyTarget()) guardResult = 0;
  } else if ((guardResult & 0x20) && PartyTarget()) {
    const int32_t level = DifficultyLevel();
    dmg *= level == 1 ? 0.0f : level == 2 ? 0.1f : level == 3 ? 0.25f : 0.5f;
  }
  if (T->m_kind & (2 | 4 | 8)) {
    if (!T->IsSubPart()) T->m_hit.recentlyHit.store(150.0f, std::memory_order_relaxed);
    else if (T->m_owner) T->m_owner->m_hit.recentlyHit.store(150.0f, std::memory_order_relaxed);
  }
  if (evadeResult == 0 && Hp(T) >= 1.0f) {
    const float s = std::clamp(damageScale, 0.5f, 1.5f);
    dmg = std::min(dmg, 99999.0f);
    int32_t kind;
    const int32_t g = grade != 0 ? 3 : 0;
    if (MonsterTarget()) {
      if (hitClass == 6) {
        kind = 4 + g;
      } else if (hitClass == 2) {
        kind = 2 + g;
        shakeAllowed = false;
      } else {
        if (s >= 1.25f || T->m_hit.numberSizeHint == 1) {
          kind = 4 + g;
        } else if (s <= 0.75f || T->m_hit.numberSizeHint == 2) {
          kind = 2 + g;
          shakeAllowed = false;
        } else {
          kind = 3 + g;
        }
        hitClass = 0;
      }
    } else {
      kind = grade != 0 ? 1 : 0;
      if ((T->m_kind & 2) && dmg > 0.0f && InterceptPhase1(scene)) InterceptEvent(scene, kInterceptBaseHit, T, dmg);
      if ((T->m_kind & 8) && InterceptPhase1(scene)) InterceptEvent(scene, kInterceptObjectHitPower, T, P.damageMul);
    }
    if (!(aiHitCode != 0 && T != leader) && !(T->m_kind & 8)) {
      const int32_t times = PartyTarget() && Lunatic() ? 2 : 1;
      for (int32_t i = 0; i < times; ++i) Number(kind, RoundAway(dmg), *hitPoint, numberScale);
    }
  }
  const HitMemberRecord tm = Member(scene, T);
  if (PartyTarget() && tm.guts) {
    const float hp = Hp(T);
    // LUNATIC applies the damage twice: its rule goes first, or a blow the plain rule cut to
    // hp - 1.001 would still kill on the second application.
    if (Lunatic() && hp >= 2.0f && hp - 2.0f * dmg < 1.0f) dmg = (hp - 1.001f) * 0.5f;
    else if (hp >= 2.0f && hp - dmg < 1.0f) dmg = hp - 1.001f;
  }
  if (T == leader && scene && scene->boostActive && context) {
    float v = Bal(92, lv - 1) * 100000.0f * Bal(95, lv - 1);
    v -= v * std::max(-0.5f * PowerUp(3), -0.75f);
    const double before = context->tensionGauge().load(std::memory_order_relaxed) * 1e-7;
    AddEXGauge(scene, -RoundAway(v), nullptr, nullptr, true, true);
    if (before >= 0.25 && context->tensionGauge().load(std::memory_order_relaxed) * 1e-7 < 0.25)
      PlayVoice(scene, A->m_typeId - 1, 31);
  }
  if ((ownerless || !IsParty(A)) && T == leader) {
    T->m_hit.guardCooldown.store(-30.0f, std::memory_order_relaxed);
    if (dmg > 0.0f && InterceptPhase1(scene)) InterceptEvent(scene, kInterceptLeaderDamaged, T, dmg);
    return;
  }
  if (PartyAttacker() && MonsterTarget()) PartyHitOnMonster();
}

// D32-D42.
void Resolve::PartyHitOnMonster() {
  const bool skill = (P.hitFlags & 0x4000u) != 0;
  const float hp = Hp(T), max = MaxHp(T);
  if (hp < 1.0f) grade = 0;
  if (A == leader) {
    if (scene) scene->hit.leaderHitCount.fetch_add(1, std::memory_order_relaxed);
    hitKind = skill ? 1 : 0;
  } else {
    hitKind = skill ? 3 : 2;
  }
  prevKind = 4;
  if (T->IsMonster()) {
    CCharMgr* body = Body(T);
    prevKind = body->m_hit.lastHitKind.exchange(hitKind, std::memory_order_relaxed);
  }
  killing = hp - dmg < 1.0f && hp >= 1.0f && !T->IsUnkillable() && !(T->m_flags & kCharFlagCannotDie);
  if (killing) T->m_hit.killerNo.store(A->m_typeId, std::memory_order_relaxed);
  const bool downOrDodge = down || DodgeBonus();
  const HitMemberRecord am = Member(scene, A);
  const int32_t charNo = A->m_typeId;

  if (hitKind == 1 || hitKind == 3) {
    if (hitKind == 1 && context) HitStore(context->gameFlags[555], 1);
    float mf = 1.0f;
    if (charNo == 1 || charNo == 2 || charNo == 5) mf = 1.1f;
    else if (charNo == 3) mf = 1.25f;
    else if (charNo == 4) mf = 0.9f;
    else if (charNo == 8) mf = 0.75f;
    else if (charNo == 9) mf = 1.5f;
    const int16_t charge = A->m_hit.skillCharge.exchange(0, std::memory_order_relaxed);
    const float p = static_cast<float>(charge) * 0.001f * mf;
    float e = std::pow(std::max(p, 0.0f), 1.2f) * (hitKind == 1 ? 2000.0f : 200.0f);
    if (charge == 0) e = 100.0f;
    if (downOrDodge) e *= 1.5f;
    if (prevKind == 0 || prevKind == 1) e += hitKind == 1 ? 200.0f : 1000.0f;
    else if (prevKind == 2 && hitKind == 1) e += 100.0f;
    else if (prevKind == 3 && hitKind == 1) e += 500.0f;
    AddEXGauge(scene, RoundAway(Bal(72, lv - 1) * 100000.0f * (e * 0.0004f + 0.06f)), A, T, false, false);
  } else {
    float ex = hitKind == 2 ? Bal(70, lv - 1) * 0.1f : Bal(70, lv - 1);
    float sp = hitKind == 2 ? 4.0f : 35.0f;
    if (downOrDodge) {
      ex *= 2.0f;
      sp = hitKind == 0 ? 300.0f : 100.0f;
    }
    if (prevKind == 0 && hitKind == 2) sp += 5.0f;
    if (prevKind == 2 && hitKind == 0) sp += 20.0f;
    int32_t one = 1;
    if ((P.hitFlags & 0x2000u) && scene && scene->hit.finisherReady.load(std::memory_order_relaxed) == 1 &&
        scene->hit.finisherReady.compare_exchange_strong(one, 0, std::memory_order_relaxed)) {
      if (hitKind == 0) {
        if (context) HitStore(context->gameFlags[554], 1);
        ex = Bal(71, lv - 1) * (downOrDodge ? 2.0f : 1.0f);
      }
      sp += 500.0f;
      if (down) sp += 333.0f;
      float f = 1.0f;
      if (charNo == 2 || charNo == 4) f = 1.25f;
      else if (charNo == 3 || charNo == 6) f = 0.9f;
      else if (charNo == 5) f = 1.05f;
      else if (charNo == 8) f = 1.3f;
      else if (charNo == 9) f = 0.75f;
      sp *= f;
    } else {
      float f = 1.0f;
      if (charNo == 1 || charNo == 3) f = 1.1f;
      else if (charNo == 2) f = 0.9f;
      else if (charNo == 4) f = 1.35f;
      else if (charNo == 5) f = 0.85f;
      sp *= f;
    }
    sp += static_cast<float>(RoundAway(sp * static_cast<float>(GetFlag551Rate(scene)) * 0.0001f));
    sp *= Bal(68, lv - 1);
    if (sp > 0.0f) AddSP(scene, RoundAway(sp), A, T, false, false);
    if (ex > 0.0f) AddEXGauge(scene, RoundAway(ex * 100000.0f), A, T, false, false);
  }
  AddPercentGauge(scene, 2.0f);
  if (DodgeBonus() && am.boostExBonus > 0) AddEXGauge(scene, RoundAway(am.boostExBonus * 10000.0), A, T, false, false);

  // D37
  if (!(T->m_actFlags2All.load(std::memory_order_relaxed) & kAct2NoSwoonBuild)) {
    float w = 800.0f;
    if (T->m_hit.downTimer != 0) {
      w = 0.0f;
      down = true;
    }
    const bool alternate = ((prevKind == 0 || prevKind == 1) && (hitKind == 2 || hitKind == 3)) ||
                           ((prevKind == 2 || prevKind == 3) && (hitKind == 0 || hitKind == 1));
    if (alternate) w *= 1.2f;
    w *= P.swoonMul;
    const int32_t d = static_cast<int32_t>(Level(A) - Level(T));
    if (d < 0) w *= static_cast<float>(std::max(d, -14) + 15) * 0.0667f;
    else w *= static_cast<float>(std::min(d, 10)) * 0.05f + 1.0f;
    if (am.swoonBonus > 0)
      w *= Lerp(1.01f, 3.0f, std::pow(RandomUnitFloat(), 50.0f / static_cast<float>(am.swoonBonus)));
    if (dmg >= 1.0f && Hp(T) >= 1.0f && PlaySwoon(T, RoundAway(w), false)) down = true;
  }
  // D38
  if (killing) {
    if (hitKind == 0) AddSP(scene, prevKind == 2 || prevKind == 3 ? 1400 : 700, A, T, false, false);
    else if (hitKind == 2) AddSP(scene, prevKind == 0 || prevKind == 1 ? 100 : 50, A, T, false, false);
    else if (hitKind == 1) AddEXGauge(scene, prevKind == 2 || prevKind == 3 ? 75000 : 37500, A, T, false, false);
    else AddEXGauge(scene, prevKind == 0 || prevKind == 1 ? 37500 : 18750, A, T, false, false);
    AddPercentGauge(scene, 10.0f);
    float k = Bal(73, lv - 1) * 100000.0f;
    if (scene && scene->boostActive) k *= 2.0f;
    AddEXGauge(scene, RoundAway(k), nullptr, nullptr, false, false);
    if (hitKind == 1 || (P.hitFlags2 & 0x100000u)) {
      const int32_t bank = A->m_hit.spBank.load(std::memory_order_relaxed);
      AddSP(scene, am.spBankDoubler ? bank * 2 : bank, A, T, false, false);
      A->m_hit.spBank.store(bank >> 2, std::memory_order_relaxed);
      const uint64_t fx = A->m_hit.finisherEffect.load(std::memory_order_relaxed);
      const bool running = fx && EffectBridge::IsEffectAlive(GetEffectArea().manager, fx);
      if (!(scene && scene->hit.noFinisherEffect) && !running) {
        const EffectDataHandle system = ResolveEffectSet("SYSTEM", 1108200, nullptr);
        A->m_hit.finisherEffect.store(EffectBridge::PlayEffect2D(GetEffectArea().manager, 0, system, 1108200, 960.0f,
                                                                 -530.0f, 0.0f, 1.5f, 1.0f, 1.0f),
                                      std::memory_order_relaxed);
      }
    }
    if (InterceptPhase1(scene)) InterceptEvent(scene, kInterceptEnemyKilled, T, 0.0f);
    // D39
    if (T->IsDeathUnfinished()) {
      const int32_t member = charNo - 1;
      bool played = false;
      if (T->m_hit.rank >= 2) played = PlayVoice(scene, member, 13);
      if (!played && T->m_hit.rank >= 1) {
        const int32_t partner = PickVoicePartner(member);
        if (partner >= 0) played = PlayVoice(scene, partner, 17);
      }
      if (!played) PlayVoice(scene, member, 8);
    }
  }
  // D40
  if (!(T->m_flags & kCharFlagCannotDie) && !T->IsUnkillable()) {
    const float after = hp - dmg;
    if (after < 1.0f && hp >= 1.0f) {
      Vec4 at;
      if (const CNode* node = T->m_hit.effectNode) {
        const float* m = node->m_worldmatrix.m;
        at = Vec4{m[12], m[13], m[14], 0.0f};
        *hitPoint = at;
      } else {
        at = HitLoadVec(*T->GetPos());
      }
      const int32_t id = weakHit ? T->m_hit.deathEffectWeak : T->m_hit.deathEffect;
      if (id >= 0) SpawnOwnEffect(T, id, &at, T->m_hit.deathEffectScale);
    }
    float th = 0.25f;
    auto chain = [&](const float* steps, int32_t n) {
      for (int32_t i = 0; i < n; ++i)
        if (hp > max * steps[i]) return steps[i];
      return 0.25f;
    };
    static const float kBoss[] = {0.5f, 0.25f, 0.1f, 0.05f};
    if (context && context->registeredBoss == T) th = chain(kBoss, 4);
    else if (T->m_hit.rank >= 2) th = chain(kBoss + 1, 3);
    else if (T->m_hit.rank == 1) th = chain(kBoss + 1, 2);
    const bool crossed = after < max * th && hp >= max * th;
    if (!(P.hitFlags2 & 0x100000u) && A->m_hit.boostState == 0 && (after < max * 0.25f || killing) &&
        Hooks().trySkillOnKill)
      Hooks().trySkillOnKill(A, RoundAway(Level(A)), crossed, T->m_hit.rank);
  }
  // D41
  if (am.drain != 0) {
    const int32_t n = std::max(1, RoundAway(dmg * static_cast<float>(am.drain) * 0.001f));
    if (Hp(A) >= 1.0f) {
      AddHPFrom(A, static_cast<float>(n), 0, nullptr);
      Number(8, n, Raised(HitLoadVec(*A->GetPos()), 1.5f), numberScale);
    }
  }
  // D42
  constexpr uint32_t kNoAirCombo = kCharFlagDiving | kCharFlagNoPushOut | kCharFlagFloating | kCharFlagHeld;
  if (!HitLoad(T->m_onGround) && !(T->m_flags & kNoAirCombo) && !A->TestFlagsB()) {
    static const char* const kAir[] = {"ANI_DAMAGE_F",    "ANI_DAMAGE_R",    "ANI_DAMAGE_L",    "ANI_DAMAGE_B",
                                       "ANI_KNOCKDOWN_F", "ANI_KNOCKDOWN_R", "ANI_KNOCKDOWN_L", "ANI_KNOCKDOWN_B",
                                       "ANI_SWOON_S",     "ANI_SWOON",       "ANI_SWOON_E",     "ANI_DEAD",
                                       "ANI_DEAD2",       "ANI_DEAD_WEAK",   "ANI_DEAD_KNOCK"};
    const int32_t m = GetMainMotionIndex(T, 0);
    bool air = false;
    for (const char* n : kAir)
      if (m >= 0 && MotionId(T, n) == m) air = true;
    if (air) {
      std::atomic_ref<uint8_t>(T->m_airHits).fetch_add(1, std::memory_order_relaxed);
      const Vec4 at = HitLoadVec(*T->GetPos());
      if (const auto coins = GetCharaArea().bindHooks.dropMoneyCoins) coins(1, 0, kHitCoinKind, &at, 2.0f);
      AddSP(scene, 100, T, T, false, true);
      if (A->IsPlayerClass()) {
        LevelStatus gain{};
        gain.level = static_cast<int16_t>(RoundAway(Level(A)));
        gain.exp = static_cast<float>((BaseStatus(T).level >> 4) + 1) * static_cast<float>(T->m_hit.rank + 1);
        AddMemberExp(scene, &gain, true, charNo - 1, false, false);
      }
    }
  }
}

// R1-R28.
int32_t Resolve::Outcome(bool fromFormula) {
  bool toR8 = false;
  bool toR3 = !fromFormula;
  if (fromFormula) {
    recoil = false;
    if ((guardResult & 0x20) && PartyTarget()) toR3 = true;
    else if (noReaction) toR8 = true;
  }
  if (toR3) {
    if (!(guardResult & 0x20)) dmg = 0.0f;
    const Vec4 ap = HitLoadVec(*A->GetPos());
    recoilDir = ownerless ? Vec4{} : Flat(ap.x - hitPoint->x, ap.y - hitPoint->y);
    if (PartyTarget() || (T->m_hit.recoilSuppress && !(guardResult & 4)) || Hp(T) < 1.0f || (guardResult & 0x10) ||
        aiHitCode != 0) {
      recoil = true;
      if (noReaction) toR8 = true;
    } else if (noReaction) {
      toR8 = true;
    } else {
      Number(10, 0, Raised(*hitPoint, 0.5f), numberScale);
      recoil = true;
    }
  }
  if (!toR8) {
    // R5
    if (!(T->m_kind & 8)) {
      const Vec4 tp = HitLoadVec(*T->GetPos());
      if (evadeResult == 2) PlaySe(scene, 1853, &tp, 100.0f);
      else PlaySe(scene, dmg < 1.0f || recoil ? 1852 : (grade != 0 || heavyHit) ? 1851 : 1850, hitPoint, 100.0f);
    }
    // R6
    if (Hp(T) >= 1.0f && evadeResult == 0) {
      const float before = Hp(T);
      const float drain = static_cast<float>(RoundAway(dmg));
      const int32_t times = Lunatic() && PartyTarget() ? 2 : 1;
      for (int32_t i = 0; i < times; ++i) {
        T->AddHPWith(-dmg, 0, AttackerOrNone());
        if (P.hitFlags & 0x40u) {
          AddHPFrom(A, drain, 0, nullptr);
          Number(8, RoundAway(dmg), Raised(HitLoadVec(*A->GetPos()), 1.5f), numberScale);
        }
      }
      if (Hp(T) < 1.0f && before >= 1.0f && !T->IsUnkillable() && !(T->m_flags & kCharFlagCannotDie))
        T->m_hit.killerNo.store(ownerless ? -1 : A->m_typeId, std::memory_order_relaxed);
      if (PartyTarget()) {
        const HitMemberRecord tm = Member(scene, T);
        const bool finishing = leader && leader->m_hit.guardFinishTime.load(std::memory_order_relaxed) > 0.0f;
        const bool perfect = scene && scene->hit.perfectGuardTimer.load(std::memory_order_relaxed) == 60.0f;
        if (tm.spWhenHit != 0) {
          int32_t sp = GetFlag551Rate(scene) * tm.spWhenHit / 100;
          if (finishing && !perfect) sp /= 10;
          AddSP(scene, sp, T, T, false, false);
        }
        if (tm.exWhenHit != 0) {
          int32_t ex = tm.exWhenHit * 10000;
          if (finishing) ex = perfect ? ex / 2 : ex / 50;
          AddEXGauge(scene, ex, T, T, false, false);
        }
      }
      if (dmg > 0.0f && T == leader) {
        if (context) HitStore(context->gameFlags[9510], 0);
        if (scene) HitAddFloat(scene->hit.leaderDamageTaken, dmg);
        float e = Bal(76, lv - 1);
        if (heavyKnock & 1) e += Bal(77, lv - 1);
        const float max = MaxHp(T);
        float k = std::sqrt(std::max(max > 0.0f ? dmg / max * 10.0f : 0.25f, 0.25f));
        if (Lunatic()) k *= 2.0f;
        AddEXGauge(scene, RoundAway(e * 100000.0f * k), T, T, false, false);
      }
      if (dmg > 0.0f) {
        HitStats& s = T->m_hit.stats;
        s.last.store(dmg, std::memory_order_relaxed);
        HitAddFloat(s.total, dmg);
        HitRaise(s.largest, dmg);
        s.count.fetch_add(1, std::memory_order_relaxed);
        T->m_hit.timeSinceHit.store(0.0f, std::memory_order_relaxed);  // family M field monsters
        s.perHit.store(0, std::memory_order_relaxed);
      }
    }
  }
  // R8
  const int32_t guardCrush = heavyKnock;
  if (T->m_hit.weight < 500.0f && !T->TestFlagsB()) {
    float m = 0.70710688f;
    if (!ownerless && T->m_hit.weight > 0.0f && A->m_hit.weight * 0.5f < T->m_hit.weight)
      m = std::sqrt(A->m_hit.weight / T->m_hit.weight);
    float k;
    switch (P.knockCode) {
      case 0xFE: k = m * 0.135f * 0.5f; break;
      case 0: k = m * 0.45f; break;
      case 0xFF:
        k = 0.9f;
        heavyKnock |= 2;
        break;
      case 0xFD:
        k = 2.6999998f;
        heavyKnock |= 2;
        break;
      default: k = m * (static_cast<float>(P.knockNum) / static_cast<float>(P.knockCode)) * 0.45f; break;
    }
    const float max = MaxHp(T);
    float ratio = max > 0.0f ? dmg / max : 0.0f;
    if (Hp(T) < 1.0f) {
      if (T->m_actFlags2All.load(std::memory_order_relaxed) & kAct2DoubleMeters) {
        T->m_hit.staggerMeter.store(2.0f * T->m_hit.staggerThreshold, std::memory_order_relaxed);
        T->m_hit.knockdownMeter.store(2.0f * T->m_hit.knockdownThreshold, std::memory_order_relaxed);
      } else {
        ratio = 0.0f;
      }
    }
    if (!noReaction && aiHitCode == 0) {
      if (ratio > 0.6f) {
        k = std::max(k * 1.25f, 0.9f);
        heavyKnock |= 2;
      } else if (ratio > 0.3f) {
        k = std::max(k * 1.25f, 0.6749999f);
        heavyKnock |= 1;
      }
    }
    if (Hp(T) < 1.0f) {
      if (hpAtEntry >= 1.0f) {
        k = std::max(k, 0.9f);
        reactionLevel = guardCrush;
      } else {
        k = 0.27f;
        reactionLevel = 4;
        heavyKnock = 0;
      }
    } else {
      reactionLevel = guardCrush;
      if (!noReaction && grade != 0) k *= 1.25f;
    }
    if (!ownerless && !(heavyKnock & 2) && attackerMoving) {
      const float s2 = A->m_velocity.x * A->m_velocity.x + A->m_velocity.y * A->m_velocity.y;
      k = std::max(k * (1.0f + 0.25f * std::min(s2, 1.0f)), s2);
    }
    if (aiHitCode != 0) k *= 0.25f;
    k *= 0.7f;
    knockVector = Vec4{knockVector.x * k, knockVector.y * k, knockVector.z * k, 0.0f};
  } else {
    knockVector = Vec4{};
    reactionLevel = guardCrush;
  }
  // R9-R12
  reactionFlags = heavyKnock | ((P.knockMode & 1u) ? 1 : 0);
  if (!(HitLoad(T->m_onGround) && P.minReaction == 0) && !T->TestFlagsB() &&
      !(T->m_flags & (kCharFlagDiving | kCharFlagHeld)))
    reactionLevel = std::max(reactionLevel, std::max<int32_t>(P.minReaction, 1));
  if (evadeResult == 1) {
    knockVector.x *= 0.5f;
    knockVector.y *= 0.5f;
    reactionLevel = 0;
    reactionFlags = 0;
    dmg = 0.0f;
    T->RequestMainMotionByName("ANI_GUARD", -1, 1);
  } else if (evadeResult == 2) {
    return kHitNone;
  }
  if (guardResult & 0x30) knockVector = Vec4{knockVector.x * 0.5f, knockVector.y * 0.5f, knockVector.z * 0.5f, 0.0f};
  if (guardResult & 0x10) {
    const float a[3] = {Bal(431, 0), Bal(431, 1), Bal(431, 2)};
    SetHitShake(Body(T), a, 0.0f, 8.0f);
  }
  // R13-R15
  const AttackParams* params = &P;
  if (!recoil) {
    float p[8];
    for (int32_t i = 0; i < 8; ++i) p[i] = Hooks().resourceParam ? Hooks().resourceParam(res, i) : 0.0f;
    InflictHitConditions(T, AttackerOrNone(), params, p, staggerBits, evadeResult, grade == 3);
  }
  const uint8_t rf = static_cast<uint8_t>(reactionFlags), rl = static_cast<uint8_t>(reactionLevel);
  bool skipToR24 = false;
  if (dmg == 0.0f) {
    ApplyHitRecoil(A, T, fx, params, res, hitRecord, &knockVector, &recoilDir, hitPoint, rf, rl);
    result = kHitNoDamage;
    skipToR24 = true;
  } else if (recoil) {
    ApplyHitRecoil(A, T, fx, params, res, hitRecord, &knockVector, &recoilDir, hitPoint, rf, rl);
    result = kHitNoDamage;
    shakeAllowed = false;
  } else {
    // R16
    result = grade != 0 ? kHitGraded : kHitDamage;
    if (Hooks().resourceEvent) {
      for (int32_t n = 0; n < 100; ++n) {
        int32_t a = 0, b = 0;
        const int32_t code = Hooks().resourceEvent(res, n, &a, &b);
        if (code < 1) break;
        if (code == 14 && Hooks().fireHitEventShots) Hooks().fireHitEventShots(T, a, b, hitPoint, params, fx, hitRecord);
      }
    }
    const float angle = WrapPi(SafeAtan2(volume.x - hitPoint->x, volume.y - hitPoint->y) + kPi - T->GetYaw());
    // R17
    if (noReaction) {
      staggerOnly = (staggerBits & 0x10u) != 0;
      bool conditions = false;
      for (int32_t i = 0; i < 5; ++i) conditions = conditions || P.conditionChance[i] > 0.0f;
      if (reactionFlags == 0 && reactionLevel == 0 && reactionB != 0 && !(P.hitFlags & (1u << 30)) && !conditions)
        shakeAllowed = false;
    }
    // R18
    CCharMgr* body = Body(T);
    float kb = 1.0f;
    if (A->IsPlayerClass() && Level(A) < Level(body)) {
      const float v = std::max(0.0f, 1.0f - (Level(body) - Level(A)) * 0.1f);
      kb = v * v;
    }
    if (body->m_hit.staggerThreshold < 99999.0f) HitAddFloat(body->m_hit.staggerMeter, P.staggerPush * kb);
    if (body->m_hit.knockdownThreshold < 99999.0f) HitAddFloat(body->m_hit.knockdownMeter, P.knockdownPush * kb);
    // R19
    if (!staggerOnly) {
      const uint32_t attackerBits = HitLoad(A->m_flags2) & kCharFlag2HitHolds;
      HitAnd(T->m_flags2, ~kCharFlag2HitHolds);
      int32_t level2 = reactionB;
      int32_t launch = knockLevel;
      if (Hp(T) < 1.0f) {
        reactionFlags |= 1;
        if (T->m_hit.knockdownThreshold < 99999.0f)
          T->m_hit.knockdownMeter.store(T->m_hit.knockdownThreshold + 1.0f, std::memory_order_relaxed);
        launch = 0;
        level2 = 0;
        T->ClearMovement(0);
      }
      int32_t damageMotion = -1, knockdownMotion = -1;
      SideMotions(T, SideOf(angle), &damageMotion, &knockdownMotion);
      T->OnDamaged(params, damageMotion, knockdownMotion, reactionFlags, &knockVector, reactionLevel, launch, level2,
                   down ? 1 : 0, AttackerOrNone());
      if (T == leader) {
        int32_t pattern = 1;
        const float max = MaxHp(T);
        if (Hp(T) < 1.0f) pattern = 3;
        else if (reactionLevel != 0 || reactionFlags != 0 || dmg > max * 0.3333f ||
                 (HitLoad(T->m_flags2) & (kCharFlag2HitHold2 | kCharFlag2HitHold3)))
          pattern = 2;
        Vibrate(pattern);
      }
      HitOr(T->m_flags2, attackerBits);
      if (T->IsSubPart() && T->m_owner) T->m_owner->OnPartHit(T, dmg);
    }
    // R20
    if (weakHit && !noReaction) {
      float f = P.flinchMul >= 0.0f ? P.flinchMul * dmg : dmg;
      if (P.hitFlags & 0x4u) {
        const float count = P.flinchCount != 0 ? static_cast<float>(P.flinchCount) * 0.1f : 1.0f;
        f *= count * (Hooks().resourceParam ? Hooks().resourceParam(res, 7) : 0.0f);
      }
      HitStore(T->m_lastAttacker, A);
      const float aux = PartyAttacker() ? static_cast<float>(Member(scene, A).flinchBonus) * 0.01f : 0.0f;
      if (!TryMonsterFlinch(scene, A, T, hitPoint, f, ownerless) && !ownerless)
        TryMonsterFlinch(scene, A, T, hitPoint, aux * f, false);
    }
  }
  if (!skipToR24) {
    // R21
    if (dmg > 0.0f && !(T->m_actFlagsAll.load(std::memory_order_relaxed) & kActHitDamage) && T->HasSlotChangeKind(T->m_anim, kAnimMainSlots, 17))
      SetActFlagBits(T, T->m_anim, kAnimMainSlots, -1, kActHitDamage);
    if (Hp(T) < 1.0f) Death();
    // R23
    CCharMgr* body = Body(T);
    if (supportKind == 0 && shakeAllowed) {
      const float a[3] = {Bal(430, 0), Bal(430, 1), Bal(430, 2)};
      SetHitShake(body, a, 0.0f, 8.0f);
    } else if (supportKind == 1) {
      const float a[3] = {Bal(432, 0), Bal(432, 1), Bal(432, 2)};
      SetHitShake(body, a, 8.0f, 8.0f);
    } else if (supportKind == 2) {
      const float a[3] = {0.0f, 0.25f, 0.5f};
      SetHitShake(body, a, 8.0f, 8.0f);
    }
  }
  // R24-R27
  if (freeze2Value >= 1 && (dmg > 0.0f || !recoil)) HitRaise(T->m_hit.freezeTime2, static_cast<float>(freeze2Value));
  if (Hooks().resourceEvent) {
    for (int32_t n = 0; n < 100; ++n) {
      int32_t lo = 0, hi = 0;
      const int32_t code = Hooks().resourceEvent(res, n, &lo, &hi);
      if (code < 1) break;
      if (code == 13 && fx->frame >= lo && fx->frame <= hi) T->m_hit.caughtBy.store(fx->ownerKey, std::memory_order_relaxed);
    }
  }
  T->m_hit.hitFlagsSeen.fetch_or(P.hitFlags, std::memory_order_relaxed);
  if (!ownerless) {
    A->m_hit.hitLanded.store(1, std::memory_order_relaxed);
    if (A->m_hit.onHitCallback) A->m_hit.onHitCallback(A, T, fx);
  }
  return result;
}

// R22.
void Resolve::Death() {
  const int32_t m = CurMotion(T);
  const bool startDeath = !InDeathMotion(T, m);
  if (startDeath && weakHit) {
    HitStore(T->m_lastAttacker, A);
    if (!staggerOnly && Cond(T, 6) <= 0.0f) TryMonsterFlinch(scene, A, T, hitPoint, 999999.0f, ownerless);
  }
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  if (PartyTarget() && T != leader) {
    SetBaseHp(T, 1.0f);
  } else if (T->IsUnkillable() && hpAtEntry >= 1.0f) {
    SetBaseHp(T, 1.0f);
    PlaySwoon(T, 999999999, true);
  } else if (startDeath) {
    StopEffectsOf(T);
    if (!staggerOnly && weakHit && PartyAttacker()) {
      if (h.battlePopupFinish) h.battlePopupFinish(T);
      int32_t dead = MotionId(T, "ANI_DEAD_WEAK");
      if (dead < 0) dead = MotionId(T, "ANI_DEAD");
      T->SetMainMotion(dead, -1, 1);
      T->Die();
      if (MonsterTarget() && !T->IsSubPart() && Hp(T) < 1.0f && !(T->m_flags & kCharFlagAliveAtZeroHp) &&
          T->m_hit.lootTime.load(std::memory_order_relaxed) > 0.0f && T->m_drops.hitDropsLeft > 0) {
        // Each pass lowers the drop table's remaining hit drops (or the roll clears them); the
        // count at entry bounds the loop in case one never does.
        const int32_t bound = T->m_drops.hitDropsLeft;
        for (int32_t i = 0; i < bound && T->m_drops.hitDropsLeft > 0; ++i) {
          HitCoins(T);
          if (InterceptPhase1(scene) && Roll1000() >= 500) {
            T->m_drops.hitDropsLeft -= 1;
          } else {
            TryDrop(T, A, true, false, true);
            TrySpecialDrop(T, A, 1);
          }
        }
        T->m_hit.lootTime.store(9999.0f, std::memory_order_relaxed);
      }
    } else {
      if (h.battlePopupFinish) h.battlePopupFinish(T);
      if (!T->IsSubPart()) T->SetMainMotionByName("ANI_DEAD", -1, 1);
    }
    if (PartyTarget()) T->ClearMovement(0);
  } else if (MonsterTarget()) {
    const int32_t knock = MotionId(T, "ANI_DEAD_KNOCK");
    if (m != MotionId(T, "ANI_DEAD_WEAK") && m != MotionId(T, "ANI_DEAD") && knock >= 0) {
      if (h.battlePopupFinish) h.battlePopupFinish(T);
      T->SetMainMotion(knock, -1, 1);
    }
  }
}

}  // namespace

int32_t ResolveAttackHit(CCharMgr* attacker, CCharMgr* target, CNode* hitNode, const AttackEffectView* effect,
                         const EffectHitVolume* hitRecord, const Vec4* volume, const Vec4* nodePoint, float damageScale,
                         Vec4* hitPoint) {
  if (!attacker || !target || !effect || !effect->params || !hitPoint) return kHitNone;
  Resolve r{attacker, target, hitNode, effect, hitRecord, volume ? *volume : Vec4{}, nodePoint ? *nodePoint : Vec4{},
            damageScale, hitPoint};
  return ResolveAttackHit_(r);
}
