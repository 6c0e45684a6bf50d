// The script commands that put text on the screen and wait for the player: speaker windows,
// message boxes, balloons, the notice line, the place name, the name plate and the help line.
// They fill and close the scene's talk windows and watch their state; typing, pages and input
// are the windows' own. Scripts number the speaker windows 0-7 (talk windows 2-9).
#pragma once
#include <cstdint>

#include "script/script_commands.h"

struct TalkWindow;
struct GameScene;

constexpr int32_t kMessageWindowCount = 8;
constexpr int32_t kMessageWindowFirst = 2;  // message window n is talk window n + 2

// Message window n of the scene; null without a scene or for n outside 0-7.
TalkWindow* MessageWindow(GameScene* scene, int32_t n);

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallTalkCommands(ScriptHandler* table);
