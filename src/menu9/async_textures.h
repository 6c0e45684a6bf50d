// Pictures that menus show on demand (busts, help and topic pictures, item previews), loaded
// without stalling the frame: a cache of 32 reference-counted entries filled one at a time by
// jobs on the asynchronous read thread. Pictures nobody uses stay cached and are dropped least
// recently used first once the cache holds more than 6 MiB or more than 16 of them. An entry
// loads its file as a texture, or for a raw request just reads its bytes.
//
// The game thread owns the table; a job touches only its entry's job status (atomic), results
// and inputs.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/paths.h"

struct GameContext;
struct Menu9AsyncTextureTable;

constexpr int32_t kMenu9AsyncEntries = 32;
constexpr uint64_t kMenu9AsyncBudget = 0x600000;  // bytes
constexpr int32_t kMenu9AsyncIdleBudget = 16;     // entries only the cache holds
constexpr int32_t kMenu9AsyncKeyBytes = 32;
constexpr int64_t kMenu9AsyncReadChunk = 0x40000;

enum Menu9AsyncState : int32_t {
  kMenu9AsyncFree = 0,
  kMenu9AsyncQueued = 1,
  kMenu9AsyncLoading = 2,
  kMenu9AsyncReady = 3,
  kMenu9AsyncFailed = 4,
};
enum Menu9AsyncJobStatus : int32_t { kMenu9JobRunning = 1, kMenu9JobDone = 2, kMenu9JobFailed = 3 };

struct Menu9AsyncTexture {
  GameContext* context = nullptr;
  Menu9AsyncTextureTable* table = nullptr;
  char path[kPathSize] = {};          // data folder + "/" + name, normalised
  char key[kMenu9AsyncKeyBytes] = {};  // the path's file name in lower case
  int32_t references = 0;             // 2 when created; 1: only the cache holds it
  int32_t slot = -1;
  uint64_t textureSize = 0;
  uint8_t* data = nullptr;            // a raw request's bytes, owned
  uint64_t dataSize = 0;
  int32_t state = kMenu9AsyncFree;
  uint32_t stamp = 0;                 // last use, on the table's counter
  uint8_t raw = 0;
  uint8_t releaseMark = 0;
  // Written by the job.
  std::atomic<int32_t> jobStatus{0};
  int32_t jobSlot = -1;
  uint64_t jobTextureSize = 0;
  uint8_t* jobData = nullptr;
  uint64_t jobDataSize = 0;
  // Copied by the game thread before the job starts.
  uint8_t jobRaw = 0;
  char jobPath[kPathSize] = {};
};

struct Menu9AsyncTextureTable {
  Menu9AsyncTexture entries[kMenu9AsyncEntries];
  GameContext* context = nullptr;
  int32_t lastPumpFrame = 0;
  uint32_t counter = 0;
  int32_t running = 0;
};

// How a job reaches the read thread: the job is run with its argument on that thread; a negative
// answer means the request was refused. The default queues it on the asynchronous read thread;
// tests run the jobs themselves.
struct Menu9AsyncReader {
  int32_t (*submit)(void (*job)(void* argument), void* argument) = nullptr;
};
Menu9AsyncReader DefaultMenu9AsyncReader();

void Menu9InitAsyncTextures(Menu9AsyncTextureTable* table, GameContext* context);
// Asks for a file below the data folder; false for an empty name or a full cache.
bool Menu9RequestAsyncTexture(Menu9AsyncTextureTable* table, const char* name, bool raw);
// The entry of that file name (folders and case aside), or null.
Menu9AsyncTexture* Menu9FindAsyncTexture(Menu9AsyncTextureTable* table, const char* name);
// A user's release: one reference less; with none left the entry goes at the next step.
void Menu9UnuseAsyncTexture(Menu9AsyncTextureTable* table, const char* name);
// Once per frame unless forced: trims the cache and steps every entry; whether any is busy.
bool Menu9PumpAsyncTextures(Menu9AsyncTextureTable* table, bool force);
bool Menu9StepAsyncTexture(Menu9AsyncTexture* entry, bool deferRelease);
// Releases every entry; with wait, returns only once no job runs and all are released.
void Menu9FlushAsyncTextures(Menu9AsyncTextureTable* table, bool wait);
// A ready entry's stamp moved to now: users call it each time they draw it.
void Menu9TouchAsyncTexture(Menu9AsyncTextureTable* table, Menu9AsyncTexture* entry);

// The menu system's table, pumped once per frame by the layer update.
void Menu9PumpTextures();
