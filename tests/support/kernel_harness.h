// A graphics kernel on the reference device for tests: fresh settings in a temporary user
// folder, the headless window, a frame timer on a stepping clock and a texture manager.
// Start() runs the kernel's start-up; the destructor shuts it down and tears everything down.
#pragma once
#include <cstdint>
#include <memory>

#include "render/texture/tex_mgr.h"
#include "support/step_clock.h"
#include "support/user_folders.h"

namespace hal::gpu {
class Device;
class Context;
class Texture2D;
}  // namespace hal::gpu

struct RenderContext;
struct KernelServices;

class KernelHarness {
 public:
  struct Options {
    uint32_t width = 320;
    uint32_t height = 180;
    int32_t screenMode = 2;  // windowed
    bool vsync = false;
    bool tearing = true;     // the device's factory offers tearing
    bool threaded = false;   // the frame timer's threaded-draw flag
    // A texture manager of the caller's in place of the harness's own.
    CTexMgr* textureManager = nullptr;
    bool withoutTextureManager = false;  // the kernel starts with none
    // The shader-list steps (none by default).
    const KernelServices* services = nullptr;
  };
  // Options with a texture manager of the caller's and the shader list loaded and released.
  static Options WithTexMgr(CTexMgr* manager);

  KernelHarness();
  explicit KernelHarness(const Options& options);
  ~KernelHarness();
  KernelHarness(const KernelHarness&) = delete;
  KernelHarness& operator=(const KernelHarness&) = delete;

  // CreateDeviceAndWindow's result.
  int32_t Start();
  // Shuts the kernel down (the destructor does it when a test has not).
  void Stop();

  // One frame: open row 0, clear the off-screen target to the colour, submit, end the frame.
  // The message pump's result.
  int32_t Frame(uint32_t argb);

  RenderContext* kernel() const { return kernel_; }
  hal::gpu::Device* device() const;
  hal::gpu::Context* context() const;
  // Pixel (x, y) of a texture's top level as 0xAABBGGRR bytes read little-endian.
  static uint32_t Pixel(const hal::gpu::Texture2D* texture, uint32_t x, uint32_t y);

  // The manager the kernel starts with (the harness's own unless the options name one).
  CTexMgr* textures() const { return textures_; }
  StepClock clock;

 private:
  ScopedUserFolders folders_;
  Options options_;
  std::unique_ptr<CTexMgr_Y> ownTextures_;
  CTexMgr* textures_ = nullptr;
  RenderContext* kernel_ = nullptr;
  bool started_ = false;
};
