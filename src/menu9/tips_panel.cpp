#include "menu9/tips_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "game/tips.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_text.h"
#include "menu9/widget_slots.h"
#include "menu9/windows.h"
#include "platform/button_glyphs.h"
#include "platform/input.h"
#include "platform/pad_state.h"

namespace {

constexpr float kTipsFade = 15.0f;
constexpr float kTipsFadeOut = 6.0f;
constexpr const char* kTipsWindowName = "TipsWnd";

Menu9AsyncTextureTable* Pictures() { return &GetMenu9Area().asyncTextures; }

void ResetPanel(CMenu9TipsRootNull* root) {
  Menu9TipsCloseWindow(root);
  Menu9TipsReleasePicture(root);
  root->holdTimer = kMenu9TipsHold;
  root->tipCountdown = kMenu9TipsShowTime;
}

bool AnyControlHeld(const GameContext* context) {
  if (const PadState* pad = context ? context->padState : nullptr) {
    for (uint8_t held : pad->held)
      if (held) return true;
    if (pad->buttons) return true;
  }
  const KeyboardInput* keys = GetKeyboardInput();
  for (int32_t k = 0; keys && k < 256; ++k)
    if (keys->down[k] || keys->held[k] > 0) return true;
  const MouseInput* mouse = GetMouseInput();
  for (int32_t b = 1; mouse && b <= 7; ++b)
    if (mouse->current.button[b]) return true;
  return false;
}

}  // namespace

// ---- The picture ------------------------------------------------------------------------------

CMenu9TipsObj::CMenu9TipsObj() {
  classId = kMenu9ClassTipsPicture;
  SetName("TipsObj");
}

CMenu9TipsObj::~CMenu9TipsObj() { Release(); }

void CMenu9TipsObj::Release() {
  if (picture >= 0) GetHelpGlyphOverlay(0).picturesInUse.erase(picture);
  Menu9DropSlot(&picture);
}

void CMenu9TipsObj::SetPicture(const char* pictureName, int32_t kind) {
  Release();
  if (pictureName && pictureName[0]) {
    Menu9HoldSheet(&picture, pictureName);
    if (picture >= 0) {
      const char* base = std::strrchr(pictureName, '/');
      base = base ? base + 1 : pictureName;
      const size_t n = std::strlen(base);
      GetHelpGlyphOverlay(0).picturesInUse[picture] = std::string(base, n > 4 ? n - 4 : 0);
    }
  }
  textKind = kind;
}

void CMenu9TipsObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (!(alpha > 0.0f) || picture < 0) return;
  const float left = absX + (finalWidth - 610.0f) / 2.0f;
  const float top = absY + (height - 256.0f) / 2.0f + 8.0f;
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildQuad(v, left, top, left + 610.0f, top + 256.0f, 0.0f, 0.0f, 0.109375f, 0.1875f,
                                   0.890625f, 0.84375f, colour);
  Menu9DrawQuad(picture, v, n, sizeof v, nullptr, nullptr);
  const HelpGlyphPictureRect rect{0.109375f, 0.1875f, 0.890625f, 0.84375f, left, top, left + 610.0f, top + 256.0f};
  DrawHelpGlyphs(GetHelpGlyphOverlay(0), picture, rect, alpha);
  Menu9TextCue cue;
  cue.x = left;
  cue.y = absY + 6.0f;
  cue.width = 610.0f;
  cue.alignment = 1;
  cue.fontSize = 22.0f;
  cue.text = LiteralText(kMenu9TextTipsCaption);
  static constexpr float kWarm[3] = {0.965f, 0.863f, 0.714f};
  static constexpr float kCool[3] = {0.737f, 0.871f, 0.965f};
  const float* tint = textKind == 0 ? kWarm : textKind == 1 ? kCool : nullptr;
  for (int32_t i = 0; i < 3; ++i) cue.colour[i] = tint ? finalColour[i] * tint[i] : finalColour[i];
  cue.colour[3] = alpha;
  for (int32_t i = 0; i < 4; ++i)
    if (std::isnan(cue.colour[i])) ErrorLog("nan\n");
  Menu9DrawTextCue(&cue);
}

// ---- The root ---------------------------------------------------------------------------------

CMenu9TipsRootNull::CMenu9TipsRootNull() {
  classId = kMenu9ClassTips;
  SetName("TipsRootNull");
  lastFrame = Menu9TipsFrameNumber();
}

CMenu9TipsRootNull::~CMenu9TipsRootNull() { Menu9TipsReleasePicture(this); }

bool CMenu9TipsRootNull::Open() {
  if (!CMenu9NullBase::Open()) return false;
  anchorX = 6;
  anchorY = 7;
  JumpPos(8.0f, 220.0f);
  JumpSize(642.0f, 272.0f);
  slideKind = zoomKind = fadeMode = 0;
  priority = 3000;
  return true;
}

bool CMenu9TipsRootNull::Close(int32_t depth, int32_t mode) {
  if (!CMenu9NullBase::Close(depth, mode)) return false;
  if (mode == kMenu9CloseDelete) {
    window = nullptr;
    pictureNode = nullptr;
  }
  return true;
}

void CMenu9TipsRootNull::OnUpdate(float dt) { Menu9TipsUpdate(this, dt); }

int32_t Menu9TipsFrameNumber() {
  const GameContext* context = GetMenu9Area().game;
  return context ? static_cast<int32_t>(context->frameCounter) : Menu9FrameNumber();
}

bool Menu9TipsGameBusy(GameScene* scene) {
  GameContext* context = GetMenu9Area().game;
  if (!scene && context) scene = context->scene;
  if (!scene || !context) return true;
  if (scene->menuHandle || scene->menuType != 0 || (scene->byteFlags & 0x68u)) return true;
  if (context->sceneState.load(std::memory_order_relaxed) & 0x200601u) return true;
  if (scene->battleMode || IsBossBattleActive(scene, 255)) return true;
  return AnyControlHeld(context);
}

int32_t Menu9TipsGate(CMenu9TipsRootNull* root) {
  const int32_t frame = Menu9TipsFrameNumber();
  if (frame != root->lastFrame && frame != root->lastFrame + 1) return kMenu9TipsSkipped;
  if (Menu9TipsGameBusy(nullptr)) return kMenu9TipsHidden;
  return root->holdTimer > 0.0f ? kMenu9TipsHolding : kMenu9TipsGateShow;
}

void Menu9TipsReleasePicture(CMenu9TipsRootNull* root) {
  if (root->pictureName[0]) Menu9UnuseAsyncTexture(Pictures(), root->pictureName);
  root->pictureName[0] = '\0';
  root->tipIndex = -1;
  root->pictureSlot = -1;
  root->textKind = 0;
}

void Menu9TipsPickNext(CMenu9TipsRootNull* root) {
  GameContext* context = GetMenu9Area().game;
  TipsTable* table = context ? context->tips.get() : nullptr;
  if (!table) return;
  const int32_t id = ShuffleTips(table, false);
  if (id < 0) return;
  Menu9TipsReleasePicture(root);
  const int32_t record = id < table->idCapacity && table->idMap ? table->idMap[id] : -1;
  const TipRecord* tip = record >= 0 && record < table->count ? &table->records[record] : nullptr;
  const char* picture = tip ? TipText(table, tip->picture) : "";
  if (picture[0]) {
    SafeFormat(root->pictureName, sizeof root->pictureName, "%s/%s.itp", "visual/tips", picture);
    Menu9RequestAsyncTexture(Pictures(), root->pictureName, false);
  }
  root->tipIndex = id;
  root->textKind = tip && tip->category == 13 ? 1 : 0;
  if (id < kTipIds) context->seenTips[id / 8] = static_cast<uint8_t>(context->seenTips[id / 8] | (1u << (id % 8)));
}

void Menu9TipsOpenWindow(CMenu9TipsRootNull* root, const char* pictureName, int32_t kind) {
  root->KillAllOfClass(kMenu9ClassTipsPicture);
  root->KillAllNamed(kTipsWindowName);
  root->window = nullptr;
  root->pictureNode = nullptr;
  auto* window = new (std::nothrow) CMenu9WindowObj1(7);
  if (!window) return;
  window->SetName(kTipsWindowName);
  window->CopyLayout(root);
  window->slideKind = 0;
  window->zoomKind = 2;
  window->fadeMode = 1;
  window->slideStrength = 1.5f;
  window->slideDuration = kTipsFade;
  Menu9AppendChild(root, window);
  root->window = window;
  if (auto* picture = new (std::nothrow) CMenu9TipsObj()) {
    picture->CopyLayout(root);
    picture->SetPicture(pictureName, kind);
    picture->slideKind = picture->zoomKind = picture->fadeMode = 0;
    Menu9AppendChild(window, picture);
    root->pictureNode = picture;
  }
  window->OpenTree(true, true, false, 0);
}

void Menu9TipsCloseWindow(CMenu9TipsRootNull* root) {
  if (root->lastGate == kMenu9TipsSkipped || root->lastGate == 3) {
    root->KillAllNamed(kTipsWindowName);
  } else if (root->window) {
    root->window->slideDuration = kTipsFadeOut;
    root->window->CloseTree(kMenu9CloseDelete, true, false, 0);
  } else if (root->pictureNode) {
    root->pictureNode->CloseTree(kMenu9CloseDelete, true, false, 0);
  }
  root->window = nullptr;
  root->pictureNode = nullptr;
}

void Menu9TipsUpdate(CMenu9TipsRootNull* root, float dt) {
  if (!root) return;
  const int32_t gate = Menu9TipsGate(root);
  root->lastGate = gate;
  const int32_t frame = Menu9TipsFrameNumber();
  if (gate == kMenu9TipsHidden || gate == kMenu9TipsSkipped || gate == 3) {
    ResetPanel(root);
  } else if (gate == kMenu9TipsHolding) {
    root->holdTimer -= dt;
  } else if (gate == kMenu9TipsGateShow) {
    if (root->tipIndex < 0) {
      Menu9TipsPickNext(root);
      root->tipCountdown = -1.0f;
    } else if (root->tipCountdown >= 0.0f) {
      if (root->tipCountdown > 0.0f) {
        root->tipCountdown = std::max(root->tipCountdown - dt, 0.0f);
      } else {
        Menu9TipsPickNext(root);
        root->tipCountdown = -1.0f;
      }
    }
    if (root->pictureSlot == -1 && root->pictureName[0]) {
      Menu9AsyncTexture* entry = Menu9FindAsyncTexture(Pictures(), root->pictureName);
      int32_t slot = -1;
      if (entry && entry->state == kMenu9AsyncReady) {
        entry->stamp = ++Pictures()->counter;
        slot = entry->slot;
      }
      if (slot >= 0) {
        root->pictureSlot = slot;
        if (root->window) {
          if (CMenu9TipsObj* old = root->pictureNode) {
            old->slideKind = old->zoomKind = 0;
            old->fadeMode = 1;
            old->slideDuration = kTipsFade;
            old->CloseTree(kMenu9CloseDelete, true, false, 0);
          }
          root->pictureNode = nullptr;
          if (auto* next = new (std::nothrow) CMenu9TipsObj()) {
            next->CopyLayout(root);
            next->SetPicture(root->pictureName, root->textKind);
            next->slideKind = next->zoomKind = 0;
            next->fadeMode = 1;
            next->slideDuration = kTipsFade;
            next->slideDelay = 5.0f;
            Menu9AppendChild(root->window, next);
            next->OpenTree(true, true, false, 0);
            root->pictureNode = next;
          }
        } else {
          Menu9TipsOpenWindow(root, root->pictureName, root->textKind);
        }
        root->tipCountdown = kMenu9TipsShowTime;
        root->lastFrame = frame;
        return;
      }
      if (!entry || entry->state < kMenu9AsyncQueued || entry->state > kMenu9AsyncReady) ResetPanel(root);
    }
  }
  root->lastFrame = frame;
}

// ---- Screen type 9 ----------------------------------------------------------------------------

void Menu9RegisterTipsScreen() {
  Menu9ScreenClass screen;
  screen.create = []() -> CMenu9BaseNode* { return new (std::nothrow) CMenu9TipsRootNull(); };
  Menu9RegisterScreen(kMenu9ScreenTips, screen);
}

bool Menu9OpenTipsPanel() {
  Menu9System* system = Menu9Current();
  if (!system) return false;
  const Menu9ScreenHandle handle = Menu9OpenScreen(system, 0, kMenu9ScreenTips, true);
  Menu9ScreenEntry* entry = handle ? Menu9ScreenByHandle(system, handle) : nullptr;
  if (!entry || !entry->node) return false;
  entry->node->OpenTree(true, true, false, 0);
  return true;
}
