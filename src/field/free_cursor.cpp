#include "field/free_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/event_area.h"
#include "field/field_area.h"
#include "field/frame_draw2d.h"
#include "game/context_services.h"
#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/object_refs.h"
#include "libmisc/format.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/render_context.h"
#include "render/text/font_renderer.h"
#include "render/text/text_draw.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "table/free_cursor.h"

namespace {

constexpr uint32_t kFcCursorHidden = 0x8000000u;  // the context's state bit that stops the cursor
constexpr uint32_t kFcSelectableKinds = 0xb0e;
constexpr uint32_t kFcBoxKinds = 0x900;
constexpr int32_t kFcAxisBoxKind = 0x100;
constexpr uint32_t kFcCylinderKind = 0x200;
constexpr float kFcParkedX = -50000.0f;
constexpr float kFcStickScale = 0.000118110234f;  // a full stick moves 0.015 per frame
constexpr float kFcFadeRate = 0.3f;
constexpr float kFcFarDistanceSq = 1e8f;
constexpr float kFcDegrees = 0.0174533f;
constexpr float kFcMinBoxSize = 0.1f;

GameContext* FcContextOf(const FreeCursorState* s) { return s && s->scene ? s->scene->context : nullptr; }

void FcClearSelection(FreeCursorState* s) {
  s->selectedObject = nullptr;
  s->selectedInstance = nullptr;
  s->selectedEntry = nullptr;
}

float FcDistanceSq(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void FcVisitInstances(GameScene* scene, FreeCursorInstanceVisit visit, void* user) {
  if (auto hook = GetFieldArea().hooks.freeCursorInstances) hook(scene, visit, user);
}

// The nearest hit so far of the search.
struct FcPick {
  const Vec4* nearPoint;
  const Vec4* farPoint;
  float bestSq = kFcFarDistanceSq;
  CArrangeBase* object = nullptr;
  void* instance = nullptr;
  const FreeCursorBox* entry = nullptr;

  void Offer(const Vec4& point, CArrangeBase* o, void* i, const FreeCursorBox* e) {
    const float d = FcDistanceSq(point, *nearPoint);
    if (!(d < bestSq)) return;
    bestSq = d;
    object = o;
    instance = i;
    entry = e;
  }
};

// An upright cylinder standing on base: the ray's section between the base and top heights
// against the axis.
bool FcRayHitsCylinder(const Vec4& base, float radius, float height, const Vec4& from, const Vec4& to) {
  const float dz = to.z - from.z;
  float t0, t1;
  if (dz != 0.0f) {
    t0 = (base.z - from.z) / dz;
    t1 = (base.z + height - from.z) / dz;
  } else {
    // A level ray lies within the height range everywhere or nowhere.
    if (from.z < base.z || from.z > base.z + height) return false;
    t0 = 0.0f;
    t1 = 1.0f;
  }
  if ((t0 < 0.0f && t1 < 0.0f) || (t0 > 1.0f && t1 > 1.0f)) return false;
  t0 = std::clamp(t0, 0.0f, 1.0f);
  t1 = std::clamp(t1, 0.0f, 1.0f);
  const Vec4 a{from.x + (to.x - from.x) * t0, from.y + (to.y - from.y) * t0, 0.0f, 0.0f};
  const Vec4 b{from.x + (to.x - from.x) * t1, from.y + (to.y - from.y) * t1, 0.0f, 0.0f};
  const Vec4 axis{base.x, base.y, 0.0f, 0.0f};
  return DistSqPointSegment(&axis, &a, &b) <= radius * radius;
}

// A character's collision box: its bounds node's local box (each side at least 0.1) through
// the node's world matrix. False when it has none or is out of play.
bool FcCharacterBoxHit(CCharMgr* c, const Vec4& from, const Vec4& to, Vec4* centre) {
  if (!c || c->IsParked() || !c->m_model || !c->m_boundsNode) return false;
  const CNode* box = c->m_boundsNode;
  Vec4 lo = box->m_bboxmin, hi = box->m_bboxmax;
  for (float Vec4::*axis : {&Vec4::x, &Vec4::y, &Vec4::z}) {
    if (hi.*axis - lo.*axis >= kFcMinBoxSize) continue;
    const float mid = (lo.*axis + hi.*axis) * 0.5f;
    lo.*axis = mid - kFcMinBoxSize * 0.5f;
    hi.*axis = mid + kFcMinBoxSize * 0.5f;
  }
  Matrix44 toBox;
  MatrixInverse(&toBox, &box->m_worldmatrix);
  Vec4 a, b;
  Vec3TransformPoint(&a, &from, &toBox);
  Vec3TransformPoint(&b, &to, &toBox);
  if (!SegmentHitsAxisBox(lo, hi, a, b)) return false;
  const Vec4 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
  Vec3TransformPoint(centre, &mid, &box->m_worldmatrix);
  return true;
}

// Offers every listed placed object of the entry that the ray meets.
void FcPickObjects(FcPick* pick, const FreeCursorBox* entry) {
  const char* name = entry->texts[0];
  const Vec4& from = *pick->nearPoint;
  const Vec4& to = *pick->farPoint;
  for (int32_t i = 0, n = ArrangeCount(); i < n; ++i) {
    CArrangeBase* o = ArrangeAt(i);
    if (!o || !o->IsRegistered()) continue;
    const uint32_t kind = static_cast<uint32_t>(o->m_kind);
    if (!(kind & kFcSelectableKinds) || std::strcmp(o->m_name, name) != 0) continue;
    CEventChrMgr* area = AsEventArea(o);
    if (kind & kFcBoxKinds) {
      if (!area) continue;
      const Vec4& p = o->m_basePos;
      const float* s = area->m_shape;
      if (o->m_kind == kFcAxisBoxKind) {
        const Vec4 lo{std::min(p.x, s[0]), std::min(p.y, s[1]), std::min(p.z, s[2]), 0.0f};
        const Vec4 hi{std::max(p.x, s[0]), std::max(p.y, s[1]), std::max(p.z, s[2]), 0.0f};
        const Vec4 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 0.0f};
        if (centre.x <= kFcParkedX || !SegmentHitsAxisBox(lo, hi, from, to)) continue;
        pick->Offer(centre, o, nullptr, entry);
      } else {
        // Half sizes, height and a yaw in degrees, standing on its position.
        const Vec4 centre{p.x, p.y, p.z + s[2] * 0.5f, 0.0f};
        if (centre.x <= kFcParkedX || !SegmentHitsTurnedBox(p, s[0], s[1], s[2], area->m_shapeYaw * kFcDegrees, from, to))
          continue;
        pick->Offer(centre, o, nullptr, entry);
      }
    } else if (kind & kFcCylinderKind) {
      if (!area) continue;
      const Vec4& p = o->m_basePos;
      if (p.x <= kFcParkedX || !FcRayHitsCylinder(p, area->m_shape[0], area->m_shape[1], from, to)) continue;
      pick->Offer(p, o, nullptr, entry);
    } else {
      Vec4 centre;
      if (FcCharacterBoxHit(AsCharMgr(o), from, to, &centre)) pick->Offer(centre, o, nullptr, entry);
    }
  }
}

struct FcInstancePick {
  FcPick* pick;
  const FreeCursorBox* entry;
};

void FcPickInstance(void* user, const FreeCursorInstance& instance) {
  auto* p = static_cast<FcInstancePick*>(user);
  if (!instance.name || !instance.model || !instance.placement) return;
  if (std::strcmp(instance.name, p->entry->texts[0]) != 0) return;
  Vec4 hit;
  if (RayHitsInstance(*instance.placement, instance.model, *p->pick->nearPoint, *p->pick->farPoint, &hit))
    p->pick->Offer(hit, nullptr, instance.handle, p->entry);
}

struct FcInstancePosition {
  void* handle;
  Vec4 position;
  bool found;
};

void FcFindInstancePosition(void* user, const FreeCursorInstance& instance) {
  auto* f = static_cast<FcInstancePosition*>(user);
  if (f->found || instance.handle != f->handle) return;
  f->position = instance.position;
  f->found = true;
}

void FcSearch(FreeCursorState* s, const Vec4& nearPoint, const Vec4& farPoint) {
  FcClearSelection(s);
  const FreeCursorGroup* group = s->candidates;
  if (!group) return;
  FcPick pick{&nearPoint, &farPoint};
  for (int32_t e = 0; e < group->boxCount; ++e) {
    const FreeCursorBox* entry = &group->boxes[e];
    if (!entry->texts[0] || !entry->texts[0][0]) continue;
    FcPickObjects(&pick, entry);
    FcInstancePick instances{&pick, entry};
    FcVisitInstances(s->scene, FcPickInstance, &instances);
  }
  s->selectedObject = pick.object;
  s->selectedInstance = pick.instance;
  s->selectedEntry = pick.entry;
}

bool FcSelected(const FreeCursorState* s) { return s->selectedEntry && (s->selectedObject || s->selectedInstance); }

// The name the label should show; null for none.
const char* FcWantedName(const FreeCursorState* s) {
  const char* name = nullptr;
  if (s->selectedEntry) name = s->selectedEntry->texts[1];
  if ((!name || !name[0]) && s->selectedObject) name = static_cast<CArrangeBase*>(s->selectedObject)->m_text;
  return name && name[0] ? name : nullptr;
}

void FcStepLabel(FreeCursorState* s, float step) {
  const char* wanted = FcWantedName(s);
  if (wanted && std::strcmp(wanted, s->labelText) == 0) {
    if (s->labelAlpha <= 0.0f) PlaceFreeCursorLabel(s);
    s->labelAlpha = std::min(s->labelAlpha + step * kFcFadeRate, 1.0f);
    return;
  }
  // A new name waits until the old one has faded out: never two labels at once.
  s->labelAlpha = std::max(s->labelAlpha - step * kFcFadeRate, 0.0f);
  if (s->labelAlpha <= 0.0f && wanted) SafeCopyString(s->labelText, wanted, sizeof s->labelText);
}

void FcWriteAnswer(FreeCursorState* s, int32_t value) {
  if (GameContext* context = FcContextOf(s)) SetFlag(context, s->flagNumber, value);
}

bool FcPressed(const GameContext* context, int32_t slot, int32_t action) {
  const PadBindings* pad = context->padBindings.get();
  return (pad && IsPadTriggered(*pad, slot, 1) == 1) || CheckAction(GetActionBindings(), action, kCheckPressed) != 0;
}

void FcStepAnswer(FreeCursorState* s) {
  GameContext* context = FcContextOf(s);
  if (!context) return;
  if (FcPressed(context, 12, 100)) {
    if (!FcSelected(s)) {
      PlaySE(1005, nullptr);
      return;
    }
    PlaySE(999, nullptr);
    const char* script = s->selectedEntry->texts[2];
    if (script && script[0]) PostObjectEvent(context, script, nullptr);
    FcWriteAnswer(s, 1);
  } else if (FcPressed(context, 13, 101)) {
    PlaySE(1000, nullptr);
    FcWriteAnswer(s, 0);
    s->candidates = nullptr;
  } else {
    return;
  }
  EndFreeCursor(s);
}

Matrix44 FcViewProjection(const GameScene* scene) {
  Matrix44 vp;
  MatrixMultiply(&scene->sceneCamera.view, &vp, &scene->sceneCamera.projection);
  return vp;
}

TexturedVertex2D FcWhiteVertex(float x, float y, float u, float v, float alpha) {
  const uint8_t a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  return TexturedVertex2D{u, v, 255, 255, 255, a, x, y, 0xFFFF};
}

void FcSprite(GameContext* context, int32_t texture, float w, float h, float x0, float y0, float x1, float y1,
            float u0, float v0, float u1, float v1, float alpha, float angle) {
  DrawFrameSprite(context, FrameSprite{texture, x0, y0, x1, y1, u0 / w, v0 / h, u1 / w, v1 / h, 0.0f, alpha, angle,
                                       0xFFFFFF});
}

}  // namespace

void FreeCursor(GameScene* scene, int32_t cursorId, int32_t flagNumber, const char* sectionName) {
  if (!scene) return;
  FreeCursorState* s = &scene->freeCursor;
  s->scene = scene;
  FreeCursorPosition** link = &s->cursors;
  while (*link && (*link)->id != cursorId) link = &(*link)->next;
  if (!*link) *link = new FreeCursorPosition{cursorId, 0.0f, 0.0f, nullptr};
  s->cursor = *link;
  s->active = 1;
  s->flagNumber = flagNumber;
  FcClearSelection(s);
  s->highlightAlpha = 0.0f;
  s->labelX = s->labelY = s->labelWidth = s->labelAlpha = 0.0f;
  s->labelText[0] = 0;
  const GameContext* context = scene->context;
  s->candidates = context && sectionName ? FindFreeCursorGroup(context->freeCursorBoxes.get(), sectionName) : nullptr;
}

bool FreeCursorRunning(const GameScene* scene) { return scene && scene->freeCursor.active != 0; }

void EndFreeCursor(FreeCursorState* state) {
  if (!state) return;
  state->active = 0;
  state->cursor = nullptr;
  FcClearSelection(state);
}

void CancelFreeCursor(GameScene* scene) {
  if (!scene || !scene->freeCursor.active) return;
  FreeCursorState* s = &scene->freeCursor;
  s->scene = scene;
  FcWriteAnswer(s, 2);
  EndFreeCursor(s);
  s->candidates = nullptr;
}

void ClearFreeCursors(FreeCursorState* state) {
  if (!state || !state->cursors) return;
  FreeCursorForgetAll(state);
  EndFreeCursor(state);
}

void FreeCursorRay(const Matrix44& view, const Matrix44& projection, float x, float y, Vec4* nearPoint,
                   Vec4* farPoint) {
  Matrix44 vp, inverse;
  MatrixMultiply(&view, &vp, &projection);
  MatrixInverse(&inverse, &vp);
  // Screen y grows downwards, clip-space y upwards.
  const Vec4 a{x, -y, 0.0f, 1.0f}, b{x, -y, 1.0f, 1.0f};
  Vec3Project(nearPoint, &a, &inverse);
  Vec3Project(farPoint, &b, &inverse);
}

void UpdateFreeCursor(FreeCursorState* s, float step) {
  GameContext* context = FcContextOf(s);
  if (!context || !s->active || (context->sceneState & kFcCursorHidden)) return;
  s->spinTimer += step;
  if (s->spinTimer >= 60.0f) s->spinTimer -= 60.0f;
  if (FreeCursorPosition* cursor = s->cursor) {
    const PadBindings* pad = context->padBindings.get();
    const SceneCamera& camera = s->scene->sceneCamera;
    // The vertical move is scaled by the screen's shape so the cursor crosses both ways alike.
    const float vertical = camera.aspect > 0.0f ? camera.aspect : 1.0f;
    const float sx = pad ? static_cast<float>(GetLeftStickX(*pad)) : 0.0f;
    const float sy = pad ? static_cast<float>(GetLeftStickY(*pad)) : 0.0f;
    cursor->x = std::clamp(cursor->x + sx * kFcStickScale, -1.0f, 1.0f);
    cursor->y = std::clamp(cursor->y + sy * vertical * kFcStickScale, -1.0f, 1.0f);
    Vec4 nearPoint, farPoint;
    FreeCursorRay(camera.view, camera.projection, cursor->x, cursor->y, &nearPoint, &farPoint);
    FcSearch(s, nearPoint, farPoint);
  } else {
    FcClearSelection(s);
  }
  s->highlightAlpha = FcSelected(s) ? std::min(s->highlightAlpha + step * kFcFadeRate, 1.0f)
                                  : std::max(s->highlightAlpha - step * kFcFadeRate, 0.0f);
  FcStepLabel(s, step);
  FcStepAnswer(s);
}

void PlaceFreeCursorLabel(FreeCursorState* s) {
  GameContext* context = FcContextOf(s);
  if (!context) return;
  s->labelWidth = context->font ? MeasureTextWidth(context->font, s->labelText, 48.0f, 1.0f) : 0.0f;
  Vec4 target{0.0f, 0.0f, 0.0f, 1.0f};
  if (s->selectedObject) {
    target = *static_cast<CArrangeBase*>(s->selectedObject)->GetPos();
  } else if (s->selectedInstance) {
    FcInstancePosition find{s->selectedInstance, target, false};
    FcVisitInstances(s->scene, FcFindInstancePosition, &find);
    target = find.position;
  }
  const Matrix44 vp = FcViewProjection(s->scene);
  Vec4 p;
  const Vec4 point{target.x, target.y, target.z, 1.0f};
  Vec3Project(&p, &point, &vp);
  const float sx = p.x * 0.5f * 1920.0f + 960.0f;
  const float sy = 540.0f - p.y * 0.5f * 1080.0f;
  if (!s->cursor) {
    s->labelX = sx - s->labelWidth * 0.5f;
    s->labelY = sy - 24.0f;
    return;
  }
  const float cx = (s->cursor->x + 1.0f) * 960.0f, cy = (s->cursor->y + 1.0f) * 540.0f;
  float dx = cx - sx, dy = cy - sy;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length > 0.0f) dx /= length, dy /= length;
  else dx = dy = 0.0f;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  HudAnchor(0.0f, 0.0f, 0, 0, &left, &top);
  HudAnchor(0.0f, 0.0f, 1, 1, &right, &bottom);
  float x = cx + 80.0f * dx;
  if (dx < 0.0f) x -= s->labelWidth;
  x = std::max(std::min(x, right - s->labelWidth), left);
  float y = cy + 80.0f * dy - (1.0f - dy) * 24.0f;
  if (y < top) y = top;
  if (y >= bottom - 60.0f) y = bottom - 60.0f;
  s->labelX = x;
  s->labelY = y;
}

void DrawFreeCursor(FreeCursorState* s) {
  GameContext* context = FcContextOf(s);
  if (!context || !s->active || (context->sceneState & kFcCursorHidden)) return;
  const int32_t texture = context->fieldIconTexture;
  const float w = static_cast<float>(TexWidth(context->textures, texture));
  const float h = static_cast<float>(TexHeight(context->textures, texture));
  const bool sheet = texture >= 0 && w > 0.0f && h > 0.0f;
  if (s->cursor && sheet) {
    const float cx = (s->cursor->x + 1.0f) * 960.0f, cy = (s->cursor->y + 1.0f) * 540.0f;
    const float ring = (s->highlightAlpha + 1.0f) * 32.0f;
    FcSprite(context, texture, w, h, cx - ring, cy - ring, cx + ring, cy + ring, 256, 128, 384, 256, 1.0f,
           s->spinTimer * 3.1415927f / 30.0f);
    const float marker = 80.0f - 16.0f * s->highlightAlpha;
    FcSprite(context, texture, w, h, cx - marker, cy - marker, cx + marker, cy + marker, 384, 128, 512, 256, 1.0f, 0.0f);
  }
  if (!(s->labelAlpha > 0.0f)) return;
  if (sheet)
    FcSprite(context, texture, w, h, s->labelX, s->labelY - 24.0f, s->labelX + s->labelWidth, s->labelY + 52.8f, 160,
           192, 160, 256, s->labelAlpha, 0.0f);
  DrawFreeCursorLabel(s);
  if (TextRenderer* text = GetDialogServices().text)
    DrawStringShadowed(text, s->labelX, s->labelY, s->labelText, 0, 0, 0, 0, 0xFFFFFF, 0, s->labelAlpha, 3.0f, 1.0f,
                       0, nullptr);
}

void DrawFreeCursorLabel(FreeCursorState* s) {
  GameContext* context = FcContextOf(s);
  if (!context) return;
  const int32_t texture = context->fieldIconTexture;
  const float w = static_cast<float>(TexWidth(context->textures, texture));
  const float h = static_cast<float>(TexHeight(context->textures, texture));
  const float x = s->labelX, y0 = s->labelY + 30.0f, y1 = s->labelY + 54.0f, width = s->labelWidth;
  if (texture >= 0 && w > 0.0f && h > 0.0f) {
    FcSprite(context, texture, w, h, x - 12.0f, y0, x, y1, 4, 212, 16, 236, s->labelAlpha, 0.0f);
    FcSprite(context, texture, w, h, x, y0, x + width, y1, 16, 212, 48, 236, s->labelAlpha, 0.0f);
    FcSprite(context, texture, w, h, x + width, y0, x + width + 12.0f, y1, 48, 212, 60, 236, s->labelAlpha, 0.0f);
  }
  if (!s->cursor) return;
  // The tail leaves the bottom edge at the end nearer the cursor and stops short of it.
  const float cx = (s->cursor->x + 1.0f) * 960.0f, cy = (s->cursor->y + 1.0f) * 540.0f;
  const float sx = cx > x + width * 0.5f ? x + width : x, sy = y1;
  const float dx = cx - sx, dy = cy - sy;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length <= 48.0f) return;
  const float ux = dx / length, uy = dy / length;
  const float ex = cx - ux * 48.0f, ey = cy - uy * 48.0f;
  const float nx = -uy * 12.0f, ny = ux * 12.0f;
  TexturedVertex2D tail[4] = {FcWhiteVertex(sx + nx, sy + ny, 0, 0, s->labelAlpha),
                              FcWhiteVertex(sx - nx, sy - ny, 0, 1, s->labelAlpha),
                              FcWhiteVertex(ex + nx, ey + ny, 1, 0, s->labelAlpha),
                              FcWhiteVertex(ex - nx, ey - ny, 1, 1, s->labelAlpha)};
  const int32_t white = context->kernel ? context->kernel->whiteTexture : -1;
  if (auto strip = GetFieldArea().frameHooks.strip) strip(context, white, tail, 4);
  else if (white >= 0) DrawColorPrims(context->textures, white, tail, 2, kPrimTriangleStrip, 0xFFFFFFFFu, 0);
}
