// The player of one UI scene: it owns the scene's top instance, works out every node's transform
// and colour from its channels and draws the instance tree through the menus' canvas.
#pragma once
#include <cstddef>
#include <cstdint>

#include "menu9/rsf_runtime.h"

struct ScriptCallRecord;

// Node flags (channel 47).
inline constexpr uint32_t kRsfNodeHidden = 0x1;
inline constexpr uint32_t kRsfNodeShadow = 0x2;
inline constexpr uint32_t kRsfNodeOutline = 0x4;
inline constexpr uint32_t kRsfNodeCentre = 0x8;
inline constexpr uint32_t kRsfNodeRight = 0x10;
inline constexpr uint32_t kRsfNodeTextMode = 0x20;
inline constexpr uint32_t kRsfNodeBlend1 = 0x100;
inline constexpr uint32_t kRsfNodeBlend2 = 0x200;
inline constexpr uint32_t kRsfNodeFixedColour = 0x400;
inline constexpr uint32_t kRsfNodePivotPosition = 0x800;
inline constexpr uint32_t kRsfNodeNoParentAdd = 0x1000;
inline constexpr uint32_t kRsfNodeNoParentColour = 0x2000;
inline constexpr uint32_t kRsfNodeNoParentMatrix = 0x4000;
inline constexpr uint32_t kRsfNodeNoBatch = 0x8000;
inline constexpr uint32_t kRsfNodeSubImage = 0x10000;
inline constexpr uint32_t kRsfNodeShadowOnly = 0x20000;
inline constexpr uint32_t kRsfNodeTarget0 = 0x100000;
inline constexpr uint32_t kRsfNodeTarget1 = 0x200000;
inline constexpr uint32_t kRsfNodeAlsoMain = 0x400000;
inline constexpr uint32_t kRsfNodeTargetImage = 0x800000;
inline constexpr uint32_t kRsfNodeNineSlice = 0x1000000;
inline constexpr uint32_t kRsfNodeCornerUv = 0x2000000;
inline constexpr uint32_t kRsfNodeDropBeforeM = 0x4000000;

// What the menu manager shares with every player: the fade, the draw offset and the fade value
// the clip windows scale by.
struct RsfDrawRecord {
  uint8_t fadeIn = 1;  // direction: 1 in, 0 out
  int32_t step = 0;
  int32_t steps = 0;
  float maxAlpha = 1.0f;
  float sceneFade = 1.0f;  // RsfFadeValue
  float offsetX = 0.0f, offsetY = 0.0f;
  float savedX = 0.0f, savedY = 0.0f;
  uint8_t pointerByte = 0;  // cleared before every update
  // A script the scene runs a step of before each update while it has a statement left; none
  // by default.
  ScriptCallRecord* script = nullptr;
  // The render target draws go to: -1 the back buffer, else target 0 or 1.
  int32_t target = -1;
  int32_t lastTarget = 0;  // the target drawn into last, which images flagged 0x800000 show
  // The floor shadows' texture ("menu_001"), looked up once; -1 not found yet.
  int32_t shadowTexture = -1;
  uint8_t shadowLogged = 0;
  // The pointer and its two-touch points, as the platform last reported them.
  struct Pointer {
    int32_t state = 0;
    int32_t count = 0;
    float positions[3][2] = {};
    int32_t touchState = 0;
    int32_t touchIndex = -1;
    float first[4] = {};   // x0, x1, y0, y1
    float second[4] = {};  // x0, x1, y0, y1
    float moves[4] = {};   // x0, x1, y0, y1
    int32_t further = 0;
  } pointer;
};

// What the player camera keeps for the scenes: an int and four floats, zero when absent.
struct RsfCameraValues {
  int32_t value = 0;
  float floats[4] = {};
};

class CRsfBase {
 public:
  virtual ~CRsfBase() = default;
  // Takes the runtime's context; scene, top instance and record cleared.
  virtual void Initialise(RsfRuntime* runtime);
  // Allows the frame's update.
  virtual bool PreUpdate() { return true; }
  // Derived drawing values of a node; true when it is visible.
  virtual bool Transform(RsfNode* node, const RsfNode* parent, bool full);
  virtual void DrawNode(RsfNode* node);
  virtual void DrawBatch(RsfNode* const* nodes, int32_t count);
  // A text element's string formatted with its argument cells (RsfPrintFormat with this
  // player's strings and fade value). Returns the length.
  virtual int32_t PrintFormat(char* out, const char* format, const RsfCell* args, int32_t indentUnit, size_t outSize,
                              bool textMode, uint32_t flags);
  // A random number below abs(n), 0 for n 0.
  int32_t Random(int32_t n) const;

  void Draw();

  RsfContext* context = nullptr;
  RsfScene* scene = nullptr;
  RsfInstance* top = nullptr;
  RsfResourceRecord* record = nullptr;
  uint32_t word = 0;
  bool firstTransform = false;
};

class CRsf : public CRsfBase {
 public:
  void Initialise(RsfRuntime* runtime) override;
  // Clears the pointer byte and runs a step of the draw record's script when it has one.
  bool PreUpdate() override;
  // Slots 9 and 10: draws go to the back buffer again, or into render target n (0 or 1).
  void DrawToBackBuffer();
  void DrawToTarget(int32_t n);
  // Slot 44: two 32-bit values of a record (zeros without one).
  static void ReadPair(const void* record, int32_t* first, int32_t* second);

  // Queries for command handlers. Buttons 0-25 of the context's input block; 0-3 pair with
  // 12-15 and the answer then also reads the partner.
  bool ButtonPressed(int32_t button) const;  // own or partner count is 1
  bool ButtonHeld(int32_t button) const;     // own or partner count is not 0
  // 1 on the first frame, 2 at frame 14, 3 every third frame after it, else 0.
  int32_t ButtonRepeat(int32_t button) const;
  void ClearButtons();
  bool ButtonTriggered(int32_t button) const;
  bool InputBlocked() const { return false; }
  void SetInputWord(int32_t value);
  // The pointer block of the draw record (false or 0 without one).
  bool PointerFurther() const;
  bool PointerDown() const;
  int32_t PointerWord() const;
  bool PointerReleased() const;
  bool PointerActive() const;
  int32_t PointerPosition(int32_t pair, int32_t axis) const;  // pair 0-2, axis 0 x, 1 y
  bool TwoTouch() const;
  float TouchMovement() const;
  float PinchRatio() const;
  float TouchCentre(int32_t axis) const;
  RsfCameraValues CameraValues() const;

  RsfDrawRecord* draw = nullptr;

 private:
  bool ButtonBlocked(int32_t button, int32_t partner, bool repeat) const;
  int32_t PartnerOf(int32_t button) const;
};

float RsfFadeValue(const CRsfBase* player);
RsfRuntime* RsfRuntimeOf(const CRsfBase* player);

// Formats a text element's string: '$' conversions take the argument cells in order (at most
// argCount of them), '$s' names an entry of the runtime's string table. Returns the length.
int32_t RsfPrintFormat(const RsfContext* context, char* out, const char* format, const RsfCell* args,
                       int32_t argCount, int32_t indentUnit, size_t outSize, bool textMode, uint32_t flags,
                       float fade);

// The picture pieces of an image under a vertical clip window (screen pixels): top and bottom
// of each piece with its alpha at both ends (0-255). Returns 0, 1 or 2 pieces.
struct RsfClipPiece {
  float top, bottom;
  int32_t alphaTop, alphaBottom;
};
int32_t RsfClipPieces(float T, float B, float Wt, float Wh, float Ft, float Fb, RsfClipPiece out[2]);

// ---- 3D pieces -------------------------------------------------------------------------------

// A folded render-target picture: the widths of its panels from the right (a strip of at most
// 24, or one), each a share of the width left by the fold angle; returns the count.
inline constexpr int32_t kRsfFoldPanels = 24;
int32_t RsfFoldPanelWidths(float width, float angle, float radius, bool strip, float out[kRsfFoldPanels]);
// Its camera: the picture plane at distance, unit world units per design pixel.
struct RsfFoldCamera {
  float distance = 0, unit = 0;
  Matrix44 viewProjection{};
};
RsfFoldCamera RsfFoldCameraOf();
void RsfDrawFoldedTarget(CRsfBase* player, const RsfNode* node);
// The floor shadow's alpha factor by the camera tilt in degrees: 0 below -3.5, 1 from 11.
float RsfShadowFactor(float tiltDegrees);
// The model and icon views' camera (mode 3 icon view, 4 model view): view and projection.
struct RsfViewCamera {
  Matrix44 view{}, projection{};
};
RsfViewCamera RsfModelViewCamera(const RsfNode* node, int32_t mode);
// The floor shadow square; false (logged once) while its texture is missing.
bool RsfDrawFloorShadow(CRsfBase* player, const RsfNode* node, int32_t mode);
// A model or icon view: shadow or shaded square, and the model through the runtime's drawer.
void RsfDrawModelView(CRsfBase* player, const RsfNode* node, void* model, int32_t mode);
