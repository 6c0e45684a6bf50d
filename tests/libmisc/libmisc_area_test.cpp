#include "libmisc/libmisc_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "libmisc/asset.h"
#include "libmisc/asyncload.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"
#include "support/capture.h"

namespace {

void NoSleep(uint32_t) {}

// Everything the record holds in use: both worker threads, heap blocks, an installed path state.
// The reset must end and free all of it (ASan reports what it leaks) and leave start values.
TEST(LibmiscArea, ResetEndsTheWorkersFreesTheBlocksAndStartsAfresh) {
  ResetLibmiscArea();
  RandomIntReset();
  const int32_t firstRandom = RandomInt();

  AssetManagerInstall();
  CaptureStdout([] { FileSystemStart(); });
  ASSERT_TRUE(FileSystemStarted());
  CAsyncMgrCreate();
  auto* owned = static_cast<char*>(MemAlloc(4));
  std::memcpy(owned, "abcd", 4);
  ASSERT_EQ(FileCacheAdd("cached.bin", owned, 4, 1), 0);
  SetOpenRetrySleep(NoSleep);
  SetContentFolder("/game/dlc");
  const char* contentFile = "/game/dlc/0123456789abcdef/a.tbb";
  ASSERT_TRUE(IsContentPath(contentFile));
  std::unique_ptr<PathState> installed(new PathState());
  PathStateClear(installed.get());
  InstallPathState(installed.get());
  ParseHex("none");
  GetLibmiscArea().literalTexts[3] = "text";
  RandomInt();

  ResetLibmiscArea();

  LibmiscArea& area = GetLibmiscArea();
  EXPECT_FALSE(FileSystemStarted());
  EXPECT_EQ(FileSystemThreadId(), ~0u);
  EXPECT_EQ(area.fileSystem.worker, hal::kNoThread);
  EXPECT_EQ(area.assetManager.cue.load(), nullptr);
  EXPECT_EQ(area.assetManager.worker, hal::kNoThread);
  EXPECT_EQ(GetAssetHooks(), nullptr);
  EXPECT_EQ(area.openRetrySleep.load(), nullptr);
  EXPECT_FALSE(IsContentPath(contentFile));
  EXPECT_EQ(CAsyncMgrPool()->items, nullptr);
  int64_t size = 0;
  EXPECT_FALSE(FileCacheBlockSize("cached.bin", &size));
  EXPECT_EQ(GetPathState(), &area.builtInPaths);
  EXPECT_EQ(area.builtInPaths.kernelMask, PathState::kKernelBuffers - 1);
  EXPECT_STREQ(LiteralText(3), "");
  EXPECT_EQ(RandomInt(), firstRandom);

  // Everything starts again on the fresh record.
  AssetManagerInstall();
  CaptureStdout([] { FileSystemStart(); });
  EXPECT_TRUE(FileSystemStarted());
  EXPECT_NE(area.assetManager.cue.load(), nullptr);
  ResetLibmiscArea();
}

}  // namespace
