// The guide arrow over the leader that points at the object a script named (SetArrowTarget).
#pragma once
#include "libmisc/maths.h"

struct GameScene;

// The arrow's world matrix: placed at `from`, its model's -y turned towards `to` (pitched
// about x, then turned about z).
void TargetArrowMatrix(const Vec4& from, const Vec4& to, Matrix44* out);

// Draws the scene's arrow model from the leader's reference point raised by 1.0 towards the
// target's, in the HUD's opacity. Nothing without a loaded arrow, a target that is still placed,
// a leader, or while the HUD is faded out.
void DrawTargetArrow(GameScene* scene);
