#include "game/settings_notice.h"

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/screen_fade.h"
#include "platform/action_bindings.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/text/font_renderer.h"
#include "sound/sound.h"

namespace {

constexpr int32_t kNoticeCancelSound = 1007;
constexpr int32_t kNoticePadCancel = 13;
constexpr int32_t kNoticeCancelAction = 101;

bool SettingsNoticeCancelled(const GameContext* context) {
  if (context->padBindings.get() && IsPadTriggered(*context->padBindings, kNoticePadCancel, 1) != 0) return true;
  return CheckAction(GetActionBindings(), kNoticeCancelAction, kCheckPressed) != 0;
}

void SettingsNoticeText(GameContext* context, const char* text, float y, float size, uint32_t colour) {
  const float width = MeasureTextWidth(context->font, text, size, 1.0f);
  DrawFontText(context->font, 960.0f - width / 2.0f, y, text, colour, 0, 1.0f, size, 1.0f, 0.0f, nullptr);
}

}  // namespace

int32_t SettingsNoticeUpdate(GameContext* context, int32_t, int32_t) {
  GameScene* scene = context ? context->scene : nullptr;
  if (!scene) return 0;
  // The return to the title waits while a fade runs.
  const float step = context->kernel && context->kernel->frame.frameStep > 0.0f ? context->kernel->frame.frameStep : 1.0f;
  ScreenFadeUpdate(step);
  if (!scene->returnToTitle && SettingsNoticeCancelled(context)) {
    PlaySE3D(kNoticeCancelSound, 100);
    scene->returnToTitle = 1;
  }
  return 1;
}

int32_t SettingsNoticeDraw(GameContext* context, int32_t, int32_t) {
  if (!context) return 0;
  if (context->kernel) SetState(context->kernel, kStateClear, static_cast<int32_t>(0xFF000000u), 0);
  if (context->font) {
    SettingsNoticeText(context, "Settings", 380.0f, 64.0f, 0xFFFFFF);
    SettingsNoticeText(context, "The settings screen is not available yet.", 520.0f, 36.0f, 0xDDDDDD);
    SettingsNoticeText(context, "Esc / cancel: back to the title", 600.0f, 36.0f, 0xDDDDDD);
  }
  ScreenFadeDraw();
  return 0;
}
