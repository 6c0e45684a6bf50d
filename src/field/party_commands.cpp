#include "field/party_commands.h"

#include <algorithm>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "field/field_area.h"
#include "field/script_command_chr.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "party/party_food.h"
#include "party/party_levels.h"
#include "party/party_members.h"
#include "render/kernel/atode.h"
#include "script/script_names.h"
#include "table/balance.h"
#include "table/calc_text.h"
#include "table/item_table.h"
#include "table/skill_equip.h"

namespace {

constexpr int32_t kFlagAnyLevel = 670;       // levels may also go down
constexpr int32_t kFlagGuestCount = 9540;    // then the guest numbers in 9541-9548
constexpr int32_t kGuestSlots = 8;
constexpr uint32_t kStateNoHealNumbers = 0x1u;
constexpr uint32_t kStateHealNumbersForHidden = 0x1000000u;
constexpr float kParkX = -100000.0f;
constexpr uint32_t kAtodeMemberRefresh = 31;
constexpr int32_t kHealNumberKind = 8;
constexpr int32_t kScriptConditionKinds = 5;  // poison, panic, stone, weakness, curse

bool IsMember(int32_t m) { return ScriptInRange(m, 0, kPartyMembers - 1); }

CCharMgr* MemberCharacter(GameContext* c, int32_t m) {
  SceneObject* object = IsMember(m) ? MemberChrOf(c, m) : nullptr;
  return object ? AsCharMgr(ArrangeOf(object)) : nullptr;
}

const char* MemberKey(GameContext* c, int32_t m) { return c->objects->partySlots[m].name; }

// Members 0-5 and 10-15 are the two forms of one member; the form flag of the base member says
// which one is in use.
int32_t MemberVariant(GameContext* c, int32_t m) {
  const uint8_t* alt = c->objects->altFlags;
  if (ScriptInRange(m, 0, 5) && alt[m]) return m + 10;
  if (ScriptInRange(m, 10, 15) && !alt[m - 10]) return m - 10;
  return m;
}

void Park(CCharMgr* chr) { chr->SetPos(kParkX, 0.0f, 0.0f); }

bool Alive(CCharMgr* chr) { return ShownHp(chr) >= 1.0f; }

// ---- Membership --------------------------------------------------------------------------------

const uint8_t* JoinParty(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  const PartyCommandHooks& h = GetPartyCommandHooks();
  if (GameScene* scene = ScriptGameScene(); scene && h.joinPartyMember)
    h.joinPartyMember(scene, ScriptArgInt(args[0]), 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* JoinGuest(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  const PartyCommandHooks& h = GetPartyCommandHooks();
  if (GameScene* scene = ScriptGameScene(); scene && h.joinGuestMember) h.joinGuestMember(scene, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

// "PARTY_" names go to the symbol table alone, whatever it answers; then a character's member
// number; then the text as a number expression ("PLAYER1".."PLAYER4" and "LEADER" included).
int32_t ResolveMember(GameContext* c, ScriptFuncContext* function, const char* text, ScriptTarget* owner) {
  if (std::strncmp(text, "PARTY_", 6) == 0) {
    ScriptValue value{};
    CalcSymbolValue(text, &value, nullptr, kScriptArgText);
    return ScriptValueToInt(&value);
  }
  if (CCharMgr* chr = ScriptCommandChr(c, text, owner)) return chr->m_typeId - 1;
  return EvalScriptInt(function ? function->owner : nullptr, text, owner);
}

const uint8_t* SeparateParty(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* function, ScriptRunState* run,
                             ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  const PartyCommandHooks& h = GetPartyCommandHooks();
  if (GameScene* scene = ScriptGameScene(); scene && h.separatePartyMember)
    h.separatePartyMember(scene, ResolveMember(c, function, args[0].text, owner));
  return ScriptFinishForFrame(done, run, nextPc);
}

// The formation from three members; party characters left out of the order are parked, and
// every party character stops what it was doing.
void SetFormation(GameContext* c, GameScene* scene, const int32_t members[3]) {
  const PartyCommandHooks& h = GetPartyCommandHooks();
  if (h.rebuildParty) h.rebuildParty(scene, members, 0, 1);
  const PartyOrder& order = scene->save.partyOrder;
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    CCharMgr* chr = MemberCharacter(c, m);
    if (!chr || !(chr->m_kind & 1)) continue;
    if (std::find(std::begin(order.member), std::end(order.member), m) == std::end(order.member)) Park(chr);
    if (h.resetActionState) h.resetActionState(chr);
    chr->ClearMovement(1);
    chr->m_fadeAlpha = 1.0f;
    chr->m_target = nullptr;
    chr->m_owner = nullptr;
    chr->m_ownerWord = nullptr;
  }
  if (h.updatePartyChrs) h.updatePartyChrs(scene, 0, 1);
}

const uint8_t* SetPartyMember(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) {
    const int32_t members[3] = {ScriptArgInt(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2])};
    SetFormation(ScriptGameContext(), scene, members);
  }
  return ScriptFinishForFrame(done, run, nextPc);
}

const uint8_t* SavePartyMember(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene())
    std::copy_n(scene->save.partyOrder.member, 3, scene->eventParty.savedOrder);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* RestorePartyMember(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                  ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) {
    const int32_t members[3] = {scene->eventParty.savedOrder[0], scene->eventParty.savedOrder[1],
                                scene->eventParty.savedOrder[2]};
    SetFormation(ScriptGameContext(), scene, members);
  }
  return ScriptFinishForFrame(done, run, nextPc);
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto fold = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
    if (fold(*a) != fold(*b)) return false;
    if (!*a) return true;
  }
}

const uint8_t* SetEventPartyChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = ScriptGameScene();
  for (int32_t m = 0; scene && m < kPartyMembers; ++m) {
    if (!SameIgnoringCase(MemberKey(c, m), args[0].text)) continue;
    if (scene->save.memberState[m] == 0) scene->save.memberState[m] = 4;
    break;
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* LoadEventPartyChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                 ScriptThread*, ScriptArg*, ScriptTarget*) {
  const PartyCommandHooks& h = GetPartyCommandHooks();
  if (GameScene* scene = ScriptGameScene(); scene && h.recreatePartyChrs) h.recreatePartyChrs(scene, -1, 1);
  return ScriptFinishForFrame(done, run, nextPc);
}

const uint8_t* ReleaseEventPartyChr(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                    ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (GameScene* scene = ScriptGameScene()) {
    for (int32_t m = 0; m < kPartyMembers; ++m)
      if (CCharMgr* chr = MemberCharacter(c, m); chr && scene->save.memberState[m] == 5) Park(chr);
    if (GetPartyCommandHooks().dropUnusedPartyEffects) GetPartyCommandHooks().dropUnusedPartyEffects(scene);
  }
  return ScriptFinishForFrame(done, run, nextPc);
}

// ---- Copying a member ----------------------------------------------------------------------------

// The name of the equipment-table entry of a kind for the character's type and an item: the
// entry of that item, else the type's default entry (item -1); null when neither exists.
const char* EquipEntryName(GameContext* c, int32_t kind, int32_t type, int32_t item) {
  const EquipTable* t = c->equip.get();
  if (!t || !t->entries) return nullptr;
  int32_t id = item;
  if (ScriptInRange(item, 0, kItemBagCount - 1) && c->items->entries) id = c->items->entries[item].id;
  const EquipEntry* e = FindEquipEntry(t, type, id, kind);
  return e ? EquipText(t, e->textB) : nullptr;
}

// The model names a member's look is built from; a refresh is due when any of them changes.
struct MemberLook {
  const char* names[5] = {};
};

bool TracksLook(CCharMgr* chr) { return chr && chr->m_kind == 1; }

MemberLook LookOf(GameContext* c, GameScene* scene, int32_t m, CCharMgr* chr) {
  MemberLook look;
  look.names[0] = GetEquipModelName(chr, nullptr);
  look.names[1] = EquipEntryName(c, kEquipAddon, chr->m_typeId, scene->save.members[m].equipment[0]);
  look.names[2] = EquipEntryName(c, kEquipBody, chr->m_typeId, scene->save.costumes.slot[m][1]);
  look.names[3] = GetAddonModelName(chr, 0, nullptr, nullptr, nullptr);
  look.names[4] = GetAddonModelName(chr, 1, nullptr, nullptr, nullptr);
  return look;
}

bool SameLook(const MemberLook& a, const MemberLook& b) {
  for (int32_t i = 0; i < 5; ++i) {
    const char* x = a.names[i];
    const char* y = b.names[i];
    if ((x == nullptr) != (y == nullptr) || (x && std::strcmp(x, y) != 0)) return false;
  }
  return true;
}

// A member's level block and bonus block: its character's when it has one, else the stored ones.
LevelStatus LevelBlock(GameScene* scene, int32_t m, CCharMgr* chr) {
  return chr ? BaseStatus(chr) : scene->save.levelStatus[m];
}
LevelStatus BonusBlock(GameScene* scene, int32_t m, CCharMgr* chr) {
  return chr ? BonusStatus(chr) : scene->save.levelStatusExtra[m];
}
void StoreLevelBlock(GameScene* scene, int32_t m, CCharMgr* chr, const LevelStatus& block) {
  if (chr) StoreBaseStatus(chr, block);
  else scene->save.levelStatus[m] = block;
}
void StoreBonusBlock(GameScene* scene, int32_t m, CCharMgr* chr, const LevelStatus& block) {
  if (chr)
    StoreBonusStatus(chr, block);
  else
    scene->save.levelStatusExtra[m] = block;
}

void CopyMember(GameContext* c, GameScene* scene, int32_t d, int32_t s) {
  CCharMgr* dc = MemberCharacter(c, d);
  CCharMgr* sc = MemberCharacter(c, s);
  StoreLevelBlock(scene, d, dc, LevelBlock(scene, s, sc));
  StoreBonusBlock(scene, d, dc, BonusBlock(scene, s, sc));

  MemberLook before[2];
  if (TracksLook(dc)) before[0] = LookOf(c, scene, d, dc);
  if (TracksLook(sc)) before[1] = LookOf(c, scene, s, sc);

  SceneSaveArea& save = scene->save;
  save.members[d] = save.members[s];
  std::memmove(save.costumes.slot[d], save.costumes.slot[s], sizeof save.costumes.slot[d]);
  std::memmove(save.costumeBanks.slot[d], save.costumeBanks.slot[s], sizeof save.costumeBanks.slot[d]);
  for (int16_t& item : save.members[s].equipment) item = -1;
  save.costumes.slot[s][1] = -1;
  for (auto& bank : save.costumeBanks.slot[s]) bank[1] = -1;

  const int32_t who[2] = {d, s};
  CCharMgr* chr[2] = {dc, sc};
  for (int32_t k = 0; k < 2; ++k) {
    if (!TracksLook(chr[k]) || SameLook(before[k], LookOf(c, scene, who[k], chr[k]))) continue;
    if (GetAtodeRecord())
      SetAtode(kAtodeMemberRefresh, reinterpret_cast<void*>(static_cast<intptr_t>(who[k])), 2);
  }
  if (GetPartyCommandHooks().refreshFacesAndPanel) GetPartyCommandHooks().refreshFacesAndPanel(c);
}

const uint8_t* CopyStatus(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t d = ScriptArgInt(args[0]);
  const int32_t s = ScriptArgInt(args[1]);
  GameScene* scene = ScriptGameScene();
  if (!IsMember(d) || !IsMember(s)) return ScriptFinish(done, run, nextPc);
  if (scene) CopyMember(ScriptGameContext(), scene, d, s);
  return ScriptFinishForFrame(done, run, nextPc);
}

// ---- The camp menu's guest list -------------------------------------------------------------------

const uint8_t* ClearGuestMember(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                                ScriptThread*, ScriptArg*, ScriptTarget*) {
  if (ScriptGameScene())
    for (int32_t n = kFlagGuestCount; n <= kFlagGuestCount + kGuestSlots; ++n) SetFlag(ScriptGameContext(), n, 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* AddGuestMember(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t number = ScriptArgInt(args[0]);
  if (ScriptGameScene()) {
    const int32_t count = std::max(GetFlag(c, kFlagGuestCount), 0);
    bool listed = false;
    for (int32_t i = 0; i < count && i < kGuestSlots; ++i) listed |= GetFlag(c, kFlagGuestCount + 1 + i) == number;
    if (count < kGuestSlots && !listed) {
      SetFlag(c, kFlagGuestCount + 1 + count, number);
      SetFlag(c, kFlagGuestCount, count + 1);
    }
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- HP ------------------------------------------------------------------------------------------

// A heal number over the character unless heal numbers are off, or it is a hidden party member
// and hidden members do not show them.
void ShowHealNumber(GameContext* c, GameScene* scene, CCharMgr* chr, float amount) {
  const uint32_t state = c->sceneState.load();
  if (state & kStateNoHealNumbers) return;
  if (chr->m_kind == 1 && !(state & kStateHealNumbersForHidden)) {
    const int32_t m = PartySlotOfChr(scene, chr);
    if (m >= 0 && scene->save.members[m].fixedHidden != 0) return;
  }
  const CharStatusHooks& h = GetCharaArea().statusHooks;
  if (!h.addDamageNumber) return;
  Vec4 at = chr->m_pos;
  at.z += 1.5f;
  h.addDamageNumber(kHealNumberKind, RoundAway(amount), &at, 1.0f);
}

// Stored HP of a member without a character, raised by the amount and kept within its maximum.
void HealStored(GameScene* scene, int32_t m, float amount) {
  float& hp = scene->save.levelStatus[m].hp;
  hp += amount;
  hp = std::min(hp, GetPartyStatusValue(scene, m, 1));
}

void HealTarget(const char* text, ScriptTarget* owner, float amount, bool revive) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = ScriptGameScene();
  if (!scene) return;
  if (CCharMgr* chr = ScriptCommandChr(c, text, owner)) {
    if (!revive && !Alive(chr)) return;
    chr->AddHP(amount, revive ? 1 : 0);
    if (amount > 0.99998f) ShowHealNumber(c, scene, chr, amount);
    return;
  }
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    if (std::strcmp(MemberKey(c, m), text) != 0) continue;
    if (revive || scene->save.levelStatus[m].hp >= 1.0f) HealStored(scene, m, amount);
  }
}

const uint8_t* HP_Heal(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  HealTarget(args[0].text, owner, ScriptArgFloat(args[1]), false);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* HP_ORecover(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  HealTarget(args[0].text, owner, ScriptArgFloat(args[1]), true);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* HP_Recover(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const float amount = ScriptArgFloat(args[0]);
  GameScene* scene = ScriptGameScene();
  for (int32_t m = 0; scene && m < kPartyMembers; ++m) {
    if (CCharMgr* chr = MemberCharacter(c, m)) {
      chr->AddHP(amount, 1);
      ShowHealNumber(c, scene, chr, amount);
    }
    HealStored(scene, m, amount);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* HPMax_Recover(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  for (int32_t m = 0; ScriptGameScene() && m < kPartyMembers; ++m)
    if (CCharMgr* chr = MemberCharacter(c, m); chr && (chr->m_kind & 1)) RecoverHPMax(chr);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SP_Recover(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) AddSkillPoints(scene, ScriptArgInt(args[0]) * 100);
  return ScriptFinish(done, run, nextPc);
}

// ---- Conditions ----------------------------------------------------------------------------------

const uint8_t* CurePoison(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                          ScriptThread*, ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  if (GameScene* scene = ScriptGameScene())
    for (int32_t m : scene->save.partyOrder.member)
      if (CCharMgr* chr = MemberCharacter(c, m)) ApplyCondition(chr, 0, 0.0f, true, false, false);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* Cure(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  const int32_t kind = ScriptArgInt(args[1]);
  if (ScriptInRange(kind, 0, kScriptConditionKinds - 1))
    if (CCharMgr* chr = ScriptCommandChr(ScriptGameContext(), args[0].text, owner))
      ApplyCondition(chr, static_cast<uint32_t>(kind), 0.0f, true, false, false);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* CureAll(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg*, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = ScriptGameScene();
  for (int32_t m = 0; scene && m < kPartyMembers; ++m) {
    if (CCharMgr* chr = MemberCharacter(c, m)) {
      std::fill(std::begin(chr->m_conditions.condTime), std::end(chr->m_conditions.condTime), 0.0f);
      std::fill(std::begin(chr->m_conditions.condBuild), std::end(chr->m_conditions.condBuild), 0.0f);
    }
    PartyMemberRecord& r = scene->save.members[m];
    std::fill(std::begin(r.conditionTimes), std::end(r.conditionTimes), 0.0f);
    std::fill(std::begin(r.conditionWords), std::end(r.conditionWords), 0);
    std::fill(std::begin(r.conditionRest), std::end(r.conditionRest), 0);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* SetCondition(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                            ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = ScriptGameScene();
  const int32_t kind = ScriptArgInt(args[1]);
  if (scene && ScriptInRange(kind, 0, kScriptConditionKinds - 1)) {
    const float row = GetBalanceValue(static_cast<int32_t>(BalanceRowId::STATUS_POISON) + kind, 1);
    const float duration = static_cast<float>(static_cast<int32_t>(row));
    if (CCharMgr* chr = ScriptCommandChr(c, args[0].text, owner)) {
      if (Alive(chr)) ApplyCondition(chr, static_cast<uint32_t>(kind), duration, false, false, false);
    } else {
      for (int32_t m = 0; m < kPartyMembers; ++m)
        if (std::strcmp(MemberKey(c, m), args[0].text) == 0 && scene->save.levelStatus[m].hp >= 1.0f)
          scene->save.members[m].conditionTimes[kind] = duration;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Work values, levels, experience -----------------------------------------------------------

const uint8_t* AddStatus(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget*) {
  GameContext* c = ScriptGameContext();
  const int32_t member = ScriptArgInt(args[0]);
  // One unsigned compare: a negative member is as far out of range as one above 19.
  if (c && IsMember(member)) {
    if (CCharMgr* chr = MemberCharacter(c, MemberVariant(c, member))) {
      const int32_t code = ScriptArgInt(args[1]);
      ScriptValue value{};
      chr->GetChrWork(&value, code);
      if (value.isFloat) value.f += ScriptArgFloat(args[2]);
      else value.i += ScriptArgInt(args[2]);
      chr->SetChrWork(&value, code);
    }
  }
  return ScriptFinish(done, run, nextPc);
}

// A member with a character raised to the level through its experience: the level-up path
// derives the status; when it leaves the level at 0 the level is set directly.
void LevelMemberChr(GameContext* c, GameScene* scene, int32_t m, CCharMgr* chr, int32_t level) {
  if (!GetFlag(c, kFlagAnyLevel) && GetStatusValue(chr, 0) >= static_cast<float>(level)) return;
  LevelStatus block = BaseStatus(chr);
  block.exp = static_cast<float>(ExpForNextLevel(scene, level - 1, chr)) + 0.1f;
  block.level = 0;
  StoreBaseStatus(chr, block);
  const LevelStatus gain{};
  AddMemberExp(scene, &gain, false, m, false, false);
  block = BaseStatus(chr);
  if (block.level != 0) return;
  block.level = static_cast<int16_t>(level);
  StoreBaseStatus(chr, block);
  SetMemberLevel(scene, &scene->save.levelStatus[m], m, level);
}

// A member without a character: its stored record derived for the level. Member 0 is left out.
void LevelMemberStored(GameContext* c, GameScene* scene, int32_t m, int32_t level) {
  if (m <= 0) return;
  const int32_t base = ScriptInRange(m, 10, 15) ? m - 10 : m;
  CCharMgr* chr = MemberCharacter(c, base);
  const float current = chr ? GetStatusValue(chr, 0) : static_cast<float>(scene->save.levelStatus[base].level);
  if (!GetFlag(c, kFlagAnyLevel) && current >= static_cast<float>(level)) return;
  scene->save.levelStatus[m].level = 0;
  SetMemberLevel(scene, &scene->save.levelStatus[m], m, level);
}

const uint8_t* SetLevel(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = ScriptGameScene();
  const int32_t level = ScriptArgInt(args[1]);
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t m = FindPartyRef(c, args[0].text);
  if (!IsMember(m)) {
    if (CCharMgr* chr = ScriptCommandChr(c, args[0].text, owner)) SetCharLevel(scene, chr, level);
    return ScriptFinish(done, run, nextPc);
  }
  const int32_t pair = PairedMember(m);
  if (CCharMgr* chr = MemberCharacter(c, m)) {
    LevelMemberChr(c, scene, m, chr, level);
    if (CCharMgr* other = MemberCharacter(c, pair)) LevelMemberChr(c, scene, pair, other, level);
  } else {
    LevelMemberStored(c, scene, m, level);
    if (pair >= 0) LevelMemberStored(c, scene, pair, level);
  }
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* AddEX(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                     ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene())
    AddEXGauge(scene, RoundAway(static_cast<double>(ScriptArgFloat(args[0])) * 100000.0), nullptr, nullptr, true,
               false);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetExp(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  GameContext* c = ScriptGameContext();
  GameScene* scene = ScriptGameScene();
  SceneObject* object = dynamic_cast<SceneObject*>(owner);
  CCharMgr* chr = object ? AsCharMgr(ArrangeOf(object)) : nullptr;
  if (scene && chr && (chr->m_kind & 1)) {
    LevelStatus gain{};
    gain.level = static_cast<int16_t>(RoundAway(GetStatusValue(chr, 0)));
    gain.exp = ScriptArgFloat(args[0]);
    AddMemberExp(scene, &gain, true, MemberVariant(c, chr->m_typeId - 1), false, true);
  }
  return ScriptFinish(done, run, nextPc);
}

// ---- Food and power-ups -------------------------------------------------------------------------

const uint8_t* UseFood(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget*) {
  if (GameScene* scene = ScriptGameScene()) ApplyFoodBuff(scene, ScriptArgInt(args[0]), 0);
  return ScriptFinish(done, run, nextPc);
}

const uint8_t* GetPowerUpItem(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                              ScriptThread*, ScriptArg* args, ScriptTarget*) {
  const int32_t kind = ScriptArgInt(args[0]);
  GameScene* scene = ScriptGameScene();
  if (scene && ScriptInRange(kind, 0, kPowerUpSlots - 1)) {
    PowerUpSlot& slot = scene->party.powerUps[kind];
    // The time is refilled even when the ratio is already at its cap.
    slot.time = GetBalanceValue(BalanceRowId::POWERUPITEM_MAXTIME, 0);
    slot.ratio = std::min(slot.ratio + GetBalanceValue(BalanceRowId::POWERUPITEM_ADDRATIO, 0) * ScriptArgFloat(args[1]),
                          GetBalanceValue(BalanceRowId::POWERUPITEM_MAXRATIO, 0));
  }
  return ScriptFinish(done, run, nextPc);
}

}  // namespace

PartyCommandHooks& GetPartyCommandHooks() { return GetFieldArea().partyCommands; }

void InstallPartyCommands(ScriptHandler* table) {
  const auto put = [table](int32_t opcode, ScriptHandler handler) { table[opcode - kScriptOpBase] = handler; };
  put(0x802F, JoinParty);
  put(0x8030, JoinGuest);
  put(0x8031, SeparateParty);
  put(0x80A2, SetPartyMember);
  put(0x80A3, SavePartyMember);
  put(0x80A4, RestorePartyMember);
  put(0x80A5, SetEventPartyChr);
  put(0x80A6, LoadEventPartyChr);
  put(0x80A7, ReleaseEventPartyChr);
  put(0x80C1, CopyStatus);
  put(0x8228, ClearGuestMember);
  put(0x8229, AddGuestMember);
  put(0x8055, HP_Heal);
  put(0x8056, HP_Recover);
  put(0x8057, HPMax_Recover);
  put(0x8058, SP_Recover);
  // SPMax_Recover and RepairSkillCount have no effect in this game.
  put(0x8059, ScriptNoEffect);
  put(0x805A, ScriptNoEffect);
  put(0x80E6, HP_ORecover);
  put(0x808D, CurePoison);
  put(0x80CB, Cure);
  put(0x810C, CureAll);
  put(0x810D, SetCondition);
  put(0x80D0, AddStatus);
  put(0x808F, SetLevel);
  put(0x80A1, AddEX);
  put(0x816D, GetExp);
  put(0x8166, UseFood);
  put(0x81C2, GetPowerUpItem);
}
