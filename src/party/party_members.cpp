#include "party/party_members.h"

#include <bit>
#include <cmath>

#include "party/party_internal.h"
#include "party/party_equip.h"

using namespace party;

namespace {

bool PartyMembersValidMember(int32_t m) { return m >= 0 && m < kPartyMembers; }

}  // namespace

bool IsActivePlayerChr(SceneObject* chr) {
  if (!chr || !chr->IsPlayerClass()) return true;
  GameScene* scene = GetGameArea().partyScene;
  GameContext* context = Context(scene);
  if (!context || chr == context->objects->leader) return true;
  if (!Flag(context, 615) && !Flag(context, 585) && !Flag(context, 629)) return true;
  // A member faded out of sight in a boss-less scene stays silent.
  return IsBossBattleActive(scene, 255) || chr->ModelAlpha() > 0.0f;
}

int32_t PairedMember(int32_t m) {
  if (m >= 0 && m <= 5) return m + 10;
  if (m >= 10 && m <= 15) return m - 10;
  return -1;
}

float CurrentChrHp(SceneObject* chr) {
  const LevelStatus* own = ChrLevel(chr);
  if (!own) return 0.0f;
  const LevelStatus* bonus = ChrBonus(chr);
  float hp = own->hp + (bonus ? bonus->hp : 0.0f);
  if ((ChrKind(chr) & 1) && hp > 9999.0f) hp = 9999.0f;
  return hp;
}

bool IsChrDown(SceneObject* chr) { return CurrentChrHp(chr) < 1.0f; }

bool IsPartyDefeated(GameScene* scene) {
  GameContext* context = Context(scene);
  if (Upkeep(scene).defeatSuppress || (StateBits(context) & 0x401u)) return false;
  const PartyOrder& order = Order(scene);
  bool defeated = true;
  for (int32_t pos = 0; pos < 3; ++pos) {
    SceneObject* chr = MemberChr(context, order.member[pos]);
    if (!chr) continue;
    const int32_t countdown = chr->RevivalCountdown();
    if (CurrentChrHp(chr) >= 1.0f || countdown == 0) {
      defeated = false;
      break;
    }
  }
  if (Flag(context, 558)) {
    SceneObject* controlled = Controlled(context);
    if (controlled && IsChrDown(controlled)) defeated = true;
  }
  if (SceneObject* guest = MemberChr(context, order.member[3]); guest && IsChrDown(guest)) defeated = true;
  if (!defeated && Flag(context, 627)) {
    for (int32_t i = 0; i < SceneChrCount(scene); ++i) {
      SceneObject* chr = SceneChr(scene, i);
      if (chr && (ChrKind(chr) & 2) && ChrOwnHp(chr) < 1.0f) {
        defeated = true;
        break;
      }
    }
  }
  if (const DefenceView battle = SideDefence().View(scene); battle.exists) {
    if (battle.stageKind == 9) return defeated;
    if (battle.activeInWave && SideDefence().Lost(scene)) return true;
  }
  return defeated;
}

int32_t CountJoinedMembers(GameScene* scene) {
  const GameContext* context = Context(scene);
  int32_t count = 0;
  for (int32_t m = 0; m < kPartyMembers; ++m) count += Flag(context, kJoinFlagBase + m) != 0;
  count += std::popcount(static_cast<uint32_t>(Flag(context, 674)) & 0x7FFFFu);
  return count;
}

SceneObject* GetLeaderChr(GameScene* scene) {
  GameContext* context = Context(scene);
  if (!context) return nullptr;
  if (SceneObject* controlled = Controlled(context)) return controlled;
  for (int32_t pos = 0; pos < kPartyOrderSlots; ++pos) {
    if (SceneObject* chr = MemberChr(context, Order(scene).member[pos])) {
      context->objects->leader = chr;
      return chr;
    }
  }
  return nullptr;
}

int32_t FindMemberPosition(SceneObject* chr) {
  if (!chr) return -1;
  GameScene* scene = GetGameArea().partyScene;
  if (scene) {
    for (int32_t pos = 0; pos < kPartyOrderSlots; ++pos) {
      const int32_t m = Order(scene).member[pos];
      if (MemberChr(scene, m) == chr) return m;
    }
  }
  return (ChrKind(chr) & 1) ? ChrType(chr) - 1 : -1;
}

void QueuePartyAchievement(GameContext* context, int32_t n) {
  if (!context || n < 0 || n >= kAchievementsKnown) return;
  if (context->unlocked[n] || context->unlockBlocked) return;
  QueueAchievement(context, n);
}

float GetPartyStatusValue(GameScene* scene, int32_t member, int32_t kind) {
  // Slots 10-15 are the other forms of 0-5 and read their records.
  if (member >= 10 && member <= 15) member -= 10;
  if (!scene || !PartyMembersValidMember(member) || kind < 0 || kind > 40) return 0.0f;
  if (SceneObject* chr = MemberChr(scene, member)) {
    const float v = ChrStatus(chr, kind);
    return v > 9999.0f ? 9999.0f : v;
  }
  LevelStatus& own = Level(scene, member);
  const LevelStatus& bonus = Bonus(scene, member);
  float v = 0.0f;
  switch (kind) {
    case 0: return static_cast<float>(own.level);
    case 25: return own.exp;
    case 1: return MemberMaxHp(scene, member);
    case 2: v = own.hp + bonus.hp; break;
    case 7: case 31: v = own.attack + bonus.attack; break;
    case 8: case 32: v = own.defence + bonus.defence; break;
    case 13: v = EquipAttackValue(scene, member); break;
    case 14: v = EquipDefenceValue(scene, member); break;
    case 19: v = EquipAttackValue(scene, member) + own.attack + bonus.attack; break;
    case 20: v = EquipDefenceValue(scene, member) + own.defence + bonus.defence; break;
    case 30: v = own.maxHp; break;
    case 33: v = bonus.maxHp; break;
    case 36: v = own.extra1; break;
    case 37: v = own.extra3; break;
    case 38: v = own.extra2; break;
    case 39: v = static_cast<float>(own.extra4); break;
    case 40: v = static_cast<float>(own.extra5); break;
    default: break;
  }
  return v > 9999.0f ? 9999.0f : v;
}
