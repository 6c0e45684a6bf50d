#include "osk_media/movie_texture.h"

#include <algorithm>
#include <cstring>

#include "libmisc/format.h"
#include "osk_media/webm_player.h"
#include "render/texture/tex_base.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound_engine.h"
#include "sound/sound_request.h"
#include "sound/stream_callback.h"

int32_t OpenMovieTexture(MovieTexture* movie, const char* file, CTexMgr* textures, CSound* sound, bool withSound,
                         float volume) {
  if (!movie->player) WebmPlayer::Create(&movie->player);
  if (!WebmPlayer::Open(movie->player, file)) return 0;
  WebmPlayer* p = movie->player;
  movie->textures = textures;
  for (int32_t i = 0; i < 2; ++i) {
    char name[16];
    SafeFormat(name, sizeof name, "movtex%d", i);
    movie->slots[i] = textures ? CreateTex(textures, name, p->width, p->height, nullptr, nullptr, kTexModeRgba) : -1;
    if (movie->slots[i] < 0) movie->slots[i] = -1;
  }
  movie->index = 0;
  movie->shown = -1;
  movie->sound = false;
  if (p->hasAudio && withSound && sound && sound->initialised.load() != 0) {
    StreamCallbackSource source{MovieAudioCallback, p, p->format.channels, p->format.rate, p->format.totalFrames,
                                p->format.bitsPerSample};
    SoundRequest request{};
    request.type = kSoundReqBgmPlayOne;
    request.p1 = 16;
    request.p7 = -1;
    request.f1 = std::clamp(volume * 3.0006f, 0.0f, 4.0f);
    std::memcpy(request.callbackSource, &source, sizeof source);
    sound->PostRequest(sound->bgmQueue, request);
    movie->sound = true;
  }
  p->StartPlaying();
  return 1;
}

void UpdateMovieTexture(MovieTexture* movie) {
  WebmPlayer* p = movie->player;
  if (!p) return;
  WebmPlayer::Update(p);
  if (!movie->textures || (movie->index != 0 && movie->index != 1) || p->current.pixels.empty()) return;
  const int32_t slot = movie->slots[movie->index];
  movie->index ^= 1;
  if (slot < 0) return;
  if (CTexBase* texture = ReadyTexSlot(movie->textures, slot)) {
    texture->UpdateRgba(p->current.height, p->current.width, p->current.pixels.data(), p->current.width * 4);
    movie->shown = slot;
  }
}

void CloseMovieTexture(MovieTexture* movie, CSound* sound) {
  // The BGM thread reads the player's sound until its stream has stopped.
  if (movie->sound && sound) sound->StopMovieStream();
  movie->sound = false;
  if (movie->player) {
    WebmPlayer::Close(movie->player);
    delete movie->player;
    movie->player = nullptr;
  }
  for (int32_t& slot : movie->slots) {
    if (slot >= 0 && movie->textures) ReleaseTex(movie->textures, slot, 1);
    slot = -1;
  }
  movie->index = movie->shown = -1;
}
