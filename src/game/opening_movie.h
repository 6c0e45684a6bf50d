// The opening-movie mode: the scene that is current while a full-screen movie plays before the
// title. It waits for the movie's end, silences the music and then builds and installs the title.
// Procedures: A MovieModeDraw, B none, C MovieModeUpdate, D MovieModePost. Also the three mouse
// callbacks of the title's click regions.
#pragma once
#include <cstdint>

struct GameContext;

// Writes the mode's procedures into the context's scene slots and sets its state to 0.
void MovieModeInstall(GameContext* context);
int32_t MovieModeUpdate(GameContext* context, int32_t lastTick, int32_t firstTick);
// 0 in the frame it hands over to the title, else 1; with flag 0 nothing.
int32_t MovieModePost(GameContext* context, int32_t flag, int32_t unused);
int32_t MovieModeDraw(GameContext* context, int32_t a, int32_t b);

// Hover over a title item: the cursor row follows (sound 1001 when it changes).
void TitleHoverSelect(GameContext* context, int32_t row);
// Hover over a list entry: the front list's cursor moves to it.
void TitleHoverCursor(int32_t row);
// A click on a list entry: taken as a decide press.
void TitleClickDecide();
// A click on a title item: the cursor moves to it and the menu decides it.
void TitleClickItem(GameContext* context, int32_t row);
