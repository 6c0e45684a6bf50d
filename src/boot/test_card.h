// A fixed picture of sprites and primitives drawn on the reference device and saved as PNG,
// so the renderer's output can be looked at before the boot sequence exists.
#pragma once

// 1 when the PNG was written; 0 after a logged failure.
int WriteTestCard(const char* path);
