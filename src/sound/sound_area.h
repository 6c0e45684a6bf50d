// The sound area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include <bitset>
#include <cstdint>
#include <mutex>

#include "sound/sound.h"

constexpr int32_t kSeCount = 3000;  // sound-effect numbers 0..2999

// The call log and the loaded sound effects. Plays and loads come from any thread.
struct SoundTrace {
  std::mutex lock;
  SoundCall calls[kSoundCallsKept] = {};
  int32_t count = 0;
  std::bitset<kSeCount> loaded;
};

struct SoundArea {
  std::atomic<CSound*> current{nullptr};  // the engine the boot set
  SoundTrace trace;
  uint8_t musicChannelGroup = 0;  // the music's group of eight stream channels
  std::mutex frontLock;           // guards frontEnd
  SoundFrontEnd frontEnd = {};
  // Tests: whether a sound of that id and file plays (null: nothing plays).
  int32_t (*filePlaying)(int32_t soundId, const char* path) = nullptr;
};

SoundArea& GetSoundArea();
// Every member back to its start value (tests).
void ResetSoundArea();
