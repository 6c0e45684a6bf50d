#include "menu9/menu9_focus.h"

#include <new>

#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_bases.h"
#include "platform/action_bindings.h"

namespace {

Menu9FocusStack& Stack() { return GetMenu9Area().focus; }

void SetModal(CMenu9BaseNode* node, bool modal) {
  if (modal) node->flags |= kMenu9FlagModal;
  else node->flags &= ~kMenu9FlagModal;
}

bool Usable(int32_t i) { return i >= 0 && i < kMenu9FocusEntries; }

}  // namespace

void Menu9FocusReset(Menu9FocusStack* stack) {
  for (Menu9FocusEntry& e : stack->entries) e = Menu9FocusEntry{};
  stack->top = -1;
  stack->changeFrame = -1;
}

void Menu9PushInputFocus(CMenu9BaseNode* node, bool modal) {
  if (!node) return;
  Menu9PopInputFocus(node);
  Menu9FocusStack& s = Stack();
  int32_t free = -1;
  for (int32_t i = 0; i < kMenu9FocusEntries; ++i)
    if (!s.entries[i].node) {
      free = i;
      break;
    }
  if (free < 0) {
    ErrorLog("Menu9 input focus tarin!!\n");
    return;
  }
  Menu9FocusEntry& e = s.entries[free];
  e.node = node;
  SetModal(node, modal);
  e.below = s.top;
  e.above = -1;
  if (Usable(s.top)) s.entries[s.top].above = free;
  s.top = free;
  s.changeFrame = Menu9FrameNumber();
}

void Menu9PopInputFocus(CMenu9BaseNode* node) {
  if (!node) return;
  Menu9FocusStack& s = Stack();
  int32_t i = s.top;
  // The links come from the table itself; a chain longer than the table is a broken one.
  for (int32_t guard = 0; Usable(i) && s.entries[i].node != node && guard < kMenu9FocusEntries; ++guard)
    i = s.entries[i].below;
  if (!Usable(i) || s.entries[i].node != node) return;
  Menu9FocusEntry& e = s.entries[i];
  if (Usable(e.below)) s.entries[e.below].above = e.above;
  if (Usable(e.above)) s.entries[e.above].below = e.below;
  SetModal(node, false);
  if (e.above == -1) {
    s.top = e.below;
    if (Usable(s.top) && !s.entries[s.top].node) {
      ErrorLog("Menu9 input focus[%d] is broken!!\n", s.top);
      int32_t t = s.top;
      for (int32_t guard = 0; Usable(t) && !s.entries[t].node && guard < kMenu9FocusEntries; ++guard) {
        const int32_t below = s.entries[t].below;
        s.entries[t] = Menu9FocusEntry{};
        t = below;
      }
      s.top = Usable(t) && s.entries[t].node ? t : -1;
      if (Usable(s.top)) s.entries[s.top].above = -1;
    }
  }
  e = Menu9FocusEntry{};
}

CMenu9BaseNode* Menu9FocusedNode(bool checkFrame, int32_t start) {
  Menu9FocusStack& s = Stack();
  int32_t i = start < 0 ? s.top : start;
  for (int32_t guard = 0; Usable(i) && guard < kMenu9FocusEntries; ++guard) {
    CMenu9BaseNode* node = s.entries[i].node;
    if (!node) return nullptr;
    switch (node->state) {
      case kMenu9Opening:
      case kMenu9Open:
        if (checkFrame && s.changeFrame == Menu9FrameNumber()) return nullptr;
        return node;
      case kMenu9Closing:
        i = s.entries[i].below;
        break;
      default:
        return nullptr;
    }
  }
  return nullptr;
}

bool Menu9BlockedByModal(const CMenu9BaseNode* node) {
  Menu9FocusStack& s = Stack();
  if (!Usable(s.top) || !s.entries[s.top].node) return false;
  const CMenu9BaseNode* q = s.entries[s.top].node;
  switch (q->state) {
    case kMenu9Opening:
    case kMenu9Open:
      break;
    case kMenu9Closing: {
      const int32_t below = s.entries[s.top].below;
      if (!Usable(below)) return false;
      q = Menu9FocusedNode(false, below);
      if (!q) return false;
      break;
    }
    default:
      return false;
  }
  if (!(q->flags & kMenu9FlagModal)) return false;
  for (const CMenu9BaseNode* n = node; n; n = n->parent)
    if (n == q) return false;
  return true;
}

// ---- The node's input slots ------------------------------------------------------------------

void CMenu9BaseNode::InputIfFocused(float) {
  Menu9FocusStack& s = Stack();
  CMenu9BaseNode* focused = nullptr;
  if (Usable(s.top) && s.entries[s.top].node) {
    CMenu9BaseNode* top = s.entries[s.top].node;
    if (top->state == kMenu9Opening || top->state == kMenu9Open) {
      if (s.changeFrame != Menu9FrameNumber()) focused = top;
    } else if (top->state == kMenu9Closing) {
      const int32_t below = s.entries[s.top].below;
      if (Usable(below)) focused = Menu9FocusedNode(true, below);
    }
  }
  if (focused == this && OnInput(focused)) s.changeFrame = Menu9FrameNumber();
}

const PadBindings* Menu9PadBindings() {
  const PadBindings* pad = GetGamePadBindings();
  if (GameContext* game = GetMenu9Area().game; !pad && game) pad = game->padBindings.get();
  return pad;
}

bool CMenu9BaseNode::OnInput(CMenu9BaseNode*) {
  const PadBindings* pad = Menu9PadBindings();
  const ActionBindings& actions = GetActionBindings();
  auto triggered = [pad](int32_t slot, int32_t remap) { return pad && IsPadTriggered(*pad, slot, remap) != 0; };
  auto repeated = [pad](int32_t slot) { return pad && IsPadRepeated(*pad, slot) != 0; };
  auto pressed = [&actions](int32_t action) { return CheckAction(actions, action, kCheckPressed) != 0; };
  if (triggered(12, 1)) OnDecide(nullptr, 0);
  else if (triggered(13, 1)) OnCancel(nullptr, 0);
  else if (triggered(2, 0)) OnButton6(nullptr, 0);
  else if (triggered(1, 0)) OnButton7(nullptr, 0);
  else if (triggered(6, 0)) OnButton8(nullptr, 0);
  else if (triggered(7, 0)) OnButton9(nullptr, 0);
  else if (pressed(9)) OnButton10(nullptr, 0);
  else if (pressed(8)) OnButton11(nullptr, 0);
  else if (repeated(10)) OnButton12(nullptr, 0);
  else if (repeated(11)) OnButton13(nullptr, 0);
  else if (repeated(8)) OnButton14(nullptr, 0);
  else if (repeated(9)) OnButton15(nullptr, 0);
  else return false;
  return true;
}

CMenu9BaseNode* CMenu9BaseNode::AddFocusDummy(const char* text) {
  KillAllNamed(text);
  auto* dummy = new (std::nothrow) CMenu9NullBase();
  if (!dummy) return nullptr;
  Menu9AppendChild(this, dummy);
  dummy->SetName(text);
  dummy->SetSize(kMenu9ParentSize, kMenu9ParentSize, true, 1, false, 0.0f);
  dummy->JumpPos(0.0f, 0.0f);
  dummy->anchorX = dummy->anchorY = 2;
  Menu9PushInputFocus(dummy, true);
  dummy->OpenTree(true, true, false, 0);
  return dummy;
}
