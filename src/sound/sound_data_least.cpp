// The least of sound data and loading: sounds already in the table are found and released;
// nothing is read from files yet, so a load of anything else fails. The readers and the loading
// threads' work replace this file.
#include <strings.h>

#include <cstring>

#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "sound/sound_engine.h"

void SoundData::Release() {
  if (data && owner) {
    SysLockGuard guard(&owner->heapLock);
    const bool inHeap = data >= owner->heap.blockStart && data < owner->heap.blockEnd;
    if (inHeap) MAlloc::Free(&owner->heap, data);
    else MemFree(data);
  } else if (data) {
    MemFree(data);
  }
  CSound* keep = owner;
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  owner = keep;
}

bool SoundData::LoadFile(const char*) { return false; }
bool SoundData::LoadFromMemory(const char*, const uint8_t*, int64_t) { return false; }
bool SoundData::DecodeOpus(const char*, const uint8_t*, int64_t) { return false; }
bool SoundData::LoadWave(const char*, const uint8_t*, int64_t) { return false; }

SoundCue* SoundCueTable::Add(const char*, int32_t, uint32_t) { return nullptr; }

void SoundCueTable::Remove(SoundCue* cue) {
  for (SoundCue** at = &head; *at; at = &(*at)->next)
    if (*at == cue) {
      *at = cue->next;
      break;
    }
  MemFree(cue->image);
  std::memset(cue, 0, sizeof *cue);
}

void OpusReader::Release() {
  info = nullptr;
  hasValue = 0;
}

void ReleaseStreamDecoders(CSoundStream* stream) { stream->opus.Release(); }

int32_t CSound::FindSoundData(const char* name) {
  char key[32];
  PathBaseName(key, name, sizeof key);
  for (int32_t i = 0; i < kSoundDataRecords; ++i)
    if (data[i].data && strcasecmp(data[i].name, key) == 0) return i;
  return -1;
}

int32_t CSound::AllocSoundData(int64_t) { return -1; }
int32_t CSound::EvictSoundData() { return -1; }

int32_t CSound::DoLoad(SoundRequest& request) {
  request.result = -1;
  const int32_t index = FindSoundData(request.name);
  if (index >= 0) {
    data[index].lastUse = NextSerial();
    request.result = index;
    request.state = kSoundStateReady;
    request.loadResult = kSoundLoadReady;
  } else {
    request.state = kSoundStateFailed;
    request.loadResult = kSoundLoadFailed;
  }
  return 1;
}

void CSound::LoadNextCue() {}
int32_t CSound::TakeLoadedCue() { return 0; }

int32_t CSound::DoSetVoiceLanguage(SoundRequest& request) {
  voiceLanguage = request.p1;
  return 1;
}
