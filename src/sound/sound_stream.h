// The engine's 17 stream channels (0 to 15 music in two banks of eight, 16 the movie's sound):
// the format description the readers fill, and the buffer ring the music playback runs.
#pragma once
#include <atomic>
#include <cstdint>

#include "libmisc/file.h"
#include "sound/stream_readers.h"

class CSound;
struct OggVorbis_File;

namespace hal::audio {
class Voice;
class SourceVoice;
}

constexpr int32_t kStreamChannels = 17;
constexpr int32_t kStreamBuffers = 16;
constexpr int32_t kStreamBufferBytes = 65536;

// One 64 KiB slice of a channel's ring and the frames it holds.
struct StreamBufferDesc {
  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t bytes = 0;
  int32_t frames = 0;
  int32_t firstFrame = 0, endFrame = 0;
  int32_t firstByte = 0, endByte = 0;  // data offset + frame x block align
  uint8_t loopEnd = 0;                 // ends at the loop end
  uint8_t endOfStream = 0;
};

enum StreamKind : int32_t {
  kStreamNone = -1,
  kStreamWave = 0,
  kStreamVorbis = 1,
  kStreamOpus = 3,
  kStreamCallback = 4,
};

struct CSoundStream {
  // Set by Init.
  CSound* owner = nullptr;
  int32_t index = 0;
  int32_t group = 0;
  int32_t groupSize = 0;
  int32_t bufferCount = 0;
  uint8_t* bufferBlock = nullptr;  // bufferCount x kStreamBufferBytes
  FileRecord* file = nullptr;      // made once and kept

  // The format description.
  int32_t kind = kStreamNone;
  char name[32] = {};
  char path[260] = {};  // as opened: the file a damaged page found while playing is told by
  int32_t state = 0;  // 1 opened, not yet primed
  int32_t loopStart = 0, loopEnd = 0;
  uint8_t loopFlag = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t blockAlign = 0;
  int32_t alignment = 1;
  int32_t dataFrames = 0;
  int32_t totalFrames = 0;
  int32_t dataSize = 0;
  int32_t dataOffset = 0;
  int32_t dataEnd = 0;
  OggVorbis_File* vorbis = nullptr;  // the Vorbis state, made by the Vorbis open
  int32_t vorbisBitstream = 0;
  // After a seek that a damaged page failed, the decoder plays on from the nearest place it
  // could reach: its position less the caller's frame, until the next seek that works.
  int64_t seekShift = 0;
  int32_t formatTag = 0;
  int32_t bitsPerSample = 0;
  uint16_t validBits = 0;
  uint32_t channelMask = 0;
  uint8_t subFormat[16] = {};
  OpusReader opus;

  // The playback state. The stream lock guards the indices, the flags and the voice; only the
  // BGM thread writes the write index, the decode position and the fades, only the Sound
  // thread (once primed) the read index.
  uint8_t primed = 0, endSubmitted = 0, waiting = 0, paused = 0, fillPending = 0;
  int32_t readIndex = 0, writeIndex = 0;
  int32_t decodePosition = 0;
  int32_t startFrame = 0;
  std::atomic<int32_t> loopCount{0};
  float volume = 1.0f;
  float fadeStart = 1.0f, fadeTarget = 1.0f;
  uint32_t fadeClock = 0;
  int32_t fadeRemaining = 0, fadeDuration = 0;
  int64_t framesSubmitted = 0;
  int32_t submitted[3] = {-1, -1, -1};  // the buffers the voice may still read
  int32_t submittedSlot = 0;
  StreamBufferDesc descriptors[kStreamBuffers];
  hal::audio::SourceVoice* voice = nullptr;
  hal::audio::Voice* destination[2] = {};
  uint8_t callbackSource[32] = {};

  // The channel's buffers and file record; false when memory runs out.
  bool Init(CSound* engine, int32_t channel);
  // Back to an empty channel: kind -1, the decoders released, the buffers kept.
  void Reset();
  // Frees what Init made.
  void Free();

  // Playback (sound_stream_play.cpp). Fill decodes into the ring (the stream lock released
  // while it decodes) and returns the frames decoded; Submit hands one buffer to the voice:
  // -1 refused, 1 the end-of-stream buffer, else 0.
  int32_t Fill(CSound* engine);
  int32_t Submit(int32_t slot, int32_t buffer, hal::audio::SourceVoice* target);
  int32_t Next(int32_t i) const { return i + 1 < bufferCount ? i + 1 : 0; }
  // Filled buffers not yet handed to the voice.
  int32_t ReadyCount() const { return (writeIndex - readIndex + bufferCount) % (bufferCount ? bufferCount : 1); }

  // The readers (stream_source.cpp). Open picks one by the extension (the text from the last
  // '.' in the first 260 characters, any case): ".ogg" Vorbis, ".at9" refused, ".opus" Opus,
  // anything else WAVE. Each success fills the format description and sets state 1.
  bool Open(const char* path);
  bool OpenVorbis(const char* path);
  // Frames clamped to 0 and rounded down (or up) to the alignment unit.
  int32_t AlignFrames(int32_t frames, bool roundDown) const;
  // Up to bytes of PCM from frame firstFrame on; the bytes delivered.
  int32_t ReadPcm(int64_t firstFrame, void* dst, int32_t bytes);
  // libvorbisfile reads the file record through these (the source is the stream record).
  static size_t StreamReadCallback(void* buffer, size_t size, size_t count, void* stream);
  static int StreamSeekCallback(void* stream, int64_t offset, int origin);
  static int StreamCloseCallback(void* stream);
  static long StreamTellCallback(void* stream);
};

// Releases a channel's Vorbis state and Opus reader (its file record stays open or closed as it is).
void ReleaseStreamDecoders(CSoundStream* stream);
