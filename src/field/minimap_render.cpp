#include "field/minimap_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/frame_draw2d.h"
#include "field/map_layers.h"
#include "field/render_targets.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/side_modes.h"
#include "libmisc/errorlog.h"
#include "libmisc/fnv.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "model/node_draw.h"
#include "platform/settings.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/tex_draw.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/pass_commands.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/texture/tex_mgr.h"
#include "table/balance.h"
#include "table/minimap_table.h"

namespace {

constexpr uint32_t kMinimapGrey = 0xFF3F3F3Fu;
constexpr float kMinimapCell = 0.16f;  // cells per world unit (6.25 units a cell)
constexpr float kMinimapTenthDegree = 0.00174533f;
// Rounded grid values are held within this, so every bit index below fits in 64 bits.
constexpr int64_t kShadeRoundLimit = int64_t{1} << 28;
// Beyond this the map number's first bit lies further from the array than any grid reaches.
constexpr int64_t kShadeMapNumberLimit = int64_t{1} << 40;
// A lattice past these is a broken camera or balance row, not a minimap.
constexpr int64_t kShadeLatticeSide = 4096;

// Rounds half away from zero, held within the limit (NaN reads as the low end).
int64_t ShadeRound(float value) {
  const float r = std::round(value);
  if (!(r > -static_cast<float>(kShadeRoundLimit))) return -kShadeRoundLimit;
  if (!(r < static_cast<float>(kShadeRoundLimit))) return kShadeRoundLimit;
  return static_cast<int64_t>(r);
}

// The explored cells of the current map as the shade reads them.
struct ShadeGrid {
  int64_t width, height;      // cells
  int64_t originX, originY;   // rnd(0.16 x s2), rnd(0.16 x s3)
  int64_t rowBytes;
  int64_t firstBit;           // of the map's bits
  bool mapped;                // false: the map number lies beyond any bit
  const uint8_t* bits;
  int64_t bitCount;

  // A cell outside the grid, or whose bit falls outside the array, is unexplored.
  bool Explored(int64_t column, int64_t row) const {
    if (!mapped || column < 0 || column >= width || row < 0 || row >= height) return false;
    const int64_t bit = firstBit + (row * rowBytes + column / 8) * 8 + (column & 7);
    if (bit < 0 || bit >= bitCount) return false;
    return ((bits[bit / 8] >> (bit % 8)) & 1) != 0;
  }
  // Explored cells of rows r0..r1 and columns c0..c1, counted inside the grid only.
  int32_t CountExplored(int64_t r0, int64_t r1, int64_t c0, int64_t c1) const {
    int32_t n = 0;
    for (int64_t r = std::max<int64_t>(r0, 0); r <= std::min(r1, height - 1); ++r)
      for (int64_t c = std::max<int64_t>(c0, 0); c <= std::min(c1, width - 1); ++c)
        if (Explored(c, r)) ++n;
    return n;
  }
};

ShadeGrid ShadeGridOf(GameScene* scene, int32_t mapListRow, int32_t mapId, int32_t storey) {
  ShadeGrid g{};
  const FieldScene* field = SceneField(scene);
  if (!field) return g;
  const FieldMap* map = &field->map;
  g.width = ShadeRound(kMinimapCell * map->menuSize[0]);
  g.height = ShadeRound(kMinimapCell * map->menuSize[1]);
  g.originX = ShadeRound(kMinimapCell * map->menuSize[2]);
  g.originY = ShadeRound(kMinimapCell * map->menuSize[3]);
  g.rowBytes = (g.width + 7) / 8;
  const MinimapTable* list = scene->context ? scene->context->minimap.get() : nullptr;
  int64_t step = 0;
  if (list && list->entries && mapListRow >= 0 && mapListRow < list->count) step = list->entries[mapListRow].number;
  const int64_t number = static_cast<int64_t>(mapId) + step * storey;
  g.mapped = number > -kShadeMapNumberLimit && number < kShadeMapNumberLimit;
  g.firstBit = g.mapped ? 1024 * number + 256 : 0;
  g.bits = scene->save.exploration;
  g.bitCount = static_cast<int64_t>(sizeof scene->save.exploration) * 8;
  return g;
}

void MinimapHideTree(CNode* node) {
  if (!node) return;
  node->m_flags |= kNodeHidden;
  for (int32_t i = 0; i < node->m_childcount; ++i) MinimapHideTree(node->m_children[i]);
}

bool MinimapViewportMoved(const GameContext* context) {
  const UiLayout* layout = GetUiLayout();
  return layout && context->kernel && UiLayoutBandDiffers(layout);
}

// The map view's blurred backdrop at a fifth of its strength over the grey.
void DrawMinimapBackdrop(GameScene* scene, GameContext* context) {
  const FrameDrawHooks& hooks = GetFieldArea().frameHooks;
  RenderContext* kernel = context->kernel;
  SetState(kernel, kStateDepthBuffer, 0, 0);
  const int32_t* list = nullptr;
  int32_t n = 0;
  if (hooks.mapViewBackdrop && hooks.mapViewBackdrop(scene, &list, &n) && list && n > 0) {
    const float tw = static_cast<float>(std::max(TexWidth(context->textures, list[0]), 1));
    const float th = static_cast<float>(std::max(TexHeight(context->textures, list[0]), 1));
    const int32_t e = std::min(2, n - 1);
    SetState(kernel, kStateBlend, 0, 0);
    const bool moved = MinimapViewportMoved(context);
    // The backdrop covers the whole screen, not the UI band the caller opened.
    if (moved) UiViewportEnd(context);
    const Settings& settings = GetSettings();
    DrawFrameSprite(context, FrameSprite{list[e], 0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.0f,
                                         static_cast<float>(settings.width) / tw,
                                         static_cast<float>(settings.height) / th, 0.0f, 0.2f, 0.0f, 0xFFFFFF});
    if (moved) {
      const int32_t* v = GetUiLayout()->viewport;
      SetViewport(kernel, v[0], v[1], v[2], v[3]);
    }
  }
  SetState(kernel, kStateDepthBuffer, 1, 0);
}

void DrawExploredShadeOfMap(GameScene* scene, GameContext* context, FieldMap& map) {
  RenderContext* kernel = context->kernel;
  SceneCamera& cam = scene->sceneCamera;
  SetState(kernel, kStateAlphaTest, 1, 1);
  float k = cam.minimapZoom > 0.001f ? cam.minimapZoom : 1.0f;
  // A stage of kind 4 widens the map whatever the camera's scale.
  if (const DefenceView battle = SideDefence().View(scene); battle.activeInWave && battle.stageKind == 4) k = 1.35f;
  int32_t index = 0;
  float texScale = 0.05f;
  if (scene->minimapSize == 1) index = 1, texScale = 0.075f;
  if (scene->minimapSize == 2) index = 2, texScale = 0.1f;
  const float r = GetBalanceValue(BalanceRowId::MINIMAP_RANGE, index) * k * 0.5f;
  const Vec4& c = cam.eye;
  int32_t count = 0;
  ShadeVertex* vertices = BuildExploredShade(scene, c.x - r, c.y - r, c.x + r, c.y + r, c.z, 1.0f, k, texScale,
                                             map.mapListRow, map.menuMapId, GetFlag(context, 535), &count);
  if (vertices && count > 0) {
    static constexpr float kScale[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr float kOffset[4] = {0.05f, 0.05f, 0.05f, 0.25f};
    // DrawTex3D logs a bad texture ("TexID 変") and a renderer that refuses the draw.
    DrawTex3D(context->textures, context->minimapBackTexture, &IdentityMatrix, &cam.minimapView,
              &cam.minimapProjection, vertices, count, kPrimTriangleStrip, kScale, kOffset, nullptr, 0);
  }
  MemFree(vertices);
  SetState(kernel, kStateAlphaTest, 1, 31);
}

void DrawMinimapLayers(GameScene* scene, GameContext* context, FieldScene* field, bool mapView) {
  RenderContext* kernel = context->kernel;
  FieldArea& area = GetFieldArea();
  const FrameDrawHooks& hooks = area.frameHooks;
  FieldMap& map = field->map;
  CNode* root = map.layerModel;
  SceneCamera& cam = scene->sceneCamera;

  if (mapView) {
    SetState(kernel, kStateDepthBuffer, 1, 0);
    SetState(kernel, kStateDepthWrite, 1, 0);
    SetState(kernel, kStateDepthTest, 0, 0);
    DrawFrameSprite(context, FrameSprite{kernel->whiteTexture, 0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         1.0f, 1.0f, 0.0f, kMinimapGrey & 0xFFFFFFu});
    // The far sprite lays only colour (2D draws leave depth alone), and the full-screen
    // target's depth is nobody else's to clear: without this the layer model fails its test.
    SetState(kernel, kStateClearDepth, 0xFFFF, 0);
  } else {
    SelectUserTarget(context, context->minimapTarget, 0, false);
    SetState(kernel, kStateClear, static_cast<int32_t>(kMinimapGrey), 0);
  }
  SetState(kernel, kStateDepthBuffer, 1, 0);
  SetState(kernel, kStateDepthWrite, 1, 0);
  SetState(kernel, kStateDepthTest, 1, 0);
  // Cleared everywhere before the backup, so no node stays hidden by an earlier pass.
  root->ClearFlags(kNodeHidden);
  if (mapView && hooks.cameraMinimapView) {
    float yaw = context->minimapOrientation == 1 ? map.mapListValue : (hooks.cameraYaw ? hooks.cameraYaw(scene) : 0.0f);
    yaw += static_cast<float>(GetFlag(context, 13)) * kMinimapTenthDegree;
    hooks.cameraMinimapView(scene, yaw);
  }
  area.colorPass = 0;
  if (mapView) DrawMinimapBackdrop(scene, context);
  SetState(kernel, kStateBlend, 0, 0);
  field->frame.minimapPass = 1;
  area.drawLight.minimapPass = 1;
  if (hooks.cameraBuildView) hooks.cameraBuildView(scene, 1, 0);
  root->BackupFlags();

  Matrix44 view = cam.minimapView;
  Vec4 color{1.0f, 1.0f, 1.0f, field->frame.minimapLayerFade * 0.2f};
  if (mapView) {
    view.m[12] += static_cast<float>(GetFlag(context, 642));
    view.m[13] += static_cast<float>(GetFlag(context, 643));
  }
  const int32_t nameLength = static_cast<int32_t>(strnlen(map.baseName, sizeof map.baseName));
  // Pass 0 shows the neighbouring maps' parts, pass 1 the map's own.
  for (int32_t pass = 0; pass < 2; ++pass) {
    MinimapHideTree(root);
    ShowNodeTreeByPrefix(root, map.baseName, nameLength, pass, false);
    root->Draw(&view, &cam.minimapProjection, -1, mapView ? &color : nullptr, nullptr, 0, 0);
  }
  for (int32_t pass = 0; pass < 5; ++pass) DrawModelPass(pass);
  root->RestoreFlags(0xFFFFFFFFu);

  field->frame.minimapPass = 0;
  area.drawLight.minimapPass = 0;
  SetState(kernel, kStateBlend, 0, 0);
  area.colorPass = 1;
  context->minimapViewKind = static_cast<int16_t>(GetFlag(context, 544) + 1);
  // The layer model stays hidden until a pass shows it again.
  MinimapHideTree(root);
  SetState(kernel, kStateDepthBuffer, 1, 1);
  SetState(kernel, kStateDepthWrite, 1, 1);
  SetState(kernel, kStateDepthBuffer, 0, 0);
}

template <typename T>
uint64_t HashValue(uint64_t h, const T& value) {
  return Fnv1a64(&value, sizeof value, h);
}

// Which map the target holds: a new map (or target) is drawn once even while nothing shows it.
uint64_t MinimapMapIdentity(const GameContext* context, const FieldMap& map, const UserRenderTarget* target) {
  uint64_t h = kFnv1a64Basis;
  h = HashValue(h, map.layerModel);
  h = HashValue(h, target);
  h = Fnv1a64(map.baseName, strnlen(map.baseName, sizeof map.baseName), h);
  h = HashValue(h, map.mapListRow);
  h = HashValue(h, map.menuMapId);
  h = HashValue(h, context->minimapBackTexture);
  return h;
}

// The render state a drawn pass leaves behind, set the same when the pass keeps its picture.
void LeaveMinimapState(GameScene* scene, GameContext* context, FieldScene* field, bool shade) {
  RenderContext* kernel = context->kernel;
  FieldArea& area = GetFieldArea();
  if (area.frameHooks.cameraBuildView) area.frameHooks.cameraBuildView(scene, 1, 0);
  MinimapHideTree(field->map.layerModel);
  field->frame.minimapPass = 0;
  area.drawLight.minimapPass = 0;
  area.colorPass = 1;
  context->minimapViewKind = static_cast<int16_t>(GetFlag(context, 544) + 1);
  SetState(kernel, kStateBlend, 0, 0);
  SetState(kernel, kStateDepthBuffer, 1, 1);
  SetState(kernel, kStateDepthWrite, 1, 1);
  SetState(kernel, kStateDepthBuffer, 0, 0);
  if (shade) SetState(kernel, kStateAlphaTest, 1, 31);
}

}  // namespace

void DrawMinimapMap(GameScene* scene) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context || !context->kernel) return;
  RenderContext* kernel = context->kernel;
  PushPassBegin(kernel, "DRAW_MINIMAP");
  FieldScene* field = SceneField(scene);
  const bool mapView = GetFlag(context, 544) == 1;
  // The minimap target keeps its last picture while the map is not drawn.
  if (!mapView) {
    // The radar shows the picture small, the panel at render height.
    UserRenderTarget* chosen = scene->minimapSize == 0 ? context->minimapRadarTarget : context->minimapPanelTarget;
    if (chosen) context->minimapTarget = chosen;
  }
  const bool drawn = field && field->frame.hudAlpha > 0.01f && field->map.layerModel &&
                     scene->saveBlocks.timeAttackState == 0 && GetFlag(context, 556) == 0 &&
                     (mapView || context->minimapTarget);
  const bool shown = context->minimapPictureShown != 0;
  context->minimapPictureShown = 0;
  if (drawn && mapView) {
    DrawMinimapLayers(scene, context, field, true);
  } else if (drawn) {
    // The picture is drawn while the HUD shows it (it reported so the frame before), and once
    // for a new map or target even while nothing shows it.
    const bool shade = GetFlag(context, 641) == 0;
    const uint64_t identity = MinimapMapIdentity(context, field->map, context->minimapTarget);
    if (shown || identity != context->minimapPictureMap) {
      DrawMinimapLayers(scene, context, field, false);
      if (shade) DrawExploredShadeOfMap(scene, context, field->map);
      context->minimapPictureMap = identity;
    } else {
      LeaveMinimapState(scene, context, field, shade);
    }
  }
  PushPassEnd(kernel);
}

ShadeVertex* BuildExploredShade(GameScene* scene, float x0, float y0, float x1, float y1, float z, float spacing,
                                float scale, float texScale, int32_t mapListRow, int32_t mapId, int32_t storey,
                                int32_t* count) {
  *count = 0;
  if (!scene) return nullptr;
  const float a = 6.25f * scale * spacing;
  if (!(a > 0.0f) || !std::isfinite(a)) return nullptr;
  const ShadeGrid grid = ShadeGridOf(scene, mapListRow, mapId, storey);
  const int64_t m = std::max<int64_t>(1, static_cast<int64_t>(std::min(0.08f * a, 1.0e6f)));
  const float step = 1.0f / static_cast<float>((2 * m + 1) * (2 * m + 1));
  const float t = texScale / scale;

  const double lo[2] = {std::floor(static_cast<double>(x0) / a) - 1.0, std::floor(static_cast<double>(y0) / a)};
  const double hi[2] = {std::ceil(static_cast<double>(x1) / a) + 1.0, std::ceil(static_cast<double>(y1) / a)};
  for (int32_t k = 0; k < 2; ++k) {
    if (!(lo[k] > -1.0e9 && hi[k] < 1.0e9 && hi[k] - lo[k] < static_cast<double>(kShadeLatticeSide))) {
      ErrorLog("BuildExploredShade: no lattice for (%g, %g)-(%g, %g) at spacing %g\n", x0, y0, x1, y1, a);
      return nullptr;
    }
  }
  const int64_t i0 = static_cast<int64_t>(lo[0]);
  const int64_t i1 = static_cast<int64_t>(hi[0]);
  int64_t j0 = static_cast<int64_t>(lo[1]);
  if (j0 % 2 != 0) --j0;  // rows start even, so the half-cell shift is the same for every call
  const int64_t j1 = static_cast<int64_t>(hi[1]);
  const int64_t ni = i1 - i0;
  const int64_t nj = j1 - j0;
  if (nj <= 0 || ni <= 0) return nullptr;

  const int64_t columns = ni + 1;
  const int64_t vertexCount = columns * (nj + 1);
  const int64_t indexRoom = (2 * columns + 4) * nj;
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(4 * (indexRoom + 6 * vertexCount))));
  if (!block) return nullptr;
  auto* lattice = reinterpret_cast<ShadeVertex*>(block);
  auto* indices = reinterpret_cast<int32_t*>(block + sizeof(ShadeVertex) * static_cast<size_t>(vertexCount));

  for (int64_t j = j0; j <= j1; ++j) {
    const bool odd = (j - j0) % 2 != 0;
    const float py = static_cast<float>(j) * a;
    const int64_t cj = grid.height + grid.originY - ShadeRound(kMinimapCell * py);
    for (int64_t i = i0; i <= i1; ++i) {
      const float fx = static_cast<float>(i) * a;
      const float px = odd ? (static_cast<float>(i) - 0.5f) * a : fx;
      // The cell comes from the unshifted column; odd rows look further left instead.
      const int64_t ci = ShadeRound(kMinimapCell * fx) - grid.originX;
      const int32_t n = odd ? grid.CountExplored(cj - m, cj + m, ci - 2 * m, ci)
                            : grid.CountExplored(cj - m, cj + m, ci - m, ci + m);
      float alpha = 1.0f;
      for (int32_t e = 0; e < n; ++e) alpha -= step;
      alpha = std::max(alpha, 0.0f);
      const uint32_t byte = n == 0 ? 255u : static_cast<uint32_t>(alpha * 255.0f);
      lattice[(j - j0) * columns + (i - i0)] = ShadeVertex{px * t, py * t, byte << 24 | 0xFFFFFFu, px, py, z};
    }
  }

  // Rows of the strip joined by repeated vertices (degenerate triangles).
  int64_t emitted = 0;
  for (int64_t s = 0; s < nj; ++s) {
    const int64_t top = s * columns;
    const int64_t bottom = (s + 1) * columns;
    if (s > 0) indices[emitted++] = static_cast<int32_t>(top);
    if (s % 2 == 0) {
      for (int64_t q = 0; q < ni; ++q) {
        indices[emitted++] = static_cast<int32_t>(top + q);
        indices[emitted++] = static_cast<int32_t>(bottom + q + 1);
      }
    } else {
      for (int64_t q = 0; q <= ni; ++q) {
        indices[emitted++] = static_cast<int32_t>(top + q);
        indices[emitted++] = static_cast<int32_t>(bottom + q);
      }
    }
    if (s < nj - 1) {
      indices[emitted] = indices[emitted - 1];
      ++emitted;
    }
  }

  auto* out = static_cast<ShadeVertex*>(MemAlloc(sizeof(ShadeVertex) * static_cast<size_t>(emitted)));
  if (out) {
    for (int64_t e = 0; e < emitted; ++e) out[e] = lattice[indices[e]];
    *count = static_cast<int32_t>(emitted);
  }
  MemFree(block);
  return out;
}
