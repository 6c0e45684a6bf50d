// An event script through the game's own frame steps: a queued call starts as the main script,
// freezes the field, puts its speaker's window up and waits; the talk-window step the front end
// installs takes the confirm, and the flag set after the wait is there the frame after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/chara_area.h"
#include "field/field_area.h"
#include "field/flag_commands.h"
#include "game/context_services.h"
#include "game/dialog_services.h"
#include "game/event_commands.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "game/scene_requests.h"
#include "game/scene_tick_hooks.h"
#include "game/script_run_sets.h"
#include "game/talk_commands.h"
#include "game/talk_window.h"
#include "libmisc/filesystem.h"
#include "script/script_area.h"
#include "script/script_commands.h"
#include "script/script_install.h"
#include "support/fake_objects.h"
#include "support/script_assembler.h"
#include "support/temp_dir.h"
#include "ui/front_end_install.h"

namespace {

uint16_t Op(const char* name) {
  const int32_t slot = ScriptCommandSlotOf(name);
  EXPECT_GE(slot, 0) << name;
  return static_cast<uint16_t>(kScriptOpBase + slot);
}

bool& Confirm() {
  static bool pressed = false;  // test-only: the advance input of this frame
  return pressed;
}

struct Frame {
  bool windowActive;
  bool stopped;  // the event's stop bits are set
  int32_t flag100;
  bool eventRunning;
};

}  // namespace

TEST(EventFrames, TheSpeakerWindowHoldsTheEventUntilTheConfirm) {
  // What the installers write, put back at the end.
  const SceneTickHooks savedTick = GetSceneTickHooks();
  const SceneHooks savedServices = GetSceneHooks();
  const FrameDrawHooks savedFrame = GetFieldArea().frameHooks;
  const CharDetachHooks savedDetach = GetCharaArea().detach;
  const CharStatusHooks savedStatus = GetCharaArea().statusHooks;
  const DialogServices savedDialogs = GetDialogServices();
  FakeObjectWorld world;
  GameContext* game = world.game;
  auto scene = std::make_unique<GameScene>();
  game->scene = scene.get();
  scene->context = game;
  SetSceneRequestContext(game);
  for (int32_t i = 0; i < kTalkWindowCount; ++i) TalkWindowInit(&scene->talkWindows[i], i < 2 ? i : 2);
  world.Add("npc_demo", 7);
  DialogServices& dialogs = GetDialogServices();
  dialogs.speakerName = [](void* s) { return static_cast<SceneObject*>(s)->ObjectName(); };
  dialogs.advanceInput = [] { return Confirm() ? int32_t{kAdvanceAny} : 0; };
  InstallFrontEndPopups();

  TempDir root{"event_frames"};
  if (!FileSystemStarted()) FileSystemStart();
  ResetScriptArea();
  ScriptMachineInstall(root.path().c_str(), nullptr, -1, -1);
  ScriptHandler* table = GetScriptArea().handlers;
  InstallEventCommands(table);
  InstallTalkCommands(table);
  InstallFlagCommands(table);
  script_asm::File file;
  file.Add("EV_START").code = script_asm::Code()
                                  .Op(Op("SetStopFlag")).Int(0x401)
                                  .Op(Op("TalkMes")).Text("npc_demo").Text("Welcome.").Text("").Text("")
                                  .Op(Op("WaitPrompt"))
                                  .Op(Op("SetFlag")).Int(100).Int(1)
                                  .Op(Op("ResetStopFlag")).Int(0x401)
                                  .Op(kScriptOpEnd);
  file.Write(root, "demo");
  ASSERT_EQ(PostObjectEvent(game, "demo:EV_START", nullptr), 1);

  // Each frame as the scene runs it: the event scripts, then the talk windows. TalkMes speaks
  // in message window 0, the scene's third window.
  constexpr int32_t kConfirmFrame = 40, kFrames = 50;
  std::vector<Frame> frames(kFrames + 1);
  for (int32_t f = 1; f <= kFrames; ++f) {
    Confirm() = f == kConfirmFrame;
    RunEventScripts(game, 0, 0, 1.0f);
    GetSceneTickHooks().steps[kTickTalkWindowUpdate](scene.get(), 1.0f);
    frames[f] = Frame{scene->talkWindows[2].active != 0, (game->sceneState & 0x401u) == 0x401u,
                      GetFlag(game, 100), EventInProgress(game)};
    if (f == 1) {
      EXPECT_STREQ(scene->talkWindows[2].name, "npc_demo");
    }
  }
  Confirm() = false;

  for (int32_t f = 1; f < kConfirmFrame; ++f) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(frames[f].windowActive);
    EXPECT_TRUE(frames[f].stopped);
    EXPECT_EQ(frames[f].flag100, 0);
    EXPECT_TRUE(frames[f].eventRunning);
  }
  // The confirm closes the window in its frame; the wait sees it idle in the next and ends one
  // frame later, and the rest of the function runs in that same turn.
  for (int32_t f : {kConfirmFrame, kConfirmFrame + 1}) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(frames[f].windowActive);
    EXPECT_EQ(frames[f].flag100, 0);
    EXPECT_TRUE(frames[f].stopped);
  }
  EXPECT_EQ(frames[kConfirmFrame + 2].flag100, 1);
  EXPECT_FALSE(frames[kConfirmFrame + 2].stopped);
  EXPECT_FALSE(frames[kConfirmFrame + 2].eventRunning);
  EXPECT_FALSE(frames[kFrames].eventRunning);
  EXPECT_FALSE(frames[kFrames].windowActive);

  ObjectChannel& ch = *game->objects;
  if (ch.main.scriptId >= 0) ScriptCallStop(&ch.main);
  for (TalkWindow& w : scene->talkWindows) TalkWindowClose(&w, 0);
  ScriptMachineUninstall();
  ResetScriptArea();
  SetSceneRequestContext(nullptr);
  game->scene = nullptr;
  GetDialogServices() = savedDialogs;
  GetSceneTickHooks() = savedTick;
  GetSceneHooks() = savedServices;
  GetFieldArea().frameHooks = savedFrame;
  GetCharaArea().detach = savedDetach;
  GetCharaArea().statusHooks = savedStatus;
}
