#include "field/env_presets.h"

#include <cmath>
#include <cstring>

#include "field/map_list.h"
#include "field/arb_cursor.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_apply.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "render/texture/tex_mgr.h"

namespace {

// The smallest preset the file can hold: two one-byte text items and the fixed fields.
constexpr size_t kMinPresetBytes = 7 + 92 + 7 + 3 * 96 + 136;

bool ReadFloats(ArbCursor* c, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!c->F32(&out[i])) return false;
  return true;
}

bool ReadPreset(ArbCursor* c, EnvPreset* p) {
  if (!c->Text(p->name, sizeof(p->name))) return false;
  if (!c->I32(&p->kind) || !c->I32(&p->areaId) || !c->I32(&p->mapId)) return false;
  if (!c->U32(&p->keepOrigin) || !ReadFloats(c, p->origin, 2)) return false;
  if (!c->U32(&p->keepEnvColor) || !ReadFloats(c, p->envColor, 3)) return false;
  if (!c->U32(&p->keepColor1) || !ReadFloats(c, p->color1, 4)) return false;
  if (!c->U32(&p->keepColor2) || !ReadFloats(c, p->color2, 3)) return false;
  if (!c->U32(&p->keepPicture) || !c->I32(&p->picturePresent) || !ReadFloats(c, p->picture, 2)) return false;
  if (!c->Text(p->pictureName, sizeof(p->pictureName))) return false;
  for (EnvPresetBlock& b : p->env)
    if (!c->U32(&b.keep) || !c->I32(&b.enabled) || !ReadFloats(c, &b.entries[0][0], 22)) return false;
  if (!c->U32(&p->keepGlare) || !ReadFloats(c, p->glare, 8)) return false;
  if (!c->U32(&p->keepDof) || !ReadFloats(c, p->dof, 5)) return false;
  if (!c->U32(&p->keepGradation) || !ReadFloats(c, p->gradation, 11)) return false;
  if (!c->U32(&p->keepVolume) || !ReadFloats(c, p->volume, 6)) return false;
  p->pictureSlot = -1;
  if (p->picturePresent == 0) {
    p->picture[0] = p->picture[1] = 0.0f;
    p->pictureName[0] = 0;
  }
  for (int32_t k = 0; k < 3; ++k) p->envEnabled[k][0] = p->envEnabled[k][1] = p->env[k].enabled != 0;
  return true;
}

}  // namespace

void FreeEnvPresets(FieldMap* map) {
  for (int32_t i = 0; map->presets && i < map->presetCount; ++i)
    if (CTexMgr* textures = CurrentTexMgr(); map->presets[i].pictureSlot > 0 && textures)
      ReleaseTex(textures, map->presets[i].pictureSlot, 0);
  MemFree(map->presets);
  map->presets = nullptr;
  map->presetCount = 0;
}

void ApplyEnvPreset(FieldScene* scene, EnvPreset* p, bool ignoreKeep) {
  FieldMap* map = &scene->map;
  auto take = [ignoreKeep](uint32_t keep) { return ignoreKeep || keep == 0; };
  if (ignoreKeep) {
    ApplyAreaId(scene, p->areaId);
    ApplyMapId(scene, p->areaId, p->mapId, false);
  }
  if (take(p->keepOrigin)) {
    for (int32_t i = 0; i < 2; ++i) {
      scene->menuOrigin[i] = RoundAddHalfTrunc(p->origin[i]);
      scene->menuOriginF[i] = static_cast<float>(scene->menuOrigin[i]);
    }
  }
  if (take(p->keepEnvColor)) {
    map->envColorTarget = {p->envColor[0], p->envColor[1], p->envColor[2], 1.0f};
    scene->envColorTargetCopy = map->envColorTarget;
  }
  if (take(p->keepColor1)) {
    map->sceneColor1 = {p->color1[0], p->color1[1], p->color1[2], p->color1[3]};
    map->colorHold = 0;
  }
  if (take(p->keepColor2)) map->sceneColor2 = {p->color2[0], p->color2[1], p->color2[2], 0.0f};
  if (take(p->keepPicture)) {
    if (p->pictureSlot < 0 && p->pictureName[0]) p->pictureSlot = LoadMapTexture(p->pictureName);
    map->picture2.a = p->picture[0] > 0.0f ? p->picture[0] : 0.0f;
    map->picture2.b = p->picture[1] > 0.0f ? p->picture[1] : 0.0f;
    map->picture2.slot = p->pictureName[0] ? p->pictureSlot : -1;
    map->picture2.flag = map->picture2.slot > 0 ? 1 : 0;
  }
  for (int32_t k = 0; k < 3; ++k) {
    if (!take(p->env[k].keep)) continue;
    ApplyEnvState(scene, k, p->env[k].enabled != 0);
    ApplyEnvEntry(scene, k, 0, p->env[k].entries[0]);
    ApplyEnvEntry(scene, k, 1, p->env[k].entries[1]);
  }
  if (take(p->keepGlare)) ApplyGlare(scene, p->glare);
  if (take(p->keepDof)) ApplyDof(scene, p->dof);
  if (take(p->keepGradation)) ApplyGradation(scene, p->gradation);
  if (take(p->keepVolume)) {
    map->volumeFirst = map->volumeFirstCopy = {p->volume[0], p->volume[1], p->volume[2], 0.0f};
    map->volumeSecond = map->volumeSecondCopy = {p->volume[3], p->volume[4], p->volume[5], 0.0f};
  }
}

bool ReadEnvironmentPresets(FieldScene* scene, ArbCursor* cursor) {
  int32_t n = 0;
  if (!cursor->I32(&n)) return false;
  FieldMap* map = &scene->map;
  FreeEnvPresets(map);
  if (n < 1) {
    ErrorLog("read arb ... MAP_ENV arien.\n");
    return true;
  }
  const size_t fit = cursor->Left() / kMinPresetBytes;
  if (static_cast<size_t>(n) > fit) {
    ErrorLog("read arb ... MAP_ENV %d oosugi.\n", n);
    n = static_cast<int32_t>(fit);
    if (n == 0) {
      cursor->failed = true;
      return false;
    }
  }
  auto* list = static_cast<EnvPreset*>(MemCalloc(static_cast<size_t>(n), sizeof(EnvPreset)));
  if (!list) {
    ErrorLog("mem tarin : MAP_ENV\n");
    cursor->failed = true;
    return false;
  }
  int32_t read = 0;
  for (; read < n; ++read) {
    EnvPreset* p = &list[read];
    if (!ReadPreset(cursor, p)) break;
    if (p->kind == 0) ApplyEnvPreset(scene, p, true);
  }
  if (read == 0) {
    MemFree(list);
  } else {
    map->presets = list;
    map->presetCount = read;
  }
  MapListRow row{};
  map->mapListValue = FindMapListRow(scene->context, map->mapId, &row) >= 0 ? row.value : 0.0f;
  return read == n;
}
