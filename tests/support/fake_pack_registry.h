// Content packs for menu tests: a registry whose packs (by item code) are all present, whose item
// codes are read from the item table entries, and whose archive mounts and releases are logged
// ("mount H", "release H" with the handle H given out) instead of touching files. Installed on a registry while it lives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "table/content_packs.h"
#include "table/item_table.h"

class FakePackRegistry {
 public:
  FakePackRegistry(DlcRegistry* registry, const ItemEntry* items, std::vector<const char*> codes)
      : registry_(registry), itemEntries_(items), saved_(*registry) {
    Current() = this;
    for (const char* code : codes) {
      DlcPackEntry e{};
      DlcPackIdOfCode(code, e.id);
      e.state = kDlcPresent;
      e.source = 1;
      entries_.push_back(e);
    }
    items_.user = this;
    items_.codeText = [](void* user, int32_t item) -> const char* {
      const ItemEntry& e = static_cast<FakePackRegistry*>(user)->itemEntries_[item];
      return (e.flags & 4u) ? e.code : nullptr;
    };
    assets_.user = this;
    assets_.mount = [](void* user, const char*, const char*, bool) -> int32_t {
      auto* self = static_cast<FakePackRegistry*>(user);
      self->mounts += 1;
      self->log.push_back("mount " + std::to_string(1000 + self->mounts));
      return 1000 + self->mounts;
    };
    assets_.release = [](void* user, int32_t handle, bool) -> bool {
      auto* self = static_cast<FakePackRegistry*>(user);
      for (const DlcPackEntry& e : self->entries_)
        if (e.mountHandle == handle) self->log.push_back("release " + std::to_string(handle));
      return true;
    };
    registry->slotCount = static_cast<int32_t>(entries_.size());
    registry->entries = entries_.data();
    registry->items = &items_;
    registry->assets = &assets_;
  }
  ~FakePackRegistry() {
    *registry_ = saved_;
    Current() = nullptr;
  }
  FakePackRegistry(const FakePackRegistry&) = delete;
  FakePackRegistry& operator=(const FakePackRegistry&) = delete;

  // The ids of the packs mounted now.
  std::vector<std::string> Mounted() const {
    std::vector<std::string> out;
    for (const DlcPackEntry& e : entries_)
      if (e.mountHandle) out.push_back(e.id);
    return out;
  }
  static FakePackRegistry*& Current() {
    static FakePackRegistry* current = nullptr;  // test-only: the installed registry
    return current;
  }

  std::vector<std::string> log;
  int32_t mounts = 0;

 private:
  DlcRegistry* registry_;
  const ItemEntry* itemEntries_;
  DlcRegistry saved_;
  std::vector<DlcPackEntry> entries_;
  PackItemAccess items_{};
  PackAssetAccess assets_{};
};
