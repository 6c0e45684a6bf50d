#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "it3_fixture.h"
#include "model/collision.h"
#include "model/material.h"
#include "model/model_cache.h"
#include "model/skin_bind.h"
#include "render/kernel/vpack_set.h"
#include "support/text_cat.h"

namespace {

using namespace it3test;

class It3Reader : public It3Env {
 protected:
  void SetUp() override {
    It3Env::SetUp();
    root_ = NewNode();
  }
  void TearDown() override {
    DeleteNode(root_);
    It3Env::TearDown();
  }
  CNode* Child(const CNode* n, int32_t i) const { return i < n->m_childcount ? n->m_children[i] : nullptr; }
  CNode* root_ = nullptr;
};

// A static mesh: root, one mesh child with packed vertices, indices and materials.
TEST_F(It3Reader, StaticMeshLoadsIntoATree) {
  it3::Material384 mat;
  mat.name = "skin";
  mat.textures[0] = "body";
  Writer w;
  w.Chunk("INFO", Info("Scene")).Chunk("CHID", Children({"Mesh_body"}));
  w.Chunk("INFO", Info("Mesh_body", 0, 1, 2, 3));
  w.Chunk("VPA5", StreamPack("VPA5", 4, {0, 1, 2, 2, 1, 3}));
  Writer m;
  m.U32(1).Raw(it3::Material384Bytes(mat));
  w.Chunk("MAT3", m.Data());
  ASSERT_EQ(Read(root_, w.Data()), 1);
  EXPECT_STREQ(root_->m_name, "Scene");
  EXPECT_STREQ(root_->m_filename, "model");
  ASSERT_EQ(root_->m_childcount, 1);
  CNode* mesh = Child(root_, 0);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_parent, root_);
  EXPECT_STREQ(mesh->m_name, "Mesh_body");
  EXPECT_FLOAT_EQ(mesh->m_basepos.y, 2.0f);
  ASSERT_EQ(mesh->m_vpackcount, 1);
  EXPECT_EQ(mesh->m_vpack[0].vertexcount, 4);
  ASSERT_EQ(mesh->m_vpackindex[0].count, 6);
  EXPECT_EQ(mesh->m_vpackindex[0].At(5), 3u);
  EXPECT_EQ(mesh->m_vpackindex[0].ownership, 1u);
  ASSERT_NE(mesh->m_vpackset, nullptr);
  EXPECT_GE(mesh->m_vpackset->m_cacheindex, 0);  // entered in the shared mesh cache
  ASSERT_EQ(mesh->m_materialcount, 1);
  EXPECT_STREQ(mesh->m_material[0].textures[0], "body");
  EXPECT_EQ(mesh->m_drawready, 1);
  EXPECT_EQ(root_->m_drawready, 0);
}

// The chunk walk: chunks before the first INFO configure the root, unknown tags and VPA3 are
// skipped, a handler that reads less than the chunk does not shift the next chunk, and the
// attribute rules hold.
TEST_F(It3Reader, ChunkWalkAndAttributes) {
  Writer w;
  w.Chunk("ZFNK", Writer().U32(3).Data());
  w.Chunk("INFO", Info("Top"));
  w.Chunk("XXXX", Bytes(13, 0xee)).Chunk("VPA3", Bytes(20, 0xff));
  Bytes rtyp(16 + 9, 0);
  rtyp[0] = 5;
  rtyp[4] = 6;
  w.Chunk("RTYP", rtyp);
  w.Chunk("ALTT", Writer().U32(300).Data());
  w.Chunk("KAN3", Bytes(8, 0));
  w.Chunk("LIG2", Writer().Vec4(1, 2, 3, 4).U8(0x21).F32(2.5f).Data());
  w.Chunk("CAME", Bytes{0, 1, 2, 3, 4});
  ASSERT_EQ(Read(root_, w.Data()), 1);
  EXPECT_STREQ(root_->m_name, "Top");
  EXPECT_EQ(root_->m_zfunc, 3);
  EXPECT_EQ(root_->m_rendertype, 5);
  EXPECT_EQ(root_->m_rendertype2, 6);
  EXPECT_EQ(root_->m_alpharef, 0);
  EXPECT_FLOAT_EQ(root_->m_lightpower, 2.5f);
  EXPECT_FLOAT_EQ(root_->m_lightparam.w, 4.0f);
  EXPECT_EQ(root_->m_camera[3], 4);
  // PreDraw: light flags with low bits 1 leave the flag bits alone.
  EXPECT_EQ(root_->m_flags & 0x40000000u, 0u);
  EXPECT_NE(log_.find("古いデータです"), std::string::npos);
  EXPECT_TRUE(root_->m_state & kStateIdentity);
}

TEST_F(It3Reader, EmptyFileFinishesTheRoot) {
  EXPECT_EQ(Read(root_, {}), 1);
  EXPECT_STREQ(root_->m_name, "root");
  EXPECT_TRUE(root_->m_state & kStateIdentity);
}

// A head that is not a chunk (a zero-filled stretch) after nodes were made: the read is refused
// with one line, the made nodes are given back and the root is left as before the read.
TEST_F(It3Reader, NonChunkBytesRefuseTheWholeRead) {
  Writer w;
  w.Chunk("INFO", Info("Scene")).Chunk("CHID", Children({"Mesh_a"}));
  w.Chunk("INFO", Info("Mesh_a")).Chunk("VPA5", StreamPack("VPA5", 3, {0, 1, 2}));
  const size_t at = w.Size();
  w.Zeros(64);
  EXPECT_EQ(Read(root_, w.Data()), 0);
  EXPECT_STREQ(root_->m_name, "root");
  EXPECT_EQ(root_->m_childcount, 0);
  EXPECT_EQ(ErrorLines(log_), 1) << log_;
  EXPECT_NE(log_.find("model : bytes that are not a chunk at byte " + std::to_string(at)), std::string::npos) << log_;
}

// Linking by names in table order; nodes nobody lists are released; a name that would close a
// loop (the root, the node itself, an ancestor) leaves its slot empty.
TEST_F(It3Reader, LinkingByNameAndLoopsRefused) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::string>>> nodes;
    int32_t expectedNodes;
    bool loopLogged;
  };
  const Case cases[] = {
      {"duplicates in table order", {{"R", {"A", "B"}}, {"A", {"X"}}, {"B", {"X"}}, {"X", {}}, {"X", {}}}, 5, false},
      {"orphan released", {{"R", {"A"}}, {"A", {}}, {"Lost", {}}}, 2, false},
      {"own child", {{"R", {}}, {"A", {"A"}}}, 1, true},
      {"child of its descendant", {{"R", {}}, {"A", {"B"}}, {"B", {"C"}}, {"C", {"A"}}}, 1, true},
      {"root below a node", {{"R", {"A"}}, {"A", {"R"}}}, 2, true},
      {"two-node cycle without the root", {{"R", {}}, {"P", {"Q"}}, {"Q", {"P"}}}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Writer w;
    for (const auto& [name, kids] : c.nodes) {
      w.Chunk("INFO", Info(name));
      if (!kids.empty()) w.Chunk("CHID", Children(kids));
    }
    ASSERT_EQ(Read(root_, w.Data()), 1);
    EXPECT_EQ(CountNodes(root_), c.expectedNodes);  // terminates: no loop
    EXPECT_EQ(log_.find("loop") != std::string::npos, c.loopLogged);
    root_->Release(0);
  }
}

TEST_F(It3Reader, DuplicateNamesGoToParentsInTableOrder) {
  Writer w;
  w.Chunk("INFO", Info("R")).Chunk("CHID", Children({"A", "B"}));
  w.Chunk("INFO", Info("A")).Chunk("CHID", Children({"X"}));
  w.Chunk("INFO", Info("B")).Chunk("CHID", Children({"X"}));
  w.Chunk("INFO", Info("X", 0, 1)).Chunk("INFO", Info("X", 0, 2));
  ASSERT_EQ(Read(root_, w.Data()), 1);
  EXPECT_FLOAT_EQ(Child(Child(root_, 0), 0)->m_basepos.x, 1.0f);
  EXPECT_FLOAT_EQ(Child(Child(root_, 1), 0)->m_basepos.x, 2.0f);
}

// Skin and child counts beyond their storage: clamped or refused, never written past.
TEST_F(It3Reader, OversizedCountsStayInsideTheirStorage) {
  {
    SCOPED_TRACE("CHID with 65 children");
    std::vector<std::string> kids(65, "K");
    Writer w;
    w.Chunk("INFO", Info("R")).Chunk("CHID", Children(kids)).Chunk("INFO", Info("K"));
    ASSERT_EQ(Read(root_, w.Data()), 1);
    EXPECT_EQ(root_->m_childcount, 0);
    EXPECT_NE(log_.find("65 children"), std::string::npos);
    root_->Release(0);
  }
  {
    SCOPED_TRACE("BONE with 100 names");
    Writer body;
    body.Name("Bone_root", 64).U32(100);
    for (int i = 0; i < 100; ++i) body.Name("Bone_" + std::to_string(i), 64);
    body.Zeros(68 * 192);
    Writer w;
    w.Chunk("INFO", Info("Mesh")).Chunk("BONE", body.Data()).Chunk("ZFNK", Writer().U32(7).Data());
    ASSERT_EQ(Read(root_, w.Data()), 1);
    ASSERT_NE(root_->m_skin, nullptr);
    EXPECT_EQ(root_->m_skin->m_bonecount, 68);
    EXPECT_STREQ(root_->m_skin->m_names[67], "Bone_67");
    EXPECT_EQ(root_->m_zfunc, 7);  // the stream stays in step
    root_->Release(0);
  }
  {
    SCOPED_TRACE("BON2 with 70 names");
    Bytes names;
    for (int i = 0; i < 70; ++i) {
      Bytes n(64, 0);
      n[0] = 'b';
      names.insert(names.end(), n.begin(), n.end());
    }
    Writer body;
    body.Name("b", 64).U32(70).Packed(names).Packed(Bytes(4352, 0)).Packed(Bytes(4352, 0)).Packed(Bytes(4352, 0));
    Writer w;
    w.Chunk("INFO", Info("Mesh")).Chunk("BON2", body.Data());
    ASSERT_EQ(Read(root_, w.Data()), 1);
    ASSERT_NE(root_->m_skin, nullptr);
    EXPECT_EQ(root_->m_skin->m_bonecount, 68);
    root_->Release(0);
  }
  {
    SCOPED_TRACE("BON3 with more matrices (q + 4) than entries (b + 4)");
    Writer body;
    float m[16];
    std::memcpy(m, kIdentity, sizeof(m));
    m[12] = 9;
    Bytes matrices;
    for (int i = 0; i < 40 + 4; ++i) matrices.insert(matrices.end(), reinterpret_cast<uint8_t*>(m), reinterpret_cast<uint8_t*>(m) + 64);
    body.U32(40).Name("b0", 64).U32(2).Packed(Bytes(128, 'b')).Packed(matrices).Packed(matrices);
    Writer w;
    w.Chunk("INFO", Info("Mesh")).Chunk("BON3", body.Data());
    ASSERT_EQ(Read(root_, w.Data()), 1);
    ASSERT_NE(root_->m_skin, nullptr);
    EXPECT_EQ(root_->m_skin->m_slotcount, 2);
    EXPECT_EQ(root_->m_skin->m_bonecount, 2);
    float stored[16];
    std::memcpy(stored, root_->m_skin->m_names2[1], 64);
    EXPECT_FLOAT_EQ(stored[12], 9.0f);
    root_->Release(0);
  }
}

// VPA6 builds its triangles from the vertex order; restart markers skip vertices and the walk
// never passes the last vertex, whatever the index count claims.
TEST_F(It3Reader, Vpa6StripsFromVertexOrder) {
  struct Case {
    const char* what;
    int32_t vertices;
    int32_t indexCount;
    std::vector<int32_t> markers;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"plain strip", 5, 9, {}, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
      {"restart at the start", 5, 3, {0}, {1, 3, 2}},
      {"marker two ahead", 8, 3, {2}, {5, 7, 6}},
      {"count past the vertices", 4, 3000, {}, {0, 1, 2, 1, 3, 2}},
      {"all markers", 6, 30, {0, 1, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Writer w;
    w.Chunk("INFO", Info("Mesh")).Chunk("VPA6", StreamPack("VPA6", c.vertices, {}, c.indexCount, c.markers));
    ASSERT_EQ(Read(root_, w.Data(), kModelLoadPrivateMesh), 1);
    ASSERT_EQ(root_->m_vpackcount, 1);
    const VPackIndex& list = root_->m_vpackindex[0];
    ASSERT_EQ(list.count, static_cast<int32_t>(c.expected.size()));
    for (int32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.At(i), c.expected[i]) << i;
    root_->Release(0);
  }
}

// Truncated or lying bodies: logged, and the read goes on with the next chunk.
TEST_F(It3Reader, CutShortBodiesAreRefused) {
  const std::vector<std::pair<const char*, Bytes>> bodies = {
      {"VPA5", Writer().U32(0x10000).U32(0x7fffffff).Data()},
      {"VPAC", Writer().U32(1).U32(0).Raw(Bytes(112, 0xff)).Data()},
      {"VP11", Writer().U32(2).U32(0x40000000).Data()},
      {"MAT4", Writer().U32(0xffff).Data()},
      {"KAN5", Writer().U32(0x10000000).Zeros(36).Data()},
      {"KAN7", Writer().U32(1).Zeros(36).U32(0x7fffffff).Data()},
      {"MANI", Writer().U32(0x01000000).Data()},
      {"PLUG", Writer().U32(1).U32(0x7fffffff).Data()},
      {"CSTR", Writer().U32(300).Zeros(112).Data()},
      {"TEX2", Writer().U32(0xffffffff).Data()},
      {"INFO", Bytes(10, 'n')},
  };
  for (const auto& [tag, body] : bodies) {
    SCOPED_TRACE(tag);
    Writer w;
    w.Chunk("INFO", Info("Mesh")).Chunk(tag, body).Chunk("ZFNK", Writer().U32(9).Data());
    ASSERT_EQ(Read(root_, w.Data()), 1);
    EXPECT_EQ(root_->m_zfunc, 9);
    EXPECT_EQ(root_->m_vpackcount, 0);
    root_->Release(0);
  }
}

// The node limit: the chunk after the 4096th INFO stops the read; nodes made so far are given
// back (the leak check of the sanitizer build sees them otherwise).
TEST_F(It3Reader, NodeOverReleasesTheNodesMade) {
  Writer w;
  for (int i = 0; i < 4096; ++i) w.Chunk("INFO", Info(Cat("N", i)));
  ASSERT_EQ(Read(root_, w.Data()), 1);  // the limit is hit before a chunk, and none follows
  root_->Release(0);
  w.Chunk("ZFNK", Writer().U32(1).Data());
  EXPECT_EQ(Read(root_, w.Data()), 0);
  EXPECT_NE(log_.find("node over"), std::string::npos);
  EXPECT_EQ(root_->m_childcount, 0);
}

// Every texture a file loads is handed over, past the old 256-entry table.
class CountingTextures : public CTexMgr {
 public:
  int32_t LoadTex(const char*, int32_t, FileRecord*, int32_t* taken) override {
    *taken = 1;
    return next++;
  }
  int32_t next = 0;
};

TEST_F(It3Reader, TextureHandOverKeepsEverySlot) {
  CTexMgr::Shutdown(textures_.get());
  auto counting = std::make_unique<CountingTextures>();
  CTexMgr::Init(counting.get(), nullptr);
  Writer w;
  w.Chunk("INFO", Info("Mesh"));
  for (int i = 0; i < 300; ++i) {
    const std::string name = Cat("t", i);
    Writer body;
    body.U32(static_cast<uint32_t>(name.size() + 1)).Raw(name.c_str(), name.size() + 1).Zeros(4);
    w.Chunk("TEX2", body.Data());
  }
  const std::string longName(40, 'x');
  w.Chunk("TEX2", Writer().U32(41).Raw(longName.c_str(), 41).Data());
  TexHandOver list;
  ASSERT_EQ(Read(root_, w.Data(), 0, &list), 1);
  ASSERT_EQ(list.count, 301);
  for (int32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.slots[i], i);
  EXPECT_NE(log_.find("texture filename is too long"), std::string::npos);
  list.Free();
  CTexMgr::Shutdown(counting.get());
  CTexMgr::Init(textures_.get(), nullptr);
}

// Key animation: KAN5 tracks with movement stay and enter the motion cache; a file whose
// tracks all have one key gives its record back; a second read of the same file shares it.
TEST_F(It3Reader, KeyAnimationKan5AndKan7) {
  Writer w;
  w.Chunk("INFO", Info("R")).Chunk("CHID", Children({"Moving", "Still", "Blocks", "Curves"}));
  w.Chunk("INFO", Info("Moving", kNodeKeyAnimated)).Chunk("KAN5", Kan5({{0, 1.0f}, {10, 3.0f}}));
  w.Chunk("INFO", Info("Still", kNodeKeyAnimated)).Chunk("KAN5", Kan5({{0, 1.0f}}));
  // KAN7: one translation track image of two keys.
  Writer image;
  image.Raw("KA3_", 4).U32(0x10000).U32(0).U32(2).U32(0).U32(0).Zeros(40);
  for (int k = 0; k < 2; ++k) image.Vec4(static_cast<float>(k), 0, 0, 0).Zeros(48).I32(k * 5).I32(0);
  Writer kan7;
  kan7.U32(2).U32(0).U32(0).U32(0).U32(0).Zeros(20).U32(static_cast<uint32_t>(image.Size())).Packed(image.Data());
  w.Chunk("INFO", Info("Blocks", kNodeKeyAnimated)).Chunk("KAN7", kan7.Data());
  // KAN6: values, 16-bit frames, curve codes, type bytes.
  Writer kan6;
  kan6.U32(2).U32(0).U32(0).U32(0).U32(0).Zeros(20);
  kan6.Vec4(0, 0, 0, 0).Vec4(2, 0, 0, 0).U16(0).U16(8).U16(0).U16(0).U8(0).U8(0);
  w.Chunk("INFO", Info("Curves", kNodeKeyAnimated)).Chunk("KAN6", kan6.Data());
  ASSERT_EQ(Read(root_, w.Data()), 1);
  ASSERT_EQ(root_->m_childcount, 4);
  ASSERT_NE(Child(root_, 3)->m_animat, nullptr);
  EXPECT_EQ(Child(root_, 3)->m_animat->tracks[kTrackPos].count, 2);
  CNode* moving = Child(root_, 0);
  ASSERT_NE(moving->m_animat, nullptr);
  EXPECT_EQ(moving->m_animat->tracks[kTrackPos].count, 2);
  EXPECT_GE(moving->m_animat->m_cacheindex, 0);
  EXPECT_EQ(Child(root_, 1)->m_animat, nullptr);
  ASSERT_NE(Child(root_, 2)->m_animat, nullptr);
  EXPECT_EQ(Child(root_, 2)->m_animat->tracks[kTrackPos].count, 2);
  // Rotation and scale are missing on key-animated nodes: logged, loading goes on.
  EXPECT_NE(log_.find("回転"), std::string::npos);

  CNode* second = NewNode();
  ASSERT_EQ(Read(second, w.Data()), 1);
  EXPECT_EQ(Child(second, 0)->m_animat, moving->m_animat);
  DeleteNode(second);
}

// A second model of the same file takes its packs from the mesh cache; load flag 0x1 reads
// its own.
TEST_F(It3Reader, SecondReadSharesPacks) {
  Writer w;
  w.Chunk("INFO", Info("Mesh")).Chunk("VPA5", StreamPack("VPA5", 3, {0, 1, 2}));
  ASSERT_EQ(Read(root_, w.Data()), 1);
  CNode* second = NewNode();
  CNode* own = NewNode();
  ASSERT_EQ(Read(second, w.Data()), 1);
  ASSERT_EQ(Read(own, w.Data(), kModelLoadPrivateMesh), 1);
  EXPECT_EQ(second->m_vpack, root_->m_vpack);
  EXPECT_EQ(second->m_vpackset, root_->m_vpackset);
  EXPECT_NE(own->m_vpack, root_->m_vpack);
  DeleteNode(second);
  DeleteNode(own);
  EXPECT_EQ(root_->m_vpack[0].vertexcount, 3);  // still alive for the first model
}

// Nodes named like bones take no mesh; VP11 blocks go through the pack reader.
TEST_F(It3Reader, BonesTakeNoMesh) {
  Writer w;
  w.Chunk("INFO", Info("Bone_arm")).Chunk("VPA5", StreamPack("VPA5", 3, {0, 1, 2}));
  ASSERT_EQ(Read(root_, w.Data()), 1);
  EXPECT_EQ(root_->m_vpack, nullptr);
}

}  // namespace

namespace {

// A tree of three triangles: a root over two leaves, leaf 1 listing triangles 2 and 0, leaf 2
// triangle 1; in the 16-bit form (ATRE) or the 32-bit one (ATR2).
Bytes TreeBody(bool wide) {
  it3::Writer tris, nodes, indices;
  for (int k = 0; k < 3; ++k) {
    const float x = static_cast<float>(k);
    tris.F32(0).F32(0).F32(1).F32(-x);
    tris.F32(x).F32(0).F32(x).F32(x + 1).F32(0).F32(x).F32(x).F32(1).F32(x);
    tris.F32(x).F32(0).F32(x).F32(x + 1).F32(1).F32(x);
  }
  const int32_t links[3][4] = {{1, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 1, 2}};
  for (const auto& n : links) {
    nodes.F32(-1).F32(-1).F32(-1).F32(1).F32(1).F32(1);
    for (int32_t v : n) wide ? nodes.I32(v) : nodes.U16(static_cast<uint16_t>(v));
  }
  for (uint32_t i : {2u, 0u, 1u}) wide ? indices.U32(i) : indices.U16(static_cast<uint16_t>(i));
  it3::Writer w;
  w.U32(3).U32(3).U32(3).Packed(tris.Data()).Packed(nodes.Data()).Packed(indices.Data());
  return w.Data();
}

// The reader hands both tree chunks to the same checks and gives the node the same tree. A tree
// stays only on collision geometry with vertex packs (flag 0x4 here).
TEST_F(It3Reader, CollisionTreeChunksOfBothFormsGiveOneTree) {
  Writer w;
  w.Chunk("INFO", Info("Scene")).Chunk("CHID", Children({"narrow", "wide", "bad"}));
  const Bytes pack = StreamPack("VPA5", 3, {0, 1, 2});
  w.Chunk("INFO", Info("narrow", 0x4)).Chunk("VPA5", pack).Chunk("ATRE", TreeBody(false));
  w.Chunk("INFO", Info("wide", 0x4)).Chunk("VPA5", pack).Chunk("ATR2", TreeBody(true));
  Bytes bad = TreeBody(false);
  bad.resize(bad.size() - 3);  // cut inside the index block
  w.Chunk("INFO", Info("bad", 0x4)).Chunk("VPA5", pack).Chunk("ATRE", bad);
  ASSERT_EQ(Read(root_, w.Data()), 1);
  const VPITree* a = Child(root_, 0)->m_colltree;
  const VPITree* b = Child(root_, 1)->m_colltree;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->nodeCount, b->nodeCount);
  ASSERT_EQ(a->indexCount, b->indexCount);
  EXPECT_EQ(std::memcmp(a->triangles, b->triangles, sizeof(VPITreeTri) * a->triangleCount), 0);
  EXPECT_EQ(std::memcmp(a->nodes, b->nodes, sizeof(VPITreeNode) * a->nodeCount), 0);
  EXPECT_EQ(std::memcmp(a->indices, b->indices, 2u * a->indexCount), 0);
  EXPECT_EQ(Child(root_, 2)->m_colltree, nullptr);  // dropped, with a log
  EXPECT_NE(log_.find("VPITree"), std::string::npos) << log_;
}

}  // namespace
