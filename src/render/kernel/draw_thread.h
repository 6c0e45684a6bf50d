// The draw thread "Osk_DrawThreadRunner": it sleeps on a condition variable in 1 ms time-outs
// and runs the executor whenever rows were handed to it. The kernel starts and stops it.
#pragma once
#include <cstdint>

struct RenderContext;
struct DrawThreadControl;

// Starts the thread for the kernel (nothing when it runs already). Throws std::system_error
// when the system cannot start a thread.
void StartDrawThread(RenderContext* kernel);
// Clears the running flag, wakes the thread and joins it. Rows still pending are not run.
void StopDrawThread();
bool DrawThreadRunning();
// One more row for the thread, and a wake-up.
void DrawThreadNotify();
int32_t DrawThreadPending();
// Spins while the thread runs and has rows pending.
void DrawThreadWaitIdle();
// The thread's body.
void DrawThreadMain(DrawThreadControl* control);
