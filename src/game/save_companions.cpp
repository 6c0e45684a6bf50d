// What the save image and the game start rely on: the message log's packed form, the new game
// that carries parts of a finished one, the story chapter and the button glyph table.
#include <algorithm>
#include <cstring>
#include <memory>

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/loading_screen.h"
#include "table/item_table.h"
#include "game/member_chr_hooks.h"
#include "game/member_records.h"
#include "game/save_image.h"
#include "game/save_image_io.h"
#include "game/scene_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "platform/action_bindings.h"
#include "table/skill_equip.h"

using namespace save_image;

namespace {

void DefaultEntry(MessageLogEntry* e) {
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->kind = kBacklogEmptyKind;
  e->voice = -1;
}

int32_t TextBytes(const char* text, int32_t max) {
  const void* end = std::memchr(text, 0, static_cast<size_t>(max));
  const int32_t n = end ? static_cast<int32_t>(static_cast<const char*>(end) - text) : max - 1;
  return n > 0 ? n + 1 : 0;
}

bool Skipped(const MessageLogEntry& e) {
  return e.kind < 0 || e.kind > 4 || (e.speaker[0] == '\0' && e.text[0] == '\0');
}

// The pool text at offset: bounded by the block and by max - 1 bytes.
void PoolText(char* out, int32_t max, const uint8_t* block, int32_t poolStart, int32_t offset) {
  out[0] = '\0';
  if (offset <= 0) return;
  const int64_t at = static_cast<int64_t>(poolStart) + offset;
  if (offset >= kMessageLogBlockBytes || at >= kMessageLogBlockBytes) return;
  int32_t i = 0;
  for (; i < max - 1 && at + i < kMessageLogBlockBytes && block[at + i]; ++i) out[i] = static_cast<char>(block[at + i]);
  out[i] = '\0';
}

constexpr int32_t kGlyphA[kButtonGlyphCount] = {
    0,  3,  2,  1,  8,  10, 9,  11, 5,  4,  7,  6,  -1, -1, -1, -1, 14, 15, -1, -1, 16, 17, 26, 27, 28, 29, 30,
    31, 32, -1, -1, -1, -1, -1, -1, -1, 0,  3,  2,  1,  35, 17, 37, 38, 4,  22, 5,  24, 6,  11, 36, 39, 40, 41,
    42, 43, 44, 45, 46, -1, -1, -1, -1, -1, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
constexpr int32_t kGlyphB[kButtonGlyphCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 22, 28, 25, 27,
    24, 26, 31, 31, 31, 31, 31, 31, 31, 0,  1,  2,  3,  6,  21, 4,  31, 9,  9,  8,  9,  11, 7,  22, 31, 5,  23,
    31, 31, 31, 23, 31, 31, 31, 31, 31, 31, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

bool SkillExists(const GameContext* context, int32_t id) {
  const SkillEntry* e = context->skills->entries;
  int32_t lo = 0, hi = kSkillCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (e[mid].id == id) return true;
    if (e[mid].id < id) lo = mid + 1;
    else hi = mid - 1;
  }
  return false;
}

}  // namespace

void CreateMessageLogSaveBuffer(GameScene* scene, uint8_t* block) {
  const MessageLog& log = scene->messageLog;
  std::memset(block, 0, kMessageLogBlockBytes);
  // Counting pass from the newest entry down: how many fit.
  int32_t counted = 0;
  int64_t texts = 0;
  int32_t first = 0;
  for (int32_t i = kBacklogEntries - 1; i >= 0; --i) {
    const MessageLogEntry& e = log.entries[i];
    if (Skipped(e)) continue;
    const int64_t more = TextBytes(e.speaker, kBacklogNameBytes) + TextBytes(e.text, kBacklogTextBytes);
    if (8 + 28 * static_cast<int64_t>(counted + 1) + 1 + texts + more > kMessageLogBlockBytes) {
      first = i + 1;
      break;
    }
    ++counted;
    texts += more;
  }
  WriteLeS32(block, kMessageLogFormat);
  WriteLeS32(block + 4, counted);
  const int32_t poolStart = 8 + 28 * counted;
  // Writing pass, oldest kept entry first.
  int32_t written = 0;
  int32_t pool = 1;  // byte 0 of the pool is the empty text
  for (int32_t i = first; i < kBacklogEntries && written < counted; ++i) {
    const MessageLogEntry& e = log.entries[i];
    if (Skipped(e)) continue;
    const int32_t nameBytes = TextBytes(e.speaker, kBacklogNameBytes);
    const int32_t textBytes = TextBytes(e.text, kBacklogTextBytes);
    if (poolStart + pool + nameBytes + textBytes > kMessageLogBlockBytes) break;
    int32_t nameOffset = 0, textOffset = 0;
    if (nameBytes) {
      nameOffset = pool;
      std::memcpy(block + poolStart + pool, e.speaker, static_cast<size_t>(nameBytes - 1));
      pool += nameBytes;
    }
    if (textBytes) {
      textOffset = pool;
      std::memcpy(block + poolStart + pool, e.text, static_cast<size_t>(textBytes - 1));
      pool += textBytes;
    }
    uint8_t* out = block + 8 + 28 * written;
    WriteLeS32(out, e.kind);
    WriteLeS32(out + 4, e.voice);
    WriteLeS32(out + 8, e.shown ? 1 : 0);
    WriteLeS32(out + 12, e.chatterType);
    WriteLeS32(out + 16, e.textLength);
    WriteLeS32(out + 20, nameOffset);
    WriteLeS32(out + 24, textOffset);
    ++written;
  }
  if (written != counted) ErrorLog("CreateMessageLogSaveBuffer : size hen.\n");
}

void RestoreMessageLog(GameScene* scene, const uint8_t* block) {
  auto entries = std::make_unique<MessageLogEntry[]>(kBacklogEntries);
  for (int32_t i = 0; i < kBacklogEntries; ++i) DefaultEntry(&entries[i]);
  int32_t n = ReadLeS32(block + 4);
  if (ReadLeS32(block) == kMessageLogFormat && n >= 1) {
    n = std::min({n, kBacklogEntries, (kMessageLogBlockBytes - 8) / 28});
    const int32_t poolStart = 8 + 28 * n;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* in = block + 8 + 28 * i;
      MessageLogEntry& e = entries[i];
      e.kind = ReadLeS32(in);
      e.voice = ReadLeS32(in + 4);
      e.shown = ReadLeS32(in + 8) != 0 ? 1 : 0;
      e.chatterType = ReadLeS32(in + 12);
      PoolText(e.speaker, kBacklogNameBytes, block, poolStart, ReadLeS32(in + 20));
      PoolText(e.text, kBacklogTextBytes, block, poolStart, ReadLeS32(in + 24));
      const int32_t position = ReadLeS32(in + 16);
      const int32_t length = static_cast<int32_t>(std::strlen(e.text));
      e.textLength = position > length ? length : position;
    }
  }
  BacklogRestore(&scene->messageLog, entries.get());
}

int32_t GetStoryChapter(GameScene* scene) {
  static constexpr int32_t kChapterFlags[] = {1958, 1828, 1724, 1635, 1538, 1459, 1341, 1244, 1130, 1008};
  if (!scene || !scene->context) return 0;
  for (int32_t i = 0; i < 10; ++i)
    if (scene->context->gameFlags[kChapterFlags[i]] != 0) return 10 - i;
  return 0;
}

void BuildButtonGlyphTable(GameContext* context, int32_t* out) {
  for (int32_t i = 0; i < kButtonGlyphCount; ++i) {
    const int32_t a = kGlyphA[i];
    if (a < 0) {
      out[i] = kGlyphB[i];
      continue;
    }
    int32_t c = a;
    if (a <= 52) {
      const PadBindings* b = context ? context->padBindings.get() : nullptr;
      const int32_t set = !b ? 0 : b->rows[1][a] == -1 ? 2 : b->rows[0][a] == -1 ? 1 : 0;
      c = b ? b->rows[set][a] : -1;
      if (c < 0) {
        out[i] = c;
        continue;
      }
    }
    int32_t found = -1;
    for (int32_t j = 0; j < kButtonGlyphCount; ++j) {
      if (kGlyphA[j] == c) {
        found = j;
        break;
      }
    }
    out[i] = found >= 0 ? kGlyphB[found] : (i < 32 ? a : -1);
  }
}

int32_t NewGamePlusCarry(GameScene* scene, int32_t startMode) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context || !context->carryOver) return 0;
  static constexpr int32_t kOptions[] = {566, 567, 568, 569, 570, 571, 572, 573, 574, 596};
  int32_t options[10];
  for (int32_t i = 0; i < 10; ++i) options[i] = GetFlag(context, kOptions[i]);
  auto option = [&](int32_t flag) {
    for (int32_t i = 0; i < 10; ++i)
      if (kOptions[i] == flag) return options[i] != 0;
    return false;
  };
  const int32_t f504 = GetFlag(context, 504), f588 = GetFlag(context, 588), f768 = GetFlag(context, 768);
  // The carried payload becomes the pending buffer and is loaded in place.
  MemFree(context->savePending);
  context->savePending = context->carryOver;
  context->carryOver = nullptr;
  if (!SaveImageRead(scene, 0, 1)) return 0;
  if (startMode != 2) return 1;

  BeginLoadingScreen(context, 1);
  auto finished = std::make_unique<int32_t[]>(kGameFlagCount);
  std::memcpy(finished.get(), context->gameFlags, sizeof(int32_t) * kGameFlagCount);
  std::memset(context->gameFlags, 0, sizeof context->gameFlags);
  for (int32_t i = 0; i < 10; ++i) SetFlag(context, kOptions[i], options[i] ? 1 : 0);
  SetFlag(context, 504, f504);
  SetFlag(context, 588, f588);
  SetFlag(context, 768, f768);
  SetFlag(context, 658, 1);
  auto take = [&](int32_t from, int32_t to) {
    for (int32_t n = from; n <= to; ++n) context->gameFlags[n] = finished[n];
  };
  for (int32_t n : {630, 561, 587, 638, 754, 9928}) take(n, n);
  take(9901, 9907);
  take(9908, 9914);
  take(9870, 9899);
  take(6000, 6107);
  if (option(596)) take(9850, 9859);
  for (int32_t n = 6002; n <= 6105; ++n) SetFlag(context, n, 1);
  for (int32_t n : {650, 662, 513, 547, 634, 695}) SetFlag(context, n, 1);
  SetFlag(context, 551, 100);
  SetFlag(context, 549, -1);

  SceneSaveArea& save = scene->save;
  // Equipment of members 0 to 5.
  for (int32_t m = 0; m < 6; ++m)
    for (int16_t& e : save.members[m].equipment) e = -1;
  // Items that never carry over, and the groups whose option is clear.
  const ItemEntry* entries = context->items->entries;
  for (int32_t item = 0; entries && item < 1000; ++item) {
    const int32_t kind = entries[item].type;
    bool remove = kind == 254 || (entries[item].flags & 4u) != 0 || kind == 135 || kind == 136 || kind == 158 ||
                  kind == 159 || kind == 161 || kind == 163;
    if (kind <= 100 && !option(568)) remove = true;
    if (((kind >= 125 && kind <= 134) || kind == 144 || kind == 146 || kind == 154 || kind == 155 || kind == 160 ||
         kind == 162) && !option(569))
      remove = true;
    if (((kind >= 137 && kind <= 143) || kind == 145 || (kind >= 147 && kind <= 153) || kind == 164) && !option(570))
      remove = true;
    if (remove) RemoveSavedItem(scene, item);
  }
  // The scene's run state.
  for (int32_t& m : save.partyOrder.member) m = -1;
  std::memset(save.markerValues, 0, sizeof save.markerValues);
  save.moneyNext = 0;
  std::memset(scene->saveBlocks.stateD, 0, sizeof scene->saveBlocks.stateD);
  std::memset(scene->saveBlocks.jumpBlock, 0, sizeof scene->saveBlocks.jumpBlock);
  if (option(571)) {
    for (SceneMapMarker& marker : save.markers) {
      if (marker.kind == 27) marker.kind = 1;
      if (marker.kind != 1) std::memset(static_cast<void*>(&marker), 0, sizeof marker);
    }
  } else {
    std::memset(static_cast<void*>(save.markers), 0, sizeof save.markers);
    std::memset(save.exploration, 0, sizeof save.exploration);
    std::memset(save.sealBits, 0, sizeof save.sealBits);
  }
  if (!option(574)) save.money = 0;
  const int32_t f597 = GetFlag(context, 597);
  if (f597 < 1 || f597 > 3) SetFlag(context, 597, 3);
  save.memberState[0] = 2;
  for (int32_t m = 1; m < kPartyMembers; ++m) save.memberState[m] = 5;
  save.partyOrder.member[0] = 0;
  SceneServiceCall(kSvcApplySystemDataFlags, scene);
  for (auto& crumb : save.breadcrumbs) crumb[0] = crumb[1] = -32768.0f;
  std::memset(save.breadcrumbLayers, 0, sizeof save.breadcrumbLayers);
  save.breadcrumbIndex = 0;
  std::fill_n(&save.costumes.slot[0][0], kPartyMembers * kCostumeSlots, int16_t{-1});
  std::fill_n(&save.costumeBanks.slot[0][0][0], kPartyMembers * kCostumeBanks * kCostumeSlots, int16_t{-1});
  // Levels back to 1 unless carried.
  if (!option(566)) {
    for (int32_t m = 0; m < kPartyMembers; ++m) {
      save.levelStatus[m].exp = 0.0f;
      SetMemberLevel(scene, &save.levelStatus[m], m, 1);
      std::memset(static_cast<void*>(&save.levelStatusExtra[m]), 0, sizeof save.levelStatusExtra[m]);
      SceneObject* chr = MemberChrOf(scene, m);
      if (LevelStatus* l = MemberChrLevel(chr)) *l = save.levelStatus[m];
      if (LevelStatus* b = MemberChrBonus(chr)) std::memset(static_cast<void*>(b), 0, sizeof *b);
    }
  }
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    save.levelStatus[m].hp = MemberMaxHp(scene, m);
    SceneObject* chr = MemberChrOf(scene, m);
    if (LevelStatus* l = MemberChrLevel(chr)) {
      float hp = MemberChrStatus(chr, 30) + MemberChrStatus(chr, 33);
      if (MemberChrKind(chr) == 1 && hp > 9999.0f) hp = 9999.0f;
      l->hp = hp;
    }
  }
  // Skills back to each member's first ones unless carried.
  if (!option(567)) {
    for (int32_t m = 0; m < 10; ++m) {
      PartyMemberRecord& r = save.members[m];
      const int32_t firstId = SkillOwner(m) * 62 + 1;
      for (int32_t j = 0; j < kMemberSkillSlots; ++j) {
        const int32_t id = firstId + j;
        MemberSkillSlot& slot = r.skillSlots[j];
        slot.skillId = static_cast<int16_t>(id <= 373 && SkillExists(context, id) ? id : -1);
        slot.shortcutWord = -1;
        slot.flag3 = 0;
        slot.rank = 0.0f;
      }
      for (int32_t k = 0; k < 7; ++k) r.shortcuts[k] = -1;
    }
    for (int32_t m = 0; m < 16; ++m) {
      const int32_t owner = m >= 10 ? m - 10 : SkillOwner(m);
      PartyMemberRecord& r = save.members[m];
      r.shortcuts[4] = static_cast<int16_t>(owner * 62 + 61);
      r.shortcuts[5] = static_cast<int16_t>(owner * 62 + 62);
      r.shortcuts[6] = static_cast<int16_t>(owner * 62 + 61);
    }
  }
  EndLoadingScreen(context);
  return 1;
}
