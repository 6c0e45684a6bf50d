// The HUD sub-objects drawn by the reference device through the renderer's 2D drawing: the
// refusals of a draw list that is not ready, and one 1920 x 1080 frame of a target sight, a
// number marker, a level-up window, the place-name banner and a few orbs on the demo pictures,
// compared with the stored picture (VELMARCH_WRITE_PICTURES=1 writes it anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/bdf.h"
#include "common/pictures.h"
#include "chara/scene_access.h"
#include "fieldobj/char_markers.h"
#include "fieldobj/hud_objects.h"
#include "fieldobj/hud_orbs.h"
#include "fieldobj/place_name_banner.h"
#include "fieldobj/popup_windows.h"
#include "fieldobj/ripples.h"
#include "fieldobj/target_sights.h"
#include "hal/image.h"
#include "render/draw2d_fixture.h"
#include "support/capture.h"
#include "support/hud_world.h"

namespace {

const std::string kSource = VELMARCH_SOURCE_DIR;
const std::string kStored = kSource + "/tests/data/fieldobj/hud_subobjects.png";

// The RGBA of a demo picture, drawn from the demo recipe as the demo build draws it.
std::vector<uint32_t> DemoPicture(const std::string& name, int32_t* width, int32_t* height) {
  std::ifstream in(kSource + "/demo/pictures.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<pictures::Spec> specs;
  std::string error;
  EXPECT_TRUE(pictures::ParseRecipe(text.str(), &specs, &error)) << error;
  bdf::Font label, small;
  EXPECT_TRUE(bdf::Load(kSource + "/demo/font/9x18-ISO8859-1.bdf", &label, &error)) << error;
  EXPECT_TRUE(bdf::Load(kSource + "/demo/font/4x6-ISO8859-1.bdf", &small, &error)) << error;
  for (const pictures::Spec& s : specs) {
    if (s.name != name) continue;
    const pictures::Bytes rgba = pictures::DrawPicture(s, pictures::Fonts{&label, &small});
    std::vector<uint32_t> out(static_cast<size_t>(s.width) * s.height);
    for (size_t p = 0; p < out.size(); ++p)
      out[p] = Rgba(rgba[p * 4], rgba[p * 4 + 1], rgba[p * 4 + 2], rgba[p * 4 + 3]);
    *width = s.width;
    *height = s.height;
    return out;
  }
  ADD_FAILURE() << name << " is not in the demo recipe";
  return {};
}

class HudPicture : public Draw2DFixture {
 protected:
  HudPicture() : Draw2DFixture(1920, 1080) {}
  void SetUp() override {
    Draw2DFixture::SetUp();
    world_ = std::make_unique<HudWorld>();
    InstallHudCanvas(mgr(), nullptr);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> ui = DemoPicture("system/ui_btl.itp", &w, &h);
    world_->scene->ui.widgetTexture = MakeTexture("ui_btl", w, h, ui);
    std::vector<uint32_t> orb = DemoPicture("system/sys_ripple.itp", &w, &h);
    const int32_t orbs[2] = {MakeTexture("orb", w, h, orb), -1};
    SetHudOrbTextures(orbs);
  }
  void TearDown() override {
    world_.reset();
    Draw2DFixture::TearDown();
  }
  std::unique_ptr<HudWorld> world_;
};

// The renderer refuses a batch when its draw list is not open, not set or busy, and says why.
TEST_F(HudPicture, RefusedDrawListsAreLogged) {
  const Vec4 at = HudWorld::At(960, 540);
  AddTargetSight("deathatk", &at, 1.0f, 11, 0, 0.0f);
  auto draw = [&] {
    TargetSightAt(0)->draw = 1;
    DrawTargetSights(world_->scene.get());
  };
  EXPECT_NE(CaptureStdout(draw).find("lock shitenai\n"), std::string::npos);
  ASSERT_EQ(MessagePump(kernel()), 1);
  EXPECT_NE(CaptureStdout(draw).find("set shitenai\n"), std::string::npos);
  SetState(kernel(), SS_DMA_SET, 0, 0);
  SetState(kernel(), SS_DMA_START, 0, 0);
  EXPECT_NE(CaptureStdout(draw).find("now drawing\n"), std::string::npos);
  SetState(kernel(), 34, 0, 0);
  EndFrame(kernel());
}

TEST_F(HudPicture, FrameMatchesTheStoredPicture) {
  GameScene* scene = world_->scene.get();
  const Vec4 sight = HudWorld::At(480, 300);
  for (int32_t i = 0; i < 10; ++i) AddTargetSight("HSTG00000001", &sight, 1.0f, 1, 0, 0.0f);
  const Vec4 reticle = HudWorld::At(1400, 300);
  for (int32_t i = 0; i < 10; ++i) AddTargetSight("ifm00001", &reticle, 1.0f, 4, 0, 0.5f);
  SetCharMarker(&scene->markers, 8, 128, HudWorld::At(960, 700).x, HudWorld::At(960, 700).y, 0.0f, 0.75f, nullptr,
                nullptr);
  const MarkerCamera camera{{0, 0, -10, 1}, {0, 0, 0, 1}, 10.0f};
  for (int32_t i = 0; i < 6; ++i)
    UpdateCharMarkers(&scene->markers, 1.0f, camera,
                      [](const Vec4& w, float* x, float* y) -> bool { return HudProject(CurrentScene(), w, x, y); });
  world_->rows.Set(144, {-560.0f, 120.0f, 1.0f, 0.0f});
  AddPopupWindow(0, 0, -1, 0);
  for (int32_t i = 0; i < 20; ++i) UpdatePopupWindows(scene, 1.0f);
  PlaceNameBanner& banner = scene->placeBanner;
  ResetPlaceNameBanner(&banner);
  std::strcpy(banner.pending.text, "Harbour");
  banner.boxPicture = scene->ui.widgetTexture;
  // Slid in and holding; outside a frame its drawing is refused (and says so).
  CaptureStdout([&] {
    for (int32_t i = 0; i < 40; ++i) {
      UpdatePlaceNameBanner(&banner, 1.0f, 1.0f);
      DrawPlaceNameBanner(&banner, 732.0f, 54.0f, 1.0f);
    }
  });
  ASSERT_EQ(banner.current.state, 2);
  const float orbs[3][3] = {{300.0f, 800.0f, 40.0f}, {360.0f, 840.0f, 28.0f}, {420.0f, 790.0f, 18.0f}};
  for (const auto& o : orbs) {
    auto* s = PSpritePoolAdd(static_cast<HudSprite*>(MemCalloc(1, sizeof(HudSprite))));
    ASSERT_NE(s, nullptr);
    s->x = o[0], s->y = o[1], s->size = o[2], s->alpha = 1.0f, s->kind = 0;
  }

  Open();
  DrawTargetSights(scene);
  DrawPlaceNameBanner(&banner, 732.0f, 54.0f, 1.0f);
  DrawHudOrbs(scene);
  DrawCharMarkers(&scene->markers, scene->ui.widgetTexture, 1.0f, 0xFFFFFF);
  DrawPopupWindows(scene);
  Close();

  std::vector<uint32_t> got(1920u * 1080u);
  for (int32_t y = 0; y < 1080; ++y)
    for (int32_t x = 0; x < 1920; ++x) got[static_cast<size_t>(y) * 1920 + x] = At(x, y) | 0xFF000000u;
  const char* write = std::getenv("VELMARCH_WRITE_PICTURES");
  if (write && write[0] == '1') {
    ASSERT_EQ(hal::image::WritePngFile(kStored.c_str(), reinterpret_cast<const uint8_t*>(got.data()), 1920, 1080,
                                       1920 * 4),
              hal::image::Status::kOk);
  }
  hal::image::Picture stored;
  ASSERT_EQ(hal::image::DecodePngFile(kStored.c_str(), 4096, &stored), hal::image::Status::kOk) << kStored;
  ASSERT_EQ(stored.width, 1920);
  ASSERT_EQ(stored.height, 1080);
  int64_t differing = 0;
  std::string first;
  for (size_t p = 0; p < got.size(); ++p) {
    // Stored as ARGB words; the device's pixels are 0xAABBGGRR.
    const uint32_t s = stored.argb[p];
    const uint32_t want = (s >> 16 & 0xFF) | (s & 0xFF00) | (s & 0xFF) << 16 | 0xFF000000u;
    if (want == got[p]) continue;
    if (differing++ == 0) first = std::to_string(p % 1920) + "," + std::to_string(p / 1920);
  }
  EXPECT_EQ(differing, 0) << "first at " << first;
  // The picture is not empty: the sight, the marker, the window, the banner and the orbs drew.
  int64_t lit = 0;
  for (uint32_t p : got) lit += (p & 0xFFFFFFu) != 0;
  EXPECT_GT(lit, 20000);
}

}  // namespace
