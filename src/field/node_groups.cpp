#include "field/node_groups.h"

#include <cstring>

#include "field/field_area.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"

namespace {

constexpr uint32_t kHiddenFlag = 0x20;

TCMemMgr* LoDNodePool() {
  TCMemMgr* pool = &GetFieldArea().lodNodes;
  if (!pool->items) TCMemMgr::Create(pool, kLoDNodePool + 1, "CLoDNode");
  return pool;
}

CNode* Match(CNode* model, const char* name, int32_t n) {
  int32_t counter = n;
  return name[0] == '@' ? model->FindNodePrefix(name + 1, &counter) : model->FindNode(name, &counter);
}

int32_t CountMatches(CNode* model, const char* name) {
  if (!name || !name[0]) return 0;
  int32_t n = 0;
  while (Match(model, name, n)) ++n;
  return n;
}

void SetFlagsTree(CNode* node, uint32_t bits) {
  node->m_flags |= bits;
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) SetFlagsTree(node->m_children[i], bits);
}

void ShowLevel(CLoDNode* g, int32_t level, bool show) {
  for (int32_t i = 0; i < g->count[level]; ++i) {
    CNode* n = g->nodes[level][i];
    if (show) {
      n->ClearFlags(kHiddenFlag);
      n->ClearState(kStateFrozen);
    } else {
      SetFlagsTree(n, kHiddenFlag);
      n->SetState(kStateFrozen);
    }
  }
}

void FreeArrays(CLoDNode* g) {
  for (CNode** a : g->nodes) {
    if (!a) continue;
    MemFree(a);
    break;
  }
  std::memset(g->nodes, 0, sizeof g->nodes);
}

}  // namespace

bool CreateLoDNode(CNode* model, const char* name0, const char* name1, const char* name2, const Vec4& position,
                   float nearDist, float farDist) {
  if (!model) return false;
  const char* names[3] = {name0, name1, name2};
  int32_t counts[3];
  int32_t total = 0;
  for (int i = 0; i < 3; ++i) total += counts[i] = CountMatches(model, names[i]);
  if (total == 0) return false;
  auto* g = static_cast<CLoDNode*>(MemCalloc(1, sizeof(CLoDNode)));
  if (!TCMemMgr::Add(LoDNodePool(), g)) return false;
  auto* all = static_cast<CNode**>(MemCalloc(static_cast<size_t>(total), sizeof(CNode*)));
  if (!all) {
    RemoveLoDNode(g);
    return false;
  }
  CNode** next = all;
  for (int i = 0; i < 3; ++i) {
    g->count[i] = counts[i];
    if (counts[i] == 0) continue;
    g->nodes[i] = next;
    for (int32_t n = 0; n < counts[i]; ++n) next[n] = Match(model, names[i], n);
    next += counts[i];
  }
  g->position = position;
  g->nearSq = nearDist * nearDist;
  g->farSq = farDist > 0.0f ? farDist * farDist : -1.0f;
  for (int32_t i = 2; i >= 0; --i) {
    if (g->count[i] == 0) continue;
    g->level = i;
    break;
  }
  for (int32_t i = 0; i < 3; ++i) ShowLevel(g, i, i == g->level);
  return true;
}

void UpdateLoDNodes(const Vec4& eye, float drawDistance) {
  TCMemMgr* pool = LoDNodePool();
  for (int32_t i = 0; i < pool->count; ++i) {
    auto* g = static_cast<CLoDNode*>(pool->items[i]);
    const float dx = eye.x - g->position.x, dy = eye.y - g->position.y, dz = eye.z - g->position.z;
    const float d = (dx * dx + dy * dy + dz * dz) / drawDistance;
    const int32_t level = g->farSq >= 0.0f && d > g->farSq ? 2 : d > g->nearSq ? 1 : 0;
    if (level == g->level) continue;
    ShowLevel(g, level, true);
    for (int32_t k = 0; k < 3; ++k)
      if (k != level) ShowLevel(g, k, false);
    g->level = level;
  }
}

void RemoveLoDNode(CLoDNode* group) { TCMemMgr::Remove(LoDNodePool(), group); }

void RemoveAllLoDNodes() {
  TCMemMgr* pool = LoDNodePool();
  for (int32_t i = pool->count - 1; i >= 0; --i) {
    auto* g = static_cast<CLoDNode*>(pool->items[i]);
    FreeArrays(g);
    TCMemMgr::Remove(pool, g);
  }
}

int32_t LoDNodeCount() { return LoDNodePool()->count; }

CLoDNode* LoDNodeAtIndex(int32_t index) {
  TCMemMgr* pool = LoDNodePool();
  return index >= 0 && index < pool->count ? static_cast<CLoDNode*>(pool->items[index]) : nullptr;
}
