// A fresh input layer for each test: devices, bindings, click regions and the frame timer on a
// fake clock, with the user's folders pointed at a temporary one.
#pragma once
#include <gtest/gtest.h>

#include <map>

#include "hal/clock.h"
#include "hal/pad.h"
#include "hal/window.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/frame_timer.h"
#include "platform/input.h"
#include "platform/input_hooks.h"
#include "platform/list_menu.h"
#include "platform/platform_area.h"
#include "platform/settings.h"
#include "support/fake_clock.h"
#include "support/user_folders.h"

class InputLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    hal::headless::ResetPads();
    ResetPlatformArea();
    RebuildActionBindings({});
    FrameTimerInit(GetFrameTimer(), &clock_);
  }

  // Also puts the frame timer back on the system clock and drops the settings record.
  void TearDown() override {
    ResetPlatformArea();
    hal::headless::ResetPads();
  }

  // Key down for `ticks` consecutive ticks (counter = ticks, previous = ticks - 1).
  static void HoldKey(int32_t vk, int32_t ticks) {
    GetKeyboardInput()->held[vk] = ticks;
    GetKeyboardInput()->heldPrev[vk] = ticks > 0 ? ticks - 1 : 0;
  }

  FakeClock clock_{1000000, 0};
  ScopedUserFolders folders_;
};
