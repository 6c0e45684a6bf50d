#include "field/group_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "field/field_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "model/node.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "support/kernel_harness.h"

namespace {

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

GroupObjSetup SetupOf(const char* a, const char* b, const char* c, int32_t cells) {
  GroupObjSetup s{};
  std::strncpy(s.models[0], a, sizeof s.models[0] - 1);
  std::strncpy(s.models[1], b, sizeof s.models[1] - 1);
  std::strncpy(s.models[2], c, sizeof s.models[2] - 1);
  s.cellWidthX = s.cellWidthY = 1.0f;
  s.kind = 1;
  s.requiredItem = -1;
  s.breakEffect = s.hitEffect = -1;
  s.breakSound = s.hitSound = -1;
  s.damagePercent = -1.0f;
  s.cellCount = cells;
  return s;
}

class GroupObjects : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<GameScene>();
    savedSettings_ = GetSettings();
    GetSettings().drawDistance = 1.0f;  // visible radius 40
    GetSettings().foliageDensity = 2;
    scene_->frameStep = 1.0f;
    Look(Vec4{0, 0, 0, 1}, Vec4{1, 0, 0, 1});
  }
  void TearDown() override {
    ReleaseGroupObjects();
    ResetFieldArea();
    GetSettings() = savedSettings_;
  }
  void Look(const Vec4& eye, const Vec4& target) {
    scene_->sceneCamera.eye = eye;
    scene_->sceneCamera.target = target;
  }
  // One group of one model with a cell of n instances along +x from x0.
  CGroupObj* Row(int32_t n, float x0 = 10.0f) {
    CGroupObj* g = CreateGroupObj(context_.get());
    g->Setup(SetupOf("grass", "", "", 1), 0);
    g->AddCell(0, Vec4{x0, -1, -1, 0}, Vec4{x0 + static_cast<float>(n), 1, 1, 0}, n, 0, 0, 0, -1, 0, -1, 0, 1);
    for (int32_t i = 0; i < n; ++i)
      g->PlaceInstance(0, i, Vec4{x0 + static_cast<float>(i) * 0.01f, 0, 0, 1}, 0, false, 1.0f, 1.0f, nullptr);
    return g;
  }

  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameScene> scene_;
  Settings savedSettings_;
};

TEST(GroupPositionHash, GoldenValues) {
  struct Case {
    float v;
    uint32_t bits;  // of hash + 1, the float in [1, 2)
  };
  for (const Case& c : {Case{0.0f, 0x3f801234u}, Case{1.0f, 0x3f981234u}, Case{2.5f, 0x3fda1234u},
                        Case{-3.25f, 0x3fa11234u}}) {
    const float h = GroupPositionHash(c.v);
    EXPECT_GE(h, 0.0f);
    EXPECT_LT(h, 1.0f);
    EXPECT_EQ(Bits(h + 1.0f), c.bits) << c.v;
  }
}

TEST_F(GroupObjects, YawAndScaleComeFromThePositionHash) {
  CGroupObj* g = CreateGroupObj(context_.get());
  g->Setup(SetupOf("grass", "grass", "", 1), 0);
  ASSERT_NE(g->models[0], nullptr);
  EXPECT_EQ(g->models[1], nullptr);  // same name as the first: one model only
  ASSERT_NE(g->AddCell(0, Vec4{}, Vec4{4, 4, 4, 0}, 3, 0, 0, 0, -1, 0, -1, 0, 1), nullptr);
  const Vec4 p{1.0f, 2.0f, 0.5f, 1};
  g->PlaceInstance(0, 0, p, 1, true, 0.5f, 1.5f, nullptr);
  g->PlaceInstance(0, 1, p, 0, false, 1.0f, 1.0f, nullptr);
  const GroupInstance& a = g->cells[0].instances[0];
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(a.model, 0);  // variant 1 has no model
  const float r = GroupPositionHash(p.x + p.y - p.z);
  const float s = 0.5f + 1.0f * GroupPositionHash(p.x - p.y + p.z);
  const float want[16] = {std::cos(r) * s, -std::sin(r) * s, 0, 0, std::sin(r) * s, std::cos(r) * s, 0, 0,
                          0, 0, s, 0, p.x, p.y, p.z, 1};
  for (int32_t k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(a.matrix.m[k], want[k]) << k;
  const GroupInstance& b = g->cells[0].instances[1];
  for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(b.matrix.m[k], IdentityMatrix.m[k]) << k;
  // Bad indices are ignored; the third instance stays gone.
  g->PlaceInstance(0, 3, p, 0, false, 1, 1, nullptr);
  g->PlaceInstance(1, 0, p, 0, false, 1, 1, nullptr);
  g->PlaceInstance(-1, 0, p, 0, false, 1, 1, nullptr);
  EXPECT_EQ(g->cells[0].instances[2].state, 0);
}

TEST_F(GroupObjects, CellsGrowByEightAndABadCellIndexIsRefused) {
  CGroupObj* g = CreateGroupObj(context_.get());
  g->Setup(SetupOf("grass", "", "", 0), 0);
  EXPECT_EQ(g->cells, nullptr);
  EXPECT_EQ(g->AddCell(0, Vec4{}, Vec4{}, 1, 0, 0, 0, -1, 0, -1, 0, 1), nullptr);  // no cells yet
  ASSERT_TRUE(g->GrowCells());
  EXPECT_EQ(g->cellCount, 8);
  GroupCell* c = g->AddCell(7, Vec4{}, Vec4{1, 1, 1, 0}, 2, 0, 2, 3, 5, 100, 6, 200, 3);
  ASSERT_NE(c, nullptr);
  GroupInstance* kept = c->instances;
  ASSERT_TRUE(g->GrowCells());
  EXPECT_EQ(g->cellCount, 16);
  EXPECT_EQ(g->cells[7].instances, kept);  // instance arrays keep their pointers
  EXPECT_EQ(g->cells[7].hits, 3);
  EXPECT_EQ(g->cells[15].instanceCount, 0);
  // Indices from a map file outside the cells: null, nothing written.
  for (const int32_t index : {16, -1, 1000000}) EXPECT_EQ(g->AddCell(index, Vec4{}, Vec4{}, 4, 0, 0, 0, -1, 0, -1, 0, 1), nullptr);
  EXPECT_EQ(g->cellCount, 16);
}

TEST_F(GroupObjects, ACellWhoseFlagIsSetStaysEmptyAndABadFlagNumberIsIgnored) {
  context_->gameFlags[500] = 1;
  CGroupObj* g = CreateGroupObj(context_.get());
  g->Setup(SetupOf("grass", "", "", 3), 0);
  struct Case {
    int32_t flag;
    int16_t state;
  };
  const Case cases[] = {{500, 0}, {501, 1}, {25000, 1}};  // 25000 is beyond the game flags: logged, read as 0
  for (int32_t i = 0; i < 3; ++i) {
    g->AddCell(i, Vec4{}, Vec4{1, 1, 1, 0}, 1, cases[i].flag, 0, 0, -1, 0, -1, 0, 1);
    g->PlaceInstance(i, 0, Vec4{0.5f, 0.5f, 0, 1}, 0, false, 1, 1, nullptr);
    EXPECT_EQ(g->cells[i].instances[0].state, cases[i].state) << cases[i].flag;
  }
}

TEST_F(GroupObjects, FindGroupObjReturnsTheEarlierGroup) {
  CGroupObj* first = CreateGroupObj(context_.get());
  first->Setup(SetupOf("grass", "", "", 1), 0);
  CGroupObj* second = CreateGroupObj(context_.get());
  second->Setup(SetupOf("grass", "", "", 1), 0);
  std::strncpy(first->models[0]->m_name, "tuft", sizeof first->models[0]->m_name - 1);
  std::strncpy(second->models[0]->m_name, "tuft", sizeof second->models[0]->m_name - 1);
  EXPECT_EQ(FindGroupObj("tuft"), first);
  EXPECT_EQ(FindGroupObj("tuf"), nullptr);
  EXPECT_EQ(FindGroupObj(nullptr), nullptr);
}

TEST_F(GroupObjects, PlacedPropsTakeTheFirstFreeCellAndGrowOnce) {
  CGroupObj* g = CreateGroupObj(context_.get());
  g->Setup(SetupOf("grass", "", "", 1), 0);
  g->cellWidthX = 2.0f;
  std::strncpy(g->models[0]->m_name, "bush", sizeof g->models[0]->m_name - 1);
  // hits, flag, drops 2..3, item A 7 at 500, item B with its high bits dropped.
  const int32_t values[8] = {3, 42, 2, 3, 7, 500, 0x10008, 250};
  PlaceGroupObjRow("bush", Vec4{5, 6, 1, 1}, values);
  ASSERT_EQ(g->cellCount, 1);
  const GroupCell& c = g->cells[0];
  EXPECT_EQ(c.instanceCount, 1);
  EXPECT_EQ(c.hits, 3);
  EXPECT_EQ(c.flagNumber, 42);
  EXPECT_EQ(c.dropsMin, 2);
  EXPECT_EQ(c.dropsMax, 3);
  EXPECT_EQ(c.dropItemA, 7);
  EXPECT_EQ(c.chanceA, 500);
  EXPECT_EQ(c.dropItemB, 8);
  EXPECT_EQ(c.chanceB, 250);
  EXPECT_FLOAT_EQ(c.boxMin.x, 4.0f);
  EXPECT_FLOAT_EQ(c.boxMax.y, 6.5f);
  EXPECT_FLOAT_EQ(c.boxMin.z, -5.0f);
  EXPECT_FLOAT_EQ(c.boxMax.z, 10.0f);
  EXPECT_EQ(c.instances[0].state, 1);
  EXPECT_FLOAT_EQ(c.instances[0].matrix.m[13], 6.0f);
  PlaceGroupObjRow("bush", Vec4{8, 6, 1, 1}, values);
  EXPECT_EQ(g->cellCount, 9);
  EXPECT_EQ(g->cells[1].instanceCount, 1);
  PlaceGroupObjRow("nobody", Vec4{}, values);
  EXPECT_EQ(g->cells[2].instanceCount, 0);
}

TEST_F(GroupObjects, CellAndInstanceFadesSmoothAndSnapped) {
  CGroupObj* g = Row(4);
  // Smooth: the cell fades in by 0.075 a frame, the instances by four times that.
  UpdateGroupObjs(scene_.get(), 1.0f, true);
  EXPECT_FLOAT_EQ(g->cells[0].fade, 0.075f);
  EXPECT_FLOAT_EQ(g->cells[0].instances[0].alpha, 0.3f);
  EXPECT_FLOAT_EQ(g->cells[0].instances[0].depth, 10.0f);
  // Snapped (a menu): at once to the ends.
  UpdateGroupObjs(scene_.get(), 0.0f, false);
  EXPECT_EQ(g->cells[0].fade, 1.0f);
  EXPECT_EQ(g->cells[0].instances[3].alpha, 1.0f);
  // The camera turned away: depths behind the eye fade the instances out.
  Look(Vec4{0, 0, 0, 1}, Vec4{-1, 0, 0, 1});
  UpdateGroupObjs(scene_.get(), 0.0f, false);
  EXPECT_EQ(g->cells[0].instances[0].alpha, 0.0f);
  // A camera whose eye is its target gives depth 0 everywhere.
  Look(Vec4{0, 0, 0, 1}, Vec4{0, 0, 0, 1});
  UpdateGroupObjs(scene_.get(), 0.0f, false);
  EXPECT_EQ(g->cells[0].instances[0].depth, 0.0f);
  // Beyond the visible radius the cell goes.
  Look(Vec4{-100, 0, 0, 1}, Vec4{0, 0, 0, 1});
  UpdateGroupObjs(scene_.get(), 0.0f, true);
  EXPECT_FLOAT_EQ(g->cells[0].fade, 1.0f - 0.075f);
  UpdateGroupObjs(scene_.get(), 0.0f, false);
  EXPECT_EQ(g->cells[0].fade, 0.0f);
}

TEST_F(GroupObjects, ModerateFoliageThinsEvenIndices) {
  CGroupObj* g = Row(6);
  GetSettings().foliageDensity = 0;
  UpdateGroupObjs(scene_.get(), 0.0f, false);
  for (int32_t i = 0; i < 6; ++i) {
    const GroupInstance& in = g->cells[0].instances[i];
    EXPECT_EQ(in.state, i % 2 == 0 ? 2 : 1) << i;
    EXPECT_EQ(in.alpha, i % 2 == 0 ? 0.0f : 1.0f) << i;
  }
  // Dynamic: near instances come back (the radius 40 gives 1600 / 3 = 533 squared).
  GetSettings().foliageDensity = 1;
  UpdateGroupObjs(scene_.get(), 0.0f, false);
  EXPECT_EQ(g->cells[0].instances[0].state, 1);
  EXPECT_EQ(g->cells[0].instances[0].alpha, 1.0f);
  RefreshGroupObjRadius();
  EXPECT_EQ(g->visibleRadius, 160);
}

class GroupDraw : public GroupObjects {
 protected:
  GroupDraw() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}
  void SetUp() override {
    GroupObjects::SetUp();
    ASSERT_EQ(harness_.Start(), 1);
    saved_ = GetRenderContext();
    SetRenderContext(harness_.kernel());
    ASSERT_EQ(MessagePump(harness_.kernel()), 1);
    SetState(harness_.kernel(), SS_DMA_SET, 0, 0);
  }
  void TearDown() override {
    ReleaseGroupObjects();
    SetRenderContext(saved_);
    GroupObjects::TearDown();
  }
  void Mark() { mark_ = harness_.kernel()->draw.commands.writePos[harness_.kernel()->draw.recordingRow].load(); }
  std::vector<InstanceBufferPayload> Bindings() const {
    RenderContext* k = harness_.kernel();
    const int32_t row = k->draw.recordingRow;
    std::vector<InstanceBufferPayload> out;
    for (int32_t i = mark_; i != k->draw.commands.writePos[row].load(); i = (i + 1) % kRowCommands)
      if (k->draw.commands.commands[row][i].kind == kCmdInstanceBuffer)
        out.push_back(*static_cast<const InstanceBufferPayload*>(k->draw.commands.commands[row][i].payload));
    return out;
  }
  int32_t Draw() {
    Mark();
    return DrawGroupObjs(scene_.get(), harness_.kernel(), &IdentityMatrix, &IdentityMatrix, false, nullptr);
  }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  RenderContext* saved_ = nullptr;
  int32_t mark_ = 0;
};

TEST_F(GroupDraw, OpaqueFrontToBackThenTranslucentBackToFront) {
  CGroupObj* g = Row(4);
  UpdateGroupObjs(scene_.get(), 0.0f, false);
  GroupCell& c = g->cells[0];
  const float depth[4] = {30, 10, 20, 25};
  const float alpha[4] = {1, 1, 0.5f, 0.25f};
  for (int32_t i = 0; i < 4; ++i) {
    c.instances[i].depth = depth[i];
    c.instances[i].alpha = alpha[i];
    c.instances[i].matrix.m[12] = static_cast<float>(i);  // tells the records apart
  }
  c.instances[3].state = 0;  // broken: not drawn
  ASSERT_EQ(c.fade, 1.0f);
  ASSERT_EQ(Draw(), 1);
  // The records of the one batch: cell fade x instance alpha, the translation in each column's w.
  // A half-faded cell would make every entry translucent.
  const GroupDrawRecord* r = g->staging[0];
  const float order[3] = {1, 0, 2};  // 10 then 30 (opaque), then 20 (translucent)
  const float want[3] = {1.0f, 1.0f, 0.5f};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(r[k].column[0][3], order[k]) << k;
    EXPECT_FLOAT_EQ(r[k].alpha, want[k]) << k;
    EXPECT_EQ(r[k].one, 1.0f);
    EXPECT_EQ(r[k].mask, 0xFFFFFFFFu);
  }
  const std::vector<InstanceBufferPayload> b = Bindings();
  // Half faded, every entry is translucent: far to near.
  c.fade = 0.5f;
  ASSERT_EQ(Draw(), 1);
  const float back[3] = {0, 2, 1};
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(r[k].column[0][3], back[k]) << k;
  ASSERT_EQ(b.size(), 2u);  // the batch, then the cleared binding
  EXPECT_EQ(b[0].count, 3);
  EXPECT_EQ(b[0].stride, 64);
  EXPECT_EQ(b[0].words[0], 1);
  EXPECT_EQ(b[0].words[1], 1);
  EXPECT_EQ(b[1].buffer, nullptr);
  EXPECT_EQ(b[1].count, 0);
  EXPECT_EQ(b[1].stride, 0);
}

TEST_F(GroupDraw, AThousandAndOneInstancesGiveTwoBatchesAndTheFrameSetWraps) {
  CGroupObj* g = Row(1001);
  UpdateGroupObjs(scene_.get(), 0.0f, false);
  ASSERT_EQ(Draw(), 1);
  const std::vector<InstanceBufferPayload> b = Bindings();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].count, 1000);
  EXPECT_EQ(b[1].count, 1);
  EXPECT_NE(b[0].buffer, b[1].buffer);
  // The chain grew for frame set 0 only.
  EXPECT_NE(g->chains[0][0].next, nullptr);
  EXPECT_NE(g->chains[0][0].next->next, nullptr);  // the cursor's next, made ready
  EXPECT_EQ(g->chains[1][0].next, nullptr);
  EXPECT_EQ(g->frameSet, 1);
  for (int32_t k = 0; k < 7; ++k) Draw();
  EXPECT_EQ(g->frameSet, 8);
  Draw();
  EXPECT_EQ(g->frameSet, 0);
  // Nothing in view: nothing drawn, no binding pushed.
  g->cells[0].fade = 0.0f;
  EXPECT_EQ(Draw(), 0);
  EXPECT_TRUE(Bindings().empty());
}

}  // namespace
