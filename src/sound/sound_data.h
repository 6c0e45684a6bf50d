// Loaded sounds: PCM held whole in the engine's sound heap, and the cue table of file loads in
// flight between the SE thread and the SE load thread.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

class CSound;

constexpr int32_t kSoundDataRecords = 256;
constexpr int32_t kSoundCueSlots = 256;
constexpr uint32_t kSoundHeapBytes = 0x8000000;  // 128 MiB

struct SoundData {
  CSound* owner;
  uint8_t* data;  // null: the record is free
  int32_t size;
  char name[32];  // base name
  int32_t formatTag;
  int32_t sampleRate;
  int32_t channels;
  int32_t frames;
  int32_t avgBytesPerSec;
  int32_t blockAlign;
  int32_t bitsPerSample;
  int16_t validBits;
  int32_t channelMask;
  uint8_t subFormat[16];
  int32_t loopBegin, loopEnd;  // frames
  uint32_t lastUse;            // serial
  int32_t priority;            // the highest is evicted first
  uint8_t inUse;               // an active voice plays it
  uint8_t kept;                // a looping voice plays it: never evicted

  void Release();
  bool LoadFile(const char* fileName);
  bool LoadFromMemory(const char* fileName, const uint8_t* image, int64_t bytes);
  bool DecodeOpus(const char* fileName, const uint8_t* image, int64_t bytes);
  bool LoadWave(const char* fileName, const uint8_t* image, int64_t bytes);
};

enum SoundCueState : int32_t { kCueQueued = 0, kCueLoading = 1, kCueLoaded = 2, kCueFailed = 3 };

struct SoundCue {
  char path[260];
  int32_t state;
  uint8_t* image;  // MemAlloc block with the whole file
  int64_t size;
  int32_t priority;
  uint32_t requestId;  // 0 none
  SoundCue* next;
};

struct SoundCueTable {
  SoundCue slots[kSoundCueSlots];
  uint32_t bitmap[kSoundCueSlots / 32];
  int32_t cursor;
  SoundCue* head;
  SysLock lock;

  // Caller holds the lock.
  SoundCue* Add(const char* path, int32_t priority, uint32_t requestId);
  void Remove(SoundCue* cue);
};
