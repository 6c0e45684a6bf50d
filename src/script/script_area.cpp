#include "script/script_area.h"

#include <new>

namespace {
ScriptArea g_area;
}  // namespace

ScriptArea& GetScriptArea() { return g_area; }

void ResetScriptArea() {
  ScriptFilesShutdown(&g_area.files);
  g_area.~ScriptArea();
  new (&g_area) ScriptArea();
}
