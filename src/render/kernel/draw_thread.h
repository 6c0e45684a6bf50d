// The draw thread "Osk_DrawThreadRunner": it sleeps on a condition variable in 1 ms time-outs
// and runs the executor whenever rows were handed to it. The kernel starts and stops it; the
// process's exit chain stops it too.
#pragma once

// Clears the running flag, wakes the thread and joins it. Rows still pending are not run.
void StopDrawThread();
bool DrawThreadRunning();
