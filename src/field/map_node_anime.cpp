// Clips put on named nodes of the current map's models and of the submaps' level models.
#include "field/map_node_anime.h"

#include <cmath>

#include "field/field_map.h"
#include "field/submaps.h"
#include "model/clip_sequence.h"
#include "model/node.h"

namespace {

void PutOnModel(CNode* model, const char* search, bool prefix, const char* clip, int32_t start, int32_t index) {
  if (!model) return;
  for (int32_t n = 0;; ++n) {
    int32_t counter = n;
    CNode* node = prefix ? model->FindNodePrefix(search, &counter) : model->FindNode(search, &counter);
    if (!node) return;
    if (index >= 1 && (!MotionListHasList(node) || MotionListsHoldClipAt(node, clip, index))) continue;
    MotionListSetClip(node, clip, start, index);
  }
}

}  // namespace

void PlayModelNodeAnime(FieldScene* scene, const char* name, const char* clip, int32_t index) {
  if (!scene || !name || !clip || !*name) return;
  const bool prefix = name[0] == '@';
  const char* search = prefix ? name + 1 : name;
  // Half away from zero, kept within what an int holds.
  const float t = std::round(scene->mapTime);
  const int32_t start = t > -2.0e9f && t < 2.0e9f ? static_cast<int32_t>(t) : 0;
  FieldMap& map = scene->map;
  for (CNode* model : {map.mainModel, map.secondModel, map.layerModel})
    PutOnModel(model, search, prefix, clip, start, index);
  const int32_t count = SubMapCount();
  for (int32_t i = 0; i < count; ++i)
    if (CSubMap* sub = SubMapAtIndex(i))
      for (CNode* model : sub->lod.slotModels) PutOnModel(model, search, prefix, clip, start, index);
}
