// The least of the texture manager that the graphics kernel asks for at start-up and shutdown:
// named slots whose textures are made through CTexBase, and the service table that hands
// them to the kernel. Tests inspect the slots.
#pragma once
#include <cstdint>
#include <string>

#include "render/kernel/render_context.h"
#include "render/texture/tex_base.h"

class FakeTextureManager {
 public:
  static constexpr int32_t kSlots = 32;

  struct Slot {
    std::string name;
    int32_t refs = 0;
    CTexBase texture;
  };

  FakeTextureManager() = default;
  FakeTextureManager(const FakeTextureManager&) = delete;
  FakeTextureManager& operator=(const FakeTextureManager&) = delete;

  CTexMgr* AsManager() { return reinterpret_cast<CTexMgr*>(this); }
  static FakeTextureManager* From(CTexMgr* manager) { return reinterpret_cast<FakeTextureManager*>(manager); }
  static const KernelServices* Services();

  // Slot of a name, or -1.
  int32_t Find(const char* name) const;
  // Takes a slot for a name and makes its texture (kind as CTexBase modes); the slot, or -1.
  int32_t Create(const char* name, int32_t width, int32_t height, const uint8_t* pixels, const uint8_t* alpha,
                 int32_t kind);
  int32_t Release(int32_t slot, int32_t forced);

  Slot slots[kSlots];
  RenderContext* kernel = nullptr;
  int32_t initCalls = 0;
  int32_t shutdownCalls = 0;
  int32_t groupReleases = 0;
};
