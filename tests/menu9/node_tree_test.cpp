// The node tree: anchors, follow modes, walks and searches, chains, the draw pass and the
// open/close life of a node with what the sweep does with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "menu9/menu9_bases.h"
#include "menu9/menu9_node.h"
#include "menu9/menu9_system.h"
#include "support/capture.h"
#include "support/menu9_harness.h"
#include "support/text_cat.h"

namespace {

// Hangs a probe under a parent (or under nothing) and gives it back.
Menu9ProbeNode* Probe(CMenu9BaseNode* parent, const char* name, int32_t classId = 22) {
  auto* node = new Menu9ProbeNode(name, classId);
  if (parent) Menu9AppendChild(parent, node);
  return node;
}

// An open probe with its first update done, so that it is drawable.
Menu9ProbeNode* Shown(CMenu9BaseNode* parent, const char* name, int32_t priority = 0) {
  Menu9ProbeNode* node = Probe(parent, name);
  node->priority = priority;
  node->slideDuration = 0.0f;
  node->OpenTree(true, false, true, 0);
  return node;
}

// Deletes a hand-built tree children first.
void Free(CMenu9BaseNode* node) {
  while (CMenu9BaseNode* child = node->firstChild) {
    Menu9Unlink(child);
    Free(child);
  }
  delete node;
}

}  // namespace

// Every anchor mode on the x axis, under a real parent (at 100, size 400 x 300) and under a layer
// root (class id 0, the whole screen): a node 201 wide at x 10.
TEST(Menu9Tree, AnchorModesUnderARealParentAndUnderALayerRoot) {
  Menu9Harness h;
  struct Row {
    int32_t mode;
    float real;   // under the real parent
    float layer;  // under the layer root
  };
  const Row rows[] = {
      {0, 110, 10},      {1, 309, 1729},    {2, 209, 869},     {3, 209.5f, 869.5f}, {4, 869, 869},
      {5, 449, 449},     {6, 110, 106},     {7, 110, 64},      {8, 309, 1633},      {9, 309, 835},
      {10, 110, 106},    {11, 110, 64},     {12, 309, 1633},   {13, 309, 835},      {14, 10, 10},
  };
  auto real = std::unique_ptr<Menu9ProbeNode>(Probe(nullptr, "parent"));
  real->JumpPos(100.0f, 50.0f);
  real->JumpSize(400.0f, 300.0f);
  for (const Row& r : rows) {
    for (CMenu9BaseNode* parent : {static_cast<CMenu9BaseNode*>(real.get()), h.system()->layers[1]}) {
      Menu9ProbeNode* node = Probe(parent, "child");
      node->anchorX = r.mode;
      CaptureStdout([&] {
        node->JumpSize(201.0f, 101.0f);
        node->JumpPos(10.0f, 20.0f);
      });
      EXPECT_FLOAT_EQ(node->absX, parent == real.get() ? r.real : r.layer) << "mode " << r.mode;
      Menu9Unlink(node);
      delete node;
    }
  }
  // The vertical margins: 54 at the top, 1026 at the bottom; and the right margin 1824.
  Menu9ProbeNode* node = Probe(h.system()->layers[1], "child");
  node->anchorX = 8;
  node->anchorY = 9;
  CaptureStdout([&] {
    node->JumpSize(200.0f, 100.0f);
    node->JumpPos(7.0f, 3.0f);
  });
  EXPECT_FLOAT_EQ(node->absX, 1624.0f + 7.0f);
  EXPECT_FLOAT_EQ(node->absY, 1026.0f - 100.0f + 3.0f);
}

// Without the platform service the fixed margins of modes 6-9 are noted once per layout; modes
// 10-13 and a real parent say nothing.
TEST(Menu9Tree, FixedMarginsAreNotedOnlyInModesSixToNine) {
  Menu9Harness h;
  auto parent = std::unique_ptr<Menu9ProbeNode>(Probe(nullptr, "parent"));
  for (int32_t mode = 0; mode <= 13; ++mode) {
    for (CMenu9BaseNode* p : {static_cast<CMenu9BaseNode*>(parent.get()), h.system()->layers[0]}) {
      Menu9ProbeNode* node = Probe(p, "n");
      node->anchorX = mode;
      const std::string out = CaptureStdout([&] { node->Layout(); });
      const bool noted = p != parent.get() && mode >= 6 && mode <= 9;
      EXPECT_EQ(out, noted ? "!Err! SystemServiceCore is unavailable!!\n\n" : "") << "mode " << mode;
      Menu9Unlink(node);
      delete node;
    }
  }
}

// Follow mode 1 takes the parent's place on the first update only; mode 2 on every update.
TEST(Menu9Tree, PositionFollowOneCapturesTheParentOnce) {
  Menu9Harness h;
  auto parent = std::unique_ptr<Menu9ProbeNode>(Probe(nullptr, "parent"));
  parent->JumpPos(100.0f, 0.0f);
  Menu9ProbeNode* once = Probe(parent.get(), "once");
  once->positionFollow = 1;
  Menu9ProbeNode* always = Probe(parent.get(), "always");
  parent->UpdateTree(0.0f, 0);
  EXPECT_FLOAT_EQ(once->absX, 100.0f);
  parent->JumpPos(300.0f, 0.0f);
  parent->UpdateTree(0.0f, 0);
  EXPECT_FLOAT_EQ(once->absX, 100.0f);
  EXPECT_FLOAT_EQ(always->absX, 300.0f);
  Free(parent.release());
}

// A search at depth 1 counts over the whole walk: A, its child A1, then A's sibling B.
TEST(Menu9Tree, SearchCountsMatchesOverTheWholeWalk) {
  Menu9Harness h;
  CMenu9BaseNode* top = Probe(nullptr, "top", 30);
  Menu9ProbeNode* a = Shown(top, "a");
  Menu9ProbeNode* a1 = Shown(a, "a1");
  Menu9ProbeNode* b = Shown(top, "b");
  const CMenu9BaseNode* want[] = {a, a1, b, nullptr};
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(Menu9FindByClassId(a, 22, n, 0, 1), want[n]) << n;
  // At depth 0 the walk stops at A's own subtree.
  EXPECT_EQ(Menu9FindByClassId(a, 22, 2, 0, 0), nullptr);
  // By name the same rule, and idle nodes do not count.
  a1->SetName("a");
  EXPECT_EQ(Menu9FindByName(a, "a", 1, 1), a1);
  a1->Kill();
  EXPECT_EQ(Menu9FindByName(a, "a", 1, 1), nullptr);
  EXPECT_EQ(Menu9FindByClassId(a, 22, 1, 1, 1), a1);  // flag 1 takes idle nodes
  // Every match of the parent's subtree closes once; the parent itself is not of the class.
  a1->OpenTree(true, false, true, 0);
  top->CloseAllOfClass(22, 1, true, false);
  for (CMenu9BaseNode* n : {static_cast<CMenu9BaseNode*>(a), static_cast<CMenu9BaseNode*>(a1),
                            static_cast<CMenu9BaseNode*>(b)}) {
    EXPECT_EQ(n->state, kMenu9Closing) << n->name;
    EXPECT_EQ(n->closeMode, 1) << n->name;
  }
  EXPECT_EQ(top->state, kMenu9Idle);
  // Killing by class leaves none of them open, each marked for deletion.
  for (Menu9ProbeNode* n : {a, a1, b}) n->state = kMenu9Open, n->closeMode = 0;
  top->KillAllOfClass(22);
  EXPECT_TRUE(top->IsTreeIdle(true, true, 0));
  EXPECT_TRUE(top->IsTreeFinished(false, true, 0));
  EXPECT_FALSE(top->IsTreeFinished(true, true, 0));  // its own close mode is still 0
  Free(top);
}

// The update walk in pre-order at either tween width: at depth 0 the node's own subtree, above 0
// its following siblings as well; a child that a hook hangs under its own node is visited in the
// same walk, as the node's first child is read after the node's update.
TEST(Menu9Tree, UpdateTreeWalksInPreOrderAtEitherWidth) {
  Menu9Harness h;
  struct Recorder : CMenu9BaseNode {
    Recorder(const char* text, std::string* log) : log(log) { SetName(text); }
    void OnUpdate(float) override {
      *log += std::string(name) + " ";
      if (grow && !firstChild) Menu9AppendChild(this, new Recorder("grown", log));
    }
    std::string* log;
    bool grow = false;
  };
  for (bool wide : {false, true}) {
    if (Menu9AllowWideTweens(wide) != wide) continue;  // no wide step on this processor
    std::string log;
    CMenu9BaseNode holder;
    auto add = [&log](CMenu9BaseNode* parent, const char* text) {
      auto* r = new Recorder(text, &log);
      Menu9AppendChild(parent, r);
      return r;
    };
    Recorder* top = add(&holder, "top");
    Recorder* a = add(top, "a");
    add(a, "a1")->grow = true;
    add(a, "a2");
    add(top, "b");
    add(add(&holder, "s"), "s1");
    top->UpdateTree(0.5f, 0);
    EXPECT_EQ(log, "top a a1 grown a2 b ") << (wide ? "wide" : "narrow");
    log.clear();
    top->UpdateTree(0.5f, 1);
    EXPECT_EQ(log, "top a a1 grown a2 b s s1 ") << (wide ? "wide" : "narrow");
    log.clear();
    a->UpdateTree(0.5f, -1);  // a below-zero depth follows no siblings one level down either
    EXPECT_EQ(log, "a a1 grown ") << (wide ? "wide" : "narrow");
    while (CMenu9BaseNode* child = holder.firstChild) {
      Menu9Unlink(child);
      Free(child);
    }
  }
  Menu9AllowWideTweens(true);
}

// Appending a node from the middle of a sibling chain moves the whole chain from its first member.
TEST(Menu9Tree, AppendChildMovesTheWholeChain) {
  Menu9Harness h;
  CMenu9BaseNode* from = Probe(nullptr, "from");
  CMenu9BaseNode* to = Probe(nullptr, "to");
  CMenu9BaseNode* kept = Probe(to, "kept");
  CMenu9BaseNode* c1 = Probe(from, "c1");
  CMenu9BaseNode* c2 = Probe(from, "c2");
  CMenu9BaseNode* c3 = Probe(from, "c3");
  Menu9AppendChild(to, c2);
  // The old parent keeps no link into the moved chain; appending a parent's own children again
  // changes nothing.
  EXPECT_EQ(from->firstChild, nullptr);
  Menu9AppendChild(to, c3);
  EXPECT_EQ(c3->next, nullptr);
  std::vector<CMenu9BaseNode*> order;
  for (CMenu9BaseNode* n = to->firstChild; n; n = n->next) {
    order.push_back(n);
    EXPECT_EQ(n->parent, to);
  }
  EXPECT_EQ(order, (std::vector<CMenu9BaseNode*>{kept, c1, c2, c3}));
  EXPECT_EQ(c1->prev, kept);
  // Unlinking the middle one closes the gap; unlinking the first moves the parent's first child.
  Menu9Unlink(c2);
  EXPECT_EQ(c1->next, c3);
  EXPECT_EQ(c3->prev, c1);
  Menu9Unlink(kept);
  EXPECT_EQ(to->firstChild, c1);
  EXPECT_EQ(c1->prev, nullptr);
  EXPECT_TRUE(Menu9IsInSubtree(to, c3, 0));
  EXPECT_FALSE(Menu9IsInSubtree(to, c2, 0));
  delete c2;
  delete kept;
  Free(to);
  delete from;
}

// The draw pass: priority order with tree order breaking ties, the node itself first when it
// draws, the alternate blend around its node, the frame's states back afterwards.
TEST(Menu9Tree, DrawOrderAndStates) {
  Menu9Harness h;
  RecordingMenu9Canvas& r = h.canvas();
  for (int32_t id : {0, 1, 2, 3, 5, 6, 7, 9}) r.states[id][0] = 40 + id, r.states[id][1] = 50 + id;
  CMenu9BaseNode* layer = h.system()->layers[1];
  Menu9ProbeNode* back = Shown(layer, "back", 5);
  Shown(back, "over", 9);
  Menu9ProbeNode* tieA = Shown(layer, "tieA", 7);
  Shown(tieA, "tieA1", 7);
  Shown(layer, "tieB", 7);
  Menu9ProbeNode* low = Shown(layer, "low", -3);
  low->flags |= kMenu9FlagAltBlend;
  Shown(layer, "hidden", 0)->Kill();      // idle: not drawn
  Probe(layer, "fresh")->Open();          // not yet updated: not drawn
  Shown(layer, "plain", 1)->classId = 0;  // class 0: not drawn
  EXPECT_TRUE(Menu9Harness::Golden("draw_order", h.DrawLayer(1)));
  for (int32_t id : {0, 1, 2, 3, 5, 6, 7, 9}) {
    EXPECT_EQ(r.states[id][0], 40 + id) << id;
    EXPECT_EQ(r.states[id][1], 50 + id) << id;
  }
  // Nothing drawable: the states are not touched at all.
  h.canvas().lines.clear();
  EXPECT_EQ(h.DrawLayer(3), "");
}

// Without renumbering the nodes keep the tree order they were given (a screen that numbers its
// own): priority, then that order, then the walk breaks the ties; with renumbering the walk's
// numbering wins again.
TEST(Menu9Tree, DrawWithoutRenumberingKeepsTheGivenTreeOrder) {
  Menu9Harness h;
  h.canvas().recordStates = false;
  CMenu9BaseNode* layer = h.system()->layers[1];
  Menu9ProbeNode* a = Shown(layer, "a", 300);
  Menu9ProbeNode* b = Shown(layer, "b", 300);
  Menu9ProbeNode* c = Shown(layer, "c", 300);
  Menu9ProbeNode* d = Shown(layer, "d", -70000);
  a->treeOrder = 9, b->treeOrder = 4, c->treeOrder = 4, d->treeOrder = 1;
  h.canvas().Clear();
  layer->DrawTree(1.0f, false);
  EXPECT_EQ(h.canvas().Log(), "draw d f=1\ndraw b f=1\ndraw c f=1\ndraw a f=1\n");
  h.canvas().Clear();
  layer->DrawTree(1.0f, true);
  EXPECT_EQ(h.canvas().Log(), "draw d f=1\ndraw a f=1\ndraw b f=1\ndraw c f=1\n");
}

// A frame draws in its own order whatever the frames before drew: priorities that change, nodes
// that stop or start drawing with the count unchanged, and trees drawn from inside a draw hook,
// more of them than DrawTree keeps orders for.
namespace {
// Draws other trees from its own draw.
class NestingNode : public Menu9ProbeNode {
 public:
  using Menu9ProbeNode::Menu9ProbeNode;
  void OnDraw(float factor) override {
    Menu9ProbeNode::OnDraw(factor);
    for (CMenu9BaseNode* root : inner) root->DrawTree(factor, true);
  }
  std::vector<CMenu9BaseNode*> inner;
};
}  // namespace

TEST(Menu9Tree, EachFrameDrawsInItsOwnOrder) {
  Menu9Harness h;
  h.canvas().recordStates = false;
  CMenu9BaseNode* layer = h.system()->layers[1];
  Menu9ProbeNode* a = Shown(layer, "a", 1);
  Menu9ProbeNode* b = Shown(layer, "b", 2);
  Menu9ProbeNode* c = Shown(layer, "c", 3);
  EXPECT_EQ(h.DrawLayer(1), "draw a f=1\ndraw b f=1\ndraw c f=1\n");
  EXPECT_EQ(h.DrawLayer(1), "draw a f=1\ndraw b f=1\ndraw c f=1\n");
  c->priority = 0;
  EXPECT_EQ(h.DrawLayer(1), "draw c f=1\ndraw a f=1\ndraw b f=1\n");
  b->priority = 0;  // ties go by the walk
  EXPECT_EQ(h.DrawLayer(1), "draw b f=1\ndraw c f=1\ndraw a f=1\n");
  a->Kill();
  Shown(layer, "d", -1);  // three drawables again
  EXPECT_EQ(h.DrawLayer(1), "draw d f=1\ndraw b f=1\ndraw c f=1\n");

  // Ten trees of two nodes each, drawn from the hook of the layer's first node to draw; each
  // tree's first node draws last.
  auto* host = new NestingNode("host");
  host->priority = -5;
  host->slideDuration = 0.0f;
  Menu9AppendChild(layer, host);
  host->OpenTree(true, false, true, 0);
  Shown(layer, "e", 6);
  std::vector<std::unique_ptr<CMenu9BaseNode>> roots;
  std::string inner;
  for (int32_t i = 0; i < 10; ++i) {
    roots.push_back(std::make_unique<CMenu9BaseNode>());
    const std::string first = Cat("t", i, "a"), second = Cat("t", i, "b");
    Shown(roots.back().get(), first.c_str(), 2);
    Shown(roots.back().get(), second.c_str(), 1);
    host->inner.push_back(roots.back().get());
    inner += "draw " + second + " f=1\ndraw " + first + " f=1\n";
  }
  const std::string frame = "draw host f=1\n" + inner + "draw d f=1\ndraw b f=1\ndraw c f=1\ndraw e f=1\n";
  EXPECT_EQ(h.DrawLayer(1), frame);
  EXPECT_EQ(h.DrawLayer(1), frame);
  for (auto& root : roots) Free(root.release());
}

// At most 256 nodes draw; those further on in the walk are left out.
TEST(Menu9Tree, DrawTreeCollectsAtMost256Nodes) {
  Menu9Harness h;
  h.canvas().recordStates = false;
  for (int32_t i = 0; i < 300; ++i) Shown(h.system()->layers[2], Cat("n", i).c_str(), 300 - i);
  const std::string list = h.DrawLayer(2);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 256);
  EXPECT_NE(list.find("draw n255 "), std::string::npos);
  EXPECT_EQ(list.find("draw n256 "), std::string::npos);
  // Highest priority number last, and n0 has the highest.
  EXPECT_EQ(list.rfind("draw n0 f=1\n"), list.size() - std::string("draw n0 f=1\n").size());
}

// Open and Close refuse what the state does not allow and change nothing then.
TEST(Menu9Tree, OpenAndCloseRefusals) {
  Menu9Harness h;
  Menu9ProbeNode node("n");
  EXPECT_FALSE(node.Close(0, 1));
  EXPECT_EQ(node.state, kMenu9Idle);
  EXPECT_TRUE(node.Open());
  node.slideTimer = 2.0f;
  EXPECT_FALSE(node.Open());
  EXPECT_EQ(node.state, kMenu9Opening);
  EXPECT_FLOAT_EQ(node.slideTimer, 2.0f);
  EXPECT_TRUE(node.Close(0, 1));  // accepted while opening
  EXPECT_FALSE(node.Close(0, 1));
  EXPECT_EQ(node.state, kMenu9Closing);
  node.state = kMenu9Open;
  EXPECT_FALSE(node.Open());
  // With the default 6 time units the node opens in six steps of 1.
  Menu9ProbeNode slow("slow");
  slow.OpenTree(true, false, false, 0);
  for (int32_t i = 0; i < 5; ++i) slow.UpdateNode(1.0f);
  EXPECT_EQ(slow.state, kMenu9Opening);
  slow.UpdateNode(1.0f);
  EXPECT_EQ(slow.state, kMenu9Open);
}

// The sweep: an idle node never asked to close stays; close mode 1 deletes once idle; close
// mode 2 parks the node (with its subtree) under layer 4; a node inside a parked ancestor stays
// with it; a watcher is told when its node goes.
TEST(Menu9Tree, CloseModesDeleteAndPark) {
  Menu9Harness h;
  Menu9System* s = h.system();
  const Menu9ScreenHandle handle = Menu9OpenScreen(s, 1, 0, false);
  CMenu9BaseNode* screen = Menu9ScreenByHandle(s, handle)->node;
  screen->OpenTree(true, true, true, 0);
  CMenu9BaseNode* idle = Probe(screen, "idle");
  Menu9ProbeNode* gone = Shown(screen, "gone");
  Menu9ProbeNode* parked = Shown(screen, "parked");
  Menu9ProbeNode* inside = Shown(parked, "inside");
  CMenu9BaseNode* watch = gone;
  gone->watcher = &watch;
  gone->slideDuration = parked->slideDuration = inside->slideDuration = 0.0f;
  gone->CloseTree(1, true, false, 0);
  parked->CloseTree(2, true, false, 0);
  inside->closeMode = 1;
  h.Frame();
  EXPECT_EQ(watch, nullptr);
  EXPECT_EQ(idle->parent, screen);
  EXPECT_EQ(screen->firstChild, idle);
  EXPECT_EQ(idle->next, nullptr);
  EXPECT_EQ(parked->parent, s->layers[4]);
  EXPECT_EQ(inside->parent, parked);
  // Another sweep leaves the parked node where it is.
  h.Frame();
  EXPECT_EQ(s->layers[4]->firstChild, parked);
  EXPECT_EQ(parked->next, nullptr);
  // A mode-2 node inside a screen closed with mode 1 takes the screen's mode and goes with it.
  Menu9ProbeNode* nested = Shown(screen, "nested");
  nested->closeMode = 2;
  screen->slideDuration = nested->slideDuration = 0.0f;
  idle->slideDuration = 0.0f;
  screen->CloseTree(1, true, false, 0);
  h.Frames(2);
  EXPECT_EQ(s->layers[1]->firstChild, nullptr);
  EXPECT_EQ(Menu9ScreenByHandle(s, handle)->node, nullptr);
  EXPECT_EQ(s->layers[4]->firstChild, parked);
}

// A node without children has no bounds; with children, the box of their screen rectangles.
TEST(Menu9Tree, SubtreeBounds) {
  Menu9Harness h;
  auto root = std::unique_ptr<Menu9ProbeNode>(Probe(nullptr, "root"));
  Menu9Rect r{1, 1, 1, 1};
  root->SubtreeBounds(&r, 0);
  EXPECT_EQ(r.left, 0.0f);
  EXPECT_EQ(r.right, 0.0f);
  root->JumpPos(10.0f, 20.0f);
  Menu9ProbeNode* a = Probe(root.get(), "a");
  a->JumpPos(5.0f, 5.0f);
  a->JumpSize(100.0f, 50.0f);
  Menu9ProbeNode* b = Probe(a, "b");
  b->JumpPos(-30.0f, 90.0f);
  b->JumpSize(10.0f, 10.0f);
  root->SubtreeBounds(&r, 0);
  EXPECT_FLOAT_EQ(r.left, -15.0f);
  EXPECT_FLOAT_EQ(r.top, 25.0f);
  EXPECT_FLOAT_EQ(r.right, 115.0f);
  EXPECT_FLOAT_EQ(r.bottom, 125.0f);
  Free(root.release());
}

// Colour: the parent's multiply and add colours pass down, the slide alpha fades, the results
// are clamped and the added alpha is always 0.
TEST(Menu9Tree, ColourPropagation) {
  Menu9Harness h;
  auto parent = std::unique_ptr<Menu9ProbeNode>(Probe(nullptr, "parent"));
  const float half[4] = {0.5f, 0.5f, 2.0f, 0.5f};
  parent->SetColor(half, false, 1, false, 0.0f);
  parent->addColour[0] = 0.75f;
  parent->addColour[3] = 0.5f;
  Menu9ProbeNode* child = Probe(parent.get(), "child");
  child->addColour[0] = 0.5f;
  child->fadeMode = 1;
  child->slideDuration = 4.0f;
  parent->OpenTree(true, true, false, 0);
  parent->UpdateTree(1.0f, 0);
  EXPECT_FLOAT_EQ(child->finalColour[0], 0.5f);
  EXPECT_FLOAT_EQ(child->finalColour[2], 1.0f);
  EXPECT_FLOAT_EQ(child->finalColour[3], 0.5f * 0.25f);
  EXPECT_FLOAT_EQ(child->finalAdd[0], 1.0f);
  EXPECT_FLOAT_EQ(child->finalAdd[3], 0.0f);
  child->colourFollow = 0;
  parent->UpdateTree(1.0f, 0);
  EXPECT_FLOAT_EQ(child->finalColour[0], 1.0f);
  EXPECT_FLOAT_EQ(child->finalAdd[0], 0.5f);
  Free(parent.release());
}

// Messages go to the target, else to the listener; the button slots carry at most two values.
TEST(Menu9Tree, MessagesAndButtonPayloads) {
  Menu9Harness h;
  Menu9ProbeNode listener("listener"), other("other"), sender("sender");
  sender.SendMessage(nullptr, 3, nullptr);  // no target, no listener: nothing
  sender.listener = &listener;
  const int32_t three[3] = {7, 8, 9};
  sender.OnDecide(three, 3);
  sender.OnCancel(three, 1);
  sender.OnButton15(nullptr, 2);
  sender.OnButton6(three, 0);
  const Menu9Payload p{{4, 5}};
  sender.SendMessage(&other, 2, &p);
  ASSERT_EQ(listener.messages.size(), 4u);
  struct Want {
    int32_t code, a, b;
  };
  const Want want[] = {{4, 7, 8}, {5, 7, 0}, {15, 0, 0}, {6, 0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(listener.messages[i].sender, &sender);
    EXPECT_EQ(listener.messages[i].code, want[i].code);
    EXPECT_EQ(listener.messages[i].payload.values[0], want[i].a);
    EXPECT_EQ(listener.messages[i].payload.values[1], want[i].b);
  }
  ASSERT_EQ(other.messages.size(), 1u);
  EXPECT_EQ(other.messages[0].payload.values[1], 5);
}

// Killing a node with effects stops them for good and detaches a following one.
TEST(Menu9Tree, KillReleasesTheNodesEffects) {
  Menu9Harness h;
  Menu9ProbeNode node("fx");
  node.hasEffects = node.effectFollow = 1;
  node.StopEffects();
  node.Kill();
  node.Kill();  // the marks are gone: nothing more
  const std::vector<EffectRequest> stops = h.Effects(kEffectRequestStopOwner);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_FALSE(stops[0].immediate);
  EXPECT_TRUE(stops[1].immediate);
  EXPECT_EQ(stops[1].owner, &node);
  EXPECT_EQ(h.Effects(kEffectRequestDetach).size(), 1u);
  EXPECT_EQ(node.hasEffects, 0);
  EXPECT_EQ(node.effectFollow, 0);
}
