// Stand-ins for the node-list and collision code that is being written alongside; replaced
// when that code lands.
#include <cctype>
#include <cstring>

#include "libmisc/heap.h"
#include "model/collision.h"
#include "model/node.h"
#include "model/vpack.h"

namespace {
bool PrefixFold(const char* name, const char* prefix) {
  for (; *prefix; ++name, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*prefix))) return false;
  return true;
}
}  // namespace

bool CNode::TakesMesh(const CNode* node) {
  return !PrefixFold(node->m_name, "bip") && !PrefixFold(node->m_name, "bone") && !(node->m_flags & 0xe00);
}

bool CNode::IsCamera(const CNode* node) {
  if (node->m_iscamera) return true;
  const char* n = node->m_name;
  const size_t length = std::strlen(n);
  if (std::strncmp(n, "CDL", 3) == 0 && length >= 6) n += 6;
  else if (std::strncmp(n, "OvF", 3) == 0 && length >= 7) n += 7;
  return PrefixFold(n, "camera");
}

int32_t CNode::BuildNodeList() { return 0; }
int32_t CNode::CalcBounds() { return 0; }
CVPackV100* CNode::NewVPacks(int32_t count) {
  auto* packs = static_cast<CVPackV100*>(MemAlloc(sizeof(CVPackV100) * static_cast<size_t>(count)));
  for (int32_t i = 0; packs && i < count; ++i) packs[i].Init();
  return packs;
}
VPackIndex* CNode::NewVPackIndex(int32_t count) {
  auto* index = static_cast<VPackIndex*>(MemAlloc(sizeof(VPackIndex) * static_cast<size_t>(count)));
  for (int32_t i = 0; index && i < count; ++i) index[i].Init();
  return index;
}
int32_t CNode::BuildCollParts(uint32_t) { return 0; }

VPITree* VPITreeRead(const uint8_t*, int64_t, bool) { return nullptr; }
VPITree* VPITreeCopy(const VPITree*) { return nullptr; }
void VPITreeFree(VPITree*) {}
CollPart* CollPartsCopy(const CollPart*, int32_t) { return nullptr; }
void CollPartsFree(CollPart*, int32_t) {}
