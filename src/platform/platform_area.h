// The mutable state of the platform area in one record: input devices and bindings, button
// glyphs, click regions, list menus, display modes, the frame timer, settings, the system
// service, the game window and the store interface. A new piece of state of this area becomes a
// member here, not a global of its own. The accessors of the modules (GetKeyboardInput,
// GetSettings, GetGameWindow, ...) hand out members of this record.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "hal/clock.h"
#include "hal/pad.h"
#include "platform/action_bindings.h"
#include "platform/button_glyphs.h"
#include "platform/click_regions.h"
#include "platform/display_modes.h"
#include "platform/frame_timer.h"
#include "platform/input.h"
#include "platform/input_hooks.h"
#include "platform/list_menu.h"
#include "platform/platform_interface.h"
#include "platform/settings.h"
#include "platform/system_service.h"
#include "platform/window.h"

// The mouse's pointer mode at its last active tick; unknown until the first frame.
struct MouseFrameMemory {
  bool known = false;
  uint8_t lastActiveMode = 0;
};

// The pad index that answered last and its last reading.
struct PadPoll {
  int32_t index = 0;
  hal::PadReading last{};
};

// settings.xml's record, loaded on first use. The lock is recursive because the loading may ask
// for the record it is loading.
struct SettingsSlot {
  std::recursive_mutex mutex;
  std::atomic<Settings*> record{nullptr};
  Settings* loading = nullptr;

  SettingsSlot() = default;
  ~SettingsSlot() { delete record.exchange(nullptr); }
  SettingsSlot(const SettingsSlot&) = delete;
  SettingsSlot& operator=(const SettingsSlot&) = delete;
};

struct PlatformArea {
  // Members whose start values come from their modules' initialisers.
  PlatformArea();
  PlatformArea(const PlatformArea&) = delete;
  PlatformArea& operator=(const PlatformArea&) = delete;

  // Input devices.
  MouseInput mouse{};
  KeyboardInput keyboard{};
  PadInput pad{};
  InputDeviceState inputDevice{};
  // Pointer position remembered while in relative mode (settings-resolution units).
  int32_t savedX = 0;
  int32_t savedY = 0;
  MouseFrameMemory mouseFrame;
  PadPoll padPoll;
  InputHooks inputHooks{};

  // Actions: built from the defaults and the settings' key mapping on first use (once, whichever
  // thread comes first) unless a rebuild came before.
  ActionBindings actionBindings;
  std::once_flag actionBindingsFirstUse;
  bool actionBindingsBuilt = false;
  PadBindings* gamePadBindings = nullptr;  // the game context's record

  // Button glyphs.
  std::atomic<int32_t> lastPadType{-1};  // the last pad family seen; -1 until the first question
  ButtonGlyphHooks glyphHooks{};
  HelpGlyphOverlay helpGlyphOverlay;
  bool helpGlyphOverlayBuilt = false;
  UiTextureCache uiTextureCache;

  ClickRegionRegistry clickRegions;

  // List menus: the bound system, else the built-in one.
  ListMenuSystem* boundListMenus = nullptr;
  ListMenuSystem listMenus{};

  std::mutex displayModeLock;
  DisplayModeList displayModes;
  bool displayModesBuilt = false;

  FrameTimer frameTimer{};  // on the system clock
  FrameStepClock frameStepClock{&frameTimer};

  SettingsSlot settings;
  SettingsServices settingsServices = DefaultSettingsServices();
  UiArea uiArea{1280, 0, 1.0f};

  std::atomic<SystemServiceCore*> systemServiceCore{nullptr};
  SystemServiceHooks systemServiceHooks{nullptr, hal::TickCountMs, {0}};

  // The store interface, created on first use and destroyed by an exit hook (registered once
  // per record) or by ResetPlatformInterface.
  std::mutex platformInterfaceLock;
  OskPlatformInterface* platformInterface = nullptr;
  bool platformInterfaceExitHookSet = false;

  // The window procedure forwards to windowObject; gameWindow is the game's one window.
  CKernel* windowObject = nullptr;
  ApplyDisplayModeFn applyDisplayMode = nullptr;
  CWindow gameWindow;
};

// Made on first use and destroyed with the other statics at exit. Whatever is made after it
// (the exit steps, the store interface's exit hook) is gone before it.
PlatformArea& GetPlatformArea();
// Destroys the store interface and the system service core, frees the built-in list menus'
// items, then builds every member anew at its start value (tests). Hal windows stay as they are.
void ResetPlatformArea();
