#include "platform/window.h"

#include "hal/input.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "platform/input.h"
#include "platform/platform_area.h"
#include "platform/settings.h"

namespace {

constexpr const char* kInitialTitle = "Kernel Class";
constexpr const char* kProductTitle = "Zu IX: Vexari Ombrix";
constexpr int32_t kIconResource = 105;
constexpr int32_t kFirstCursorResource = 135;
constexpr uint32_t kInitialStyle = hal::kStyleCaption | hal::kStyleSysMenu | hal::kStyleMinimizeBox;

// Raw input reports Shift, Control and Alt under their generic codes; the key table keeps
// the left and right keys apart.
int32_t KeyIndex(const hal::RawKeyboard& key) {
  switch (key.vkey) {
    case hal::kVkShift: return key.makeCode == 0x2A ? 0xA0 : 0xA1;
    case hal::kVkControl: return (key.flags & hal::kRawKeyE0) ? 0xA3 : 0xA2;
    case hal::kVkMenu: return (key.flags & hal::kRawKeyE0) ? 0xA5 : 0xA4;
    default: return key.vkey;
  }
}

void RemoveRawMouse() {
  MouseInput* mouse = GetMouseInput();
  if (mouse->rawRegistered)
    hal::RegisterRawInputDevice(hal::kUsagePageGeneric, hal::kUsageMouse, hal::kRawRemove, nullptr);
  mouse->rawRegistered = 0;
}

int32_t CursorIndex(int32_t image) { return image >= 0 && image < CWindow::kCursorCount ? image : 0; }

}  // namespace

int64_t CKernel::WndProc(hal::WindowHandle hwnd, uint32_t message, uint64_t first, int64_t second) {
  return hal::DefWindowProc(hwnd, message, first, second);
}

// The game window is a member of the platform area's record, so these run while the record is
// being made or destroyed and leave it alone: the record's window object starts null with it.
CWindow::CWindow() {
  SafeCopyString(title, kInitialTitle, sizeof title);
  SafeCopyString(className, kInitialTitle, sizeof className);
}

CWindow::~CWindow() { hwnd = nullptr; }

int64_t CWindow::WndProc(hal::WindowHandle window, uint32_t message, uint64_t first, int64_t second) {
  switch (message) {
    case hal::kMsgDestroy:
      RemoveRawMouse();
      hal::PostQuitMessage(0);
      break;

    case hal::kMsgMove:
    case hal::kMsgSize:
      hal::ShowWindow(window, hal::ShowCommand::kShow);
      break;

    case hal::kMsgActivate:
      if ((first & 0xFFFF) == hal::kActivateInactive) {
        RemoveRawMouse();
        hal::RegisterRawInputDevice(hal::kUsagePageGeneric, hal::kUsageKeyboard, hal::kRawRemove, nullptr);
      } else {
        RegisterRawMouse(window);
        RegisterRawKeyboard(GetKeyboardInput(), window);
      }
      break;

    case hal::kMsgPaint:
      // Drawing is the renderer's.
      hal::ValidateRect(window);
      return 0;

    case hal::kMsgActivateApp: {
      appActive = static_cast<int32_t>(first);
      const bool fullScreen = GetSettings().screenMode == 0;
      if (appActive) {
        if (hal::IsIconic(window)) {
          if (fullScreen) ApplyDisplayMode();
          hal::ShowWindow(window, hal::ShowCommand::kRestore);
        }
      } else if (fullScreen) {
        // Leave the desktop at its own mode while the player is elsewhere.
        hal::ChangeDisplayMode(nullptr);
        hal::ShowWindow(window, hal::ShowCommand::kShowMinNoActivate);
      }
      break;
    }

    case hal::kMsgSetCursor:
      hal::SetCursor(cursors[CursorIndex(GetSettings().mouseCursorImage)]);
      return 1;

    case hal::kMsgInput: {
      if (!appActive) break;
      hal::RawInput packet;
      if (!hal::GetRawInputData(second, &packet)) break;
      if (packet.type == hal::kRawTypeMouse) {
        hal::Rect client;
        if (!hal::GetClientRect(window, &client)) break;
        hal::Point corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
        hal::ClientToScreen(window, corners, 2);
        const int32_t left = corners[0].x, top = corners[0].y, right = corners[1].x, bottom = corners[1].y;
        hal::Point cursor{0, 0};
        hal::GetCursorPos(&cursor);
        if (cursor.x < left || cursor.x > right || cursor.y < top || cursor.y > bottom || moving) break;
        MouseRawInput(packet.mouse);
        if (!GetMouseInput()->pointerMode) hal::SetCursorPos(left + (right - left) / 2, top + (bottom - top) / 2);
      } else if (packet.type == hal::kRawTypeKeyboard) {
        const int32_t index = KeyIndex(packet.keyboard);
        if (index < 0 || index > 255) break;
        const bool down = !(packet.keyboard.flags & hal::kRawKeyBreak);
        GetKeyboardInput()->down[index] = down ? 1 : 0;
        if (down) GetKeyboardInput()->tapped[index] = 1;
        GetInputDeviceState()->lastDevice = kDeviceKeyboardMouse;
      }
      break;
    }

    case hal::kMsgMouseMove: {
      MouseInput* mouse = GetMouseInput();
      if (!mouse->pointerMode) break;
      hal::Rect client{0, 0, 0, 0};
      hal::GetClientRect(window, &client);
      const int32_t clientWidth = client.right - client.left;
      const int32_t clientHeight = client.bottom - client.top;
      const int16_t x = static_cast<int16_t>(second & 0xFFFF);
      const int16_t y = static_cast<int16_t>((second >> 16) & 0xFFFF);
      const Settings& settings = GetSettings();
      mouse->incoming.x = static_cast<int32_t>(static_cast<float>(x) * static_cast<float>(settings.width) /
                                               static_cast<float>(clientWidth > 1 ? clientWidth : 1));
      mouse->incoming.y = static_cast<int32_t>(static_cast<float>(y) * static_cast<float>(settings.height) /
                                               static_cast<float>(clientHeight > 1 ? clientHeight : 1));
      break;
    }

    case hal::kMsgMoving:
      moving = 1;
      break;

    case hal::kMsgExitSizeMove:
      moving = 0;
      break;

    default:
      break;
  }
  return hal::DefWindowProc(window, message, first, second);
}

CWindow* GetGameWindow() { return &GetPlatformArea().gameWindow; }

CKernel* GetWindowObject() { return GetPlatformArea().windowObject; }
void SetWindowObject(CKernel* object) { GetPlatformArea().windowObject = object; }

int64_t KernelWndProc(hal::WindowHandle hwnd, uint32_t message, uint64_t first, int64_t second) {
  CKernel* object = GetWindowObject();
  if (!object) return hal::DefWindowProc(hwnd, message, first, second);
  return object->WndProc(hwnd, message, first, second);
}

hal::WindowHandle GameWindowCreate() {
  CWindow* w = GetGameWindow();
  if (w->hwnd && hal::IsWindow(w->hwnd)) return w->hwnd;
  w->icon = hal::LoadGameIcon(kIconResource);
  SafeCopyString(w->title, kProductTitle, sizeof w->title);
  SafeCopyString(w->className, kProductTitle, sizeof w->className);
  for (int i = 0; i < CWindow::kCursorCount; ++i) w->cursors[i] = hal::LoadGameCursor(kFirstCursorResource + i);
  const hal::WindowClass windowClass{w->className, KernelWndProc, w->icon,
                                     w->cursors[CursorIndex(GetSettings().mouseCursorImage)]};
  // A second creation after the window was closed finds the class registered already.
  hal::RegisterWindowClass(windowClass);
  SetWindowObject(w);
  hal::WindowHandle hwnd = hal::CreateWindow(w->className, w->title, kInitialStyle, hal::kDefaultPosition,
                                             hal::kDefaultPosition, 800, 600);
  if (!hwnd) {
    ErrorLog("CreateWindow Error.\n");
    return nullptr;
  }
  w->hwnd = hwnd;
  RegisterRawMouse(hwnd);
  RegisterRawKeyboard(GetKeyboardInput(), hwnd);
  hal::SetFocus(hwnd);
  return hwnd;
}

void GameWindowDestroy() {
  CWindow* w = GetGameWindow();
  if (w->hwnd) hal::DestroyWindow(w->hwnd);
  w->hwnd = nullptr;
}

void SetApplyDisplayModeHook(ApplyDisplayModeFn hook) { GetPlatformArea().applyDisplayMode = hook; }

void ApplyDisplayMode() {
  if (ApplyDisplayModeFn hook = GetPlatformArea().applyDisplayMode) hook();
}
