// The node tree: construction, reset and release, children, look-up by name, renaming, the
// recursive flag and state walks, and the bounds of a tree.
#include "model/node.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "model/node_release_hooks.h"
#include "model/skin_bind.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

inline char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (Fold(*a) != Fold(*b)) return false;
    if (!*a) return true;
  }
}

bool HasPrefix(const char* name, const char* prefix) {
  for (; *prefix; ++name, ++prefix) {
    if (Fold(*name) != Fold(*prefix)) return false;
  }
  return true;
}

// Copies a name into a 64-byte field, cut to 63 characters.
void CopyName(char* out, const char* name) { std::snprintf(out, kNodeNameBytes, "%s", name ? name : ""); }

CNode* FindWalk(CNode* node, const char* name, int32_t* counter, bool prefix) {
  const bool match = prefix ? HasPrefix(node->m_name, name) : SameName(node->m_name, name);
  if (match) {
    if (!counter || *counter == 0) return node;
    --*counter;
  }
  for (int32_t i = 0; i < node->m_childcount; ++i) {
    CNode* child = node->m_children[i];
    if (!child) continue;
    if (CNode* found = FindWalk(child, name, counter, prefix)) return found;
  }
  return nullptr;
}

template <typename F>
void NodeForEachNode(CNode* node, F&& f) {
  f(node);
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) NodeForEachNode(node->m_children[i], f);
}

template <typename F>
void NodeForEachNode(const CNode* node, F&& f) {
  f(node);
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) NodeForEachNode(static_cast<const CNode*>(node->m_children[i]), f);
}

void RenameInSkin(CSkinBind* skin, const char* oldName, const char* newName) {
  if (!skin || skin->m_nobones) return;
  if (SameName(skin->m_rootname, oldName)) std::snprintf(skin->m_rootname, kSkinNameBytes, "%s", newName);
  char** lists[2] = {skin->m_names, skin->m_names2};
  for (char** list : lists) {
    if (!list) continue;
    for (int32_t i = 0; i < skin->m_slotcount; ++i) {
      if (list[i] && SameName(list[i], oldName)) std::snprintf(list[i], kSkinNameBytes, "%s", newName);
    }
  }
}

void FreeSkin(CSkinBind* skin) {
  if (!skin) return;
  if (!skin->m_nobones) MemFree(skin->m_bonematrices);
  MemFree(skin);
}

void MergeBox(Vec4* box, const Vec4& p) {
  box[0].x = std::fmin(box[0].x, p.x);
  box[0].y = std::fmin(box[0].y, p.y);
  box[0].z = std::fmin(box[0].z, p.z);
  box[1].x = std::fmax(box[1].x, p.x);
  box[1].y = std::fmax(box[1].y, p.y);
  box[1].z = std::fmax(box[1].z, p.z);
}

void MergeCorners(const CNode* node, Vec4* box, bool divideOffOne) {
  const Vec4& lo = node->m_bboxmin;
  const Vec4& hi = node->m_bboxmax;
  const Matrix44& m = node->m_worldmatrix;
  for (int32_t k = 0; k < 8; ++k) {
    const float x = (k & 1) ? hi.x : lo.x;
    const float y = (k & 2) ? hi.y : lo.y;
    const float z = (k & 4) ? hi.z : lo.z;
    Vec4 p{x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
           x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14], x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15]};
    const bool divide = std::fabs(p.w) >= 0.001f && (!divideOffOne || std::fabs(p.w - 1.0f) >= 0.001f);
    if (divide) {
      p.x /= p.w;
      p.y /= p.w;
      p.z /= p.w;
    }
    MergeBox(box, p);
  }
}

void BoundsWalk(const CNode* node, Vec4* box) {
  for (int32_t i = 0; i < node->m_childcount; ++i) {
    if (!node->m_children[i]) continue;
    Vec4 child[2] = {{1e8f, 1e8f, 1e8f, 0.0f}, {-1e8f, -1e8f, -1e8f, 0.0f}};
    BoundsWalk(node->m_children[i], child);
    MergeBox(box, child[0]);
    MergeBox(box, child[1]);
  }
  MergeCorners(node, box, false);
}

}  // namespace

uint32_t NodeTexNameHash(const char* name) {
  uint32_t h = 0;
  for (const char* p = name; *p; ++p) {
    const auto folded = static_cast<int32_t>(static_cast<signed char>(Fold(*p)));
    h = ((h << 7) | (h >> 25)) + static_cast<uint32_t>(folded * 32);
  }
  return h;
}

// ---- Construction and reset -------------------------------------------------------------

CNode::CNode() {
  // Plain data only: start from zero bytes, then give each field its value.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  Init();
}

void CNode::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  MatrixIdentity(&m_matrix);
  MatrixIdentity(&m_restmatrix);
  MatrixIdentity(&m_worldmatrix);
  m_worldmatrix.m[12] = 10000.0f;
  MatrixIdentity(&m_jointmatrix);
  std::strcpy(m_name, "root");
  m_drawgroup = 255;
  m_alpha = 30;
  m_markid = 255;
  m_markmask = 255;
  m_lightflags = 0xe0;
  m_camera[1] = 45;
  m_info1 = 3.84f;
  m_flags2 = 0x1;  // nodes take part in body contact unless a set-up says otherwise
  const Vec4 zero{0.0f, 0.0f, 0.0f, 0.0f};
  const Vec4 unitRot{0.0f, 0.0f, 0.0f, 1.0f};
  const Vec4 unitScale{1.0f, 1.0f, 1.0f, 0.0f};
  const Vec4 one{1.0f, 1.0f, 1.0f, 1.0f};
  m_basepos = Vec4{0.0f, 0.0f, 0.0f, -1e8f};
  m_baserot = unitRot;
  m_basescale = unitScale;
  m_restpos = m_pos = m_savepos = m_leadpos = zero;
  m_restrot = m_rot = m_saverot = m_leadrot = unitRot;
  m_restscale = m_scale = m_savescale = m_leadscale = unitScale;
  m_color = m_savecolor = m_leadcolor = one;
  m_coloradd = m_savecoloradd = m_leadcoloradd = zero;
  m_lightpower = 1.0f;
  m_lightparam = Vec4{0.0f, 45.0f, 0.0f, 0.0f};
  m_lightcolor = one;
  for (int32_t c = 0; c < 3; ++c) m_trackhints.ptr[c] = m_trackhints.pairs[c];
  RenderContext* kernel = GetRenderContext();
  m_aimpoint = kernel ? &kernel->settings.aimPoint : nullptr;
}

// ---- Children -----------------------------------------------------------------------------

bool CNode::ReserveChildren(int32_t capacity, bool withNames) {
  if (capacity > 255) capacity = 255;
  if (capacity <= 0) {
    MemFree(m_children);
    MemFree(m_childnames);
    m_children = nullptr;
    m_childnames = nullptr;
    m_childcap = 0;
    m_childcount = 0;
    return true;
  }
  auto* children = static_cast<CNode**>(MemAlloc(sizeof(CNode*) * static_cast<size_t>(capacity)));
  if (!children) return false;
  std::memset(static_cast<void*>(children), 0, sizeof(CNode*) * static_cast<size_t>(capacity));
  char(*names)[kNodeNameBytes] = nullptr;
  if (withNames) {
    names = static_cast<char(*)[kNodeNameBytes]>(MemAlloc(kNodeNameBytes * static_cast<size_t>(capacity)));
    if (!names) {
      MemFree(children);
      return false;
    }
    std::memset(names, 0, kNodeNameBytes * static_cast<size_t>(capacity));
  }
  const int32_t kept = m_childcount < capacity ? m_childcount : capacity;
  if (m_children && kept > 0) std::memcpy(static_cast<void*>(children), m_children, sizeof(CNode*) * static_cast<size_t>(kept));
  if (names && m_childnames && kept > 0) std::memcpy(names, m_childnames, kNodeNameBytes * static_cast<size_t>(kept));
  MemFree(m_children);
  m_children = children;
  if (withNames) {
    MemFree(m_childnames);
    m_childnames = names;
  } else if (m_childnames) {
    // The names stay at their old length; keep them only while they cover the new capacity.
    MemFree(m_childnames);
    m_childnames = nullptr;
  }
  m_childcap = static_cast<uint8_t>(capacity);
  m_childcount = kept;
  return true;
}

CNode* CNode::AddChild(const char* name) {
  if (m_childcount >= kNodeMaxChildren) return nullptr;
  if (!ReserveChildren(m_childcount + 1, false)) return nullptr;
  void* block = MemAlloc(sizeof(CNode));
  if (!block) return nullptr;
  auto* child = new (block) CNode();
  child->m_parent = this;
  std::memcpy(child->m_filename, m_filename, sizeof(m_filename));
  std::memcpy(child->m_folder, m_folder, sizeof(m_folder));
  child->m_rendertype = 8;
  child->m_flags = kNodeAdded;
  CopyName(child->m_name, name && *name ? name : "none");
  m_children[m_childcount++] = child;
  child->MakeUniqueName();
  return child;
}

void CNode::MakeUniqueName() {
  char first[kNodeNameBytes];
  std::memcpy(first, m_name, sizeof(first));
  std::snprintf(m_name, sizeof(m_name), "uni%d%d", hal::CrtRand(), hal::CrtRand());
  CNode* root = m_parent ? m_parent->GetRoot() : this;
  char candidate[kNodeNameBytes];
  std::memcpy(candidate, first, sizeof(candidate));
  for (int32_t n = 1;; ++n) {
    const bool prefix = candidate[0] == '@';
    int32_t counter = 0;
    const CNode* found = prefix ? root->FindNodePrefix(candidate + 1, &counter) : root->FindNode(candidate, &counter);
    if (!found) break;
    // The number always fits: the first candidate is cut to make room for it.
    char suffix[16];
    const int suffixLength = std::snprintf(suffix, sizeof(suffix), "(%d)", n);
    const int room = kNodeNameBytes - 1 - suffixLength;
    std::snprintf(candidate, sizeof(candidate), "%.*s%s", room, first, suffix);
  }
  std::memcpy(m_name, candidate, sizeof(m_name));
}

// ---- Look-up --------------------------------------------------------------------------------

CNode* CNode::FindNode(const char* name, int32_t* counter) { return name ? FindWalk(this, name, counter, false) : nullptr; }

CNode* CNode::FindNodePrefix(const char* name, int32_t* counter) {
  return name ? FindWalk(this, name, counter, true) : nullptr;
}

CNode* CNode::GetRoot() {
  CNode* node = this;
  while (node->m_parent) node = node->m_parent;
  return node;
}

CNode* CNode::GetSwingRoot() {
  CNode* node = this;
  while (node->m_parent && (node->m_parent->m_flags & kNodeSwingChain)) node = node->m_parent;
  return node;
}

bool CNode::Contains(const CNode* node) const {
  if (node == this) return true;
  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i] && m_children[i]->Contains(node)) return true;
  return false;
}

bool CNode::IsUnder(const CNode* node) const {
  for (const CNode* n = this; n; n = n->m_parent)
    if (n == node) return true;
  return false;
}

int32_t CNode::Rename(const char* name) {
  CNode* root = m_parent ? m_parent->GetRoot() : this;
  char oldName[kNodeNameBytes];
  std::memcpy(oldName, m_name, sizeof(oldName));
  char newName[kNodeNameBytes];
  CopyName(newName, name);
  NodeForEachNode(root, [&](CNode* n) { RenameInSkin(n->m_skin, oldName, newName); });
  std::memcpy(m_name, newName, sizeof(m_name));
  return 0;
}

// ---- Recursive walks ------------------------------------------------------------------------

void CNode::PrepareLoaded(int32_t recurse) {
  BindBones(this, nullptr, nullptr);
  SetupMatrix(0);
  ResolveAttach(this);
  PreDraw(recurse);
  BuildNodeList();
  BackupFlags();
  BackupState();
}

int32_t CNode::BackupFlags() {
  NodeForEachNode(this, [](CNode* n) { n->m_flagsbackup = n->m_flags; });
  return 1;
}
int32_t CNode::RestoreFlags(uint32_t mask) {
  NodeForEachNode(this, [mask](CNode* n) { n->m_flags = (mask & n->m_flagsbackup) | (~mask & n->m_flags); });
  return 1;
}
int32_t CNode::BackupState() {
  NodeForEachNode(this, [](CNode* n) { n->m_statebackup = n->m_state; });
  return 1;
}
int32_t CNode::RestoreFrozen() {
  NodeForEachNode(this, [](CNode* n) { n->m_state = (n->m_state & ~kStateFrozen) | (n->m_statebackup & kStateFrozen); });
  return 1;
}
int32_t CNode::SetState(uint32_t bits) {
  NodeForEachNode(this, [bits](CNode* n) { n->m_state |= bits; });
  return 1;
}
int32_t CNode::ClearState(uint32_t bits) {
  // The swing record's hit flag belongs to the IK code; it clears it when it resumes.
  NodeForEachNode(this, [bits](CNode* n) { n->m_state &= ~bits; });
  return 1;
}
int32_t CNode::ClearFlags(uint32_t bits) {
  NodeForEachNode(this, [bits](CNode* n) { n->m_flags &= ~bits; });
  return 1;
}
int32_t CNode::SetOwner(void* owner) {
  NodeForEachNode(this, [owner](CNode* n) { n->m_owner = owner; });
  return 1;
}
int32_t CNode::GetTreeWorkSize() const {
  int32_t size = 0;
  NodeForEachNode(this, [&size](const CNode*) { size += 4; });
  return size;
}

// ---- Bounds ---------------------------------------------------------------------------------

bool CNode::IsHiddenNode() const {
  // "CDL" names are judged from their seventh character, "OvF" names from their eighth.
  const size_t length = strnlen(m_name, sizeof(m_name));
  size_t skip = 0;
  if (std::strncmp(m_name, "CDL", 3) == 0) skip = 6;
  if (std::strncmp(m_name, "OvF", 3) == 0) skip = 7;
  const char* name = skip <= length ? m_name + skip : m_name + length;
  const bool named = std::strncmp(name, "CA", 2) == 0 || std::strncmp(name, "CS", 2) == 0 ||
                     std::strncmp(name, "CT", 2) == 0;
  return named || (m_flagsbackup & 0x4) || (m_flags & 0xf04);
}

void GetNodeTreeBounds(const CNode* node, Vec4* box, int32_t mode) {
  box[0] = Vec4{1e8f, 1e8f, 1e8f, 0.0f};
  box[1] = Vec4{-1e8f, -1e8f, -1e8f, 0.0f};
  if (!node) return;
  if (mode != 1 || !node->m_haslists || !node->m_collnodes) {
    BoundsWalk(node, box);
    return;
  }
  for (int32_t i = 0; i < node->m_collnodecount; ++i) {
    const CNode* n = node->m_collnodes[i];
    if (!n) continue;
    const bool volume = (n->m_flags & 0xe00) != 0;
    const bool drawable = !n->m_isbone && (n->m_flags & 0x24) != 0x24 && !volume;
    if (!drawable && !n->IsHiddenNode()) continue;
    const bool geometry = n->m_vpack || n->m_collparts || n->m_colltree || volume;
    if (!geometry) continue;
    MergeCorners(n, box, true);
  }
}

// ---- Release --------------------------------------------------------------------------------

int32_t CNode::CountTextureRefs() const {
  int32_t total = 0;
  NodeForEachNode(this, [&total](const CNode* n) { total += NodeTextureNames(n, nullptr, 0); });
  return total;
}

int32_t CNode::CollectTextureRefs(NodeTexRef* table, int32_t* used, int32_t capacity) const {
  CTexMgr* mgr = CurrentTexMgr();
  NodeForEachNode(this, [&](const CNode* n) {
    char names[64][32];
    const int32_t count = NodeTextureNames(n, names, 64);
    for (int32_t k = 0; k < count && k < 64; ++k) {
      char name[32];
      std::memcpy(name, names[k], 32);
      name[31] = '\0';
      if (!name[0]) continue;
      const uint32_t hash = NodeTexNameHash(name);
      int32_t found = -1;
      for (int32_t e = 0; e < *used; ++e) {
        if (table[e].hash == hash && std::strcmp(table[e].name, name) == 0) {
          found = e;
          break;
        }
      }
      if (found >= 0) {
        ++table[found].uses;
      } else if (*used < capacity) {
        NodeTexRef& entry = table[(*used)++];
        entry.hash = hash;
        std::memcpy(entry.name, name, 32);
        entry.slot = mgr ? FindTexByName(mgr, name, 1) : -1;
        entry.uses = 1;
      }
    }
  });
  return *used;
}

void CNode::ReleaseMaterials() {
  if (m_material) NodeDestroyMaterials(m_material, m_materialcount);
  m_material = nullptr;
  m_materialcount = 0;
}

void CNode::ReleaseAnim() {
  if (m_animat && !NodeGiveBackKeyMotion(m_animat)) NodeFreeKeyMotion(m_animat);
  m_animat = nullptr;
}

void CNode::ReleaseMatAnim() {
  if (m_matanimid) {
    if (!NodeGiveBackMatMotion(m_matanimid)) NodeFreeMatMotion(m_matanimid, m_matanim);
  } else if (m_matanimcount > 1) {
    ErrorLog("Release miss");
  }
  m_matanimid = nullptr;
  m_matanim = nullptr;
  m_matanimcount = 0;
}

void CNode::ReleaseTextureRefs() const {
  const int32_t count = CountTextureRefs();
  if (count > 0) {
    NodeTexRef local[64];
    NodeTexRef* table = local;
    if (count > 64) table = static_cast<NodeTexRef*>(MemAlloc(sizeof(NodeTexRef) * static_cast<size_t>(count)));
    if (table) {
      int32_t used = 0;
      CollectTextureRefs(table, &used, table == local ? 64 : count);
      // ReleaseTex takes the manager's lock itself and gives it up while a load is in
      // progress; holding the lock here as well would keep the loader out for ever.
      CTexMgr* mgr = CurrentTexMgr();
      if (mgr) {
        for (int32_t e = 0; e < used; ++e)
          for (int32_t u = 0; u < table[e].uses; ++u) ReleaseTex(mgr, table[e].slot, 0);
      }
      if (table != local) MemFree(table);
    }
  }
}

void CNode::Release(int32_t releaseTextures) {
  if (releaseTextures) ReleaseTextureRefs();
  CNode* parent = m_parent;

  MemFree(m_matrixhist);
  m_matrixhist = nullptr;
  CNode** lists = m_collnodes ? m_collnodes : (m_meshnodes ? m_meshnodes : m_nodelist);
  MemFree(lists);
  m_collnodes = m_meshnodes = m_nodelist = nullptr;
  m_haslists = 0;
  m_collnodecount = 0;
  m_meshnodecount = 0;

  ReleaseAnim();

  FreeSkin(m_skin);
  m_skin = nullptr;
  NodeFreeSwing(m_swing);
  m_swing = nullptr;
  MemFree(m_cdl);
  m_cdl = nullptr;
  NodeFreeConstraint(m_constrain);
  m_constrain = nullptr;

  ReleaseMaterials();
  ReleaseMatAnim();

  NodeFreeCollision(m_collparts, m_collpartcount, m_colltree);
  m_collparts = nullptr;
  m_collpartcount = 0;
  m_colltree = nullptr;

  if (m_vpackset) {
    if (NodeGiveBackMeshSet(m_vpackset) == 0) NodeFreeMeshData(m_vpackset, m_vpack, m_vpackindex, m_vpackcount);
  } else if (m_vpackcount > 0) {
    ErrorLog("Release miss O : %s(%s)\n", m_name, m_filename);
    // Packs without a set are still the node's own.
    NodeFreeMeshData(nullptr, m_vpack, m_vpackindex, m_vpackcount);
  }
  m_vpackset = nullptr;
  m_vpack = nullptr;
  m_vpackindex = nullptr;
  m_vpackcount = 0;

  for (int32_t s = 0; s < kNodePlugSlots; ++s) {
    MemFree(m_plugdata[s]);
    m_plugdata[s] = nullptr;
    m_plugtag[s] = 0;
  }

  for (int32_t i = 0; i < m_childcount; ++i) {
    CNode* child = m_children[i];
    if (!child) continue;
    child->Release(0);
    child->~CNode();
    MemFree(child);
  }
  if (m_childcap) {
    MemFree(m_childnames);
    MemFree(m_children);
    m_childnames = nullptr;
    m_children = nullptr;
    m_childcount = 0;
  }

  Init();
  m_parent = parent;
}
