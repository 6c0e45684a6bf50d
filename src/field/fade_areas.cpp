#include "field/fade_areas.h"

#include <cstdio>
#include <cstring>

#include "field/field_area.h"
#include "chara/map_query.h"
#include "field/field_map.h"
#include "field/map_node_anime.h"
#include "libmisc/errorlog.h"
#include "model/mesh_hit.h"
#include "model/node.h"

namespace {

bool Upper(char c) { return c >= 'A' && c <= 'Z'; }

void PointDrawValue(CNode* node, int32_t* value, void (*point)(CNode*, int32_t*)) {
  point(node, value);
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) PointDrawValue(node->m_children[i], value, point);
}

void PointModel(CNode* model, const char* name, int32_t* value) {
  void (*point)(CNode*, int32_t*) = GetFieldArea().csFadeHooks.pointDrawValue;
  if (!model || !point) return;
  int32_t n = 0;
  for (;;) {
    int32_t counter = n++;
    CNode* node = model->FindNodePrefix(name, &counter);
    if (!node) break;
    PointDrawValue(node, value, point);
  }
}

}  // namespace

void ClearCsFadeSlots(CsFadeSlots* slots, int32_t drawValue) {
  std::memset(slots, 0, sizeof *slots);
  slots->drawValue = drawValue;
}

const char* CsFadedName(const char* nodeName) {
  const char* p = nodeName;
  while (Upper(p[0]) && Upper(p[1]) && p[2] == '_') p += 3;
  return p;
}

CNode* CsFadeSegmentTest(FieldScene* scene, const Vec4* from, const Vec4* to, uint32_t mask) {
  const CollisionMeshList& list = scene->map.collision;
  for (int32_t i = 0; list.nodes && list.attrs && i < list.count; ++i) {
    CNode* node = list.nodes[i];
    if (!node || !(list.attrs[i] & mask)) continue;
    int32_t done = 0;
    float bestSq = kMeshHitFar;
    MeshHit hit{};
    if (CNode::HitCheckMesh(node, &done, &bestSq, kNodeCollidable, to, from, &hit, 0, 1, 0)) return node;
  }
  return nullptr;
}

void CutSceneCollision(CsFadeSlots* slots, FieldScene* scene, const Vec4& leader) {
  const CsFadeHooks& hooks = GetFieldArea().csFadeHooks;
  CNode* hits[kCsFadeHitMax];
  int32_t count = 0;
  const bool test = FieldFlag(scene, 622) == 0 && FieldFlag(scene, 615) == 0 &&
                    (FieldFlag(scene, 629) == 0 || FieldFlag(scene, 585) == 0);
  if (test && hooks.segmentTest) {
    const Vec4 from{leader.x, leader.y, leader.z + 0.1f, leader.w};
    const Vec4 to{leader.x, leader.y, leader.z + 2.0f, leader.w};
    while (CNode* node = hooks.segmentTest(scene, &from, &to, kCsFadeAttr)) {
      if (count == kCsFadeHitMax) {
        ErrorLog("CS_ atari hit oosugi.\n");
        break;
      }
      // Cleared so that the next test finds the next node; set again below.
      node->m_flags &= ~kNodeCollidable;
      hits[count++] = node;
    }
  }
  for (int32_t s = 0; s < kCsFadeSlots; ++s) {
    if (!slots->names[s][0]) continue;
    bool held = false;
    for (int32_t i = 0; i < count && !held; ++i) held = std::strcmp(hits[i]->m_name, slots->names[s]) == 0;
    if (held) continue;
    PlayModelNodeAnime(scene, slots->patterns[s], "CS_fadeed", 0);
    slots->names[s][0] = 0;
    slots->patterns[s][0] = 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    const char* name = hits[i]->m_name;
    bool held = false;
    for (int32_t s = 0; s < kCsFadeSlots && !held; ++s) held = std::strcmp(slots->names[s], name) == 0;
    if (held) continue;
    int32_t slot = -1;
    for (int32_t s = 0; s < kCsFadeSlots && slot < 0; ++s)
      if (!slots->names[s][0]) slot = s;
    if (slot < 0) {
      ErrorLog("CS_ atari oosugi.\n");
      break;
    }
    std::snprintf(slots->names[slot], sizeof slots->names[slot], "%s", name);
    const char* faded = CsFadedName(name);
    std::snprintf(slots->patterns[slot], sizeof slots->patterns[slot], "@%.62s", faded);
    if (!faded[0]) continue;  // held without a fade
    PlayModelNodeAnime(scene, slots->patterns[slot], "CS_fadest", 0);
    const char* pattern = slots->patterns[slot] + 1;
    PointModel(scene->map.mainModel, pattern, &slots->drawValue);
    PointModel(scene->map.secondModel, pattern, &slots->drawValue);
    PointModel(scene->map.layerModel, pattern, &slots->drawValue);
  }
  for (int32_t i = 0; i < count; ++i) hits[i]->m_flags |= kNodeCollidable;
}
