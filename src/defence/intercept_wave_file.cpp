#include "defence/intercept_wave_file.h"

#include "defence/intercept_run_words.h"

#include <cmath>
#include <cstring>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/save_members.h"
#include "hal/crt_rand.h"
#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "party/party_levels.h"
#include "table/object_set.h"
#include "table/status_table.h"
#include "table/table_area.h"
#include "table/table_file.h"

namespace {

constexpr float kUnplaced = -100000.0f;

enum class Section { kNone, kBase, kWave, kDefine, kPowerful, kGenerator, kIgnored };

bool ScriptRow(const char* first) { return first[0] != '\0' && first[0] != ' ' && first[0] != '/'; }

// Texts are copied into the string area; the counting pass only adds up their bytes.
struct Texts {
  char* strings = nullptr;
  int64_t used = 1;
  int64_t size = 0;
  int32_t Put(const char* text) {
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    if (length == 0) return 0;
    if (!strings) {
      used += length + 1;
      return 0;
    }
    if (used + length + 1 > size) return 0;
    std::memcpy(strings + used, text, static_cast<size_t>(length) + 1);
    const int32_t offset = static_cast<int32_t>(used);
    used += length + 1;
    return offset;
  }
};

struct Counts {
  int32_t waves = 0, groups = 0, defines = 0, powerful = 0, crystals = 0;
  int32_t generators[kWaveGeneratorSections] = {};
};

// One walk of the rows: with `wave` null it only counts; otherwise it fills the records the
// counting walk made room for (the same rules, so the two walks agree row for row).
class Walker {
 public:
  Walker(const CsvTextReader* table, const TableSymbolText* symbols, CInterceptWave* wave, Counts* counts,
         Texts* texts)
      : t_(table), symbols_(symbols), wave_(wave), counts_(counts), texts_(texts) {}

  void Run() {
    for (int32_t row = 0; row < t_->rows; ++row) {
      row_ = row;
      const char* first = Cell(0);
      if (!ScriptRow(first)) continue;
      if (first[0] == '[') {
        Header(first);
        continue;
      }
      switch (section_) {
        case Section::kBase: BaseRow(first); break;
        case Section::kWave: GroupRow(); break;
        case Section::kDefine: DefineRow(); break;
        case Section::kPowerful: PowerfulRow(); break;
        case Section::kGenerator: GeneratorListRow(); break;
        default: break;
      }
    }
  }

 private:
  const char* Cell(int32_t c) const { return TableCell(t_, row_, c); }
  int32_t Int(int32_t c) const { return symbols_ ? symbols_->Int(Cell(c)) : 0; }
  float Float(int32_t c) const { return symbols_ ? symbols_->Float(Cell(c)) : 0.0f; }
  int32_t Text(int32_t c) const { return texts_->Put(Cell(c)); }
  bool Filling() const { return wave_ != nullptr; }

  void Header(const char* first) {
    if (!std::strcmp(first, "[BASE]")) {
      section_ = Section::kBase;
      const int32_t map = Text(1);
      const int32_t call = Text(3);
      if (Filling()) {
        wave_->mapPathText = map;
        wave_->baseValue = Float(2);
        wave_->startCallText = call;
      }
    } else if (!std::strcmp(first, "[WAVE]")) {
      section_ = Section::kWave;
      const int32_t call = Text(4);
      current_ = counts_->waves++;
      if (Filling()) {
        WaveRecord& w = wave_->waves[current_];
        w.enemyCap = Int(1);
        w.length = Int(2);
        w.kind = Int(3);
        w.endCall = call;
        w.cell5 = Int(5);
        w.cell6 = Int(6);
        w.groups = NextGroup();
        w.groupCount = 0;
      }
    } else if (!std::strcmp(first, "[DEFINE_ENEMY]")) {
      section_ = Section::kDefine;
    } else if (!std::strcmp(first, "[POWERFUL_ENEMY]")) {
      section_ = Section::kPowerful;
    } else if (!std::strncmp(first, "[GENERATOR", 10) && std::strlen(first) > 10 &&
               TableDecimalInt(first + 10) >= 1 && TableDecimalInt(first + 10) <= kWaveGeneratorSections) {
      section_ = Section::kGenerator;
      generator_ = TableDecimalInt(first + 10) - 1;
    } else {
      section_ = Section::kIgnored;
    }
  }

  WaveGroupRow* NextGroup() const { return groupBase_ + groupsUsed_; }

  void GroupRow() {
    if (current_ < 0) return;
    ++counts_->groups;
    if (!Filling()) return;
    WaveRecord& w = wave_->waves[current_];
    WaveGroupRow& g = groupBase_[groupsUsed_++];
    g.time = Int(0);
    g.portal = Int(1);
    g.define = Int(2);
    g.spawnTime = 0.0f;
    ++w.groupCount;
  }

  void DefineRow() {
    const int32_t index = counts_->defines++;
    const int32_t name = Text(1), variant = Text(2), third = Text(3);
    if (!Filling()) return;
    EnemyDefine& d = wave_->defines[index];
    d.duration = Int(0);
    d.name = name;
    d.variant = variant;
    d.third = third;
    d.score = Int(4);
    d.scale = Float(5);
    d.level = Int(6);
  }

  void PowerfulRow() {
    const int32_t index = counts_->powerful++;
    if (!Filling()) return;
    PowerfulEnemyRow& p = wave_->powerful[index];
    p.wave = Int(0);
    p.x = Float(1);
    p.y = Float(2);
    p.z = Float(3);
    p.define = Int(4);
  }

  void GeneratorListRow() {
    const int32_t index = counts_->generators[generator_]++;
    const int32_t name = Text(2), variant = Text(3), third = Text(4);
    if (!Filling()) return;
    GeneratorRow& g = wave_->generatorLists[generator_][index];
    g.life = Int(0);
    g.weight = Int(1);
    g.name = name;
    g.variant = variant;
    g.third = third;
    g.value = Int(5);
    g.score = Int(6);
  }

  // The number after a [BASE] keyword, and whether the row's number lies in [low, high].
  bool Numbered(const char* first, const char* keyword, int32_t low, int32_t high, int32_t* n) const {
    const size_t k = std::strlen(keyword);
    if (std::strncmp(first, keyword, k) != 0) return false;
    *n = TableDecimalInt(first + k);
    return *n >= low && *n <= high;
  }

  void ObjectSlot(int32_t slot) {
    if (!Filling()) return;
    WaveObjectSlot& o = wave_->objectSlots[slot];
    o.x = Float(1);
    o.y = Float(2);
    o.z = Float(3);
    o.yaw = Float(4);
  }

  void BaseRow(const char* first) {
    int32_t n = 0;
    auto starts = [first](const char* keyword) { return std::strncmp(first, keyword, std::strlen(keyword)) == 0; };
    if (starts("PLAYER")) {
      if (!Numbered(first, "PLAYER", 1, kWavePartySlots, &n) || !Filling()) return;
      float* slot = wave_->partySlots[n - 1];
      for (int32_t i = 0; i < 4; ++i) slot[i] = Float(1 + i);
      wave_->relativeFlags[n - 1] = Int(5) != 0 ? 1 : 0;
    } else if (starts("BASE")) {
      if (Numbered(first, "BASE", 1, 10, &n)) ObjectSlot(n - 1);
    } else if (starts("DECOY")) {
      if (Numbered(first, "DECOY", 0, 39, &n)) ObjectSlot(10 + n);
    } else if (starts("PENTACLE")) {
      if (Numbered(first, "PENTACLE", 1, 4, &n)) ObjectSlot(49 + n);
    } else if (starts("MUSKET")) {
      if (Numbered(first, "MUSKET", 1, 4, &n)) ObjectSlot(53 + n);
    } else if (starts("GONG")) {
      if (first[4] == '\0' || TableDecimalInt(first + 4) == 1) ObjectSlot(58);
    } else if (starts("PORTAL")) {
      if (!Numbered(first, "PORTAL", 1, kWavePortals, &n) || !Filling()) return;
      PortalSlot& p = wave_->portals[n - 1];
      p.x = Float(1);
      p.y = Float(2);
      p.z = Float(3);
      p.radius = Float(4);
      p.level = Int(5);
      p.group = Int(6);
    } else if (starts("GENERATOR")) {
      if (!Numbered(first, "GENERATOR", 1, 8, &n)) return;
      const int32_t name = Text(6);
      if (!Filling()) return;
      GeneratorSlot& g = wave_->generatorSlots[n - 1];
      g.x = Float(1);
      g.y = Float(2);
      g.z = Float(3);
      g.yaw = Float(4);
      g.distance = Float(5);
      g.enemyName = name;
      g.interval = Int(7);
      g.limit = Int(8);
    } else if (starts("BOSS")) {
      int32_t texts[3];
      for (int32_t i = 0; i < 3; ++i) texts[i] = Text(2 + i);
      if (!Filling()) return;
      WaveBossRecord& b = wave_->boss;
      b.wave = Int(1);
      for (int32_t i = 0; i < 3; ++i) b.texts[i] = texts[i];
      b.value = Int(5);
      b.score = Int(6);
    } else if (starts("CRYSTAL")) {
      const int32_t index = counts_->crystals++;
      const int32_t kind = Text(6);
      if (!Filling()) return;
      CrystalRow& c = wave_->crystals[index];
      c.wave = Int(1);
      c.x = Float(2);
      c.y = Float(3);
      c.z = Float(4);
      c.yaw = Float(5) * intercept_run::kRadiansPerDegree;
      c.kindName = kind;
    }
  }

 public:
  WaveGroupRow* groupBase_ = nullptr;

 private:
  const CsvTextReader* t_;
  const TableSymbolText* symbols_;
  CInterceptWave* wave_;
  Counts* counts_;
  Texts* texts_;
  int32_t row_ = 0;
  Section section_ = Section::kNone;
  int32_t current_ = -1;
  int32_t generator_ = 0;
  int32_t groupsUsed_ = 0;
};

template <typename T>
T* Carve(char** cursor, int32_t count) {
  T* out = reinterpret_cast<T*>(*cursor);
  *cursor += static_cast<size_t>(count) * sizeof(T);
  return out;
}

}  // namespace

void CInterceptWave::ResetPlacement(CInterceptWave* wave) {
  std::memset(wave->partySlots, 0, sizeof wave->partySlots);
  std::memset(wave->relativeFlags, 0, sizeof wave->relativeFlags);
  wave->baseValue = 1.0f;
  wave->boss = WaveBossRecord{-1, {-1, -1, -1}, -1, 0};
  for (WaveObjectSlot& o : wave->objectSlots) o = WaveObjectSlot{kUnplaced, 0.0f, 0.0f, 0.0f, 1.0f};
  for (PortalSlot& p : wave->portals) p = PortalSlot{kUnplaced, 0.0f, 0.0f, 1.0f, 0, 0};
  for (GeneratorSlot& g : wave->generatorSlots) g = GeneratorSlot{kUnplaced, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0};
}

void CInterceptWave::Free(CInterceptWave* wave) {
  // Every record shares the block that begins with the wave array.
  if (wave->strings) MemFree(wave->waves);
  wave->strings = nullptr;
  wave->waves = nullptr;
  wave->defines = nullptr;
  wave->powerful = nullptr;
  for (GeneratorRow*& list : wave->generatorLists) list = nullptr;
  wave->crystals = nullptr;
  wave->mapPathText = wave->startCallText = 0;
  wave->waveTotal = 0;
  wave->waveCount = wave->defineCount = wave->powerfulCount = wave->crystalCount = 0;
  std::memset(wave->generatorCounts, 0, sizeof wave->generatorCounts);
  ResetPlacement(wave);
}

bool CInterceptWave::Init(CInterceptWave* wave, GameContext* game, GameScene*, const char* path, int32_t waveTotal) {
  ScrOperatorBase* scripts = game && game->objectSets.get() ? game->objectSets->scriptText : nullptr;
  if (!scripts) scripts = GetTableArea().symbolManager.load();
  return Init(wave, scripts, path, waveTotal);
}

bool CInterceptWave::Init(CInterceptWave* wave, ScrOperatorBase* scripts, const char* path, int32_t waveTotal) {
  Free(wave);
  CsvTextReader csv{};
  if (!path || !TableOpen(&csv, path)) {
    ErrorLog("Don't Open File \"%s\" in CInterceptWave::Init().\n", path ? path : "");
    return false;
  }
  Counts counts;
  Texts sizing;
  Walker(&csv, nullptr, nullptr, &counts, &sizing).Run();
  int32_t generatorRows = 0;
  for (int32_t n : counts.generators) generatorRows += n;
  const int64_t recordBytes = static_cast<int64_t>(counts.waves) * sizeof(WaveRecord) +
                              static_cast<int64_t>(counts.groups) * sizeof(WaveGroupRow) +
                              static_cast<int64_t>(counts.defines) * sizeof(EnemyDefine) +
                              static_cast<int64_t>(counts.powerful) * sizeof(PowerfulEnemyRow) +
                              static_cast<int64_t>(generatorRows) * sizeof(GeneratorRow) +
                              static_cast<int64_t>(counts.crystals) * sizeof(CrystalRow);
  const int64_t textBytes = sizing.used + 1;
  char* block = static_cast<char*>(MemCalloc(1, static_cast<size_t>(recordBytes + textBytes)));
  if (!block) {
    TableFree(&csv);
    return false;
  }
  char* cursor = block;
  wave->waves = Carve<WaveRecord>(&cursor, counts.waves);
  WaveGroupRow* groups = Carve<WaveGroupRow>(&cursor, counts.groups);
  wave->defines = Carve<EnemyDefine>(&cursor, counts.defines);
  wave->powerful = Carve<PowerfulEnemyRow>(&cursor, counts.powerful);
  for (int32_t s = 0; s < kWaveGeneratorSections; ++s)
    wave->generatorLists[s] = Carve<GeneratorRow>(&cursor, counts.generators[s]);
  wave->crystals = Carve<CrystalRow>(&cursor, counts.crystals);
  wave->strings = cursor;
  Texts texts{wave->strings, 1, textBytes};
  Counts filled;
  {
    TableSymbolText symbols(scripts, "script/inccc3.scp");
    Walker fill(&csv, &symbols, wave, &filled, &texts);
    fill.groupBase_ = groups;
    fill.Run();
  }
  wave->waveCount = counts.waves;
  wave->defineCount = counts.defines;
  wave->powerfulCount = counts.powerful;
  wave->crystalCount = counts.crystals;
  std::memcpy(wave->generatorCounts, counts.generators, sizeof wave->generatorCounts);
  TableFree(&csv);
  wave->waveTotal = waveTotal;
  return true;
}

const GeneratorRow* PickGeneratorRow(const CInterceptWave* wave, int32_t section, int32_t* outIndex) {
  if (outIndex) *outIndex = -1;
  // Sections are 0-based here (generator n uses list n); 8 is the boss's.
  if (section < 0 || section >= kWaveGeneratorSections) return nullptr;
  const GeneratorRow* rows = wave->generatorLists[section];
  const int32_t count = wave->generatorCounts[section];
  if (!rows || count <= 0) return nullptr;
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += rows[i].weight;
  if (sum <= 0) return nullptr;
  int64_t pick = hal::CrtRand() % sum;
  for (int32_t i = 0; i < count; ++i) {
    pick -= rows[i].weight;
    if (pick <= 0) {
      if (outIndex) *outIndex = i;
      return &rows[i];
    }
  }
  return nullptr;
}

int32_t PickPortal(const CInterceptWave* wave, int32_t preferred, int32_t minLevel) {
  int32_t preference = preferred - 1;
  int32_t candidates[kWavePortals];
  int32_t n = 0;
  for (int32_t i = 0; i < kWavePortals; ++i) {
    const PortalSlot& p = wave->portals[i];
    if (p.x < intercept_run::kPlacedAbove) {
      if (i == preference) preference = -1;
      continue;
    }
    if (p.level >= minLevel) candidates[n++] = i;
  }
  if (preference >= 0 && preference < n) return preference;
  if (n == 0) return 0;
  return candidates[hal::CrtRand() % n];
}

void RandomPointAtPortal(const CInterceptWave* wave, float out[4], int32_t preferred, int32_t minLevel) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const PortalSlot& p = wave->portals[PickPortal(wave, preferred, minLevel)];
  const float distance = RandomUnitFloat() * p.radius;
  const float angle = RandomUnitFloat() * 2.0f * intercept_run::kPi - intercept_run::kPi;
  out[0] = p.x + distance * std::cos(angle);
  out[1] = p.y + distance * std::sin(angle);
  out[2] = p.z;
}

float SumWaveEnemyValue(const CInterceptWave* wave, GameScene* scene, int32_t n) {
  const WaveRecord* w = WaveAt(wave, n);
  const GameContext* game = scene ? scene->context : nullptr;
  const StatusTable* status = game ? game->statusTable.get() : nullptr;
  if (!w || !status) return 0.0f;
  float sum = 0.0f;
  for (int32_t r = 0; r < w->groupCount; ++r) {
    const EnemyDefine* d = WaveDefineAt(wave, w->groups[r].define);
    if (!d) continue;
    // The lookup folds ASCII capitals; two-byte characters pass unchanged.
    char name[32];
    TableCopyText(name, WaveText(wave, d->name), sizeof name);
    const StatusEntry* entry = FindStatusEntry(status, name);
    if (!entry) continue;
    LevelStatus level{};
    level.level = static_cast<int16_t>(d->level);
    CalcLevelStats(scene, &level, entry->typeId, 0.5f, 0.5f);
    sum += level.maxHp;
  }
  return sum;
}
