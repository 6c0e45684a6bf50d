// The volume meter and the reverb.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hal/audio/audio.h"

namespace hal::audio {

namespace {

class VolumeMeter final : public Effect {
 public:
  void Process(float* frames, uint32_t frameCount, uint32_t channels, bool) override {
    channels_ = channels;
    for (uint32_t c = 0; c < channels; ++c) {
      float peak = 0.0f;
      double sum = 0.0;
      for (uint32_t i = 0; i < frameCount; ++i) {
        const float x = frames[i * channels + c];
        peak = std::max(peak, std::fabs(x));
        sum += static_cast<double>(x) * x;
      }
      peak_[c] = peak;
      rms_[c] = frameCount ? static_cast<float>(std::sqrt(sum / frameCount)) : 0.0f;
    }
  }
  bool SetParameters(const void*, uint32_t) override { return false; }
  // Reads the last pass; the caller names how many channels it wants and must match the voice.
  bool GetParameters(void* data, uint32_t size) override {
    if (size != sizeof(MeterLevels)) return false;
    auto* levels = static_cast<MeterLevels*>(data);
    const uint32_t n = levels->channelCount;
    if (n == 0 || n > 8 || (channels_ != 0 && n != channels_)) return false;
    for (uint32_t c = 0; c < n; ++c) {
      if (levels->peakLevels) levels->peakLevels[c] = peak_[c];
      if (levels->rmsLevels) levels->rmsLevels[c] = rms_[c];
    }
    return true;
  }
  uint32_t ParameterSize() const override { return 0; }

 private:
  uint32_t channels_ = 0;
  float peak_[8] = {};
  float rms_[8] = {};
};

class Reverb final : public Effect {
 public:
  Reverb() { ReverbConvertI3dl2ToNative(kI3dl2Default, &params_); }
  // The signal passes through unchanged, enabled or not.
  void Process(float*, uint32_t, uint32_t, bool) override {}
  bool SetParameters(const void* data, uint32_t size) override {
    if (size != sizeof params_) return false;
    std::memcpy(&params_, data, sizeof params_);
    return true;
  }
  bool GetParameters(void* data, uint32_t size) override {
    if (size != sizeof params_) return false;
    std::memcpy(data, &params_, sizeof params_);
    return true;
  }
  uint32_t ParameterSize() const override { return sizeof params_; }
  const char* EnableNotice() override {
    if (noticed_) return nullptr;
    noticed_ = true;
    return "the reverb is enabled but passes its input through unchanged";
  }

 private:
  ReverbParameters params_{};
  bool noticed_ = false;
};

uint8_t ClampByte(double v, double lo, double hi) { return static_cast<uint8_t>(std::lround(std::clamp(v, lo, hi))); }

}  // namespace

std::shared_ptr<Effect> CreateVolumeMeter() { return std::make_shared<VolumeMeter>(); }
std::shared_ptr<Effect> CreateReverb() { return std::make_shared<Reverb>(); }

// Millibels become decibels; delays in seconds become milliseconds within the native ranges;
// diffusion in percent becomes the native 0..15 steps; the high-frequency decay ratio sets the
// high shelf (a ratio of 1 leaves it flat at 8).
void ReverbConvertI3dl2ToNative(const I3dl2Reverb& in, ReverbParameters* out) {
  ReverbParameters p{};
  p.wetDryMix = std::clamp(in.wetDryMix, 0.0f, 100.0f);
  p.reflectionsDelay = static_cast<uint32_t>(std::lround(std::clamp(in.reflectionsDelay * 1000.0, 0.0, 300.0)));
  p.reverbDelay = ClampByte(in.reverbDelay * 1000.0, 0.0, 85.0);
  p.rearDelay = 5;
  p.positionLeft = p.positionRight = 6;
  p.positionMatrixLeft = p.positionMatrixRight = 27;
  p.earlyDiffusion = p.lateDiffusion = ClampByte(in.diffusion * 15.0 / 100.0, 0.0, 15.0);
  p.lowEqGain = 8;
  p.lowEqCutoff = 4;
  const double ratio = std::clamp(static_cast<double>(in.decayHfRatio), 0.1, 2.0);
  p.highEqGain = ClampByte(8.0 + 4.0 * std::log2(ratio), 0.0, 8.0);
  p.highEqCutoff = 6;
  p.roomFilterFreq = std::clamp(in.hfReference, 20.0f, 20000.0f);
  p.roomFilterMain = std::clamp(static_cast<float>(in.room) / 100.0f, -100.0f, 0.0f);
  p.roomFilterHf = std::clamp(static_cast<float>(in.roomHf) / 100.0f, -100.0f, 0.0f);
  p.reflectionsGain = std::clamp(static_cast<float>(in.reflections) / 100.0f, -100.0f, 20.0f);
  p.reverbGain = std::clamp(static_cast<float>(in.reverb) / 100.0f, -100.0f, 20.0f);
  p.decayTime = std::max(in.decayTime, 0.1f);
  p.density = std::clamp(in.density, 0.0f, 100.0f);
  p.roomSize = 100.0f;
  *out = p;
}

}  // namespace hal::audio
