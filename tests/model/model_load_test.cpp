#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "it3_fixture.h"
#include "model/constraint.h"
#include "model/it3_format.h"
#include "model/model_cache.h"
#include "model/skin_bind.h"
#include "render/kernel/vpack_set.h"
#include "support/temp_dir.h"

namespace {

using namespace it3test;

// A model: a root with a mesh child (packs, plug data, a constraint) and a bone child with a
// two-key animation.
Bytes SmallModel() {
  Writer w;
  w.Chunk("INFO", Info("Scene")).Chunk("CHID", Children({"Mesh_a", "Bone_b"}));
  w.Chunk("INFO", Info("Mesh_a", 0, 1, 0, 0)).Chunk("VPA5", StreamPack("VPA5", 3, {0, 1, 2}));
  Writer plug;
  plug.U32(1).U32(8).U32(8).U32(0xabcd).U32(77);  // slot 0: 8 bytes (length word first), tag 77
  for (int g = 1; g < 16; ++g) plug.U32(0);
  w.Chunk("PLUG", plug.Data());
  Writer cstr;
  cstr.U32(1).Name("Bone_b", 64).U32(1).F32(0.5f).U32(32).Zeros(32).U32(0);
  w.Chunk("CSTR", cstr.Data());
  w.Chunk("INFO", Info("Bone_b", kNodeKeyAnimated, 0, 2, 0)).Chunk("KAN5", Kan5({{0, 0.0f}, {10, 4.0f}}));
  return w.Data();
}

class ModelLoad : public It3Env {};

// Files on disk as a damaged data folder leaves them: refused before anything is staged, with
// one line that names the file and the fault; the root stays as it was before the load. The
// padded copies are sparse, so they cost nothing on disk.
TEST_F(ModelLoad, PaddedOrOverwrittenFilesAreRefusedWithOneLine) {
  const Bytes valid = SmallModel();
  Bytes zeros(valid.size(), 0);
  Bytes overwritten = valid;
  uint32_t seed = 12345;
  const size_t second = kIt3ChunkHeadBytes + kIt3InfoBytes;  // the CHID head
  for (size_t i = second; i < second + 96; ++i) {
    seed = seed * 1103515245u + 12345u;
    overwritten[i] = static_cast<uint8_t>(seed >> 24);
  }
  struct Case {
    const char* name;
    Bytes bytes;
    uint64_t size;      // 0: as written; else padded with zeros to this many bytes
    std::string fault;  // empty: loads
  };
  const std::string end = std::to_string(valid.size());
  const Case cases[] = {
      {"valid.it3", valid, 0, ""},
      {"padded3g.it3", valid, 3'000'000'000ull, "larger than any model file can be"},
      {"padded256m.it3", valid, 256ull << 20, "bytes that are not a chunk at byte " + end},
      {"zeros.it3", zeros, 0, "bytes that are not a chunk at byte 0"},
      {"overwritten.it3", overwritten, 0, "bytes that are not a chunk at byte " + std::to_string(second)},
  };
  TempDir dir{"padded"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.name, c.bytes);
    if (c.size) std::filesystem::resize_file(path, c.size);
    CNode root;
    int32_t result = -1;
    const std::string log = CaptureStdout([&] { result = root.LoadIt3(path.c_str(), 0, 0, 0, nullptr); });
    if (c.fault.empty()) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(CountNodes(&root), 3);
      root.Release(0);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(root.m_childcount, 0);
    EXPECT_STREQ(root.m_name, "root");
    EXPECT_EQ(ErrorLines(log), 1) << log;
    EXPECT_NE(log.find(path), std::string::npos) << log;
    EXPECT_NE(log.find(c.fault), std::string::npos) << log;
    EXPECT_FALSE(FileIsInMemory(path.c_str()));
    EXPECT_EQ(ModelLoadGuardCount(), 0);
    std::filesystem::remove(path);
  }
}

TEST_F(ModelLoad, LoadByPathAndMissingFile) {
  Put("Hero.it3", SmallModel());
  CNode root;
  int32_t result = 0;
  CaptureStdout([&] { result = root.LoadIt3("Hero.it3", 0, 0, 0, nullptr); });
  ASSERT_EQ(result, 1);
  EXPECT_EQ(CountNodes(&root), 3);
  EXPECT_EQ(root.m_childnames, nullptr);  // freed after the read
  EXPECT_EQ(root.m_children[0]->m_childnames, nullptr);
  EXPECT_EQ(ModelLoadGuardCount(), 0);
  // A path that already carries the current folder is not prefixed again.
  CNode again;
  CaptureStdout([&] { result = again.LoadIt3(Resolved("Hero.it3").c_str(), 0, 0, 0, nullptr); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(again.m_children[0]->m_vpack, root.m_children[0]->m_vpack);
  again.Release(0);

  CNode missing;
  CaptureStdout([&] { result = missing.LoadIt3("nothing.it3", 0, 0, 0, nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(missing.m_childcount, 0);
  EXPECT_EQ(ModelLoadGuardCount(), 0);
  root.Release(0);
}

// An instance shares packs (one more cache reference) and motions, copies the rest, and keeps
// working after its source is gone.
TEST_F(ModelLoad, InstanceSharesPacksAndOutlivesItsSource) {
  Put("hero.it3", SmallModel());
  CNode* source = NewNode();
  CaptureStdout([&] { source->LoadIt3("hero.it3", 0, 0, 0, nullptr); });
  ASSERT_EQ(source->m_childcount, 2);
  CNode* instance = NewNode();
  CaptureStdout([&] { instance->CopyFrom(source, 0, 1); });
  CNode* mesh = instance->m_children[0];
  CNode* bone = instance->m_children[1];
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_parent, instance);
  EXPECT_EQ(mesh->m_vpack, source->m_children[0]->m_vpack);
  EXPECT_EQ(mesh->m_vpackset, source->m_children[0]->m_vpackset);
  ASSERT_GE(mesh->m_vpackset->m_cacheindex, 0);
  EXPECT_EQ(textures_->meshCache.entries[mesh->m_vpackset->m_cacheindex].refCount, 2);
  EXPECT_EQ(bone->m_animat, source->m_children[1]->m_animat);
  EXPECT_TRUE(bone->m_flags & kNodeKeyAnimated);
  ASSERT_NE(mesh->m_plugdata[0], nullptr);
  EXPECT_NE(mesh->m_plugdata[0], source->m_children[0]->m_plugdata[0]);
  EXPECT_EQ(mesh->m_plugtag[0], 77);
  ASSERT_NE(mesh->m_constrain, nullptr);
  EXPECT_STREQ(mesh->m_constrain->m_target, "Bone_b");
  EXPECT_FLOAT_EQ(mesh->m_constrain->m_weight, 0.5f);
  EXPECT_FLOAT_EQ(mesh->m_matrix.m[12], 1.0f);

  // The triangle list is the instance's own copy (built by the collision code after merge).
  const int32_t parts = source->m_children[0]->m_collpartcount;
  EXPECT_EQ(mesh->m_collpartcount, parts);
  if (parts > 0) {
    EXPECT_NE(mesh->m_collparts, source->m_children[0]->m_collparts);
  }
  DeleteNode(source);
  EXPECT_EQ(mesh->m_collpartcount, parts);
  EXPECT_EQ(mesh->m_collparts != nullptr, parts > 0);
  EXPECT_EQ(mesh->m_vpack[0].vertexcount, 3);
  EXPECT_EQ(bone->m_animat->tracks[kTrackPos].count, 2);
  uint32_t word = 0;
  std::memcpy(&word, static_cast<uint8_t*>(mesh->m_plugdata[0]) + 4, 4);
  EXPECT_EQ(word, 0xabcdu);
  DeleteNode(instance);
}

// Mesh flag 0x1 gives the instance its own packs.
TEST_F(ModelLoad, PrivateMeshInstanceCopiesPacks) {
  Put("hero.it3", SmallModel());
  CNode source;
  CaptureStdout([&] { source.LoadIt3("hero.it3", 0, 0, 0, nullptr); });
  CNode instance;
  instance.CopyFrom(&source, kModelLoadPrivateMesh, 0);
  CNode* mesh = instance.m_children[0];
  EXPECT_NE(mesh->m_vpack, source.m_children[0]->m_vpack);
  ASSERT_EQ(mesh->m_vpackcount, 1);
  EXPECT_EQ(mesh->m_vpack[0].vertexcount, 3);
  EXPECT_EQ(mesh->m_vpackindex[0].count, 3);
  instance.Release(0);
  source.Release(0);
}

TEST_F(ModelLoad, CopyAnimFromTakesLikeNamedNodesOnly) {
  Put("hero.it3", SmallModel());
  CNode source;
  CaptureStdout([&] { source.LoadIt3("hero.it3", 0, 0, 0, nullptr); });
  CNode stranger;
  std::strcpy(stranger.m_name, "Unrelated");
  stranger.CopyAnimFrom(&source);
  EXPECT_EQ(stranger.m_animat, nullptr);
  EXPECT_FLOAT_EQ(stranger.m_matrix.m[12], 0.0f);
  CNode* bone = stranger.AddChild("Bone_b");
  ASSERT_NE(bone, nullptr);
  std::strcpy(bone->m_name, "Bone_b");
  stranger.CopyAnimFrom(&source);
  // Another file name: the record is copied, not shared.
  ASSERT_NE(bone->m_animat, nullptr);
  EXPECT_NE(bone->m_animat, source.m_children[1]->m_animat);
  EXPECT_EQ(bone->m_animat->tracks[kTrackPos].count, 2);
  EXPECT_FLOAT_EQ(bone->m_matrix.m[13], 2.0f);
  stranger.Release(0);
  source.Release(0);
}

// The guard: loads of one name (compared in upper case) never overlap; the list is empty after.
TEST(ModelLoadGuard, OneNameAtATime) {
  std::atomic<int32_t> inside{0};
  std::atomic<int32_t> most{0};
  auto worker = [&](const char* name) {
    for (int i = 0; i < 50; ++i) {
      ModelLoadGuardEntry* e = ModelLoadGuardEnter(name);
      const int32_t now = inside.fetch_add(1) + 1;
      int32_t seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::yield();
      inside.fetch_sub(1);
      ModelLoadGuardLeave(e);
    }
  };
  std::thread a(worker, "HERO");
  std::thread b(worker, "HERO");
  a.join();
  b.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(ModelLoadGuardCount(), 0);
}

// Two threads load the same model at once: both trees are whole and share their packs.
TEST_F(ModelLoad, TwoThreadsLoadOneModel) {
  Put("hero.it3", SmallModel());
  CNode one;
  CNode two;
  std::atomic<int32_t> results{0};
  CaptureStdout([&] {
    std::thread a([&] { results += one.LoadIt3("hero.it3", 0, 0, 0, nullptr); });
    std::thread b([&] { results += two.LoadIt3("Hero.it3", 0, 0, 0, nullptr); });
    a.join();
    b.join();
  });
  EXPECT_EQ(results.load(), 2);
  ASSERT_EQ(CountNodes(&one), 3);
  ASSERT_EQ(CountNodes(&two), 3);
  EXPECT_EQ(one.m_children[0]->m_vpack, two.m_children[0]->m_vpack);
  EXPECT_EQ(ModelLoadGuardCount(), 0);
  one.Release(0);
  two.Release(0);
}

// A skinned three-bone mesh through the post-load sequence. The node-list order and the
// palette marks come from the node-list code; without it the test stops at the tree checks.
TEST_F(ModelLoad, SkinnedThreeBoneMeshAfterLoad) {
  Writer w;
  w.Chunk("INFO", Info("Scene")).Chunk("CHID", Children({"Bone_root", "Mesh_skin"}));
  w.Chunk("INFO", Info("Bone_root", 0, 0, 1, 0)).Chunk("CHID", Children({"Bone_mid"}));
  w.Chunk("INFO", Info("Bone_mid", 0, 0, 1, 0)).Chunk("CHID", Children({"Bone_tip"}));
  w.Chunk("INFO", Info("Bone_tip", 0, 0, 1, 0));
  w.Chunk("INFO", Info("Mesh_skin")).Chunk("VPA5", StreamPack("VPA5", 3, {0, 1, 2}));
  Writer bon3;
  float m[16];
  std::memcpy(m, kIdentity, sizeof(m));
  Bytes matrices;
  for (int i = 0; i < 7; ++i) matrices.insert(matrices.end(), reinterpret_cast<uint8_t*>(m), reinterpret_cast<uint8_t*>(m) + 64);
  Writer names;
  names.Name("Bone_root", 64).Name("Bone_mid", 64).Name("Bone_tip", 64);
  bon3.U32(3).Name("Bone_root", 64).U32(3).Packed(names.Data()).Packed(matrices).Packed(matrices);
  w.Chunk("BON3", bon3.Data());
  Put("skin.it3", w.Data());
  CNode root;
  CaptureStdout([&] { ASSERT_EQ(root.LoadIt3("skin.it3", 0, 0, 0, nullptr), 1); });
  ASSERT_EQ(CountNodes(&root), 5);
  CNode* mesh = root.m_children[1];
  ASSERT_NE(mesh->m_skin, nullptr);
  EXPECT_EQ(mesh->m_skin->m_bonecount, 3);
  EXPECT_STREQ(mesh->m_skin->m_names[2], "Bone_tip");
  root.BindBones(&root, nullptr, nullptr);
  root.SetupMatrix(0);
  root.ResolveAttach(&root);
  root.BuildNodeList();
  root.LinkSharedSkins();
  root.ProtectTextures();
  EXPECT_EQ(root.m_children[0]->m_isbone, 1);
  ASSERT_EQ(root.m_haslists, 1);
  // Depth-first order of the lists: the root, the bone chain, then the mesh.
  ASSERT_GE(root.m_nodelistcount, 5);
  const char* order[] = {"Scene", "Bone_root", "Bone_mid", "Bone_tip", "Mesh_skin"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(root.m_nodelist[i]->m_name, order[i]);
  // Bound bones carry the used mark (the palette's marks are the node-list tests' business).
  for (int i = 1; i <= 3; ++i) EXPECT_NE(root.m_nodelist[i]->m_skin->m_used, 0) << i;
  root.Release(0);
}

}  // namespace
