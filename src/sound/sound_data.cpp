// Loaded sounds: decoding into the sound heap, the cue table of file loads, eviction and the
// voice-language drop. The SE thread decides and decodes; the SE load thread only reads files.
#include "sound/sound_data.h"

#include <opusfile.h>

#include <algorithm>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "sound/sound_engine.h"
#include "sound/stream_readers.h"

namespace {

bool SameNameAscii(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// The whole of a sound's file in one MemAlloc block; null, with one line naming the file and
// why, when it cannot be opened, is empty, is larger than the sound heap could ever hold, or a
// read falls short (and when memory runs out).
uint8_t* ReadWholeFile(const char* path, int64_t* size) {
  *size = 0;
  FileRecord file;
  if (!FileOpenNeeded(&file, path)) return nullptr;
  const int64_t length = FileLength(&file);
  uint8_t* image = nullptr;
  if (length == 0)
    LogRefusedFile(path, "empty file");
  else if (!FileTooLarge(path, length, int64_t{kSoundHeapBytes}))
    image = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length)));
  int64_t got = 0;
  if (image && (got = FileRead(&file, image, 1, length)) != length) {
    LogRefusedFile(path, "a read failed after %lld of its %lld bytes", static_cast<long long>(got),
                   static_cast<long long>(length));
    MemFree(image);
    image = nullptr;
  }
  FileClose(&file);
  if (image) *size = length;
  return image;
}

// size bytes (16-byte aligned) in the owner's sound heap, under its lock.
uint8_t* HeapAlloc(CSound* owner, int64_t size) {
  if (!owner || owner->heapSize == 0 || size <= 0) return nullptr;
  SysLockGuard guard(&owner->heapLock);
  return static_cast<uint8_t*>(MAlloc::Alloc(&owner->heap, static_cast<uint64_t>(size), 1, 16));
}

// Whether one block of bytes would fit in the sound heap now.
bool HeapFits(CSound* sound, int64_t bytes) {
  if (sound->heapSize == 0) return false;
  SysLockGuard guard(&sound->heapLock);
  void* probe = MAlloc::Alloc(&sound->heap, static_cast<uint64_t>(bytes), 1, 16);
  if (!probe) return false;
  MAlloc::Free(&sound->heap, probe);
  return true;
}

// Destroys the sound-effect voices that play record index and still have buffers queued; true
// when one was destroyed.
bool DestroyVoicesOf(CSound* sound, int32_t index) {
  bool destroyed = false;
  for (int32_t v = 0; v < kSoundVoices; ++v) {
    if (sound->voices[v].soundIndex == index && sound->HasQueuedBuffers(v)) {
      sound->DestroyVoice(v);
      destroyed = true;
    }
  }
  return destroyed;
}

// Releases a record and the voices that play it (SE thread).
void DropSoundData(CSound* sound, int32_t index) {
  bool destroyed = DestroyVoicesOf(sound, index);
  {
    SysLockGuard guard(&sound->heapLock);
    sound->data[index].Release();
  }
  if (destroyed) sound->RefreshVoices();
}

}  // namespace

// ---- One record.

void SoundData::Release() {
  if (data) {
    if (owner && owner->heapSize != 0 && data >= owner->heap.blockStart && data < owner->heap.blockEnd) {
      SysLockGuard guard(&owner->heapLock);
      MAlloc::Free(&owner->heap, data);
    } else {
      MemFree(data);
    }
  }
  CSound* keep = owner;
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  owner = keep;
}

bool SoundData::LoadFile(const char* fileName) {
  int64_t size = 0;
  uint8_t* image = ReadWholeFile(fileName, &size);
  if (!image) return false;
  bool ok = LoadFromMemory(fileName, image, size);
  MemFree(image);
  return ok;
}

bool SoundData::LoadFromMemory(const char* fileName, const uint8_t* image, int64_t bytes) {
  const bool opus = SoundExtensionIs(fileName, ".opus");
  // A file cut inside its last page still decodes up to its last whole page: it plays what it
  // holds and is named as damaged.
  const bool whole = !opus || OggBytesEndWhole(image, bytes, fileName);
  if (opus ? DecodeOpus(fileName, image, bytes) : LoadWave(fileName, image, bytes)) return true;
  if (!whole) return false;
  // The sound heap full is no fault of the file's.
  if (!data && size > 0 && static_cast<uint32_t>(size) <= kSoundHeapBytes) return false;
  LogRefusedFile(fileName, opus ? "not an Opus sound it can play" : "not a WAVE sound it can play");
  return false;
}

bool SoundData::DecodeOpus(const char* fileName, const uint8_t* image, int64_t bytes) {
  if (data) Release();
  if (!image || bytes <= 0) return false;
  OpusReader reader = OpusReader::OpenBuffer(image, static_cast<size_t>(bytes));
  if (!reader.HasValue()) return false;
  const OpusStreamInfo* info = reader.Info();
  formatTag = 1;
  channels = info->channels;
  sampleRate = static_cast<int32_t>(info->sampleRate);
  frames = info->totalFrames;
  bitsPerSample = 16;
  blockAlign = info->blockAlign;
  size = info->totalBytes;
  PathBaseName(name, fileName, sizeof name);
  if (size <= 0 || static_cast<uint32_t>(size) > kSoundHeapBytes) return false;
  data = HeapAlloc(owner, size);
  if (!data) return false;
  // op_read counts the room in samples of all channels and answers frames.
  int64_t decoded = 0;
  const int64_t capacity = size / 2;
  auto* pcm = reinterpret_cast<opus_int16*>(data);
  while (decoded * channels < capacity) {
    int64_t room = capacity - decoded * channels;
    int got = op_read(info->handle, pcm + decoded * channels, static_cast<int>(std::min<int64_t>(room, INT32_MAX)),
                      nullptr);
    if (got <= 0) break;
    decoded += got;
  }
  return decoded * channels * 2 == size;
}

bool SoundData::LoadWave(const char* fileName, const uint8_t* image, int64_t bytes) {
  if (data) Release();
  if (!image || bytes <= 0) return false;
  RiffWaveReader reader = RiffWaveReader::OverMemory(image, static_cast<size_t>(bytes));
  if (!RiffWaveReader::Parse(&reader)) return false;
  PathBaseName(name, fileName, sizeof name);
  formatTag = static_cast<int32_t>(reader.formatTag);
  sampleRate = reader.sampleRate;
  channels = reader.channels;
  frames = reader.frames;
  avgBytesPerSec = reader.avgBytesPerSec;
  blockAlign = reader.blockAlign;
  bitsPerSample = reader.bitsPerSample;
  validBits = static_cast<int16_t>(reader.validBits);
  channelMask = static_cast<int32_t>(reader.channelMask);
  std::memcpy(subFormat, reader.subFormat, sizeof subFormat);
  loopBegin = reader.loopStartFrame;
  loopEnd = reader.loopEndFrame;
  size = reader.dataSize;
  if (size <= 0 || static_cast<uint32_t>(size) > kSoundHeapBytes) return false;
  data = HeapAlloc(owner, size);
  if (!data) return false;
  // Never past the image's end: a data chunk may claim more than the file holds.
  int64_t available = std::max<int64_t>(bytes - reader.dataOffset, 0);
  int64_t copied = std::min<int64_t>(size, available);
  if (copied > 0) std::memcpy(data, image + reader.dataOffset, static_cast<size_t>(copied));
  return copied == size;
}

// ---- The cue table.

SoundCue* SoundCueTable::Add(const char* path, int32_t priority, uint32_t requestId) {
  char normal[sizeof slots[0].path];
  NormalizePath(normal, path, sizeof normal);
  for (SoundCue* cue = head; cue; cue = cue->next)
    if (SameNameAscii(cue->path, normal)) return cue;

  // A word with every bit set is passed over whole.
  int32_t slot = -1;
  int32_t at = cursor;
  for (int32_t tested = 0; tested < kSoundCueSlots;) {
    uint32_t word = bitmap[at / 32];
    if (word == 0xFFFFFFFFu && at % 32 == 0) {
      tested += 32;
      at = (at + 32) % kSoundCueSlots;
      continue;
    }
    if (!(word & (1u << (at % 32)))) {
      slot = at;
      break;
    }
    ++tested;
    at = (at + 1) % kSoundCueSlots;
  }
  if (slot < 0) return nullptr;
  cursor = slot;
  bitmap[slot / 32] |= 1u << (slot % 32);
  SoundCue* cue = &slots[slot];
  std::memset(cue, 0, sizeof *cue);
  SafeCopyString(cue->path, normal, sizeof cue->path);
  cue->priority = priority;
  cue->requestId = requestId;
  SoundCue** tail = &head;
  while (*tail) tail = &(*tail)->next;
  *tail = cue;
  return cue;
}

void SoundCueTable::Remove(SoundCue* cue) {
  if (!cue) return;
  for (SoundCue** link = &head; *link; link = &(*link)->next) {
    if (*link == cue) {
      *link = cue->next;
      break;
    }
  }
  MemFree(cue->image);
  std::memset(cue, 0, sizeof *cue);
  if (cue < slots || cue >= slots + kSoundCueSlots) {
    ErrorLog("invalid cue addr (%p)\n", static_cast<void*>(cue));
    return;
  }
  int32_t slot = static_cast<int32_t>(cue - slots);
  bitmap[slot / 32] &= ~(1u << (slot % 32));
}

// ---- The engine's loading.

int32_t CSound::FindSoundData(const char* name) {
  char key[32];
  PathBaseName(key, name, sizeof key);
  for (int32_t i = 0; i < kSoundDataRecords; ++i)
    if (data[i].data && SameNameAscii(data[i].name, key)) return i;
  return -1;
}

int32_t CSound::EvictSoundData() {
  const uint32_t now = NextSerial();
  int32_t victim = -1;
  uint32_t victimAge = 0;
  // Idle records first; among them the highest priority, then the oldest, then the lowest index.
  for (int32_t pass = 0; pass < 2 && victim < 0; ++pass) {
    for (int32_t i = 0; i < kSoundDataRecords; ++i) {
      const SoundData& d = data[i];
      if (!d.data || d.kept || (d.inUse != 0) != (pass == 1)) continue;
      const uint32_t age = now - d.lastUse;
      if (victim < 0 || d.priority > data[victim].priority ||
          (d.priority == data[victim].priority && age > victimAge)) {
        victim = i;
        victimAge = age;
      }
    }
  }
  if (victim < 0) return -1;
  DropSoundData(this, victim);
  return victim;
}

int32_t CSound::AllocSoundData(int64_t bytes) {
  const int64_t need = bytes + 16;
  if (bytes < 0 || need > int64_t{kSoundHeapBytes}) return -1;
  int32_t index = -1;
  for (int32_t i = 0; i < kSoundDataRecords && index < 0; ++i)
    if (!data[i].data) index = i;
  if (index < 0 && (index = EvictSoundData()) < 0) return -1;
  while (!HeapFits(this, need)) {
    const int32_t evicted = EvictSoundData();
    if (evicted < 0) return -1;
    index = evicted;
  }
  return index;
}

int32_t CSound::DoLoad(SoundRequest& request) {
  request.result = -1;
  const int32_t found = FindSoundData(request.name);
  if (found >= 0) {
    data[found].lastUse = NextSerial();
    request.result = found;
    request.state = kSoundStateReady;
    request.loadResult = kSoundLoadReady;
    return 1;
  }
  // During an area change nothing is read: a new request ends here, a waiting one waits on.
  if (AreaChangeLoading()) return 1;
  if (FileIsInMemory(request.name)) {
    const int32_t index = AllocSoundData(FileSizeByName(request.name));
    if (index < 0) {
      request.loadResult = kSoundLoadFailed;
      request.state = kSoundStateFailed;
    } else if (data[index].LoadFile(request.name)) {
      data[index].lastUse = NextSerial();
      data[index].priority = request.p1;
      request.result = index;
      request.state = kSoundStateReady;
      request.loadResult = kSoundLoadReady;
    } else {
      data[index].Release();
      request.state = kSoundStateFailed;
      request.loadResult = kSoundLoadFailed;
    }
    return 1;
  }
  if (request.loadResult == kSoundLoadFailed) {
    request.state = kSoundStateFailed;
    return 1;
  }
  SoundCue* cue;
  {
    SysLockGuard guard(&cues.lock);
    cue = cues.Add(request.name, request.p1, request.id);
  }
  if (cue) {
    request.state = kSoundStateWaitingFile;
    if (wakesReady) CondLockWake(&seLoadWake);
  } else {
    request.state = kSoundStateWaitingCue;
  }
  return 1;
}

void CSound::LoadNextCue() {
  SoundCue* cue = nullptr;
  char path[sizeof cues.slots[0].path];
  {
    SysLockGuard guard(&cues.lock);
    if (cues.head && cues.head->state == kCueQueued)
      cue = cues.head;
    else if (cues.head && cues.head->next && cues.head->next->state == kCueQueued)
      cue = cues.head->next;
    if (!cue) return;
    cue->state = kCueLoading;
    std::memcpy(path, cue->path, sizeof path);
  }
  // Read without the lock: the cue is marked loading, so nobody else touches it.
  uint8_t* image = nullptr;
  int64_t size = 0;
  image = ReadWholeFile(path, &size);
  SysLockGuard guard(&cues.lock);
  if (image) {
    cue->image = image;
    cue->size = size;
    cue->state = kCueLoaded;
  } else {
    cue->state = kCueFailed;
  }
}

int32_t CSound::TakeLoadedCue() {
  int32_t result = 0;
  uint32_t requestId = 0;
  {
    SysLockGuard guard(&cues.lock);
    SoundCue* cue = cues.head;
    if (!cue) return 0;
    requestId = cue->requestId;
    if (cue->state == kCueLoaded) {
      const int32_t found = FindSoundData(cue->path);
      if (found >= 0) {
        data[found].lastUse = NextSerial();
        data[found].priority = cue->priority;
        result = kSoundLoadReady;
      } else {
        const int32_t index = AllocSoundData(cue->size);
        if (index < 0) {
          result = kSoundLoadFailed;
        } else if (data[index].LoadFromMemory(cue->path, cue->image, cue->size)) {
          data[index].lastUse = NextSerial();
          data[index].priority = cue->priority;
          result = kSoundLoadReady;
        } else {
          data[index].Release();
          result = kSoundLoadFailed;
        }
      }
      cues.Remove(cue);
    } else if (cue->state == kCueFailed) {
      cues.Remove(cue);
      result = kSoundLoadFailed;
    } else {
      result = cue->state;
    }
  }
  if (requestId != 0 && result != 0) {
    SoundRequest copy{};
    copy.loadResult = result;
    seQueue.UpdateQueued(requestId, copy, kSoundCopyLoadResult);
  }
  return result;
}

int32_t CSound::DoSetVoiceLanguage(SoundRequest& request) {
  const int32_t language = request.p1;
  if (language == voiceLanguage) return 1;
  voiceLanguage = language;
  for (int32_t i = 0; i < kSoundDataRecords; ++i) {
    const SoundData& d = data[i];
    if (d.data && d.formatTag == 1 && d.name[0] == 'v') DropSoundData(this, i);
  }
  return 1;
}
