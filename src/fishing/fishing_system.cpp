#include "fishing/fishing_system.h"
#include "fishing/fishing_driver.h"

#include <algorithm>
#include <cstring>

#include "fishing/fishing_area.h"
#include "fishing/fishing_camera.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_screen.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/syslock.h"
#include "render/texture/tex_mgr.h"

namespace {

struct TableSpec {
  FishTableBlock FishingSystem::*member;
  const char* file;
  int32_t recordSize;
  bool idsAndStrings;
};
constexpr TableSpec kTables[] = {
    {&FishingSystem::fishTable, "text/fish.tbb", kFishRecordSize, true},
    {&FishingSystem::areaTable, "text/fisharea.tbb", kFishAreaRecordSize, true},
    {&FishingSystem::charaTable, "text/fishchar.tbb", kFishCharaRecordSize, false},
    {&FishingSystem::chara2Table, "text/fishchr2.tbb", kFishChara2RecordSize, false},
    {&FishingSystem::hazuTable, "text/fishhazu.tbb", kFishHazuRecordSize, false},
};

void FreeTable(FishTableBlock* table) {
  MemFree(table->block);
  *table = FishTableBlock{};
}

// The header has been read; the block stays with the table even when the body falls short, so
// the release frees it, but a short table holds no records.
bool ReadTable(FishTableBlock* table, FileRecord* file, const uint8_t* header, const TableSpec& spec) {
  const int64_t length = FileLength(file);
  if (length < kFishTableHeader) return false;
  const int32_t count = ReadLeS32(header + 4);
  int64_t need = count < 0 ? -1 : static_cast<int64_t>(count) * spec.recordSize;
  int64_t idsEnd = need;
  if (spec.idsAndStrings && need >= 0) {
    idsEnd = need + static_cast<int64_t>(count) * 4;
    need += static_cast<int64_t>(ReadLeU32(header + 20)) + ReadLeU32(header + 28);
  }
  // Only the bytes the header accounts for are kept: a file grown past them costs nothing.
  const int64_t used = need < 0 ? kFishTableHeader : kFishTableHeader + std::max(need, idsEnd);
  const int64_t kept = std::min(length, used);
  if (kept > INT32_MAX) return false;
  const int32_t byteSize = static_cast<int32_t>(kept);
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(byteSize)));
  if (!block) return false;
  table->block = table->base = block;
  table->byteSize = byteSize;
  table->records = block + kFishTableHeader;
  const int64_t body = byteSize - kFishTableHeader;
  // The ids are read as count words whatever the header says of their size.
  if (need < 0 || body < need || body < idsEnd) return false;
  table->count = count;
  if (spec.idsAndStrings) {
    table->ids = table->records + static_cast<int64_t>(count) * spec.recordSize;
    table->strings = table->ids + static_cast<int64_t>(count) * 4;
    table->stringBytes = static_cast<int32_t>(byteSize - (table->strings - block));
  }
  std::memcpy(block, header, kFishTableHeader);
  const int64_t got = FileRead(file, block + kFishTableHeader, 1, body);
  if (got == body) return true;
  table->count = 0;
  return false;
}

bool LoadTable(FishingSystem* system, const TableSpec& spec) {
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, spec.file);
  FileRecord file{};
  // Fishing cannot be played without any of its tables.
  if (!FileOpenNeeded(&file, path)) return false;
  uint8_t header[kFishTableHeader];
  bool ok = false;
  const bool headed =
      FileRead(&file, header, 1, kFishTableHeader) == kFishTableHeader && ReadLeS32(header) == kFishTableVersion;
  if (headed) ok = ReadTable(&(system->*spec.member), &file, header, spec);
  FileClose(&file);
  if (!ok && headed) LogRefusedFile(path, "its records do not read (cut or damaged)");
  if (!ok && !headed) LogRefusedFile(path, "no fishing table header of version %d", kFishTableVersion);
  return ok;
}

const uint8_t* RecordAt(const FishTableBlock& table, int32_t index, int32_t size) {
  return table.records + static_cast<int64_t>(index) * size;
}

int32_t FindId(const FishTableBlock& table, int32_t id) {
  if (!table.ids) return -1;
  for (int32_t i = 0; i < table.count; ++i)
    if (ReadLeS32(table.ids + static_cast<int64_t>(i) * 4) == id) return i;
  return -1;
}

// The name of a listed area id, or null when the id is unknown or its name empty.
const char* ListedAreaName(const FishingSystem* system, int32_t areaId) {
  const uint8_t* record = FindAreaRecord(system, areaId);
  if (!record) return nullptr;
  const char* name = FishTableText(&system->areaTable, ReadLeU16(record));
  return name[0] ? name : nullptr;
}

uint8_t TintByte(float v) { return static_cast<uint8_t>(static_cast<int32_t>(v * 255.0f)); }

float Approach(float value, float target, float step) {
  if (value < target) return value + step < target ? value + step : target;
  return value - step > target ? value - step : target;
}

}  // namespace

const char* FishTableText(const FishTableBlock* table, uint32_t offset) {
  if (!table->strings || offset >= static_cast<uint32_t>(table->stringBytes)) return "";
  const char* text = reinterpret_cast<const char*>(table->strings) + offset;
  if (!std::memchr(text, 0, static_cast<size_t>(table->stringBytes) - offset)) return "";
  return text;
}

bool FishingLoadTables(FishingSystem* system) {
  for (const TableSpec& spec : kTables) FreeTable(&(system->*spec.member));
  bool all = true;
  for (const TableSpec& spec : kTables) all = LoadTable(system, spec) && all;
  return all;
}

uint32_t FishingUpdateTint(FishingSystem* system, int32_t kind, float t) {
  const float levelTarget = kind == 2 ? 1.0f : 0.375f;
  const float alphaTarget = kind == 0 ? 0.0f : 1.0f;
  system->tintLevel = Approach(system->tintLevel, levelTarget, 0.125f * t);
  system->tintAlpha = Approach(system->tintAlpha, alphaTarget, 0.2f * t);
  const uint32_t level = TintByte(system->tintLevel);
  system->tintColor = static_cast<uint32_t>(TintByte(system->tintAlpha)) << 24 | level << 16 | level << 8 | level;
  return system->tintColor;
}

bool FishingSystemInit(FishingSystem* system, GameContext* gameContext) {
  FishingArea& area = GetFishingArea();
  area.systemInstance = system;
  area.gameContext = gameContext;
  system->gameContext = gameContext;
  for (const TableSpec& spec : kTables) system->*spec.member = FishTableBlock{};
  system->spotTable = FishSpotTable{};
  system->boutSeed = 0;
  system->frameDelta = gameContext && gameContext->scene ? gameContext->scene->frameStep : 0.0f;
  system->tintAlpha = 0.0f;
  system->tintLevel = 0.375f;
  FishingUpdateTint(system, 0, 9999.0f);
  FishingRecordsClear(&system->saved);
  system->mode = 0;
  system->fishingState.store(0);
  system->placeList = nullptr;
  system->placeCount = 0;
  system->currentPlace = nullptr;
  std::memset(system->guiSlots, 0, sizeof system->guiSlots);
  std::memset(system->guiFreedSlot, 0, sizeof system->guiFreedSlot);
  std::memset(system->screens, 0, sizeof system->screens);
  system->driverIndex = -1;
  system->lastFishId = 0;
  system->lastFishRepeat = 1;
  std::memset(system->missHistory, 0, sizeof system->missHistory);
  system->missHistoryCount = system->missHistoryPos = 0;
  for (uint32_t& state : system->areaStates) state = 1;
  FishingFieldInit(system);
  FishingLineReset(system);
  FishingDriverReset(system);
  system->uiTexture = -1;
  if (CTexMgr* textures = gameContext ? gameContext->textures : nullptr) {
    char path[kPathSize];
    SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, "system/fishui.itp");
    system->uiTexture = textures->LoadTexFile(path, 0, 0);
    if (system->uiTexture >= 0 && system->uiTexture < TexSlotCount) {
      SysLockEnter(&textures->lock);
      textures->keep[system->uiTexture] = 1;
      SysLockLeave(&textures->lock);
    }
  }
  return FishingLoadTables(system);
}

void FishingSystemRelease(FishingSystem* system) {
  FishingScreensRelease(system);
  FishingDriverRelease(system);
  FishingCameraRelease(system);
  system->fishingState.store(0);
  for (const TableSpec& spec : kTables) FreeTable(&(system->*spec.member));
  FishingFieldRelease(system);
  GameContext* context = system->gameContext;
  if (system->uiTexture >= 0 && context && context->textures) {
    CTexMgr* textures = context->textures;
    if (system->uiTexture < TexSlotCount) {
      SysLockEnter(&textures->lock);
      textures->keep[system->uiTexture] = 0;
      SysLockLeave(&textures->lock);
    }
    ReleaseHeldTexture(context, &system->uiTexture);
  }
  system->uiTexture = -1;
  FishingArea& area = GetFishingArea();
  if (area.systemInstance == system) {
    area.systemInstance = nullptr;
    area.gameContext = nullptr;
  }
}

bool FishLookup(FishingSystem* system, FishInfo* out, int32_t id) {
  const int32_t index = FindId(system->fishTable, id);
  if (index >= 0) {
    if (out) FishExpand(system, out, RecordAt(system->fishTable, index, kFishRecordSize), id);
    return true;
  }
  if (out) {
    *out = FishInfo{};
    out->value1 = 1;
    for (FishInfo::Reward& r : out->rewards) r.item = -1;
  }
  return false;
}

void FishExpand(FishingSystem* system, FishInfo* out, const uint8_t* r, int32_t id) {
  *out = FishInfo{};
  // An id past the saved records has no caught-fish fields: they stay zero.
  const FishRecord* saved = nullptr;
  if (id >= 0 && id < kFishIds) saved = &system->saved.fishRecords[id];
  else ErrorLog("invalid fish id: %d\n", id);
  out->id = id;
  out->group = id >= 1 && id <= 94 ? 1 : id >= 97 && id <= 158 ? 2 : id >= 161 && id <= 222 ? 3 : 0;
  const FishTableBlock* table = &system->fishTable;
  for (int32_t i = 0; i < 4; ++i) out->texts[i] = FishTableText(table, ReadLeU16(r + 10 + 2 * i));
  out->sizeMin = ReadLeU16(r + 18);
  out->sizeMax = ReadLeU16(r + 20);
  out->flags = ReadLeS32(r + 52);
  out->kind = r[0];
  out->value1 = r[1];
  out->strength = r[2];
  out->value3 = r[3];
  out->values[0] = ReadLeU16(r + 4);
  out->values[1] = ReadLeU16(r + 6);
  out->values[2] = static_cast<float>(r[8]) * 0.01f;
  for (int32_t i = 0; i < 6; ++i) out->fight[i] = ReadLeU16(r + 22 + 2 * i);
  for (int32_t i = 0; i < 4; ++i) {
    out->rewards[i].item = ReadLeU16(r + 34 + 2 * i);
    out->rewards[i].count = ReadLeU16(r + 42 + 2 * i);
    out->rewards[i].received = saved ? saved->rewardGiven[i] : 0;
  }
  if (!saved) return;
  out->catchCount = saved->catchCount;
  out->sizeRecord = saved->sizeRecord;
  out->recordHolder = saved->recordHolder;
  const bool scene = system->gameContext && system->gameContext->scene;
  for (int32_t i = 0; i < 4; ++i) out->catchAreaNames[i] = scene ? ListedAreaName(system, saved->catchAreas[i]) : nullptr;
}

void AreaInfoClear(AreaInfo* out) { *out = AreaInfo{}; }

void AreaExpand(FishingSystem* system, AreaInfo* out, const uint8_t* r, int32_t id) {
  *out = AreaInfo{};
  out->id = id;
  for (int32_t i = 0; i < 4; ++i) out->texts[i] = FishTableText(&system->areaTable, ReadLeU16(r + 2 * i));
  out->centre[0] = ReadLeF32(r + 8);
  out->centre[1] = ReadLeF32(r + 12);
  out->centre[2] = ReadLeF32(r + 16);
  out->size[0] = ReadLeF32(r + 20);
  out->size[1] = ReadLeF32(r + 24);
  out->rotation = ReadLeF32(r + 28);
  out->shape = r[32];
  out->spotsMin = r[33];
  out->spotsMax = r[34];
  out->spacingMin = ReadLeF32(r + 36);
  out->spacingMax = ReadLeF32(r + 40);
  out->slotsMin = r[44];
  out->slotsMax = r[45];
  out->fishMin = r[46];
  out->fishMax = r[47];
  out->gateFlag = ReadLeS32(r + 48);
  out->noticeDistance = ReadLeF32(r + 52);
  for (int32_t i = 0; i < 16; ++i) {
    out->slots[i].flags = ReadLeU32(r + 56 + 4 * i);
    out->slots[i].fishId = ReadLeU16(r + 120 + 2 * i);
    out->slots[i].chance = r[152 + i];
    out->slots[i].index = i;
  }
}

const uint8_t* FindAreaRecord(const FishingSystem* system, int32_t id) {
  const int32_t index = FindId(system->areaTable, id);
  return index < 0 ? nullptr : RecordAt(system->areaTable, index, kFishAreaRecordSize);
}

bool AreaLookup(FishingSystem* system, AreaInfo* out, int32_t id) {
  const uint8_t* record = FindAreaRecord(system, id);
  if (!record) {
    if (out) AreaInfoClear(out);
    return false;
  }
  if (out) AreaExpand(system, out, record, id);
  return true;
}

bool FishCharaLookup(FishingSystem* system, FishCharaInfo* out, int32_t kind) {
  const FishTableBlock& table = system->charaTable;
  for (int32_t i = 0; i < table.count; ++i) {
    const uint8_t* r = RecordAt(table, i, kFishCharaRecordSize);
    if (ReadLeS16(r) != kind || r[2] != 1) continue;
    if (out) {
      *out = FishCharaInfo{};
      out->charaKind = ReadLeS16(r);
      out->enabled = r[2];
      out->skill = r[3];
      out->floatValue = ReadLeS16(r + 20);
      out->lastValue = ReadLeS16(r + 22);
      out->curveParam = ReadLeS16(r + 4);
      out->curveSecond = ReadLeS16(r + 6);
      out->curveExponent = ReadLeF32(r + 8);
      out->bonusFlagged = ReadLeS16(r + 12);
      out->bonusGroup2 = ReadLeS16(r + 14);
      out->bonusGroup3 = ReadLeS16(r + 16);
      out->value18 = ReadLeS16(r + 18);
      out->fishingKind = out->charaKind >= 1 && out->charaKind <= 5 ? out->charaKind : 0;
      const FishRankEntry& rank = system->saved.rankEntries[out->fishingKind];
      out->rankCatchCount = rank.catchCount;
      out->rankProgress = rank.rankProgress;
    }
    return true;
  }
  if (out) {
    *out = FishCharaInfo{};
    out->floatValue = 16.0f;
    out->lastValue = 100;
  }
  return false;
}

bool FishChara2Lookup(FishingSystem* system, uint8_t* out, int32_t kind) {
  const FishTableBlock& table = system->chara2Table;
  for (int32_t i = 0; i < table.count; ++i) {
    const uint8_t* r = RecordAt(table, i, kFishChara2RecordSize);
    if (ReadLeS32(r) != kind) continue;
    if (out) std::memcpy(out, r, kFishChara2RecordSize);
    return true;
  }
  if (out) {
    std::memset(out, 0, kFishChara2RecordSize);
    const float distance = 1.9f, angle = 48.5f;
    std::memcpy(out + 144, &distance, 4);
    std::memcpy(out + 148, &angle, 4);
  }
  return false;
}

bool FishRecordAddArea(FishRecord* record, FishingSystem* system, int32_t areaId) {
  const uint8_t* area = FindAreaRecord(system, areaId);
  if (!area) return false;
  const char* name = FishTableText(&system->areaTable, ReadLeU16(area));
  int32_t freeEntry = -1;
  for (int32_t i = 0; i < 4; ++i) {
    const char* listed = ListedAreaName(system, record->catchAreas[i]);
    if (!listed) {
      if (freeEntry < 0) freeEntry = i;
      continue;
    }
    if (std::strncmp(listed, name, 128) == 0) return false;
  }
  if (freeEntry < 0) {
    for (int32_t i = 0; i < 3; ++i) record->catchAreas[i] = record->catchAreas[i + 1];
    freeEntry = 3;
  }
  record->catchAreas[freeEntry] = static_cast<int16_t>(areaId);
  return true;
}

bool IsFishingActive(const GameContext* context) {
  const FishingSystem* system = FishingSystemOf(context);
  return system && system->fishingState.load() != 0;
}
