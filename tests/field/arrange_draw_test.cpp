// The placed objects' draw pass: which objects draw, in pool order, in the normal and the
// insight pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "field/arrange_draw.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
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

}  // namespace
