// The node draw walk, the per-node draw with its fade and cull, cues recorded for the model
// passes and drawn later in the frame, camera cells, and two small tree operations.
#include "model/node_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/libcpu/mallocr.h"
#include "model/model_area.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "model/skin_bind.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/frame.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/shaders.h"
#include "render/kernel/vpack_set.h"
#include "render/mesh/mesh_draw.h"

namespace {

constexpr uint32_t kNodeNeverMesh = 0x20 | kNodeVolumeFlags;
constexpr uint32_t kNodeVolumeSphere = 0x400;
constexpr uint32_t kNodeVolumeBox = 0x200;
constexpr uint32_t kNodeVolumeOther = 0x800;
constexpr int32_t kFullAlpha = 30;
constexpr float kAlphaStep = 0.033333335f;
constexpr float kMinAlpha = 0.01f;
constexpr float kSphereToBox = 0.578f;
constexpr int32_t kCellRecordBytes = 64;
constexpr int32_t kCellBoxBytes = 32;
constexpr int32_t kRenderTypeProgramBase = 10;
constexpr int32_t kStateTexAddress = 1;
constexpr int32_t kStateDepthWriteId = 5;
constexpr int32_t kStateDepthCompareId = 8;
constexpr int32_t kDepthCodes[4] = {0, 2, 3, 4};
constexpr const char* kMaxCueMessage = "CNode::AddCue() : COMMON_MAXCUE tarin.\n";

NodeDrawState& State() { return GetModelArea().draw; }

ModelCueList* Cues() {
  NodeDrawState& st = State();
  if (!st.cueList) {
    void* block = MemAlloc(sizeof(ModelCueList));
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(ModelCueList));
    st.cueList = static_cast<ModelCueList*>(block);
  }
  return st.cueList;
}

// Flag `which` (0..2) of the shader-list row of a render type.
bool RenderTypeFlag(const RenderContext* kernel, int32_t renderType, int32_t which) {
  const int32_t program = renderType + kRenderTypeProgramBase;
  if (!kernel || program < 0 || program >= kShaderPrograms) return false;
  return kernel->shaders.programs[program].flags[which] != 0;
}

bool Drawable(const CNode* node, int32_t mask) {
  const NodeDrawState& st = State();
  if (mask != -1 && (node->m_flags & static_cast<uint32_t>(mask)) == 0) return false;
  if (st.shadowPass && !(node->m_flags & kNodeShadowCaster)) return false;
  return !node->m_isbone && !(node->m_flags & kNodeNeverMesh) && node->m_drawready;
}

Matrix44 Translation(float x, float y, float z) {
  Matrix44 m;
  MatrixIdentity(&m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

void ShowVolume(const CNode* node) {
  const NodeDrawState& st = State();
  if (!st.debugShape) return;
  const float* w = node->m_worldmatrix.m;
  if (node->m_flags & kNodeVolumeSphere) {
    const Matrix44 place = Translation(w[12] + node->m_bsphere.x, w[13] + node->m_bsphere.y, w[14] + node->m_bsphere.z);
    const float s = node->m_bsphere.w * kSphereToBox;
    const Vec4 size{s, s, s, 0.0f};
    st.debugShape(0, &place, &size, &size);
  } else if (node->m_flags & (kNodeVolumeBox | kNodeVolumeOther)) {
    const Matrix44 place = Translation(w[12], w[13], w[14]);
    st.debugShape((node->m_flags & kNodeVolumeBox) ? 1 : 3, &place, &node->m_bboxmin, &node->m_bboxmax);
  }
}

void ShowBones(const CNode* node) {
  const NodeDrawState& st = State();
  if (!st.debugShape) return;
  const float* w = node->m_worldmatrix.m;
  const float half = 0.5f * st.boneDisplaySize;
  bool anyBone = false;
  for (int32_t i = 0; node->m_children && i < node->m_childcount; ++i) {
    const CNode* child = node->m_children[i];
    if (!child || !child->m_isbone) continue;
    anyBone = true;
    const float* c = child->m_worldmatrix.m;
    const Vec4 from{w[12], w[13], w[14], half}, to{c[12], c[13], c[14], half};
    st.debugShape(4, &IdentityMatrix, &from, &to);
  }
  if (!anyBone) {
    const Matrix44 place = Translation(w[12], w[13], w[14]);
    const float s = st.boneDisplaySize;
    const Vec4 size{s, s, s, 0.0f};
    st.debugShape(0, &place, &size, &size);
  }
}

NodeDrawParams WalkParams(const CNode* node, const Matrix44* view, const Matrix44* projection, int32_t mask,
                          const Vec4* colorMul, const Vec4* colorAdd, int32_t extra1, int32_t extra2,
                          int32_t alphaRef) {
  NodeDrawParams p;
  p.view = view;
  p.projection = projection;
  p.colorMul = colorMul;
  p.colorAdd = colorAdd;
  p.alphaRef = alphaRef;
  p.flags = node->m_flags;
  p.state = node->m_state;
  p.zfunc = node->m_zfunc;
  p.mask = mask;
  p.extra1 = extra1;
  p.extra2 = extra2;
  p.cueAllowed = 1;
  p.cull = 1;
  return p;
}

}  // namespace

void ApplyFogRoot(RenderContext* kernel, const CNode* root) {
  if (!kernel) return;
  KernelSettings& s = kernel->settings;
  const float start = root->m_lightparam.z;
  const float end = root->m_lightparam.w;
  s.fogEnd = end;
  s.fogWord3 = 0;
  std::memcpy(&s.fogWord4, &root->m_lightpower, sizeof(s.fogWord4));  // the fog parameter's bits
  s.fogColor[0] = root->m_lightcolor.x;
  s.fogColor[1] = root->m_lightcolor.y;
  s.fogColor[2] = root->m_lightcolor.z;
  s.fogColor[3] = root->m_lightcolor.w;
  s.fogScale = end - start > 0.0f ? -1.0f / (end - start) : 0.0f;
}

namespace {

// Draw command 15 for a binding (through the kernel's instance-buffer state) and the two
// enable words.
void BindInstances(RenderContext* kernel, const InstanceBufferObject* object, int32_t count) {
  NodeDrawState& st = State();
  if (kernel) SetInstanceBuffer(kernel, object, count, 0);
  const int32_t enable = (object || count > 0) ? 1 : 0;
  st.instanceEnable[0] = st.instanceEnable[1] = enable;
  st.instance = object;
  st.instanceCount = count;
}

}  // namespace

bool IsFogSetName(const char* name) {
  if (!name || name[0] != 'f') return false;
  static constexpr char kWord[] = "fogset";
  for (int32_t i = 0; i < 6; ++i) {
    const char c = name[i];
    if (c == '\0') return false;
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kWord[i]) return false;
  }
  return true;
}

void ResetModelCues() {
  ModelCueList* list = Cues();
  if (!list) return;
  list->count = 0;
  list->matrixCount = 0;
  list->blockCount = 0;
}

void FreeModelCues(NodeDrawState* state) {
  MemFree(state->cueList);
  state->cueList = nullptr;
}

int32_t CNode::Draw(const Matrix44* view, const Matrix44* projection, int32_t mask, const Vec4* colorMul,
                    const Vec4* colorAdd, int32_t extra1, int32_t extra2) {
  static constexpr Vec4 kOne{1.0f, 1.0f, 1.0f, 1.0f};
  static constexpr Vec4 kZero{0.0f, 0.0f, 0.0f, 0.0f};
  if (!colorMul) colorMul = &kOne;
  if (!colorAdd) colorAdd = &kZero;
  RenderContext* kernel = GetRenderContext();
  NodeDrawState& st = State();
  m_drawframe = kernel ? kernel->frame.frameSerial.load() : 0;
  if (!m_parent && IsFogSetName(m_name)) ApplyFogRoot(kernel, this);
  if (m_cdl && !st.cellDisable) {
    UpdateCellVisibility();
    st.cellsActive = 1;
  }
  const int32_t refLow = kernel ? kernel->alphaRefLow : 0;
  const int32_t refHigh = kernel ? kernel->alphaRefHigh : 0;
  auto restoreRefs = [&] {
    if (!kernel) return;
    kernel->alphaRefLow = refLow;
    kernel->alphaRefHigh = refHigh;
  };

  if (m_haslists) {
    st.modelDrawn = 0;
    ++st.flatNesting;
    for (int32_t i = 0; m_meshnodes && i < m_meshnodecount; ++i) {
      CNode* n = m_meshnodes[i];
      if (!n || !(n->m_state & kStateVisible)) continue;
      const bool drawable = Drawable(n, mask);
      if ((drawable && n->m_vpackset) || (!drawable && st.debugDisplay && (n->m_flags & kNodeVolumeFlags)))
        n->DrawNode(WalkParams(n, view, projection, mask, colorMul, colorAdd, extra1, extra2, refLow));
    }
    --st.flatNesting;
    restoreRefs();
    st.modelDrawn = 0;
    return 1;
  }

  if (st.boneDisplay && m_isbone)
    ShowBones(this);
  else
    DrawNode(WalkParams(this, view, projection, mask, colorMul, colorAdd, extra1, extra2, refLow));
  restoreRefs();
  if (st.flatNesting) return 1;
  for (int32_t i = 0; m_children && i < m_childcount; ++i)
    if (m_children[i]) m_children[i]->Draw(view, projection, mask, colorMul, colorAdd, extra1, extra2);
  if (m_cdl) st.cellsActive = 0;
  return 1;
}

int32_t CNode::DrawNode(const NodeDrawParams& params) {
  RenderContext* kernel = GetRenderContext();
  NodeDrawState& st = State();
  if (!Drawable(this, params.mask)) {
    if (!params.fromCue && st.debugDisplay) ShowVolume(this);
    return 1;
  }
  if (!m_vpackset) return 1;

  static constexpr Vec4 kOne{1.0f, 1.0f, 1.0f, 1.0f};
  static constexpr Vec4 kZero{0.0f, 0.0f, 0.0f, 0.0f};
  const Vec4& callerMul = params.colorMul ? *params.colorMul : kOne;
  const Vec4& callerAdd = params.colorAdd ? *params.colorAdd : kZero;
  Vec4 mul, add;
  if (params.fromCue) {
    mul = callerMul;
    add = callerAdd;
  } else if (m_state & kStateColorsAbsolute) {
    mul = m_color;
    add = m_coloradd;
  } else {
    mul = {m_color.x * callerMul.x, m_color.y * callerMul.y, m_color.z * callerMul.z, m_color.w * callerMul.w};
    add = {m_coloradd.x + callerAdd.x, m_coloradd.y + callerAdd.y, m_coloradd.z + callerAdd.z,
           m_coloradd.w + callerAdd.w};
  }
  const bool overrideAdd = RenderTypeFlag(kernel, m_rendertype, 1);

  if (!params.fromCue) {
    // The fade uses the alpha from before this draw's cell update.
    mul.w *= static_cast<float>(m_alpha) * kAlphaStep;
    if (params.cull && !CullTest(params.view, params.projection, params.context)) return 0;
    // The cell fade runs before the low-alpha drop, so a node faded out to 0 can come back
    // when its cell is seen again.
    if (m_drawgroup == 255 || st.cellDisable) {
      m_alpha = kFullAlpha;
    } else if (st.cellsActive && m_drawgroup < kCameraCells) {
      if (st.cellVisible[m_drawgroup]) {
        m_alpha = st.noFade ? kFullAlpha : static_cast<uint8_t>(std::min(m_alpha + 1, kFullAlpha));
      } else {
        if (st.noFade || m_alpha == 0) return 0;
        --m_alpha;
      }
    }
    if (mul.w < kMinAlpha) return 0;
    if (m_flags & kNodeCued) {
      if (params.cueAllowed) {
        if (overrideAdd) add = params.colorOverride ? *params.colorOverride : m_coloradd;
        AddCue(params.block, params.view, params.projection, &mul, &add, m_collattr);
      }
      return 1;
    }
  }

  if (!(m_state & kStateVisible)) return 0;
  // Loading leaves the GPU copy to the first draw (Build returns at once once built).
  if (!m_vpackset->m_built && m_vpack && m_vpackcount > 0)
    m_vpackset->Build(m_vpack, m_vpackindex, m_vpackcount, m_material, m_materialcount, m_rendertype,
                      m_skin ? m_skin->m_bonecount : 0);
  if (m_skin && m_skin->HasBones()) {
    const CSkinBind* bones = m_skin;
    if (m_skin->m_source && m_skin->m_source->m_skin && m_skin->m_source->m_skin->HasBones())
      bones = m_skin->m_source->m_skin;
    Matrix44* target = params.boneBuffer ? params.boneBuffer : m_vpackset->m_bonebuffer;
    // The set's buffer holds its own bone count after the identity; copy no more than fits.
    int32_t count = bones->m_bonecount;
    if (!params.boneBuffer) count = std::min<int32_t>(count, m_vpackset->m_bonecount);
    if (target && count > 0)
      std::memcpy(static_cast<void*>(target + 1), bones->m_bonematrices, sizeof(Matrix44) * static_cast<size_t>(count));
  }
  if (kernel) {
    ::SetState(kernel, kStateTexAddress, 1, 1, params.context);
    if (m_flags & kNodeNoDepthWrite) ::SetState(kernel, kStateDepthWriteId, 0, 0, params.context);
  }
  if (!params.fromCue && overrideAdd) add = params.colorOverride ? *params.colorOverride : m_coloradd;
  if (kernel && m_zfunc >= 1 && m_zfunc <= 4)
    ::SetState(kernel, kStateDepthCompareId, kDepthCodes[m_zfunc - 1], 0, params.context);
  if (kernel) {
    int32_t first = m_alpharef ? m_alpharef : params.alphaRef;
    int32_t second = kernel->alphaRefHigh;
    if (mul.w < 1.0f) {
      if (first) first = std::max(1, static_cast<int32_t>(static_cast<float>(first) * mul.w));
      if (second) second = std::max(1, static_cast<int32_t>(static_cast<float>(second) * mul.w));
    }
    kernel->alphaRefLow = first;
    kernel->alphaRefHigh = second;
  }

  MeshDrawRequest request;
  request.node = this;
  request.world = &m_worldmatrix;
  request.view = params.view;
  request.projection = params.projection;
  request.program = m_rendertype;
  request.nodeFlags = m_flags;
  request.block = static_cast<const float*>(params.block);
  request.colorMul = &mul;
  request.colorAdd = &add;
  request.blendOverride = params.extra1;
  request.cullOverride = params.extra2;
  request.context = params.context;
  if (st.drawMesh)
    st.drawMesh(kernel, m_vpackset, request);
  else
    DrawMeshSet(kernel, m_vpackset, request);

  if (kernel && m_zfunc) ::SetState(kernel, kStateDepthCompareId, st.defaultDepth, 0, params.context);
  if (kernel && (m_flags & kNodeNoDepthWrite)) ::SetState(kernel, kStateDepthWriteId, 1, 0, params.context);
  if (!params.fromCue) st.modelDrawn = RenderTypeFlag(kernel, m_rendertype, 2) ? 0 : 1;
  return 1;
}

int32_t CNode::AddCue(const void* block, const Matrix44* view, const Matrix44* projection, const Vec4* colorMul,
                      const Vec4* colorAdd, int32_t pass) {
  if (pass == kNeverCued) return 0;
  ModelCueList* list = Cues();
  if (!list) return 0;
  NodeDrawState& st = State();
  const int32_t i = list->count;
  ModelCue& cue = list->cues[i];
  cue.node = this;
  cue.pass = static_cast<uint8_t>(pass);
  cue.colorMul = *colorMul;
  cue.colorAdd = *colorAdd;
  cue.matrixIndex = -1;
  cue.blockIndex = -1;
  cue.reserved[0] = cue.reserved[1] = -1;
  if (block) {
    std::memcpy(list->blocks[list->blockCount], block, kCueBlockBytes);
    cue.blockIndex = list->blockCount;
    if (list->blockCount < kMaxCues - 1) ++list->blockCount;
  }
  if (view && projection) {
    list->matrices[list->matrixCount][0] = *view;
    list->matrices[list->matrixCount][1] = *projection;
    cue.matrixIndex = list->matrixCount;
    if (list->matrixCount < kMaxCues - 1) ++list->matrixCount;
  }
  cue.settings = nullptr;
  cue.settingsSize = 0;
  RenderContext* kernel = GetRenderContext();
  if (st.settingsSize > 0 && st.settings && kernel) {
    void* copy = mallocr(&kernel->frame.frameData[kernel->draw.recordingRow & 1], static_cast<uint64_t>(st.settingsSize), 16);
    if (copy) {
      std::memcpy(copy, st.settings, static_cast<size_t>(st.settingsSize));
      cue.settings = copy;
      cue.settingsSize = st.settingsSize;
    }
  }
  cue.instance = st.instance;
  cue.instanceCount = st.instanceCount;
  if (i < kMaxCues - 1)
    list->count = i + 1;
  else
    ErrorLog("%s", kMaxCueMessage);
  return 0;
}

int32_t DrawModelPass(int32_t pass) {
  ModelCueList* list = Cues();
  if (!list) return 0;
  RenderContext* kernel = GetRenderContext();
  NodeDrawState& st = State();
  const InstanceBufferObject* savedInstance = st.instance;
  const int32_t savedCount = st.instanceCount;
  const void* savedSettings = st.settings;
  const int32_t savedSize = st.settingsSize;
  const int32_t refLow = kernel ? kernel->alphaRefLow : 0;
  const int32_t refHigh = kernel ? kernel->alphaRefHigh : 0;
  bool settingsChanged = false;
  const uint32_t serial = kernel ? kernel->frame.frameSerial.load() : 0;
  for (int32_t k = 0; k < list->count; ++k) {
    ModelCue& cue = list->cues[k];
    CNode* node = cue.node;
    node->m_drawframe = serial;
    if (cue.pass != pass) continue;
    if (cue.instance != st.instance || cue.instanceCount != st.instanceCount)
      BindInstances(kernel, cue.instance, cue.instanceCount);
    if (cue.settingsSize != st.settingsSize ||
        (cue.settings != st.settings &&
         (!cue.settings || !st.settings || std::memcmp(cue.settings, st.settings, static_cast<size_t>(cue.settingsSize))))) {
      st.settings = cue.settings;
      st.settingsSize = cue.settingsSize;
      settingsChanged = true;
    }
    NodeDrawParams p;
    if (cue.matrixIndex >= 0) {
      p.view = &list->matrices[cue.matrixIndex][0];
      p.projection = &list->matrices[cue.matrixIndex][1];
    }
    p.block = cue.blockIndex >= 0 ? list->blocks[cue.blockIndex] : nullptr;
    p.colorMul = &cue.colorMul;
    p.colorAdd = &cue.colorAdd;
    p.alphaRef = refLow;
    p.flags = node->m_flags;
    p.state = node->m_state;
    p.zfunc = node->m_zfunc;
    p.mask = -1;
    p.extra1 = cue.reserved[0];
    p.extra2 = cue.reserved[1];
    p.fromCue = 1;
    p.cull = 1;
    node->DrawNode(p);
  }
  if (kernel) {
    kernel->alphaRefLow = refLow;
    kernel->alphaRefHigh = refHigh;
  }
  if (st.instance != savedInstance || st.instanceCount != savedCount) BindInstances(kernel, savedInstance, savedCount);
  if (settingsChanged) {
    st.settings = savedSettings;
    st.settingsSize = savedSize;
  }
  return 0;
}

int32_t CNode::CullTest(const Matrix44* view, const Matrix44* projection, ParallelDrawContext* context) {
  const NodeDrawState& st = State();
  if (!st.cullHook) return 1;
  const float* w = m_worldmatrix.m;
  float scale = 0.0f;
  for (int32_t j = 0; j < 3; ++j) scale = std::max(scale, std::fabs(w[j] + w[4 + j] + w[8 + j]));
  const Vec4 sphere{m_bsphere.x, m_bsphere.y, m_bsphere.z, m_bsphere.w * scale};
  const NodeCullRecord record{0, &m_worldmatrix, view, projection, context, this};
  return st.cullHook(&sphere, &record, st.frustum) ? 1 : 0;
}

int32_t CNode::UpdateCellVisibility() {
  if (!m_cdl) return 0;
  NodeDrawState& st = State();
  std::memset(st.cellVisible, 0, sizeof(st.cellVisible));
  const auto* table = static_cast<const uint8_t*>(m_cdl);
  const Vec4& eye = st.eye;
  for (int32_t c = 0; c < kCameraCells; ++c) {
    const uint8_t* record = table + c * kCellRecordBytes;
    // Byte 0 counts the links; a record holds at most 63, and only cells 0..63 exist.
    const int32_t links = std::min<int32_t>(record[0], kCellRecordBytes - 1);
    if (links == 0) continue;
    float box[8];
    std::memcpy(box, table + kCameraCells * kCellRecordBytes + c * kCellBoxBytes, sizeof(box));
    if (!(eye.x >= box[0] && eye.x <= box[4] && eye.y >= box[1] && eye.y <= box[5] && eye.z >= box[2] &&
          eye.z <= box[6]))
      continue;
    st.cellVisible[c] = 1;
    for (int32_t k = 1; k <= links; ++k)
      if (record[k] < kCameraCells) st.cellVisible[record[k]] = 1;
  }
  return 1;
}

int32_t CNode::GetEndFrame() const {
  int32_t end = m_matanimcount;
  if ((m_flags & kNodeKeyAnimated) && m_animat) {
    for (int32_t t : {kTrackPos, kTrackScale, kTrackRot}) {
      const CKeyTrack& track = m_animat->tracks[t];
      if (track.count > 0 && track.keys) end = std::max(end, track.keys[track.count - 1].frame);
    }
  }
  for (int32_t i = 0; m_children && i < m_childcount; ++i)
    if (m_children[i]) end = std::max(end, m_children[i]->GetEndFrame());
  return end;
}

int32_t CNode::RemoveChild(CNode* child) {
  int32_t at = -1;
  for (int32_t i = 0; m_children && i < m_childcount; ++i)
    if (m_children[i] == child) at = i;
  if (at < 0 || !child) return 0;
  child->Release(0);
  child->~CNode();
  MemFree(child);
  for (int32_t i = at; i + 1 < m_childcount; ++i) {
    m_children[i] = m_children[i + 1];
    if (m_childnames) std::memcpy(m_childnames[i], m_childnames[i + 1], std::strlen(m_childnames[i + 1]) + 1);
  }
  --m_childcount;
  m_children[m_childcount] = nullptr;
  return 0;
}
