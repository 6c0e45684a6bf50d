#include "game/model_draw_hooks.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "game/context_services.h"
#include "game/game_context.h"
#include "hal/gpu.h"
#include "render/kernel/gpu_resource.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shaders.h"
#include "render/mesh/model_constants.h"
#include "render/mesh/vpack.h"

namespace {

struct Entry {
  const ShaderProgramRecord* record;
  bool Unset() const { return !record || record->vertex < 0; }
  bool Forced() const { return record && record->flags[0]; }
  bool Converted() const { return record && record->flags[1]; }
  bool Extra() const { return record && record->flags[2]; }
};

Entry EntryOf(const ShaderProgramRecord* table, int32_t id) {
  return Entry{table && id >= 0 && id < kShaderPrograms ? &table[id] : nullptr};
}

struct Pair {
  int32_t from, to;
};

bool Lookup(const Pair* pairs, size_t n, int32_t id, int32_t* out) {
  for (size_t i = 0; i < n; ++i)
    if (pairs[i].from == id) {
      *out = pairs[i].to;
      return true;
    }
  return false;
}

bool OneOf(int32_t id, std::initializer_list<int32_t> ids) {
  for (int32_t v : ids)
    if (v == id) return true;
  return false;
}

constexpr Pair kAlternate[] = {{29, 25},   {31, 27},   {42, 45},   {50, 45},   {125, 120},
                               {165, 167}, {170, 168}, {174, 172}, {178, 176}, {184, 182}, {188, 186}};
constexpr Pair kPlain[] = {{25, 29},   {27, 31},   {45, 42},   {120, 125}, {167, 165},
                           {168, 170}, {172, 174}, {176, 178}, {182, 184}, {186, 188}};
constexpr Pair kLit[] = {{10, 11},   {12, 13},   {14, 15},   {18, 19},   {25, 26},   {27, 28},   {29, 30},
                         {31, 32},   {33, 34},   {35, 36},   {37, 38},   {42, 41},   {45, 46},   {50, 51},
                         {55, 56},   {120, 121}, {125, 126}, {168, 169}, {170, 171}, {172, 173}, {174, 175},
                         {176, 177}, {178, 179}, {180, 181}, {182, 183}, {184, 185}, {186, 187}, {188, 189}};

// Row vector times matrix, all four components.
void Vec4Transform(Vec4* out, const Vec4* v, const Matrix44* m) {
  const float* a = m->m;
  const Vec4 in = *v;
  *out = Vec4{in.x * a[0] + in.y * a[4] + in.z * a[8] + in.w * a[12], in.x * a[1] + in.y * a[5] + in.z * a[9] + in.w * a[13],
              in.x * a[2] + in.y * a[6] + in.z * a[10] + in.w * a[14],
              in.x * a[3] + in.y * a[7] + in.z * a[11] + in.w * a[15]};
}

ModelDrawHookState& State() { return GetModelDrawHookState(); }

bool SceneRunning(const GameContext* context) { return context && context->scene; }

int32_t SceneFlag(GameContext* context, int32_t n) { return SceneRunning(context) ? GetFlag(context, n) : 0; }

RenderContext* Kernel() {
  GameContext* context = State().context;
  return context ? context->kernel : nullptr;
}

int32_t ProgramHook(const MeshProgramQuery* query) {
  ModelDrawHookState& s = State();
  RenderContext* kernel = Kernel();
  if (!kernel) return query->program;
  ShaderSelectInput in{};
  in.material = &s.defaultParams;
  in.shader = query->program;
  in.flags = query->nodeFlags;
  in.alternate = s.alternate;
  in.sceneRunning = SceneRunning(s.context);
  in.flag553 = SceneFlag(s.context, 553);
  in.flag724 = SceneFlag(s.context, 724);
  in.table = kernel->shaders.programs;
  return MeshShaderSelect(in);
}

int32_t CullHook(const Vec4* sphere, const ModelDrawRecord* draw, void* camera) {
  const ModelDrawHookState& s = State();
  if (!camera || !s.context) return 1;
  MeshCullItem item{};
  item.world = draw->world;
  item.projection = draw->projection;
  item.forced = draw->kernel ? EntryOf(draw->kernel->shaders.programs, draw->program).Forced() : false;
  return MeshCullTest(*sphere, item, static_cast<const GameViewRecord*>(camera), s.context->currentView,
                      s.defaultParams.viewIndex);
}

int32_t VariantHook(const PackMaterialRecord* record) {
  const ModelDrawRecord* draw = record->draw;
  int32_t values[16] = {};
  int32_t count = 0;
  const VPackSet* set = draw->set;
  if (set && set->m_vpacks && record->mesh >= 0 && record->mesh < set->m_drawpackcount) {
    const CVPackV100& pack = set->m_vpacks[record->mesh];
    count = pack.elementcount;
    for (int32_t k = 0; k < 16; ++k) values[k] = (pack.mask >> k) & 1u ? 1 : 0;
  }
  return MeshShaderVariant(draw->program, draw->requested, count, values);
}

void PreBindHook(const PackMaterialRecord* record) {
  const ModelDrawHookState& s = State();
  if (SceneRunning(s.context) && s.sceneMaterialSetup)
    s.sceneMaterialSetup(record);
  else
    DefaultMeshTextures(record);
  // The finishing step has no slot of its own: it follows the set-up here.
  if (SceneRunning(s.context) && s.sceneFinish) s.sceneFinish(record);
}

void NoStage(const PackMaterialRecord*) {}

void VertexConstantHook(const ModelDrawRecord* draw) {
  if (!ProgramHasGameVertexSlot(draw->kernel, draw->program)) {
    DefaultMeshConstants(draw);
    return;
  }
  float matrices[32];
  std::memcpy(matrices, draw->world, 64);
  std::memcpy(matrices + 16, draw->view, 64);
  SetVertexConstants(draw->kernel, kStageVertex, 0, matrices, 32, draw->context);
  const float tail[2] = {0.0f, 8.0f};
  SetVertexConstants(draw->kernel, kStageVertex, 1, tail, 2, draw->context);
}

bool CustomDrawHook(RenderContext* kernel, const DrawConstantsDesc* desc) {
  const ModelDrawHookState& s = State();
  if (!SceneRunning(s.context)) return false;
  return s.sceneCustomDraw ? s.sceneCustomDraw(kernel, desc) : SetBufferDrawConstants(kernel, desc);
}

}  // namespace

int32_t MeshShaderSelect(const ShaderSelectInput& in) {
  const ShaderProgramRecord* table = in.table;
  int32_t s = in.shader;
  const bool converted = EntryOf(table, s).Converted();
  if (converted) s = ShaderBankShift(s, 1);
  int32_t r = s;
  if (in.alternate) {
    if (s == 166) return -1;
    if (!Lookup(kAlternate, std::size(kAlternate), s, &r) && !OneOf(s, {25, 27, 45, 120, 167, 168, 172, 176, 182, 186}))
      r = 10;
    if (EntryOf(table, r).Unset()) r = 10;
  } else {
    if (!Lookup(kPlain, std::size(kPlain), s, &r) &&
        !OneOf(s, {12, 29, 31, 33, 35, 37, 42, 50, 55, 125, 165, 166, 170, 174, 178, 180, 184, 188}))
      r = 14;
    const Entry e = EntryOf(table, r);
    if (e.Forced() || e.Unset()) r = 14;
  }
  const MeshMaterialParams* m = in.material;
  const bool night = in.sceneRunning && in.flag553 != 0 && m && m->night;
  const bool plainLight = m && m->mode == 1 && !night && in.flag724 == 0 && (in.flags & 0x8000u);
  if (!plainLight) Lookup(kLit, std::size(kLit), r, &r);
  if (in.sceneRunning && m) {
    if (m->outline) {
      r = (in.flags & 0x20000u) ? 51 : 58;
    } else if (m->tint[0] != 0 || m->tint[1] != 0) {
      const Entry e = EntryOf(table, r);
      if (r == 12 || r == 55)
        r = 59;
      else if (r >= 165 && r <= 167)
        return -1;
      else if (e.Forced())
        r = e.Converted() ? 65 : 64;
      else
        r = 63 - (e.Extra() ? 0 : 1) - (e.Converted() ? 0 : 2);
    }
  }
  if (m && m->blend == 0 && (in.flags & 0x20001u) == 0x20000u) {
    if (r >= 165 && r <= 167) return -1;
    const Entry e = EntryOf(table, r);
    if (e.Forced())
      r = e.Converted() ? 66 : 67;
    else if (e.Extra())
      r = e.Converted() ? 68 : 69;
    else
      r = e.Converted() ? 70 : 71;
  }
  return converted ? ShaderBankShift(r, 0) : r;
}

int32_t MeshShaderVariant(int32_t c, int32_t r, int32_t n, const int32_t* v) {
  auto value = [&](int32_t k) { return v && v[k] != 0; };
  auto inFirst = [](int32_t x) { return (x >= 33 && x <= 36) || (x >= 95 && x <= 98); };
  if (inFirst(c)) {
    const int32_t mask = (n >= 3 && value(10) ? 1 : 0) | (n >= 3 && value(9) ? 2 : 0) | (n >= 4 && value(14) ? 4 : 0);
    if (mask == 7) return c;
    return inFirst(r) ? c + 97 + 5 * mask : c;
  }
  if ((c >= 12 && c <= 13) || (c >= 74 && c <= 75)) {
    const int32_t mask = (n >= 3 && value(9) ? 1 : 0) | (n >= 4 && value(14) ? 2 : 0);
    if (mask == 3) return c;
    if (r >= 12 && c <= 13) return 5 * c + 74 + 10 * mask;
    if (r >= 74 && c <= 75) return 5 * c - 174 + 10 * mask;
    return c;
  }
  return c;
}

int32_t MeshCullTest(const Vec4& sphere, const MeshCullItem& item, const GameViewRecord* views, int32_t currentView,
                     int32_t defaultViewIndex) {
  if (item.ownBuffer) return 1;
  int32_t v = currentView;
  if (item.hasMaterial)
    v = item.materialView;
  else if (item.shadow == 1 && item.shadowSource)
    v = defaultViewIndex;
  if (v > 4 || v < 0 || !views) return 1;
  const GameViewRecord& view = views[v];
  const bool normal = item.shadow == 0;
  switch (view.kind) {
    case 3: return 1;
    case 1:
      if (normal || item.alwaysDraw) return 1;
      break;
    case 2:
      if (!normal || item.forced) return 1;
      break;
    default:
      if ((normal && item.forced) || (!normal && item.alwaysDraw)) return 1;
      break;
  }
  const float r = sphere.w;
  Vec4 centre{sphere.x, sphere.y, sphere.z, 1.0f};
  if (item.world) Vec4Transform(&centre, &centre, item.world);
  if (view.kind != 2 && view.kind != 3) {
    const Vec4 d{centre.x - view.eye.x, centre.y - view.eye.y, centre.z - view.eye.z, 0.0f};
    const float a = d.x * view.forward.x + d.y * view.forward.y + d.z * view.forward.z;
    if (!(view.nearZ <= a + r && a - r <= view.farZ)) return 0;
    for (const Vec4& n : view.planes)
      if (!(d.x * n.x + d.y * n.y + d.z * n.z + r >= 0.0f)) return 0;
    return 1;
  }
  Vec4 p;
  Vec4Transform(&p, &centre, &view.view);
  const float w = std::fabs(p.w) >= 0.0001f ? p.w : 1.0f;
  p = Vec4{p.x / w, p.y / w, p.z / w, 1.0f};
  const float z = p.z;
  Vec4 pp = p, pr{r, r, z, 1.0f};
  if (item.projection) {
    Vec4Transform(&pp, &p, item.projection);
    Vec4Transform(&pr, &pr, item.projection);
  }
  const float pw = std::fabs(pp.w) >= 0.0001f ? pp.w : 1.0f;
  const float px = pp.x / pw, py = pp.y / pw, rx = std::fabs(pr.x / pw), ry = std::fabs(pr.y / pw);
  if (!(view.nearZ <= r + z && z - r <= view.farZ)) return 0;
  return px - rx <= 1.0f && px + rx >= -1.0f && py - ry <= 1.0f && py + ry >= -1.0f ? 1 : 0;
}

void DefaultConstantWords(uint32_t out[16]) {
  const float floats[14] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f, 0.0f};
  std::memcpy(out, floats, sizeof floats);
  out[14] = 0xFFFFFFFFu;
  out[15] = 0;
}

bool ProgramHasGameVertexSlot(const RenderContext* kernel, int32_t program) {
  if (!kernel || program < 0 || program >= kShaderPrograms || !kernel->shaders.shaderList) return false;
  const int32_t vertex = kernel->shaders.programs[program].vertex;
  if (vertex < 0 || vertex >= kShaderListCapacity) return false;
  const ShaderListEntry& e = kernel->shaders.shaderList[vertex];
  for (int32_t i = 0; e.bindings && i < e.bindingCount; ++i)
    if (e.bindings[i].type == 0 && std::strcmp(e.bindings[i].name, kGameVertexConstantSlot) == 0) return true;
  return false;
}

void InstallGameModelDrawHooks(GameContext* context) {
  ModelDrawHookState& s = State();
  s.context = context;
  s.defaultParams = MeshMaterialParams{};
  s.defaultParams.scale = 1.0f;
  s.defaultParams.viewIndex = context ? context->currentView : 0;
  RenderContext* kernel = context ? context->kernel : nullptr;
  if (!s.defaultBuffer && kernel && kernel->gpu.device) {
    s.defaultBuffer = CVramBuffer::VRAMNew(&kernel->gpu.vram, 64, 2);
    if (s.defaultBuffer) {
      uint32_t words[16];
      DefaultConstantWords(words);
      UpdateBufferData(s.defaultBuffer, words, 64);
    }
  }
  s.defaultBufferSize = s.defaultBuffer ? 64 : -1;

  MeshDrawHooks hooks = DefaultMeshDrawHooks();
  hooks.program = &ProgramHook;
  hooks.pixelProgram = &VariantHook;
  hooks.texture = &PreBindHook;
  hooks.hull = hooks.domain = hooks.geometry = &NoStage;
  hooks.constants = &VertexConstantHook;
  hooks.cull = &CullHook;
  hooks.camera = context ? context->views : nullptr;
  SetMeshDrawHooks(hooks);
  SetGameDrawConstantsHook(&CustomDrawHook);
}
