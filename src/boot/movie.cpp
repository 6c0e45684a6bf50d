#include "boot/movie.h"

#include <cmath>
#include <cstring>

#include "boot/root_record.h"
#include "game/bgm_player.h"
#include "game/game_context.h"
#include "game/screen_fade.h"
#include "hal/clock.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "osk_media/movie_player.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/render_state.h"

namespace {

bool AnySkipInput(RootRecord* root) {
  static const int32_t buttons[] = {kBtnWest, kBtnEast, kBtnNorth, kBtnSouth, kBtnStart, kBtnBack, kBtnL1, kBtnR1};
  for (int32_t b : buttons)
    if (root->pad.pressed[b]) return true;
  const KeyboardInput* keyboard = GetKeyboardInput();
  for (int32_t k = 0; k < 256; ++k)
    if (keyboard->down[k] || keyboard->held[k] > 0) return true;
  const MouseInput* mouse = GetMouseInput();
  for (int32_t b = 1; b < 8; ++b)
    if (mouse->current.button[b]) return true;
  return false;
}

bool ConfirmSkipInput(RootRecord* root) {
  if (root->pad.pressed[kBtnStart] == kPressNew) return true;
  if (CheckAction(GetActionBindings(), 103, 1)) return true;
  return GetKeyboardInput()->held[27] == 1;
}

// The playing bank faded out (wherever the banks stand) and the music held with no row.
void StopMusicForMovie(RootRecord* root) {
  if (GameContext* game = root->game) BgmHoldAndStop(game->bgmStates.get(), game->bgmPlayer.get(), 1000);
}

}  // namespace

void ReduceMovieName(const char* name, char* out, size_t size) {
  if (!size) return;
  out[0] = '\0';
  if (!name) return;
  size_t start = 0, end = std::strlen(name);
  for (size_t i = end; i-- > 0;) {
    const char c = name[i];
    if (c == '/' || c == '\\') {
      start = i + 1;
      break;
    }
    if (c == '.') end = i;
  }
  size_t n = 0;
  for (size_t i = start; i < end && n + 1 < size; ++i) {
    const char c = name[i];
    out[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  out[n] = '\0';
}

MovieQuad MovieFrameRect(int32_t width, int32_t height) {
  int32_t w = width, h = height;
  if (w > 960) {
    h = static_cast<int32_t>(std::lround(static_cast<double>(h) * 960.0 / static_cast<double>(w)));
    w = 960;
  }
  const int32_t d = (h < 544 ? h : 544) * 1080 / 544;
  MovieQuad q;
  q.x0 = (1920 - 2 * w) / 2;
  q.y0 = (1080 - d) / 2;
  q.x1 = q.x0 + 2 * w;
  q.y1 = q.y0 + d;
  return q;
}

int32_t PlayMovie(RootRecord* root, const char* name, int32_t skipMode, int32_t stopFlags, int32_t volumeKind,
                  int32_t music, int32_t soundEffect) {
  BootTrace("PlayMovie");
  auto* movie = static_cast<MovieRecord*>(MemCalloc(1, sizeof(MovieRecord)));
  if (!movie) {
    root->movieResult = 3;
    return 0;
  }
  movie->soundEffect = -1;
  root->movie = movie;
  movie->player = MoviePlayerCreate();
  movie->textures = nullptr;
  movie->frameTextures[0] = movie->frameTextures[1] = -1;
  movie->spareId = -1;

  char reduced[260];
  ReduceMovieName(name, reduced, sizeof reduced);

  movie->soundEffect = soundEffect;
  if (soundEffect >= 0) {
    LoadSE(soundEffect);
    for (int32_t poll = 0; poll < 50; ++poll) {
      const int32_t state = IsLoadedSE(soundEffect);
      if (state == 1) break;
      hal::SleepMs(100);
      if (poll % 10 == 9) LoadSE(soundEffect);
    }
  }

  bool sound = false;
  float volume = 1.0f;
  if (music < 0 && soundEffect < 0 && volumeKind >= 1 && volumeKind <= 3 && root->game) {
    volume = static_cast<float>(root->game->volumes[volumeKind - 1]) * 0.11111111f;
    sound = true;
  }

  char relative[260], path[260];
  SafeFormat(relative, sizeof relative, "/movie/%s.webm", reduced);
  SafeFormat(path, sizeof path, "%s/%s", GetRootFolder(&root->kernel), relative);
  if (FileSizeByName(path) < 1) {
    SafeFormat(relative, sizeof relative, "debug/movie/%s.mpg", reduced);
    SafeFormat(path, sizeof path, "%s/%s", GetRootFolder(&root->kernel), relative);
  }

  if (!movie->player || !movie->player->Open(path, &root->textures, sound, volume)) {
    if (movie->player) MoviePlayerDestroy(movie->player);
    MemFree(movie);
    root->movie = nullptr;
    root->movieResult = 3;
  } else {
    movie->textures = &root->textures;
    movie->startCountdown = 20;
    movie->skipMode = static_cast<int8_t>(skipMode);
    movie->stopFlags = static_cast<uint8_t>(stopFlags);
    movie->framesShown = 0;
    if (movie->player->PlayState() == 1) {
      // The movie's piece is held against the automatic selection.
      if (music >= 0 && root->game)
        BgmScriptPlay(root->game->bgmStates.get(), root->game->bgmPlayer.get(), music, 0);
      if (soundEffect >= 0) PlaySE3D(soundEffect, 100);
      root->movieResult = 0;
      const uint32_t submitted = root->kernel.settings.submittedFrames.load();
      if (submitted != movie->syncedFrame) {
        movie->syncedFrame = submitted;
        movie->player->Upload();
      }
      movie->width = movie->height = 0;
    } else {
      root->movieResult = 3;
    }
  }

  // A two-frame fade-in that continues the fade that was running.
  if (ScreenFade* fade = BoundScreenFade()) {
    const ScreenFade before = *fade;
    float start;
    if (before.level == static_cast<float>(before.frames)) {
      start = 1.0f;
    } else {
      const int32_t k = before.kind;
      const bool plain = k == 2 || k == 3 || k == 7 || k == 8 || k > 10;
      if (before.frames == 0) start = plain ? 0.0f : 2.0f;
      else {
        const float rest = 1.0f - before.level / static_cast<float>(before.frames);
        start = plain ? rest : 2.0f * rest;
      }
    }
    ScreenFadeIn(stopFlags & 1, 2);
    fade->level = start;
  }
  return 0;
}

int32_t MovieDrawFrame(RootRecord* root) {
  RenderContext* kernel = &root->kernel;
  MovieRecord* movie = root->movie;
  if (!movie || movie->framesShown < 5) {
    SetState(kernel, kStateClear, 0, 0);
    return 0;
  }
  // A black clear, then the frame's quad with the depth states off and its own blend,
  // addressing and filter.
  SetState(kernel, kStateClear, 0, 0);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  SetState(kernel, kStateDepthTest, 0, 0);
  SetState(kernel, kStateDepthWrite, 1, 0);
  SetState(kernel, kStateBlend, 6, 0);
  SetState(kernel, kStateAddressing, 1, 1);
  SetState(kernel, kStateFilter, 1, 0);
  SetState(kernel, kStateAlphaTest, 0, 0);
  if (movie->width > 0 && movie->player && movie->player->PlayState() == 1) {
    const int32_t kept = kernel->draw.stateBlock[kStateKept];
    SetState(kernel, kStateKept, 1, 0);
    const MovieQuad q = MovieFrameRect(movie->width, movie->height);
    const int32_t texture = movie->player->FrameTexture(0);
    if (texture >= 0)
      DrawTexRect(&root->textures, texture, static_cast<float>(q.x0), static_cast<float>(q.y0),
                  static_cast<float>(q.x1), static_cast<float>(q.y1), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFFu, 0);
    SetState(kernel, kStateKept, kept, 0);
  }
  return 0;
}

int32_t MovieTick(RootRecord* root, int32_t ticks) {
  MovieRecord* movie = root->movie;
  const int32_t divisor = root->kernel.settings.refreshDivisor > 1 ? root->kernel.settings.refreshDivisor : 1;
  UpdateInput(root->pad, root->inputMask, root->kernel.frame.frameStep);
  UpdatePointer(root->pointer, divisor, root->pad);
  if (!movie) return 1;
  bool skipped = false, ended = false;
  for (int32_t i = 0; i < ticks && !skipped && !ended; ++i) {
    if (root->game) {
      root->game->tickCount++;
      root->game->tickTime += root->kernel.frame.frameStep;
    }
    if (movie->startCountdown > 0) movie->startCountdown--;
    if (movie->endState != 0) continue;
    if (movie->startCountdown == 0)
      skipped = movie->skipMode == 0 ? ConfirmSkipInput(root) : AnySkipInput(root);
    if (!skipped && (!movie->player || movie->player->PlayState() != 1)) ended = true;
  }
  if (!skipped && !ended) return 1;

  movie->endState = 1;
  ScreenFadeOut(movie->stopFlags & 1, skipped ? 20 : 0);
  // Bits 1 and 2 when it ended by itself, 3 and 4 when it was skipped.
  uint32_t musicMask = 2, seMask = 4;
  if (skipped) {
    root->movieResult = 2;
    musicMask = 8;
    seMask = 16;
  }
  if (movie->stopFlags & musicMask) StopMusicForMovie(root);
  if ((movie->stopFlags & seMask) && movie->soundEffect >= 0) {
    if (movie->soundEffect <= 2999) {
      char se[16];
      SafeFormat(se, sizeof se, "%d", movie->soundEffect);
      root->sound.StopByName(se, 1, 1000);
    } else {
      ErrorLog("StopSE no over\n");
    }
  }
  return 1;
}

void MovieRelease(RootRecord* root) {
  MovieRecord* movie = root->movie;
  if (!movie) return;
  MemFree(movie->buffer);
  if (movie->player) {
    movie->player->StopVoice();
    movie->player->Close();
    MoviePlayerDestroy(movie->player);
  }
  if (movie->textures)
    for (int32_t& t : movie->frameTextures)
      if (t >= 0) ReleaseTex(movie->textures, t, 0);
  MemFree(movie);
  root->movie = nullptr;
  if (root->movieResult == 0) root->movieResult = 1;
}

int32_t MovieUpdate(RootRecord* root) {
  MovieRecord* movie = root->movie;
  if (!movie) return 0;
  MoviePlayer* player = movie->player;
  const bool playing = player && player->PlayState() == 1;
  if (playing) {
    const uint32_t submitted = root->kernel.settings.submittedFrames.load();
    if (submitted != movie->syncedFrame) {
      movie->syncedFrame = submitted;
      player->Upload();
    }
    movie->width = static_cast<int16_t>(player->FrameWidth());
    movie->height = static_cast<int16_t>(player->FrameHeight());
  }
  switch (movie->endState) {
    case 0:
      if (movie->framesShown < 5) movie->framesShown++;
      if (!playing) movie->endState = 2;
      break;
    case 1: {
      if (const ScreenFade* fade = BoundScreenFade()) {
        const bool arrived = fade->level == static_cast<float>(fade->frames);
        const bool blank = fade->level == 0.0f && (fade->kind == 6 || fade->kind == 10);
        if (!arrived && !blank) return 0;
      }
      if (player) {
        player->StopVoice();
        player->Stop();
      }
      movie->endState = 2;
      break;
    }
    default:
      if (player && player->PlayState() == 1) {
        if (movie->framesShown < 5) movie->framesShown++;
      } else {
        MovieRelease(root);
      }
      break;
  }
  return 0;
}
