#include "game/scene_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "game/key_animes.h"
#include "game/context_services.h"
#include "game/game_area.h"
#include "game/game_scene.h"
#include "game/save_files.h"
#include "game/scene_jobs.h"
#include "game/time_attack.h"
#include "game/object_refs.h"
#include "table/status_table.h"
#include "scene_fixture.h"
#include "support/recording_context_hooks.h"

namespace {

using SceneStartTest = SceneFixture;

// The values the record's table gives a started scene.
TEST_F(SceneStartTest, AStartedSceneHoldsTheRecordDefaults) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->context, context());
  EXPECT_EQ(context()->scene, scene);
  for (const auto& point : scene->map.returnPoints) {
    EXPECT_EQ(point[0], -100000.0f);
    EXPECT_EQ(point[1], 0.0f);
  }
  EXPECT_EQ(scene->map.bounds[0], -300.0f);
  EXPECT_EQ(scene->map.bounds[1], -275.0f);
  EXPECT_EQ(scene->map.bounds[2], 250.0f);
  EXPECT_EQ(scene->map.bounds[3], 350.0f);
  EXPECT_EQ(scene->save.versionWord, 0x01003400u);
  EXPECT_EQ((scene->save.versionWord >> 8) & 0xFF, uint32_t{'4'});
  const float hdr[9] = {0.2f, 0.3f, 1.9f, 0.7f, 0.35f, 1.0f, 0.5f, 0.1f, 15.0f};
  EXPECT_TRUE(std::equal(hdr, hdr + 9, scene->hdr.values));
  EXPECT_EQ(scene->display.tail[0], 0.4f);
  EXPECT_EQ(scene->display.count, 3);
  for (int32_t entry : scene->mapMenu) EXPECT_EQ(entry, -1);
  for (int32_t id : scene->scriptIds) EXPECT_EQ(id, -1);
  for (const SceneNearestSlot& slot : scene->nearest) EXPECT_EQ(slot.index, -1);
  for (int32_t slot : scene->save.partyOrder.member) EXPECT_EQ(slot, -1);
  EXPECT_EQ(scene->save.memberState[0], 2);
  EXPECT_EQ(scene->save.memberState[19], 5);
  EXPECT_EQ(scene->pointLights.capacity, 48);
  EXPECT_EQ(scene->addArg[0], -1);
  EXPECT_EQ(scene->eventParty.ids[0], -1);
  EXPECT_EQ(scene->scriptWait.armed, 1);
  EXPECT_EQ(scene->timeStep, 1.0f);
  EXPECT_EQ(scene->arrow.target, -1);
  EXPECT_GT(scene->guideMeshCount, 0);
  // Flags of step 1 and the default shortcuts of step 11 (member 13 through the mirror-free path).
  EXPECT_EQ(Flag(551), 100);
  EXPECT_EQ(Flag(549), -1);
  EXPECT_EQ(Flag(597), 3);
  EXPECT_EQ(scene->save.members[0].shortcuts[4], 61);
  EXPECT_EQ(scene->save.members[13].shortcuts[5], 248);
  EXPECT_EQ(scene->save.members[8].shortcuts[6], 371);
}

TEST_F(SceneStartTest, PlatformModeTwoStartsTheFirstTailParameterAtZero) {
  context()->platformMode = 2;
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->display.tail[0], 0.0f);
  EXPECT_EQ(scene->display.tail[1], 1.2f);
}

// Each choice sets the difficulty bits and the two further flags; the accessors read them.
TEST_F(SceneStartTest, DifficultyChoicesSetTheFlagsTheAccessorsRead) {
  struct Case {
    int32_t choice;
    int32_t bits, f588, f768;
    int32_t level;
    float damage, dealt;
    bool mode588, mode768;
  } const cases[] = {
      {0, 4, 0, 0, 1, 0.5f, 1.5625f, false, false},
      {1, 0, 0, 0, 2, 1.0f, 1.0f, false, false},
      {-1, 0, 0, 0, 2, 1.0f, 1.0f, false, false},
      {7, 0, 0, 0, 2, 1.0f, 1.0f, false, false},
      {2, 1, 0, 0, 3, 1.75f, 0.9523810f, false, false},
      {3, 2, 0, 0, 4, 3.5f, 0.8181820f, false, false},
      {4, 2, 1, 0, 4, 5.25f, 0.8181820f, true, false},
      {5, 2, 1, 1, 4, 5.25f, 0.8181820f, true, true},
  };
  for (const Case& c : cases) {
    GameScene* scene = Start(kStartNewGame, c.choice);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Flag(504), c.bits) << c.choice;
    EXPECT_EQ(Flag(588), c.f588) << c.choice;
    EXPECT_EQ(Flag(768), c.f768) << c.choice;
    EXPECT_EQ(DifficultyLevel(), c.level) << c.choice;
    EXPECT_EQ(DifficultyDamageScale(scene), c.damage) << c.choice;
    EXPECT_EQ(DifficultyDealtScale(scene), c.dealt) << c.choice;
    EXPECT_EQ(CheckFlag588Mode(scene), c.mode588) << c.choice;
    EXPECT_EQ(CheckFlag768Mode(scene), c.mode768) << c.choice;
    CaptureStdout([&] {
      SceneTeardown(scene);
      SceneFree(context());
    });
    std::memset(context()->gameFlags, 0, sizeof context()->gameFlags);
  }
  EXPECT_EQ(DifficultyLevel(), 2);  // no scene
}

// The mode decides the start scripts, the time-attack flag and the state bits.
TEST_F(SceneStartTest, EachModeQueuesItsStartScript) {
  struct Case {
    int32_t mode;
    std::vector<std::string> scripts;
    uint32_t state;
    int32_t flag592;
  } const cases[] = {
      {kStartNewGame, {"script system:gamestart"}, 0x38EC137u, 0},
      {kStartContinue, {"script system:gamestart"}, 0x38EC137u, 0},
      {kStartTimeAttack, {"script system:TimeAttackInit", "script system:TimeAttack"}, 0x38EC137u, 1},
      {kStartSettings, {}, 0x40u, 0},
  };
  for (const Case& c : cases) {
    hooks_.Clear();
    context()->sceneState = 0x40;
    GameScene* scene = Start(c.mode, 1);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(hooks_.With("script "), c.scripts) << c.mode;
    EXPECT_EQ(context()->sceneState, c.state | 0x40u) << c.mode;
    EXPECT_EQ(Flag(592), c.flag592) << c.mode;
    CaptureStdout([&] {
      SceneTeardown(scene);
      SceneFree(context());
    });
    std::memset(context()->gameFlags, 0, sizeof context()->gameFlags);
  }
}

// With a loaded save waiting the start stops before the loading screen and the difficulty.
TEST_F(SceneStartTest, AWaitingLoadEndsTheStartBeforeTheDifficulty) {
  context()->gameFlags[505] = 1;
  GameScene* scene = Start(kStartContinue, 4);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(Flag(504), 0);
  EXPECT_EQ(context()->loadingUp, 0);
  EXPECT_TRUE(hooks_.With("script ").empty());
  EXPECT_EQ(scene->save.versionWord, 0x01003400u);
}

// Each named member's growth curve is its class's status row, for a new game and for a start
// that a load will fill alike: a save brings no curves, and a load that left them empty raised
// every member without a character to the top level at its first experience step.
TEST_F(SceneStartTest, NamedMembersTakeTheCurvesOfTheirClassesForANewGameAndForALoad) {
  StatusTable* table = context()->statusTable.get();
  table->entries = static_cast<StatusEntry*>(MemCalloc(2, sizeof(StatusEntry)));
  ASSERT_NE(table->entries, nullptr);
  table->count = 2;
  std::strcpy(table->entries[0].name, "pc_one");
  std::strcpy(table->entries[1].name, "pc_two");
  for (int32_t k = 0; k < 9; ++k) {
    table->entries[0].stats[k] = 10.0f + static_cast<float>(k);
    table->entries[1].stats[k] = 20.0f + static_cast<float>(k);
  }
  PartySlotRef* slots = context()->objects->partySlots;
  std::strcpy(slots[0].name, "ONE");
  std::strcpy(slots[0].className, "PC_ONE");  // found without regard to case
  std::strcpy(slots[1].name, "TWO");
  std::strcpy(slots[1].className, "pc_two");
  std::strcpy(slots[2].name, "NOROW");
  std::strcpy(slots[2].className, "pc_three");
  std::strcpy(slots[3].className, "pc_one");  // no name: no member
  for (const bool load : {false, true}) {
    context()->gameFlags[505] = load ? 1 : 0;
    GameScene* scene = Start(load ? kStartContinue : kStartNewGame, 1);
    ASSERT_NE(scene, nullptr);
    for (int32_t k = 0; k < 8; ++k) {
      EXPECT_EQ(scene->expCurves[0].values[k], 10.0f + static_cast<float>(k)) << load << " " << k;
      EXPECT_EQ(scene->expCurves[1].values[k], 20.0f + static_cast<float>(k)) << load << " " << k;
      EXPECT_EQ(scene->expCurves[2].values[k], 0.0f) << load << " " << k;
      EXPECT_EQ(scene->expCurves[3].values[k], 0.0f) << load << " " << k;
    }
    CaptureStdout([&] {
      SceneTeardown(scene);
      SceneFree(context());
    });
  }
  StatusTableFree(table);
}

// A carried-over save goes through the carry-over; when it fails the party's effect files load
// and the mode becomes a new game.
TEST_F(SceneStartTest, AFailedCarryOverFallsBackToANewGame) {
  context()->carryOver = static_cast<uint8_t*>(MemCalloc(1, 16));
  hooks_.carryOverSucceeds = false;
  GameScene* scene = Start(kStartCarryOver, 1);
  ASSERT_NE(scene, nullptr);
  const int32_t carry = hooks_.IndexOf("carry 2");
  ASSERT_GE(carry, 0);
  EXPECT_GT(hooks_.IndexOf("svc LoadPartyEffectFiles"), carry);
  EXPECT_EQ(scene->startMode, kStartNewGame);
}

// The start calls the later areas in their order (effect step, previous objects dropped, camera,
// script queue, enemy gauges, the UI textures, the music held, system-data flags, party effect
// files, the start script); the teardown gives back every texture it loaded and runs its steps in
// order.
TEST_F(SceneStartTest, StartAndTeardownCallTheLaterAreasInOrder) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  const std::vector<std::string> start = hooks_.Lines();
  auto before = [&](const std::vector<std::string>& log, const char* a, const char* b) {
    const auto ia = std::find(log.begin(), log.end(), a), ib = std::find(log.begin(), log.end(), b);
    return ia != log.end() && ib != log.end() && ia < ib;
  };
  EXPECT_TRUE(before(start, "effect step set", "svc DropPreviousObjects"));
  EXPECT_TRUE(before(start, "svc DropPreviousObjects", "svc CameraSetup"));
  EXPECT_TRUE(before(start, "svc CameraSetup", "svc ScriptQueueCreate"));
  EXPECT_TRUE(before(start, "svc EnemyGaugeReset", "tex load system/ui_btl.itp"));
  EXPECT_TRUE(before(start, "tex load system/ui_win.itp", "bgm stop 1000"));
  EXPECT_TRUE(before(start, "svc ApplySystemDataFlags", "svc LoadPartyEffectFiles"));
  EXPECT_TRUE(before(start, "svc LoadPartyEffectFiles", "script system:gamestart"));
  EXPECT_EQ(hooks_.With("tex load system/ui_btl.itp").size(), 3u);
  EXPECT_EQ(hooks_.With("tex load system/ui_win.itp").size(), 2u);

  hooks_.Clear();
  CaptureStdout([&] { SceneTeardown(scene); });
  const std::vector<std::string> down = hooks_.Lines();
  EXPECT_TRUE(before(down, "svc FieldObjectsReset", "svc SyncLeaderChr"));
  EXPECT_TRUE(before(down, "svc SyncLeaderChr", "svc FishingEnd"));
  EXPECT_TRUE(before(down, "svc FishingEnd", "svc ReleaseDamageShows"));
  EXPECT_TRUE(before(down, "svc ReleaseDamageShows", "effect step cleared"));
  EXPECT_TRUE(before(down, "svc ShutdownSharedPools", "svc StopScriptThreads"));
  EXPECT_TRUE(before(down, "svc ReleaseSceneEffectFiles", "svc ReleaseNonPartyObjects"));
  EXPECT_TRUE(before(down, "svc CameraReset", "svc UnmountPacks"));
  EXPECT_TRUE(before(down, "svc ScriptQueueDestroy", "svc CloseUiLayers"));
  EXPECT_TRUE(before(down, "svc ReleaseAllArrangeObjects", "svc RemovePlacedObjects"));
  EXPECT_TRUE(hooks_.heldTextures.empty());
  EXPECT_EQ(GetSaveService().rememberedSlot.load(), -1);
  CaptureStdout([&] { SceneFree(context()); });
  EXPECT_EQ(context()->scene, nullptr);
}

// Teardown clears game flags 0 to 497 and leaves the rest.
TEST_F(SceneStartTest, TeardownClearsTheFirst498Flags) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  context()->gameFlags[0] = 7;
  context()->gameFlags[497] = 7;
  context()->gameFlags[498] = 7;
  CaptureStdout([&] { SceneTeardown(scene); });
  EXPECT_EQ(Flag(0), 0);
  EXPECT_EQ(Flag(497), 0);
  EXPECT_EQ(Flag(498), 7);
}

TEST_F(SceneStartTest, TeardownDropsTheScriptKeyAnimations) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  const bool madePool = GamePool(kPoolScrKeyAni).items == nullptr;
  if (madePool) CreateGamePool(kPoolScrKeyAni);
  CreateKeyAnime(1);
  CreateKeyAnime(1);
  CaptureStdout([&] { SceneTeardown(scene); });
  EXPECT_EQ(KeyAnimeCount(), 0);
  if (madePool) TCMemMgr::Release(&GamePool(kPoolScrKeyAni));
}

// The party's operations that take no scene work on the started scene, and on none once it is
// torn down.
TEST_F(SceneStartTest, TheStartedSceneIsThePartysSceneUntilItsTeardown) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(GetGameArea().partyScene, scene);
  CaptureStdout([&] { SceneTeardown(scene); });
  EXPECT_EQ(GetGameArea().partyScene, nullptr);
}

// A marker lock still held at teardown is reported.
TEST_F(SceneStartTest, AHeldMarkerLockIsReportedAtTeardown) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  CRWLock::ReadLock(&scene->markerLock);
  const std::string out = CaptureStdout([&] { SceneTeardown(scene); });
  EXPECT_NE(out.find("!Err! CRWLock::Release() Read Locking Now.\n"), std::string::npos) << out;
}

// A scene that was only constructed, and one torn down, give back their members.
TEST_F(SceneStartTest, DestroyingMembersOfAConstructedSceneLeavesNothing) {
  GameScene* scene = nullptr;
  CaptureStdout([&] { scene = SceneAllocate(context()); });
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->arrow.nodeBuilt, 1);
  CaptureStdout([&] { SceneFree(context()); });
  EXPECT_EQ(context()->scene, nullptr);
}

TEST_F(SceneStartTest, Flag551RateIsClampedAndStored) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  struct Case {
    int32_t value, stored, rate;
  } const cases[] = {{50, 100, 10000}, {100, 100, 10000}, {150, 150, 15000}, {200, 200, 20000}, {250, 200, 20000}};
  for (const Case& c : cases) {
    context()->gameFlags[551] = c.value;
    EXPECT_EQ(GetFlag551Rate(scene), c.rate) << c.value;
    EXPECT_EQ(Flag(551), c.stored) << c.value;
  }
}

TEST_F(SceneStartTest, SkillShortcutsMirrorTheirPairedMemberAndRefuseBadIndices) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  PartyMemberRecord* m = scene->save.members;
  m[3].skillSlots[5].shortcutWord = -1;
  m[13].skillSlots[5].shortcutWord = -1;
  SetMemberSkillShortcut(scene, 3, 2, 5);
  EXPECT_EQ(m[3].shortcuts[2], 5);
  EXPECT_EQ(m[13].shortcuts[2], 5);
  EXPECT_EQ(m[3].skillSlots[5].shortcutWord, 0);
  EXPECT_EQ(m[13].skillSlots[5].shortcutWord, 0);
  // 10-15 mirror back to 0-5; 20-39 address one member alone; a value below 0 clears.
  SetMemberSkillShortcut(scene, 12, 1, 7);
  EXPECT_EQ(m[2].shortcuts[1], 7);
  SetMemberSkillShortcut(scene, 24, 3, 9);
  EXPECT_EQ(m[4].shortcuts[3], 9);
  EXPECT_EQ(m[14].shortcuts[3], -1);
  SetMemberSkillShortcut(scene, 3, 2, -4);
  EXPECT_EQ(m[3].shortcuts[2], -1);
  EXPECT_EQ(m[13].shortcuts[2], -1);
  // A negative member, 40 and above, and shortcuts outside 0-7 change nothing.
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&scene->save),
                                    reinterpret_cast<uint8_t*>(&scene->save) + sizeof scene->save);
  for (const auto& [member, shortcut] : {std::pair{-1, 0}, {-20, 2}, {-2147483647 - 1, 0}, {40, 0}, {3, -1}, {3, 8}})
    SetMemberSkillShortcut(scene, member, shortcut, 1);
  EXPECT_EQ(std::memcmp(before.data(), &scene->save, sizeof scene->save), 0);
}

// Rows of 31 ints: the id first, the values looked at from int 13 on.
TEST_F(SceneStartTest, TimeAttackEntriesAreFoundAfterTheIndexRowAndOnlyInsideTheRow) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  TimeAttackRecord rows[4] = {};
  rows[0].id = 5;
  rows[1].id = 7;
  rows[1].timeFlag[2][1] = 1;
  rows[2].id = 0;
  rows[2].timeFlag[0][0] = 3;
  rows[3].id = 9;
  rows[3].timeFlag[0][0] = 1;
  rows[3].timeFlag[5][2] = 1;
  TimeAttackTable& table = *context()->timeAttack;
  table.records = rows;
  table.count = 4;
  for (int32_t& entry : table.idMap) entry = -1;
  table.idMap[1] = 0;
  table.idMap[2] = 2;
  table.idMap[3] = 3;
  struct Case {
    int32_t index, rank, column, expected;
  } const cases[] = {
      {0, 2, 1, 7},     // row 1
      {1, 2, 1, 7},     // after row 0
      {0, 0, 0, -1},    // the first hit has id 0
      {2, 0, 0, 9},     // after row 2
      {2, 5, 2, 9},     // the row's last int
      {3, 0, 0, -1},    // nothing after the last row
      {4, 0, 0, -1},    // no row for the index
      {26, 0, 0, -1},   // index above 25
      {0, 6, 0, -1},    // past the row's end
      {0, -5, 0, -1},   // before the values
      {0, 0, 3, -1},    // column outside 0-2
      {0, 0, -1, -1},
      {0, 2147483647, 2, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindTimeAttackEntry(scene, c.index, c.rank, c.column), c.expected)
        << c.index << " " << c.rank << " " << c.column;
  table.records = nullptr;
  table.count = 0;
  EXPECT_EQ(FindTimeAttackEntry(scene, 0, 2, 1), -1);
}

TEST_F(SceneStartTest, ClosingAMenuOfAnUnknownTypeLogsAndFreesTheHandle) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  int32_t handle = 0;
  for (int32_t type : {0, 18, -3}) {
    scene->menuType = type;
    scene->menuHandle = &handle;
    const std::string out = CaptureStdout([&] { CloseSceneMenu(scene); });
    EXPECT_EQ(out, "!Err! NOT FOUND MENU TYPE!\n\n") << type;
    EXPECT_EQ(scene->menuHandle, nullptr) << type;
  }
  // Type 1 resets the map-menu entries; without a handle nothing happens.
  for (int32_t& entry : scene->mapMenu) entry = 3;
  scene->menuType = 1;
  scene->menuHandle = &handle;
  scene->menuActive = 1;
  CloseSceneMenu(scene);
  for (int32_t entry : scene->mapMenu) EXPECT_EQ(entry, -1);
  EXPECT_EQ(scene->menuActive, 0);
  EXPECT_EQ(scene->menuHandle, nullptr);
  EXPECT_EQ(hooks_.With("menu release"), (std::vector<std::string>{"menu release 1"}));
  scene->menuType = 18;
  EXPECT_EQ(CaptureStdout([&] { CloseSceneMenu(scene); }), "");
  // The generic menu records save the system data, except in time attack.
  struct Case {
    int32_t type, timeAttack;
    bool saved;
  } const cases[] = {{5, 0, true}, {14, 0, true}, {5, 1, false}, {2, 0, false}, {13, 0, false}, {15, 0, false}};
  for (const Case& c : cases) {
    hooks_.Clear();
    context()->gameFlags[592] = c.timeAttack;
    scene->menuType = c.type;
    scene->menuHandle = &handle;
    CloseSceneMenu(scene);
    EXPECT_EQ(hooks_.IndexOf("system data saved") >= 0, c.saved) << c.type << " " << c.timeAttack;
    EXPECT_EQ(scene->menuHandle, nullptr);
  }
}

// After a game the teardown and the title's reload leave every context pool as the
// initialisation left it.
TEST_F(SceneStartTest, TeardownAndTheTitleLeaveThePoolsAsInitialisationLeftThem) {
  RecordingContextHooks contextHooks;
  contextHooks.Install();
  GameContext* c = context();
  CaptureStdout([&] {
    GameContextCreate(c);
    GameContextInit(c);
  });
  hooks_.Install();  // the context's creation left the scene hooks as they were
  int32_t counts[kGamePoolCount];
  for (int32_t i = 0; i < kGamePoolCount; ++i) counts[i] = GamePool(static_cast<GamePoolId>(i)).count;
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  CaptureStdout([&] {
    SceneTeardown(scene);
    SceneFree(c);
    TitleInstall(c);
  });
  EXPECT_EQ(c->titleState, 3);
  EXPECT_EQ(c->sceneSlots[2].proc, TitleMenu);
  for (int32_t i = 0; i < kGamePoolCount; ++i)
    EXPECT_EQ(GamePool(static_cast<GamePoolId>(i)).count, counts[i]) << kGamePoolSpecs[i].name;
  // Only the title's own texture is held.
  ASSERT_EQ(hooks_.heldTextures.size(), 1u);
  EXPECT_EQ(hooks_.heldTextures.begin()->second, "system/ti_icon.itp");
  CaptureStdout([&] { GameContextDestroy(c); });
  EXPECT_TRUE(hooks_.heldTextures.empty());
  contextHooks.Uninstall();
}

}  // namespace

namespace {

std::atomic<int32_t> g_listedObjects{0};
std::atomic<int32_t> g_jobsRun{0};

// The update and step passes enter one job per non-empty group into the character-job pool;
// together the jobs see every placed object once.
TEST_F(SceneStartTest, CharacterJobsCoverEveryPlacedObjectOnce) {
  GameScene* scene = Start(kStartNewGame, 1);
  ASSERT_NE(scene, nullptr);
  CreateGamePool(kPoolArgBs);
  for (int32_t i = 0; i < 30; ++i) TCMemMgr::Add(&GamePool(kPoolArgBs), MemCalloc(1, 16));
  SceneHooks& hooks = GetSceneHooks();
  hooks.arrange.registered = [](void*) { return true; };
  auto count = [](void* list) -> int32_t {
    g_listedObjects += static_cast<const CharJobList*>(list)->count;
    ++g_jobsRun;
    return 0;
  };
  hooks.charUpdateJob = count;
  hooks.charStepJob = count;
  for (int32_t pass = 0; pass < 2; ++pass) {
    g_listedObjects = 0;
    g_jobsRun = 0;
    if (pass == 0) BuildUpdateJobs(scene, 1);
    else BuildStepJobs(scene, 3);
    UserLevelThread::Wait(&scene->charJobPool, -1);
    EXPECT_EQ(g_listedObjects.load(), 30) << pass;
    EXPECT_EQ(g_jobsRun.load(), kCharJobGroups) << pass;
  }
}

}  // namespace
