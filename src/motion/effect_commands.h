// The effect, sound, presentation, provoke and roar motion commands.
#pragma once
#include <cstdint>

#include "chara/anim_slot.h"
#include "chara/char_mgr.h"
#include "chara/color_tint.h"
#include "libmisc/maths.h"

// What a blast does to one target, named as CCharMgr::OnDamaged takes it.
struct BlastReaction {
  float strength;
  int32_t reactionLevel, reactionFlags, knockLevel, reactionB, down;
};
BlastReaction BlastReactionFor(uint32_t flags, const CCharMgr* target);
// Knocks back every placed character of the selected kinds around the centre (selector 0 party
// and monsters, 1 party, 2 monsters) but the source.
void BlastArea(CCharMgr* source, const Vec4& centre, int32_t selector, float radius, uint32_t flags, int32_t level,
               int32_t includeAirborne);
// The next shared hit id: distinct per call, with the top 17 bits set.
uint64_t NextSameEfxUid();

// A command that does nothing and goes on.
int32_t MotNothing(CCharMgr* character, MotionCommandContext& context);

// Installers of the command table entries.
void MotionInstallEffects(MotionRuntime* runtime);
void MotionInstallSounds(MotionRuntime* runtime);
void MotionInstallPresentation(MotionRuntime* runtime);
void MotionInstallProvoke(MotionRuntime* runtime);

// The footstep record: counted down once a frame by the scene update, cleared by an area change.
void MotionFootstepTick();
void MotionFootstepReset();
