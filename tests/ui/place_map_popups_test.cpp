// Object lists placed through the installed hooks: the mini-map pop-up and the ground mark reach
// the front end's pools, the mark at the current map's origin.
#include "ui/place_map_popups.h"

#include <gtest/gtest.h>

#include <memory>

#include "chara/chara_area.h"
#include "field/arb_cursor.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_arg.h"
#include "field/place_objects.h"
#include "game/current_map.h"
#include "libmisc/tcmemmgr.h"
#include "support/capture.h"
#include "support/map_state_world.h"
#include "support/popup_world.h"
#include "ui/popups/minimap_popups.h"
#include "writers/arb_writer.h"

namespace {

class PlaceMapPopups : public testing::Test {
 protected:
  PlaceMapPopups() {
    ResetFieldArea();
    FieldSceneInit(field_.get(), maps_.context());
    std::snprintf(field_->map.mapName, sizeof field_->map.mapName, "m41");
    field_->map.mapId = 41;
    field_->menuOrigin[0] = 30;
    field_->menuOrigin[1] = -12;
    maps_.scene()->field = field_.get();
    maps_.context()->scene = maps_.scene();
    GetCharaArea().game = maps_.context();
    InstallPlaceMapPopups();
  }
  ~PlaceMapPopups() override {
    MMapPopupAndArgMarkClear();
    maps_.scene()->field = nullptr;
    GetCharaArea().game = nullptr;
    GetCurrentMapHooks() = CurrentMapHooks{};
    CaptureStdout([&] { FieldSceneFree(field_.get()); });
    ResetFieldArea();
  }

  PopupWorld world_;
  MapStateWorld maps_;
  std::unique_ptr<FieldScene> field_ = std::make_unique<FieldScene>();
};

}  // namespace

TEST_F(PlaceMapPopups, PopupAndMarkReachTheirPools) {
  arb::Writer w;
  arb::ObjectEntry(w, 0x800000,
                   {arb::In(5), arb::Fl(1), arb::Fl(0), arb::Fl(5), arb::Tx("Well"), arb::In(2), arb::In(0x123456),
                    arb::In(1)});
  arb::ObjectEntry(w, 0xB00000,
                   {arb::In(12), arb::In(-1), arb::Fl(10.4f), arb::Fl(20.6f), arb::Fl(1), arb::Fl(3), arb::In(77)});
  w.U16(0);
  ArbCursor c = ArbCursorAt(w.Data().data(), w.Data().size(), kArbHeaderBytes);
  const std::string log = CaptureStdout([&] {
    PlaceArgObjects(field_.get(), &c, PlaceArgs{true, 1, 0, {10, 0, 0}, 1.5707964f});
  });
  EXPECT_EQ(log.find("not placed"), std::string::npos) << log;

  TCMemMgr& popups = GamePool(kPoolMMapPopup);
  ASSERT_EQ(popups.count, 1);
  const auto* p = static_cast<const MMapPopup*>(popups.items[0]);
  EXPECT_EQ(p->key, 5);
  EXPECT_NEAR(p->position.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p->position.y, -1.0f, 1e-5f);
  EXPECT_EQ(p->position.z, 5.0f);
  EXPECT_STREQ(p->label, "Well");
  EXPECT_EQ(p->shape, 2);
  EXPECT_EQ(p->colour, 0xFF123456u);
  EXPECT_EQ(p->hidden, 0);

  TCMemMgr& marks = GamePool(kPoolArgMark);
  ASSERT_EQ(marks.count, 1);
  const auto* m = static_cast<const ArgMark*>(marks.items[0]);
  // Turned and moved, then placed at the map's origin (30, -12).
  EXPECT_NEAR(m->x, 60.6f, 1e-4f);
  EXPECT_NEAR(m->y, -22.4f, 1e-4f);
  EXPECT_EQ(m->cellX, 61);
  EXPECT_EQ(m->cellY, -22);
  EXPECT_FLOAT_EQ(m->radiusSq, 9.0f);
  EXPECT_EQ(m->kind, 12);
  EXPECT_EQ(m->secondValue, 77);

  // Without a current map the mark has nowhere to go.
  field_->map.mapName[0] = 0;
  arb::Writer again;
  arb::ObjectEntry(again, 0xB00000, {arb::In(13)});
  again.U16(0);
  ArbCursor c2 = ArbCursorAt(again.Data().data(), again.Data().size(), kArbHeaderBytes);
  CaptureStdout([&] { PlaceArgObjects(field_.get(), &c2, PlaceArgs{true, 1, 0, {0, 0, 0}, 0.0f}); });
  EXPECT_EQ(marks.count, 1);
}
