// Records the party voice lines the game asks for through the status hooks' voice slot, and
// puts the slot back when it goes.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "chara/chara_area.h"

class RecordingVoices {
 public:
  RecordingVoices() : saved_(GetCharaArea().statusHooks.voice) {
    Lines().clear();
    GetCharaArea().statusHooks.voice = [](GameScene*, int32_t member, int32_t situation) {
      Lines().emplace_back(member, situation);
      return true;
    };
  }
  ~RecordingVoices() { GetCharaArea().statusHooks.voice = saved_; }
  RecordingVoices(const RecordingVoices&) = delete;
  RecordingVoices& operator=(const RecordingVoices&) = delete;

  // (member, situation) of every line since the last call.
  std::vector<std::pair<int32_t, int32_t>> Take() { return std::exchange(Lines(), {}); }

 private:
  static std::vector<std::pair<int32_t, int32_t>>& Lines() {
    static std::vector<std::pair<int32_t, int32_t>> lines;  // test-only: what was asked
    return lines;
  }
  bool (*saved_)(GameScene*, int32_t, int32_t);
};
