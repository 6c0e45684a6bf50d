#include "party/party_items.h"

#include <cstdio>
#include <cstring>

#include "table/item_table.h"
#include "party/party_internal.h"
#include "party/party_voice.h"
#include "game/scene_banner.h"
#include "game/scene_records.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"

using namespace party;

namespace {

constexpr uint32_t kObtainQuietBits = 0x200409u;
constexpr int32_t kRareValue = 744;

bool UsableEventType(int32_t type) {
  return (type >= 125 && type <= 132) || type == 136 || type == 144 || type == 145 || type == 154 ||
         type == 155 || (type >= 158 && type <= 163) || type == 254;
}

const ItemDetailA* BonusDetail(const ItemEntry* e) {
  return e && e->detail && e->detailKind >= 1 && e->detailKind <= 5 ? static_cast<const ItemDetailA*>(e->detail)
                                                                     : nullptr;
}

// Appends text, cut at the buffer's end.
void Append(char* buffer, size_t size, const char* text) {
  const size_t used = std::strlen(buffer);
  if (!text || used + 1 >= size) return;
  std::snprintf(buffer + used, size - used, "%s", text);
}

}  // namespace

int32_t ItemObtain(GameScene* scene, int32_t index, bool silent) {
  ItemEntry* e = PartyItemEntry(scene, index);
  if (!e) return 0;
  GameContext* context = Context(scene);
  // Only ids the table has room for: the bytes around it belong to the save image's backups.
  if (e->id >= 0 && e->id < kObtainedIds) Obtained(scene)[e->id / 4] |= static_cast<uint8_t>(1u << (2 * (e->id % 4)));
  if (!silent && !(StateBits(context) & kObtainQuietBits) && ((e->flags & 1u) || e->value9 >= kRareValue)) {
    const PartyOrder& order = Order(scene);
    int32_t n = 0;
    for (int32_t pos = 0; pos < 3; ++pos) n += order.member[pos] != -1;
    // With nobody in the first three places there is nobody to speak.
    if (n > 0) PartyVoicePlay(scene, order.member[hal::CrtRand() % n], 4);
  }
  if (e->type == 124) {
    ItemObtainEvent(scene, index, nullptr);
    return 0;
  }
  if (e->type == 0) return 0;
  int16_t& count = Bag(scene)[index];
  const int32_t limit = ItemStackLimitOfType(e->type);
  count = static_cast<int16_t>(count + 1 < limit ? count + 1 : limit);
  if ((e->flags & 2u) && !(e->flags & 4u) && index <= 999 && IsCollectionItemType(e->type) &&
      !context->unlocked[6] && !context->unlockBlocked && GetItemCompletionRate(scene, nullptr, nullptr) >= 1000)
    QueuePartyAchievement(context, 6);
  return index + 1;
}

bool ItemObtainEvent(GameScene* scene, int32_t index, SceneObject* user) {
  ItemEntry* e = PartyItemEntry(scene, index);
  if (!e) return false;
  SceneObject* leader = GetLeaderChr(scene);
  if (!user) user = leader;
  const bool eventItem = e->type == 124;
  bool refused = !eventItem && e->eventFlag != 1 && IsChrDown(user);
  if (!refused && !eventItem && (GetBagCount(scene, index) < 1 || !UsableEventType(e->type))) refused = true;
  if (!refused) {
    char text[kItemEventLabel] = {};
    const char* label = e->detailKind == 8 && e->detail ? static_cast<const ItemDetailC*>(e->detail)->eventName : nullptr;
    if (label && label[0]) {
      if (std::strchr(label, ':')) {
        std::snprintf(text, sizeof text, "%s", label);
      } else if (std::snprintf(text, sizeof text, "item:%s", label) >= static_cast<int>(sizeof text)) {
        // A cut label would name another script.
        ErrorLog("item label oosugi : %s\n", label);
        return false;
      }
    }
    const PartyServiceHooks& s = Services();
    if (s.resolveScriptLabel && s.resolveScriptLabel(text) != 0) {
      // The script takes the item from the bag.
      if (s.queueScriptCall && s.queueScriptCall(scene, text, user)) return true;
    } else if (!eventItem) {
      Upkeep(scene).itemUsed |= 1u;
    }
  }
  MarkRecentItem(&scene->services.recent, index);
  return false;
}

int32_t RemoveItem(GameScene* scene, int32_t index, int32_t count) {
  if (!scene || index < 0 || index >= kItemBagCount) return 0;
  int16_t& bag = Bag(scene)[index];
  for (int32_t i = 0; i < count && bag > 0; ++i) {
    --bag;
    if (bag == 0) ClearUniqueItemState(scene, index);
  }
  return bag;
}

bool ClearUniqueItemState(GameScene* scene, int32_t index) {
  if (index < kUniqueFirst || index >= kItemCount) return false;
  ItemEntry* e = PartyItemEntry(scene, index);
  if (!e || GetBagCount(scene, index) > 0) return false;
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    const PartyMemberRecord& r = Record(scene, m);
    if (r.equipment[0] == index || r.equipment[1] == index) return false;
  }
  // Every value becomes -1 (id -1, type 255); the entry keeps its state record and no text or
  // detail pointer, so readers of a wiped entry find nothing rather than a wild address.
  int32_t* state = e->extraState;
  std::memset(static_cast<void*>(e), 0xFF, sizeof *e);
  e->name = e->text2 = e->text3 = e->code = nullptr;
  e->detail = nullptr;
  e->extraState = state;
  RebuildItemRefTable(Context(scene)->items.get());
  return true;
}

void FormatItemGetMessage(GameScene* scene, int32_t index, const char* prefix, const char* suffix) {
  const ItemEntry* e = PartyItemEntry(scene, index);
  if (!e) return;
  char text[256] = {};
  if (prefix && prefix[0]) Append(text, sizeof text, prefix);
  Append(text, sizeof text, "#9S");
  Append(text, sizeof text, (e->flags & 1u) ? "#993c" : "#999c");
  char icon[48];
  std::snprintf(icon, sizeof icon, "#0H#%dS#%dI", 6, e->value7);
  Append(text, sizeof text, icon);
  Append(text, sizeof text, e->name);
  Append(text, sizeof text, "#0C");
  if (suffix && suffix[0]) Append(text, sizeof text, suffix);
  AddItemLogLine(&Upkeep(scene).itemLog, false, text, 0xFFFFFFFFu);
}

void AddItemLogLine(ItemLog* log, bool hidden, const char* text, uint32_t colour) {
  if (hidden || !log) return;
  SysLockEnter(&log->lock);
  ItemLogLine& line = log->lines[log->write];
  line.colour = colour;
  std::snprintf(line.text, sizeof line.text, "%s", text ? text : "");
  log->write = (log->write + 1) % kItemLogLines;
  if (log->write == log->head) {
    if (log->display == log->head) log->display = (log->display + 1) % kItemLogLines;
    log->head = (log->head + 1) % kItemLogLines;
  }
  SysLockLeave(&log->lock);
}

void ClearItemLog(ItemLog* log) {
  SysLockEnter(&log->lock);
  for (ItemLogLine& line : log->lines) {
    std::memset(line.text, 0, sizeof line.text);
    line.colour = 0;
  }
  log->head = log->write = log->display = log->wait = 0;
  log->timer = 0.0f;
  SysLockLeave(&log->lock);
}

void UpdateItemLog(GameScene* scene) {
  if (!(HudOpacity(scene) > 0.01f)) return;
  ItemLog& log = Upkeep(scene).itemLog;
  SysLockEnter(&log.lock);
  if (log.timer > 0.0f) {
    log.timer -= TimeStep(scene);
    if (log.timer <= 0.0f) {
      log.timer = 0.0f;
      log.display = (log.display + 1) % kItemLogLines;
    }
  }
  if (log.timer == 0.0f) {
    if (log.write == log.display) {
      log.wait = 0;
    } else {
      int32_t pending = log.write - log.display;
      if (pending < 0) pending += kItemLogLines;
      if (pending > 8) {
        log.timer = 5.0f;
        log.wait = 0;
      } else if (++log.wait > 90) {
        log.timer = 5.0f;
        log.wait = 0;
      }
    }
  }
  SysLockLeave(&log.lock);
}

int32_t GetEquipBonus(GameScene* scene, int32_t key) {
  const GameContext* context = Context(scene);
  if (!context || Flag(context, 582)) return 0;
  int32_t n = Flag(context, 549);
  if (n < 0) return 0;
  if (n == 0) n = 1;
  if (n > kBonusItemSlots) n = kBonusItemSlots;
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t item = Upkeep(scene).bonusItems[i];
    if (item < 1 || item >= kItemCount) continue;
    const ItemEntry* e = PartyItemEntry(scene, item);
    const ItemDetailA* d = BonusDetail(e);
    if (!d || e->type != 135) continue;
    for (int32_t p = 0; p < 6; ++p)
      if (d->values[2 * p] == key) sum += d->values[2 * p + 1];
  }
  return sum;
}
