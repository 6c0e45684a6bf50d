// A 3D model shown inside a menu: a small orbit camera whose target follows the node's place on
// the 1920 x 1080 screen, the model's animation, and the model drawn between the menu's 2D
// passes with its own light (the scene's lighting is saved before and put back after), through
// a double-size target while the supersampling setting is on. Subclasses attach the model.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "menu9/menu9_bases.h"

class CNode;
class CCharMgr;
struct RenderContext;
struct UserRenderTarget;

constexpr int32_t kMenu9ClassModel3D = 56;

struct Menu9ModelView {
  Menu9TweenChannel targetX{}, targetY{}, targetZ{};
  Menu9TweenChannel fieldOfView{};
  Menu9TweenChannel distance{};
  Menu9TweenChannel yaw{}, roll{}, pitch{};
  float nearClip = 0.25f, farClip = 64.0f;
  Vec4 target{};
  Vec4 eye{};
  Matrix44 view{};
  Matrix44 projection{};
  uint8_t orthographic = 0;
};

// The scene values BeginModelDraw changes and EndModelDraw puts back.
struct Menu9ModelLightState {
  int32_t charLightMode = 0;
  int32_t drawWord = 0;
  Vec4 direction{};
  Vec4 viewDirection{};
  Vec4 colourA{};
  Vec4 colourB{};
  uint8_t hadMapBlock = 0;  // the game scene's map light block, whose colour is kept
  Vec4 mapBlockColour{};
  float params[8] = {};     // the 3D pass's draw parameters
  uint8_t saved = 0;
};

// Steps the eight channels and rebuilds target, eye, view and projection.
void Menu9UpdateModelView(Menu9ModelView* view, float delta);
// A linear channel from first to last at one frame per time unit (idle on first when the two
// are equal).
void Menu9SetFrameRangeChannel(Menu9TweenChannel* channel, float first, float last, bool loop);
// Runs the channel over a motion of the character's motion set; false (channel unchanged) when
// the set has no motion of that name.
bool Menu9PlayModelMotion(Menu9TweenChannel* channel, const CCharMgr* character, const char* motion, bool loop);
// The supersampling target for a render size: made at twice the size, remade (the old one
// released once the frames in flight are done) when the size changes.
UserRenderTarget* Menu9ModelTargetFor(RenderContext* kernel, int32_t width, int32_t height);
// The game's render size's target bound, cleared (clear and depth) and made the viewport: its
// texture slot, or -1 with nothing bound when the target cannot be had.
int32_t Menu9BindModelTarget();
// Back to the screen (and the layout's viewport when letterboxed).
void Menu9UnbindModelTarget();
// Deferred: through the deferred release (the frames in flight may still use it); else at once.
void Menu9ReleaseModelTarget(RenderContext* kernel, bool deferred);

class CMenu9Model3DBaseObj : public CMenu9ObjBase {
 public:
  CMenu9Model3DBaseObj();
  ~CMenu9Model3DBaseObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  void BeginModelDraw(Menu9ModelLightState* saved);
  void DrawModel(const float* colour, int32_t option, bool skipRenderTarget);
  void EndModelDraw(Menu9ModelLightState* saved);
  // The camera target over the node's rectangle: x follows its centre, z its bottom edge.
  void FrameTarget(float lookHeight, bool useLookHeight);

  Menu9ModelView camera;
  CNode* model = nullptr;  // not owned
  Matrix44 modelMatrix = IdentityMatrix;
  Menu9TweenChannel animation{};
  float lightYaw = -1.0471976f, lightPitch = 0.7853985f;
  Menu9ModelLightState lightState;
};
