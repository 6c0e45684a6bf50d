// Arbitrary bytes as a collision-tree chunk body: the first byte chooses the 16-bit or the
// 32-bit form. The body is handed over in a heap block of exactly its size, so a read past it
// shows under AddressSanitizer; a tree that is accepted is walked from its root as the
// collision queries walk it, checked, copied and freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "libmisc/heap.h"
#include "model/collision.h"
#include "support/it3_writer.h"

namespace {

// Every node reached from the root once at most, every listed triangle inside the tree.
void Walk(const VPITree& tree) {
  std::vector<uint8_t> seen(static_cast<size_t>(tree.nodeCount), 0);
  std::vector<int32_t> stack{0};
  while (!stack.empty()) {
    const int32_t i = stack.back();
    stack.pop_back();
    if (i < 0 || i >= tree.nodeCount || seen[static_cast<size_t>(i)]) __builtin_trap();
    seen[static_cast<size_t>(i)] = 1;
    const VPITreeNode& node = tree.nodes[i];
    if (node.child[0] != 0) {
      stack.push_back(node.child[0]);
      stack.push_back(node.child[1]);
      continue;
    }
    if (node.count < 0 || node.first + node.count > tree.indexCount) __builtin_trap();
    for (int32_t k = node.first; k < node.first + node.count; ++k) {
      if (tree.indices[k] >= tree.triangleCount) __builtin_trap();
      volatile float d = tree.triangles[tree.indices[k]].d;
      (void)d;
    }
  }
}

it3::Bytes SmallTree(bool wide) {
  it3::Writer tris, nodes, indices;
  for (int t = 0; t < 2; ++t)
    for (int f = 0; f < 19; ++f) tris.F32(static_cast<float>(t + f));
  const int32_t rows[3][4] = {{1, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}};
  for (const auto& r : rows) {
    for (int f = 0; f < 6; ++f) nodes.F32(f < 3 ? -1.0f : 1.0f);
    if (wide) {
      nodes.I32(r[0]).I32(r[1]).I32(r[2]).I32(r[3]);
    } else {
      for (int32_t v : r) nodes.U16(static_cast<uint16_t>(v));
    }
  }
  for (uint32_t i : {1u, 0u}) wide ? indices.U32(i) : indices.U16(static_cast<uint16_t>(i));
  it3::Writer w;
  w.U8(wide ? 1 : 0).U32(2).U32(3).U32(2);
  w.Packed(tris.Data()).Packed(nodes.Data()).Packed(indices.Data(), it3::Packing::kBitStream);
  return w.Data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Quiet();
  MemInit();
  fuzz::WriteSeeds(*argc, *argv, {{"narrow", SmallTree(false)}, {"wide", SmallTree(true)}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool wide = (data[0] & 1) != 0;
  const size_t bytes = size - 1;
  auto* body = static_cast<uint8_t*>(MemAlloc(bytes ? bytes : 1));
  if (bytes) std::memcpy(body, data + 1, bytes);
  VPITree* tree = VPITreeRead(body, static_cast<int64_t>(bytes), wide);
  MemFree(body);
  if (tree) {
    Walk(*tree);
    VPITree* copy = VPITreeCopy(tree);
    VPITreeFree(tree);
    if (copy) Walk(*copy);
    VPITreeFree(copy);
  }
  return 0;
}
