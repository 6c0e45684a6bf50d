#include "osk_media/movie_player.h"

#include <atomic>

#include "osk_media/movie_texture.h"
#include "osk_media/osk_media_area.h"
#include "osk_media/webm_player.h"
#include "sound/sound_engine.h"

namespace {

// A WebM movie through its two textures, its sound on the engine SetMovieSound named.
class BuiltinMoviePlayer final : public MoviePlayer {
 public:
  ~BuiltinMoviePlayer() override { Close(); }
  bool Open(const char* path, CTexMgr* textures, bool sound, float volume) override {
    Close();
    if (!movie_.player) WebmPlayer::Create(&movie_.player);
    movie_.player->clock = GetOskMediaArea().clock.load(std::memory_order_acquire);
    return OpenMovieTexture(&movie_, path, textures, Sound(), sound, volume) == 1;
  }
  int32_t PlayState() const override {
    return movie_.player && movie_.player->state.load() == WebmPlayer::kPlaying ? 1 : 0;
  }
  int32_t FrameWidth() const override { return movie_.player ? movie_.player->current.width : 0; }
  int32_t FrameHeight() const override { return movie_.player ? movie_.player->current.height : 0; }
  int32_t FrameTexture(int32_t) const override { return movie_.shown; }
  // Movie mode draws the frame quad itself: the upload draws nothing.
  void Upload() override { UpdateMovieTexture(&movie_, 0.0f, 0.0f, 0.0f, 0.0f); }
  void Stop() override {
    if (movie_.player) movie_.player->state.store(WebmPlayer::kFinished);
  }
  void StopVoice() override {
    if (movie_.sound && Sound()) Sound()->StopMovieStream();
    movie_.sound = false;
  }
  void Close() override { CloseMovieTexture(&movie_, Sound()); }

 private:
  static CSound* Sound() { return GetOskMediaArea().sound.load(std::memory_order_acquire); }
  MovieTexture movie_;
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

void SetMovieSound(CSound* sound) { GetOskMediaArea().sound.store(sound, std::memory_order_release); }

void SetMovieClock(const hal::Clock* clock) { GetOskMediaArea().clock.store(clock, std::memory_order_release); }
