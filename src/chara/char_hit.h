// Hit resolution and damage: an attack effect's contact with a character's shape turned into
// gates, guards, evasion, the damage formula, rewards, HP change, reactions, conditions, recoil
// and death (ResolveAttackHit), and fixed damage without an effect (ApplyDamage). Services of
// later areas (effects, coins, skills, the player's target marking, the wave-defence
// battle, vibration) go through HitHooks in the CharaArea record; a hook left null gives the
// answer written beside it.
#pragma once
#include <cstdint>

#include "effect/effect_hit_volume.h"
#include "libmisc/maths.h"

class CCharMgr;
class CNode;
struct GameScene;

// The attack parameter record carried by every attack effect.
struct AttackParams {
  float flatValue;
  float conditionChance[8];
  uint32_t hitFlags;
  uint32_t hitFlags2;
  int32_t flinchCount;
  uint32_t ownFlags;          // 0x400000 ownerless, 0x400 item-drop attack
  float attackAdd;
  float damageMul;
  float staggerPush, knockdownPush;
  float flinchMul;
  float conditionPower;
  int32_t freeze;
  int32_t freeze2;
  float swoonMul;
  CCharMgr* owner;
  uint8_t sideMask;
  uint8_t minReaction;
  uint8_t knockNum, knockCode;
  uint16_t knockMode;
  uint8_t unblockable;
  float strength;             // the light and full reactions' impact
  float knock;                // the reactions' knock factor
  // The follow-up shots of its code-14 events (FireHitEventShots) search for the kinds of
  // sideMask from shotIndex of the candidate list on; bulletId names the bullet that a shot
  // of the event's first effect id fires when the bullet list defines it.
  uint8_t shotIndex;
  int32_t bulletId;
};

// What the effect system hands over of an attack-carrying effect instance.
struct AttackEffectView {
  AttackParams* params;
  const void* resource;       // the effect resource, read through HitHooks
  uint64_t ownerKey;
  int32_t frame;              // current frame
  int32_t attackId = 0;       // the effect's attack number (its effect id); 0 when not known
};

// The party member record's values hit resolution reads.
struct HitMemberRecord {
  int32_t criticalRate, evasion;
  int32_t evasionBonus, criticalBonus, counterBonus, guardHealBonus, flinchBonus, lowHpBonus, familyBonus,
      damageBonus, skillBonus, guts, drain, spWhenHit, exWhenHit, boostExBonus, swoonBonus, spBankDoubler;
  int32_t attributes[68];
};

constexpr int32_t kHitAttributeCodes = 68;

struct HitHooks {
  // The party member record of a party character; false (all zero) when there is none.
  bool (*memberRecord)(GameScene* scene, CCharMgr* chr, HitMemberRecord* out) = nullptr;
  // The n-th timed event of an effect resource: its code (0 when no more) and two values; and
  // the n-th element of kind 9 the same way; one of eight float parameters. Null: none, 0.
  int32_t (*resourceEvent)(const void* resource, int32_t n, int32_t* a, int32_t* b) = nullptr;
  int32_t (*kind9Event)(const void* resource, int32_t n, int32_t* a, int32_t* b) = nullptr;
  float (*resourceParam)(const void* resource, int32_t index) = nullptr;
  // The special id of a model node (20000-20004: hit only by the leader); 0.
  int32_t (*nodeSpecialId)(const CNode* node) = nullptr;
  // The leader's target marking of its hit (NoteLeaderHit); null: no marking.
  void (*noteLeaderHit)(CCharMgr* leader, CCharMgr* target, const AttackParams* params) = nullptr;
  // The player's skill learning after a telling hit (TrySkillOnKill); nothing.
  void (*trySkillOnKill)(CCharMgr* attacker, int32_t level, bool crossed, int32_t rank) = nullptr;
  // CPlayer::NotifyHit: 1 an AI member took a hit, 3 healed or revived by another; null: nothing.
  void (*notifyHit)(CCharMgr* chr, int32_t code) = nullptr;
  // Follow-up shots of code-14 events (FireHitEventShots): a and b are the event's two effect
  // ids; nothing.
  void (*fireHitEventShots)(CCharMgr* target, int32_t a, int32_t b, const Vec4* hitPoint, const AttackParams* params,
                            const AttackEffectView* effect, const EffectHitVolume* hitRecord) = nullptr;
};

// ResolveAttackHit's result codes (the caller adds its own bits).
constexpr int32_t kHitNone = 0;
constexpr int32_t kHitDamage = 2;
constexpr int32_t kHitNoDamage = 6;
constexpr int32_t kHitGraded = 10;

int32_t ResolveAttackHit(CCharMgr* attacker, CCharMgr* target, CNode* hitNode, const AttackEffectView* effect,
                         const EffectHitVolume* hitRecord, const Vec4* volume, const Vec4* nodePoint, float damageScale,
                         Vec4* hitPoint);

void ApplyDamage(CCharMgr* target, const Vec4* sourcePoint, const Vec4* soundPoint, float amount,
                 int32_t reactionType, int32_t numberKind, CCharMgr* attacker);

void InflictHitConditions(CCharMgr* target, CCharMgr* attacker, const AttackParams* params, const float p[8],
                          uint32_t staggerBits, int32_t evadeResult, bool critical);
void ApplyHitRecoil(CCharMgr* attacker, CCharMgr* target, const AttackEffectView* effect, const AttackParams* params,
                    const void* resource, const EffectHitVolume* hitRecord, Vec4* knockVector, const Vec4* recoilDir,
                    const Vec4* hitPoint, uint8_t reactionFlags, uint8_t reactionLevel);

// 1 when a player character's member evasion roll succeeds.
int32_t RollMemberChance(int32_t unusedA, int32_t unusedB, CCharMgr* chr);
// 1 when this damage filled the flinch gauge and the flinch fired.
int32_t AddFlinchGauge(CCharMgr* chr, float damage);
// AddFlinchGauge with its rewards: SP, a voice and the flinch number.
bool TryMonsterFlinch(GameScene* scene, CCharMgr* attacker, CCharMgr* monster, const Vec4* hitPoint, float power,
                      bool ownerless);

// Writes a character's shake record (vector A, weight 1, vector B zero, the value, value2 0, rate).
void SetHitShake(CCharMgr* chr, const float a[3], float value, float rate);
