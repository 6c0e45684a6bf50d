// The free cursor in a small world: a camera looking down +y from (0, -20, 2), a section of the
// candidate table made with the table writer, listed event areas, a character and one instance
// of a writer-made model standing on the centre ray.
#include "field/free_cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/event_area.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/field_ticks.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/object_refs.h"
#include "game/scene_tick_hooks.h"
#include "libmisc/file.h"
#include "libmisc/filesystem.h"
#include "libmisc/paths.h"
#include "model/it3_reader.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "platform/pad_state.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/it3_writer.h"
#include "support/kernel_harness.h"
#include "support/sound_trace.h"
#include "support/temp_dir.h"
#include "table/free_cursor.h"
#include "writers/ccsv_writer.h"

namespace {

constexpr int32_t kAnswerFlag = 700;
constexpr float kAspect = 16.0f / 9.0f;

// The one instance the fake instanced-object set holds.
struct FakeInstances {
  static FakeInstances*& Current() {
    static FakeInstances* current = nullptr;
    return current;
  }
  static void Visit(GameScene*, void (*visit)(void*, const FreeCursorInstance&), void* user) {
    if (FakeInstances* f = Current())
      for (const FreeCursorInstance& i : f->instances) visit(user, i);
  }
  std::vector<FreeCursorInstance> instances;
};

// A wall two wide and four high in the model's x-z plane, as two collision triangles.
std::vector<it3::CollTri> Wall() {
  return {{{{-1, 0, 0}, {1, 0, 0}, {1, 0, 4}}}, {{{-1, 0, 0}, {1, 0, 4}, {-1, 0, 4}}}};
}

std::vector<int32_t> SoundsPlayed() { return SoundTraceEngine::Numbers(kSoundCallPlaySE); }

class FreeCursorWorld : public testing::Test {
 public:
  void SetUp() override {
    PathStateClear(&paths_);
    PathStateSetAllFolders(&paths_, dir_.path().c_str());
    InstallPathState(&paths_);
    CaptureStdout([] { FileSystemStart(); });
    kernel_ = std::make_unique<RenderContext>();
    ResetKernelDefaults(kernel_.get());
    SetRenderContext(kernel_.get());
    ResetFieldArea();
    world_ = std::make_unique<CharaWorld>();
    context_ = world_->game;
    scene_ = std::make_unique<GameScene>();
    scene_->context = context_;
    context_->scene = scene_.get();

    // Confirm on the south button, cancel on the east one; every button held without a new
    // press, so the keyboard is never asked.
    ResetPadBindings(*context_->padBindings, &pad_);
    context_->padBindings->rows[0][12] = 3;
    context_->padBindings->rows[0][13] = 0;
    std::memset(pad_.held, 1, sizeof pad_.held);

    SceneCamera& camera = scene_->sceneCamera;
    // View space: x right (world x), y up (world z), z ahead (world y), from the eye (0, -20, 2).
    camera.view = Matrix44{{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, -2, 20, 1}};
    MatrixPerspective(&camera.projection, 1.0f, kAspect, 1.0f, 200.0f);
    camera.aspect = kAspect;

    // Two entries with item-use pairs; the second has no display name of its own.
    dir_.Write("text/freecursor_evbox.tbb",
               ccsv::Plain(ccsv::FromRows({{"[SHELF]"},
                                           {"crate", "Old crate", "ev:crate", "ev:crate_use", "100", "ev:key"},
                                           {"barrel", "", "ev:barrel", "", "101", "ev:b1", "102", "ev:b2"},
                                           {"[EMPTY]"}})));
    LoadFreeCursorBoxes(context_->freeCursorBoxes.get(), TableLoadContext{});
    sound_ = std::make_unique<SoundTraceEngine>();
  }

  void TearDown() override {
    FakeInstances::Current() = nullptr;
    sound_.reset();
    ClearFreeCursors(&scene_->freeCursor);
    if (statue_) statue_->m_model = statue_->m_boundsNode = nullptr;
    statue_ = nullptr;
    DeleteMapRootNode(statueBox_);
    DeleteMapRootNode(wall_);
    if (field_) CaptureStdout([&] { FieldSceneFree(field_.get()); });
    field_.reset();
    FreeCursorTableFree(context_->freeCursorBoxes.get());
    context_->scene = nullptr;
    world_.reset();
    scene_.reset();
    ResetFieldArea();
    SetRenderContext(nullptr);
    kernel_.reset();
    CaptureStdout([] { FileSystemEnd(); });
    InstallPathState(nullptr);
  }

  FreeCursorState& state() { return scene_->freeCursor; }

  // An event area as the map loader leaves it: kind, name, display text, position and the
  // shape's three values and yaw in degrees.
  CEventChrMgr* Area(int32_t kind, const char* name, const char* display, Vec4 at, float a, float b, float c,
                     float yaw = 0.0f) {
    CArrangeBase* o = AddArrangeObject(new CEventChrMgr(kind));
    EXPECT_NE(o, nullptr);
    SetCharName(o, name, display, kind);
    auto* area = static_cast<CEventChrMgr*>(o);
    area->SetShape(at, a, b, c, yaw);
    return area;
  }

  // A character whose collision box is its bounds node's box (local lo..hi) placed at `at`.
  CCharMgr* Character(const char* name, Vec4 at, Vec4 lo, Vec4 hi) {
    statue_ = static_cast<CCharMgr*>(AddArrangeObject(new CCharMgr()));
    EXPECT_NE(statue_, nullptr);
    SetCharName(statue_, name, "Statue", 4);
    statue_->m_pos = at;
    statueBox_ = NewMapRootNode();
    statueBox_->m_bboxmin = lo;
    statueBox_->m_bboxmax = hi;
    MatrixIdentity(&statueBox_->m_worldmatrix);
    statueBox_->m_worldmatrix.m[12] = at.x;
    statueBox_->m_worldmatrix.m[13] = at.y;
    statueBox_->m_worldmatrix.m[14] = at.z;
    statue_->m_model = statue_->m_boundsNode = statueBox_;
    return statue_;
  }

  // One instance named `name` of the wall model, moved to `at`.
  void WallInstance(const char* name, Vec4 at) {
    std::vector<it3::NodeSpec> nodes(2);
    nodes[0].name = "WallRoot";
    nodes[0].children = {"WallMesh"};
    nodes[1].name = "WallMesh";
    nodes[1].flags = it3::kFlagCollision;
    nodes[1].chunks = it3::CollisionMeshChunks(Wall());
    const std::string path = dir_.Write("obj/wall.it3", it3::ModelBytes(nodes));
    wall_ = NewMapRootNode();
    FileRecord file;
    ASSERT_EQ(FileOpen(&file, path.c_str(), "rb"), 1);
    const std::string log = CaptureStdout([&] { CNode::Load2(wall_, &file, It3ReadOptions{}); });
    FileClose(&file);
    EXPECT_EQ(log, "");
    wall_->BuildNodeList();
    Matrix44 identity;
    MatrixIdentity(&identity);
    wall_->ResetColor();  // a fresh tree's nodes are marked as not yet placed
    wall_->CalcMatrix(&identity, nullptr);
    MatrixIdentity(&wallPlacement_);
    wallPlacement_.m[12] = at.x;
    wallPlacement_.m[13] = at.y;
    wallPlacement_.m[14] = at.z;
    fake_.instances = {FreeCursorInstance{&fake_, name, wall_, &wallPlacement_, at}};
    FakeInstances::Current() = &fake_;
    GetFieldArea().hooks.freeCursorInstances = FakeInstances::Visit;
  }

  // One frame with the stick and the newly pressed buttons given.
  void Frame(int32_t stickX = 0, int32_t stickY = 0, bool confirm = false, bool cancel = false) {
    pad_.leftX = stickX;
    pad_.leftY = stickY;
    std::memset(pad_.pressed, 0, sizeof pad_.pressed);
    if (confirm) pad_.pressed[kBtnSouth] = kPressNew;
    if (cancel) pad_.pressed[kBtnEast] = kPressNew;
    UpdateFreeCursor(&state(), 1.0f);
  }

  TempDir dir_{"FreeCursor"};
  PathState paths_{};
  std::unique_ptr<RenderContext> kernel_;
  std::unique_ptr<SoundTraceEngine> sound_;
  std::unique_ptr<CharaWorld> world_;
  GameContext* context_ = nullptr;
  std::unique_ptr<GameScene> scene_;
  std::unique_ptr<FieldScene> field_;
  PadState pad_{};
  CCharMgr* statue_ = nullptr;
  CNode* statueBox_ = nullptr;
  CNode* wall_ = nullptr;
  Matrix44 wallPlacement_{};
  FakeInstances fake_;
};

// The ray of the centre runs from the near plane along the view; a cursor right of the centre
// looks right of the target.
TEST_F(FreeCursorWorld, RayRunsThroughTheCursor) {
  Vec4 nearPoint, farPoint;
  FreeCursorRay(scene_->sceneCamera.view, scene_->sceneCamera.projection, 0.0f, 0.0f, &nearPoint, &farPoint);
  EXPECT_NEAR(nearPoint.x, 0.0f, 1e-4f);
  EXPECT_NEAR(nearPoint.y, -19.0f, 1e-3f);
  EXPECT_NEAR(nearPoint.z, 2.0f, 1e-4f);
  EXPECT_NEAR(farPoint.y, 180.0f, 0.1f);
  EXPECT_NEAR(farPoint.z, 2.0f, 1e-2f);
  FreeCursorRay(scene_->sceneCamera.view, scene_->sceneCamera.projection, 0.5f, -0.5f, &nearPoint, &farPoint);
  EXPECT_GT(farPoint.x, 1.0f);
  EXPECT_GT(farPoint.z, 3.0f);  // screen up is world up
}

// A full stick moves the cursor about 0.015 per frame and stops at the edge; the vertical move
// is scaled by the screen's shape; the context bit 0x8000000 stops it.
TEST_F(FreeCursorWorld, StickMovesTheCursorAndStopsAtTheEdge) {
  FreeCursor(scene_.get(), 1, kAnswerFlag, "SHELF");
  ASSERT_TRUE(FreeCursorRunning(scene_.get()));
  Frame(127, 0);
  EXPECT_NEAR(state().cursor->x, 0.015f, 1e-5f);
  EXPECT_EQ(state().cursor->y, 0.0f);
  for (int32_t i = 0; i < 70; ++i) Frame(127, 0);
  EXPECT_EQ(state().cursor->x, 1.0f);
  Frame(-127, 127);
  EXPECT_NEAR(state().cursor->x, 0.985f, 1e-5f);
  EXPECT_NEAR(state().cursor->y, 0.015f * kAspect, 1e-5f);
  for (int32_t i = 0; i < 100; ++i) Frame(0, -127);
  EXPECT_EQ(state().cursor->y, -1.0f);

  context_->sceneState |= 0x8000000u;
  const float x = state().cursor->x;
  const float spin = state().spinTimer;
  Frame(-127, 0);
  EXPECT_EQ(state().cursor->x, x);
  EXPECT_EQ(state().spinTimer, spin);
}

// Each kind of listed thing on the centre ray is picked, and the same thing just off the ray
// is not: axis-aligned boxes, boxes turned about z (picked only through their turn), upright
// cylinders, a character's collision box (a flat one still has 0.1 of depth) and an instance.
TEST_F(FreeCursorWorld, EachShapeIsPickedOnTheRayOnly) {
  struct Case {
    const char* what;
    std::function<void(FreeCursorWorld*)> place;
    bool picked;
  };
  const std::vector<Case> cases = {
      {"axis box", [](FreeCursorWorld* w) { w->Area(0x100, "crate", "", {-1, 4, 0, 0}, 1, 6, 3); }, true},
      {"axis box, corners swapped", [](FreeCursorWorld* w) { w->Area(0x100, "crate", "", {1, 6, 3, 0}, -1, 4, 0); },
       true},
      {"axis box beside", [](FreeCursorWorld* w) { w->Area(0x100, "crate", "", {0.5f, 4, 0, 0}, 1.5f, 6, 3); }, false},
      {"turned box", [](FreeCursorWorld* w) { w->Area(0x800, "crate", "", {2, 5, 0, 0}, 0.2f, 3, 3, 90.0f); }, true},
      {"unturned box", [](FreeCursorWorld* w) { w->Area(0x800, "crate", "", {2, 5, 0, 0}, 0.2f, 3, 3, 0.0f); }, false},
      {"box under the ray", [](FreeCursorWorld* w) { w->Area(0x800, "crate", "", {0, 5, 0, 0}, 1, 1, 1.5f); }, false},
      // Reaches across the ray, but its centre lies where parked objects go.
      {"parked box", [](FreeCursorWorld* w) { w->Area(0x100, "crate", "", {-200000, 4, 0, 0}, 100, 6, 3); }, false},
      {"cylinder", [](FreeCursorWorld* w) { w->Area(0x200, "crate", "", {0.4f, 5, 0, 0}, 0.5f, 4, 0); }, true},
      {"cylinder beside", [](FreeCursorWorld* w) { w->Area(0x200, "crate", "", {0.6f, 5, 0, 0}, 0.5f, 4, 0); }, false},
      {"low cylinder", [](FreeCursorWorld* w) { w->Area(0x200, "crate", "", {0, 5, 0, 0}, 0.5f, 1, 0); }, false},
      {"character", [](FreeCursorWorld* w) { w->Character("crate", {0, 8, 0, 0}, {-0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 3, 0}); },
       true},
      // No width at all beside the ray: the least size of 0.1 reaches it.
      {"flat character",
       [](FreeCursorWorld* w) { w->Character("crate", {0, 8, 0, 0}, {0.04f, -0.5f, 0, 0}, {0.04f, 0.5f, 3, 0}); }, true},
      {"character beside",
       [](FreeCursorWorld* w) { w->Character("crate", {2, 8, 0, 0}, {-0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 3, 0}); }, false},
      {"instance", [](FreeCursorWorld* w) { w->WallInstance("crate", {0.3f, 12, 0, 0}); }, true},
      {"instance beside", [](FreeCursorWorld* w) { w->WallInstance("crate", {3, 12, 0, 0}); }, false},
      {"unlisted name", [](FreeCursorWorld* w) { w->Area(0x100, "box", "", {-1, 4, 0, 0}, 1, 6, 3); }, false},
      {"kind not selectable", [](FreeCursorWorld* w) { w->Area(0x400, "crate", "", {-1, 4, 0, 0}, 1, 6, 3); }, false},
  };
  for (const Case& k : cases) {
    TearDown();
    SetUp();
    k.place(this);
    FreeCursor(scene_.get(), 1, kAnswerFlag, "SHELF");
    Frame();
    const bool picked = state().selectedObject || state().selectedInstance;
    EXPECT_EQ(picked, k.picked) << k.what;
    if (picked) {
      EXPECT_STREQ(state().selectedEntry->texts[0], "crate") << k.what;
    }
    EXPECT_EQ(state().selectedInstance != nullptr, k.picked && std::strncmp(k.what, "instance", 8) == 0) << k.what;
  }
}

// Of two listed things on one ray the one whose centre is nearer the near point wins, whatever
// the table order; parked, the nearer one gives way to the other.
TEST_F(FreeCursorWorld, NearerCentreWins) {
  CEventChrMgr* barrel = Area(0x100, "barrel", "Barrel", {-1, 2, 0, 0}, 1, 3, 3);
  CEventChrMgr* crate = Area(0x100, "crate", "Crate", {-1, 10, 0, 0}, 1, 11, 3);
  FreeCursor(scene_.get(), 1, kAnswerFlag, "SHELF");
  Frame();
  EXPECT_EQ(state().selectedObject, barrel);
  EXPECT_EQ(state().selectedEntry->texts[0], std::string("barrel"));
  // A far box that reaches nearer than the barrel's centre still loses: centres are compared.
  crate->SetShape({-1, 0, 0, 0}, 1, 40, 3, 0.0f);
  Frame();
  EXPECT_EQ(state().selectedObject, barrel);
  barrel->SetShape({-60001, 2, 0, 0}, -59999, 3, 3, 0.0f);
  Frame();
  EXPECT_EQ(state().selectedObject, crate);
  EXPECT_NEAR(state().highlightAlpha, 0.9f, 1e-5f);  // picked on every frame: it keeps rising
}

// A change of selection fades the old name out before the new one is shown: the text changes
// only while the label is hidden. The second entry has no display name: the object's is used.
TEST_F(FreeCursorWorld, LabelFadesOutThenInOnAChange) {
  CEventChrMgr* crate = Area(0x100, "crate", "Crate (object)", {-1, 2, 0, 0}, 1, 3, 3);
  Area(0x100, "barrel", "Barrel", {-1, 10, 0, 0}, 1, 11, 3);
  FreeCursor(scene_.get(), 1, kAnswerFlag, "SHELF");
  Frame();
  EXPECT_STREQ(state().labelText, "Old crate");
  EXPECT_EQ(state().labelAlpha, 0.0f);
  for (int32_t i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(state().labelAlpha, 1.0f);

  crate->SetShape({-60001, 2, 0, 0}, -59999, 3, 3, 0.0f);
  std::string text = state().labelText;
  float alpha = state().labelAlpha;
  int32_t changes = 0;
  for (int32_t i = 0; i < 20; ++i) {
    Frame();
    if (text != state().labelText) {
      ++changes;
      EXPECT_LT(alpha, 0.31f) << "the old name had not faded";
      EXPECT_EQ(state().labelAlpha, 0.0f) << "the new name shows at once";
    } else if (text == "Old crate") {
      EXPECT_LT(state().labelAlpha, alpha);
    }
    text = state().labelText;
    alpha = state().labelAlpha;
  }
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(text, "Barrel");
  EXPECT_EQ(alpha, 1.0f);
}

// Within an event a cursor id starts where it was left and a new id at the centre; free play
// (no event holding the field) forgets them all, through the scene update's step.
TEST_F(FreeCursorWorld, PositionsKeptPerIdAndForgottenInFreePlay) {
  field_ = std::make_unique<FieldScene>();
  FieldSceneInit(field_.get(), context_);
  scene_->field = field_.get();
  SceneTickHooks& ticks = GetSceneTickHooks();
  const auto saved = ticks.steps[kTickUpdateFreeCursor];
  InstallFieldTickSteps();
  scene_->eventLock[0] = 1;

  FreeCursor(scene_.get(), 7, kAnswerFlag, "SHELF");
  for (int32_t i = 0; i < 10; ++i) {
    pad_.leftX = 127;
    SceneTickCall(kTickUpdateFreeCursor, scene_.get());
  }
  EXPECT_NEAR(state().cursor->x, 0.15f, 1e-4f);
  CancelFreeCursor(scene_.get());
  FreeCursor(scene_.get(), 8, kAnswerFlag, "SHELF");
  EXPECT_EQ(state().cursor->x, 0.0f);
  CancelFreeCursor(scene_.get());
  FreeCursor(scene_.get(), 7, kAnswerFlag, "SHELF");
  EXPECT_NEAR(state().cursor->x, 0.15f, 1e-4f);

  pad_.leftX = 0;
  scene_->eventLock[0] = 0;
  SceneTickCall(kTickUpdateFreeCursor, scene_.get());
  EXPECT_EQ(state().cursors, nullptr);
  EXPECT_FALSE(FreeCursorRunning(scene_.get()));
  scene_->eventLock[0] = 1;
  FreeCursor(scene_.get(), 7, kAnswerFlag, "SHELF");
  EXPECT_EQ(state().cursor->x, 0.0f);
  ticks.steps[kTickUpdateFreeCursor] = saved;
  scene_->field = nullptr;
}

// Confirm writes 1 and posts the entry's confirm script, cancel writes 0 and drops the
// candidates, the script's cancel writes 2; each ends the cursor.
TEST_F(FreeCursorWorld, ConfirmCancelAndScriptCancelAnswer) {
  Area(0x100, "crate", "", {-1, 4, 0, 0}, 1, 6, 3);
  struct Case {
    const char* what;
    int32_t answer;
    std::vector<int32_t> sounds;
  } cases[] = {{"confirm", 1, {999}}, {"cancel", 0, {1000}}, {"script cancel", 2, {}}};
  for (const Case& k : cases) {
    context_->gameFlags[kAnswerFlag] = -1;
    ObjectEventRing& ring = context_->objects->ring;
    ring.read = ring.write = ring.count = 0;
    FreeCursor(scene_.get(), 1, kAnswerFlag, "SHELF");
    Frame();
    ResetSoundCalls();
    if (k.answer == 1) Frame(0, 0, true);
    if (k.answer == 0) Frame(0, 0, false, true);
    if (k.answer == 2) CancelFreeCursor(scene_.get());
    EXPECT_EQ(context_->gameFlags[kAnswerFlag], k.answer) << k.what;
    EXPECT_EQ(SoundsPlayed(), k.sounds) << k.what;
    EXPECT_FALSE(FreeCursorRunning(scene_.get())) << k.what;
    EXPECT_EQ(state().cursor, nullptr) << k.what;
    EXPECT_EQ(state().selectedObject, nullptr) << k.what;
    EXPECT_EQ(state().candidates == nullptr, k.answer != 1) << k.what;
    EXPECT_EQ(FindPostedEvent(context_, "ev:crate", nullptr), k.answer == 1) << k.what;
  }
  // A cancel from the script while no cursor runs writes nothing.
  context_->gameFlags[kAnswerFlag] = 5;
  CancelFreeCursor(scene_.get());
  EXPECT_EQ(context_->gameFlags[kAnswerFlag], 5);
}

// Flag numbers outside 0..19999 are refused with the message and nothing is written anywhere:
// a negative number must not reach the memory before the flags.
TEST_F(FreeCursorWorld, BadFlagNumbersAreRefused) {
  Area(0x100, "crate", "", {-1, 4, 0, 0}, 1, 6, 3);
  const std::vector<int32_t> before(context_->gameFlags, context_->gameFlags + kGameFlagCount);
  for (const int32_t flag : {-1, -5, 20000}) {
    for (const bool confirm : {true, false}) {
      FreeCursor(scene_.get(), 1, flag, "SHELF");
      Frame();
      const std::string log = CaptureStdout([&] {
        if (confirm) Frame(0, 0, true);
        else CancelFreeCursor(scene_.get());
      });
      EXPECT_NE(log.find("SetFlag flag_no okashii\n"), std::string::npos) << flag << " " << confirm;
      EXPECT_FALSE(FreeCursorRunning(scene_.get()));
    }
  }
  EXPECT_EQ(std::vector<int32_t>(context_->gameFlags, context_->gameFlags + kGameFlagCount), before);
}

// Confirm with nothing under the cursor only buzzes and the cursor keeps running; a section
// missing from the table leaves nothing to pick, and cancel still answers.
TEST_F(FreeCursorWorld, NothingSelectedBuzzesAndMissingSectionsStillCancel) {
  Area(0x100, "crate", "", {-1, 4, 0, 0}, 1, 6, 3);
  for (const char* section : {"EMPTY", "NOT_THERE"}) {
    context_->gameFlags[kAnswerFlag] = -1;
    FreeCursor(scene_.get(), 1, kAnswerFlag, section);
    if (std::strcmp(section, "NOT_THERE") == 0) {
      EXPECT_EQ(state().candidates, nullptr);
    }
    Frame();
    ResetSoundCalls();
    Frame(0, 0, true);
    EXPECT_EQ(SoundsPlayed(), std::vector<int32_t>{1005}) << section;
    EXPECT_TRUE(FreeCursorRunning(scene_.get())) << section;
    EXPECT_EQ(context_->gameFlags[kAnswerFlag], -1) << section;
    Frame(0, 0, false, true);
    EXPECT_EQ(context_->gameFlags[kAnswerFlag], 0) << section;
    EXPECT_FALSE(FreeCursorRunning(scene_.get())) << section;
  }
  // Listed, but the cursor points beside it.
  FreeCursor(scene_.get(), 2, kAnswerFlag, "SHELF");
  for (int32_t i = 0; i < 20; ++i) Frame(127, 0);
  ResetSoundCalls();
  Frame(0, 0, true);
  EXPECT_EQ(SoundsPlayed(), std::vector<int32_t>{1005});
  EXPECT_TRUE(FreeCursorRunning(scene_.get()));
  EXPECT_EQ(context_->gameFlags[kAnswerFlag], 0);
}

// The label sits 80 units from the cursor on the side away from the picked thing, above it by
// 24 on a level line; it is kept below the safe area's top; without a cursor it stands centred
// over the thing. (No font here: the label is 0 wide.)
TEST_F(FreeCursorWorld, LabelStandsBesideTheCursorAwayFromTheTarget) {
  CEventChrMgr* crate = Area(0x100, "crate", "", {4, 0, 2, 0}, 4, 0, 2);
  FreeCursorPosition cursor{1, 0.0f, 0.0f, nullptr};
  FreeCursorState& s = state();
  s.scene = scene_.get();
  s.selectedObject = crate;
  s.cursor = &cursor;
  // (4, 0, 2) is seen right of the centre, on its line.
  CaptureStdout([&] { PlaceFreeCursorLabel(&s); });
  EXPECT_FLOAT_EQ(s.labelX, 880.0f);
  EXPECT_FLOAT_EQ(s.labelY, 516.0f);
  // Seen above the centre: the label goes below the cursor.
  crate->m_basePos = Vec4{0, 0, 6, 0};
  CaptureStdout([&] { PlaceFreeCursorLabel(&s); });
  EXPECT_NEAR(s.labelX, 960.0f, 1e-3f);
  EXPECT_NEAR(s.labelY, 620.0f, 1e-3f);
  // The cursor at the top edge, the thing below it: the label would leave the safe area.
  cursor.y = -1.0f;
  crate->m_basePos = Vec4{0, 0, -2, 0};
  CaptureStdout([&] { PlaceFreeCursorLabel(&s); });
  EXPECT_FLOAT_EQ(s.labelY, kSafeLowY);
  s.cursor = nullptr;
  CaptureStdout([&] { PlaceFreeCursorLabel(&s); });
  EXPECT_NEAR(s.labelX, 960.0f, 1e-3f);
  Vec4 p;
  const Vec4 point{0, 0, -2, 1};
  Matrix44 vp;
  MatrixMultiply(&scene_->sceneCamera.view, &vp, &scene_->sceneCamera.projection);
  Vec3Project(&p, &point, &vp);
  EXPECT_NEAR(s.labelY, 540.0f - p.y * 540.0f - 24.0f, 1e-3f);
  s.selectedObject = nullptr;
}

struct DrawnFrame {
  std::vector<FrameSprite> sprites;
  std::vector<std::vector<TexturedVertex2D>> strips;
  static DrawnFrame*& Current() {
    static DrawnFrame* current = nullptr;
    return current;
  }
};

// From the icon sheet: the ring (turning with the spin timer, growing with the highlight) and
// the marker (shrinking with it) at the cursor; with a label shown, its background, its three
// pieces and a tail from its end nearer the cursor that stops 48 short of the cursor.
TEST_F(FreeCursorWorld, DrawsRingMarkerAndLabelFromTheIconSheet) {
  // Textures need a device behind them.
  CTexMgr_Y textures;
  auto harness = std::make_unique<KernelHarness>(KernelHarness::WithTexMgr(&textures));
  ASSERT_EQ(harness->Start(), 1);
  context_->textures = &textures;
  const int32_t sheet = CreateTex(&textures, "fieldicon", 512, 256, nullptr, nullptr, 0);
  ASSERT_GE(sheet, 0);
  context_->fieldIconTexture = sheet;
  DrawnFrame drawn;
  DrawnFrame::Current() = &drawn;
  GetFieldArea().frameHooks.sprite = [](GameContext*, const FrameSprite& sprite) {
    DrawnFrame::Current()->sprites.push_back(sprite);
  };
  GetFieldArea().frameHooks.strip = [](GameContext*, int32_t, TexturedVertex2D* vertices, int32_t count) {
    DrawnFrame::Current()->strips.emplace_back(vertices, vertices + count);
  };

  FreeCursor(scene_.get(), 1, kAnswerFlag, "SHELF");
  FreeCursorState& s = state();
  s.cursor->x = 0.5f;  // (1440, 540)
  s.highlightAlpha = 0.5f;
  s.spinTimer = 15.0f;
  DrawFreeCursor(&s);
  ASSERT_EQ(drawn.sprites.size(), 2u);
  const FrameSprite& ring = drawn.sprites[0];
  EXPECT_FLOAT_EQ(ring.x0, 1440.0f - 48.0f);
  EXPECT_FLOAT_EQ(ring.y1, 540.0f + 48.0f);
  EXPECT_FLOAT_EQ(ring.u0, 0.5f);
  EXPECT_FLOAT_EQ(ring.v0, 0.5f);
  EXPECT_FLOAT_EQ(ring.u1, 0.75f);
  EXPECT_NEAR(ring.angle, 1.5707964f, 1e-5f);
  const FrameSprite& marker = drawn.sprites[1];
  EXPECT_FLOAT_EQ(marker.x1 - marker.x0, 144.0f);
  EXPECT_FLOAT_EQ(marker.u0, 0.75f);
  EXPECT_FLOAT_EQ(marker.u1, 1.0f);
  EXPECT_EQ(marker.angle, 0.0f);
  EXPECT_TRUE(drawn.strips.empty());

  drawn = DrawnFrame{};
  s.labelAlpha = 0.5f;
  s.labelX = 100.0f;
  s.labelY = 200.0f;
  s.labelWidth = 300.0f;
  DrawFreeCursor(&s);
  ASSERT_EQ(drawn.sprites.size(), 6u);
  const FrameSprite& back = drawn.sprites[2];
  EXPECT_FLOAT_EQ(back.y0, 176.0f);
  EXPECT_FLOAT_EQ(back.x1, 400.0f);
  EXPECT_FLOAT_EQ(back.y1, 252.8f);
  EXPECT_FLOAT_EQ(back.u0, 160.0f / 512.0f);
  EXPECT_FLOAT_EQ(back.u1, 160.0f / 512.0f);
  EXPECT_FLOAT_EQ(back.alpha, 0.5f);
  const FrameSprite& leftCap = drawn.sprites[3];
  EXPECT_FLOAT_EQ(leftCap.x0, 88.0f);
  EXPECT_FLOAT_EQ(leftCap.y0, 230.0f);
  EXPECT_FLOAT_EQ(leftCap.y1, 254.0f);
  EXPECT_FLOAT_EQ(leftCap.u0, 4.0f / 512.0f);
  EXPECT_FLOAT_EQ(drawn.sprites[5].x1, 412.0f);
  ASSERT_EQ(drawn.strips.size(), 1u);
  const std::vector<TexturedVertex2D>& tail = drawn.strips[0];
  ASSERT_EQ(tail.size(), 4u);
  // The cursor lies right of the label's middle: the tail leaves its right end.
  EXPECT_NEAR((tail[0].x + tail[1].x) * 0.5f, 400.0f, 1e-3f);
  EXPECT_NEAR((tail[0].y + tail[1].y) * 0.5f, 254.0f, 1e-3f);
  const float ex = (tail[2].x + tail[3].x) * 0.5f - 1440.0f, ey = (tail[2].y + tail[3].y) * 0.5f - 540.0f;
  EXPECT_NEAR(std::sqrt(ex * ex + ey * ey), 48.0f, 1e-2f);
  EXPECT_NEAR(std::hypot(tail[0].x - tail[1].x, tail[0].y - tail[1].y), 24.0f, 1e-3f);
  EXPECT_EQ(tail[0].a, 127);

  drawn = DrawnFrame{};
  context_->sceneState |= 0x8000000u;
  DrawFreeCursor(&s);
  EXPECT_TRUE(drawn.sprites.empty());
  DrawnFrame::Current() = nullptr;
  context_->textures = nullptr;
  harness.reset();
  SetRenderContext(kernel_.get());
}

}  // namespace
