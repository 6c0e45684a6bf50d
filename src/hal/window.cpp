#include "hal/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hal/input.h"
#include "hal/system.h"
#include "hal/window_internal.h"

namespace hal {

struct Window {
  WindowProc procedure = nullptr;
  std::string title;
  uint32_t style = 0;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  int32_t originX = 0;  // screen position of the client origin
  int32_t originY = 0;
  bool active = false;  // headless: the application is the active one
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  SDL_threadID owner = 0;  // the thread that made the window (and reads its messages)
  // Presentation: made on first use by the presenting thread, under the present lock.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* picture = nullptr;
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
};

namespace {

// Frame of a captioned window, as the desktop metrics report it.
constexpr int32_t kCaptionHeight = 23;
constexpr int32_t kFrame = 3;
constexpr int32_t kCursorCount = 6;
constexpr int32_t kFirstCursorResource = 135;
constexpr int32_t kIconResource = 105;
constexpr int32_t kMaxHeadlessModes = 64;

struct ClassEntry {
  std::string name;
  WindowProc procedure;
  IconHandle icon;
  CursorHandle cursor;
};

const DisplayModeInfo kDefaultModes[] = {
    {1024, 768, 60, 32},  {1280, 720, 60, 32},  {1280, 1024, 60, 32}, {1366, 768, 60, 32},
    {1600, 900, 60, 32},  {1920, 1080, 59, 32}, {1920, 1080, 60, 32}, {1920, 1080, 144, 32},
    {2560, 1440, 60, 32}, {3840, 2160, 60, 32},
};

struct State;
void SetDefaultModes(State& s);

struct State {
  State() { SetDefaultModes(*this); }

  Backend backend = Backend::kHeadless;
  std::vector<ClassEntry> classes;
  std::vector<std::unique_ptr<Window>> windows;
  std::mutex queueMutex;  // posting may come from any thread
  std::mutex presentMutex;  // a window's renderer against its destruction
  std::atomic<int32_t> presentCount{0};
  std::deque<Message> queue;
  bool quitPosted = false;
  int32_t quitCode = 0;
  // System cursor.
  Point cursor{0, 0};
  int32_t warpCount = 0;
  CursorHandle currentCursor = 0;
  bool cursorShown = true;
  SDL_Cursor* sdlCursors[kCursorCount] = {};
  // A warp of the SDL backend echoes as motion; that motion is not the user's.
  bool warpPending = false;
  Point warpClient{0, 0};
  // Headless display.
  headless::Screen screen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
  DisplayModeInfo modes[kMaxHeadlessModes] = {};
  int32_t modeCount = 0;
  DisplayModeInfo currentMode{};
  bool fullScreen = false;
  int32_t displayChanges = 0;
  // The display-required requests: the last one's time, and the saver held off since.
  std::mutex displayMutex;
  int64_t displayRequiredAtMs = 0;
  bool saverInhibited = false;
  int32_t displayRequests = 0;
};

State& S() {
  static State state;
  return state;
}

void SetDefaultModes(State& s) {
  s.modeCount = static_cast<int32_t>(sizeof kDefaultModes / sizeof kDefaultModes[0]);
  std::memcpy(s.modes, kDefaultModes, sizeof kDefaultModes);
}


bool Sdl() { return S().backend == Backend::kSdl; }

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The saver comes back once the requests stopped for the hold time.
void ReleaseDisplayIfIdle() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.displayMutex);
  if (!s.saverInhibited || SteadyMs() - s.displayRequiredAtMs < kDisplayRequiredHoldMs) return;
  s.saverInhibited = false;
  if (Sdl()) SDL_EnableScreenSaver();
}

Window* FindWindow(WindowHandle handle) {
  for (auto& w : S().windows)
    if (w.get() == handle) return w.get();
  return nullptr;
}

Window* FindSdlWindow(uint32_t id) {
  for (auto& w : S().windows)
    if (w->sdl && w->sdlId == id) return w.get();
  return nullptr;
}

Window* FirstWindow() { return S().windows.empty() ? nullptr : S().windows.front().get(); }

Rect Borders(uint32_t style) {
  if (style & kStylePopup) return {0, 0, 0, 0};
  if ((style & kStyleCaption) == kStyleCaption) return {kFrame, kFrame + kCaptionHeight, kFrame, kFrame};
  return {0, 0, 0, 0};
}

void Queue(WindowHandle window, uint32_t message, uint64_t first = 0, int64_t second = 0) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.queueMutex);
  s.queue.push_back({window, message, first, second});
}

// 32 x 32 arrow, ARGB, tinted per cursor so the six can be told apart.
SDL_Surface* MakeArrow(uint32_t tint, int hotX, int hotY) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  const int pitch = surface->pitch / 4;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int dx = x - hotX, dy = y - hotY;
      uint32_t value = 0;
      if (dx >= 0 && dy >= 0 && dx <= dy / 2 + dy / 4 && dy < 22) {
        const bool edge = dx == 0 || dx == dy / 2 + dy / 4 || dy == 21;
        value = edge ? 0xFF000000u : tint;
      }
      pixels[y * pitch + x] = value;
    }
  }
  return surface;
}

SDL_Cursor* SdlCursor(CursorHandle handle) {
  if (handle < 1 || handle > kCursorCount) return nullptr;
  State& s = S();
  SDL_Cursor*& cursor = s.sdlCursors[handle - 1];
  if (!cursor) {
    static const uint32_t kTints[kCursorCount] = {0xFFFFFFFFu, 0xFFFFE080u, 0xFF80E0FFu,
                                                  0xFFFF9090u, 0xFF90FF90u, 0xFFC0A0FFu};
    const int hot = handle == 1 ? 2 : 0;
    SDL_Surface* surface = MakeArrow(kTints[handle - 1], hot, handle == 1 ? 3 : 0);
    if (surface) {
      cursor = SDL_CreateColorCursor(surface, hot, handle == 1 ? 3 : 0);
      SDL_FreeSurface(surface);
    }
  }
  return cursor;
}

void SetSdlIcon(SDL_Window* window) {
  SDL_Surface* surface = MakeArrow(0xFF4060C0u, 4, 4);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

void SyncSdlGeometry(Window* w) {
  if (!w->sdl) return;
  SDL_GetWindowSize(w->sdl, &w->clientWidth, &w->clientHeight);
  SDL_GetWindowPosition(w->sdl, &w->originX, &w->originY);
}

// Windows virtual-key codes of SDL's keys; 0 for keys the game has no code for.
uint16_t VirtualKey(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return static_cast<uint16_t>('A' + (code - SDL_SCANCODE_A));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return static_cast<uint16_t>('1' + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return static_cast<uint16_t>(0x70 + (code - SDL_SCANCODE_F1));
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) return static_cast<uint16_t>(0x61 + (code - SDL_SCANCODE_KP_1));
  switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    default: return 0;
  }
}

// Raw keyboard input reports the modifiers under their generic codes, told apart by the scan
// code (Shift) or the extended-key flag (Control, Alt); the window procedure splits them again.
void TranslateKey(const SDL_KeyboardEvent& key) {
  RawInput packet{};
  packet.type = kRawTypeKeyboard;
  packet.keyboard.flags = key.state == SDL_RELEASED ? kRawKeyBreak : 0;
  switch (key.keysym.scancode) {
    case SDL_SCANCODE_LSHIFT: packet.keyboard.vkey = kVkShift; packet.keyboard.makeCode = 0x2A; break;
    case SDL_SCANCODE_RSHIFT: packet.keyboard.vkey = kVkShift; packet.keyboard.makeCode = 0x36; break;
    case SDL_SCANCODE_LCTRL: packet.keyboard.vkey = kVkControl; packet.keyboard.makeCode = 0x1D; break;
    case SDL_SCANCODE_RCTRL:
      packet.keyboard.vkey = kVkControl;
      packet.keyboard.makeCode = 0x1D;
      packet.keyboard.flags |= kRawKeyE0;
      break;
    case SDL_SCANCODE_LALT: packet.keyboard.vkey = kVkMenu; packet.keyboard.makeCode = 0x38; break;
    case SDL_SCANCODE_RALT:
      packet.keyboard.vkey = kVkMenu;
      packet.keyboard.makeCode = 0x38;
      packet.keyboard.flags |= kRawKeyE0;
      break;
    default:
      packet.keyboard.vkey = VirtualKey(key.keysym.scancode);
      if (key.keysym.scancode == SDL_SCANCODE_KP_ENTER) packet.keyboard.flags |= kRawKeyE0;
      break;
  }
  if (packet.keyboard.vkey != 0) QueueRawInput(packet);
}

void TranslateButton(const SDL_MouseButtonEvent& button) {
  const bool down = button.state == SDL_PRESSED;
  uint16_t flag = 0;
  switch (button.button) {
    case SDL_BUTTON_LEFT: flag = down ? kRawLeftDown : kRawLeftUp; break;
    case SDL_BUTTON_RIGHT: flag = down ? kRawRightDown : kRawRightUp; break;
    case SDL_BUTTON_MIDDLE: flag = down ? kRawMiddleDown : kRawMiddleUp; break;
    case SDL_BUTTON_X1: flag = down ? kRawButton4Down : kRawButton4Up; break;
    case SDL_BUTTON_X2: flag = down ? kRawButton5Down : kRawButton5Up; break;
    default: return;
  }
  RawInput packet{};
  packet.type = kRawTypeMouse;
  packet.mouse.buttonFlags = flag;
  QueueRawInput(packet);
}

void TranslateEvent(const SDL_Event& e) {
  State& s = S();
  switch (e.type) {
    case SDL_QUIT:
      // SIGINT/SIGTERM, or the last window closed: ask the game window to close.
      if (Window* w = FirstWindow()) Queue(w, kMsgClose);
      break;
    case SDL_WINDOWEVENT: {
      Window* w = FindSdlWindow(e.window.windowID);
      if (!w) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED: Queue(w, kMsgPaint); break;
        case SDL_WINDOWEVENT_MOVED: SyncSdlGeometry(w); Queue(w, kMsgMove); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: SyncSdlGeometry(w); Queue(w, kMsgSize); break;
        case SDL_WINDOWEVENT_MINIMIZED:
          w->style |= kStyleMinimize;
          Queue(w, kMsgSize);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          w->style &= ~kStyleMinimize;
          SyncSdlGeometry(w);
          Queue(w, kMsgSize);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Queue(w, kMsgActivateApp, 1);
          Queue(w, kMsgActivate, kActivateActive);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Queue(w, kMsgActivateApp, 0);
          Queue(w, kMsgActivate, kActivateInactive);
          break;
        case SDL_WINDOWEVENT_ENTER: Queue(w, kMsgSetCursor); break;
        case SDL_WINDOWEVENT_CLOSE: Queue(w, kMsgClose); break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(e.key); break;
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      const bool echo = s.warpPending && e.motion.x == s.warpClient.x && e.motion.y == s.warpClient.y;
      if (echo) {
        s.warpPending = false;
      } else if (e.motion.xrel != 0 || e.motion.yrel != 0) {
        RawInput packet{};
        packet.type = kRawTypeMouse;
        packet.mouse.lastX = e.motion.xrel;
        packet.mouse.lastY = e.motion.yrel;
        QueueRawInput(packet);
      }
      if (Window* w = FindSdlWindow(e.motion.windowID)) {
        const uint32_t packed = (static_cast<uint32_t>(static_cast<uint16_t>(e.motion.y)) << 16) |
                                static_cast<uint16_t>(e.motion.x);
        Queue(w, kMsgMouseMove, 0, static_cast<int64_t>(packed));
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID) TranslateButton(e.button);
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      int32_t notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      RawInput packet{};
      packet.type = kRawTypeMouse;
      packet.mouse.buttonFlags = kRawWheel;
      packet.mouse.buttonData = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(notches * 120, -32768, 32767)));
      QueueRawInput(packet);
      break;
    }
    default: break;
  }
}

void DestroyAll() {
  State& s = S();
  while (!s.windows.empty()) DestroyWindow(s.windows.back().get());
  for (SDL_Cursor*& c : s.sdlCursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
}

}  // namespace

bool UseBackend(Backend backend) {
  State& s = S();
  if (backend == s.backend) return true;
  if (backend == Backend::kSdl) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) return false;
    // SDL holds the saver off from its start; the game asks for that only while it needs it.
    SDL_EnableScreenSaver();
    {
      std::lock_guard<std::mutex> lock(s.displayMutex);
      s.saverInhibited = false;
    }
    DestroyAll();
    s.backend = Backend::kSdl;
    internal::PadBackendChanged(Backend::kSdl);
    return true;
  }
  ShutdownBackend();
  return true;
}

Backend CurrentBackend() { return S().backend; }

void ShutdownBackend() {
  State& s = S();
  DestroyAll();
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.queue.clear();
  }
  if (s.backend == Backend::kSdl) {
    internal::PadBackendChanged(Backend::kHeadless);
    SDL_Quit();
  }
  s.backend = Backend::kHeadless;
}

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (!windowClass.name || !*windowClass.name || !windowClass.procedure) return false;
  State& s = S();
  for (const ClassEntry& c : s.classes)
    if (c.name == windowClass.name) return false;
  s.classes.push_back({windowClass.name, windowClass.procedure, windowClass.icon, windowClass.cursor});
  return true;
}

WindowHandle CreateWindow(const char* className, const char* title, uint32_t style, int32_t x, int32_t y,
                          int32_t width, int32_t height) {
  State& s = S();
  const ClassEntry* cls = nullptr;
  for (const ClassEntry& c : s.classes)
    if (className && c.name == className) cls = &c;
  if (!cls) return nullptr;
  auto w = std::make_unique<Window>();
  w->procedure = cls->procedure;
  w->title = title ? title : "";
  w->style = style & ~(kStyleMinimize | kStyleVisible);
  const Rect b = Borders(style);
  w->clientWidth = std::max(width - b.left - b.right, 0);
  w->clientHeight = std::max(height - b.top - b.bottom, 0);
  const int32_t outerX = x == kDefaultPosition ? 0 : x;
  const int32_t outerY = y == kDefaultPosition ? 0 : y;
  w->originX = outerX + b.left;
  w->originY = outerY + b.top;
  if (Sdl()) {
    const int px = x == kDefaultPosition ? SDL_WINDOWPOS_UNDEFINED : w->originX;
    const int py = y == kDefaultPosition ? SDL_WINDOWPOS_UNDEFINED : w->originY;
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (style & kStylePopup) flags |= SDL_WINDOW_BORDERLESS;
    w->sdl = SDL_CreateWindow(w->title.c_str(), px, py, std::max(w->clientWidth, 1), std::max(w->clientHeight, 1), flags);
    if (!w->sdl) return nullptr;
    w->sdlId = SDL_GetWindowID(w->sdl);
    w->owner = SDL_ThreadID();
    if (cls->icon) SetSdlIcon(w->sdl);
    if (SDL_Cursor* c = SdlCursor(cls->cursor)) SDL_SetCursor(c);
    // Text never goes through an input method.
    SDL_StopTextInput();
    SyncSdlGeometry(w.get());
  }
  s.currentCursor = cls->cursor;
  WindowHandle handle = w.get();
  s.windows.push_back(std::move(w));
  return handle;
}

void DestroyWindow(WindowHandle window) {
  if (!FindWindow(window)) return;
  SendMessage(window, kMsgDestroy, 0, 0);
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    std::erase_if(s.queue, [window](const Message& m) { return m.window == window; });
  }
  for (auto it = s.windows.begin(); it != s.windows.end(); ++it) {
    if (it->get() == window) {
      {
        std::lock_guard<std::mutex> lock(s.presentMutex);
        if ((*it)->picture) SDL_DestroyTexture((*it)->picture);
        if ((*it)->renderer) SDL_DestroyRenderer((*it)->renderer);
        if ((*it)->sdl) SDL_DestroyWindow((*it)->sdl);
      }
      s.windows.erase(it);
      break;
    }
  }
}

bool IsWindow(WindowHandle window) { return window && FindWindow(window); }

void WindowPresentPixels(WindowHandle window, const uint8_t* rgba, int32_t width, int32_t height, int32_t pitch) {
  if (!window || !rgba || width <= 0 || height <= 0 || pitch < width * 4) return;
  State& s = S();
  s.presentCount.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(s.presentMutex);
  if (!window->sdl) return;
  if (!window->renderer) {
    window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
    if (!window->renderer) return;
  }
  if (!window->picture || window->pictureWidth != width || window->pictureHeight != height) {
    if (window->picture) SDL_DestroyTexture(window->picture);
    window->picture =
        SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
    window->pictureWidth = window->picture ? width : 0;
    window->pictureHeight = window->picture ? height : 0;
    if (!window->picture) return;
  }
  void* pixels = nullptr;
  int texturePitch = 0;
  if (SDL_LockTexture(window->picture, nullptr, &pixels, &texturePitch) != 0) return;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * texturePitch,
                rgba + static_cast<size_t>(y) * pitch, static_cast<size_t>(width) * 4);
  SDL_UnlockTexture(window->picture);
  SDL_RenderClear(window->renderer);
  SDL_RenderCopy(window->renderer, window->picture, nullptr, nullptr);
  SDL_RenderPresent(window->renderer);
  // The renderer's GL context is let go after each present: the loading thread presents while
  // the main thread loads, and a context still current on one thread cannot be made current on
  // another. A thread other than the window's own also drops SDL's per-thread data here, since
  // SDL frees it only for threads it started.
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(window->renderer, &info) == 0 && info.name && std::strncmp(info.name, "opengl", 6) == 0)
    SDL_GL_MakeCurrent(window->sdl, nullptr);
  if (SDL_ThreadID() != window->owner) SDL_TLSCleanup();
}

int64_t DefWindowProc(WindowHandle window, uint32_t message, uint64_t, int64_t) {
  if (message == kMsgClose) DestroyWindow(window);
  return 0;
}

int64_t SendMessage(WindowHandle window, uint32_t message, uint64_t first, int64_t second) {
  Window* w = FindWindow(window);
  if (!w || !w->procedure) return 0;
  return w->procedure(window, message, first, second);
}

bool PostMessage(WindowHandle window, uint32_t message, uint64_t first, int64_t second) {
  if (window && !FindWindow(window)) return false;
  Queue(window, message, first, second);
  return true;
}

void PostQuitMessage(int32_t code) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.queueMutex);
  s.quitPosted = true;
  s.quitCode = code;
}

bool PeekMessage(Message* out) {
  State& s = S();
  ReleaseDisplayIfIdle();
  if (Sdl()) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) TranslateEvent(e);
  }
  if (TakeStopRequest()) {
    // As a closed window: the game's own close runs its orderly stop.
    if (Window* w = FirstWindow())
      Queue(w, kMsgClose);
    else
      PostQuitMessage(0);
  }
  std::lock_guard<std::mutex> lock(s.queueMutex);
  if (!s.queue.empty()) {
    *out = s.queue.front();
    s.queue.pop_front();
    return true;
  }
  if (s.quitPosted) {
    s.quitPosted = false;
    *out = {nullptr, kMsgQuit, static_cast<uint64_t>(static_cast<int64_t>(s.quitCode)), 0};
    return true;
  }
  return false;
}

int64_t DispatchMessage(const Message& message) {
  if (!message.window) return 0;
  return SendMessage(message.window, message.message, message.first, message.second);
}

void ShowWindow(WindowHandle window, ShowCommand command) {
  Window* w = FindWindow(window);
  if (!w) return;
  switch (command) {
    case ShowCommand::kShow: w->style |= kStyleVisible; break;
    case ShowCommand::kHide: w->style &= ~kStyleVisible; break;
    case ShowCommand::kRestore: w->style = (w->style | kStyleVisible) & ~kStyleMinimize; break;
    case ShowCommand::kMinimize:
    case ShowCommand::kShowMinNoActivate: w->style |= kStyleVisible | kStyleMinimize; break;
  }
  if (!w->sdl) return;
  switch (command) {
    // As on the desktop, showing a minimised window leaves it minimised.
    case ShowCommand::kShow:
      if (!(GetWindowStyle(window) & kStyleMinimize)) SDL_ShowWindow(w->sdl);
      break;
    case ShowCommand::kHide: SDL_HideWindow(w->sdl); break;
    case ShowCommand::kRestore: SDL_ShowWindow(w->sdl); SDL_RestoreWindow(w->sdl); break;
    case ShowCommand::kMinimize:
    case ShowCommand::kShowMinNoActivate: SDL_MinimizeWindow(w->sdl); break;
  }
}

bool IsWindowMinimised(WindowHandle window) { return (GetWindowStyle(window) & kStyleMinimize) != 0; }

uint32_t GetWindowStyle(WindowHandle window) {
  Window* w = FindWindow(window);
  if (!w) return 0;
  if (w->sdl) {
    // Minimising comes as an event or shows in the flags; restoring comes as an event.
    const uint32_t flags = SDL_GetWindowFlags(w->sdl);
    if (flags & SDL_WINDOW_MINIMIZED) w->style |= kStyleMinimize;
    if ((flags & SDL_WINDOW_SHOWN) || (w->style & kStyleMinimize))
      w->style |= kStyleVisible;
    else
      w->style &= ~kStyleVisible;
  }
  return w->style;
}

bool IsIconic(WindowHandle window) { return (GetWindowStyle(window) & kStyleMinimize) != 0; }

void SetWindowStyle(WindowHandle window, uint32_t style) {
  Window* w = FindWindow(window);
  if (!w) return;
  w->style = style;
  if (w->sdl) SDL_SetWindowBordered(w->sdl, (style & kStylePopup) ? SDL_FALSE : SDL_TRUE);
}

void SetWindowText(WindowHandle window, const char* text) {
  Window* w = FindWindow(window);
  if (!w) return;
  w->title = text ? text : "";
  if (w->sdl) SDL_SetWindowTitle(w->sdl, w->title.c_str());
}

int32_t GetWindowText(WindowHandle window, char* out, int32_t size) {
  Window* w = FindWindow(window);
  if (!out || size <= 0) return 0;
  out[0] = 0;
  if (!w) return 0;
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(w->title.size()), size - 1);
  std::memcpy(out, w->title.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

void SetFocus(WindowHandle window) {
  Window* w = FindWindow(window);
  if (!w) return;
  if (w->sdl) {
    // Without a window manager only an explicit input focus brings the keys here.
    SDL_RaiseWindow(w->sdl);
    if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(w->sdl);
    return;
  }
  headless::SetActive(window, true);
}

void AdjustWindowRect(Rect* rect, uint32_t style) {
  const Rect b = Borders(style);
  rect->left -= b.left;
  rect->top -= b.top;
  rect->right += b.right;
  rect->bottom += b.bottom;
}

void SetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) {
  Window* w = FindWindow(window);
  if (!w) return;
  const Rect b = Borders(w->style);
  w->originX = x + b.left;
  w->originY = y + b.top;
  w->clientWidth = std::max(width - b.left - b.right, 0);
  w->clientHeight = std::max(height - b.top - b.bottom, 0);
  if (w->sdl) {
    SDL_SetWindowSize(w->sdl, std::max(w->clientWidth, 1), std::max(w->clientHeight, 1));
    SDL_SetWindowPosition(w->sdl, w->originX, w->originY);
    SDL_ShowWindow(w->sdl);
    SyncSdlGeometry(w);
  }
}

bool GetClientRect(WindowHandle window, Rect* out) {
  Window* w = FindWindow(window);
  if (!w) return false;
  if (w->sdl) SDL_GetWindowSize(w->sdl, &w->clientWidth, &w->clientHeight);
  *out = {0, 0, w->clientWidth, w->clientHeight};
  return true;
}

void ClientToScreen(WindowHandle window, Point* points, int32_t count) {
  Window* w = FindWindow(window);
  if (!w) return;
  if (w->sdl) SDL_GetWindowPosition(w->sdl, &w->originX, &w->originY);
  for (int32_t i = 0; i < count; ++i) {
    points[i].x += w->originX;
    points[i].y += w->originY;
  }
}

bool GetCursorPos(Point* out) {
  if (Sdl()) {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *out = {x, y};
    return true;
  }
  *out = S().cursor;
  return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
  State& s = S();
  s.warpCount++;
  s.cursor = {x, y};
  if (Sdl()) {
    Window* w = FirstWindow();
    if (w && w->sdl) {
      SDL_GetWindowPosition(w->sdl, &w->originX, &w->originY);
      s.warpClient = {x - w->originX, y - w->originY};
      s.warpPending = true;
      SDL_WarpMouseInWindow(w->sdl, s.warpClient.x, s.warpClient.y);
    } else {
      SDL_WarpMouseGlobal(x, y);
    }
  }
  return true;
}

void ValidateRect(WindowHandle) {}

CursorHandle LoadGameCursor(int32_t resource) {
  const int32_t index = resource - kFirstCursorResource;
  if (index < 0 || index >= kCursorCount) return 0;
  return static_cast<CursorHandle>(index + 1);
}

IconHandle LoadGameIcon(int32_t resource) { return resource == kIconResource ? 1 : 0; }

void SetCursor(CursorHandle cursor) {
  S().currentCursor = cursor;
  if (Sdl())
    if (SDL_Cursor* c = SdlCursor(cursor)) SDL_SetCursor(c);
}

void ShowCursor(bool show) {
  S().cursorShown = show;
  if (Sdl()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool IsCursorShown() { return S().cursorShown; }

bool EnumDisplayMode(int32_t index, DisplayModeInfo* out) {
  if (index < 0) return false;
  if (Sdl()) {
    SDL_DisplayMode mode;
    if (index >= SDL_GetNumDisplayModes(0) || SDL_GetDisplayMode(0, index, &mode) != 0) return false;
    *out = {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h), static_cast<uint32_t>(mode.refresh_rate),
            SDL_BITSPERPIXEL(mode.format)};
    return true;
  }
  State& s = S();
  if (index >= s.modeCount) return false;
  *out = s.modes[index];
  return true;
}

bool ChangeDisplayMode(const DisplayModeInfo* mode) {
  State& s = S();
  s.displayChanges++;
  s.fullScreen = mode != nullptr;
  if (mode) s.currentMode = *mode;
  Window* w = FirstWindow();
  if (!Sdl() || !w || !w->sdl) return true;
  if (!mode) return SDL_SetWindowFullscreen(w->sdl, 0) == 0;
  SDL_DisplayMode wanted{};
  wanted.w = static_cast<int>(mode->width);
  wanted.h = static_cast<int>(mode->height);
  wanted.refresh_rate = static_cast<int>(mode->refresh);
  if (SDL_SetWindowDisplayMode(w->sdl, &wanted) != 0) return false;
  return SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) == 0;
}

bool GetWorkArea(Rect* out) {
  if (Sdl()) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    *out = {r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
  }
  *out = S().screen.workArea;
  return true;
}

bool GetMonitorRect(WindowHandle window, Rect* out) {
  if (Sdl()) {
    Window* w = FindWindow(window);
    int index = w && w->sdl ? SDL_GetWindowDisplayIndex(w->sdl) : 0;
    if (index < 0) index = 0;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(index, &r) != 0) return false;
    *out = {r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
  }
  *out = S().screen.monitor;
  return true;
}

int32_t GetSystemMetric(SystemMetric metric) {
  switch (metric) {
    case SystemMetric::kCaptionHeight: return kCaptionHeight;
    case SystemMetric::kDialogFrameHeight: return kFrame;
  }
  return 0;
}

void SetDisplayRequired() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.displayMutex);
  s.displayRequiredAtMs = SteadyMs();
  ++s.displayRequests;
  if (s.saverInhibited) return;
  s.saverInhibited = true;
  if (Sdl()) SDL_DisableScreenSaver();
}

namespace headless {

int32_t DisplayRequiredCount() {
  std::lock_guard<std::mutex> lock(S().displayMutex);
  return S().displayRequests;
}

bool ScreenSaverInhibited() {
  std::lock_guard<std::mutex> lock(S().displayMutex);
  return S().saverInhibited;
}

void Reset() {
  State& s = S();
  DestroyAll();
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.queue.clear();
    s.quitPosted = false;
    s.quitCode = 0;
  }
  s.classes.clear();
  s.cursor = {0, 0};
  s.warpCount = 0;
  s.presentCount.store(0, std::memory_order_relaxed);
  s.currentCursor = 0;
  s.cursorShown = true;
  s.warpPending = false;
  s.screen = {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
  SetDefaultModes(s);
  s.currentMode = {};
  s.fullScreen = false;
  s.displayChanges = 0;
  {
    std::lock_guard<std::mutex> lock(s.displayMutex);
    s.displayRequests = 0;
    s.saverInhibited = false;
  }
  internal::RawInputReset();
}

void SetScreen(const Screen& screen) { S().screen = screen; }

void SetDisplayModes(const DisplayModeInfo* modes, int32_t count) {
  State& s = S();
  s.modeCount = std::clamp(count, 0, kMaxHeadlessModes);
  for (int32_t i = 0; i < s.modeCount; ++i) s.modes[i] = modes[i];
}

const DisplayModeInfo* CurrentDisplayMode() { return S().fullScreen ? &S().currentMode : nullptr; }
int32_t DisplayChangeCount() { return S().displayChanges; }

void UserClose(WindowHandle window) {
  if (FindWindow(window)) Queue(window, kMsgClose);
}

void SetActive(WindowHandle window, bool active) {
  Window* w = FindWindow(window);
  if (!w || w->active == active) return;
  w->active = active;
  // The desktop tells the application first, then the window.
  Queue(window, kMsgActivateApp, active ? 1 : 0);
  Queue(window, kMsgActivate, active ? kActivateActive : kActivateInactive);
}

void SetAppActive(bool active) {
  if (Window* w = FirstWindow()) SetActive(w, active);
}

void Minimise(WindowHandle window) {
  Window* w = FindWindow(window);
  if (!w) return;
  w->style |= kStyleMinimize;
  Queue(window, kMsgSize);
}

void Restore(WindowHandle window) {
  Window* w = FindWindow(window);
  if (!w) return;
  w->style &= ~kStyleMinimize;
  Queue(window, kMsgSize);
}

void SetClientSize(WindowHandle window, int32_t width, int32_t height) {
  Window* w = FindWindow(window);
  if (!w) return;
  w->clientWidth = width;
  w->clientHeight = height;
  Queue(window, kMsgSize);
}

void SetClientOrigin(WindowHandle window, int32_t x, int32_t y) {
  Window* w = FindWindow(window);
  if (!w) return;
  w->originX = x;
  w->originY = y;
  Queue(window, kMsgMove);
}

void StartDrag(WindowHandle window) {
  if (FindWindow(window)) Queue(window, kMsgMoving);
}

void EndDrag(WindowHandle window) {
  if (FindWindow(window)) Queue(window, kMsgExitSizeMove);
}

void MoveMouse(WindowHandle window, int32_t clientX, int32_t clientY) {
  Window* w = FindWindow(window);
  if (!w) return;
  S().cursor = {w->originX + clientX, w->originY + clientY};
  const uint32_t packed =
      (static_cast<uint32_t>(static_cast<uint16_t>(clientY)) << 16) | static_cast<uint16_t>(clientX);
  Queue(window, kMsgMouseMove, 0, static_cast<int64_t>(packed));
}

int32_t CursorWarpCount() { return S().warpCount; }
int32_t PresentCount() { return S().presentCount.load(std::memory_order_relaxed); }
CursorHandle CurrentCursor() { return S().currentCursor; }

}  // namespace headless
}  // namespace hal
