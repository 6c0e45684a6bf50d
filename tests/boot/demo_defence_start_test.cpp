// The demo's wave-defence start in velmarch: the villager's "Defend the Glade" sends the party to
// the battle map; the battle is built there with its one base at the
// wave script's point and the party placed beside it, and the picture shows the base.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "boot_fixture.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "defence/intercept_battle.h"
#include "fieldobj/defence_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/image.h"

namespace demo_defence_start_test {
namespace {

// The press that takes "Defend the Glade".
constexpr int32_t kChoiceFrame = 230;
constexpr int32_t kFrames = 340;

// What the battle held at the run's last frame.
struct Seen {
  int32_t fightingFrom = -1;
  int32_t state = -1;
  bool baseIsBase = false;
  float base[3] = {-1, -1, -1};
  float leader[2] = {-1, -1};
  int32_t otherObjects = 0;
};
Seen* g_seen = nullptr;

void WatchStart(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  if (!root || !root->game || !g_seen) return;
  const InterceptBattle* b = root->game->scene ? SceneInterceptBattle(root->game->scene) : nullptr;
  if (!b) return;
  Seen& s = *g_seen;
  s.state = b->state;
  if (b->state == kInterceptFighting && s.fightingFrom < 0) s.fightingFrom = frame;
  CCharMgr* base = b->objects[0] ? AsCharMgr(ArrangeOf(b->objects[0])) : nullptr;
  s.baseIsBase = dynamic_cast<CItcObj_Base*>(base) != nullptr;
  if (base) {
    const Vec4* p = base->GetPos();
    s.base[0] = p->x, s.base[1] = p->y, s.base[2] = p->z;
  }
  s.otherObjects = 0;
  for (int32_t i = 1; i < kInterceptDefended; ++i) s.otherObjects += b->objects[i] != nullptr;
  if (CCharMgr* leader = root->game->objects->leader ? AsCharMgr(ArrangeOf(root->game->objects->leader)) : nullptr) {
    s.leader[0] = leader->GetPos()->x;
    s.leader[1] = leader->GetPos()->y;
  }
}

// The base's colours as lit: its teal tower (green and blue alike, far above red) and its red
// cap (red over twice green and blue).
bool Teal(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return g >= 40 && b >= 40 && r * 2 < g && r * 2 < b && std::abs(g - b) < 0x20;
}
bool Red(uint32_t c) {
  const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r >= 50 && g * 2 < r && b * 2 < r;
}

// Points of a box of the 640 x 360 layout of a colour.
int32_t Count(const hal::image::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool (*is)(uint32_t)) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x)
      n += is(p.argb[static_cast<size_t>(y * p.height / 360) * p.width + x * p.width / 640]);
  return n;
}

TEST_F(BootRun, DemoDefenceStartPlacesThePartyByTheBase) {
  UseSmallPicture();
  PixelsFrom(kFrames - 2);
  Seen seen;
  g_seen = &seen;
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/defence_start.txt";
  const std::string png = Path("defence.png"), trace = Path("defence.txt");
  SetBootFrameHook(WatchStart);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                            "--input-script", script, "--screenshot", png, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  g_seen = nullptr;
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  // Built on the battle map in the frame the choice ran (seen from the next), still up at the end.
  EXPECT_EQ(seen.fightingFrom, kChoiceFrame + 1);
  EXPECT_EQ(seen.state, kInterceptFighting);
  // The script's one base at the origin, no other defended object; the leader on PLAYER1.
  EXPECT_TRUE(seen.baseIsBase);
  EXPECT_FLOAT_EQ(seen.base[0], 0.0f);
  EXPECT_FLOAT_EQ(seen.base[1], 0.0f);
  EXPECT_FLOAT_EQ(seen.base[2], 0.0f);
  EXPECT_EQ(seen.otherObjects, 0);
  EXPECT_NEAR(seen.leader[0], 2.0f, 0.01f);
  EXPECT_NEAR(seen.leader[1], 2.0f, 0.01f);

  // The picture: the base's teal tower left of the party with its red cap above it, and the
  // field's checker right of the party.
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(png.c_str(), 4096, &picture), hal::image::Status::kOk) << out;
  EXPECT_GT(Count(picture, 215, 215, 245, 265, Teal), 1200) << "tower";
  EXPECT_GT(Count(picture, 210, 180, 260, 200, Red), 500) << "cap";
  EXPECT_EQ(Count(picture, 440, 235, 490, 265, Teal) + Count(picture, 440, 235, 490, 265, Red), 0) << "field";
}

}  // namespace
}  // namespace demo_defence_start_test
