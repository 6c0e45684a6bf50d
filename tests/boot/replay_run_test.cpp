// The whole demo replayed headless from its script (tools/demo/scripts/playthrough.txt): from the
// logo through the title and the new-game questions into the field, the greeting, walking,
// jumping, dashing, the fight to the monster's death with its music and the guide arrow, the
// walk to the fountain, the message backlog read there, the map menu's two views, the walk to the
// villager, a potion bought at his store and his time-attack board walked and left, the camp
// menu's options and equipment page, the walk to the pond with the fishing spot's sign and a carp
// fished there, and at the end the glade's wave-defence battle, taken from the villager's question,
// with the party by its base, won through both waves to its result board and rewards and left for
// the field again, and the field's map view at the pond; last a save into the first slot from the
// camp menu's system page, the return to the title from the same page, and Continue into that
// save, the party checked member by member against the game saved. The script is played by input
// alone. The checks read what a player sees
// and hears happen from the run's trace; a second run on other thread counts gives the same
// state lines; pictures at a few frames match the references in tests/data/boot.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "battle_colours.h"
#include "boot_fixture.h"
#include "boot/root_record.h"
#include "camp/camp_equip_3dchar.h"
#include "chara/char_mgr.h"
#include "defence/intercept_battle.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/object_refs.h"
#include "game/save_members.h"
#include "picture_cells.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "libmisc/filesystem.h"
#include "libmisc/jobs.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_node.h"
#include "render/kernel/frame.h"
#include "table/object_set.h"

#if defined(__SANITIZE_ADDRESS__)
#define REPLAY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define REPLAY_SANITIZED 1
#endif
#endif

namespace replay_run_test {
namespace {

#ifdef REPLAY_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int32_t kFrames = 9140;
// Once the map menu has closed the leader runs to the villager: the press beside him that asks his
// question, and the press that takes "Time Attack" from it at the second talk.
constexpr int32_t kShopFrame = 1690;
constexpr int32_t kTimeAttackFrame = 1855;
// The press that takes "Defend the Glade" at the third talk, last: the battle is played through
// both waves to its tally, and the party is back on the field beside the villager, runs to the
// pond's edge (kFieldShot) and Tab opens the field's map view (kMapViewShot). Before it the leader
// fishes at the pond in frames 2610-3642 and runs back to the villager with the rod put away.
constexpr int32_t kInterceptFrame = 3810;
// The stage's reward items (demo/text/intstage.csv).
constexpr int32_t kRewardItems[] = {10, 11, 20};
constexpr int32_t kFishingFrom = 2600, kFishingTo = 3660;
// In the wait for a bite of the first run the read thread is held up for a while, so that the
// catch's files come in late: the second run, not held up, must still bite on the same frame.
constexpr int32_t kStallFrame = 2986;
// The frames whose pictures are compared (the picture shown before each of them): the new-game
// questions over the title, the greeting, the field after the jumps, the dash's sparks, a hit's
// sparks, the rest at the fountain with the camp menu open, the message backlog fading in over the
// field (opened in the frames whose pixels are drawn, so its blurred capture holds the field) and
// shown, the map menu's page and its world map, the field again, the store after the purchase,
// the field after it, the options over the system page with the vibration turned off, and the
// field once the menu is closed (the time-attack board on the demo monster's row and the field
// after it come before the options), the equipment page with the leader in its 3D view, the field after the menus, the
// pond's edge with the fishing spot's sign, the fishing result board with the carp, the party by
// the battle's base, the battle's HUD in its first wave and the field
// after the battle, and the field's map view over the pond. Every effect draws from its own stream, so sparks come out
// the same on any thread count.
constexpr int32_t kEquipShot = 2380;
constexpr int32_t kPondShot = 2605;
constexpr int32_t kBoardShot = 3591;
constexpr int32_t kBaseShot = 3900;
// The battle's first wave with both its monsters out (the HUD's score panel), and the field again
// after the battle. The battle's result board is taken kResultDelay frames after the battle's end,
// wherever the battle's course puts it (its reference is "playthrough_board.txt").
constexpr int32_t kHudShot = 4380;
constexpr int32_t kFieldShot = 8360;
// The map view opened at frame 8400: the demo field's map picture, the pond just above the party.
// Tab closes it again at 8480.
constexpr int32_t kMapViewShot = 8469;
// Then the camp menu opens (kSaveFrom) and the game is saved into data0001 from its system page;
// the same page's "Return to Title" is answered yes (kToTitle); on the title Continue is decided
// (kContinueFrame) and the slot's question answered yes (kLoadFrame). The pictures: the title
// after its intro was skipped, its cursor on CONTINUE; the loaded field (no greeting: the save
// holds that the villager has greeted); the field at the end.
constexpr int32_t kSaveFrom = 8510;
constexpr int32_t kToTitle = 8820;
constexpr int32_t kContinueFrame = 8940;
constexpr int32_t kLoadFrame = 9040;
constexpr int32_t kTitleShot = 8930;
constexpr int32_t kLoadedShot = 9070;
constexpr int32_t kEndShot = kFrames - 1;
constexpr int32_t kResultDelay = 100;
// After the menus the leader stands beside the villager.
constexpr int32_t kAfterMenusShot = 2435;
constexpr int32_t kShots[] = {250,  330,  450,  497,  646,  1459, 1490,       1499,           1525,      1570,
                              1599, 1780, 1825, 1925, 1975, 2140, 2245,       kEquipShot,     kAfterMenusShot, kPondShot,
                              kBoardShot, kBaseShot, kHudShot, kFieldShot, kMapViewShot, kTitleShot, kLoadedShot,
                              kEndShot};

struct Event {
  int32_t frame;
  std::string what;
};

struct Trace {
  std::vector<std::string> stateLines;
  std::vector<Event> events;
  std::map<int32_t, std::string> leaderLines;
};

Trace ReadTrace(const std::string& path) {
  Trace t;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("S ", 0) == 0) {
      t.stateLines.push_back(line);
    } else if (line.rfind("E ", 0) == 0) {
      std::istringstream words(line.substr(2));
      Event e{};
      words >> e.frame;
      std::getline(words >> std::ws, e.what);
      t.events.push_back(e);
    } else {
      std::istringstream words(line);
      int32_t frame = 0;
      if (words >> frame) t.leaderLines[frame] = line;
    }
  }
  return t;
}

// The frames of the events whose text starts with `what`.
std::vector<int32_t> FramesOf(const Trace& t, const std::string& what) {
  std::vector<int32_t> frames;
  for (const Event& e : t.events)
    if (e.what.rfind(what, 0) == 0) frames.push_back(e.frame);
  return frames;
}

bool Within(const std::vector<int32_t>& frames, int32_t first, int32_t last) {
  for (int32_t f : frames)
    if (f >= first && f <= last) return true;
  return false;
}

std::string ErrorLines(const std::string& out) { return bootfix::RunErrorLines(out); }

// What the trace held before a frame: the field's steps, read apart from the battle's.
Trace Before(const Trace& t, int32_t frame) {
  Trace b;
  b.stateLines.assign(t.stateLines.begin(), t.stateLines.begin() + std::min<size_t>(t.stateLines.size(), frame));
  for (const Event& e : t.events)
    if (e.frame < frame) b.events.push_back(e);
  for (const auto& [f, line] : t.leaderLines)
    if (f < frame) b.leaderLines[f] = line;
  return b;
}

// ---- Pictures: box averages of 64 x 36 cells, kept as text ("rrggbb" words, a row a line).

using bootcells::Cells;
using bootcells::CellsOf;

// Against the reference, drawn on the reference device: every cell equal.
::testing::AssertionResult MatchesReference(const std::string& name, const Cells& got) {
  return bootcells::MatchesReference(name, got, 0, true);
}

using namespace battle_colours;

// ---- The frame hook: pixels only around the kept frames, and the pictures taken.

// What the equipment page's 3D view held at its picture: the member it shows, whether it holds
// that member's field character, and its motion channel against the character's "MOT_EQWAIT".
struct EquipView {
  bool found = false;
  int32_t member = -1;
  bool borrowed = false;
  float from = -1.0f, to = -1.0f;
  int32_t motionStart = -2, motionEnd = -2;
};

// The wave-defence battle as the frames saw it: its states and wave numbers as each came, the
// first frame without its record, the result board's frame, the state at the HUD's picture and the
// reward items in the bag before and after.
struct BattleWatch {
  std::vector<std::pair<int32_t, int32_t>> states;  // (frame, state)
  std::vector<std::pair<int32_t, int32_t>> waves;   // (frame, wave number)
  int32_t goneFrom = -1;
  int32_t boardShot = -1;
  int32_t hudState = -1, hudWave = -2;
  int32_t rewardsBefore = -1, rewardsAfter = -1;
};

int32_t RewardItems(RootRecord* root) {
  int32_t n = 0;
  for (const int32_t item : kRewardItems) n += root->game->scene->save.bag.count[item];
  return n;
}

// The party as the game held it before the camp menu opened for the save and at the end, after
// the Continue: each member's level and HP with its character's own records, and the purse.
struct PartyWatch {
  bool seen = false;
  uint32_t money = 0;
  int32_t level[3] = {-1, -1, -1};
  float hp[3] = {-1.0f, -1.0f, -1.0f}, maxHp[3] = {-1.0f, -1.0f, -1.0f};
};

void NoteParty(PartyWatch* out) {
  RootRecord* root = GetRootRecord();
  GameScene* scene = root && root->game ? root->game->scene : nullptr;
  if (!scene) return;
  out->seen = true;
  out->money = scene->save.money;
  for (int32_t m = 0; m < 3; ++m) {
    const LevelStatus* l = MemberChrLevel(MemberChrOf(scene, m));
    if (!l) continue;
    out->level[m] = l->level;
    out->hp[m] = l->hp;
    out->maxHp[m] = l->maxHp;
  }
}

struct Shots {
  bool take = false;
  bool stallReads = false;
  std::string folder;
  std::map<int32_t, Cells> cells;
  // The battle's pictures whole, for points finer than the cells.
  std::map<int32_t, hal::image::Picture> pictures;
  EquipView equip;
  BattleWatch battle;
  PartyWatch atSave, atEnd;
};
Shots& TheShots() {
  static Shots shots;  // test-only: the frame hook's record
  return shots;
}

void NoteEquipView(EquipView* out) {
  Menu9System* system = GetMenu9Area().system;
  RootRecord* root = GetRootRecord();
  if (!system || !root || !root->game) return;
  auto* view = dynamic_cast<CMenu9CampEquip3DCharObj*>(Menu9FindByName(system->layers[2], "CampEquip3DChr0", 0, 0));
  if (!view) return;
  out->found = true;
  out->member = view->member;
  out->borrowed = view->character && view->character == root->game->objects->partySlots[0].character;
  out->from = view->animation.from;
  out->to = view->animation.to;
  const ObjectSetTable* sets = root->game->objectSets.get();
  if (!view->character || !sets) return;
  const int32_t row = view->character->m_objSetIndex;
  const int32_t k = ObjectSetFindFrameSet(sets, row, "MOT_EQWAIT");
  if (row >= 0 && row < kObjectSetRows && k >= 0) {
    out->motionStart = sets->rows[row].motionSets[k].start;
    out->motionEnd = sets->rows[row].motionSets[k].end;
  }
}

void ShotFrame(int32_t frame) {
  Shots& s = TheShots();
  if (frame == kStallFrame && s.stallReads)
    AsyncReadCall("stall", [](void*) { std::this_thread::sleep_for(std::chrono::milliseconds(3000)); }, nullptr);
  if (frame == kEquipShot) NoteEquipView(&s.equip);
  if (frame == kSaveFrom - 1) NoteParty(&s.atSave);
  if (frame == kEndShot) NoteParty(&s.atEnd);
  if (frame >= kInterceptFrame)
    if (RootRecord* root = GetRootRecord(); root && root->game && root->game->scene) {
      const InterceptBattle* b = SceneInterceptBattle(root->game->scene);
      BattleWatch& w = s.battle;
      if (frame == kInterceptFrame) w.rewardsBefore = RewardItems(root);
      if (frame == kFieldShot) w.rewardsAfter = RewardItems(root);
      if (b && frame > kInterceptFrame) {
        if (w.states.empty() || w.states.back().second != b->state) w.states.emplace_back(frame, b->state);
        if (w.waves.empty() || w.waves.back().second != b->waveNumber) w.waves.emplace_back(frame, b->waveNumber);
        if (b->state == kInterceptOver && w.boardShot < 0) w.boardShot = frame + kResultDelay;
        if (frame == kHudShot) {
          w.hudState = b->state;
          w.hudWave = b->waveNumber;
        }
      } else if (!b && !w.states.empty() && w.goneFrom < 0) {
        w.goneFrom = frame;
      }
    }
  const int32_t board = s.battle.boardShot;
  bool draw = board > 0 && frame >= board - 3 && frame < board, kept = frame == board;
  for (int32_t shot : kShots) {
    draw = draw || (frame >= shot - 3 && frame < shot);
    kept = kept || frame == shot;
  }
  hal::gpu::headless::SetDrawPixels(s.take && draw);
  if (!s.take || !kept) return;
  RootRecord* root = GetRootRecord();
  if (!root || !root->kernel.gpu.screen.swapChain) return;
  FlushDrawCommands(&root->kernel);
  const std::string path = s.folder + "/shot" + std::to_string(frame) + ".png";
  hal::image::Picture picture;
  if (root->kernel.gpu.screen.swapChain->SaveBackBufferPng(path.c_str()) == hal::gpu::kOk &&
      hal::image::DecodePngFile(path.c_str(), 4096, &picture) == hal::image::Status::kOk) {
    s.cells[frame] = CellsOf(picture);
    if (frame >= kInterceptFrame) s.pictures[frame] = picture;
  }
}

class ReplayRun : public BootRun {
 protected:
  void SetUp() override {
    BootRun::SetUp();
    PlayTheLogo();
    UseSmallPicture();
  }
  void TearDown() override {
    SetUserLevelThreadWorkerLimit(0);
    hal::gpu::DefaultDeviceOptions().rasterThreads = 0;
    TheShots() = Shots{};
    BootRun::TearDown();
  }
  // One whole replay on `workers` job workers and `rasterThreads` raster threads; its trace.
  Trace Replay(int32_t workers, int32_t rasterThreads, bool pictures, const std::string& name, bool stallReads = false) {
    hal::headless::Reset();
    ResetInputDevices();
    ReleaseSettings();
    // Each run starts as a new user's: the saves an earlier run wrote (its autosaves among them)
    // would give the title a save to continue and move the whole run.
    std::filesystem::remove_all(folders_.DataHome());
    std::filesystem::create_directories(folders_.DataHome());
    UseSmallPicture();
    SetUserLevelThreadWorkerLimit(workers);
    hal::gpu::DefaultDeviceOptions().rasterThreads = rasterThreads;
    TheShots() = Shots{pictures, stallReads, folders_.dir().Join("shots"), {}, {}, {}, {}, {}, {}};
    std::filesystem::create_directories(TheShots().folder);
    StateOnly();
    SetBootFrameHook(ShotFrame);
    const std::string trace = Path(name.c_str());
    const std::string script = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/playthrough.txt";
    const std::string out = CaptureStdout([&] {
      EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", std::to_string(kFrames), "--input-script", script,
                              "--trace", trace}),
                0);
    });
    SetBootFrameHook(nullptr);
    EXPECT_EQ(ErrorLines(out), "") << out;
    return ReadTrace(trace);
  }
};

TEST_F(ReplayRun, TheDemoPlaysThroughAndReplaysTheSame) {
  const Trace whole = Replay(4, 4, true, "replay_a.txt", true);
  ASSERT_EQ(whole.stateLines.size(), static_cast<size_t>(kFrames));
  const Trace a = Before(whole, kInterceptFrame);

  // The title's lists: the difficulty and the two questions open and close.
  EXPECT_GE(FramesOf(a, "menu open list").size(), 3u);
  EXPECT_GE(FramesOf(a, "menu close list").size(), 3u);
  // The field, the villager's greeting opened and then closed by the player, its flag (3100) set.
  const std::vector<int32_t> area = FramesOf(a, "area demo01");
  ASSERT_EQ(area.size(), 1u);
  const int32_t field = area[0];
  const std::vector<int32_t> opened = FramesOf(a, "talk open Demo Villager");
  const std::vector<int32_t> closed = FramesOf(a, "talk close Demo Villager");
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_GE(opened[0], field);
  EXPECT_GT(closed[0], opened[0]);
  const std::vector<int32_t> flag = FramesOf(a, "flag 3100 1");
  ASSERT_EQ(flag.size(), 1u);
  EXPECT_GE(flag[0], closed[0]);
  // The villager's portrait comes with the greeting in comic panel 1 (the picture at frame 330
  // shows it beside the talk window).
  const std::vector<int32_t> portrait = FramesOf(a, "portrait show 0");
  ASSERT_EQ(portrait.size(), 1u);
  EXPECT_TRUE(Within(portrait, field, opened[0]));
  EXPECT_EQ(FramesOf(a, "panel open 1"), portrait);
  // The greeting's spoken line, the fountain's running water and its effect with the map.
  EXPECT_TRUE(Within(FramesOf(a, "voice 1"), field, closed[0]));
  EXPECT_TRUE(Within(FramesOf(a, "sound 1300"), field, field + 5));
  EXPECT_TRUE(Within(FramesOf(a, "effect 0"), field, field + 5));

  // The monster: created with the map, struck by the leader until it died; the fight's swings
  // and hits were heard.
  int32_t monster = -1;
  for (const Event& e : a.events)
    if (e.what.rfind("chara create ", 0) == 0 && e.what.find(" mons_demo") != std::string::npos)
      monster = std::atoi(e.what.c_str() + 13);
  ASSERT_GE(monster, 0);
  int32_t hits = 0, firstHit = kFrames;
  for (const Event& e : a.events) {
    std::istringstream words(e.what);
    std::string word;
    int32_t attacker = 0, target = -1;
    float amount = 0.0f;
    if (!(words >> word >> attacker >> target >> amount) || word != "damage" || target != monster) continue;
    EXPECT_GT(amount, 0.0f);
    ++hits;
    firstHit = std::min(firstHit, e.frame);
  }
  EXPECT_GE(hits, 2);
  const std::vector<int32_t> dead = FramesOf(a, "chara dead " + std::to_string(monster));
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_GT(dead[0], firstHit);
  EXPECT_TRUE(Within(FramesOf(a, "sound 1100"), firstHit - 60, dead[0]));  // swings
  EXPECT_TRUE(Within(FramesOf(a, "sound 1850"), firstHit, dead[0]));       // hits
  // The fight's music: the field piece's second track comes in with the leader's first swing
  // (its weapon out, the monster its target) and goes once the monster has fallen.
  const std::vector<int32_t> battle = FramesOf(a, "bgm state DEMO_FIELD_BATTLE");
  ASSERT_EQ(battle.size(), 1u);
  const std::vector<int32_t> swings = FramesOf(a, "sound 1100");
  ASSERT_FALSE(swings.empty());
  EXPECT_GE(battle[0], swings[0]);
  EXPECT_LE(battle[0], firstHit);
  std::vector<int32_t> calm;
  for (const Event& e : a.events)
    if (e.what == "bgm state DEMO_FIELD" && e.frame > battle[0]) calm.push_back(e.frame);
  ASSERT_EQ(calm.size(), 1u);
  EXPECT_GE(calm[0], dead[0]);
  EXPECT_LE(calm[0], dead[0] + 30);
  // The guide arrow: set on the monster once the greeting is over, gone with its fall.
  EXPECT_EQ(FramesOf(a, "arrow " + std::to_string(monster)), std::vector<int32_t>{flag[0]});
  const std::vector<int32_t> arrowGone = FramesOf(a, "arrow -1");
  ASSERT_EQ(arrowGone.size(), 1u);
  EXPECT_GE(arrowGone[0], dead[0]);

  // The camp menu at the fountain: opened by the menu button with its sound, the cursor moved
  // once, closed by cancel. Then the backlog, opened with the same sound and closed with the
  // cancel's.
  // (The villager's question opens a menu layer for the store and the time-attack board later.)
  const std::vector<int32_t> campOpened = FramesOf(a, "menu open layer");
  const std::vector<int32_t> campClosed = FramesOf(a, "menu close layer");
  // (The camp menu opens twice more after them, and the question a third time before the battle,
  // whose start closes it.)
  ASSERT_EQ(campOpened.size(), 6u);
  ASSERT_EQ(campClosed.size(), 5u);
  EXPECT_TRUE(Within({campOpened[0]}, 1430, 1434));
  const std::vector<int32_t> opens = FramesOf(a, "sound 1006");
  const std::vector<int32_t> closes = FramesOf(a, "sound 1000");
  ASSERT_EQ(opens.size(), 4u);
  ASSERT_EQ(closes.size(), 7u);  // the fourth leaves the store, the fifth the time-attack board
  EXPECT_TRUE(Within({opens[0]}, 1430, 1434));
  EXPECT_TRUE(Within(FramesOf(a, "sound 1001"), 1450, 1454));
  EXPECT_TRUE(Within({closes[0]}, 1470, 1474));
  EXPECT_GT(campClosed[0], 1470);
  EXPECT_LT(campClosed[0], 1488);
  EXPECT_TRUE(Within({opens[1]}, 1488, 1490));
  EXPECT_TRUE(Within({closes[1]}, 1500, 1502));
  // The map menu: the warp key runs the system script that opens it on the field's page, and
  // cancel in the world map closes it with the cancel's sound.
  EXPECT_TRUE(Within(FramesOf(a, "script WarpMenu"), 1510, 1513));
  EXPECT_TRUE(Within({closes[2]}, 1575, 1578));

  // The village store: the leader has run to the villager, and the press beside him asks his
  // question (its talk sound heard); "Buy" taken, the store opened, one potion bought for 50 of
  // the new game's 1500 with the purchase heard, and the store left after the deal.
  // (The third question, before the battle, is asked at the villager after the pond.)
  const std::vector<int32_t> asked = FramesOf(a, "shop enter open 60");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], kShopFrame);
  EXPECT_TRUE(Within(FramesOf(a, "sound 1018"), kShopFrame, kShopFrame));
  EXPECT_TRUE(Within(FramesOf(a, "shop enter choice 1"), 1715, 1717));
  EXPECT_TRUE(Within(FramesOf(a, "shop open 60"), 1715, 1717));
  const std::vector<int32_t> bought = FramesOf(a, "shop buy 10 1 money 1450");
  ASSERT_EQ(bought.size(), 1u);
  EXPECT_TRUE(Within(bought, 1770, 1772));
  EXPECT_TRUE(Within(FramesOf(a, "sound 1039"), bought[0], bought[0]));
  const std::vector<int32_t> left = FramesOf(a, "shop close 5006");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(Within(left, 1800, 1802));
  EXPECT_TRUE(Within({closes[3]}, 1800, 1802));
  EXPECT_EQ(campOpened[1], kShopFrame);
  EXPECT_GT(campClosed[1], left[0]);
  // The time-attack board: asked again beside the villager, one row down (1001) and "Time Attack"
  // taken (999); opened on the demo monster's row at rank 0 for three members, a rank up and back
  // (1001 each), two members then one (1004 each), left by cancel; its flags tell the script the
  // rank, the party size, no boss and a cancel.
  EXPECT_TRUE(Within({asked[1]}, 1830, 1832));
  EXPECT_EQ(campOpened[2], asked[1]);
  EXPECT_TRUE(Within(FramesOf(a, "sound 1001"), 1840, 1842));
  EXPECT_EQ(FramesOf(a, "shop enter choice 2"), std::vector<int32_t>{kTimeAttackFrame});
  const std::vector<int32_t> board = FramesOf(a, "timeatk open 1 rank 0 mode 0");
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0], kTimeAttackFrame);
  EXPECT_TRUE(Within(FramesOf(a, "timeatk rank 1"), 1875, 1877));
  EXPECT_TRUE(Within(FramesOf(a, "timeatk rank 0"), 1885, 1887));
  EXPECT_TRUE(Within(FramesOf(a, "sound 1001"), 1875, 1877));
  EXPECT_TRUE(Within(FramesOf(a, "timeatk mode 1"), 1895, 1897));
  EXPECT_TRUE(Within(FramesOf(a, "timeatk mode 2"), 1905, 1907));
  EXPECT_EQ(FramesOf(a, "sound 1004").size(), 2u);
  EXPECT_TRUE(Within({closes[4]}, 1935, 1937));
  const std::vector<int32_t> boardLeft = FramesOf(a, "timeatk close 0 boss -1");
  ASSERT_EQ(boardLeft.size(), 1u);
  EXPECT_GT(boardLeft[0], 1937);
  EXPECT_LT(boardLeft[0], 1960);
  EXPECT_GT(campClosed[2], 1935);
  // The camp menu again: the system row chosen (999), three rows down to the options, chosen
  // (999), the vibration moved (1001), the options and the system page closed (1007 each), the
  // menu closed by cancel.
  EXPECT_TRUE(Within({campOpened[3]}, 1990, 1994));
  EXPECT_TRUE(Within({opens[2]}, 1990, 1994));
  const std::vector<int32_t> chosen = FramesOf(a, "sound 999"), backs = FramesOf(a, "sound 1007");
  EXPECT_TRUE(Within(chosen, 2030, 2032));
  EXPECT_TRUE(Within(chosen, 2090, 2092));
  EXPECT_TRUE(Within(FramesOf(a, "sound 1001"), 2120, 2122));
  EXPECT_TRUE(Within(backs, 2150, 2152));
  EXPECT_TRUE(Within(backs, 2180, 2182));
  EXPECT_TRUE(Within({closes[5]}, 2210, 2212));
  EXPECT_GT(campClosed[3], 2210);
  // The camp menu a last time: two rows down (1001 each) to the equipment, chosen (999); the
  // page's 3D view holds the leader's field character in its "MOT_EQWAIT" frames; cancel goes
  // back (1007) and cancel closes the menu (1000). Nothing on the way is refused.
  EXPECT_TRUE(Within({campOpened[4]}, 2250, 2254));
  EXPECT_TRUE(Within({opens[3]}, 2250, 2254));
  EXPECT_TRUE(Within(FramesOf(a, "sound 1001"), 2270, 2272));
  EXPECT_TRUE(Within(FramesOf(a, "sound 1001"), 2285, 2287));
  EXPECT_TRUE(Within(chosen, 2300, 2302));
  EXPECT_TRUE(Within(backs, 2390, 2392));
  EXPECT_TRUE(Within({closes[6]}, 2420, 2422));
  EXPECT_GT(campClosed[4], 2420);
  EXPECT_FALSE(Within(FramesOf(a, "sound 1005"), 1600, kFrames));
  const EquipView& view = TheShots().equip;
  ASSERT_TRUE(view.found) << "no 3D view at frame " << kEquipShot;
  EXPECT_EQ(view.member, 0);
  EXPECT_TRUE(view.borrowed);
  EXPECT_GE(view.motionStart, 0);
  EXPECT_EQ(view.from, static_cast<float>(view.motionStart));
  EXPECT_EQ(view.to, static_cast<float>(view.motionEnd));

  // The leader walked, jumped, dashed and fought, and stands beside the villager and at the pond,
  // on the ground, before the battle: nobody is left falling.
  std::set<std::string> motions;
  for (const auto& [frame, line] : a.leaderLines) {
    std::istringstream words(line);
    int32_t f;
    float x, y, z;
    std::string motion;
    if (words >> f >> x >> y >> z >> motion) motions.insert(motion);
  }
  for (const char* m : {"ANI_WALK", "ANI_RUN", "ANI_DASH_S", "ANI_ATK0"}) EXPECT_TRUE(motions.count(m)) << m;
  // Standing beside the villager (at (6, 0)) after the menus, then at the pond's edge by the
  // fishing spot's sign, south-east of the pond (which spans x 0..6, y 10..16).
  for (const int32_t at : {kAfterMenusShot, kPondShot, kFishingTo - 1}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(a.leaderLines.count(at));
    std::istringstream line(a.leaderLines.at(at));
    int32_t f;
    float x, y, z;
    std::string motion;
    ASSERT_TRUE(line >> f >> x >> y >> z >> motion);
    // After the menus the leader may still be putting the weapon away.
    if (at == kAfterMenusShot && motion == "ANI_DISARM") motion = "ANI_WAIT";
    // At the end of the bout the rod may still be going away.
    if (at == kFishingTo - 1 && motion == "ANI_FISH_END") motion = "ANI_WAIT";
    EXPECT_EQ(motion, "ANI_WAIT");
    EXPECT_NEAR(z, 0.0f, 0.01f);
    if (at == kAfterMenusShot) {
      EXPECT_LT((x - 6.0f) * (x - 6.0f) + y * y, 2.0f * 2.0f) << x << " " << y;
    } else {
      EXPECT_GT(x, 5.0f);
      EXPECT_LT(x, 7.5f);
      EXPECT_GT(y, 6.5f);
      EXPECT_LT(y, 10.0f);
    }
  }

  // Fishing at the pond: confirm starts it, the cast lands, a fish bites and is struck, the fight
  // is won and the carp landed, the result board opens and closes, the next aim is left by
  // cancel; the leader has swung nothing meanwhile.
  std::vector<int32_t> states;
  std::vector<std::string> fishing;
  std::string seen;
  // The presses that answered the store's and the board's questions were theirs alone: from the
  // store to the pond the leader neither swung nor jumped, nor started fishing.
  for (const Event& e : a.events) {
    EXPECT_FALSE(e.frame < kFishingFrom && e.what.rfind("fishing ", 0) == 0) << e.frame << " " << e.what;
    EXPECT_FALSE(e.frame >= kShopFrame && e.frame < kFishingFrom && e.what == "sound 1100") << e.frame;
  }
  for (const auto& [frame, line] : a.leaderLines) {
    if (frame < kShopFrame || frame >= kFishingFrom) continue;
    std::istringstream words(line);
    int32_t f;
    float x, y, z;
    std::string motion;
    if (!(words >> f >> x >> y >> z >> motion)) continue;
    for (const char* held : {"ANI_ATK", "ANI_TAMEATK", "ANI_JUMP"})
      EXPECT_EQ(motion.rfind(held, 0), std::string::npos) << frame << " " << motion;
  }
  for (const Event& e : a.events)
    if (e.frame >= kFishingFrom && e.frame < kFishingTo && e.what.rfind("fishing ", 0) == 0) {
      fishing.push_back(e.what);
      seen += std::to_string(e.frame) + " " + e.what.substr(8) + "; ";
      if (e.what.rfind("fishing state ", 0) == 0) states.push_back(std::atoi(e.what.c_str() + 14));
    }
  const std::vector<int32_t> bout = {1, 2, 3, 4, 6, 8, 10, 11, 13, 14, 17, 19, 2, 20, 21, 0};
  size_t at = 0;
  for (size_t i = 0; i < states.size() && at < bout.size(); ++i)
    if (states[i] == bout[at]) ++at;
  EXPECT_EQ(at, bout.size()) << seen;
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), 0) << seen;
  for (const int32_t s : {5, 12, 18}) EXPECT_EQ(std::count(states.begin(), states.end(), s), 0) << s << ": " << seen;
  size_t caught = 0, boardOpen = 0, boardClosed = 0;
  for (size_t i = 0; i < fishing.size(); ++i) {
    if (fishing[i].rfind("fishing catch ", 0) == 0) caught = i + 1;
    if (fishing[i] == "fishing board open 1") boardOpen = i + 1;
    if (fishing[i] == "fishing board close") boardClosed = i + 1;
  }
  EXPECT_EQ(std::count_if(fishing.begin(), fishing.end(),
                          [](const std::string& f) { return f.rfind("fishing catch ", 0) == 0; }),
            1)
      << seen;
  EXPECT_GT(caught, 0u) << seen;
  EXPECT_GT(boardOpen, caught) << seen;
  EXPECT_GT(boardClosed, boardOpen) << seen;
  std::vector<std::string> fishMotions;
  for (const auto& [frame, line] : a.leaderLines) {
    if (frame < kFishingFrom || frame >= kFishingTo) continue;
    std::istringstream words(line);
    int32_t f;
    float x, y, z;
    std::string motion;
    if (!(words >> f >> x >> y >> z >> motion)) continue;
    EXPECT_EQ(motion.rfind("ANI_ATK", 0), std::string::npos) << frame;
    if (fishMotions.empty() || fishMotions.back() != motion) fishMotions.push_back(motion);
  }
  const std::vector<std::string> rod = {"ANI_FISH_CAST",   "ANI_FISH_STRIKE", "ANI_FISH_HIT",
                                        "ANI_FISH_LAND",   "ANI_FISH_RESULT", "ANI_FISH_END"};
  at = 0;
  for (size_t i = 0; i < fishMotions.size() && at < rod.size(); ++i)
    if (fishMotions[i] == rod[at]) ++at;
  std::string motionsSeen;
  for (const std::string& m : fishMotions) motionsSeen += m + " ";
  EXPECT_EQ(at, rod.size()) << motionsSeen;

  // The wave-defence battle: the leader has run back to the villager, and his question asked the
  // third time sends the party to the battle map, where the base is made with the map's own
  // characters; the villager greeted the party at its first arrival only, so the battle map starts
  // without the greeting; the leader stands on the script's first party point by the base until
  // the first wave comes.
  const std::vector<int32_t> askedAgain = FramesOf(whole, "shop enter open 60");
  ASSERT_GE(askedAgain.size(), 3u);
  EXPECT_TRUE(Within({askedAgain[2]}, kFishingTo, kInterceptFrame));
  EXPECT_EQ(FramesOf(whole, "shop enter choice 5"), std::vector<int32_t>{kInterceptFrame});
  EXPECT_EQ(FramesOf(whole, "script InterceptStart"), std::vector<int32_t>{kInterceptFrame});
  const std::vector<int32_t> areas = FramesOf(whole, "area demo01");
  ASSERT_EQ(areas.size(), 4u);
  EXPECT_TRUE(Within({areas[1]}, kInterceptFrame, kInterceptFrame + 2));
  std::vector<int32_t> bases;
  for (const Event& e : whole.events)
    if (e.what.rfind("chara create ", 0) == 0 && e.what.find(" obj_kess03") != std::string::npos)
      bases.push_back(e.frame);
  ASSERT_EQ(bases.size(), 1u);
  EXPECT_EQ(bases[0], areas[1]);
  const std::vector<int32_t> greetings = FramesOf(whole, "talk close Demo Villager");
  ASSERT_EQ(greetings.size(), 1u);
  EXPECT_LT(greetings[0], kShopFrame);
  {
    const int32_t at = 4084;  // the frame before the first turn to the base
    ASSERT_TRUE(whole.leaderLines.count(at));
    std::istringstream line(whole.leaderLines.at(at));
    int32_t f;
    float x, y, z;
    std::string motion;
    ASSERT_TRUE(line >> f >> x >> y >> z >> motion);
    EXPECT_EQ(motion, "ANI_WAIT");
    EXPECT_NEAR(x, 2.0f, 0.01f);
    EXPECT_NEAR(y, 2.0f, 0.01f);
    EXPECT_NEAR(z, 0.0f, 0.01f);
  }

  // Both waves won: the battle fights from its start, its waves 0 and 1 come, the count passes
  // the last and the battle ends in its tally, never lost. The two monsters of the first wave and
  // the three of the second walk in from the portal, each falls once, the second wave's only
  // after the first's; the HUD's picture falls in the first wave.
  const BattleWatch& defence = TheShots().battle;
  std::string course;
  for (const auto& [frame, state] : defence.states) course += std::to_string(frame) + ":" + std::to_string(state) + " ";
  for (const auto& [frame, wave] : defence.waves) course += "w" + std::to_string(frame) + ":" + std::to_string(wave) + " ";
  ASSERT_GE(defence.states.size(), 2u) << course;
  EXPECT_EQ(defence.states.front().second, kInterceptFighting) << course;
  EXPECT_EQ(defence.states.back().second, kInterceptOver) << course;
  for (const auto& [frame, state] : defence.states) EXPECT_NE(state, kInterceptDefeated) << course;
  std::vector<int32_t> waves;
  for (const auto& [frame, wave] : defence.waves) waves.push_back(wave);
  EXPECT_EQ(waves, (std::vector<int32_t>{-1, 0, 1, 2})) << course;
  ASSERT_EQ(defence.waves.size(), 4u);
  EXPECT_TRUE(Within({defence.waves[1].first}, kInterceptFrame, kInterceptFrame + 120)) << course;
  EXPECT_EQ(defence.hudState, kInterceptFighting);
  EXPECT_EQ(defence.hudWave, 0);
  const int32_t over = defence.states.back().first;
  std::map<std::string, std::vector<std::string>> waveMonsters;  // "Wv_000" -> ids
  for (const Event& e : whole.events) {
    if (e.frame < kInterceptFrame || e.what.rfind("chara create ", 0) != 0) continue;
    const size_t name = e.what.find(" Wv_");
    if (name != std::string::npos) waveMonsters[e.what.substr(name + 1, 6)].push_back(e.what.substr(13, name - 13));
  }
  ASSERT_EQ(waveMonsters.size(), 2u) << course;
  EXPECT_EQ(waveMonsters["Wv_000"].size(), 2u);
  EXPECT_EQ(waveMonsters["Wv_001"].size(), 3u);
  int32_t firstWaveDown = -1;
  for (const std::string& id : waveMonsters["Wv_000"]) {
    const std::vector<int32_t> fell = FramesOf(whole, "chara dead " + id);
    ASSERT_EQ(fell.size(), 1u) << "monster " << id;
    firstWaveDown = std::max(firstWaveDown, fell[0]);
  }
  EXPECT_LE(firstWaveDown, defence.waves[2].first) << course;
  for (const std::string& id : waveMonsters["Wv_001"]) {
    std::vector<int32_t> made;
    for (const Event& e : whole.events)
      if (e.what.rfind("chara create " + id + " ", 0) == 0) made.push_back(e.frame);
    ASSERT_EQ(made.size(), 1u) << "monster " << id;
    EXPECT_GT(made[0], firstWaveDown) << "monster " << id;
    const std::vector<int32_t> fell = FramesOf(whole, "chara dead " + id);
    ASSERT_EQ(fell.size(), 1u) << "monster " << id;
    EXPECT_LE(fell[0], over) << "monster " << id;
  }
  // The leader held the base: the monsters' blows on it come to well under its life of 100.
  std::set<int32_t> monsterIds;
  for (const auto& [wave, ids] : waveMonsters)
    for (const std::string& id : ids) monsterIds.insert(std::atoi(id.c_str()));
  int32_t baseId = -1;
  for (const Event& e : whole.events)
    if (e.what.rfind("chara create ", 0) == 0 && e.what.find(" obj_kess03") != std::string::npos)
      baseId = std::atoi(e.what.c_str() + 13);
  float baseBlows = 0.0f;
  for (const Event& e : whole.events) {
    std::istringstream words(e.what);
    std::string word;
    int32_t attacker = 0, target = -1;
    float amount = 0.0f;
    if (words >> word >> attacker >> target >> amount && word == "damage" && target == baseId &&
        monsterIds.count(attacker))
      baseBlows += amount;
  }
  EXPECT_LT(baseBlows, 60.0f);

  // The tally: its result board is up after the battle's end, the presses then read the stage's
  // rewards in the talk window, which open and close, and the reward items are in the bag.
  EXPECT_EQ(defence.boardShot, over + kResultDelay);
  std::vector<int32_t> rewardOpened, rewardClosed;
  for (const Event& e : whole.events) {
    if (e.frame < over) continue;
    if (e.what == "talk open " || e.what == "talk open") rewardOpened.push_back(e.frame);
    if (e.what == "talk close " || e.what == "talk close") rewardClosed.push_back(e.frame);
  }
  ASSERT_FALSE(rewardOpened.empty()) << course;
  EXPECT_EQ(rewardClosed.size(), rewardOpened.size());
  EXPECT_GT(rewardOpened.front(), defence.boardShot);
  EXPECT_GT(defence.rewardsAfter, defence.rewardsBefore);
  // Back on the demo field: the area entered a third time once the last reward was read, the
  // battle's record gone with it, beside the villager, where the party left the field, and no
  // press went on into his store; then the leader has run to the pond's edge.
  ASSERT_FALSE(rewardClosed.empty());
  EXPECT_GT(areas[2], rewardClosed.back());
  EXPECT_TRUE(Within({defence.goneFrom}, areas[2], areas[2] + 1)) << course;
  EXPECT_EQ(FramesOf(whole, "shop enter open 60").size(), 3u);
  {
    ASSERT_TRUE(whole.leaderLines.count(kFieldShot));
    std::istringstream line(whole.leaderLines.at(kFieldShot));
    int32_t f;
    float x, y, z;
    std::string motion;
    ASSERT_TRUE(line >> f >> x >> y >> z >> motion);
    EXPECT_EQ(motion, "ANI_WAIT");
    EXPECT_NEAR(z, 0.0f, 0.01f);
    EXPECT_GT(x, 0.0f);
    EXPECT_LT(x, 6.0f);
    EXPECT_GT(y, 8.0f);
    EXPECT_LT(y, 10.0f);
  }

  // The save in the field: the camp menu opened once more after the map view, its system page's
  // Save wrote the first slot once, with the party's lines of what the slot holds. Then its
  // "Return to Title": the menu closed and the field's characters released, and no area until the
  // Continue. On the title the first press after the intro opened the load list, so its cursor
  // stood on CONTINUE (NEW GAME would have opened the difficulty list), and the slot's question
  // answered yes loaded the demo field a fourth time.
  // (The quick autosave, slot 255, was written at the arrivals before.)
  const std::vector<int32_t> saves = FramesOf(whole, "save data0001");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_TRUE(Within(saves, kSaveFrom, kToTitle)) << saves[0];
  for (const int32_t f : FramesOf(whole, "save ")) EXPECT_TRUE(f == saves[0] || f < kSaveFrom) << f;
  const std::vector<int32_t> layerOpened = FramesOf(whole, "menu open layer");
  const std::vector<int32_t> layerClosed = FramesOf(whole, "menu close layer");
  ASSERT_FALSE(layerOpened.empty());
  ASSERT_FALSE(layerClosed.empty());
  EXPECT_TRUE(Within({layerOpened.back()}, kSaveFrom, kSaveFrom + 2)) << layerOpened.back();
  const int32_t leftField = layerClosed.back();
  EXPECT_TRUE(Within({leftField}, kToTitle, kToTitle + 40)) << leftField;
  std::set<std::string> made, released;
  for (const Event& e : whole.events) {
    if (e.frame >= areas[2] && e.frame < leftField && e.what.rfind("chara create ", 0) == 0)
      made.insert(e.what.substr(13, e.what.find(' ', 13) - 13));
    if (e.frame == leftField && e.what.rfind("chara release ", 0) == 0) released.insert(e.what.substr(14));
  }
  EXPECT_GE(made.size(), 4u);
  for (const std::string& id : made) EXPECT_TRUE(released.count(id)) << "character " << id;
  EXPECT_FALSE(Within(FramesOf(whole, "menu open list"), kToTitle, kFrames));
  const std::vector<int32_t> loadList = FramesOf(whole, "menu open save");
  ASSERT_FALSE(loadList.empty());
  EXPECT_TRUE(Within({loadList.back()}, kContinueFrame, kContinueFrame + 30)) << loadList.back();
  const std::vector<int32_t> listClosed = FramesOf(whole, "menu close save");
  ASSERT_FALSE(listClosed.empty());
  EXPECT_TRUE(Within({listClosed.back()}, kLoadFrame, kLoadFrame + 5)) << listClosed.back();
  EXPECT_TRUE(Within({areas[3]}, listClosed.back(), listClosed.back() + 10)) << areas[3];
  EXPECT_FALSE(Within(areas, leftField, listClosed.back()));
  // The save holds the greeting's flag: the Continue's field does not greet again.
  EXPECT_EQ(FramesOf(whole, "talk open Demo Villager").size(), 1u);

  // The party the Continue made is the party saved, member by member: level, HP and maximum HP,
  // attack, defence, experience, equipment, skills, shortcuts and conditions of each of the three,
  // then the order, money, items, kept flags, area and the leader's place.
  const auto partyLines = [&](const std::string& word, int32_t frame) {
    std::vector<std::string> lines;
    for (const Event& e : whole.events)
      if (e.frame == frame && e.what.rfind(word + " ", 0) == 0) lines.push_back(e.what.substr(word.size() + 1));
    return lines;
  };
  const std::vector<std::string> saved = partyLines("saved", saves[0]);
  const std::vector<std::string> loaded = partyLines("loaded", areas[3]);
  ASSERT_EQ(saved.size(), 4u);
  ASSERT_EQ(loaded.size(), saved.size());
  for (int32_t m = 0; m < 3; ++m) {
    const std::string member = "member " + std::to_string(m) + " level ";
    EXPECT_EQ(saved[static_cast<size_t>(m)].rfind(member, 0), 0u) << saved[static_cast<size_t>(m)];
    EXPECT_EQ(loaded[static_cast<size_t>(m)], saved[static_cast<size_t>(m)]) << "member " << m;
  }
  EXPECT_EQ(loaded[3], saved[3]);
  // The save holds the game as it stood: the leader's place at the pond, the purse and each
  // member's level and HP as the game held them before the menu opened, and the game after the
  // Continue holds the same, the leader standing where it was saved.
  const std::string& party = saved[3];
  EXPECT_EQ(party.rfind("party order ", 0), 0u) << party;
  EXPECT_NE(party.find(" area map/demo01/demo01.arg at "), std::string::npos) << party;
  const auto placeOf = [](const std::string& line, size_t from, float* x, float* y, float* z) {
    std::istringstream words(line.substr(from));
    return static_cast<bool>(words >> *x >> *y >> *z);
  };
  float sx = 0, sy = 0, sz = 0;
  ASSERT_TRUE(placeOf(party, party.find(" at ") + 4, &sx, &sy, &sz)) << party;
  for (const int32_t frame : {kSaveFrom - 1, kEndShot}) {
    ASSERT_TRUE(whole.leaderLines.count(frame)) << frame;
    const std::string& line = whole.leaderLines.at(frame);
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(placeOf(line, line.find(' '), &x, &y, &z)) << line;
    EXPECT_NEAR(x, sx, 0.01f) << frame;
    EXPECT_NEAR(y, sy, 0.01f) << frame;
    EXPECT_NEAR(z, sz, 0.01f) << frame;
  }
  const PartyWatch& atSave = TheShots().atSave;
  const PartyWatch& atEnd = TheShots().atEnd;
  ASSERT_TRUE(atSave.seen);
  ASSERT_TRUE(atEnd.seen);
  EXPECT_NE(party.find(" money " + std::to_string(atSave.money) + " items "), std::string::npos) << party;
  EXPECT_EQ(atEnd.money, atSave.money);
  for (int32_t m = 0; m < 3; ++m) {
    char status[96];
    std::snprintf(status, sizeof status, "member %d level %d hp %.2f/%.2f ", m, atSave.level[m], atSave.hp[m],
                  atSave.maxHp[m]);
    EXPECT_EQ(saved[static_cast<size_t>(m)].rfind(status, 0), 0u) << saved[static_cast<size_t>(m)];
    EXPECT_EQ(atEnd.level[m], atSave.level[m]) << m;
    EXPECT_EQ(atEnd.hp[m], atSave.hp[m]) << m;
    EXPECT_EQ(atEnd.maxHp[m], atSave.maxHp[m]) << m;
  }

  // The pictures a player saw at the kept frames.
  for (int32_t shot : kShots) {
    ASSERT_TRUE(TheShots().cells.count(shot)) << "frame " << shot;
    EXPECT_TRUE(MatchesReference("playthrough_" + std::to_string(shot) + ".txt", TheShots().cells.at(shot)));
  }
  ASSERT_TRUE(TheShots().cells.count(defence.boardShot)) << "frame " << defence.boardShot;
  EXPECT_TRUE(MatchesReference("playthrough_board.txt", TheShots().cells.at(defence.boardShot)));
  // The map view: the pond's blue just above the screen's middle, the sandstone ground round it.
  {
    const bootcells::Cells& map = TheShots().cells.at(kMapViewShot);
    const auto blue = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      int32_t n = 0;
      for (int32_t cy = y0; cy <= y1; ++cy)
        for (int32_t cx = x0; cx <= x1; ++cx) {
          const uint32_t v = map[static_cast<size_t>(cy * bootcells::kCellsX + cx)];
          n += (v & 0xFF) >= (v >> 16 & 0xFF) + 48;
        }
      return n;
    };
    EXPECT_GE(blue(18, 8, 45, 17), 30);
    EXPECT_EQ(blue(0, 20, bootcells::kCellsX - 1, 31), 0);
    EXPECT_GE(bootcells::WarmCells(map, 4, 20, 20, 30, 24), 150);
  }
  // At the pond the fishing spot's sign stands at the right edge: its red board in the cells there.
  EXPECT_GE(bootcells::WarmCells(TheShots().cells.at(kPondShot), 57, 18, 63, 23, 60), 20);
  // The equipment page: the leader's orange coat in the 3D view's box left of the slot list.
  EXPECT_GE(bootcells::WarmCells(TheShots().cells.at(kEquipShot), 18, 14, 31, 30, 48), 40);
  // By the battle's base: its teal tower left of the leader (cells of 10 x 10 pixels) and its red
  // cap above it.
  const bootcells::Cells& base = TheShots().cells.at(kBaseShot);
  const auto teal = [&](int32_t cx, int32_t cy) {
    const uint32_t v = base[static_cast<size_t>(cy * bootcells::kCellsX + cx)];
    const int32_t r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
    return g >= r + 32 && b >= r + 32;
  };
  for (int32_t cy = 23; cy <= 27; ++cy)
    for (int32_t cx = 22; cx <= 24; ++cx) EXPECT_TRUE(teal(cx, cy)) << cx << " " << cy;
  for (int32_t cx = 21; cx <= 25; ++cx) {
    const uint32_t v = base[static_cast<size_t>(18 * bootcells::kCellsX + cx)];
    EXPECT_GE(static_cast<int32_t>(v >> 16 & 0xFF), 2 * static_cast<int32_t>(v >> 8 & 0xFF)) << cx;
  }
  // In the first wave the HUD's score label stands top right, the base's teal tower at the left and
  // the green monster the leader has run to in the middle; on the result board over the darkened screen the
  // orange score values, the HUD's score gone under it; back on the field no score label, the
  // pond's water before the party.
  ASSERT_TRUE(TheShots().pictures.count(kHudShot));
  ASSERT_TRUE(TheShots().pictures.count(defence.boardShot));
  ASSERT_TRUE(TheShots().pictures.count(kFieldShot));
  const hal::image::Picture& hud = TheShots().pictures.at(kHudShot);
  const hal::image::Picture& result = TheShots().pictures.at(defence.boardShot);
  const hal::image::Picture& after = TheShots().pictures.at(kFieldShot);
  EXPECT_GE(Count(hud, 400, 30, 440, 52, Cream), 15) << "score label";
  EXPECT_GE(Count(hud, 150, 210, 190, 280, Teal), 800) << "base";
  EXPECT_GE(Count(hud, 280, 200, 310, 270, Green), 300) << "monster";
  EXPECT_GE(Count(result, 160, 140, 480, 260, Dark), 30000) << "board";
  EXPECT_GE(Count(result, 420, 115, 480, 142, Orange), 20) << "board values";
  EXPECT_EQ(Count(result, 400, 30, 505, 52, Orange), 0) << "the HUD's score under the board";
  EXPECT_EQ(Count(after, 400, 30, 505, 52, Cream), 0) << "no score label on the field";
  EXPECT_GE(Count(after, 150, 205, 250, 245, Water), 2000) << "pond";
  // During the greeting the villager's portrait stands at the left: its face a warm cell and its
  // shoulders a blue one (cells of 30 x 30 pixels), under the field's fade-in like the field.
  const bootcells::Cells& greeting = TheShots().cells.at(330);
  const auto channel = [&](int32_t cx, int32_t cy, int32_t c) {
    return static_cast<int32_t>(greeting[static_cast<size_t>(cy * bootcells::kCellsX + cx)] >> (16 - 8 * c) & 0xFF);
  };
  EXPECT_GT(channel(7, 12, 0), channel(7, 12, 2) + 16);
  EXPECT_GT(channel(7, 16, 2), channel(7, 16, 0) + 16);

  // Another run, on one job worker and one raster thread: the same state lines and the same
  // pictures. Under the sanitizers one run of the demo is what the time allows: the second is
  // reported skipped, not passed.
  if (kSanitized) GTEST_SKIP() << "the second run, on one worker and one raster thread, is left out here";
  const std::map<int32_t, Cells> pictures = TheShots().cells;
  const Trace b = Replay(1, 1, true, "replay_b.txt");
  ASSERT_EQ(b.stateLines.size(), whole.stateLines.size());
  for (size_t i = 0; i < whole.stateLines.size(); ++i) ASSERT_EQ(b.stateLines[i], whole.stateLines[i]) << "frame " << i;
  ASSERT_EQ(TheShots().cells.size(), pictures.size());
  for (const auto& [shot, cells] : pictures) {
    ASSERT_TRUE(TheShots().cells.count(shot)) << "frame " << shot;
    EXPECT_TRUE(TheShots().cells.at(shot) == cells) << "frame " << shot;
  }
}

}  // namespace
}  // namespace replay_run_test
