// The flat node lists of a model root (collision nodes, mesh nodes, the ordered node list of
// the per-frame walks), the name and content predicates, node bounds from vertex packs, the
// pack allocations of the reader, and texture-slot changes by material name.
#include "model/node_list.h"

#include <cmath>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/constraint.h"
#include "model/material.h"
#include "model/node.h"
#include "model/skin_bind.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"

namespace {

constexpr int32_t kListLimit = 4095;
constexpr int32_t kListSeenSlots = 4096;
// Passes repeat until the counts settle; a tree that never settles is cut off here.
constexpr int32_t kMaxListPasses = 16;
constexpr uint32_t kNodeCollFirst = 0x4000000;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsNoCase(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix)
    if (!*s || Lower(*s) != Lower(*prefix)) return false;
  return true;
}

// A "CDL" name is judged from its seventh character, an "OvF" name from its eighth.
const char* JudgedName(const CNode* n) {
  const size_t len = strnlen(n->m_name, kNodeNameBytes);
  size_t skip = 0;
  if (std::strncmp(n->m_name, "CDL", 3) == 0) skip = 6;
  else if (std::strncmp(n->m_name, "OvF", 3) == 0) skip = 7;
  return n->m_name + (skip < len ? skip : len);
}

bool Placed(const CNode* n) { return (n->m_state & kStateFinal) != 0; }

int32_t SkinBoneCount(const CSkinBind* skin) {
  if (!skin->m_bones) return 0;
  const int32_t slots = skin->m_slotcount + kSkinSpareSlots;
  return skin->m_bonecount < slots ? skin->m_bonecount : slots;
}

// A mesh skin's root bone: the reference of its root list, else the root bone its bound bones
// were given (a file without second names leaves the root list empty).
CNode* SkinRootBone(const CSkinBind* skin) {
  if (skin->m_rootbone) return skin->m_rootbone;
  if (skin->m_secondary && skin->m_secondary[0]) return skin->m_secondary[0];
  // (The root bone's own reference is cleared when its matrices are set up, so ask them all.)
  for (int32_t i = 0; skin->m_bones && i < SkinBoneCount(skin); ++i) {
    const CNode* bone = skin->m_bones[i];
    if (bone && bone->m_skin && bone->m_skin->m_rootbone) return bone->m_skin->m_rootbone;
  }
  return nullptr;
}

// The skinned meshes whose bone walks are running, innermost first.
struct ActiveSkin {
  const CNode* node;
  const ActiveSkin* next;
};

struct ListBuild {
  CNode* root;
  int32_t capacity[3];  // collision, mesh, node list; 0 while only counting
  CNode** constrainers;  // nodes with a constraint, found once per build
  int32_t constrainerCount;
  const ActiveSkin* active;
};

void Add(CNode** list, int32_t* count, int32_t capacity, CNode* n) {
  if (*count > kListLimit) ErrorLog("oosugi");
  if (list && *count < capacity) list[*count] = n;
  ++*count;
}

void ListAppend(CNode* n, ListBuild& b) {
  CNode* r = b.root;
  if (n != r && n->m_parent && !Placed(n->m_parent)) ListAppend(n->m_parent, b);
  for (int32_t i = 0; i < r->m_listseencount; ++i)
    if (r->m_listseen[i] == n) return;
  Add(r->m_nodelist, &r->m_nodelistcount, b.capacity[2], n);
  if (r->m_listseencount < kListSeenSlots) r->m_listseen[r->m_listseencount++] = n;
}

bool IsConstraintTarget(const CNode* n, const ListBuild* b) {
  if (!b) {
    CNode* root = const_cast<CNode*>(n)->GetRoot();
    return root && root->FindConstrainer(n);
  }
  for (int32_t i = 0; i < b->constrainerCount; ++i) {
    const CNodeConstrain* c = b->constrainers[i]->m_constrain;
    if (c && (c->m_node == n || std::strncmp(c->m_target, n->m_name, kConstrainNameBytes) == 0)) return true;
  }
  return false;
}

bool NeedsEntry(const CNode* n, const ListBuild* b) {
  if (n->m_colltree || (n->m_flags & kNodeSubHitMask) || n->m_vpack || n->m_vpackset) return true;
  if (n->m_flags & 0x10000) return true;
  const char* name = JudgedName(n);
  if (StartsNoCase(name, "omn") || StartsNoCase(name, "spot")) return true;
  if (n->m_collattr || (n->m_skin && n->m_skin->m_used)) return true;
  if (n->m_collparts || n->m_swing || (n->m_flags & 0x2f00)) return true;
  if (n->m_parent && (n->m_parent->m_flags & kNodeSwingChain)) return true;
  return IsConstraintTarget(n, b);
}

// A vertical cylinder's box is made square around its centre in x and y.
void SquareCylinderBox(CNode* n) {
  const float dx = n->m_bboxmax.x - n->m_bboxmin.x;
  const float dy = n->m_bboxmax.y - n->m_bboxmin.y;
  const float e = std::sqrt((dx * dx + dy * dy) * 0.25f) * 0.7072f;
  const float cx = (n->m_bboxmin.x + n->m_bboxmax.x) * 0.5f;
  const float cy = (n->m_bboxmin.y + n->m_bboxmax.y) * 0.5f;
  n->m_bboxmin.x = cx - e;
  n->m_bboxmin.y = cy - e;
  n->m_bboxmax.x = cx + e;
  n->m_bboxmax.y = cy + e;
  n->m_bboxmin.w = e;
  n->m_bboxmax.w = 0.0f;
}

bool NeedsEntryTree(CNode* n, const ListBuild* b) {
  if (n->m_flags & 0x800) SquareCylinderBox(n);
  if (NeedsEntry(n, b)) return true;
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i] && NeedsEntryTree(n->m_children[i], b)) return true;
  return false;
}

void SetDrawGroup(CNode* n) {
  const char* s = n->m_name;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (std::strncmp(s, "CDL", 3) == 0 && digit(s[3]) && digit(s[4]))
    n->m_drawgroup = static_cast<uint8_t>((s[3] * 10 + s[4] - 16) & 0xFF);
  else if (std::strncmp(s, "OvF", 3) == 0)
    n->m_drawgroup = 253;
  else
    n->m_drawgroup = n->m_parent ? n->m_parent->m_drawgroup : 254;
}

CNode* FindTarget(CNode* n, CNode* root) {
  const CNodeConstrain* c = n->m_constrain;
  if (c->m_node) return c->m_node;
  char name[kConstrainNameBytes + 1];
  std::memcpy(name, c->m_target, kConstrainNameBytes);
  name[kConstrainNameBytes] = '\0';
  int32_t counter = 0;
  return name[0] == '@' ? root->FindNodePrefix(name + 1, &counter) : root->FindNode(name, &counter);
}

void NodeListWalk(CNode* n, ListBuild& b, int32_t bw, int32_t bp, int32_t sp);

void WalkChildren(CNode* n, ListBuild& b, int32_t bw, int32_t bp, int32_t sp) {
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) NodeListWalk(n->m_children[i], b, bw, bp, sp);
}

// The palette bytes of the mesh's set say which bones its vertices really use (mark 2).
void MarkPaletteBones(CNode* n) {
  const CSkinBind* skin = n->m_skin;
  const VPackSet* set = n->m_vpackset;
  const int32_t bones = SkinBoneCount(skin);
  for (int32_t j = 0; j < bones; ++j) {
    CNode* bone = skin->m_bones[j];
    if (bone && bone->m_skin && bone->m_skin->m_used != 2) bone->m_skin->m_used = 0;
  }
  const int64_t bytes = set->m_drawpackcount > 0 ? int64_t{set->m_drawpackcount} * kVPackPaletteSize : 0;
  for (int64_t k = 0; k < bytes; ++k) {
    const int32_t j = set->m_bonepalette[k] > 0 ? set->m_bonepalette[k] - 1 : 0;
    CNode* bone = j < bones ? skin->m_bones[j] : nullptr;
    if (bone && bone->m_skin) bone->m_skin->m_used = 2;
  }
}

// Bone walks nest when a root bone's subtree holds further skinned meshes; each nested walk
// covers the subtree again, so crafted files could make the stack grow with the square of the
// node count. Real models nest once or twice.
constexpr int32_t kMaxNestedSkinWalks = 8;

bool MayNestBoneWalk(const ListBuild& b, const CNode* n) {
  int32_t depth = 0;
  for (const ActiveSkin* a = b.active; a; a = a->next) ++depth;
  if (depth >= kMaxNestedSkinWalks) {
    ErrorLog("BuildNodeList : skin walk too deep (%s)", n->m_name);
    return false;
  }
  return true;
}

void WalkSkinnedMesh(CNode* n, CNode* rootBone, ListBuild& b, int32_t bw, int32_t bp, int32_t sp) {
  if (n->m_vpackset && n->m_vpackset->m_bonepalette) MarkPaletteBones(n);
  const bool placed = Placed(n);
  bool appendAfter = false;
  if (rootBone == n->m_parent && placed) {
    n->m_state |= kStateFinal;
    NodeListWalk(rootBone, b, 1, 1, 1);
    appendAfter = true;
  } else if (rootBone == n && placed) {
    n->m_state |= kStateFinal;
    ListAppend(n, b);
    NodeListWalk(rootBone, b, 1, 1, 1);
  } else if (placed) {
    // Re-entered from a bone walk after its own walk placed it: walking its bones again would
    // add nothing, and from below its root bone it would never end.
  } else if (!MayNestBoneWalk(b, n)) {
    appendAfter = true;
  } else {
    n->m_state |= kStateFinal;
    const ActiveSkin here{n, b.active};
    b.active = &here;
    NodeListWalk(rootBone, b, 1, 1, 0);
    const CSkinBind* skin = n->m_skin;
    const int32_t bones = SkinBoneCount(skin);
    for (int32_t j = 0; j < bones; ++j)
      if (skin->m_bones[j]) NodeListWalk(skin->m_bones[j], b, 1, 1, 0);
    b.active = here.next;
    appendAfter = true;
  }
  if (rootBone->m_skin) rootBone->m_skin->m_meshowner = n;
  if (appendAfter) ListAppend(n, b);
  n->m_state |= kStateFinal;
  WalkChildren(n, b, bw, bp, sp);
}

void NodeListWalk(CNode* n, ListBuild& b, int32_t bw, int32_t bp, int32_t sp) {
  const CNode* parent = n->m_parent;
  const bool isStatic = (!parent || (parent->m_state & kStateStatic)) && !(n->m_state & 0x40) && !n->m_animat &&
                        !n->m_matanim && !n->m_constrain;
  if (isStatic) n->m_state |= kStateStatic;
  else n->m_state &= ~kStateStatic;
  n->m_state &= ~kStateListMark;

  const CSkinBind* skin = n->m_skin;
  if (!bw && skin && skin->m_nobones) return;
  if (Placed(n) && !n->m_vpackset) return;
  if (bw && skin && !bp && !skin->m_attachvalid) return;

  CNode* r = b.root;
  if (n->m_constrain)
    if (CNode* target = FindTarget(n, r)) ListAppend(target, b);
  SetDrawGroup(n);

  if ((n->m_colltree || n->m_collparts || (n->m_flags & kNodeSubHitMask)) && !Placed(n))
    Add(r->m_collnodes, &r->m_collnodecount, b.capacity[0], n);
  if ((n->m_vpack || n->m_vpackset) && !(n->m_flags & 0xe20) && !Placed(n))
    Add(r->m_meshnodes, &r->m_meshnodecount, b.capacity[1], n);

  if (!(bp && sp) && skin && !skin->m_nobones && skin->m_bonecount > 0) {
    if (CNode* rootBone = SkinRootBone(skin)) {
      WalkSkinnedMesh(n, rootBone, b, bw, bp, sp);
      return;
    }
  }

  const CNodeAnim* anim = n->m_animat;
  const bool needs = NeedsEntryTree(n, &b) || n->m_colltree || (anim && (anim->m_hascolor || anim->m_hascoloradd)) ||
                     (skin && skin->m_used) || n->m_vpack || n->m_vpackset || (n->m_flags & 0x2100) ||
                     n->m_collparts || n->m_swing || (parent && (parent->m_flags & kNodeSwingChain));
  if (needs && !Placed(n)) ListAppend(n, b);
  WalkChildren(n, b, bw, bp, sp);
  n->m_state |= kStateFinal;
}

void Pass(CNode* root, ListBuild& b) {
  root->m_collnodecount = 0;
  root->m_meshnodecount = 0;
  root->m_nodelistcount = 0;
  root->m_listseencount = 0;
  root->ResetColor();
  b.active = nullptr;
  NodeListWalk(root, b, 0, 0, 0);
}

void CollectConstrainers(CNode* n, CNode** out, int32_t* count) {
  if (n->m_constrain) {
    if (out) out[*count] = n;
    ++*count;
  }
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) CollectConstrainers(n->m_children[i], out, count);
}

void FreeLists(CNode* root) {
  MemFree(root->m_collnodes ? root->m_collnodes : (root->m_meshnodes ? root->m_meshnodes : root->m_nodelist));
  root->m_collnodes = root->m_meshnodes = root->m_nodelist = nullptr;
}

// Nodes with flag 0x4000000 first, each group in its old order.
void CollisionFirst(CNode** list, int32_t count) {
  auto* rest = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * static_cast<size_t>(count)));
  if (!rest) return;
  int32_t front = 0, back = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] && (list[i]->m_flags & kNodeCollFirst)) list[front++] = list[i];
    else rest[back++] = list[i];
  }
  std::memcpy(list + front, rest, sizeof(CNode*) * static_cast<size_t>(back));
  MemFree(rest);
}

int32_t MaterialNameEquals(const char* a, const char* b) {
  for (int32_t i = 0; i < kMaterialNameBytes; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return 0;
    if (!a[i]) return 1;
  }
  return b[kMaterialNameBytes] == '\0';
}

}  // namespace

bool CNode::TakesMesh(const CNode* node) {
  if (!node) return false;
  return !StartsNoCase(node->m_name, "Bip") && !StartsNoCase(node->m_name, "Bone") &&
         !(node->m_flags & kNodeSubHitMask);
}

bool CNode::IsCamera(const CNode* node) {
  if (!node) return false;
  return node->m_iscamera || StartsNoCase(JudgedName(node), "camera");
}

bool CNode::NeedsListEntry(CNode* node) { return node && NeedsEntry(node, nullptr); }

bool CNode::NeedsListEntryTree(CNode* node) { return node && NeedsEntryTree(node, nullptr); }

int32_t CNode::BuildNodeList() {
  m_haslists = 1;
  FreeLists(this);
  m_collnodecount = m_meshnodecount = m_nodelistcount = 0;
  m_listseen = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * kListSeenSlots));
  if (!m_listseen) {
    ErrorLog("BuildNodeList : memory ga tarin");
    return 0;
  }
  ListBuild b{this, {0, 0, 0}, nullptr, 0, nullptr};
  int32_t constrainers = 0;
  CollectConstrainers(this, nullptr, &constrainers);
  if (constrainers > 0) {
    b.constrainers = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * static_cast<size_t>(constrainers)));
    if (b.constrainers) CollectConstrainers(this, b.constrainers, &b.constrainerCount);
  }

  int32_t before[3] = {0, 0, 0};
  for (int32_t pass = 1;; ++pass) {
    Pass(this, b);
    const int32_t now[3] = {m_collnodecount, m_meshnodecount, m_nodelistcount};
    const bool settled = std::memcmp(now, before, sizeof(now)) == 0;
    std::memcpy(before, now, sizeof(now));
    if (settled) break;
    if (pass >= kMaxListPasses) {
      ErrorLog("BuildNodeList : counts do not settle (%s)", m_name);
      break;
    }
  }

  const int64_t total = static_cast<int64_t>(before[0]) + before[1] + before[2];
  CNode** block = total > 0 ? static_cast<CNode**>(MemAlloc(sizeof(CNode*) * static_cast<size_t>(total))) : nullptr;
  if (block) {
    std::memset(block, 0, sizeof(CNode*) * static_cast<size_t>(total));
    CNode** at = block;
    if (before[0]) m_collnodes = at;
    at += before[0];
    if (before[1]) m_meshnodes = at;
    at += before[1];
    if (before[2]) m_nodelist = at;
    for (int32_t l = 0; l < 3; ++l) b.capacity[l] = before[l];
  } else if (total > 0) {
    ErrorLog("BuildNodeList : memory ga tarin (%lld)", static_cast<long long>(total));
  }
  Pass(this, b);
  // A pass that found more than the counting passes keeps only what its block holds.
  int32_t* counts[3] = {&m_collnodecount, &m_meshnodecount, &m_nodelistcount};
  for (int32_t l = 0; l < 3; ++l)
    if (*counts[l] > b.capacity[l]) *counts[l] = b.capacity[l];

  MemFree(m_listseen);
  m_listseen = nullptr;
  m_listseencount = 0;
  MemFree(b.constrainers);

  if (m_collnodes && m_collnodecount > 0) CollisionFirst(m_collnodes, m_collnodecount);
  OrderConstraints();
  return 1;
}

int32_t CNode::CalcBounds() {
  if (m_vpackcount == -1) return 1;
  float lo[3] = {999999.0f, 999999.0f, 999999.0f};
  float hi[3] = {-999999.0f, -999999.0f, -999999.0f};
  const char* name = JudgedName(this);
  const bool named = std::strncmp(name, "CA", 2) == 0 || std::strncmp(name, "CS", 2) == 0 ||
                     std::strncmp(name, "CT", 2) == 0;
  for (int32_t p = 0; m_vpack && p < m_vpackcount; ++p) {
    CVPackV100& pack = m_vpack[p];
    const bool full = pack.sphere.w != 0.0f || (m_flags & 0x4) || named;
    if (!pack.CalcBounds(Vec4{0, 0, 0, 0}, Vec4{0, 0, 0, 0}, full)) continue;
    const float* pmin = &pack.boxmin.x;
    const float* pmax = &pack.boxmax.x;
    for (int32_t a = 0; a < 3; ++a) {
      if (pmin[a] < lo[a]) lo[a] = pmin[a];
      if (pmax[a] > hi[a]) hi[a] = pmax[a];
    }
  }
  m_bboxmin = Vec4{lo[0], lo[1], lo[2], 1.0f};
  m_bboxmax = Vec4{hi[0], hi[1], hi[2], 1.0f};
  const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  m_bsphere = Vec4{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f,
                   std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f};
  return 1;
}

CVPackV100* CNode::NewVPacks(int32_t count) {
  if (count < 1) return nullptr;
  const size_t bytes = sizeof(CVPackV100) * static_cast<size_t>(count);
  auto* packs = static_cast<CVPackV100*>(MemAlloc(bytes));
  if (!packs) {
    ErrorLog("NewVPacks : memory ga tarin (%d)", count);
    return nullptr;
  }
  std::memset(static_cast<void*>(packs), 0, bytes);
  for (int32_t i = 0; i < count; ++i) packs[i].Init();
  return packs;
}

VPackIndex* CNode::NewVPackIndex(int32_t count) {
  if (count < 1) return nullptr;
  const size_t bytes = sizeof(VPackIndex) * static_cast<size_t>(count);
  auto* lists = static_cast<VPackIndex*>(MemAlloc(bytes));
  if (!lists) {
    ErrorLog("NewVPackIndex : memory ga tarin (%d)", count);
    return nullptr;
  }
  std::memset(static_cast<void*>(lists), 0, bytes);
  for (int32_t i = 0; i < count; ++i) lists[i].Init();
  return lists;
}

int32_t SetTextureNo(CNode* node, const char* material, int32_t value, int32_t column) {
  if (!node || !material) return 1;
  const VPackSet* set = node->m_vpackset;
  if (node->m_material && set && set->m_drawpacks) {
    char wanted[kMaterialNameBytes + 1];
    std::strncpy(wanted, material, kMaterialNameBytes);
    wanted[kMaterialNameBytes] = '\0';
    for (int32_t m = 0; m < node->m_materialcount; ++m) {
      if (!MaterialNameEquals(node->m_material[m].name, wanted)) continue;
      for (int32_t d = 0; d < set->m_drawpackcount; ++d) {
        VPackDrawPack& pack = set->m_drawpacks[d];
        if (pack.material != m) continue;
        if (column < 0 || column >= pack.texcount || !pack.textures) {
          ErrorLog("SetTextureNo hen\n");
          continue;
        }
        pack.textures[column].slot = value;
      }
    }
  }
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) SetTextureNo(node->m_children[i], material, value, column);
  return 1;
}
