// Loading models by path (one load of a name at a time across threads) and making instances of
// loaded trees that share packs and motions through the model caches.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/refused_files.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "model/collision.h"
#include "model/constraint.h"
#include "model/it3_format.h"
#include "model/it3_reader.h"
#include "model/it3_reader_internal.h"
#include "model/material.h"
#include "model/model_area.h"
#include "model/model_cache.h"
#include "model/node.h"
#include "model/node_ik.h"
#include "model/node_release_hooks.h"
#include "model/skin_bind.h"
#include "model/vpack.h"
#include "render/kernel/vpack_set.h"
#include "render/texture/tex_mgr.h"

struct ModelLoadGuardEntry {
  ModelLoadGuardEntry* prev;
  ModelLoadGuardEntry* next;
  char* name;
  char text[1];  // the name, allocated with the entry
};

namespace {

template <typename F>
void ForEachNode(CNode* node, F&& f) {
  f(node);
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children[i]) ForEachNode(node->m_children[i], f);
}

bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xef); }
bool IsTrail(uint8_t c) { return c >= 0x40 && c <= 0xfc && c != 0x7f; }

}  // namespace

// ASCII letters to lower case from `from` on; Shift-JIS pairs are left as they are.
void LowerPathFrom(char* path, size_t from) {
  const size_t length = std::strlen(path);
  for (size_t i = from; i < length; ++i) {
    const auto c = static_cast<uint8_t>(path[i]);
    if (IsLead(c) && i + 1 < length && IsTrail(static_cast<uint8_t>(path[i + 1]))) {
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') path[i] = static_cast<char>(c - 'A' + 'a');
  }
}

void UpperAscii(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

// ---- Load guard ----------------------------------------------------------------------------

ModelLoadGuardEntry* ModelLoadGuardEnter(const char* name) {
  ModelArea& area = GetModelArea();
  const size_t length = std::strlen(name);
  for (;;) {
    SysLockEnter(&area.loadGuardLock);
    bool present = false;
    for (ModelLoadGuardEntry* e = area.loadGuardHead; e; e = e->next) {
      if (std::strcmp(e->name, name) == 0) {
        present = true;
        break;
      }
    }
    if (!present) {
      auto* entry = static_cast<ModelLoadGuardEntry*>(MemAlloc(sizeof(ModelLoadGuardEntry) + length));
      if (entry) {
        entry->prev = nullptr;
        entry->next = nullptr;
        entry->name = entry->text;
        std::memcpy(entry->text, name, length + 1);
        ModelLoadGuardEntry* tail = area.loadGuardHead;
        while (tail && tail->next) tail = tail->next;
        if (tail) {
          tail->next = entry;
          entry->prev = tail;
        } else {
          area.loadGuardHead = entry;
        }
      } else {
        ErrorLog("model load guard: out of memory for %s\n", name);
      }
      SysLockLeave(&area.loadGuardLock);
      return entry;
    }
    SysLockLeave(&area.loadGuardLock);
    SleepMicros(1000);
  }
}

void ModelLoadGuardLeave(ModelLoadGuardEntry* entry) {
  if (!entry) return;
  ModelArea& area = GetModelArea();
  SysLockEnter(&area.loadGuardLock);
  if (entry->prev) entry->prev->next = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  if (area.loadGuardHead == entry) area.loadGuardHead = entry->next;
  SysLockLeave(&area.loadGuardLock);
  MemFree(entry);
}

int32_t ModelLoadGuardCount() {
  ModelArea& area = GetModelArea();
  SysLockEnter(&area.loadGuardLock);
  int32_t n = 0;
  for (ModelLoadGuardEntry* e = area.loadGuardHead; e; e = e->next) ++n;
  SysLockLeave(&area.loadGuardLock);
  return n;
}

// Opens path for reading and, unless the file layer already serves it from memory, stages the
// whole file in the file cache so the reader works from memory. True when it was staged. A file
// whose chunk heads do not hold up is logged and left closed before anything is read whole.
bool OpenStaged(FileRecord* file, const char* path, int32_t attempts, bool* opened) {
  *opened = false;
  for (int32_t a = 0; a < attempts && !*opened; ++a) *opened = FileOpen(file, path, "rb") != 0;
  if (!*opened) {
    // The model a caller names is one it draws: its absence is told (a file that is there and
    // cannot be opened FileOpen names itself).
    if (FileOpenFoundNothing(file)) LogRefusedFile(path, "not found");
    return false;
  }
  // Refused before anything is staged: a padded or overwritten file costs a walk over its
  // chunk heads, not a read of every byte.
  const It3Check check = It3CheckChunks(file);
  if (check.damage != It3Damage::kNone) {
    CountRefusedFile(path);
    if (check.damage == It3Damage::kNotAChunk || check.damage == It3Damage::kCut)
      ErrorLog("model file %s : %s at byte %lld; not loaded.", path, It3DamageText(check.damage), static_cast<long long>(check.at));
    else
      ErrorLog("model file %s : %s (%lld bytes); not loaded.", path, It3DamageText(check.damage), static_cast<long long>(FileLength(file)));
    FileClose(file);
    *opened = false;
    return false;
  }
  const int32_t source = file->source;
  if (source == 2 || source == 16 || source == 32 || source == 2048) return false;
  const int64_t length = FileLength(file);
  if (length <= 0 || length > 0x7fffffff) return false;
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(length)));
  if (!block) return false;
  if (FileRead(file, block, 1, length) != length) {
    MemFree(block);
    FileSeek(file, 0, 0);
    return false;
  }
  FileClose(file);
  if (FileCacheAdd(path, block, static_cast<int32_t>(length), 1) != 0) {
    MemFree(block);
    *opened = FileOpen(file, path, "rb") != 0;
    return false;
  }
  *opened = FileOpen(file, path, "rb") != 0;
  if (!*opened) FileCacheRemove(path);
  return *opened;
}

// ---- Loading ---------------------------------------------------------------------------------

int32_t CNode::LoadIt3(const char* path, uint32_t loadFlags, int32_t drawPrep, int32_t texArg, const char* texFolder) {
  Release(0);
  char full[kNodePathBytes];
  char prefix[kNodePathBytes];
  std::snprintf(prefix, sizeof(prefix), "%s", CurrentPath(GetPathState(), ""));
  const size_t prefixLength = std::strlen(prefix);
  if (!path) path = "";
  if (prefixLength && std::strstr(path, prefix)) {
    std::snprintf(full, sizeof(full), "%s", path);
  } else {
    std::snprintf(full, sizeof(full), "%s", CurrentPath(GetPathState(), path));
  }
  char key[32];
  PathBaseName(key, full, sizeof(key));
  UpperAscii(key);
  ModelLoadGuardEntry* guard = ModelLoadGuardEnter(key);
  LowerPathFrom(full, prefixLength);

  int32_t result = 0;
  FileRecord file;
  bool opened = false;
  const bool staged = OpenStaged(&file, full, 2, &opened);
  if (opened) {
    TexHandOver textures;
    It3ReadOptions options;
    options.loadFlags = loadFlags;
    options.drawPrep = drawPrep;
    options.texArg = texArg;
    options.textures = &textures;
    result = Load2(this, &file, options);
    FreeChildNames();
    FileClose(&file);
    if (staged) FileCacheRemove(full);
    BindTextures(texFolder);
    CTexMgr* mgr = CurrentTexMgr();
    for (int32_t i = 0; mgr && i < textures.count; ++i)
      if (textures.slots[i] >= 0) ReleaseTex(mgr, textures.slots[i], 0);
    textures.Free();
  }
  ModelLoadGuardLeave(guard);
  return result;
}

void CNode::FreeChildNames() {
  ForEachNode(this, [](CNode* n) {
    MemFree(n->m_childnames);
    n->m_childnames = nullptr;
  });
}

void CNode::BindTextures(const char* texFolder) {
  // Each texture a mesh names takes one reference; Release gives them back by the same names.
  ForEachNode(this, [texFolder](CNode* n) {
    if (n->m_vpackset && n->m_vpack && n->m_material)
      n->m_vpackset->AssignTextures(n->m_material, n->m_materialcount, texFolder);
  });
}

// ---- Instancing --------------------------------------------------------------------------------

namespace {

void FreePlugs(CNode* d) {
  for (int32_t s = 0; s < kNodePlugSlots; ++s) {
    MemFree(d->m_plugdata[s]);
    d->m_plugdata[s] = nullptr;
    d->m_plugtag[s] = 0;
  }
}

// Plug buffers begin with their byte length (the reader keeps it within the buffer).
void CopyPlugs(CNode* d, const CNode* s) {
  for (int32_t g = 0; g < kNodePlugSlots; ++g) {
    d->m_plugtag[g] = s->m_plugtag[g];
    if (!s->m_plugdata[g]) continue;
    uint32_t length = 0;
    std::memcpy(&length, s->m_plugdata[g], 4);
    const size_t bytes = length < 4 ? 4 : length;
    void* copy = MemAlloc(bytes);
    if (!copy) continue;
    std::memcpy(copy, s->m_plugdata[g], bytes);
    d->m_plugdata[g] = copy;
  }
}

void CopyMaterials(CNode* d, const CNode* s) {
  d->ReleaseMaterials();
  if (!s->m_material || s->m_materialcount == 0) return;
  const int32_t count = s->m_materialcount;
  auto* materials = static_cast<ModelMaterial*>(MemAlloc(sizeof(ModelMaterial) * static_cast<size_t>(count)));
  if (!materials) return;
  for (int32_t i = 0; i < count; ++i) {
    const ModelMaterial& from = s->m_material[i];
    ModelMaterial& to = materials[i];
    to.Init();
    to.CopyDrawPart(from);
    std::memcpy(to.name, from.name, sizeof(to.name));
    if (from.texturecount > 0 && from.textures) {
      auto* names = static_cast<char(*)[kMaterialTexNameBytes]>(MemAlloc(kMaterialTexNameBytes * static_cast<size_t>(from.texturecount)));
      if (names) {
        std::memcpy(names, from.textures, kMaterialTexNameBytes * static_cast<size_t>(from.texturecount));
        to.textures = names;
        to.texturecount = from.texturecount;
      }
    }
  }
  d->m_material = materials;
  d->m_materialcount = static_cast<uint16_t>(count);
}

void CopySkin(CNode* d, const CNode* s) {
  const CSkinBind* from = s->m_skin;
  if (!from) return;
  if (!from->m_nobones && from->m_bonecount != 0 && from->m_bonematrices) {
    CSkinBind* to = CSkinBind::NewFull(from->m_slotcount);
    if (to) {
      std::memcpy(to->m_rootname, from->m_rootname, sizeof(to->m_rootname));
      to->m_bonecount = from->m_bonecount;
      const int32_t entries = from->m_slotcount + kSkinSpareSlots;
      for (int32_t i = 0; i < entries; ++i) {
        std::memcpy(to->m_names[i], from->m_names[i], kSkinNameBytes);
        std::memcpy(to->m_names2[i], from->m_names2[i], kSkinNameBytes);
      }
      d->m_skin = to;
    }
  }
  d->m_isbone = 0;
  if (!d->m_skin) d->m_skin = CSkinBind::NewShort();
  if (!d->m_skin) return;
  d->m_skin->m_attachmatrix = from->m_attachmatrix;
  d->m_skin->m_restlen = from->m_restlen;
  d->m_skin->m_curlen = from->m_curlen;
  d->m_skin->m_nobones = d->m_skin->m_bonematrices ? from->m_nobones : 1;
  d->m_skin->m_used = from->m_used;
}

// The node's local matrix as it stands now (for the pose history).
Matrix44 CurrentLocal(const CNode* d) {
  Matrix44 m = d->m_matrix;
  const bool keyed = (d->m_flags & kNodeKeyAnimated) && d->m_animat;
  if (d->m_frame >= 0.0f) {
    if (keyed) {
      NodePose pose;
      CNodeAnim::SamplePose(d->m_animat, d->m_frame, &pose, nullptr);
      CNodeAnim::PoseMatrix(d->m_animat, &m, &pose);
    } else if (d->m_matanim && d->m_matanimcount > 0) {
      int32_t f = static_cast<int32_t>(d->m_frame);
      if (f > d->m_matanimcount - 1) f = d->m_matanimcount - 1;
      m = d->m_matanim[f];
    }
  } else if (d->m_matrixhist) {
    int32_t e = static_cast<int32_t>(std::ceil(-d->m_frame - 1.0f));
    if (e > kNodeHistory - 1) e = kNodeHistory - 1;
    if (e < 0) e = 0;
    m = d->m_matrixhist[e];
  }
  return m;
}

}  // namespace

void CNode::CopyAnim(const CNode* source, int32_t animFlag) {
  const Matrix44 before = CurrentLocal(this);
  FreePlugs(this);
  ReleaseMatAnim();
  if (!source) return;
  std::memcpy(m_folder, source->m_folder, sizeof(m_folder));
  CopyPlugs(this, source);
  if (source->m_animat) {
    CNodeAnim* found = nullptr;
    if (KeyMotionFind(m_filename, m_folder, m_name, false, &found) >= 0) {
      ReleaseAnim();
      m_animat = found;
    } else {
      ReleaseAnim();
      void* block = MemAlloc(sizeof(CNodeAnim));
      if (block) {
        auto* anim = new (block) CNodeAnim();
        const CNodeAnim* from = source->m_animat;
        for (int32_t t = 0; t < 5; ++t) anim->tracks[t].Copy(from->tracks[t]);
        anim->m_constpos = from->m_constpos;
        anim->m_constrot = from->m_constrot;
        anim->m_constscale = from->m_constscale;
        anim->m_constflags = from->m_constflags;
        anim->m_hascolor = from->m_hascolor;
        anim->m_inheritcolor = from->m_inheritcolor;
        anim->m_hascoloradd = from->m_hascoloradd;
        anim->m_inheritcoloradd = from->m_inheritcoloradd;
        anim->m_rotbyte = from->m_rotbyte;
        m_animat = anim;
        KeyMotionAdd(anim, m_filename, m_folder, m_name);
      }
    }
    if (animFlag && (source->m_flags & kNodeKeyAnimated)) m_flags |= kNodeKeyAnimated;
  }
  m_matrix = source->m_matrix;
  if (source->m_matanim && source->m_matanimcount > 0) {
    int32_t* id = nullptr;
    Matrix44* frames = nullptr;
    int32_t count = 0;
    if (MatMotionFind(m_filename, m_folder, m_name, false, &id, &frames, &count) >= 0) {
      m_matanimid = id;
      m_matanim = frames;
      m_matanimcount = count;
    } else {
      id = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
      frames = static_cast<Matrix44*>(MemAlloc(sizeof(Matrix44) * static_cast<size_t>(source->m_matanimcount)));
      if (id && frames) {
        *id = -1;
        std::memcpy(frames, source->m_matanim, sizeof(Matrix44) * static_cast<size_t>(source->m_matanimcount));
        m_matanimid = id;
        m_matanim = frames;
        m_matanimcount = source->m_matanimcount;
        LogMatrixAnimWarning(this);
        MatMotionAdd(id, frames, m_matanimcount, m_filename, m_folder, m_name);
      } else {
        MemFree(id);
        MemFree(frames);
      }
    }
  }
  if (m_matrixhist) m_matrixhist[kNodeHistory - 1] = before;
}

void CNode::CopyMesh(const CNode* source, uint32_t meshFlags, const char* texFolder) {
  m_state &= ~kStateFinal;
  if (source->m_vpack || source->m_vpackcount > 0) {
    const bool uncached = (meshFlags & kModelLoadUncachedColl) && (m_flags & 0x4);
    bool have = false;
    if (!uncached) {
      VPackSet* set = nullptr;
      CVPackV100* packs = nullptr;
      VPackIndex* index = nullptr;
      int32_t count = 0;
      if (MeshCacheFind(m_filename, m_name, meshFlags, 0, &set, &packs, &index, &count) >= 0) {
        m_vpackset = set;
        m_vpack = packs;
        m_vpackindex = index;
        m_vpackcount = count;
        have = true;
      }
    }
    if (!have && source->m_vpack && source->m_vpackcount > 0) {
      const int32_t count = source->m_vpackcount;
      CVPackV100* packs = NewVPacks(count);
      VPackIndex* index = NewVPackIndex(count);
      if (packs && index) {
        for (int32_t i = 0; i < count; ++i) {
          const CVPackV100& from = source->m_vpack[i];
          if (from.vertexcount > 0) packs[i].CopyFrom(from, from.mask, kVPackStorageHeap, false);
          packs[i].sphere = from.sphere;
          packs[i].boxmin = from.boxmin;
          packs[i].boxmax = from.boxmax;
          packs[i].material = from.material;
          packs[i].extrabyte = from.extrabyte;
          packs[i].palettecount = from.palettecount;
          std::memcpy(packs[i].palette, from.palette, sizeof(from.palette));
          if (source->m_vpackindex) index[i].CopyFrom(&source->m_vpackindex[i]);
        }
        if (m_vpackset) ErrorLog("copymesh miss");
        auto* set = static_cast<VPackSet*>(MemAlloc(sizeof(VPackSet)));
        if (set) {
          new (set) VPackSet();
          m_vpackset = set;
          m_vpack = packs;
          m_vpackindex = index;
          m_vpackcount = count;
          if (!uncached) MeshCacheAdd(set, packs, index, count, m_filename, m_name);
        } else {
          NodeFreeMeshData(nullptr, packs, index, count);
        }
      } else {
        NodeFreeMeshData(nullptr, packs, index, packs && index ? count : 0);
      }
    }
  }
  m_collpartcount = source->m_collpartcount;
  m_collparts = source->m_collparts ? CollPartsCopy(source->m_collparts, source->m_collpartcount) : nullptr;
  if (!m_collparts) m_collpartcount = 0;
  m_colltree = VPITreeCopy(source->m_colltree);
  CopyMaterials(this, source);
  if (m_vpackset && m_vpack) BindTextures(texFolder);
  m_rendertype = source->m_rendertype;
  m_bsphere = source->m_bsphere;
  m_bboxmin = source->m_bboxmin;
  m_bboxmax = source->m_bboxmax;
}

int32_t CNode::CopyFrom(CNode* source, uint32_t meshFlags, int32_t animFlag) {
  Release(0);
  if (!source) return 1;
  CNode* parent = m_parent;
  m_matrix = source->m_matrix;
  m_restmatrix = source->m_restmatrix;
  m_worldmatrix = source->m_worldmatrix;
  m_jointmatrix = source->m_jointmatrix;
  std::memcpy(m_name, source->m_name, sizeof(m_name));
  std::memcpy(m_filename, source->m_filename, sizeof(m_filename));
  std::memcpy(m_folder, source->m_folder, sizeof(m_folder));
  m_markid = source->m_markid;
  m_markmask = source->m_markmask;
  m_rendertype = source->m_rendertype;
  m_rendertype2 = source->m_rendertype2;
  m_lightflags = source->m_lightflags;
  std::memcpy(m_camera, source->m_camera, sizeof(m_camera));
  m_iscamera = source->m_iscamera;
  m_unitscale = source->m_unitscale;
  m_flags = source->m_flags;
  m_state = source->m_state;
  m_info1 = source->m_info1;
  m_collattr = source->m_collattr;
  m_flagsbackup = source->m_flagsbackup;
  m_statebackup = source->m_statebackup;
  m_flags2 = source->m_flags2;
  m_basepos = source->m_basepos;
  m_baserot = source->m_baserot;
  m_basescale = source->m_basescale;
  m_lightpower = source->m_lightpower;
  m_lightparam = source->m_lightparam;
  m_lightcolor = source->m_lightcolor;
  m_zfunc = source->m_zfunc;
  m_alpharef = source->m_alpharef;
  m_bsphere = source->m_bsphere;
  m_bboxmin = source->m_bboxmin;
  m_bboxmax = source->m_bboxmax;
  CopyPlugs(this, source);
  if (source->m_swing) {
    m_swing = NewNodeIK();
    if (m_swing) {
      *m_swing = *source->m_swing;
      // Node pointers belong to the source tree; bone binding finds this tree's own.
      m_swing->chainRoot = nullptr;
      for (CNode*& p : m_swing->partners) p = nullptr;
      m_swing->partnerCount = 0;
    }
  }
  CopyAnim(source, animFlag);
  CopyMesh(source, meshFlags, nullptr);
  if (source->m_constrain) {
    const CNodeConstrain* from = source->m_constrain;
    SetConstrain(from->m_target, from->m_eType);
    if (m_constrain) {
      m_constrain->SetWeight(from->m_weight);
      SetConstrainData(m_constrain, from->m_eType, from->m_data);
    }
  }
  CopySkin(this, source);
  const int32_t count = source->m_childcount;
  if (count > 0 && ReserveChildren(count, false)) {
    for (int32_t i = 0; i < count && i < m_childcap; ++i) {
      CNode* from = source->m_children[i];
      if (!from) continue;
      void* block = MemAlloc(sizeof(CNode));
      if (!block) continue;
      CNode* child = new (block) CNode();
      child->m_parent = this;
      m_children[i] = child;
      m_childcount = i + 1;
      child->CopyFrom(from, meshFlags, animFlag);
      child->m_parent = this;
    }
    m_childcount = count < m_childcap ? count : m_childcap;
  }
  m_parent = parent;
  m_state &= ~kStateFinal;
  return 1;
}

int32_t CNode::CopyAnimFrom(CNode* source) {
  if (!source) return 1;
  ForEachNode(this, [source](CNode* n) {
    int32_t counter = 0;
    CNode* match = n->m_name[0] == '@' ? source->FindNodePrefix(n->m_name + 1, &counter) : source->FindNode(n->m_name, &counter);
    if (match) n->CopyAnim(match, 1);
  });
  return 1;
}
