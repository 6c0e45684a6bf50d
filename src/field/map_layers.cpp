#include "field/map_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "field/map_list.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "libmisc/heap.h"
#include "model/mesh_hit.h"
#include "model/node.h"

namespace {

constexpr float kRayTop = 10000.0f;
constexpr uint32_t kRoofMask = 0x24;
constexpr int32_t kRoofKind = 2;
constexpr int32_t kFloorKind = 3;

int32_t HitCheck(CNode* node, int32_t* done, float* bestSq, uint32_t mask, const Vec4* a, const Vec4* b, MeshHit* hit,
                 int32_t attr) {
  const auto hook = GetFieldArea().hooks.hitCheckMesh;
  return hook ? hook(node, done, bestSq, mask, a, b, hit, 1, 0, attr)
              : CNode::HitCheckMesh(node, done, bestSq, mask, a, b, hit, 1, 0, attr);
}

// The nearest hit of the layer model's first list on the segment a-b; false without one.
bool NearestHit(CNode* layer, uint32_t mask, int32_t kind, const Vec4& a, const Vec4& b, MeshHit* out) {
  if (!layer->m_collnodes) return false;
  float bestSq = kMeshHitFar;
  bool any = false;
  for (int32_t i = 0; i < layer->m_collnodecount; ++i) {
    MeshHit hit{};
    int32_t done = 0;
    if (HitCheck(layer->m_collnodes[i], &done, &bestSq, mask, &a, &b, &hit, kind)) {
      *out = hit;
      any = true;
    }
    if (done) break;
  }
  return any;
}

bool IsFloorNode(const CNode* n) {
  static constexpr char kLayer[] = "layer";
  for (int32_t i = 0; i < 5; ++i) {
    char c = n->m_name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kLayer[i]) return false;
  }
  return true;
}

int32_t FloorNumber(const CNode* n) { return std::atoi(n->m_name + 5); }

bool BeginsWith(const char* name, const char* prefix, int32_t length) {
  return length <= 0 || std::strncmp(name, prefix, static_cast<size_t>(length)) == 0;
}

bool BeginsWithNoCase(const char* name, const char* prefix, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    char a = name[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
    if (!a) return true;
  }
  return true;
}

}  // namespace

bool BuildLayerParts(FieldScene* scene) {
  FieldMap* map = &scene->map;
  MemFree(map->layerNodes);
  map->layerNodes = nullptr;
  map->layerAlpha = nullptr;
  map->layerHit = nullptr;
  map->layerCount = 0;
  CNode* layer = map->layerModel;
  if (!layer || !layer->m_collnodes || layer->m_collnodecount <= 0) return false;
  const size_t n = static_cast<size_t>(layer->m_collnodecount);
  auto* block = static_cast<uint8_t*>(MemCalloc(1, n * (sizeof(CNode*) + sizeof(float) + 1)));
  if (!block) return false;
  map->layerNodes = reinterpret_cast<CNode**>(block);
  map->layerAlpha = reinterpret_cast<float*>(block + n * sizeof(CNode*));
  map->layerHit = block + n * (sizeof(CNode*) + sizeof(float));
  for (size_t i = 0; i < n; ++i) {
    map->layerNodes[i] = layer->m_collnodes[i];
    map->layerAlpha[i] = 1.0f;
  }
  map->layerCount = static_cast<int32_t>(n);
  return true;
}

void ScaleNodeColor(CNode* node, const Vec4& color) {
  if (!node) return;
  for (int32_t i = 0; i < node->m_childcount; ++i) ScaleNodeColor(node->m_children[i], color);
  node->m_color.x *= color.x;
  node->m_color.y *= color.y;
  node->m_color.z *= color.z;
  node->m_color.w *= color.w;
}

void ScaleNodeAlpha(CNode* node, float factor) {
  if (!node) return;
  for (int32_t i = 0; i < node->m_childcount; ++i) ScaleNodeAlpha(node->m_children[i], factor);
  node->m_color.w *= factor;
}

void TintLayerNodes(bool firstLevel, CNode* node, int32_t storey, const char* prefix, int32_t length, const Vec4& dim,
                    const Vec4& hidden) {
  if (!node || BeginsWith(node->m_name, prefix, length)) return;
  for (int32_t i = 0; i < node->m_childcount; ++i) {
    CNode* child = node->m_children[i];
    if (!child) continue;
    if (firstLevel && IsFloorNode(child)) {
      if (storey >= 0 && FloorNumber(child) != storey + 1) ScaleNodeColor(child, hidden);
      TintLayerNodes(false, child, storey, prefix, length, dim, hidden);
    } else if (!BeginsWith(child->m_name, prefix, length)) {
      ScaleNodeColor(child, dim);
    }
  }
}

void UpdateLayerModel(FieldScene* scene) {
  FieldMap* map = &scene->map;
  if (map->layerCount <= 0 || !map->layerModel) return;
  const float step = scene->frameStep * 0.1f;
  const bool snap = FieldFlag(scene, 544) == 1;
  std::memset(map->layerHit, 0, static_cast<size_t>(map->layerCount));
  if (scene->leader.present) {
    const Vec4& p = scene->leader.position;
    Vec4 top{p.x, p.y, p.z + kRayTop, 0.0f};
    const Vec4 bottom{p.x, p.y, p.z + 0.5f, 0.0f};
    // Each roof found moves the top end below it, so stacked roofs are all found.
    while (bottom.z < top.z) {
      MeshHit hit{};
      if (!NearestHit(map->layerModel, kRoofMask, kRoofKind, top, bottom, &hit)) break;
      const float nextTop = hit.point.z - 0.1f;
      if (!(nextTop < top.z)) break;
      top.z = nextTop;
      for (int32_t i = 0; i < map->layerCount; ++i) {
        if (map->layerNodes[i] != hit.node || map->layerHit[i]) continue;
        map->layerHit[i] = 1;
        map->layerAlpha[i] -= step;
        if (map->layerAlpha[i] < 0.0f || snap) map->layerAlpha[i] = 0.0f;
        break;
      }
    }
  }
  for (int32_t i = 0; i < map->layerCount; ++i) {
    if (!map->layerHit[i]) {
      map->layerAlpha[i] += step;
      if (map->layerAlpha[i] > 1.0f || snap) map->layerAlpha[i] = 1.0f;
    }
    ScaleNodeAlpha(map->layerNodes[i], map->layerAlpha[i]);
  }
  const bool bright = FieldFlag(scene, 533) == 1;
  const float base = bright ? 0.85f : 0.5f;
  const float a = bright ? 1.0f : 0.5f;
  bool alt = false;
  if (map->mapListRow >= 0) {
    MapListRow row{};
    alt = MapListRowAt(scene->context, map->mapListRow, &row) && row.altTint;
  }
  const Vec4 dim = alt ? Vec4{base, base / 2, base / 2, a} : Vec4{base / 2, base / 2, base, a};
  const Vec4 hidden{0.0f, 0.0f, 0.0f, 0.0f};
  TintLayerNodes(true, map->layerModel, scene->currentStorey, map->baseName,
                 static_cast<int32_t>(std::strlen(map->baseName)), dim, hidden);
}

bool GetMapFloorHeight(FieldScene* scene, const Vec4& position, int32_t* storey) {
  if (!scene || !scene->map.layerModel) return false;
  Vec4 top = position;
  const Vec4 bottom{position.x, position.y, position.z - kRayTop, position.w};
  // Each non-floor hit moves the top end just below it; the walk ends below the segment.
  while (top.z > bottom.z) {
    MeshHit hit{};
    if (!NearestHit(scene->map.layerModel, kNodeCollidable, kFloorKind, top, bottom, &hit) || !hit.node) break;
    if (IsFloorNode(hit.node)) {
      const int32_t n = FloorNumber(hit.node) - 1;
      *storey = n < 0 ? 0 : n;
      return true;
    }
    const float z = hit.point.z - 0.001f;
    if (!(z < top.z)) break;
    top = {hit.point.x, hit.point.y, z, top.w};
  }
  *storey = FieldFlag(scene, 535);
  return false;
}

void ShowNodeTreeByPrefix(CNode* node, const char* prefix, int32_t length, int32_t mode, bool inside) {
  if (!node) return;
  const auto show = [node] {
    if (!(node->m_flagsbackup & kNodeHidden)) node->m_flags &= ~kNodeHidden;
  };
  if (inside || BeginsWithNoCase(node->m_name, prefix, length)) {
    if (mode == 1) {
      inside = true;
      show();
    }
  } else if (mode == 0) {
    show();
  }
  for (int32_t i = 0; i < node->m_childcount; ++i) ShowNodeTreeByPrefix(node->m_children[i], prefix, length, mode, inside);
}

namespace {

constexpr int32_t kMaxFloorRows = 32;
constexpr float kFloorTextSize = 32.0f;
constexpr float kFloorRowStep = 39.0f;

uint32_t WithAlpha(uint32_t rgb, float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f) * 255.0f;
  return (static_cast<uint32_t>(a + 0.5f) << 24) | (rgb & 0xffffffu);
}

}  // namespace

void DrawMapIconsOfArea(FieldScene* scene, float x, float y, float alpha, int32_t row, int32_t leaderStorey,
                        int32_t currentStorey, float timer) {
  MapListRow entry{};
  const bool found = scene && MapListRowAt(scene->context, row, &entry);
  const int32_t count = found ? std::clamp(entry.floors, 0, kMaxFloorRows) : 0;
  const char* names[kMaxFloorRows] = {};
  for (int32_t i = 0; i < count; ++i) names[i] = i <= 14 && entry.floorNames[i] ? entry.floorNames[i] : "";
  DrawFloorList(scene, names, count, x, y, alpha, leaderStorey, currentStorey, timer);
}

void DrawFloorList(FieldScene* scene, const char* const* names, int32_t count, float x, float y, float alpha,
                   int32_t leaderStorey, int32_t currentStorey, float timer) {
  const FieldHooks& hooks = GetFieldArea().hooks;
  const char* hiddenText = hooks.hiddenFloorText ? hooks.hiddenFloorText() : "";
  auto width = [&](const char* text) { return hooks.textWidth ? hooks.textWidth(text, kFloorTextSize) : 0.0f; };
  const float left = x + 128.0f;
  float w = 230.0f;
  for (int32_t j = 0; j < count; ++j) w = std::max(w, width(names[j]) + 16.0f);
  const float right = left + w;
  const uint32_t hidden = static_cast<uint32_t>(FieldFlag(scene, 752));
  for (int32_t j = 0; j < count; ++j) {
    const float top = y + kFloorRowStep * static_cast<float>(j);
    if (hooks.drawPanel) hooks.drawPanel(5, left, top, right, top + 33.0f, WithAlpha(0x4f4f4f, 0.75f * alpha));
    const char* text = j < 32 && (hidden >> j) & 1u ? hiddenText : names[j];
    const uint32_t rgb = j == currentStorey ? 0xffffff : 0x7f7f7f;
    if (hooks.drawText) hooks.drawText(text, (left + right) * 0.5f, top + 3.0f, kFloorTextSize, WithAlpha(rgb, alpha));
    if (j == leaderStorey && hooks.drawIconCell) {
      const float textLeft = (left + right) * 0.5f - width(text) * 0.5f;
      hooks.drawIconCell(FieldFlag(scene, 763), textLeft - 40.0f, top - 3.0f, 38.0f, 38.0f, alpha);
    }
  }
  if (hooks.drawMarker)
    hooks.drawMarker(x + 16.0f + 8.0f * std::sin(0.1f * timer),
                     kFloorRowStep * static_cast<float>(currentStorey) + y + 16.5f, alpha);
}
