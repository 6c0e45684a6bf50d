#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "hal/thread.h"
#include "model/model_area.h"
#include "model/model_fixture.h"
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

}  // namespace
