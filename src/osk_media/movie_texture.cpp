#include "osk_media/movie_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "libmisc/format.h"
#include "osk_media/webm_player.h"
#include "render/draw2d/tex_draw.h"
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

namespace {

constexpr double kMaxStrips = 4096.0;

// The texture over the rectangle as strips left to right, the last one cut at the right edge;
// u follows x across the texture width, v runs over its height.
void DrawMovieStrips(CTexMgr* textures, int32_t slot, const CTexBase& texture, float left, float top, float right,
                     float bottom) {
  if (slot < 0 || !(right > left) || !(bottom > top)) return;
  const float width = static_cast<float>(texture.width), height = static_cast<float>(texture.height);
  const float span = right - left;
  // Far wider than any screen (or infinite): nothing sensible to draw.
  const double strips = std::ceil(static_cast<double>(span) / kMovieStripWidth);
  if (!(strips <= kMaxStrips)) return;
  auto u = [&](float x) { return std::min((x - left) / span, 1.0f) * width; };
  std::vector<TexturedVertex2D> corners;
  corners.reserve(2 * static_cast<size_t>(strips));
  for (int32_t i = 0; i < static_cast<int32_t>(strips); ++i) {
    const float x0 = left + static_cast<float>(i) * kMovieStripWidth;
    if (!(x0 < right)) break;  // the float steps may reach the edge a strip early
    const float x1 = std::min(x0 + kMovieStripWidth, right);
    corners.push_back(TexturedVertex2D{u(x0), 0.0f, 255, 255, 255, 255, x0, top, 0xFFFF});
    corners.push_back(TexturedVertex2D{u(x1), height, 255, 255, 255, 255, x1, bottom, 0xFFFF});
  }
  DrawTexPrims(textures, slot, corners.data(), static_cast<int32_t>(corners.size() / 2), kPrimSpriteQuads, nullptr);
}

}  // namespace

void UpdateMovieTexture(MovieTexture* movie, float left, float top, float right, float bottom) {
  WebmPlayer* p = movie->player;
  if (!p) return;
  WebmPlayer::Update(p);
  if (!movie->textures || (movie->index != 0 && movie->index != 1) || p->current.pixels.empty()) return;
  const int32_t slot = movie->slots[movie->index];
  movie->index ^= 1;
  if (slot < 0) return;
  CTexBase* texture = ReadyTexSlot(movie->textures, slot);
  if (!texture) return;
  texture->UpdateRgba(p->current.height, p->current.width, p->current.pixels.data(), p->current.width * 4);
  movie->shown = slot;
  DrawMovieStrips(movie->textures, slot, *texture, left, top, right, bottom);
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
