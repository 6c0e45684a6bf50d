// The draw thread's start, its hand-over of rows and its body.
#pragma once
#include <cstdint>

struct RenderContext;
struct DrawThreadControl;

// Starts the thread for the kernel (nothing when it runs already). Throws std::system_error
// when the system cannot start a thread.
void StartDrawThread(RenderContext* kernel);
// One more row for the thread, and a wake-up.
void DrawThreadNotify();
int32_t DrawThreadPending();
// Spins while the thread runs and has rows pending.
void DrawThreadWaitIdle();
// The thread's body.
void DrawThreadMain(DrawThreadControl* control);
