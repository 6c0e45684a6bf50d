#include "game/pad_vibration.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "hal/pad.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"

namespace {

// The table states its own length; this bounds what a header may claim, far above any table of
// patterns the game ships.
constexpr int64_t kVibrationTableMaxBytes = int64_t{16} << 20;

VibrationRecord* Active() {
  VibrationRecord* v = BoundVibration();
  return v && v->activeTag == kVibrationActiveTag ? v : nullptr;
}

void ClearEnvelope(VibrationEnvelope* e) { *e = VibrationEnvelope{}; }

void ResetSource(VibrationSource* s) {
  *s = VibrationSource{};
  s->tag = kVibTagNone;
  s->fadeLength = -1.0f;
}

void FillEnvelope(VibrationEnvelope* e, GameContext* game, const float* position, float radius,
                  const VibrationPattern* pattern) {
  ClearEnvelope(e);
  e->active = 1;
  e->game = game;
  if (position)
    for (int32_t i = 0; i < 4; ++i) e->position[i] = position[i];
  e->radius = radius;
  e->pattern = pattern;
}

void StartSource(VibrationSource* s, GameContext* game, const void* owner, uint32_t tag, const float* position,
                 float radius, const VibrationPattern* pattern) {
  s->active = 1;
  s->game = game;
  s->owner = owner;
  s->tag = tag;
  ClearEnvelope(&s->previous);
  FillEnvelope(&s->current, game, position, radius, pattern);
  s->crossLength = s->crossTime = 0.0f;
  s->fadeLength = -1.0f;
  s->fadeTime = 0.0f;
  s->left = s->right = 0.0f;
}

void RestartSource(VibrationSource* s, const float* position, float radius, const VibrationPattern* pattern,
                   float crossFade) {
  s->previous = s->current;
  FillEnvelope(&s->current, s->game, position, radius, pattern);
  s->crossLength = crossFade;
  s->crossTime = 0.0f;
}

bool StepEnvelope(VibrationEnvelope* e, float x) {
  if (!e->active || !e->pattern) {
    e->left = e->right = 0.0f;
    e->active = 0;
    return false;
  }
  const VibrationPattern& p = *e->pattern;
  float level;
  if (p.key == kVibrationPulseKey) {
    if (e->elapsed != 0.0f) {
      e->active = 0;
      e->left = e->right = 0.0f;
      return false;
    }
    e->elapsed = 1.0f;
    level = 1.0f;
    x = 0.0f;
  } else {
    const float t = e->elapsed;
    if (t < p.attack) {
      level = t / p.attack;
    } else if (t < p.attack + p.hold) {
      level = 1.0f;
    } else if (t < p.attack + p.hold + p.release) {
      level = 1.0f - (t - p.attack - p.hold) / p.release;
    } else {
      e->active = 0;
      e->left = e->right = 0.0f;
      return false;
    }
  }
  if (e->radius > 0.0f) {
    float d = 0.0f;
    const VibrationHooks& hooks = GetVibrationHooks();
    float leader[3];
    if (hooks.leaderPosition && hooks.leaderPosition(leader)) {
      const float dx = leader[0] - e->position[0], dy = leader[1] - e->position[1], dz = leader[2] - e->position[2];
      d = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    level = e->radius <= d ? 0.0f : level - level / e->radius * d;
  }
  e->left = level * p.left;
  e->right = level * p.right;
  e->elapsed += x;
  return true;
}

bool StepSource(VibrationSource* s, float x) {
  if (!StepEnvelope(&s->current, x)) {
    s->left = s->right = 0.0f;
    s->active = 0;
    return false;
  }
  if (s->crossLength > 0.0f && s->crossLength > s->crossTime) {
    StepEnvelope(&s->previous, x);
    const float w = s->crossTime / s->crossLength;
    s->left = (1.0f - w) * s->previous.left + w * s->current.left;
    s->right = (1.0f - w) * s->previous.right + w * s->current.right;
  } else {
    s->left = s->current.left;
    s->right = s->current.right;
  }
  if (s->fadeLength < 0.0f) {
    s->crossTime += x;
    s->fadeTime += x;
    return true;
  }
  if (s->fadeLength == 0.0f || s->fadeTime >= s->fadeLength) {
    s->left = s->right = 0.0f;
    s->active = 0;
    return false;
  }
  const float f = 1.0f - s->fadeTime / s->fadeLength;
  s->left *= f;
  s->right *= f;
  s->crossTime += x;
  s->fadeTime += x;
  if (f > 0.0f) return true;
  s->active = 0;
  return false;
}

void ReleaseLocked(VibrationRecord* v) {
  for (VibrationSource& s : v->sources) ResetSource(&s);
  MemFree(v->patterns);
  v->patterns = nullptr;
  v->keys = nullptr;
  v->extra = nullptr;
  std::memset(v->header, 0, sizeof v->header);
}

}  // namespace

bool VibrationReady(const VibrationRecord& record) { return record.activeTag == kVibrationActiveTag; }

bool ParseVibrationTable(VibrationRecord* v, const uint8_t* bytes, int64_t size) {
  if (!bytes || size < kVibrationHeaderBytes) return false;
  int32_t header[6];
  for (int32_t i = 0; i < 6; ++i) header[i] = ReadLeS32(bytes + 4 * i);
  if (header[0] != 1) return false;
  const int64_t count = header[1], extra = header[5];
  // The count and the extra size come from the file: both must be sane and fit what was read.
  if (count < 0 || extra < 0) return false;
  const int64_t need = kVibrationHeaderBytes + count * kVibrationPatternBytes + extra;
  if (need > size) return false;
  if (count > 0) {
    const size_t patternBytes = static_cast<size_t>(count) * sizeof(VibrationPattern);
    const size_t keyBytes = static_cast<size_t>(count) * sizeof(int32_t);
    auto* block = static_cast<uint8_t*>(MemAlloc(patternBytes + keyBytes + static_cast<size_t>(extra) + 1));
    if (!block) return false;
    v->patterns = reinterpret_cast<VibrationPattern*>(block);
    v->keys = reinterpret_cast<int32_t*>(block + patternBytes);
    v->extra = block + patternBytes + keyBytes;
    const uint8_t* p = bytes + kVibrationHeaderBytes;
    for (int64_t i = 0; i < count; ++i, p += kVibrationPatternBytes) {
      VibrationPattern& pattern = v->patterns[i];
      pattern.key = ReadLeS32(p);
      pattern.left = ReadLeF32(p + 4);
      pattern.right = ReadLeF32(p + 8);
      pattern.attack = ReadLeF32(p + 12);
      pattern.hold = ReadLeF32(p + 16);
      pattern.release = ReadLeF32(p + 20);
      v->keys[i] = pattern.key;
    }
    if (extra > 0) std::memcpy(v->extra, p, static_cast<size_t>(extra));
  }
  std::memcpy(v->header, header, sizeof header);
  return true;
}

void InitPadVibration(GameContext* game, VibrationRecord* v) {
  if (!v) return;
  v->game = game;
  v->lastLeft = v->lastRight = 0.0f;
  v->patterns = nullptr;
  v->keys = nullptr;
  v->extra = nullptr;
  std::memset(v->header, 0, sizeof v->header);
  for (VibrationSource& s : v->sources) ResetSource(&s);
  v->scale = 1.0f;
  v->enabled = 1;
  SysLockInit(&v->lock);
  v->activeTag = kVibrationActiveTag;
  BoundVibration() = v;
  if (!LoadVibrationTable()) {
    // No patterns: no vibration for the run, as for a missing file.
    ReleaseVibrationTable();
    SysLockDelete(&v->lock);
    v->activeTag = 0;
  }
}

void DestroyPadVibration() {
  VibrationRecord* v = BoundVibration();
  if (!v) return;
  if (v->activeTag == kVibrationActiveTag) {
    ReleaseVibrationTable();
    SysLockDelete(&v->lock);
    v->activeTag = 0;
  }
  BoundVibration() = nullptr;
}

bool LoadVibrationTable() {
  VibrationRecord* v = Active();
  if (!v) return false;
  SysLockGuard guard(&v->lock);
  ReleaseLocked(v);
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, "text/vib.tbb");
  FileRecord file;
  if (!FileOpen(&file, path, "rb")) return false;
  // Only the bytes the header accounts for are read; a file shorter than they are is refused.
  uint8_t head[kVibrationHeaderBytes];
  int64_t size = 0;
  if (FileRead(&file, head, 1, kVibrationHeaderBytes) == kVibrationHeaderBytes && ReadLeS32(head + 4) >= 0 &&
      ReadLeS32(head + 20) >= 0) {
    size = kVibrationHeaderBytes + int64_t{ReadLeS32(head + 4)} * kVibrationPatternBytes + ReadLeS32(head + 20);
    if (size > FileLength(&file)) size = 0;
  }
  bool ok = false;
  if (size > 0 && !FileTooLarge(path, size, kVibrationTableMaxBytes)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::memcpy(bytes.data(), head, kVibrationHeaderBytes);
    const int64_t rest = size - kVibrationHeaderBytes;
    if (rest == 0 || FileRead(&file, bytes.data() + kVibrationHeaderBytes, 1, rest) == rest)
      ok = ParseVibrationTable(v, bytes.data(), size);
  }
  if (!ok) ErrorLog("vibration table [%s] is damaged; no pad vibration patterns\n", path);
  FileClose(&file);
  return ok;
}

void ReleaseVibrationTable() {
  VibrationRecord* v = Active();
  if (!v) return;
  SysLockGuard guard(&v->lock);
  ReleaseLocked(v);
}

int32_t FindVibrationPattern(int32_t key) {
  VibrationRecord* v = Active();
  if (!v || !v->keys) return -1;
  for (int32_t i = 0; i < v->header[1]; ++i)
    if (v->keys[i] == key) return i;
  return -1;
}

bool PlayVibrationNoLock(int32_t key, float c, const void* owner, uint32_t tag, const float* position, float radius) {
  VibrationRecord* v = Active();
  if (!v) return false;
  const int32_t index = FindVibrationPattern(key);
  if (index < 0) return false;
  const VibrationPattern* pattern = &v->patterns[index];
  for (VibrationSource& s : v->sources) {
    if (!s.active || s.owner != owner) continue;
    if (s.tag == tag || (tag == kVibTagNone && s.tag < 0x40000000u)) {
      RestartSource(&s, position, radius, pattern, c);
      return true;
    }
  }
  for (VibrationSource& s : v->sources) {
    if (s.active) continue;
    if (c > 0.0f) {
      StartSource(&s, v->game, owner, tag, position, radius, nullptr);
      RestartSource(&s, position, radius, pattern, c);
    } else {
      StartSource(&s, v->game, owner, tag, position, radius, pattern);
    }
    return true;
  }
  return false;
}

bool PlayVibration(int32_t key, float c, const void* owner, const float* position, float radius) {
  VibrationRecord* v = Active();
  if (!v) return false;
  SysLockGuard guard(&v->lock);
  return PlayVibrationNoLock(key, c, owner, kVibTagCharacter, position, radius);
}

bool StopVibrationByOwner(const void* owner, float c) {
  VibrationRecord* v = Active();
  if (!v) return false;
  SysLockGuard guard(&v->lock);
  const float length = c < 0.0f ? 0.0f : c;
  bool any = false;
  auto fade = [&](VibrationSource& s) {
    s.fadeLength = length;
    s.fadeTime = 0.0f;
    any = true;
  };
  for (VibrationSource& s : v->sources)
    if (s.active && s.owner == owner && s.tag == kVibTagCharacter) fade(s);
  for (VibrationSource& s : v->sources)
    if (s.active && s.owner == owner && (s.tag == kVibTagNone || s.tag < 0x40000000u)) fade(s);
  return any;
}

void StopAllVibration(float c) {
  VibrationRecord* v = Active();
  if (!v) return;
  SysLockGuard guard(&v->lock);
  if (c > 0.0f) {
    for (VibrationSource& s : v->sources) {
      if (!s.active) continue;
      s.fadeLength = c;
      s.fadeTime = 0.0f;
    }
    return;
  }
  for (VibrationSource& s : v->sources) ResetSource(&s);
  SetPadMotors(0.0f, 0.0f);
}

float SetVibrationScale(float value) {
  VibrationRecord* v = Active();
  if (!v) return 1.0f;
  SysLockGuard guard(&v->lock);
  const float previous = v->scale;
  v->scale = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  return previous;
}

void SetPadMotors(float left, float right) {
  VibrationRecord* v = Active();
  if (!v) return;
  if (!(left > 0.0f) && !(right > 0.0f) && left == v->lastLeft && right == v->lastRight) return;
  if (v->game) {
    auto speed = [](float value) {
      // NaN (a hostile pattern's strength) rests the motor.
      const float clamped = !(value > 0.0f) ? 0.0f : value >= 1.0f ? 1.0f : value;
      return static_cast<uint16_t>(clamped * 65535.0f);
    };
    hal::PadSetVibration(0, speed(left), speed(right));
  }
  v->lastLeft = left;
  v->lastRight = right;
}

void MixPadVibration(float frameTime) {
  VibrationRecord* v = Active();
  if (!v) return;
  float left = 0.0f, right = 0.0f;
  {
    SysLockGuard guard(&v->lock);
    const float x = v->enabled ? frameTime : 0.0f;
    for (VibrationSource& s : v->sources) {
      if (!s.active) continue;
      StepSource(&s, x);
      left += s.left;
      right += s.right;
    }
    if (!v->enabled) {
      left = right = 0.0f;
    } else {
      left = !(left > 0.0f) ? 0.0f : left > 1.0f ? 1.0f : left;
      right = !(right > 0.0f) ? 0.0f : right > 1.0f ? 1.0f : right;
    }
  }
  SetPadMotors(v->scale * left, v->scale * right);
}

void SetPadVibrationEnabled(bool enabled) {
  VibrationRecord* v = Active();
  if (!v) return;
  SysLockGuard guard(&v->lock);
  if ((v->enabled != 0) == enabled) return;
  v->enabled = enabled ? 1 : 0;
  if (!enabled) SetPadMotors(0.0f, 0.0f);
}

bool PlayEffectVibration(float a, float b) {
  VibrationRecord* v = Active();
  if (!v) return false;
  const int32_t index = FindVibrationPattern(kVibrationPulseKey);
  if (index < 0) return false;
  SysLockGuard guard(&v->lock);
  // The reserved pulse entry is replayed with the frame's strengths each time.
  VibrationPattern& p = v->patterns[index];
  p.left = a;
  p.right = b;
  p.attack = 0.0f;
  p.hold = 0.0f;
  return PlayVibrationNoLock(kVibrationPulseKey, 0.0f, nullptr, kVibTagEffectPulse, nullptr, 0.0f);
}

int32_t VibrationOptionLevel() {
  const VibrationRecord* v = Active();
  return v && v->enabled ? 1 : 0;
}
