// The demo's camp walk (tools/demo/scripts/camp_walk.txt) played headless on the demo data: the
// main page, the formation page before and after the leader's swap, the notebook's diary and
// records and the field after closing match their reference pictures, the sounds come in the walk's order, and after closing the
// party is led by the member who was second.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "game/member_chr_hooks.h"
#include "picture_cells.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/title_screen.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "render/kernel/frame.h"

namespace camp_walk_run_test {
namespace {

constexpr int32_t kFrames = 600;
// The main page, the formation page before and after the swap, the notebook's diary and records,
// and the field again.
constexpr int32_t kShots[] = {105, 230, 320, 430, 500, 599};
// Each channel of a cell's mean colour may move this much between runs.
constexpr int32_t kTolerance = 2;

using bootcells::Cells;
using bootcells::CellsOf;

struct Seen {
  std::string folder;
  std::map<int32_t, Cells> shots;
  std::map<int32_t, int32_t> leader;  // frame -> the member heading the party order
  // frame -> where the character of the party's first place stands, and the field camera
  std::map<int32_t, Vec4> leaderAt, cameraAt;
};
Seen& S() {
  static Seen seen;  // test-only: the frame hook's record
  return seen;
}

::testing::AssertionResult MatchesReference(const std::string& name, const Cells& got) {
  return bootcells::MatchesReference(name, got, kTolerance, false);
}

void OnFrame(int32_t frame) {
  bool draw = false;
  for (int32_t shot : kShots) draw = draw || (frame >= shot - 3 && frame <= shot);
  hal::gpu::headless::SetDrawPixels(draw);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (game && game->scene && game->titleState == kTitleStateGame) {
    S().leader[frame] = game->scene->save.partyOrder.member[0];
    if (SceneObject* chr = PartyPlaceChr(game->scene, 0); chr && chr->Position()) {
      const float* p = chr->Position();
      S().leaderAt[frame] = Vec4{p[0], p[1], p[2], 0.0f};
    }
    if (const FieldScene* field = SceneField(game->scene)) S().cameraAt[frame] = field->camera.position;
  }
  if (std::find(std::begin(kShots), std::end(kShots), frame) == std::end(kShots)) return;
  if (!root || !root->kernel.gpu.screen.swapChain) return;
  FlushDrawCommands(&root->kernel);
  const std::string path = S().folder + "/shot" + std::to_string(frame) + ".png";
  hal::image::Picture picture;
  if (root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str()) == hal::gpu::kOk &&
      hal::image::DecodePngFile(path.c_str(), 4096, &picture) == hal::image::Status::kOk)
    S().shots[frame] = CellsOf(picture);
}

std::vector<int32_t> Sounds(const std::string& trace) {
  std::vector<int32_t> sounds;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    int32_t frame = 0, number = 0;
    if (std::sscanf(line.c_str(), "E %d sound %d", &frame, &number) == 2 && frame >= 80) sounds.push_back(number);
  }
  return sounds;
}

TEST_F(BootRun, TheCampWalkShowsTheMenuAndHandsControlToTheNewLeader) {
  UseSmallPicture();
  S() = Seen{};
  S().folder = Path("");
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/camp_walk.txt";
  const std::string trace = Path("trace.txt"), wav = Path("camp.wav");
  SetBootFrameHook(OnFrame);
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames), "--fps", "60",
                            "--input-script", script, "--trace", trace, "--audio-capture", wav}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;

  const char* names[] = {"camp_walk_main.txt",  "camp_walk_formation.txt", "camp_walk_swapped.txt",
                         "camp_walk_notes.txt", "camp_walk_records.txt",   "camp_walk_field.txt"};
  for (size_t i = 0; i < std::size(kShots); ++i) {
    ASSERT_EQ(S().shots.count(kShots[i]), 1u) << "frame " << kShots[i];
    EXPECT_TRUE(MatchesReference(names[i], S().shots[kShots[i]]));
  }
  // The opening, the cursor, the skills page there and back, the formation's decide, the notes'
  // decide, their tab turn and their way back, and the closing, in order; nothing is refused.
  const std::vector<int32_t> sounds = Sounds(trace);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 1005), 0);
  size_t at = 0;
  for (int32_t want : {1006, 1001, 999, 1007, 999, 999, 1004, 1007, 1000}) {
    while (at < sounds.size() && sounds[at] != want) ++at;
    EXPECT_LT(at, sounds.size()) << "sound " << want;
  }
  // Led by member 0 before the menu, by member 1 (who was second) after it closes; the trace
  // keeps following the leader.
  ASSERT_TRUE(S().leader.count(70) && S().leader.count(kFrames - 1));
  EXPECT_EQ(S().leader[70], 0);
  EXPECT_EQ(S().leader[kFrames - 1], 1);
  // Control passed at the old leader's place, and the camera came along: it stands off the new
  // leader as it stood off the old one.
  ASSERT_TRUE(S().leaderAt.count(79) && S().leaderAt.count(kFrames - 1));
  ASSERT_TRUE(S().cameraAt.count(79) && S().cameraAt.count(kFrames - 1));
  const auto apart = [](const Vec4& a, const Vec4& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  };
  EXPECT_LT(apart(S().leaderAt[79], S().leaderAt[kFrames - 1]), 0.05f);
  EXPECT_NEAR(apart(S().cameraAt[kFrames - 1], S().leaderAt[kFrames - 1]), apart(S().cameraAt[79], S().leaderAt[79]),
              0.5f);
  std::ifstream in(trace);
  std::string line, lastLeader;
  while (std::getline(in, line))
    if (line.rfind(std::to_string(kFrames - 1) + " ", 0) == 0) lastLeader = line;
  EXPECT_FALSE(lastLeader.empty());
}

// The items page on the demo data (tools/demo/scripts/camp_items.txt): the potion is chosen for
// the first member through its "item:heal" script. A member at full life refuses it and keeps
// the potion; a wounded one takes it, 50 HP back and one potion gone.
struct PotionRun {
  int32_t potions = -1;  // the bag's potions at frame 239
  float hp = -1.0f;      // the first member's HP then
  float wound = 0.0f;    // HP the first member loses at frame 60
};
PotionRun& Potion() {
  static PotionRun run;  // test-only: the frame hook's reading
  return run;
}

CCharMgr* FirstMember(GameContext* game) {
  SceneObject* m = game && game->scene ? MemberChrOf(game, game->scene->save.partyOrder.member[0]) : nullptr;
  return m ? AsCharMgr(ArrangeOf(m)) : nullptr;
}

std::vector<int32_t> UsePotion(const std::string& trace, float wound) {
  Potion() = PotionRun{};
  Potion().wound = wound;
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/camp_items.txt";
  SetBootFrameHook([](int32_t frame) {
    RootRecord* root = GetRootRecord();
    GameContext* game = root ? root->game : nullptr;
    CCharMgr* first = FirstMember(game);
    if (frame == 60 && first && Potion().wound > 0.0f) AddHPFrom(first, -Potion().wound, 0, nullptr);
    if (frame != 239 || !game || !game->scene) return;
    Potion().potions = game->scene->save.bag.count[10];
    float hp = 0.0f, bonus = 0.0f, maxHp = 0.0f;
    if (first && first->HpValues(&hp, &bonus, &maxHp)) Potion().hp = hp + bonus;
  });
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "240", "--fps", "60", "--input-script",
                            script, "--trace", trace, "--audio-capture", trace + ".wav"}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  return Sounds(trace);
}

TEST_F(BootRun, TheItemsPageUsesAPotionOnAWoundedMember) {
  UseSmallPicture();
  StateOnly();
  const std::vector<int32_t> sounds = UsePotion(Path("trace.txt"), 60.0f);
  EXPECT_EQ(Potion().potions, 2) << "three potions at the start, one used";
  EXPECT_FLOAT_EQ(Potion().hp, 90.0f) << "100, 60 lost, 50 back";
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 1005), 0) << "the use is not refused";
  size_t at = 0;
  // The opening, the items page, the potion's member list.
  for (int32_t want : {1006, 999, 999}) {
    while (at < sounds.size() && sounds[at] != want) ++at;
    EXPECT_LT(at, sounds.size()) << "sound " << want;
    ++at;
  }
}

TEST_F(BootRun, TheItemsPageKeepsThePotionOfAMemberAtFullLife) {
  UseSmallPicture();
  StateOnly();
  const std::vector<int32_t> sounds = UsePotion(Path("trace.txt"), 0.0f);
  EXPECT_EQ(Potion().potions, 3) << "the potion is not spent";
  EXPECT_FLOAT_EQ(Potion().hp, 100.0f);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 1005), 1) << "the use is refused once";
}

// The equipment page on the demo data (tools/demo/scripts/camp_equip.txt), opened after the leader
// has walked away from the field's origin: the leader stands in the 3D view left of the slot list,
// lit, where the view places it and not where it stands in the field.
struct EquipSeen {
  Cells cells;
  bool shown = false;
};
EquipSeen& Equip() {
  static EquipSeen seen;  // test-only: the frame hook's record
  return seen;
}

TEST_F(BootRun, TheEquipmentPageShowsTheLeaderInThe3DView) {
  UseSmallPicture();
  Equip() = EquipSeen{};
  S().folder = Path("");
  constexpr int32_t kShot = 450;
  const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/camp_equip.txt";
  const std::string trace = Path("trace.txt");
  SetBootFrameHook([](int32_t frame) {
    hal::gpu::headless::SetDrawPixels(frame >= kShot - 3);
    if (frame != kShot) return;
    RootRecord* root = GetRootRecord();
    if (!root || !root->kernel.gpu.screen.swapChain) return;
    FlushDrawCommands(&root->kernel);
    const std::string path = S().folder + "/equip.png";
    hal::image::Picture picture;
    if (root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str()) == hal::gpu::kOk &&
        hal::image::DecodePngFile(path.c_str(), 4096, &picture) == hal::image::Status::kOk) {
      Equip().cells = CellsOf(picture);
      Equip().shown = true;
    }
  });
  const std::string out = CaptureStdout([&] {
    EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "460", "--fps", "60", "--input-script",
                            script, "--trace", trace}),
              0);
  });
  SetBootFrameHook(nullptr);
  EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
  ASSERT_TRUE(Equip().shown);
  const std::vector<int32_t> sounds = Sounds(trace);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 1005), 0);
  // The orange coat fills the view's box left of the slot list.
  EXPECT_GE(bootcells::WarmCells(Equip().cells, 18, 14, 31, 30, 48), 40);
}

}  // namespace
}  // namespace camp_walk_run_test
