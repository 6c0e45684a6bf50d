// The commands that load, create, delete and release characters, load motion definitions and
// look after the map's automatic characters, run directly on a game context with placed test
// characters and recording stand-ins for the loader, the loading screen and the popups.
#include "field/chr_load_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_mgr.h"
#include "field/async_load.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "game/bgm_player.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "render/kernel/atode.h"
#include "support/capture.h"
#include "support/chara_world.h"
#include "support/deferred_releases.h"
#include "support/fake_clock.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"

namespace chr_load_commands_test {
namespace {

constexpr uint16_t kClearDebris = 0x801E, kDestroyObj = 0x809B, kSetArgInitPos = 0x8116, kLoadChr = 0x8176,
                   kReleaseChr = 0x8177, kReleaseChrGo = 0x8178, kChangeChrScript = 0x81B0,
                   kRebuildAutoChr = 0x81C8, kWaitAutoChrLoading = 0x81C9, kTalkAutoMes = 0x81CA,
                   kAutoBGM = 0x81CB, kSetAutoChrTempNoRelease = 0x81CC, kLoadMtd = 0x81CD, kCreateChr = 0x81CE,
                   kDeleteChr = 0x81CF, kChangeChrEventScript = 0x821B, kChangeChrDeadScript = 0x821C;

using script_args::Arg;

struct Popup {
  CCharMgr* chr;
  std::vector<std::string> lines;
  int32_t frames;
  float radiusSq;
};

struct Created {
  std::string definition, folder, options, name, display, file;
  Vec4 position;
  int32_t kind, index;
  float scale;
};

// What the stand-ins saw; the hooks are plain functions, so they write here.
struct Record {
  int32_t loadingScreens = 0;
  std::vector<int32_t> flag29During;
  std::vector<CCharMgr*> loads;
  std::vector<Created> created;
  CCharMgr* made = nullptr;  // what the creation hands back
  std::vector<std::string> loadedSets{"guide"};
  std::vector<std::string> motionLoads;
  bool poolRoom = true;
  std::vector<Popup> popups;
  int32_t steps = 0;
  int32_t loadingUntilStep = 1 << 30;  // the object set reports work until this step
  bool framesBusy = false;
  int32_t releases = 0;
  std::vector<SceneObject*> debris;
  GameContext* game = nullptr;
};

Record& R() {
  static Record record;  // test-only: what the recording hooks saw
  return record;
}

class ChrLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    CaptureStdout([] { FileSystemStart(); });
    R() = Record{};
    R().game = Game();
    scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    ASSERT_NE(scene_, nullptr);
    ASSERT_TRUE(FieldSceneAttach(scene_, Game()));
    scene_->context = Game();
    Game()->scene = scene_;
    SetSceneRequestContext(Game());
    InstallChrLoadCommands(table_);
    ChrLoadArea& area = GetChrLoadArea();
    area.clock = &clock_;
    ChrLoadHooks& h = area.hooks;
    h.loadingScreen = [](GameContext* c, int32_t kind) {
      EXPECT_EQ(kind, 1);
      R().loadingScreens += 1;
      R().flag29During.push_back(c->gameFlags[29]);
    };
    h.loadModel = [](CCharMgr* chr) {
      R().loads.push_back(chr);
      chr->m_hasModel = 1;
      chr->m_loadPending = 0;
      return 1;
    };
    h.createFromDefinition = [](const ChrDefinitionRequest& q) {
      R().created.push_back({q.definition, q.folder, q.options, q.name, q.display, q.file, q.position, q.kind,
                             q.index, q.scale});
      return R().made;
    };
    h.motionSetLoaded = [](const char* base) {
      for (const std::string& s : R().loadedSets)
        if (s == base) return true;
      return false;
    };
    h.motionPoolHasRoom = [] { return R().poolRoom; };
    h.loadMotionSet = [](GameContext*, const char* path) { R().motionLoads.emplace_back(path); };
    h.speechPopup = [](CCharMgr* chr, const char* a, const char* b, const char* c, int32_t frames, float r2) {
      Popup p{chr, {}, frames, r2};
      for (const char* line : {a, b, c})
        if (line) p.lines.emplace_back(line);
      R().popups.push_back(p);
    };
    h.framesBusy = [] { return R().framesBusy; };
    h.releaseRequested = [](GameScene*) { R().releases += 1; };
    h.endDebrisLife = [](SceneObject* o) { R().debris.push_back(o); };
    AreaChangeHooks& set = GetFieldArea().areaChange;
    set.objectSetLoadStep = [](GameScene*) {
      R().steps += 1;
      return R().steps < R().loadingUntilStep ? 1 : 0;
    };
    set.objectSetLoading = [](GameScene*) { return R().steps < R().loadingUntilStep; };
  }
  void TearDown() override {
    GetSceneRequestHooks().kinds[47] = nullptr;
    GetSceneRequestHooks().kinds[53] = nullptr;
    SetSceneRequestContext(nullptr);
    Game()->scene = nullptr;
    FieldSceneDetach(scene_);
    MemFree(scene_);
    CaptureStdout([] { FileSystemEnd(); });
    ResetFieldArea();
  }

  GameContext* Game() { return world_.game; }

  // One run of a statement: done and go-on.
  std::pair<int32_t, int32_t> Run(uint16_t opcode, const std::vector<Arg>& given, ScriptArg* prepared = nullptr) {
    ScriptArg args[kScriptArgCount] = {};
    if (prepared) std::memcpy(args, prepared, sizeof args);
    script_args::Fill(given, args);
    ScriptRunState run{};
    ScriptFuncContext context{};
    int32_t done = 0;
    const uint8_t next[2] = {};
    EXPECT_EQ(table_[opcode - kScriptOpBase](next, &done, &context, &run, nullptr, args, nullptr), next);
    return {done, run.cont};
  }

  ScriptWalker* Place(const char* name, int32_t kind, bool loaded = true) {
    ScriptWalker* w = ScriptWalker::Place(name, 1.0f, 2.0f, 3.0f);
    w->m_kind = kind;
    w->m_hasModel = loaded ? 1 : 0;
    return w;
  }

  CharaWorld world_;
  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
  FakeClock clock_{1000000, 0};  // time moves only by the 1 ms sleeps
};

// ---- Creating, loading and deleting -------------------------------------------------------------

TEST_F(ChrLoadTest, CreateChrTakesBackAMatchingCharacterOrMakesANewOne) {
  struct Case {
    const char* what;
    int32_t existingKind;  // 0: none placed
    const char* kind;
    const char* spec;
    bool reused;
    int32_t madeKind;      // 0: nothing created
    int32_t screens;
  } cases[] = {
      {"an NPC asked as NPC is taken back", 2, "NPC", "npc/town:guide", true, 0, 0},
      {"a monster asked as NPC lacks the kind: a second one is made", 4, "NPC", "npc/town:guide", false, 2, 1},
      {"a monster asked as MONS is taken back", 4, "MONS", "enemy:wolf", true, 0, 0},
      {"an unknown kind takes back any character", 8, "ANY", "x:y", true, 0, 0},
      {"an unknown kind with nobody there shows the screen and makes nothing", 0, "ANY", "x:y", false, 0, 1},
      {"a spec without a colon makes nothing", 0, "PC", "npc-town-guide", false, 0, 0},
      {"nobody there: made as a party character", 0, "PC", "pc:hero", false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R().created.clear();
    R().loadingScreens = 0;
    Game()->gameFlags[29] = 7;
    ScriptWalker* existing = c.existingKind ? Place("Guide", c.existingKind) : nullptr;
    ScriptWalker* made = Place("made", 2);
    R().made = made;
    if (existing) {
      existing->m_tempHide = 1;
      GetChrLoadArea().autoChrs[0] = {existing, 5, 0, 1};
      GetChrLoadArea().autoChrCount = 1;
    }
    EXPECT_EQ(Run(kCreateChr, {"Guide", "Town guide", c.kind, "guide_def", "FV", c.spec, 1}),
              std::make_pair(1, 1));
    EXPECT_EQ(R().loadingScreens, c.screens);
    for (int32_t v : R().flag29During) EXPECT_EQ(v, 1);
    EXPECT_EQ(Game()->gameFlags[29], 7) << "flag 29 gets its old value back";
    if (c.reused) {
      EXPECT_EQ(existing->m_flags, kCharFlagKnockImmune | kCharFlagHidden);
      EXPECT_STREQ(existing->m_text, "Town guide");
      EXPECT_EQ(existing->m_temporary, 1);
      EXPECT_EQ(GetChrLoadArea().autoChrs[0].keep, 1);
      EXPECT_EQ(GetChrLoadArea().autoChrs[0].hide, 0);
      EXPECT_EQ(existing->m_tempHide, 0) << "a loaded character shows again";
    }
    if (existing && !c.reused) {
      EXPECT_EQ(existing->m_temporary, 0);
    }
    if (c.madeKind) {
      ASSERT_EQ(R().created.size(), 1u);
      const Created& m = R().created[0];
      const char* colon = std::strchr(c.spec, ':');
      EXPECT_EQ(m.folder, std::string(c.spec, colon));
      EXPECT_EQ(m.file, colon + 1);
      EXPECT_EQ(m.kind, c.madeKind);
      EXPECT_EQ(m.definition, "guide_def");
      EXPECT_EQ(m.options, "FV");
      EXPECT_EQ(m.name, "Guide");
      EXPECT_EQ(m.display, "Town guide");
      EXPECT_FLOAT_EQ(m.position.x, -100000.0f);
      EXPECT_EQ(m.index, -1);
      EXPECT_FLOAT_EQ(m.scale, 1.0f);
      EXPECT_EQ(made->m_temporary, 1);
    } else {
      EXPECT_TRUE(R().created.empty());
    }
    GetChrLoadArea().autoChrCount = 0;
    R().flag29During.clear();
    ReleaseAllArrangeObjects();
  }
}

TEST_F(ChrLoadTest, CreateChrCutsTheFolderAndTheFileToTheirSizes) {
  const std::string folder(40, 'f');
  const std::string file(20, 'g');
  Run(kCreateChr, {"New", "", "NPC", "def", "", (folder + ":" + file).c_str(), 0});
  ASSERT_EQ(R().created.size(), 1u);
  EXPECT_EQ(R().created[0].folder, folder.substr(0, 31));
  EXPECT_EQ(R().created[0].file, file.substr(0, 15));
}

TEST_F(ChrLoadTest, LoadChrLoadsOnlyACharacterWithoutItsModel) {
  ScriptWalker* loaded = Place("Loaded", 2, true);
  ScriptWalker* bare = Place("Bare", 2, false);
  ScriptWalker* duringFrames = Place("Quiet", 2, false);
  Run(kLoadChr, {"Loaded"});
  EXPECT_TRUE(R().loads.empty());
  EXPECT_EQ(R().loadingScreens, 0) << "a loaded character shows no loading screen";
  Run(kLoadChr, {"Bare"});
  ASSERT_EQ(R().loads.size(), 1u);
  EXPECT_EQ(R().loads[0], bare);
  EXPECT_EQ(R().loadingScreens, 1);
  R().framesBusy = true;
  Run(kLoadChr, {"Quiet"});
  ASSERT_EQ(R().loads.size(), 2u);
  EXPECT_EQ(R().loads[1], duringFrames);
  EXPECT_EQ(R().loadingScreens, 1) << "no loading screen while frames are drawn";
  EXPECT_EQ(Run(kLoadChr, {"Nobody"}), std::make_pair(1, 1));
  EXPECT_EQ(R().loads.size(), 2u);
  (void)loaded;
}

TEST_F(ChrLoadTest, LoadMtdLoadsEachMotionSetOnceByItsBaseName) {
  struct Case {
    const char* path;
    bool room;
    bool loads;
    int32_t screens;
  } cases[] = {
      {"chr/npc/GUIDE.MTD", true, false, 0},  // the upper-case form of a loaded set
      {"guide", true, false, 0},
      {"chr/npc/Baker.mtd", true, true, 1},
      {"chr/npc/baker.mtd", false, true, 0},  // a full pool refuses it with its own message
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    R().motionLoads.clear();
    R().loadingScreens = 0;
    R().poolRoom = c.room;
    Run(kLoadMtd, {c.path});
    EXPECT_EQ(R().motionLoads, c.loads ? std::vector<std::string>{c.path} : std::vector<std::string>{});
    EXPECT_EQ(R().loadingScreens, c.screens);
  }
}

bool Queued(const DeferredReleases& d, uint32_t type, const void* object) {
  for (int32_t g = 0; g < kAtodeGroups; ++g)
    for (int32_t i = 0; i < kAtodeEntries; ++i)
      if (d.record->types[g][i] == type && d.record->objects[g][i] == object) return true;
  return false;
}

TEST_F(ChrLoadTest, DeleteChrRemovesEveryObjectOfTheNameAtOnce) {
  DeferredReleases releases;
  ScriptWalker* a = Place("Crowd", 2);
  ScriptWalker* other = Place("Other", 2);
  ScriptWalker* b = Place("Crowd", 4);
  ScriptWalker* c = Place("Crowd", 2);
  for (ScriptWalker* w : {a, b, c}) w->m_flags = kCharFlagNeverCulled | kCharFlagKnockImmune;
  EXPECT_EQ(Run(kDeleteChr, {"Crowd"}), std::make_pair(1, 1));
  for (ScriptWalker* w : {a, b, c}) {
    EXPECT_TRUE(Queued(releases, 10, static_cast<CArrangeBase*>(w)));
    EXPECT_TRUE(ObjectIsGone(w));
    EXPECT_FLOAT_EQ(w->GetPos()->x, -999999.0f);
    EXPECT_FLOAT_EQ(w->GetPos()->y, 0.0f);
    EXPECT_FLOAT_EQ(w->GetPos()->z, 0.0f);
    EXPECT_EQ(w->m_flags, kCharFlagKnockImmune | kCharFlagParked | kCharFlagHidden);
  }
  EXPECT_FALSE(ObjectIsGone(other));
  EXPECT_FLOAT_EQ(other->GetPos()->x, 1.0f);
  releases.Clear();
}

TEST_F(ChrLoadTest, ReleasesWaitForReleaseChrGo) {
  DeferredReleases releases;
  ScriptWalker* w = Place("Guest", 2);
  Run(kReleaseChr, {"Guest"});
  EXPECT_EQ(w->m_loadPending, 1);
  Run(kReleaseChrGo, {});
  EXPECT_TRUE(Queued(releases, 47, nullptr)) << "released after the frame";
  EXPECT_EQ(R().releases, 0);
  Game()->releaseNow = 1;
  Run(kReleaseChrGo, {});
  EXPECT_EQ(R().releases, 1);
  Game()->releaseNow = 0;
  releases.Clear();
  // The release itself: only characters that asked for it lose their model.
  ScriptWalker* kept = Place("Kept", 2);
  ApplyChrReleases(scene_);
  EXPECT_EQ(w->m_hasModel, 0);
  EXPECT_EQ(w->m_loadPending, 0);
  EXPECT_EQ(kept->m_hasModel, 1);
}

// ---- The automatic characters -------------------------------------------------------------------

TEST_F(ChrLoadTest, WaitAutoChrLoadingEndsOnItsLimitOrWhenLoaded) {
  struct Case {
    const char* what;
    int32_t limit;
    int32_t loadedAtStep;
    int32_t passes;
    double minMs, maxMs;
    int32_t screens;
  } cases[] = {
      {"0 makes one pass", 0, 1 << 30, 1, 1, 2, 0},
      {"a negative limit waits 24 s", -5, 1 << 30, 24000, 24000, 24001, 1},
      {"a limit above 24 s waits 24 s", 60000, 1 << 30, 24000, 24000, 24001, 1},
      {"100 ms", 100, 1 << 30, 100, 100, 101, 1},
      {"the set loaded on the third pass", 5000, 3, 3, 3, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R().steps = 0;
    R().loadingScreens = 0;
    R().loadingUntilStep = c.loadedAtStep;
    const int64_t start = clock_.NowUs();
    AsyncLoadSetStartBudget(5);
    EXPECT_EQ(Run(kWaitAutoChrLoading, {c.limit}), std::make_pair(1, 1));
    EXPECT_EQ(R().steps, c.passes);
    const double ms = static_cast<double>(clock_.NowUs() - start) / 1000.0;
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    EXPECT_EQ(R().loadingScreens, c.screens) << "shown once, on the second pass";
    EXPECT_EQ(AsyncLoadSetStartBudget(2), 2) << "the loader's step goes back to 2";
  }
}

TEST_F(ChrLoadTest, RebuildAutoChrQueuesTheRebuildAndResumesNextFrame) {
  DeferredReleases releases;
  R().loadingUntilStep = 1;  // still loading
  EXPECT_EQ(Run(kRebuildAutoChr, {0}), std::make_pair(1, 0));
  EXPECT_EQ(R().loadingScreens, 0);
  EXPECT_EQ(Run(kRebuildAutoChr, {1}), std::make_pair(1, 0));
  EXPECT_EQ(R().loadingScreens, 1);
  EXPECT_TRUE(Queued(releases, 53, reinterpret_cast<void*>(intptr_t{1})));
  releases.Clear();
  // The request deletes the temporary characters.
  ScriptWalker* temporary = Place("Extra", 2);
  ScriptWalker* stays = Place("Extra", 2);
  temporary->m_temporary = 1;
  RebuildAutoChrRequest(scene_, 1);
  EXPECT_TRUE(ObjectIsGone(temporary));
  EXPECT_FALSE(ObjectIsGone(stays));
  releases.Clear();
}

TEST_F(ChrLoadTest, AutoCharacterRecordsAndMusic) {
  ChrLoadArea& area = GetChrLoadArea();
  area.autoChrs[0] = {nullptr, 3, 0, 0};
  area.autoChrs[1] = {nullptr, 4, 0, 0};
  area.autoChrs[2] = {nullptr, 3, 0, 0};
  area.autoChrCount = 3;
  Run(kSetAutoChrTempNoRelease, {3, 9});
  EXPECT_EQ(area.autoChrs[0].keep, 1);
  EXPECT_EQ(area.autoChrs[1].keep, 0);
  EXPECT_EQ(area.autoChrs[2].keep, 1);
  Run(kSetAutoChrTempNoRelease, {3, 0});
  EXPECT_EQ(area.autoChrs[2].keep, 0);
  Game()->bgmStates->holdValue = kBgmHoldRow;
  Run(kAutoBGM, {});
  EXPECT_EQ(Game()->bgmStates->holdValue, kBgmNothingPicked);
}

// ---- Floating lines -----------------------------------------------------------------------------

TEST_F(ChrLoadTest, TalkAutoMesSplitsIntoAtMostThreeLines) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"backslash-n, fourth line dropped", "one\\ntwo\\nthree\\nfour", {"one", "two", "three"}},
      {"CR-LF counts once", "one\r\ntwo", {"one", "two"}},
      {"LF-CR counts once", "one\n\rtwo", {"one", "two"}},
      {"two LFs make an empty line", "one\n\ntwo", {"one", "", "two"}},
      {"blanks at a line start are skipped", "one\\n \t two", {"one", "two"}},
      {"multi-byte characters stay whole", "\xE3\x81\x82\\n\xC3\xA9", {"\xE3\x81\x82", "\xC3\xA9"}},
      {"one line", "hello", {"hello"}},
  };
  Place("Crowd", 2);
  Place("Crowd", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R().popups.clear();
    Run(kTalkAutoMes, {"Crowd", c.text, 4, 3.0});
    ASSERT_EQ(R().popups.size(), 2u) << "one popup for each match";
    for (const Popup& p : R().popups) {
      EXPECT_EQ(p.lines, c.lines);
      EXPECT_EQ(p.frames, 120);
      EXPECT_FLOAT_EQ(p.radiusSq, 9.0f);
    }
  }
}

// A text cut at its 255 bytes can end inside a character: the line ends at the zero, and what
// lies in the slot beyond it is never read as text.
TEST_F(ChrLoadTest, TalkAutoMesStopsAtTheZeroOfACutCharacter) {
  Place("Crowd", 2);
  ScriptArg args[kScriptArgCount] = {};
  std::string text = "a";
  while (text.size() < 300) text += "\xE3\x81\x82";
  script_args::Fill({"Crowd", text.c_str(), 1, 1.0}, args);
  ASSERT_EQ(std::strlen(args[1].text), 255u);
  ASSERT_EQ(static_cast<unsigned char>(args[1].text[254]), 0x81u) << "cut after two bytes of a character";
  std::memcpy(args[1].text + 255, "\0\\nEVIL", 8);
  Run(kTalkAutoMes, {}, args);
  ASSERT_EQ(R().popups.size(), 1u);
  ASSERT_EQ(R().popups[0].lines.size(), 1u);
  EXPECT_EQ(R().popups[0].lines[0], std::string(args[1].text));
}

TEST_F(ChrLoadTest, TalkAutoMesLogsAByteThatCannotStartACharacter) {
  Place("Crowd", 2);
  const std::string out = CaptureStdout([&] { Run(kTalkAutoMes, {"Crowd", "a\x80z", 1, 1.0}); });
  EXPECT_NE(out.find("this code isn't UTF 1st byte code."), std::string::npos);
  ASSERT_FALSE(R().popups.empty());
  EXPECT_EQ(R().popups.back().lines, std::vector<std::string>{"a\x80z"});
}

// ---- Labels, positions, debris ------------------------------------------------------------------

TEST_F(ChrLoadTest, LabelsAndStartPositions) {
  ScriptWalker* w = Place("Guard", 2);
  ScriptWalker* w2 = Place("Guard", 2);
  const std::string longLabel(100, 'x');
  Run(kChangeChrEventScript, {"Guard", longLabel.c_str()});
  Run(kChangeChrDeadScript, {"Guard", "town:guard_dies"});
  EXPECT_EQ(std::string(w->m_placeText1), longLabel.substr(0, 63));
  EXPECT_STREQ(w->m_placeText2, "town:guard_dies");
  EXPECT_STREQ(w2->m_placeText2, "") << "the first match only";
  CaptureStdout([&] { Run(kChangeChrScript, {"Guard", "nofile:nolabel"}); });
  EXPECT_STREQ(w->m_scriptLabel, "nofile:nolabel");
  Run(kSetArgInitPos, {"Guard", 4.0, 5.0, 6.0});
  for (ScriptWalker* g : {w, w2}) {
    EXPECT_FLOAT_EQ(g->m_placedPos.x, 4.0f);
    EXPECT_FLOAT_EQ(g->m_placedPos.y, 5.0f);
    EXPECT_FLOAT_EQ(g->m_placedPos.z, 6.0f);
    EXPECT_FLOAT_EQ(g->m_placedPos.w, 0.0f);
  }
}

TEST_F(ChrLoadTest, ClearDebrisEndsEveryPieceOfDebris) {
  DeferredReleases releases;
  ScriptWalker* piece = Place("Shard", 0x10000);
  ScriptWalker* npc = Place("Guard", 2);
  Run(kClearDebris, {});
  EXPECT_EQ(R().debris, std::vector<SceneObject*>{piece});
  EXPECT_TRUE(Queued(releases, 10, static_cast<CArrangeBase*>(piece)));
  EXPECT_FALSE(ObjectIsGone(npc));
  releases.Clear();
  R().debris.clear();
  Game()->scene = nullptr;
  Run(kClearDebris, {});
  EXPECT_TRUE(R().debris.empty()) << "nothing without a scene";
  Game()->scene = scene_;
}

TEST_F(ChrLoadTest, DestroyObjPassesThePointAndSwitches) {
  struct Seen {
    Vec4 point;
    float radius;
    int32_t s1, s2, s3;
    bool state;
  };
  static Seen seen;  // test-only: what the stand-in was given
  seen = Seen{};
  GetChrLoadArea().hooks.destroyGroupObjsNear = [](GameScene*, const Vec4& p, float r, int32_t a, int32_t b,
                                                   int32_t c, bool state) { seen = Seen{p, r, a, b, c, state}; };
  Run(kDestroyObj, {1.0, 2.0, 3.0, 4.5, 6, 7, 2});
  EXPECT_FLOAT_EQ(seen.point.x, 1.0f);
  EXPECT_FLOAT_EQ(seen.point.z, 3.0f);
  EXPECT_FLOAT_EQ(seen.point.w, 0.0f);
  EXPECT_FLOAT_EQ(seen.radius, 4.5f);
  EXPECT_EQ(seen.s1, 6);
  EXPECT_EQ(seen.s2, 7);
  EXPECT_EQ(seen.s3, 0);
  EXPECT_TRUE(seen.state);
}

}  // namespace
}  // namespace chr_load_commands_test
