// The fishing-spot sign: the marker the fishing mini-game places at each spot. It fades in and
// out as the spot opens and closes and keeps a ripple going on the water or mud beneath it while
// the leader is near.
#pragma once
#include <atomic>
#include <cstdint>

#include "effect/effect_api.h"
#include "fieldobj/obj_char.h"

constexpr int32_t kTypeFishSign = 307;
constexpr float kRippleInterval = 130.0f;
constexpr float kRippleCheckInterval = 10.0f;

class CFishSignObj : public CBasicObj {
 public:
  CFishSignObj();
  ~CFishSignObj() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t IsFishSign() override { return 1; }

  // Called by the fishing step under the sign's spin lock; the spot words are atomic.
  void SetSpotNumber(int32_t value) { m_spotNumber.exchange(value); }
  int32_t GetSpotNumber() const { return m_spotNumber.load(); }
  void SetSpotActive(int32_t value) { m_spotActive.exchange(value); }
  int32_t GetSpotActive() const { return m_spotActive.load(); }
  void FadeIn(float duration, float delay) { StartFade(1.0f, duration, delay); }
  void FadeOut(float duration, float delay) { StartFade(0.0f, duration, delay); }
  void DelayRipple(float frames) { m_rippleDelay += frames; }

  struct Fade {
    float from = 1.0f, to = 1.0f, elapsed = 0.0f, duration = 0.0f;
  };
  Fade m_fade;             // running
  float m_current = 1.0f;
  Fade m_pending;          // waits for m_fadeDelay
  float m_fadeDelay = 0.0f;
  std::atomic<int32_t> m_spotNumber{-1};
  std::atomic<int32_t> m_spotActive{0};
  Vec4 m_ripplePoint{-100000.0f, 0.0f, 0.0f, 0.0f};
  float m_rippleTimer = 0.0f;
  float m_rippleDelay = 0.0f;
  EffectHandle m_ripple = 0;
  int32_t m_surface = 0;   // 0 not probed, 1 water, 2 mud

 private:
  void StartFade(float to, float duration, float delay);
  void FadeStep(float step);
  void RippleStep(float step);
};

void FishSignInstall();
