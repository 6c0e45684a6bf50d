// SDL2's own audio-stream conversion of many inputs into one 48 kHz stereo sum: the peer the
// mixer's benchmark measures itself against (SDL stays inside the platform layer).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace hal::audio {

struct StreamPeerState;

class StreamPeer {
 public:
  // One input per rate: 16-bit stereo at that rate, looping over `pcm` (interleaved frames).
  StreamPeer(const std::vector<uint32_t>& rates, const std::vector<int16_t>& pcm);
  ~StreamPeer();
  bool ok() const;
  // Converts 10 ms of every input to 48 kHz float stereo and sums them into out (480 x 2).
  void Pass(float* out);

 private:
  std::unique_ptr<StreamPeerState> state_;
};

}  // namespace hal::audio
