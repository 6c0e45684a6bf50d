#include "libmisc/libmisc_area.h"

#include <memory>

#include "libmisc/asyncload.h"

namespace {

constinit LibmiscArea g_area{};

}  // namespace

LibmiscArea& GetLibmiscArea() { return g_area; }

void ResetLibmiscArea() {
  // What the members hold outside the record goes first: worker threads, heap blocks, locks.
  AssetManagerEnd();
  FileCacheReset();
  FileSystemEnd();
  CAsyncMgrRelease();
  for (LiteralTextTable& table : g_area.literalTables) LiteralTextTableFree(&table);
  SysLockDelete(&g_area.fileSystem.fileSystemLock);
  SysLockDelete(&g_area.fileSystem.ringLock);
  SysLockDelete(&g_area.refusedFiles.lock);
  SysLockDelete(&g_area.builtInPaths.kernelLock);
  SysLockDelete(&g_area.builtInPaths.rootFolderLock);
  std::construct_at(&g_area);
}
