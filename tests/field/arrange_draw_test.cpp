// The placed objects' draw pass: which objects draw, in pool order, in the normal and the
// insight pass; the guide arrow drawn at its end, turned from the leader towards its target.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "field/arrange_draw.h"
#include "field/field_map.h"
#include "field/target_arrow.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "model/model_area.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "render/kernel/atode.h"
#include "render/kernel/vpack_set.h"
#include "render/mesh/mesh_draw.h"
#include "render/texture/tex_mgr.h"
#include "support/chara_world.h"
#include "support/kernel_harness.h"

namespace {

std::vector<std::string>& Drawn() {
  static std::vector<std::string> drawn;  // test-only: what the objects' draws saw
  return drawn;
}

class Figure : public CCharMgr {
 public:
  bool IsDrawable() override { return true; }
  int32_t DrawModel(void*, int32_t, int32_t pass) override {
    Drawn().push_back(std::string(m_name) + ":" + std::to_string(pass));
    return 1;
  }
};

class Prop : public CArrangeBase {
 public:
  int32_t DrawModel(void*, int32_t, int32_t pass) override {
    Drawn().push_back(std::string(m_name) + ":" + std::to_string(pass));
    return 1;
  }
};

class ArrangeDraw : public testing::Test {
 protected:
  ArrangeDraw() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}
  void SetUp() override {
    ASSERT_EQ(harness_.Start(), 1);
    Drawn().clear();
    world_.game->kernel = harness_.kernel();
    world_.game->scene = scene_.get();
    scene_->context = world_.game;
  }
  // The scene goes before the world releases the objects, whose detach reads the current scene.
  void TearDown() override { world_.game->scene = nullptr; }
  template <typename T>
  T* Place(const char* name, int32_t kind, bool registered = true) {
    auto* object = static_cast<T*>(AddArrangeObject(new T()));
    SetCharName(object, name, name, kind);
    object->m_registered = registered ? 1 : 0;
    return object;
  }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  CharaWorld world_;
  std::unique_ptr<GameScene> scene_ = std::make_unique<GameScene>();
};

TEST_F(ArrangeDraw, RegisteredObjectsDrawInPoolOrderAndTheInsightPassSkipsProps) {
  Place<Figure>("leader", 1);
  Place<Figure>("inactive", 2, false);
  Figure* parked = Place<Figure>("parked", 2);
  parked->SetPos(kArrangeParkedX - 1.0f, 0.0f, 0.0f);
  Place<Prop>("chest", 0x10000);
  Place<Prop>("plain", 0);  // no object kind bits: not drawn by this pass

  DrawArrangeObjects(scene_.get(), 0);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"leader:0", "chest:0"}));
  EXPECT_EQ(scene_->drawing, 0);
  EXPECT_EQ(scene_->lightSelection, 0u);

  // While the leader's insight holds, the insight pass leaves the props out.
  Drawn().clear();
  world_.game->objects->leader = ArrangeAt(0);
  scene_->leaderInsight = 1;
  scene_->leaderInsightLevel = 0.5f;
  DrawArrangeObjects(scene_.get(), 3);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"leader:3"}));
}


// ---- The guide arrow -------------------------------------------------------------------------

void ExpectPoint(const Vec4& got, float x, float y, float z) {
  EXPECT_NEAR(got.x, x, 1e-5f);
  EXPECT_NEAR(got.y, y, 1e-5f);
  EXPECT_NEAR(got.z, z, 1e-5f);
}

// The model's -y row of the matrix turns to the target in every direction (level, below,
// above, straight down), its x row stays level, and the arrow sits at the start point.
TEST(TargetArrow, TheModelsMinusYPointsAtTheTarget) {
  const Vec4 from{1.0f, 2.0f, 3.0f, 0.0f};
  const Vec4 towards[] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {-3, 4, 0, 0}, {1, 1, -1, 0}, {0, 2, 5, 0}, {0, 0, -2, 0}};
  for (const Vec4& d : towards) {
    const Vec4 to{from.x + d.x, from.y + d.y, from.z + d.z, 0.0f};
    Matrix44 m;
    TargetArrowMatrix(from, to, &m);
    const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
    ExpectPoint(Vec4{-m.m[4], -m.m[5], -m.m[6], 0.0f}, d.x / n, d.y / n, d.z / n);
    EXPECT_NEAR(m.m[2], 0.0f, 1e-5f);
    ExpectPoint(Vec4{m.m[12], m.m[13], m.m[14], 0.0f}, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(m.m[15], 1.0f);
  }
}

struct ArrowDraw {
  Matrix44 world;
  Vec4 colour;
};
std::vector<ArrowDraw>* g_arrowDraws = nullptr;  // test-only: the mesh hook has no user word

int32_t RecordArrowDraw(RenderContext*, VPackSet*, const MeshDrawRequest& request) {
  if (g_arrowDraws) g_arrowDraws->push_back({*request.world, request.colorMul ? *request.colorMul : Vec4{}});
  return 1;
}

class GuideArrow : public ArrangeDraw {
 protected:
  void SetUp() override {
    ArrangeDraw::SetUp();
    ASSERT_TRUE(FieldSceneAttach(scene_.get(), world_.game));
    new (scene_->arrow.node) CNode();
    arrow()->Init();
    scene_->arrow.nodeBuilt = 1;
    scene_->arrow.loaded = 1;
    CNode* mesh = arrow()->AddChild("arrow");
    mesh->m_vpackset = &set_;
    mesh->m_drawready = 1;
    mesh->m_state |= kStateVisible;
    mesh->m_alpha = 30;
    mesh->m_drawgroup = 255;
    MatrixIdentity(&mesh->m_matrix);
    MatrixIdentity(&SceneField(scene_.get())->frame.view);
    scene_->status.hudOpacity = 0.75f;
    g_arrowDraws = &draws_;
    GetModelArea().draw.drawMesh = RecordArrowDraw;
    ResetModelCues();
  }
  void TearDown() override {
    for (int32_t i = 0; i < arrow()->m_childcount; ++i) arrow()->m_children[i]->m_vpackset = nullptr;
    arrow()->Release(1);
    arrow()->~CNode();
    scene_->arrow.nodeBuilt = 0;
    FieldSceneDetach(scene_.get());
    ResetModelArea();
    g_arrowDraws = nullptr;
    ArrangeDraw::TearDown();
  }
  CNode* arrow() { return SceneArrowNode(scene_.get()); }
  // The leader at the origin and a figure to point at, both registered.
  void LeaderAndTarget(float x, float y, float z) {
    Figure* leader = Place<Figure>("leader", 1);
    world_.game->objects->leader = leader;
    target_ = Place<Figure>("post", 2);
    target_->SetPos(x, y, z);
    scene_->arrow.target = target_->ObjectId();
  }

  VPackSet set_;
  std::vector<ArrowDraw> draws_;
  Figure* target_ = nullptr;
};

// Pass 0 ends with the arrow: one draw, at the leader's reference point raised by 1.0, its -y
// towards the target's, in white at the HUD's opacity. The other passes draw no arrow.
TEST_F(GuideArrow, PassZeroDrawsItFromTheRaisedLeaderTowardsTheTarget) {
  LeaderAndTarget(0.0f, -10.0f, 1.0f);
  DrawArrangeObjects(scene_.get(), 1);
  EXPECT_TRUE(draws_.empty());
  DrawArrangeObjects(scene_.get(), 0);
  ASSERT_EQ(draws_.size(), 1u);
  const Matrix44& m = draws_[0].world;
  ExpectPoint(Vec4{m.m[12], m.m[13], m.m[14], 0.0f}, 0.0f, 0.0f, 1.0f);
  ExpectPoint(Vec4{-m.m[4], -m.m[5], -m.m[6], 0.0f}, 0.0f, -1.0f, 0.0f);
  ExpectPoint(draws_[0].colour, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(draws_[0].colour.w, 0.75f);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"leader:1", "post:1", "leader:0", "post:0"}));
}

// No arrow without a target, for a target id nobody has, without a controlled character, for a
// target queued for release, or while the HUD is faded out.
TEST_F(GuideArrow, HiddenWithoutATargetALeaderOrTheHud) {
  LeaderAndTarget(3.0f, 0.0f, 0.0f);
  const int32_t id = scene_->arrow.target;
  struct Case {
    const char* what;
    int32_t target;
    bool leader;
    bool queued;
    float hud;
  } cases[] = {
      {"no target", -1, true, false, 1.0f},     {"nobody has the id", id + 100, true, false, 1.0f},
      {"no leader", id, false, false, 1.0f},    {"HUD faded out", id, true, false, 0.0f},
      {"shown", id, true, false, 1.0f},
      // Last: the release stays queued until the record goes.
      {"target queued for release", id, true, true, 1.0f},
  };
  SceneObject* leader = world_.game->objects->leader;
  AtodeRecord releases;
  AtodeInit(&releases, nullptr, nullptr);
  SetAtodeRecord(&releases);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    draws_.clear();
    scene_->arrow.target = c.target;
    world_.game->objects->leader = c.leader ? leader : nullptr;
    scene_->status.hudOpacity = c.hud;
    if (c.queued) SetAtode(10u, target_, 0);
    DrawTargetArrow(scene_.get());
    EXPECT_EQ(draws_.size(), std::string(c.what) == "shown" ? 1u : 0u);
  }
  SetAtodeRecord(nullptr);
  AtodeDestroy(&releases);
}

}  // namespace
