// Playback of script key animations on the scene camera and on characters, and the install of
// the five key-animation commands.
#pragma once
#include "script/script_commands.h"

const uint8_t* KeyAnimeCamera(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                              ScriptThread* thread, ScriptArg* args, ScriptTarget* owner);
const uint8_t* KeyAnimeChara(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                             ScriptThread* thread, ScriptArg* args, ScriptTarget* owner);
void InstallKeyAnimeCommands(ScriptHandler* table);
