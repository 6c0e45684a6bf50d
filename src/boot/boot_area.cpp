#include "boot/boot_area.h"

#include <new>

#include "libmisc/refused_files.h"

namespace {
// Constant-initialised, so it exists before any constructor runs and outlives the exit chain.
constinit BootArea g_area{};
}  // namespace

BootArea& GetBootArea() { return g_area; }

void ResetBootArea() {
  SysLockDelete(&g_area.asyncLockA);
  SysLockDelete(&g_area.asyncLockB);
  TCMemMgr::Release(&g_area.arrangeObjects);
  // The exit chain is registered with the C runtime once per process.
  const bool registered = g_area.teardownRegistered.load();
  g_area.~BootArea();
  new (&g_area) BootArea();
  g_area.teardownRegistered.store(registered);
}

void NoteLoadError(const char* path, const char* what) { LogRefusedFile(path, "%s", what); }
