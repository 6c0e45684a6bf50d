// A new game from the title on the demo data, headless: the keys a player would press are fed
// between frames by what the title shows; the game ticks 600 times with its character passes,
// the scene's return to the title is asked for, the title comes back, a second new game starts
// and the run quits in that same frame, with the new game's loading screen still up. The game's
// frame counter rises once a frame, and the return to the title writes the system save. Under
// the sanitizers nothing may leak or race.
//
// The demo's new game places no party yet, and a scene without a leader does not tick its
// gameplay: the test places a plain character as the leader when each game begins.
#include <cstring>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "chara/char_mgr.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/title_screen.h"
#include "hal/input.h"
#include "render/kernel/atode.h"
#include "table/system_data.h"

namespace {

struct Drive {
  int32_t games = 0;            // new games started
  int32_t titlesAgain = 0;      // returns to the title seen
  int32_t firstTick = -1;       // context tick count when the current game began
  int32_t ticksRun = 0;         // ticks of the first game
  int32_t passesAtStart = 0;
  int32_t passesRun = 0;        // passes entered during the first game
  int32_t ticksWithoutPasses = 0;
  int32_t lastTicks = 0, lastPasses = 0;
  uint16_t heldKey = 0;
  int32_t releaseAt = -1, nextAt = 0;
  bool inGame = false;
  bool stopped = false;
  void* doomed = nullptr;       // a placed object queued for the deferred delete
  int32_t doomedReleased = 0;   // times its destructor ran
  int32_t doomedReleasedInGame = -1;  // the same, 600 ticks into the game
  int32_t lastFrame = -1;       // the frame hook's frame and the game's frame counter then
  uint32_t lastCounter = 0;
  int32_t countedFrames = 0;    // frames after which the counter rose by exactly one
  int32_t miscountedFrames = 0;
  std::vector<uint8_t> systemWrittenAtStart;  // the system save as last written when game 1 began
  bool systemSavedOnReturn = false;           // the return to the title wrote game 1's flag
};

Drive& D() {
  static Drive drive;  // test-only: what the frame hook saw and pressed
  return drive;
}

// A character that tells when it is released: its block may be given to a later object, so the
// pool alone cannot tell.
struct DoomedChar : CCharMgr {
  ~DoomedChar() override { D().doomedReleased++; }
};

void Press(uint16_t key, int32_t frame) {
  hal::headless::PushKey(key, true);
  D().heldKey = key;
  D().releaseAt = frame + 2;
  D().nextAt = frame + 6;
}

void GameRunOnFrame(int32_t frame) {
  Drive& d = D();
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  if (!game) return;
  if (d.lastFrame >= 0 && frame == d.lastFrame + 1) {
    if (game->frameCounter - d.lastCounter == 1u)
      d.countedFrames++;
    else
      d.miscountedFrames++;
  }
  d.lastFrame = frame;
  d.lastCounter = game->frameCounter;
  if (d.heldKey && frame >= d.releaseAt) {
    hal::headless::PushKey(d.heldKey, false);
    d.heldKey = 0;
  }
  GameScene* scene = game->scene;
  // A character given up (as a dead one is) goes through the deferred delete, queued in the new
  // game's first frame, before its start (the party joins, then the map loads) has run.
  if (scene && d.games == 0 && !d.doomed) {
    auto* doomed = static_cast<CCharMgr*>(AddArrangeObject(new DoomedChar));
    d.doomed = doomed;
    SetAtode(10u, doomed, 0);
  }
  if (scene && game->titleState == kTitleStateGame) {
    if (!d.inGame) {
      d.inGame = true;
      if (!game->objects->leader) {
        auto* leader = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr));
        SetCharName(leader, "leader", "", 8);
        leader->m_registered = 1;
        leader->m_kind = 1;
        game->objects->leader = leader;
      }
      if (d.games == 0) {
        // A flag the system save keeps across games: the return to the title writes it.
        if (SystemDataState* system = game->systemData.get()) {
          d.systemWrittenAtStart.assign(system->lastWritten, system->lastWritten + kSystemDataSize);
          SetFlag(game, 589, 1);
        }
      }
      d.games++;
      d.firstTick = game->tickCount;
      d.passesAtStart = scene->passesEntered;
      d.lastTicks = game->tickCount;
      d.lastPasses = scene->passesEntered;
      if (d.games == 2) {
        d.stopped = true;
        root->kernel.frame.stopRequest = 1;
      }
      return;
    }
    if (d.games == 1) {
      // Every tick since the last frame entered the passes once.
      const int32_t ticks = game->tickCount - d.lastTicks;
      const int32_t passes = scene->passesEntered - d.lastPasses;
      if (passes != ticks) d.ticksWithoutPasses += ticks - passes;
      d.lastTicks = game->tickCount;
      d.lastPasses = scene->passesEntered;
      if (game->tickCount - d.firstTick >= 600 && !scene->returnToTitle) {
        d.ticksRun = game->tickCount - d.firstTick;
        d.doomedReleasedInGame = d.doomedReleased;
        d.passesRun = scene->passesEntered - d.passesAtStart;
        scene->returnToTitle = 1;
      }
    }
    return;
  }
  if (d.inGame && !scene) {
    d.inGame = false;
    d.titlesAgain++;
    if (SystemDataState* system = game->systemData.get(); system && d.titlesAgain == 1)
      d.systemSavedOnReturn = !d.systemWrittenAtStart.empty() &&
                              std::memcmp(system->lastWritten, d.systemWrittenAtStart.data(), kSystemDataSize) != 0 &&
                              std::memcmp(system->lastWritten, system->data, kSystemDataSize) == 0;
  }
  if (!game->title || frame < d.nextAt || d.heldKey) return;
  switch (game->titleState) {
    case kTitleStateMenu:
      if (game->title->introTime <= 5.0f) break;
      Press(game->title->cursor != 0 ? 'W' : 13, frame);
      break;
    case kTitleStateIntro:
    case kTitleStateDifficultyList:
    case kTitleStateOptionA:
    case kTitleStateOptionB:
    case 27:
      Press(13, frame);
      break;
    default:
      break;
  }
}

TEST_F(BootRun, ANewGameTicksWithItsPassesReturnsToTheTitleAndStartsAgain) {
  D() = Drive{};
  UseSmallPicture();
  StateOnly();
  SetBootFrameHook(GameRunOnFrame);
  std::string out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--frames", "6000"}), 0); });
  SetBootFrameHook(nullptr);
  EXPECT_TRUE(D().stopped) << out;
  EXPECT_EQ(D().games, 2) << out;
  EXPECT_EQ(D().titlesAgain, 1);
  EXPECT_GE(D().ticksRun, 600);
  EXPECT_EQ(D().passesRun, D().ticksRun);
  EXPECT_EQ(D().ticksWithoutPasses, 0);
  // Released once, while the game ran (its block may since hold another object, so its place in
  // the pool cannot tell).
  EXPECT_EQ(D().doomedReleasedInGame, 1);
  EXPECT_EQ(D().doomedReleased, 1);
  // The game's frame counter rises once a frame, at the title and in the game alike.
  EXPECT_GE(D().countedFrames, D().ticksRun);
  EXPECT_EQ(D().miscountedFrames, 0);
  EXPECT_TRUE(D().systemSavedOnReturn);
  EXPECT_GT(bootfix::IndexOf("Shutdown"), bootfix::IndexOf("MainLoop"));
  EXPECT_EQ(GetRootRecord(), nullptr);
}

}  // namespace
