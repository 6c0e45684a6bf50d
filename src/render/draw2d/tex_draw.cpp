#include "render/draw2d/tex_draw.h"

#include <algorithm>
#include <cmath>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "render/draw2d/tex_draw_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/render_state_internal.h"
#include "render/texture/tex_mgr.h"

namespace {

bool ValidId(int32_t id) { return id >= 0 && id < TexSlotCount; }

// A bad texture slot in a draw call.
bool TexDrawIdValid(CTexMgr* mgr, int32_t id, DrawRefusal kind, const char* message) {
  if (ValidId(id)) return true;
  if (DrawRefusalIsNew(mgr ? mgr->kernel : nullptr, kind)) ErrorLog("%s", message);
  return false;
}

void TintFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) * 0.003921569f;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) * 0.003921569f;
  out[2] = static_cast<float>(argb & 0xFF) * 0.003921569f;
  out[3] = static_cast<float>(argb >> 24) * 0.003921569f;
}

}  // namespace

bool DrawRefusalIsNew(RenderContext* kernel, DrawRefusal kind) {
  if (!kernel) return true;
  kernel->draw.refusalsSeen.fetch_or(kind);
  return (kernel->draw.refusalsLogged.fetch_or(kind) & kind) == 0;
}

bool PrimitiveGate(RenderContext* kernel) {
  if (!kernel->frame.frameOpen) {
    if (DrawRefusalIsNew(kernel, kRefusedNoFrame)) ErrorLog("lock shitenai\n");
    return false;
  }
  const uint32_t flags = kernel->draw.rowStateFlags;
  if (!(flags & (kRow0Set | kRow1Set))) {
    if (DrawRefusalIsNew(kernel, kRefusedNoRow)) ErrorLog("set shitenai\n");
    return false;
  }
  if (((flags & kRow0Started) && kernel->draw.recordingRow == 0) ||
      ((flags & kRow1Started) && kernel->draw.recordingRow == 1)) {
    if (DrawRefusalIsNew(kernel, kRefusedRowStarted)) ErrorLog("now drawing\n");
    return false;
  }
  return true;
}

int32_t DrawSprite2D(CTexMgr* mgr, int32_t id, float x0, float y0, float x1, float y1, float tu0, float tv0, float tu1,
                     float tv1, float depth, float alpha, float angle, uint32_t rgb, uint32_t tint) {
  if (!TexDrawIdValid(mgr, id, kRefusedSpriteId, "tex id hen")) return 0;
  TexRecord& record = mgr->records[id];
  const float width = static_cast<float>(record.width);
  const float height = static_cast<float>(record.height);
  tu0 *= width;
  tu1 *= width;
  tv0 *= height;
  tv1 *= height;
  const uint8_t a = UnitToByte(alpha);
  const uint16_t mark = static_cast<uint16_t>((1.0f - UnitClamp(depth)) * 65535.0f);
  const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8), b = static_cast<uint8_t>(rgb);
  float offset[4];
  TintFloats(tint, offset);
  auto vertex = [&](float x, float y, float u, float v) { return TexturedVertex2D{u, v, r, g, b, a, x, y, mark}; };
  if (angle == 0.0f) {
    const TexturedVertex2D corners[2] = {vertex(x0, y0, tu0, tv0), vertex(x1, y1, tu1, tv1)};
    DrawTexPrimBatch(mgr->kernel, &record, corners, 1, kPrimSpriteQuads, offset);
    return 1;
  }
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  const float c = std::cos(angle), s = std::sin(angle);
  auto turned = [&](float x, float y, float u, float v) {
    const float dx = x - cx, dy = y - cy;
    return vertex(cx + dx * c - dy * s, cy + dx * s + dy * c, u, v);
  };
  const TexturedVertex2D tri[6] = {turned(x0, y0, tu0, tv0), turned(x1, y0, tu1, tv0), turned(x0, y1, tu0, tv1),
                                   turned(x1, y0, tu1, tv0), turned(x1, y1, tu1, tv1), turned(x0, y1, tu0, tv1)};
  DrawTexPrimBatch(mgr->kernel, &record, tri, 2, kPrimTriangleList, offset);
  return 1;
}

int32_t DrawSprite2DSnapped(CTexMgr* mgr, int32_t id, float x0, float y0, float x1, float y1, float tu0, float tv0,
                            float tu1, float tv1, float depth, float alpha, float angle, uint32_t rgb, uint32_t tint) {
  auto snap = [](float f) {
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(f) & 0xFFFF)));
  };
  return DrawSprite2D(mgr, id, snap(x0), snap(y0), snap(x1), snap(y1), tu0, tv0, tu1, tv1, depth, alpha, angle, rgb,
                      tint);
}

int32_t DrawTexQuad(CTexMgr* mgr, int32_t id, const TexturedVertex2DShort corners[4]) {
  auto* wide = static_cast<TexturedVertex2D*>(MemAlloc(4 * sizeof(TexturedVertex2D)));
  if (!wide) return 0;
  for (int32_t i = 0; i < 4; ++i) {
    const TexturedVertex2DShort& s = corners[i];
    wide[i] = TexturedVertex2D{s.u, s.v, s.r, s.g, s.b, s.a, static_cast<float>(s.x), static_cast<float>(s.y), s.mark};
  }
  const int32_t result = DrawTexPrims(mgr, id, wide, 2, kPrimTriangleStrip, nullptr);
  MemFree(wide);
  return result;
}

int32_t DrawTexPrims(CTexMgr* mgr, int32_t id, const TexturedVertex2D* vertices, int32_t count, int32_t type,
                     const float* tint) {
  if (!TexDrawIdValid(mgr, id, kRefusedPrimsId, "TexID hen")) return 0;
  if (!PrimitiveGate(mgr->kernel)) return 0;
  return DrawTexPrimBatch(mgr->kernel, &mgr->records[id], vertices, count, type, tint);
}

int32_t DrawTex3D(CTexMgr* mgr, int32_t id, const Matrix44* world, const Matrix44* view, const Matrix44* projection,
                  const void* vertices, int32_t count, int32_t type, const float* colorScale, const float* colorOffset,
                  const int32_t* extra, int32_t fog) {
  if (!TexDrawIdValid(mgr, id, kRefused3DId, "TexID 変")) return 0;
  if (!PrimitiveGate(mgr->kernel)) return 0;
  return Draw3DBuffCustom(mgr->kernel, &mgr->records[id], world, view, projection, vertices, 24, count, type,
                          colorScale, colorOffset, extra, fog);
}

int32_t DrawTex3DShort(CTexMgr* mgr, int32_t id, const Matrix44* world, const Matrix44* view,
                       const Matrix44* projection, const void* vertices, int32_t stride, int32_t count, int32_t type) {
  if (!TexDrawIdValid(mgr, id, kRefused3DShortId, "TexID 変")) return 0;
  if (!PrimitiveGate(mgr->kernel)) return 0;
  return Draw3DBuffCustom(mgr->kernel, &mgr->records[id], world, view, projection, vertices, stride, count, type,
                          nullptr, nullptr, nullptr, 0);
}

int32_t DrawColorRect(CTexMgr* mgr, float x0, float y0, float x1, float y1, uint32_t rgb, float depth, float alpha) {
  if (!(alpha > 0.0f)) return 0;
  const uint8_t a = static_cast<uint8_t>(std::min(alpha, 1.0f) * 255.0f);
  const uint16_t mark = static_cast<uint16_t>(static_cast<int64_t>((1.0f - depth) * 65535.0f));
  const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8), b = static_cast<uint8_t>(rgb);
  const ColorVertex2D v[4] = {{r, g, b, a, x0, y0, mark}, {r, g, b, a, x1, y0, mark}, {r, g, b, a, x0, y1, mark},
                              {r, g, b, a, x1, y1, mark}};
  if (!PrimitiveGate(mgr->kernel)) return 1;
  DrawColorPrimBatch(mgr->kernel, v, 2, kPrimTriangleStrip, nullptr);
  return 1;
}
