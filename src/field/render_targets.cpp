#include "field/render_targets.h"

#include <algorithm>

#include "field/field_area.h"
#include "game/game_context.h"
#include "platform/settings.h"
#include "render/kernel/pass_commands.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/user_target.h"

namespace {

// The layout rows (of 1,080) over which the HUD radar shows the whole minimap picture.
constexpr int32_t kRadarPictureRows = 357;

struct Row {
  const char* name;
  int8_t size;  // see SizeOf
  bool alpha;
  TargetDepth depth;
  bool scaled2D;
};

// Sizes: 0 W x H, 1 W/4 square, 2 half, 3..6 half >> 1..4, 7 480 x 270, 8 screen.
constexpr Row kRows[kFrameTargetCount] = {
    {"_rtg1", 0, false, TargetDepth::kOwn, true},      {"_rtgnm", 0, false, TargetDepth::kOfScene, true},
    {"_rtglz", 0, false, TargetDepth::kNone, false},   {"_refract", 1, false, TargetDepth::kNone, false},
    {"_redtg", 2, true, TargetDepth::kNone, false},    {"_glare0", 2, false, TargetDepth::kNone, false},
    {"_glare1", 2, false, TargetDepth::kNone, false},  {"_glare2", 2, false, TargetDepth::kNone, false},
    {"_dofprev", 2, true, TargetDepth::kNone, false},  {"_dofbl10", 2, true, TargetDepth::kNone, false},
    {"_dofbl11", 2, true, TargetDepth::kNone, false},  {"_dofbl20", 3, true, TargetDepth::kNone, false},
    {"_dofbl21", 3, true, TargetDepth::kNone, false},  {"_dofbl30", 4, true, TargetDepth::kNone, false},
    {"_dofbl31", 4, true, TargetDepth::kNone, false},  {"_dofbl40", 5, true, TargetDepth::kNone, false},
    {"_dofbl41", 5, true, TargetDepth::kNone, false},  {"_dofbl50", 6, true, TargetDepth::kNone, false},
    {"_dofbl51", 6, true, TargetDepth::kNone, false},  {"_ssao", 0, false, TargetDepth::kNone, false},
    {"_ssao2", 2, false, TargetDepth::kNone, false},   {"_ssao3", 2, false, TargetDepth::kNone, false},
    {"_vlmet", 2, false, TargetDepth::kNone, false},   {"_vlmet2", 3, false, TargetDepth::kNone, false},
    {"_vlmet3", 3, false, TargetDepth::kNone, false},  {"_ssref", 7, true, TargetDepth::kNone, false},
    {"_aatg", 0, false, TargetDepth::kNone, false},    {"_lasttg", 0, false, TargetDepth::kOfScene, true},
    {"_pc2d", 8, false, TargetDepth::kOwn, true},
};

constexpr int32_t kShadowOptions[6] = {2048, 2560, 3072, 4096, 6144, 8192};

void ReleaseTarget(RenderContext* kernel, UserRenderTarget*& target) {
  ReleaseUserRenderTarget(kernel, target);
  target = nullptr;
}

}  // namespace

FrameTargetSpec FrameTargetRow(int32_t index, int32_t w, int32_t h, int32_t sw, int32_t sh) {
  const Row& row = kRows[index];
  FrameTargetSpec spec{row.name, w, h, row.alpha, row.depth, row.scaled2D};
  const int32_t hw = w / 2;
  const int32_t hh = h / 2;
  switch (row.size) {
    case 1: spec.width = spec.height = w / 4; break;
    case 2: spec.width = hw, spec.height = hh; break;
    case 3: case 4: case 5: case 6:
      spec.width = hw >> (row.size - 2), spec.height = hh >> (row.size - 2);
      break;
    case 7: spec.width = 480, spec.height = 270; break;
    case 8: spec.width = sw, spec.height = sh; break;
    default: break;
  }
  return spec;
}

int32_t ShadowOptionSize(int32_t index) { return index >= 0 && index < 6 ? kShadowOptions[index] : 3072; }

int32_t ShadowOptionIndex(int32_t resolution) {
  for (int32_t i = 0; i < 6; ++i)
    if (kShadowOptions[i] == resolution) return i;
  return 2;
}

void CreateRenderTargets(GameContext* context) {
  RenderContext* kernel = context->kernel;
  const Settings& settings = GetSettings();
  const int32_t w = kernel->picture.renderWidth;
  const int32_t h = kernel->picture.renderHeight;
  for (int32_t i = 0; i < kFrameTargetCount; ++i) {
    const FrameTargetSpec spec = FrameTargetRow(i, w, h, static_cast<int32_t>(settings.width),
                                                static_cast<int32_t>(settings.height));
    RenderTargetDesc desc;
    desc.width = spec.width;
    desc.height = spec.height;
    desc.alpha = spec.alpha ? 1 : 0;
    desc.kept = spec.scaled2D ? 1 : 0;
    desc.makeDepth = spec.depth == TargetDepth::kOwn ? 1 : 0;
    if (spec.depth == TargetDepth::kOfScene) {
      // Without target 0 the row gets no depth at all rather than one of its own.
      const UserRenderTarget* scene = context->frameTargets[kFrameTargetScene];
      desc.sharedDepth = scene ? scene->depth : nullptr;
    }
    desc.name = spec.name;
    context->frameTargets[i] = CreateUserRenderTarget(kernel, &desc);
  }
  RenderTargetDesc minimap;
  minimap.width = minimap.height = h;
  minimap.makeDepth = 1;
  minimap.name = "_minimap";
  context->minimapPanelTarget = CreateUserRenderTarget(kernel, &minimap);
  // The radar shows the whole picture over 357 of the layout's 1,080 rows (its 252-row disc
  // is 0.706 of the picture): a larger target would only be filtered away.
  RenderTargetDesc radar = minimap;
  radar.width = radar.height = std::max(1, (h * kRadarPictureRows + 1079) / 1080);
  radar.name = "_minimap_radar";
  context->minimapRadarTarget = CreateUserRenderTarget(kernel, &radar);
  context->minimapTarget = context->minimapRadarTarget;
  context->minimapPictureMap = 0;
  context->sceneRenderWidth = w;
  context->sceneRenderHeight = h;
  // A released target's successor may sit at the same address: the cache must not hide it.
  GetFieldArea().selection = TargetSelection{};
}

void ReleaseRenderTargets(GameContext* context) {
  for (UserRenderTarget*& target : context->frameTargets) ReleaseTarget(context->kernel, target);
  ReleaseTarget(context->kernel, context->minimapRadarTarget);
  ReleaseTarget(context->kernel, context->minimapPanelTarget);
  context->minimapTarget = nullptr;
  GetFieldArea().selection = TargetSelection{};
}

void CreateShadowMapTarget(GameContext* context) {
  const int32_t resolution = GetSettings().shadowResolution;
  RenderTargetDesc desc;
  desc.width = resolution;
  desc.height = resolution >> 1;
  desc.makeDepth = 1;
  context->shadowMapTarget = CreateUserRenderTarget(context->kernel, &desc);
  const UserRenderTarget* target = context->shadowMapTarget;
  context->shadowMapWidth = target ? target->width : 0;
  context->shadowMapHeight = target ? target->height : 0;
}

void ReleaseShadowMapTarget(GameContext* context) {
  if (GetFieldArea().selection.target == context->shadowMapTarget) GetFieldArea().selection = TargetSelection{};
  ReleaseTarget(context->kernel, context->shadowMapTarget);
}

bool SelectUserTarget(GameContext* context, const UserRenderTarget* target, int32_t scale, bool force) {
  TargetSelection& cache = GetFieldArea().selection;
  if (!force && cache.mode == RTM_USERTARGET && cache.target == target && cache.scale == scale) return false;
  SetRenderTarget(context->kernel, RTM_USERTARGET, target, 0, scale);
  cache = TargetSelection{RTM_USERTARGET, target, scale};
  return true;
}

void SelectBackBuffer(GameContext* context) {
  TargetSelection& cache = GetFieldArea().selection;
  if (cache.mode == 0 && cache.target == nullptr) return;
  SetRenderTarget(context->kernel, 0, nullptr, 0, 0);
  cache = TargetSelection{0, nullptr, 0};
}

int32_t FrameTargetTexture(const GameContext* context, int32_t index) {
  const UserRenderTarget* target = context->frameTargets[index];
  return target ? target->texture : -1;
}

void SelectFrameTarget(GameContext* context, int32_t index, bool force, bool withNormals) {
  if (index < 0 || index >= kFrameTargetCount) return;
  const int32_t normalsSlot = FrameTargetTexture(context, kFrameTargetNormals);
  const UserRenderTarget* target = context->frameTargets[index];
  bool recorded;
  if (index == kFrameTargetScene &&
      (withNormals ? context->normalsTexture == normalsSlot : context->normalsTexture != normalsSlot)) {
    // The normals target must be bound or dropped: the cache cannot tell.
    recorded = SelectUserTarget(context, target, 2, true);
  } else {
    recorded = SelectUserTarget(context, target, index == kFrameTargetFull ? 0 : 2, force);
  }
  context->normalsTexture = normalsSlot;
  if (index == kFrameTargetScene && withNormals) {
    if (recorded) PushAddRenderTarget(context->kernel, context->frameTargets[kFrameTargetNormals]);
    context->normalsTexture = context->kernel->blackTexture;
  }
  const bool viewport = index == kFrameTargetScene ? recorded
                                                   : index == 5 || index == 6 || index == 7 || index == 8 ||
                                                         index == kFrameTargetLast;
  if (viewport) SetViewport(context->kernel, 0, 0, context->sceneRenderWidth, context->sceneRenderHeight);
}
