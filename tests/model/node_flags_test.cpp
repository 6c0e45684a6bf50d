#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/node.h"
#include "model/node_flags.h"
#include "model_fixture.h"

namespace {

using namespace modeltest;

// A root with two children, each with one child: five words, depth first.
class NodeFlags : public testing::Test {
 protected:
  void SetUp() override {
    CNode* a = m.root.AddChild("a");
    CNode* b = m.root.AddChild("b");
    nodes = {&m.root, a, a->AddChild("a1"), b, b->AddChild("b1")};
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->m_flags = 0x100u + static_cast<uint32_t>(i);
  }
  Model m;
  std::vector<CNode*> nodes;
};

TEST_F(NodeFlags, WordsGoOutAndComeBackDepthFirst) {
  uint32_t words[8] = {};
  ASSERT_EQ(SaveNodeFlags(&m.root, words, sizeof words), 20);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(words[i], 0x100u + i) << i;
  for (CNode* n : nodes) n->m_flags = 0;
  EXPECT_EQ(LoadNodeFlags(&m.root, words, sizeof words), 20);
  for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->m_flags, 0x100u + i) << i;
}

TEST_F(NodeFlags, AShortBufferStopsTheWalkInsideIt) {
  uint8_t bytes[16];
  std::memset(bytes, 0xEE, sizeof bytes);
  EXPECT_EQ(SaveNodeFlags(&m.root, bytes, 10), 8);  // the third word does not fit in 10 bytes
  EXPECT_EQ(bytes[8], 0xEE);
  EXPECT_EQ(SaveNodeFlags(&m.root, nullptr, 20), 0);
  EXPECT_EQ(SaveNodeFlags(&m.root, bytes, 0), 0);
  EXPECT_EQ(LoadNodeFlags(&m.root, bytes, -4), 0);
}

}  // namespace
