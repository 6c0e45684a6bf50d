#include "support/text_runs.h"

#include <algorithm>

#include "render/draw2d/prim_batch.h"
#include "render/draw2d/prim_batch_internal.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/text/font_renderer.h"
#include "render/texture/tex_mgr.h"
#include "writers/itf_writer.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

const GlyphPage* PageOf(const FontRenderer* font, int32_t texture) {
  if (!font || !font->pages) return nullptr;
  for (int32_t i = 0; i < font->pageCount; ++i)
    if (font->pages[i].texture == texture) return &font->pages[i];
  return nullptr;
}

std::string PageText(const FontRenderer* font, const GlyphPage& page) {
  const FontEntry* entry = font->currentFont >= 0 && font->currentFont < font->fontCount
                               ? &font->fonts[font->currentFont]
                               : nullptr;
  std::string out;
  for (int32_t i = 0; i <= kFontRunGlyphs && page.key[i] >= 0; ++i) {
    if (!entry || !entry->data) {
      out += '?';
      continue;
    }
    const uint32_t count = Le32(entry->header + 8);
    const uint32_t g = static_cast<uint32_t>(page.key[i]);
    out += g < count ? itf::Utf8(Le32(entry->directory + 8 * g)) : std::string("?");
  }
  return out;
}

}  // namespace

std::vector<DrawnQuad> DecodeDrawnQuads(const RenderContext* kernel, const CTexMgr* mgr, const FontRenderer* font,
                                        const std::vector<DrawCommand>& commands) {
  std::vector<DrawnQuad> out;
  const float halfWidth = static_cast<float>(kernel->picture.targetWidth / 2) * kernel->picture.virtualRatioX;
  const float halfHeight = static_cast<float>(kernel->picture.targetHeight / 2) * kernel->picture.virtualRatioY;
  const hal::gpu::ShaderResourceView* bound = nullptr;
  for (const DrawCommand& c : commands) {
    if (c.kind == kCmdBindTexture) {
      const auto* bind = static_cast<const BindTexturePayload*>(c.payload);
      if (bind->stage == kStagePixel) bound = bind->view;
      continue;
    }
    if (c.kind != kCmdDraw) continue;
    const auto* draw = static_cast<const DrawPayload*>(c.payload);
    if (draw->stride != static_cast<int32_t>(sizeof(GpuTexVertex)) || draw->indexCount <= 0) continue;
    const auto* v = reinterpret_cast<const GpuTexVertex*>(kernel->gpu.vertexStaging + draw->offset);
    DrawnQuad q;
    q.vertices = draw->indexCount;
    for (int32_t slot = 0; bound && slot < TexSlotCount; ++slot)
      if (mgr->records[slot].view == bound) {
        q.texture = slot;
        break;
      }
    float top = 1e30f, bottom = -1e30f;
    q.u0 = q.v0 = 1e30f;
    q.u1 = q.v1 = -1e30f;
    for (int32_t i = 0; i < draw->indexCount; ++i) {
      const float y = (1.0f - v[i].y) * halfHeight;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      q.u0 = std::min(q.u0, v[i].u), q.v0 = std::min(q.v0, v[i].v);
      q.u1 = std::max(q.u1, v[i].u), q.v1 = std::max(q.v1, v[i].v);
    }
    float topLeft = 1e30f, bottomLeft = 1e30f, right = -1e30f;
    for (int32_t i = 0; i < draw->indexCount; ++i) {
      const float x = (v[i].x + 1.0f) * halfWidth, y = (1.0f - v[i].y) * halfHeight;
      if (y == top) topLeft = std::min(topLeft, x);
      if (y == bottom) bottomLeft = std::min(bottomLeft, x), right = std::max(right, x);
    }
    q.left = bottomLeft;
    q.right = right;
    q.top = top;
    q.bottom = bottom;
    q.slant = topLeft - bottomLeft;
    q.argb = static_cast<uint32_t>(v[0].a) << 24 | static_cast<uint32_t>(v[0].r) << 16 |
             static_cast<uint32_t>(v[0].g) << 8 | v[0].b;
    if (const GlyphPage* page = PageOf(font, q.texture)) {
      q.glyphPage = true;
      q.text = PageText(font, *page);
      const FontEntry& entry = font->fonts[font->currentFont >= 0 ? font->currentFont : 0];
      const float glyphSize = entry.header ? static_cast<float>(entry.header[2] | entry.header[3] << 8) : 0.0f;
      if (page->size > 2) q.size = (bottom - top) * glyphSize / static_cast<float>(page->size - 2);
    }
    out.push_back(q);
  }
  return out;
}

std::vector<DrawnQuad> TextQuads(const std::vector<DrawnQuad>& quads) {
  std::vector<DrawnQuad> out;
  for (const DrawnQuad& q : quads)
    if (q.glyphPage) out.push_back(q);
  return out;
}
