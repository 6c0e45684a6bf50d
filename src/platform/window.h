// The game's one top-level window and its window procedure, which turns window messages into
// input state and follows activation (raw input, full-screen display mode).
#pragma once
#include <cstdint>

#include "hal/window.h"

class CKernel {
 public:
  virtual ~CKernel() = default;
  // Passes everything to the default procedure.
  virtual int64_t WndProc(hal::WindowHandle hwnd, uint32_t message, uint64_t first, int64_t second);
};

class CWindow : public CKernel {
 public:
  static constexpr int kCursorCount = 6;

  CWindow();
  ~CWindow() override;
  int64_t WndProc(hal::WindowHandle hwnd, uint32_t message, uint64_t first, int64_t second) override;

  hal::WindowHandle hwnd = nullptr;
  int32_t appActive = 0;  // the application is the active one (main thread only)
  void* hinstance = nullptr;
  char title[100] = {};
  char className[100] = {};
  hal::IconHandle icon = 0;
  hal::CursorHandle cursors[kCursorCount] = {};
  uint8_t moving = 0;  // the user drags the window
};

// The platform area's window object.
CWindow* GetGameWindow();
// The object that the class procedure forwards to; set by window creation.
CKernel* GetWindowObject();
void SetWindowObject(CKernel* object);

// The procedure registered with the window class: forwards to the window object.
int64_t KernelWndProc(hal::WindowHandle hwnd, uint32_t message, uint64_t first, int64_t second);

// The game window's part of device and window creation: icon, product title, cursors, class,
// an 800 x 600 captioned window, raw mouse and keyboard, focus. The window mode (style and size
// from the settings) is applied afterwards by the renderer. Null when the window cannot be made.
hal::WindowHandle GameWindowCreate();
// Destroys the game window (the quit message follows).
void GameWindowDestroy();

// Switches the display to the settings' full-screen mode; installed by the renderer.
using ApplyDisplayModeFn = void (*)();
void SetApplyDisplayModeHook(ApplyDisplayModeFn hook);
void ApplyDisplayMode();
