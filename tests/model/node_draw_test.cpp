// The node draw walk and the model passes, with the mesh draw replaced by a recorder: cued
// nodes drawn only in their pass, the lost 1,024th cue, cell fades, the fog root, camera-cell
// tables with out-of-range links, and removing a child.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/matrix_fixture.h"
#include "model/model_area.h"
#include "model/model_fixture.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "render/kernel/render_context.h"
#include "render/kernel/vpack_set.h"
#include "render/mesh/mesh_draw.h"
#include "support/capture.h"

using namespace modeltest;

namespace {

struct Drawn {
  std::string name;
  Vec4 mul;
};

// The draw hook has no user word, so it reaches the test's list through this pointer.
std::vector<Drawn>* g_drawn = nullptr;  // test-only: the fixture points it at its own list

int32_t RecordDraw(RenderContext*, VPackSet*, const MeshDrawRequest& request) {
  if (g_drawn) g_drawn->push_back({static_cast<CNode*>(request.node)->m_name, *request.colorMul});
  return 1;
}

class NodeDraw : public testing::Test {
 protected:
  void SetUp() override {
    g_drawn = &drawn;
    GetModelArea().draw.drawMesh = RecordDraw;
    std::snprintf(root.m_name, sizeof(root.m_name), "model");
    ResetModelCues();
  }
  void TearDown() override {
    for (int32_t i = 0; i < root.m_childcount; ++i) root.m_children[i]->m_vpackset = nullptr;
    root.m_vpackset = nullptr;
    CaptureStdout([&] { root.Release(0); });
    ResetModelArea();
    g_drawn = nullptr;
  }

  // A node ready to draw: prepared, matrix computed this frame, fully shown, no cell.
  CNode* Mesh(const char* name, uint32_t flags = 0, int32_t pass = 0) {
    CNode* n = Child(&root, name, kIdentityMatrix());
    n->m_vpackset = &set;
    n->m_drawready = 1;
    n->m_state |= kStateVisible;
    n->m_alpha = 30;
    n->m_drawgroup = 255;
    n->m_flags |= flags;
    n->m_collattr = pass;
    return n;
  }
  static Matrix44 kIdentityMatrix() {
    Matrix44 m;
    MatrixIdentity(&m);
    return m;
  }
  std::string Names() {
    std::string out;
    for (const Drawn& d : drawn) out += d.name + " ";
    drawn.clear();
    return out;
  }
  void DrawAll(int32_t mask = -1) {
    CaptureStdout([&] { root.Draw(nullptr, nullptr, mask, nullptr, nullptr, -1, -1); });
  }
  void Pass(int32_t pass) {
    CaptureStdout([&] { DrawModelPass(pass); });
  }

  ContextScope scope;
  CNode root;
  VPackSet set;
  std::vector<Drawn> drawn;
};

TEST_F(NodeDraw, CuedNodesDrawOnlyInTheirPass) {
  Mesh("plain");
  Mesh("pass2", kNodeCued, 2);
  Mesh("pass0", kNodeCued, 0);
  Mesh("never", kNodeCued, kNeverCued);
  Mesh("also2", kNodeCued, 2);
  DrawAll();
  EXPECT_EQ(Names(), "plain ");
  scope.ctx->frame.frameSerial = 7;
  Pass(1);
  EXPECT_EQ(Names(), "");
  for (int32_t i = 1; i < root.m_childcount; ++i) {
    const CNode* n = root.m_children[i];
    EXPECT_EQ(n->m_drawframe, n->m_collattr == kNeverCued ? 0u : 7u) << n->m_name;
  }
  Pass(2);
  EXPECT_EQ(Names(), "pass2 also2 ");
  Pass(0);
  EXPECT_EQ(Names(), "pass0 ");
  // Cues live for the frame: the next drawer empties the list first.
  ResetModelCues();
  Pass(2);
  EXPECT_EQ(Names(), "");
}

TEST_F(NodeDraw, MaskColoursAndAlpha) {
  CNode* a = Mesh("a", 0x10);
  Mesh("b");
  DrawAll(0x10);
  EXPECT_EQ(Names(), "a ");
  DrawAll(-1);
  EXPECT_EQ(Names(), "a b ");

  // Colours: the node's times the caller's, alpha scaled by m_alpha / 30; absolute colours
  // ignore the caller's.
  a->m_color = {0.5f, 1, 1, 1};
  a->m_alpha = 15;
  const Vec4 mul{0.5f, 0.5f, 0.5f, 1};
  CaptureStdout([&] { root.Draw(nullptr, nullptr, 0x10, &mul, nullptr, -1, -1); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_FLOAT_EQ(drawn[0].mul.x, 0.25f);
  EXPECT_NEAR(drawn[0].mul.w, 0.5f, 1e-6f);
  drawn.clear();
  a->m_state |= kStateColorsAbsolute;
  CaptureStdout([&] { root.Draw(nullptr, nullptr, 0x10, &mul, nullptr, -1, -1); });
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_FLOAT_EQ(drawn[0].mul.x, 0.5f);
  drawn.clear();

  // Not drawn: hidden alpha, no computed matrix, a bone, a volume node.
  a->m_alpha = 0;
  DrawAll(0x10);
  a->m_alpha = 30;
  a->m_state &= ~kStateVisible;
  DrawAll(0x10);
  a->m_state |= kStateVisible;
  a->m_flags |= 0x200;
  DrawAll(0x10);
  EXPECT_EQ(Names(), "");
}

// The game's culling test sees the node's sphere with its radius scaled by the world matrix; a
// culled node is neither drawn nor cued.
Vec4 g_culledSphere{};  // test-only: what the hook last saw

int32_t CullNamedC(const Vec4* sphere, const NodeCullRecord* record, void* frustum) {
  g_culledSphere = *sphere;
  return record->kind == 0 && frustum == nullptr && record->node->m_name[0] != 'c';
}

TEST_F(NodeDraw, CullingHook) {
  CNode* kept = Mesh("kept");
  kept->m_bsphere = {1, 2, 3, 0.5f};
  for (int i : {0, 5, 10}) kept->m_worldmatrix.m[i] = 2;
  Mesh("culled");
  Mesh("cuedCulled", kNodeCued, 0);
  GetModelArea().draw.cullHook = CullNamedC;
  DrawAll();
  EXPECT_EQ(Names(), "kept ");
  Pass(0);
  EXPECT_EQ(Names(), "");
  EXPECT_EQ(kept->CullTest(nullptr, nullptr, nullptr), 1);
  EXPECT_FLOAT_EQ(g_culledSphere.w, 1.0f);
  EXPECT_FLOAT_EQ(g_culledSphere.y, 2.0f);
}

TEST_F(NodeDraw, TheLastCueSlotIsLostWithItsMessage) {
  CNode* n = Mesh("cued", kNodeCued, 1);
  std::string out;
  for (int32_t k = 0; k < kMaxCues; ++k) {
    const Vec4 mul{static_cast<float>(k), 1, 1, 1};
    const Vec4 add{0, 0, 0, 0};
    const std::string o = CaptureStdout([&] { n->AddCue(nullptr, nullptr, nullptr, &mul, &add, 1); });
    if (k < kMaxCues - 1) {
      EXPECT_EQ(o, "") << k;
    } else {
      out = o;
    }
  }
  EXPECT_NE(out.find("CNode::AddCue() : COMMON_MAXCUE tarin."), std::string::npos);
  Pass(1);
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kMaxCues - 1));
  EXPECT_FLOAT_EQ(drawn.back().mul.x, static_cast<float>(kMaxCues - 2));
}

// A camera-cell table: cell 0 (eye at the origin) links cell 5, where the node lives.
struct CellTable {
  uint8_t bytes[6144] = {};
  void Box(int32_t cell, float lo, float hi) {
    const float box[8] = {lo, lo, lo, 0, hi, hi, hi, 0};
    std::memcpy(bytes + 4096 + cell * 32, box, sizeof(box));
  }
};

TEST_F(NodeDraw, CellFadesTakeThirtyDraws) {
  CNode* n = Mesh("inCell5");
  n->m_drawgroup = 5;
  auto* table = static_cast<CellTable*>(MemAlloc(sizeof(CellTable)));
  new (table) CellTable();
  table->bytes[0] = 1;
  table->bytes[1] = 5;
  table->Box(0, -1, 1);
  root.m_cdl = table;
  NodeDrawState& st = GetModelArea().draw;
  auto drawsUntilStable = [&](int32_t frames) {
    int32_t count = 0;
    for (int32_t f = 0; f < frames; ++f) {
      DrawAll();
      count += static_cast<int32_t>(drawn.size());
      drawn.clear();
    }
    return count;
  };
  st.eye = {0, 0, 0, 0};
  EXPECT_EQ(drawsUntilStable(5), 5);
  EXPECT_EQ(n->m_alpha, 30);
  EXPECT_EQ(st.cellsActive, 0);  // cleared once the tree is walked

  st.eye = {5, 5, 5, 0};  // outside every cell: cell 5 is hidden
  EXPECT_EQ(drawsUntilStable(40), 30);
  EXPECT_EQ(n->m_alpha, 0);

  st.eye = {0, 0, 0, 0};  // back: the first draw only raises the alpha, then 30 draws to full
  DrawAll();
  EXPECT_EQ(Names(), "");
  DrawAll();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NEAR(drawn[0].mul.w, 1.0f / 30, 1e-6f);
  drawn.clear();
  EXPECT_EQ(drawsUntilStable(28), 28);
  EXPECT_EQ(n->m_alpha, 30);

  // With the no-fade byte: hidden at once, shown at once.
  st.noFade = 1;
  st.eye = {5, 5, 5, 0};
  EXPECT_EQ(drawsUntilStable(1), 0);
  st.eye = {0, 0, 0, 0};
  DrawAll();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(n->m_alpha, 30);
}

// Link counts beyond the 63 a record holds and cell numbers of 64 or more come from the file;
// they are ignored.
TEST_F(NodeDraw, CellLinksOutOfRangeAreIgnored) {
  auto* table = static_cast<CellTable*>(MemAlloc(sizeof(CellTable)));
  new (table) CellTable();
  // Cell 63 holds the eye and claims 255 links: 63 real ones (to cell 9), then the boxes,
  // whose zero bytes would name cell 0.
  uint8_t* last = table->bytes + 63 * 64;
  last[0] = 255;
  std::memset(last + 1, 9, 63);
  table->Box(63, -1, 1);
  // Cell 1 also holds the eye and names cells 70 and 200, then cell 3.
  table->bytes[64] = 3;
  table->bytes[65] = 70;
  table->bytes[66] = 200;
  table->bytes[67] = 3;
  table->Box(1, -1, 1);
  root.m_cdl = table;
  NodeDrawState& st = GetModelArea().draw;
  st.eye = {0.5f, 0.5f, 0.5f, 0};
  const Vec4 eye = st.eye;
  ASSERT_EQ(root.UpdateCellVisibility(), 1);
  std::vector<int> visible;
  for (int c = 0; c < kCameraCells; ++c)
    if (st.cellVisible[c]) visible.push_back(c);
  EXPECT_EQ(visible, (std::vector<int>{1, 3, 9, 63}));
  EXPECT_EQ(std::memcmp(&st.eye, &eye, sizeof(eye)), 0);
  // A cell with no links is never tested, even with the eye inside.
  table->bytes[64] = 0;
  last[0] = 0;
  root.UpdateCellVisibility();
  for (int c = 0; c < kCameraCells; ++c) EXPECT_EQ(st.cellVisible[c], 0) << c;
}

TEST_F(NodeDraw, FogRootNames) {
  struct Case {
    const char* name;
    bool root;
    float start, end;
    bool sets;
    float scale;
  };
  const Case cases[] = {
      {"fogset_x", true, 10, 50, true, -1.0f / 40},
      {"fOGSET", true, 10, 50, true, -1.0f / 40},
      {"fogset", true, 50, 50, true, 0.0f},  // end not above start
      {"Fogset", true, 10, 50, false, 0},
      {"fogse", true, 10, 50, false, 0},
      {"fogset", false, 10, 50, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelSettings& s = scope.ctx->settings;
    s.fogEnd = -7;
    s.fogScale = -7;
    CNode parent;
    CNode node;
    std::snprintf(node.m_name, sizeof(node.m_name), "%s", c.name);
    node.m_parent = c.root ? nullptr : &parent;
    node.m_lightparam = {0, 0, c.start, c.end};
    node.m_lightcolor = {0.25f, 0.5f, 0.75f, 1};
    node.m_lightpower = 3;
    CaptureStdout([&] { node.Draw(nullptr, nullptr, -1, nullptr, nullptr, -1, -1); });
    if (!c.sets) {
      EXPECT_EQ(s.fogEnd, -7);
      continue;
    }
    EXPECT_EQ(s.fogEnd, c.end);
    EXPECT_FLOAT_EQ(s.fogScale, c.scale);
    EXPECT_EQ(s.fogWord3, 0);
    EXPECT_EQ(s.fogColor[1], 0.5f);
  }
}

TEST_F(NodeDraw, RemoveChildShiftsTheRest) {
  Mesh("a");
  CNode* b = Mesh("b");
  Mesh("c");
  ASSERT_TRUE(root.ReserveChildren(3, true));  // the reader's name table
  for (int32_t i = 0; i < 3; ++i) std::snprintf(root.m_childnames[i], kNodeNameBytes, "%s", root.m_children[i]->m_name);
  CNode stranger;
  EXPECT_EQ(root.RemoveChild(&stranger), 0);
  EXPECT_EQ(root.m_childcount, 3);
  b->m_vpackset = nullptr;
  CaptureStdout([&] { root.RemoveChild(b); });
  ASSERT_EQ(root.m_childcount, 2);
  EXPECT_STREQ(root.m_children[1]->m_name, "c");
  EXPECT_STREQ(root.m_childnames[1], "c");
  EXPECT_EQ(root.m_children[2], nullptr);
}

}  // namespace
