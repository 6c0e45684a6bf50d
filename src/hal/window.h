// The game window and its message queue, the system cursor and the display: what the window
// procedure and the display code expect of the desktop. Two backends: SDL2, and a headless
// one (the default) with a fake window whose events tests queue through hal::headless.
#pragma once
#include <cstdint>

namespace hal {

enum class Backend : int32_t { kHeadless = 0, kSdl = 1 };

// Switches the window, input, pad and display services to a backend. kSdl starts SDL's video,
// events and game controllers; false (and the backend unchanged) when that fails.
bool UseBackend(Backend backend);
Backend CurrentBackend();
// Destroys every window and returns to the headless backend.
void ShutdownBackend();

struct Window;
using WindowHandle = Window*;
using CursorHandle = uint32_t;  // 0: none
using IconHandle = uint32_t;    // 0: none

struct Rect {
  int32_t left, top, right, bottom;
};
struct Point {
  int32_t x, y;
};

// Messages. The parameters follow the window procedure's conventions (first, second).
enum : uint32_t {
  kMsgNone = 0,
  kMsgDestroy,        // the window is being destroyed
  kMsgMove,           // client origin moved
  kMsgSize,           // client size changed
  kMsgActivate,       // first: low word kActivateInactive / kActivateActive / kActivateClick
  kMsgPaint,          // the client area needs drawing
  kMsgClose,          // the user asked to close; DefWindowProc destroys the window
  kMsgQuit,           // PostQuitMessage; first: the exit code
  kMsgActivateApp,    // first: 1 the application became active, 0 it lost activation
  kMsgSetCursor,      // the pointer is over the window
  kMsgInput,          // raw input; second: packet handle for GetRawInputData (hal/input.h)
  kMsgMouseMove,      // second: client x in the low 16 bits, y in the next 16 (signed)
  kMsgMoving,         // the user drags the window
  kMsgExitSizeMove,   // the drag ended
};
constexpr uint64_t kActivateInactive = 0;
constexpr uint64_t kActivateActive = 1;
constexpr uint64_t kActivateClick = 2;

// Window styles.
constexpr uint32_t kStyleCaption = 0x00C00000u;
constexpr uint32_t kStyleSysMenu = 0x00080000u;
constexpr uint32_t kStyleMinimizeBox = 0x00020000u;
constexpr uint32_t kStylePopup = 0x80000000u;
constexpr uint32_t kStyleMinimize = 0x20000000u;
constexpr uint32_t kStyleVisible = 0x10000000u;

constexpr int32_t kDefaultPosition = static_cast<int32_t>(0x80000000u);

using WindowProc = int64_t (*)(WindowHandle window, uint32_t message, uint64_t first, int64_t second);

struct Message {
  WindowHandle window;
  uint32_t message;
  uint64_t first;
  int64_t second;
};

struct WindowClass {
  const char* name;
  WindowProc procedure;
  IconHandle icon;
  CursorHandle cursor;
};

// False when the name is empty or already registered.
bool RegisterWindowClass(const WindowClass& windowClass);
// width, height: outer size; the client area is what the style's frame leaves. Null on failure.
WindowHandle CreateWindow(const char* className, const char* title, uint32_t style, int32_t x, int32_t y,
                          int32_t width, int32_t height);
// Sends kMsgDestroy, then forgets the window. Posted messages for it are dropped.
void DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
// Shows a picture of RGBA bytes (rows pitch bytes apart) in the window's client area, scaled
// to fit. Any thread; the headless backend only counts the pictures.
void WindowPresentPixels(WindowHandle window, const uint8_t* rgba, int32_t width, int32_t height, int32_t pitch);

int64_t DefWindowProc(WindowHandle window, uint32_t message, uint64_t first, int64_t second);
// Calls the window's procedure at once.
int64_t SendMessage(WindowHandle window, uint32_t message, uint64_t first, int64_t second);
bool PostMessage(WindowHandle window, uint32_t message, uint64_t first, int64_t second);
void PostQuitMessage(int32_t code);
// Takes the next message, gathering the system's events first. kMsgQuit comes once the queue
// is otherwise empty. False when there is nothing.
bool PeekMessage(Message* out);
int64_t DispatchMessage(const Message& message);

enum class ShowCommand : int32_t { kShow, kHide, kRestore, kMinimize, kShowMinNoActivate };
void ShowWindow(WindowHandle window, ShowCommand command);
bool IsIconic(WindowHandle window);
uint32_t GetWindowStyle(WindowHandle window);
// The style's minimise bit, for callers that only ask that (false for an unknown window).
bool IsWindowMinimised(WindowHandle window);
void SetWindowStyle(WindowHandle window, uint32_t style);
void SetWindowText(WindowHandle window, const char* text);
// Copies the title (cut to size - 1); its length.
int32_t GetWindowText(WindowHandle window, char* out, int32_t size);
void SetFocus(WindowHandle window);
// Grows a client rectangle to the outer rectangle of a window of that style.
void AdjustWindowRect(Rect* rect, uint32_t style);
// Places the window by its outer rectangle.
void SetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height);

// Client rectangle: (0, 0, width, height).
bool GetClientRect(WindowHandle window, Rect* out);
// Maps client points to screen points.
void ClientToScreen(WindowHandle window, Point* points, int32_t count);
// System cursor, in screen coordinates.
bool GetCursorPos(Point* out);
bool SetCursorPos(int32_t x, int32_t y);
void ValidateRect(WindowHandle window);

// The game's built-in images: cursors 135-140 (32 x 32, the first with its hot spot at (2, 3),
// the others at (0, 0)) and icon 105. 0 for other numbers.
CursorHandle LoadGameCursor(int32_t resource);
IconHandle LoadGameIcon(int32_t resource);
void SetCursor(CursorHandle cursor);
void ShowCursor(bool show);
bool IsCursorShown();

// Display of the primary monitor.
struct DisplayModeInfo {
  uint32_t width, height, refresh, bitsPerPixel;
};
// The index-th mode of the primary display; false past the last.
bool EnumDisplayMode(int32_t index, DisplayModeInfo* out);
// Switches the display to a full-screen mode; null returns to the desktop mode.
bool ChangeDisplayMode(const DisplayModeInfo* mode);
// The desktop minus task bars and docks.
bool GetWorkArea(Rect* out);
// Bounds of the monitor that holds the window (the primary one for null).
bool GetMonitorRect(WindowHandle window, Rect* out);
enum class SystemMetric : int32_t { kCaptionHeight, kDialogFrameHeight };
int32_t GetSystemMetric(SystemMetric metric);
// Tells the system the display is in use: the screen saver stays off until no request came for
// kDisplayRequiredHoldMs (each request counts as the user's input would). Any thread.
constexpr int64_t kDisplayRequiredHoldMs = 2000;
void SetDisplayRequired();

namespace headless {

// Forgets every window, class, queued message and display change; default screen.
void Reset();

struct Screen {
  Rect monitor;    // primary monitor bounds
  Rect workArea;
};
void SetScreen(const Screen& screen);
// Replaces the fixed mode list (at most 64 modes are kept).
void SetDisplayModes(const DisplayModeInfo* modes, int32_t count);
// The last mode switched to; null while the desktop mode is in force.
const DisplayModeInfo* CurrentDisplayMode();
int32_t DisplayChangeCount();

// What the user or the system does to the window; each queues the messages the desktop sends.
void UserClose(WindowHandle window);
void SetActive(WindowHandle window, bool active);
// The same for the first window (the game's), when there is one.
void SetAppActive(bool active);
void Minimise(WindowHandle window);
void Restore(WindowHandle window);
void SetClientSize(WindowHandle window, int32_t width, int32_t height);
// Screen position of the client origin.
void SetClientOrigin(WindowHandle window, int32_t x, int32_t y);
void StartDrag(WindowHandle window);
void EndDrag(WindowHandle window);
// Moves the system cursor as the user would; in client coordinates also queues kMsgMouseMove.
void MoveMouse(WindowHandle window, int32_t clientX, int32_t clientY);

int32_t CursorWarpCount();
CursorHandle CurrentCursor();
// Pictures handed to WindowPresentPixels.
int32_t PresentCount();
// SetDisplayRequired calls, and whether the screen saver is held off now.
int32_t DisplayRequiredCount();
bool ScreenSaverInhibited();

}  // namespace headless
}  // namespace hal
