#include "render/mesh/model_constants.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "libmisc/libcpu/mallocr.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/render_area.h"
#include "render/texture/tex_mgr.h"

namespace {

struct Range {
  int32_t lo, hi;
};

bool InRanges(int32_t p, std::initializer_list<Range> ranges) {
  for (const Range& r : ranges)
    if (p >= r.lo && p <= r.hi) return true;
  return false;
}

bool OneOf(int32_t p, std::initializer_list<int32_t> list) {
  for (int32_t v : list)
    if (p == v) return true;
  return false;
}

const ModelDrawSettings& ConstantSettings() {
  static const ModelDrawSettings kEmpty{};  // read-only: the values of a game without a block
  const ModelDrawSettings* s = GetModelDrawEnvironment().settings;
  return s ? *s : kEmpty;
}

Vec4 SettingsVector(const ModelDrawSettings& s, int32_t v) {
  return Vec4{s.words[v * 4], s.words[v * 4 + 1], s.words[v * 4 + 2], s.words[v * 4 + 3]};
}

Vec4 Param(const VPackDrawPack* m, int32_t i) {
  if (!m || !m->params || i >= m->paramcount) return Vec4{0, 0, 0, 0};
  return m->params[i];
}

const VPackTexEntry* Sampler(const VPackDrawPack* m, int32_t i) {
  return m && m->textures && i >= 0 && i < m->texcount ? &m->textures[i] : nullptr;
}

float Frac(float x) { return x - std::floor(x); }

int32_t* Block(RenderContext* kernel, ParallelDrawContext* context) {
  return context ? context->stateBlock : kernel->draw.stateBlock;
}

const SceneParameterSet& CurrentSet(const ModelScene* scene, uint32_t flags) {
  if (flags & 0x100) return scene->underWater;
  if (scene->slot.alternateSwitch && scene->alternateFlag) return scene->alternate;
  return scene->normal;
}

// Uploads in slots counting up from 0.
struct Uploader {
  RenderContext* kernel;
  ParallelDrawContext* context;
  int32_t stage;
  int32_t slot = 0;
  void Send(const void* data, int32_t words) { SetVertexConstants(kernel, stage, slot++, data, words, context); }
};

// ---- Textures ----

CTexBase* ModelConstantsSlotTexture(RenderContext* kernel, int32_t slot) {
  if (slot < 0 || !kernel->textureManager) return nullptr;
  return ReadyTexSlot(kernel->textureManager, slot);
}

int32_t DefaultTexture(RenderContext* kernel) {
  const int32_t d = GetModelDrawEnvironment().defaultTexture;
  return d >= 0 ? d : kernel->whiteTexture;
}

// Binds with explicit address (material codes already turned into state values) and filter,
// putting the state block's address, filter and bias back afterwards.
void BindFixed(RenderContext* kernel, ParallelDrawContext* context, int32_t unit, int32_t texture, int32_t u, int32_t v,
               int32_t filter, int32_t bias = 0) {
  int32_t* block = Block(kernel, context);
  const int32_t saved[6] = {block[kStateAddressing * 2], block[kStateAddressing * 2 + 1], block[kStateFilter * 2],
                            block[kStateFilter * 2 + 1], block[kStateDetailBase * 2], block[kStateDetailBase * 2 + 1]};
  SetState(kernel, kStateAddressing, u, v < 0 ? u : v, context);
  SetState(kernel, kStateFilter, filter, filter, context);
  SetState(kernel, kStateDetailBase, bias, 0, context);
  BindTexBase(kernel, ModelConstantsSlotTexture(kernel, texture >= 0 ? texture : DefaultTexture(kernel)), unit, kStagePixel, context);
  SetState(kernel, kStateAddressing, saved[0], saved[1], context);
  SetState(kernel, kStateFilter, saved[2], saved[3], context);
  SetState(kernel, kStateDetailBase, saved[4], saved[5], context);
}

int32_t AddressOf(const VPackTexEntry* s, int32_t which) {
  if (!s) return 1;
  const int32_t code = s->words[1 + which];
  return code == 1 ? 2 : code == 2 ? 3 : 1;
}

// A material sampler's texture (or the default when it has none) with its own states.
void BindMaterialTexture(RenderContext* kernel, ParallelDrawContext* context, const VPackDrawPack* m, int32_t sampler,
                         int32_t unit, int32_t fallback) {
  const VPackTexEntry* s = Sampler(m, sampler);
  const int32_t texture = s && s->slot >= 0 ? s->slot : fallback;
  int32_t bias = s ? s->words[3] : 0;
  bias = bias < -31 ? -31 : bias > 32 ? 32 : bias;
  BindFixed(kernel, context, unit, texture, AddressOf(s, 0), AddressOf(s, 1), !s || s->words[0] != 0 ? 1 : 0, bias);
}

// ---- Shared pieces ----

struct PackState {
  const ModelDrawRecord* draw;
  const VPackDrawPack* m;
  const ModelDrawSettings& s;
  const ModelScene* scene;
  const ModelDrawEnvironment& env;
};

float ShadowMode(const ModelDrawEnvironment& env, const ModelScene* scene) {
  if (env.shadowCasters == kShadowCastersNone) return -1.0f;
  switch (env.shadowFiltering) {
    case kShadowFilterEnhanced: return 0.75f * (scene ? scene->slot.shadowFilter : 1.5f);
    case kShadowFilterSoft: return 10.0f;
    case kShadowFilterPcss: return 11.0f;
    default: return 0.0f;
  }
}

void ShadowBlock(const PackState& ps, float out[12]) {
  const bool scene = ps.scene != nullptr;
  out[0] = scene ? ps.s.words[78] : -1.0f;
  out[1] = out[2] = out[3] = scene ? ps.s.words[79] : -1.0f;
  const SceneSlot* slot = scene ? &ps.scene->slot : nullptr;
  if (scene && slot->shadowSwitch && ps.s.Int(37) != 0 && ps.s.Int(38) == 0) {
    const float r = 100.0f / std::fmax(0.01f, slot->shadowRange);
    out[4] = r * slot->shadowScale[0];
    out[5] = r * slot->shadowScale[1];
    out[6] = out[7] = r * 0.0001f;
    out[8] = std::fmin(1.0f, std::fmax(0.0f, static_cast<float>(slot->shadowStrength) / 255.0f));
    out[9] = std::fmin(1.0f, std::fmax(0.0f, slot->shadowStart));
    float span = slot->shadowEnd - slot->shadowStart;
    if (span < 0.01f) span = 0.01f;
    else if (span > 1.0f - out[9]) span = 1.0f - out[9];
    out[10] = span;
    out[11] = slot->shadowFade < 0.0f ? 0.0f : slot->shadowFade;
  } else {
    out[4] = out[5] = out[6] = out[7] = 0.0f;
    out[8] = out[9] = out[10] = out[11] = 1.0f;
  }
}

void RangeA(const VPackDrawPack* m, float out[4]) {
  if (!m || m->paramcount < 5) {
    const float d[4] = {10.0f, 0, 0, 0};
    std::memcpy(out, d, 16);
    return;
  }
  const Vec4 p4 = Param(m, 4), p5 = Param(m, 5);
  const float span = p4.w - p4.z;
  const float v[4] = {p4.y, p4.z, std::fabs(span) < 1e-5f ? 0.0f : 1.0f / span, p5.x};
  std::memcpy(out, v, 16);
}

void RangeB(const VPackDrawPack* m, float out[4]) {
  if (!m || m->paramcount < 5) {
    const float d[4] = {1.0f, 10.0f, 0, 0};
    std::memcpy(out, d, 16);
    return;
  }
  const Vec4 p4 = Param(m, 4);
  const float span = p4.w - p4.z;
  const float v[4] = {p4.x, p4.y, p4.z, std::fabs(span) < 1e-5f ? 0.0f : 1.0f / span};
  std::memcpy(out, v, 16);
}

void MirrorFlags(const VPackDrawPack* m, int32_t i, float out[2]) {
  const VPackTexEntry* s = m && m->texcount > i ? Sampler(m, i) : nullptr;
  out[0] = s && s->words[1] == 2 ? 1.0f : 0.0f;
  out[1] = s && s->words[2] == 2 ? 1.0f : 0.0f;
}

void TargetSize(const ModelDrawTarget& t, float out[2]) {
  out[0] = static_cast<float>(t.width);
  out[1] = static_cast<float>(t.height);
}

// (frame / 4) / target size of the refraction target, then the 0.5 pair twice.
void RefractWords(const ModelDrawEnvironment& env, float out[6]) {
  const float qw = static_cast<float>(env.frameWidth) / 4.0f, qh = static_cast<float>(env.frameHeight) / 4.0f;
  out[0] = env.refract.width > 0 ? qw / static_cast<float>(env.refract.width) : 0.0f;
  out[1] = env.refract.height > 0 ? qh / static_cast<float>(env.refract.height) : 0.0f;
  out[2] = out[4] = 0.5f;
  out[3] = out[5] = qw > 0 ? 0.5f * qh / qw : 0.0f;
}

float OwnerAlpha(const ModelDrawEnvironment& env, const RenderNode* node, bool* ownerOne) {
  int32_t first = 0;
  const float a = env.ownerAlpha && node ? env.ownerAlpha(node, &first) : 1.0f;
  *ownerOne = first == 1;
  return a;
}

float LevelWeight(const PackState& ps) {
  if (!ps.scene) return 1.0f;
  if (!ps.scene->hasLevelRecord) return 1.0f;
  if (ps.env.lightingSwitch || ps.scene->levelDisabled || ps.scene->indoorLevel <= 0.0f) return 0.0f;
  return 0.1f * ps.scene->indoorLevel;
}

float Approach(float x, float target, float step) {
  step = std::fabs(step);
  return x < target ? std::fmin(x + step, target) : std::fmax(x - step, target);
}

}  // namespace

int32_t ModelDrawSettings::Int(int32_t i) const {
  int32_t v;
  std::memcpy(&v, &words[i], 4);
  return v;
}

uint8_t ModelDrawSettings::Byte(int32_t byte) const { return reinterpret_cast<const uint8_t*>(words)[byte]; }

ModelDrawEnvironment& GetModelDrawEnvironment() { return GetRenderArea().modelDrawEnvironment; }

int32_t ShaderBankShift(int32_t program, int32_t tobase) {
  if (tobase) {
    if (InRanges(program, {{72, 77}, {80, 81}, {87, 100}, {103, 104}, {107, 108}, {112, 113}, {117, 118}, {230, 251}}))
      return program - 62;
    return program;
  }
  return ProgramIsBankShifted(program) ? program + 62 : program;
}

bool ProgramIsBankShifted(int32_t p) {
  return InRanges(p, {{10, 15}, {18, 19}, {25, 38}, {41, 42}, {45, 46}, {50, 51}, {55, 56}, {168, 189}});
}

bool ProgramIsLit(int32_t p) {
  return InRanges(p, {{10, 15}, {18, 19}, {25, 38}, {41, 42}, {45, 46}, {55, 56}, {66, 71}, {120, 121}, {125, 126},
                      {168, 189}});
}

bool ProgramIsSkinned(int32_t p) {
  return OneOf(p, {10, 11, 25, 26, 27, 28, 66, 67, 120, 121, 168, 169, 172, 173, 176, 177, 182, 183, 186, 187});
}

bool ProgramHasMaterialScaledLight(int32_t p) {
  return OneOf(p, {12, 13, 25, 27, 29, 31, 33, 35, 37, 42, 45, 55, 56, 120, 125, 168, 170, 172, 174, 176, 178, 180,
                   181, 182, 184, 186, 188});
}

bool ProgramReceivesShadows(int32_t p, bool nodeFlag8000) {
  if (nodeFlag8000)
    return !OneOf(p, {11, 13, 15, 19, 26, 28, 30, 32, 34, 36, 38, 41, 46, 50, 51, 56, 121, 126, 169, 171, 173, 175, 177,
                      179, 181, 183, 185, 187, 189});
  return OneOf(p, {10, 12, 14, 18, 25, 27, 29, 31, 33, 35, 37, 42, 45, 55, 120, 125, 168, 170, 172, 174, 176, 178, 180,
                   182, 184, 186, 188});
}

void GetSceneFogRanges(const ModelScene* scene, uint32_t flags, float out[8], float value, float a, float b, float c) {
  if (!scene) {
    const float v[8] = {a, b, c, value, a, b, c, value};
    std::memcpy(out, v, sizeof v);
    return;
  }
  const SceneParameterSet& s = CurrentSet(scene, flags);
  out[0] = s.far2 > s.near2 ? -1.0f / (s.far2 - s.near2) : 0.0f;
  out[1] = s.far2;
  out[2] = s.third2;
  out[3] = value;
  out[4] = s.far1 > s.near1 ? -1.0f / (s.far1 - s.near1) : 0.0f;
  out[5] = s.far1;
  out[6] = s.third1;
  out[7] = value;
}

void GetSceneFogColours(const ModelScene* scene, uint32_t flags, float out[8]) {
  if (!scene) {
    const float v[8] = {0, 1, 0, 0, 0, 0, 1, 0};
    std::memcpy(out, v, sizeof v);
    return;
  }
  const SceneParameterSet& s = CurrentSet(scene, flags);
  std::memcpy(out, s.colours + 4, 16);  // the second group first
  std::memcpy(out + 4, s.colours, 16);
  if (s.switchOn) {
    out[2] += scene->sharedOffset;
    out[6] += scene->sharedOffset;
  }
}

void GetSceneLightVectors(const ModelScene* scene, uint32_t flags, float out[8], const Vec4* position) {
  if (!scene) {
    const Vec4 p = position ? *position : Vec4{0, 0, 0, 0};
    const float v[8] = {p.x, p.y, p.z, 0, p.x, p.y, p.z, 0};
    std::memcpy(out, v, sizeof v);
    return;
  }
  const SceneParameterSet& s = CurrentSet(scene, flags);
  const float v[8] = {s.lightVectors[0][0], s.lightVectors[0][1], s.lightVectors[0][2], 0,
                      s.lightVectors[1][0], s.lightVectors[1][1], s.lightVectors[1][2], 0};
  std::memcpy(out, v, sizeof v);
}

void SetDrawConstants(const ModelDrawRecord* draw) {
  RenderContext* kernel = draw->kernel;
  const ModelDrawEnvironment& env = GetModelDrawEnvironment();
  const ModelDrawSettings& s = ConstantSettings();
  const ModelScene* scene = env.scene;
  const int32_t c = ShaderBankShift(draw->program, 1);
  const int32_t q = ShaderBankShift(draw->requested, 1);
  const bool flag8000 = (draw->nodeFlags & 0x8000) != 0;
  bool extended = (s.Int(37) == 1 && !(env.lightingSwitch && s.Byte(328)) && !env.secondSwitch && flag8000) ||
                  OneOf(c, {10, 12, 14, 18, 55});
  if (q == 50 || InRanges(c, {{58, 65}, {165, 167}})) extended = false;
  const VPackDrawPack* first = draw->set && draw->set->m_drawpackcount > 0 ? &draw->set->m_drawpacks[0] : nullptr;
  float l = static_cast<float>(draw->lightScale);
  if (ProgramHasMaterialScaledLight(q)) l *= first && first->paramcount >= 4 ? Param(first, 3).w : 0.0f;
  if (q == 50) l = 0.0f;

  float base[92] = {};
  std::memcpy(base, draw->world, 64);
  std::memcpy(base + 16, draw->view, 64);
  std::memcpy(base + 32, draw->projection, 64);
  if (extended) {
    if (scene) {
      std::memcpy(base + 48, s.words + 46, 32 * 4);
    } else {
      std::memcpy(base + 48, &IdentityMatrix, 64);
      std::memcpy(base + 64, &IdentityMatrix, 64);
    }
  }
  if (scene && s.Int(38) != 0) base[32 + 14] += s.Int(40) != 0 ? -0.05f : 0.1f;
  if (scene && extended && s.Int(38) == 0 && s.Int(40) != 0) base[62] += -0.44f - 2.0f * s.words[42];
  const ShaderProgramRecord* row =
      draw->program >= 0 && draw->program < kShaderPrograms ? &kernel->shaders.programs[draw->program] : nullptr;
  if (row && row->flags[2]) base[32 + 14] += -4.0f * draw->depthOffset;
  float* tail = base + (extended ? 80 : 48);
  Vec4 mul = draw->colorMul ? *draw->colorMul : Vec4{1, 1, 1, 1};
  bool ownerOne = false;
  OwnerAlpha(env, draw->node, &ownerOne);
  if (ownerOne) mul.w = 1.0f;
  Vec4 add = draw->colorAdd ? *draw->colorAdd : Vec4{0, 0, 0, 0};
  if (OneOf(c, {120, 121, 125, 126})) {
    add.x = Approach(add.x, s.words[87] < 0.0f ? s.words[83] : s.words[85], s.words[87]);
    add.y = Approach(add.y, s.words[87] < 0.0f ? s.words[84] : s.words[86], s.words[88]);
  }
  int32_t mode = 0;
  const uint32_t f = draw->nodeFlags;
  if (s.Int(44) != 0 && (f & 0x1)) {
    if (f & 0x8) mode = (f & 0x10) ? 6 : 2;
    else mode = 0x11 + ((f & 0x10) ? 0x4 : 0) + ((f & 0x20000) ? 0x8 : 0);
  }
  std::memcpy(tail, &mul, 16);
  std::memcpy(tail + 4, &add, 16);
  std::memcpy(tail + 8, &mode, 4);
  const int32_t baseWords = extended ? 92 : 60;

  const RecorderInstance& instance = draw->context ? draw->context->instance : kernel->draw.recorderInstance;
  if (!instance.inUse[0]) SetInstanceBuffer(kernel, nullptr, 1, 0, draw->context);

  Uploader up{kernel, draw->context, kStageVertex};
  const int32_t bones = draw->set ? draw->set->m_bonecount : 0;
  auto sendBones = [&] {
    if (draw->palette) up.Send(draw->palette, (bones + 1) * 16);
    else {
      const int32_t n = (bones + 1) * 16;
      auto* identity = static_cast<Matrix44*>(mallocr(&kernel->frame.frameData[kernel->draw.recordingRow],
                                                     static_cast<uint64_t>(n) * 4, 16));
      if (!identity) return;
      for (int32_t b = 0; b <= bones; ++b) MatrixIdentity(&identity[b]);
      up.Send(identity, n);
    }
  };
  auto sendTracked = [&] {
    float tracked[16] = {};
    for (int32_t i = 0; scene && i < 4; ++i)
      if (const Vec4* root = scene->trackedRoots[i]) {
        tracked[i * 4] = root->x;
        tracked[i * 4 + 1] = root->y;
        tracked[i * 4 + 2] = root->z;
      }
    up.Send(tracked, 16);
  };
  const bool skinFlag = row && row->flags[0];
  if (InRanges(c, {{59, 65}})) {
    up.Send(base, 60);
    if (skinFlag) sendBones();
    if (c == 59) sendTracked();
  } else if (c == 58) {
    up.Send(base, 60);
    float wind[12] = {};
    if (scene) std::memcpy(wind, scene->wind, sizeof wind);
    up.Send(wind, 12);
  } else if (c == 165 || c == 167) {
    up.Send(base, 60);
    if (skinFlag) sendBones();
    const Vec4 p0 = Param(first, 0);
    const float scroll[2] = {Frac(env.time / 300.0f * p0.x), Frac(env.time / 300.0f * p0.y)};
    up.Send(scroll, 2);
  } else if (c == 166) {
    up.Send(base, 60);
    const float m[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    up.Send(m, 16);
  } else {
    up.Send(base, baseWords);
    if (ProgramIsSkinned(c)) sendBones();
    if (OneOf(q, {12, 13, 55, 56})) sendTracked();
    if (ProgramIsLit(c)) {
      const uint32_t flags = static_cast<uint32_t>(s.Int(36));
      float lit[25];
      const float* fog = draw->fogBlock;
      GetSceneFogRanges(scene, flags, lit, l, fog ? fog[0] : 0.0f, fog ? fog[1] : 0.0f, fog ? fog[2] : 0.0f);
      GetSceneFogColours(scene, flags, lit + 8);
      GetSceneLightVectors(scene, flags, lit + 16, draw->lightPosition);
      lit[24] = l == 0.0f || !scene ? 0.0f : static_cast<float>(scene->lightCount);
      up.Send(lit, 25);
      const bool own = scene && !(flags & 0x100);
      up.Send(own ? scene->lightTable : env.defaultLightTable, kLightTableWords);
    }
    if (OneOf(c, {10, 11, 14, 15, 18, 19, 55, 56, 180, 181})) {
      const Vec4 v = SettingsVector(s, 0);
      const float dir[4] = {scene ? -v.x : 1.0f, scene ? -v.y : 0.0f, scene ? -v.z : 0.0f, scene ? -v.w : 0.0f};
      up.Send(dir, 4);
    } else if (OneOf(c, {37, 38})) {
      const Vec4 p6 = Param(first, 6);
      const float scroll[2] = {p6.x, p6.y};
      up.Send(scroll, 2);
    } else if (OneOf(c, {120, 121, 125, 126})) {
      const Vec4 p1 = Param(first, 1);
      const float zw[2] = {p1.z, p1.w};
      up.Send(zw, 2);
    }
  }
}

void SetPackConstants(const PackMaterialRecord* record) {
  const ModelDrawRecord* draw = record->draw;
  RenderContext* kernel = draw->kernel;
  ParallelDrawContext* context = draw->context;
  const ModelDrawEnvironment& env = GetModelDrawEnvironment();
  const PackState ps{draw, record->material, ConstantSettings(), env.scene, env};
  const ModelDrawSettings& s = ps.s;
  const ModelScene* scene = ps.scene;
  const VPackDrawPack* m = ps.m;
  const int32_t e = ShaderBankShift(draw->program, 1);
  const int32_t* block = Block(kernel, context);
  const int32_t blend = block[kStateBlend * 2];

  // Step 2: the per-pack parameters.
  float p12[12] = {};
  p12[0] = block[kStateAlphaTest * 2] ? static_cast<float>(block[kStateAlphaTest * 2 + 1]) / 255.0f : 0.0f;
  p12[1] = scene && s.Int(37) != 0 && s.Int(38) == 0 ? 1.0f : 0.0f;
  p12[2] = blend == 2 ? 1.0f : 0.0f;
  p12[3] = blend == 4 ? 1.0f : 0.0f;
  p12[4] = scene ? scene->cameraValues[0] : 0.1f;
  p12[5] = scene ? scene->cameraValues[1] : 1000.0f;
  const bool depthOn = block[kStateDepthWrite * 2] != 0 && block[kStateDepthBuffer * 2] != 0;
  p12[6] = depthOn ? 1.0f : 0.0f;
  p12[7] = static_cast<float>(s.Int(43));
  const float w5 = Param(m, 5).w;
  if (m && m->paramcount > 5 && w5 > 0.5f && w5 < 4096.0f) p12[7] = std::floor(w5) + 8192.5f;
  if (scene && scene->slot.shadowTexture > 0) {
    p12[8] = 1.0f;
    p12[9] = scene->slot.shadowValues[0];
    p12[10] = scene->slot.shadowValues[1];
  }
  if (InRanges(e, {{12, 13}, {33, 36}})) p12[1] = m && m->paramcount >= 6 ? Param(m, 5).x : 0.0f;
  const bool clearBoth = OneOf(e, {10, 11, 14, 15, 18, 19, 41, 42, 45, 46, 50, 51, 165, 167, 180, 181});
  const bool clearSmall = OneOf(e, {58, 166}) || InRanges(e, {{66, 71}});
  if (clearBoth || clearSmall) p12[8] = p12[9] = p12[10] = 0.0f;

  // Step 3: lighting vectors.
  Vec4 L[5];
  for (int32_t i = 0; i < 5; ++i) L[i] = SettingsVector(s, 4 + i);
  const int32_t requested = draw->requested;
  const bool secondFlag = requested >= 0 && requested < kShaderPrograms && kernel->shaders.programs[requested].flags[1];
  if (!secondFlag) L[0] = Vec4{L[0].x + L[4].x, L[0].y + L[4].y, L[0].z + L[4].z, L[0].w + L[4].w};
  bool ownerOne = false;
  const float alpha = OwnerAlpha(env, draw->node, &ownerOne);
  if (ownerOne) L[3] = Vec4{L[3].x * alpha, L[3].y * alpha, L[3].z * alpha, L[3].w * alpha};
  if (blend == 1) {
    L[3].y = 1.0f;
    L[0].w = 0.0f;
  } else if (blend == 2) {
    L[0].w = 0.0f;
  }
  if (draw->nodeFlags & 0x10000000u) L[2].w = 0.0f;

  // Step 4: the node-name weight.
  const char* name = env.nodeName && draw->node ? env.nodeName(draw->node) : nullptr;
  if (name && std::strncmp(name, "NIS_", 4) == 0) {
    const float w = LevelWeight(ps);
    L[1] = Vec4{L[1].x, 1.0f - w, w, 0.0f};
    L[0] = L[4] = Vec4{0, 0, 0, 0};
    p12[0] = p12[0] + w * w * (1.1f - p12[0]);
  } else if (name && std::strncmp(name, "IS_", 3) == 0) {
    float w = 0.0f;
    if (L[1].x != 0.0f) {
      w = LevelWeight(ps);
      L[1] = Vec4{L[1].x, w, 0.0f, 0.0f};
    } else {
      L[1].x = 1.0f;
      L[1].y = 0.0f;
    }
    L[0] = L[4] = Vec4{0, 0, 0, 0};
    p12[0] = p12[0] + (1.0f - w) * (1.0f - w) * (1.1f - p12[0]);
  } else if (name && std::strcmp(name, "UIS_") == 0) {
    L[1] = Vec4{L[1].x, 1.0f, 0.0f, 0.0f};
    L[0] = L[4] = Vec4{0, 0, 0, 0};
  }

  const int32_t n = scene && !env.menuModelView ? (scene->lightCount < 0 ? 0
                                                   : scene->lightCount > kSceneLightEntries ? kSceneLightEntries
                                                                                             : scene->lightCount)
                                                : 0;
  Uploader up{kernel, context, kStagePixel};
  auto sendLights = [&] {
    static const float kZero[8] = {};
    if (!scene) up.Send(kZero, 8);
    else up.Send(scene->lightList, (n > 1 ? n : 1) * 8);
  };
  const bool receives = ProgramReceivesShadows(e, (draw->nodeFlags & 0x8000) != 0);
  int32_t unit = 0;

  auto block40 = [&](float out[40], bool withLights) {
    std::memset(out, 0, 40 * 4);
    std::memcpy(out, p12, sizeof p12);
    if (p12[6] != 0.0f) out[6] = env.hbao ? 8.0f : 1.0f;
    out[11] = static_cast<float>(n);
    if (clearBoth) out[8] = out[9] = out[10] = 0.0f;
    if (withLights) std::memcpy(out + 20, L, sizeof L);
  };

  if (InRanges(e, {{58, 65}})) {
    if (e >= 59) p12[0] = 0.01f;
    up.Send(p12, 12);
    BindMaterialTexture(kernel, context, m, 0, 0, DefaultTexture(kernel));
    unit = 1;
  } else if (e == 166) {
    up.Send(p12, 12);
    BindFixed(kernel, context, 0, env.redtg.texture >= 0 ? env.redtg.texture : DefaultTexture(kernel), 2, 2, 1);
    unit = 1;
  } else if (e == 165 || e == 167) {
    float b40[40];
    block40(b40, false);  // the lighting vectors are not worked out for these programs
    std::memset(b40 + 12, 0, 8 * 4);
    up.Send(b40, 40);
    const Vec4 p1 = Param(m, 1), p2 = Param(m, 2);
    float b12[12] = {p1.z * 0.5f, p1.w, p2.x * 0.02f, p2.y * 0.02f, 0, 0};
    RefractWords(env, b12 + 6);
    up.Send(b12, 12);
    BindMaterialTexture(kernel, context, m, 0, 0, DefaultTexture(kernel));
    BindFixed(kernel, context, 1, env.refract.texture >= 0 ? env.refract.texture : DefaultTexture(kernel), 2, 2, 1);
    unit = 2;
  } else {
    const bool family = ProgramIsBankShifted(e) || OneOf(e, {120, 121, 125, 126});
    float shadow[12];
    ShadowBlock(ps, shadow);
    if (!family) {
      up.Send(p12, 12);
      up.Send(L, 16);
      if (receives) up.Send(shadow, 12);
      const float count = static_cast<float>(n);
      up.Send(&count, 1);
      sendLights();
    } else {
      float b40[40];
      block40(b40, true);
      const Vec4 Q = scene && !(draw->nodeFlags & 0x10000) ? SettingsVector(s, 2) : Vec4{1, 1, 1, 1};
      const float t = ShadowMode(env, scene);
      const Vec4 p0 = Param(m, 0), p1 = Param(m, 1), p2 = Param(m, 2), p3 = Param(m, 3);
      if (OneOf(e, {10, 11, 14, 15, 18, 19, 41, 42, 45, 46, 55, 56})) {
        const float k = p3.z;
        const float q[4] = {(Q.x - 1) * k + 1, (Q.y - 1) * k + 1, (Q.z - 1) * k + 1, t};
        std::memcpy(b40 + 12, q, 16);
      } else if (InRanges(e, {{12, 13}, {33, 38}})) {
        const float q[4] = {Q.x, Q.y, Q.z, t};
        std::memcpy(b40 + 12, q, 16);
      } else if (InRanges(e, {{25, 32}, {120, 121}, {125, 126}, {168, 189}})) {
        const float k = p1.x;
        const float q[4] = {k * Q.x, k * Q.y, k * Q.z, t};
        std::memcpy(b40 + 12, q, 16);
      }  // 50, 51: zeros
      up.Send(b40, 40);
      if (receives && e != 50 && e != 51) up.Send(shadow, 12);
      sendLights();

      // The family block.
      const Vec4 V1 = scene ? SettingsVector(s, 1) : Vec4{0, 1, 0, 0};
      const Vec4 V3 = scene ? SettingsVector(s, 3) : Vec4{1, 1, 1, 1};
      const float colour[4] = {V3.x * V3.w, V3.y * V3.w, V3.z * V3.w, V3.w};
      const bool four = m && m->paramcount >= 4;
      const float sheen[4] = {four && p3.y != 0 ? p1.x : 0.0f, four && p3.y != 0 ? p1.y : 0.0f,
                              four && p3.y != 0 ? p1.z : 0.0f, four && p3.y != 0 ? std::fmax(p1.w, 0.0001f) : 1.0f};
      const float baseGroup[4] = {four && p3.z != 0 ? p0.x : 0.0f, four && p3.z != 0 ? p0.y : 0.0f,
                                  four && p3.z != 0 ? p0.z : 0.0f, four && p3.z != 0 ? std::fmax(p0.w, 2.0f) : 2.0f};
      float fb[56] = {};
      int32_t words = 0;
      if (OneOf(e, {10, 11, 14, 15, 18, 19, 55, 56})) {
        words = 14;
        if (OneOf(e, {18, 19, 55, 56})) {
          std::memcpy(fb, colour, 16);
          fb[3] = 1.0f;
        } else {
          const float v[4] = {V3.x, V3.y, V3.z, 1.0f};
          std::memcpy(fb, v, 16);
        }
        const float v1[4] = {V1.x, V1.y, V1.z, 0};
        std::memcpy(fb + 4, v1, 16);
        RangeA(m, fb + 8);
        TargetSize(env.rtg1, fb + 12);
      } else if (OneOf(e, {180, 181})) {
        words = 14;
        const bool three = m && m->paramcount >= 3 && p2.w != 0;
        const float a[4] = {three ? p1.x : 0, three ? p1.y : 0, three ? p1.z : 0, three ? std::fmax(p1.w, 0.0001f) : 1.0f};
        std::memcpy(fb, a, 16);
        std::memcpy(fb + 4, colour, 16);
        fb[7] = 1.0f;
        const float v1[4] = {V1.x, V1.y, V1.z, 0};
        std::memcpy(fb + 8, v1, 16);
        fb[12] = p3.y;
        fb[13] = p3.x;
      } else if (OneOf(e, {41, 42, 45, 46, 50, 51})) {
        words = 10;
        const float v1[4] = {V1.x, V1.y, V1.z, 0};
        std::memcpy(fb, v1, 16);
        RangeA(m, fb + 4);
        TargetSize(env.rtg1, fb + 8);
      } else if (InRanges(e, {{12, 13}, {33, 38}})) {
        std::memcpy(fb, colour, 16);
        std::memcpy(fb + 4, baseGroup, 16);
        std::memcpy(fb + 8, sheen, 16);
        fb[12] = V1.x;
        fb[13] = V1.y;
        fb[14] = V1.z;
        fb[15] = std::fmax(p3.x, 0.001f);
        RangeB(m, fb + 16);
        const Vec4 p5 = Param(m, 5);
        if (e <= 36) {
          words = 32;
          if (scene && env.hasLeader && env.pointSwitch && scene->pointWeight > 0) {
            fb[20] = scene->pointMatrix.m[12];
            fb[21] = scene->pointMatrix.m[13];
            fb[22] = scene->pointMatrix.m[14];
            fb[23] = scene->pointWeight;
          }
          fb[24] = p5.y;
          fb[25] = p5.z;
          MirrorFlags(m, 1, fb + 28);
          MirrorFlags(m, 3, fb + 30);
        } else {
          words = 56;
          const Vec4 p6 = Param(m, 6), p7 = Param(m, 7), p8 = Param(m, 8), p9 = Param(m, 9);
          fb[20] = p5.y;
          fb[21] = p5.z;
          fb[22] = p7.z;
          fb[24] = p8.x * 0.0174533f;
          fb[25] = (p8.y - p8.x) * 0.0174533f;
          fb[26] = p8.z;
          fb[27] = p8.w;
          fb[28] = p2.z;
          fb[29] = p3.z;
          fb[30] = p2.y;
          fb[32] = p6.z * 0.5f;
          fb[33] = p6.w;
          fb[34] = p7.x * 0.02f;
          fb[35] = p7.y * 0.02f;
          RefractWords(env, fb + 38);
          fb[44] = p9.x;
          fb[45] = p9.y;
          fb[46] = p9.z;
          TargetSize(env.rtg1, fb + 48);
          MirrorFlags(m, 1, fb + 52);
          MirrorFlags(m, 3, fb + 54);
        }
      } else if (InRanges(e, {{25, 32}, {120, 121}, {125, 126}, {168, 189}})) {
        words = 16;
        const float f = (V3.w - 1) * p1.y + 1;
        fb[0] = f * V3.x;
        fb[1] = f * V3.y;
        fb[2] = f * V3.z;
        const bool wide = InRanges(e, {{168, 171}, {182, 185}});
        fb[4] = p0.x * p3.z;
        fb[5] = p0.y * p3.z;
        fb[6] = p0.z * p3.z;
        fb[7] = p0.w * p3.z;
        fb[8] = V1.x;
        fb[9] = V1.y;
        fb[10] = V1.z;
        const float w89 = s.words[90] > 0 ? s.words[89] : 0.0f, w90 = s.words[90] > 0 ? s.words[90] : 0.0f;
        if (InRanges(e, {{176, 179}})) {
          fb[12] = p2.w * 0.02f;
          fb[13] = p3.x * 0.02f;
          fb[14] = w89;
          fb[15] = w90;
        } else {
          fb[3] = wide ? p3.y : InRanges(e, {{172, 175}, {186, 189}}) ? 1.0f : 0.0f;
          fb[11] = wide ? p3.x : 0.0f;
          fb[12] = w89;
          fb[13] = w90;
          if (OneOf(e, {27, 28, 31, 32}) || InRanges(e, {{182, 189}})) MirrorFlags(m, 4, fb + 14);
        }
      }
      if (words > 0) up.Send(fb, words);
    }

    // Step 7: textures.
    BindMaterialTexture(kernel, context, m, 0, 0, DefaultTexture(kernel));
    unit = 1;
    const bool unitOne = InRanges(e, {{25, 32}, {120, 121}, {125, 126}, {168, 189}});
    if (unitOne) {
      int32_t sampler = -1;
      if (InRanges(e, {{168, 171}, {182, 185}})) sampler = m && m->texcount > 2 ? 2 : -1;
      else if (OneOf(e, {180, 181})) sampler = m && m->texcount > 1 ? 1 : -1;
      else if (m && m->paramcount >= 4 && Param(m, 3).y != 0 && m->texcount > 2) sampler = 2;
      const VPackTexEntry* sm = Sampler(m, sampler);
      BindFixed(kernel, context, 1, sm && sm->slot >= 0 ? sm->slot : env.black, 2, 2, !sm || sm->words[0] != 0 ? 1 : 0);
      unit = 2;
    }
    if (receives) {
      const bool target = env.shadowDepth >= 0 || env.shadowColour >= 0;
      const int32_t fallback = DefaultTexture(kernel);
      BindFixed(kernel, context, unit, target ? env.shadowDepth : fallback, 2, -1, 1);
      BindFixed(kernel, context, unit + 1, target ? env.shadowColour : fallback, 2, -1, 1);
      const bool cloud = target && scene && scene->slot.cloudSwitch && s.Int(37) != 0 && s.Int(38) == 0;
      if (cloud)
        BindFixed(kernel, context, unit + 2, scene->slot.cloudTexture >= 0 ? scene->slot.cloudTexture : env.defaultCloud,
                  1, -1, 1);
      else
        BindFixed(kernel, context, unit + 2, env.defaultTexture2 >= 0 ? env.defaultTexture2 : fallback, 2, -1, 1);
      unit += 3;
    }
    const int32_t u = unit;
    auto samplerOr = [&](int32_t sampler, int32_t at, int32_t fallback) {
      BindMaterialTexture(kernel, context, m, sampler, at, fallback);
    };
    const int32_t def = DefaultTexture(kernel);
    if (OneOf(e, {10, 11, 14, 15, 18, 19, 41, 42, 45, 46, 50, 51, 55, 56})) {
      BindFixed(kernel, context, u, env.frame.texture >= 0 ? env.frame.texture : def, 2, 2, 1);
      unit = u + 1;
    } else if (OneOf(e, {12, 13, 35, 36})) {
      const int32_t f[6] = {env.flatNormal, def, env.flatNormal, env.black, env.black, env.black};
      for (int32_t i = 0; i < 6; ++i) samplerOr(i + 1, u + i, f[i]);
      unit = u + 6;
    } else if (OneOf(e, {33, 34})) {
      const int32_t f[5] = {env.flatNormal, def, env.flatNormal, env.black, env.black};
      for (int32_t i = 0; i < 5; ++i) samplerOr(i + 1, u + i, f[i]);
      unit = u + 5;
    } else if (OneOf(e, {37, 38})) {
      const int32_t f[6] = {env.flatNormal, def, env.flatNormal, env.black, env.black, env.black};
      for (int32_t i = 0; i < 6; ++i) samplerOr(i + 1, u + i, f[i]);
      const VPackTexEntry* s7 = Sampler(m, 7);
      BindFixed(kernel, context, u + 6, env.refract.texture >= 0 ? env.refract.texture : def, 3, 3,
                !s7 || s7->words[0] != 0 ? 1 : 0);
      BindFixed(kernel, context, u + 7, env.frame.texture >= 0 ? env.frame.texture : def, 2, 2, 1);
      unit = u + 8;
    } else if (InRanges(e, {{25, 32}, {120, 121}, {125, 126}, {168, 175}, {182, 189}})) {
      samplerOr(1, u, def);
      samplerOr(3, u + 1, env.black);
      unit = u + 2;
      if (OneOf(e, {27, 28, 31, 32}) || InRanges(e, {{182, 189}})) {
        samplerOr(4, u + 2, env.flatNormal);
        unit = u + 3;
      }
    } else if (InRanges(e, {{176, 179}})) {
      samplerOr(1, u, def);
      samplerOr(3, u + 1, env.black);
      unit = u + 2;
    }
  }
  // Step 9: shadow noise and the slot's shadow texture.
  const int32_t sUnit = unit > 11 ? unit : 11;
  BindFixed(kernel, context, sUnit, env.shadowNoise, 1, 1, 0);
  if (scene && scene->slot.shadowTexture > 0)
    BindFixed(kernel, context, sUnit + 1, scene->slot.shadowTexture, 2, 2, 1);
  else
    BindFixed(kernel, context, sUnit + 1, env.black, 2, 2, 0);
}

bool SetBufferDrawConstants(RenderContext* kernel, const DrawConstantsDesc* desc) {
  if (!kernel || !desc || desc->is2D) return false;
  const ModelDrawEnvironment& env = GetModelDrawEnvironment();
  const ModelScene* scene = env.scene;
  // All eight blocks go up, the light table too, and exactly that much is allocated.
  const float lightScale = desc->lightScale;
  const bool lights = lightScale > 0.1f;
  const int32_t words = 48 + 8 + 2 + 8 + 8 + 8 + 1 + kLightTableWords;
  auto* data = static_cast<float*>(
      mallocr(&kernel->frame.frameData[kernel->draw.recordingRow], static_cast<uint64_t>(words) * 4, 16));
  if (!data) return false;
  float* at = data;
  Uploader up{kernel, desc->context, kStageVertex};
  auto push = [&](const float* from, int32_t n) {
    std::memcpy(at, from, static_cast<size_t>(n) * 4);
    const ShaderConstantsPayload payload{at, up.slot++, n, kStageVertex};
    PushDrawCommand(&kernel->draw.commands, kernel->draw.recordingRow, kCmdShaderConstants, sizeof payload, &payload,
                    desc->context);
    at += n;
  };
  float m[48];
  std::memcpy(m, &desc->world, 64);
  std::memcpy(m + 16, &desc->view, 64);
  std::memcpy(m + 32, &desc->projection, 64);
  push(m, 48);
  float colours[8];
  std::memcpy(colours, desc->colorScale, 16);
  std::memcpy(colours + 4, desc->colorOffset, 16);
  push(colours, 8);
  float v2[2];
  std::memcpy(v2, desc->extra, 8);
  push(v2, 2);
  const uint32_t flags = scene ? scene->flags : 0;
  float block[8];
  float fogWord;
  std::memcpy(&fogWord, &desc->fogWord4, 4);
  GetSceneFogRanges(scene, flags, block, lightScale, desc->fogScale, desc->fogEnd, fogWord);
  push(block, 8);
  GetSceneFogColours(scene, flags, block);
  push(block, 8);
  GetSceneLightVectors(scene, flags, block, desc->lightPosition);
  push(block, 8);
  const float count = lights && scene && !(flags & 0x100) ? static_cast<float>(scene->lightCount) : 0.0f;
  push(&count, 1);
  push(scene ? scene->lightTable : env.defaultLightTable, kLightTableWords);
  const RecorderInstance& instance = desc->context ? desc->context->instance : kernel->draw.recorderInstance;
  if (!instance.inUse[0]) SetInstanceBuffer(kernel, nullptr, 1, 0, desc->context);
  return true;
}

namespace {

int32_t ChooseProgram(const MeshProgramQuery* query) { return query->program; }
int32_t DrawAll(const Vec4*, const ModelDrawRecord*, void*) { return 1; }
int32_t PixelProgram(const PackMaterialRecord* record) { return record->draw->program; }

}  // namespace

void InstallModelDrawCallbacks() {
  MeshDrawHooks hooks = DefaultMeshDrawHooks();
  hooks.program = &ChooseProgram;
  hooks.cull = &DrawAll;
  hooks.pixelProgram = &PixelProgram;
  hooks.texture = &SetPackConstants;
  hooks.constants = &SetDrawConstants;
  SetMeshDrawHooks(hooks);
  SetGameDrawConstantsHook(&SetBufferDrawConstants);
}
