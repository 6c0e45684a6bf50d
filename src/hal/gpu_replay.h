// Replays a frame capture (gpu_capture.h) on a new device of either backend, without a window
// on screen: the snapshot's objects are made again, then the frames' calls run in order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hal/gpu.h"

namespace hal::gpu {

class Replay {
 public:
  Replay();
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Reads and checks a capture; false with the reason when it is not one or is damaged.
  bool Load(std::vector<uint8_t> bytes, std::string* error);
  bool LoadFile(const char* path, std::string* error);
  uint32_t firstFrame() const;
  uint32_t frameCount() const;

  // A device of the backend (rasterThreads as DeviceOptions has it), with the snapshot's objects
  // and bound state; the default device options are left as they were.
  bool Start(Backend backend, int rasterThreads, std::string* error);
  // The frames once, from the snapshot's bound state (resources keep what earlier runs wrote
  // into them); presented(frame index from 0, its swap chain) after each Present.
  bool Run(const std::function<void(uint32_t, SwapChain*)>& presented, std::string* error);
  // Lets the device and its objects go (the capture stays loaded).
  void Stop();
  Device* device() const;
  // Calls the replay skipped because their recorded bytes did not cover what the call reads.
  uint64_t skippedCalls() const;

  struct Impl;

 private:
  bool Check(std::vector<uint8_t> bytes, std::string* error);
  Impl* impl_;
};

// The back buffer as an RGBA8 PNG after reading it back from the device.
bool SavePresentedPng(SwapChain* chain, const char* path);

}  // namespace hal::gpu
