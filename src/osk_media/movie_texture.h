// A movie shown through two alternating RGBA textures ("movtex0", "movtex1"), its sound on
// stream channel 16 as a callback stream.
#pragma once
#include <cstdint>

class CTexMgr;
class CSound;
class WebmPlayer;

struct MovieTexture {
  WebmPlayer* player = nullptr;
  CTexMgr* textures = nullptr;
  int32_t slots[2] = {-1, -1};
  int32_t index = -1;  // the texture to fill next
  int32_t shown = -1;  // the texture filled last
  bool sound = false;  // the sound stream was posted
};

// Opens the file with the record's player (made when missing), makes the two textures and,
// when the movie has sound, wanted, and the engine runs, posts its stream. 1 on success.
int32_t OpenMovieTexture(MovieTexture* movie, const char* file, CTexMgr* textures, CSound* sound, bool withSound,
                         float volume);
// Uploads the current picture into the next texture (MovieTexture::shown) and draws it over
// the rectangle in vertical strips 20 units wide; an empty rectangle only uploads.
void UpdateMovieTexture(MovieTexture* movie, float left, float top, float right, float bottom);
// The width of one drawn strip.
constexpr float kMovieStripWidth = 20.0f;
// Stops the sound stream and waits for it, then closes the player and frees the textures.
void CloseMovieTexture(MovieTexture* movie, CSound* sound);
