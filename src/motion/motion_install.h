// The motion command handlers: installed into the character area's command table.
#pragma once
#include <cstdint>

#include "chara/anim_slot.h"

// Fills the table of the character area: the core playback commands, and for every command
// that has no handler here yet a placeholder that logs its opcode once and goes on.
void MotionInstall();
// The same on a given runtime record (tests).
void MotionInstallInto(MotionRuntime* runtime);

// The core playback commands, 0xC000 to 0xC00F.
int32_t MotAnimation(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWait(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWaitAnimation(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWait2(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWait3(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWait4(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWait5(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWaitKey(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWaitFling(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWaitJumping(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotWaitProcess(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotNext(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotNext2(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotStopAnimation(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotStartAnimation(CCharMgr* c, MotionCommandContext& ctx);
int32_t MotSetMutekiTime(CCharMgr* c, MotionCommandContext& ctx);

// Control flow: if, else if, else, switch, break, block ends, the label markers, while and
// motion calls.
void MotionInstallFlow(MotionRuntime* runtime);
// Slot control, the animation-side commands, sub slots and node switches.
void MotionInstallSlotControl(MotionRuntime* runtime);
// Change entries, the option word, game flags, input windows and the charge reset.
void MotionInstallState(MotionRuntime* runtime);
// Event-script functions on the character: its own call and the keyed threads of its run set.
void MotionInstallScriptCalls(MotionRuntime* runtime);
