// The input focus: one menu node at a time reads the pad and keys, the node on top of a stack
// of 64 entries threaded into a doubly linked list. A modal entry makes nodes outside its
// subtree ignore input even when they poll it; the focus-change frame keeps one press from
// being read twice in the frame the focus changes. Game thread only.
#pragma once
#include <cstdint>

class CMenu9BaseNode;
struct PadBindings;

constexpr int32_t kMenu9FocusEntries = 64;

struct Menu9FocusEntry {
  CMenu9BaseNode* node = nullptr;  // null: free
  int32_t below = -1;              // -1: bottom
  int32_t above = -1;              // -1: top
};

struct Menu9FocusStack {
  Menu9FocusEntry entries[kMenu9FocusEntries];
  int32_t top = -1;          // -1: empty
  int32_t changeFrame = -1;  // the frame of the last push or consumed input
};

// Every entry free, top -1.
void Menu9FocusReset(Menu9FocusStack* stack);
// Makes the node the top (moving it there when it is already on the stack).
void Menu9PushInputFocus(CMenu9BaseNode* node, bool modal);
// Takes the node off wherever it is; nothing when it is not there.
void Menu9PopInputFocus(CMenu9BaseNode* node);
// The node that owns input, searching down from entry start (the top when start < 0): a closing
// node passes it to the entry below; with checkFrame none in the frame the focus changed.
CMenu9BaseNode* Menu9FocusedNode(bool checkFrame, int32_t start);
// Whether the node must ignore input because a modal node elsewhere holds the focus.
bool Menu9BlockedByModal(const CMenu9BaseNode* node);
// The pad bindings menus read: the game's, else those of the game context the menus run for.
const PadBindings* Menu9PadBindings();
