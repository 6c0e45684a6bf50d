// The debugger output channel: text for a developer watching the process, not for players.
#pragma once

namespace hal {

// Writes text as it stands (no newline added) to the process's diagnostic stream.
void DebugOutput(const char* text);

}  // namespace hal
