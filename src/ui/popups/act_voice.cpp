#include "ui/popups/act_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/chara_area.h"
#include "chara/scene_access.h"
#include "game/backlog.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "table/voice_names.h"
#include "game/context_services.h"
#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "hal/thread.h"
#include "table/table_file.h"
#include "ui/popups/voice_chatter.h"
#include "ui/ui_area.h"

namespace {

constexpr const char* kExchangeTable = "text/actev.csv";
constexpr int32_t kMaxStamp = 107999970;

TCMemMgr& Pool() { return GamePool(kPoolActVoiceCue); }
ActVoiceCue* At(int32_t i) { return static_cast<ActVoiceCue*>(Pool().items[i]); }
ActVoiceLoader& Loader() { return GetFrontEndArea().actVoice; }
int32_t Flag(int32_t n) { return CurrentGameFlag(n); }

bool DataRow(const CsvTextReader* csv, int32_t row) {
  const char* first = TableCell(csv, row, 0);
  return first[0] != 0 && !(first[0] == '/' && first[1] == '/');
}

// A string pool: offset 0 is the shared empty text when reserveEmpty.
struct PoolWriter {
  char* pool;
  uint32_t used;
  uint32_t size;
  int32_t Put(const char* text) {
    const size_t length = std::strlen(text);
    if (used + length + 1 > size) return 0;
    const uint32_t offset = used;
    std::memcpy(pool + used, text, length + 1);
    used += static_cast<uint32_t>(length) + 1;
    return static_cast<int32_t>(offset);
  }
};

// Sizing pass: data rows and string bytes of the given text columns.
bool Measure(const CsvTextReader* csv, const int32_t* columns, int32_t columnCount, int32_t* rows, uint32_t* bytes) {
  int64_t total = 1;
  *rows = 0;
  for (int32_t row = 0; row < csv->rows; ++row) {
    if (!DataRow(csv, row)) continue;
    ++*rows;
    for (int32_t i = 0; i < columnCount; ++i) total += static_cast<int64_t>(std::strlen(TableCell(csv, row, columns[i]))) + 1;
  }
  if (total > 0x7FFFFFFF) return false;
  *bytes = static_cast<uint32_t>(total);
  return true;
}

// An absent cell (past the row's end, or empty) reads as -1.
int32_t Evaluated(const CsvTextReader* csv, int32_t row, int32_t column, const TableSymbolText& symbols) {
  const char* cell = TableCell(csv, row, column);
  return cell[0] ? symbols.Int(cell) : -1;
}

int32_t ExchangeJob(void*) {
  ActVoiceLoader& l = Loader();
  CsvTextReader csv{};
  if (TableOpen(&csv, kExchangeTable)) {
    if (!ActVoiceReadExchanges(&l.exchanges, &csv, l.scripts)) ErrorLog("ActVoice: \"%s\" holds no exchanges\n", kExchangeTable);
    TableFree(&csv);
  } else {
    ErrorLog("ActVoice: can't open \"%s\"\n", kExchangeTable);
  }
  l.state.store(kActVoiceTableDone, std::memory_order_release);
  return 0;
}

int32_t LineJob(void*) {
  ActVoiceLoader& l = Loader();
  ActVoiceFreeLines(&l.lines);
  l.lineId = -1;
  const ActVoiceExchange* row = ActVoiceFindExchange(&l.exchanges, l.requestedId);
  if (row) {
    const char* path = ActVoiceText(l.exchanges.pool, l.exchanges.poolSize, row->lineTable);
    CsvTextReader csv{};
    if (path[0] && TableOpen(&csv, path)) {
      if (ActVoiceReadLines(&l.lines, &csv, l.scripts)) l.lineId = l.requestedId;
      TableFree(&csv);
    }
  }
  l.state.store(kActVoiceLinesDone, std::memory_order_release);
  return 0;
}

// The runner: the one-worker pool unless a test put its own.
void RunnerStart(ActVoiceLoader& l) {
  if (l.runner.start) return l.runner.start(l.runner.user);
  if (l.poolMade) return;
  UserLevelThread::Init(&l.pool, 1, 1, 0);
  l.poolMade = true;
}
bool RunnerQueue(ActVoiceLoader& l, int32_t (*fn)(void*)) {
  if (l.runner.queue) return l.runner.queue(l.runner.user, fn, nullptr);
  return l.poolMade && UserLevelThread::Entry(&l.pool, fn, nullptr) >= 0;
}
void RunnerWait(ActVoiceLoader& l) {
  if (l.runner.wait) return l.runner.wait(l.runner.user);
  if (l.poolMade) UserLevelThread::Wait(&l.pool, -1);
}
void RunnerShutdown(ActVoiceLoader& l) {
  if (l.runner.shutdown) return l.runner.shutdown(l.runner.user);
  if (!l.poolMade) return;
  UserLevelThread::Shutdown(&l.pool);
  l.poolMade = false;
}

void Unload(ActVoiceLoader& l) { ActVoiceLoaderFinish(&l); }

void SetSuppress() {
  GameScene* scene = CurrentScene();
  if (MessageLog* log = scene ? &scene->messageLog : nullptr) BacklogSetSuppress(log, Flag(761) != 0);
}

void FreeCue(ActVoiceCue* cue) {
  MemFree(cue->buffer);
  cue->buffer = nullptr;
}

void DestroyRefused(void* object) {
  FreeCue(static_cast<ActVoiceCue*>(object));
  MemFree(object);
}

ActVoiceCue* NewCue() {
  auto* cue = static_cast<ActVoiceCue*>(MemCalloc(1, sizeof(ActVoiceCue)));
  if (cue) {
    cue->id = -99999;
    cue->lineIndex = -1;
  }
  return cue;
}

// A refused cue takes its caption buffer with it.
bool AddCue(ActVoiceCue* cue) {
  TCMemMgr& pool = Pool();
  pool.destroyRefused = DestroyRefused;
  return TCMemMgr::Add(&pool, cue) != nullptr;
}

void RemoveCue(ActVoiceCue* cue) {
  FreeCue(cue);
  TCMemMgr::Remove(&Pool(), cue);
}

VoiceChatter* Chatter() {
  GameScene* scene = CurrentScene();
  return scene ? &scene->voiceChatter : nullptr;
}

int32_t VoiceLength(int32_t voice) {
  GameContext* game = GetCharaArea().game;
  return game ? VoiceLengthMs(game->voiceNames.get(), game->seInfo.get(), voice) : 0;
}

void Push(const char* text, int32_t voice, const char* speaker, int32_t type, int32_t duration, uint8_t duck) {
  if (VoiceChatter* chatter = Chatter()) VoiceChatterPush(chatter, text, voice, speaker, type, duration, duck);
}

void Step(ActVoiceCue* cue, float dt) {
  ActVoiceLoader& l = Loader();
  if (cue->id >= 0) {
    const int32_t state = l.state.load(std::memory_order_acquire);
    if (!((state == kActVoiceReady || state == kActVoiceLinesDone) && l.lineId == cue->id)) {
      cue->done = 1;
      return;
    }
  }
  cue->time += dt;
  if (cue->id < 0) {
    if (!cue->pushed) {
      Push(cue->buffer, cue->voice, cue->speaker, cue->chatterType, cue->duration, cue->duck);
      cue->pushed = 1;
    }
    if (cue->time >= static_cast<float>(cue->length)) cue->done = 1;
    return;
  }
  const ActVoiceLineTable& t = l.lines;
  int32_t index = 0;
  if (cue->lineIndex >= 0) {
    if (cue->lineIndex >= t.count) {
      cue->done = 1;
      return;
    }
    const ActVoiceLine& current = t.rows[cue->lineIndex];
    int32_t gap = current.gap;
    if (gap < 0) gap = (current.voice > 10000 || current.voice == -1) ? 120 - gap : VoiceLength(current.voice) / 33 - gap;
    if (cue->time - cue->lineStart < static_cast<float>(gap)) return;
    index = cue->lineIndex + 1;
  }
  while (index < t.count && !(t.rows[index].condition < 0 || Flag(t.rows[index].condition) != 0)) ++index;
  if (index >= t.count) {
    cue->done = 1;
    return;
  }
  const ActVoiceLine& line = t.rows[index];
  Push(ActVoiceText(t.pool, t.poolSize, line.text), line.voice, ActVoiceText(t.pool, t.poolSize, line.speaker),
       line.chatterType, line.duration, 1);
  cue->lineIndex = index;
  cue->lineStart = cue->time;
}

}  // namespace

const char* ActVoiceText(const char* pool, uint32_t poolSize, int32_t offset) {
  if (!pool || offset < 0 || static_cast<uint32_t>(offset) >= poolSize) return "";
  return pool + offset;
}

bool ActVoiceReadExchanges(ActVoiceExchangeTable* table, const CsvTextReader* csv, ScrOperatorBase* scripts) {
  ActVoiceFreeExchanges(table);
  static constexpr int32_t kText[] = {1, 2};
  int32_t rows = 0;
  uint32_t bytes = 0;
  if (!Measure(csv, kText, 2, &rows, &bytes) || rows == 0) return false;
  table->rows = static_cast<ActVoiceExchange*>(MemCalloc(static_cast<size_t>(rows), sizeof(ActVoiceExchange)));
  table->pool = static_cast<char*>(MemCalloc(1, bytes));
  if (!table->rows || !table->pool) {
    ActVoiceFreeExchanges(table);
    return false;
  }
  table->poolSize = bytes;
  PoolWriter writer{table->pool, 1, bytes};
  TableSymbolText symbols(scripts, "script/inccc3.scp");
  for (int32_t row = 0; row < csv->rows && table->count < rows; ++row) {
    if (!DataRow(csv, row)) continue;
    ActVoiceExchange& e = table->rows[table->count++];
    e.id = symbols.Int(TableCell(csv, row, 0));
    e.lineTable = writer.Put(TableCell(csv, row, 1));
    e.second = writer.Put(TableCell(csv, row, 2));
    e.flag = TableDecimalInt(TableCell(csv, row, 3)) != 0 ? 1 : 0;
    e.playedFlag = Evaluated(csv, row, 4, symbols);
    for (int32_t i = 0; i < 3; ++i) e.values[i] = Evaluated(csv, row, 5 + i, symbols);
  }
  return true;
}

bool ActVoiceReadLines(ActVoiceLineTable* table, const CsvTextReader* csv, ScrOperatorBase* scripts) {
  ActVoiceFreeLines(table);
  static constexpr int32_t kText[] = {1, 4};
  int32_t rows = 0;
  uint32_t bytes = 0;
  if (!Measure(csv, kText, 2, &rows, &bytes) || rows == 0) return false;
  table->rows = static_cast<ActVoiceLine*>(MemCalloc(static_cast<size_t>(rows), sizeof(ActVoiceLine)));
  table->pool = static_cast<char*>(MemCalloc(1, bytes));
  if (!table->rows || !table->pool) {
    ActVoiceFreeLines(table);
    return false;
  }
  table->poolSize = bytes;
  PoolWriter writer{table->pool, 1, bytes};
  TableSymbolText symbols(scripts, "script/inccc2.scp");
  for (int32_t row = 0; row < csv->rows && table->count < rows; ++row) {
    if (!DataRow(csv, row)) continue;
    ActVoiceLine& l = table->rows[table->count++];
    l.condition = symbols.Int(TableCell(csv, row, 0));
    l.speaker = writer.Put(TableCell(csv, row, 1));
    l.chatterType = TableDecimalInt(TableCell(csv, row, 2));
    l.voice = Evaluated(csv, row, 3, symbols);
    l.text = writer.Put(TableCell(csv, row, 4));
    l.gap = TableDecimalInt(TableCell(csv, row, 5));
    l.duration = TableDecimalInt(TableCell(csv, row, 6));
  }
  return true;
}

void ActVoiceFreeExchanges(ActVoiceExchangeTable* table) {
  MemFree(table->rows);
  MemFree(table->pool);
  const int32_t refs = table->refs;
  *table = ActVoiceExchangeTable{};
  table->refs = refs;
}

void ActVoiceFreeLines(ActVoiceLineTable* table) {
  MemFree(table->rows);
  MemFree(table->pool);
  *table = ActVoiceLineTable{};
}

const ActVoiceExchange* ActVoiceFindExchange(const ActVoiceExchangeTable* table, int32_t id) {
  for (int32_t i = 0; i < table->count; ++i)
    if (table->rows[i].id == id) return &table->rows[i];
  return nullptr;
}

int32_t ActVoicePlayStamp(double playTime) {
  const double rounded = std::round(playTime);
  if (!(rounded >= 1.0)) return 1;  // also a negative or unset clock
  if (rounded >= kMaxStamp) return kMaxStamp;
  return static_cast<int32_t>(rounded);
}

bool PlayActVoice(int32_t id, bool unique, int32_t timeOut) {
  if (id < 0 || Flag(556)) return false;
  TCMemMgr& pool = Pool();
  if (unique)
    for (int32_t i = 0; i < pool.count; ++i)
      if (At(i)->id == id) return false;
  ActVoiceLoader& l = Loader();
  const int32_t state = l.state.load(std::memory_order_acquire);
  if (state == kActVoiceReady || state == kActVoiceLinesQueued || state == kActVoiceLinesDone) {
    // The table is loaded (the line-table job only reads it).
    const ActVoiceExchange* row = ActVoiceFindExchange(&l.exchanges, id);
    GameContext* game = GetCharaArea().game;
    if (row && row->playedFlag >= 1 && row->playedFlag <= 19999 && game) {
      const double time = game->scene ? game->scene->gameClock : 0.0;
      game->gameFlags[row->playedFlag] = ActVoicePlayStamp(time);
    }
  }
  SetSuppress();
  ActVoiceCue* cue = NewCue();
  if (!cue) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return false;
  }
  cue->id = id;
  cue->time = timeOut >= 1 ? -static_cast<float>(timeOut) : 0.0f;
  return AddCue(cue);
}

bool QueueActVoiceText(const char* caption, int32_t voice, const char* speaker, int32_t chatterType, int32_t timeOut,
                       int32_t cueLength, int32_t duration, uint8_t duck) {
  if (!caption || !speaker) return false;
  SetSuppress();
  ActVoiceCue* cue = NewCue();
  if (!cue) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return false;
  }
  const size_t a = std::strlen(caption), b = std::strlen(speaker);
  cue->buffer = static_cast<char*>(MemAlloc(a + b + 2));
  if (!cue->buffer) {
    MemFree(cue);
    return false;
  }
  std::memcpy(cue->buffer, caption, a + 1);
  std::memcpy(cue->buffer + a + 1, speaker, b + 1);
  cue->speaker = cue->buffer + a + 1;
  cue->id = -1;
  cue->time = timeOut >= 1 ? -static_cast<float>(timeOut) : 0.0f;
  cue->voice = voice;
  cue->chatterType = chatterType;
  cue->length = cueLength;
  cue->duration = duration;
  cue->duck = duck;
  return AddCue(cue);
}

void ActVoiceLoaderPoll(ActVoiceLoader* loader) {
  const int32_t state = loader->state.load(std::memory_order_acquire);
  if (state != kActVoiceTableDone && state != kActVoiceLinesDone) return;
  RunnerWait(*loader);
  if (state == kActVoiceTableDone) loader->exchanges.refs += 1;
  loader->state.store(kActVoiceReady, std::memory_order_release);
  // A line-table job that found no table for its exchange: that exchange cannot play, so its
  // cue ends here rather than requeue the job on every update and hold the queue behind it.
  if (state == kActVoiceLinesDone && loader->lineId != loader->requestedId) {
    TCMemMgr& pool = Pool();
    for (int32_t i = 0; i < pool.count; ++i) {
      ActVoiceCue* cue = At(i);
      if (cue->id != loader->requestedId || cue->started) continue;
      ErrorLog("ActVoice: exchange %d has no line table; its cue ends\n", cue->id);
      cue->done = 1;
      break;
    }
  }
}

void ActVoiceLoaderFinish(ActVoiceLoader* loader) {
  const int32_t state = loader->state.load(std::memory_order_acquire);
  if (state == kActVoiceTableQueued || state == kActVoiceTableDone || state == kActVoiceLinesQueued ||
      state == kActVoiceLinesDone)
    RunnerWait(*loader);
  RunnerShutdown(*loader);
  ActVoiceFreeLines(&loader->lines);
  loader->lineId = -1;
  if (state == kActVoiceTableDone) loader->exchanges.refs += 1;  // the poll never counted it
  if (loader->exchanges.refs > 0) loader->exchanges.refs -= 1;
  if (loader->exchanges.refs <= 0) {
    ActVoiceFreeExchanges(&loader->exchanges);
    loader->exchanges.refs = 0;
  }
  loader->state.store(kActVoiceIdle, std::memory_order_release);
}

void ActVoiceLoaderReset(ActVoiceLoader* loader) {
  ActVoiceLoaderFinish(loader);
  ActVoiceFreeExchanges(&loader->exchanges);
  loader->exchanges.refs = 0;
  loader->requestedId = -1;
  loader->runner = ActVoiceJobRunner{};
  loader->scripts = nullptr;
}

void ActVoiceCueUpdate(float dt) {
  ActVoiceLoader& l = Loader();
  ActVoiceLoaderPoll(&l);
  TCMemMgr& pool = Pool();
  for (int32_t i = 0; i < pool.count; ++i) {
    ActVoiceCue* cue = At(i);
    if (cue->done) continue;
    if (cue->started) {
      Step(cue, dt);
    } else if (cue->time < 0.0f) {
      cue->time += dt;
      if (cue->time >= 0.0f) cue->done = 1;
    }
  }
  for (int32_t i = pool.count - 1; i >= 0; --i)
    if (At(i)->done) RemoveCue(At(i));
  for (int32_t i = 0; i < pool.count; ++i)
    if (At(i)->started) return;
  if (pool.count == 0) {
    if (l.state.load(std::memory_order_acquire) == kActVoiceReady) Unload(l);
    return;
  }
  ActVoiceCue* first = At(0);
  const int32_t state = l.state.load(std::memory_order_acquire);
  if (state == kActVoiceLinesQueued || state == kActVoiceLinesDone) return;
  if (first->id < 0) {
    first->time = 0.0f;
    first->started = 1;
    return;
  }
  if (state == kActVoiceIdle) {
    RunnerStart(l);
    l.state.store(kActVoiceTableQueued, std::memory_order_release);
    if (!RunnerQueue(l, ExchangeJob)) l.state.store(kActVoiceIdle, std::memory_order_release);
  } else if (state == kActVoiceReady) {
    if (l.lineId == first->id) {
      first->time = 0.0f;
      first->lineIndex = -1;
      first->lineStart = 0.0f;
      first->started = 1;
    } else {
      l.requestedId = first->id;
      l.state.store(kActVoiceLinesQueued, std::memory_order_release);
      if (!RunnerQueue(l, LineJob)) l.state.store(kActVoiceReady, std::memory_order_release);
    }
  }
}

void ActVoiceCueClearAll() {
  TCMemMgr& pool = Pool();
  for (int32_t i = pool.count - 1; i >= 0; --i) RemoveCue(At(i));
  ActVoiceLoader& l = Loader();
  for (;;) {
    const int32_t state = l.state.load(std::memory_order_acquire);
    if (state == kActVoiceIdle) break;
    if (state == kActVoiceReady) {
      Unload(l);
      break;
    }
    ActVoiceLoaderPoll(&l);
    if (l.state.load(std::memory_order_acquire) != kActVoiceReady) hal::SleepMs(10);
  }
}
