// The boot's wiring of the demo's new-game start and of the field's table look-ups: the steps
// the game and field areas reach later areas through.
#pragma once

void InstallDemoStart();
