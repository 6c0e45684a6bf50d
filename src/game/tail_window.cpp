#include "game/tail_window.h"

#include <algorithm>
#include <cmath>

int32_t BuildTailWindow(const TailWindow& wnd, DialogQuad* out, int32_t* texture) {
  const float L = wnd.boxX, T = wnd.boxY, W = wnd.boxWidth, G = wnd.boxHeight;
  const float e = wnd.sideWidth, a = wnd.topHeight, f = wnd.bottomHeight, D = a + f, l = wnd.tailWidth;
  const float m = 2.0f * wnd.openTime;
  const float o = m > 1.0f ? 1.0f : (m < 0.0f || !(m == m) ? 0.0f : std::pow(m, 0.75f));
  const uint32_t alpha = static_cast<uint32_t>(o * 255.0f);
  const uint32_t colour = (alpha << 24) | 0x00FFFFFFu;
  const float k = 0.75f + 0.25f * o;

  const float highest = std::max(W - e - l, e);
  const float r = std::clamp(wnd.targetX - L - l * 0.5f, e, highest);
  const float Xt = L + r, Xr = Xt + l;

  const float d = wnd.targetX - L;
  const float lowest = std::min(l + e, W - e);
  const float q = e / 4.0f;
  const int32_t memory = wnd.sideMemory ? *wnd.sideMemory : 0;
  bool variantB = wnd.forceVariantB != 0;
  if (!variantB) {
    if (wnd.targetX < 960.0f) {
      variantB = memory == 1 ? d >= lowest + q : d >= lowest - q;
    } else {
      variantB = memory == 2 ? d > highest - q : d > highest + q;
    }
  }
  if (wnd.sideMemory) *wnd.sideMemory = variantB ? 2 : 1;

  float E;
  if (wnd.noTail) E = T + G / 2.0f - D / 2.0f;
  else if (wnd.tailOnTop) E = T;
  else E = T + G - D;

  const float px = Xt - e;
  const float X0 = px + k * (L - px);
  const float Q = Xt + k * (L - px);
  const float X1 = px + 2.0f * e + k * (L + W - 2.0f * e - px);
  const float Q2 = X1 - e;
  const float Y0 = E + k * (T - E);
  const float Y1 = Y0 + D + k * (G - D);

  int32_t n = 0;
  auto put = [&](float x0, float y0, float x1, float y1, const TexelRect& src) {
    out[n++] = DialogQuad{x0, y0, x1, y1, src.u0, src.v0, src.u1, src.v1, colour};
  };
  if (wnd.withDecoration) {
    const float dx = std::max(2.0f * e - 2.0f * wnd.decorationX, 0.0f);
    const float dy = std::max(D - 2.0f * wnd.decorationY, 0.0f);
    const float x0 = X0 + wnd.decorationX, y0 = Y0 + wnd.decorationY;
    put(x0, y0, x0 + dx + k * (wnd.decorationWidth - dx), y0 + dy + k * (wnd.decorationHeight - dy),
        wnd.decoration);
  }
  const TexelRect* s = wnd.slices;
  const float rows[4] = {Y0, Y0 + a, Y1 - f, Y1};
  // Top and bottom rows carry the edge in three pieces so the tail has its own span.
  for (int32_t row = 0; row < 3; ++row) {
    const float y0 = rows[row], y1 = rows[row + 1];
    const TexelRect* rs = s + row * 3;
    put(X0, y0, Q, y1, rs[0]);
    if (row == 1) {
      put(Q, y0, Q2, y1, rs[1]);
    } else {
      put(Q, y0, Xt, y1, rs[1]);
      put(Xt, y0, Xr, y1, rs[1]);
      put(Xr, y0, Q2, y1, rs[1]);
    }
    put(Q2, y0, X1, y1, rs[2]);
  }
  if (!wnd.noTail) {
    if (wnd.tailOnTop) {
      put(Xt, Y0 + wnd.tailOverlap - wnd.tailHeight, Xr, Y0 + wnd.tailOverlap, wnd.tails[variantB ? 1 : 0]);
    } else {
      put(Xt, Y1 - wnd.tailOverlap, Xr, Y1 - wnd.tailOverlap + wnd.tailHeight, wnd.tails[variantB ? 3 : 2]);
    }
  }
  if (texture) *texture = wnd.texture < 0 ? kDialogUiSheet : wnd.texture;
  return n;
}

int32_t DrawTailWindow(const TailWindow& window) {
  DialogQuad quads[kTailWindowMaxQuads];
  int32_t texture = kDialogUiSheet;
  const int32_t n = BuildTailWindow(window, quads, &texture);
  DialogDrawQuads(texture, quads, n);
  return n;
}
