// The records page of the notes: one group of the record table laid out as rows of statistics.
// The table's cell texts are formats from a data file: every one goes through the checked
// formatter, so a conversion that does not match its value is shown as plain text.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camp/camp_note_content.h"
#include "camp/camp_notes.h"
#include "camp/camp_root.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_regions.h"
#include "game/map_tables.h"
#include "game/scene_records.h"
#include "game/scene_services.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/menu_flags.h"
#include "table/item_tables.h"
#include "table/text_tables.h"

namespace {

constexpr size_t kLongText = 128;
constexpr size_t kRateText = 64;
constexpr int32_t kMaxPlayFrames = 107999970;
// The one area whose whole-area row also counts its sub-areas' sets and the scripted count.
constexpr int32_t kNoteSetArea = 526;

// The area-name table's first text of a key (null: no such key).
const char* AreaNameText(int32_t key) {
  const GameContext* c = Menu9Game();
  const MapNameTable* names = c ? c->mapNames.get() : nullptr;
  for (int32_t i = 0; names && names->entries && i < names->count; ++i)
    if (names->entries[i].mapId == key) return names->entries[i].texts[0];
  return nullptr;
}

int32_t RowGroup(const RecordEntry& r) { return r.values[2]; }
int32_t RowMode(const RecordEntry& r) { return r.value3; }
int32_t RowKind(const RecordEntry& r) { return r.value4; }

const InterceptStageRecord* ClearedStage(int32_t id) {
  GameScene* scene = Menu9Scene();
  for (int32_t k = 0; scene && k < kInterceptStageRecords; ++k) {
    const InterceptStageRecord& s = scene->services.stageRecords[k];
    if (s.stage == id && (s.bits & 0x10u)) return &s;
  }
  return nullptr;
}

}  // namespace

void NotePlayTimeParts(double frames, int32_t* hours, int32_t* minutes, int32_t* seconds) {
  double rounded = std::floor(frames + 0.5);
  if (!(rounded >= 1.0)) rounded = 1.0;  // negative or NaN too
  const int32_t n = rounded > kMaxPlayFrames ? kMaxPlayFrames : static_cast<int32_t>(rounded);
  *hours = n / 108000;
  *minutes = (n / 1800) % 60;
  *seconds = (n / 30) % 60;
}

bool RecordRowVisible(const RecordEntry& row, bool forCollector) {
  switch (RowMode(row)) {
    case 0: return true;
    case 1: return row.values[0] == 0 || CampFlag(row.values[0]) != 0;
    case 2: {
      if (forCollector) return GetAreaNoteStats(row.values[0], row.values[1], nullptr) >= 0.0f;
      if (RowKind(row) == 1) return true;
      AreaNoteStats s;
      GetAreaNoteStats(row.values[0], row.values[1], &s);
      return s.hasName != 0;
    }
    case 3: return ClearedStage(row.values[0]) != nullptr;
    default: return false;
  }
}

float GetAreaNoteStats(int32_t area, int32_t subArea, AreaNoteStats* out) {
  float rate = -1.0f;
  if (area > 0) {
    rate = GetSealRegionRatio(area);
    if (!(rate > 0.0f)) rate = -1.0f;
    else if (subArea >= 0) rate = 0.0f;
  }
  if (!out) return rate;
  *out = AreaNoteStats{};
  GameContext* game = Menu9Game();
  GameScene* scene = Menu9Scene();
  if (subArea < 0) {
    int32_t count = 0;
    const MapMenuRecord* pages = MapMenuRecords(&count);
    for (int32_t i = 0; pages && i < count; ++i) {
      const MapMenuRecord& r = pages[i];
      if (r.mapId != area || r.floor != 0) continue;
      const uint32_t key = r.altNameFlag > 0 && CampFlag(r.altNameFlag) != 0 ? r.altName : r.name;
      if (static_cast<int32_t>(key) >= 0) out->name = AreaNameText(static_cast<int32_t>(key));
      break;
    }
    const AreaInfoRecord* infos = AreaInfoRecords(&count);
    for (int32_t i = 0; infos && i < count; ++i)
      if (infos[i].mapId == area) {
        out->foundTotal = infos[i].firstTotal;
        break;
      }
    if (scene) {
      CRWLock::ReadLock(&scene->markerLock);
      for (const SceneMapMarker& m : scene->save.markers) out->found += m.kind == 27 && m.mapNumber == area ? 1 : 0;
      CRWLock::ReadUnlock(&scene->markerLock);
    }
    if (area == kNoteSetArea) {
      const SubAreaTable& subs = GetSubAreaTable();
      for (int32_t i = 0; subs.records && i < subs.count; ++i) {
        const SubAreaRecord& r = subs.records[i];
        if (r.mapId != area || r.subAreaId < 1 || r.subAreaId > 18 || !r.listB) continue;
        out->setTotal += std::max(r.countB, 0);
        for (int32_t k = 0; k < r.countB; ++k) out->set += CampFlag(r.listB[k]) != 0 ? 1 : 0;
      }
      GetNoteRate17(scene, &out->scriptCount, &out->scriptTotal);
    }
  } else {
    out->name = AreaNameText(subArea);
    const SubAreaTable& subs = GetSubAreaTable();
    for (int32_t i = 0; subs.records && i < subs.count; ++i) {
      const SubAreaRecord& r = subs.records[i];
      if (r.mapId != area || r.subAreaId != subArea) continue;
      out->foundTotal = r.listA ? std::max(r.countA, 0) : 0;
      for (int32_t k = 0; k < out->foundTotal; ++k)
        out->found += (static_cast<uint32_t>(CampFlag(r.listA[k])) & 0x300000u) != 0 ? 1 : 0;
      out->setTotal = r.listB ? std::max(r.countB, 0) : 0;
      for (int32_t k = 0; k < out->setTotal; ++k) out->set += CampFlag(r.listB[k]) != 0 ? 1 : 0;
      break;
    }
    if (game) {
      SetFlag(game, 19, 0);
      SetFlag(game, 20, 0);
      // The script reads the sub-area from the call's value and answers in flags 19 and 20.
      int32_t value = subArea;
      if (CallScriptSync(game, "system:GetGraffitiRate", nullptr, &value)) {
        out->scriptTotal = CampFlag(19);
        out->scriptCount = CampFlag(20);
      }
    }
  }
  out->hasName = NoteEmpty(out->name) ? 0 : 1;
  out->rate = rate;
  out->rateMissing = rate < 0.0f ? 1 : 0;
  return rate;
}

void CMenu9CampNoteContentObj::RateCells(RecordCells* cells, int32_t count, int32_t total) {
  const int32_t p = total > 0 ? static_cast<int32_t>(static_cast<int64_t>(count) * 1000 / total) : 0;
  if (char* c1 = TakeText(kRateText); c1 && CheckedFormat(c1, kRateText, cells->texts[1], {p / 10, p % 10}))
    cells->texts[1] = c1;
  if (char* c2 = TakeText(kRateText); c2 && CheckedFormat(c2, kRateText, cells->texts[2], {count}))
    cells->texts[2] = c2;
  if (char* c3 = TakeText(kRateText); c3 && CheckedFormat(c3, kRateText, cells->texts[3], {total}))
    cells->texts[3] = c3;
}

void CMenu9CampNoteContentObj::PlaceRecordCells(float rowY, float right, const RecordCells& cells) {
  float x[5] = {};
  x[4] = right + 16.0f - cells.widths[4];
  for (int32_t k = 3; k >= 1; --k) x[k] = x[k + 1] - 2.0f - cells.widths[k];
  const auto place = [this, &cells, rowY](int32_t k, float at, float w) {
    if (cells.heading) AddHeading(at, rowY, cells.texts[k], w);
    else AddTextLines(at, rowY, cells.texts[k], nullptr, w, cells.alignments[k]);
  };
  for (int32_t k = 4; k >= 1; --k)
    if (!NoteEmpty(cells.texts[k]) && cells.widths[k] > 0.0f) place(k, x[k], cells.widths[k]);
  if (!NoteEmpty(cells.texts[0]) && cells.widths[0] > 0.0f) place(0, 16.0f, std::min(x[1] - 18.0f, cells.widths[0]));
}

bool CMenu9CampNoteContentObj::AddRecordRow(float rowY, float right, const RecordEntry& row) {
  if (!RecordRowVisible(row, false)) return false;
  RecordCells cells{};
  for (int32_t k = 0; k < 5; ++k) {
    cells.texts[k] = row.texts[k];
    cells.alignments[k] = k == 0 ? 0 : 2;
    cells.widths[k] = static_cast<float>(row.values6[k]);
  }
  GameScene* scene = Menu9Scene();
  GameContext* game = Menu9Game();
  // One value into a cell's format, in a text of the cue buffer; the raw format stays otherwise.
  const auto put = [this, &cells](int32_t k, size_t bytes, std::initializer_list<FormatValue> values) {
    char* out = TakeText(bytes);
    if (out && CheckedFormat(out, bytes, cells.texts[k], values)) cells.texts[k] = out;
  };
  const auto flagCell = [&](int32_t flag) { put(3, kLongText, {CampFlag(flag)}); };
  int32_t count = 0, total = 0;
  const int32_t kind = RowKind(row);
  switch (kind) {
    case 1:
      cells.heading = 1;
      for (int32_t k = 1; k < 5; ++k) cells.alignments[k] = 1;
      break;
    case 2: {
      int32_t h = 0, m = 0, s = 0;
      NotePlayTimeParts(scene ? scene->save.totalPlayTime : 0.0, &h, &m, &s);
      put(3, kLongText, {h, m, s});
      break;
    }
    case 3: {
      const int32_t v = CampFlag(9902) + 500;
      put(3, kLongText, {v / 100000, (v / 1000) % 100});
      break;
    }
    case 4: {
      const int32_t r = GetMapCompletionRate(scene);
      put(3, kLongText, {r / 1000, r % 1000});
      break;
    }
    case 5: {
      if (!game) break;
      SetFlag(game, 19, 0);
      SetFlag(game, 20, 0);
      if (!CallScriptSync(game, "system:GetDandelionNpcCount", nullptr, nullptr)) break;
      total = CampFlag(19);
      count = CampFlag(20);
      const int32_t p = total >= 1 ? static_cast<int32_t>(static_cast<int64_t>(count) * 1000 / total) : 0;
      put(2, kLongText, {count});
      put(3, kLongText, {p / 10, p % 10});
      break;
    }
    case 6:
      GetMapCompletionCounts(scene, &count, &total);
      RateCells(&cells, count, total);
      break;
    case 7:
      for (int32_t f = 5301; f <= 5321; ++f) count += CampFlag(f) != 0 ? 1 : 0;
      RateCells(&cells, count, 21);
      break;
    case 8: GetNoteRate08(scene, &count, &total); RateCells(&cells, count, total); break;
    case 9: GetRematchRate(scene, &count, &total); RateCells(&cells, count, total); break;
    case 10: GetQuestCompletionRate(scene, 1, &count, &total); RateCells(&cells, count, total); break;
    case 13: GetQuestCompletionRate(scene, 0, &count, &total); RateCells(&cells, count, total); break;
    case 11: flagCell(9901); break;
    case 12: flagCell(754); break;
    case 14: {
      const TextTables* t = NotesTables();
      for (int32_t i = 0; t && t->monsters && i < t->monsterCount; ++i) {
        const MonsterLibEntry& m = t->monsters[i];
        if (m.id < 0x100000 || m.values[0] == 0) continue;
        ++total;
        count += MonsterDefeats(m.id) >= 1 ? 1 : 0;
      }
      RateCells(&cells, count, total);
      break;
    }
    case 15: GetItemCompletionRate(scene, &count, &total); RateCells(&cells, count, total); break;
    case 16: GetNoteRate16(scene, &count, &total); RateCells(&cells, count, total); break;
    case 17: GetNoteRate17(scene, &count, &total); RateCells(&cells, count, total); break;
    case 18: GetNoteRate18(scene, &count, &total); RateCells(&cells, count, total); break;
    case 19:
      for (int32_t m = 0; m <= 5; ++m) {
        int32_t c = 0, n = 0;
        GetMemberSkillRate(scene, m, &c, &n);
        count += c;
        total += n;
      }
      RateCells(&cells, count, total);
      break;
    case 20: {
      AreaNoteStats s;
      GetAreaNoteStats(row.values[0], row.values[1], &s);
      if (s.rateMissing) cells.texts[0] = LiteralText(698);
      else if (NoteEmpty(row.texts[0])) cells.texts[0] = s.name;
      const int32_t r = std::max(static_cast<int32_t>(std::floor(s.rate * 1000.0f)), 0);
      put(1, kRateText, {r / 10, r % 10});
      if (s.foundTotal < 1) cells.texts[2] = LiteralText(1393);
      else put(2, kRateText, {s.found * 100 / s.foundTotal});
      if (!NoteEmpty(row.texts[3])) {
        if (s.setTotal < 1) cells.texts[3] = LiteralText(1393);
        else put(3, kRateText, {s.set * 100 / s.setTotal});
      }
      if (!NoteEmpty(row.texts[4])) {
        if (s.scriptTotal < 1) cells.texts[4] = LiteralText(1393);
        else put(4, kRateText, {s.scriptCount * 100 / s.scriptTotal});
      }
      for (int32_t k = 1; k < 5; ++k) cells.alignments[k] = 1;
      break;
    }
    case 21: flagCell(638); break;
    case 22: flagCell(561); break;
    case 23: flagCell(9906); break;
    case 24: flagCell(9905); break;
    case 25: flagCell(9903); break;
    case 26: flagCell(9904); break;
    case 27: flagCell(9928); break;
    case 28: flagCell(9907); break;
    case 29: flagCell(587); break;
    case 30: {
      const InterceptStageRecord* stage = ClearedStage(row.values[0]);
      const StageEntry* named = FindStageEntry(&stages, row.values[0]);
      put(0, kLongText, {named ? StageText(&stages, named->texts[0]) : ""});
      const int32_t rank = stage ? (stage->bits & 0x0F) : 0;
      put(3, kLongText, {LiteralText(rank >= 1 && rank <= 5 ? 756 + rank : 756)});
      break;
    }
    case 31:
      for (int32_t id = 0; id <= 17; ++id) count += ClearedStage(id) ? 1 : 0;
      put(0, kLongText, {count, 17});
      cells.heading = 1;
      break;
    case 32: RateCells(&cells, ownedTotal, existingTotal); break;
    case 52: return true;
    default:
      if (kind >= 33 && kind <= 51) {
        static constexpr int32_t kTypes[19] = {0, 1, 2, 3, 8, 9, 7, 5, 4, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18};
        for (int32_t k = 0; k < kNoteInventoryCategories; ++k) {
          if (categoryTypes[k] != kTypes[kind - 33]) continue;
          RateCells(&cells, ownedCounts[k], existingCounts[k]);
          break;
        }
      }
      break;
  }
  PlaceRecordCells(rowY, right, cells);
  return true;
}

void CMenu9CampNoteContentObj::BuildRecordsPage() {
  const TextTables* t = NotesTables();
  const int32_t group = entry->source;
  const float right = InnerWidth() - (group == 1 ? 48.0f : 144.0f);
  int32_t row = 1;
  for (int32_t i = 0; t && t->records && i < t->recordCount; ++i) {
    const RecordEntry& r = t->records[i];
    if (RowGroup(r) != group) continue;
    if (AddRecordRow(static_cast<float>(row) * kNoteRow, right, r)) ++row;
  }
  FillRules(0.0f, 0.0f, InnerWidth());
}
