#include "ui/popups/minimap_popups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "field/field_area.h"
#include "field/field_map.h"
#include "game/current_map.h"
#include "game/game_scene.h"
#include "libmisc/tcmemmgr.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "support/capture.h"
#include "support/map_state_world.h"
#include "support/popup_world.h"

namespace {

TCMemMgr& Popups() { return GamePool(kPoolMMapPopup); }
TCMemMgr& Marks() { return GamePool(kPoolArgMark); }

class MinimapPopupTest : public testing::Test {
 protected:
  MinimapPopupTest() {
    GetCurrentMapHooks().get = [](GameScene*, CurrentMapRecord* out) {
      if (!has_map) return false;
      *out = CurrentMapRecord{};
      out->originX = 30;
      out->originY = -12;
      out->mapId = 41;
      return true;
    };
    has_map = true;
    world_.SetLeader(leader_);
  }
  ~MinimapPopupTest() override {
    GetCurrentMapHooks() = CurrentMapHooks{};
    maps_.scene()->field = nullptr;
    GetFieldArea().hooks.hitCheckMesh = nullptr;
    layerModel_.m_collnodes = nullptr;
    layerModel_.m_collnodecount = 0;
  }
  // Puts the scene on a field whose layer model answers every downward probe with the floor
  // node "layer<storey + 1>", as the field's floor query reads it.
  void OnFloor(int32_t storey) {
    if (!field_) {
      field_ = std::make_unique<FieldScene>();
      field_->map.layerModel = &layerModel_;
      floorList_[0] = &floorNode_;
      layerModel_.m_collnodes = floorList_;
      layerModel_.m_collnodecount = 1;
      GetFieldArea().hooks.hitCheckMesh = [](CNode* node, int32_t*, float* bestSq, uint32_t, const Vec4* a,
                                             const Vec4*, MeshHit* hit, int32_t, int32_t, int32_t) {
        *bestSq = 1.0f;
        hit->node = node;
        hit->point = {a->x, a->y, a->z - 1.0f, 0.0f};
        return 1;
      };
      maps_.scene()->field = field_.get();
    }
    std::snprintf(floorNode_.m_name, sizeof floorNode_.m_name, "layer%d", storey + 1);
  }

  static inline bool has_map = true;
  PopupWorld world_;
  MapStateWorld maps_;
  std::unique_ptr<FieldScene> field_;
  CNode layerModel_, floorNode_;
  CNode* floorList_[1] = {};
  FakePopupChr* leader_ = world_.Add();
};

TEST_F(MinimapPopupTest, PoolsRefuseTheThirtyThirdPopupAndTheSeventeenthMark) {
  std::string log = CaptureStdout([&] {
    for (int32_t i = 0; i < 33; ++i) MMapPopupAdd(i, Vec4{}, "Well", 1, 0xFF00FF00u, 1);
    for (int32_t i = 0; i < 17; ++i) ArgMarkAdd(maps_.scene(), 3, -1, static_cast<float>(i * 10), 0, 0, 2, 5);
  });
  EXPECT_EQ(Popups().count, 32);
  EXPECT_EQ(Marks().count, 16);
  EXPECT_NE(log.find("OverNum 33."), std::string::npos);
  EXPECT_NE(log.find("OverNum 17."), std::string::npos);
  MMapPopupAndArgMarkClear();
  EXPECT_EQ(Popups().count, 0);
  EXPECT_EQ(Marks().count, 0);
}

TEST_F(MinimapPopupTest, ClipEdgeDrawsTheLabelWithoutTheShape) {
  world_.game()->minimapMode = 1;  // viewport 72 x 72 at (406, 2); clip x in (408, 476)
  MMapPopup* inside = MMapPopupAdd(1, Vec4{20, 30, 0, 0}, "Inn", 1, 0x80FF0000u, 1);
  MMapPopupAdd(2, Vec4{2, 30, 0, 0}, "Edge", 2, 0xFF0000FFu, 1);  // x 408: on the edge
  MMapPopupAdd(3, Vec4{40, 40, 0, 0}, "Hidden", 3, 0xFF0000FFu, 0);
  ASSERT_NE(inside, nullptr);
  MMapPopupProject();
  EXPECT_FLOAT_EQ(inside->screenX, 426.0f);
  EXPECT_FLOAT_EQ(inside->screenY, 32.0f);
  MMapPopupDraw();
  int32_t shapes = 0, labels = 0;
  for (const std::string& d : world_.draws) {
    shapes += d.rfind("polygon", 0) == 0;
    labels += d.rfind("text", 0) == 0;
  }
  EXPECT_EQ(shapes, 1);
  EXPECT_EQ(labels, 2);
  EXPECT_EQ(world_.draws[0], "polygon 8 80FF0000");
  EXPECT_EQ(world_.draws[6], "text 411 16 'Inn' 12 x0.75 FFFFFFFF a1.00");
  EXPECT_EQ(inside->onScreen, 0);
  // Shown again by key.
  ShowMinipop(3, true);
  world_.draws.clear();
  MMapPopupProject();
  MMapPopupDraw();
  EXPECT_EQ(world_.draws.size(), 20u);
}

TEST_F(MinimapPopupTest, ModeFourDrawsNothing) {
  MMapPopup* p = MMapPopupAdd(1, Vec4{20, 30, 0, 0}, "Inn", 1, 0xFFFF0000u, 1);
  p->onScreen = 1;
  world_.game()->minimapMode = 4;
  MMapPopupProject();
  EXPECT_EQ(p->onScreen, 0);
  MMapPopupDraw();
  EXPECT_TRUE(world_.draws.empty());
}

TEST_F(MinimapPopupTest, GroundMarksBecomeMapMarkersOnceAndAReloadAddsNoDuplicate) {
  // Flag 642 moves the marker cells the marker table stores.
  maps_.flag(642) = 7;
  OnFloor(2);
  has_map = false;
  EXPECT_EQ(ArgMarkAdd(maps_.scene(), 12, -1, 10.4f, 20.6f, 1.0f, 3.0f, 77), nullptr);
  has_map = true;
  ArgMark* m = ArgMarkAdd(maps_.scene(), 12, -1, 10.4f, 20.6f, 1.0f, 3.0f, 77);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cellX, 40);
  EXPECT_EQ(m->cellY, 9);
  EXPECT_FLOAT_EQ(m->radiusSq, 9.0f);
  leader_->At(m->x + 3.0f, m->y, m->z);  // on the radius: not inside
  ArgMarkUpdate(maps_.scene());
  EXPECT_EQ(Marks().count, 1);
  leader_->At(m->x + 2.5f, m->y, m->z);
  ArgMarkUpdate(maps_.scene());
  EXPECT_EQ(Marks().count, 0);
  const int32_t found = FindMapMarker(maps_.scene(), 12, 41, -1, 40, 9, 2, 77);
  ASSERT_GE(found, 0);
  // The map loads again: the same mark is not added twice.
  EXPECT_EQ(ArgMarkAdd(maps_.scene(), 12, -1, 10.4f, 20.6f, 1.0f, 3.0f, 77), nullptr);
  // Another floor is another marker.
  OnFloor(3);
  EXPECT_NE(ArgMarkAdd(maps_.scene(), 12, -1, 10.4f, 20.6f, 1.0f, 3.0f, 77), nullptr);
}

}  // namespace
