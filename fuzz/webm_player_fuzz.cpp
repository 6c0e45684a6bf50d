// Arbitrary bytes as a movie file: WebmPlayer::Open, a few frames of playback on a hand-moved
// clock with the sound drained as the BGM thread would, then Close. Seeds: the committed test
// movies.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "hal/clock.h"
#include "osk_media/webm_player.h"

namespace {

class HandClock final : public hal::Clock {
 public:
  int64_t Counter() const override { return now.load(); }
  int64_t Frequency() const override { return 1000000000; }
  void Sleep(uint32_t ms) const override { now.fetch_add(int64_t{ms} * 1000000); }
  mutable std::atomic<int64_t> now{0};
};

struct World {
  fuzz::FileWorld files{"velmarch_webm_player_fuzz"};
  std::string path = files.scratch.Join("input.webm");
  HandClock clock;
};

World& GetWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GetWorld();
  fuzz::Seeds seeds;
  for (const char* name : {"movie_av.webm", "movie_video_only.webm", "movie_audio_first.webm", "movie_truncated.webm"})
    seeds.emplace_back(name, fuzz::ReadFile(std::string(VELMARCH_TEST_MEDIA) + "/" + name));
  fuzz::WriteSeeds(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = GetWorld();
  fuzz::WriteFile(world.path, data, size);
  WebmPlayer* player = nullptr;
  WebmPlayer::Create(&player);
  player->clock = &world.clock;
  if (WebmPlayer::Open(player, world.path.c_str())) {
    if (player->hasAudio && (player->format.channels < 1 || player->format.bitsPerSample != 16)) __builtin_trap();
    player->StartPlaying();
    uint8_t pcm[4096];
    for (int i = 0; i < 4; ++i) {
      world.clock.now.fetch_add(40000000);
      WebmPlayer::Update(player);
      const MovieFrame& f = player->current;
      if (!f.pixels.empty() && f.pixels.size() != static_cast<size_t>(f.width) * f.height * 4) __builtin_trap();
      if (WebmPlayer::ReadAudio(player, pcm, sizeof pcm) > static_cast<int32_t>(sizeof pcm)) __builtin_trap();
    }
  }
  WebmPlayer::Close(player);
  delete player;
  return 0;
}
