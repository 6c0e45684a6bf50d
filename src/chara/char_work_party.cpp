// The party codes of the work variables: what a party character's script reads and writes of its
// member record.
#include "chara/char_work_party.h"

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/char_work.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "party/party_levels.h"
#include "party/party_skills.h"

namespace {

PartyMemberRecord* RecordOf(GameScene* scene, const CCharMgr* c) {
  if (!scene || !c) return nullptr;
  int32_t m = c->m_partyIndex;
  if (m < 0 || m >= kPartyMembers) m = PartySlotOfChr(scene, c);
  return m >= 0 && m < kPartyMembers ? &scene->save.members[m] : nullptr;
}

// A shortcut's skill: the common skill when the table has it, a skill slot's id at its rank.
int32_t ShortcutSkill(GameScene* scene, const CCharMgr* c, int32_t shortcut) {
  if (shortcut < 0) return -1;
  if (shortcut == kCommonSkill) return SkillTableFind(scene, kCommonSkill) ? kCommonSkill : -1;
  if (shortcut >= kMemberSkillSlots) return -1;
  const int32_t member = PartyTypeIndex(c->m_typeId);
  if (member < 0) return -1;
  return SkillSlotValue(scene, &scene->save.members[member].skillSlots[shortcut]);
}

}  // namespace

bool PartyWorkGet(CCharMgr* c, int32_t code, ScriptValue* out) {
  GameScene* scene = CurrentScene();
  const PartyMemberRecord* r = RecordOf(scene, c);
  if (!r) return false;
  switch (code) {
    case kChrWorkAttackAttr: *out = WorkIntValue(r->attackType); return true;
    case kChrWorkPartyField9: *out = WorkIntValue(r->orderWord + 1); return true;
    case kChrWorkEquipWeapon: case kChrWorkEquipArmour: case kChrWorkEquipShield: case kChrWorkEquipAccessory1:
    case kChrWorkEquipAccessory2:
      *out = WorkIntValue(r->equipment[code - kChrWorkEquipWeapon]);
      return true;
    case kChrWorkShortcut0: case kChrWorkShortcut1: case kChrWorkShortcut2: case kChrWorkShortcut3:
      *out = WorkIntValue(ShortcutSkill(scene, c, r->shortcuts[code - kChrWorkShortcut0]));
      return true;
    case kChrWorkPartyField175: *out = WorkIntValue(r->scriptWord); return true;
    case kChrWorkLevelExpSpan: {
      const int32_t level = WorkRound(GetStatusValue(c, 0));
      *out = WorkIntValue(ExpForNextLevel(scene, level, c) - ExpForNextLevel(scene, level - 1, c));
      return true;
    }
    default: return false;  // the attack-attribute override has no member field: its neutral 0
  }
}

void PartyWorkSet(CCharMgr* c, int32_t code, const ScriptValue* value) {
  PartyMemberRecord* r = RecordOf(CurrentScene(), c);
  if (!r) return;
  switch (code) {
    case kChrWorkPartyField9: r->orderWord = WorkInt(value) - 1; break;
    case kChrWorkPartyField175: r->scriptWord = WorkInt(value); break;
    default: break;
  }
}
