// The least settings screen: what the title's Settings item opens while the game has no
// options page. It names itself, says the settings are not available yet, and cancel (the
// pad's cancel button or the cancel action: Esc, a right click) asks the scene to return to
// the title. It takes the scene's update and first draw procedures; the scene's once-per-frame
// procedure carries out the return.
#pragma once
#include <cstdint>

struct GameContext;

int32_t SettingsNoticeUpdate(GameContext* context, int32_t lastTick, int32_t firstTick);
int32_t SettingsNoticeDraw(GameContext* context, int32_t a, int32_t b);
