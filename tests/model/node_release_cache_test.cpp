#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "libmisc/heap.h"
#include "model/model_cache.h"
#include "model/node.h"
#include "model/vpack.h"
#include "model/model_fixture.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/tex_mgr.h"

namespace {

// Two nodes of two instances share what the first load entered in the caches: the first
// release only gives its references back, the last one frees the data and empties the entries.
// AddressSanitizer reports a double free or a leak if either side gets it wrong.
TEST(NodeReleaseThroughCaches, SharedDataIsFreedOnceByItsLastUser) {
  auto textures = std::make_unique<CTexMgr>();
  textures->meshCacheCapacity = 4;
  textures->motionCacheCapacity = 4;
  CTexMgr::Init(textures.get(), nullptr);

  CNode first;
  CNode second;

  CNodeAnim* anim = modeltest::NewAnim();
  modeltest::GiveAnim(&first, anim);
  ASSERT_TRUE(KeyMotionAdd(anim, "m.it3", "chr", "Bone_a"));

  auto* idWord = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
  auto* matrices = static_cast<Matrix44*>(MemAlloc(sizeof(Matrix44) * 2));
  ASSERT_TRUE(MatMotionAdd(idWord, matrices, 2, "m.it3", "chr", "Mesh_b"));
  first.m_matanimid = idWord;
  first.m_matanim = matrices;
  first.m_matanimcount = 2;

  auto* set = new (MemAlloc(sizeof(VPackSet))) VPackSet();
  auto* packs = static_cast<CVPackV100*>(MemAlloc(sizeof(CVPackV100)));
  packs[0].Init();
  ASSERT_TRUE(packs[0].Create(3, 0x1, kVPackStorageHeap));
  auto* indexRecords = static_cast<VPackIndex*>(MemAlloc(sizeof(VPackIndex)));
  indexRecords[0].Init();
  ASSERT_TRUE(indexRecords[0].Alloc(6, 0));
  ASSERT_TRUE(MeshCacheAdd(set, packs, indexRecords, 1, "m.it3", "Mesh_b"));
  first.m_vpackset = set;
  first.m_vpack = packs;
  first.m_vpackindex = indexRecords;
  first.m_vpackcount = 1;

  // The second instance finds all three.
  CNodeAnim* sharedAnim = nullptr;
  ASSERT_GE(KeyMotionFind("m.it3", "chr", "Bone_a", false, &sharedAnim), 0);
  modeltest::GiveAnim(&second, sharedAnim);
  ASSERT_GE(MatMotionFind("m.it3", "chr", "Mesh_b", false, &second.m_matanimid, &second.m_matanim,
                          &second.m_matanimcount), 0);
  ASSERT_GE(MeshCacheFind("m.it3", "Mesh_b", 0, 0, &second.m_vpackset, &second.m_vpack, &second.m_vpackindex,
                          &second.m_vpackcount), 0);

  first.Release(0);
  EXPECT_EQ(first.m_animat, nullptr);
  EXPECT_EQ(anim->m_cacheindex, 0);  // still held by the second node
  EXPECT_EQ(*idWord, 0);
  EXPECT_EQ(set->m_cacheindex, 0);
  EXPECT_EQ(packs[0].vertexcount, 3);

  second.Release(0);
  CNodeAnim* none = nullptr;
  EXPECT_EQ(KeyMotionFind("m.it3", "chr", "Bone_a", false, &none), -1);
  int32_t* noWord = nullptr;
  Matrix44* noMatrices = nullptr;
  int32_t noCount = 0;
  EXPECT_EQ(MatMotionFind("m.it3", "chr", "Mesh_b", false, &noWord, &noMatrices, &noCount), -1);
  VPackSet* noSet = nullptr;
  CVPackV100* noPacks = nullptr;
  VPackIndex* noIndex = nullptr;
  EXPECT_EQ(MeshCacheFind("m.it3", "Mesh_b", 0, 0, &noSet, &noPacks, &noIndex, &noCount), -1);

  CTexMgr::Shutdown(textures.get());
}

}  // namespace
