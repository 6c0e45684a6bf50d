// Loaded sounds: decoding into the sound heap, the cue table of file loads, eviction.
#include "sound/sound_data.h"

#include <opusfile.h>

#include <algorithm>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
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

// The whole of an open file in one MemAlloc block; null when it is larger than the heap could
// ever hold, when memory runs out or on a short read.
uint8_t* ReadWholeFile(FileRecord* file, int64_t* size) {
  int64_t length = FileLength(file);
  *size = 0;
  if (length <= 0 || length > kSoundHeapBytes) return nullptr;
  auto* image = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length)));
  if (!image) return nullptr;
  if (FileRead(file, image, 1, length) != length) {
    MemFree(image);
    return nullptr;
  }
  *size = length;
  return image;
}

// The heap record emptied (its lock is set up again by the next Init).
void ClearHeapRecord(MAlloc* heap) {
  heap->blockStart = heap->blockEnd = nullptr;
  heap->firstHeader = heap->sizeHead = heap->m_freefront = heap->m_freeback = nullptr;
  heap->freeBytes = heap->largestFree = 0;
  heap->headerExtension = 0;
}

}  // namespace

// ---- The heap.

bool SoundHeap::Init(int64_t bytes) {
  SysLockInit(&lock);
  block = bytes > 0 ? MemAlloc(static_cast<size_t>(bytes)) : nullptr;
  if (!block) {
    size = 0;
    return false;
  }
  ClearHeapRecord(&heap);
  MAlloc::Init(&heap, static_cast<uint64_t>(bytes), block);
  size = bytes;
  return true;
}

void SoundHeap::Destroy() {
  if (!block) return;
  SysLockDelete(&heap.lock);
  ClearHeapRecord(&heap);
  size = 0;
  MemFree(block);
  block = nullptr;
}

void* SoundHeap::Alloc(int64_t bytes) {
  if (!block || bytes <= 0) return nullptr;
  SysLockGuard guard(&lock);
  return MAlloc::Alloc(&heap, static_cast<uint64_t>(bytes), 1, 16);
}

void SoundHeap::Free(void* data) {
  if (!data) return;
  SysLockGuard guard(&lock);
  MAlloc::Free(&heap, data);
}

bool SoundHeap::Holds(const void* data) const {
  auto* p = static_cast<const uint8_t*>(data);
  return block && p >= static_cast<const uint8_t*>(block) && p < static_cast<const uint8_t*>(block) + size;
}

bool SoundHeap::Fits(int64_t bytes) {
  SysLockGuard guard(&lock);
  void* probe = Alloc(bytes);
  if (!probe) return false;
  MAlloc::Free(&heap, probe);
  return true;
}

// ---- One record.

void SoundData::Release() {
  SoundHeap* keep = owner;
  if (data) {
    if (keep && keep->Holds(data))
      keep->Free(data);
    else
      MemFree(data);
  }
  *this = SoundData{};
  owner = keep;
}

bool SoundData::LoadFile(const char* fileName) {
  FileRecord file;
  if (!FileOpen(&file, fileName, "rb")) return false;
  int64_t size = 0;
  uint8_t* image = ReadWholeFile(&file, &size);
  FileClose(&file);
  if (!image) return false;
  bool ok = LoadFromMemory(fileName, image, static_cast<size_t>(size));
  MemFree(image);
  return ok;
}

bool SoundData::LoadFromMemory(const char* fileName, const uint8_t* image, size_t bytes) {
  if (SoundExtensionIs(fileName, ".opus")) return DecodeOpus(fileName, image, bytes);
  return LoadWave(fileName, image, bytes);
}

bool SoundData::DecodeOpus(const char* fileName, const uint8_t* image, size_t bytes) {
  if (data) Release();
  OpusReader reader = OpusReader::OpenBuffer(image, bytes);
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
  if (size <= 0 || size > kSoundHeapBytes || !owner) return false;
  data = static_cast<uint8_t*>(owner->Alloc(size));
  if (!data) return false;
  // op_read counts in samples of all channels and answers frames.
  int64_t decoded = 0;
  const int64_t capacity = size / 2;
  auto* pcm = reinterpret_cast<opus_int16*>(data);
  while (decoded * channels < capacity) {
    int64_t room = capacity - decoded * channels;
    int got = op_read(info->handle, pcm + decoded * channels, static_cast<int>(std::min<int64_t>(room, INT32_MAX)), nullptr);
    if (got <= 0) break;
    decoded += got;
  }
  return decoded * channels * 2 == size;
}

bool SoundData::LoadWave(const char* fileName, const uint8_t* image, size_t bytes) {
  if (data) Release();
  RiffWaveReader reader = RiffWaveReader::OverMemory(image, bytes);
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
  if (size <= 0 || size > kSoundHeapBytes || !owner) return false;
  data = static_cast<uint8_t*>(owner->Alloc(size));
  if (!data) return false;
  // Never past the image's end: a data chunk may claim more than the file holds.
  int64_t available = std::max<int64_t>(static_cast<int64_t>(bytes) - reader.dataOffset, 0);
  int64_t copied = std::min<int64_t>(size, available);
  if (copied > 0) std::memcpy(data, image + reader.dataOffset, static_cast<size_t>(copied));
  return copied == size;
}

// ---- The cue table.

SoundCue* SoundCueTable::Add(const char* path, int32_t priority, int32_t requestId) {
  char normal[kSoundPathChars];
  NormalizePath(normal, path, sizeof normal);
  for (SoundCue* cue = head; cue; cue = cue->next)
    if (SameNameAscii(cue->path, normal)) return cue;

  int32_t slot = -1;
  int32_t at = cursor;
  for (int32_t tested = 0; tested < kSoundCueCount;) {
    uint32_t word = bitmap[at / 32];
    if (word == 0xFFFFFFFFu && at % 32 == 0) {
      tested += 32;
      at = (at + 32) % kSoundCueCount;
      continue;
    }
    if (!(word & (1u << (at % 32)))) {
      slot = at;
      break;
    }
    ++tested;
    at = (at + 1) % kSoundCueCount;
  }
  if (slot < 0) return nullptr;
  cursor = slot;
  bitmap[slot / 32] |= 1u << (slot % 32);
  SoundCue* cue = &slots[slot];
  *cue = SoundCue{};
  std::strncpy(cue->path, normal, kSoundPathChars - 1);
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
  *cue = SoundCue{};
  if (cue < slots || cue >= slots + kSoundCueCount) {
    ErrorLog("invalid cue addr (%p)\n", static_cast<void*>(cue));
    return;
  }
  int32_t slot = static_cast<int32_t>(cue - slots);
  bitmap[slot / 32] &= ~(1u << (slot % 32));
}

int32_t SoundCueTable::Count() const {
  int32_t n = 0;
  for (const SoundCue* cue = head; cue; cue = cue->next) ++n;
  return n;
}

// ---- The bank.

void SoundBank::Reset(SoundBankHost* owner) {
  host = owner;
  for (int32_t i = 0; i < kSoundDataCount; ++i) {
    data[i] = SoundData{};
    data[i].owner = &heap;
    published[i] = SoundData{};
    published[i].owner = &heap;
  }
  serial = 1;
}

uint32_t SoundBank::NextSerial() {
  serial = serial == 0xFFFFFFFFu ? 1 : serial + 1;
  return serial;
}

int32_t SoundBank::FindSoundData(const char* name) const {
  char key[32];
  PathBaseName(key, name, sizeof key);
  for (int32_t i = 0; i < kSoundDataCount; ++i)
    if (data[i].data && SameNameAscii(data[i].name, key)) return i;
  return -1;
}

int32_t SoundBank::EvictSoundData() {
  uint32_t now = NextSerial();
  int32_t victim = -1;
  for (int pass = 0; pass < 2 && victim < 0; ++pass) {
    bool wantInUse = pass == 1;
    uint32_t bestAge = 0;
    for (int32_t i = 0; i < kSoundDataCount; ++i) {
      const SoundData& d = data[i];
      if (!d.data || d.kept || (d.inUse != 0) != wantInUse) continue;
      uint32_t age = now - static_cast<uint32_t>(d.lastUse);
      if (victim < 0 || d.priority > data[victim].priority || (d.priority == data[victim].priority && age > bestAge)) {
        victim = i;
        bestAge = age;
      }
    }
  }
  if (victim < 0) return -1;
  int32_t destroyed = host ? host->DestroyVoicesOf(victim) : 0;
  {
    SysLockGuard guard(&heap.lock);
    data[victim].Release();
  }
  if (destroyed > 0 && host) host->RefreshVoices();
  return victim;
}

int32_t SoundBank::AllocSoundData(int64_t bytes) {
  int64_t need = bytes + 16;
  if (bytes < 0 || need > kSoundHeapBytes) return -1;
  int32_t index = -1;
  for (int32_t i = 0; i < kSoundDataCount && index < 0; ++i)
    if (!data[i].data) index = i;
  if (index < 0 && (index = EvictSoundData()) < 0) return -1;
  while (!heap.Fits(need)) {
    int32_t evicted = EvictSoundData();
    if (evicted < 0) return -1;
    index = evicted;
  }
  return index;
}

int32_t SoundBank::DoLoad(const char* name, int32_t priority, int32_t requestId, SoundLoadProgress* progress) {
  progress->result = -1;
  int32_t found = FindSoundData(name);
  if (found >= 0) {
    data[found].lastUse = static_cast<int32_t>(NextSerial());
    progress->result = found;
    progress->state = kLoadReady;
    progress->loadResult = kLoadResultReady;
    return 1;
  }
  if (host && host->AreaChangeLoading()) return 1;
  if (FileIsInMemory(name)) {
    int32_t index = AllocSoundData(FileSizeByName(name));
    if (index < 0) {
      progress->loadResult = kLoadResultFailed;
      progress->state = kLoadFailed;
    } else if (data[index].LoadFile(name)) {
      data[index].lastUse = static_cast<int32_t>(NextSerial());
      data[index].priority = priority;
      progress->result = index;
      progress->state = kLoadReady;
      progress->loadResult = kLoadResultReady;
    } else {
      data[index].Release();
      progress->state = kLoadFailed;
      progress->loadResult = kLoadResultFailed;
    }
    return 1;
  }
  if (progress->loadResult == kLoadResultFailed) {
    progress->state = kLoadFailed;
    return 1;
  }
  SoundCue* cue;
  {
    SysLockGuard guard(&cues.lock);
    cue = cues.Add(name, priority, requestId);
  }
  if (cue) {
    progress->state = kLoadWaiting;
    if (host) host->WakeLoadThread();
  } else {
    progress->state = kLoadNoCue;
  }
  return 1;
}

void SoundBank::LoadNextCue() {
  SoundCue* cue = nullptr;
  char path[kSoundPathChars];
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
  FileRecord file;
  if (FileOpen(&file, path, "rb")) {
    image = ReadWholeFile(&file, &size);
    FileClose(&file);
  }
  SysLockGuard guard(&cues.lock);
  if (image) {
    cue->image = image;
    cue->size = size;
    cue->state = kCueLoaded;
  } else {
    cue->state = kCueFailed;
  }
}

int32_t SoundBank::TakeLoadedCue() {
  int32_t result = 0;
  int32_t requestId = 0;
  {
    SysLockGuard guard(&cues.lock);
    SoundCue* cue = cues.head;
    if (!cue) return 0;
    requestId = cue->requestId;
    if (cue->state == kCueLoaded) {
      int32_t found = FindSoundData(cue->path);
      if (found >= 0) {
        data[found].lastUse = static_cast<int32_t>(NextSerial());
        data[found].priority = cue->priority;
        result = kLoadResultReady;
      } else {
        int32_t index = AllocSoundData(cue->size);
        if (index < 0) {
          result = kLoadResultFailed;
        } else if (data[index].LoadFromMemory(cue->path, cue->image, static_cast<size_t>(cue->size))) {
          data[index].lastUse = static_cast<int32_t>(NextSerial());
          data[index].priority = cue->priority;
          result = kLoadResultReady;
        } else {
          data[index].Release();
          result = kLoadResultFailed;
        }
      }
      cues.Remove(cue);
    } else if (cue->state == kCueFailed) {
      cues.Remove(cue);
      result = kLoadResultFailed;
    } else {
      result = cue->state;
    }
  }
  if (requestId != 0 && result != 0 && host) host->SetQueuedLoadResult(requestId, result);
  return result;
}

void SoundBank::SetVoiceLanguage(int32_t language) {
  if (language == voiceLanguage) return;
  voiceLanguage = language;
  for (int32_t i = 0; i < kSoundDataCount; ++i) {
    SoundData& d = data[i];
    if (!d.data || d.formatTag != 1 || d.name[0] != 'v') continue;
    int32_t destroyed = host ? host->DestroyVoicesOf(i) : 0;
    {
      SysLockGuard guard(&heap.lock);
      d.Release();
    }
    if (destroyed > 0 && host) host->RefreshVoices();
  }
}

void SoundBank::Publish() {
  for (int32_t i = 0; i < kSoundDataCount; ++i) published[i] = data[i];
}

void SoundBank::ReleaseAll() {
  for (SoundData& d : data) d.Release();
  SysLockGuard guard(&cues.lock);
  while (cues.head) cues.Remove(cues.head);
}
