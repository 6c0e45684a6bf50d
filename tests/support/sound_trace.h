// A running sound engine for a test, and what reached it: the requests are read back from the
// engine's call trace, which starts empty.
#pragma once
#include <cstdint>
#include <vector>

#include "sound/sound.h"
#include "support/sound_test_engine.h"

struct SoundTraceEngine {
  CSound sound;

  SoundTraceEngine() {
    ConfigureTestSound(&sound);
    sound.Init();
    SetSound(&sound);
    ResetSoundCalls();
  }
  ~SoundTraceEngine() {
    sound.Shutdown();
    SetSound(nullptr);
  }
  SoundTraceEngine(const SoundTraceEngine&) = delete;
  SoundTraceEngine& operator=(const SoundTraceEngine&) = delete;

  // The calls of a kind (or of either of two kinds) since the last reset, in order.
  static std::vector<SoundCall> Calls(int32_t kind, int32_t orKind = -1) {
    std::vector<SoundCall> out;
    for (int32_t i = 0; i < SoundCallCount(); ++i) {
      SoundCall call;
      if (SoundCallAt(i, &call) && (call.kind == kind || call.kind == orKind)) out.push_back(call);
    }
    return out;
  }
  // The first argument of each call of a kind (the sound number of a play).
  static std::vector<int32_t> Numbers(int32_t kind) {
    std::vector<int32_t> out;
    for (const SoundCall& call : Calls(kind)) out.push_back(call.args[0]);
    return out;
  }
};
