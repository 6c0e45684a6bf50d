#include "sound/sound_stream.h"

#include <cstring>
#include <new>

#include "libmisc/heap.h"

bool CSoundStream::Init(CSound* engine, int32_t channel) {
  owner = engine;
  index = channel;
  group = channel;
  groupSize = 0;
  bufferCount = kStreamBuffers;
  Reset();
  if (!bufferBlock) bufferBlock = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(kStreamBuffers) * kStreamBufferBytes));
  if (bufferBlock)
    for (int32_t i = 0; i < kStreamBuffers; ++i) {
      descriptors[i].data = bufferBlock + static_cast<size_t>(i) * kStreamBufferBytes;
      descriptors[i].capacity = kStreamBufferBytes;
    }
  if (!file) {
    void* record = MemAlloc(sizeof(FileRecord));
    if (record) file = new (record) FileRecord();
  }
  std::memset(callbackSource, 0, sizeof callbackSource);
  return bufferBlock != nullptr && file != nullptr;
}

void CSoundStream::Reset() {
  ReleaseStreamDecoders(this);
  kind = kStreamNone;
  state = 0;
  readIndex = writeIndex = 0;
  std::memset(name, 0, sizeof name);
  group = index;
  groupSize = 0;
  loopFlag = primed = endSubmitted = waiting = paused = fillPending = 0;
  loopStart = loopEnd = 0;
  startFrame = 0;
  loopCount = 0;
  volume = 1.0f;
  fadeStart = fadeTarget = 1.0f;
  fadeClock = fadeRemaining = fadeDuration = 0;
  framesSubmitted = 0;
  decodePosition = 0;
  submitted[0] = submitted[1] = submitted[2] = -1;
  submittedSlot = 0;
  for (StreamBufferDesc& d : descriptors) {
    uint8_t* data = d.data;
    const int32_t capacity = d.capacity;
    d = StreamBufferDesc{};
    d.data = data;
    d.capacity = capacity;
  }
  voice = nullptr;
  destination[0] = destination[1] = nullptr;
  vorbisBitstream = 0;
  seekShift = 0;
}

void CSoundStream::Free() {
  ReleaseStreamDecoders(this);
  MemFree(bufferBlock);
  bufferBlock = nullptr;
  for (StreamBufferDesc& d : descriptors) d = StreamBufferDesc{};
  if (file) {
    FileClose(file);
    file->~FileRecord();
    MemFree(file);
    file = nullptr;
  }
}
