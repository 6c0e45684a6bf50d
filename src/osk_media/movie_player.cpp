#include "osk_media/movie_player.h"

#include <atomic>

#include "osk_media/osk_media_area.h"

namespace {

// Stands in until a decoder exists: no file opens, so movie mode reports the movie as
// missing and goes on.
class BuiltinMoviePlayer final : public MoviePlayer {
 public:
  bool Open(const char*, CTexMgr*, bool, float) override { return false; }
  int32_t PlayState() const override { return 0; }
  int32_t FrameWidth() const override { return 0; }
  int32_t FrameHeight() const override { return 0; }
  int32_t FrameTexture(int32_t) const override { return -1; }
  void Upload() override {}
  void Stop() override {}
  void StopVoice() override {}
  void Close() override {}
};


}  // namespace

void SetMoviePlayerFactory(MoviePlayerFactory factory) { GetOskMediaArea().playerFactory.store(factory, std::memory_order_release); }

MoviePlayer* MoviePlayerCreate() {
  const MoviePlayerFactory factory = GetOskMediaArea().playerFactory.load(std::memory_order_acquire);
  MoviePlayer* player = factory ? factory() : new BuiltinMoviePlayer();
  if (player) GetOskMediaArea().livePlayers.fetch_add(1, std::memory_order_acq_rel);
  return player;
}

void MoviePlayerDestroy(MoviePlayer* player) {
  if (player) GetOskMediaArea().livePlayers.fetch_sub(1, std::memory_order_acq_rel);
  delete player;
}

bool MovieRunning() { return GetOskMediaArea().livePlayers.load(std::memory_order_acquire) > 0; }
