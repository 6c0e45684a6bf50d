#include "game/opening_movie.h"

#include "game/bgm_player.h"
#include "game/game_context.h"
#include "game/scene_hooks.h"
#include "game/screen_fade.h"
#include "game/title_screen.h"
#include "platform/list_menu.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "osk_media/movie_player.h"
#include "sound/sound.h"

namespace {

float FrameStep(const GameContext* context) {
  return context->kernel && context->kernel->frame.frameStep > 0.0f ? context->kernel->frame.frameStep : 1.0f;
}

// A fade is running until its level reaches its end (kinds that rest at 0 count as done there).
bool FadeRunning() { return ScreenFadeState() != 0; }

// The music faded out and held with no row; the piece playing is remembered as the previous one.
void StopMusic(GameContext* context, int32_t fadeMs) {
  BgmHoldAndStop(context->bgmStates.get(), context->bgmPlayer.get(), fadeMs);
}

}  // namespace

void MovieModeInstall(GameContext* context) {
  if (context->sceneSlots) {
    context->sceneSlots[0] = ScenePhaseSlot{MovieModeDraw, 0};
    context->sceneSlots[1] = ScenePhaseSlot{nullptr, 0};
    context->sceneSlots[2] = ScenePhaseSlot{MovieModeUpdate, 0};
    context->sceneSlots[3] = ScenePhaseSlot{MovieModePost, 0};
  }
  context->movieModeState = 0;
}

int32_t MovieModeUpdate(GameContext* context, int32_t, int32_t) {
  ScreenFadeUpdate(FrameStep(context));
  int32_t& state = context->movieModeState;
  if (state == 0) {
    if (MovieRunning()) return 1;
    state = 1;
    StopMusic(context, 1000);
  } else if (state != 2) {
    if (FadeRunning() && MovieRunning()) return 1;
    state = 1;
    StopMusic(context, 0);
  }
  return 1;
}

int32_t MovieModePost(GameContext* context, int32_t flag, int32_t) {
  if (!flag) return 1;
  int32_t& state = context->movieModeState;
  if (state == 1) {
    state = 2;
    return 1;
  }
  if (state != 2) return 1;
  TitleInstall(context);
  state = 3;
  return 0;
}

int32_t MovieModeDraw(GameContext* context, int32_t, int32_t) {
  RenderContext* kernel = context ? context->kernel : nullptr;
  if (!kernel) return 0;
  SetState(kernel, kStateClear, 0, 0);
  for (int32_t id : {kStateDepthBuffer, kStateDepthTest, kStateDepthWrite}) SetState(kernel, id, 1, 0);
  for (int32_t id : {kStateDepthCompare, kStateCull, kStateBlend}) SetState(kernel, id, 0, 0);
  SetState(kernel, kStateAlphaTest, 1, 15);
  return 0;
}

void TitleHoverSelect(GameContext* context, int32_t row) {
  TitleState* title = context ? context->title : nullptr;
  if (!title) return;
  if (row != title->cursor) PlaySE3D(1001, 100);
  title->cursor = row;
}

void TitleHoverCursor(int32_t row) {
  ListMenuSetCursor(0, row, 1);
}

void TitleClickDecide() { GetListMenuSystem().clickPending = 1; }

void TitleClickItem(GameContext* context, int32_t row) {
  TitleState* title = context ? context->title : nullptr;
  if (!title) return;
  title->cursor = row;
  title->clickDecide = 1;
}
