#include "field/map_models.h"

#include <algorithm>
#include <cmath>

#include "libmisc/errorlog.h"
#include "model/node.h"

int32_t MinimapLayerClass(const char* name, uint32_t flags) {
  static constexpr char kLayer[] = "layer";
  bool match = name != nullptr;
  for (int32_t i = 0; match && i < 5; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    match = c == kLayer[i];
  }
  if (match) return 3;
  return (flags & 0x24u) == 0x24u ? 2 : 1;
}

int32_t BuildMinimapLayer(const CNode* root, int32_t* classes, int32_t capacity) {
  if (!root) return 0;
  // A tree never flattened has no node lists to classify.
  if (!root->m_haslists) {
    ErrorLog("Minimap is not optimized.");
    return 0;
  }
  if (!root->m_collnodes) return 0;
  const int32_t count = std::min(root->m_collnodecount, capacity);
  for (int32_t i = 0; i < count; ++i) {
    const CNode* node = root->m_collnodes[i];
    classes[i] = node ? MinimapLayerClass(node->m_name, node->m_flags) : 1;
  }
  return count;
}

void MapLayerBounds(const CNode* root, Vec4* min, Vec4* max) {
  Vec4 lo{999999.0f, 999999.0f, 999999.0f, 0.0f};
  Vec4 hi{-999999.0f, -999999.0f, -999999.0f, 0.0f};
  const int32_t count = root && root->m_meshnodes ? root->m_meshnodecount : 0;
  for (int32_t i = 0; i < count; ++i) {
    const CNode* n = root->m_meshnodes[i];
    if (!n) continue;
    lo.x = std::min(lo.x, n->m_pos.x + n->m_bboxmin.x - 10.0f);
    lo.y = std::min(lo.y, n->m_pos.y + n->m_bboxmin.y - 10.0f);
    lo.z = std::min(lo.z, n->m_pos.z + n->m_bboxmin.z - 1.0f);
    hi.x = std::max(hi.x, n->m_pos.x + n->m_bboxmax.x + 10.0f);
    hi.y = std::max(hi.y, n->m_pos.y + n->m_bboxmax.y + 10.0f);
    hi.z = std::max(hi.z, n->m_pos.z + n->m_bboxmax.z + 1.0f);
  }
  if (count > 0) {
    lo = Vec4{std::floor(lo.x), std::floor(lo.y), std::floor(lo.z), 0.0f};
    hi = Vec4{std::ceil(hi.x), std::ceil(hi.y), std::ceil(hi.z), 0.0f};
  }
  *min = lo;
  *max = hi;
}

MinimapGrid MinimapGridOf(const Vec4& min, const Vec4& max) {
  MinimapGrid g{};
  g.originX = std::floor(min.x * 0.04f) * 25.0f;
  g.originY = std::floor(min.y * 0.04f) * 25.0f;
  g.width = std::floor((max.x - g.originX) * 0.04f + 0.9999f) * 25.0f;
  g.height = std::floor((max.y - g.originY) * 0.04f + 0.9999f) * 25.0f;
  g.lowest = static_cast<int32_t>(std::floor(min.z));
  g.highest = static_cast<int32_t>(std::ceil(max.z));
  return g;
}
