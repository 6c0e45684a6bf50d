// The headless menu harness: a Menu9 system running on a fake game, driven frame by frame.
//
// Menu9Harness builds, for one test, everything a menu reads and records everything it does:
// - a fake game record: a zeroed GameContext with its 20,000 game flags and 256 option bytes,
//   a zeroed GameScene bound to it (game(), scene(), Flag(n), Option(n));
// - literal text n reads as "T" followed by n (LiteralText(664) == "T664"), so drawn texts name
//   themselves in the draw lists;
// - RecordingMenu9Canvas (recording_menu9_canvas.h) in place of the canvas: the draws it records,
//   a state block that getState reads and setState writes with one text line per write, and a
//   frame number the driver advances;
// - FakeMenuTextures (fake_menu_textures.h) as the context's texture manager: files load only
//   when offered or declared, with their sheet size; the slots keep the real reference counts
//   and protect bytes (keep 2), and every path asked for is listed (the three system sheets are
//   offered by default, in slots kMenu9HarnessSheetSlot + 0, 1, 2);
// - ScriptedMenuInput: per frame, the pad slots triggered (IsPadTriggered), repeated
//   (IsPadRepeated, directions 8-11) and held, the actions CheckAction sees pressed, raw keys of
//   the key table, the mouse position, buttons and wheel, and the button-picture family;
// - recorders: the effect requests (the effect API's recorder, on while the harness lives; an
//   effect file "loads" as handle 0x5EF1), the sound calls (the sound area's call log) and the
//   script calls queued through SceneHooks::queueScript;
// - empty shop and mixing tables in the file cache, which Menu9Init loads (shopTables());
// - the frame driver: Frame(input) applies the input, advances the frame number, runs
//   Menu9UpdateLayer on layers 0, 1 and 2 with a step of 1, then clears the draw list and draws
//   layers 0 to 2 (DrawTree, factor 1); DrawList() is that frame's list;
// - draw-list goldens under tests/data/menu9/ (ExpectGolden), rewritten with
//   VELMARCH_REGEN_GOLDEN=1.
// One harness at a time; everything it replaced comes back when it goes.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_node.h"
#include "menu9/menu9_system.h"
#include "platform/pad_state.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "support/fake_menu_textures.h"
#include "support/golden_file.h"
#include "support/pressed_actions.h"
#include "support/recording_menu9_canvas.h"
#include "support/shop_table_files.h"

constexpr int32_t kMenu9HarnessSheetSlot = 200;

// ---- Scripted input --------------------------------------------------------------------------

struct MenuInputFrame {
  std::set<int32_t> triggered;     // pad slots newly pressed (12 decide and 13 cancel included)
  std::set<int32_t> repeated;      // direction slots 8 left, 9 right, 10 up, 11 down repeating
  std::set<int32_t> held;          // pad slots held down
  std::set<int32_t> actions;       // actions CheckAction sees newly pressed
  std::map<int32_t, int32_t> keys; // raw key table: code -> ticks held (1 newly down)
  int32_t mouseX = 0, mouseY = 0;  // this step's pointer; previous holds the last frame's
  std::set<int32_t> mouseButtons;  // 1 left, 2 right, 4 middle
  int32_t wheel = 0;
  int32_t pointerMode = -1;        // 1 a free pointer (hit tests see it), 0 held; -1 leave
  int32_t glyphFamily = -1;        // 0 default, 1-3 pad families, 4 keyboard and mouse; -1 leave
};

// A frame in which one action is newly pressed, and one in which the down direction repeats
// while held: the two steps most menu tests take.
inline MenuInputFrame MenuAct(int32_t action) {
  MenuInputFrame f;
  f.actions = {action};
  return f;
}
inline MenuInputFrame MenuDown() {
  MenuInputFrame f;
  f.repeated = {11};
  f.held = {11};
  return f;
}

class ScriptedMenuInput {
 public:
  explicit ScriptedMenuInput(GameContext* context);
  ~ScriptedMenuInput();
  ScriptedMenuInput(const ScriptedMenuInput&) = delete;
  ScriptedMenuInput& operator=(const ScriptedMenuInput&) = delete;

  void Apply(const MenuInputFrame& frame);

 private:
  GameContext* context_;
  PadState pad_{};
  PadBindings* savedGame_ = nullptr;
  int32_t savedPrompts_ = 0;
  uint8_t savedAuto_ = 0;
  PressedActions keys_;
};

// ---- A node for tests ------------------------------------------------------------------------

// A drawable node that notes its draws ("draw NAME f=FACTOR") with the recording canvas and
// counts its updates and messages.
class Menu9ProbeNode : public CMenu9BaseNode {
 public:
  explicit Menu9ProbeNode(const char* name, int32_t classId = 22);
  void OnDraw(float factor) override;
  void OnUpdate(float dt) override;
  void OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) override;

  int32_t updates = 0;
  struct Message {
    CMenu9BaseNode* sender;
    int32_t code;
    Menu9Payload payload;
  };
  std::vector<Message> messages;
};

// ---- The harness -------------------------------------------------------------------------------

class Menu9Harness {
 public:
  struct Options {
    bool init = true;          // run Menu9Init
    bool declareSheets = true; // the three system sheets load
  };
  Menu9Harness();
  explicit Menu9Harness(const Options& options);
  ~Menu9Harness();
  Menu9Harness(const Menu9Harness&) = delete;
  Menu9Harness& operator=(const Menu9Harness&) = delete;

  GameContext* game() const { return game_; }
  GameScene* scene() const { return scene_; }
  Menu9System* system() const { return system_.get(); }
  RecordingMenu9Canvas& canvas() { return *canvas_; }
  FakeMenuTextures& textures() { return *textures_; }
  int32_t& Flag(int32_t n) { return game_->gameFlags[n]; }
  uint8_t& Option(int32_t n) { return game_->gameOptions[n]; }

  // This frame's input alone (no update).
  void Input(const MenuInputFrame& input);
  // One frame: input, the frame number, layers 0-2 updated (step 1), then drawn.
  void Frame(const MenuInputFrame& input = {});
  void Frames(int32_t count);
  // The last frame's draw list.
  std::string DrawList() const { return drawList_; }
  // A layer root's DrawTree alone into a fresh list.
  std::string DrawLayer(int32_t layer, float factor = 1.0f);

  // The effect requests recorded so far (of a kind, or all with -1), and forgetting them.
  std::vector<EffectRequest> Effects(int32_t kind = -1);
  void ClearEffects();
  // The sound calls of a kind since the harness started.
  static std::vector<SoundCall> Sounds(int32_t kind);
  std::vector<std::string> scriptCalls;

  // Compares a text with tests/data/menu9/NAME.txt.
  static ::testing::AssertionResult Golden(const std::string& name, const std::string& text);

  static Menu9Harness*& Current();
  // The shop and mixing tables Menu9Init loads (empty ones unless a test sets others).
  CachedShopTables& shopTables() { return shopTables_; }

 private:
  CachedShopTables shopTables_;
  GameContext* game_ = nullptr;
  GameScene* scene_ = nullptr;
  std::unique_ptr<FakeMenuTextures> textures_;
  std::unique_ptr<RecordingMenu9Canvas> canvas_;
  std::unique_ptr<ScriptedMenuInput> input_;
  std::unique_ptr<Menu9System> system_;
  std::vector<const char*> savedLiterals_;
  std::vector<std::string> literalTexts_;
  void (*savedQueueScript_)(GameScene*, const char*) = nullptr;
  std::string drawList_;
};
