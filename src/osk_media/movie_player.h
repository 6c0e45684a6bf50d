// The movie player as movie mode uses it: open a file, its play state and frame size, the
// upload of the next decoded frame, stop and close. The built-in player plays WebM files
// through WebmPlayer; tests install a player of their own through the factory.
#pragma once
#include <cstdint>

class CTexMgr;

class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;
  // Opens and starts decoding; false when the file cannot be played.
  virtual bool Open(const char* path, CTexMgr* textures, bool sound, float volume) = 0;
  // 1 while playing.
  virtual int32_t PlayState() const = 0;
  virtual int32_t FrameWidth() const = 0;
  virtual int32_t FrameHeight() const = 0;
  // The frame textures (-1 when none).
  virtual int32_t FrameTexture(int32_t index) const = 0;
  virtual void Upload() = 0;
  virtual void Stop() = 0;
  virtual void StopVoice() = 0;
  virtual void Close() = 0;
};

using MoviePlayerFactory = MoviePlayer* (*)();
// Null restores the built-in player.
void SetMoviePlayerFactory(MoviePlayerFactory factory);
MoviePlayer* MoviePlayerCreate();
void MoviePlayerDestroy(MoviePlayer* player);
class CSound;
// The engine the built-in player's sound goes to (null: movies play without sound).
void SetMovieSound(CSound* sound);
namespace hal {
class Clock;
}
// The clock the built-in player's play time runs on (null: the system clock): a run that steps
// fixed frames gives its frame clock, so a movie lasts as many frames at any speed.
void SetMovieClock(const hal::Clock* clock);
// True while a player made here is not yet destroyed: movie mode holds one for the movie's life.
bool MovieRunning();
