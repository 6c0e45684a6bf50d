// Motion-only .it3 files applied to a loaded tree by node name, with the optional fit of the
// motion's translations to the target's proportions.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/it3_format.h"
#include "model/it3_reader.h"
#include "model/it3_reader_internal.h"
#include "model/model_cache.h"
#include "model/node.h"
#include "model/skin_bind.h"

namespace {

constexpr int32_t kVisitedMax = 4096;
constexpr int64_t kMotionScratch = 0x100000;

float Length3(const Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The node's translation at frame 0: key tracks, first matrix frame, or its matrix.
Vec4 BaseTranslation(const CNode* n) {
  if ((n->m_flags & kNodeKeyAnimated) && n->m_animat) {
    NodePose pose;
    CNodeAnim::SamplePose(n->m_animat, 0.0f, &pose, nullptr);
    return Vec4{pose.pos.x, pose.pos.y, pose.pos.z, 0.0f};
  }
  const Matrix44& m = (n->m_matanim && n->m_matanimcount > 0) ? n->m_matanim[0] : n->m_matrix;
  return Vec4{m.m[12], m.m[13], m.m[14], 0.0f};
}

bool EqualsRoot(const char* name) {
  const char* r = "root";
  for (; *r; ++name, ++r) {
    char c = *name;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *r) return false;
  }
  return *name == '\0';
}

CNode* MotionReaderFindTarget(CNode* target, const char* name, bool fallback) {
  if (EqualsRoot(name)) return nullptr;
  int32_t counter = 0;
  CNode* found = name[0] == '@' ? target->FindNodePrefix(name + 1, &counter) : target->FindNode(name, &counter);
  if (found || !fallback) return found;
  static constexpr const char* kKinds[3] = {"Bone_", "Mesh_", "Null_"};
  int32_t kind = -1;
  for (int32_t k = 0; k < 3; ++k)
    if (std::strncmp(name, kKinds[k], 5) == 0) kind = k;
  if (kind < 0) return nullptr;
  for (int32_t k = 0; k < 3 && !found; ++k) {
    if (k == kind) continue;
    char other[kNodeNameBytes];
    std::snprintf(other, sizeof(other), "%s%s", kKinds[k], name + 5);
    counter = 0;
    found = target->FindNode(other, &counter);
  }
  return found;
}

struct MotionState {
  CNode* node = nullptr;
  bool ownMatAnim = false;
  bool fromFile = false;
  Vec4 base{0, 0, 0, 0};
  float baseLength = 0.0f;
  Matrix44 headerMatrix;
  uint32_t headerFlags = 0;  // the node header's flags
};

void FinishMotionNode(MotionState& st) {
  CNode* n = st.node;
  if (!n) return;
  if (!st.ownMatAnim && n->m_matanimcount > 0) {
    n->ReleaseMatAnim();
    n->m_matrix = st.headerMatrix;
  }
  if (n->m_skin && !n->m_skin->m_nobones) {
    n->m_skin->m_curlen = Length3(BaseTranslation(n));
    if (std::fabs(n->m_skin->m_curlen - n->m_skin->m_restlen) < 0.001f)
      n->m_unitscale |= 1;
    else
      n->m_unitscale &= static_cast<uint8_t>(~1u);
  }
}

void Fit(MotionState& st, uint32_t fit) {
  CNode* n = st.node;
  const Vec4 now = BaseTranslation(n);
  const float newLength = Length3(now);
  const float r = newLength < 0.001f ? 1.0f : st.baseLength / newLength;
  auto ratio = [](float a, float b) { return std::fabs(b) < 0.001f ? 1.0f : a / b; };
  const float rx = (fit & kMotionFitPerAxis) ? ratio(st.base.x, now.x) : r;
  const float ry = (fit & kMotionFitPerAxis) ? ratio(st.base.y, now.y) : r;
  const float rz = (fit & kMotionFitPerAxis) ? ratio(st.base.z, now.z) : r;
  const bool scale = !(fit & kMotionFitNoScale);
  if ((n->m_flags & kNodeKeyAnimated) && n->m_animat) {
    CKeyTrack& track = n->m_animat->tracks[kTrackPos];
    if (scale) {
      for (int32_t k = 0; k < track.count; ++k) {
        track.keys[k].value.x *= rx;
        track.keys[k].value.y *= ry;
        track.keys[k].value.z *= rz;
      }
    }
    if ((fit & kMotionFitAnchor) && track.count > 0) {
      const Vec4 k0 = track.keys[0].value;
      for (int32_t k = 0; k < track.count; ++k) {
        track.keys[k].value.x += st.base.x - k0.x;
        track.keys[k].value.y += st.base.y - k0.y;
        track.keys[k].value.z += st.base.z - k0.z;
      }
    }
  } else if (n->m_matanim && n->m_matanimcount > 0) {
    if (scale) {
      for (int32_t f = 0; f < n->m_matanimcount; ++f) {
        n->m_matanim[f].m[12] *= rx;
        n->m_matanim[f].m[13] *= ry;
        n->m_matanim[f].m[14] *= rz;
      }
    }
    if (fit & kMotionFitAnchor) {
      const float x0 = n->m_matanim[0].m[12], y0 = n->m_matanim[0].m[13], z0 = n->m_matanim[0].m[14];
      for (int32_t f = 0; f < n->m_matanimcount; ++f) {
        n->m_matanim[f].m[12] += st.base.x - x0;
        n->m_matanim[f].m[13] += st.base.y - y0;
        n->m_matanim[f].m[14] += st.base.z - z0;
      }
    }
  } else {
    const float sx = (fit & kMotionFitPerAxis) ? rx : r;
    const float sy = (fit & kMotionFitPerAxis) ? ry : r;
    const float sz = (fit & kMotionFitPerAxis) ? rz : r;
    n->m_matrix.m[12] *= sx;
    n->m_matrix.m[13] *= sy;
    n->m_matrix.m[14] *= sz;
    if (fit & kMotionFitAnchor) {
      n->m_matrix.m[12] = st.base.x;
      n->m_matrix.m[13] = st.base.y;
      n->m_matrix.m[14] = st.base.z;
    }
  }
}

void DropWalk(CNode* n, CNode* const* visited, int32_t count) {
  bool seen = false;
  for (int32_t i = 0; i < count && !seen; ++i) seen = visited[i] == n;
  if (!seen && n->m_matanim) n->ReleaseMatAnim();
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) DropWalk(n->m_children[i], visited, count);
}

}  // namespace

void CNode::DropUnvisitedMatAnim(CNode* const* visited, int32_t count) { DropWalk(this, visited, count); }

int32_t CNode::ReadMotion(FileRecord* file, bool kindFallback, uint32_t fitFlags) {
  auto* work = static_cast<uint8_t*>(MemAlloc(sizeof(CNode*) * kVisitedMax + kMotionScratch));
  if (!work) {
    ErrorLog("CNode::ReadMotion : out of memory.\n");
    return 0;
  }
  auto** visited = reinterpret_cast<CNode**>(work);
  uint8_t* scratch = work + sizeof(CNode*) * kVisitedMax;
  int32_t visitedCount = 0;
  MotionState st;
  It3ChunkHead head;
  while (It3ReadChunkHead(file, &head)) {
    const int64_t end = head.body + head.length;
    const uint32_t tag = head.tag;
    const It3Family family = It3TagFamily(tag);
    if (family == It3Family::kInfo) {
      FinishMotionNode(st);
      st = MotionState{};
      uint8_t body[kIt3InfoBytes];
      if (head.length < static_cast<uint32_t>(kIt3InfoBytes) || FileRead(file, body, 1, kIt3InfoBytes) != kIt3InfoBytes) {
        ErrorLog("CNode::ReadMotion : node header cut short.\n");
        It3NextChunk(file, head);
        if (visitedCount < kVisitedMax - 1) visited[visitedCount++] = nullptr;
        continue;
      }
      char name[kNodeNameBytes];
      std::memcpy(name, body, sizeof(name));
      name[kNodeNameBytes - 1] = '\0';
      std::memcpy(&st.headerMatrix, body + 64, sizeof(Matrix44));
      std::memcpy(&st.headerFlags, body + 128, 4);
      CNode* node = MotionReaderFindTarget(this, name, kindFallback);
      if (node && fitFlags) {
        st.base = BaseTranslation(node);
        st.baseLength = Length3(st.base);
      }
      if (visitedCount >= kVisitedMax - 1) {
        ErrorLog("node over");
        ErrorLog("%s", file->name);
        DropUnvisitedMatAnim(visited, visitedCount);
        MemFree(work);
        return 0;
      }
      visited[visitedCount++] = node;
      st.node = node;
      if (node) {
        std::snprintf(node->m_folder, sizeof(node->m_folder), "%s", file->name);
        for (int32_t s = 0; s < kNodePlugSlots; ++s) {
          MemFree(node->m_plugdata[s]);
          node->m_plugdata[s] = nullptr;
          node->m_plugtag[s] = 0;
        }
        MemFree(node->m_matrixhist);
        node->m_matrixhist = nullptr;
        node->m_flags &= ~kNodeKeyAnimated;
      }
    } else if (st.node && family == It3Family::kMatrixAnim && !(st.node->m_flags & kNodeKeyAnimated)) {
      CNode* n = st.node;
      st.ownMatAnim = true;
      int32_t* id = nullptr;
      Matrix44* frames = nullptr;
      int32_t count = 0;
      const bool hit = MatMotionFind(n->m_filename, n->m_folder, n->m_name, kindFallback, &id, &frames, &count) >= 0;
      n->ReleaseMatAnim();
      if (hit) {
        n->m_matanimid = id;
        n->m_matanim = frames;
        n->m_matanimcount = count;
      } else if (ReadMatrixFrames(file, end, tag == It3Tag("MAN2"), &count, &frames)) {
        id = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
        if (id) {
          *id = -1;
          st.fromFile = true;
          LogMatrixAnimWarning(n);
          n->m_matanimid = id;
          n->m_matanim = frames;
          n->m_matanimcount = count;
          MatMotionAdd(id, frames, count, n->m_filename, n->m_folder, n->m_name);
        } else {
          MemFree(frames);
        }
      }
    } else if (st.node && family == It3Family::kKeyAnim) {
      CNode* n = st.node;
      // Look up before giving the old record back, so a record only this node holds is found.
      CNodeAnim* found = nullptr;
      const bool hit = KeyMotionFind(n->m_filename, n->m_folder, n->m_name, kindFallback, &found) >= 0;
      n->ReleaseAnim();
      if (hit) {
        n->m_animat = found;
      } else {
        void* block = MemAlloc(sizeof(CNodeAnim));
        if (block) {
          auto* anim = new (block) CNodeAnim();
          n->m_animat = anim;
          if (ReadKeyTracks(anim, file, end, tag, scratch, kMotionScratch)) {
            st.fromFile = true;
            KeyMotionAdd(anim, n->m_filename, n->m_folder, n->m_name);
          } else {
            ErrorLog("CNode::ReadMotion : %s : key animation cut short.\n", n->m_name);
            n->ReleaseAnim();
          }
        }
      }
      if (n->m_animat && (st.headerFlags & kNodeKeyAnimated)) {
        n->m_flags |= kNodeKeyAnimated;
        n->ReleaseMatAnim();
      }
      bool moves = false;
      if (n->m_animat)
        for (const CKeyTrack& t : n->m_animat->tracks) moves = moves || t.count > 1;
      if (!moves) {
        n->ReleaseAnim();
        n->m_flags &= ~kNodeKeyAnimated;
      }
    } else if (st.node && family == It3Family::kPlug) {
      if (!ReadPlugChunk(st.node, file, end, tag)) ErrorLog("CNode::ReadMotion : %s : plug data cut short.\n", st.node->m_name);
    }
    // A handler may read less than the chunk holds; the next chunk starts at the stated end.
    It3NextChunk(file, head);
    if (fitFlags && st.node && st.fromFile) {
      Fit(st, fitFlags);
      st.fromFile = false;
    }
  }
  FinishMotionNode(st);
  DropUnvisitedMatAnim(visited, visitedCount);
  MemFree(work);
  return 1;
}

int32_t CNode::LoadMotion(const char* path, bool kindFallback, uint32_t fitFlags) {
  char lower[kNodePathBytes];
  std::snprintf(lower, sizeof(lower), "%s", path ? path : "");
  LowerPathFrom(lower, 0);
  char key[kNodePathBytes];
  PathBaseName(key, lower, sizeof(key));
  UpperAscii(key);
  ModelLoadGuardEntry* guard = ModelLoadGuardEnter(key);
  char full[kNodePathBytes];
  std::snprintf(full, sizeof(full), "%s", CurrentPath(GetPathState(), lower));
  FileRecord file;
  bool opened = false;
  const bool staged = OpenStaged(&file, full, 1, &opened);
  if (!opened) {
    ModelLoadGuardLeave(guard);
    return 0;
  }
  ReadMotion(&file, kindFallback, fitFlags);
  FileClose(&file);
  BindBones(this, nullptr, nullptr);
  SetupMatrix(0);
  ResolveAttach(this);
  if (staged) FileCacheRemove(full);
  ModelLoadGuardLeave(guard);
  return 1;
}
