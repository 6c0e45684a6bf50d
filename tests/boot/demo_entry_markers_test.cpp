// The demo map's one entry ("start", around the leader's start point) shows its beads once the
// greeting has closed: the marker slot holds the entry, and the headless picture shows the
// glowing beads where the marker's points project.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "field/entry_markers.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/title_screen.h"
#include "hal/image.h"
#include "player/player_area.h"

namespace demo_entry_markers_test {
namespace {

constexpr int32_t kFrames = 80;

struct Seen {
  int32_t record = -1;
  float fade = 0.0f;
  std::vector<std::pair<float, float>> beads;  // screen points in the 480 x 272 viewport
};
Seen& S() {
  static Seen seen;  // test-only: what the frame hook saw on the last frame
  return seen;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game || !game->scene || game->titleState != kTitleStateGame) return;
  FieldScene* field = SceneField(game->scene);
  if (!field) return;
  Seen s;
  const EntryMarkerSlot& slot = field->entryMarkers.slots[3];  // the last free slot is taken first
  s.record = slot.record;
  s.fade = slot.fade;
  if (slot.record >= 0) {
    SceneCameraLink camera;
    const float c = std::cos(slot.angle), si = std::sin(slot.angle);
    // Either side of the leader, who hides the middle (a bead every half unit, so one lies
    // within a quarter unit of each point).
    for (float along : {-2.0f, -1.5f, -1.0f, 1.0f, 1.5f, 2.0f}) {
      Vec4 at{slot.point.x + c * along, slot.point.y - si * along, slot.point.z, 1.0f};
      float sx = 0, sy = 0;
      if (camera.WorldToScreen(&at, &sx, &sy)) s.beads.emplace_back(sx, sy);
    }
  }
  S() = s;
}

// A bead's warm glow over the grey ground: red above blue, green between them.
bool BeadColour(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r >= 0x70 && r > b + 25 && g > b && g <= r;
}

TEST_F(BootRun, DemoEntryShowsItsBeadsAroundTheStartPoint) {
  S() = Seen{};
  UseSmallPicture();
  PixelsFrom(kFrames - 2);
  const std::string script = Path("input.txt"), shot = Path("beads.png");
  std::ofstream(script) << "37 b 1\n38 b 0\n40 b 1\n41 b 0\n";
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--screenshot", shot}),
              0);
  });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(S().record, 0) << out;
  EXPECT_EQ(S().fade, 1.0f);
  ASSERT_EQ(S().beads.size(), 6u);
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk);
  int32_t lit = 0;
  for (const auto& [sx, sy] : S().beads) {
    const int32_t px = static_cast<int32_t>(sx * static_cast<float>(picture.width) / 480.0f);
    const int32_t py = static_cast<int32_t>(sy * static_cast<float>(picture.height) / 272.0f);
    bool found = false;
    for (int32_t y = py - 3; y <= py + 3 && !found; ++y)
      for (int32_t x = px - 10; x <= px + 10 && !found; ++x)
        if (x >= 0 && y >= 0 && x < picture.width && y < picture.height)
          found = BeadColour(picture.argb[static_cast<size_t>(y) * picture.width + x]);
    lit += found ? 1 : 0;
  }
  EXPECT_GE(lit, 4) << "beads found near " << lit << " of 6 points";  // the outer ones fade out
  // The sky above holds none (between the HUD's status frame at the left and its radar).
  int32_t sky = 0;
  for (int32_t y = 0; y < picture.height / 4; ++y)
    for (int32_t x = picture.width / 4; x < picture.width * 3 / 4; ++x)
      sky += BeadColour(picture.argb[static_cast<size_t>(y) * picture.width + x]);
  EXPECT_EQ(sky, 0);
}

}  // namespace
}  // namespace demo_entry_markers_test
