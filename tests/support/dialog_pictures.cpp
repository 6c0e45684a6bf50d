#include "support/dialog_pictures.h"

#include <cstdio>
#include <cstring>

#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "render/kernel/render_context.h"
#include "support/capture.h"
#include "writers/itp_writer.h"

DialogPictures::DialogPictures(FakeDialogWorld& world)
    : world_(world), mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {
  CaptureStdout([] { FileSystemStart(); });
  EXPECT_EQ(harness_.Start(), 1);
  data_ = dir_.MakeFolder("data");
  if (RenderContext* kernel = harness_.kernel()) {
    PathState* paths = &kernel->paths;
    SysLockGuard guard(&paths->kernelLock);
    std::snprintf(paths->baseFolder, sizeof paths->baseFolder, "%s", data_.c_str());
    std::snprintf(paths->dataFolder, sizeof paths->dataFolder, "%s", data_.c_str());
  }
  startRefs_.assign(mgr_->refCounts, mgr_->refCounts + TexSlotCount);
  world_.context->textures = mgr_.get();
  GetDialogServices().dataRoot = data_.c_str();
}

DialogPictures::~DialogPictures() {
  world_.context->textures = nullptr;
  GetDialogServices().dataRoot = "data";
  harness_.Stop();
  FileCacheReset();
  FileSystemEnd();
}

void DialogPictures::Write(const std::string& relative, int32_t width, int32_t height) {
  itp::Options o;
  o.width = width;
  o.height = height;
  dir_.Write("data/" + relative,
             itp::Write(o, {itp::Bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x80)}));
}

int32_t DialogPictures::Refs(const char* prefix) const {
  int32_t n = 0;
  const size_t length = std::strlen(prefix);
  for (int32_t slot = 0; slot < TexSlotCount; ++slot)
    if (std::strncmp(mgr_->names[slot], prefix, length) == 0) n += mgr_->refCounts[slot] - startRefs_[slot];
  return n;
}

std::string DialogPictures::Name(int32_t slot) const {
  return slot >= 0 && slot < TexSlotCount ? std::string(mgr_->names[slot]) : std::string();
}
