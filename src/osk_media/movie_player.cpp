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
  return factory ? factory() : new BuiltinMoviePlayer();
}

void MoviePlayerDestroy(MoviePlayer* player) { delete player; }
