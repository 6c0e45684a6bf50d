#include "party/party_skills.h"

#include "party/party_internal.h"
#include "table/skill_equip.h"

using namespace party;

namespace {

bool PartySkillsValidMember(int32_t m) { return m >= 0 && m < kPartyMembers; }
bool ValidSlot(int32_t s) { return s >= 0 && s < kMemberSkillSlots; }

int32_t FoldForm(int32_t member) { return member >= 10 && member <= 15 ? member - 10 : member; }

}  // namespace

int32_t PartyTypeIndex(int32_t type) { return type >= 1 && type <= 16 ? type - 1 : -1; }

SkillEntry* SkillTableFind(GameScene* scene, int32_t id) {
  GameContext* context = Context(scene);
  return context ? SkillTableFindId(context->skills.get(), id) : nullptr;
}

MemberSkillSlot* FindMemberSkillSlotEntry(GameScene* scene, int32_t member, int32_t skill) {
  const int32_t m = FoldForm(member);
  if (!scene || skill < 0 || !PartySkillsValidMember(m)) return nullptr;
  const SkillEntry* e = SkillTableFind(scene, skill);
  for (MemberSkillSlot& slot : Record(scene, m).skillSlots) {
    // An empty slot is -1 like a missing form: only a real form matches.
    if (slot.skillId == skill || (e && e->id2 >= 0 && slot.skillId == e->id2)) return &slot;
  }
  return nullptr;
}

int32_t FindMemberSkillSlot(GameScene* scene, int32_t member, int32_t skill) {
  const MemberSkillSlot* slot = FindMemberSkillSlotEntry(scene, member, skill);
  return slot ? static_cast<int32_t>(slot - Record(scene, FoldForm(member)).skillSlots) : -1;
}

int32_t SkillSlotValue(GameScene* scene, const MemberSkillSlot* slot) {
  if (!slot) return -1;
  const SkillEntry* e = SkillTableFind(scene, slot->skillId);
  if (!e) return -1;
  if (e->id3 == -1) return e->id2 != -1 && slot->rank >= 2 ? e->id2 : slot->skillId;
  if (slot->rank >= 3) return e->id3;
  if (slot->rank >= 2) return e->id2;
  return slot->skillId;
}

int32_t ShortcutSkillSlot(SceneObject* chr, int32_t k) {
  const int32_t member = PartyTypeIndex(ChrType(chr));
  GameScene* scene = GetGameArea().partyScene;
  if (!chr || !scene || member < 0 || member > 19 || k < 0 || k >= kMemberShortcuts) return -1;
  const int32_t stored = Record(scene, member).shortcuts[k];
  return k < 4 ? stored : FindMemberSkillSlot(scene, member, stored);
}

int32_t MemberSkillCost(GameScene* scene, int32_t member, int32_t slot) {
  int32_t skill = -1;
  if (!PartySkillsValidMember(member) || !ValidSlot(slot)) {
    if (slot != kCommonSkill) return 0;
    skill = kCommonSkill;
  } else {
    skill = SkillSlotValue(scene, &Record(scene, member).skillSlots[slot]);
  }
  const SkillEntry* e = SkillTableFind(scene, skill);
  const int32_t cost = e ? e->spCost : -1;
  if (cost < 0 || !PartySkillsValidMember(member)) return 0;
  SceneObject* chr = MemberChr(scene, member);
  if (!chr || !chr->IsPlayerClass()) return 0;
  const int32_t adjusted = chr->SkillCost(skill, cost);
  return adjusted / 100;
}

int32_t MemberSkillLevelValue(GameScene* scene, int32_t member, int32_t slot) {
  if (!PartySkillsValidMember(member) || !ValidSlot(slot)) return -1;
  const MemberSkillSlot& s = Record(scene, member).skillSlots[slot];
  const SkillEntry* e = SkillTableFind(scene, s.skillId);
  if (!e || s.rank >= 3) return -1;
  if (s.rank < 0) return e->levelUp[0];
  return e->levelUp[s.rank >= 2 ? 2 : s.rank >= 1 ? 1 : 0];
}

int32_t GetPartyOrderMode(GameScene* scene, SceneObject* chr) {
  GameContext* context = Context(scene);
  if (!context) return 0;
  if (chr) {
    bool inOrder = false;
    for (int32_t pos = 0; pos < kPartyOrderSlots; ++pos) {
      const int32_t m = Order(scene).member[pos];
      if (m > 19) continue;
      if (MemberChr(context, m) == chr) inOrder = true;
    }
    if (!inOrder) return 0;
  }
  return static_cast<int8_t>(GameOption(context, 1));
}
