// Movie mode: a full-screen movie replaces the scene while its record exists. PlayMovie opens
// it; the main loop then draws its frame, lets the player skip it and tears it down once it has
// ended and its closing fade is complete.
#pragma once
#include <cstddef>
#include <cstdint>

class MoviePlayer;
class CTexMgr;
struct RootRecord;

struct MovieRecord {
  MoviePlayer* player;
  CTexMgr* textures;
  int32_t frameTextures[2];
  int32_t spareId;
  uint32_t syncedFrame;   // submitted-frame counter at the last upload
  void* buffer;
  int32_t soundEffect;    // -1 none
  int16_t width, height;
  int16_t endState;       // 0 playing, 1 ending, 2 finished
  int8_t startCountdown;  // skipping waits until it reaches 0
  int8_t skipMode;
  uint8_t stopFlags;
  int8_t framesShown;
};

// Lower-case base name: folder and extension removed.
void ReduceMovieName(const char* name, char* out, size_t size);

struct MovieQuad {
  int32_t x0, y0, x1, y1;  // 1920 x 1080 virtual screen
};
// Where a decoded frame of that size is drawn.
MovieQuad MovieFrameRect(int32_t width, int32_t height);

// 0. Sets the root's movie result to 3 when the movie cannot be played.
int32_t PlayMovie(RootRecord* root, const char* name, int32_t skipMode, int32_t stopFlags, int32_t volumeKind,
                  int32_t music, int32_t soundEffect);
int32_t MovieDrawFrame(RootRecord* root);
int32_t MovieTick(RootRecord* root, int32_t ticks);
int32_t MovieUpdate(RootRecord* root);
// Closes the player and frees the record now (shutdown with a movie still running).
void MovieRelease(RootRecord* root);
