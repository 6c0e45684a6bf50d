// Effect files by name in a temporary effect root: reference counts, sub-effects, the check
// list, refused paths; element resources (textures, sounds, protection); the model cache; and
// the instance a play cue builds from an element.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/effect_area.h"
#include "effect/effect_bridge.h"
#include "effect/effect_load.h"
#include "effect/model_cache.h"
#include "effect_fixture.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"
#include "support/efh_writer.h"
#include "support/it3_writer.h"
#include "support/temp_dir.h"
#include "support/text_cat.h"

namespace {

// Texture loads are recorded and answered with slots counted from 100.
class RecordingTextures : public CTexMgr {
 public:
  int32_t LoadTexFile(const char* name, int32_t, int32_t) override {
    loads.emplace_back(name);
    if (std::strstr(name, "missing")) return -1;
    return 100 + static_cast<int32_t>(loads.size()) - 1;
  }
  std::vector<std::string> loads;
};

std::vector<uint8_t> OneElement(int32_t id, const std::vector<std::string>& subEffects = {}, uint32_t flags = 0) {
  EfhWriter w(1);
  EfhMain m;
  m.id = id;
  m.mainFlags = flags;
  w.Main(0, m);
  for (const std::string& s : subEffects) w.SubEffect(0, 0, -1, s);
  return w.Bytes();
}

class EffectLoad : public testing::Test {
 protected:
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    ResetEffectArea();
    EffectInstall();
    settings_ = TestSettings(2);
    settings_.dataSetCapacity = 128;
    settings_.objectCacheEntries = 4;
    settings_.objectCacheLimit = 4;
    root_ = root.path();
    tex_ = root.MakeFolder("tex");
    obj_ = root.MakeFolder("obj");
    settings_.effectRoot = root_.c_str();
    settings_.textureFolder = tex_.c_str();
    settings_.objectFolder = obj_.c_str();
    settings_.textures = &textures;
    settings_.lightProgramKind = 1;
    settings_.generalProgramKind = 4;
    manager = std::make_unique<ScopedManager>(settings_);
  }
  void TearDown() override {
    manager.reset();
    ResetEffectArea();
    FileSystemEnd();
  }
  CPyrelManager* m() { return manager->get(); }
  EffectDataSet* SetOf(EffectDataHandle h) {
    return PyrelDataHandleLive(m(), h) ? &m()->dataSets[h & 0xFFFFFFu] : nullptr;
  }
  EffectDataHandle Load(const char* name, std::string* log = nullptr) {
    EffectDataHandle h = 0;
    const std::string out = CaptureStdout([&] { h = EffectBridge::LoadEffectFile(m(), name); });
    if (log) *log = out;
    return h;
  }

  TempDir root{"effects"};
  RecordingTextures textures;
  std::string root_, tex_, obj_;
  PyrelSettings settings_{};
  std::unique_ptr<ScopedManager> manager;
};

TEST_F(EffectLoad, TheSameNameTwiceIsOneSetCountedTwice) {
  root.Write("spark.efh", OneElement(5));
  const EffectDataHandle a = Load("spark.efh");
  const EffectDataHandle b = Load("SPARK.efh");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(SetOf(a)->refCount, 2);
  EXPECT_EQ(EffectBridge::FindEffectFile(m(), "spark"), a);
  EXPECT_FALSE(EffectBridge::ReleaseEffectFile(m(), a, false));
  ASSERT_NE(SetOf(a), nullptr);
  EXPECT_EQ(SetOf(a)->refCount, 1);
  EffectBridge::ReleaseEffectFile(m(), a, false);
  EXPECT_EQ(SetOf(a), nullptr);
  EXPECT_EQ(EffectBridge::FindEffectFile(m(), "spark"), 0u);
  // A reload takes a new serial: the old handle stays dead.
  const EffectDataHandle c = Load("spark.efh");
  EXPECT_NE(c, a);
  EXPECT_EQ(SetOf(a), nullptr);
}

TEST_F(EffectLoad, SubEffectsLoadAndReleaseWithTheirParent) {
  root.Write("parent.efh", OneElement(1, {"child.efh"}));
  root.Write("child.efh", OneElement(2));
  root.Write("self.efh", OneElement(3, {"self.efh"}));
  const EffectDataHandle parent = Load("parent.efh");
  const EffectDataHandle child = EffectBridge::FindEffectFile(m(), "child");
  ASSERT_NE(child, 0u);
  EXPECT_EQ(SetOf(child)->refCount, 1);
  const EffectDataHandle self = Load("self.efh");
  EXPECT_EQ(SetOf(self)->refCount, 1);  // naming itself does not count it again
  EffectBridge::ReleaseEffectFile(m(), parent, false);
  EXPECT_EQ(EffectBridge::FindEffectFile(m(), "child"), 0u);
  EffectBridge::ReleaseEffectFile(m(), self, false);
  EXPECT_EQ(SetOf(self), nullptr);
}

TEST_F(EffectLoad, ALongChainLoadsToDepthSixtyFour) {
  for (int32_t i = 0; i < 70; ++i) {
    char name[32], next[32];
    std::snprintf(name, sizeof name, "chain_%02d.efh", i);
    std::snprintf(next, sizeof next, "chain_%02d.efh", i + 1);
    root.Write(name, OneElement(i, i < 69 ? std::vector<std::string>{next} : std::vector<std::string>{}));
  }
  const EffectDataHandle first = Load("chain_00.efh");
  ASSERT_NE(first, 0u);
  EXPECT_NE(EffectBridge::FindEffectFile(m(), "chain_64"), 0u);
  EXPECT_EQ(EffectBridge::FindEffectFile(m(), "chain_65"), 0u);
  EffectBridge::ReleaseEffectFile(m(), first, false);
  for (uint32_t i = 0; i < m()->dataSetCapacity; ++i)
    if (i != 0) { EXPECT_EQ(m()->dataSets[i].name[0], '\0') << i; }  // entry 0 is the fixture's
}

TEST_F(EffectLoad, SubEffectNamesOutsideTheRootAreRefused) {
  root.Write("outer.efh", OneElement(1, {"../escape.efh", "/abs.efh", "ok.efh"}));
  root.Write("ok.efh", OneElement(2));
  std::string log;
  ASSERT_NE(Load("outer.efh", &log), 0u);
  EXPECT_NE(log.find("\"../escape.efh\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"/abs.efh\""), std::string::npos) << log;
  EXPECT_NE(EffectBridge::FindEffectFile(m(), "ok"), 0u);
}

TEST_F(EffectLoad, EffectPathsKeepDrivesAndRootsAndTakeOnlyTheFileName) {
  char out[kPyrelPathSize];
  EXPECT_STREQ(PyrelMakeEffectPath(m(), out, "C:/fx/A.efh"), "C:/fx/A.efh");
  EXPECT_STREQ(PyrelMakeEffectPath(m(), out, "/data/fx/A.efh"), "/data/fx/A.efh");
  EXPECT_EQ(std::string(PyrelMakeEffectPath(m(), out, "sub/Dir/Name.EFH")), root_ + "/name.efh");
}

TEST_F(EffectLoad, AFullTableAndAMissingFileAreLogged) {
  settings_.dataSetCapacity = 2;
  manager = std::make_unique<ScopedManager>(settings_);
  root.Write("a.efh", OneElement(1));
  std::string log;
  EXPECT_NE(Load("a.efh", &log), 0u);  // entry 1; entry 0 is the fixture's
  root.Write("b.efh", OneElement(2));
  EXPECT_EQ(Load("b.efh", &log), 0u);
  EXPECT_NE(log.find("Pyrel effect data set is full"), std::string::npos) << log;
  settings_.dataSetCapacity = 8;
  manager = std::make_unique<ScopedManager>(settings_);
  EXPECT_EQ(Load("nothing.efh", &log), 0u);
  EXPECT_NE(log.find("Load effect NG!! : "), std::string::npos) << log;
}

TEST_F(EffectLoad, TexturesByShaderSetAndTheirMessages) {
  EfhWriter w(3);
  for (int32_t i = 0; i < 3; ++i) {
    EfhMain mm;
    mm.id = i;
    w.Main(i, mm).Shader(i, static_cast<int16_t>(i), 0, 0, {{0, 0, 0, 0, 0}}, 0);
    for (int32_t slot = 0; slot < 4; ++slot) {
      EfhTexture t;
      t.slot = slot;
      t.name = Cat("t", i, slot, ".itp");
      w.Texture(i, t);
    }
  }
  EfhTexture bad;
  bad.slot = 0;
  bad.name = "missing\x90.itp";
  w.Texture(2, bad).Shader(2, 0, 0, 0, {{0, 0, 0, 0, 0}}, 0);
  root.Write("tex.efh", w.Bytes());
  std::string log;
  const EffectDataHandle h = Load("tex.efh", &log);
  ASSERT_NE(h, 0u);
  // Shader type 0 uses one slot, type 1 four; element 2 became type 0 with a bad name.
  ASSERT_EQ(textures.loads.size(), 6u);
  EXPECT_EQ(textures.loads[0], tex_ + "/t00.itp");
  EXPECT_EQ(textures.loads[4], tex_ + "/t13.itp");
  EXPECT_NE(log.find("Pyrel LoadTex NG!! : Paricle(2), TexSlot(0)"), std::string::npos) << log;
  EXPECT_NE(log.find("Paricle(2), TexSlot(0): Invalid tex name"), std::string::npos) << log;
  EffectDataSet* set = SetOf(h);
  EXPECT_EQ(set->elements[0].texSlots[0].texId, 100);
  EXPECT_EQ(set->elements[0].texSlots[1].texId, -1);
  EXPECT_TRUE(set->texturesResolved);
  EXPECT_TRUE(set->meshesBuilt);

  // Protected by effects (2) unless the owner's mark (1) is there; unprotecting keeps 1.
  textures.keep[101] = 1;
  textures.keep[102] = 0;
  PyrelProtectTextures(m(), false);
  EXPECT_EQ(textures.keep[100], 0);
  EXPECT_EQ(textures.keep[101], 1);
  PyrelProtectTextures(m(), true);
  EXPECT_EQ(textures.keep[100], 2);
  EXPECT_EQ(textures.keep[101], 1);
  EXPECT_EQ(textures.keep[104], 2);
  PyrelProtectTextures(m(), false);
  EXPECT_EQ(textures.keep[104], 0);
  EXPECT_EQ(textures.keep[101], 1);
}

TEST_F(EffectLoad, SoundsArePreloadedFirstWithZeroThenOne) {
  struct Calls {
    std::vector<std::pair<std::string, int32_t>> list;
  };
  static Calls calls;
  calls.list.clear();
  settings_.callbacks[10] = reinterpret_cast<void*>(+[](const ElementSoundSlot* s, int32_t later) -> int32_t {
    calls.list.emplace_back(s->name, later);
    return 0;
  });
  manager = std::make_unique<ScopedManager>(settings_);
  EfhWriter w(2);
  EfhSound a;
  a.slot = 2;
  a.name = "se_a";
  EfhSound off = a;
  off.slot = 0;
  off.soundFlags = 0;
  off.name = "se_off";
  EfhSound b = a;
  b.slot = 1;
  b.name = "se_b";
  w.Sound(0, a).Sound(0, off).Sound(1, b);
  root.Write("snd.efh", w.Bytes());
  ASSERT_NE(Load("snd.efh"), 0u);
  ASSERT_EQ(calls.list.size(), 2u);
  EXPECT_EQ(calls.list[0], (std::pair<std::string, int32_t>{"se_a", 0}));
  EXPECT_EQ(calls.list[1], (std::pair<std::string, int32_t>{"se_b", 1}));

  calls.list.clear();
  root.Write("quiet.efh", OneElement(1));
  ASSERT_NE(Load("quiet.efh"), 0u);
  EXPECT_TRUE(calls.list.empty());
}

// The instance a play cue builds: the element found in the set or through the resolve hook,
// refusals with their messages, and the newest play first in layer 0.
TEST_F(EffectLoad, PlayCuesFindTheirElementOrAreRefused) {
  static EffectDataHandle resolveAnswer = 0;
  settings_.callbacks[15] = reinterpret_cast<void*>(
      +[](EffectDataHandle, const uint8_t*, int32_t, int32_t) -> EffectDataHandle { return resolveAnswer; });
  manager = std::make_unique<ScopedManager>(settings_);
  root.Write("fx.efh", OneElement(7));
  root.Write("opt.efh", OneElement(8, {}, 0x200));
  root.Write("other.efh", OneElement(9));
  const EffectDataHandle fx = Load("fx.efh");
  const EffectDataHandle opt = Load("opt.efh");
  const EffectDataHandle other = Load("other.efh");
  const auto play = [&](EffectDataHandle set, uint32_t id, uint8_t second = 0) {
    PyrelPlayParams p = PlayParams();
    p.dataHandle = set;
    p.effectId = id;
    p.secondFlag = second;
    return PyrelPlayEffect(m(), 0, &p);
  };
  resolveAnswer = 0;
  const EffectHandle missing = play(fx, 99);
  std::string log = CaptureStdout([&] { manager->Frame(); });
  EXPECT_NE(log.find("Particle is not found. (EfxFile:fx, ID:99)"), std::string::npos) << log;
  EffectState state;
  EXPECT_EQ(PyrelGetEffectState(m(), missing, &state), 0);

  resolveAnswer = other ^ (uint64_t{1} << 40);  // another serial: not live
  play(fx, 99);
  log = CaptureStdout([&] { manager->Frame(); });
  EXPECT_NE(log.find("Effect handle is invalid. (Particle ID:99)"), std::string::npos) << log;

  resolveAnswer = other;  // the hook names the set that holds it
  const EffectHandle resolved = play(fx, 9);
  const EffectHandle optionalRefused = play(opt, 8);
  const EffectHandle optionalAsked = play(opt, 8, 1);
  const EffectHandle newest = play(fx, 7);
  log = CaptureStdout([&] { manager->Frame(); });
  EXPECT_EQ(log, "");
  EXPECT_EQ(PyrelGetEffectState(m(), resolved, &state), 1);
  EXPECT_EQ(PyrelGetEffectState(m(), optionalRefused, &state), 0);
  EXPECT_EQ(PyrelGetEffectState(m(), optionalAsked, &state), 1);
  ASSERT_NE(m()->layers[0], nullptr);
  EXPECT_EQ(m()->layers[0]->handle, newest);
  EXPECT_EQ(m()->layers[0]->element->id, 7);
  EXPECT_EQ(m()->layers[0]->element->owner, SetOf(fx));

  // A stop of the data set stops its instances only.
  PyrelStopEffectData(m(), fx);
  manager->Frame();
  EXPECT_EQ(PyrelGetEffectState(m(), newest, &state), 0);
  EXPECT_EQ(PyrelGetEffectState(m(), resolved, &state), 1);
}

TEST_F(EffectLoad, AReleaseInsideAFrameIsRefused) {
  root.Write("fx.efh", OneElement(7));
  const EffectDataHandle fx = Load("fx.efh");
  PyrelUpdate(m(), -1, 1.0f, nullptr, nullptr, 1, 0);
  std::string log = CaptureStdout([&] { EXPECT_FALSE(EffectBridge::ReleaseEffectFile(m(), fx, true)); });
  EXPECT_NE(log.find("ReleaseEffectFile refused"), std::string::npos) << log;
  PyrelSync(m());
  EXPECT_NE(SetOf(fx), nullptr);
  EffectBridge::ReleaseEffectFile(m(), fx, true);
  EXPECT_EQ(SetOf(fx), nullptr);
}

// ---- The model cache ----

std::vector<uint8_t> OneNodeModel(const std::string& name) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  it3::Writer w;
  w.Chunk("INFO", it3::InfoBody(name, identity, 0x10));
  return w.Data();
}

class EffectModels : public testing::Test {
 protected:
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    CTexMgr::Init(&textures, nullptr);
    ASSERT_TRUE(ModelCache::Init(&cache, 2, 2, nullptr));
    for (const char* n : {"rock", "tree", "bush"}) dir.Write(std::string(n) + ".it3", OneNodeModel(n));
  }
  void TearDown() override {
    ModelCache::Destroy(&cache);
    CTexMgr::Shutdown(&textures);
    FileCacheReset();
    FileSystemEnd();
  }
  uint64_t Load(const char* name, std::string* log = nullptr) {
    uint64_t h = 0;
    const std::string out = CaptureStdout([&] { h = ModelCache::Load(&cache, name, dir.path().c_str()); });
    if (log) *log = out;
    return h;
  }
  TempDir dir{"effect_models"};
  CTexMgr textures;
  ModelCache cache{};
};

TEST_F(EffectModels, ModelsAreCountedAndTheTableHasItsLimit) {
  const uint64_t a = Load("Rock.it3");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, 0x0A000000u);
  EXPECT_EQ(Load("obj/rock.it3"), a);
  EXPECT_EQ(cache.models[0].refCount, 2);
  EXPECT_NE(Load("tree.it3"), 0u);
  std::string log;
  EXPECT_EQ(Load("bush.it3", &log), 0u);
  EXPECT_EQ(log, "!Err! ObjCache tarin!!\n\n");
  EXPECT_EQ(Load("nope.it3", &log), 0u);
  ModelCache::Release(&cache, a, false);
  EXPECT_NE(ModelCache::Get(&cache, a), nullptr);
  ModelCache::Release(&cache, a, false);
  EXPECT_EQ(ModelCache::Get(&cache, a), nullptr);
  EXPECT_EQ(Load("missing.it3", &log), 0u);
  EXPECT_NE(log.find("Pyrel LoadObjCache NG!! : "), std::string::npos) << log;
  EXPECT_EQ(ModelCache::Get(&cache, 0x0B000000u), nullptr);  // not a model handle
}

TEST_F(EffectModels, CopiesAreLentAndNeverRecycledWithinTwoFrames) {
  const uint64_t rock = Load("rock.it3");
  CNode* first = ModelCache::Borrow(&cache, rock, 10);
  CNode* second = ModelCache::Borrow(&cache, rock, 10);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // Both table entries are in use: a third copy is the borrower's own, freed on return.
  CNode* third = ModelCache::Borrow(&cache, rock, 10);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(cache.copies[0].inUse + cache.copies[1].inUse, 2);
  ModelCache::ReturnCopy(&cache, third, 10);
  ModelCache::ReturnCopy(&cache, first, 11);
  // Returned: lent again rather than rebuilt.
  EXPECT_EQ(ModelCache::Borrow(&cache, rock, 12), first);
  ModelCache::ReturnCopy(&cache, first, 12);
  ModelCache::ReturnCopy(&cache, second, 12);
  // A copy returned in this frame or the one before is not replaced.
  {
    SysLockGuard guard(&cache.lock);
    CNode* fresh = ModelCache::CreateCopy(&cache, rock);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(ModelCache::AddCopy(&cache, ModelCache::EntryOf(&cache, rock), fresh, 13), nullptr);
    ModelCopyEntry* taken = ModelCache::AddCopy(&cache, ModelCache::EntryOf(&cache, rock), fresh, 14);
    EXPECT_NE(taken, nullptr);
  }
}

}  // namespace
