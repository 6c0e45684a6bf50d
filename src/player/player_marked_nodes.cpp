#include <algorithm>
#include <cstring>
#include <vector>

#include "libmisc/heap.h"
#include "model/node.h"
#include "player/player.h"

namespace {

constexpr uint32_t kNodeHidden = 0x20u;

// Depth-first in child order; a hidden node is taken and its children are not visited.
template <typename Take>
void WalkHidden(CNode* root, Take take) {
  std::vector<CNode*> stack{root};
  while (!stack.empty()) {
    CNode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (n->m_flags & kNodeHidden) {
      take(n);
      continue;
    }
    if (!n->m_children) continue;
    for (int32_t i = n->m_childcount - 1; i >= 0; --i) stack.push_back(n->m_children[i]);
  }
}

void HideSubtree(CNode* node) {
  std::vector<CNode*> stack{node};
  while (!stack.empty()) {
    CNode* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    n->m_flags |= kNodeHidden;
    if (!n->m_children) continue;
    for (int32_t i = 0; i < n->m_childcount; ++i) stack.push_back(n->m_children[i]);
  }
}

void FreeNames(CPlayer* p) {
  MemFree(p->MarkedNodeNames);
  p->MarkedNodeNames = nullptr;
  p->MarkedNodeCount = 0;
}

}  // namespace

void CollectMarkedNodes(CPlayer* p) {
  if (!p) return;
  FreeNames(p);
  if (!p->m_model) return;
  int32_t count = 0;
  WalkHidden(p->m_model, [&](CNode*) { ++count; });
  if (count == 0) return;
  auto* names = static_cast<char*>(MemCalloc(static_cast<size_t>(count), kMarkedNameBytes));
  if (!names) return;
  int32_t i = 0;
  WalkHidden(p->m_model, [&](CNode* n) {
    if (i >= count) return;
    char* out = names + i * kMarkedNameBytes;
    const size_t len = strnlen(n->m_name, std::min<size_t>(sizeof n->m_name, kMarkedNameBytes - 1));
    std::memcpy(out, n->m_name, len);
    ++i;
  });
  p->MarkedNodeNames = names;
  p->MarkedNodeCount = count;
}

void UpdateMarkedNodes(CPlayer* p) {
  if (!p || p->MarkedNodeCount <= 0 || !p->MarkedNodeNames || !p->m_model) return;
  for (int32_t i = 0; i < p->MarkedNodeCount; ++i) {
    const char* name = p->MarkedNodeNames + i * kMarkedNameBytes;
    int32_t counter = 0;
    CNode* n = name[0] == '@' ? p->m_model->FindNodePrefix(name + 1, &counter) : p->m_model->FindNode(name, &counter);
    if (n) HideSubtree(n);
  }
  FreeNames(p);
}
