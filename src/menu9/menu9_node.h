// The retained UI node every menu is built from: a place in a tree, a class id and a name, a
// layout on the 1920 x 1080 virtual screen relative to the parent, tweened position, size,
// scale and colour, an open/close state with a slide animation, a draw priority and a
// listener for messages. Walks over the tree update, draw, open, close, kill and search it;
// the Menu9 system (menu9_system.h) owns the trees and removes finished nodes.
//
// Walk convention: a walk called with depth 0 covers the node and its descendants; with depth
// above 0 it also covers the node's following siblings and theirs, in pre-order.
#pragma once
#include <cstdint>

struct Menu9ScreenEntry;

// Special arguments of the setters: leave the axis as it is; the default size 1728 x 972; the
// parent's final size.
constexpr float kMenu9Keep = -65533.0f;
constexpr float kMenu9DefaultSize = -65535.0f;
constexpr float kMenu9ParentSize = -65534.0f;
// Durations below this set a value at once.
constexpr float kMenu9JumpTime = 1.0f / 1024.0f;

// One eased value. An idle channel (speed below 0) holds its target.
struct Menu9TweenChannel {
  int32_t curve = 1;     // 0 smooth, 1 linear, 2 ease in, 3 ease out, 4 square root; others: none
  uint8_t pingPong = 0;  // forward over the first half of the phase, back over the second
  uint8_t loop = 0;      // the phase wraps instead of stopping at 1
  float from = 0.0f;
  float to = 0.0f;
  float current = 0.0f;
  float phase = 1.0f;
  float speed = -1.0f;   // phase units per time unit
};

// A node's ten channels (0 x, 1 y, 2 width, 3 height, 4 scale x, 5 scale y, 6-9 red, green,
// blue, alpha), each field an array over the channels rather than a record per channel: every
// node steps all ten on every update, and over plain arrays that step runs four channels at a
// time. The two lanes past the ten are idle padding.
struct Menu9NodeTweens {
  static constexpr int32_t kChannels = 10;
  static constexpr int32_t kLanes = 12;
  Menu9NodeTweens();
  Menu9TweenChannel Get(int32_t i) const;
  void Put(int32_t i, const Menu9TweenChannel& channel);
  alignas(16) int32_t curve[kLanes];
  alignas(16) int32_t pingPong[kLanes];
  alignas(16) int32_t loop[kLanes];
  alignas(16) float from[kLanes];
  alignas(16) float to[kLanes];
  alignas(16) float current[kLanes];
  alignas(16) float phase[kLanes];
  alignas(16) float speed[kLanes];
};

float Menu9Ease(float t, int32_t curve, bool pingPong);
float Menu9TweenStep(Menu9TweenChannel* channel, float dt);
// Nodes step their channels eight lanes wide where the processor can; false pins the four-lane
// step (the tests run both). Returns whether the wide step is in use.
bool Menu9AllowWideTweens(bool allow);
// Stores a new target (a duration below kMenu9JumpTime jumps); a kMenu9Keep value does nothing.
void Menu9TweenSet(Menu9TweenChannel* channel, float value, int32_t curve, bool pingPong, float duration);

enum Menu9NodeState : int32_t { kMenu9Idle = 0, kMenu9Opening = 1, kMenu9Open = 2, kMenu9Closing = 3 };
// What the sweep does with a finished node.
enum Menu9CloseMode : int32_t { kMenu9CloseNone = 0, kMenu9CloseDelete = 1, kMenu9ClosePark = 2 };
// Message codes shared by the menus.
enum Menu9Message : int32_t {
  kMenu9MsgCursorMoved = 1, kMenu9MsgDigitMoved = 2, kMenu9MsgValueChanged = 3, kMenu9MsgDecide = 4,
  kMenu9MsgCancel = 5, kMenu9MsgUp = 12, kMenu9MsgDown = 13, kMenu9MsgLeft = 14, kMenu9MsgRight = 15,
  kMenu9MsgPointer = 17,
};
// Flag bits of a node.
constexpr uint32_t kMenu9FlagModal = 1u;         // its focus entry is modal
constexpr uint32_t kMenu9FlagAltBlend = 2u;      // drawn with the alternate blend
constexpr int32_t kMenu9NameBytes = 32;
constexpr int32_t kMenu9DrawLimit = 256;          // drawable nodes one DrawTree draws

// Class ids of the framework's own classes and of the screen roots the system builds.
enum Menu9ClassId : int32_t {
  kMenu9ClassBaseNode = 0, kMenu9ClassNullBase = 1, kMenu9ClassScreenRoot = 2, kMenu9ClassYesNo = 18,
  kMenu9ClassShopEnter = 28, kMenu9ClassShop = 31, kMenu9ClassCamp = 41, kMenu9ClassRematch = 66,
  kMenu9ClassDefence = 74, kMenu9ClassTips = 76,
};

struct Menu9Payload {
  int32_t values[2];
};

struct Menu9Rect {
  float left, top, right, bottom;
};

class CMenu9BaseNode {
 public:
  CMenu9BaseNode();
  CMenu9BaseNode(const CMenu9BaseNode&) = delete;
  CMenu9BaseNode& operator=(const CMenu9BaseNode&) = delete;

  // The virtual interface, in slot order; every class of the menus keeps it.
  virtual ~CMenu9BaseNode();
  virtual void UpdateTree(float dt, int32_t depth);
  virtual void DrawTree(float factor, bool renumber);
  virtual void NumberTree(int32_t* counter, int32_t depth);
  virtual void OpenTree(bool self, bool recurse, bool immediate, int32_t depth);
  virtual void CloseTree(int32_t mode, bool self, bool immediate, int32_t depth);
  virtual void CloseAllOfClass(int32_t classId, int32_t mode, bool self, bool immediate);
  virtual void CloseAllNamed(const char* name, int32_t mode, bool self, bool immediate);
  virtual void KillTree(bool self, int32_t depth);
  virtual void KillAllOfClass(int32_t classId);
  virtual void KillAllNamed(const char* name);
  virtual bool IsTreeIdle(bool self, bool recurse, int32_t depth);
  virtual void SetTimer(float t);
  virtual bool IsTreeFinished(bool self, bool recurse, int32_t depth);
  virtual void SendMessage(CMenu9BaseNode* target, int32_t code, const Menu9Payload* payload);
  virtual void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload);
  virtual void UpdateColour() final;  // final: the node step runs it inline
  // Final: the tree walk runs the node step inline rather than through this slot.
  virtual void UpdateNode(float dt) final;
  virtual void OnUpdate(float dt);
  virtual void OnDraw(float factor);
  virtual void ReservedHook();
  virtual void InputIfFocused(float dt);
  virtual bool OnInput(CMenu9BaseNode* focused);
  virtual void OnDecide(const int32_t* values, int32_t count);
  virtual void OnCancel(const int32_t* values, int32_t count);
  virtual void OnButton6(const int32_t* values, int32_t count);
  virtual void OnButton7(const int32_t* values, int32_t count);
  virtual void OnButton8(const int32_t* values, int32_t count);
  virtual void OnButton9(const int32_t* values, int32_t count);
  virtual void OnButton10(const int32_t* values, int32_t count);
  virtual void OnButton11(const int32_t* values, int32_t count);
  virtual void OnButton12(const int32_t* values, int32_t count);
  virtual void OnButton13(const int32_t* values, int32_t count);
  virtual void OnButton14(const int32_t* values, int32_t count);
  virtual void OnButton15(const int32_t* values, int32_t count);
  virtual bool Open();
  virtual bool Close(int32_t depth, int32_t mode);
  virtual void Kill();
  virtual bool IsIdle();
  virtual void TweenStep(float dt);
  virtual void Layout();
  virtual void Slide(float dt);
  virtual void StopEffects();
  virtual void ReleaseEffects();

  // The tween setters (channels 0-1, 2-3, 4-5, 6-9). applyNow steps and lays the node out at
  // once so that a jump shows in the same frame.
  void SetPos(float x, float y, bool applyNow, int32_t curve, bool pingPong, float duration);
  void SetSize(float width, float height, bool applyNow, int32_t curve, bool pingPong, float duration);
  void SetScale(float sx, float sy, bool applyNow, int32_t curve, bool pingPong, float duration);
  void SetColor(const float rgba[4], bool applyNow, int32_t curve, bool pingPong, float duration);
  // Menu9TweenSet on one of the node's channels.
  void SetChannel(int32_t i, float value, int32_t curve, bool pingPong, float duration);
  // Jumps so that the absolute position is (x, y), correcting once for what the anchors add.
  void SetScreenPos(float x, float y, bool excludeAncestorSlide);
  // Jumps shorthand.
  void JumpPos(float x, float y) { SetPos(x, y, true, 1, false, 0.0f); }
  void JumpSize(float width, float height) { SetSize(width, height, true, 1, false, 0.0f); }

  void CopyLayout(const CMenu9BaseNode* other);
  void CopyLocalLayout(const CMenu9BaseNode* other);
  // The screen rectangle of the descendants after an update at step 0; all 0 without any.
  void SubtreeBounds(Menu9Rect* out, int32_t depth);
  void SetName(const char* text);
  // A modal focus holder for a page of a screen, hung under this node with its size (an older
  // holder of the name is killed); null when it cannot be made.
  CMenu9BaseNode* AddFocusDummy(const char* name);
  // Drawable: not idle, a class of its own, and updated at least once (tested together, without a
  // branch per field: the draw's collecting walk asks every node).
  bool Drawable() const { return (state != kMenu9Idle) & (classId != 0) & (firstUpdate == 0); }

  // Fields, in the order of the record. The layout reads and writes the axis pairs declared
  // together (x and y, width and height, ...) as pairs.
  uint8_t inputCapture = 0;  // a screen root capturing a key: its lists only report decide
  CMenu9BaseNode* parent = nullptr;
  CMenu9BaseNode* firstChild = nullptr;
  CMenu9BaseNode* next = nullptr;
  CMenu9BaseNode* prev = nullptr;
  int32_t classId = kMenu9ClassBaseNode;  // -1 once destroyed
  char name[kMenu9NameBytes] = {};
  int32_t screenType = -1;
  CMenu9BaseNode** watcher = nullptr;  // nulled by the destructor
  Menu9ScreenEntry* ringEntry = nullptr;
  uint32_t flags = 0;
  int32_t priority = 0;
  int32_t treeOrder = 0;
  // 0 never take the parent's value, 1 only on the first update, 2 on every update.
  int32_t positionFollow = 2, scaleFollow = 2, colourFollow = 2;
  int32_t anchorX = 0, anchorY = 0;  // modes 0-13
  float x = 0.0f, y = 0.0f;
  float absX = 0.0f, absY = 0.0f;
  float width = 0.0f, height = 0.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  float margins[4] = {};  // left, top, right, bottom
  float finalScaleX = 0.0f, finalScaleY = 0.0f;
  float finalWidth = 0.0f, finalHeight = 0.0f;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float addColour[4] = {};
  float finalColour[4] = {};
  float finalAdd[4] = {};
  int32_t ignoreAncestorSlide = 0;
  int32_t slideKind = 0;  // 0 none, 1 from the right, 2 from the left, 3 from above, 4 from below
  int32_t zoomKind = 0;   // 0 none, 1 shrink from 1.25, 2 grow from 0.75
  int32_t fadeMode = 0;   // 1: alpha follows the progress
  float slideTimer = 0.0f, slideDuration = 6.0f, slideDelay = 0.0f;
  // The slide's outputs start at the resting pose, so a node laid out before its first update
  // has its full size.
  float slideX = 0.0f, slideY = 0.0f, slideScaleX = 1.0f, slideScaleY = 1.0f, slideAlpha = 1.0f;
  float slideStrength = 1.0f;
  float parentOriginX = 0.0f, parentOriginY = 0.0f;
  float ancestorSlideX = 0.0f, ancestorSlideY = 0.0f;
  float parentWidth = 0.0f, parentHeight = 0.0f;
  float parentScaleX = 1.0f, parentScaleY = 1.0f;
  Menu9NodeTweens tweens;
  CMenu9BaseNode* listener = nullptr;
  CMenu9BaseNode* focusOwner = nullptr;
  int32_t state = kMenu9Idle;
  int32_t closeMode = kMenu9CloseNone;
  uint8_t firstUpdate = 1;
  uint8_t hasEffects = 0;
  uint8_t effectFollow = 0;
  int32_t effectGroup = 0;
  uint32_t signalBits = 0;
};

// The draw order of a tree DrawTree drew last: the walk positions of its drawables in draw order.
// DrawTree checks a kept order against the frame's sort keys before it sorts anew.
struct Menu9DrawOrder {
  const CMenu9BaseNode* root = nullptr;
  int32_t count = 0;  // 0: none kept
  uint8_t order[kMenu9DrawLimit] = {};
};
struct Menu9DrawOrders {
  static constexpr int32_t kKept = 8;  // the layer roots and a few trees drawn inside menus
  Menu9DrawOrder kept[kKept];
  int32_t next = 0;  // the slot the next new root takes
};

// Position of one axis by anchor mode: p the local position plus the slide, size the final size,
// origin and extent the parent's position and final size on that axis. A real parent has a
// class id other than 0 (layer roots do not count); without one, modes 6-13 keep to the safe
// area's fixed margins.
float Menu9Anchor(float p, float size, int32_t mode, float origin, float extent, bool realParent);

void Menu9SetDrawPriority(CMenu9BaseNode* node, int32_t priority, bool recurse, int32_t depth);
// The render states the node tree draws with (a 3D draw inside a menu puts them back after it).
void Menu9SetMenuStates();
void Menu9SetSlideDuration(CMenu9BaseNode* node, float duration, bool recurse, int32_t depth);
// The n-th (from 0) match of a walk from start. Class flags: bit 0 accepts idle nodes, bit 1
// class id 0, bit 2 nodes not yet updated. By name: non-idle nodes with a class of their own.
// By screen type: any state.
CMenu9BaseNode* Menu9FindByClassId(CMenu9BaseNode* start, int32_t classId, int32_t n, int32_t flags, int32_t depth);
CMenu9BaseNode* Menu9FindByName(CMenu9BaseNode* start, const char* name, int32_t n, int32_t depth);
CMenu9BaseNode* Menu9FindByScreenType(CMenu9BaseNode* start, int32_t type, int32_t n, int32_t depth);
// Hangs the whole sibling chain holding the node (from its first member) after the parent's
// last child; a former parent is left without children.
void Menu9AppendChild(CMenu9BaseNode* parent, CMenu9BaseNode* chain);
// Takes the node (with its children) out of its parent's and siblings' links.
void Menu9Unlink(CMenu9BaseNode* node);
bool Menu9IsInSubtree(const CMenu9BaseNode* root, const CMenu9BaseNode* n, int32_t depth);
// The nearest node with close mode 2 going up from start (or from its parent); null if none.
CMenu9BaseNode* Menu9FindParkedAncestor(CMenu9BaseNode* start, bool includeStart);
