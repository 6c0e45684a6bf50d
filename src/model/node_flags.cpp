#include "model/node_flags.h"

#include <cstring>

#include "model/node.h"

namespace {

// One node's word, then its children on what is left; the bytes used.
template <typename Node, typename Byte, typename Visit>
int32_t Walk(Node* node, Byte* buffer, int32_t size, Visit visit) {
  if (!node || !buffer || size < 4) return 0;
  visit(node, buffer);
  int32_t used = 4;
  for (int32_t i = 0; i < node->m_childcount && used < size; ++i)
    used += Walk(node->m_children[i], buffer + used, size - used, visit);
  return used;
}

}  // namespace

int32_t SaveNodeFlags(const CNode* node, void* buffer, int32_t size) {
  return Walk(node, static_cast<uint8_t*>(buffer), size,
              [](const CNode* n, uint8_t* at) { std::memcpy(at, &n->m_flags, 4); });
}

int32_t LoadNodeFlags(CNode* node, const void* buffer, int32_t size) {
  return Walk(node, static_cast<const uint8_t*>(buffer), size,
              [](CNode* n, const uint8_t* at) { std::memcpy(&n->m_flags, at, 4); });
}
