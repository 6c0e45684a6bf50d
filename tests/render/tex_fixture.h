// A graphics kernel on the reference device with the real texture manager, the file system
// started and a temporary data folder (base folder = data folder).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "writers/itp_writer.h"
#include "support/kernel_harness.h"
#include "support/temp_dir.h"

class TexFixture : public testing::Test {
 protected:
  TexFixture() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ASSERT_EQ(harness_.Start(), 1);
    data_ = dir_.MakeFolder("data");
    SetFolders(data_, data_);
  }
  void TearDown() override {
    harness_.Stop();
    FileCacheReset();
    FileSystemEnd();
  }
  void SetFolders(const std::string& base, const std::string& data) {
    PathState* paths = &kernel()->paths;
    SysLockGuard guard(&paths->kernelLock);
    std::snprintf(paths->baseFolder, sizeof(paths->baseFolder), "%s", base.c_str());
    std::snprintf(paths->dataFolder, sizeof(paths->dataFolder), "%s", data.c_str());
  }
  RenderContext* kernel() const { return harness_.kernel(); }
  CTexMgr_Y* mgr() const { return mgr_.get(); }
  // Loads .itp bytes through a file in the data folder; the slot.
  int32_t LoadBytes(const std::string& name, const itp::Bytes& bytes, std::string* log = nullptr) {
    dir_.Write("data/" + name + ".itp", bytes);
    int32_t slot = -1;
    const std::string out = CaptureStdout([&] { slot = mgr_->LoadTexFile(name.c_str(), 0, 0); });
    if (log) *log = out;
    return slot;
  }
  const hal::gpu::Texture2D* Texture(int32_t slot) const { return mgr_->records[slot].texture; }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  TempDir dir_{"TexTest"};
  std::string data_;
};
