// The sound area's state: one record, the only mutable file-scope object of the area.
#pragma once
#include <atomic>
#include <bitset>
#include <cstdint>
#include <mutex>

#include "sound/sound.h"
#include "sound/sound_front_end.h"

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
  MusicFrontEnd frontEnd = {};
  // Whether a sound of that id and file plays; the boot asks the engine (null: nothing plays).
  int32_t (*filePlaying)(int32_t soundId, const char* path) = nullptr;
  // The root's engine as the table front end reaches it, and the front end InitSoundFrontEnd
  // filled (null before): the game's plays by number go there.
  CSoundEngineApi rootEngine{nullptr};
  std::atomic<SoundFrontEnd*> tables{nullptr};
  SoundFrontEndHooks frontEndHooks;
  // Set by the area change while it loads: the engine then reads no sound file from disk.
  std::atomic<int32_t> areaChangeLoading{0};
  CSoundXAudio2EngineCallback engineCallback;
  // The engine callback's processing-pass counter, 0, 1, 2.
  std::atomic<int32_t> processingPass{0};
};

SoundArea& GetSoundArea();
// The front end's state back to its start when the engine starts, its loads forgotten when it stops.
void SoundFrontEndStart();
void SoundFrontEndStop();
// Adds a call to the trace (the engine's control calls keep it for the front end's tests).
void TraceSoundCall(int32_t kind, int32_t a0, int32_t a1, const char* name);
// Every member back to its start value (tests).
void ResetSoundArea();
