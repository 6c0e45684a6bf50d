// The game's texture manager behind the dialogs' pictures: a kernel on the reference device with
// the real manager, installed in the fake world's scene context, and a temporary data folder that
// the dialogs' data root names. Pictures are tiny .itp files the test writes there. Construct it
// after the FakeDialogWorld it serves.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/texture/tex_mgr.h"
#include "support/fake_dialog_services.h"
#include "support/kernel_harness.h"
#include "support/temp_dir.h"

class DialogPictures {
 public:
  explicit DialogPictures(FakeDialogWorld& world);
  ~DialogPictures();
  DialogPictures(const DialogPictures&) = delete;
  DialogPictures& operator=(const DialogPictures&) = delete;

  // Writes a width × height picture at `relative` under the data folder.
  void Write(const std::string& relative, int32_t width = 256, int32_t height = 256);
  // References held on slots whose name starts with `prefix`, beyond those held at start.
  int32_t Refs(const char* prefix = "") const;
  // The file name a slot holds ("" for a free slot or one outside the table).
  std::string Name(int32_t slot) const;
  CTexMgr_Y* manager() const { return mgr_.get(); }
  const std::string& dataFolder() const { return data_; }

 private:
  FakeDialogWorld& world_;
  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  TempDir dir_{"DialogPictures"};
  std::string data_;
  std::vector<int32_t> startRefs_;
};
