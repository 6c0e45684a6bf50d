// The equipment commands: weapons, armour, shields, accessories and costumes put on party
// members (with the shared-equipment rule), and equipment taken off.
#include <cstdint>
#include <cstring>

#include "chara/char_mgr.h"
#include "field/item_commands.h"
#include "field/script_command_chr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/script_command_context.h"
#include "party/party_equip.h"
#include "party/party_items.h"
#include "table/item_count.h"
#include "table/item_table.h"

namespace {
namespace equip_cmd {

constexpr uint16_t kOpEquipWeapon = 0x8090, kOpEquipArmor = 0x8091, kOpEquipShield = 0x8092,
                   kOpEquipAccessory = 0x8093, kOpEquipCostume = 0x814D, kOpRemovePartyEquip = 0x80CF,
                   kOpRemoveEquipAll = 0x811E, kOpSetWeaponLevel = 0x8132, kOpSetWeaponKillScript = 0x8113;

constexpr int32_t kFlagSharedEquipment = 558;
constexpr int32_t kFirstAccessoryType = 56;  // types below are weapons and armour
constexpr int32_t kCopiesTakenPerItem = 9;

// A member's equip operation for one slot kind; the accessory slot rides along.
using EquipOp = int32_t (*)(GameScene* scene, int32_t m, int32_t item, int32_t accessory, bool free);

int32_t Weapon(GameScene* s, int32_t m, int32_t item, int32_t, bool free) { return SetEquipWeapon(s, m, item, true, free); }
int32_t Armour(GameScene* s, int32_t m, int32_t item, int32_t, bool free) { return SetEquipArmor(s, m, item, true, free); }
int32_t Shield(GameScene* s, int32_t m, int32_t item, int32_t, bool free) { return SetEquipShield(s, m, item, true, free); }
int32_t Accessory(GameScene* s, int32_t m, int32_t item, int32_t k, bool free) {
  return SetEquipAccessory(s, m, item, k, true, free);
}

// The named character's member index; -1 unless it is a party member's player character.
int32_t MemberOf(GameContext* c, const char* text, ScriptTarget* owner) {
  CCharMgr* chr = ScriptCommandChr(c, text, owner);
  if (!chr || !chr->IsPlayerClass()) return -1;
  const int32_t m = chr->m_partyIndex;
  return m >= 0 && m < kPartyMembers ? m : -1;
}

void Equip(GameContext* c, const ScriptArg* args, ScriptTarget* owner, EquipOp op, int32_t accessory) {
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return;
  const int32_t m = MemberOf(c, args[0].text, owner);
  if (m < 0) return;
  const int32_t item = ScriptArgInt(args[1]);
  op(scene, m, item, accessory, false);
  if (!c->gameFlags[kFlagSharedEquipment]) return;
  const int32_t* order = scene->save.partyOrder.member;
  bool inOrder = false;
  for (int32_t s = 0; s < kPartyOrderSlots; ++s) inOrder |= order[s] == m;
  if (!inOrder) return;
  for (int32_t s = 0; s < kPartyOrderSlots; ++s)
    if (order[s] >= 0 && order[s] != m) op(scene, order[s], item, accessory, true);
}

#define EQUIP_HANDLER(name)                                                                           \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget* owner)

EQUIP_HANDLER(EquipWeapon) {
  Equip(ScriptGameContext(), args, owner, Weapon, 0);
  return ScriptFinish(done, run, nextPc);
}
EQUIP_HANDLER(EquipArmor) {
  Equip(ScriptGameContext(), args, owner, Armour, 0);
  return ScriptFinish(done, run, nextPc);
}
EQUIP_HANDLER(EquipShield) {
  Equip(ScriptGameContext(), args, owner, Shield, 0);
  return ScriptFinish(done, run, nextPc);
}
EQUIP_HANDLER(EquipAccessory) {
  // Only slots 0 and 1 are accessory slots.
  const int32_t k = ScriptArgInt(args[2]);
  if (k == 0 || k == 1) Equip(ScriptGameContext(), args, owner, Accessory, k);
  return ScriptFinish(done, run, nextPc);
}

EQUIP_HANDLER(EquipCostume) {
  (void)owner;
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  int32_t m = -1;
  for (int32_t i = 0; i < kPartyMembers; ++i)
    if (std::strcmp(c->objects->partySlots[i].name, args[0].text) == 0) m = i;
  if (m < 0) return ScriptFinish(done, run, nextPc);
  const int32_t item = ScriptArgInt(args[1]);
  const int32_t target = ScriptArgInt(args[2]);
  const int32_t choice = ScriptArgInt(args[3]);
  const int32_t kind = choice == 0 ? 2 : choice == 1 ? 1 : 0;
  if (target == 0)
    SetEquipCostume(scene, m, kind, item, false);
  else if (target == 1 || target == 2)
    SetEquipCostumeBank(scene, m, target - 1, kind, item, false);
  return ScriptFinish(done, run, nextPc);
}

EQUIP_HANDLER(RemovePartyEquip) {
  (void)owner;
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  const int32_t item = ScriptArgInt(args[0]);
  int32_t left = ScriptArgInt(args[1]);
  if (!scene || left <= 0) return ScriptFinish(done, run, nextPc);
  static constexpr EquipOp kOps[kMemberEquipment] = {Weapon, Armour, Shield, Accessory, Accessory};
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    if (!MemberJoined(c, m)) continue;
    for (int32_t slot = 0; slot < kMemberEquipment; ++slot) {
      if (scene->save.members[m].equipment[slot] != item) continue;
      // The operation empties the other form's slot free, then the member's into the bag.
      kOps[slot](scene, m, -1, slot - kEquipAccessory1, false);
      if (left == 1) return ScriptFinish(done, run, nextPc);
      --left;
    }
  }
  return ScriptFinish(done, run, nextPc);
}

EQUIP_HANDLER(RemoveEquipAll) {
  (void)args, (void)owner;
  GameScene* scene = ScriptGameScene();
  if (!scene) return ScriptFinish(done, run, nextPc);
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    if (!MemberChrOf(scene, m)) continue;
    scene->save.members[m].equipment[kEquipWeapon] = -1;
    scene->save.members[m].equipment[kEquipArmour] = -1;
  }
  for (int32_t item = kItemCount - 1; item >= 0; --item) {
    const ItemEntry* e = PartyItemEntry(scene, item);
    if (!e || e->type >= kFirstAccessoryType) continue;
    if (item >= kUniqueFirst) {
      ClearUniqueItemState(scene, item);
      continue;
    }
    for (int32_t i = 0; i < kCopiesTakenPerItem && GetBagCount(scene, item) >= 1; ++i) RemoveItem(scene, item, 1);
  }
  return ScriptFinish(done, run, nextPc);
}

EQUIP_HANDLER(NoEffectCommand) {
  (void)args, (void)owner;
  return ScriptFinish(done, run, nextPc);
}

#undef EQUIP_HANDLER

}  // namespace equip_cmd
}  // namespace

void InstallEquipCommands(ScriptHandler* table) {
  const struct {
    uint16_t opcode;
    ScriptHandler handler;
  } entries[] = {
      {equip_cmd::kOpEquipWeapon, equip_cmd::EquipWeapon},       {equip_cmd::kOpEquipArmor, equip_cmd::EquipArmor},
      {equip_cmd::kOpEquipShield, equip_cmd::EquipShield},       {equip_cmd::kOpEquipAccessory, equip_cmd::EquipAccessory},
      {equip_cmd::kOpEquipCostume, equip_cmd::EquipCostume},     {equip_cmd::kOpRemovePartyEquip, equip_cmd::RemovePartyEquip},
      {equip_cmd::kOpRemoveEquipAll, equip_cmd::RemoveEquipAll}, {equip_cmd::kOpSetWeaponLevel, equip_cmd::NoEffectCommand},
      {equip_cmd::kOpSetWeaponKillScript, equip_cmd::NoEffectCommand},
  };
  for (const auto& e : entries) table[e.opcode - kScriptOpBase] = e.handler;
}
