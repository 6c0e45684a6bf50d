// The save-slot list's input, textures, sounds and clock for a test: held direction bits and
// actions newly pressed in the next tick (both go to the platform's keyboard through the
// actions' first keys), a real texture manager, sounds recorded.
#pragma once
#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/save_list.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "support/kernel_harness.h"
#include "support/fake_clock.h"
#include "support/sound_trace.h"
#include "writers/png_writer.h"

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

// The list on a real texture manager and kernel (the reference device), with a stepping
// clock: slot icons load from the PNGs a test writes, and a texture a frame still uses is one
// whose use stamp is the current submitted frame.
class SaveListRig {
 public:
  SaveListRig() : harness_(KernelHarness::WithTexMgr(textures_.get())), clock_(1000000, 0) {
    EXPECT_EQ(harness_.Start(), 1);
    SaveListHooks hooks;
    hooks.clock = &clock_;
    SetSaveListHooks(hooks);
    GetSaveList().kernel = harness_.kernel();
    GetSaveList().textures = textures_.get();
    // A texture of someone else's: a release of a slot the list no longer holds would free
    // it once its slot was handed out again.
    EXPECT_GE(CreateTex(textures_.get(), "bystander", 4, 4, nullptr, nullptr, 0), 0);
    for (int32_t slot = 0; slot < TexSlotCount; ++slot)
      if (textures_->names[slot][0]) boot_.push_back(slot);
  }
  ~SaveListRig() {
    held = 0;
    pressed.clear();
    // The list must not keep the manager that goes with the rig.
    GetSaveList().kernel = nullptr;
    GetSaveList().textures = nullptr;
  }
  SaveListRig(const SaveListRig&) = delete;
  SaveListRig& operator=(const SaveListRig&) = delete;

  // One frame of the list with the actions pressed; they are let go afterwards.
  int32_t Frame(std::set<int32_t> actions = {}) {
    pressed = std::move(actions);
    const int32_t r = SaveListFrame(1);
    pressed.clear();
    return r;
  }

  FakeClock& clock() { return clock_; }
  RenderContext* kernel() const { return harness_.kernel(); }
  CTexMgr* textures() const { return textures_.get(); }
  // Textures loaded since the rig started.
  size_t Live() const { return LiveSlots().size(); }
  // The loaded textures' slots.
  std::vector<int32_t> LiveSlots() const {
    std::vector<int32_t> out;
    for (int32_t slot = 0; slot < TexSlotCount; ++slot)
      if (textures_->names[slot][0] && !std::count(boot_.begin(), boot_.end(), slot)) out.push_back(slot);
    return out;
  }
  // No release went astray: every texture loaded before the list's (the bystander's included)
  // is still there, and every texture the list still names is loaded (a stale one would be
  // released a second time).
  bool NoStrayReleases() const {
    for (int32_t slot : boot_)
      if (!textures_->names[slot][0]) return false;
    const SaveList& list = GetSaveList();
    std::vector<int32_t> held(std::begin(list.releaseQueue), std::end(list.releaseQueue));
    held.push_back(list.newSlotTexture);
    for (const SaveSlotRow& row : list.rows) held.push_back(row.iconTexture);
    for (int32_t slot : held)
      if (slot >= 0 && (slot >= TexSlotCount || !textures_->names[slot][0])) return false;
    return true;
  }
  // A texture drawn by the frame now in flight: not idle until two more frames are submitted.
  void MarkInUse(int32_t slot) {
    textures_->records[slot].lastUseStamp.store(
        harness_.kernel()->settings.submittedFrames.load(std::memory_order_acquire), std::memory_order_release);
  }
  // Empty frames of the kernel until every frame that used a texture is done.
  void FinishFrames() {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(harness_.Frame(0xFF000000u), 1);
  }

  // A 4 x 4 PNG of one colour (0xAABBGGRR) at a path, its folders made.
  static void WriteIcon(const std::string& path, uint32_t rgba) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    PngSpec png;
    png.width = png.height = 4;
    for (int32_t i = 0; i < 16; ++i)
      for (int32_t shift = 0; shift < 32; shift += 8) png.rows.push_back(static_cast<uint8_t>(rgba >> shift));
    ASSERT_TRUE(WritePng(path, png)) << path;
  }

  HeldSaveKeys held;
  PressedSaveKeys pressed;
  SoundTraceEngine soundEngine;
  // The sounds that reached the engine.
  static std::vector<int32_t> Sounds() { return SoundTraceEngine::Numbers(kSoundCallPlaySE); }

 private:
  std::unique_ptr<CTexMgr_Y> textures_ = std::make_unique<CTexMgr_Y>();
  KernelHarness harness_;
  FakeClock clock_;
  std::vector<int32_t> boot_;
};
