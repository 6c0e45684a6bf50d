#include "sound/sound_files.h"

#include <cstring>
#include <mutex>

#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "sound/sound_area.h"

namespace {

bool FileEngineRunning() {
  const CSound* sound = GetSoundArea().current.load(std::memory_order_acquire);
  return sound && sound->initialised == 1;
}

void LogFileCall(const SoundCall& call) {
  SoundTrace& trace = GetSoundArea().trace;
  std::lock_guard<std::mutex> guard(trace.lock);
  trace.calls[trace.count % kSoundCallsKept] = call;
  trace.count += 1;
}

// The path's tail: the name is what tells two sounds apart.
void PathTail(char* out, size_t size, const char* path) {
  const size_t n = std::strlen(path);
  std::strncpy(out, n < size ? path : path + (n - (size - 1)), size - 1);
  out[size - 1] = 0;
}

}  // namespace

bool SoundFilePath(const char* name, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = 0;
  if (!name || !name[0]) return false;
  std::lock_guard<std::mutex> guard(GetSoundArea().frontLock);
  const char* root = DataPath(GetPathState(), "se");
  const char* slash = std::strrchr(name, '/');
  const char* dot = std::strrchr(name, '.');
  const size_t keep = dot && (!slash || dot > slash) ? static_cast<size_t>(dot - name) : std::strlen(name);
  const size_t rootLength = std::strlen(root);
  if (rootLength + 1 + keep + 1 > outSize) return false;
  std::memcpy(out, root, rootLength);
  out[rootLength] = '/';
  std::memcpy(out + rootLength + 1, name, keep);
  out[rootLength + 1 + keep] = 0;
  return true;
}

int32_t PlaySoundFile(const SoundFilePlay& play) {
  if (!play.path || !play.path[0] || !FileEngineRunning()) return 0;
  SoundCall call{};
  call.kind = kSoundCallPlayFile;
  call.args[0] = play.soundId;
  call.args[1] = play.positioned ? 1 : 0;
  call.args[2] = play.loop ? 1 : 0;
  call.args[3] = play.voiceVolume;
  call.step = play.rangeFactor;
  call.request.x = play.x;
  call.request.y = play.y;
  call.request.z = play.z;
  call.request.volume = static_cast<int32_t>(play.volume);
  call.request.f = play.pitch;
  call.request.a = play.option;
  call.request.b = play.flat ? 1 : 0;
  call.request.voice = play.secondName ? 1 : 0;
  PathTail(call.name, sizeof call.name, play.path);
  LogFileCall(call);
  return 1;
}

int32_t SoundFileLoad(const char* path) {
  if (!path || !path[0] || !FileEngineRunning()) return -1;
  SoundCall call{};
  call.kind = kSoundCallLoadFile;
  PathTail(call.name, sizeof call.name, path);
  LogFileCall(call);
  return 1;
}

int32_t SoundFileIsPlaying(int32_t soundId, const char* path) {
  const auto answer = GetSoundArea().filePlaying;
  return answer && path ? answer(soundId, path) : 0;
}
