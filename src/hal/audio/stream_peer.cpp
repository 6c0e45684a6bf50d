#include "hal/audio/stream_peer.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "hal/audio/audio.h"

namespace hal::audio {

struct StreamPeerState {
  struct Input {
    SDL_AudioStream* stream;
    uint32_t rate;
    size_t at;  // frame of pcm fed next
  };
  std::vector<Input> inputs;
  const std::vector<int16_t>* pcm;
  std::vector<float> got;
  bool ok = true;
};

StreamPeer::StreamPeer(const std::vector<uint32_t>& rates, const std::vector<int16_t>& pcm)
    : state_(std::make_unique<StreamPeerState>()) {
  state_->pcm = &pcm;
  state_->got.resize(kPassFrames * kMixChannels);
  for (uint32_t rate : rates) {
    SDL_AudioStream* s = SDL_NewAudioStream(AUDIO_S16SYS, 2, static_cast<int>(rate), AUDIO_F32SYS, 2, kMixRate);
    if (!s) state_->ok = false;
    else state_->inputs.push_back({s, rate, 0});
  }
}

StreamPeer::~StreamPeer() {
  for (auto& in : state_->inputs) SDL_FreeAudioStream(in.stream);
}

bool StreamPeer::ok() const { return state_->ok && !state_->pcm->empty(); }

void StreamPeer::Pass(float* out) {
  std::fill(out, out + kPassFrames * kMixChannels, 0.0f);
  const std::vector<int16_t>& pcm = *state_->pcm;
  const size_t frames = pcm.size() / 2;
  const int want = static_cast<int>(kPassFrames * kMixChannels * sizeof(float));
  for (auto& in : state_->inputs) {
    // Feed a pass of input at a time until a pass of output is ready.
    while (SDL_AudioStreamAvailable(in.stream) < want) {
      const size_t n = std::min<size_t>(in.rate / 100 + 1, frames - in.at);
      SDL_AudioStreamPut(in.stream, pcm.data() + in.at * 2, static_cast<int>(n * 4));
      in.at = (in.at + n) % frames;
    }
    SDL_AudioStreamGet(in.stream, state_->got.data(), want);
    const float* g = state_->got.data();
    for (uint32_t k = 0; k < kPassFrames * kMixChannels; ++k) out[k] += g[k];
  }
}

}  // namespace hal::audio
