// GLSL twins of the reference device's known programs. Each program computes what the
// reference rasteriser computes per vertex and per pixel, in the same order where rounding could
// tell: matrices are rows multiplied by row vectors, colours are clamped once after the
// multiplier and offset, the alpha test compares the clamped alpha. Blending, depth, culling,
// viewport and scissor are the device's GL state; textures are sampled at level 0 of what the
// device binds (the reference device samples one level, with no level of detail).
#include "hal/gpu_gl_programs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "hal/gpu_internal.h"

namespace hal::gpu::detail {
namespace {

// The fixed 2D vertices are already in clip space with w = 1, so their attributes are linear on
// the screen. z is only held inside the depth range, so that it never clips the triangle: the
// reference device ignores it when drawing (a NaN becomes 0, as its depth clamp makes it).
constexpr char kGl2DVertex[] = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
noperspective out vec4 vColor;
#if TEXTURED
layout(location = 2) in vec2 aTexcoord;
noperspective out vec2 vTexcoord;
#endif
void main() {
  vColor = aColor;
#if TEXTURED
  vTexcoord = aTexcoord;
#endif
  float z = aPosition.z >= 0.0 ? min(aPosition.z, 1.0) : 0.0;
  gl_Position = vec4(aPosition.xy, z, 1.0);
}
)";

// The 2D pixel: vertex colour times the texel, then the fixed programs' scale and offset (vertex
// slot 0) and switches (pixel slot 0: alpha-test threshold, multiply, opaque), or the composite's
// brightness (pixel slot 1, x) on red, green and blue.
constexpr char kGl2DFragment[] = R"(
noperspective in vec4 vColor;
#if TEXTURED
noperspective in vec2 vTexcoord;
layout(binding = 0) uniform sampler2D uTexture;
#endif
#if FIXED
layout(std140, binding = 0) uniform VertexSlot0 { vec4 scale; vec4 offset; } uShade;
layout(std140, binding = 16) uniform PixelSlot0 { vec4 switches; } uSwitches;
#endif
#if COMPOSITE
layout(std140, binding = 17) uniform PixelSlot1 { vec4 brightness; } uBrightness;
#endif
layout(location = 0) out vec4 oColor;
void main() {
  vec4 c = vColor;
#if TEXTURED
  c = c * textureLod(uTexture, vTexcoord, 0.0);
#endif
#if FIXED
  c = clamp(c * uShade.scale + uShade.offset, 0.0, 1.0);
  float threshold = uSwitches.switches.x;
  if (threshold > 0.0 && c.a < threshold) discard;
  // Transparent parts multiply by white.
  if (uSwitches.switches.y != 0.0) c.rgb = c.rgb * c.a + (1.0 - c.a);
  if (uSwitches.switches.z != 0.0) c.a = 1.0;
#elif COMPOSITE
  float b = uBrightness.brightness.x;
  c = clamp(c * vec4(b, b, b, 1.0), 0.0, 1.0);
#else
  c = clamp(c, 0.0, 1.0);
#endif
  oColor = c;
}
)";

// The 3D vertex: the skinned program first blends up to four palette matrices (vertex slot 2;
// GlFillBlock fills the matrices past the game's count with what the reference uses for such an
// index), then world x view x projection (vertex slot 0). With the sun on (vertex slot 4, word 3),
// the colour leaves here already fogged by eye distance (vertex slot 3); the face's light is the
// pixel's work, since it needs the whole triangle.
constexpr char kGl3DVertex[] = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTexcoord;
#if SKINNED
layout(location = 3) in vec4 aBlendWeight;
layout(location = 4) in vec4 aBlendIndices;
layout(std140, binding = 2) uniform VertexSlot2 { vec4 rows[1024]; } uPalette;
#endif
layout(std140, binding = 0) uniform VertexSlot0 { vec4 rows[12]; } uMatrices;
layout(std140, binding = 3) uniform VertexSlot3 { vec4 words[2]; } uFog;
layout(std140, binding = 4) uniform VertexSlot4 { vec4 words[3]; } uLight;
out vec4 vColor;
out vec2 vTexcoord;
out vec3 vEye;
out vec3 vWorld;
out float vFog;
flat out vec4 vSun;
flat out vec3 vSunColour;
flat out vec3 vAmbient;
flat out vec3 vFogColour;

// v x m, m given by its rows.
vec4 RowTimes(vec4 v, vec4 r0, vec4 r1, vec4 r2, vec4 r3) { return v.x * r0 + v.y * r1 + v.z * r2 + v.w * r3; }

void main() {
  // The fourth component marks the back copy of a double-sided vertex: the point has w = 1.
  vec4 p = vec4(aPosition, 1.0);
#if SKINNED
  // Indices the layout does not have come as this value: no skinning then.
  if (aBlendIndices != vec4(-1.0e9)) {
    vec4 blended = vec4(0.0);
    float total = 0.0;
    for (int k = 0; k < 4; ++k) {
      float w = aBlendWeight[k];
      if (w == 0.0) continue;
      float b = aBlendIndices[k];
      int m = b >= 0.0 && b < 256.0 ? int(b) : 0;
      vec4 moved = RowTimes(p, uPalette.rows[4 * m], uPalette.rows[4 * m + 1], uPalette.rows[4 * m + 2],
                            uPalette.rows[4 * m + 3]);
      blended += moved * w;
      total += w;
    }
    if (total > 0.0) p.xyz = blended.xyz / total;
  }
#endif
  vec4 worldView[4], transform[4];
  for (int r = 0; r < 4; ++r)
    worldView[r] = RowTimes(uMatrices.rows[r], uMatrices.rows[4], uMatrices.rows[5], uMatrices.rows[6], uMatrices.rows[7]);
  for (int r = 0; r < 4; ++r)
    transform[r] = RowTimes(worldView[r], uMatrices.rows[8], uMatrices.rows[9], uMatrices.rows[10], uMatrices.rows[11]);
  gl_Position = RowTimes(p, transform[0], transform[1], transform[2], transform[3]);
  vec4 eye = RowTimes(p, worldView[0], worldView[1], worldView[2], worldView[3]);
  vEye = eye.xyz;
  vWorld = RowTimes(p, uMatrices.rows[0], uMatrices.rows[1], uMatrices.rows[2], uMatrices.rows[3]).xyz;
  vColor = aColor;
  vTexcoord = aTexcoord;
  vFog = 0.0;
  vSun = vec4(0.0, 0.0, -1.0, 0.0);
  vSunColour = uLight.words[1].xyz;
  vAmbient = uLight.words[2].xyz;
  vFogColour = vec3(0.0);
  vec4 light = uLight.words[0];
  if (light.w != 0.0) {
    vec3 d = light.x * uMatrices.rows[4].xyz + light.y * uMatrices.rows[5].xyz + light.z * uMatrices.rows[6].xyz;
    float len = sqrt(dot(d, d));
    if (len > 0.0 && len < 3.0e38) {
      vSun = vec4(d / len, 1.0);
      // The fog switch word is set only when the reference device fogs (GlFillBlock decides).
      vec4 fog = uFog.words[0];
      float visible = 1.0;
      if (fog.w != 0.0) visible = clamp((fog.y - sqrt(dot(eye.xyz, eye.xyz))) * -fog.x, 0.0, 1.0);
      vColor.rgb = aColor.rgb * visible;
      vFog = 1.0 - visible;
      vFogColour = uFog.words[1].xyz;
    }
  }
}
)";

// The 3D pixel: the sun's light on the face (flat: from the face's view-space normal, turned by
// which side faces the screen), less the sun's share where the shadow map (vertex slot 5, its
// depth at unit 1) hides the point from the sun, the texel times the colour, the multiplier and
// offset of vertex slot 1, then the switches of pixel slot 0 as in 2D.
constexpr char kGl3DFragment[] = R"(
in vec4 vColor;
in vec2 vTexcoord;
in vec3 vEye;
in vec3 vWorld;
in float vFog;
flat in vec4 vSun;
flat in vec3 vSunColour;
flat in vec3 vAmbient;
flat in vec3 vFogColour;
layout(binding = 0) uniform sampler2D uTexture;
layout(std140, binding = 1) uniform VertexSlot1 { vec4 multiplier; vec4 offset; } uColour;
layout(std140, binding = 16) uniform PixelSlot0 { vec4 switches; } uSwitches;
layout(std140, binding = 5) uniform VertexSlot5 { vec4 rows[10]; } uShadow;
layout(binding = 1) uniform sampler2D uShadowDepth;
layout(location = 0) out vec4 oColor;

// 1 when the map's texel (clamped to the half) lies in front of the depth.
float Hidden(ivec2 t, ivec2 lo, ivec2 hi, float depth) {
  return depth > texelFetch(uShadowDepth, clamp(t, lo, hi), 0).r ? 1.0 : 0.0;
}

// The four texels round a tap, weighed by where the tap falls between them.
float Bilinear(float tu, float tv, ivec2 lo, ivec2 hi, float depth) {
  float x = tu - 0.5, y = tv - 0.5;
  float fx0 = floor(x), fy0 = floor(y);
  float fx = x - fx0, fy = y - fy0;
  int x0 = int(fx0), y0 = int(fy0);
  float top = Hidden(ivec2(x0, y0), lo, hi, depth) +
              (Hidden(ivec2(x0 + 1, y0), lo, hi, depth) - Hidden(ivec2(x0, y0), lo, hi, depth)) * fx;
  float bottom = Hidden(ivec2(x0, y0 + 1), lo, hi, depth) +
                 (Hidden(ivec2(x0 + 1, y0 + 1), lo, hi, depth) - Hidden(ivec2(x0, y0 + 1), lo, hi, depth)) * fx;
  return top + (bottom - top) * fy;
}

// The share of the taps round the world point that lie behind the map's depth (0 lit, 1 in the
// shadow); a point outside both halves of the map is lit.
float ShadowAmount(vec3 w) {
  int side = -1;
  vec3 p = vec3(0.0);
  for (int c = 0; c < 2 && side < 0; ++c) {
    vec4 q = w.x * uShadow.rows[4 * c] + w.y * uShadow.rows[4 * c + 1] + w.z * uShadow.rows[4 * c + 2] +
             uShadow.rows[4 * c + 3];
    if (abs(q.x) <= 1.0 && abs(q.y) <= 1.0 && q.z >= 0.0 && q.z <= 1.0) {
      side = c;
      p = q.xyz;
    }
  }
  if (side < 0) return 0.0;
  ivec2 size = textureSize(uShadowDepth, 0);
  int hw = size.x / 2;
  float u = (p.x * 0.25 + 0.25 + 0.5 * float(side)) * float(size.x);
  float v = (0.5 - p.y * 0.5) * float(size.y);
  float depth = p.z - uShadow.rows[8].w;
  float spacing = uShadow.rows[8].z;
  ivec2 lo = ivec2(side * hw, 0), hi = ivec2(side * hw + hw - 1, size.y - 1);
  float sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    float ox = (i & 1) != 0 ? spacing : -spacing, oy = i < 2 ? -spacing : spacing;
    sum += Bilinear(u + ox, v + oy, lo, hi, depth);
  }
  return sum * 0.25;
}

void main() {
  vec4 colour = vColor;
  if (vSun.w != 0.0) {
    // The face's normal from the screen derivatives points the same way for every triangle; the
    // corners' winding turns it, which the facing says.
    vec3 n = cross(dFdx(vEye), dFdy(vEye));
    float len = sqrt(dot(n, n));
    float facing = 0.0;
    if (len > 0.0 && len < 3.0e38)
      facing = max(0.0, (gl_FrontFacing ? -1.0 : 1.0) * dot(n, vSun.xyz) / len);
    vec3 lit = min(vec3(1.0), vAmbient + vSunColour * facing);
    colour.rgb = colour.rgb * lit + vFogColour * vFog;
    if (uShadow.rows[8].x != 0.0) {
      // In the sun's shadow only the ambient light is left.
      vec3 dark = min(vec3(1.0), vAmbient);
      vec3 ratio = vec3(lit.x > 0.0 ? dark.x / lit.x : 1.0, lit.y > 0.0 ? dark.y / lit.y : 1.0,
                        lit.z > 0.0 ? dark.z / lit.z : 1.0);
      if (ratio != vec3(1.0)) {
        float amount = ShadowAmount(vWorld);
        if (amount > 0.0) colour.rgb *= 1.0 + (ratio - 1.0) * amount;
      }
    }
  }
  vec4 c = clamp(textureLod(uTexture, vTexcoord, 0.0) * colour * uColour.multiplier + uColour.offset, 0.0, 1.0);
  float threshold = uSwitches.switches.x;
  if (threshold > 0.0 && c.a < threshold) discard;
  // Transparent parts multiply by white.
  if (uSwitches.switches.y != 0.0) c.rgb = c.rgb * c.a + (1.0 - c.a);
  if (uSwitches.switches.z != 0.0) c.a = 1.0;
  oColor = c;
}
)";

// The quad post-process programs, zconv to dofb and vlmt (gpu_post.cpp works out the same per
// pixel): one switch POST picks the program (1 zconv to 7 dofb, 8 vlmt); DIRECTIONS holds the occlusion's sample directions. Depths
// are read texel by texel (texelFetch, held inside the texture), colours through the slot's sampler.
constexpr char kGlQuadPostFragment[] = R"(
noperspective in vec4 vColor;
noperspective in vec2 vTexcoord;
layout(binding = 0) uniform sampler2D uTex0;
layout(binding = 1) uniform sampler2D uTex1;
layout(binding = 2) uniform sampler2D uTex2;
layout(binding = 3) uniform sampler2D uTex3;
layout(binding = 4) uniform sampler2D uTex4;
layout(binding = 5) uniform sampler2D uTex5;
layout(binding = 6) uniform sampler2D uTex6;
layout(std140, binding = 0) uniform VertexSlot0 { vec4 r[4]; } uV0;
layout(std140, binding = 1) uniform VertexSlot1 { vec4 r[4]; } uV1;
layout(std140, binding = 16) uniform PixelSlot0 { vec4 r[4]; } uP0;
layout(std140, binding = 17) uniform PixelSlot1 { vec4 r[4]; } uP1;
layout(std140, binding = 18) uniform PixelSlot2 { vec4 r[4]; } uP2;
layout(std140, binding = 19) uniform PixelSlot3 { vec4 r[4]; } uP3;
layout(location = 0) out vec4 oColor;

float Clamp01(float v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }
float Between(float v, float lo, float hi) { return min(max(v, lo), hi); }
int FloorInt(float f) {
  float g = floor(f);
  if (!(g > -1073741824.0)) return -1073741824;
  return g < 1073741824.0 ? int(g) : 1073741824;
}
float DepthTexel(sampler2D t, int x, int y) {
  ivec2 size = textureSize(t, 0);
  return texelFetch(t, clamp(ivec2(x, y), ivec2(0), size - 1), 0).r;
}
float DepthAt(sampler2D t, vec2 uv) {
  ivec2 size = textureSize(t, 0);
  return DepthTexel(t, FloorInt(uv.x * float(size.x)), FloorInt(uv.y * float(size.y)));
}
vec4 At(sampler2D t, float u, float v) { return textureLod(t, vec2(u, v), 0.0); }

#if POST == 1
vec4 Program(vec2 uv) {
  float n = uP0.r[0].x, f = uP0.r[0].y;
  float depth = DepthAt(uTex0, uv);
  float t = 1.0;
  if (f > n && n > 0.0) {
    float z = n * f / (f - depth * (f - n));
    t = Clamp01((z - n) / (f - n));
  }
  uint bits = uint(t * 16777215.0 + 0.5);
  return vec4(float(bits >> 16u) / 255.0, float((bits >> 8u) & 255u) / 255.0, float(bits & 255u) / 255.0, 1.0);
}
#elif POST == 2
const vec2 kDirections[16] = vec2[16](DIRECTIONS);
vec4 c0, c2;
float Inverse(float depth) { return (depth * c0.y - c0.z) / c0.x; }
vec4 Program(vec2 uv) {
  c0 = uP0.r[0];
  c2 = uP2.r[0];
  ivec2 size = textureSize(uTex0, 0);
  int x = FloorInt(uv.x * float(size.x)), y = FloorInt(uv.y * float(size.y));
  float dc = DepthTexel(uTex0, x, y);
  if (!(dc < 1.0) || c0.x == 0.0) return vec4(1.0);
  float wc = Inverse(dc);
  if (!(wc > 0.0)) return vec4(1.0);
  float wl = Inverse(DepthTexel(uTex0, x - 1, y)), wr = Inverse(DepthTexel(uTex0, x + 1, y));
  float wu = Inverse(DepthTexel(uTex0, x, y - 1)), wd = Inverse(DepthTexel(uTex0, x, y + 1));
  float gx = abs(wc - wl) < abs(wr - wc) ? wc - wl : wr - wc;
  float gy = abs(wc - wu) < abs(wd - wc) ? wc - wu : wd - wc;
  float rx = min(c0.w * c2.x * wc, 64.0), ry = min(c0.w * c2.y * wc, 64.0);
  if (!(rx >= 1.0 || ry >= 1.0)) return vec4(1.0);
  float zc = 1.0 / wc;
  float near = 0.02 * zc, reach = c0.w * 0.125;
  int turn = (x & 3) + 4 * (y & 3);
  float occlusion = 0.0;
  for (int i = 0; i < 8; ++i) {
    vec2 direction = kDirections[(6 * i + turn) & 15];
    float s = float(i + 1) * 0.125;
    float fx = floor(direction.x * s * rx + 0.5), fy = floor(direction.y * s * ry + 0.5);
    float ds = DepthTexel(uTex0, x + int(fx), y + int(fy));
    if (!(ds < 1.0)) continue;
    float ws = Inverse(ds);
    if (!(ws > 0.0)) continue;
    float wp = wc + gx * fx + gy * fy;
    float zp = wp > 1e-6 ? 1.0 / wp : 1e6;
    float outward = zp - 1.0 / ws;
    if (outward > near) {
      float q = (zc - 1.0 / ws) / reach;
      occlusion += 1.0 / (1.0 + q * q);
    }
  }
  float visible = Clamp01(1.0 - occlusion * 0.375);
  return vec4(visible, visible, visible, 1.0);
}
#elif POST == 3
vec4 Program(vec2 uv) {
  vec4 a = uV0.r[0], b = uV1.r[0], r = uP0.r[0];
  float own = uP1.r[0].x;
  vec4 t0 = At(uTex0, Between(uv.x, r.x, r.z), Between(uv.y, r.y, r.w));
  vec4 t1 = At(uTex0, Between(uv.x + a.x, r.x, r.z), Between(uv.y + a.y, r.y, r.w));
  vec4 t2 = At(uTex0, Between(uv.x + a.z, r.x, r.z), Between(uv.y + a.w, r.y, r.w));
  vec4 t3 = At(uTex0, Between(uv.x + b.x, r.x, r.z), Between(uv.y + b.y, r.y, r.w));
  vec4 t4 = At(uTex0, Between(uv.x + b.z, r.x, r.z), Between(uv.y + b.w, r.y, r.w));
  float total = own + 4.0;
  float scale = total != 0.0 ? 1.0 / total : 0.25;
  return (t0 * own + t1 + t2 + t3 + t4) * scale;
}
#elif POST == 4 || POST == 5
vec4 Program(vec2 uv) {
  vec4 c0 = uP0.r[0], c1 = uP1.r[0];
  float depth = DepthAt(uTex0, uv);
  float denominator = c0.z - depth;
  float z = denominator > 0.0 ? -c0.w / denominator : 1e30;
  float amount = 0.0;
  if (c0.y > 0.0) {
    float t = (z - c0.x) / c0.y;
    if (t >= 0.0) amount = Clamp01((t - c1.y) * c1.x);
#if POST == 4
    else amount = Clamp01((-t - c1.y) * c1.x) * (1.0 - c1.z);
#endif
  }
  return vec4(amount);
}
#elif POST == 6
vec4 Program(vec2 uv) {
  vec4 c = uV0.r[0];
  const float kWeights[5] = float[5](0.0625, 0.25, 0.375, 0.25, 0.0625);
  vec4 sum = vec4(0.0);
  for (int i = -2; i <= 2; ++i) {
    float fi = float(i);
    sum += At(uTex0, Between(uv.x + fi * c.x, 0.0, c.z), Between(uv.y + fi * c.y, 0.0, c.w)) * kWeights[i + 2];
  }
  return sum;
}
#elif POST == 7
vec4 Level(int k, vec2 uv, vec2 luv) {
  if (k == 0) return textureLod(uTex0, uv, 0.0);
  if (k == 1) return textureLod(uTex2, luv, 0.0);
  if (k == 2) return textureLod(uTex3, luv, 0.0);
  if (k == 3) return textureLod(uTex4, luv, 0.0);
  if (k == 4) return textureLod(uTex5, luv, 0.0);
  return textureLod(uTex6, luv, 0.0);
}
vec4 Program(vec2 uv) {
  vec2 luv = uv * uV0.r[0].xy;
  float level = Between(Clamp01(textureLod(uTex1, luv, 0.0).r) * uP0.r[0].x, 0.0, 5.0);
  float below = floor(level);
  int i = int(below);
  float part = level - below;
  vec4 c = Level(i, uv, luv);
  if (part > 0.0) c += (Level(min(i + 1, 5), uv, luv) - c) * part;
  return c;
}
#elif POST == 8
vec4 Times(vec4 v, vec4 r[4]) { return v.x * r[0] + v.y * r[1] + v.z * r[2] + v.w * r[3]; }
vec4 Program(vec2 uv) {
  vec4 c2 = uP2.r[0];
  ivec2 depthSize = textureSize(uTex0, 0);
  float depth = DepthTexel(uTex0, FloorInt(uv.x * float(depthSize.x) - 0.125), FloorInt(uv.y * float(depthSize.y) - 0.125));
  if (!(depth < 1.0)) return vec4(0.0, 0.0, 0.0, 1.0);
  vec2 pixel = gl_FragCoord.xy;
  vec4 p = Times(vec4(pixel.x * c2.x - 1.0, 1.0 - pixel.y * c2.y, 0.0, 1.0), uP0.r);
  if (!(abs(p.w) > 1e-20)) return vec4(0.0, 0.0, 0.0, 1.0);
  float n = uP3.r[0].x, far = uP3.r[0].y;
  vec3 ray = p.xyz / p.w;
  if (!(ray.z > 0.0) || !(far > n && n > 0.0)) return vec4(0.0, 0.0, 0.0, 1.0);
  float z = n * far / (far - depth * (far - n));
  float k = z / ray.z;
  vec3 point = vec3(ray.x * k, ray.y * k, z);
  float len = sqrt(dot(point, point));
  if (!(len > 0.0 && len < 1e30)) return vec4(0.0, 0.0, 0.0, 1.0);
  float reach = far > 0.0 ? min(len, far) : len;
  ivec2 size = textureSize(uTex1, 0);
  int px = FloorInt(pixel.x), py = FloorInt(pixel.y);
  float offset = float((px & 3) + 4 * (py & 3)) * 0.0625;
  float lit = 0.0;
  for (int i = 0; i < 8; ++i) {
    float t = (float(i) + offset) * 0.125 * reach / len;
    vec4 s = Times(vec4(point * t, 1.0), uP1.r);
    float w = s.w != 0.0 ? s.w : 1.0;
    vec3 q = s.xyz / w;
    if (abs(q.x) <= 1.0 && abs(q.y) <= 1.0 && q.z >= 0.0 && q.z <= 1.0) {
      int tx = FloorInt((q.x * 0.25 + 0.75) * float(size.x)), ty = FloorInt((0.5 - q.y * 0.5) * float(size.y));
      lit += q.z <= DepthTexel(uTex1, clamp(tx, size.x / 2, size.x - 1), ty) ? 1.0 : 0.0;
    } else {
      lit += 1.0;
    }
  }
  float amount = c2.w * lit * 0.125 * (1.0 - exp(-reach * c2.z * 0.01));
  return vec4(amount, amount, amount, 1.0);
}
#endif

void main() { oColor = clamp(Program(vTexcoord) * vColor, 0.0, 1.0); }
)";

// The other post-process programs (PROGRAM: 1 glare, 2 lumi2, 3 aa, 4 grad, 5 the copy with its
// strip), as gpu_post.cpp computes
// them: the pass's constants at vertex slots 0-1 and pixel slots 0-3 (four vectors each), its
// textures at units 0-6 with the slots' samplers.
constexpr char kGlSpanPostFragment[] = R"(
noperspective in vec4 vColor;
#if TEXTURED
noperspective in vec2 vTexcoord;
#endif
layout(std140, binding = 0) uniform VertexSlot0 { vec4 w[4]; } uV0;
layout(std140, binding = 16) uniform PixelSlot0 { vec4 w[4]; } uP0;
layout(std140, binding = 17) uniform PixelSlot1 { vec4 w[4]; } uP1;
layout(std140, binding = 18) uniform PixelSlot2 { vec4 w[4]; } uP2;
layout(binding = 0) uniform sampler2D uSlot0;
#if PROGRAM == 5
layout(binding = 1) uniform sampler2D uSlot1;
#endif
layout(location = 0) out vec4 oColor;

float Luma(vec4 c) { return c.r * 0.299 + c.g * 0.587 + c.b * 0.114; }
vec4 Tap(vec2 uv) { return textureLod(uSlot0, uv, 0.0); }

void main() {
  vec4 c = vColor;
  vec4 o = c;
  vec4 k0 = uP0.w[0];
#if PROGRAM == 1
  vec4 s = Tap(vTexcoord);
  vec3 b = vec3(s.r > 0.0 ? pow(s.r, k0.z) * k0.w : 0.0, s.g > 0.0 ? pow(s.g, k0.z) * k0.w : 0.0,
                s.b > 0.0 ? pow(s.b, k0.z) * k0.w : 0.0);
  float l = b.r * 0.299 + b.g * 0.587 + b.b * 0.114;
  o = vec4((l + (b - l) * k0.x) * c.rgb, c.a);
#elif PROGRAM == 2
  vec2 off = uV0.w[0].xy;
  vec4 sum = Tap(vTexcoord) * 0.5;
  for (int t = 1; t < 8; ++t) {
    float f = float(t) * 0.125;
    sum += Tap(vec2(vTexcoord.x + off.x * f, vTexcoord.y + off.y * f));
  }
  o = vec4(sum.rgb * k0.x * c.rgb, c.a);
#elif PROGRAM == 3
  vec2 t = 1.0 / vec2(textureSize(uSlot0, 0));
  vec2 uv = vTexcoord;
  vec4 m = Tap(uv), n = Tap(vec2(uv.x, uv.y - t.y)), so = Tap(vec2(uv.x, uv.y + t.y));
  vec4 w = Tap(vec2(uv.x - t.x, uv.y)), e = Tap(vec2(uv.x + t.x, uv.y));
  float lm = Luma(m), ln = Luma(n), ls = Luma(so), lw = Luma(w), le = Luma(e);
  float lo = min(min(min(lm, ln), min(ls, lw)), le);
  float hi = max(max(max(lm, ln), max(ls, lw)), le);
  vec4 r = m;
  if (hi - lo >= max(0.0625, hi * 0.125)) {
    float across = abs(ln + ls - 2.0 * lm), along = abs(lw + le - 2.0 * lm);
    r = across >= along ? (m * 2.0 + n + so) * 0.25 : (m * 2.0 + w + e) * 0.25;
  }
  o = vec4(r.rgb * c.rgb, c.a);
#elif PROGRAM == 4
  vec4 k1 = uP0.w[1], k2 = uP0.w[2];
  vec2 p = gl_FragCoord.xy;
  vec2 d = p - k2.xy;
  float glow = clamp(1.0 - sqrt(d.x * d.x + d.y * d.y) / max(k0.w, 1.0), 0.0, 1.0);
  glow = glow * glow * k2.w;
  float band = clamp(1.0 - max(k2.z - p.y, 0.0) / max(k1.w, 1.0), 0.0, 1.0);
  o = vec4((k0.rgb * glow + k1.rgb * band) * c.rgb, c.a);
#elif PROGRAM == 5
  vec4 at = uV0.w[0];
  vec4 copied = clamp(Tap(vTexcoord) * c, 0.0, 1.0);
  vec3 strip = textureLod(uSlot1, vec2(vTexcoord.x * at.x + at.z, vTexcoord.y * at.y + at.w), 0.0).rgb;
  o = vec4(copied.rgb + strip, copied.a);
#endif
  oColor = clamp(o, 0.0, 1.0);
}
)";

// The programs' texts: a version line and the switches of each, then the shared body.
struct GlProgramStrings {
  std::string vertex, fragment;
};
std::string GlHeader(const char* defines) { return std::string("#version 450 core\n") + defines + "#line 1\n"; }
GlProgramStrings GlPostProgram(int post) {
  std::string directions;
  for (int i = 0; i < 16; ++i) {
    char pair[64];
    std::snprintf(pair, sizeof pair, "%svec2(%.9g, %.9g)", i ? ", " : "", kSsaoDirections[i][0], kSsaoDirections[i][1]);
    directions += pair;
  }
  const std::string defines = "#define POST " + std::to_string(post) + "\n#define DIRECTIONS " + directions + "\n";
  return {GlHeader("#define TEXTURED 1\n") + kGl2DVertex, GlHeader(defines.c_str()) + kGlQuadPostFragment};
}
const GlProgramStrings* GlProgramTexts() {
  static const GlProgramStrings texts[] = {
      {GlHeader("#define TEXTURED 0\n") + kGl2DVertex,
       GlHeader("#define TEXTURED 0\n#define FIXED 1\n#define COMPOSITE 0\n") + kGl2DFragment},
      {GlHeader("#define TEXTURED 1\n") + kGl2DVertex,
       GlHeader("#define TEXTURED 1\n#define FIXED 1\n#define COMPOSITE 0\n") + kGl2DFragment},
      {GlHeader("#define TEXTURED 1\n") + kGl2DVertex,
       GlHeader("#define TEXTURED 1\n#define FIXED 0\n#define COMPOSITE 0\n") + kGl2DFragment},
      {GlHeader("#define TEXTURED 1\n") + kGl2DVertex,
       GlHeader("#define TEXTURED 1\n#define FIXED 0\n#define COMPOSITE 1\n") + kGl2DFragment},
      {GlHeader("#define SKINNED 0\n") + kGl3DVertex, GlHeader("") + kGl3DFragment},
      {GlHeader("#define SKINNED 1\n") + kGl3DVertex, GlHeader("") + kGl3DFragment},
      GlPostProgram(1), GlPostProgram(2), GlPostProgram(3), GlPostProgram(4), GlPostProgram(5), GlPostProgram(6),
      GlPostProgram(7),
      {GlHeader("#define TEXTURED 1\n") + kGl2DVertex, GlHeader("#define TEXTURED 1\n#define PROGRAM 1\n") + kGlSpanPostFragment},
      {GlHeader("#define TEXTURED 1\n") + kGl2DVertex, GlHeader("#define TEXTURED 1\n#define PROGRAM 2\n") + kGlSpanPostFragment},
      {GlHeader("#define TEXTURED 1\n") + kGl2DVertex, GlHeader("#define TEXTURED 1\n#define PROGRAM 3\n") + kGlSpanPostFragment},
      {GlHeader("#define TEXTURED 0\n") + kGl2DVertex, GlHeader("#define TEXTURED 0\n#define PROGRAM 4\n") + kGlSpanPostFragment},
      GlPostProgram(8),
      {GlHeader("#define TEXTURED 1\n") + kGl2DVertex, GlHeader("#define TEXTURED 1\n#define PROGRAM 5\n") + kGlSpanPostFragment},
  };
  static_assert(sizeof(texts) / sizeof(texts[0]) == static_cast<size_t>(GlProgramId::kCount));
  return texts;
}

constexpr uint32_t kGlPaletteMatrices = 256;  // as many as the reference device reads

bool GlIs2D(GlProgramId id) { return id == GlProgramId::kColor2D || id == GlProgramId::kTexture2D ||
                                     id == GlProgramId::kCopy || id == GlProgramId::kComposite; }
bool GlIs3D(GlProgramId id) { return id == GlProgramId::kMesh || id == GlProgramId::kSkinnedMesh; }

// All of the buffer's first count floats, or nothing (the 2D path's all-or-nothing reads).
void GlReadAll(const uint8_t* data, uint32_t size, uint32_t count, float* out) {
  if (data && size >= count * 4) std::memcpy(out, data, count * 4);
}

// As many of the first max floats as the buffer holds, over the defaults (the 3D path's reads);
// the count read.
uint32_t GlReadSome(const uint8_t* data, uint32_t size, uint32_t max, float* out) {
  if (!data) return 0;
  const uint32_t n = size / 4 < max ? size / 4 : max;
  std::memcpy(out, data, static_cast<size_t>(n) * 4);
  return n;
}

}  // namespace

bool GlProgramOf(FixedProgram fixed, KnownShader known, GlProgramId* out) {
  switch (fixed) {
    case FixedProgram::kColor2D: *out = GlProgramId::kColor2D; return true;
    case FixedProgram::kTexture2D: *out = GlProgramId::kTexture2D; return true;
    default: break;
  }
  switch (known) {
    case KnownShader::kMesh: *out = GlProgramId::kMesh; return true;
    case KnownShader::kSkinnedMesh: *out = GlProgramId::kSkinnedMesh; return true;
    case KnownShader::kCopy: *out = GlProgramId::kCopy; return true;
    case KnownShader::kComposite: *out = GlProgramId::kComposite; return true;
    default: return false;
  }
}

bool GlPostProgramOf(PostProgram post, GlProgramId* out) {
  const int i = static_cast<int>(post);
  if (i < 1 || i >= static_cast<int>(PostProgram::kCount)) return false;
  *out = static_cast<GlProgramId>(static_cast<int>(GlProgramId::kPostZconv) + i - 1);
  return true;
}

GlProgramText GlProgramSource(GlProgramId id) {
  const int i = static_cast<int>(id);
  if (i < 0 || i >= static_cast<int>(GlProgramId::kCount)) return {nullptr, nullptr};
  const GlProgramStrings& t = GlProgramTexts()[i];
  return {t.vertex.c_str(), t.fragment.c_str()};
}

int GlProgramBlocks(GlProgramId id, GlBlock out[8]) {
  int n = 0;
  auto add = [&](Stage stage, uint32_t slot, uint32_t bytes) {
    out[n++] = {stage, slot, stage == Stage::kPixel ? 16 + slot : slot, bytes};
  };
  switch (id) {
    case GlProgramId::kColor2D:
    case GlProgramId::kTexture2D:
      add(Stage::kVertex, 0, 32);  // scale, offset
      add(Stage::kPixel, 0, 16);   // threshold, multiply, opaque
      break;
    case GlProgramId::kCopy: break;
    case GlProgramId::kComposite: add(Stage::kPixel, 1, 16); break;  // brightness
    case GlProgramId::kMesh:
    case GlProgramId::kSkinnedMesh:
      add(Stage::kVertex, 0, 192);  // world, view, projection
      add(Stage::kVertex, 1, 32);   // multiplier, offset
      if (id == GlProgramId::kSkinnedMesh) add(Stage::kVertex, 2, kGlPaletteMatrices * 64);
      add(Stage::kVertex, 3, 32);   // fog: scale, end, -, switch, colour
      add(Stage::kVertex, 4, 48);   // sun: direction, on, colour, ambient
      add(Stage::kVertex, 5, 160);  // the sun's shadow map: two matrices, switches, size
      add(Stage::kPixel, 0, 16);    // threshold, multiply, opaque
      break;
    default:
      if (GlIsPostQuadProgram(id)) {
        // Vertex registers 0-1 and pixel registers 0-3, as the pass sets them.
        for (uint32_t r = 0; r < 2; ++r) add(Stage::kVertex, r, 64);
        for (uint32_t r = 0; r < 4; ++r) add(Stage::kPixel, r, 64);
      } else if (GlIsPostProgram(id)) {
        // The other post programs' constant slots, four vectors each.
        add(Stage::kVertex, 0, 64);
        for (uint32_t slot = 0; slot < 3; ++slot) add(Stage::kPixel, slot, 64);
      }
      break;
  }
  return n;
}

void GlFillBlock(GlProgramId id, const GlBlock& block, const uint8_t* data, uint32_t size, uint8_t* out) {
  std::memset(out, 0, block.bytes);
  if (!data) size = 0;
  if (GlIsPostProgram(id)) {
    // As many of the block's floats as the buffer holds, over zeros.
    GlReadSome(data, size, block.bytes / 4, reinterpret_cast<float*>(out));
    return;
  }
  const bool vertex = block.stage == Stage::kVertex, pixel = block.stage == Stage::kPixel;
  if (GlIs2D(id)) {
    if (id == GlProgramId::kComposite) {
      if (pixel && block.slot == 1 && block.bytes >= 16) {
        float brightness[4] = {1, 0, 0, 0};
        GlReadAll(data, size, 4, brightness);
        std::memcpy(out, brightness, 16);
      }
      return;
    }
    if (id == GlProgramId::kCopy) return;
    if (vertex && block.slot == 0 && block.bytes >= 32) {
      float words[8] = {1, 1, 1, 1, 0, 0, 0, 0};
      GlReadAll(data, size, 8, words);
      std::memcpy(out, words, 32);
    } else if (pixel && block.slot == 0 && block.bytes >= 16) {
      float words[3] = {0, 0, 0};
      GlReadAll(data, size, 3, words);
      std::memcpy(out, words, 12);
    }
    return;
  }
  if (!GlIs3D(id)) return;
  if (pixel && block.slot == 0 && block.bytes >= 16) {
    float words[3] = {0, 0, 0};
    GlReadSome(data, size, 3, words);
    std::memcpy(out, words, 12);
    return;
  }
  if (!vertex) return;
  switch (block.slot) {
    case 0:
      // Without all three matrices the reference device draws nothing; zeros put every vertex at
      // w = 0, which clips the whole draw away.
      if (block.bytes >= 192 && data && size >= 192) std::memcpy(out, data, 192);
      return;
    case 1:
      if (block.bytes >= 32) {
        float words[8] = {1, 1, 1, 1, 0, 0, 0, 0};
        GlReadSome(data, size, 8, words);
        std::memcpy(out, words, 32);
      }
      return;
    case 2: {
      if (id != GlProgramId::kSkinnedMesh || block.bytes < kGlPaletteMatrices * 64) return;
      const uint32_t count = GlReadSome(data, size, kGlPaletteMatrices * 16, reinterpret_cast<float*>(out)) / 16;
      // An index past the game's matrices takes its first one (the identity when there is none):
      // the shader indexes all 256, so the rest are copies of that.
      constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      uint8_t fill[64];
      std::memcpy(fill, count > 0 ? static_cast<const void*>(out) : kIdentity, 64);
      for (uint32_t m = count; m < kGlPaletteMatrices; ++m) std::memcpy(out + m * 64, fill, 64);
      return;
    }
    case 3: {
      float words[7] = {};
      if (block.bytes < 32 || GlReadSome(data, size, 7, words) < 7) return;  // no fog block: no fog
      // Linear fog only, with a finite scale below 0 and a finite end: the switch says whether.
      const bool fog = words[3] != 0.0f && words[0] < 0.0f && std::isfinite(words[0]) && std::isfinite(words[1]);
      words[3] = fog ? 1.0f : 0.0f;
      std::memcpy(out, words, 16);
      std::memcpy(out + 16, words + 4, 12);
      return;
    }
    case 4: {
      float words[12] = {};
      if (block.bytes < 48 || GlReadSome(data, size, 12, words) < 12) return;  // sun off
      std::memcpy(out, words, 48);
      return;
    }
    case 5: {
      // The whole block or none (the shadow's switch off), as the reference device reads it.
      float words[40] = {};
      if (block.bytes < 160 || GlReadSome(data, size, 40, words) < 40) return;
      words[33] = std::isfinite(words[33]) ? words[33] : 0.0f;
      words[34] = std::isfinite(words[34]) ? words[34] : 0.0f;
      words[35] = std::isfinite(words[35]) ? words[35] : 0.0f;
      std::memcpy(out, words, 160);
      return;
    }
    default: return;
  }
}

void GlAttributeDefault(GlProgramId id, int location, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = location == 0 ? 1.0f : 0.0f;
  if (location == 1) out[0] = out[1] = out[2] = out[3] = 1.0f;  // a vertex without colour is white
  // Without indices the reference device does not skin: the shader knows this value.
  if (location == 4 && id == GlProgramId::kSkinnedMesh) out[0] = out[1] = out[2] = out[3] = -1.0e9f;
}

int GlFixedAttributes(GlProgramId id, GlFixedAttribute out[4]) {
  if (id == GlProgramId::kColor2D) {
    out[0] = {1, 0, 4, GlFixedAttribute::kUnorm8};
    out[1] = {0, 4, 3, GlFixedAttribute::kFloat};
    return 2;
  }
  if (id == GlProgramId::kPostGrad) {
    out[0] = {1, 0, 4, GlFixedAttribute::kUnorm8};
    out[1] = {0, 4, 3, GlFixedAttribute::kFloat};
    return 2;
  }
  if (id == GlProgramId::kTexture2D || id == GlProgramId::kCopy || id == GlProgramId::kComposite || GlIsPostProgram(id)) {
    out[0] = {2, 0, 2, GlFixedAttribute::kFloat};
    out[1] = {1, 8, 4, GlFixedAttribute::kUnorm8};
    out[2] = {0, 12, 3, GlFixedAttribute::kFloat};
    return 3;
  }
  return 0;
}

uint32_t GlFixedMinStride(GlProgramId id) {
  if (id == GlProgramId::kColor2D || id == GlProgramId::kPostGrad) return 16;
  if (id == GlProgramId::kTexture2D || id == GlProgramId::kCopy || id == GlProgramId::kComposite || GlIsPostProgram(id))
    return 24;
  return 0;
}

void GlMissingTexel(GlProgramId, float out[4]) { out[0] = out[1] = out[2] = out[3] = 1.0f; }

}  // namespace hal::gpu::detail
