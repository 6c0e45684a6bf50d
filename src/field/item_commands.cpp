#include "field/item_commands.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "field/field_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/member_chr_hooks.h"
#include "game/object_refs.h"
#include "game/scene_banner.h"
#include "game/scene_services.h"
#include "game/script_command_context.h"
#include "game/script_run_sets.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "libmisc/maths.h"
#include "party/party_equip.h"
#include "party/party_items.h"
#include "party/party_members.h"
#include "render/kernel/atode.h"
#include "sound/sound.h"
#include "table/item_count.h"
#include "table/item_table.h"

// True when every conversion of the data-file format takes the argument of `kinds` at its
// place ('d' a number, 's' a text), so the format may be handed to the formatter. Widths,
// precisions and flags are allowed; '*', length modifiers and other conversions are not.
bool FormatTakes(const char* format, const char* kinds) {
  size_t used = 0;
  const size_t count = std::strlen(kinds);
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    char want = 0;
    if (*p && std::strchr("diuxXoc", *p)) want = 'd';
    if (*p == 's') want = 's';
    if (!want || used >= count || kinds[used] != want) return false;
    ++used;
  }
  return true;
}

namespace {
namespace item_cmd {

constexpr uint16_t kGetItem = 0x807B, kDeleteItem = 0x807A, kUseItem = 0x8125, kChangeItemState = 0x8075,
                   kChangeItemSlot = 0x8079, kGetItemMessage = 0x807C, kGetItemMessageEx = 0x80C0,
                   kGetItemMessageExPlus = 0x80C9, kAddItemLog = 0x807D, kSetCantUseItem = 0x8123,
                   kDropItem = 0x8173, kItemCue = 0x8170, kItemBackup = 0x8165;

constexpr int32_t kLastItem = kItemCount - 1;       // 1115
constexpr int32_t kBackupItems = 1100;              // the bank keeps items 0-1099
constexpr int32_t kShortcutSlots = kBonusItemSlots;  // the six item shortcut slots
constexpr int32_t kFlagKeepEquipment = 592;
constexpr int32_t kJingle = 1089;
constexpr int32_t kJingleTries = 500;
constexpr int32_t kItemText = 256;
constexpr int32_t kLogText = 128;
// More copies than any stack holds change nothing but time.
constexpr int32_t kMostCopies = 9999;

constexpr int32_t kTextMoney = 9, kTextSuffix = 16, kTextSeveral = 17, kTextOne = 18;

// One backup bank as it lies in the save area's backup bytes. The member status kept is the
// weapon's attack type; the bonus sums are derived from the equipment again on restore.
struct ItemBackupBank {
  int16_t bag[kBackupItems];
  int32_t shortcuts[kShortcutSlots];
  uint8_t obtained[kItemObtainedBytes];
  int16_t equipment[kPartyMembers][kMemberEquipment];
  int32_t attackType[kPartyMembers];
};
static_assert(2 * sizeof(ItemBackupBank) <= sizeof(SceneSaveArea::itemBackup), "two banks fit the save area");

ItemCommandHooks& ItemHooks() { return GetFieldArea().itemCommands; }

// ---- Texts ------------------------------------------------------------------------------------

const char* Literal(int32_t n) {
  const char* text = LiteralText(n);
  return text ? text : "";
}

// Formats a literal text of the given argument kinds; a text that asks for other arguments is
// logged and gives the fallback.
template <typename... A>
void FormatLiteral(char* out, size_t size, int32_t n, const char* kinds, const char* fallback, A... args) {
  const char* format = Literal(n);
  if (!FormatTakes(format, kinds)) {
    ErrorLog("lit_rtxt %d hen\n", n);
    SafeCopyString(out, fallback, size);
    return;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  SafeFormatUtf8(out, size, format, args...);
#pragma GCC diagnostic pop
}

// The talk-window text of an item message.
void ItemMessageText(GameScene* scene, int32_t n, int32_t m, const char* suffix, char (&out)[kItemText]) {
  static constexpr int32_t kMoneyUnit[8] = {1, 5, 10, 50, 100, 500, 1000, 5000};
  if (n >= 660 && n <= 667) {
    const int64_t amount = static_cast<int64_t>(m) * kMoneyUnit[n - 660];
    const int32_t shown = amount > INT32_MAX ? INT32_MAX : amount < INT32_MIN ? INT32_MIN : static_cast<int32_t>(amount);
    FormatLiteral(out, sizeof out, kTextMoney, "ds", suffix, shown, suffix);
    return;
  }
  const ItemEntry* e = PartyItemEntry(scene, n);
  if (!e || !e->name || !e->name[0] || m < 1) {
    SafeCopyString(out, suffix, sizeof out);
    return;
  }
  if (m >= 2)
    FormatLiteral(out, sizeof out, kTextSeveral, "dsds", suffix, e->value7, e->name, m, suffix);
  else
    FormatLiteral(out, sizeof out, kTextOne, "dss", suffix, e->value7, e->name, suffix);
}

// Copies text into out (size bytes) with its first "#NAME" replaced by name, cut to fit.
void PutName(char* out, size_t size, const char* text, const char* name) {
  const char* at = std::strstr(text, "#NAME");
  if (!at) {
    SafeCopyString(out, text, size);
    return;
  }
  size_t n = 0;
  auto put = [&](const char* from, size_t length) {
    const size_t room = size - 1 - n;
    if (length > room) length = room;
    std::memcpy(out + n, from, length);
    n += length;
  };
  put(text, static_cast<size_t>(at - text));
  put(name, std::strlen(name));
  put(at + 5, std::strlen(at + 5));
  out[n] = 0;
}

const char* ControlledName(GameContext* c) {
  SceneObject* leader = c->objects->leader;
  if (!leader) return "";
  if (auto* chr = dynamic_cast<CCharMgr*>(leader)) return chr->m_text;
  const char* name = leader->ObjectName();
  return name ? name : "";
}

// ---- Sound ------------------------------------------------------------------------------------

void PlayItemSound(int32_t id) {
  SePlayRequest r{};
  r.id = id;
  r.volume = 100;
  r.f = 1.0f;
  r.d = -1;
  if (ItemHooks().playSE) ItemHooks().playSE(&r);
}

// Loads the jingle and waits for it a little over a second at most; it plays either way.
void PlayJingle(GameScene* scene) {
  const ItemCommandHooks& h = ItemHooks();
  if (h.loadSE) h.loadSE(kJingle);
  for (int32_t i = 0; i < kJingleTries; ++i) {
    if (h.isLoadedSE && h.isLoadedSE(kJingle) == 1) break;
    if (h.sleepMs) h.sleepMs(2);
  }
  PlayItemSound(kJingle);
  if (scene->musicDuck != -1 && scene->musicDuck != 2) scene->musicDuck = 1;
}

void ItemMessage(GameScene* scene, ScriptTarget* owner, int32_t n, int32_t m, int32_t k, const char* suffix,
                 bool keepDelay, bool keepDuck) {
  static constexpr int32_t kChoiceSound[4] = {0, 1087, 1088, 1054};
  // A party member's script that is not the active one shows the text without a sound.
  const bool sound = IsActivePlayerChr(dynamic_cast<SceneObject*>(owner));
  if (sound && k == 0)
    PlayJingle(scene);
  else if (sound && k >= 1 && k <= 3)
    PlayItemSound(kChoiceSound[k]);
  char text[kItemText];
  ItemMessageText(scene, n, m, suffix, text);
  TalkWindow& w = scene->talkWindows[0];
  const float delay = w.inputBlockTimer;
  TalkWindowSetText(&w, nullptr, text, nullptr, nullptr, 0);
  w.inputBlockTimer = keepDelay ? delay : k == 0 ? 90.0f : 0.0f;
  if (keepDuck) w.keepMusicDuck = 1;
  w.style = 2;
}

// ---- Backup -----------------------------------------------------------------------------------

bool BackupItemType(int32_t type) {
  return (type >= 137 && type <= 143) || (type >= 147 && type <= 153) || type == 156 || type == 164 || type == 255;
}

void LoadBank(GameScene* scene, int32_t b, ItemBackupBank* bank) {
  std::memcpy(bank, scene->save.itemBackup + b * sizeof(ItemBackupBank), sizeof *bank);
}
void StoreBank(GameScene* scene, int32_t b, const ItemBackupBank& bank) {
  std::memcpy(scene->save.itemBackup + b * sizeof(ItemBackupBank), &bank, sizeof bank);
}

void SaveAndConfiscate(GameScene* scene, GameContext* c, ItemBackupBank& bank) {
  SceneSaveArea& save = scene->save;
  std::memcpy(bank.bag, save.bag.count, sizeof bank.bag);
  std::memcpy(bank.shortcuts, scene->party.bonusItems, sizeof bank.shortcuts);
  std::memcpy(bank.obtained, save.obtainedA.bits, sizeof bank.obtained);
  if (!c->gameFlags[kFlagKeepEquipment])
    for (int32_t m = 0; m < kPartyMembers; ++m) {
      std::memcpy(bank.equipment[m], save.members[m].equipment, sizeof bank.equipment[m]);
      bank.attackType[m] = save.members[m].attackType;
    }
  std::memset(save.bag.count, 0, kBackupItems * sizeof save.bag.count[0]);
  std::memset(save.obtainedA.bits, 0, sizeof save.obtainedA.bits);
}

void Restore(GameScene* scene, GameContext* c, const ItemBackupBank& bank) {
  SceneSaveArea& save = scene->save;
  std::memcpy(save.bag.count, bank.bag, sizeof bank.bag);
  std::memcpy(scene->party.bonusItems, bank.shortcuts, sizeof bank.shortcuts);
  std::memcpy(save.obtainedA.bits, bank.obtained, sizeof bank.obtained);
  if (c->gameFlags[kFlagKeepEquipment]) return;
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    PartyMemberRecord& r = save.members[m];
    const bool changed = std::memcmp(r.equipment, bank.equipment[m], sizeof r.equipment) != 0;
    std::memcpy(r.equipment, bank.equipment[m], sizeof r.equipment);
    r.attackType = bank.attackType[m];
    SceneObject* chr = MemberChrOf(scene, m);
    SumEquipBonuses(scene, r.equipBonus, m, chr);
    // A member on the field whose look may have changed is rebuilt after the frame.
    if (changed && chr && MemberChrKind(chr) == 1 && GetAtodeRecord())
      SetAtode(31, reinterpret_cast<void*>(static_cast<intptr_t>(m)), 2);
  }
}

void Wipe(ItemBackupBank& bank) {
  std::memset(&bank, 0, sizeof bank);
  for (int32_t& s : bank.shortcuts) s = -1;
  for (auto& m : bank.equipment)
    for (int16_t& e : m) e = -1;
}

// ---- Handlers ---------------------------------------------------------------------------------

#define ITEM_HANDLER(name)                                                                            \
  const uint8_t* name(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, \
                      ScriptThread*, ScriptArg* args, ScriptTarget* owner)

ITEM_HANDLER(GetItem) {
  (void)owner;
  if (GameScene* scene = ScriptGameScene()) {
    const int32_t item = ScriptArgInt(args[0]);
    int32_t count = ScriptArgInt(args[1]);
    if (count > kMostCopies) count = kMostCopies;
    for (int32_t i = 0; i < count; ++i) ItemObtain(scene, item, true);
  }
  return ScriptFinish(done, run, nextPc);
}

// DeleteItem and UseItem.
ITEM_HANDLER(DeleteItem) {
  (void)owner;
  if (GameScene* scene = ScriptGameScene()) {
    const int32_t count = ScriptArgInt(args[1]);
    RemoveItem(scene, ScriptArgInt(args[0]), count == -1 ? 99999 : count);
  }
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(NothingCommand) {
  (void)args, (void)owner;
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(ChangeItemSlot) {
  (void)owner;
  GameScene* scene = ScriptGameScene();
  const int32_t slot = ScriptArgInt(args[0]);
  if (scene && ScriptInRange(slot, 0, kShortcutSlots - 1)) {
    const int32_t item = ScriptArgInt(args[1]);
    // A negative item is out of range too, before any bag read.
    const bool held = ScriptInRange(item, 0, kLastItem) && GetBagCount(scene, item) >= 1;
    scene->party.bonusItems[slot] = held ? item : -1;
  }
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(GetItemMessage) {
  if (GameScene* scene = ScriptGameScene())
    ItemMessage(scene, owner, ScriptArgInt(args[0]), ScriptArgInt(args[1]), 0, Literal(kTextSuffix), false, false);
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(GetItemMessageEx) {
  if (GameScene* scene = ScriptGameScene())
    ItemMessage(scene, owner, ScriptArgInt(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2]), Literal(kTextSuffix),
                false, false);
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(GetItemMessageExPlus) {
  if (GameScene* scene = ScriptGameScene())
    ItemMessage(scene, owner, ScriptArgInt(args[0]), ScriptArgInt(args[1]), ScriptArgInt(args[2]), args[3].text,
                ScriptArgInt(args[4]) != 0, ScriptArgInt(args[5]) != 0);
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(AddItemLog) {
  (void)owner;
  GameContext* c = ScriptGameContext();
  if (c && c->scene) {
    const char* name = ControlledName(c);
    char prefix[kLogText];
    char suffix[kLogText];
    PutName(prefix, sizeof prefix, args[1].text, name);
    PutName(suffix, sizeof suffix, args[2].text, name);
    FormatItemGetMessage(c->scene, ScriptArgInt(args[0]), prefix, suffix);
  }
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(SetCantUseItem) {
  (void)owner;
  if (GameScene* scene = ScriptGameScene()) MarkRecentItem(&scene->services.recent, ScriptArgInt(args[0]));
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(DropItem) {
  (void)owner;
  GameScene* scene = ScriptGameScene();
  const auto spawn = GetCharaArea().bindHooks.spawnDropItem;
  if (scene && spawn) {
    const Vec4 at{ScriptArgFloat(args[1]), ScriptArgFloat(args[2]), ScriptArgFloat(args[3]), 1.0f};
    const float heading = kPi - ScriptArgFloat(args[4]) * 0.0174533f;
    spawn(scene, ScriptArgInt(args[0]), &at, heading, 0x10000u, 1.0f);
  }
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(ItemCue) {
  if (GameContext* c = ScriptGameContext(); c && c->scene)
    ScriptCallQueuePush(&c->objects->callQueue, args[0].text, dynamic_cast<SceneObject*>(owner));
  return ScriptFinish(done, run, nextPc);
}

ITEM_HANDLER(ItemBackup) {
  (void)owner;
  GameContext* c = ScriptGameContext();
  GameScene* scene = c ? c->scene : nullptr;
  if (!scene) return ScriptFinish(done, run, nextPc);
  const int32_t mode = ScriptArgInt(args[0]);
  int32_t b = ScriptArgInt(args[1]);
  if (b != 1) b = 0;
  ItemBackupBank bank;
  LoadBank(scene, b, &bank);
  switch (mode) {
    case 1:
      Restore(scene, c, bank);
      return ScriptFinish(done, run, nextPc);
    case 2:
      for (int32_t item = 0; item < kBackupItems; ++item) {
        const ItemEntry* e = PartyItemEntry(scene, item);
        if (!e || !BackupItemType(e->type)) continue;
        for (int32_t i = 0; i < bank.bag[item]; ++i) ItemObtain(scene, item, true);
      }
      return ScriptFinish(done, run, nextPc);
    case 3:
      for (int32_t item = 0; item < kBackupItems; ++item) {
        const ItemEntry* e = PartyItemEntry(scene, item);
        if (e && BackupItemType(e->type)) bank.bag[item] = 0;
      }
      break;
    case 4:
      Wipe(bank);
      break;
    default:
      SaveAndConfiscate(scene, c, bank);
      break;
  }
  StoreBank(scene, b, bank);
  return ScriptFinish(done, run, nextPc);
}

#undef ITEM_HANDLER

}  // namespace item_cmd
}  // namespace

ItemCommandHooks& GetItemCommandHooks() { return item_cmd::ItemHooks(); }

void InstallItemCommands(ScriptHandler* table) {
  // The sound front end and the platform's pause, where nothing else was put in.
  ItemCommandHooks& h = item_cmd::ItemHooks();
  if (!h.loadSE) h.loadSE = LoadSE;
  if (!h.isLoadedSE) h.isLoadedSE = IsLoadedSE;
  if (!h.playSE) h.playSE = static_cast<int32_t (*)(const SePlayRequest*)>(PlaySE3D);
  if (!h.sleepMs) h.sleepMs = hal::SleepMs;
  const struct {
    uint16_t opcode;
    ScriptHandler handler;
  } entries[] = {
      {item_cmd::kGetItem, item_cmd::GetItem},
      {item_cmd::kDeleteItem, item_cmd::DeleteItem},
      {item_cmd::kUseItem, item_cmd::DeleteItem},
      {item_cmd::kChangeItemState, item_cmd::NothingCommand},
      {item_cmd::kChangeItemSlot, item_cmd::ChangeItemSlot},
      {item_cmd::kGetItemMessage, item_cmd::GetItemMessage},
      {item_cmd::kGetItemMessageEx, item_cmd::GetItemMessageEx},
      {item_cmd::kGetItemMessageExPlus, item_cmd::GetItemMessageExPlus},
      {item_cmd::kAddItemLog, item_cmd::AddItemLog},
      {item_cmd::kSetCantUseItem, item_cmd::SetCantUseItem},
      {item_cmd::kDropItem, item_cmd::DropItem},
      {item_cmd::kItemCue, item_cmd::ItemCue},
      {item_cmd::kItemBackup, item_cmd::ItemBackup},
  };
  for (const auto& e : entries) table[e.opcode - kScriptOpBase] = e.handler;
}

void InstallInventoryCommands(ScriptHandler* table) {
  InstallItemCommands(table);
  InstallEquipCommands(table);
  InstallSkillCommands(table);
}
