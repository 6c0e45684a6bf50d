// Opening a stream's file by its extension, and reading PCM from it.
#include <opusfile.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "sound/sound_stream.h"
#include "sound/stream_readers.h"

namespace {

constexpr int32_t kPathChars = 260;

// The extension: from the last '.' within the path's first 260 characters; empty when none.
const char* PathExtension(const char* path, size_t* length) {
  size_t n = strnlen(path, kPathChars);
  const char* dot = nullptr;
  for (size_t i = 0; i < n; ++i)
    if (path[i] == '.') dot = path + i;
  *length = dot ? n - static_cast<size_t>(dot - path) : 0;
  return dot ? dot : path + n;
}

bool SameAscii(const char* a, size_t length, const char* b) {
  if (std::strlen(b) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char ca = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (ca != b[i]) return false;
  }
  return true;
}

// The number from a comment's first decimal digit on; 0 without one. Saturates at int32.
int64_t NumberFromFirstDigit(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && (text[i] < '0' || text[i] > '9')) ++i;
  int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
  return value;
}

bool Contains(const char* text, size_t length, const char* word) {
  size_t w = std::strlen(word);
  for (size_t i = 0; i + w <= length; ++i)
    if (std::memcmp(text + i, word, w) == 0) return true;
  return false;
}

// The four callbacks in the order the stream record keeps them: read, seek, close, tell.
ov_callbacks StreamCallbacks() {
  ov_callbacks callbacks{};
  callbacks.read_func = CSoundStream::StreamReadCallback;
  callbacks.seek_func = CSoundStream::StreamSeekCallback;
  callbacks.close_func = CSoundStream::StreamCloseCallback;
  callbacks.tell_func = CSoundStream::StreamTellCallback;
  return callbacks;
}

void FreeVorbisState(CSoundStream* stream) {
  if (!stream->vorbis) return;
  stream->vorbis->~OggVorbis_File();
  MemFree(stream->vorbis);
  stream->vorbis = nullptr;
}

bool OpenWave(CSoundStream* s, const char* path);
bool OpenOpus(CSoundStream* s, const char* path);

}  // namespace

namespace {

// The check word of an Ogg page: CRC-32 (polynomial 0x04C11DB7, not reflected, from 0) over the
// page with its own check word read as zeros.
struct OggCrcTable {
  uint32_t step[256];
  OggCrcTable() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t crc = b << 24;
      for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
      step[b] = crc;
    }
  }
};

uint32_t OggPageCrc(const uint8_t* page, size_t size) {
  static const OggCrcTable table;
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
    crc = (crc << 8) ^ table.step[(crc >> 24) ^ byte];
  }
  return crc;
}

// The pages from the file's start, each where the one before ends: where the first that is not
// a page or fails its check word begins, or -1 when every page is whole. read(at, n, into) gives
// the bytes at an offset (false when fewer are there); scratch holds the largest page.
template <typename Read>
int64_t FirstDamagedPage(int64_t length, uint8_t* scratch, Read read) {
  int64_t at = 0;
  while (at < length) {
    if (length - at < 27 || !read(at, 27, scratch) || std::memcmp(scratch, "OggS", 4) != 0) return at;
    const int64_t segments = scratch[26];
    if (length - at < 27 + segments || !read(at + 27, segments, scratch + 27)) return at;
    int64_t body = 0;
    for (int64_t k = 0; k < segments; ++k) body += scratch[27 + k];
    const int64_t size = 27 + segments + body;
    if (length - at < size || !read(at + 27 + segments, body, scratch + 27 + segments) ||
        OggPageCrc(scratch, static_cast<size_t>(size)) != ReadLeU32(scratch + 22))
      return at;
    at += size;
  }
  return -1;
}

// The decoders step over a page that fails its check word without a word when it is the first
// they read after a seek (their own at the open, or a loop's): a file that ends whole is walked
// page by page once, and named when a page inside it is damaged. It still plays.
void TellDamagedPageInside(int64_t at, const char* path) {
  if (at >= 0)
    LogRefusedFile(path, "damaged at byte %lld (a page that fails its check word is skipped)",
                   static_cast<long long>(at));
}

// Why the last bytes of an Ogg file (tail of them, the file's end) do not end in a whole page,
// or null; *last: where in the tail the last page begins.
const char* OggTailDamage(const uint8_t* bytes, int64_t tail, int64_t* last) {
  // The last page: the latest capture pattern whose page header lies whole in the tail. It must
  // end where the file ends; one that runs past it is a page cut short.
  *last = -1;
  int64_t pageEnd = 0;
  for (int64_t i = tail - 27; i >= 0 && *last < 0; --i) {
    if (std::memcmp(bytes + i, "OggS", 4) != 0 || bytes[i + 4] != 0) continue;
    const int64_t segments = bytes[i + 26];
    if (i + 27 + segments > tail) continue;
    int64_t body = 0;
    for (int64_t k = 0; k < segments; ++k) body += bytes[i + 27 + k];
    // A page that is whole is known by its check word; the pattern may also sit inside a
    // page's data, and a page cut short has no check word to match.
    const int64_t end = i + 27 + segments + body;
    if (end <= tail && OggPageCrc(bytes + i, static_cast<size_t>(end - i)) != ReadLeU32(bytes + i + 22)) continue;
    *last = i;
    pageEnd = end;
  }
  if (*last < 0) return "no Ogg page in its last bytes (cut, or more behind its end)";
  if (pageEnd != tail) return pageEnd > tail ? "its last page is cut short" : "no whole page at its end (cut, damaged or padded)";
  return nullptr;
}

// The largest page: a 27-byte header, 255 lacing values and 255 segments of 255 bytes.
constexpr int64_t kLargestPage = 27 + 255 + 255 * 255;

}  // namespace

bool OggFileEndsWhole(FileRecord* file, const char* path) {
  const int64_t length = FileLength(file);
  uint8_t head[4] = {};
  const char* why = nullptr;
  int64_t at = 0;
  if (length == 0) {
    why = "empty file";
  } else if (FileSeek(file, 0, 0) != 0 || FileRead(file, head, 1, 4) != 4 || std::memcmp(head, "OggS", 4) != 0) {
    why = "no Ogg page at its start";
  } else {
    const int64_t tail = std::min(length, kLargestPage);
    auto* bytes = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(tail)));
    int64_t last = -1;
    if (bytes && FileSeek(file, length - tail, 0) == length - tail && FileRead(file, bytes, 1, tail) == tail) {
      why = OggTailDamage(bytes, tail, &last);
    } else {
      why = "no Ogg page in its last bytes (cut, or more behind its end)";
    }
    MemFree(bytes);
    at = length - tail + (last < 0 ? 0 : last);
  }
  if (!why) {
    if (auto* page = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(kLargestPage)))) {
      TellDamagedPageInside(FirstDamagedPage(length, page,
                                             [file](int64_t from, int64_t n, uint8_t* into) {
                                               return n == 0 || (FileSeek(file, from, 0) == from &&
                                                                 FileRead(file, into, 1, n) == n);
                                             }),
                            path);
      MemFree(page);
    }
  }
  FileSeek(file, 0, 0);
  if (why) LogRefusedFile(path, "damaged at byte %lld (%s)", static_cast<long long>(at), why);
  return why == nullptr;
}

bool OggBytesEndWhole(const uint8_t* bytes, int64_t length, const char* path) {
  const char* why = nullptr;
  int64_t at = 0;
  if (!bytes || length <= 0) {
    why = "empty file";
  } else if (length < 4 || std::memcmp(bytes, "OggS", 4) != 0) {
    why = "no Ogg page at its start";
  } else {
    const int64_t tail = std::min(length, kLargestPage);
    int64_t last = -1;
    why = OggTailDamage(bytes + (length - tail), tail, &last);
    at = length - tail + (last < 0 ? 0 : last);
    if (!why) {
      uint8_t* page = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(kLargestPage)));
      if (page)
        TellDamagedPageInside(FirstDamagedPage(length, page,
                                               [bytes](int64_t from, int64_t n, uint8_t* into) {
                                                 std::memcpy(into, bytes + from, static_cast<size_t>(n));
                                                 return true;
                                               }),
                              path);
      MemFree(page);
    }
  }
  if (why) LogRefusedFile(path, "damaged at byte %lld (%s)", static_cast<long long>(at), why);
  return why == nullptr;
}

bool SoundExtensionIs(const char* path, const char* extension) {
  size_t length = 0;
  const char* ext = PathExtension(path, &length);
  return SameAscii(ext, length, extension);
}

void VorbisLoopFromComments(const char* const* comments, const int* lengths, int count, int32_t* loopStart,
                            int32_t* loopEnd) {
  int64_t start = 0, length = 0;
  for (int c = 0; c < count; ++c) {
    const char* text = comments[c];
    if (!text) continue;
    size_t n = lengths && lengths[c] >= 0 ? static_cast<size_t>(lengths[c]) : std::strlen(text);
    int64_t number = NumberFromFirstDigit(text, n);
    if (Contains(text, n, "LOOPSTART"))
      start = number;
    else if (Contains(text, n, "LOOPLENGTH"))
      length = number;
  }
  *loopStart = 0;
  *loopEnd = 0;
  if (length > 0) {
    *loopStart = static_cast<int32_t>(start);
    *loopEnd = static_cast<int32_t>(std::min<int64_t>(start + length, INT32_MAX));
  }
}

void ReleaseStreamDecoders(CSoundStream* stream) {
  if (stream->vorbis) {
    // Clearing closes the file through the close callback.
    if (stream->kind == kStreamVorbis) ov_clear(stream->vorbis);
    FreeVorbisState(stream);
  }
  stream->vorbisBitstream = 0;
  stream->seekShift = 0;
  stream->opus.Release();
}

bool CSoundStream::Open(const char* path) {
  if (!path) return false;
  std::snprintf(this->path, sizeof this->path, "%s", path);
  size_t length = 0;
  const char* ext = PathExtension(path, &length);
  if (SameAscii(ext, length, ".ogg")) return OpenVorbis(path);
  if (SameAscii(ext, length, ".at9")) return false;  // not a format this engine decodes
  if (SameAscii(ext, length, ".opus")) return OpenOpus(this, path);
  return OpenWave(this, path);
}

bool CSoundStream::OpenVorbis(const char* path) {
  if (!file || !FileOpenNeeded(file, path)) return false;
  if (!OggFileEndsWhole(file, path)) {
    FileClose(file);
    return false;
  }
  if (!vorbis) {
    void* state = MemAlloc(sizeof(OggVorbis_File));
    if (!state) {
      FileClose(file);
      return false;
    }
    vorbis = new (state) OggVorbis_File{};
  }
  if (const int error = ov_open_callbacks(this, vorbis, nullptr, 0, StreamCallbacks()); error != 0) {
    LogRefusedFile(path, "not a Vorbis stream it can play (error %d)", error);
    FreeVorbisState(this);
    FileClose(file);
    return false;
  }
  const vorbis_info* info = ov_info(vorbis, -1);
  ogg_int64_t total = ov_pcm_total(vorbis, -1);
  // Lengths are kept in 32 bits; the voices take one or two channels.
  if (!info || info->channels > 2 || info->channels < 1 || total < 0 || total > INT32_MAX) {
    LogRefusedFile(path, "a Vorbis stream it cannot play (%d channels, %lld frames)", info ? info->channels : 0,
                   static_cast<long long>(total));
    ov_clear(vorbis);
    FreeVorbisState(this);
    FileClose(file);
    return false;
  }
  formatTag = 1;
  bitsPerSample = 16;
  sampleRate = static_cast<int32_t>(info->rate);
  channels = info->channels;
  blockAlign = channels * 2;
  alignment = 1;
  totalFrames = static_cast<int32_t>(total);
  validBits = 0;
  channelMask = WaveChannelMask(channels);
  std::memset(subFormat, 0, sizeof subFormat);
  loopFlag = 0;
  PathBaseName(name, path, sizeof name);
  dataOffset = 0;
  dataFrames = 0;
  dataSize = 0;
  dataEnd = 0;
  const vorbis_comment* comment = ov_comment(vorbis, -1);
  loopStart = loopEnd = 0;
  if (comment)
    VorbisLoopFromComments(comment->user_comments, comment->comment_lengths, comment->comments, &loopStart, &loopEnd);
  vorbisBitstream = 0;
  seekShift = 0;
  kind = kStreamVorbis;
  state = 1;
  return true;
}

namespace {

bool OpenWave(CSoundStream* s, const char* path) {
  if (!s->file || !FileOpenNeeded(s->file, path)) return false;
  RiffWaveReader reader = RiffWaveReader::OverFile(s->file);
  if (!RiffWaveReader::Parse(&reader) || reader.dataOffset > INT32_MAX - reader.dataSize) {
    LogRefusedFile(path, "not a WAVE file it can play");
    FileClose(s->file);
    return false;
  }
  s->sampleRate = reader.sampleRate;
  s->channels = reader.channels;
  s->blockAlign = reader.blockAlign;
  s->alignment = 1;
  s->totalFrames = reader.frames;
  s->formatTag = static_cast<int32_t>(reader.formatTag);
  s->bitsPerSample = reader.bitsPerSample;
  s->validBits = reader.validBits;
  s->channelMask = reader.channelMask;
  std::memcpy(s->subFormat, reader.subFormat, sizeof s->subFormat);
  s->loopFlag = 0;
  s->loopStart = reader.loopStartFrame;
  s->loopEnd = reader.loopEndFrame;
  PathBaseName(s->name, path, sizeof s->name);
  s->dataOffset = static_cast<int32_t>(reader.dataOffset);
  s->dataSize = reader.dataSize;
  s->dataEnd = s->dataOffset + s->dataSize;
  s->dataFrames = s->dataSize / s->blockAlign;
  s->kind = kStreamWave;
  s->state = 1;
  return true;
}

bool OpenOpus(CSoundStream* s, const char* path) {
  s->opus.Release();
  s->opus = OpusReader::OpenFile(path, std::strlen(path));
  if (!s->opus.HasValue()) return false;
  const OpusStreamInfo* info = s->opus.Info();
  s->formatTag = 1;
  s->channels = info->channels;
  s->sampleRate = 48000;
  s->totalFrames = info->totalFrames;
  s->bitsPerSample = 16;
  s->loopFlag = info->loopFlag;
  s->loopStart = static_cast<int32_t>(info->loopStart);
  s->loopEnd = static_cast<int32_t>(info->loopEnd);
  s->blockAlign = s->channels * 16 / 8;
  s->alignment = 1;
  s->dataOffset = 0;
  s->dataFrames = 0;
  s->dataSize = 0;
  s->dataEnd = 0;
  s->validBits = 0;
  s->channelMask = WaveChannelMask(s->channels);
  std::memset(s->subFormat, 0, sizeof s->subFormat);
  PathBaseName(s->name, path, sizeof s->name);
  s->kind = kStreamOpus;
  s->state = 1;
  return true;
}

}  // namespace

namespace {

// Gaps the decoder may step over in one read before the read ends there.
constexpr int32_t kHolesPerRead = 16;

// A page that fails its check word inside a stream that opened whole: the decoder steps over
// it (a short skip in the sound), and the file is named once as damaged.
void TellDamagedPage(CSoundStream* s) {
  LogRefusedFile(s->path, "damaged near byte %lld (a page that fails its check word is skipped)",
                 static_cast<long long>(s->file ? FileTell(s->file) : 0));
}

// Any other decoder error in a stream that opened whole: named once, then the decoder is asked
// on (it resumes at the next packet it can read) or, for a seek, the stream starts over.
void TellStreamError(CSoundStream* s, const char* what, int64_t frame, long error) {
  LogRefusedFile(s->path, "damaged near byte %lld (%s at frame %lld failed, decoder error %ld)",
                 static_cast<long long>(s->file ? FileTell(s->file) : 0), what, static_cast<long long>(frame), error);
}

}  // namespace

int32_t CSoundStream::AlignFrames(int32_t frames, bool roundDown) const {
  int32_t unit = std::max(alignment, 1);
  int64_t f = std::max(frames, 0);
  int64_t rounded = roundDown ? f / unit * unit : (f + unit - 1) / unit * unit;
  return static_cast<int32_t>(std::min<int64_t>(rounded, INT32_MAX / unit * unit));
}

int32_t CSoundStream::ReadPcm(int64_t firstFrame, void* dst, int32_t bytes) {
  if (bytes <= 0 || !dst) return 0;
  uint8_t* out = static_cast<uint8_t*>(dst);
  int32_t got = 0;
  switch (kind) {
    case kStreamVorbis: {
      if (!vorbis) return 0;
      // A stream read on from where the last buffer ended needs no seek (the seek decodes again
      // from the page before).
      if (ov_pcm_tell(vorbis) - seekShift != firstFrame) {
        seekShift = 0;
        if (const int error = ov_pcm_seek(vorbis, firstFrame); error != 0) {
          // The exact seek decodes the damaged page again; the page seek does not, and the
          // start always works.
          TellStreamError(this, "a seek", firstFrame, error);
          if (ov_pcm_seek_page(vorbis, firstFrame) != 0 && ov_raw_seek(vorbis, 0) != 0) return 0;
          seekShift = ov_pcm_tell(vorbis) - firstFrame;
        }
      }
      int32_t holes = 0;
      while (got < bytes) {
        const int want = std::min(4096, bytes - got);
        const long n = ov_read(vorbis, reinterpret_cast<char*>(out + got), want, 0, 2, 1, &vorbisBitstream);
        if (n < 0 && ++holes <= kHolesPerRead) {
          if (n == OV_HOLE)
            TellDamagedPage(this);
          else
            TellStreamError(this, "a read", ov_pcm_tell(vorbis), n);
          continue;
        }
        if (n <= 0) break;
        got += static_cast<int32_t>(n);
      }
      return got;
    }
    case kStreamOpus: {
      OpusStreamInfo* info = opus.Info();
      if (!info || info->channels <= 0) return 0;
      if (op_pcm_tell(info->handle) - seekShift != firstFrame) {
        seekShift = 0;
        if (const int error = op_pcm_seek(info->handle, firstFrame); error != 0) {
          TellStreamError(this, "a seek", firstFrame, error);
          if (op_raw_seek(info->handle, 0) != 0) return 0;
          seekShift = op_pcm_tell(info->handle) - firstFrame;
        }
      }
      int32_t holes = 0;
      while (got < bytes) {
        int samples = (bytes - got) / 2;
        int frames = op_read(info->handle, reinterpret_cast<opus_int16*>(out + got), samples, nullptr);
        if (frames < 0 && ++holes <= kHolesPerRead) {
          if (frames == OP_HOLE)
            TellDamagedPage(this);
          else
            TellStreamError(this, "a read", op_pcm_tell(info->handle), frames);
          continue;
        }
        if (frames <= 0) break;
        got += frames * info->channels * 2;
      }
      return got;
    }
    case kStreamWave: {
      int64_t start = dataOffset + firstFrame * blockAlign;
      if (!file || FileSeek(file, start, 0) < 0) return 0;
      int64_t n = FileRead(file, out, 1, std::min<int64_t>(bytes, std::max<int64_t>(dataEnd - start, 0)));
      return static_cast<int32_t>(std::max<int64_t>(n, 0));
    }
    default:
      return 0;
  }
}

size_t CSoundStream::StreamReadCallback(void* buffer, size_t size, size_t count, void* stream) {
  auto* source = static_cast<CSoundStream*>(stream);
  if (!source || !source->file || size == 0) return 0;
  int64_t n = FileRead(source->file, buffer, static_cast<int64_t>(size), static_cast<int64_t>(count));
  return n > 0 ? static_cast<size_t>(n) / size : 0;
}

int CSoundStream::StreamSeekCallback(void* stream, int64_t offset, int origin) {
  auto* source = static_cast<CSoundStream*>(stream);
  if (!source || !source->file) return -1;
  FileSeek(source->file, offset, origin);
  return 0;
}

int CSoundStream::StreamCloseCallback(void* stream) {
  auto* source = static_cast<CSoundStream*>(stream);
  if (source && source->file) FileClose(source->file);
  return 0;
}

long CSoundStream::StreamTellCallback(void* stream) {
  auto* source = static_cast<CSoundStream*>(stream);
  if (!source || !source->file) return 0;
  return static_cast<long>(FileTell(source->file));
}
