// The recording guard shared by the 2D drawing calls.
#pragma once

struct RenderContext;

// The recording guard of the list and 3D calls: a frame is open, a row is set and not yet
// started. Logs and returns false otherwise.
bool PrimitiveGate(RenderContext* kernel);
