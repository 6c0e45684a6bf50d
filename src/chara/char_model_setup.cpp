#include <cstring>
#include <initializer_list>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "model/node_ik.h"
#include "table/motion_set.h"
#include "table/object_set.h"

namespace {

constexpr uint32_t kNodeHidden = 0x20;
constexpr uint32_t kNodeNeeded = 0x10000;      // keeps the node in the matrix lists
constexpr uint32_t kNodeSystem = 0x8000000;
constexpr uint32_t kSwingKindA = 0x1000, kSwingKindB = 0x2000, kSwingKindC = 0x400000;
constexpr uint32_t kSwingClearMask = 0xfd938fffu;
constexpr int32_t kSwingValueBase = 26;

CharModelHooks& CharModelSetupHooks() { return GetCharaArea().modelHooks; }

void SetFlagsTree(CNode* node, uint32_t bits) {
  if (!node) return;
  node->m_flags |= bits;
  for (int32_t i = 0; i < node->m_childcount; ++i) SetFlagsTree(node->m_children[i], bits);
}

int32_t Ancestors(const CNode* node) {
  int32_t n = 0;
  for (const CNode* p = node->m_parent; p; p = p->m_parent) ++n;
  return n;
}

// Marks a node for the matrix updates unless the tree keeps it already.
CNode* Needed(CNode* node) {
  if (node && !CNode::NeedsListEntry(node)) node->m_flags |= kNodeNeeded;
  return node;
}

CNode* ByRowOrPrefixes(CNode* model, const char* rowName, std::initializer_list<const char*> fallbacks) {
  if (CNode* n = FindCharNode(model, rowName)) return n;
  for (const char* prefix : fallbacks) {
    int32_t counter = 0;
    if (CNode* n = model->FindNodePrefix(prefix, &counter)) return n;
  }
  return nullptr;
}

void ReleaseSystemNodes(CCharMgr* chr) {
  MemFree(chr->m_systemNodes);
  chr->m_systemNodes = nullptr;
  chr->m_systemNodeCount = 0;
}

ObjectSetTable* Table() {
  GameContext* game = GetCharaArea().game;
  return game ? game->objectSets.get() : nullptr;
}

int32_t FindLoadedSet(const char* name) {
  ObjectSetTable* table = Table();
  TCMemMgr* pool = table ? table->motScrPool : nullptr;
  if (!pool || !pool->items) return -1;
  for (int32_t i = 0; i < pool->count; ++i) {
    const auto* reader = static_cast<const CMotionScr*>(pool->items[i]);
    if (reader && std::strcmp(reader->fileKey, name) == 0) return i;
  }
  return -1;
}

int32_t BuildRow(int32_t set, const char* variant, int32_t mode) {
  ObjectSetTable* table = Table();
  TCMemMgr* pool = table ? table->motScrPool : nullptr;
  if (!pool || set < 0 || set >= pool->count) return -1;
  return CMotionScrBuildObjectSet(static_cast<CMotionScr*>(pool->items[set]), variant, mode);
}

}  // namespace

ObjectSetRow* CharObjectSetRow(CCharMgr* chr) {
  ObjectSetTable* table = Table();
  if (!table || !chr) return nullptr;
  ObjectSetRow* row = ObjectSetRowAt(table, chr->m_objSetIndex);
  return row && row->name[0] ? row : nullptr;
}

CharRowNames CharRowNamesOf(const ObjectSetRow* row) {
  CharRowNames names;
  if (!row) return names;
  names.head = row->headNode;
  names.stun = row->piyoNode;
  names.condition = row->iconNode;
  names.conditionOffset = Vec4{row->piyoOffset[0], row->piyoOffset[1], row->piyoOffset[2], row->piyoOffset[3]};
  names.emotion = row->emoNode;
  names.extraA = row->centerNode;
  names.upperBody = row->targetNode;
  names.upperBodyValue = static_cast<int32_t>(row->targetValue);
  names.extraB = row->balloonNode;
  names.extraC = row->lookAtNode;
  names.extraOffset = Vec4{row->lookAtOffset[0], row->lookAtOffset[1], row->lookAtOffset[2], row->lookAtOffset[3]};
  names.extraValue = static_cast<int32_t>(row->balloonValue);
  names.flags = row->setInfo;
  return names;
}

CNode* FindCharNode(CNode* model, const char* name) {
  if (!model || !name || !name[0]) return nullptr;
  int32_t counter = 0;
  if (name[0] == '@') return name[1] ? model->FindNodePrefix(name + 1, &counter) : nullptr;
  return model->FindNode(name, &counter);
}

void FindNamedNodes(CCharMgr* chr) {
  CNode* m = chr->m_model;
  if (!m) return;
  const CharRowNames row = CharRowNamesOf(CharObjectSetRow(chr));
  CNode* n = ByRowOrPrefixes(m, row.head, {"Bone_head", "Null_head"});
  chr->m_headNode = Needed(n ? n : m);
  chr->m_eyeNode = Needed(ByRowOrPrefixes(m, row.eyes, {"mesh_eyes"}));
  chr->m_stunNode = Needed(ByRowOrPrefixes(m, row.stun, {"Null_piyo"}));
  n = ByRowOrPrefixes(m, row.condition, {"Null_condtion"});
  chr->m_conditionNode = Needed(n ? n : m);
  chr->m_conditionOffset = row.conditionOffset;
  chr->m_emotionNode = Needed(ByRowOrPrefixes(m, row.emotion, {"Null_Emotion"}));
  chr->m_extraNodeA = Needed(FindCharNode(m, row.extraA));
  n = ByRowOrPrefixes(m, row.upperBody, {"Bone_upperbody", "Null_all"});
  chr->m_upperBodyNode = Needed(n ? n : m);
  chr->m_upperBodyValue = row.upperBodyValue;
  chr->m_extraNodeB = Needed(FindCharNode(m, row.extraB));
  n = FindCharNode(m, row.extraC);
  chr->m_extraNodeC = Needed(n ? n : m);
  chr->m_extraOffset = row.extraOffset;
  chr->m_extraValue = row.extraValue;
}

void ParseObjSetFlags(CCharMgr* chr) {
  chr->m_objFlags = 0;
  const CharRowNames row = CharRowNamesOf(CharObjectSetRow(chr));
  for (const char* p = row.flags; *p; ++p) {
    switch (*p) {
      case 'S': chr->m_objFlags |= kCharObjFlagGroundTilt; break;
      case 'P': chr->m_objFlags |= kCharObjFlagPitchOnly; break;
      case 'N': chr->m_objFlags |= kCharObjFlagOwnShapes; break;
      case 'G': chr->m_objFlags |= kCharObjFlagLetterG; break;
      case 'U': chr->m_objFlags |= kCharObjFlagLetterU; break;
      case 'L': chr->m_objFlags |= kCharObjFlagFirstLight; break;
      case 'R': chr->m_objFlags |= kCharObjFlagSphereProbe; break;
      case 'F':
        chr->m_objFlags |= kCharObjFlagLetterF;
        chr->m_flags |= kCharFlagKnockImmune;
        break;
      case 'X': chr->m_objFlags2 |= kCharObjFlag2LetterX; break;
      case 'Z': chr->m_objFlags2 |= kCharObjFlag2LetterZ; break;
      default: break;
    }
  }
}

void ResetSlotBinding(CCharMgr* chr, int32_t slot) {
  AnimSlot& a = chr->m_anim[slot];
  AnimSlotClear(&a);
  CCharMgr::SlotBinding& b = chr->m_slotBind[slot];
  b = CCharMgr::SlotBinding{};
}

void AttachSlotNode(CCharMgr* chr, const char* name, int32_t slot) {
  if (!chr->m_model || !name || slot < 0 || slot >= kAnimSlotCount) return;
  CNode* node = FindCharNode(chr->m_model, name);
  CCharMgr::SlotBinding& b = chr->m_slotBind[slot];
  chr->m_anim[slot].subMotionNode = node;
  if (!node) {
    b.depth = 0;
    return;
  }
  b.depth = Ancestors(node);
  b.linked = node;
  b.link = 1;
  b.type = 1;
  std::memset(b.words, 0, sizeof b.words);
}

void SetSubMotion(CCharMgr* chr, const char* name, int32_t slot, int32_t type) {
  // Sub slot 0-7 is animation slot 2-9.
  if (!chr->m_model || !name || slot < 0 || slot >= kAnimSubSlots) return;
  const int32_t s = slot + kAnimMainSlots;
  AnimSlot& a = chr->m_anim[s];
  CCharMgr::SlotBinding& b = chr->m_slotBind[s];
  if (CNode* old = a.subMotionNode) {
    if (name[0] && FindCharNode(chr->m_model, name) == old && b.type == type) return;
    if (b.type == 2 || b.type == 4) {
      old->m_blendmode = 0;
      for (int32_t i = 0; i < old->m_childcount; ++i)
        if (old->m_children[i]) old->m_children[i]->SetBlendRate(0.0f);
    }
    ResetSlotBinding(chr, s);
  }
  CNode* node = nullptr;
  int32_t newType;
  if (name[0]) {
    node = FindCharNode(chr->m_model, name);
    newType = node ? type : 0;
  } else {
    newType = type == 3 ? 3 : 0;
  }
  if (node) {
    a.subMotionNode = node;
    b.depth = Ancestors(node);
    b.type = newType;
    std::memset(b.words, 0, sizeof b.words);
    if (newType == 1 || newType == 2 || newType == 4) {
      b.linked = node;
      b.link = newType == 1 ? 1 : 2;
    }
    return;
  }
  ResetSlotBinding(chr, s);
  chr->m_slotBind[s].type = newType == 3 ? 3 : 0;
}

void LinkSwingChains(CCharMgr* chr, CNode* node) {
  if (!node) return;
  if (node->m_swing && (node->m_flags & kSwingKindA)) {
    CNode* top = node;
    while (top->m_parent && (top->m_parent->m_flags & kSwingKindA)) top = top->m_parent;
    node->m_swing->chainRoot = top;
  }
  for (int32_t i = 0; i < node->m_childcount; ++i) LinkSwingChains(chr, node->m_children[i]);
}

void SetupSwingNodes(CCharMgr* chr) {
  CNode* m = chr->m_model;
  const ObjectSetRow* row = CharObjectSetRow(chr);
  if (!m || !row || !row->ikSets || row->ikSetCount <= 0) return;
  for (int32_t i = 0; i < row->ikSetCount; ++i) {
    const SIKSet& e = row->ikSets[i];
    CNode* node = FindCharNode(m, e.name);
    if (!node) continue;
    const uint32_t f = static_cast<uint32_t>(e.type);
    if ((f & 0x1) && node->m_childcount <= 0) continue;
    if (f & 0x10000000) {
      node->DeleteIK();
      node->m_flags &= kSwingClearMask;
      node->m_state &= ~kStateSwingHeld;
      continue;
    }
    const uint32_t kind = (f & 0x1) ? kSwingKindA : (f & 0x4) ? kSwingKindB : (f & 0x8) ? kSwingKindC : 0;
    const uint32_t current = node->m_flags & (kSwingKindA | kSwingKindB | kSwingKindC);
    // A node changing kind goes back to its saved pose (the record's removal restores it).
    if (current != kind && node->m_swing) node->DeleteIK();
    if (!node->m_swing) node->CreateIK();
    if (!node->m_swing) continue;
    node->m_flags = (node->m_flags & ~(kSwingKindA | kSwingKindB | kSwingKindC)) | kind;
    if (kind == kSwingKindC) node->m_info1 = static_cast<float>(kSwingValueBase);
    if (f & 0x100) node->m_flags |= kNodeSwingFixed;
    if (f & 0x200) node->m_flags |= kNodeSwingNoGravity;
    CNodeIK* ik = node->m_swing;
    float* mins = &ik->minAngle.x;
    float* maxs = &ik->maxAngle.x;
    for (int32_t axis = 0; axis < 3; ++axis) {
      mins[axis] = e.limitOn[axis] ? e.limit[axis][0] : -6.283185f;
      maxs[axis] = e.limitOn[axis] ? e.limit[axis][1] : 6.283185f;
    }
    ik->stiffness = e.reverb;
    ik->velocityGain = e.remainPower;
    ik->damping = (f & 0x100) ? (1.0f - e.continuePower) * 0.5f + e.continuePower : e.continuePower;
    ik->maxStep = e.limitRotOneTime;
    ik->gravity = e.gravityPower;
  }
  LinkSwingChains(chr, m);
}

int32_t SetObjectSet(CCharMgr* chr, const char* text) {
  if (!text || text[0] == '-') {
    chr->m_objSetIndex = chr->m_objSetSub = -1;
    return 1;
  }
  const char* colon = std::strchr(text, ':');
  char setName[32] = {};
  char variant[16] = {};
  const size_t setLength = colon ? static_cast<size_t>(colon - text) : 0;
  const size_t variantLength = colon ? std::strlen(colon + 1) : 0;
  // Over-long parts are refused whole: a cut name could select another set.
  if (setLength >= sizeof setName || variantLength >= sizeof variant) return 0;
  if (colon) {
    std::memcpy(setName, text, setLength);
    std::memcpy(variant, colon + 1, variantLength);
  }
  const int32_t set = setName[0] ? FindLoadedSet(setName) : -1;
  if (set < 0) {
    chr->m_objSetIndex = chr->m_objSetSub = -1;
  } else {
    chr->m_objSetSub = set;
    chr->m_objSetIndex = BuildRow(set, variant, chr->m_objSetMode ? 1 : 0);
    if (chr->m_objSetIndex >= 0) {
      FillStandardMotionIndices(chr);
      return 1;
    }
  }
  ClearStandardMotionIndices(chr);
  return 0;
}

int32_t ParseCharOptions(CCharMgr* chr, const char* options) {
  chr->m_flags = 0;
  if (!options) return -1;
  int32_t bAt = -1;
  for (const char* p = options; *p; ++p) {
    if (*p == 'B' && bAt < 0) bAt = static_cast<int32_t>(p - options);
    static constexpr struct {
      char letter;
      uint32_t bit;
    } kBits[] = {{'A', kCharFlagNeverCulled},        {'B', kCharFlagOptionB},            {'C', kCharFlagNoWallCollision},
                 {'D', kCharFlagOptionD},            {'E', kCharFlagNoBodyContact},      {'F', kCharFlagKnockImmune},
                 {'G', kCharFlagGuarding},           {'H', kCharFlagHeld},               {'I', kCharFlagParked},
                 {'K', kCharFlagNoProvokeNoOverlay}, {'L', kCharFlagObjSetMode},         {'M', kCharFlagNoPushOut},
                 {'N', kCharFlagIntangible},         {'P', kCharFlagPinned},             {'R', kCharFlagAliveAtZeroHp},
                 {'S', kCharFlagNoShadow},           {'T', kCharFlagOptionT},            {'U', kCharFlagMapSolid},
                 {'V', kCharFlagHidden},             {'W', kCharFlagOptionW},            {'Z', kCharFlagOptionZ}};
    for (const auto& b : kBits)
      if (b.letter == *p) chr->m_flags |= b.bit;
    if (*p == 'L') chr->m_objSetMode = chr->m_optionL = 1;
  }
  return bAt;
}

void SetupCharModel(CCharMgr* chr, CNode* source, int32_t mode) {
  if (CNode* old = chr->m_model) {
    old->UnprotectTextures();
    old->Release(1);
    delete old;
    chr->m_model = nullptr;
    for (AnimSlot& a : chr->m_anim) a.subMotionNode = nullptr;
  }
  chr->ReleasePoseBackup();
  ReleaseSystemNodes(chr);

  CNode* root = new CNode();
  root->Init();
  chr->m_model = root;
  CharModelHooks& h = CharModelSetupHooks();
  bool partyLoaded = false;
  if (mode == 1 && source && h.loadEquipModel) {
    const int32_t loaded = h.loadEquipModel(chr, root, source);
    partyLoaded = loaded != 0;
    if (loaded == 2) root->CopyPoseByName(source);
  } else if (mode == 2 && source && h.partyModelFor) {
    if (CNode* lent = h.partyModelFor(source)) source = lent;
  }
  if (!partyLoaded && source) root->CopyFrom(source, 0, 1);

  PrepareModelNodes(chr, root);
  root->BindBones(root, nullptr, nullptr);
  root->SetupMatrix(0);
  root->ResolveAttach(root);
  root->PreDraw(1);
  FindNamedNodes(chr);
  ParseObjSetFlags(chr);
  root->BuildNodeList();
  root->LinkSharedSkins();
  UpdateNodeTree(root);
  root->ResetColor();
  root->BackupFlags();
  root->BackupState();
  UpdateNodeTree(root);
  root->ClearState(0x20);
  root->SetState(0x40);

  chr->m_nameNode = FindCharNode(root, chr->m_nodeNameText);
  if (h.collectSystemNodes) {
    CNode** list = nullptr;
    const int32_t count = h.collectSystemNodes(root, &list);
    chr->m_systemNodes = list;
    chr->m_systemNodeCount = list && count > 0 ? count : 0;
    for (int32_t i = 0; i < chr->m_systemNodeCount; ++i) SetFlagsTree(list[i], kNodeSystem);
  }
  if (mode == 1 && partyLoaded) {
    int32_t used = 0;
    for (const char* name : {"Null_tg_Rhand", "Null_tg_Lhand", "Null_shield"}) {
      int32_t counter = 0;
      CNode* n = root->FindNode(name, &counter);
      if (!n) continue;
      chr->m_attachNodes[used++] = n;
      SetFlagsTree(n, kNodeHidden);
      if (chr->m_attachVisibility == -1) n->ClearFlags(kNodeHidden);
    }
    for (int32_t i = used; i < 3; ++i) chr->m_attachNodes[i] = nullptr;
    if (chr->m_attachVisibility != -1) chr->m_attachVisibility = 0;
  }
  int32_t counter = 0;
  CNode* bounds = root->FindNode("_RBB", &counter);
  if (!bounds) bounds = root->m_childcount > 0 && root->m_children[0] ? root->m_children[0] : root;
  chr->m_boundsNode = bounds;
}

CNode* PartyModelFor(CNode* source) {
  GameContext* game = GetCharaArea().game;
  if (!game || !game->objects.get() || !source) return nullptr;
  for (const PartySlotRef& slot : game->objects->partySlots) {
    CCharMgr* member = AsCharMgr(dynamic_cast<CArrangeBase*>(slot.character));
    const ObjectSetRow* row = member ? CharObjectSetRow(member) : nullptr;
    if (row && row->model == source && member->m_model) return member->m_model;
  }
  return nullptr;
}

int32_t CCharMgr::ReuseCharModel() {
  // The registered row's model is shared the way a party member's is.
  const ObjectSetRow* row = CharObjectSetRow(this);
  if (!row || !row->model) return 0;
  SetupCharModel(this, row->model, 2);
  return 1;
}
