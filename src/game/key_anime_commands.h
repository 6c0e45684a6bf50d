// The script commands that build and free key animations in the pool (create, set a key,
// release). Playback on the camera and on characters is the player area's.
#pragma once
#include "script/script_commands.h"

constexpr int32_t kSlotKeyAnimeCreate = 0x13F;
constexpr int32_t kSlotKeyAnimeSet = 0x140;
constexpr int32_t kSlotKeyAnimeCamera = 0x141;
constexpr int32_t kSlotKeyAnimeChara = 0x142;
constexpr int32_t kSlotKeyAnimeRelease = 0x143;

const uint8_t* KeyAnimeCreate(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                              ScriptThread* thread, ScriptArg* args, ScriptTarget* owner);
const uint8_t* KeyAnimeSet(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                           ScriptThread* thread, ScriptArg* args, ScriptTarget* owner);
const uint8_t* KeyAnimeRelease(const uint8_t* nextPc, int32_t* done, ScriptFuncContext* context, ScriptRunState* run,
                               ScriptThread* thread, ScriptArg* args, ScriptTarget* owner);
