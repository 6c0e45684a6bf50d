// Texture files by name: .itp through its reader, the raw .iti planes, and PNG pictures.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "hal/file.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/le_bytes.h"
#include "libmisc/paths.h"
#include "libmisc/refused_files.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_layout_internal.h"
#include "render/texture/tex_lock.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/tex_mgr_internal.h"

namespace {

bool SideOk(int32_t v) { return v >= 1 && v <= kTexMaxSide; }

int32_t TexFilePow2AtLeast(int32_t v) {
  int32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// The kernel's folder strings, copied under its path lock.
void CopyFolders(CTexMgr* mgr, char* base, char* data) {
  base[0] = data[0] = '\0';
  RenderContext* kernel = mgr->kernel;
  if (!kernel) return;
  SysLockGuard guard(&kernel->paths.kernelLock);
  SafeFormat(base, kPathSize, "%s", kernel->paths.baseFolder);
  SafeFormat(data, kPathSize, "%s", kernel->paths.dataFolder);
}

struct Planes {
  std::vector<uint8_t> colour;
  std::vector<uint8_t> alpha;
};

bool ReadExact(FileRecord* f, void* out, int64_t n) { return n >= 0 && FileRead(f, out, 1, n) == n; }

// The .iti layout: signature or plain alpha word, width, height, skipped blocks, planes.
bool ReadIti(FileRecord* f, int32_t* width, int32_t* height, Planes* planes) {
  uint8_t head[12];
  if (!ReadExact(f, head, 12)) return false;
  const int32_t sig = ReadLeS32(head);
  *width = ReadLeS32(head + 4);
  *height = ReadLeS32(head + 8);
  if (!SideOk(*width) || !SideOk(*height)) return false;
  const bool signature = sig == 888 || sig == 889 || sig == 666 || sig == 667;
  const bool withAlpha = signature ? (sig == 889 || sig == 667) : sig != 0;
  if (signature) {
    for (int32_t block = 0; block < (withAlpha ? 2 : 1); ++block) {
      uint8_t word[4];
      if (!ReadExact(f, word, 4)) return false;
      const int32_t skip = ReadLeS32(word);
      if (skip < 0) return false;
      const int64_t next = FileTell(f) + skip;
      if (next > FileLength(f) || FileSeek(f, next, 0) != next) return false;
    }
  }
  const int64_t plane = static_cast<int64_t>(*width) * *height * 3;
  // Both planes must be present before either is allocated.
  if (FileLength(f) - FileTell(f) < plane * (withAlpha ? 2 : 1)) return false;
  planes->colour.resize(static_cast<size_t>(plane));
  if (!ReadExact(f, planes->colour.data(), plane)) return false;
  if (withAlpha) {
    planes->alpha.resize(static_cast<size_t>(plane));
    if (!ReadExact(f, planes->alpha.data(), plane)) return false;
  }
  return true;
}

// Padded to powers of two; the area beyond the picture stays transparent black.
void PictureToPlanes(const hal::image::Picture& picture, int32_t width, int32_t height, Planes* planes) {
  planes->colour.assign(static_cast<size_t>(width) * height * 3, 0);
  planes->alpha.assign(static_cast<size_t>(width) * height * 3, 0);
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint32_t argb = picture.argb[static_cast<size_t>(y) * picture.width + x];
      const size_t at = (static_cast<size_t>(y) * width + x) * 3;
      planes->colour[at] = static_cast<uint8_t>(argb);
      planes->colour[at + 1] = static_cast<uint8_t>(argb >> 8);
      planes->colour[at + 2] = static_cast<uint8_t>(argb >> 16);
      planes->alpha[at] = planes->alpha[at + 1] = planes->alpha[at + 2] = static_cast<uint8_t>(argb >> 24);
    }
}

// A fresh picture load's format words; its transparency is classified by its pixels.
void PublishPictureLoad(CTexMgr* mgr, int32_t slot, bool marker) {
  SysLockGuard guard(&mgr->lock);
  TexRecord* record = &mgr->records[slot];
  record->bitsPerPixel = 32;
  record->format[kTexFmtFormat] = 5;
  record->format[kTexFmtCompression] = 0;
  record->format[kTexFmtStorage] = 0;
  record->format[kTexFmtLayout] = 5;
  record->format[kTexFmtMipMode] = 0;
  record->format[kTexFmtReserved6] = 0;
  record->format[kTexFmtReserved7] = 3;
  record->format[kTexFmtAlphaClass] = 1;
  record->imageHash = 0;
  record->hashPresent = 0;
  record->alphaAnswer = -1;
  record->alphaAnswer = TexHasAlpha(mgr, slot, 1) ? 1 : 0;
  if (marker) record->markerFlag = 1;
  mgr->states[slot].exchange(kTexSlotReady);
}

// A PNG picture's pixels. A missing one is the caller's to judge; one that is there and refused
// is named.
bool DecodePicture(const char* file, hal::image::Picture* picture) {
  const hal::image::Status status = hal::image::DecodePngFile(file, kTexMaxSide, picture);
  if (status == hal::image::Status::kOk) return true;
  if (hal::PathAttributes(file) != hal::PathKind::kMissing)
    LogRefusedFile(file, status == hal::image::Status::kTooLarge ? "a picture larger than a texture can be"
                                                                   : "not a picture it can read");
  return false;
}

// Reserves the key's slot: true with a new slot in loading state; false with the slot (or
// -1/-2) to return, already waited for.
bool Reserve(CTexMgr* mgr, const char* name, int32_t* slot) {
  SysLockEnter(&mgr->lock);
  if (!ReserveTexSlot(mgr, name, slot)) {
    SysLockLeave(&mgr->lock);
    WaitTexLoaded(mgr, *slot);
    return false;
  }
  mgr->states[*slot].exchange(kTexSlotLoading);
  SysLockLeave(&mgr->lock);
  return true;
}

}  // namespace

int32_t CTexMgr::LoadTexFile(const char* name, int32_t kind, int32_t) {
  if (!name || !*name) return -1;
  char path[kPathSize];
  std::strncpy(path, name, kPathSize - 1);
  path[kPathSize - 1] = '\0';
  char key[kPathSize];
  PathBaseName(key, path, sizeof(key));

  int32_t slot = -1;
  if (!Reserve(this, path, &slot)) return slot;

  char base[kPathSize], data[kPathSize];
  CopyFolders(this, base, data);
  Planes planes;
  int32_t width = 0, height = 0;
  bool ok = false;
  bool marker = false;
  const size_t length = std::strlen(path);

  if (length >= 4 && std::strcmp(path + length - 4, ".png") == 0) {
    char file[kPathSize];
    SafeFormat(file, sizeof(file), "%s/%s.png", base, key);
    hal::image::Picture picture;
    if (DecodePicture(file, &picture)) {
      width = TexFilePow2AtLeast(picture.width);
      height = TexFilePow2AtLeast(picture.height);
      PictureToPlanes(picture, width, height, &planes);
      ok = true;
      marker = std::strstr(path, "vis00800") != nullptr;
    }
  } else {
    FileRecord stream;
    char opened[kPathSize];
    std::strcpy(opened, path);
    bool open = FileOpen(&stream, opened, "rb") != 0;
    if (!open) {
      SafeFormat(opened, sizeof(opened), "%s/%s.itp", base, key);
      open = FileOpen(&stream, opened, "rb") != 0;
    }
    if (!open) {
      SafeFormat(opened, sizeof(opened), "%s/%s.iti", base, key);
      open = FileOpen(&stream, opened, "rb") != 0;
    }
    if (!open) {
      ClearTexSlot(this, slot, kTexSlotReady);
      return -1;
    }
    const char last = opened[std::strlen(opened) - 1];
    if (last == 'p' || last == 'P') {
      const int32_t result = ReadItp(this, key, slot, &stream);
      FileClose(&stream);
      if (result < 0) LogRefusedFile(opened, "not a texture it can read");
      SysLockGuard guard(&lock);
      if (result < 0) {
        ClearTexSlot(this, slot, kTexSlotReady);
        return -1;
      }
      states[slot].exchange(kTexSlotReady);
      return result;
    }
    ok = ReadIti(&stream, &width, &height, &planes);
    FileClose(&stream);
    if (!ok) LogRefusedFile(opened, "not a texture it can read");
    marker = std::strstr(opened, "vis00800") != nullptr;
  }

  if (ok)
    ok = CreateTexSurface(&records[slot], slot, width, height, planes.colour.data(),
                          planes.alpha.empty() ? nullptr : planes.alpha.data(), kind, 0) == 1;
  if (!ok) {
    ClearTexSlot(this, slot, kTexSlotReady);
    return -1;
  }
  PublishPictureLoad(this, slot, marker);
  return slot;
}

int32_t CTexMgr_Y::LoadTexFile(const char* name, int32_t kind, int32_t word) {
  if (!name || !*name) return -1;
  char base[kPathSize], data[kPathSize];
  CopyFolders(this, base, data);
  char path[kPathSize];
  std::strncpy(path, name, kPathSize - 1);
  path[kPathSize - 1] = '\0';

  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  const char* sep = std::max(slash, back);
  size_t from;
  if (!sep) {
    char joined[kPathSize];
    SafeFormat(joined, sizeof(joined), "%s/%s", base, path);
    std::strcpy(path, joined);
    from = std::strlen(base);
  } else {
    from = static_cast<size_t>(sep - path);
  }
  LowerPathInPlace(path, from);
  if (!std::strchr(path + from, '.')) {
    const size_t n = std::strlen(path);
    if (n + 4 < kPathSize) std::strcpy(path + n, ".itp");
  }
  const size_t dataLength = std::strlen(data);
  if (std::strncmp(path, data, dataLength) != 0) {
    char joined[kPathSize];
    SafeFormat(joined, sizeof(joined), "%s/%s", data, path);
    std::strcpy(path, joined);
  }
  return CTexMgr::LoadTexFile(path, kind, word);
}

int32_t LoadNeededTexFile(CTexMgr* mgr, const char* name) {
  const int32_t slot = mgr->LoadTexFile(name, 0, 0);
  if (slot >= 0 || !name || !name[0]) return slot;
  // The forms LoadTexFile looks for: the name itself, then the base folder's .itp and .iti.
  char base[kPathSize], data[kPathSize], key[kPathSize];
  CopyFolders(mgr, base, data);
  PathBaseName(key, name, sizeof key);
  char itp[kPathSize], iti[kPathSize];
  SafeFormat(itp, sizeof itp, "%s/%s.itp", base, key);
  SafeFormat(iti, sizeof iti, "%s/%s.iti", base, key);
  if (!FileExists(name) && !FileExists(itp) && !FileExists(iti))
    LogRefusedFile(name, "not found (a model's material names it)");
  return slot;
}

int32_t LoadTexFileInFolder(CTexMgr* mgr, const char* folder, const char* name) {
  char path[kPathSize];
  SafeFormat(path, sizeof(path), "%s/%s", folder ? folder : "", name ? name : "");
  return mgr->CTexMgr::LoadTexFile(path, 0, 0);
}

// A picture as one R8G8B8A8 level of the given power-of-two size; 1 created, 0 failed.
int32_t CreateTexFromBitmap(TexRecord* record, int32_t slot, int32_t width, int32_t height,
                            const hal::image::Picture& picture) {
  RenderContext* kernel = GetRenderContext();
  if (!SideOk(width) || !SideOk(height) || !kernel || !kernel->gpu.device) return 0;
  record->width = width;
  record->height = height;
  record->targetFlag = 0;
  record->convertedFlag = 1;
  record->mipCount = 0;
  record->kind = 0;
  std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4, 0);
  for (int32_t y = 0; y < std::min(picture.height, height); ++y)
    for (int32_t x = 0; x < std::min(picture.width, width); ++x) {
      const uint32_t argb = picture.argb[static_cast<size_t>(y) * picture.width + x];
      uint8_t* t = &texels[(static_cast<size_t>(y) * width + x) * 4];
      t[0] = static_cast<uint8_t>(argb >> 16);
      t[1] = static_cast<uint8_t>(argb >> 8);
      t[2] = static_cast<uint8_t>(argb);
      t[3] = static_cast<uint8_t>(argb >> 24);
    }
  hal::gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(width);
  desc.height = static_cast<uint32_t>(height);
  desc.format = hal::gpu::Format::kR8G8B8A8Unorm;
  desc.bindFlags = hal::gpu::kBindShaderResource;
  const hal::gpu::SubresourceData initial{texels.data(), static_cast<uint32_t>(width) * 4, 0};
  hal::gpu::Texture2D* texture = nullptr;
  hal::gpu::ShaderResourceView* view = nullptr;
  {
    SysLockGuard guard(&kernel->gpu.deviceContextLock);
    kernel->gpu.device->CreateTexture2D(desc, &initial, &texture);
    if (texture) {
      hal::gpu::ShaderResourceViewDesc viewDesc;
      viewDesc.format = desc.format;
      viewDesc.mipLevels = 1;
      kernel->gpu.device->CreateShaderResourceView(texture, &viewDesc, &view);
    }
  }
  if (!texture || !view) {
    hal::gpu::SafeRelease(view);
    hal::gpu::SafeRelease(texture);
    record->texture = nullptr;
    return 0;
  }
  record->texture = texture;
  record->view = view;
  record->id = slot;
  record->spare = 0;
  record->dimensionKind = 1;
  return 1;
}

int32_t LoadTexFromImageFile(CTexMgr* mgr, const wchar_t* path, int32_t number) {
  if (!path) return -1;
  const wchar_t* file = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'/' || *p == L'\\') file = p + 1;
  char fileName[kPathSize * 4];
  if (std::wcstombs(fileName, file, sizeof(fileName) - 1) == static_cast<size_t>(-1)) return -1;
  fileName[sizeof(fileName) - 1] = '\0';
  char name[kPathSize];
  SafeFormat(name, sizeof(name), "%d_%s", number, fileName);

  int32_t slot = -1;
  if (!Reserve(mgr, name, &slot)) return slot;

  char narrow[kPathSize * 4];
  const size_t n = std::wcstombs(narrow, path, sizeof(narrow) - 1);
  hal::image::Picture picture;
  bool ok = n != static_cast<size_t>(-1) && DecodePicture(narrow, &picture);
  if (ok) {
    ok = CreateTexFromBitmap(&mgr->records[slot], slot, TexFilePow2AtLeast(picture.width), TexFilePow2AtLeast(picture.height),
                             picture) == 1;
  }
  if (!ok) {
    ClearTexSlot(mgr, slot, kTexSlotReady);
    return -1;
  }
  PublishPictureLoad(mgr, slot, false);
  return slot;
}
