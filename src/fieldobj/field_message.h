// What the chests and doors share: the field message in the talk window, their positional
// sounds, the game-flag word that keeps their state, and their after-check script.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct GameScene;
struct GameContext;

constexpr int32_t kFieldMessageBytes = 256;
constexpr uint32_t kFieldMessageStateBit = 0x8u;
constexpr int32_t kObjFlagLast = 19999;

// Shows the text in the first talk window and the message log. inputLock >= 0 also sets the
// window's input-lock countdown (chests); below 0 leaves it (doors).
void ShowFieldMessage(GameScene* scene, const char* text, int32_t inputLock);
// Literal text n formatted with the arguments of kinds ('d', 's'); a text that asks for other
// arguments is logged and shows empty.
void FormatFieldText(char (&out)[kFieldMessageBytes], int32_t n, const char* kinds, ...);
// At a position, volume 100, pitch 1.
void PlayObjSE(int32_t id, const Vec4& at);
// The game flag of a field object: negative numbers keep the word in own, numbers above 19999
// are logged and read 0 or store nothing.
uint32_t ReadObjWord(GameContext* context, int32_t flagNo, const uint32_t* own);
void WriteObjWord(GameContext* context, int32_t flagNo, uint32_t* own, uint32_t word);
// The object's after-check script (its second placement name), unless empty or "-...".
void RunAfterCheckScript(CCharMgr* object);
// The controlled character, or null.
CCharMgr* ControlledChr();
