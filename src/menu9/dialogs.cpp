#include "menu9/dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_text.h"
#include "menu9/plain_obj.h"
#include "menu9/widget_slots.h"
#include "menu9/windows.h"
#include "platform/click_regions.h"
#include "sound/sound.h"

namespace {

constexpr int32_t kDialogWindowStyle = 12;
constexpr float kChoiceHeight = 144.0f;

void CopyText(char* out, size_t size, const char* text) { Menu9CopyText(out, size, text); }

float LabelWidth(const char* text) {
  float w = 0.0f;
  Menu9MeasureText(text, 38.0f, &w, nullptr, nullptr);
  return w;
}

void Sound(int32_t number) { PlaySE3D(number, 100); }

}  // namespace

// ---- The choice list --------------------------------------------------------------------------

CMenu9YesNoListObj::CMenu9YesNoListObj() {
  classId = kMenu9ClassYesNoList;
  SetName("YesNoListObj");
}

CMenu9YesNoListObj::~CMenu9YesNoListObj() = default;

void CMenu9YesNoListObj::DrawRow(const Menu9RowParams& row) {
  const char* label = row.row == 0 ? label1 : label2;
  DrawRowText(row, label ? label : "", row.row == cursor ? 0xFFFFFFFFu : 0xFF999999u, 38.0f, 0, rowWidth, false);
}

// ---- The dialog -------------------------------------------------------------------------------

CMenu9YesNoNull::CMenu9YesNoNull() {
  classId = kMenu9ClassYesNo;
  SetName("YesNoNull");
  anchorX = 4;
  anchorY = 5;
  JumpSize(64.0f, 64.0f);
  Menu9DialogSetText1(this, nullptr);
  Menu9DialogSetText2(this, nullptr);
}

// Its row regions call back into it: they go with it.
CMenu9YesNoNull::~CMenu9YesNoNull() {
  if (regionsMade_) ClickRegionRemoveGroup(kMenu9YesNoClickGroup);
}

bool CMenu9YesNoNull::Open() {
  if (!CMenu9NullBase::Open()) return false;
  float questionW = 0.0f, questionH = 0.0f;
  questionWindow = nullptr;
  if (question[0]) {
    questionWindow = new (std::nothrow) CMenu9WindowObj2(kDialogWindowStyle);
    if (questionWindow) {
      CMenu9WindowObj2* q = questionWindow;
      q->JumpSize(80.0f, 120.0f);
      q->margins[0] = q->margins[2] = 64.0f;
      q->margins[1] = q->margins[3] = 48.0f;
      q->anchorX = 3;
      q->fontSize = 38.0f;
      q->textColour = 0xFFFFFFFFu;
      q->SetScale(1.0f, 1.0f, true, 1, false, 0.0f);
      q->SetText(question);
      q->FitToText(120.0f);
      q->TweenStep(0.0f);
      q->Layout();
      questionW = q->width;
      questionH = q->height;
    }
  }
  const float widest = std::max(LabelWidth(label1), LabelWidth(label2));
  const float choiceW = std::trunc(std::max(widest + 128.0f, 128.0f));
  choiceWindow = new (std::nothrow) CMenu9WindowObj1(kDialogWindowStyle);
  if (choiceWindow) {
    choiceWindow->JumpSize(128.0f, 128.0f);
    choiceWindow->margins[1] = choiceWindow->margins[3] = 32.0f;
    choiceWindow->margins[0] = choiceWindow->margins[2] = 64.0f;
    choiceWindow->anchorX = 3;
    choiceWindow->JumpSize(choiceW, kChoiceHeight);
    choiceWindow->TweenStep(0.0f);
    choiceWindow->Layout();
  }
  list = new (std::nothrow) CMenu9YesNoListObj();
  if (list) {
    list->nextAction = 11;
    list->previousAction = 10;
    list->pageForwardAction = 9;
    list->pageBackAction = 8;
    list->groupJump = -1;
    list->rowWidth = std::max(widest, 40.0f);
    list->rowHeight = 40.0f;
    list->rowCount = 2;
    list->scrollDuration = 3.0f;
    list->scroll.speed = 1.0f / 3.0f;
    list->drawRows = list->pagingEnabled = 1;
    list->label1 = label1;
    list->label2 = label2;
    list->scrollBarKind = -1;
    list->scrollBarOffsetX = 0.0f;
    list->arrowKind = 8;
    list->frameStyle = 9;
    list->margins[1] = list->margins[3] = 32.0f;
    list->margins[0] = list->margins[2] = 64.0f;
    list->JumpSize(choiceW, kChoiceHeight);
    list->TweenStep(0.0f);
    list->Layout();
  }
  backdrop = nullptr;
  if (backdropColour[3] > 0.0f) {
    backdrop = new (std::nothrow) CMenu9PlainObj();
    if (backdrop) {
      backdrop->UsePlainWhite();
      backdrop->SetColor(backdropColour, true, 1, false, 0.0f);
      backdrop->sprite.fillNode = 0;
      const float quad[4] = {-960.0f, -540.0f, 960.0f, 540.0f};
      std::memcpy(backdrop->sprite.quad, quad, sizeof quad);
      backdrop->anchorX = 4;
      backdrop->anchorY = 5;
      backdrop->JumpSize(0.0f, 0.0f);
      backdrop->JumpPos(0.0f, 0.0f);
    }
  }
  if (backdrop) Menu9AppendChild(this, backdrop);
  if (questionWindow) Menu9AppendChild(this, questionWindow);
  if (choiceWindow) Menu9AppendChild(this, choiceWindow);
  if (list && choiceWindow) Menu9AppendChild(choiceWindow, list);
  else if (list) Menu9AppendChild(this, list);
  const float choiceY = questionWindow ? questionH + gap : 0.0f;
  const float total = questionWindow ? questionH + gap + kChoiceHeight : kChoiceHeight;
  JumpSize(std::max(choiceWindow ? choiceW : 0.0f, questionW), total);
  if (questionWindow) questionWindow->JumpPos(0.0f, 0.0f);
  if (choiceWindow) choiceWindow->JumpPos(0.0f, choiceY);
  if (list) {
    if (takesFocus) Menu9PushInputFocus(list, true);
    list->listener = this;
    list->cursor = defaultRow;
  }
  result = defaultRow;
  slideKind = zoomKind = 0;
  fadeMode = 1;
  Menu9SetSlideDuration(this, slideDuration, true, 0);
  if (questionWindow) {
    questionWindow->slideKind = 0;
    questionWindow->zoomKind = 2;
  }
  for (CMenu9BaseNode* n : {static_cast<CMenu9BaseNode*>(choiceWindow), static_cast<CMenu9BaseNode*>(backdrop)})
    if (n) n->slideKind = n->zoomKind = n->fadeMode = 0;
  return true;
}

void CMenu9YesNoNull::RegisterRowRegions() {
  ClickRegionRegistry& registry = GetClickRegionRegistry();
  if (!registry.enabled || !list) return;
  ClickRegionRemoveGroup(kMenu9YesNoClickGroup);
  regionsMade_ = true;
  int32_t first = 0, last = 0;
  list->VisibleRange(&last, &first);
  for (int32_t row = first; row <= last && row < list->rowCount; ++row) {
    Menu9RowParams p{};
    list->GetRowParams(&p, row, 0.0f);
    if (!(p.visibility > 0.0f)) continue;
    MouseMenuItem item;
    item.x = static_cast<int32_t>(p.x);
    item.y = static_cast<int32_t>(p.y);
    item.w = static_cast<int32_t>(p.width);
    item.h = static_cast<int32_t>(p.height);
    CMenu9YesNoNull* self = this;
    item.callback = [self](const MouseMenuItemID& id, const MouseMenuItem&) {
      CMenu9YesNoListObj* l = self->list;
      if (!l) return;
      const int32_t r = id.id - kMenu9YesNoRegionBase;
      if (r != l->cursor) {
        const int32_t old = l->cursor;
        l->cursor = r;
        l->OnCursorMoved(r, old);
      }
      if (id.kind == 1) {
        const Menu9Payload p{{r, 0}};
        self->OnMessage(l, kMenu9MsgDecide, p);
      }
    };
    ClickRegionAdd(kMenu9YesNoClickGroup, MouseMenuItemID{kMenu9YesNoRegionBase + row, 0}, item);
    ClickRegionAdd(kMenu9YesNoClickGroup, MouseMenuItemID{kMenu9YesNoRegionBase + row, 1}, item);
  }
  ClickRegionActivate(kMenu9YesNoClickGroup, true);
  ClickRegionUpdate(kClickGroupAll);
}

void CMenu9YesNoNull::OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  if (code == kMenu9MsgPointer) {
    RegisterRowRegions();
    return;
  }
  if (listener && listener != this) {
    SendMessage(listener, code, &payload);
    return;
  }
  (void)sender;
  switch (code) {
    case kMenu9MsgCursorMoved:
      Sound(1001);
      break;
    case kMenu9MsgDecide:
      if (decideSound) Sound(999);
      if (closesItself) {
        result = payload.values[0];
        CloseTree(1, true, false, 0);
      }
      break;
    case kMenu9MsgCancel:
      if (closesItself && cancelAllowed) {
        if (cancelSound) Sound(1000);
        cancelled = 1;
        CloseTree(1, true, false, 0);
      } else {
        Sound(1005);
      }
      break;
    default:
      break;
  }
}

bool CMenu9YesNoNull::Close(int32_t depth, int32_t mode) {
  ClickRegionDeactivateAll(true);
  if (!CMenu9NullBase::Close(depth, mode)) return false;
  if (ringEntry) {
    ringEntry->resultCode = cancelled ? 1 : 0;
    ringEntry->resultValue = result;
  }
  if (mode == kMenu9CloseDelete) {
    questionWindow = nullptr;
    choiceWindow = nullptr;
    list = nullptr;
    backdrop = nullptr;
  }
  return true;
}

void Menu9DialogSetText1(CMenu9YesNoNull* dialog, const char* text) {
  if (!dialog) return;
  CopyText(dialog->label1, sizeof dialog->label1, text && text[0] ? text : LiteralText(kMenu9TextYes));
}

void Menu9DialogSetText2(CMenu9YesNoNull* dialog, const char* text) {
  if (!dialog) return;
  CopyText(dialog->label2, sizeof dialog->label2, text && text[0] ? text : LiteralText(kMenu9TextNo));
}

void Menu9DialogSetQuestion(CMenu9YesNoNull* dialog, const char* text) {
  if (dialog) CopyText(dialog->question, sizeof dialog->question, text);
}

int32_t Menu9PopupTextOfKind(char* buffer, int32_t kind) {
  if (!buffer) return 0;
  if (kind == 0) {
    buffer[0] = '\0';
    return 0;
  }
  static constexpr int32_t kTexts[3] = {775, 776, 1315};
  if (kind >= 1 && kind <= 3) CopyText(buffer, kMenu9DialogQuestionBytes, LiteralText(kTexts[kind - 1]));
  return 1;
}

// ---- The pop-up -------------------------------------------------------------------------------

CMenu9PopupMessageNull::CMenu9PopupMessageNull() {
  classId = kMenu9ClassPopupMessage;
  SetName("PopupMessageNull");
  anchorX = 4;
  anchorY = 5;
  JumpSize(256.0f, 128.0f);
  slideKind = zoomKind = fadeMode = 0;
}

CMenu9PopupMessageNull::~CMenu9PopupMessageNull() = default;

bool CMenu9PopupMessageNull::Open() {
  if (!CMenu9NullBase::Open()) return false;
  slideKind = zoomKind = fadeMode = 0;
  window = new (std::nothrow) CMenu9WindowObj2(windowStyle);
  if (!window) return true;
  Menu9AppendChild(this, window);
  window->fontSize = fontSize;
  window->SetText(message);
  window->anchorX = window->anchorY = 3;
  window->JumpPos(0.0f, 0.0f);
  window->margins[0] = window->margins[2] = 64.0f;
  window->margins[1] = window->margins[3] = 48.0f;
  window->FitToText(176.0f);
  window->slideKind = 0;
  window->zoomKind = 2;
  window->fadeMode = 1;
  window->priority = priority;
  if (modal) {
    Menu9PushInputFocus(this, true);
    window->focusOwner = this;
  }
  window->TweenStep(0.0f);
  window->Layout();
  JumpSize(window->width, window->height);
  window->continueMark = continueMark;
  window->continueMarkOffset[0] = continueMarkOffset[0];
  window->continueMarkOffset[1] = continueMarkOffset[1];
  window->OpenTree(true, true, false, 0);
  return true;
}

void CMenu9PopupMessageNull::OnUpdate(float dt) { InputIfFocused(dt); }

void CMenu9PopupMessageNull::OnDecide(const int32_t* values, int32_t count) {
  CMenu9NullBase::OnDecide(values, count);
  if (modal) {
    CloseTree(1, true, false, 0);
    Sound(1003);
  }
}

void CMenu9PopupMessageNull::OnCancel(const int32_t* values, int32_t count) {
  CMenu9NullBase::OnCancel(values, count);
  if (modal) {
    CloseTree(1, true, false, 0);
    Sound(1003);
  }
}

bool CMenu9PopupMessageNull::Close(int32_t depth, int32_t mode) {
  if (!CMenu9NullBase::Close(depth, mode)) return false;
  if (mode == kMenu9CloseDelete) window = nullptr;
  return true;
}

// ---- Screen type 6 ----------------------------------------------------------------------------

void Menu9RegisterYesNoScreen() {
  Menu9ScreenClass screen;
  screen.create = []() -> CMenu9BaseNode* { return new (std::nothrow) CMenu9YesNoNull(); };
  Menu9RegisterScreen(kMenu9ScreenYesNo, screen);
}
