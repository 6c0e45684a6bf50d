// The input focus: the stack of 64, the frame stamp, modal holders and the default input map.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "support/capture.h"
#include "support/menu9_harness.h"

namespace {

// A node that reads the input while focused, as the lists do from their update hooks; with
// pushSelf it takes the focus in its first update.
class InputNode : public Menu9ProbeNode {
 public:
  explicit InputNode(const char* nodeName, bool pushSelf = false) : Menu9ProbeNode(nodeName), pushSelf_(pushSelf) {}
  void OnUpdate(float dt) override {
    if (pushSelf_) {
      Menu9PushInputFocus(this, false);
      pushSelf_ = false;
    }
    InputIfFocused(dt);
  }

 private:
  bool pushSelf_;
};

// An open node with its first update behind it, under a parent.
template <typename Node = Menu9ProbeNode, typename... Args>
Node* Shown(CMenu9BaseNode* parent, Args... args) {
  auto* node = new Node(args...);
  Menu9AppendChild(parent, node);
  node->slideDuration = 0.0f;
  node->OpenTree(true, false, true, 0);
  return node;
}

Menu9FocusStack& Stack() { return GetMenu9Area().focus; }

}  // namespace

// Pushed in frame f, a node reads the input from frame f + 1; what it consumes no other node
// reads in that frame.
TEST(Menu9Focus, APushedNodeReadsInputFromTheNextFrame) {
  Menu9Harness h;
  Menu9ProbeNode listener("listener");
  auto* list = new InputNode("list", true);
  Menu9AppendChild(h.system()->layers[1], list);
  list->listener = &listener;
  list->slideDuration = 0.0f;
  list->OpenTree(true, false, false, 0);
  MenuInputFrame decide;
  decide.triggered = {12};
  h.Frame(decide);  // the push happens in this frame's update
  EXPECT_TRUE(listener.messages.empty());
  EXPECT_EQ(Menu9FocusedNode(true, -1), nullptr);
  EXPECT_EQ(Menu9FocusedNode(false, -1), list);
  h.Frame(decide);
  ASSERT_EQ(listener.messages.size(), 1u);
  EXPECT_EQ(listener.messages[0].code, kMenu9MsgDecide);
  EXPECT_EQ(Stack().changeFrame, h.canvas().frame);
  list->InputIfFocused(1.0f);  // consumed this frame
  EXPECT_EQ(listener.messages.size(), 1u);
  h.Frame(MenuInputFrame{});  // nothing pressed: nothing consumed
  EXPECT_EQ(listener.messages.size(), 1u);
  EXPECT_EQ(Stack().changeFrame, h.canvas().frame - 1);
}

// A modal holder on top blocks a list outside its subtree that polls the input, not the nodes
// inside it; while it closes, the focus passes to the entry below.
TEST(Menu9Focus, AModalHolderBlocksNodesOutsideIt) {
  Menu9Harness h;
  CMenu9BaseNode* screen = Shown(h.system()->layers[1], "screen");
  Menu9ProbeNode* list = Shown(screen, "list");
  Menu9PushInputFocus(list, false);
  CMenu9BaseNode* page = Shown(screen, "page");
  CMenu9BaseNode* dummy = page->AddFocusDummy("PageDummy");
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->classId, kMenu9ClassNullBase);
  EXPECT_EQ(dummy->parent, page);
  EXPECT_TRUE(dummy->flags & kMenu9FlagModal);
  Menu9ProbeNode* inside = Shown(dummy, "inside");
  EXPECT_TRUE(Menu9BlockedByModal(list));
  EXPECT_FALSE(Menu9BlockedByModal(inside));
  EXPECT_FALSE(Menu9BlockedByModal(dummy));
  EXPECT_EQ(Menu9FocusedNode(false, -1), dummy);
  // A second holder of the name kills the first (the sweep removes it) and takes its place.
  CMenu9BaseNode* again = page->AddFocusDummy("PageDummy");
  EXPECT_EQ(dummy->state, kMenu9Idle);
  EXPECT_EQ(dummy->closeMode, 1);
  EXPECT_EQ(Menu9FocusedNode(false, -1), again);
  again->slideDuration = 6.0f;
  again->CloseTree(1, true, false, 0);
  EXPECT_EQ(Menu9FocusedNode(false, -1), nullptr);  // closing passes down, to the killed one...
  Menu9PopInputFocus(dummy);
  EXPECT_EQ(Menu9FocusedNode(false, -1), list);  // ...and to the list once that is off
  EXPECT_FALSE(Menu9BlockedByModal(list));
  // Destruction pops: after the sweep only the list is left on the stack.
  h.Frames(8);
  EXPECT_EQ(Stack().entries[Stack().top].node, list);
  EXPECT_EQ(Stack().entries[Stack().top].below, -1);
}

// The stack: a node is on it once, a pop from the middle keeps the order, the 65th node is not
// pushed.
TEST(Menu9Focus, StackOrderAndCapacity) {
  Menu9Harness h;
  std::vector<std::unique_ptr<Menu9ProbeNode>> nodes;
  for (int32_t i = 0; i < 65; ++i) {
    nodes.push_back(std::make_unique<Menu9ProbeNode>("n"));
    nodes.back()->state = kMenu9Open;
  }
  Menu9PushInputFocus(nodes[0].get(), true);
  Menu9PushInputFocus(nodes[1].get(), false);
  Menu9PushInputFocus(nodes[2].get(), false);
  Menu9PushInputFocus(nodes[0].get(), false);  // moved to the top, no longer modal
  EXPECT_EQ(Menu9FocusedNode(false, -1), nodes[0].get());
  EXPECT_FALSE(nodes[0]->flags & kMenu9FlagModal);
  Menu9PopInputFocus(nodes[2].get());
  std::vector<CMenu9BaseNode*> order;
  for (int32_t i = Stack().top; i >= 0; i = Stack().entries[i].below) order.push_back(Stack().entries[i].node);
  EXPECT_EQ(order, (std::vector<CMenu9BaseNode*>{nodes[0].get(), nodes[1].get()}));
  Menu9PopInputFocus(nodes[5].get());  // not on the stack: nothing
  for (int32_t i = 2; i < 64; ++i) Menu9PushInputFocus(nodes[static_cast<size_t>(i)].get(), false);
  const std::string out = CaptureStdout([&] { Menu9PushInputFocus(nodes[64].get(), true); });
  EXPECT_EQ(out, "!Err! Menu9 input focus tarin!!\n\n");
  EXPECT_EQ(Menu9FocusedNode(false, -1), nodes[63].get());
  EXPECT_FALSE(nodes[64]->flags & kMenu9FlagModal);
}

// A pop that finds the new top entry free logs the break and repairs the chain.
TEST(Menu9Focus, ABrokenChainIsRepaired) {
  Menu9Harness h;
  Menu9ProbeNode a("a"), b("b"), c("c");
  for (Menu9ProbeNode* n : {&a, &b, &c}) n->state = kMenu9Open;
  Menu9PushInputFocus(&a, false);
  Menu9PushInputFocus(&b, false);
  Menu9PushInputFocus(&c, false);
  Stack().entries[1].node = nullptr;  // b's entry lost without being unlinked
  const std::string out = CaptureStdout([&] { Menu9PopInputFocus(&c); });
  EXPECT_EQ(out, "!Err! Menu9 input focus[1] is broken!!\n\n");
  // The lost entry is freed and the walk down its links finds a again.
  EXPECT_EQ(Stack().top, 0);
  EXPECT_EQ(Stack().entries[0].above, -1);
  EXPECT_EQ(Stack().entries[1].below, -1);
  EXPECT_EQ(Stack().entries[2].node, nullptr);
  EXPECT_EQ(Menu9FocusedNode(false, -1), &a);
  Menu9PushInputFocus(&b, false);  // the stack takes pushes again, into the lowest free entry
  EXPECT_EQ(Stack().top, 1);
  EXPECT_EQ(Menu9FocusedNode(false, -1), &b);
  Menu9PopInputFocus(&b);
  EXPECT_EQ(Menu9FocusedNode(false, -1), &a);
}

// The default input map: the first test that holds wins; with each row's input and every later
// row's held at once, that row's message goes out.
TEST(Menu9Focus, DefaultInputOrder) {
  Menu9Harness h;
  struct Row {
    void (*add)(MenuInputFrame& f);
    int32_t code;
  };
  const Row rows[] = {
      {[](MenuInputFrame& f) { f.triggered.insert(12); }, 4},
      {[](MenuInputFrame& f) { f.triggered.insert(13); }, 5},
      {[](MenuInputFrame& f) { f.triggered.insert(2); }, 6},
      {[](MenuInputFrame& f) { f.triggered.insert(1); }, 7},
      {[](MenuInputFrame& f) { f.triggered.insert(6); }, 8},
      {[](MenuInputFrame& f) { f.triggered.insert(7); }, 9},
      {[](MenuInputFrame& f) { f.actions.insert(9); }, 10},
      {[](MenuInputFrame& f) { f.actions.insert(8); }, 11},
      {[](MenuInputFrame& f) { f.repeated.insert(10); }, 12},
      {[](MenuInputFrame& f) { f.repeated.insert(11); }, 13},
      {[](MenuInputFrame& f) { f.repeated.insert(8); }, 14},
      {[](MenuInputFrame& f) { f.repeated.insert(9); }, 15},
  };
  Menu9ProbeNode listener("listener"), node("node");
  node.listener = &listener;
  constexpr size_t kRows = sizeof rows / sizeof rows[0];
  for (size_t i = 0; i < kRows; ++i) {
    MenuInputFrame f;
    for (size_t j = i; j < kRows; ++j) rows[j].add(f);
    h.Input(f);
    listener.messages.clear();
    EXPECT_TRUE(node.OnInput(&node)) << i;
    ASSERT_EQ(listener.messages.size(), 1u) << i;
    EXPECT_EQ(listener.messages[0].code, rows[i].code) << i;
    EXPECT_EQ(listener.messages[0].payload.values[0], 0);
  }
  h.Input(MenuInputFrame{});
  listener.messages.clear();
  EXPECT_FALSE(node.OnInput(&node));
  EXPECT_TRUE(listener.messages.empty());
}
