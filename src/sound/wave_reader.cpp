// RIFF WAVE header walk over a file record or a memory image.
#include <algorithm>
#include <cstring>

#include "libmisc/le_bytes.h"
#include "sound/stream_readers.h"

namespace {

// Reads one chunk header; false on a short read.
bool ReadChunkHeader(RiffWaveReader* reader, uint32_t* id, uint32_t* size) {
  uint8_t header[8];
  if (reader->Read(header, 8) != 8) return false;
  *id = ReadLeU32(header);
  *size = ReadLeU32(header + 4);
  return true;
}

// The fields a frame count is divided by must make sense: the mixer takes 1 to 8 channels of 8,
// 16, 24 or 32 bits.
bool FmtFieldsUsable(int32_t channels, int32_t bits, int32_t blockAlign) {
  if (channels < 1 || channels > 8) return false;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  return blockAlign != 0;
}

constexpr uint32_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;

}  // namespace

RiffWaveReader RiffWaveReader::OverMemory(const uint8_t* bytes, size_t count) {
  RiffWaveReader reader;
  reader.memory = bytes;
  reader.size = static_cast<int64_t>(count);
  return reader;
}

RiffWaveReader RiffWaveReader::OverFile(FileRecord* record) {
  RiffWaveReader reader;
  reader.file = record;
  return reader;
}

int64_t RiffWaveReader::Read(void* dst, int64_t count) {
  if (count <= 0) return 0;
  if (file) return FileRead(file, dst, 1, count);
  if (!memory) return 0;
  int64_t n = std::min(count, size - position);
  if (n <= 0) return 0;
  std::memcpy(dst, memory + position, static_cast<size_t>(n));
  position += n;
  return n;
}

int64_t RiffWaveReader::Seek(int64_t offset, int32_t origin) {
  if (file) return FileSeek(file, offset, origin);
  int64_t target = origin == 1 ? position + offset : offset;
  position = std::clamp<int64_t>(target, 0, size);
  return position;
}

int64_t RiffWaveReader::Tell() { return file ? FileTell(file) : position; }

bool RiffWaveReader::AtEnd() { return file ? FileIsEof(file) : position >= size; }

int64_t RiffWaveReader::FindChunk(RiffWaveReader* reader, uint32_t id, uint32_t* outId, uint32_t* outSize) {
  while (!reader->AtEnd()) {
    uint32_t chunkId = 0, chunkSize = 0;
    if (!ReadChunkHeader(reader, &chunkId, &chunkSize)) break;
    if (chunkId == 0 || chunkId == id) {
      if (outId) *outId = chunkId;
      if (outSize) *outSize = chunkSize;
      return reader->Tell() + chunkSize;
    }
    reader->Seek(chunkSize, 1);
  }
  if (outId) *outId = 0;
  if (outSize) *outSize = 0;
  return -1;
}

bool RiffWaveReader::Parse(RiffWaveReader* reader) {
  uint32_t id = 0, size = 0;
  if (FindChunk(reader, RiffId('R', 'I', 'F', 'F'), &id, &size) < 0 || id != RiffId('R', 'I', 'F', 'F')) return false;
  uint8_t wave[4];
  if (reader->Read(wave, 4) != 4 || ReadLeU32(wave) != RiffId('W', 'A', 'V', 'E')) return false;

  bool haveFmt = false, haveData = false, haveSmpl = false;
  while (!reader->AtEnd()) {
    if (!ReadChunkHeader(reader, &id, &size)) break;
    // Sizes are unsigned, so the walk only moves forward and ends.
    int64_t next = reader->Tell() + size;
    if (id == RiffId('f', 'm', 't', ' ')) {
      if (!haveFmt) {
        uint8_t fmt[40] = {};
        int64_t want = std::min<int64_t>(size, 40);
        if (reader->Read(fmt, want) != want) return false;
        uint32_t tag = ReadLeU16(fmt);
        int32_t channels = ReadLeU16(fmt + 2);
        int32_t bits = ReadLeU16(fmt + 14);
        int32_t blockAlign = ReadLeU16(fmt + 12);
        if ((tag == kTagPcm || tag == kTagFloat || tag == kTagExtensible) && FmtFieldsUsable(channels, bits, blockAlign)) {
          haveFmt = true;
          reader->formatTag = tag;
          reader->channels = channels;
          reader->sampleRate = static_cast<int32_t>(ReadLeU32(fmt + 4));
          reader->avgBytesPerSec = static_cast<int32_t>(ReadLeU32(fmt + 8));
          reader->blockAlign = blockAlign;
          reader->bitsPerSample = bits;
          if (tag == kTagExtensible) {
            reader->validBits = ReadLeU16(fmt + 18);
            reader->channelMask = ReadLeU32(fmt + 20);
            std::memcpy(reader->subFormat, fmt + 24, 16);
          }
        }
      }
    } else if (id == RiffId('d', 'a', 't', 'a')) {
      // A size the record cannot hold cannot be a sound the engine plays.
      if (!haveData && size <= 0x7FFFFFFFu) {
        haveData = true;
        reader->dataOffset = reader->Tell();
        reader->dataSize = static_cast<int32_t>(size);
      }
    } else if (id == RiffId('s', 'm', 'p', 'l')) {
      if (!haveSmpl && size >= 60) {
        haveSmpl = true;
        uint8_t header[36];
        if (reader->Read(header, 36) != 36) return false;
        if (ReadLeU32(header + 28) == 1) {
          uint8_t loop[24];
          if (reader->Read(loop, 24) != 24) return false;
          reader->loopStartFrame = static_cast<int32_t>(ReadLeU32(loop + 8));
          reader->loopEndFrame = static_cast<int32_t>(ReadLeU32(loop + 12));
        }
      }
    } else if (id == RiffId('f', 'a', 'c', 't')) {
      uint8_t count[4];
      if (reader->Read(count, 4) != 4) return false;
      reader->frames = static_cast<int32_t>(ReadLeU32(count));
    }
    reader->Seek(next, 0);
  }
  if (!haveFmt || !haveData) return false;

  // In 64 bits: the middle step of a large data chunk passes int32 (the result never does).
  if (reader->frames == 0)
    reader->frames = static_cast<int32_t>(int64_t{reader->dataSize} / reader->channels * 8 / reader->bitsPerSample);
  reader->framesCopy = reader->frames;
  reader->dataSizeCopy = reader->dataSize;
  // In 64 bits: a hostile loop point must not overflow; the field keeps the low 32 bits.
  int64_t bytesPerFrame = static_cast<int64_t>(reader->channels) * reader->bitsPerSample;
  reader->loopStartByte = static_cast<int32_t>(bytesPerFrame * reader->loopStartFrame / 8);
  reader->loopEndByte = static_cast<int32_t>(bytesPerFrame * reader->loopEndFrame / 8);
  if (reader->channelMask == 0) reader->channelMask = WaveChannelMask(reader->channels);
  return true;
}
