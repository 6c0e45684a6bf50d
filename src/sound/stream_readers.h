// The readers of the three encoded sound kinds: RIFF WAVE (through the file API or from a memory
// block), Ogg Vorbis (libvorbisfile over the file API; CSoundStream::OpenVorbis) and Ogg Opus
// (opusfile, from a plain file or from a memory block). Each describes its PCM format, length and
// loop region; the stream channels (CSoundStream::Open) and the loaded sounds read through them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libmisc/file.h"

struct OggOpusFile;

// Speaker mask of a channel count when the file names none (one channel: front left and right).
constexpr uint32_t WaveChannelMask(int32_t channels) {
  switch (channels) {
    case 1: return 0x3;
    case 2: return 0x3;
    case 3: return 0xB;
    case 4: return 0x33;
    case 5: return 0x607;
    case 6: return 0x60F;
    case 7: return 0x70F;
    case 8: return 0x63F;
    default: return 0;
  }
}

constexpr uint32_t RiffId(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// A WAVE image's header walk, over an open file record or over a memory block.
struct RiffWaveReader {
  FileRecord* file = nullptr;       // source when not null
  const uint8_t* memory = nullptr;  // source when file is null
  int64_t position = 0;             // memory read position
  int64_t size = 0;                 // memory block size
  uint32_t formatTag = 0;
  int32_t sampleRate = 0;
  int64_t dataOffset = 0;  // first byte of the data chunk
  int32_t dataSize = 0;
  int32_t channels = 0;
  int32_t frames = 0;  // the fact chunk's count, or computed from the data size
  int32_t avgBytesPerSec = 0;
  int32_t blockAlign = 0;
  int32_t bitsPerSample = 0;
  int32_t loopStartFrame = 0;
  int32_t loopStartByte = 0;
  int32_t loopEndFrame = 0;
  int32_t loopEndByte = 0;
  int32_t framesCopy = 0;
  int32_t dataSizeCopy = 0;
  uint16_t validBits = 0;
  uint32_t channelMask = 0;
  uint8_t subFormat[16] = {};

  // A reader over a memory image (the image must outlive the reader).
  static RiffWaveReader OverMemory(const uint8_t* bytes, size_t count);
  static RiffWaveReader OverFile(FileRecord* record);

  // False for an image without an accepted fmt chunk or without a data chunk, or with a short
  // read inside fmt, smpl or fact. Nothing is logged.
  static bool Parse(RiffWaveReader* reader);
  // Scans from the current position for a chunk of this id (or id 0); the chunk's end, with its
  // id and size handed out, or -1 (and 0, 0) when the source ends first.
  static int64_t FindChunk(RiffWaveReader* reader, uint32_t id, uint32_t* outId, uint32_t* outSize);

  int64_t Read(void* dst, int64_t count);
  int64_t Seek(int64_t offset, int32_t origin);  // origin 0 start, 1 current
  int64_t Tell();
  bool AtEnd();
};

// One opened Opus stream, owned by an OpusReader.
struct OpusStreamInfo {
  OggOpusFile* handle = nullptr;  // owned
  FileRecord* file = nullptr;     // owned: the stream of a reader opened on a file
  int32_t channels = 0;
  uint32_t sampleRate = 48000;
  int32_t totalFrames = 0;
  int32_t bitsPerSample = 16;
  int32_t totalBytes = 0;
  int32_t blockAlign = 0;
  float seconds = 0;
  uint8_t loopFlag = 0;  // a "loops" comment was found
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;

  // Describes a handle: a file's test-opened handle is completed first, a memory stream's comes
  // fully open. Null (the handle freed, the file closed) when the open cannot be completed, or
  // when the length or a "loops" value is out of range.
  static OpusStreamInfo* Read(OggOpusFile* handle, FileRecord* file = nullptr);
  static void Free(OpusStreamInfo* info);
};

// A holder of at most one opened Opus stream.
class OpusReader {
 public:
  OpusReader() = default;
  ~OpusReader() { Release(); }
  OpusReader(OpusReader&& other) noexcept : info_(other.info_), hasValue_(other.hasValue_) {
    other.info_ = nullptr;
    other.hasValue_ = false;
  }
  OpusReader& operator=(OpusReader&& other) noexcept;
  OpusReader(const OpusReader&) = delete;
  OpusReader& operator=(const OpusReader&) = delete;

  // Empty on failure; opusfile's refusal is written as a media log line, and a file that is
  // missing or damaged is named as LogRefusedFile names it. Read through the file API.
  static OpusReader OpenFile(const char* path, size_t pathLength);
  // The block must outlive the reader: opusfile reads it in place.
  static OpusReader OpenBuffer(const uint8_t* bytes, size_t size);

  void Release();
  bool HasValue() const { return hasValue_; }
  OpusStreamInfo* Info() const { return info_; }

 private:
  OpusStreamInfo* info_ = nullptr;
  bool hasValue_ = false;
};

// An Ogg file begins with a page and its last page begins within the last 65307 bytes (the
// largest page): both are checked on the open file's first and last bytes, so that the
// decoders' scans for pages stay short whatever the file holds. False, with one line naming the
// file and where it is damaged, when not; the file is at its start again either way. A file
// that ends whole is walked page by page, and a page inside that fails its check word named
// (the file still plays, stepping over it).
bool OggFileEndsWhole(FileRecord* file, const char* path);
// The same over a file read whole into memory (length bytes).
bool OggBytesEndWhole(const uint8_t* bytes, int64_t length, const char* path);

// Whether a path's extension (from the last '.' in its first 260 characters) is this one,
// ASCII case folded: ".opus" matches "A.OPUS" but not "a.opus.wav".
bool SoundExtensionIs(const char* path, const char* extension);

// Loop points from Vorbis user comments: the number at a comment's first digit under
// "LOOPSTART" and "LOOPLENGTH"; both 0 unless a length above 0 was given.
void VorbisLoopFromComments(const char* const* comments, const int* lengths, int count, int32_t* loopStart,
                            int32_t* loopEnd);
// Loop points from Opus tags: the last "start-end" pair of a "loops" list. False for an item
// that is not an unsigned 32-bit decimal number.
bool OpusLoopFromComments(const char* const* comments, const int* lengths, int count, uint8_t* loopFlag,
                          uint32_t* loopStart, uint32_t* loopEnd);
