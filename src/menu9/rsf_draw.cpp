// The UI scene player's drawing: node transforms and colours, the instance-group walk with its
// batches and draw-order keys, images (clip windows, nine-slice frames) and texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/script_run_sets.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_canvas.h"
#include "menu9/rsf_player.h"

namespace {

constexpr float kDegrees = 0.0174533f;
constexpr int32_t kDrawItems = 512;

void RsfIdentity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// out = a x b (row vectors: a applies first).
void RsfMul(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    }
  }
  std::memcpy(out, r, sizeof r);
}

void RsfRotate(float m[16], int axis, float radians) {
  float r[16];
  RsfIdentity(r);
  const float c = std::cos(radians), s = std::sin(radians);
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  r[4 * a + a] = c;
  r[4 * a + b] = s;
  r[4 * b + a] = -s;
  r[4 * b + b] = c;
  RsfMul(m, r, m);
}

float Ch(const RsfNode* n, int c) { return n->channels[c].f; }

bool NodeHasContent(const RsfNode* node) {
  const RsfResource* r = node->record ? node->record->resource : nullptr;
  if (!r) return false;
  if (r->kind == kRsfTexture) return r->texture >= 0 && r->fadeIn > 0.0f;
  return r->fadeIn > 0.0f;
}

bool InPass(uint32_t runtimeFlags, uint32_t nodeFlags) {
  if (!(runtimeFlags & kRsfFlagRenderToTexture)) return true;
  if (runtimeFlags & kRsfFlagDrawTarget0) return (nodeFlags & kRsfNodeTarget0) != 0;
  if (runtimeFlags & kRsfFlagDrawTarget1) return (nodeFlags & kRsfNodeTarget1) != 0;
  return !(nodeFlags & (kRsfNodeTarget0 | kRsfNodeTarget1)) || (nodeFlags & kRsfNodeAlsoMain);
}

// Everything two items must share to be drawn in one call.
bool SameLook(const RsfNode* a, const RsfNode* b) {
  return a->record == b->record && a->alpha == b->alpha && a->r == b->r && a->g == b->g && a->b == b->b &&
         std::memcmp(a->add, b->add, sizeof a->add) == 0 && a->status == b->status &&
         std::memcmp(a->corners, b->corners, sizeof a->corners) == 0;
}

struct Deferred {
  int32_t key;
  RsfNode* node;
  const RsfNode* parent;
  RsfInstance* group;  // the instance group's first instance, for nested walks
  uint8_t kind;
  Deferred* next;
};

class Walker {
 public:
  explicit Walker(CRsfBase* p) : player_(p) {}

  // Walks one instance group; its deferred records are its own and are all drawn by its end.
  void Group(RsfInstance* const* instances, int32_t count);

 private:
  void Defer(Deferred** list, int32_t key, RsfNode* node, const RsfNode* parent, RsfInstance* group, uint8_t kind) {
    RsfBlock* block = RsfAlloc(&player_->context->runtime->heap, sizeof(Deferred), true);
    if (!block) return;
    auto* d = new (RsfPayload(block)) Deferred{key, node, parent, group, kind, nullptr};
    Deferred** tail = list;
    while (*tail) tail = &(*tail)->next;
    *tail = d;
  }
  void DrawDeferred(Deferred* d) {
    if (!guard_) {
      guard_ = true;
      if (d->kind == 5 || d->kind == 6) {
        RsfInstance* one = d->group;
        Group(&one, 1);
      } else if (player_->Transform(d->node, d->parent, true)) {
        player_->DrawNode(d->node);
      }
      guard_ = false;
    }
    RsfFree(d);
  }
  // Draws and drops the group's deferred records whose key equals index; -1 all of them.
  void DrawKeyed(Deferred** list, int32_t index) {
    for (Deferred** p = list; *p;) {
      if (index < 0 || (*p)->key == index) {
        Deferred* d = *p;
        *p = d->next;
        DrawDeferred(d);
      } else {
        p = &(*p)->next;
      }
    }
  }

  CRsfBase* player_;
  bool guard_ = false;
};

void Walker::Group(RsfInstance* const* instances, int32_t count) {
  RsfRuntime* runtime = player_->context->runtime;
  const RsfScene& scene = *instances[0]->scene;
  RsfNode* items[kDrawItems];
  Deferred* deferred = nullptr;
  for (uint32_t e = 0; e < scene.elementCount; ++e) {
    if (runtime->flags & kRsfFlagAbort) {
      while (Deferred* d = deferred) {
        deferred = d->next;
        RsfFree(d);
      }
      return;
    }
    const uint8_t kind = RsbReadElement(scene, e).kind;
    int32_t n = 0;
    for (int32_t g = 0; g < count; ++g) {
      RsfInstance* inst = instances[g];
      RsfNode* node = &inst->nodes[e];
      const RsfNode* parent = inst->root;
      if (kind == 1) {
        if (!player_->Transform(node, parent, true)) continue;
        if (node->key > 0) Defer(&deferred, node->key, node, parent, nullptr, kind);
        else if (n < kDrawItems) items[n++] = node;
      } else if (kind == 5 || kind == 6) {
        for (RsfInstance* child = node->nested; child; child = child->next) {
          if (!child->root || !player_->Transform(child->root, node, false)) continue;
          if ((child->flags & kRsfInstanceHidden) || !child->scene || !child->timelines ||
              (child->timelines->state != 2 && child->timelines->state != 3)) {
            continue;
          }
          if (child->root->key > 0) Defer(&deferred, child->root->key, child->root, node, child, kind);
          else if (n < kDrawItems) items[n++] = child->root;
        }
      } else {
        if (!player_->Transform(node, parent, false)) continue;
        if (node->key > 0) Defer(&deferred, node->key, node, parent, nullptr, kind);
        else if (InPass(runtime->flags, node->flags)) player_->DrawNode(node);
      }
    }
    // Batches: each item joins the first with its look, unless it keeps apart.
    bool taken[kDrawItems] = {};
    for (int32_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      RsfNode* batch[kDrawItems];
      int32_t b = 0;
      batch[b++] = items[i];
      taken[i] = true;
      if (!(items[i]->status & kRsfNodeNoBatch)) {
        for (int32_t j = i + 1; j < n; ++j) {
          if (!taken[j] && !(items[j]->status & kRsfNodeNoBatch) && SameLook(items[i], items[j])) {
            batch[b++] = items[j];
            taken[j] = true;
          }
        }
      }
      if (kind == 1) {
        if (!InPass(runtime->flags, batch[0]->flags)) continue;
        if (b == 1) player_->DrawNode(batch[0]);
        else player_->DrawBatch(batch, b);
      } else {
        RsfInstance* group[kDrawItems];
        for (int32_t k = 0; k < b; ++k) group[k] = batch[k]->owner;
        Group(group, b);
      }
    }
    DrawKeyed(&deferred, static_cast<int32_t>(e));
  }
  DrawKeyed(&deferred, -1);
}

}  // namespace

void CRsfBase::Initialise(RsfRuntime* runtime) {
  context = runtime ? &runtime->context : nullptr;
  scene = nullptr;
  top = nullptr;
  record = nullptr;
  word = 0;
}

void CRsf::Initialise(RsfRuntime* runtime) {
  CRsfBase::Initialise(runtime);
}

bool CRsf::PreUpdate() {
  if (!draw) return true;
  draw->pointerByte = 0;
  if (ScriptCallRecord* s = draw->script) {
    if (s->call.scriptId >= 0 && s->call.statement && s->run.cont) {
      ScriptCallOnce(s, context ? context->step : 1.0f);
    }
  }
  return true;
}

void CRsf::DrawToTarget(int32_t n) {
  n = n < 1 ? 0 : 1;
  RsfRuntime* runtime = RsfRuntimeOf(this);
  if (draw && draw->target == n) return;
  if (runtime && runtime->selectTarget) runtime->selectTarget(n);
  if (draw) draw->target = n, draw->lastTarget = n;
}

void CRsf::DrawToBackBuffer() {
  RsfRuntime* runtime = RsfRuntimeOf(this);
  if (!draw || draw->target != -1) {
    if (runtime && runtime->selectTarget) runtime->selectTarget(-1);
  }
  if (draw) {
    draw->target = -1;
    draw->offsetX = draw->offsetY = 0.0f;
  }
}

void CRsf::ReadPair(const void* pairRecord, int32_t* first, int32_t* second) {
  int32_t v[2] = {};
  if (pairRecord) std::memcpy(v, pairRecord, sizeof v);
  if (first) *first = v[0];
  if (second) *second = v[1];
}

RsfRuntime* RsfRuntimeOf(const CRsfBase* player) {
  return player && player->context ? player->context->runtime : nullptr;
}

float RsfFadeValue(const CRsfBase* player) {
  const auto* rsf = dynamic_cast<const CRsf*>(player);
  return rsf && rsf->draw ? rsf->draw->sceneFade : 1.0f;
}

int32_t CRsfBase::PrintFormat(char* out, const char* format, const RsfCell* args, int32_t indentUnit, size_t outSize,
                              bool textMode, uint32_t flags) {
  // The cells are a node's from channel 24 on: none past channel 47.
  return RsfPrintFormat(context, out, format, args, kRsbChannels - 24, indentUnit, outSize, textMode, flags,
                        RsfFadeValue(this));
}

int32_t CRsfBase::Random(int32_t n) const {
  if (n == 0) return 0;
  return hal::CrtRand() % std::abs(n);
}

bool CRsfBase::Transform(RsfNode* node, const RsfNode* parent, bool full) {
  const uint32_t own = node->channels[47].u;
  node->flags = own | (parent ? parent->flags : 0);
  if (node->flags & kRsfNodeHidden) return false;
  float* m = node->matrix.m;
  RsfIdentity(m);
  const bool pivotPos = (node->flags & kRsfNodePivotPosition) != 0;
  if (!pivotPos && (Ch(node, 3) != 0 || Ch(node, 4) != 0 || Ch(node, 5) != 0)) {
    m[12] = -Ch(node, 3);
    m[13] = -Ch(node, 4);
    m[14] = -Ch(node, 5);
  }
  if (firstTransform) {
    firstTransform = false;
    node->channels[9].f = 1.0f;
    node->channels[10].f = 1.0f;
  }
  const float sx = Ch(node, 9), sy = Ch(node, 10), sz = Ch(node, 11);
  if (sx != 1 || sy != 1 || sz != 1) {
    for (int r = 0; r < 4; ++r) {
      m[4 * r] *= sx;
      m[4 * r + 1] *= sy;
      m[4 * r + 2] *= sz;
    }
  }
  if (Ch(node, 6) != 0 || Ch(node, 7) != 0 || Ch(node, 8) != 0) {
    RsfRotate(m, 0, Ch(node, 6) * kDegrees);
    RsfRotate(m, 1, Ch(node, 7) * kDegrees);
    RsfRotate(m, 2, Ch(node, 8) * kDegrees);
  }
  const int t = pivotPos ? 3 : 0;
  m[12] += Ch(node, t);
  m[13] += Ch(node, t + 1);
  m[14] += Ch(node, t + 2);
  node->key = node->channels[46].i;
  node->status = 0x80000000u | (node->flags & (kRsfNodeNoBatch | kRsfNodePivotPosition));
  if (full) {
    node->status |= node->flags & (kRsfNodeBlend1 | kRsfNodeBlend2 | kRsfNodeFixedColour);
    for (int i = 0; i < 4; ++i) node->corners[i] = (node->flags & kRsfNodeFixedColour) ? node->channels[12 + i].u : 0;
  }
  if (node->flags & kRsfNodeFixedColour) {
    node->alpha = node->r = node->g = node->b = 1.0f;
    std::memset(node->add, 0, sizeof node->add);
  } else {
    node->alpha = Ch(node, 15);
    node->r = Ch(node, 12);
    node->g = Ch(node, 13);
    node->b = Ch(node, 14);
    node->add[0] = Ch(node, 19);
    node->add[1] = Ch(node, 16);
    node->add[2] = Ch(node, 17);
    node->add[3] = Ch(node, 18);
  }
  if (full) {
    const RsfResource* r = node->record ? node->record->resource : nullptr;
    if (!r || !NodeHasContent(node)) node->alpha = 0.0f;
    else if (r->fadeIn < 1.0f) node->alpha *= r->fadeIn;
  }
  if (parent) {
    if (!(node->flags & kRsfNodeNoParentMatrix)) RsfMul(m, parent->matrix.m, m);
    if (!(node->flags & kRsfNodeNoParentColour)) {
      node->alpha *= parent->alpha;
      node->r *= parent->r;
      node->g *= parent->g;
      node->b *= parent->b;
    }
    if (!(node->flags & kRsfNodeNoParentAdd)) {
      for (int i = 1; i < 4; ++i) node->add[i] += parent->add[i] * parent->add[0] / (node->add[0] != 0 ? node->add[0] : 1.0f);
    }
  }
  return node->alpha >= 0.0004f;
}

namespace {

struct ImageFrame {
  int32_t slot;
  float tw, th;
};

bool ImageTexture(CRsfBase* player, const RsfNode* node, ImageFrame* f) {
  const RsfResource* r = node->record ? node->record->resource : nullptr;
  if (!r || r->fadeIn <= 0.0f) return false;
  RsfRuntime* runtime = player->context->runtime;
  f->slot = r->texture;
  if (node->flags & kRsfNodeTargetImage) {
    const auto* rsf = dynamic_cast<const CRsf*>(player);
    const int32_t target = rsf && rsf->draw ? rsf->draw->lastTarget : 0;
    f->slot = runtime->targetTexture ? runtime->targetTexture(target) : -1;
  }
  if (f->slot < 0) {
    ErrorLog("!!! hen no texID %d\n", f->slot);
    return false;
  }
  f->tw = runtime->textureWidth ? static_cast<float>(runtime->textureWidth(f->slot)) : 1.0f;
  f->th = runtime->textureHeight ? static_cast<float>(runtime->textureHeight(f->slot)) : 1.0f;
  if (f->tw <= 0) f->tw = 1;
  if (f->th <= 0) f->th = 1;
  return true;
}

void Colours(const RsfNode* node, float mul[4], float add[4]) {
  mul[0] = node->r, mul[1] = node->g, mul[2] = node->b, mul[3] = node->alpha;
  add[0] = node->add[1] * node->add[0], add[1] = node->add[2] * node->add[0], add[2] = node->add[3] * node->add[0];
  add[3] = 0.0f;
}

struct Corner {
  float x, y, u, v;
};

Menu9Vertex Vertex(const RsfNode* node, const Corner& c, float ox, float oy, uint8_t alpha, uint32_t rgba) {
  const float* m = node->matrix.m;
  Menu9Vertex v{};
  v.x = c.x * m[0] + c.y * m[4] + m[12] + ox;
  v.y = c.x * m[1] + c.y * m[5] + m[13] + oy;
  v.z = static_cast<float>(static_cast<int16_t>(std::clamp(RsfToInt(c.x * m[2] + c.y * m[6] + m[14]), -32768, 32767)));
  v.u = c.u;
  v.v = c.v;
  if (rgba) {
    v.r = static_cast<uint8_t>(rgba >> 24), v.g = static_cast<uint8_t>(rgba >> 16), v.b = static_cast<uint8_t>(rgba >> 8);
    v.a = static_cast<uint8_t>(rgba);
  } else {
    v.r = v.g = v.b = 255;
    v.a = alpha;
  }
  return v;
}

// Up to two pieces of one image as triangle lists (six vertices each) into out; returns the count.
int32_t BuildImage(CRsfBase* player, const RsfNode* node, const ImageFrame& f, Menu9Vertex* first, Menu9Vertex* second,
                   int32_t* secondCount) {
  const auto* rsf = dynamic_cast<const CRsf*>(player);
  const float ox = rsf && rsf->draw ? rsf->draw->offsetX : 0.0f, oy = rsf && rsf->draw ? rsf->draw->offsetY : 0.0f;
  const bool free = (node->flags & kRsfNodePivotPosition) != 0;
  const float c22 = Ch(node, 22), c23 = Ch(node, 23);
  float qw = f.tw * c22, qh = f.th * c23;
  if (!free && Ch(node, 24) != 0 && Ch(node, 25) != 0) qw = Ch(node, 24), qh = Ch(node, 25);
  const bool sub = (node->flags & kRsfNodeSubImage) != 0;
  const float ou = sub ? Ch(node, 30) * (1 - c22) : 0, ov = sub ? Ch(node, 31) * (1 - c23) : 0;
  const float dx = ou * f.tw;
  const float iu = 0.7f / f.tw, iv = 0.7f / f.th;
  const float uL = Ch(node, 20) + ou + iu, uR = Ch(node, 20) + ou + c22 - iu;
  const float vT = Ch(node, 21) + ov + iv, vB = Ch(node, 21) + ov + c23 - iv;
  Corner c[4] = {{dx, 0, uL, vT}, {dx + qw, 0, uR, vT}, {dx, qh, uL, vB}, {dx + qw, qh, uR, vB}};
  if (free) {
    c[0].x = Ch(node, 0), c[0].y = Ch(node, 1);
    c[1].x = Ch(node, 24), c[1].y = Ch(node, 25);
    c[2].x = Ch(node, 26), c[2].y = Ch(node, 27);
    c[3].x = Ch(node, 28), c[3].y = Ch(node, 29);
  }
  if (node->flags & kRsfNodeCornerUv) {
    for (int i = 1; i < 4; ++i) c[i].u = Ch(node, 30 + 2 * i) + ou + iu, c[i].v = Ch(node, 31 + 2 * i) + ov + iv;
  }
  const bool fixed = (node->flags & kRsfNodeFixedColour) != 0;
  auto emit = [&](Menu9Vertex* out, const Corner q[4], const uint8_t a[4]) {
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
      const int k = order[i];
      out[i] = Vertex(node, q[k], ox, oy, a[k], fixed ? node->corners[k] : 0);
    }
  };
  *secondCount = 0;
  const float k = RsfFadeValue(player);
  const float Wh = Ch(node, 43) * k;
  if (free || Wh == 0.0f) {
    const uint8_t a[4] = {255, 255, 255, 255};
    emit(first, c, a);
    return 6;
  }
  const float* m = node->matrix.m;
  const float T = m[13], B = m[13] + m[5] * qh;
  RsfClipPiece pieces[2];
  const int32_t n = RsfClipPieces(T, B, 540 + (Ch(node, 42) - 540) * k, Wh, Ch(node, 44) * k, Ch(node, 45) * k, pieces);
  Menu9Vertex* outs[2] = {first, second};
  int32_t written = 0;
  for (int32_t p = 0; p < n; ++p) {
    if (fixed && p == 1) break;
    const float y0 = m[5] != 0 ? (pieces[p].top - T) / m[5] : 0, y1 = m[5] != 0 ? (pieces[p].bottom - T) / m[5] : 0;
    auto vAt = [&](float y) { return qh != 0 ? vT + (vB - vT) * (y / qh) : vT; };
    const Corner q[4] = {{dx, y0, uL, vAt(y0)}, {dx + qw, y0, uR, vAt(y0)}, {dx, y1, uL, vAt(y1)}, {dx + qw, y1, uR, vAt(y1)}};
    const uint8_t a[4] = {static_cast<uint8_t>(pieces[p].alphaTop), static_cast<uint8_t>(pieces[p].alphaTop),
                          static_cast<uint8_t>(pieces[p].alphaBottom), static_cast<uint8_t>(pieces[p].alphaBottom)};
    emit(outs[p], q, a);
    if (p == 0) written = 6;
    else *secondCount = 6;
  }
  return written;
}

void Submit(int32_t slot, const Menu9Vertex* v, int32_t count, const RsfNode* node) {
  if (count <= 0) return;
  float mul[4], add[4];
  Colours(node, mul, add);
  Menu9DrawQuad(slot, v, count, 0, mul, add);
}

void BlendBegin(const RsfNode* node, int32_t* saved) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  *saved = -1;
  if (!(node->status & (kRsfNodeBlend1 | kRsfNodeBlend2)) || !canvas.setState || !canvas.getState) return;
  int32_t a = 0, b = 0;
  *saved = canvas.getState(0, &a, &b);
  canvas.setState(0, (node->status & kRsfNodeBlend1) ? 1 : 2, 0);
}

void BlendEnd(int32_t saved) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  if (saved >= 0 && canvas.setState) canvas.setState(0, saved, 0);
}

// The frame of a nine-slice image: its outer border clear, its inner corners opaque.
int32_t BuildNineSlice(const RsfNode* node, const ImageFrame& f, float ox, float oy, Menu9Vertex* out) {
  const float qw = f.tw * Ch(node, 22), qh = f.th * Ch(node, 23);
  const float bx = Ch(node, 30), by = Ch(node, 31);
  const float xs[4] = {0, bx, qw - bx, qw}, ys[4] = {0, by, qh - by, qh};
  const float c20 = Ch(node, 20), c21 = Ch(node, 21);
  const float us[4] = {c20, c20 + bx / f.tw, c20 + Ch(node, 22) - bx / f.tw, c20 + Ch(node, 22)};
  const float vs[4] = {c21, c21 + by / f.th, c21 + Ch(node, 23) - by / f.th, c21 + Ch(node, 23)};
  auto at = [&](int i, int j) {
    const bool inner = i >= 1 && i <= 2 && j >= 1 && j <= 2;
    return Vertex(node, Corner{xs[i], ys[j], us[i], vs[j]}, ox, oy, inner ? 255 : 0, 0);
  };
  int32_t n = 0;
  auto tri = [&](int i0, int j0, int i1, int j1, int i2, int j2) {
    out[n++] = at(i0, j0);
    out[n++] = at(i1, j1);
    out[n++] = at(i2, j2);
  };
  auto cell = [&](int i, int j) {
    tri(i, j, i + 1, j, i, j + 1);
    tri(i, j + 1, i + 1, j, i + 1, j + 1);
  };
  cell(1, 1);
  cell(1, 0), cell(0, 1), cell(2, 1), cell(1, 2);
  // Corners: the inner corner and its two neighbours on the inner grid lines.
  tri(1, 1, 1, 0, 0, 1);
  tri(2, 1, 3, 1, 2, 0);
  tri(1, 2, 0, 2, 1, 3);
  tri(2, 2, 2, 3, 3, 2);
  return n;
}

}  // namespace

void CRsfBase::DrawNode(RsfNode* node) {
  const uint8_t kind = node->element->raw[2];
  int32_t blend;
  BlendBegin(node, &blend);
  const auto* rsf = dynamic_cast<const CRsf*>(this);
  const float ox = rsf && rsf->draw ? rsf->draw->offsetX : 0.0f, oy = rsf && rsf->draw ? rsf->draw->offsetY : 0.0f;
  if (kind == 1) {
    ImageFrame f;
    if (ImageTexture(this, node, &f)) {
      if ((node->flags & kRsfNodeNineSlice) && (Ch(node, 30) != 0 || Ch(node, 31) != 0)) {
        Menu9Vertex v[42];
        const int32_t n = BuildNineSlice(node, f, ox, oy, v);
        Submit(f.slot, v, n, node);
      } else {
        Menu9Vertex a[6], b[6];
        int32_t second = 0;
        const int32_t n = BuildImage(this, node, f, a, b, &second);
        Submit(f.slot, a, n, node);
        Submit(f.slot, b, second, node);
      }
    }
  } else if (kind == 3) {
    const RsfRuntime* runtime = RsfRuntimeOf(this);
    const RsfResource* r = node->record ? node->record->resource : nullptr;
    if (node->flags & kRsfNodeShadowOnly) {
      RsfDrawFloorShadow(this, node, 3);
    } else if (r && r->object && runtime && !runtime->pendingIcon[0] && !runtime->iconLoaderBusy) {
      RsfDrawModelView(this, node, r->object, 3);
    }
  } else if (kind == 4) {
    if (node->model) RsfDrawModelView(this, node, node->model, 4);
  } else if (kind == 7 || kind == 8) {
    RsfDrawFoldedTarget(this, node);
  } else if (kind == 2 && node->text && node->text[0]) {
    const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
    char text[256];
    const char* shown = node->text;
    const bool textMode = (node->flags & kRsfNodeTextMode) != 0;
    if (textMode || std::strchr(node->text, '$')) {
      PrintFormat(text, node->text, &node->channels[24], node->channels[28].i, sizeof text, textMode, node->flags);
      shown = text;
    }
    const float* m = node->matrix.m;
    const float ys = std::sqrt(m[4] * m[4] + m[5] * m[5]), xs = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    const float size = Ch(node, 20) * ys;
    const float xScale = ys != 0 ? Ch(node, 21) * xs / ys : Ch(node, 21);
    auto clampByte = [](float v) { return static_cast<uint32_t>(Menu9ColorByte(std::clamp(v, 0.0f, 1.0f))); };
    const uint32_t rgb = clampByte(node->r + node->add[0] * node->add[1]) << 16 |
                         clampByte(node->g + node->add[0] * node->add[2]) << 8 | clampByte(node->b + node->add[0] * node->add[3]);
    float x = m[12] + ox;
    const float y = m[13] + oy;
    if (canvas.measureLine && (node->flags & (kRsfNodeCentre | kRsfNodeRight))) {
      const float w = canvas.measureLine(shown, size / 16.0f, xScale);
      x -= (node->flags & kRsfNodeCentre) ? w / 2 : w;
    }
    if (textMode && canvas.drawFormatted) {
      canvas.drawFormatted(x, y, shown, size, node->alpha, xScale, 0, 0xFF000000u | rgb, 0, nullptr);
    } else if (canvas.drawLine) {
      canvas.drawLine(x, y, shown, 0xFF000000u | rgb, node->alpha, size / 16.0f, xScale, 0, nullptr);
    }
  }
  BlendEnd(blend);
}

void CRsfBase::DrawBatch(RsfNode* const* nodes, int32_t count) {
  ImageFrame f;
  if (count <= 0 || !ImageTexture(this, nodes[0], &f)) return;
  int32_t blend;
  BlendBegin(nodes[0], &blend);
  Menu9Vertex firsts[96], seconds[96];
  int32_t nf = 0, ns = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (nf + 6 > 96 || ns + 6 > 96) {
      Submit(f.slot, firsts, nf, nodes[0]);
      Submit(f.slot, seconds, ns, nodes[0]);
      nf = ns = 0;
    }
    int32_t second = 0;
    nf += BuildImage(this, nodes[i], f, firsts + nf, seconds + ns, &second);
    ns += second;
  }
  Submit(f.slot, firsts, nf, nodes[0]);
  Submit(f.slot, seconds, ns, nodes[0]);
  BlendEnd(blend);
}

void CRsfBase::Draw() {
  if (!context || (context->runtime->flags & kRsfFlagAbort) || !scene || !top || !top->scene) return;
  if ((top->flags & kRsfInstanceHidden) || !top->timelines || (top->timelines->state != 2 && top->timelines->state != 3)) {
    return;
  }
  auto* rsf = dynamic_cast<CRsf*>(this);
  if (rsf && rsf->draw) rsf->draw->savedX = rsf->draw->offsetX, rsf->draw->savedY = rsf->draw->offsetY;
  RsfRuntime* runtime = context->runtime;
  RsfInstance* group = top;
  if (runtime->flags & kRsfFlagRenderToTexture) {
    bool drew = false;
    for (int32_t target = 0; target < 2; ++target) {
      const uint32_t want = target == 0 ? kRsfFlagWantTarget0 : kRsfFlagWantTarget1;
      const uint32_t drawing = target == 0 ? kRsfFlagDrawTarget0 : kRsfFlagDrawTarget1;
      if (!(runtime->flags & want)) continue;
      runtime->flags |= drawing;
      if (rsf) rsf->DrawToTarget(target);
      firstTransform = true;
      Walker w(this);
      w.Group(&group, 1);
      runtime->flags &= ~drawing;
      drew = true;
    }
    if (drew && rsf) rsf->DrawToBackBuffer();
  }
  firstTransform = true;
  Walker w(this);
  w.Group(&group, 1);
  runtime->flags &= ~kRsfFlagAfterDraw;
  if (rsf && rsf->draw) rsf->draw->offsetX = rsf->draw->savedX, rsf->draw->offsetY = rsf->draw->savedY;
}

int32_t RsfClipPieces(float T, float B, float Wt, float Wh, float Ft, float Fb, RsfClipPiece out[2]) {
  const float Wb = Wt + Wh, R = Wb - Fb;
  auto rampTop = [&](float y) {
    const float r = Ft > 0 ? (y - Wt) / Ft : 1.0f;
    return r >= 1.0f ? 255 : r > 0.0f ? static_cast<int32_t>(255.0f * r) : 0;
  };
  auto rampBottom = [&](float y) {
    const float r = Fb > 0 ? (Wb - y) / Fb : 1.0f;
    return r >= 1.0f ? 255 : r > 0.0f ? static_cast<int32_t>(255.0f * r) : 0;
  };
  if (B <= Wt || T >= Wb) return 0;
  const float fe = Wt + Ft;
  if (T < Wt) {
    if (B >= fe) {
      out[0] = {Wt, fe, 0, 255};
      out[1] = {fe, B, 255, 255};
      return fe < B ? 2 : 1;
    }
    out[0] = {Wt, B, 0, rampTop(B)};
    return 1;
  }
  if (T < fe) {
    if (B >= fe) {
      out[0] = {T, fe, rampTop(T), 255};
      out[1] = {fe, B, 255, 255};
      return fe < B ? 2 : 1;
    }
    out[0] = {T, B, rampTop(T), rampTop(B)};
    return 1;
  }
  if (B <= R) {
    out[0] = {T, B, 255, 255};
    return 1;
  }
  if (B <= Wb) {
    if (T < R) {
      out[0] = {T, R, 255, 255};
      out[1] = {R, B, 255, rampBottom(B)};
      return 2;
    }
    out[0] = {T, B, rampBottom(T), rampBottom(B)};
    return 1;
  }
  if (T < R) {
    out[0] = {T, R, 255, 255};
    out[1] = {R, Wb, 255, 0};
    return 2;
  }
  out[0] = {T, Wb, rampBottom(T), 0};
  return 1;
}

int32_t RsfPrintFormat(const RsfContext* context, char* out, const char* format, const RsfCell* args, int32_t argCount,
                       int32_t indentUnit, size_t outSize, bool textMode, uint32_t flags, float fade) {
  if (!out || outSize == 0) return 0;
  std::memset(out, 0, outSize);
  size_t n = 0;
  auto put = [&](char ch) {
    if (n + 1 < outSize) out[n++] = ch;
  };
  auto puts = [&](const char* s) {
    while (*s) put(*s++);
  };
  char codes[6][40] = {};
  bool haveCodes = false;
  int32_t level = 0;
  if (textMode && indentUnit != 0) {
    const int32_t u = std::clamp(RsfToInt(static_cast<float>(indentUnit) * fade), -1000000, 1000000);
    for (int i = 0; i < 6; ++i) std::snprintf(codes[i], sizeof codes[i], "#%dH", (i + 1) * u);
    haveCodes = true;
  }
  auto newline = [&] {
    put('\\');
    put('n');
    if (haveCodes) {
      puts(codes[level]);
      if (level < 5) ++level;
    }
  };
  int32_t arg = 0;
  int32_t open = 0;  // conversions and codes not closed yet
  auto opening = [&] {
    if (open >= 2) ErrorLog("!!!PrintFormat: hen\n");
    else ++open;
  };
  auto next = [&]() -> const RsfCell* { return args && arg < argCount ? &args[arg++] : nullptr; };
  for (const char* p = format ? format : ""; *p;) {
    if (*p == '\\' && p[1] == 'n') {
      p += 2;
      newline();
      continue;
    }
    if (*p == '$') {
      ++p;
      opening();
      char pad = ' ';
      if (*p == '0') pad = '0', ++p;
      int32_t width = -1;
      int32_t dots = 0;
      bool bad = false;
      while (*p) {
        if (*p >= '0' && *p <= '9') {
          if (dots == 0) width = (width < 0 ? 0 : width) * 10 + (*p - '0');
          if (width > 64) width = 64;
          ++p;
          continue;
        }
        if (*p == '.') {
          if (++dots >= 2) bad = true;
          ++p;
          continue;
        }
        break;
      }
      if (bad) ErrorLog("!!!PrintFormat: hen\n");
      // Other characters are copied and the conversion stays open.
      while (*p && *p != '$' && !std::strchr("dfsnm", *p)) put(*p++);
      if (!*p) break;
      if (*p == '$') continue;
      const char conv = *p++;
      char number[64];
      if (conv == 'd') {
        if (dots) ErrorLog("!!!PrintFormat: hen\n");
        const RsfCell* c = next();
        std::snprintf(number, sizeof number, "%d", c ? c->i : 0);
        for (int32_t k = static_cast<int32_t>(std::strlen(number)); k < width; ++k) put(pad);
        puts(number);
      } else if (conv == 'f') {
        const RsfCell* c = next();
        const float v = c ? c->f : 0.0f;
        const int32_t w = width < 0 ? 2 : width;
        std::snprintf(number, sizeof number, w == 1 ? "%.1f" : "%.2f", static_cast<double>(v));
        const char* dot = std::strchr(number, '.');
        const int32_t whole = dot ? static_cast<int32_t>(dot - number) : static_cast<int32_t>(std::strlen(number));
        for (int32_t k = whole; k < w; ++k) put(pad);
        puts(number);
      } else if (conv == 's') {
        // The cell names a string of the runtime, never an address.
        const RsfCell* c = next();
        if (c && context && context->strings && c->i >= 0 && c->i < context->stringCount && context->strings[c->i]) {
          puts(context->strings[c->i]);
        }
      } else if (conv == 'n') {
        if (textMode) newline();
      } else if (conv == 'm') {
        if (textMode) {
          if (flags & kRsfNodeDropBeforeM) {
            std::memset(out, 0, outSize);
            n = 0;
          }
          newline();
        } else {
          puts("/ ");
        }
      }
      open = 0;
      continue;
    }
    if (textMode && *p == '#') {
      put('#');
      ++p;
      opening();
      long number = 0;
      int32_t digits = 0;
      while (*p >= '0' && *p <= '9') {
        number = number * 10 + (*p - '0');
        if (number > 100000000) number = 100000000;
        ++digits;
        ++p;
      }
      if (!*p) break;
      const char close = *p++;
      if (digits > 31) {
        ErrorLog("!!!_itoa_s: overflow\n");
      } else if (number > 0) {
        if (close == 'S' || close == 'H') number = RsfToInt(static_cast<float>(number) * fade);
        char text[40];
        std::snprintf(text, sizeof text, "%ld", number);
        puts(text);
      }
      put(close);
      if (open > 0) --open;
      continue;
    }
    put(*p++);
  }
  return static_cast<int32_t>(n);
}
