// The save-slot list's input, textures, sounds and clock, scripted by a test: held direction
// bits, actions newly pressed in the next tick, textures counted by slot, sounds recorded.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/save_list.h"
#include "support/fake_clock.h"

class FakeSaveListHooks {
 public:
  FakeSaveListHooks() : clock_(1000000, 0) {
    SaveListHooks hooks;
    hooks.user = this;
    hooks.heldDirections = [](void* u) { return static_cast<FakeSaveListHooks*>(u)->held; };
    hooks.actionPressed = [](void* u, int32_t action) {
      return static_cast<FakeSaveListHooks*>(u)->pressed.count(action) != 0;
    };
    hooks.loadTexture = [](void* u, const char* path) {
      // As the real loader: a missing file gives no texture.
      if (!std::filesystem::is_regular_file(path)) return -1;
      return static_cast<FakeSaveListHooks*>(u)->Load(path);
    };
    hooks.loadDataTexture = [](void* u, const char* name) {
      auto* self = static_cast<FakeSaveListHooks*>(u);
      self->dataTextures.push_back(name);
      return self->Load(name);
    };
    hooks.releaseTexture = [](void* u, int32_t slot, int32_t force) {
      static_cast<FakeSaveListHooks*>(u)->Release(slot, force);
    };
    hooks.textureIdle = [](void* u, int32_t slot) { return static_cast<FakeSaveListHooks*>(u)->busy.count(slot) == 0; };
    hooks.playSound = [](void* u, int32_t sound) { static_cast<FakeSaveListHooks*>(u)->sounds.push_back(sound); };
    hooks.clock = &clock_;
    SetSaveListHooks(hooks);
  }
  FakeSaveListHooks(const FakeSaveListHooks&) = delete;
  FakeSaveListHooks& operator=(const FakeSaveListHooks&) = delete;

  // One frame of the list with the actions pressed; they are let go afterwards.
  int32_t Frame(std::set<int32_t> actions = {}) {
    pressed = std::move(actions);
    const int32_t r = SaveListFrame(1);
    pressed.clear();
    return r;
  }

  FakeClock& clock() { return clock_; }
  size_t Live() const { return live.size(); }

  uint32_t held = 0;
  std::set<int32_t> pressed;
  std::map<int32_t, std::string> live;  // texture slot -> path
  std::set<int32_t> busy;               // textures a frame in flight still uses
  std::vector<std::string> loads;
  std::vector<std::string> dataTextures;
  std::vector<int32_t> sounds;
  int32_t releases = 0;
  int32_t badReleases = 0;  // of a slot not loaded
  bool failLoads = false;

 private:
  int32_t Load(const char* path) {
    loads.push_back(path);
    if (failLoads) return -1;
    live[next_] = path;
    return next_++;
  }
  void Release(int32_t slot, int32_t) {
    ++releases;
    if (live.erase(slot) == 0) ++badReleases;
  }
  FakeClock clock_;
  int32_t next_ = 1;
};
