// The device's side of the kernel: the swap chain of the game window, the off-screen picture
// targets and the depth target, and the display and window modes with the picture sizes they
// give.
#include <vector>

#include "hal/gpu.h"
#include "hal/window.h"
#include "libmisc/errorlog.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "render/kernel/frame.h"
#include "render/kernel/frame_internal.h"
#include "render/kernel/render_context.h"

void ApplyScreenScale(RenderContext* kernel) {
  const Settings& settings = GetSettings();
  const float rate = settings.samplingRate > 0.0f ? settings.samplingRate : 1.0f;
  kernel->picture.renderWidth = static_cast<int32_t>(static_cast<float>(settings.areaWidth) * rate);
  kernel->picture.renderHeight = static_cast<int32_t>(static_cast<float>(settings.areaHeight) * rate);
  kernel->picture.displayWidth = settings.areaWidth;
  kernel->picture.displayHeight = settings.areaHeight;
}

void KernelApplyDisplayMode() {
  const Settings& settings = GetSettings();
  hal::DisplayModeInfo mode;
  hal::DisplayModeInfo best{};
  bool found = false;
  for (int32_t i = 0; hal::EnumDisplayMode(i, &mode); ++i) {
    if (mode.bitsPerPixel != 32 || mode.width != settings.width || mode.height != settings.height) continue;
    if (settings.refreshHz != 0 && mode.refresh == settings.refreshHz) {
      hal::ChangeDisplayMode(&mode);
      return;
    }
    if (!found || mode.refresh > best.refresh) {
      best = mode;
      found = true;
    }
  }
  if (found) hal::ChangeDisplayMode(&best);
}

void ApplyWindowMode() {
  const Settings& settings = GetSettings();
  if (settings.screenMode == 0) ApplyDisplayMode();
  else hal::ChangeDisplayMode(nullptr);
  hal::WindowHandle window = GetGameWindow()->hwnd;
  if (!window) return;
  const uint32_t style = settings.screenMode == 2
                             ? (hal::kStyleCaption | hal::kStyleSysMenu | hal::kStyleMinimizeBox)
                             : hal::kStylePopup;
  hal::Rect rect{0, 0, static_cast<int32_t>(settings.width), static_cast<int32_t>(settings.height)};
  hal::AdjustWindowRect(&rect, style);
  hal::SetWindowStyle(window, style);
  hal::SetWindowPos(window, 0, 0, rect.right - rect.left, rect.bottom - rect.top);
  hal::ShowWindow(window, hal::ShowCommand::kShow);
}

RefreshRate* QueryRefreshRate(RefreshRate* out, int32_t width, int32_t height) {
  *out = {60, 1};
  hal::gpu::Factory* factory = nullptr;
  hal::gpu::Adapter* adapter = nullptr;
  hal::gpu::Output* output = nullptr;
  std::vector<hal::gpu::DisplayModeDesc> modes;
  uint32_t count = 0;
  int32_t result = hal::gpu::CreateFactory(&factory);
  int32_t line = __LINE__;
  if (result == hal::gpu::kOk) {
    result = factory->EnumAdapter(0, &adapter);
    line = __LINE__;
  }
  if (result == hal::gpu::kOk) {
    result = adapter->EnumOutput(0, &output);
    line = __LINE__;
  }
  if (result == hal::gpu::kOk) {
    result = output->GetDisplayModes(hal::gpu::Format::kR8G8B8A8Unorm, 1, &count, nullptr);
    line = __LINE__;
  }
  if (result == hal::gpu::kOk) {
    modes.resize(count);
    result = output->GetDisplayModes(hal::gpu::Format::kR8G8B8A8Unorm, 1, &count, modes.data());
    line = __LINE__;
  }
  hal::gpu::SafeRelease(output);
  hal::gpu::SafeRelease(adapter);
  hal::gpu::SafeRelease(factory);
  if (result != hal::gpu::kOk) {
    ErrorLog("DX_EXPECT_SUCCESS failed at line %d -- HRESULT %d.\n", line, result);
    return out;
  }
  const uint32_t wantHz = GetSettings().refreshHz;
  const hal::gpu::DisplayModeDesc* best = nullptr;
  float bestRate = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const hal::gpu::DisplayModeDesc& mode = modes[i];
    if (static_cast<int32_t>(mode.width) != width || static_cast<int32_t>(mode.height) != height) continue;
    const float rate = mode.refreshDenominator
                           ? static_cast<float>(mode.refreshNumerator) / static_cast<float>(mode.refreshDenominator)
                           : 0.0f;
    if (wantHz != 0 && static_cast<uint32_t>(rate) == wantHz) {
      best = &mode;
      break;
    }
    if (!best || rate > bestRate) {
      best = &mode;
      bestRate = rate;
    }
  }
  *out = best ? RefreshRate{best->refreshNumerator, best->refreshDenominator} : RefreshRate{0, 0};
  return out;
}

bool CreateTargetView(RenderContext* kernel, hal::gpu::RenderTargetView** view, hal::gpu::Texture2D* texture) {
  *view = nullptr;
  if (kernel->gpu.device && texture) {
    hal::gpu::RenderTargetViewDesc desc;
    desc.format = texture->desc().format;
    desc.dimension =
        texture->desc().sampleCount > 1 ? hal::gpu::ViewDimension::kTexture2DMS : hal::gpu::ViewDimension::kTexture2D;
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateRenderTargetView(texture, &desc, view);
  }
  if (!*view) {
    ErrorLog("Create RenderTargetView Error.\n");
    return false;
  }
  return true;
}

bool CreatePictureTargets(RenderContext* kernel, const hal::gpu::Texture2DDesc& backDesc) {
  for (int32_t i = 0; i < 2; ++i) {
    hal::gpu::Texture2DDesc desc = backDesc;
    desc.width = static_cast<uint32_t>(kernel->picture.pictureWidth);
    desc.height = static_cast<uint32_t>(kernel->picture.pictureHeight);
    desc.sampleCount = 1;
    desc.sampleQuality = 0;
    desc.usage = hal::gpu::Usage::kDefault;
    {
      SysLockGuard guard(&kernel->gpu.deviceContextLock);
      kernel->gpu.device->CreateTexture2D(desc, nullptr, &kernel->gpu.offscreenTextures[i]);
    }
    if (!kernel->gpu.offscreenTextures[i]) {
      ErrorLog("Create Back Buffer Error.\n");
      return false;
    }
    if (!CreateTargetView(kernel, &kernel->gpu.offscreenViews[i], kernel->gpu.offscreenTextures[i])) return false;
  }
  hal::gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(kernel->picture.pictureWidth);
  desc.height = static_cast<uint32_t>(kernel->picture.pictureHeight);
  desc.format = hal::gpu::Format::kD32FloatS8X24Uint;
  desc.bindFlags = hal::gpu::kBindDepthStencil;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  kernel->gpu.device->CreateTexture2D(desc, nullptr, &kernel->gpu.depthTexture);
  if (!kernel->gpu.depthTexture) {
    ErrorLog("Create Depth Stencil Texture Error...\n");
    return false;
  }
  hal::gpu::DepthStencilViewDesc view;
  view.format = desc.format;
  view.dimension = hal::gpu::ViewDimension::kTexture2D;
  kernel->gpu.device->CreateDepthStencilView(kernel->gpu.depthTexture, &view, &kernel->gpu.depthView);
  if (!kernel->gpu.depthView) {
    ErrorLog("Create Depth Stencil View Error...\n");
    return false;
  }
  return true;
}

int32_t CreateSwapChainForWindow(RenderContext* kernel, hal::Window* window, PresentTarget* target,
                                 uint32_t sampleCount, uint32_t sampleQuality, hal::gpu::Texture2DDesc* descOut) {
  hal::gpu::SwapChain** swapChain = &target->swapChain;
  hal::gpu::RenderTargetView** backBufferView = &target->backBufferView;
  hal::gpu::Adapter* adapter = nullptr;
  if (!kernel->gpu.device) {
    ErrorLog("QueryInterface Error.\n");
    return kEFail;
  }
  if (kernel->gpu.device->GetAdapter(&adapter) != hal::gpu::kOk) {
    ErrorLog("IDXGIDevice1::GetAdapter Error.\n");
    return kEFail;
  }
  hal::gpu::Factory* factory = nullptr;
  if (adapter->GetFactory(&factory) != hal::gpu::kOk) {
    ErrorLog("IDXGIAdapter::GetParent Error.\n");
    adapter->Release();
    return kEFail;
  }
  adapter->Release();

  const Settings& settings = GetSettings();
  RefreshRate rate;
  QueryRefreshRate(&rate, static_cast<int32_t>(settings.width), static_cast<int32_t>(settings.height));
  hal::gpu::SwapChainDesc desc;
  desc.width = settings.width;
  desc.height = settings.height;
  desc.refreshNumerator = rate.numerator;
  desc.refreshDenominator = rate.denominator;
  desc.format = hal::gpu::Format::kR8G8B8A8Unorm;
  desc.sampleCount = sampleCount;
  desc.sampleQuality = sampleQuality;
  desc.bufferCount = 2;
  desc.window = window;
  desc.windowed = true;
  if (factory->SupportsTearing()) {
    kernel->gpu.tearingSupported = 1;
    desc.swapEffect = hal::gpu::SwapEffect::kFlipDiscard;
    desc.flags = hal::gpu::kSwapChainAllowTearing;
  } else {
    desc.swapEffect = hal::gpu::SwapEffect::kDiscard;
    desc.flags = kernel->gpu.tearingSupported ? uint32_t{hal::gpu::kSwapChainAllowTearing} : 0u;
  }
  if (factory->CreateSwapChain(kernel->gpu.device, desc, swapChain) != hal::gpu::kOk) {
    ErrorLog("CreateSwapChain Error.\n");
    factory->Release();
    return kEFail;
  }
  factory->MakeWindowAssociation(
      window, hal::gpu::kNoWindowChanges | hal::gpu::kNoAltEnter | hal::gpu::kNoPrintScreen);

  hal::gpu::Texture2D* buffer = nullptr;
  if ((*swapChain)->GetBuffer(0, &buffer) != hal::gpu::kOk) {
    ErrorLog("SwapChain->GetBuffer Error.\n");
    hal::gpu::SafeRelease(*swapChain);
    factory->Release();
    return kEFail;
  }
  const hal::gpu::Texture2DDesc bufferDesc = buffer->desc();
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateRenderTargetView(buffer, nullptr, backBufferView);
  }
  buffer->Release();
  if (!*backBufferView) {
    ErrorLog("CreateRenderTargetView Error.\n");
    hal::gpu::SafeRelease(*swapChain);
    factory->Release();
    return kEFail;
  }
  // Only a complete swap chain describes its buffer: after any failure the description stays
  // empty and the off-screen targets fail with it.
  if (descOut) *descOut = bufferDesc;
  kernel->gpu.device->SetMaximumFrameLatency(2);
  factory->Release();
  return 0;
}
