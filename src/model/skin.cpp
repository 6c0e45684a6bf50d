// Skin bindings: the record's bone block, binding bones by name, and the bone matrices of a
// skinned mesh.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libmisc/heap.h"
#include "model/node.h"
#include "model/node_ik.h"
#include "model/skin_bind.h"
#include "render/kernel/render_context.h"

namespace {

// The block size is kept within what a 16-bit slot count can ask for.
constexpr int32_t kSkinMaxSlots = 0x7fff - kSkinSpareSlots;
constexpr int32_t kSkinMaxTries = 4096;

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool BeginsWith(const char* name, const char* prefix) {
  for (; *prefix; ++name, ++prefix)
    if (Fold(*name) != Fold(*prefix)) return false;
  return true;
}

bool IsBoneName(const char* name) { return BeginsWith(name, "bip") || BeginsWith(name, "bone"); }

bool MakeBone(CNode* n) {
  n->m_isbone = 1;
  if (!n->m_skin) n->m_skin = CSkinBind::NewShort();
  return n->m_skin != nullptr;
}

// Whole name, then prefix, dropping the last character after each miss.
CNode* FindShortening(CNode* root, const char* name) {
  if (name[0] == '@') ++name;
  char text[kSkinNameBytes];
  std::snprintf(text, 63, "%.*s", kSkinNameBytes - 2, name);  // 62 characters at most
  for (size_t len = std::strlen(text); len > 0; text[--len] = '\0') {
    int32_t counter = 0;
    if (CNode* n = root->FindNode(text, &counter)) return n;
    counter = 0;
    if (CNode* n = root->FindNodePrefix(text, &counter)) return n;
  }
  return nullptr;
}

CNode* FindOnce(CNode* root, const char* name) {
  int32_t counter = 0;
  if (name[0] == '@') {
    if (CNode* n = root->FindNode(name + 1, &counter)) return n;
    counter = 0;
    return root->FindNodePrefix(name + 1, &counter);
  }
  return root->FindNode(name, &counter);
}

bool HasName(char* const* names, int32_t s) { return names && names[s] && names[s][0]; }

int32_t UsedBones(const CSkinBind* skin) {
  return std::max<int32_t>(0, std::min<int32_t>(skin->m_bonecount, skin->m_slotcount));
}

struct OrderKey {
  int32_t depth, parent, position, slot;
};

void BuildOrder(CSkinBind* skin) {
  const int32_t count = UsedBones(skin);
  auto* order = static_cast<OrderKey*>(MemAlloc(sizeof(OrderKey) * static_cast<size_t>(std::max(count, 1))));
  if (!order) return;
  for (int32_t j = 0; j < count; ++j) {
    OrderKey k{0, -1, 0, j};
    const CNode* bone = skin->m_bones[j];
    if (bone) {
      for (const CNode* a = bone->m_parent; a; a = a->m_parent) ++k.depth;
      const CNode* below = bone;
      for (const CNode* a = bone->m_parent; a && k.parent < 0; below = a, a = a->m_parent) {
        for (int32_t s = 0; s < count; ++s) {
          if (skin->m_bones[s] != a) continue;
          k.parent = s;
          for (int32_t c = 0; c < a->m_childcount; ++c)
            if (a->m_children[c] == below) k.position = c;
          break;
        }
      }
    }
    order[j] = k;
  }
  std::sort(order, order + count, [](const OrderKey& a, const OrderKey& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.parent != b.parent) return a.parent < b.parent;
    if (a.position != b.position) return a.position < b.position;
    return a.slot < b.slot;
  });
  for (int32_t i = 0; i < count; ++i) {
    skin->m_order[i] = order[i].slot;
    skin->m_orderparent[i] = order[i].parent;
  }
  MemFree(order);
}

void BindSkin(CNode* node) {
  CSkinBind* skin = node->m_skin;
  CNode* start = node;
  const CNode* parent = node->m_parent;
  if (parent && parent->m_skin && parent->m_skin->HasBones() && parent->m_skin->m_bones) {
    const CNode* first = parent->m_skin->m_bones[0];
    if (first && first->m_skin && std::strcmp(skin->m_rootname, parent->m_skin->m_rootname) == 0) {
      CNode* r = first->m_skin->m_rootbone;
      if (r && r != node) start = r;
    }
  }
  CNode* searchRoot = start->m_parent ? start->m_parent : start;
  CNode* rootBone = FindShortening(searchRoot, skin->m_rootname);

  const int32_t slots = skin->m_slotcount;
  for (int32_t j = 0; j < slots; ++j) {
    if (!HasName(skin->m_names, j)) continue;
    skin->m_bones[j] = nullptr;
    CNode* bone = FindShortening(searchRoot, skin->m_names[j]);
    if (!bone || !MakeBone(bone)) continue;
    skin->m_bones[j] = bone;
    bone->m_skin->m_used = 1;
    bone->m_skin->m_rootbone = rootBone;
  }
  if (!node->m_isbone) {
    bool childless = true;
    for (int32_t j = 0; j < slots; ++j) {
      if (!HasName(skin->m_names2, j)) continue;
      // The reader keeps bind matrices in these 64-byte entries, so one need not hold a NUL.
      char second[kSkinNameBytes];
      std::memcpy(second, skin->m_names2[j], kSkinNameBytes - 1);
      second[kSkinNameBytes - 1] = '\0';
      CNode* found = FindOnce(searchRoot, second);
      skin->m_secondary[j] = found;
      if (!found) continue;
      if (IsBoneName(found->m_name)) MakeBone(found);
      if (!found->m_isbone && found->m_childcount > 0) childless = false;
      if (j > 0 && childless) {
        if (!found->m_skin) found->m_skin = CSkinBind::NewShort();
        if (found->m_skin) found->m_skin->m_rootbone = rootBone;
      }
    }
  }
  BuildOrder(skin);
}

}  // namespace

void CSkinBind::Clear(CSkinBind* skin) { std::memset(static_cast<void*>(skin), 0, sizeof(*skin)); }

bool CSkinBind::Setup(CSkinBind* skin, int32_t n) {
  if (n < 0 || n > kSkinMaxSlots) return false;
  const size_t entries = static_cast<size_t>(n + kSkinSpareSlots);
  auto* block = static_cast<uint8_t*>(MemAlloc(kSkinSlotBytes * entries));
  if (!block) return false;
  std::memset(block, 0, kSkinSlotBytes * entries);
  uint8_t* p = block + sizeof(Matrix44) * entries;
  auto take = [&p, entries](size_t size) {
    uint8_t* at = p;
    p += size * entries;
    return at;
  };
  skin->m_bonematrices = block;
  skin->m_bones = reinterpret_cast<CNode**>(take(sizeof(CNode*)));
  skin->m_secondary = reinterpret_cast<CNode**>(take(sizeof(CNode*)));
  skin->m_names = reinterpret_cast<char**>(take(sizeof(char*)));
  skin->m_names2 = reinterpret_cast<char**>(take(sizeof(char*)));
  skin->m_order = reinterpret_cast<int32_t*>(take(sizeof(int32_t)));
  skin->m_orderparent = reinterpret_cast<int32_t*>(take(sizeof(int32_t)));
  char* names = reinterpret_cast<char*>(take(kSkinNameBytes));
  char* names2 = reinterpret_cast<char*>(take(kSkinNameBytes));
  for (size_t i = 0; i < entries; ++i) {
    skin->m_names[i] = names + kSkinNameBytes * i;
    skin->m_names2[i] = names2 + kSkinNameBytes * i;
    MatrixIdentity(static_cast<Matrix44*>(static_cast<void*>(block)) + i);
  }
  skin->m_slotcount = static_cast<int16_t>(n);
  skin->m_nobones = 0;
  return true;
}

CSkinBind* CSkinBind::NewShort() {
  auto* skin = static_cast<CSkinBind*>(MemAlloc(sizeof(CSkinBind)));
  if (!skin) return nullptr;
  Clear(skin);
  skin->m_nobones = 1;
  skin->m_axislen = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
  return skin;
}

CSkinBind* CSkinBind::NewFull(int32_t n) {
  auto* skin = static_cast<CSkinBind*>(MemAlloc(sizeof(CSkinBind)));
  if (!skin) return nullptr;
  Clear(skin);
  skin->m_axislen = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
  if (!Setup(skin, n)) {
    MemFree(skin);
    return nullptr;
  }
  return skin;
}

void CSkinBind::Free(CSkinBind* skin) {
  if (!skin) return;
  if (!skin->m_nobones) MemFree(skin->m_bonematrices);
  MemFree(skin);
}

int32_t CNode::BindBones(CNode* parent, CNode** out, int32_t* counter) {
  (void)parent;
  if (IsBoneName(m_name)) MakeBone(this);
  if (!m_isbone && m_skin && !m_skin->m_nobones && m_skin->m_bonecount > 0 && m_skin->m_bonematrices) BindSkin(this);
  if (m_flags & kNodeLookAt) {
    CreateIK();
  } else if (m_flags & kNodeSwingChain) {
    CreateIK();
    if (m_swing) m_swing->chainRoot = (m_parent && (m_parent->m_flags & kNodeSwingChain)) ? m_parent->GetSwingRoot() : this;
  } else if (m_flags & kNodeIkReset) {
    CreateIK();
    if (out && counter) out[(*counter)++] = this;
    else if (counter) ++*counter;
  }
  for (int32_t i = 0; i < m_childcount; ++i)
    if (m_children[i]) m_children[i]->BindBones(this, out, counter);
  return 1;
}

int32_t CNode::UpdateSkin(const SkinRequest* request) {
  CSkinBind* skin = m_skin;
  const RenderContext* kernel = GetRenderContext();
  const bool switchOn = !kernel || kernel->settings.skinSwitch != 0;
  if (!skin || !skin->HasBones() || !switchOn || !skin->m_secondary || !skin->m_secondary[0]) return 1;
  if (request->outside && skin->m_source) return 1;
  Matrix44 identity;
  MatrixIdentity(&identity);
  const Matrix44* base = request->base ? request->base : &identity;
  const int32_t count = UsedBones(skin);
  CNode* root = request->root ? request->root : GetRoot();

  // One node brought up to date with its subtree, by whichever pass is running.
  auto step = [&](CNode* n, const Matrix44* p, int32_t descend) {
    if (request->matrixPass)
      n->CalcMatrixNode(p, request->view, base, root, true);
    else
      n->AnimateMatrix(p, request->view, request->user, request->time, 1, descend, base, request->time);
  };
  auto parentWorld = [&](const CNode* n) { return n->m_parent ? &n->m_parent->m_worldmatrix : base; };

  if (!request->outside) {
    for (int32_t s = 0; s < skin->m_slotcount; ++s) {
      CNode* sec = skin->m_secondary[s];
      if (!sec) continue;
      // A walk that stops below a bone gets one level further on each try (final nodes always
      // pass the walk on); the bound only guards against a tree that never settles.
      for (int32_t tries = 0; tries < kSkinMaxTries && sec->m_parent && !(sec->m_parent->m_state & kStateFinal);
           ++tries)
        step(root, base, 1);
      step(sec, parentWorld(sec), 1);
    }
    for (int32_t s = 0; s < count; ++s)
      if (CNode* bone = skin->m_bones[s]) step(bone, parentWorld(bone), 0);
  } else {
    for (int32_t s = 0; s < count; ++s) {
      const CNode* bone = skin->m_bones[s];
      if (bone && !(bone->m_state & kStateFinal)) {
        m_state |= kStateFinal;
        root->CalcMatrix(base, request->view);
        break;
      }
    }
  }

  Matrix44 invN;
  MatrixInverseAffine(&invN, &m_worldmatrix);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t s = skin->m_order[i];
    if (s < 0 || s >= count) continue;
    CNode* bone = skin->m_bones[s];
    if (!bone || !bone->m_skin || !bone->m_skin->m_used) continue;
    Matrix44* outMatrix = skin->BoneMatrix(s);
    Matrix44 temp;
    if (bone->m_state & kStateFrozen) {
      const int32_t ps = skin->m_orderparent[i];
      if (ps >= 0 && ps < count)
        *outMatrix = *skin->BoneMatrix(ps);
      else
        MatrixIdentity(outMatrix);
    } else if (bone->m_skin->m_rootbone) {
      Matrix44 rel;
      MatrixMultiplyAffine(&temp, &rel, &bone->m_worldmatrix, &invN);
      MatrixMultiplyAffine(&temp, outMatrix, &bone->m_skin->m_attachmatrix, &rel);
    } else {
      MatrixMultiplyAffine(&temp, outMatrix, &bone->m_worldmatrix, &invN);
    }
  }
  return request->outside ? 1 : 0;
}
