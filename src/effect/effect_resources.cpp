// What the elements of a data set bind outside it: textures in the game's texture manager,
// models through the model cache, sounds through the sound preload; their protection against
// group releases while effects may draw them, and their release.
#include <cstring>

#include "effect/effect_data.h"
#include "effect/effect_area.h"
#include "effect/model_cache.h"
#include "effect/pyrel_manager.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "model/node.h"
#include "render/kernel/vpack_set.h"
#include "render/mesh/material.h"
#include "render/texture/tex_mgr.h"

namespace {

using LoadSoundFn = int32_t (*)(const ElementSoundSlot* slot, int32_t later);

bool HasHighByte(const char* name, size_t bytes) {
  for (size_t i = 0; i < bytes && name[i]; ++i)
    if (static_cast<uint8_t>(name[i]) >= 0x80) return true;
  return false;
}

// Effects protect with mark 2; an owner's mark 1 stays whatever effects do.
bool ChangeMark(CTexMgr* textures, int32_t slot, bool protect) {
  if (slot < 0 || slot >= TexSlotCount) return false;
  SysLockGuard guard(&textures->lock);
  uint8_t& mark = textures->keep[slot];
  if (protect) {
    if (mark != 1) mark = 2;
  } else if (mark >= 2) {
    mark = 0;
  }
  return true;
}

int32_t MarkModel(CNode* node, CTexMgr* textures, bool protect) {
  if (!node || !textures) return 0;
  int32_t count = 0;
  const VPackSet* set = node->m_vpackset;
  if (node->m_material && node->m_materialcount > 0 && set && set->m_drawpacks) {
    for (int32_t p = 0; p < set->m_drawpackcount; ++p) {
      const int32_t index = set->m_drawpacks[p].material;
      if (index < 0 || index >= node->m_materialcount) continue;
      const ModelMaterial& material = node->m_material[index];
      for (int32_t t = 0; material.textures && t < material.texturecount; ++t) {
        char name[kMaterialTexNameBytes + 1];
        std::memcpy(name, material.textures[t], kMaterialTexNameBytes);
        name[kMaterialTexNameBytes] = '\0';
        if (!name[0]) continue;
        if (ChangeMark(textures, FindTexByName(textures, name, 1), protect)) ++count;
      }
    }
  }
  for (int32_t i = 0; i < node->m_childcount; ++i) count += MarkModel(node->m_children[i], textures, protect);
  return count;
}

int32_t MarkSet(EffectDataSet* set, CTexMgr* textures, ModelCache* models, bool protect) {
  int32_t count = 0;
  if (textures && set->texturesResolved)
    for (int32_t i = 0; i < set->elementCount; ++i) {
      const EffectElement& e = set->elements[i];
      const int32_t used = EffectElement::UsedTexSlots(&e);
      for (int32_t k = 0; k < used; ++k)
        if (e.texSlots[k].texId >= 0 && ChangeMark(textures, e.texSlots[k].texId, protect)) ++count;
    }
  if (models && set->modelsResolved)
    for (int32_t i = 0; i < set->elementCount; ++i)
      if (CNode* model = ModelCache::Get(models, set->elements[i].modelHandle)) count += MarkModel(model, textures, protect);
  return count;
}

}  // namespace

int32_t EffectElement::UsedTexSlots(const EffectElement* e) {
  const CPyrelManager* m = e->owner ? e->owner->manager : nullptr;
  int32_t n = 0;
  // Without a manager the game's counts stand: one texture for the light set, four for the
  // general one.
  if (e->shaderType == 0)
    n = m ? m->shaders[0].kind : 1;
  else if (e->shaderType == 1)
    n = m ? m->shaders[1].kind : 4;
  return n < 0 ? 0 : (n > 4 ? 4 : n);
}

bool EffectElement::LoadTextures(EffectElement* e, const char* folder, CTexMgr* textures) {
  if (!textures) return false;
  bool any = false;
  const int32_t used = UsedTexSlots(e);
  for (int32_t k = 0; k < used; ++k) {
    ElementTexSlot& slot = e->texSlots[k];
    if (!slot.name[0] || slot.texId >= 0) continue;
    char path[260];
    SafeFormat(path, sizeof path, "%s%s", folder ? folder : "", slot.name);
    slot.texId = textures->LoadTexFile(path, 0, 0);
    if (slot.texId < 0)
      ErrorLog("Pyrel LoadTex NG!! : Paricle(%d), TexSlot(%d) \"%s\"\n", e->id, k, path);
    else
      any = true;
    if (HasHighByte(slot.name, kElementNameBytes))
      ErrorLog("Paricle(%d), TexSlot(%d): Invalid tex name \"%s\"\n", e->id, k, slot.name);
  }
  return any;
}

bool EffectDataSet::PreloadSounds(EffectDataSet* set) {
  const CPyrelManager* m = set->manager;
  const auto load = m ? reinterpret_cast<LoadSoundFn>(m->callbacks[10]) : nullptr;
  if (!load) return false;
  int32_t handed = 0;
  for (int32_t i = 0; i < set->elementCount; ++i)
    for (const ElementSoundSlot& s : set->elements[i].soundSlots)
      if ((s.soundFlags & 1u) && s.name[0]) load(&s, handed++ == 0 ? 0 : 1);
  return handed > 0;
}

int32_t EffectDataSet::ProtectTextures(EffectDataSet* set, CTexMgr* textures, ModelCache* models) {
  return MarkSet(set, textures, models, true);
}

int32_t EffectDataSet::UnprotectTextures(EffectDataSet* set, CTexMgr* textures, ModelCache* models) {
  return MarkSet(set, textures, models, false);
}

int32_t ProtectModelTextures(CNode* model, CTexMgr* textures) { return MarkModel(model, textures, true); }
int32_t UnprotectModelTextures(CNode* model, CTexMgr* textures) { return MarkModel(model, textures, false); }

bool EffectDataSet::ReleaseResources(EffectDataSet* set, CTexMgr* textures, ModelCache* models) {
  bool released = false;
  for (int32_t i = 0; i < set->elementCount; ++i) {
    EffectElement& e = set->elements[i];
    if (textures)
      for (ElementTexSlot& slot : e.texSlots)
        if (slot.texId >= 0) {
          ReleaseTex(textures, slot.texId, 0);
          slot.texId = -1;
          released = true;
        }
    if (models && e.modelHandle) {
      ModelCache::Release(models, e.modelHandle, false);
      e.modelHandle = 0;
      released = true;
    }
    for (ElementMesh& mesh : e.meshes) mesh = ElementMesh{};
  }
  if (textures) set->texturesResolved = 0;
  if (models) set->modelsResolved = 0;
  if (set->vertexBuffer) released = true;
  EffectFree(set->vertexBuffer);
  set->vertexBuffer = nullptr;
  set->vertexCount = 0;
  set->meshesBuilt = 0;
  return released;
}
