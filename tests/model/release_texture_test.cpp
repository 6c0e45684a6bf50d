#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "hal/thread.h"
#include "model/model_area.h"
#include "it3_fixture.h"
#include "model/model_fixture.h"
#include "render/kernel/vpack_set.h"
#include "render/tex_fixture.h"

namespace {

// The materials of the test model, by node name: texture names separated by spaces.
struct NameSource {
  std::atomic<const char*> names[8][2] = {};  // (node name, its texture names)
  // Runs when the second node's names are collected (not counted).
  std::atomic<void (*)()> onCollect{nullptr};
  std::atomic<const char*> collectTrigger{nullptr};
};
NameSource g_source;

int32_t SourceNames(const CNode* node, char (*out)[32], int32_t capacity) {
  for (auto& entry : g_source.names) {
    const char* nodeName = entry[0].load();
    if (!nodeName || std::strcmp(nodeName, node->m_name) != 0) continue;
    int32_t count = 0;
    const char* p = entry[1].load();
    while (*p) {
      while (*p == ' ') ++p;
      const char* end = p;
      while (*end && *end != ' ') ++end;
      if (end == p) break;
      if (out && count < capacity) std::snprintf(out[count], 32, "%.*s", static_cast<int>(end - p), p);
      ++count;
      p = end;
    }
    const char* trigger = g_source.collectTrigger.load();
    if (out && trigger && std::strcmp(trigger, node->m_name) == 0) {
      if (auto hook = g_source.onCollect.load()) hook();
    }
    return count;
  }
  return 0;
}

class ReleaseTextures : public TexFixture {
 protected:
  void SetUp() override {
    TexFixture::SetUp();
    SetNodeTextureNameSource(SourceNames);
  }
  void TearDown() override {
    SetNodeTextureNameSource(nullptr);
    for (auto& entry : g_source.names) entry[0] = entry[1] = nullptr;
    g_source.onCollect = nullptr;
    g_source.collectTrigger = nullptr;
    TexFixture::TearDown();
  }
  int32_t Make(const char* name, int32_t refs) {
    std::vector<uint8_t> rgb(4 * 4 * 3, 9);
    const int32_t slot = CreateTex(mgr(), name, 4, 4, rgb.data(), nullptr, 0);
    for (int32_t r = 1; r < refs; ++r) AddTexRef(mgr(), slot);
    return slot;
  }
  void Uses(int32_t i, const char* node, const char* textures) {
    g_source.names[i][0] = node;
    g_source.names[i][1] = textures;
  }
  bool Named(int32_t slot) { return mgr()->names[slot][0] != 0; }
};

TEST_F(ReleaseTextures, EachUseOfEachNameGivesOneReferenceBack) {
  const int32_t a = Make("skin_a", 3);
  const int32_t b = Make("skin_b", 1);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  CNode root;
  CNode* n1 = root.AddChild("n1");
  root.AddChild("n2");
  n1->AddChild("n3");
  Uses(0, "n1", "skin_a skin_b");
  Uses(1, "n2", "skin_a");
  Uses(2, "n3", "missing");  // no slot: nothing to give back
  root.Release(0);  // without textures: untouched
  EXPECT_EQ(TexSlotRefCount(mgr(), a), 3);
  n1 = root.AddChild("n1");
  root.AddChild("n2");
  root.Release(1);
  EXPECT_EQ(TexSlotRefCount(mgr(), a), 1);
  EXPECT_FALSE(Named(b));
}

TEST_F(ReleaseTextures, MoreNamesThanTheStackTableHolds) {
  const int32_t a = Make("skin_a", 1);
  CNode root;
  static char nodeNames[70][8];
  for (int32_t i = 0; i < 70; ++i) {
    std::snprintf(nodeNames[i], sizeof(nodeNames[i]), "k%d", i);
    root.AddChild(nodeNames[i]);
  }
  // One node with 70 distinct names, the existing one last.
  static char many[70 * 8];
  many[0] = '\0';
  for (int32_t i = 0; i < 69; ++i) std::snprintf(many + std::strlen(many), 8, "t%d ", i);
  std::strcat(many, "skin_a");
  Uses(0, "k3", many);
  root.Release(1);
  // The node's names are read 64 at a time: the 70th is beyond a node's share.
  EXPECT_TRUE(Named(a));
  Uses(0, "k3", "t1 t2");
  for (int32_t i = 1; i < 8; ++i) Uses(i, nodeNames[10 + i], "t3 t4 t5 t6 t7 t8 t9 t10 t11 t12 skin_a");
  for (int32_t i = 0; i < 70; ++i) root.AddChild(nodeNames[i]);
  root.Release(1);
  EXPECT_FALSE(Named(a));
}

// The release thread gives back the last reference of a texture that another thread has just
// started to load again. The releaser must wait for the load without keeping the manager's
// lock, or the loader can never finish.
TEST_F(ReleaseTextures, ReleaseMeetsATextureStillLoading) {
  const int32_t a = Make("skin_a", 2);
  const int32_t b = Make("skin_b", 1);
  ASSERT_GE(a, 0);
  CNode root;
  root.AddChild("n1");
  root.AddChild("n2");
  Uses(0, "n1", "skin_a skin_b");
  Uses(1, "n2", "skin_a");

  static std::atomic<bool> loadStarted{false};
  static CTexMgr* manager = nullptr;
  static int32_t slot = -1;
  loadStarted = false;
  manager = mgr();
  slot = a;
  // While n2's names are collected (after skin_a was found), a load of skin_a begins.
  g_source.collectTrigger = "n2";
  g_source.onCollect = +[] {
    manager->states[slot].exchange(kTexSlotLoading);
    loadStarted = true;
  };

  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread releaser([&] {
    root.Release(1);
    done.set_value();
  });
  while (!loadStarted.load()) hal::YieldThread();
  hal::SleepMs(20);  // let the release reach the loading slot
  // The loader finishes under the manager's lock.
  const uint32_t entered = SysLockEnter(&mgr()->lock, 0, 5000);
  EXPECT_NE(entered, kSysLockTimedOut) << "the release kept the texture manager's lock while waiting";
  mgr()->states[a].exchange(kTexSlotReady);
  if (entered != kSysLockTimedOut) SysLockLeave(&mgr()->lock);
  EXPECT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  releaser.join();
  EXPECT_FALSE(Named(a));
  EXPECT_FALSE(Named(b));
}

// Loading binds each mesh's texture names, a reference per mesh; an instance binds them again;
// a release with textures gives back exactly what its tree took.
class BoundTextures : public TexFixture {};

TEST_F(BoundTextures, AReleaseGivesBackWhatLoadingAndCopyingBound) {
  std::vector<uint8_t> rgb(4 * 4 * 3, 9);
  const int32_t slot = CreateTex(mgr(), "body", 4, 4, rgb.data(), nullptr, 0);
  ASSERT_GE(slot, 0);
  it3::Material384 mat;
  mat.name = "skin";
  mat.textures[0] = "body";
  it3::Writer m;
  m.U32(1).Raw(it3::Material384Bytes(mat));
  it3::Writer w;
  w.Chunk("INFO", it3test::Info("Scene")).Chunk("CHID", it3test::Children({"Mesh_a", "Mesh_b"}));
  w.Chunk("INFO", it3test::Info("Mesh_a")).Chunk("VPA5", it3test::StreamPack("VPA5", 4, {0, 1, 2, 1, 3, 2}));
  w.Chunk("MAT3", m.Data());
  w.Chunk("INFO", it3test::Info("Mesh_b")).Chunk("VPA5", it3test::StreamPack("VPA5", 4, {0, 1, 2}));
  w.Chunk("MAT3", m.Data());
  const it3::Bytes bytes = w.Data();
  auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
  std::memcpy(block, bytes.data(), bytes.size());
  ASSERT_EQ(FileCacheAdd(CurrentPath(GetPathState(), "dressed.it3"), block,
                         static_cast<int32_t>(bytes.size()), 1),
            0);
  CNode root;
  int32_t loaded = 0;
  CaptureStdout([&] { loaded = root.LoadIt3("dressed.it3", 0, 0, 0, nullptr); });
  ASSERT_EQ(loaded, 1);
  ASSERT_EQ(root.m_childcount, 2);
  for (int32_t i = 0; i < 2; ++i) {
    const VPackSet* set = root.m_children[i]->m_vpackset;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_built, 1) << "built while the model was prepared for drawing";
    ASSERT_EQ(set->m_drawpackcount, 1);
    ASSERT_GE(set->m_drawpacks[0].texcount, 1);
    EXPECT_EQ(set->m_drawpacks[0].textures[0].slot, slot);
  }
  EXPECT_EQ(TexSlotRefCount(mgr(), slot), 3);
  CNode copy;
  CaptureStdout([&] { copy.CopyFrom(&root, 0, 0); });
  EXPECT_EQ(TexSlotRefCount(mgr(), slot), 5);
  CaptureStdout([&] { copy.Release(1); });
  EXPECT_EQ(TexSlotRefCount(mgr(), slot), 3);
  CaptureStdout([&] { root.Release(1); });
  EXPECT_EQ(TexSlotRefCount(mgr(), slot), 1);
}

}  // namespace
