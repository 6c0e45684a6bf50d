// The leader's play in the running game: the scene tick's player action step runs the
// controlled leader's action step, and the player services that play reads are answered.
#pragma once

void LeaderPlayInstall();
