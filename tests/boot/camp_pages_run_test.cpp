// The camp pages and the fishing result board on the demo data, played headless from input
// scripts: the skills page lists the members' learned skills on their shortcuts beside the
// member's figure, the formation shows the members' busts with their names, the equipment page's
// caption stands in its band (no plate over the leader's head), and the fishing result board
// shows the caught fish over the field's picture rather than a flat grey.
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/title_screen.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "party/member_face.h"
#include "party/party_members.h"
#include "party/party_skills.h"
#include "picture_cells.h"
#include "render/kernel/frame.h"
#include "table/skill_equip.h"

namespace camp_pages_run_test {
namespace {

using bootcells::Cells;
using bootcells::CellsOf;

struct Seen {
  std::string folder;
  std::vector<int32_t> shotFrames;
  std::map<int32_t, Cells> shots;
  // What the game held at the first shot: the skill names on the first member's four shortcuts,
  // the name of skill 1 and the members' pictures the camp pages ask for.
  std::vector<std::string> shortcutSkills;
  std::string firstSkill;
  std::vector<std::string> faces, busts, figures;
  // The attack each member's status panel shows (its status value 19).
  std::vector<float> attacks;
};
Seen& S() {
  static Seen seen;  // test-only: the frame hook's record
  return seen;
}

void OnFrame(int32_t frame) {
  bool draw = false;
  for (int32_t shot : S().shotFrames) draw = draw || (frame >= shot - 3 && frame <= shot);
  hal::gpu::headless::SetDrawPixels(draw);
  if (std::find(S().shotFrames.begin(), S().shotFrames.end(), frame) == S().shotFrames.end()) return;
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (game && game->scene && game->titleState == kTitleStateGame && S().shots.empty()) {
    GameScene* scene = game->scene;
    if (const SkillEntry* e = SkillTableFind(scene, 1); e && e->name) S().firstSkill = e->name;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t slot = scene->save.members[0].shortcuts[k];
      const SkillEntry* e = slot >= 0 && slot < kMemberSkillSlots
                                ? SkillTableFind(scene, SkillSlotValue(scene, &scene->save.members[0].skillSlots[slot]))
                                : nullptr;
      S().shortcutSkills.push_back(e && e->name ? e->name : "");
    }
    for (int32_t m = 0; m < 3; ++m) {
      const char* face = GetMemberFaceName(m, 5);
      const char* bust = GetMemberFaceName(m, 6);
      const char* figure = GetMemberFaceName(m, 7);
      S().faces.push_back(face ? face : "");
      S().busts.push_back(bust ? bust : "");
      S().figures.push_back(figure ? figure : "");
      S().attacks.push_back(GetPartyStatusValue(scene, m, 19));
    }
  }
  if (!root || !root->kernel.gpu.screen.swapChain) return;
  FlushDrawCommands(&root->kernel);
  const std::string path = S().folder + "/shot" + std::to_string(frame) + ".png";
  hal::image::Picture picture;
  if (root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str()) == hal::gpu::kOk &&
      hal::image::DecodePngFile(path.c_str(), 4096, &picture) == hal::image::Status::kOk)
    S().shots[frame] = CellsOf(picture);
}

// The cells of a box (columns x0..x1, rows y0..y1 of the 64 x 36 grid) whose blue stands at least
// `margin` above their red: the caption plate's blue.
int32_t BlueCells(const Cells& cells, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t margin) {
  int32_t n = 0;
  for (int32_t cy = y0; cy <= y1; ++cy)
    for (int32_t cx = x0; cx <= x1; ++cx) {
      const uint32_t v = cells[static_cast<size_t>(cy * bootcells::kCellsX + cx)];
      n += static_cast<int32_t>(v & 0xFF) >= static_cast<int32_t>(v >> 16 & 0xFF) + margin;
    }
  return n;
}

// How many distinct colours a box of cells holds (a flat picture holds few).
size_t Colours(const Cells& cells, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  std::vector<uint32_t> seen;
  for (int32_t cy = y0; cy <= y1; ++cy)
    for (int32_t cx = x0; cx <= x1; ++cx) {
      // Colours apart by a few levels count once.
      const uint32_t v = cells[static_cast<size_t>(cy * bootcells::kCellsX + cx)] & 0xF0F0F0u;
      if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
    }
  return seen.size();
}

struct CampPagesRun : BootRun {
  void Play(const std::string& script, int32_t frames, std::vector<int32_t> shots) {
    UseSmallPicture();
    S() = Seen{};
    S().folder = Path("");
    S().shotFrames = std::move(shots);
    SetBootFrameHook(OnFrame);
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(frames),
                              "--input-script", script}),
                0);
    });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(bootfix::RunErrorLines(out), "") << out;
    for (int32_t shot : S().shotFrames) ASSERT_EQ(S().shots.count(shot), 1u) << "frame " << shot;
  }
  std::string Script(const std::string& name, const std::string& lines) {
    const std::string path = Path(name.c_str());
    std::ofstream(path) << lines;
    return path;
  }
};

// The skills page, held open: the skill table is loaded, each member has learned the skills of
// its range and the first member's four shortcuts hold its four skills, and the page shows the
// member's figure (a warm orange block) on its left. The caption names the page in its band: no
// blue plate stands below the band over the field.
TEST_F(CampPagesRun, TheSkillsPageShowsTheLearnedSkillsBesideTheMembersFigure) {
  const std::string script = Script("skills.txt",
                                    "37 b 1\n38 b 0\n40 b 1\n41 b 0\n80 start 1\n82 start 0\n110 down 1\n112 down 0\n"
                                    "130 b 1\n132 b 0\n");
  Play(script, 200, {199});
  EXPECT_EQ(S().firstSkill, "Rising Cut");
  EXPECT_EQ(S().shortcutSkills, (std::vector<std::string>{"War Cry", "Guard Break", "Sweep", "Rising Cut"}));
  const Cells& page = S().shots[199];
  // The figure: columns 13-21 (x 260-440 of 1280), rows 12-30.
  EXPECT_GE(bootcells::WarmCells(page, 13, 12, 21, 30, 60), 60) << bootcells::CellsText(page);
  // Below the caption's band (rows 8-13, columns 4-22) the field shows, not the plate's blue.
  EXPECT_LE(BlueCells(page, 4, 8, 22, 13, 55), 10) << bootcells::CellsText(page);
}

// The formation page (tools/demo/scripts/camp_walk.txt at frame 230): the three busts show the
// members' figures in their colours, the equipment table names every member's pictures, and
// every member's panel shows an attack (the leader's read 0).
TEST_F(CampPagesRun, TheFormationShowsTheMembersBusts) {
  Play(std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/camp_walk.txt", 231, {230});
  const std::vector<std::string> faces = {"visual/camp/face_brenn.itp", "visual/camp/face_mauvin.itp",
                                          "visual/camp/face_serinde.itp"};
  EXPECT_EQ(S().faces, faces);
  EXPECT_EQ(S().busts[1], "visual/camp/bust_mauvin.itp");
  EXPECT_EQ(S().figures[2], "visual/camp/skill_serinde.itp");
  EXPECT_EQ(S().attacks, (std::vector<float>{14.0f, 12.0f, 10.0f}));
  const Cells& page = S().shots[230];
  // Mauvin's yellow figure in the middle bust (columns 28-35, rows 13-28) and Serinde's magenta
  // one on the right (columns 43-50).
  EXPECT_GE(bootcells::WarmCells(page, 28, 13, 35, 28, 60), 60) << bootcells::CellsText(page);
  EXPECT_GE(bootcells::WarmCells(page, 43, 13, 50, 28, 8), 40) << bootcells::CellsText(page);
}

// The equipment page (tools/demo/scripts/camp_equip.txt at frame 450): the leader stands in the
// 3D view without the caption's plate over his head.
TEST_F(CampPagesRun, TheEquipmentPageHasNoPlateOverTheLeader) {
  Play(std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/camp_equip.txt", 451, {450});
  const Cells& page = S().shots[450];
  EXPECT_LE(BlueCells(page, 4, 8, 22, 13, 55), 10) << bootcells::CellsText(page);
}

// The fishing result board (tools/demo/scripts/fishing.txt at frame 1202): the shown catch's
// camera keeps a field of view, so the field beside the board is a picture of the leader and
// the ground, not a flat grey, and the field's prompts are not drawn over the board.
TEST_F(CampPagesRun, TheFishingResultBoardStandsOverTheField) {
  Play(std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/fishing.txt", 1203, {1202});
  const Cells& board = S().shots[1202];
  // Left of the board (columns 0-28, all rows): the leader's coat and the checker ground.
  EXPECT_GE(Colours(board, 0, 0, 28, 35), 40u) << bootcells::CellsText(board);
  EXPECT_GE(bootcells::WarmCells(board, 8, 6, 24, 34, 40), 20) << bootcells::CellsText(board);
  // The board covers the field's prompts: the demo monster's, which stood by the pond, is not
  // drawn in the middle of the board's bottom (its white name at (583, 566)-(719, 584)).
  hal::image::Picture shot;
  ASSERT_EQ(hal::image::DecodePngFile((S().folder + "/shot1202.png").c_str(), 4096, &shot), hal::image::Status::kOk);
  int32_t white = 0;
  for (int32_t y = 566 * shot.height / 720; y < 584 * shot.height / 720; ++y)
    for (int32_t x = 583 * shot.width / 1280; x < 719 * shot.width / 1280; ++x) {
      const uint32_t c = shot.argb[static_cast<size_t>(y) * shot.width + x];
      // The name's white, well above the light floor squares (200, a level or two more where
      // the glare reaches them).
      white += static_cast<int32_t>((c >> 16 & 0xFF) > 230 && (c >> 8 & 0xFF) > 230 && (c & 0xFF) > 230);
    }
  EXPECT_EQ(white, 0);
}

}  // namespace
}  // namespace camp_pages_run_test
