#include <cmath>
#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "table/item_table.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "table/content_packs.h"
#include "table/object_set.h"
#include "table/skill_equip.h"

namespace {

constexpr uint32_t kStateHidden = 0x2000;
constexpr int32_t kItemEntries = 1116;

CharBindHooks& CharNodeListsHooks() { return GetCharaArea().bindHooks; }

bool Hidden(const CNode* n) { return (n->m_state & kStateHidden) != 0; }

}  // namespace

float SineTableAt(int32_t index) {
  return static_cast<float>(std::sin(static_cast<double>(index & 511) * (2.0 * 3.14159265358979323846 / 512.0)));
}

void LightNodeBind(CharLightRecord* r, const LightEntry* e, CNode* model) {
  r->node = FindCharNode(model, e->node);
  r->key = e->key;
  for (int32_t k = 0; k < 3; ++k) {
    r->base[k] = e->base[k];
    r->colour[k] = e->colour[k];
    r->colourF[k] = e->colourF[k];
    r->amplitude[k] = e->amplitude[k];
  }
  r->one = e->one;
  r->value = e->value;
  r->frequency[0] = e->frequency[0];
  r->frequency[1] = e->frequency[1];
  r->frequency3 = e->frequency[2];
  r->enabled = 1;
}

void LightNodeUpdate(CharLightRecord* r, float dt) {
  r->time += dt;
  if (!r->node) return;
  const float freq[3] = {r->frequency[0], r->frequency[1], r->frequency3};
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t index = static_cast<int32_t>(r->time * freq[k] * 81.48733f + 5120.4995f) & 511;
    r->values[k] = SineTableAt(index) * r->amplitude[k] + r->base[k];
  }
  if (!r->enabled) r->values[2] = 0.0f;
}

void SkipNodeListInit(SkipNodeList* l, const SSkipNode* names, int32_t count) {
  *l = SkipNodeList{};
  l->count = count;
  if (count <= 0 || !names) return;
  l->nodes = static_cast<CNode**>(MemCalloc(static_cast<size_t>(count), sizeof(CNode*)));
  l->names = static_cast<SSkipNode*>(MemAlloc(sizeof(SSkipNode) * static_cast<size_t>(count)));
  if (!l->nodes || !l->names) {
    MemFree(l->nodes);
    MemFree(l->names);
    *l = SkipNodeList{};
    return;
  }
  std::memcpy(l->names, names, sizeof(SSkipNode) * static_cast<size_t>(count));
}

void SkipNodeListResolve(SkipNodeList* l, CNode* model) {
  for (int32_t i = 0; l->nodes && i < l->count; ++i) l->nodes[i] = FindCharNode(model, l->names[i].node);
}

void SkipNodeListApply(SkipNodeList* l, int32_t visible) {
  for (int32_t i = 0; l->nodes && i < l->count; ++i) {
    CNode* n = l->nodes[i];
    if (!n) continue;
    if (Hidden(n) && visible)
      n->ClearState(kStateHidden);
    else if (!Hidden(n) && !visible)
      n->SetState(kStateHidden);
  }
  for (int32_t i = 0; i < kSkipHideSlots; ++i) {
    CNode* n = l->hideNodes[i];
    if (!n) continue;
    if (Hidden(n) && l->hideStates[i] == 0)
      n->ClearState(kStateHidden);
    else if (!Hidden(n) && l->hideStates[i] != 0)
      n->SetState(kStateHidden);
  }
}

void ClearNodeHideFlags(SkipNodeList* l) {
  for (int32_t i = 0; i < kSkipHideSlots; ++i) {
    if (l->hideNodes[i] && l->hideStates[i]) l->hideNodes[i]->ClearState(kStateHidden);
    l->hideNodes[i] = nullptr;
    l->hideStates[i] = 0;
  }
}

void FootNodeListInit(FootNodeList* l, const SSkipNode* names, int32_t count) {
  *l = FootNodeList{};
  l->count = count;
  if (count <= 0 || !names) return;
  l->nodes = static_cast<CNode**>(MemCalloc(static_cast<size_t>(count), sizeof(CNode*)));
  if (!l->nodes) {
    *l = FootNodeList{};
    return;
  }
  l->names = names;
}

void FootNodeListResolve(FootNodeList* l, CNode* model) {
  for (int32_t i = 0; l->nodes && i < l->count; ++i) l->nodes[i] = FindCharNode(model, l->names[i].node);
}

void ColorNodeListInit(ColorNodeList* l, const ColorNode* entries, int32_t count) {
  *l = ColorNodeList{};
  l->count = count;
  if (count <= 0 || !entries) return;
  l->nodes = static_cast<CNode**>(MemCalloc(static_cast<size_t>(count) * 2, sizeof(CNode*)));
  l->entries = static_cast<ColorNode*>(MemAlloc(sizeof(ColorNode) * static_cast<size_t>(count)));
  if (!l->nodes || !l->entries) {
    MemFree(l->nodes);
    MemFree(l->entries);
    *l = ColorNodeList{};
    return;
  }
  std::memcpy(l->entries, entries, sizeof(ColorNode) * static_cast<size_t>(count));
}

void ColorNodeListResolve(ColorNodeList* l, CNode* model) {
  for (int32_t i = 0; l->nodes && i < l->count; ++i) {
    l->nodes[2 * i] = FindCharNode(model, l->entries[i].node1);
    l->nodes[2 * i + 1] = FindCharNode(model, l->entries[i].node2);
  }
}

void HookShotNodeListInit(HookShotNodeList* l, const SHookShotTargetNode* entries, int32_t count) {
  *l = HookShotNodeList{};
  l->count = count;
  if (count <= 0 || !entries) return;
  const size_t n = static_cast<size_t>(count);
  void* block = MemCalloc(1, n * sizeof(Vec4) + n * sizeof(CNode*));
  if (!block) {
    *l = HookShotNodeList{};
    return;
  }
  l->positions = static_cast<Vec4*>(block);
  l->nodes = reinterpret_cast<CNode**>(static_cast<uint8_t*>(block) + n * sizeof(Vec4));
  l->entries = entries;
}

void HookShotNodeListResolve(HookShotNodeList* l, CNode* model) {
  for (int32_t i = 0; l->nodes && i < l->count; ++i) {
    l->nodes[i] = FindCharNode(model, l->entries[i].node);
    l->positions[i] = Vec4{-100000.0f, 0.0f, 0.0f, 0.0f};
  }
}

void LoDNodeBind(LoDBinding* b, const SMtdLoDNode* entries, int32_t count, CNode* model) {
  for (LoDBinding::Level& level : b->levels) level = LoDBinding::Level{};
  b->entries = count > 0 ? entries : nullptr;
  b->count = count > 0 && entries ? count : 0;
  b->current = -1;
  for (int32_t i = 0; i < b->count; ++i) {
    const SMtdLoDNode& e = entries[i];
    if (!(e.distance > 0.0f) || e.level < 0 || e.level > 3 || !e.node[0]) continue;
    if (CNode* n = FindCharNode(model, e.node)) b->levels[e.level] = LoDBinding::Level{n, e.distance, 1};
  }
}

void FreeCharNodeLists(CharNodeLists* l) {
  MemFree(l->lights);
  MemFree(l->skip.nodes);
  MemFree(l->skip.names);
  MemFree(l->foot.nodes);
  MemFree(l->colour.nodes);
  MemFree(l->colour.entries);
  MemFree(l->hookShot.positions);
  *l = CharNodeLists{};
  l->lod.current = -1;
}

// ---- Add-on models ----

namespace {

const EquipTable* Equip() {
  GameContext* game = GetCharaArea().game;
  return game ? game->equip.get() : nullptr;
}

int32_t ToEntryId(int32_t item) {
  if (item < 0 || item >= kItemEntries) return item;
  const GameContext* game = GetCharaArea().game;
  return game && game->items->entries ? game->items->entries[item].id : item;
}

// The five equipment sources of the character, a non-member's from its status record.
CharEquipIds EquipIdsOf(CCharMgr* chr) {
  CharEquipIds ids;
  if (CharNodeListsHooks().memberEquip && CharNodeListsHooks().memberEquip(chr, &ids)) return ids;
  ids.layered[0] = ids.layered[1] = chr->m_statusEquip[1];
  ids.costume = chr->m_statusEquip[1];
  ids.first = chr->m_statusEquip[0];
  ids.shield = chr->m_statusEquip[2];
  return ids;
}

int32_t TypeOf(const CCharMgr* chr) { return chr->m_typeId; }

void RemoveChildrenNamed(CNode* model, const char* name) {
  for (;;) {
    int32_t counter = 0;
    CNode* n = model->FindNode(name, &counter);
    if (!n || !n->m_parent) return;
    CNode* parent = n->m_parent;
    parent->RemoveChild(n);
  }
}

// The first entry from start of the kind and character type matching id exactly, else the first
// default entry; -1 when neither.
int32_t ScanAttach(const EquipTable* t, int32_t start, int32_t kind, int32_t type, int32_t id) {
  int32_t fallback = -1;
  for (int32_t i = start < 0 ? 0 : start; i < t->count; ++i) {
    const EquipEntry& e = t->entries[i];
    if (e.kind != kind || e.character != type) continue;
    if (e.item == id) return i;
    if (e.item == -1 && fallback < 0) fallback = i;
  }
  return fallback;
}

void AttachModels(CCharMgr* chr, int32_t kind, const char* childName, int32_t id, int32_t packId) {
  CNode* model = chr->m_model;
  if (!model) return;
  RemoveChildrenNamed(model, childName);
  const EquipTable* t = Equip();
  for (int32_t start = 0; t && t->entries;) {
    const int32_t index = ScanAttach(t, start, kind, TypeOf(chr), id);
    if (index < 0) break;
    const EquipEntry& e = t->entries[index];
    if (CNode* parent = FindCharNode(model, EquipText(t, e.textA))) {
      if (CNode* child = parent->AddChild(childName)) {
        DlcRegistry* packs = GetCharaArea().game ? GetCharaArea().game->dlc.get() : nullptr;
        MountItemPack(packs, packId);
        const char* path = EquipText(t, e.textB);
        child->LoadIt3(path, 0, 1, 0, nullptr);
        UnmountItemPack(packs, packId);
        child->Rename(childName);
        if (parent->m_childnames) {
          for (int32_t c = 0; c < parent->m_childcount; ++c)
            if (parent->m_children[c] == child) {
              std::memset(parent->m_childnames[c], 0, sizeof parent->m_childnames[c]);
              std::strncpy(parent->m_childnames[c], childName, sizeof parent->m_childnames[c] - 1);
            }
        }
        if (e.value) child->m_timesrc = &chr->m_globalTime;
      }
    }
    start = index + 1;
  }
  model->ProtectTextures();
}

}  // namespace

int32_t EquipItemsScan(CCharMgr* chr) {
  const EquipTable* t = Equip();
  if (!t || !t->entries) return -1;
  const CharEquipIds ids = EquipIdsOf(chr);
  for (int32_t source : {ids.layered[0], ids.layered[1], ids.first}) {
    if (source == -1) continue;
    const int32_t id = ToEntryId(source);
    for (int32_t i = 0; i < t->count; ++i) {
      const EquipEntry& e = t->entries[i];
      if (e.kind == kEquipAddon && e.character == TypeOf(chr) && e.item == id) return id;
    }
  }
  return -1;
}

void AttachAddonModels(CCharMgr* chr) {
  const int32_t scanned = EquipItemsScan(chr);
  AttachModels(chr, kEquipAddon, "#ADDON", ToEntryId(scanned), scanned);
}

void AttachShieldModels(CCharMgr* chr) {
  const int32_t shield = EquipIdsOf(chr).shield;
  AttachModels(chr, kEquipShield, "#ADDSON", shield, shield);
}

void AttachAccessoryModels(CCharMgr* chr, int32_t slot) {
  if (slot < 0 || slot > 1) return;
  const int32_t id = EquipIdsOf(chr).layered[slot];
  AttachModels(chr, kEquipAccessory, slot == 0 ? "#ADDAON1" : "#ADDAON2", ToEntryId(id), id);
}

void BindFireNodes(CCharMgr* chr) {
  for (CNode*& n : chr->m_fireNodes) n = nullptr;
  const EquipTable* t = Equip();
  if (!t || !t->entries) return;
  const int32_t id = EquipItemsScan(chr);
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t want = pass == 0 ? id : -1;
    for (int32_t i = 0; i < t->count; ++i) {
      const EquipEntry& e = t->entries[i];
      if (e.kind != kEquipFgFire || e.character != TypeOf(chr) || e.item != want) continue;
      const int32_t slot = e.textB;
      if (slot < 0 || slot > 3 || chr->m_fireNodes[slot]) continue;
      chr->m_fireNodes[slot] = FindCharNode(chr->m_model, EquipText(t, e.textA));
    }
    if (want == -1) break;
  }
}

const char* GetEquipModelName(CCharMgr* chr, int32_t* flag) {
  if (flag) *flag = 0;
  const EquipTable* t = Equip();
  if (!t || !t->entries) return nullptr;
  const int32_t costume = EquipIdsOf(chr).costume;
  const int32_t id = costume == 0 ? -2 : ToEntryId(costume);
  const EquipEntry* fallback = nullptr;
  for (int32_t i = 0; i < t->count; ++i) {
    const EquipEntry& e = t->entries[i];
    if (e.kind != kEquipBody || e.character != TypeOf(chr)) continue;
    if (e.item == id) {
      if (flag) *flag = e.bodyValue;
      return EquipText(t, e.textB);
    }
    if (e.item == -1) fallback = &e;
  }
  if (!fallback) return nullptr;
  if (flag) *flag = fallback->bodyValue;
  return EquipText(t, fallback->textB);
}

const char* GetAddonModelName(CCharMgr* chr, int32_t slot, const char** nodeName, int32_t* start, int32_t* flag) {
  const EquipTable* t = Equip();
  const int32_t count = t && t->entries ? t->count : 0;
  const int32_t raw = slot >= 0 && slot <= 1 ? EquipIdsOf(chr).layered[slot] : 0;
  const int32_t id = raw == 0 ? -2 : ToEntryId(raw);
  const int32_t from = start && *start > 0 ? *start : 0;
  int32_t found = -1;
  for (int32_t i = from; i < count; ++i) {
    const EquipEntry& e = t->entries[i];
    if (e.kind != kEquipAccessory || e.character != TypeOf(chr)) continue;
    if (e.item == id) {
      found = i;
      break;
    }
    if (e.item == -1 && found < 0) found = i;
  }
  if (found < 0) {
    if (start) *start = count;
    if (nodeName) *nodeName = "";
    if (flag) *flag = 0;
    return nullptr;
  }
  const EquipEntry& e = t->entries[found];
  if (start) *start = found;
  if (nodeName) *nodeName = EquipText(t, e.textA);
  if (flag) *flag = e.value;
  return EquipText(t, e.textB);
}
