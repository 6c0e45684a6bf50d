#include "fieldobj/status_records.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/route_search.h"
#include "field/field_area.h"
#include "field/place_objects.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/map_obj_set.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/scene_hooks.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "monster/action_table.h"
#include "monster/field_monsters.h"
#include "monster/monster_area.h"
#include "table/script_symbols.h"
#include "table/script_text.h"
#include "table/status_table.h"
#include "table/table_file.h"

namespace {

constexpr int32_t kSabSettingsAt = 20;
constexpr int32_t kSabTableOffAt = 24;
constexpr int32_t kSabTableAt = 72;
constexpr int32_t kSabRootStartAt = 27;
constexpr int32_t kSabExprAt = static_cast<int32_t>(offsetof(MonsterActEntry, expr));
constexpr float kFullTurn = 6.283186f;

TCMemMgr& StatusPool() { return GamePool(kPoolStatus); }

// The pool's lock: its own semaphore, which its adds and removes take too.
class PoolLock {
 public:
  PoolLock() { SemaWait(&StatusPool().sema, 0, kSemaForever); }
  ~PoolLock() { SemaPost(&StatusPool().sema); }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;
};

char FoldLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a && FoldLower(*a) == FoldLower(*b); ++a, ++b) {
  }
  return FoldLower(*a) == FoldLower(*b);
}

bool KeptType(int32_t id) { return (id >= 1 && id <= 6) || id == 8 || id == 9; }

// What the spawn takes of the status row. Only level, companion word and maximum health are
// fixed; the rest is this engine's choice of row fields.
StatusParams ParamsFromRow(const StatusEntry& row) {
  StatusParams p{};
  p.status.level = row.bytes70[0];
  p.status.classWord = row.bytes70[1];
  p.maxHp = 100.0f;
  p.status.maxHp = p.status.hp = p.maxHp;
  p.status.attack = row.stats[0];
  p.status.defence = row.stats[1];
  p.status.extra1 = row.stats[2];
  p.status.extra2 = row.stats[3];
  p.status.extra3 = row.stats[4];
  p.status.exp = row.stats[5];
  p.status.extra4 = row.counts[0];
  p.status.extra5 = row.counts[1];
  p.moneyValue = row.stats[6];
  p.expValue = row.counts[2];
  p.moveSpeed = row.stats46[0];
  p.radius = row.stats46[1];
  p.searchRange = row.stats46[2];
  p.dropRange[0] = row.shorts50[0];
  p.dropRange[1] = row.shorts50[1];
  return p;
}

// The values every spawn puts into the character: the parameter block, four factors of 1, four
// movement words of 0 and a random start angle. Zero speeds and radii keep the class defaults.
void PutParams(CCharMgr* c, const StatusParams& p) {
  LevelStatus s = p.status;
  s.maxHp = s.hp = p.maxHp;
  StoreBaseStatus(c, s);
  c->m_level = s.level;
  if (p.moveSpeed > 0.0f) c->m_speedMul = c->m_speedMulDefault = p.moveSpeed;
  if (p.radius > 0.0f) c->m_radius = p.radius;
  for (int32_t i = 0; i < 4; ++i) c->m_statusMul[i] = 1.0f;
  c->m_moveSpeedPending = c->m_turnPending = c->m_yawDelta = c->m_vSpeed = 0.0f;
  c->m_yaw = c->m_yawGoal = c->m_yawTarget = RandomUnitFloat() * kFullTurn;
  if (CMonster* m = AsMonster(c)) {
    if (p.searchRange > 0.0f) m->m_ms.searchRange = p.searchRange;
    // A class that sets no sight of its own notices the party within the search range ahead
    // of it, keeps it in sight that far all around and follows it that far from home; out of
    // sight for three seconds, it gives up.
    float* sight = m->m_tuning;
    if (sight[0] == 0.0f && sight[1] == 0.0f && sight[2] == 0.0f && sight[3] == 0.0f && sight[4] == 0.0f) {
      sight[0] = sight[2] = sight[4] = m->m_ms.searchRange;
      sight[1] = 90.0f;
      sight[3] = 180.0f;
      if (m->m_loseSightTime == 0) m->m_loseSightTime = 90;
    }
    m->m_ms.moneyValue = p.moneyValue;
    m->m_ms.expValue = p.expValue;
    m->m_ms.dropRange[0] = p.dropRange[0];
    m->m_ms.dropRange[1] = p.dropRange[1];
  }
}

StatusParams TakeParams(CCharMgr* c) {
  StatusParams p{};
  p.status = BaseStatus(c);
  p.maxHp = c->m_baseMaxHp;
  p.moveSpeed = c->m_speedMulDefault;
  p.radius = c->m_radius;
  if (const CMonster* m = AsMonster(c)) {
    p.searchRange = m->m_ms.searchRange;
    p.moneyValue = m->m_ms.moneyValue;
    p.expValue = m->m_ms.expValue;
    p.dropRange[0] = m->m_ms.dropRange[0];
    p.dropRange[1] = m->m_ms.dropRange[1];
  }
  return p;
}

// The settings blocks and the table on a monster; a table-off flag of 1 runs no table AI.
void PutAi(CCharMgr* c, const uint8_t settings[kAiSettingsBytes], MonsterActEntry* table) {
  CMonster* m = AsMonster(c);
  if (!m) return;
  std::memcpy(&m->m_ms.settings, settings, sizeof m->m_ms.settings);
  m->m_ms.actionTable = m->m_ms.settings.ownAi == 1 ? nullptr : table;
}

// A level within the row's range (the level byte up to its companion word), plus and minus 0.4,
// rounded half away from zero.
void RandomLevelInRange(CCharMgr* c, const LevelStatus& s) {
  const int32_t low = s.level, high = std::max<int32_t>(s.level, s.classWord);
  if (low <= 0) return;
  const float v = static_cast<float>(low) - 0.4f + RandomUnitFloat() * (static_cast<float>(high - low) + 0.8f);
  const int32_t level = static_cast<int32_t>(v < 0.0f ? v - 0.5f : v + 0.5f);
  c->m_level = level;
  LevelStatus now = BaseStatus(c);
  now.level = static_cast<int16_t>(level);
  StoreBaseStatus(c, now);
}

// A file name that stays inside the text folder.
bool PlainFileName(const char* name) {
  return name[0] && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

// The row's AI file, or the spawn name when the row names none.
const char* SabFileOf(const StatusEntry& row, const char* name) { return row.paramName[0] ? row.paramName : name; }

// "<root>/text/<file>.sab"; false (logged under `who`) for a name that leaves the folder or a
// path too long.
bool SabPath(const char* who, const char* file, char (&path)[kPathSize]) {
  if (!PlainFileName(file)) {
    ErrorLog("%s : AI file name \"%s\" refused\n", who, file);
    return false;
  }
  const int32_t n = std::snprintf(path, sizeof path, "%s/text/%s.sab", GetPathState()->rootFolder, file);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    ErrorLog("%s : the path of \"%s\" is too long\n", who, file);
    return false;
  }
  return true;
}

// Reads "<root>/text/<file>.sab" into settings and a new table. False, with both left empty,
// when the file is missing or refused; a refused file is named, and so is a missing one when
// the character runs on its table (needed).
bool ReadSabFile(const char* file, bool needed, uint8_t settings[kAiSettingsBytes], MonsterActEntry** table) {
  std::memset(settings, 0, kAiSettingsBytes);
  *table = nullptr;
  char path[kPathSize];
  if (!SabPath("SpawnCharacterFromParam", file, path)) return false;
  FileRecord f;
  if (!FileOpen(&f, path, "rb")) {
    // FileOpen names a file that is there and cannot be opened.
    if (needed && !FileExists(path)) LogRefusedFile(path, "not found (the monster's action table)");
    return false;
  }
  const int64_t length = FileLength(&f);
  auto* image = static_cast<uint8_t*>(MemCalloc(kSabFileBytes, 1));
  auto* entries = static_cast<MonsterActEntry*>(MemCalloc(1, kAiTableBytes));
  int64_t got = 0;
  if (image && entries && length == kSabFileBytes) got = FileRead(&f, image, 1, kSabFileBytes);
  FileClose(&f);
  char why[128] = "out of memory";
  bool whole = false;
  if (image && entries && length != kSabFileBytes)
    std::snprintf(why, sizeof why, "%lld bytes, an action table file holds %d", static_cast<long long>(length),
                  kSabFileBytes);
  else if (image && entries)
    whole = ReadSabImage(image, static_cast<size_t>(got), settings, entries, why, sizeof why);
  MemFree(image);
  if (!whole) {
    LogRefusedFile(path, "%s", why);
    MemFree(entries);
    return false;
  }
  *table = entries;
  return true;
}

// The loader's read ahead of a spawn: the bytes of the class's ".sab" file that the spawn reads,
// in a block of this thread's heap, and the name the spawn opens it by. Nothing for a class
// without a status row or a file.
void ReadParameterText(const char* cls, char** text, int32_t* size, char* file, int32_t fileSize) {
  *text = nullptr;
  *size = 0;
  if (fileSize > 0) file[0] = 0;
  const StatusEntry* row = cls ? FindStatusEntry(GetFieldObjArea().statusTable, cls) : nullptr;
  if (!row) return;
  const char* base = SabFileOf(*row, cls);
  char path[kPathSize];
  if (!SabPath("LoadParameterTextJob", base, path)) return;
  const int32_t n = std::snprintf(file, static_cast<size_t>(std::max(fileSize, 0)), "%s.sab", base);
  if (n < 0 || n >= fileSize) {
    if (fileSize > 0) file[0] = 0;
    return;
  }
  FileRecord f;
  if (!FileOpen(&f, path, "rb")) {
    file[0] = 0;
    return;
  }
  // A file of another size is left to the spawn's own read, which names it.
  if (FileLength(&f) != kSabFileBytes) {
    FileClose(&f);
    file[0] = 0;
    return;
  }
  int64_t got = 0;
  uint8_t* bytes = FileReadHead(&f, kSabFileBytes, &got);
  FileClose(&f);
  if (!bytes || got <= 0) {
    MemFree(bytes);
    file[0] = 0;
    return;
  }
  *text = reinterpret_cast<char*>(bytes);
  *size = static_cast<int32_t>(got);
}

StatusRecord* RecordAt(int32_t i) {
  PoolLock hold;
  return i < StatusPool().count ? static_cast<StatusRecord*>(StatusPool().items[i]) : nullptr;
}

void DropRecord(StatusRecord* r) {
  r->spawnCount -= 1;
  int32_t textId = 0;
  std::memcpy(&textId, r->aiSettings, sizeof textId);
  if (GameContext* game = GetCharaArea().game; game && game->scriptText && textId >= 0) game->scriptText->ReleaseText(textId, 0);
  r->aiTable = nullptr;  // in the record's block
  StatusMgrRemove(r);
}

void DropOrphans(bool (*drop)(int32_t typeId, const std::vector<int32_t>& ids), const std::vector<int32_t>& ids) {
  if (!StatusPool().items) return;
  auto& orphans = GetFieldObjArea().orphanAiTables;
  PoolLock hold;
  for (size_t i = orphans.size(); i-- > 0;) {
    if (!drop(orphans[i].first, ids)) continue;
    MemFree(orphans[i].second);
    orphans.erase(orphans.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The record holds its table in its own block, so that the pool's release frees both; the
// character is pointed at the record's copy and the read table is freed.
constexpr size_t kTableAt = (sizeof(StatusRecord) + 15) & ~size_t{15};

StatusRecord* AddRecord(const char* name, int32_t typeId, CCharMgr* c, const uint8_t settings[kAiSettingsBytes],
                        MonsterActEntry* table) {
  auto* r = static_cast<StatusRecord*>(MemCalloc(1, kTableAt + (table ? kAiTableBytes : 0)));
  if (r) {
    // Filled before it is added: loader jobs may find it the moment it is in the pool.
    SafeCopyString(r->name, name, sizeof r->name);
    SafeCopyString(r->chrId, c->m_chrIdText, sizeof r->chrId);
    SafeCopyString(r->modelFolder, c->m_modelFolder, sizeof r->modelFolder);
    r->typeId = typeId;
    r->params = TakeParams(c);
    std::memcpy(r->aiSettings, settings, kAiSettingsBytes);
    if (table) {
      r->aiTable = reinterpret_cast<MonsterActEntry*>(reinterpret_cast<uint8_t*>(r) + kTableAt);
      std::memcpy(static_cast<void*>(r->aiTable), table, kAiTableBytes);
    }
    r->spawnCount = 1;
  }
  // A refused record is freed by the pool; the character keeps the read table until its type
  // id is pruned.
  if (TCMemMgr::Add(&StatusPool(), r)) {
    if (table) {
      PutAi(c, settings, r->aiTable);
      MemFree(table);
    }
    return r;
  }
  if (table && StatusPool().items) {
    PoolLock hold;
    GetFieldObjArea().orphanAiTables.emplace_back(typeId, table);
  } else {
    MemFree(table);
    PutAi(c, settings, nullptr);
  }
  return nullptr;
}

}  // namespace

bool ReadSabImage(const uint8_t* file, size_t size, uint8_t settings[kAiSettingsBytes], MonsterActEntry* table,
                  char* why, size_t whySize) {
  std::memset(settings, 0, kAiSettingsBytes);
  if (table) std::memset(static_cast<void*>(table), 0, kAiTableBytes);
  char local[128];
  if (!why || whySize == 0) {
    why = local;
    whySize = sizeof local;
  }
  why[0] = 0;
  if (!file || size != static_cast<size_t>(kSabFileBytes)) {
    std::snprintf(why, whySize, "%zu bytes, an action table file holds %d", file ? size : size_t{0}, kSabFileBytes);
    return false;
  }
  // The file has no check word: what it can be held to is its fields' ranges, and only a table
  // that runs (own-AI byte not 1) is read past its settings.
  if (file[kSabTableOffAt] != 1) {
    const auto rootStart = static_cast<int8_t>(file[kSabRootStartAt]);
    if (rootStart < 0 || rootStart > 7) {
      std::snprintf(why, whySize, "root start %d outside 0-7", rootStart);
      return false;
    }
    const uint8_t* entries = file + kSabTableAt;
    bool any = false;
    for (int32_t i = 0; i < kAiTableBytes && !any; ++i) any = entries[i] != 0;
    // A zeroed file: its table fires nothing, ever.
    if (!any) {
      std::snprintf(why, whySize, "no entry in its action table");
      return false;
    }
    for (int32_t e = 0; e < kActTableEntries; ++e)
      for (int32_t k = 0; k < 3; ++k)
        if (!ActExpressionFits(entries + e * static_cast<int32_t>(sizeof(MonsterActEntry)) + kSabExprAt + k * kActExprBytes)) {
          std::snprintf(why, whySize, "entry %d expression %d runs past its %d bytes", e, k + 1, kActExprBytes);
          return false;
        }
  }
  std::memcpy(settings, file + kSabSettingsAt, kAiSettingsBytes);
  const int32_t loaded = -1;  // the AI text id once loaded
  std::memcpy(settings, &loaded, sizeof loaded);
  if (table && file[kSabTableOffAt] != 1) std::memcpy(static_cast<void*>(table), file + kSabTableAt, kAiTableBytes);
  return true;
}

StatusRecord* FindStatusRecord(const char* name) {
  if (!name || !StatusPool().items) return nullptr;
  PoolLock hold;
  for (int32_t i = 0; i < StatusPool().count; ++i) {
    auto* r = static_cast<StatusRecord*>(StatusPool().items[i]);
    if (SameName(r->name, name)) return r;
  }
  return nullptr;
}

StatusRecord* FindStatusRecordOfType(int32_t typeId) {
  if (!StatusPool().items) return nullptr;
  PoolLock hold;
  for (int32_t i = 0; i < StatusPool().count; ++i) {
    auto* r = static_cast<StatusRecord*>(StatusPool().items[i]);
    if (r->typeId == typeId) return r;
  }
  return nullptr;
}

StatusRecord* CreateStatusRecord(const char* name, int32_t typeId, CCharMgr* character) {
  if (!name || !character) return nullptr;
  uint8_t settings[kAiSettingsBytes] = {};
  MonsterActEntry* table = nullptr;
  if (CMonster* m = AsMonster(character)) {
    std::memcpy(settings, &m->m_ms.settings, sizeof settings);
    table = m->m_ms.actionTable;
  }
  return AddRecord(name, typeId, character, settings, table);
}

void ApplyStatusRecord(const StatusRecord* r, CCharMgr* c) {
  if (!r || !c) return;
  SafeCopyString(c->m_chrIdText, r->chrId, sizeof c->m_chrIdText);
  SafeCopyString(c->m_modelFolder, r->modelFolder, sizeof c->m_modelFolder);
  PutParams(c, r->params);
  PutAi(c, r->aiSettings, r->aiTable);
  if (CMonster* m = AsMonster(c)) {
    // Later spawns take the starting move mode and the second AI byte at once.
    m->m_defaultAction = m->m_ms.settings.idleMode;
    m->m_ms.stance = m->m_ms.settings.stance;
  }
  c->m_typeId = r->typeId;
  RandomLevelInRange(c, r->params.status);
}

CArrangeBase* SpawnFromStatusRecord(StatusRecord* r) {
  if (!r) return nullptr;
  CArrangeBase* object = CreateCharacterByType(r->typeId);
  if (!object) return nullptr;
  ApplyStatusRecord(r, AsCharMgr(object));
  std::atomic_ref<int32_t>(r->spawnCount).fetch_add(1);
  return object;
}

CArrangeBase* SpawnCharacterFromParam(const char* name) {
  if (!name) return nullptr;
  if (StatusRecord* r = FindStatusRecord(name))
    if (CArrangeBase* object = SpawnFromStatusRecord(r)) return object;
  const StatusEntry* row = FindStatusEntry(GetFieldObjArea().statusTable, name);
  if (!row) return nullptr;
  CArrangeBase* object = CreateCharacterByType(row->typeId);
  CCharMgr* c = AsCharMgr(object);
  if (!c) return object;
  c->m_typeId = row->typeId;
  SafeCopyString(c->m_chrIdText, row->name, sizeof c->m_chrIdText);
  LowerCaseName(c->m_chrIdText);
  SafeCopyString(c->m_modelFolder, row->text68, sizeof c->m_modelFolder);
  PutParams(c, ParamsFromRow(*row));
  uint8_t settings[kAiSettingsBytes];
  MonsterActEntry* table = nullptr;
  // A field monster without its table stands idle; any other character may have none.
  ReadSabFile(SabFileOf(*row, name), dynamic_cast<CMonsSAI*>(c) != nullptr, settings, &table);
  PutAi(c, settings, table);
  AddRecord(name, row->typeId, c, settings, table);
  return object;
}

void PruneStatusRecords() {
  if (!StatusPool().items) return;
  // Sized to what they hold: every placed object, every record.
  std::vector<int32_t> live, drop;
  for (int32_t i = 0, n = ArrangeCount(); i < n; ++i) {
    const CArrangeBase* o = ArrangeAt(i);
    if (!o || o->Kind() == 0) continue;
    const CCharMgr* c = AsCharMgr(o);
    const int32_t id = c ? c->m_typeId : o->TypeId();
    if (std::find(live.begin(), live.end(), id) == live.end()) live.push_back(id);
  }
  for (int32_t i = 0; StatusRecord* r = RecordAt(i); ++i) {
    const int32_t id = r->typeId;
    if (KeptType(id) || std::find(live.begin(), live.end(), id) != live.end()) continue;
    if (std::find(drop.begin(), drop.end(), id) == drop.end()) drop.push_back(id);
  }
  for (const int32_t id : drop)
    for (int32_t i = StatusRecordCount() - 1; i >= 0; --i)
      if (StatusRecord* r = RecordAt(i); r && r->typeId == id) DropRecord(r);
  DropOrphans([](int32_t id, const std::vector<int32_t>& ids) {
    return !KeptType(id) && std::find(ids.begin(), ids.end(), id) == ids.end();
  }, live);
}

void StatusMgrClear() {
  for (int32_t i = StatusRecordCount() - 1; i >= 0; --i)
    if (StatusRecord* r = RecordAt(i)) DropRecord(r);
  DropOrphans([](int32_t, const std::vector<int32_t>&) { return true; }, {});
  GetFieldObjArea().orphanAiTables.clear();
}

int32_t StatusRecordCount() {
  if (!StatusPool().items) return 0;
  PoolLock hold;
  return StatusPool().count;
}

int32_t ReadCharValueToken(const char* text, ScriptValue* out, CCharMgr* character, int32_t length) {
  char token[kValueTokenMax + 1];
  int32_t n = text ? std::max(length, 0) : 0;
  if (n > kValueTokenMax) {
    ErrorLog("ReadCharValueToken : token of %d characters cut to %d\n", n, kValueTokenMax);
    n = kValueTokenMax;
  }
  int32_t i = 0;
  for (; i < n && text[i]; ++i) token[i] = text[i];
  token[i] = 0;
  int32_t key = -1;
  if (const CMonster* m = AsMonster(character)) key = m->m_ms.settings.settingsWord;
  const GameContext* game = GetCharaArea().game;
  ScrOperatorBase* scripts = game ? game->scriptText : nullptr;
  const int32_t asInt = scripts ? scripts->GetValueInt(key, token, character, nullptr) : ScrNumberValue(token);
  const float asFloat = scripts ? scripts->GetValueFloat(key, token, character, nullptr) : ScrDecimalFloat(token);
  if (std::fabs(asFloat - static_cast<float>(asInt)) >= 0.0001f) {
    *out = ScriptValue{asFloat, 0, 1};
  } else {
    *out = ScriptValue{0.0f, asInt, 0};
  }
  return 1;
}

void StatusRecordsInstall() {
  PlaceHooks& place = GetFieldArea().place;
  place.findStatusRecord = [](const char* name) -> void* { return FindStatusRecord(name); };
  place.statusRecordType = [](void* record) { return static_cast<StatusRecord*>(record)->typeId; };
  place.applyStatusRecord = [](void* record, CArrangeBase* object) {
    auto* r = static_cast<StatusRecord*>(record);
    ApplyStatusRecord(r, AsCharMgr(object));
    std::atomic_ref<int32_t>(r->spawnCount).fetch_add(1);
  };
  place.spawnCharacterFromParam = SpawnCharacterFromParam;
  // The asynchronous loader reads the file of a class without a record on a worker, ahead of
  // the spawn that makes the record.
  AsyncLoadHooks& async = GetFieldArea().async.hooks;
  async.statusRecordExists = [](const char* cls) { return FindStatusRecord(cls) != nullptr; };
  async.readParameterText = ReadParameterText;
  // A bound character takes the snapshot of its type; a binding is no spawn, so no count.
  GetCharaArea().bindHooks.applyStatusRecord = [](CCharMgr* chr) {
    if (chr) ApplyStatusRecord(FindStatusRecordOfType(chr->m_typeId), chr);
  };
  MonsterServices& monsters = GetMonsterArea().services;
  monsters.findStatusRecord = [](const char* name) -> const void* { return FindStatusRecord(name); };
  monsters.statusRecordType = [](const void* record) { return static_cast<const StatusRecord*>(record)->typeId; };
  // The teardown deletes every placed object after this step: the map object set lets go of
  // its rows' characters first.
  GetSceneHooks().services[kSvcSweepStatusRecords] = [](GameScene*) {
    MapObjSetForget(&GetFieldObjArea().mapObjSet);
    PruneStatusRecords();
  };
}
