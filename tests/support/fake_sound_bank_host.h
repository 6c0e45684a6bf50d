// The engine around the sound loading, as a test sets it up: how many voices play each record,
// whether the game changes area, and what the loading asked of it.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sound/sound_data.h"

class FakeSoundBankHost : public SoundBankHost {
 public:
  std::map<int32_t, int32_t> voicesOf;  // record index -> voices with buffers queued
  bool areaChange = false;

  std::vector<int32_t> destroyedFor;  // record indices, in call order
  int32_t refreshes = 0;
  int32_t wakes = 0;
  std::vector<std::pair<int32_t, int32_t>> loadResults;  // request id, load result

  int32_t DestroyVoicesOf(int32_t dataIndex) override {
    destroyedFor.push_back(dataIndex);
    auto it = voicesOf.find(dataIndex);
    int32_t n = it == voicesOf.end() ? 0 : it->second;
    voicesOf.erase(dataIndex);
    return n;
  }
  void RefreshVoices() override { ++refreshes; }
  void SetQueuedLoadResult(int32_t requestId, int32_t loadResult) override {
    loadResults.emplace_back(requestId, loadResult);
  }
  void WakeLoadThread() override { ++wakes; }
  bool AreaChangeLoading() override { return areaChange; }
};
