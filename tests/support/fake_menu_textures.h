// A texture manager without a device for the menus' tests: sheets are declared by file name with
// their slot, size and bits per pixel, and a load of a path ending in that name takes a
// reference on the declared slot, as the real manager does for a loaded name. Protect bytes and
// reference counts are the real manager's arrays, so the release rule reads and changes them.
// Loads may come from the read thread: the declarations are taken under the manager's lock.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "render/texture/tex_mgr.h"

class FakeMenuTextures : public CTexMgr {
 public:
  // A loaded sheet: named, ready, one reference.
  void Declare(int32_t slot, const char* file, int32_t width, int32_t height, int32_t bitsPerPixel = 32) {
    SysLockGuard guard(&lock);
    SafeCopyString(names[slot], file, kTexNameBytes);
    records[slot].width = width;
    records[slot].height = height;
    records[slot].bitsPerPixel = bitsPerPixel;
    states[slot].store(kTexSlotReady);
    refCounts[slot] = 1;
    files_[file] = slot;
  }
  // A file that loads on request only: not named until the first load.
  void Offer(int32_t slot, const char* file, int32_t width, int32_t height, int32_t bitsPerPixel = 32) {
    SysLockGuard guard(&lock);
    offered_[file] = Sheet{slot, width, height, bitsPerPixel};
  }

  int32_t LoadTexFile(const char* path, int32_t, int32_t) override {
    char file[kPathSize];
    PathFileName(file, path, sizeof file);
    SysLockGuard guard(&lock);
    loads_.push_back(path);
    if (auto o = offered_.find(file); o != offered_.end()) {
      const Sheet s = o->second;
      offered_.erase(o);
      SafeCopyString(names[s.slot], file, kTexNameBytes);
      records[s.slot].width = s.width;
      records[s.slot].height = s.height;
      records[s.slot].bitsPerPixel = s.bitsPerPixel;
      states[s.slot].store(kTexSlotReady);
      refCounts[s.slot] = 0;
      files_[file] = s.slot;
    }
    const auto f = files_.find(file);
    if (f == files_.end() || !names[f->second][0]) return -1;
    ++refCounts[f->second];
    return f->second;
  }

  std::vector<std::string> Loads() {
    SysLockGuard guard(&lock);
    return loads_;
  }
  bool Named(int32_t slot) {
    SysLockGuard guard(&lock);
    return names[slot][0] != '\0';
  }

 private:
  struct Sheet {
    int32_t slot, width, height, bitsPerPixel;
  };
  std::map<std::string, int32_t> files_;
  std::map<std::string, Sheet> offered_;
  std::vector<std::string> loads_;
};
