// The callback source of a stream channel that pulls PCM from its caller (kind 4, the movie
// sound): 32 bytes in SoundRequest::callbackSource and CSoundStream::callbackSource.
#pragma once
#include <cstdint>

struct StreamCallbackSource {
  // Writes up to bytes of PCM; returns the bytes written.
  int32_t (*fill)(void* user, void* buffer, int32_t bytes);
  void* user;
  int32_t channels;
  int32_t rate;
  int32_t totalFrames;
  int32_t bits;
};
static_assert(sizeof(StreamCallbackSource) == 32);
