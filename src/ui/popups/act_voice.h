// Active voices: numbered spoken exchanges between party members. Requests wait in the
// "ActVoiceCue" pool and play one at a time; an exchange's lines come from its line table,
// loaded with "text/actev.csv" on a one-worker job pool, and go one by one to the caption stack.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/jobs.h"

class ScrOperatorBase;
struct CsvTextReader;

struct ActVoiceExchange {
  int32_t id;
  int32_t lineTable;  // pool offsets
  int32_t second;
  int32_t playedFlag;  // column 4; -1 absent
  int32_t values[3];   // columns 5-7; -1 absent
  uint8_t flag;
};
struct ActVoiceExchangeTable {
  ActVoiceExchange* rows;
  int32_t count;
  char* pool;  // byte 0 the empty text
  uint32_t poolSize;
  int32_t refs;
};

struct ActVoiceLine {
  int32_t condition;  // negative: always; else the game flag that must be non-zero
  int32_t speaker;    // pool offsets
  int32_t chatterType;
  int32_t voice;      // -1 absent
  int32_t text;
  int32_t gap;        // ticks before the next line; negative: from the voice's length
  int32_t duration;   // handed to the chatter
};
struct ActVoiceLineTable {
  ActVoiceLine* rows;
  int32_t count;
  char* pool;
  uint32_t poolSize;
};

// How the loader runs its jobs: the one-worker pool by default; tests put an inline runner here.
struct ActVoiceJobRunner {
  void* user = nullptr;
  void (*start)(void* user) = nullptr;
  bool (*queue)(void* user, int32_t (*fn)(void*), void* data) = nullptr;
  void (*wait)(void* user) = nullptr;
  void (*shutdown)(void* user) = nullptr;
};

enum : int32_t {
  kActVoiceIdle = 0,
  kActVoiceTableQueued = 1,
  kActVoiceTableDone = 2,
  kActVoiceReady = 3,
  kActVoiceLinesQueued = 4,
  kActVoiceLinesDone = 5,
};

struct ActVoiceLoader {
  std::atomic<int32_t> state{kActVoiceIdle};
  // Written by the job, read by the main thread only after the job is joined.
  ActVoiceExchangeTable exchanges{};
  ActVoiceLineTable lines{};
  int32_t lineId = -1;      // the exchange the held line table belongs to
  int32_t requestedId = -1; // the line-table job's argument
  UserLevelThread pool{};
  bool poolMade = false;
  ActVoiceJobRunner runner;
  ScrOperatorBase* scripts = nullptr;  // symbol texts; null reads symbols as numbers
};

struct ActVoiceCue {
  int32_t id;       // exchange id, -1 a direct line
  float time;       // negative while waiting
  uint8_t done;
  uint8_t started;
  int32_t lineIndex;
  float lineStart;
  char* buffer;     // direct: caption, NUL, speaker id
  const char* speaker;
  int32_t voice;
  int32_t chatterType;
  int32_t length;
  int32_t duration;
  uint8_t pushed;
  uint8_t duck;
};

// Table loaders on a parsed table (outside data: any cells). False leaves the table empty.
bool ActVoiceReadExchanges(ActVoiceExchangeTable* table, const CsvTextReader* csv, ScrOperatorBase* scripts);
bool ActVoiceReadLines(ActVoiceLineTable* table, const CsvTextReader* csv, ScrOperatorBase* scripts);
void ActVoiceFreeExchanges(ActVoiceExchangeTable* table);
void ActVoiceFreeLines(ActVoiceLineTable* table);
const ActVoiceExchange* ActVoiceFindExchange(const ActVoiceExchangeTable* table, int32_t id);
const char* ActVoiceText(const char* pool, uint32_t poolSize, int32_t offset);

bool PlayActVoice(int32_t id, bool unique, int32_t timeOut);
bool QueueActVoiceText(const char* caption, int32_t voice, const char* speaker, int32_t chatterType, int32_t timeOut,
                       int32_t cueLength, int32_t duration, uint8_t duck);
void ActVoiceCueUpdate(float dt);
void ActVoiceCueClearAll();
void ActVoiceLoaderPoll(ActVoiceLoader* loader);
void ActVoiceLoaderFinish(ActVoiceLoader* loader);
// Back to the idle record (tests); the loader must be finished.
void ActVoiceLoaderReset(ActVoiceLoader* loader);
// The play-time stamp of a played flag: rounded, 1 for 0, capped at 107,999,970.
int32_t ActVoicePlayStamp(double playTime);
