// Debris and item drops: small pieces thrown out of a spot that fly, bounce on the map, rest and
// fade. Item drops (kind 0x10000) fly to a nearby party member after a moment and put their item
// in the bag. CDebris2D shows the item's icon as a billboard, CDebris3D a small item model; both
// cast a soft disc shadow. They live in the "CArgBsMgr" list and leave through the deferred
// release of placed objects (kind 10).
#pragma once
#include <atomic>
#include <cstdint>

#include "chara/arrange_base.h"
#include "libmisc/maths.h"

class CNode;
struct GameScene;

constexpr int32_t kDebrisItemDrop = 0x10000;
constexpr int32_t kDebrisPlain = 0x20000;
constexpr int32_t kDebrisVanish = 0x40000;  // lands, rests, fades and vanishes with a sound
constexpr uint32_t kDebrisRelease = 10;
constexpr uint32_t kDebrisModelRelease = 14;
constexpr int32_t kDebrisSound = 1054;
constexpr int32_t kDebrisItemIds = 1116;    // items 0-1115 carry an icon or a model
constexpr int32_t kDebrisShadowVertices = 24;  // 16 triangles over the centre and two rings

enum DebrisBounce : int32_t { kDebrisAirborne = 0, kDebrisNearGround = 1, kDebrisBouncing = 2, kDebrisResting = 3 };

struct DebrisShadowVertex {
  float x, y, z;
  uint32_t rgba;  // 0xRRGGBBAA
};

// What debris reach in later areas or the renderer; each may be null (nothing is drawn, no model).
struct DebrisHooks {
  // The item icon (0-511) as a billboard at a world point.
  void (*drawIcon)(int32_t icon, const Vec4* at, float scale, float alpha) = nullptr;
  // The shadow disc: kDebrisShadowVertices vertices as 16 triangles (index lists of DebrisShadowIndex).
  void (*drawShadow)(const DebrisShadowVertex* vertices, int32_t count) = nullptr;
  // The item's small model (null: none), its pose at a frame, and its draw.
  CNode* (*loadItemModel)(int32_t item) = nullptr;
  void (*poseModel)(CNode* model, const Matrix44* world, float frame) = nullptr;
  void (*drawModel)(CNode* model, float alpha) = nullptr;
};

// The debris state of the field-object area: the live count (the resting checks stagger by it)
// and the hooks.
struct DebrisState {
  std::atomic<int32_t> live{0};
  DebrisHooks hooks{};
  DebrisState() = default;
  DebrisState(const DebrisState&) = delete;
  DebrisState& operator=(const DebrisState&) = delete;
  DebrisState& operator=(DebrisState&&) noexcept {
    live.store(0);
    hooks = DebrisHooks{};
    return *this;
  }
};

// The 16 triangles of the shadow disc, by vertex: centre 0, inner ring 1-8, outer ring 9-16.
extern const uint8_t kDebrisShadowIndex[48];

class CDebris2D : public CArrangeBase {
 public:
  CDebris2D();
  ~CDebris2D() override;

  // The view check of each frame before drawing: far debris out of view and debris without an
  // icon are released, the others compute their ground point and show.
  virtual void ViewCheck(GameScene* scene);
  // The draw pass asks each object first: the view check runs here.
  bool IsDrawable() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t DrawModel(void* drawContext, int32_t passArg, int32_t pass) override;
  void DrawShadow() override;
  Vec4* GetPos() override { return &m_position; }
  void SetPos(float x, float y, float z) override;
  void SetPosV(const Vec4* v) override { SetPos(v->x, v->y, v->z); }

  int32_t ItemId() const { return m_itemId; }
  bool IsExpired() const { return m_age > m_lifetime; }
  float Age() const { return m_age; }
  int32_t BounceState() const { return m_bounce; }
  bool HasIcon() const { return m_iconId >= 0; }
  virtual bool Is3D() const { return false; }
  virtual void Launch(int32_t itemId, const Vec4* position, float heading, int32_t kind, float speed, bool high);
  // One logic step of s frames: age and fade, flight, bounces and rest.
  virtual void Step(GameScene* scene, float s);
  // The shadow disc for the caller's factor; false when nothing is drawn.
  bool BuildShadow(GameScene* scene, float factor, DebrisShadowVertex* out) const;
  // Queues the deferred release once (the collected flag marks a queued or collected piece).
  void Release();

  Vec4 m_start{};
  int32_t m_targetSlot = -1;
  float m_scale = 1.0f;
  int32_t m_collected = 0;
  Vec4 m_position{};
  Vec4 m_ground{};
  Vec4 m_velocity{};
  float m_alpha = 0.0f;
  float m_frame = 0.0f;
  float m_vz = 0.0f;
  float m_groundZ = 0.0f;
  float m_age = 0.0f;
  float m_fade = 0.0f;
  float m_lifetime = 0.0f;
  float m_fadeFactor = 0.0f;
  int32_t m_bounce = kDebrisAirborne;
  int32_t m_itemId = 0;
  int32_t m_iconId = -1;
  int32_t m_visible = 0;
  int32_t m_debrisSerial = 0;
  float m_approach = 0.0f;  // eases toward the flight's closing factor

 protected:
  void ComputeGround(GameScene* scene);
  void HorizontalSpeed(float heading, float horizontal);
  friend void ComputeDebrisGround(CDebris2D* debris);
};

class CDebris3D : public CDebris2D {
 public:
  CDebris3D() = default;
  ~CDebris3D() override;
  void ViewCheck(GameScene* scene) override;
  int32_t ReleaseModel() override;
  int32_t DrawModel(void* drawContext, int32_t passArg, int32_t pass) override;
  bool Is3D() const override { return true; }
  void Launch(int32_t itemId, const Vec4* position, float heading, int32_t kind, float speed, bool high) override;
  void Step(GameScene* scene, float s) override;
  // The animation of one step: the frame range by age and flight, held, clamped or looped.
  void Animate(float s);

  Matrix44 m_matrix{};
  CNode* m_model = nullptr;
  float m_yaw = 0.0f;
  float m_hold = 0.0f;
};

// The item-drop collection and expiry; forced (ClearDebris) collects at once without messages,
// sounds or release.
void UpdateDebrisLife(CDebris2D* debris, bool force);
void ComputeDebrisGround(CDebris2D* debris);
// A launched piece in the "CArgBsMgr" list (null when refused); 3D when model is set.
CDebris2D* CreateDebris(GameScene* scene, int32_t itemId, const Vec4* position, float heading, int32_t kind,
                        float speed, bool high, bool model);
// The live-debris count.
int32_t DebrisLiveCount();
// The item drop, debris-life and clear hooks of the running game.
void DebrisInstall();
