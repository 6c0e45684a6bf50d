#include "game/map_rules.h"

#include <cmath>

#include "game/context_sizes.h"
#include "game/map_services.h"
#include "libmisc/errorlog.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr uint32_t kPickable = 4;

bool FlagSet(int32_t n) { return n >= 0 && n < kGameFlagCount && MapFlag(n) != 0; }

void MarkPickable(CNode* node) {
  node->m_flags |= kPickable;
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children && node->m_children[i]) MarkPickable(node->m_children[i]);
}

// The segment against the meshes of every node of the tree, whatever their attribute.
bool MeshesHit(CNode* node, const Vec4& start, const Vec4& end, uint32_t mask) {
  // With a record the result is 1 for any hit (without one it would be the node's attribute).
  MeshHit hit{};
  int32_t done = 0;
  float bestSq = kMeshHitFar;
  if (CNode::HitCheckMesh(node, &done, &bestSq, mask, &start, &end, &hit, 2, 1, 0) != 0) return true;
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children && node->m_children[i] && MeshesHit(node->m_children[i], start, end, mask)) return true;
  return false;
}

bool PickModel(CNode* model, const Vec4& start, const Vec4& end) {
  if (!model) return false;
  model->BackupFlags();
  MarkPickable(model);
  const bool hit = MeshesHit(model, start, end, kPickable);
  model->RestoreFlags(kPickable);
  return hit;
}

// A sheet's size; both 0 when it has none, so no UV is divided by zero.
void SheetSize(int32_t slot, float* width, float* height) {
  const MapServices& services = GetMapServices();
  int32_t w = 0, h = 0;
  if (slot >= 0 && services.textures) {
    w = TexWidth(services.textures, slot);
    h = TexHeight(services.textures, slot);
  }
  *width = w > 0 ? static_cast<float>(w) : 0.0f;
  *height = h > 0 ? static_cast<float>(h) : 0.0f;
}

float Scale(float v, float size) { return size > 0.0f ? v / size : 0.0f; }

// Cell n of icon sheets of perRow x perRow square cells, whose size the first sheet's width
// gives; inset moves each side half a texel in. The sheet's slot.
int32_t SheetCellUV(const int32_t* sheets, int32_t n, int32_t perRow, bool inset, float* uL, float* vT, float* uR,
                    float* vB) {
  const int32_t perSheet = perRow * perRow;
  const int32_t sheet = n / perSheet;
  const int32_t slot = sheets[sheet];
  float w0, h0, w, h;
  SheetSize(sheets[0], &w0, &h0);
  SheetSize(slot, &w, &h);
  const int32_t c = static_cast<int32_t>(w0) / perRow;
  const int32_t i = n - perSheet * sheet;
  float left = static_cast<float>(i % perRow * c), top = static_cast<float>(i / perRow * c), size = static_cast<float>(c);
  if (inset) {
    left += 0.5f;
    top += 0.5f;
    size -= 1.0f;
  }
  *uL = Scale(left, w);
  *vT = Scale(top, h);
  *uR = Scale(left + size, w);
  *vB = Scale(top + size, h);
  return slot;
}

// The first value of a balance row as an icon cell; 0 without values or for a value no int holds.
int32_t CellOfRow(int32_t row) {
  const BalanceRow r = GetBalanceRow(row);
  if (r.count < 1 || !(std::fabs(r.values[0]) < 2147483520.0f)) return 0;
  return static_cast<int32_t>(r.values[0]);
}

}  // namespace

bool CheckFlagCondition(const EventMarkerRecord* record) {
  for (int32_t i = 0; i < record->requiredCount; ++i) {
    const int32_t n = record->required[i];
    if (n >= 0 && n < kGameFlagCount && MapFlag(n) == 0) return false;
  }
  for (int32_t i = 0; i < record->forbiddenCount; ++i)
    if (FlagSet(record->forbidden[i])) return false;
  return true;
}

const EventMarkerRecord* FindEventMarker(uint8_t any, uint8_t unshown, int32_t mapId, const EventMarkerRecord* after) {
  int32_t count = 0;
  const EventMarkerRecord* records = EventMarkerRecords(&count);
  if (!records) return nullptr;
  int32_t i = 0;
  if (after) {
    if (after < records || after >= records + count) return nullptr;
    i = static_cast<int32_t>(after - records) + 1;
  }
  for (; i < count; ++i) {
    const EventMarkerRecord& r = records[i];
    if (!CheckFlagCondition(&r)) continue;
    if (any || (mapId >= 0 && mapId == r.mapId) || (unshown && any == r.onAreaMap && mapId == r.mapId)) return &r;
  }
  return nullptr;
}

const char* GetEventMarkerText(uint32_t offset) {
  return MapTableText(GetMapTable(MapTableKind::kEventMarker), offset);
}

const char* GetWarpName(const WarpRecord* record) {
  uint32_t offset = record->name;
  if (record->altNameFlag != 0) {
    if (record->altNameFlag > kGameFlagCount - 1)
      ErrorLog("GetFlag flag_no over\n");
    else if (MapFlag(record->altNameFlag) != 0)
      offset = record->altName;
  }
  return MapTableText(GetMapTable(MapTableKind::kWarp), offset);
}

const MapOpenRecord* FindMapOpenEntry(int32_t revealId) {
  int32_t count = 0;
  const MapOpenRecord* records = MapOpenRecords(&count);
  for (int32_t i = 0; i < count; ++i)
    if (records[i].revealId == revealId) return &records[i];
  return nullptr;
}

int32_t MapWorldPick(CNode* first, CNode* second, float x, float y) {
  const Vec4 start{x * 0.5f + 100.0f, 300.0f - y * 0.5f, 10.0f, 1.0f};
  const Vec4 end{start.x, start.y, -10.0f, 1.0f};
  if (PickModel(first, start, end)) return 1;
  if (PickModel(second, start, end)) return 2;
  return 0;
}

int32_t StatusValueToLevel(uint32_t kind, float value) {
  if (kind == 6 || (kind >= 12 && kind <= 14)) return value > 0.0f ? 1 : 0;
  if (kind > 4) return 0;
  const BalanceRow row = GetBalanceRow(static_cast<int32_t>(kind));
  const float step = row.count >= 2 ? row.values[1] : 0.0f;
  // No step, or a value of 0 or less (or not a number): level 0; nothing non-finite is converted.
  if (!(value > 0.0f) || !(step > 0.0f)) return 0;
  const float q = std::floor(value / step);
  if (!(q < 2.0f)) return 3;
  return static_cast<int32_t>(q) + 1;
}

int32_t GetIconUV(int32_t icon, float* uL, float* vT, float* uR, float* vB, int32_t, uint8_t inset) {
  const int32_t n = icon < 0 || icon > 511 ? 0 : icon;
  return SheetCellUV(GetMapServices().systemIconSheets, n, 16, inset != 0, uL, vT, uR, vB);
}

int32_t GetItemIconUV(GameScene*, int32_t icon, float* uL, float* vT, float* uR, float* vB) {
  const int32_t n = icon < 0 || icon > 79 ? 0 : icon;
  return SheetCellUV(GetMapServices().itemIconSheets, n, 8, false, uL, vT, uR, vB);
}

int32_t GetStatusIconUV(int32_t kind, float* uL, float* vT, float* uR, float* vB, int32_t, uint8_t inset) {
  const MapServices& services = GetMapServices();
  int32_t a = -1;
  if (kind >= 1 && kind <= 12) a = CellOfRow(45 + kind);
  if (kind == 13) a = CellOfRow(45);
  const int32_t slot = services.statusIconSheet;
  float w, h;
  SheetSize(slot, &w, &h);
  const int32_t c = static_cast<int32_t>(w) / 4;
  float left = static_cast<float>(a % 4 * c);
  float right = left + static_cast<float>(c);
  float top = static_cast<float>(a / 4 * (static_cast<int32_t>(h) / 4));
  float bottom = top + static_cast<float>(c);
  if (inset) {
    left += 0.5f;
    top += 0.5f;
    right -= 0.5f;
    bottom -= 0.5f;
  }
  *uL = Scale(left, w);
  *vT = Scale(top, h);
  *uR = Scale(right, w);
  *vB = Scale(bottom, h);
  return slot;
}
