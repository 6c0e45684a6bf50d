#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libmisc/maths.h"
#include "model/model_cache.h"
#include "model/node_anim.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/text_cat.h"

namespace {

// A texture manager whose caches hold `entries` entries each.
class ModelCache : public testing::Test {
 protected:
  void Start(int32_t entries) {
    textures_ = std::make_unique<CTexMgr>();
    textures_->meshCacheCapacity = entries;
    textures_->motionCacheCapacity = entries;
    CTexMgr::Init(textures_.get(), nullptr);
  }
  void SetUp() override { Start(8); }
  void TearDown() override {
    CTexMgr::Shutdown(textures_.get());
    textures_.reset();
  }
  MeshCacheEntry& Mesh(int32_t i) { return textures_->meshCache.entries[i]; }

  std::unique_ptr<CTexMgr> textures_;
};

// The manager's construction allocates nothing; Init makes and publishes the tables with the
// capacities set before it, Shutdown frees and withdraws them.
TEST(ModelCacheTables, TheTextureManagerOwnsThem) {
  auto textures = std::make_unique<CTexMgr>();
  EXPECT_EQ(textures->meshCache.entries, nullptr);
  EXPECT_EQ(textures->meshCacheCapacity, kMeshCacheEntries);
  EXPECT_EQ(textures->motionCacheCapacity, kMotionCacheEntries);
  textures->meshCacheCapacity = 3;
  CTexMgr::Init(textures.get(), nullptr);
  EXPECT_EQ(CurrentMeshCache(), &textures->meshCache);
  EXPECT_EQ(CurrentMotionCache(), &textures->motionCache);
  EXPECT_EQ(ModelCacheLockB(), &textures->meshCache.lock);
  EXPECT_EQ(textures->meshCache.capacity, 3);
  EXPECT_EQ(textures->motionCache.capacity, kMotionCacheEntries);
  EXPECT_EQ(textures->motionCache.keyEntries[kMotionCacheEntries - 1].key[0], '\0');
  CTexMgr::Shutdown(textures.get());
  EXPECT_EQ(CurrentMeshCache(), nullptr);
  EXPECT_EQ(CurrentMotionCache(), nullptr);
  EXPECT_EQ(textures->meshCache.entries, nullptr);
  EXPECT_EQ(textures->motionCache.matEntries, nullptr);
}

TEST_F(ModelCache, KeyHashLowerCasesAndSignExtends) {
  EXPECT_EQ(ModelCacheHash(""), 0u);
  EXPECT_EQ(ModelCacheHash("a"), 97u * 32);
  EXPECT_EQ(ModelCacheHash("ab"), ((97u * 32) << 7) + 98u * 32);
  EXPECT_EQ(ModelCacheHash("AB"), ModelCacheHash("ab"));
  EXPECT_EQ(ModelCacheHash("\xE3"), static_cast<uint32_t>(-29 * 32));
  // Seven-bit rotation: the high bits come round to the bottom.
  uint32_t h = 0;
  for (char c : std::string("abcdefghij")) h = ((h << 7) | (h >> 25)) + static_cast<uint32_t>(c) * 32;
  EXPECT_EQ(ModelCacheHash("abcdefghij"), h);
}

TEST_F(ModelCache, MeshAddFindReleaseAndReuse) {
  VPackSet set;
  CVPackV100* packs = reinterpret_cast<CVPackV100*>(0x1000);
  VPackIndex* lists = reinterpret_cast<VPackIndex*>(0x2000);
  ASSERT_TRUE(MeshCacheAdd(&set, packs, lists, 3, "pc_01.it3", "Mesh_body"));
  EXPECT_EQ(set.m_cacheindex, 0);

  VPackSet* outSet = nullptr;
  CVPackV100* outPacks = nullptr;
  VPackIndex* outLists = nullptr;
  int32_t count = 0;
  EXPECT_EQ(MeshCacheFind("pc_01.it3", "Mesh_body", 0, 0, &outSet, &outPacks, &outLists, &count), 0);
  EXPECT_EQ(outSet, &set);
  EXPECT_EQ(outPacks, packs);
  EXPECT_EQ(outLists, lists);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Mesh(0).refCount, 2);
  // Load flag 0x1: the caller reads its own packs, the entry is not touched.
  EXPECT_EQ(MeshCacheFind("pc_01.it3", "Mesh_body", kMeshLoadPrivate, 0, &outSet, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(Mesh(0).refCount, 2);
  // Case-sensitive keys: an equal hash does not make a hit.
  EXPECT_EQ(MeshCacheFind("pc_01.it3", "MESH_BODY", 0, 0, nullptr, nullptr, nullptr, nullptr), -1);

  VPackSet other;
  ASSERT_TRUE(MeshCacheAdd(&other, nullptr, nullptr, 1, "pc_01.it3", "Mesh_head"));
  EXPECT_EQ(other.m_cacheindex, 1);

  EXPECT_EQ(MeshCacheRelease(&set), 1);
  EXPECT_EQ(MeshCacheRelease(&set), 0);
  EXPECT_EQ(set.m_cacheindex, -1);
  EXPECT_EQ(Mesh(0).key[0], '\0');
  EXPECT_EQ(MeshCacheRelease(&set), 0);  // uncached
  EXPECT_EQ(Mesh(1).refCount, 1);
  // The freed index is taken by the next add.
  VPackSet third;
  ASSERT_TRUE(MeshCacheAdd(&third, nullptr, nullptr, 1, "npc.it3", "Null_x"));
  EXPECT_EQ(third.m_cacheindex, 0);
}

// Finds answer what a walk of the entries from 0 answers: the lowest entry of the key, over a
// run of adds and releases that reuses entries, repeats keys and mixes keys of one hash.
TEST_F(ModelCache, FindsTheLowestEntryOfTheKeyAsAWalkWould) {
  TearDown();
  Start(24);
  const char* const nodes[] = {"Mesh_body", "MESH_BODY", "mesh_body", "Mesh_head", "Null_x"};
  std::vector<std::unique_ptr<VPackSet>> held;
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int32_t step = 0; step < 400; ++step) {
    const char* node = nodes[next(5)];
    if (held.size() < 20 && next(3) != 0) {
      held.push_back(std::make_unique<VPackSet>());
      MeshCacheAdd(held.back().get(), nullptr, nullptr, step, "pc_01.it3", node);
    } else if (!held.empty()) {
      const size_t k = next(static_cast<uint32_t>(held.size()));
      while (MeshCacheRelease(held[k].get()) > 0) {
      }
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
    }
    for (const char* look : nodes) {
      int32_t walk = -1;
      for (int32_t i = 0; i < 24 && walk < 0; ++i)
        if (std::string(Mesh(i).key) == std::string("pc_01.it3") + look) walk = i;
      int32_t count = -2;
      const int32_t found = MeshCacheFind("pc_01.it3", look, 0, 0, nullptr, nullptr, nullptr, &count);
      ASSERT_EQ(found, walk) << "step " << step << " " << look;
      if (found >= 0) {
        EXPECT_EQ(count, Mesh(found).packCount);
        --Mesh(found).refCount;  // the look takes a reference: give it back
      }
    }
  }
}

TEST_F(ModelCache, LongKeysCountOnlyTheirFirstCharacters) {
  std::string file(100, 'f');
  VPackSet set;
  ASSERT_TRUE(MeshCacheAdd(&set, nullptr, nullptr, 1, file.c_str(), (std::string(27, 'n') + "first").c_str()));
  EXPECT_EQ(std::string(Mesh(0).key).size(), 127u);
  EXPECT_EQ(MeshCacheFind(file.c_str(), (std::string(27, 'n') + "second").c_str(), 0, 0, nullptr, nullptr, nullptr,
                          nullptr),
            0);
  std::string folder(100, 'd');
  int32_t id = -1;
  Matrix44 m[2];
  ASSERT_TRUE(MatMotionAdd(&id, m, 2, "a.it3", folder.c_str(), (std::string(90, 'x') + "1").c_str()));
  EXPECT_EQ(MatMotionFind("a.it3", folder.c_str(), (std::string(90, 'x') + "2").c_str(), false, nullptr, nullptr,
                          nullptr),
            0);
  CNodeAnim anim;
  ASSERT_TRUE(KeyMotionAdd(&anim, "a.it3", folder.c_str(), (std::string(90, 'x') + "1").c_str()));
  EXPECT_EQ(KeyMotionFind("a.it3", folder.c_str(), (std::string(90, 'x') + "2").c_str(), false, nullptr), 0);
}

TEST_F(ModelCache, DetachOnlyWhenNobodyElseShares) {
  VPackSet set;
  ASSERT_TRUE(MeshCacheAdd(&set, reinterpret_cast<CVPackV100*>(0x1000), nullptr, 2, "m.it3", "Mesh_a"));
  ASSERT_EQ(MeshCacheFind("m.it3", "Mesh_a", 0, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(MeshCacheDetach(&set));
  EXPECT_EQ(Mesh(0).packCount, 2);
  EXPECT_NE(Mesh(0).packs, nullptr);
  EXPECT_EQ(MeshCacheRelease(&set), 1);
  EXPECT_TRUE(MeshCacheDetach(&set));
  EXPECT_EQ(Mesh(0).packCount, -1);
  EXPECT_EQ(Mesh(0).packs, nullptr);
  EXPECT_STREQ(Mesh(0).key, "m.it3Mesh_a");
  VPackSet loose;
  EXPECT_FALSE(MeshCacheDetach(&loose));
}

// Every table full: the add logs, the data stays private, and nothing else changes.
TEST_F(ModelCache, FullCachesKeepTheDataPrivate) {
  std::vector<VPackSet> sets(9);
  std::vector<int32_t> ids(9, 7);
  std::vector<CNodeAnim> anims(9);
  for (int32_t i = 0; i < 8; ++i) {
    std::string node = "Mesh_" + std::to_string(i);
    ASSERT_TRUE(MeshCacheAdd(&sets[i], nullptr, nullptr, 1, "f.it3", node.c_str()));
    ASSERT_TRUE(MatMotionAdd(&ids[i], nullptr, 1, "f.it3", "", node.c_str()));
    ASSERT_TRUE(KeyMotionAdd(&anims[i], "f.it3", "", node.c_str()));
  }
  std::string log = CaptureStdout([&] {
    EXPECT_FALSE(MeshCacheAdd(&sets[8], nullptr, nullptr, 1, "f.it3", "Mesh_8"));
    EXPECT_FALSE(MatMotionAdd(&ids[8], nullptr, 1, "f.it3", "", "Mesh_8"));
    EXPECT_FALSE(KeyMotionAdd(&anims[8], "f.it3", "", "Mesh_8"));
  });
  EXPECT_NE(log.find("obj aki nasi"), std::string::npos);
  EXPECT_NE(log.find("Mot aki nai"), std::string::npos);
  EXPECT_NE(log.find("mot aki nasi"), std::string::npos);
  EXPECT_EQ(sets[8].m_cacheindex, -1);
  EXPECT_EQ(ids[8], -1);
  EXPECT_EQ(anims[8].m_cacheindex, -1);
  // The private data is the caller's to free; a shared one only when its last user leaves.
  EXPECT_EQ(MeshCacheRelease(&sets[8]), 0);
  EXPECT_TRUE(MatMotionRelease(&ids[8]));
  EXPECT_TRUE(KeyMotionRelease(&anims[8]));
  EXPECT_EQ(MatMotionFind("f.it3", "", "Mesh_3", false, nullptr, nullptr, nullptr), 3);
  EXPECT_FALSE(MatMotionRelease(&ids[3]));
  EXPECT_TRUE(MatMotionRelease(&ids[3]));
  EXPECT_EQ(textures_->motionCache.matEntries[3].key[0], '\0');
  EXPECT_EQ(KeyMotionFind("f.it3", "", "Mesh_5", false, nullptr), 5);
  EXPECT_FALSE(KeyMotionRelease(&anims[5]));
  EXPECT_TRUE(KeyMotionRelease(&anims[5]));
  // Room again.
  int32_t id = 0;
  EXPECT_TRUE(MatMotionAdd(&id, nullptr, 1, "g.it3", "", "Bone_0"));
  EXPECT_EQ(id, 3);
}

TEST_F(ModelCache, MotionFallbackThroughTheKindPrefixes) {
  Matrix44 matrices[4];
  int32_t id = -1;
  CNodeAnim anim;
  ASSERT_TRUE(MatMotionAdd(&id, matrices, 4, "pc.it3", "motion/", "Bone_arm"));
  ASSERT_TRUE(KeyMotionAdd(&anim, "pc.it3", "motion/", "Bone_arm"));
  EXPECT_EQ(anim.m_cacheindex, 0);

  struct Row {
    const char* node;
    bool fallback;
    int32_t want;
  };
  const Row rows[] = {
      {"Bone_arm", false, 0}, {"Mesh_arm", false, -1}, {"Mesh_arm", true, 0},
      {"Null_arm", true, 0},  {"mesh_arm", true, -1},  {"Mesh_leg", true, -1},
      {"arm", true, -1},
  };
  for (const Row& r : rows) {
    int32_t* outId = nullptr;
    Matrix44* outMatrices = nullptr;
    int32_t frames = 0;
    EXPECT_EQ(MatMotionFind("pc.it3", "motion/", r.node, r.fallback, &outId, &outMatrices, &frames), r.want) << r.node;
    CNodeAnim* outAnim = nullptr;
    EXPECT_EQ(KeyMotionFind("pc.it3", "motion/", r.node, r.fallback, &outAnim), r.want) << r.node;
    if (r.want >= 0) {
      EXPECT_EQ(outId, &id);
      EXPECT_EQ(outMatrices, matrices);
      EXPECT_EQ(frames, 4);
      EXPECT_EQ(outAnim, &anim);
    }
  }
  EXPECT_EQ(textures_->motionCache.matEntries[0].refCount, 4);
  EXPECT_EQ(textures_->motionCache.keyEntries[0].refCount, 4);
}

TEST_F(ModelCache, MeshBindingsFindOrCreateByName) {
  VPackSet set;
  MeshBinding create;
  create.set = &set;
  create.packs = reinterpret_cast<CVPackV100*>(0x1000);
  create.packCount = 2;
  MeshBinding out;
  EXPECT_EQ(AcquireMeshBinding("lod1_tree", nullptr, &out), -1);
  EXPECT_EQ(AcquireMeshBinding("lod1_tree", &create, &out), 0);
  EXPECT_EQ(out.set, &set);
  EXPECT_EQ(set.m_cacheindex, 0);
  VPackSet unused;
  create.set = &unused;
  MeshBinding again;
  EXPECT_EQ(AcquireMeshBinding("lod1_tree", &create, &again), 0);
  EXPECT_EQ(again.set, &set);
  EXPECT_EQ(again.packs, reinterpret_cast<CVPackV100*>(0x1000));
  EXPECT_EQ(again.packCount, 2);
  EXPECT_EQ(unused.m_cacheindex, -1);
  EXPECT_EQ(ReleaseMeshBinding(&set), 1);
  EXPECT_EQ(ReleaseMeshBinding(&set), 0);
  EXPECT_EQ(AcquireMeshBinding("lod1_tree", nullptr, &out), -1);
}

TEST_F(ModelCache, NoTextureManagerMeansNothingIsShared) {
  CTexMgr::Shutdown(textures_.get());
  VPackSet set;
  set.m_cacheindex = 5;
  EXPECT_FALSE(MeshCacheAdd(&set, nullptr, nullptr, 1, "a", "b"));
  EXPECT_EQ(set.m_cacheindex, -1);
  EXPECT_EQ(MeshCacheFind("a", "b", 0, 0, nullptr, nullptr, nullptr, nullptr), -1);
  int32_t id = 3;
  EXPECT_FALSE(MatMotionAdd(&id, nullptr, 0, "a", "", "b"));
  EXPECT_EQ(id, -1);
  Start(8);
}

// Four loaders share a few models and keep some private ones; every reference taken is given
// back, so the tables end empty. Run under ThreadSanitizer in the thread build.
TEST_F(ModelCache, FourThreadsAddFindAndRelease) {
  TearDown();
  Start(64);
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  std::atomic<int> frees{0};
  std::atomic<int> creates{0};
  auto loader = [&](int t) {
    for (int r = 0; r < kRounds; ++r) {
      std::string file = "shared" + std::to_string(r % 5) + ".it3";
      // Mesh: find, or make a set and add it.
      VPackSet* set = nullptr;
      if (MeshCacheFind(file.c_str(), "Mesh_body", 0, 0, &set, nullptr, nullptr, nullptr) < 0) {
        auto* made = new VPackSet;
        MeshBinding create;
        create.set = made;
        MeshBinding got;
        if (AcquireMeshBinding((file + "Mesh_body").c_str(), &create, &got) < 0) {
          delete made;
          continue;
        }
        if (got.set != made) delete made;
        else creates.fetch_add(1);
        set = got.set;
      }
      // Motions: one shared key track per file, one private matrix motion per thread.
      CNodeAnim* anim = nullptr;
      if (KeyMotionFind(file.c_str(), "", "Bone_root", true, &anim) < 0) {
        anim = new CNodeAnim;
        KeyMotionAdd(anim, file.c_str(), "", "Bone_root");
      }
      int32_t id = -1;
      std::string own = Cat("t", t, "_", r);
      MatMotionAdd(&id, nullptr, 1, own.c_str(), "", "Null_a");
      if (MatMotionRelease(&id)) frees.fetch_add(1);
      if (KeyMotionRelease(anim)) delete anim;
      if (MeshCacheRelease(set) == 0) delete set;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(loader, t);
  for (auto& th : threads) th.join();
  EXPECT_EQ(frees.load(), kThreads * kRounds);
  EXPECT_GT(creates.load(), 0);
  for (int32_t i = 0; i < 64; ++i) {
    EXPECT_EQ(Mesh(i).key[0], '\0') << i;
    EXPECT_EQ(textures_->motionCache.keyEntries[i].key[0], '\0') << i;
    EXPECT_EQ(textures_->motionCache.matEntries[i].key[0], '\0') << i;
  }
}

}  // namespace
