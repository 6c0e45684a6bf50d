// The skill commands: skills taught, raised and forgotten, the skill shortcuts set by hand or
// picked from the member's best learned skills, and the new mark of a skill.
#include <cstdint>
#include <cstring>

#include "field/item_commands.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/scene_start.h"
#include "game/script_command_context.h"
#include "libmisc/maths.h"
#include "party/party_skills.h"
#include "table/skill_equip.h"

namespace {
namespace skill_cmd {

constexpr uint16_t kGetSkill = 0x809C, kSetSkillShortCut = 0x809D, kDelSkillNewMark = 0x8181;

constexpr int32_t kFlagNewMarkOnRaise = 592;
constexpr int32_t kTopLevel = 10;
constexpr int32_t kRangeSize = 20;
constexpr int32_t kHandShortcuts = 4;    // shortcuts 0-3 hold skill slots
constexpr int32_t kHeldShortcuts = 7;    // an automatic pick skips slots already on 0-6

// Members 10-15 are their base members 0-5; -1 for an index outside the 20 records.
int32_t BaseMember(int32_t m) {
  if (m >= 10 && m <= 15) return m - 10;
  return m >= 0 && m < kPartyMembers ? m : -1;
}

// The first skill id of the member's 20.
int32_t RangeStart(int32_t b) {
  switch (b) {
    case 1: return 63;
    case 2: return 125;
    case 3: return 187;
    case 4: return 249;
    case 5: case 7: case 8: return 311;
    default: return 1;
  }
}

// The base member's skills copied over its other form's.
void CopyToVariant(GameScene* scene, int32_t b) {
  if (b > 5) return;
  std::memcpy(scene->save.members[b + 10].skillSlots, scene->save.members[b].skillSlots,
              sizeof scene->save.members[b].skillSlots);
}

void Raise(GameScene* scene, int32_t b, int32_t slot, int32_t level) {
  MemberSkillSlot& s = scene->save.members[b].skillSlots[slot];
  const bool mark = scene->context->gameFlags[kFlagNewMarkOnRaise] != 0;
  while (s.rank < static_cast<float>(level)) {
    s.shortcutWord = MemberSkillLevelValue(scene, b, slot);
    s.rank += 1.0f;
    if (mark) s.flag2 = 1;
  }
}

void Forget(GameScene* scene, int32_t b, int32_t slot) {
  MemberSkillSlot& s = scene->save.members[b].skillSlots[slot];
  s.rank = -1.0f;
  s.shortcutWord = 0;
}

int32_t MemberLevel(GameScene* scene, int32_t b) {
  float level = static_cast<float>(scene->save.levelStatus[b].level);
  if (SceneObject* chr = MemberChrOf(scene, b)) level = MemberChrStatus(chr, 0);
  return RoundHalfAway(level);
}

#define SKILL_HANDLER(name)                                                                           \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget*)

SKILL_HANDLER(GetSkill) {
  GameScene* scene = ScriptGameScene();
  const int32_t b = BaseMember(ScriptArgInt(args[0]));
  const int32_t k = ScriptArgInt(args[1]);
  const int32_t d = ScriptArgInt(args[2]);
  if (!scene || b < 0 || k == kCommonSkill) return ScriptFinish(done, run, nextPc);
  const int32_t level = d < kTopLevel ? d : kTopLevel;
  if (k >= 0) {
    const int32_t slot = FindMemberSkillSlot(scene, b, k);
    if (slot < 0 || d == -1) return ScriptFinish(done, run, nextPc);
    if (d != 0)
      Raise(scene, b, slot, level);
    else
      Forget(scene, b, slot);
  } else {
    const int32_t first = RangeStart(b);
    const int32_t memberLevel = d == -1 ? 0 : MemberLevel(scene, b);
    for (int32_t id = first; id < first + kRangeSize; ++id) {
      const int32_t slot = FindMemberSkillSlot(scene, b, id);
      if (slot < 0) continue;
      if (d == -1) {
        Forget(scene, b, slot);
        continue;
      }
      const SkillEntry* e = SkillTableFind(scene, id);
      if (!e || e->learnLevel >= memberLevel) continue;
      if (d != 0)
        Raise(scene, b, slot, level);
      else
        Forget(scene, b, slot);
    }
  }
  CopyToVariant(scene, b);
  return ScriptFinish(done, run, nextPc);
}

void ClearHandShortcuts(GameScene* scene, int32_t b) {
  // Setting member b also sets its other form.
  for (int32_t i = 0; i < kHandShortcuts; ++i) SetMemberSkillShortcut(scene, b, i, -1);
}

bool SlotOnShortcut(GameScene* scene, int32_t b, int32_t slot) {
  for (int32_t i = 0; i < kHeldShortcuts; ++i)
    if (scene->save.members[b].shortcuts[i] == slot) return true;
  return false;
}

void PickShortcuts(GameScene* scene, int32_t b) {
  static constexpr int32_t kUpper[kHandShortcuts] = {3, 3, 8, 11};
  const int32_t first = RangeStart(b);
  for (int32_t i = 0; i < kHandShortcuts; ++i)
    for (int32_t id = first + kUpper[i]; id >= first; --id) {
      const int32_t slot = FindMemberSkillSlot(scene, b, id);
      if (slot < 0 || scene->save.members[b].skillSlots[slot].rank < 1.0f || SlotOnShortcut(scene, b, slot)) continue;
      SetMemberSkillShortcut(scene, b, i, slot);
      break;
    }
}

SKILL_HANDLER(SetSkillShortCut) {
  GameScene* scene = ScriptGameScene();
  const int32_t b = BaseMember(ScriptArgInt(args[0]));
  const int32_t s = ScriptArgInt(args[1]);
  const int32_t k = ScriptArgInt(args[2]);
  if (!scene || b < 0) return ScriptFinish(done, run, nextPc);
  if (s != -1) {
    const int32_t value = k == kCommonSkill ? kCommonSkill : k < 0 ? -1 : FindMemberSkillSlot(scene, b, k);
    SetMemberSkillShortcut(scene, b, s, value);
    return ScriptFinish(done, run, nextPc);
  }
  ClearHandShortcuts(scene, b);
  if (k != -1) PickShortcuts(scene, b);
  return ScriptFinish(done, run, nextPc);
}

SKILL_HANDLER(DelSkillNewMark) {
  GameScene* scene = ScriptGameScene();
  const int32_t b = BaseMember(ScriptArgInt(args[0]));
  if (!scene || b < 0) return ScriptFinish(done, run, nextPc);
  const int32_t slot = FindMemberSkillSlot(scene, b, ScriptArgInt(args[1]));
  if (slot < 0) return ScriptFinish(done, run, nextPc);
  MemberSkillSlot& entry = scene->save.members[b].skillSlots[slot];
  if (entry.flag2 <= 1) entry.flag2 = 1;
  CopyToVariant(scene, b);
  return ScriptFinish(done, run, nextPc);
}

#undef SKILL_HANDLER

}  // namespace skill_cmd
}  // namespace

void InstallSkillCommands(ScriptHandler* table) {
  table[skill_cmd::kGetSkill - kScriptOpBase] = skill_cmd::GetSkill;
  table[skill_cmd::kSetSkillShortCut - kScriptOpBase] = skill_cmd::SetSkillShortCut;
  table[skill_cmd::kDelSkillNewMark - kScriptOpBase] = skill_cmd::DelSkillNewMark;
}
