#include "game/scene_records.h"

#include <algorithm>
#include <cmath>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "table/item_table.h"
#include "game/map_regions.h"
#include "game/member_records.h"
#include "table/skill_equip.h"
#include "libmisc/errorlog.h"
#include "table/item_tables.h"

namespace {

GameContext* SceneRecordsCtx(GameScene* scene) { return scene ? scene->context : nullptr; }

int32_t FlagOf(GameScene* scene, int32_t n) {
  GameContext* c = SceneRecordsCtx(scene);
  return c && n >= 0 && n < kGameFlagCount ? c->gameFlags[n] : 0;
}

int32_t Out(int32_t* outDone, int32_t* outTotal, int32_t done, int32_t total, int32_t rate) {
  if (outDone) *outDone = done;
  if (outTotal) *outTotal = total;
  return rate;
}

// A note category: count the flags that pass, scale by the category's step.
template <typename Pass>
int32_t NoteRate(GameScene* scene, int32_t first, int32_t total, float step, int32_t* outDone, int32_t* outTotal,
                 Pass pass) {
  int32_t done = 0;
  for (int32_t i = 0; i < total; ++i) done += pass(FlagOf(scene, first + i)) ? 1 : 0;
  int32_t rate = done == total ? 1000 : static_cast<int32_t>(static_cast<float>(done) * step);
  return Out(outDone, outTotal, done, total, std::clamp(rate, 0, 1000));
}

// Rematch record k: 12 bits from bit 12k of the words from flag 9850.
int32_t RematchField(GameScene* scene, int32_t k, int32_t shift) {
  const int32_t bit = 12 * k + shift;
  const uint32_t word = static_cast<uint32_t>(FlagOf(scene, kFlagRematch + bit / 32));
  return static_cast<int32_t>((word >> (bit % 32)) & 0xFu);
}

void SetRematchField(GameScene* scene, int32_t k, int32_t shift, int32_t value) {
  const int32_t bit = 12 * k + shift;
  int32_t& word = scene->context->gameFlags[kFlagRematch + bit / 32];
  uint32_t w = static_cast<uint32_t>(word);
  w = (w & ~(0xFu << (bit % 32))) | (static_cast<uint32_t>(value & 0xF) << (bit % 32));
  word = static_cast<int32_t>(w);
}

const MapCountRecord* FindCount(const MapCountRecord* rows, int32_t count, int32_t mapId) {
  for (int32_t i = 0; rows && i < count; ++i)
    if (rows[i].mapId == mapId) return &rows[i];
  return nullptr;
}

template <typename Type>
int32_t CountMarkers(GameScene* scene, int32_t mapId, Type type) {
  int32_t n = 0;
  for (const SceneMapMarker& m : scene->save.markers)
    if (m.kind != 0 && m.mapNumber == mapId && type(m.kind)) ++n;
  return n;
}

// Over the minimap's maps that have a row in the table: the rows' counts as the total, and the
// markers of the kinds on those maps as done.
template <typename Type>
void SumMapCounts(GameScene* scene, const MapCountRecord* rows, int32_t rowCount, Type type, int32_t* outDone,
                  int32_t* outTotal) {
  const RecordSources& src = GetRecordSources();
  int32_t done = 0, total = 0;
  if (scene) {
    CRWLock::ReadLock(&scene->markerLock);
    for (int32_t i = 0; src.minimapMaps && i < src.minimapCount; ++i) {
      const int32_t id = src.minimapMaps[i];
      const MapCountRecord* row = id < kMapRecordIds ? FindCount(rows, rowCount, id) : nullptr;
      if (!row) continue;
      total += row->count;
      done += CountMarkers(scene, id, type);
    }
    CRWLock::ReadUnlock(&scene->markerLock);
  }
  Out(outDone, outTotal, done, total, 0);
}

}  // namespace

int32_t CompletionRate(int32_t done, int32_t total) {
  if ((done > 0 && done == total) || total <= 0) return 1000;
  const float r = static_cast<float>(done) * 1000.0f / static_cast<float>(total);
  return std::clamp(static_cast<int32_t>(r), 0, 1000);
}

int32_t BuildInventoryList(GameScene* scene, int32_t* totals, int32_t* obtained, int32_t* categoryIds,
                           int32_t* outCategoryCount, int32_t* outItems, int32_t* outItemCount) {
  int32_t tot[kInventoryCategories] = {}, got[kInventoryCategories] = {}, ids[kInventoryCategories] = {};
  int32_t items = 0;
  GameContext* context = SceneRecordsCtx(scene);
  const InvTable* inv = context ? context->inventory.get() : nullptr;
  const ItemTable* table = context ? context->items.get() : nullptr;
  int32_t count = inv && inv->entries ? inv->count : 0;
  if (count > kInventoryCategories) {
    ErrorLog("NumInventoryList is over\n");
    count = kInventoryCategories;
  }
  auto listed = [&](int32_t pos, int32_t* index, int32_t* type) {
    if (!table || !table->entries) return false;
    const ItemRef& r = table->refs[pos];
    if (!r.entry || !(r.entry->flags & 2u) || (r.entry->flags & 4u) || r.id < 0 || r.id >= 840) return false;
    *index = r.id;
    *type = r.entry->type;
    return true;
  };
  auto inCategory = [&](int32_t j, int32_t type) {
    const InvEntry& e = inv->entries[j];
    for (int32_t v = 0; e.values && v < e.valueCount; ++v)
      if (e.values[v] == type) return true;
    return false;
  };
  auto append = [&](int32_t j, int32_t index) {
    ++tot[j];
    const bool have = ItemIdObtained(scene, index);
    if (have) ++got[j];
    if (outItems && items < kInventoryListItems) outItems[items] = have ? index : -1;
    if (items < kInventoryListItems) ++items;
  };
  int32_t other = -1;
  for (int32_t j = 0; j < count; ++j) {
    ids[j] = inv->entries[j].first;
    if (ids[j] == 18) other = j;
    for (int32_t pos = 0; pos < 1000; ++pos) {
      int32_t index, type;
      if (listed(pos, &index, &type) && inCategory(j, type)) append(j, index);
    }
  }
  if (other < 0 && count < kInventoryCategories) {
    other = count;
    ids[other] = 18;
  }
  for (int32_t pos = 0; other >= 0 && pos < kItemCount; ++pos) {
    int32_t index, type;
    if (!listed(pos, &index, &type) || type == 0 || type == 124) continue;
    bool placed = false;
    for (int32_t j = 0; j < count && !placed; ++j) placed = inCategory(j, type);
    if (!placed) append(other, index);
  }
  int32_t used = 0;
  for (int32_t j = 0; j < kInventoryCategories; ++j) used += tot[j] != 0 ? 1 : 0;
  if (totals) std::copy(tot, tot + kInventoryCategories, totals);
  if (obtained) std::copy(got, got + kInventoryCategories, obtained);
  if (categoryIds) std::copy(ids, ids + kInventoryCategories, categoryIds);
  if (outCategoryCount) *outCategoryCount = used;
  if (outItemCount) *outItemCount = items;
  return used;
}

int32_t GetItemCompletionRate(GameScene* scene, int32_t* outDone, int32_t* outTotal) {
  int32_t done = 0, total = 0;
  for (int32_t k = 0; scene && k < 840; ++k) {
    const ItemEntry* e = PartyItemEntry(scene, k);
    if (!e || !(e->flags & 2u) || (e->flags & 4u) || !IsCollectionItemType(e->type)) continue;
    ++total;
    done += ItemIdObtained(scene, k) ? 1 : 0;
  }
  return Out(outDone, outTotal, done, total, CompletionRate(done, total));
}

int32_t GetQuestCompletionRate(GameScene* scene, int32_t mode, int32_t* outDone, int32_t* outTotal) {
  const RecordSources& src = GetRecordSources();
  int64_t done = 0, total = 0;
  bool seen[64] = {};
  for (int32_t qi = 0; scene && src.quests && qi < src.questCount; ++qi) {
    const QuestRecord& q = src.quests[qi];
    // The end of the successor chain, cut at 64 links.
    int32_t end = qi;
    for (int32_t n = 0; n < 64; ++n) {
      const int32_t next = src.quests[end].next;
      if (next < 0 || next >= src.questCount) break;
      end = next;
    }
    const QuestRecord& e = src.quests[end];
    const bool head = q.parent < 0;
    const bool fresh = e.id >= 0 && e.id < 64 && !seen[e.id];
    if (mode == 1) {
      if (head && q.steps > 0) total += q.steps + 1;
      if (fresh && src.noteEntry && src.noteEntry(q.id, 1, 0)) {
        int32_t c = src.keyedFlag ? src.keyedFlag(scene->context, e.key) : 0;
        c = std::min(c, e.steps);
        if (c >= 0 && e.steps > 0) done += c + 1;
        seen[e.id] = true;
      }
    } else {
      if (head) total += q.objectives;
      if (fresh && src.noteEntry && src.noteEntry(q.id, 1, 0)) {
        for (int32_t j = 0; j < 4; ++j)
          if (e.objectiveSet[j] && src.noteEntry(e.id, 1, j + 2)) ++done;
        seen[e.id] = true;
      }
    }
  }
  done = std::min(done, total);
  const int32_t d = static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX));
  const int32_t t = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  return Out(outDone, outTotal, d, t, CompletionRate(d, t));
}

int32_t GetNoteRate08(GameScene* scene, int32_t* outDone, int32_t* outTotal) {
  return NoteRate(scene, 4301, 40, 25.0f, outDone, outTotal, [](int32_t v) { return v == 98; });
}
int32_t GetNoteRate16(GameScene* scene, int32_t* outDone, int32_t* outTotal) {
  return NoteRate(scene, 9101, 120, 8.333333f, outDone, outTotal, [](int32_t v) { return v != 0; });
}
int32_t GetNoteRate17(GameScene* scene, int32_t* outDone, int32_t* outTotal) {
  return NoteRate(scene, 5101, 44, 22.727272f, outDone, outTotal, [](int32_t v) { return v != 0; });
}
int32_t GetNoteRate18(GameScene* scene, int32_t* outDone, int32_t* outTotal) {
  return NoteRate(scene, 5051, 32, 31.25f, outDone, outTotal, [](int32_t v) { return v != 0; });
}

int32_t GetMemberSkillRate(GameScene* scene, int32_t member, int32_t* outDone, int32_t* outTotal) {
  if (!scene || member < 0 || member >= kPartyMembers) return Out(outDone, outTotal, 0, 1, 0);
  int32_t done = 0, total = 0;
  // The live character and the stored record share the slots the party code keeps.
  for (const MemberSkillSlot& slot : scene->save.members[member].skillSlots) {
    if (slot.skillId < 0 || !scene->context || !SkillTableFindId(scene->context->skills.get(), slot.skillId)) continue;
    ++total;
    done += slot.rank > 2.0f ? 1 : 0;
  }
  return Out(outDone, outTotal, done, total, CompletionRate(done, total));
}

int32_t GetRematchRate(GameScene* scene, int32_t* outDone, int32_t* outTotal) {
  int32_t done = 0, total = 0;
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t cleared = RematchField(scene, k, 0);
    const int32_t grade = RematchField(scene, k, 4);
    done += grade;
    total += k < 2 ? 8 : 4;
    if (k >= 2) {
      total += 1;
      done += cleared != 0 ? 1 : 0;
    }
  }
  done = std::min(done, total);
  return Out(outDone, outTotal, done, total, CompletionRate(done, total));
}

bool SetRematchRecord(GameScene* scene, int32_t k, int64_t value) {
  if (!scene || !scene->context || k < 0 || k > 4) return false;
  int32_t c = static_cast<int32_t>(value >> 32);
  if (c < 0) c = 0;
  const int32_t low = static_cast<int32_t>(value & 0xFFFFFFFF);
  int32_t cleared, grade;
  if (k == 0) {
    cleared = 1;
    grade = std::min(c, 8);
  } else if (k == 1) {
    cleared = grade = std::min(c, 8);
  } else {
    grade = std::min(c, 4);
    cleared = low > 0 ? 1 : 0;
  }
  SetRematchField(scene, k, 0, cleared);
  SetRematchField(scene, k, 4, grade);
  return true;
}

int32_t GetMapCompletionRate(GameScene* scene) {
  const RecordSources& src = GetRecordSources();
  const SealRegionData& regions = GetSealRegionData();
  int64_t cells = 0, explored = 0;
  for (int32_t i = 0; scene && src.minimapMaps && i < src.minimapCount; ++i) {
    const int32_t id = src.minimapMaps[i];
    if (id >= kMapRecordIds) continue;
    for (int32_t r = 0; regions.regions && r < regions.count; ++r) {
      if (regions.regions[r].mapId != id) continue;
      cells += regions.regions[r].blockTotal;
      explored += regions.regions[r].explored;
      break;
    }
  }
  // With no cells there is nothing explored: never complete, and no 0 / 0.
  if (cells <= 0) return 0;
  const float rate = static_cast<float>(explored) / static_cast<float>(cells) * 100000.0f;
  return static_cast<int32_t>(std::clamp(std::round(rate), -2.0e9f, 2.0e9f));
}

void GetMapCompletionCounts(GameScene* scene, int32_t* outDone, int32_t* outTotal) {
  const RecordSources& src = GetRecordSources();
  SumMapCounts(scene, src.mapCountsA, src.mapCountsACount, [](int32_t kind) { return kind == 27; }, outDone, outTotal);
}

void GetMapMarkerCounts(GameScene* scene, int32_t* outDone, int32_t* outTotal) {
  const RecordSources& src = GetRecordSources();
  SumMapCounts(scene, src.mapCountsB, src.mapCountsBCount,
               [](int32_t k) { return k == 3 || k == 5 || k == 6 || k == 16; }, outDone, outTotal);
}

void UpdateMoneyRecord(GameScene* scene) {
  GameContext* c = SceneRecordsCtx(scene);
  if (!c) return;
  const int64_t money = scene->save.money;
  if (money > c->gameFlags[kFlagMoneyRecord]) c->gameFlags[kFlagMoneyRecord] = static_cast<int32_t>(money);
}
