// A game context as the title and the game scene see it, without the boot: the root's four
// scene slots, a pad, a pointer control, the screen fade, an empty data folder, and the later
// areas recorded by RecordingSceneHooks. TearDown releases a scene or title left running.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/bgm_player.h"
#include "game/dialog_services.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_start.h"
#include "game/screen_fade.h"
#include "game/select_menu.h"
#include "game/title_screen.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "platform/pad_state.h"
#include "table/table_file.h"
#include "support/capture.h"
#include "support/csv_text.h"
#include "support/recording_scene_hooks.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"

class SceneFixture : public testing::Test {
 protected:
  void SetUp() override {
    MemInit();
    if (!FileSystemStarted()) FileSystemStart();
    ResetGameArea();
    ResetClickRegionRegistry();
    ResetInputDevices();
    PathStateClear(paths_.get());
    std::strncpy(paths_->rootFolder, dir_.path().c_str(), kPathSize - 1);
    std::strncpy(paths_->dataFolder, dir_.path().c_str(), kPathSize - 1);
    InstallPathState(paths_.get());
    hooks_.Install();
    context_ = std::make_unique<GameContext>();
    GameContext* c = context_.get();
    c->sceneSlots = slots_;
    c->padState = &pad_;
    c->inputMask = &inputMask_;
    // The music table holds the title's piece; the music plays on the recorder's engine.
    CsvTextReader pieces = CsvFromText("2,1,0,0,title02,100\n");
    LoadBgmTableFrom(c->bgmPlayer.get(), pieces, nullptr);
    TableFree(&pieces);
    hooks_.BindMusic(c->bgmPlayer.get());
    c->platformMode = 1;
    InitPointerControl(pointer_, nullptr);
    c->pointer = &pointer_;
    ResetPadBindings(*c->padBindings, &pad_);
    SetGamePadBindings(c->padBindings.get());
    BindScreenFade(&c->fade);
    SelectMenuInit(c->selectMenu.get());
  }

  void TearDown() override {
    GameContext* c = context_.get();
    CaptureStdout([c] {
      if (c->scene) {
        SceneTeardown(c->scene);
        SceneFree(c);
      }
      TitleDestroy(c);
    });
    FreeBgmTable(c->bgmPlayer.get());
    MemFree(c->carryOver);
    MemFree(c->savePending);
    SelectMenuClear(c->selectMenu.get());
    ReleasePointerRegions(pointer_);
    SetGamePadBindings(nullptr);
    BindScreenFade(nullptr);
    hooks_.Uninstall();
    InstallPathState(nullptr);
    ResetClickRegionRegistry();
    ResetInputDevices();
    ResetGameArea();
  }

  GameContext* context() { return context_.get(); }
  int32_t Flag(int32_t n) { return context_->gameFlags[n]; }

  // A scene allocated, constructed and started as the title starts one.
  GameScene* Start(int32_t mode, int32_t choice) {
    GameScene* scene = nullptr;
    CaptureStdout([&] {
      scene = SceneAllocate(context());
      if (scene) SceneStart(scene, context(), mode, choice);
    });
    return scene;
  }

  // One logic tick of the pad: the buttons of `pressed` newly pressed (and held); the rest up.
  void PadTick(std::initializer_list<int32_t> pressed, std::initializer_list<int32_t> dirs = {}) {
    std::memset(pad_.pressed, 0, sizeof pad_.pressed);
    std::memset(pad_.held, 0, sizeof pad_.held);
    std::memset(pad_.dirPressed, 0, sizeof pad_.dirPressed);
    for (int32_t b : pressed) pad_.pressed[b] = pad_.held[b] = kPressNew;
    for (int32_t d : dirs) pad_.dirPressed[d] = 1;
  }
  // The pad button that answers a pad slot (12 decide, 13 cancel) through the bindings.
  int32_t ButtonOf(int32_t slot) {
    for (int32_t b = 0; b < 16; ++b) {
      PadTick({b});
      if (IsPadTriggered(*context_->padBindings, slot, 1)) {
        PadTick({});
        return b;
      }
    }
    PadTick({});
    return -1;
  }

  ScopedUserFolders folders_;  // settings and saves stay in a temporary folder
  ScenePhaseSlot slots_[kSceneSlotCount] = {};
  PadState pad_{};
  int32_t inputMask_ = 0;
  PointerControl pointer_{};
  TempDir dir_{"SceneFixture"};
  std::unique_ptr<PathState> paths_ = std::make_unique<PathState>();
  std::unique_ptr<GameContext> context_;
  RecordingSceneHooks hooks_;
};
