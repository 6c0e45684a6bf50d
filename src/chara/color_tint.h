// The character's colour tint (the motion command Color starts it): a timed flash from its base
// colour to its peak and back.
#pragma once
#include "chara/char_mgr.h"

// One frame of the colour tint: its time moves by dt, then the colour it shows (the end
// colour, and the tint stops, once it has run out).
Vec4 ColorTintStep(CCharMgr::ColorTint* tint, float dt);
// The per-frame step of a character: steps the tint and keeps what it shows in `current`.
void CharColorTintFrame(CCharMgr* c, float dt);
// The model colour and added colour with the tint applied while it runs.
void CharColorTintApply(const CCharMgr::ColorTint& tint, Vec4* colour, Vec4* added);

// The per-frame step of what event scripts set on the character's look: the script alpha moves
// toward its target by its step, the grey-scale fade's time runs on and it ends at its target.
void StepScriptAppearance(CCharMgr* c, float dt);
