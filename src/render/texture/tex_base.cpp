#include "render/texture/tex_base.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hal/gpu.h"
#include "libmisc/errorlog.h"
#include "platform/settings.h"
#include "render/kernel/render_context.h"

namespace {

using hal::gpu::Format;

uint32_t Pow2AtLeast(int32_t value) {
  for (uint32_t p = 1; p <= (1u << 30); p <<= 1)
    if (static_cast<int64_t>(p) >= value) return p;
  return static_cast<uint32_t>(value);
}

// The shadow-map shape: as wide as the shadow resolution and twice as wide as high.
bool IsShadowShape(int32_t width, int32_t height) {
  return width == GetSettings().shadowResolution && width == 2 * height;
}

void Convert565(uint16_t p, uint8_t* out) {
  out[0] = static_cast<uint8_t>((p >> 11) * 255 / 31);
  out[1] = static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63);
  out[2] = static_cast<uint8_t>((p & 31) * 255 / 31);
  out[3] = 255;
}

hal::gpu::Texture2DDesc StagingCopy(const hal::gpu::Texture2DDesc& desc) {
  hal::gpu::Texture2DDesc staging = desc;
  staging.usage = hal::gpu::Usage::kStaging;
  staging.bindFlags = 0;
  staging.cpuAccess = hal::gpu::kCpuWrite;
  staging.miscFlags = 0;
  return staging;
}

// Writes the target through a CPU-writable copy of the description: fill gets the mapped copy.
// False where the copy cannot be made or mapped. The caller holds the device context lock.
template <typename Fill>
bool WriteThroughStaging(RenderContext* kernel, hal::gpu::Texture2D* target, const hal::gpu::Texture2DDesc& desc,
                         Fill fill) {
  hal::gpu::Texture2D* staging = nullptr;
  kernel->gpu.device->CreateTexture2D(StagingCopy(desc), nullptr, &staging);
  if (!staging) return false;
  hal::gpu::MappedSubresource mapped;
  const bool written = kernel->gpu.context->Map(staging, 0, hal::gpu::MapMode::kWrite, 0, &mapped) == hal::gpu::kOk;
  if (written) {
    fill(mapped);
    kernel->gpu.context->Unmap(staging, 0);
    kernel->gpu.context->CopyResource(target, staging);
  }
  staging->Release();
  return written;
}

uint32_t SubmittedFrames(const RenderContext* kernel) {
  return kernel ? kernel->settings.submittedFrames.load(std::memory_order_acquire) : 0;
}


// Makes the device texture and its view from the described levels, and records them.
int32_t Publish(CTexBase* base, RenderContext* kernel, const hal::gpu::Texture2DDesc& desc,
                const hal::gpu::ShaderResourceViewDesc& viewDesc, const std::vector<hal::gpu::SubresourceData>& initial,
                const uint16_t* pixels565, int32_t newId, int32_t mode) {
  const int32_t w = static_cast<int32_t>(desc.width);
  const int32_t h = static_cast<int32_t>(desc.height);
  hal::gpu::Texture2D* created = nullptr;
  hal::gpu::ShaderResourceView* createdView = nullptr;
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateTexture2D(desc, initial.empty() ? nullptr : initial.data(), &created);
    if (created && pixels565) {
      // 5-6-5 pixels go through a CPU-writable copy, as many rows as the picture has.
      WriteThroughStaging(kernel, created, desc, [&](const hal::gpu::MappedSubresource& mapped) {
        const int32_t rows = kernel->picture.pictureHeight > 0 ? std::min(h, kernel->picture.pictureHeight) : h;
        for (int32_t y = 0; y < rows; ++y) {
          auto* line = static_cast<uint8_t*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch;
          for (int32_t x = 0; x < w; ++x) Convert565(pixels565[static_cast<size_t>(y) * w + x], line + x * 4);
        }
      });
    }
    if (created) {
      kernel->gpu.device->CreateShaderResourceView(created, &viewDesc, &createdView);
      if (!createdView) hal::gpu::SafeRelease(created);
    }
  }
  if (!created) return 0;
  base->texture = created;
  base->view = createdView;
  base->id = newId;
  base->targetFlag = (mode == 1 || mode == 6 || mode == 7 || mode == 9) ? 1 : 0;
  base->spare = 0;
  return 1;
}

}  // namespace

uint64_t MipChainBytes(int32_t width, int32_t height, int32_t levels, int32_t bitsPerPixel) {
  uint64_t w = Pow2AtLeast(width);
  uint64_t h = Pow2AtLeast(height);
  uint64_t total = 0;
  for (int32_t k = 0; k < levels; ++k) {
    total += w * h * static_cast<uint64_t>(bitsPerPixel) / 8;
    w = std::max<uint64_t>(1, w / 2);
    h = std::max<uint64_t>(1, h / 2);
  }
  return total;
}

int32_t CTexBase::Create(int32_t newId, int32_t w, int32_t h, const void* pixels, const void* alphaPlane, int32_t mode,
                         int32_t mips) {
  convertedFlag = 0;
  RenderContext* kernel = GetRenderContext();
  if (!kernel || !kernel->gpu.device) return 0;
  if (mode < 0 || mode > 14) {
    ErrorLog("invalid rendertg mode\n");
    return 0;
  }
  if (mips < 0) mips = 0;
  mipCount = mips;
  width = w;
  height = h;
  targetFlag = 0;
  convertedFlag = (mode == 1 || (mode >= 5 && mode <= 10)) ? 0 : 1;
  if (w <= 0 || h <= 0) return 0;

  hal::gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.mipLevels = 1;
  desc.arraySize = 1;
  desc.format = Format::kR8G8B8A8Unorm;
  desc.bindFlags = hal::gpu::kBindShaderResource;
  hal::gpu::ShaderResourceViewDesc viewDesc;

  // Initial data per level, and the converted or clipped copies it points into.
  std::vector<hal::gpu::SubresourceData> initial;
  std::vector<std::vector<uint8_t>> storage;
  const uint16_t* pixels565 = nullptr;

  switch (mode) {
    case 0:
    case 2:
    case 3: {
      desc.mipLevels = static_cast<uint32_t>(mips + 1);
      const auto* colour = static_cast<const uint8_t*>(pixels);
      const auto* alpha = static_cast<const uint8_t*>(alphaPlane);
      for (int32_t k = 0; k <= mips; ++k) {
        const uint32_t lw = std::max(1u, desc.width >> k);
        const uint32_t lh = std::max(1u, desc.height >> k);
        const uint64_t offset = MipChainBytes(w, h, k, 24);
        storage.emplace_back(static_cast<size_t>(lw) * lh * 4);
        uint8_t* out = storage.back().data();
        for (size_t p = 0; p < static_cast<size_t>(lw) * lh; ++p) {
          const size_t at = offset + p * 3;
          out[p * 4 + 0] = colour ? colour[at + 2] : 0;
          out[p * 4 + 1] = colour ? colour[at + 1] : 0;
          out[p * 4 + 2] = colour ? colour[at + 0] : 0;
          out[p * 4 + 3] = alpha ? alpha[at] : 255;
        }
        // Tight rows: a level narrower than its share of the top row would overlap the next.
        initial.push_back({out, lw * 4, 0});
      }
      break;
    }
    case 1:
    case 7:
      desc.bindFlags |= hal::gpu::kBindRenderTarget;
      if (IsShadowShape(w, h)) desc.format = Format::kR8G8Unorm;
      break;
    case 6:
      desc.bindFlags |= hal::gpu::kBindRenderTarget;
      // The shadow map is made without alpha: its shape alone picks the two-channel format.
      desc.format = IsShadowShape(w, h) ? Format::kR8G8Unorm : Format::kB8G8R8X8Unorm;
      break;
    case 4:
    case 5:
    case 8:
      pixels565 = static_cast<const uint16_t*>(pixels);
      break;
    case 9:
      desc.bindFlags |= hal::gpu::kBindDepthStencil;
      if (IsShadowShape(w, h)) {
        desc.format = Format::kR16Typeless;
        viewDesc.format = Format::kR16Unorm;
      } else {
        desc.format = Format::kR24G8Typeless;
        viewDesc.format = Format::kR24UnormX8Typeless;
      }
      break;
    case 10:
      break;
    default: {  // 11..14: block data
      static const Format kBlockFormats[] = {Format::kBC1Unorm, Format::kBC2Unorm, Format::kBC3Unorm,
                                             Format::kBC7Unorm};
      desc.format = kBlockFormats[mode - 11];
      desc.mipLevels = static_cast<uint32_t>(mips + 1);
      const int32_t bits = mode == 11 ? 4 : 8;
      const auto* blocks = static_cast<const uint8_t*>(pixels);
      // The chain's data is laid out by MipChainBytes; the smallest levels hold whole blocks
      // that reach past their share, so reads stop at the end of the chain.
      const uint64_t total = MipChainBytes(w, h, mips + 1, bits);
      for (int32_t k = 0; k <= mips; ++k) {
        const uint32_t lw = std::max(1u, desc.width >> k);
        const uint32_t lh = std::max(1u, desc.height >> k);
        const uint32_t pitch = hal::gpu::FormatRowBytes(desc.format, lw);
        const uint64_t bytes = static_cast<uint64_t>(pitch) * hal::gpu::FormatRowCount(desc.format, lh);
        const uint64_t offset = MipChainBytes(w, h, k, bits);
        if (!blocks) {
          initial.push_back({nullptr, pitch, 0});
        } else if (offset + bytes <= total) {
          initial.push_back({blocks + offset, pitch, 0});
        } else {
          storage.emplace_back(static_cast<size_t>(bytes), 0);
          if (offset < total) std::memcpy(storage.back().data(), blocks + offset, static_cast<size_t>(total - offset));
          initial.push_back({storage.back().data(), pitch, 0});
        }
      }
      if (!blocks) initial.clear();
      break;
    }
  }

  return Publish(this, kernel, desc, viewDesc, initial, pixels565, newId, mode);
}

int32_t CTexBase::CreateFromBgra(int32_t newId, int32_t w, int32_t h, uint8_t* levels, bool withAlpha,
                                 int32_t mips) {
  convertedFlag = 0;
  RenderContext* kernel = GetRenderContext();
  if (!kernel || !kernel->gpu.device) return 0;
  if (mips < 0) mips = 0;
  mipCount = mips;
  width = w;
  height = h;
  targetFlag = 0;
  convertedFlag = 1;
  if (w <= 0 || h <= 0) return 0;

  hal::gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.mipLevels = static_cast<uint32_t>(mips + 1);
  desc.arraySize = 1;
  desc.format = Format::kR8G8B8A8Unorm;
  desc.bindFlags = hal::gpu::kBindShaderResource;
  std::vector<hal::gpu::SubresourceData> initial;
  // Each level sits where the planes would put it, four bytes a pixel instead of three.
  const uint32_t alphaFill = withAlpha ? 0 : 0xFF000000u;
  for (int32_t k = 0; k <= mips; ++k) {
    const uint32_t lw = std::max(1u, desc.width >> k);
    const uint32_t lh = std::max(1u, desc.height >> k);
    uint8_t* level = levels + MipChainBytes(w, h, k, 32);
    const size_t count = static_cast<size_t>(lw) * lh;
    for (size_t p = 0; p < count; ++p) {
      uint32_t v;
      std::memcpy(&v, level + p * 4, 4);
      v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16 | alphaFill;
      std::memcpy(level + p * 4, &v, 4);
    }
    initial.push_back({level, lw * 4, 0});
  }
  return Publish(this, kernel, desc, hal::gpu::ShaderResourceViewDesc(), initial, nullptr, newId, 0);
}

int32_t CTexBase::Update565(const char* name, int32_t rows, const uint16_t* data) {
  RenderContext* kernel = GetRenderContext();
  if (!kernel || !kernel->gpu.device || !texture || !data) return 0;
  if (SubmittedFrames(kernel) - lastUseStamp.load(std::memory_order_acquire) < 2)
    ErrorLog("byouga tyu. %s", name ? name : "");
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  const bool written = WriteThroughStaging(kernel, texture, texture->desc(), [&](const hal::gpu::MappedSubresource& mapped) {
    if (texture->desc().format != Format::kR8G8B8A8Unorm) return;
    const int32_t count = std::min(rows, height);
    const int32_t columns = std::min(16, width);
    for (int32_t y = 0; y < count; ++y) {
      auto* line = static_cast<uint8_t*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch;
      for (int32_t x = 0; x < columns; ++x) Convert565(data[static_cast<size_t>(y) * 16 + x], line + x * 4);
    }
  });
  if (!written) return 0;
  convertedFlag = 0;
  return 1;
}

int32_t CTexBase::UpdateRgba(int32_t rows, int32_t rowWidth, const uint8_t* pixels, int32_t pitch) {
  RenderContext* kernel = GetRenderContext();
  if (!kernel || !kernel->gpu.device || !texture || !pixels) return 0;
  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  const bool written = WriteThroughStaging(kernel, texture, texture->desc(), [&](const hal::gpu::MappedSubresource& mapped) {
    if (texture->desc().format != Format::kR8G8B8A8Unorm) return;
    const int32_t count = std::min(rows, height);
    const size_t bytes = static_cast<size_t>(std::min(rowWidth, width)) * 4;
    for (int32_t y = 0; y < count; ++y)
      std::memcpy(static_cast<uint8_t*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch,
                  pixels + static_cast<size_t>(y) * pitch, bytes);
  });
  return written ? 1 : 0;
}

void CTexBase::Release() {
  RenderContext* kernel = GetRenderContext();
  const uint32_t age = SubmittedFrames(kernel) - lastUseStamp.load(std::memory_order_acquire);
  const bool inFlight = kernel && age < 2;
  if (inFlight) ErrorLog("CTexBase::Release() : Mada Byouga Cyu... %u\n", age);
  if (inFlight && kernel->gpu.releaseCue.owner) {
    // A queued bind command still names the view: both wait until no frame can use them.
    IUnknownReleaseCue::SetReleaseResource(&kernel->gpu.releaseCue, view);
    IUnknownReleaseCue::SetReleaseResource(&kernel->gpu.releaseCue, texture);
    view = nullptr;
    texture = nullptr;
  }
  hal::gpu::SafeRelease(view);
  hal::gpu::SafeRelease(texture);
  id = -1;
  spare = 0;
  width = 0;
  height = 0;
  bitsPerPixel = 0;
  mipCount = 0;
  detailOffset = 0;
  targetFlag = 0;
  convertedFlag = 0;
  lastUseStamp.store(0, std::memory_order_release);
}
