#include "render/texture/tex_lock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hal/gpu.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_layout_internal.h"
#include "render/texture/tex_mgr.h"

namespace {

bool InFlight(const TexRecord* record) {
  const RenderContext* kernel = GetRenderContext();
  const uint32_t submitted = kernel ? kernel->settings.submittedFrames.load(std::memory_order_acquire) : 0;
  return submitted - record->lastUseStamp.load(std::memory_order_acquire) < 2;
}

int32_t StorageCode(int32_t order) {
  switch (order) {
    case 0: return 0x800;
    case 1: return 0x400;
    case 2: return 0x1000;
    case 3: return 0x2000;
    case 4: return 0x4000;
    default: return 0;
  }
}

int32_t PixelCode(const int32_t* words) {
  if (words[kTexFmtFormat] == 4) {
    switch (words[kTexFmtLayout]) {
      case 1: return 8;
      case 2: return 2;
      case 3: return 4;
      default: return 0;
    }
  }
  if (words[kTexFmtFormat] == 5 && words[kTexFmtLayout] == 5) return 16;
  return 0;
}

hal::gpu::Texture2DDesc Staging(const hal::gpu::Texture2DDesc& desc, uint32_t access) {
  hal::gpu::Texture2DDesc staging = desc;
  staging.usage = hal::gpu::Usage::kStaging;
  staging.bindFlags = 0;
  staging.cpuAccess = access;
  staging.miscFlags = 0;
  return staging;
}

uint32_t Encode(const int32_t* words, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  if (words[kTexFmtFormat] == 5) return b | g << 8 | r << 16 | static_cast<uint32_t>(a) << 24;
  switch (words[kTexFmtLayout]) {
    case 1: return (b >> 4) | (g & 0xF0) | (r >> 4) << 8 | (a >> 4) << 12;
    case 2: return (b >> 3) | (g >> 3) << 5 | (r >> 3) << 10 | 0x8000;
    case 3: return (b >> 3) | (g >> 2) << 5 | (r >> 3) << 11;
    default: return 0;
  }
}

void Decode(const int32_t* words, uint32_t v, uint8_t* bgr, uint8_t* a) {
  auto five = [](uint32_t c) { return static_cast<uint8_t>(c << 3 | c >> 2); };
  if (words[kTexFmtFormat] == 5) {
    bgr[0] = v & 0xFF;
    bgr[1] = v >> 8 & 0xFF;
    bgr[2] = v >> 16 & 0xFF;
    *a = static_cast<uint8_t>(v >> 24);
    return;
  }
  *a = 255;
  switch (words[kTexFmtLayout]) {
    case 1:
      bgr[0] = static_cast<uint8_t>((v & 15) << 4 | (v & 15));
      bgr[1] = static_cast<uint8_t>((v >> 4 & 15) << 4 | (v >> 4 & 15));
      bgr[2] = static_cast<uint8_t>((v >> 8 & 15) << 4 | (v >> 8 & 15));
      *a = static_cast<uint8_t>((v >> 12 & 15) << 4 | (v >> 12 & 15));
      break;
    case 2:
      bgr[0] = five(v & 31);
      bgr[1] = five(v >> 5 & 31);
      bgr[2] = five(v >> 10 & 31);
      break;
    case 3: {
      const uint32_t g6 = v >> 5 & 63;
      bgr[0] = five(v & 31);
      bgr[1] = static_cast<uint8_t>(g6 << 2 | g6 >> 4);
      bgr[2] = five(v >> 11 & 31);
      break;
    }
    default:
      bgr[0] = bgr[1] = bgr[2] = 0;
      break;
  }
}

}  // namespace

int32_t LockTexPixels(TexRecord* record, TexPixelLock* lock, uint8_t readOnly) {
  std::memset(lock, 0, sizeof(*lock));
  if (!readOnly && InFlight(record)) {
    ErrorLog("now drawing\n");
    return 0;
  }
  const int32_t* words = record->format;
  const int32_t format = words[kTexFmtFormat];
  if ((format != 4 && format != 5) || words[kTexFmtMipMode] == 1 || words[kTexFmtMipMode] == 2 || !record->texture ||
      record->bitsPerPixel == 0)
    return 0;
  RenderContext* kernel = GetRenderContext();
  if (!kernel || !kernel->gpu.device) return 0;

  const int32_t w = record->width, h = record->height, bits = record->bitsPerPixel;
  const size_t pixels = static_cast<size_t>(w) * h;
  const size_t bytes = pixels * bits / 8;
  auto* result = static_cast<uint8_t*>(MemCalloc(1, bytes ? bytes : 1));
  std::vector<uint8_t> work(bytes, 0);
  // Zeroed, so that a surface format we cannot read hands out no stale bytes.
  std::vector<uint8_t> colour(pixels * 3, 0);
  std::vector<uint8_t> alpha(pixels, 0);
  if (!result) return 0;
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    hal::gpu::Texture2D* staging = nullptr;
    const hal::gpu::Texture2DDesc desc = record->texture->desc();
    kernel->gpu.device->CreateTexture2D(Staging(desc, hal::gpu::kCpuRead), nullptr, &staging);
    hal::gpu::MappedSubresource mapped;
    if (staging) kernel->gpu.context->CopyResource(staging, record->texture);
    if (!staging || kernel->gpu.context->Map(staging, 0, hal::gpu::MapMode::kRead, 0, &mapped) != hal::gpu::kOk) {
      hal::gpu::SafeRelease(staging);
      ErrorLog("LockRect Miss!!\n");
      MemFree(result);
      return 0;
    }
    if (desc.format == hal::gpu::Format::kR8G8B8A8Unorm) {
      const int32_t rows = std::min<int32_t>(h, static_cast<int32_t>(desc.height));
      const int32_t cols = std::min<int32_t>(w, static_cast<int32_t>(desc.width));
      for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* line = static_cast<const uint8_t*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch;
        for (int32_t x = 0; x < cols; ++x) {
          const size_t p = static_cast<size_t>(y) * w + x;
          colour[p * 3] = line[x * 4 + 2];
          colour[p * 3 + 1] = line[x * 4 + 1];
          colour[p * 3 + 2] = line[x * 4];
          alpha[p] = line[x * 4 + 3];
        }
      }
    } else {
      ErrorLog("unknown surface format\n");
    }
    kernel->gpu.context->Unmap(staging, 0);
    staging->Release();
  }
  for (size_t p = 0; p < pixels; ++p) {
    const uint32_t v = Encode(words, colour[p * 3], colour[p * 3 + 1], colour[p * 3 + 2], alpha[p]);
    if (bits == 32) {
      std::memcpy(&work[p * 4], &v, 4);  // little-endian words on this platform
    } else {
      work[p * 2] = static_cast<uint8_t>(v);
      work[p * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  const int32_t order = words[kTexFmtStorage];
  if (!TexRelayout(work.data(), bytes, result, bytes, order, w, h, bits, 0, false))
    std::memcpy(result, work.data(), bytes);

  lock->data = result;
  lock->id = record->id;
  lock->width = w;
  lock->height = h;
  lock->bitsPerPixel = bits;
  lock->storageCode = StorageCode(order);
  lock->pixelCode = PixelCode(words);
  lock->rowPitch = w * bits / 8;
  lock->readOnly = readOnly;
  return 1;
}

int32_t UnlockTexPixels(TexRecord* record, TexPixelLock* lock) {
  if (!lock->readOnly && InFlight(record)) {
    ErrorLog("now drawing\n");
    return 0;
  }
  if (!record->texture || record->bitsPerPixel == 0 || !lock->data) return 0;
  if (lock->readOnly) {
    MemFree(lock->data);
    lock->data = nullptr;
    return 1;
  }
  RenderContext* kernel = GetRenderContext();
  const int32_t w = lock->width, h = lock->height, bits = lock->bitsPerPixel;
  const size_t pixels = static_cast<size_t>(w) * h;
  std::vector<uint8_t> colour(pixels * 3, 0);
  std::vector<uint8_t> alpha(pixels, 0);
  for (size_t p = 0; p < pixels; ++p) {
    uint32_t v = 0;
    if (bits == 32)
      std::memcpy(&v, lock->data + p * 4, 4);
    else
      v = ReadLeU16(lock->data + p * 2);
    Decode(record->format, v, &colour[p * 3], &alpha[p]);
  }
  MemFree(lock->data);
  lock->data = nullptr;
  if (!kernel || !kernel->gpu.device) return 0;

  SysLockGuard guard(&kernel->gpu.deviceContextLock);
  hal::gpu::Texture2D* staging = nullptr;
  const hal::gpu::Texture2DDesc desc = record->texture->desc();
  kernel->gpu.device->CreateTexture2D(Staging(desc, hal::gpu::kCpuWrite), nullptr, &staging);
  hal::gpu::MappedSubresource mapped;
  if (!staging || kernel->gpu.context->Map(staging, 0, hal::gpu::MapMode::kWrite, 0, &mapped) != hal::gpu::kOk) {
    hal::gpu::SafeRelease(staging);
    ErrorLog("lock rect Miss!!\n");
    return 0;
  }
  if (desc.format == hal::gpu::Format::kR8G8B8A8Unorm) {
    const int32_t rows = std::min<int32_t>(h, static_cast<int32_t>(desc.height));
    const int32_t cols = std::min<int32_t>(w, static_cast<int32_t>(desc.width));
    for (int32_t y = 0; y < rows; ++y) {
      uint8_t* line = static_cast<uint8_t*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch;
      for (int32_t x = 0; x < cols; ++x) {
        const size_t p = static_cast<size_t>(y) * w + x;
        line[x * 4] = colour[p * 3 + 2];
        line[x * 4 + 1] = colour[p * 3 + 1];
        line[x * 4 + 2] = colour[p * 3];
        line[x * 4 + 3] = alpha[p];
      }
    }
  } else {
    ErrorLog("unknown surface format\n");
  }
  kernel->gpu.context->Unmap(staging, 0);
  // Only the top level: the lower levels of the texture stay as they are.
  kernel->gpu.context->CopySubresourceRegion(record->texture, 0, 0, 0, 0, staging, 0, nullptr);
  staging->Release();
  return 1;
}

bool TexHasAlpha(CTexMgr* mgr, int32_t slot, int32_t anystate) {
  if (slot < 0 || slot >= TexSlotCount) return true;
  SysLockGuard guard(&mgr->lock);
  if (!anystate && (!mgr->names[slot][0] || mgr->states[slot].load() != kTexSlotReady)) return true;
  TexRecord* record = &mgr->records[slot];
  if (record->format[kTexFmtFormat] == -1) return true;
  if (record->alphaAnswer == 1) return true;
  if (record->alphaAnswer == 0) return false;
  const int32_t alphaClass = record->format[kTexFmtAlphaClass];
  if (alphaClass == 2 || alphaClass == 3) return false;
  if (alphaClass != 1 && alphaClass != 5) return true;
  TexPixelLock lock;
  if (!LockTexPixels(record, &lock, 1)) return true;
  bool found = false;
  const size_t pixels = static_cast<size_t>(lock.width) * lock.height;
  if (lock.pixelCode == 8) {
    for (size_t p = 0; p < pixels && !found; ++p) found = ReadLeU16(lock.data + p * 2) < 0xF000;
  } else if (lock.pixelCode == 16) {
    for (size_t p = 0; p < pixels && !found; ++p) found = lock.data[p * 4 + 3] < 0xFF;
  }
  UnlockTexPixels(record, &lock);
  return found;
}

uint8_t* TexTexelAddress(CTexMgr* mgr, const TexPixelLock* copy, int32_t x, int32_t y) {
  SysLockGuard guard(&mgr->lock);
  const int32_t slot = copy->id;
  if (slot < 0 || slot >= TexSlotCount || !mgr->names[slot][0] || mgr->states[slot].load() != kTexSlotReady)
    return copy->data;
  const TexRecord& record = mgr->records[slot];
  const int32_t w = record.width, h = record.height;
  x = std::clamp(x, 0, std::max(0, w - 1));
  y = std::clamp(y, 0, std::max(0, h - 1));
  const int32_t format = record.format[kTexFmtFormat];
  if (format >= 6 && format <= 10) {
    x &= ~3;
    y &= ~3;
  }
  // Locked copies are linear rows.
  return copy->data + static_cast<size_t>(record.bitsPerPixel) * (static_cast<size_t>(w) * y + x) / 8;
}
