#include "chara/char_bind.h"

#include <cstring>
#include <new>

#include "chara/char_atari.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "effect/effect_area.h"
#include "game/game_context.h"
#include "game/save_members.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "table/motion_set.h"
#include "table/object_set.h"

namespace {

constexpr uint32_t kNodeHiddenTree = 0x20;
constexpr uint32_t kPartShapeFlags = 0x811;
constexpr uint32_t kOwnShapeFlags = 0x2800;
constexpr float kSphereRadiusFactor = 1.7301037f;

CharBindHooks& BindHooks() { return GetCharaArea().bindHooks; }

ObjectSetTable* Table() {
  GameContext* game = GetCharaArea().game;
  return game ? game->objectSets.get() : nullptr;
}

ObjectSetRow* RowOf(CCharMgr* chr) { return ObjectSetRowAt(Table(), chr->m_objSetIndex); }

void SetFlagsTree(CNode* node, uint32_t bits, bool set) {
  if (!node) return;
  if (set)
    node->m_flags |= bits;
  else
    node->m_flags &= ~bits;
  for (int32_t i = 0; i < node->m_childcount; ++i) SetFlagsTree(node->m_children[i], bits, set);
}

void BindLights(CCharMgr* chr, const ObjectSetRow* row, bool freeOld) {
  CharNodeLists& l = chr->m_nodeLists;
  if (freeOld) MemFree(l.lights);
  l.lights = nullptr;
  l.lightCount = 0;
  if (!row || !row->lights || row->lightCount <= 0) return;
  auto* records = static_cast<CharLightRecord*>(MemCalloc(static_cast<size_t>(row->lightCount), sizeof(CharLightRecord)));
  if (!records) return;
  for (int32_t i = 0; i < row->lightCount; ++i) {
    records[i].time = RandomUnitFloat() * 2.0f * 3.141593f;
    LightNodeBind(&records[i], &row->lights[i], chr->m_model);
  }
  l.lights = records;
  l.lightCount = row->lightCount;
}

// Lights, skip, foot, colour, hook-shot and level-of-detail nodes and the clip values.
void BindNodeLists(CCharMgr* chr, const ObjectSetRow* row, bool freeOld) {
  BindLights(chr, row, freeOld);
  CharNodeLists& l = chr->m_nodeLists;
  CNode* model = chr->m_model;
  if (freeOld) {
    MemFree(l.skip.nodes);
    MemFree(l.skip.names);
    MemFree(l.foot.nodes);
    MemFree(l.colour.nodes);
    MemFree(l.colour.entries);
    MemFree(l.hookShot.positions);
  }
  l.skip = SkipNodeList{};
  l.foot = FootNodeList{};
  l.colour = ColorNodeList{};
  l.hookShot = HookShotNodeList{};
  if (row && row->skipNodes && row->skipNodeCount > 0) SkipNodeListInit(&l.skip, row->skipNodes, row->skipNodeCount);
  SkipNodeListResolve(&l.skip, model);
  if (row && row->footNodes && row->footNodeCount > 0) FootNodeListInit(&l.foot, row->footNodes, row->footNodeCount);
  FootNodeListResolve(&l.foot, model);
  if (row && row->colorNodes && row->colorNodeCount > 0)
    ColorNodeListInit(&l.colour, row->colorNodes, row->colorNodeCount);
  ColorNodeListResolve(&l.colour, model);
  if (row && row->hookShotNodes && row->hookShotNodeCount > 0)
    HookShotNodeListInit(&l.hookShot, row->hookShotNodes, row->hookShotNodeCount);
  HookShotNodeListResolve(&l.hookShot, model);
  if (row && row->lod && row->lodCount > 0)
    LoDNodeBind(&l.lod, row->lod, row->lodCount, model);
  else
    LoDNodeBind(&l.lod, nullptr, 0, model);
  if (row) {
    chr->m_clip[0] = row->clip[0];
    chr->m_clip[1] = row->clip[1];
    chr->m_clip[2] = row->clip[2] - row->clip[1];
  }
}

void BindMotionNodes(CCharMgr* chr, const ObjectSetRow* row) {
  for (int32_t i = 0; i < kMotionNodeCount; ++i) {
    CNode* n = row ? row->motionNodes[i] : nullptr;
    AttachSlotNode(chr, n ? n->m_name : nullptr, i);
  }
  for (int32_t j = 0; j < kSubMotionNodeCount; ++j) {
    SetSubMotion(chr, "", j, 0);
    CNode* n = row ? row->subMotionNodes[j] : nullptr;
    SetSubMotion(chr, n ? n->m_name : nullptr, j, 1);
  }
  if (!row || !chr->m_model || !row->globalTimerNodes) return;
  for (int32_t k = 0; k < row->globalTimerCount; ++k) {
    if (CNode* n = FindCharNode(chr->m_model, row->globalTimerNodes[k])) n->m_timesrc = &chr->m_globalTime;
  }
}

void SetNoBlend(CCharMgr* chr) {
  for (AnimSlot& a : chr->m_anim) a.noBlend = 1;
}

// The volume of a new part's one-node model, by the entry's shape.
void GivePartVolume(CCharMgr* part, const SSubAtariSet& r) {
  CharBindHooks& h = BindHooks();
  CNode* node = h.newPartNode ? h.newPartNode() : new (std::nothrow) CNode();
  if (!node) {
    // The part goes on without a volume: no shapes are registered for it.
    ErrorLog("---- tarin CSubAtari CNode\n");
    return;
  }
  node->Init();
  node->m_flags &= ~0xF80u;
  const float x = r.size[0], y = r.size[1], z = r.size[2];
  if (r.shape == 1) {
    node->m_bboxmin = Vec4{-x * 0.5f, -y * 0.5f, -z * 0.5f, 0.0f};
    node->m_bboxmax = Vec4{x * 0.5f, y * 0.5f, z * 0.5f, 0.0f};
    node->m_flags |= 0x200;
  } else if (r.shape == 3) {
    node->m_bboxmin = Vec4{-x, -x, -y, x};
    node->m_bboxmax = Vec4{x, x, y, 0.0f};
    node->m_bsphere = Vec4{0.0f, 0.0f, 0.0f, x * kSphereRadiusFactor};
    node->m_flags |= 0x800;
  } else {
    node->m_bsphere = Vec4{0.0f, 0.0f, 0.0f, x * kSphereRadiusFactor};
    node->m_flags |= 0x400;
  }
  if (r.flags & 1) node->m_flags |= 0x80;
  if (r.flags & 2) node->m_flags |= 0x100;
  if (r.stateFlag != 0) node->m_state |= 0x100;
  node->SetMarkNodeId(4);
  node->ResetMarkNodeMask();
  part->m_model = node;
}

CSubAtari* NewPart(CCharMgr* owner, const SSubAtariSet& r) {
  auto* part = new CSubAtari();
  if (!part) return nullptr;
  SetCharName(part, owner->m_name, owner->m_text, 4);
  if (!AddArrangeObject(part)) return nullptr;  // refused objects are destroyed by the pool
  LoadCharStateBlock(part, SaveCharStateBlock(owner));
  part->m_partOffset = Vec4{r.offset[0], r.offset[1], r.offset[2], 0.0f};
  GivePartVolume(part, r);
  return part;
}

void DestroyParts(CCharMgr* chr) {
  for (int32_t j = 0; j < chr->m_subPartCount; ++j) {
    if (CCharMgr* part = chr->m_subParts[j]) DeleteArrangeObject(part);
  }
  MemFree(chr->m_subParts);
  chr->m_subParts = nullptr;
  chr->m_subPartCount = 0;
}

void BindSubParts(CCharMgr* chr, const ObjectSetRow* row) {
  const int32_t n = row && row->subAtari ? row->subAtariCount : 0;
  if (chr->m_subParts && chr->m_subPartCount != n) DestroyParts(chr);
  if (n <= 0) {
    MemFree(chr->m_subParts);
    chr->m_subParts = nullptr;
    chr->m_subPartCount = 0;
    return;
  }
  if (!chr->m_subParts) {
    chr->m_subParts = static_cast<CCharMgr**>(MemCalloc(static_cast<size_t>(n), sizeof(CCharMgr*)));
    if (!chr->m_subParts) return;
    chr->m_subPartCount = static_cast<int16_t>(n);
  }
  CharModelHooks& mh = GetCharaArea().modelHooks;
  for (int32_t j = 0; j < n; ++j) {
    const SSubAtariSet& r = row->subAtari[j];
    if (r.shape == 0) {
      if (chr->m_objSetIndex > 127) ErrorLog("GetObjSet id hen\n");
      ErrorLog("[%s] SUBATARI(%d) is not exist.\n", chr->m_objSetIndex > 127 ? chr->m_name : row->name, j);
      continue;
    }
    CCharMgr* part = chr->m_subParts[j];
    if (part) {
      SetupSubAtariPart(chr, part, &r);
      continue;
    }
    part = NewPart(chr, r);
    if (!part) {
      ErrorLog("---- tarin CSubAtari\n");
      continue;
    }
    SetupSubAtariPart(chr, part, &r);
    if (mh.addHookShotTarget) {
      CCharMgr* target = (r.flags & 8) ? chr : part;
      const Vec4* p = target->GetPos();
      mh.addHookShotTarget(chr->m_text, target, p->x, p->y, p->z, 1, 1025);
    }
    part->m_partOwner = chr;
    chr->m_subParts[j] = part;
  }
}

void BindHandNodes(CCharMgr* chr) {
  int32_t used = 0;
  for (const char* name : {"Null_tg_Rhand", "Null_tg_Lhand", "Null_shield"}) {
    int32_t counter = 0;
    CNode* n = chr->m_model ? chr->m_model->FindNode(name, &counter) : nullptr;
    if (!n) continue;
    chr->m_attachNodes[used++] = n;
    SetFlagsTree(n, kNodeHiddenTree, true);
    if (chr->m_attachVisibility == -1) SetFlagsTree(n, kNodeHiddenTree, false);
  }
  for (int32_t i = used; i < 3; ++i) chr->m_attachNodes[i] = nullptr;
  if (chr->m_attachVisibility != -1) chr->m_attachVisibility = 0;
}

void StopAndDetach(CCharMgr* chr) {
  EffectBridge::StopOwnerEffects(GetEffectArea().manager, -1, chr, false);
  CharacterDetach(chr);
}

void SetupModelFor(CCharMgr* chr, CNode* source, int32_t kind) {
  SetupCharModel(chr, source, kind);
  if (kind != 1) return;
  AttachAddonModels(chr);
  AttachShieldModels(chr);
  AttachAccessoryModels(chr, 0);
  AttachAccessoryModels(chr, 1);
  BindFireNodes(chr);
}

}  // namespace

// ---- The state block a part starts from ----

CharStateBlock SaveCharStateBlock(const CCharMgr* c) {
  CharStateBlock b{};
  b.pos = c->m_pos;
  b.prevPos = c->m_prevPos;
  b.world = c->m_world;
  b.yaw = c->m_yaw;
  b.yawTarget = c->m_yawTarget;
  b.yawGoal = c->m_yawGoal;
  b.lastYaw = c->m_lastYaw;
  b.useAltYaw = c->m_useAltYaw;
  b.moveInput = c->m_moveInput;
  b.velocity = c->m_velocity;
  b.motionPush = c->m_motionPush;
  b.knockBack = c->m_knockBack;
  b.vSpeed = c->m_vSpeed;
  b.radius = c->m_radius;
  b.footHeight = c->m_footHeight;
  b.height = c->m_height;
  b.scale = c->m_scale;
  b.scaleZ = c->m_scaleZ;
  b.sizeFactor = c->m_sizeFactor;
  b.onGround = c->m_onGround;
  b.flags = c->m_flags;
  b.flags2 = c->m_flags2;
  b.flags3 = c->m_flags3;
  b.moveFlags = c->m_moveFlags;
  b.kind = c->m_kind;
  std::memcpy(b.work, c->m_work.reg, sizeof b.work);
  return b;
}

void LoadCharStateBlock(CCharMgr* c, const CharStateBlock& b) {
  c->m_pos = b.pos;
  c->m_prevPos = b.prevPos;
  c->m_world = b.world;
  c->m_yaw = b.yaw;
  c->m_yawTarget = b.yawTarget;
  c->m_yawGoal = b.yawGoal;
  c->m_lastYaw = b.lastYaw;
  c->m_useAltYaw = b.useAltYaw;
  c->m_moveInput = b.moveInput;
  c->m_velocity = b.velocity;
  c->m_motionPush = b.motionPush;
  c->m_knockBack = b.knockBack;
  c->m_vSpeed = b.vSpeed;
  c->m_radius = b.radius;
  c->m_footHeight = b.footHeight;
  c->m_height = b.height;
  c->m_scale = b.scale;
  c->m_scaleZ = b.scaleZ;
  c->m_sizeFactor = b.sizeFactor;
  c->m_onGround = b.onGround;
  c->m_flags = b.flags;
  c->m_flags2 = b.flags2;
  c->m_flags3 = b.flags3;
  c->m_moveFlags = b.moveFlags;
  c->m_kind = b.kind;
  std::memcpy(c->m_work.reg, b.work, sizeof b.work);
}

// ---- CSubAtari ----

CSubAtari::CSubAtari() {
  m_owner = nullptr;
  m_partNode = nullptr;
  m_partOffset = Vec4{};
  m_partScale = 1.0f;
  m_partHpMode = 1;
}

CSubAtari::~CSubAtari() {
  // An owner that is still there forgets this part.
  if (CCharMgr* owner = m_partOwner) {
    for (int32_t j = 0; owner->m_subParts && j < owner->m_subPartCount; ++j)
      if (owner->m_subParts[j] == this) owner->m_subParts[j] = nullptr;
  }
}

void CSubAtari::GetAimPoint(Vec4* out) {
  if (m_owner) m_owner->GetAimPoint(out);
  else CCharMgr::GetAimPoint(out);
}

void CSubAtari::ChangeBattleStance(int32_t mode, uint8_t keep, int32_t third) {
  // A part has no pose of its own.
  (void)mode, (void)keep, (void)third;
}

// ---- Binding ----

void BindReferencePoints(CCharMgr* chr) {
  chr->m_aimNode = chr->m_aimNodeName[0] ? FindCharNode(chr->m_model, chr->m_aimNodeName) : nullptr;
  // The body and top nodes of the row, the aim offset and the top height.
  const ObjectSetRow* named = CharObjectSetRow(chr);
  chr->m_bodyNode = named ? FindCharNode(chr->m_model, named->centerNode) : nullptr;
  chr->m_topNode = named ? FindCharNode(chr->m_model, named->balloonNode) : nullptr;
  chr->m_bodyOffset = Vec4{};
  chr->m_topOffset = Vec4{0.0f, 0.0f, named ? named->balloonValue : 0.0f, 0.0f};
  chr->m_aimOffset =
      named ? Vec4{named->lookAtOffset[0], named->lookAtOffset[1], named->lookAtOffset[2], 0.0f} : Vec4{};
}

int32_t SetMotionIDAndDataLoad_SetData(CCharMgr* chr, int32_t mode, int32_t kind) {
  if (chr->m_objSetIndex < 0) {
    ErrorLog("SetMotionIDAndDataLoad_SetData : motmgrid = -1.\n");
    return 0;
  }
  ObjectSetRow* row = RowOf(chr);
  if (!row) {
    ErrorLog("GetObjSet id hen\n");
    return 0;
  }
  CNode* source = row->model;
  if (mode == 2) {
    StopAndDetach(chr);
    source = nullptr;
  }
  SetupModelFor(chr, source, kind);
  // The model is new: the reference points are found in it again.
  BindReferencePoints(chr);
  BindMotionNodes(chr, row);
  BindNodeLists(chr, row, true);
  BindSubParts(chr, row);
  SetupSwingNodes(chr);
  LoadEyeLookLimits(chr);
  chr->m_hasModel = row->hasModel;
  // Bound to its row, the character plays that row's motion scripts from now on.
  chr->m_motionSetLoaded = 1;
  SetNoBlend(chr);
  return 1;
}

int32_t BindObjectSetParts(CCharMgr* chr) {
  if (auto apply = BindHooks().applyStatusRecord) apply(chr);
  FillStandardMotionIndices(chr);
  if (CNode* model = chr->m_model) {
    model->ResetColor();
    FindNamedNodes(chr);
    ParseObjSetFlags(chr);
  }
  BindReferencePoints(chr);
  if (chr->m_kind == 1) BindHandNodes(chr);
  BindNodeLists(chr, CharObjectSetRow(chr), true);  // a new character has nothing to free
  SetupSwingNodes(chr);
  LoadEyeLookLimits(chr);
  return 1;
}

int32_t ReloadObjectSet(CCharMgr* chr) {
  if (chr->m_hasModel) {
    chr->m_loadPending = 0;
    return 1;
  }
  if (chr->m_objSetIndex < 0) return 0;
  if (chr->m_objSetIndex > 127) {
    ErrorLog("GetObjSet id hen\n");
    return 0;
  }
  const ObjectSetRow* row = RowOf(chr);
  if (!row) return 0;
  chr->m_active = 0;
  const int32_t reader = chr->m_objSetSub;
  if (ObjectSetTable* table = Table(); table && table->motScrPool && reader >= 0 && reader < table->motScrPool->count) {
    char name[kObjectSetNameBytes + 1] = {};
    std::memcpy(name, row->name, kObjectSetNameBytes);
    CMotionScrBuildObjectSet(static_cast<CMotionScr*>(table->motScrPool->items[reader]), name, 2);
  }
  SetMotionIDAndDataLoad_SetData(chr, 1, chr->m_kind);
  CharAtariRemoveOwner(chr);
  CharAtariRebuild(chr, 17);
  if (chr->m_objFlags & kCharObjFlagOwnShapes) CharAtariSetOwnFlags(chr, kOwnShapeFlags);
  SetCharRole(chr, chr->m_kind);
  chr->m_hasModel = row->hasModel;
  SetNoBlend(chr);
  chr->m_loadPending = 0;
  chr->m_active = 1;
  return 1;
}

int32_t RebindObjectSet(CCharMgr* chr) {
  // The hook records that point at the character survive the rebind.
  CharHookList& hooks = GetCharaArea().charHooks;
  CCharMgr** kept[kCharHookCapacity];
  int32_t keptCount = 0;
  for (int32_t i = 0; i < hooks.count; ++i)
    if (*hooks.records[i] == chr) kept[keptCount++] = hooks.records[i];
  StopAndDetach(chr);
  for (int32_t i = 0; i < keptCount; ++i) *kept[i] = chr;
  ObjectSetRow* row = chr->m_objSetIndex >= 0 ? RowOf(chr) : nullptr;
  SetupModelFor(chr, row ? row->model : nullptr, chr->m_kind);
  BindMotionNodes(chr, row);
  BindNodeLists(chr, row, true);
  SetupSwingNodes(chr);
  LoadEyeLookLimits(chr);
  CharAtariRebuild(chr, 17);
  if (chr->m_objFlags & kCharObjFlagOwnShapes) CharAtariSetOwnFlags(chr, kOwnShapeFlags);
  const int32_t kind = chr->m_kind;
  if (kind == 1 || kind == 2 || kind == 4) {
    if (chr->m_model) {
      chr->m_model->SetMarkNodeId(static_cast<uint8_t>(kind));
      chr->m_model->ResetMarkNodeMask();
    }
    chr->AdvanceSlotMotion(0.0f, 0.0f, -1);
  } else if (kind & 8) {
    if (chr->m_model) {
      CharAtariClearFlags(chr, 16);
      CharAtariSetFlags(chr, 17);
      chr->m_model->SetMarkNodeId(8);
      chr->m_model->ResetMarkNodeMask();
    }
    chr->AdvanceSlotMotion(0.0f, 0.0f, -1);
  }
  if (chr->m_moveSpeedPending != 0.0f) {
    chr->m_moveSpeed = chr->m_moveSpeedPending;
    chr->m_moveSpeedPending = 0.0f;
  }
  if (chr->m_turnPending != 0.0f) {
    chr->m_turnSpeed = chr->m_turnPending;
    chr->m_turnPending = 0.0f;
  }
  return 1;
}

// ---- The character-hook list ----

bool AddCharHook(CCharMgr** record) {
  CharHookList& l = GetCharaArea().charHooks;
  if (!record) return false;
  for (int32_t i = 0; i < l.count; ++i)
    if (l.records[i] == record) return true;
  if (l.count >= kCharHookCapacity) {
    ErrorLog("character hook list full\n");
    return false;
  }
  l.records[l.count++] = record;
  return true;
}

void RemoveCharHook(CCharMgr** record) {
  CharHookList& l = GetCharaArea().charHooks;
  for (int32_t i = 0; i < l.count; ++i) {
    if (l.records[i] != record) continue;
    for (int32_t k = i + 1; k < l.count; ++k) l.records[k - 1] = l.records[k];
    l.records[--l.count] = nullptr;
    return;
  }
}

void ClearCharHooks(CCharMgr* chr) {
  CharHookList& l = GetCharaArea().charHooks;
  for (int32_t i = 0; i < l.count; ++i)
    if (*l.records[i] == chr) *l.records[i] = nullptr;
}

void SetupSubAtariPart(CCharMgr* owner, CCharMgr* part, const SSubAtariSet* r) {
  if (!part || !r || r->shape == 0) return;
  part->m_owner = owner;
  part->m_partNode = owner ? FindCharNode(owner->m_model, r->node) : nullptr;
  part->m_ownerNode = part->m_partNode;
  part->m_kind = 4;
  if (owner) {
    part->m_status = owner->m_status;
    std::memcpy(part->m_attrPairs, owner->m_attrPairs, sizeof part->m_attrPairs);
    part->m_typeId = owner->m_typeId;
  }
  if (auto level = GetCharaArea().modelHooks.setChrLevel) level(part);
  int32_t cursor = 0;
  for (int32_t id = 0; id < kSubAtariZokuCount && cursor < 6; ++id) {
    const int32_t v = r->zoku[id];
    if (v == 0) continue;
    while (cursor < 6) {
      CharAttrPair& e = part->m_attrPairs[cursor];
      if ((e.code == 0 && e.value == 0.0f) || e.code == id) break;
      ++cursor;
    }
    if (cursor >= 6) break;
    part->m_attrPairs[cursor] = CharAttrPair{id, static_cast<float>(v)};
  }
  float h = static_cast<float>(r->hpValue);
  if (r->hpMode == 0) h = h * part->m_baseMaxHp * 0.001f;
  part->m_baseMaxHp = h;
  part->m_baseHp = h;
  part->m_hpAbsolute = r->hpMode;
  LevelStatus s;
  s = part->m_status;
  const int32_t* pc = r->paramPercent;
  if (pc[0]) s.defence = s.defence * static_cast<float>(pc[0]) / 100.0f;
  if (pc[1]) s.attack = s.attack * static_cast<float>(pc[1]) / 100.0f;
  if (pc[2]) s.exp = s.exp * static_cast<float>(pc[2]) / 100.0f;
  if (pc[3]) part->m_subPartByte = static_cast<uint8_t>(pc[3]);
  if (pc[4]) part->m_subPartFactor = static_cast<float>(pc[4]) * 0.01f;
  const int32_t* add = r->paramAdd;
  if (add[0]) s.defence += static_cast<float>(add[0]);
  if (add[1]) s.attack += static_cast<float>(add[1]);
  if (add[2]) s.exp += static_cast<float>(add[2]);
  part->m_status = s;
  CharAtariRemoveOwner(part);
  CharAtariRebuild(part, ((static_cast<uint32_t>(r->flags) >> 3) & 3u) * 0x1000u + kPartShapeFlags);
  part->m_refreshByte = 1;
}
