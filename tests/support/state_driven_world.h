// A world for the state-driven machines: a data folder with "script/inccc.scp" (three symbols)
// and the compiled tables the tests write, the script-text manager and an expression record
// over it, a game context and scene, small frame arenas for the events, the "CMiniArea" pool,
// and the actions' hooks recording what they were asked to do.
#pragma once
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fieldobj/fieldobj_area.h"
#include "fieldobj/mini_area.h"
#include "fieldobj/state_driven.h"
#include "game/context_services.h"
#include "game/game_area_reset.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "libmisc/paths.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "table/calc_text.h"
#include "table/script_text.h"
#include "writers/ccsv_writer.h"

namespace statedriven {

// The symbols of the fixture's "script/inccc.scp".
constexpr int32_t kKindState = 1;  // SD_STATE
constexpr int32_t kKindArea = 3;   // SD_AREA
constexpr int32_t kFlagDoor = 700;  // FL_DOOR

class World {
 public:
  explicit World(uint64_t arenaBytes = 16384) : dir_("StateDriven"), scripts_(std::make_unique<ScrOperatorBase>()) {
    MemInit();
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    PathStateClear(&paths_);
    PathStateSetAllFolders(&paths_, dir_.path().c_str());
    InstallPathState(&paths_);
    scripts_->Init();
    (dir_.path() + "/").copy(scripts_->dataRoot, sizeof scripts_->dataRoot - 1);
    dir_.Write("script/inccc.scp", "#include \"script/sdsyms.scp\"\r\n");
    dir_.Write("script/sdsyms.scp", "#define SD_STATE 1\r\n#define SD_AREA 3\r\n#define FL_DOOR 700\r\n");
    // The expression record reads the token mode of expression texts from the table fixtures.
    calc_.manager = scripts_.get();
    calc_.mode = scripts_->LoadModeFile((std::string(VELMARCH_TABLE_DATA) + "/opepunc.txt").c_str(), "OPEPUNC");
    // Expressions resolve names against the symbol text, as the game's do.
    scripts_->OpenMode(kScrNormalMode, &normal_);
    symbolKey_ = scripts_->LoadText(DataPath(&paths_, "script/inccc.scp"), normal_);
    SetCalcSymbolText(scripts_.get(), symbolKey_);
    ResetGameArea();
    ResetFieldObjArea();
    CreateGamePool(kPoolMiniArea);
    context_ = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
    context_->scriptText = scripts_.get();
    context_->motionCalc = &calc_;
    scene_ = std::make_unique<GameScene>();
    scene_->context = context_;
    context_->scene = scene_.get();
    FrameArenasInit(&arenas_, arenaBytes, 4096);
    Record(this);
  }
  ~World() {
    ResetFieldObjArea();
    ReleaseMiniAreaPool();
    FrameArenasDestroy(&arenas_);
    context_->~GameContext();
    MemFree(context_);
    ResetGameArea();
    SetCalcSymbolText(nullptr, -1);
    scripts_->ReleaseText(symbolKey_, 0);
    scripts_->CloseMode(normal_);
    scripts_->Shutdown();
    InstallPathState(nullptr);
  }

  // Rows written as the compiled table "text/<name>.tbb".
  void Table(const std::string& name, const ccsv::Rows& rows) const {
    dir_.Write("text/" + name + ".tbb", ccsv::Plain(ccsv::FromRows(rows)));
  }
  StateDrivenArena Arena() { return StateDrivenArena{&arenas_, &serial_}; }
  // The system as the running game makes it, with the recording hooks.
  StateDrivenSystem* Install() {
    StateDrivenInstall(context_, Arena());
    Record(this);
    return GetStateDriven();
  }
  // A new frame: a fresh arena for the events.
  void NextFrame() {
    serial_.fetch_add(1);
    for (VFMalloc& a : arenas_.arena) VFMallocReset(&a);
  }
  void LookAt(float x, float y, float z) { scene_->sceneCamera.target = Vec4{x, y, z, 0.0f}; }

  GameContext* context() const { return context_; }
  GameScene* scene() const { return scene_.get(); }
  ScrOperatorBase* scripts() const { return scripts_.get(); }
  CalcText* calc() { return &calc_; }

  // What the actions' hooks were asked, one line each.
  std::vector<std::string> actions;

 private:
  static World*& Current() {
    static World* current = nullptr;  // test-only: the world the recording hooks write to
    return current;
  }
  static void Record(World* world) {
    Current() = world;
    StateDrivenHooks& h = GetFieldObjArea().stateDrivenHooks;
    h.objectEvent = [](GameContext*, const char* text, SceneObject*) {
      Current()->actions.push_back(std::string("event ") + text);
      return 1;
    };
    h.playMusic = [](GameContext*, int32_t number, int32_t fade) {
      Current()->actions.push_back("music " + std::to_string(number) + " " + std::to_string(fade));
    };
    h.soundEnvironment = [](GameScene*, int32_t number) {
      Current()->actions.push_back("sound " + std::to_string(number));
    };
    h.envPreset = [](GameScene*, const char* name, int32_t frames) {
      Current()->actions.push_back(std::string("preset ") + name + " " + std::to_string(frames));
    };
  }

  TempDir dir_;
  PathState paths_{};
  std::unique_ptr<ScrOperatorBase> scripts_;
  CalcText calc_;
  int32_t normal_ = -1;
  int32_t symbolKey_ = -1;
  GameContext* context_ = nullptr;
  std::unique_ptr<GameScene> scene_;
  FrameArenas arenas_;
  std::atomic<uint32_t> serial_{1};
};

// A polygon as an area of the pool, meshed.
inline CMiniArea* Area(const char* name, std::vector<float> xy, float minHeight = 0.0f, float maxHeight = 10.0f,
                       bool preset = false) {
  CMiniArea* a = AddMiniArea(name, minHeight, maxHeight, preset);
  if (!a) return nullptr;
  SetMiniAreaVertexCapacity(a, static_cast<int32_t>(xy.size() / 2));
  for (size_t i = 0; i + 1 < xy.size(); i += 2) AddMiniAreaVertex(a, xy[i], xy[i + 1]);
  BuildMiniAreaMesh(a);
  return a;
}

// "kind value key" for each event of a machine's list.
inline std::vector<std::string> Events(const CStateDriven_Data& machine) {
  std::vector<std::string> out;
  StateDrivenEvent* head = nullptr;
  machine.GetEvents(&head, nullptr);
  for (const StateDrivenEvent* e = head; e; e = e->next)
    out.push_back(std::to_string(e->kind) + " " + std::to_string(e->value) + " " + StateEventKey(e));
  return out;
}

}  // namespace statedriven
