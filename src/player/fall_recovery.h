// The leader's side of the field's fall recovery: what the safe-position and fall steps ask of
// the controlled character, and the return of a leader that fell below all ground.
#pragma once

// Fills the field's query hooks and the fall fade's tick step.
void FallRecoveryInstall();
