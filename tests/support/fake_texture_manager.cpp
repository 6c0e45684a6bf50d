#include "support/fake_texture_manager.h"

#include "libmisc/errorlog.h"

namespace {

int32_t Init(CTexMgr* manager, RenderContext* kernel) {
  FakeTextureManager* m = FakeTextureManager::From(manager);
  m->kernel = kernel;
  m->initCalls++;
  return 1;
}

int32_t CreateTexture(CTexMgr* manager, const char* name, int32_t width, int32_t height, const uint8_t* pixels,
                      const uint8_t* alpha, int32_t kind) {
  return FakeTextureManager::From(manager)->Create(name, width, height, pixels, alpha, kind);
}

int32_t ReleaseTexture(CTexMgr* manager, int32_t slot, int32_t forced) {
  return FakeTextureManager::From(manager)->Release(slot, forced);
}

int32_t ReleaseGroup(CTexMgr* manager, int32_t) {
  FakeTextureManager* m = FakeTextureManager::From(manager);
  m->groupReleases++;
  for (int32_t i = 0; i < FakeTextureManager::kSlots; ++i)
    if (!m->slots[i].name.empty()) m->Release(i, 1);
  return 0;
}

int32_t Shutdown(CTexMgr* manager) {
  FakeTextureManager* m = FakeTextureManager::From(manager);
  m->shutdownCalls++;
  for (int32_t i = 0; i < FakeTextureManager::kSlots; ++i)
    if (!m->slots[i].name.empty()) m->Release(i, 1);
  return 1;
}

CTexBase* SlotTexture(CTexMgr* manager, int32_t slot) {
  FakeTextureManager* m = FakeTextureManager::From(manager);
  if (slot < 0 || slot >= FakeTextureManager::kSlots || m->slots[slot].name.empty()) return nullptr;
  return &m->slots[slot].texture;
}

int32_t CreateScreenTexture(CTexMgr* manager, const uint8_t*, const char* name, int32_t width, int32_t height) {
  return FakeTextureManager::From(manager)->Create(name, width, height, nullptr, nullptr, kTexModeRgba);
}

int32_t SlotRefs(CTexMgr* manager, int32_t slot) {
  FakeTextureManager* m = FakeTextureManager::From(manager);
  if (slot < 0 || slot >= FakeTextureManager::kSlots) return 0;
  return m->slots[slot].refs;
}

const KernelServices kServices = {Init,    CreateTexture, ReleaseTexture,      ReleaseGroup, Shutdown,
                                  nullptr, nullptr,       SlotTexture,         CreateScreenTexture, SlotRefs};

}  // namespace

const KernelServices* FakeTextureManager::Services() { return &kServices; }

int32_t FakeTextureManager::Find(const char* name) const {
  for (int32_t i = 0; i < kSlots; ++i)
    if (slots[i].name == name) return i;
  return -1;
}

int32_t FakeTextureManager::Create(const char* name, int32_t width, int32_t height, const uint8_t* pixels,
                                   const uint8_t* alpha, int32_t kind) {
  if (!name || !*name) return -1;
  const int32_t existing = Find(name);
  if (existing >= 0) {
    ErrorLog("CreateTex: This name is already used.\n");
    slots[existing].refs++;
    return existing;
  }
  for (int32_t i = 0; i < kSlots; ++i) {
    if (!slots[i].name.empty()) continue;
    if (!slots[i].texture.Create(i, width, height, pixels, alpha, kind, 0)) return -1;
    slots[i].name = name;
    slots[i].refs = 1;
    return i;
  }
  return -2;
}

int32_t FakeTextureManager::Release(int32_t slot, int32_t forced) {
  if (slot < 0 || slot >= kSlots || slots[slot].name.empty()) return -1;
  if (!forced && slots[slot].refs > 1) return --slots[slot].refs;
  slots[slot].texture.Release();
  slots[slot].name.clear();
  slots[slot].refs = 0;
  return 0;
}
