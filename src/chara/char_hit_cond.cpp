// The status conditions a hit inflicts, and the recoil of a blocked or guarded hit.
#include "chara/char_hit_internal.h"
#include "party/party_voice.h"
#include "libmisc/errorlog.h"

using namespace hit;

namespace {

// The resistance and bonus table by attribute code: a party character's record, else the six
// attribute pairs written at their codes.
void AttributeTable(GameScene* scene, CCharMgr* c, int32_t out[kHitAttributeCodes]) {
  std::fill(out, out + kHitAttributeCodes, 0);
  if (!c) return;
  if (IsParty(c)) {
    const HitMemberRecord r = Member(scene, c);
    std::copy(r.attributes, r.attributes + kHitAttributeCodes, out);
    return;
  }
  for (const CharAttrPair& p : c->m_attrPairs) {
    // The pairs come from status rows and part data unchecked.
    if (p.code < 0 || p.code >= kHitAttributeCodes) {
      if (p.code != 0) ErrorLog("hit attribute code %d hen", p.code);
      continue;
    }
    out[p.code] = static_cast<int32_t>(p.value);
  }
}

int32_t DifficultyOffset(GameScene* scene) {
  if (!scene) return 0;
  const int32_t bits = Flag(504);
  if (bits & 4) return -2;
  if (bits & 2) return 2;
  if (bits & 1) return 1;
  return 0;
}

bool FoodBlocksConditions(GameScene* scene) {
  if (!scene) return false;
  for (const FoodBuffSlot& s : scene->party.food)
    if (s.type == 1 || s.type == 7) return true;
  return false;
}

}  // namespace

void InflictHitConditions(CCharMgr* target, CCharMgr* attacker, const AttackParams* params, const float p[8],
                          uint32_t staggerBits, int32_t evadeResult, bool critical) {
  if (!target || !params) return;
  GameScene* scene = CurrentScene();
  const int32_t d = DifficultyOffset(scene);
  CCharMgr* body = Body(target);

  if (staggerBits & 0x10u) {
    if (HitLoad(body->m_onGround) && !(body->m_actFlagsAll.load(std::memory_order_relaxed) & kActNoStagger) &&
        MotionId(body, "ANI_STAGGER") >= 0)
      body->SetMainMotionByName("ANI_STAGGER", -1, 1);
  } else if ((staggerBits & 0x20u) && MotionId(body, "ANI_FEAR_S") >= 0) {
    body->SetMainMotionByName("ANI_FEAR_S", -1, 1);
    float t = p[6] + params->conditionChance[6];
    t = t == 0.0f ? 150.0f : std::max(t, 0.0f);
    ApplyCondition(body, 14, t, false, true, false);
  }

  if (StateBit0(scene) || !(body->m_kind & (1 | 4)) || evadeResult != 0 || Hp(body) < 1.0f) return;

  int32_t step[5], chance[15] = {};
  for (int32_t k = 0; k < 5; ++k) {
    step[k] = static_cast<int32_t>(Bal(k, 1));
    chance[k] = std::min(1000, RoundAway(p[k] * 1000.0f) + RoundAway(params->conditionChance[k] * 1000.0f));
  }
  int32_t att[kHitAttributeCodes], tgt[kHitAttributeCodes];
  AttributeTable(scene, attacker, att);
  AttributeTable(scene, target, tgt);
  for (int32_t k = 0; k < 5; ++k) chance[k] += (1000 - chance[k]) * att[30 + k] / 100;
  if (att[37] > 0) {
    const int32_t k = attacker && attacker->IsPlayerClass() ? hal::CrtRand() % 3 : hal::CrtRand() % 5;
    chance[k] += (1000 - chance[k]) * att[37] / 100;
  }

  const bool partyBody = IsParty(body);
  CCharMgr* leader = SceneLeader(scene);
  for (int32_t i = 0; i < 15; ++i) {
    if (chance[i] <= 0) continue;
    if (IsParty(target) && i <= 6 && FoodBlocksConditions(scene)) continue;
    float g = std::pow(std::fabs(static_cast<float>(d)) * 0.35f, 1.3f);
    if (partyBody ? d < 0 : d > 0) g = -g;
    const float x = static_cast<float>(chance[i] + static_cast<int32_t>(g * static_cast<float>(chance[i])));
    const int32_t res = i < 5 ? std::min(100, tgt[10 + i] + tgt[16]) : 0;
    float q = static_cast<float>(100 - res) * 0.01f * x * params->conditionPower;
    if (critical) q *= 2.0f;
    if (const int32_t l3 = ConditionLevel(target, 3); l3 > 0)
      q += static_cast<float>(RoundAway(l3 * Bal(3, 2) * (1000.0f - q)));
    if (body->m_hit.conditionImmunity & (1u << i)) continue;
    float* pending = &body->m_conditions.condBuild[i];
    bool forced = false;
    if (q > 0.0f) {
      if (partyBody && body != leader) q *= 0.5f;
      else if ((body->m_kind & 4) && body->m_hit.rank > 0) q *= std::pow(2.25f, -static_cast<float>(body->m_hit.rank));
      forced = static_cast<float>(Roll1000()) < q;
    }
    // A build-up of 1000 or more forces the condition once even when resistance leaves no chance.
    const float v = forced ? 1000.0f : HitLoad(*pending);
    HitStore(*pending, 0.0f);
    if (v < 1000.0f) continue;
    ApplyCondition(body, static_cast<uint32_t>(i), static_cast<float>(step[i < 5 ? i : 0]) + Cond(body, i) - 1.0f,
                   false, true, false);
    if (partyBody && Cond(body, i) > 0.0f && !PlayVoice(scene, body->m_typeId - 1, 1)) {
      const int32_t partner = PickVoicePartner(body->m_typeId - 1);
      if (partner >= 0) PlayVoice(scene, partner, 18);
    }
  }
}

void ApplyHitRecoil(CCharMgr* attacker, CCharMgr* target, const AttackEffectView* effect, const AttackParams* params,
                    const void* resource, const EffectHitVolume* hitRecord, Vec4* knockVector, const Vec4* recoilDir,
                    const Vec4* hitPoint, uint8_t reactionFlags, uint8_t reactionLevel) {
  if (!target || !params) return;
  target->OnHitImpulse(params, reactionFlags, knockVector, reactionLevel, attacker);
  if (!(params->hitFlags & 0x10D00u))
    for (int32_t i = 0; i < kAnimMainSlots; ++i)
      if (target->m_anim[i].currentMotion >= 0) SetActFlagBits(target, target->m_anim, kAnimMainSlots, i, kActHitLight);
  if (attacker && !(params->ownFlags & 0x400000u) && !(HitLoad(attacker->m_flags2) & kCharFlag2NoRecoil) &&
      !(params->hitFlags & 0x200u) && target->m_hit.recoilSuppress == 0 && !attacker->TestFlagsA()) {
    if (recoilDir) HitStoreVec(attacker->m_hit.recoilDirection, *recoilDir);
    if (IsParty(attacker) && MotionId(attacker, "ANI_HAJIKARE") >= 0) attacker->SetMainMotionByName("ANI_HAJIKARE", -1, 1);
  }
  if (IsParty(target) && target->m_hit.guardShield.load(std::memory_order_relaxed) == 20.0f) return;
  const HitHooks& h = Hooks();
  if (!h.resourceEvent) return;
  for (int32_t n = 0; n < 100; ++n) {
    int32_t a = 0, b = 0;
    const int32_t code = h.resourceEvent(resource, n, &a, &b);
    if (code < 1) break;
    if (code == 14 && h.fireHitEventShots) h.fireHitEventShots(target, a, b, hitPoint, params, effect, hitRecord);
  }
}
