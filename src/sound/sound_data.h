// Loaded sounds: the 256 records of PCM held whole in the fixed sound heap, the file loads in
// flight (the cue table the SE load thread reads files for), eviction when the heap or the
// table is full, and the voice-language drop. The SE thread decides and decodes; the SE load
// thread only reads files into memory. The engine (CSound) owns one SoundBank and answers its
// SoundBankHost questions about voices, its queue and the game.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libmisc/libcpu/malloc_heap.h"
#include "libmisc/syslock.h"

constexpr int32_t kSoundDataCount = 256;
constexpr int32_t kSoundCueCount = 256;
constexpr int64_t kSoundHeapBytes = 0x8000000;  // 128 MiB
constexpr int32_t kSoundPathChars = 260;

// The heap all sound-effect PCM lives in: one block, its own lock around every allocation and
// release.
struct SoundHeap {
  MAlloc heap;
  SysLock lock{};
  int64_t size = 0;        // 0 when no block was had
  void* block = nullptr;   // owned (MemAlloc)

  // Takes a MemAlloc block of bytes; false (size 0) when none can be had.
  bool Init(int64_t bytes);
  void Destroy();
  // 16-byte aligned; null when no free block is large enough.
  void* Alloc(int64_t bytes);
  void Free(void* data);
  bool Holds(const void* data) const;
  // Whether one block of bytes would fit now.
  bool Fits(int64_t bytes);
};

struct SoundData {
  SoundHeap* owner = nullptr;  // the heap that holds data
  uint8_t* data = nullptr;     // null: record free
  int32_t size = 0;            // PCM bytes
  char name[32] = {};          // base name
  int32_t formatTag = 0;       // 1 PCM, 0xFFFE extensible
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t frames = 0;
  int32_t avgBytesPerSec = 0;  // WAVE only
  int32_t blockAlign = 0;
  int32_t bitsPerSample = 0;
  int16_t validBits = 0;
  int32_t channelMask = 0;
  uint8_t subFormat[16] = {};
  int32_t loopBegin = 0;  // frames, from the WAVE sampler chunk
  int32_t loopEnd = 0;
  int32_t lastUse = 0;    // serial at the last load, find or play
  int32_t priority = 0;   // higher is evicted first
  uint8_t inUse = 0;      // an active voice plays it (the voices recompute it every turn)
  uint8_t kept = 0;       // an active looping voice plays it: never evicted

  // Frees the PCM (heap or MemAlloc) and clears every field but the owner.
  void Release();
  // The whole file read and decoded; false when it cannot be opened or read, or the image is
  // not a sound.
  bool LoadFile(const char* name);
  // ".opus" (any case, nothing after it) decodes as Opus, anything else as WAVE.
  bool LoadFromMemory(const char* name, const uint8_t* image, size_t bytes);
  bool DecodeOpus(const char* name, const uint8_t* image, size_t bytes);
  bool LoadWave(const char* name, const uint8_t* image, size_t bytes);
};

enum SoundCueState : int32_t { kCueQueued = 0, kCueLoading = 1, kCueLoaded = 2, kCueFailed = 3 };

// One file load in progress.
struct SoundCue {
  char path[kSoundPathChars] = {};  // normalised
  int32_t state = kCueQueued;
  uint8_t* image = nullptr;  // MemAlloc block with the whole file
  int64_t size = 0;
  int32_t priority = 0;
  int32_t requestId = 0;  // the request waiting for it, 0 none
  SoundCue* next = nullptr;
};

// The cue slots and their FIFO list. Callers hold the lock around every call.
struct SoundCueTable {
  SoundCue slots[kSoundCueCount];
  uint32_t bitmap[kSoundCueCount / 32] = {};
  int32_t cursor = 0;
  SoundCue* head = nullptr;
  SysLock lock{};

  // The cue of this path (case folded) when one is in the list, else a new one at the end;
  // null when every slot is taken.
  SoundCue* Add(const char* path, int32_t priority, int32_t requestId);
  void Remove(SoundCue* cue);
  int32_t Count() const;
};

// Request states of loads and plays, and the load results.
enum SoundLoadState : int32_t {
  kLoadNew = 0,
  kLoadReady = 1,     // result = the sound data index
  kLoadFailed = 2,
  kLoadWaiting = 3,   // its cue is queued
  kLoadNoCue = 4,     // waiting, the cue table was full
};
enum SoundLoadResult : int32_t { kLoadResultLoading = 1, kLoadResultReady = 2, kLoadResultFailed = 3 };

// The fields of a load or play request the loading reads and writes.
struct SoundLoadProgress {
  int32_t result = -1;
  int32_t state = kLoadNew;
  int32_t loadResult = 0;
};

// What the loading asks of the engine around it.
class SoundBankHost {
 public:
  // Destroys every sound-effect voice that plays this record and still has buffers queued; the
  // number destroyed.
  virtual int32_t DestroyVoicesOf(int32_t dataIndex) = 0;
  // Recomputes the voices' view of the records (in use, kept).
  virtual void RefreshVoices() = 0;
  // The load result written into the first queued request with this id (under the queue's
  // mutex).
  virtual void SetQueuedLoadResult(int32_t requestId, int32_t loadResult) = 0;
  virtual void WakeLoadThread() = 0;
  // While the game changes area no file is read from disk.
  virtual bool AreaChangeLoading() = 0;

 protected:
  ~SoundBankHost() = default;
};

struct SoundBank {
  SoundHeap heap;
  SoundData data[kSoundDataCount];       // the SE thread's
  SoundData published[kSoundDataCount];  // copies other threads read under the publish lock
  uint32_t serial = 1;                   // never 0
  SoundCueTable cues;
  int32_t voiceLanguage = 0;
  SoundBankHost* host = nullptr;

  // Every record cleared and owned by this heap; serial 1. The heap is set up apart.
  void Reset(SoundBankHost* owner);
  // The next serial: 0xFFFFFFFF is followed by 1.
  uint32_t NextSerial();

  // Type 3 and the first step of type 4 (SE thread). Returns 1.
  int32_t DoLoad(const char* name, int32_t priority, int32_t requestId, SoundLoadProgress* progress);
  int32_t FindSoundData(const char* name) const;
  int32_t AllocSoundData(int64_t bytes);
  int32_t EvictSoundData();
  // One step of the SE load thread.
  void LoadNextCue();
  // One pass of the SE thread per turn: 0 no cue, 1 loading (or 0 queued), 2 loaded, 3 failed.
  int32_t TakeLoadedCue();
  // A changed language drops the loaded PCM voices (base names beginning with 'v') and the
  // voices that play them. Runs on the SE thread.
  void SetVoiceLanguage(int32_t language);
  // The working records copied over the published ones (the caller holds the publish lock).
  void Publish();
  // Every record released, every cue removed.
  void ReleaseAll();
};
