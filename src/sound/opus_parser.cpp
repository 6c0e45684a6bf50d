// The Opus reader: opusfile opens the stream, the record keeps its length and the loop region
// named by its "loops" comment.
#include <opusfile.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/refused_files.h"
#include "sound/stream_readers.h"

namespace {

// The media log line: level, this file and line, the message; one extra line break.
#define MEDIA_LOG(level, ...)                                 \
  do {                                                        \
    std::fprintf(stderr, "%s - %s:%d: ", level, __FILE__, __LINE__); \
    std::fprintf(stderr, __VA_ARGS__);                        \
    std::fputc('\n', stderr);                                 \
    std::fflush(stderr);                                      \
  } while (0)

// An unsigned 32-bit decimal number filling [text, text + length); false otherwise.
bool ParseU32(const char* text, size_t length, uint32_t* out) {
  if (length == 0) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFu) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

int ReadFileCallback(void* stream, unsigned char* buffer, int bytes) {
  const int64_t n = FileRead(static_cast<FileRecord*>(stream), buffer, 1, bytes);
  return n > 0 ? static_cast<int>(n) : 0;
}

int SeekFileCallback(void* stream, opus_int64 offset, int origin) {
  auto* file = static_cast<FileRecord*>(stream);
  const int64_t base = origin == SEEK_CUR ? FileTell(file) : origin == SEEK_END ? FileLength(file) : 0;
  const int64_t target = base + offset;
  if (target < 0 || target > FileLength(file)) return -1;
  return FileSeek(file, target, 0) == target ? 0 : -1;
}

opus_int64 TellFileCallback(void* stream) { return FileTell(static_cast<FileRecord*>(stream)); }

void CloseFile(FileRecord* file) {
  if (!file) return;
  FileClose(file);
  delete file;
}

}  // namespace

bool OpusLoopFromComments(const char* const* comments, const int* lengths, int count, uint8_t* loopFlag,
                          uint32_t* loopStart, uint32_t* loopEnd) {
  for (int c = 0; c < count; ++c) {
    const char* text = comments[c];
    if (!text) continue;
    size_t length = lengths && lengths[c] >= 0 ? static_cast<size_t>(lengths[c]) : std::strlen(text);
    const char* equals = static_cast<const char*>(std::memchr(text, '=', length));
    size_t keyLength = equals ? static_cast<size_t>(equals - text) : length;
    if (keyLength != 5 || std::memcmp(text, "loops", 5) != 0) continue;
    const char* value = equals ? equals + 1 : text;
    const char* end = text + length;
    // Items "start-end" (or one number for both) separated by commas; the last one wins.
    do {
      const char* comma = static_cast<const char*>(std::memchr(value, ',', static_cast<size_t>(end - value)));
      const char* itemEnd = comma ? comma : end;
      const char* dash = static_cast<const char*>(std::memchr(value, '-', static_cast<size_t>(itemEnd - value)));
      const char* startEnd = dash ? dash : itemEnd;
      const char* endBegin = dash ? dash + 1 : value;
      uint32_t start = 0, stop = 0;
      if (!ParseU32(value, static_cast<size_t>(startEnd - value), &start) ||
          !ParseU32(endBegin, static_cast<size_t>(itemEnd - endBegin), &stop))
        return false;
      *loopFlag = 1;
      *loopStart = start;
      *loopEnd = stop;
      value = comma ? comma + 1 : end;
    } while (value < end);
  }
  return true;
}

OpusStreamInfo* OpusStreamInfo::Read(OggOpusFile* handle, FileRecord* file) {
  OpusStreamInfo* info = new (std::nothrow) OpusStreamInfo;
  if (!info) {
    op_free(handle);
    CloseFile(file);
    return nullptr;
  }
  info->handle = handle;
  info->file = file;
  // A memory stream comes fully open (see OpenBuffer); a file stream is opened here.
  if (file && op_test_open(handle) != 0) {
    Free(info);
    return nullptr;
  }
  ogg_int64_t total = op_pcm_total(handle, -1);
  info->channels = op_channel_count(handle, -1);
  // Lengths are kept in 32 bits, bytes too: a longer stream is refused.
  if (total < 0 || info->channels <= 0 || total * info->channels * 2 > INT32_MAX) {
    Free(info);
    return nullptr;
  }
  info->sampleRate = 48000;
  info->bitsPerSample = 16;
  info->totalFrames = static_cast<int32_t>(total);
  info->totalBytes = static_cast<int32_t>(total * info->channels * 2);
  info->blockAlign = info->channels * 2;
  info->seconds = static_cast<float>(static_cast<double>(total) / 48000.0);
  const OpusTags* tags = op_tags(handle, -1);
  if (tags && !OpusLoopFromComments(tags->user_comments, tags->comment_lengths, tags->comments, &info->loopFlag,
                                    &info->loopStart, &info->loopEnd)) {
    Free(info);
    return nullptr;
  }
  return info;
}

void OpusStreamInfo::Free(OpusStreamInfo* info) {
  if (!info) return;
  if (info->handle) op_free(info->handle);
  CloseFile(info->file);
  delete info;
}

OpusReader& OpusReader::operator=(OpusReader&& other) noexcept {
  if (this != &other) {
    Release();
    info_ = other.info_;
    hasValue_ = other.hasValue_;
    other.info_ = nullptr;
    other.hasValue_ = false;
  }
  return *this;
}

void OpusReader::Release() {
  OpusStreamInfo::Free(info_);
  info_ = nullptr;
  hasValue_ = false;
}

OpusReader OpusReader::OpenFile(const char* path, size_t pathLength) {
  OpusReader reader;
  // Through the file API, as every data file: no wait on a pipe, case-insensitive names, and
  // the shape of the file checked before opusfile scans it for pages.
  auto* file = new (std::nothrow) FileRecord();
  int error = OP_EFAULT;
  const bool opened = file && path && FileOpenNeeded(file, path);
  if (opened && OggFileEndsWhole(file, path)) {
    static const OpusFileCallbacks kCallbacks = {ReadFileCallback, SeekFileCallback, TellFileCallback, nullptr};
    if (OggOpusFile* handle = op_test_callbacks(file, &kCallbacks, nullptr, 0, &error)) {
      reader.info_ = OpusStreamInfo::Read(handle, file);
      reader.hasValue_ = reader.info_ != nullptr;
      if (!reader.hasValue_) LogRefusedFile(path, "not an Opus stream it can play (its length or loop)");
      return reader;
    }
    LogRefusedFile(path, "not an Opus stream it can play (error %d)", error);
  }
  CloseFile(file);
  MEDIA_LOG("ERROR", "Unable to open file %.*s - error: %d", static_cast<int>(pathLength), path ? path : "", error);
  return reader;
}

OpusReader OpusReader::OpenBuffer(const uint8_t* bytes, size_t size) {
  OpusReader reader;
  int error = 0;
  // Opened whole at once: a memory stream that fails to open is closed by opusfile itself, while
  // one left half open by a failed op_test_open could no longer be reached to close.
  OggOpusFile* handle = bytes ? op_open_memory(bytes, size, &error) : nullptr;
  if (!handle) {
    MEDIA_LOG("ERROR", "Unable to open buffer of size %zu - error: %d", size, error);
    return reader;
  }
  reader.info_ = OpusStreamInfo::Read(handle);
  reader.hasValue_ = reader.info_ != nullptr;
  return reader;
}
