// The save-slot list's input, textures, sounds and clock, scripted by a test: held direction
// bits and actions newly pressed in the next tick (both go to the platform's keyboard through
// the actions' first keys), textures counted by slot, sounds recorded.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/save_list.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "support/fake_clock.h"
#include "support/sound_trace.h"

// Direction bits held on the keyboard: each bit holds its action's key (held for a while, so
// the key does not count as newly pressed).
class HeldSaveKeys {
 public:
  HeldSaveKeys& operator=(uint32_t bits) {
    bits_ = bits;
    const std::pair<uint32_t, int32_t> keys[] = {{kSaveBtnPageForward, 113}, {kSaveBtnPageBack, 112},
                                                 {kSaveBtnDown, 110}, {kSaveBtnUp, 111}};
    KeyboardInput* keyboard = GetKeyboardInput();
    for (const auto& [bit, action] : keys) {
      const int32_t key = ActionBindingsKey1(action);
      keyboard->held[key] = keyboard->heldPrev[key] = (bits & bit) ? 2 : 0;
    }
    return *this;
  }
  operator uint32_t() const { return bits_; }

 private:
  uint32_t bits_ = 0;
};

// Actions whose first keys go down in the next tick; clear() lets them go.
class PressedSaveKeys {
 public:
  PressedSaveKeys& operator=(std::set<int32_t> actions) {
    clear();
    actions_ = std::move(actions);
    for (int32_t action : actions_) Key(action, 1);
    return *this;
  }
  void clear() {
    for (int32_t action : actions_) Key(action, 0);
    actions_.clear();
  }

 private:
  static void Key(int32_t action, uint8_t down) {
    const int32_t key = ActionBindingsKey1(action);
    GetKeyboardInput()->held[key] = down;
    GetKeyboardInput()->heldPrev[key] = 0;
  }
  std::set<int32_t> actions_;
};

class FakeSaveListHooks {
 public:
  FakeSaveListHooks() : clock_(1000000, 0) {
    SaveListHooks hooks;
    hooks.user = this;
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
    hooks.clock = &clock_;
    SetSaveListHooks(hooks);
  }
  ~FakeSaveListHooks() {
    held = 0;
    pressed.clear();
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

  HeldSaveKeys held;
  PressedSaveKeys pressed;
  std::map<int32_t, std::string> live;  // texture slot -> path
  std::set<int32_t> busy;               // textures a frame in flight still uses
  std::vector<std::string> loads;
  std::vector<std::string> dataTextures;
  SoundTraceEngine soundEngine;
  // The sounds that reached the engine.
  static std::vector<int32_t> Sounds() { return SoundTraceEngine::Numbers(kSoundCallPlaySE); }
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
