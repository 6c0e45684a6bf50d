// The sound-effect voices: 128 records, each paired with a source voice that plays one loaded
// sound from the sound heap as one buffer.
#pragma once
#include <cstdint>

namespace hal::audio {
class Voice;
}

constexpr int32_t kSoundVoices = 128;
constexpr int32_t kSoundGroups = 4;
constexpr float kFadeStopTarget = -0.0625f;  // a fade towards it ends the voice

struct SoundEnvelopeTime {
  int32_t duration;  // microseconds; -1 until FillEnvelopeTimes gives it its share
  float level;       // 0..1
};

struct SoundVoice {
  int32_t index = -1;
  int32_t soundIndex = -1;
  char name[32] = {};
  uint32_t startSerial = 0;  // also the operation set of its changes
  int32_t priority = 0;      // the highest is stolen first
  int32_t ids[4] = {};
  int32_t idCount = 0;
  int32_t group = 0;
  float volume = 1.0f;
  float pitch = 1.0f;
  float appliedVolume = 1.0f;
  float appliedPitch = 1.0f;
  float pan = 0.0f;
  uint32_t lastUpdate = 0;
  float fadeStart = 1.0f, fadeTarget = 1.0f;
  int32_t fadeElapsed = 0, fadeLength = 0;
  SoundEnvelopeTime envelope[4] = {};
  int32_t envelopeCount = 0, envelopePoint = 0, envelopeTime = 0;
  hal::audio::Voice* destination[2] = {};
  uint8_t loop = 0, active = 0, is3D = 0, fading = 0, hasEnvelope = 0;
  float distanceScale = 0.0f;
  float position[3] = {};

  // True when one of the ids is among the voice's; false for a count below 1.
  bool MatchIds(const int32_t* otherIds, int32_t count) const;
  // Back to the reset state.
  void Reset() { *this = SoundVoice{}; }
};

// Gives each -1 duration its share of what the others leave of total (0 when nothing is left).
void FillEnvelopeTimes(SoundEnvelopeTime* envelope, int32_t count, uint32_t total);

// Levels from each source channel to 2 outputs: matrix[o x channels + c]; at most 8 channels.
// Mono feeds both sides, stereo side by side, 3 to 8 channels by the speaker bits of the mask.
void BuildOutputMatrix(float* matrix, int32_t outputs, float left, float right, int32_t channels, uint32_t mask);
