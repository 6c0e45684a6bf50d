// A recording stand-in for the sound engine behind the music: every stop, pause, group start
// and volume request in call order. The shape of the front end's FakeCSound, for MusicSoundApi.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/bgm_player.h"
#include "sound/sound_engine.h"
#include "sound/sound_request.h"

class FakeMusicSound final : public MusicSoundApi {
 public:
  struct Call {
    std::string kind;  // "stop", "pause", "group", "volume", "bus"
    int32_t channel = 0;
    int32_t ms = 0;
    float volume = 0.0f;
    BgmGroupSetup group{};
  };

  bool Running() override { return running; }
  int32_t StopBgm(int32_t channel, int32_t fadeMs) override {
    calls.push_back({"stop", channel, fadeMs, 0.0f, {}});
    return 1;
  }
  int32_t PauseBgm(int32_t channel) override {
    calls.push_back({"pause", channel, 0, 0.0f, {}});
    return 1;
  }
  int32_t PlayBgmGroup(const BgmGroupSetup& setup) override {
    Call c{"group", setup.itemCount > 0 ? setup.items[0].channel : -1, 0, 0.0f, {}};
    c.group = setup;
    calls.push_back(c);
    return 1;
  }
  void PostBgmRequest(const SoundRequest& r) override {
    if (r.type == kSoundReqBgmSetVolume) calls.push_back({"volume", r.p1, r.p2, r.f1, {}});
  }
  void SetCallbackBusVolume(float volume) override { calls.push_back({"bus", 16, 0, volume, {}}); }

  std::vector<Call> Of(const std::string& kind) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  bool running = true;
  std::vector<Call> calls;
};
