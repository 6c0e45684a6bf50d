#include "game/env_se.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libmisc/entrytable.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "sound/sound_front_end.h"

namespace {

constexpr float kAudibleLimit = 800.0f;  // weight x distance scale below this is heard
constexpr float kNoCut = 999999.0f;
constexpr float kVolumeScale = 0.00003334f;
constexpr int32_t kStopFadeMs = 1000;
constexpr int32_t kStateStep = 15;

// Zone records as the event-box table stores them.
constexpr int32_t kZoneKind = 136;
constexpr int32_t kZoneBase = 144;
constexpr int32_t kZoneHalf1 = 156;  // a cylinder's radius, squared once loaded
constexpr int32_t kZoneHalf2 = 160;
constexpr int32_t kZoneHeight = 164;
constexpr int32_t kZoneAngle = 168;

float ReadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

const uint8_t* Zone(const EnvSEManager* m, int32_t index) {
  if (!m->zones || index < 0 || index >= m->zones->count || !m->zones->records) return nullptr;
  return m->zones->records + static_cast<int64_t>(index) * kEventBoxRecordSize;
}

void ZonePoint(const uint8_t* zone, const float* listener, float* out) {
  int32_t kind;
  std::memcpy(&kind, zone + kZoneKind, sizeof kind);
  const float cx = ReadF32(zone + kZoneBase), cy = ReadF32(zone + kZoneBase + 4), base = ReadF32(zone + kZoneBase + 8);
  const float height = std::max(ReadF32(zone + kZoneHeight), 0.0f);
  const float dz = std::clamp(listener[2] - base, 0.0f, height);
  const float dx = listener[0] - cx, dy = listener[1] - cy;
  out[3] = 0.0f;
  if (kind == 1) {
    const float radius = std::sqrt(std::max(ReadF32(zone + kZoneHalf1), 0.0f));
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance > radius) {
      out[0] = cx + radius * dx / distance;
      out[1] = cy + radius * dy / distance;
    } else {
      out[0] = listener[0];
      out[1] = listener[1];
    }
    out[2] = base + dz;
    return;
  }
  const float angle = ReadF32(zone + kZoneAngle);
  const float c = std::cos(angle), s = std::sin(angle);
  const float hx = std::fabs(ReadF32(zone + kZoneHalf1)), hy = std::fabs(ReadF32(zone + kZoneHalf2));
  const float u = dx * c - dy * s, v = dx * s + dy * c;
  const float cu = std::clamp(u, -hx, hx), cv = std::clamp(v, -hy, hy);
  if (cu == u && cv == v) {
    out[0] = listener[0];
    out[1] = listener[1];
  } else {
    out[0] = cx + cu * c + cv * s;
    out[1] = cy - cu * s + cv * c;
  }
  out[2] = base + dz;
}

float Factor(const EnvSEManager* m, int32_t state) {
  const int32_t f = m->fadeFrames;
  if (state == 0) return 1.0f;
  if (state > 0) return state >= f ? 0.0f : static_cast<float>(f - state) / static_cast<float>(f);
  if (state == -1) return 0.0f;
  return state <= -f ? 1.0f : static_cast<float>(-state) / static_cast<float>(f);
}

bool Playing(EnvSEManager* m, int32_t soundId) {
  SoundFrontEnd* fe = m->frontEnd;
  return fe && fe->engine && fe->engine->IsPlaying(soundId) != 0;
}

void SendVolume(EnvSEManager* m, int32_t soundId, int32_t volume) {
  SoundFrontEnd* fe = m->frontEnd;
  if (fe && fe->engine) fe->engine->SetVolumeById(soundId, static_cast<float>(volume) * kVolumeScale);
}

void Stop(EnvSEManager* m, int32_t soundId, int32_t fadeMs) {
  if (m->frontEnd) StopSE(m->frontEnd, soundId, fadeMs);
}

float DistanceScale(const EnvSEManager* m) { return m->frontEnd ? m->frontEnd->distanceScale : 10.0f; }

bool Start(EnvSEManager* m, const EnvSESlot& s) {
  if (!m->frontEnd) return false;
  const bool positioned = s.kind != kEnvSEEverywhere;
  const float range = positioned ? std::sqrt(kAudibleLimit / (s.distanceFactor * DistanceScale(m))) * 0.75f *
                                       s.distanceFactor
                                 : 1.0f;
  return PlaySE3D(m->frontEnd, s.seNumber, positioned, s.position[0], s.position[1], s.position[2], 0, true,
                  s.soundId, true, range, false, -1, nullptr) != 0;
}

// The position work of one slot; false when the slot is done for this update (trigger zones).
void PlaceOrTrigger(EnvSEManager* m, EnvSESlot& s, const float* listener, int32_t managerVolume) {
  switch (s.kind) {
    case kEnvSEPath:
      if (s.node) {
        const Vec4 at{listener[0], listener[1], listener[2], listener[3]};
        Vec4 out{};
        s.node->NearestPathPoint(&at, &out);
        s.position[0] = out.x, s.position[1] = out.y, s.position[2] = out.z, s.position[3] = out.w;
        if (m->frontEnd) SetSoundPosition(m->frontEnd, s.soundId, &s.position[0], &s.position[1], &s.position[2]);
      }
      break;
    case kEnvSEZone:
      if (const uint8_t* zone = Zone(m, s.zoneIndex)) {
        ZonePoint(zone, listener, s.position);
        if (m->frontEnd) SetSoundPosition(m->frontEnd, s.soundId, &s.position[0], &s.position[1], &s.position[2]);
      }
      break;
    case kEnvSETrigger:
      if (Zone(m, s.zoneIndex)) {
        if (EntryHitTest(m->zones, listener, 1.0f, s.zoneIndex)) {
          if (s.state != 0) {
            s.state = 0;
            if (s.enabled && m->frontEnd)
              PlaySE2D(m->frontEnd, s.seNumber, std::min(s.volume * managerVolume / 100, 100), false, s.soundId,
                       false, -1, nullptr);
          }
        } else if (s.state == 0) {
          s.state = 1;
        }
      }
      break;
    default:
      break;
  }
}

void StepSlot(EnvSEManager* m, EnvSESlot& s, int32_t index, int32_t managerVolume, uint32_t frame) {
  const int32_t f = m->fadeFrames;
  if (!s.enabled) {
    if (s.state == 0) s.state = 1;
    else if (s.state < 0) s.state = std::max(s.state + kStateStep, 1);
  }
  float h = Factor(m, s.state);
  if (s.lifetime > 0) h *= static_cast<float>(s.lifetime - s.elapsed) / static_cast<float>(s.lifetime);
  const auto volume = static_cast<int32_t>(static_cast<float>(s.volume * managerVolume) * h);
  if (volume != s.lastVolume) {
    s.lastVolume = volume;
    if (s.state != -1) SendVolume(m, s.soundId, volume);
  }
  if (s.state > 0 && s.state < f) {
    if (++s.state >= f) {
      Stop(m, s.soundId, 0);
      s.state = f;
    }
  } else if (s.state == 0) {
    // Every slot is asked once in 32 updates, later slots included.
    if ((frame & 31u) == (static_cast<uint32_t>(index) & 31u) && !Playing(m, s.soundId)) s.state = -1;
  } else if (s.state == -1) {
    if (Playing(m, s.soundId) || Start(m, s)) s.state = -2;
  } else if (s.state < -1) {
    if (--s.state <= -f) s.state = 0;
  }
  if (s.lifetime > 0 && ++s.elapsed >= s.lifetime) {
    Stop(m, s.soundId, 0);
    s.kind = kEnvSEFree;
  }
}

}  // namespace

void InitEnvSEManager(EnvSEManager* m, SoundFrontEnd* frontEnd, int32_t maxAudible, int32_t fadeFrames,
                      int32_t volume, float volumeScale) {
  std::memset(m->slots, 0, sizeof m->slots);
  m->maxAudible = std::clamp(maxAudible, 0, kEnvSESlots - 1);
  m->fadeFrames = std::max(fadeFrames, 2);
  m->volume = volume;
  m->volumeScale = volumeScale;
  m->frontEnd = frontEnd;
  m->zones = nullptr;
  m->frameCounter = nullptr;
  m->updates = 0;
}

EnvSESlot* AddEnvSE(EnvSEManager* m, int32_t seNumber, int32_t kind, int32_t soundId, int32_t volume,
                    int32_t enabled, float distanceFactor, const float* position, CNode* node, int32_t zoneIndex) {
  if (kind <= kEnvSEFree || kind > kEnvSETrigger) return nullptr;
  EnvSESlot* slot = nullptr;
  bool reused = false;
  if (kind == kEnvSEEverywhere) {
    for (EnvSESlot& s : m->slots)
      if (s.kind == kEnvSEEverywhere && s.seNumber == seNumber) {
        slot = &s;
        reused = true;
        break;
      }
  }
  if (!slot) {
    for (EnvSESlot& s : m->slots)
      if (s.kind == kEnvSEFree) {
        slot = &s;
        break;
      }
    if (!slot) return nullptr;
    *slot = EnvSESlot{};
  }
  EnvSESlot& s = *slot;
  s.enabled = enabled;
  s.zoneIndex = -1;
  if (position) std::memcpy(s.position, position, 3 * sizeof(float)), s.position[3] = 0.0f;
  s.distanceFactor = distanceFactor;
  s.elapsed = 0;
  s.lifetime = 0;
  s.kind = kind;
  s.soundId = soundId;
  s.seNumber = seNumber;
  s.node = kind == kEnvSEPath || kind == kEnvSENodePoint ? node : nullptr;
  if (kind == kEnvSEZone || kind == kEnvSETrigger) s.zoneIndex = zoneIndex;
  if (!reused) {
    s.lastVolume = 0;
    s.state = m->fadeFrames;
  } else if (s.state == 0 && s.lastVolume != volume) {
    s.lastVolume = volume;
  }
  s.volume = volume;
  if (enabled && kind == kEnvSEEverywhere) {
    if (!reused) {
      s.state = -1;
    } else if (s.state > 0) {
      const int32_t next = s.state - kStateStep;
      s.state = next == -1 ? -2 : (next >= 0 ? -1 : next);
    }
  }
  return slot;
}

int32_t CompareEnvSEDistance(const void* a, const void* b) {
  const float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
  return x > y ? 1 : (x < y ? -1 : 0);
}

void UpdateEnvSE(EnvSEManager* m, const float* listener) {
  const auto managerVolume = static_cast<int32_t>(static_cast<float>(m->volume) * m->volumeScale);
  const uint32_t frame = m->frameCounter ? *m->frameCounter : m->updates;
  m->updates += 1;
  for (EnvSESlot& s : m->slots)
    if (s.kind != kEnvSEFree) PlaceOrTrigger(m, s, listener, managerVolume);
  for (int32_t i = 0; i < kEnvSESlots; ++i) {
    EnvSESlot& s = m->slots[i];
    if (s.kind >= kEnvSEEverywhere && s.kind <= kEnvSEZone) StepSlot(m, s, i, managerVolume, frame);
  }
  float weights[kEnvSESlots];
  float sorted[kEnvSESlots];
  int32_t candidates = 0;
  for (int32_t i = 0; i < kEnvSESlots; ++i) {
    const EnvSESlot& s = m->slots[i];
    weights[i] = 0.0f;
    if (s.kind < kEnvSEPoint || s.kind > kEnvSETrigger || !s.enabled) continue;
    const float dx = s.position[0] - listener[0], dy = s.position[1] - listener[1], dz = s.position[2] - listener[2];
    weights[i] = std::max(dx * dx + dy * dy + dz * dz, 1.0f) * s.distanceFactor;
    sorted[candidates++] = weights[i];
  }
  float cut = kNoCut;
  if (candidates > m->maxAudible) {
    std::qsort(sorted, static_cast<size_t>(candidates), sizeof(float), CompareEnvSEDistance);
    cut = sorted[m->maxAudible];
  }
  const int32_t f = m->fadeFrames;
  const float scale = DistanceScale(m);
  for (int32_t i = 0; i < kEnvSESlots; ++i) {
    EnvSESlot& s = m->slots[i];
    if (s.kind < kEnvSEEverywhere || s.kind > kEnvSEZone) continue;
    const bool heard = s.enabled && (s.kind == kEnvSEEverywhere || (weights[i] < cut && weights[i] * scale < kAudibleLimit));
    if (heard && s.state > 0) {
      const int32_t next = s.state - f;
      s.state = next == -1 ? -2 : (next >= 0 ? -1 : next);
    } else if (!heard && s.state < 0) {
      s.state += f;
    } else if (!heard && s.state == 0) {
      s.state = 1;
    }
  }
}

void StopAllEnvSE(EnvSEManager* m) {
  for (EnvSESlot& s : m->slots) {
    if (s.kind == kEnvSEFree) continue;
    const int32_t id = s.soundId;
    for (EnvSESlot& other : m->slots) {
      if (other.kind == kEnvSEFree || other.soundId != id) continue;
      Stop(m, id, kStopFadeMs);
      other.kind = kEnvSEFree;
    }
  }
  // The zone table is the old map's; the next map's emitters bring their own.
  m->zones = nullptr;
}

void SetEnvSEPlayState(EnvSEManager* m, int32_t soundId, int32_t enabled) {
  for (EnvSESlot& s : m->slots) {
    if (s.kind == kEnvSEFree || (soundId != -1 && s.soundId != soundId)) continue;
    if (s.enabled && !enabled) {
      if (s.state == 0) s.state = 1;
      else if (s.state < 0) s.state = -s.state;
    }
    s.enabled = enabled;
  }
}
