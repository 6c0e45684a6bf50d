#include "game/bgm_player.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "libmisc/run_trace.h"
#include "sound/sound_engine.h"
#include "sound/sound_request.h"
#include "table/table_file.h"

namespace {

// What the loaded rows point into; freed with the table.
struct BgmBlock {
  std::deque<std::string> texts;
  std::deque<std::vector<int32_t>> lists;
  std::vector<BgmTableEntry> pieces;
  std::vector<BgmStateEntry> states;
};

const char* Cell(const CsvTextReader& csv, int32_t row, int32_t column) {
  return column < csv.columns ? csv.Cell(row, column) : "";
}
int32_t ReadInt(const BgmCellReader* r, const char* text) {
  if (!text || !*text) return 0;
  return r && r->readInt ? r->readInt(r->user, text) : TableDecimalInt(text);
}
float ReadFloat(const BgmCellReader* r, const char* text) {
  if (!text || !*text) return 0.0f;
  return r && r->readFloat ? r->readFloat(r->user, text) : TableDecimalFloat(text);
}
const char* Keep(BgmBlock* block, const char* text) { return block->texts.emplace_back(text ? text : "").c_str(); }

bool IsDataRow(const CsvTextReader& csv, int32_t row) {
  const char* first = Cell(csv, row, 0);
  return first && first[0] && first[0] != '/';
}

// One entry per line of the cell (line feeds and carriage returns both end a line), each cut
// to 31 bytes; bytes that cannot begin a UTF-8 character are logged and skipped. The list is
// sized for the entries found, however the lines were separated.
BgmFlagList ReadFlagList(BgmBlock* block, const char* cell, const BgmCellReader* symbols) {
  std::vector<int32_t>& list = block->lists.emplace_back();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cell ? cell : ""); *p;) {
    char token[32];
    int32_t n = 0;
    while (*p && *p != '\n' && *p != '\r') {
      const unsigned char b = *p;
      int32_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
      if (length == 0) {
        ErrorLog("this code isn't UTF 1st byte code.");
        ++p;
        continue;
      }
      for (int32_t i = 0; i < length && *p && *p != '\n' && *p != '\r'; ++i, ++p)
        if (n < 31) token[n++] = static_cast<char>(*p);
    }
    token[n] = 0;
    if (n > 0) list.push_back(ReadInt(symbols, token));
    while (*p == '\n' || *p == '\r') ++p;
  }
  return {static_cast<int32_t>(list.size()), list.data()};
}

int32_t RoundNearest(float v) { return static_cast<int32_t>(std::lround(v)); }

void PostVolume(BgmPlayer* player, int32_t channel, int32_t fadeMs, float volume) {
  SoundRequest request{};
  request.type = kSoundReqBgmSetVolume;
  request.p1 = channel;
  request.p2 = fadeMs;
  request.f1 = volume;
  player->sound->PostBgmRequest(request);
}

bool Running(const BgmPlayer* player) { return player->sound && player->sound->Running(); }

void StopBank(BgmPlayer* player, int32_t fadeMs) {
  if (Running(player)) player->sound->StopBgm(8 * player->Bank(), fadeMs);
}
void ForgetCurrent(BgmPlayer* player) {
  if (player->currentId != -1) player->previousId = player->currentId;
  player->currentId = -1;
}

const BgmTableEntry* FindPiece(const BgmPlayer* player, int32_t id) {
  for (int32_t i = 0; i < player->rowCount; ++i)
    if (player->rows[i].id == id) return &player->rows[i];
  return nullptr;
}

bool ListAll(const BgmFlagList& list, const BgmWorld* world, bool set) {
  for (int32_t i = 0; i < list.count; ++i) {
    const bool on = world->gameFlag && world->gameFlag(list.flags[i]) != 0;
    if (on != set) return false;
  }
  return true;
}

}  // namespace

bool LoadBgmTableFrom(BgmPlayer* player, const CsvTextReader& csv, const BgmCellReader* symbols) {
  FreeBgmTable(player);
  auto* block = new BgmBlock();
  for (int32_t row = 0; row < csv.rows; ++row) {
    if (!IsDataRow(csv, row)) continue;
    BgmTableEntry e{};
    e.id = ReadInt(symbols, Cell(csv, row, 0));
    e.loop = ReadInt(symbols, Cell(csv, row, 1)) != 0 ? 1 : 0;
    e.loopStart = ReadInt(symbols, Cell(csv, row, 2));
    e.loopEnd = ReadInt(symbols, Cell(csv, row, 3));
    for (int32_t j = 0; j < kBgmTracks; ++j) {
      e.tracks[j] = Keep(block, Cell(csv, row, 4 + 2 * j));
      e.volumes[j] = ReadInt(symbols, Cell(csv, row, 5 + 2 * j));
    }
    block->pieces.push_back(e);
  }
  player->block = block;
  player->rows = block->pieces.data();
  player->rowCount = static_cast<int32_t>(block->pieces.size());
  return player->rowCount > 0;
}

bool LoadBgmStateTableFrom(BgmStateMachine* machine, const CsvTextReader& csv, const BgmCellReader* symbols) {
  FreeBgmStateTable(machine);
  auto* block = new BgmBlock();
  for (int32_t row = 0; row < csv.rows; ++row) {
    if (!IsDataRow(csv, row)) continue;
    BgmStateEntry e{};
    e.name = Keep(block, Cell(csv, row, 0));
    e.piece = ReadInt(symbols, Cell(csv, row, 1));
    e.priority = ReadInt(symbols, Cell(csv, row, 2));
    e.map = Keep(block, Cell(csv, row, 3));
    e.flag633 = ReadInt(symbols, Cell(csv, row, 4));
    e.state = Keep(block, Cell(csv, row, 5));
    e.required = ReadFlagList(block, Cell(csv, row, 6), symbols);
    e.forbidden = ReadFlagList(block, Cell(csv, row, 7), symbols);
    e.fade = ReadFloat(symbols, Cell(csv, row, 8));
    for (int32_t j = 0; j < kBgmTracks; ++j) e.overrides[j] = ReadFloat(symbols, Cell(csv, row, 9 + j));
    for (int32_t m = 0; m < kBgmModulations; ++m) {
      e.modulations[m].kind = ReadInt(symbols, Cell(csv, row, 17 + 3 * m));
      e.modulations[m].track = ReadInt(symbols, Cell(csv, row, 18 + 3 * m));
      e.modulations[m].scale = ReadFloat(symbols, Cell(csv, row, 19 + 3 * m));
    }
    block->states.push_back(e);
  }
  machine->block = block;
  machine->rows = block->states.data();
  machine->rowCount = static_cast<int32_t>(block->states.size());
  return machine->rowCount > 0;
}

void FreeBgmTable(BgmPlayer* player) {
  delete static_cast<BgmBlock*>(player->block);
  player->block = nullptr;
  player->rows = nullptr;
  player->rowCount = 0;
}

void FreeBgmStateTable(BgmStateMachine* machine) {
  delete static_cast<BgmBlock*>(machine->block);
  machine->block = nullptr;
  machine->rows = nullptr;
  machine->rowCount = 0;
  machine->current = nullptr;
  machine->holdValue = kBgmNothingPicked;
}

namespace {
template <typename Load, typename Target>
bool LoadNamed(Target* target, const char* name, Load load) {
  CsvTextReader csv{};
  if (!TableOpenNeeded(&csv, name)) {
    load(target, csv, nullptr);
    return false;
  }
  const bool taken = load(target, csv, nullptr);
  // The game's music comes from these tables: one without a row plays none.
  if (!taken) {
    char twin[kPathSize];
    TableTwinPath(twin, sizeof twin, name);
    LogRefusedFile(twin, "no rows in it");
  }
  TableFree(&csv);
  return taken;
}
}  // namespace

bool LoadBgmTable(BgmPlayer* player) { return LoadNamed(player, "text/bgmtbl.csv", LoadBgmTableFrom); }
bool LoadBgmStateTable(BgmStateMachine* machine) {
  return LoadNamed(machine, "text/bgmstate.csv", LoadBgmStateTableFrom);
}

const BgmStateEntry* PickBgmState(const BgmStateMachine* machine, const BgmWorld* world) {
  int32_t best = -999999;
  const BgmStateEntry* result = nullptr;
  const bool scene = world->hasScene && world->hasScene();
  for (int32_t i = 0; i < machine->rowCount; ++i) {
    const BgmStateEntry& row = machine->rows[i];
    if (row.priority <= best) continue;
    if (row.flag633 != 0 && (!world->gameFlag || world->gameFlag(633) != row.flag633)) continue;
    if (!ListAll(row.required, world, true) || !ListAll(row.forbidden, world, false)) continue;
    if (row.map[0] && (!scene || !world->mapName || std::strcmp(world->mapName(), row.map) != 0)) continue;
    if (row.state[0] && (!world->stateActive || !world->stateActive(row.state))) continue;
    result = &row;
    best = row.priority;
  }
  return result;
}

void BgmPlay(BgmPlayer* player, int32_t id, int32_t fade, const int32_t* volumes) {
  const int32_t d = fade != 0 ? fade : 30;
  const int32_t dMs = BgmUnitsToMs(d);
  if (id == 0) {
    StopBank(player, dMs);
    ForgetCurrent(player);
  } else if (id == kBgmNoMusic || id == player->currentId) {
    return;
  }
  StopBank(player, dMs);
  ForgetCurrent(player);
  player->Bank() ^= 1;
  for (int32_t i = 0; i < kBgmVolumeEntries; ++i)
    if (player->entryStates[i] == kBgmEntryDelayed) player->entries[i].value = -1;
  if (const BgmTableEntry* row = FindPiece(player, id)) {
    BgmGroupSetup setup;
    setup.Reset();
    setup.startOffset = 0;
    setup.wait = 0;
    setup.loop = row->loop;
    setup.loopStart = row->loopStart;
    setup.loopEnd = row->loopEnd;
    const char* root = player->world && player->world->dataRoot ? player->world->dataRoot : "";
    for (int32_t j = 0; j < kBgmTracks; ++j) {
      if (!row->tracks[j][0]) continue;
      BgmGroupItem& item = setup.items[setup.itemCount];
      SafeFormat(item.path, sizeof item.path, "%s/%s%s.ogg", root, "bgm/", row->tracks[j]);
      const bool probes = player->world && player->world->fileOpens;
      if (!(probes && player->world->fileOpens(item.path))) {
        char ogg[sizeof item.path];
        SafeCopyString(ogg, item.path, sizeof ogg);
        SafeFormat(item.path, sizeof item.path, "%s/%s%s.opus", root, "bgm/", row->tracks[j]);
        // The table names a track that is in neither form: its line names the form it names first,
        // and the table, as a changed byte in the name is the table's fault.
        if (probes && !FileExists(ogg) && !FileExists(item.path)) {
          char table[kPathSize];
          TableTwinPath(table, sizeof table, "text/bgmtbl.csv");
          LogRefusedFile(ogg, "not found (nor as .opus; the music table %s names it)", table);
        }
      }
      item.channel = j + 8 * player->Bank();
      item.fadeInMs = fade < 0 ? 0 : BgmUnitsToMs(fade);
      const int32_t percent = volumes && volumes[j] >= 0 ? volumes[j] : row->volumes[j];
      const float volume = static_cast<float>(percent) / 100.0f;
      item.volume = volume < 0.0f ? 0.0f : (volume > 4.0f ? 4.0f : volume);
      item.sendIndex = j;
      ++setup.itemCount;
    }
    if (Running(player)) {
      player->sound->PlayBgmGroup(setup);
      if (player->holdPaused) player->sound->PauseBgm(8 * player->Bank());
    }
  }
  ForgetCurrent(player);
  player->currentId = id;
}

void BgmStateStep(BgmStateMachine* machine, BgmPlayer* player, float frameStep) {
  const BgmWorld* world = player->world;
  bool changed = false;
  if (machine->holdValue < kBgmHoldRow && world) {
    const BgmStateEntry* picked = PickBgmState(machine, world);
    if (picked != machine->current) {
      RUN_TRACE_EVENT("bgm state %s", picked && picked->name ? picked->name : "none");
      if (!picked) {
        machine->current = nullptr;
        StopBank(player, 1000);
        ForgetCurrent(player);
        machine->holdValue = kBgmNothingPicked;
        return;
      }
      machine->current = picked;
      machine->holdValue = picked->priority;
      machine->fadeRemaining = picked->fade;
      changed = true;
    }
  }
  const BgmStateEntry* row = machine->current;
  if (!row) return;
  if (!changed && machine->fadeRemaining > 0.0f) {
    // The engine's channel fades carry the change; only the time left is handed on.
    machine->fadeRemaining -= frameStep;
    if (machine->fadeRemaining < 0.0f) machine->fadeRemaining = 0.0f;
  }

  int32_t volumes[kBgmTracks] = {};
  if (const BgmTableEntry* piece = FindPiece(player, row->piece))
    for (int32_t j = 0; j < kBgmTracks; ++j) volumes[j] = piece->volumes[j];
  for (int32_t j = 0; j < kBgmTracks; ++j)
    if (row->overrides[j] >= 0.0f) volumes[j] = RoundNearest(row->overrides[j]);
  const bool scene = world && world->hasScene && world->hasScene();
  for (const BgmModulation& m : row->modulations) {
    if (m.track < 0 || m.track > 7 || m.kind < 1 || m.kind > 9 || !scene) continue;
    const float low = world->balanceValue ? world->balanceValue(362 + m.kind, 2) : 0.0f;
    const float high = world->balanceValue ? world->balanceValue(362 + m.kind, 3) : 0.0f;
    float range = high - low;
    if (std::fabs(range) < 0.001f) range = range < 0.0f ? -0.001f : 0.001f;
    const float param = world->musicParameter ? world->musicParameter(m.kind) : 0.0f;
    float t = (param - low) / range;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const int32_t v = RoundNearest(static_cast<float>(volumes[m.track]) + t * m.scale);
    volumes[m.track] = v < 0 ? 0 : v;
  }

  const int32_t n = RoundNearest(machine->fadeRemaining);
  if (player->currentId != row->piece) {
    StopBank(player, BgmUnitsToMs(n));
    ForgetCurrent(player);
    BgmPlay(player, row->piece, n, volumes);
    return;
  }
  if (!Running(player)) return;
  for (int32_t j = 0; j < kBgmTracks; ++j) {
    const int32_t channel = j + 8 * player->Bank();
    if (channel > 16) continue;
    int32_t a = 10000 - volumes[j] * 100;
    a = a < -30000 ? -30000 : (a > 10000 ? 10000 : a);
    PostVolume(player, channel, BgmUnitsToMs(n), static_cast<float>(10000 - a) * 0.0001f);
  }
}

void PostMusicBusVolume(BgmPlayer* player, int32_t attenuation) {
  if (!Running(player)) return;
  double a = std::trunc(10000.0 - (10000.0 - attenuation) * 0.3334);
  a = a < -30000.0 ? -30000.0 : (a > 10000.0 ? 10000.0 : a);
  PostVolume(player, -1, 0, static_cast<float>((10000.0 - a) * 0.0001));
}

namespace {
// One step from current towards target: the gap shifted right, at least 1.
int32_t StepTowards(int32_t current, int32_t target, int32_t shift) {
  int32_t step = (target - current) >> shift;
  if (step == 0) step = target > current ? 1 : -1;
  return current + step;
}
}  // namespace

void BgmVolumeStep(BgmPlayer* player) {
  bool fadeRan = false;
  for (int32_t i = 0; i < kBgmVolumeEntries; ++i) {
    BgmVolumeEntry& e = player->entries[i];
    if (player->entryStates[i] == kBgmEntryFade) {
      fadeRan = true;
      const float t = e.duration > 0 ? static_cast<float>(player->frameCounter - e.startFrame) / e.duration : 2.0f;
      if (t > 1.0f) {
        player->entryStates[i] = kBgmEntryIdle;
        player->currentAttenuation = e.value;
      } else {
        player->currentAttenuation = e.start + static_cast<int32_t>(static_cast<float>(e.value - e.start) * t);
      }
      PostMusicBusVolume(player, player->currentAttenuation);
    } else if (player->entryStates[i] == kBgmEntryDelayed) {
      if (--player->delayCountdown <= 0) {
        player->delayCountdown = 0;
        player->entryStates[i] = kBgmEntryIdle;
        if (e.value >= 0) BgmPlay(player, e.value, 0, nullptr);
      }
    }
  }
  if (!fadeRan) {
    const BgmWorld* world = player->world;
    const bool scene = world && world->hasScene && world->hasScene();
    const bool chatter = scene && world->chatterPlaying && world->chatterPlaying();
    if (world && world->duckMode) player->musicDuckMode = world->duckMode();
    const int32_t m = player->musicDuckMode;
    if (scene && (m == 1 || m == 2 || (m == 0 && chatter))) {
      const int32_t p = chatter ? 50 : 25;
      const int32_t target = 10000 - (10000 - player->optionAttenuation) * p / 100;
      if (player->currentAttenuation != target) {
        player->currentAttenuation = StepTowards(player->currentAttenuation, target, 4);
        PostMusicBusVolume(player, player->currentAttenuation);
      }
    } else if (!(scene && m == 3)) {
      if (player->currentAttenuation != player->optionAttenuation) {
        player->currentAttenuation = StepTowards(player->currentAttenuation, player->optionAttenuation, 2);
        PostMusicBusVolume(player, player->currentAttenuation);
      }
    }
  }
  ++player->frameCounter;
}

void SetBgmVolumeOption(BgmPlayer* player, int32_t level) {
  const int32_t attenuation = static_cast<int32_t>((9 - level) * 1111.1111);
  player->optionAttenuation = attenuation;
  player->currentAttenuation = attenuation;
  PostMusicBusVolume(player, attenuation);
  if (Running(player)) {
    float v = static_cast<float>(10000 - attenuation) * 0.00003334f;
    v = v < 0.0f ? 0.0f : (v > 4.0f ? 4.0f : v);
    player->sound->SetCallbackBusVolume(v);
  }
}

void BgmStop(BgmPlayer* player, int32_t fadeMs) {
  StopBank(player, fadeMs);
  ForgetCurrent(player);
}

namespace {
void HoldNoRow(BgmStateMachine* machine) {
  if (!machine) return;
  machine->current = nullptr;
  machine->holdValue = kBgmHoldRow;
}
}  // namespace

void BgmScriptPlay(BgmStateMachine* machine, BgmPlayer* player, int32_t id, int32_t fade) {
  HoldNoRow(machine);
  if (player) BgmPlay(player, id, fade, nullptr);
}

void BgmHoldAndStop(BgmStateMachine* machine, BgmPlayer* player, int32_t fadeMs) {
  HoldNoRow(machine);
  if (player) BgmStop(player, fadeMs);
}

void BgmScriptStop(BgmStateMachine* machine, BgmPlayer* player, int32_t fadeUnits) {
  BgmHoldAndStop(machine, player, BgmUnitsToMs(fadeUnits));
}

void BgmAutoSelect(BgmStateMachine* machine) { machine->holdValue = kBgmNothingPicked; }

void BgmHoldCurrentRow(BgmStateMachine* machine, BgmPlayer* player) {
  machine->holdValue = kBgmHoldRow;
  const BgmStateEntry* current = machine->current;
  if (current && current->name[0]) {
    for (int32_t i = 0; i < machine->rowCount; ++i) {
      if (std::strcmp(machine->rows[i].name, current->name) != 0) continue;
      machine->current = &machine->rows[i];
      return;
    }
  }
  machine->current = nullptr;
  BgmStop(player, 1000);
}

bool BgmStartFade(BgmPlayer* player, int32_t percent, int32_t frames) {
  player->musicDuckMode = 3;
  for (int32_t i = 0; i < kBgmVolumeEntries; ++i)
    if (player->entryStates[i] == kBgmEntryFade) player->entryStates[i] = kBgmEntryIdle;
  for (int32_t i = 0; i < kBgmVolumeEntries; ++i) {
    if (player->entryStates[i] != kBgmEntryIdle) continue;
    // A wide product keeps large percents exact.
    const int64_t span = int64_t{10000} - player->optionAttenuation;
    BgmVolumeEntry& e = player->entries[i];
    e.value = static_cast<int32_t>(10000 - span * percent * 100 / 10000);
    e.duration = frames < 1 ? 1 : frames;
    e.start = player->currentAttenuation;
    e.startFrame = player->frameCounter;
    player->entryStates[i] = kBgmEntryFade;
    return true;
  }
  return false;
}

bool CSoundMusicApi::Running() { return sound_ && sound_->initialised.load() != 0; }
int32_t CSoundMusicApi::StopBgm(int32_t channel, int32_t fadeMs) { return sound_->StopBgm(channel, fadeMs); }
int32_t CSoundMusicApi::PauseBgm(int32_t channel) { return sound_->PauseBgm(channel); }
int32_t CSoundMusicApi::PlayBgmGroup(const BgmGroupSetup& setup) { return sound_->PlayBgmGroup(setup); }
void CSoundMusicApi::PostBgmRequest(const SoundRequest& request) { sound_->PostRequest(sound_->bgmQueue, request); }
void CSoundMusicApi::SetCallbackBusVolume(float volume) {
  if (hal::audio::Voice* bus = sound_->voiceTable[kSlotCallbackBus]) bus->SetVolume(volume);
}

void BindBgmEngine(BgmPlayer* player, CSound* sound, uint8_t* musicBank, const BgmWorld* world) {
  player->engineApi = CSoundMusicApi(sound);
  player->sound = sound ? &player->engineApi : nullptr;
  player->musicBank = musicBank;
  player->world = world;
}
