#include "models/title_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "libmisc/maths.h"
#include "writers/it3_writer.h"

namespace title_model {
namespace {

constexpr float kPi = 3.14159265f;
// Element mask of the packs: position, colour, texture coordinate, blend weights and indices.
constexpr uint32_t kPosition = 0x1, kColor = 0x40, kTexCoord = 0x100, kWeights = 0x1000, kIndices = 0x4000;
constexpr uint32_t kMeshMask = kPosition | kColor | kTexCoord;
constexpr uint32_t kSkinMask = kMeshMask | kWeights | kIndices;
// Node flag of nodes whose key-frame animation drives their matrix.
constexpr uint32_t kAnimated = 0x100000;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Colour {
  uint8_t r, g, b;
};

struct Scheme {
  Colour back, front, bar, bannerNear, bannerFar;
};

Scheme SchemeOf(int variant) {
  if (variant == 2) return {{120, 30, 40}, {220, 220, 235}, {60, 60, 70}, {200, 40, 50}, {90, 20, 30}};
  return {{40, 70, 170}, {235, 190, 70}, {170, 40, 40}, {230, 200, 120}, {150, 110, 40}};
}

struct Vec3f {
  float x, y, z;
};

// A box's six faces, each a quad wound clockwise as seen from outside (the front face rule of
// the renderer's cull mode 0), with the texture over each face and one colour shaded per face.
void AddBox(it3::VertexBuilder* v, std::vector<uint32_t>* indices, Vec3f centre, Vec3f half, Colour colour) {
  struct Face {
    Vec3f normal, u, v;  // outward normal, the face's right and up directions
    float shade;
  };
  const Face faces[6] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 1.0f},    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, 0.5f},
                         {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0.7f},  {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.7f},
                         {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 0.85f},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, 0.6f}};
  for (const Face& f : faces) {
    const uint32_t first = static_cast<uint32_t>(v->Count());
    // Corners (-u -v), (+u -v), (+u +v), (-u +v) of the face.
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
      auto axis = [&](float n, float u, float w, float h) { return n + u * su[k] + w * sv[k] + 0.0f * h; };
      const float x = centre.x + half.x * axis(f.normal.x, f.u.x, f.v.x, 0);
      const float y = centre.y + half.y * axis(f.normal.y, f.u.y, f.v.y, 0);
      const float z = centre.z + half.z * axis(f.normal.z, f.u.z, f.v.z, 0);
      v->Next()
          .Floats(kPosition, x, y, z, 1)
          .Bytes4(kColor, static_cast<uint8_t>(colour.r * f.shade), static_cast<uint8_t>(colour.g * f.shade),
                  static_cast<uint8_t>(colour.b * f.shade), 255)
          .Floats(kTexCoord, (su[k] + 1) * 0.5f, (1 - sv[k]) * 0.5f, 0, 0);
    }
    // (-u-v, +u+v, +u-v) and (-u-v, -u+v, +u+v) turn clockwise seen against the normal.
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) indices->push_back(first + i);
  }
}

it3::Material384 Material(const char* name) {
  it3::Material384 m;
  m.name = name;
  m.textures[0] = kTexture;
  return m;
}

it3::Key KeyAt(int32_t frame, float x, float y, float z, float w, bool first) {
  it3::Key k;
  k.frame = frame;
  k.value[0] = x, k.value[1] = y, k.value[2] = z, k.value[3] = w;
  k.type = first ? 0x84 : 0x04;  // linear; the first key makes the track loop
  return k;
}

// Translation and scale held, rotation about an axis by angle(frame), keyed every 5 frames.
it3::Bytes Motion(Vec3f position, Vec3f axis, float (*angle)(float)) {
  it3::Tracks t;
  t.track[0].push_back(KeyAt(0, position.x, position.y, position.z, 0, true));
  t.track[2].push_back(KeyAt(0, 1, 1, 1, 0, true));
  for (int32_t f = 0; f <= kFrames; f += 5) {
    const float s = std::sin(angle(static_cast<float>(f)) * 0.5f), c = std::cos(angle(static_cast<float>(f)) * 0.5f);
    // The pose's quaternion turns the other way from a matrix built with the same angle.
    t.track[1].push_back(KeyAt(f, -axis.x * s, -axis.y * s, -axis.z * s, c, f == 0));
  }
  return it3::Kan5Body(t);
}

float BannerWeight(int32_t column, int32_t bone) {
  // Columns 0-2 on bone 0, 3 shared by 0 and 1, 4 on 1, 5 shared by 1 and 2, 6-8 on bone 2.
  static const float kWeights[9][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, 0},
                                       {0, 0.5f, 0.5f}, {0, 0, 1},   {0, 0, 1},       {0, 0, 1}};
  return kWeights[column][bone];
}

// Bone k sits kBoneStep along the strip from bone k - 1.
constexpr float kBoneStep = kBannerLength * 3.0f / 8.0f;

// A point of the strip (local x along it, y across) posed by the bones at frame f: each bone
// turns by the bend about z at its own origin; the point follows its bones by their weights.
void PosedBannerPoint(int32_t column, float x, float y, float frame, float* outX, float* outY) {
  const float bend = BannerBend(frame);
  float bx = 0, by = 0, angle = 0;  // bone origin and accumulated turn
  float sumX = 0, sumY = 0;
  for (int32_t b = 0; b < kBannerBones; ++b) {
    if (b > 0) {
      bx += kBoneStep * std::cos(angle);
      by += kBoneStep * std::sin(angle);
    }
    angle += bend;
    const float w = BannerWeight(column, b);
    if (w == 0.0f) continue;
    // The point in bone b's rest frame, then turned by the bone's pose.
    const float lx = x - kBoneStep * static_cast<float>(b), ly = y;
    sumX += w * (bx + lx * std::cos(angle) - ly * std::sin(angle));
    sumY += w * (by + lx * std::sin(angle) + ly * std::cos(angle));
  }
  *outX = sumX;
  *outY = sumY;
}

}  // namespace

float EmblemTurn(float frame) { return 0.25f * std::sin(2.0f * kPi * frame / static_cast<float>(kFrames)); }
float BannerBend(float frame) { return 0.03f * std::cos(2.0f * kPi * frame / static_cast<float>(kFrames)); }

void BannerPoint(float along, float across, float frame, float* x, float* y) {
  // The column whose weights the point takes: the nearest one.
  const int32_t column = std::clamp(static_cast<int32_t>(std::lround(along / kBannerLength * kBannerSegments)), 0,
                                    kBannerSegments);
  PosedBannerPoint(column, along, across, frame, x, y);
  *x += kBannerLeft;
  *y += kBannerY;
}

std::vector<uint8_t> Build(int variant) {
  const Scheme scheme = SchemeOf(variant);
  it3::Writer w;
  w.Chunk("INFO", it3::InfoBody("Title", kIdentity, 0));
  w.Chunk("CHID", it3::ChildrenBody({"Emblem", "Banner", "Bone_banner0"}));

  // The emblem: a large back plate, a smaller front plate well in front of it, and a bar
  // between them, wider than both; it turns about its vertical axis.
  float emblemMatrix[16];
  std::copy(kIdentity, kIdentity + 16, emblemMatrix);
  emblemMatrix[13] = kEmblemY;
  emblemMatrix[14] = kDepth;
  w.Chunk("INFO", it3::InfoBody("Emblem", emblemMatrix, kAnimated));
  {
    it3::VertexBuilder v(kMeshMask);
    std::vector<uint32_t> indices;
    // Back to front, so that the picture holds with the depth test off as well.
    // The layers lie well apart in depth: at 4,000 units a unit of depth is a few steps of the
    // depth buffer only.
    AddBox(&v, &indices, {0, 0, 2.0f}, {0.8f, 0.8f, 0.2f}, scheme.back);
    AddBox(&v, &indices, {0, -0.05f, 0}, {1.2f, 0.12f, 1.0f}, scheme.bar);
    AddBox(&v, &indices, {0, 0, -2.0f}, {0.45f, 0.45f, 0.2f}, scheme.front);
    w.Chunk("VP11", it3::Vp11Body({{v.Block(0), indices}}));
    w.Chunk("MAT3", it3::Mat3Body({Material("emblem")}));
  }
  w.Chunk("KAN5", Motion({0, kEmblemY, kDepth}, {0, 1, 0}, EmblemTurn));

  // The banner: a strip of eight segments on three bones, built in its frame-0 pose (the pose
  // the skin binding takes as its rest), with the colour running from one end to the other.
  // The skin's bone matrices take the root bone's frame-0 place as the mesh's, so the mesh node
  // sits there too, turned like the first bone, and its vertices are in that turned frame.
  const float rest = BannerBend(0.0f);
  float bannerMatrix[16];
  std::copy(kIdentity, kIdentity + 16, bannerMatrix);
  bannerMatrix[0] = std::cos(rest), bannerMatrix[1] = std::sin(rest);
  bannerMatrix[4] = -std::sin(rest), bannerMatrix[5] = std::cos(rest);
  bannerMatrix[12] = kBannerLeft;
  bannerMatrix[13] = kBannerY;
  bannerMatrix[14] = kDepth;
  w.Chunk("INFO", it3::InfoBody("Banner", bannerMatrix, 0));
  {
    it3::VertexBuilder v(kSkinMask);
    std::vector<uint32_t> indices;
    for (int32_t c = 0; c <= kBannerSegments; ++c) {
      const float x = kBannerLength * static_cast<float>(c) / kBannerSegments;
      const float t = static_cast<float>(c) / kBannerSegments;
      const Colour colour{static_cast<uint8_t>(scheme.bannerNear.r + (scheme.bannerFar.r - scheme.bannerNear.r) * t),
                          static_cast<uint8_t>(scheme.bannerNear.g + (scheme.bannerFar.g - scheme.bannerNear.g) * t),
                          static_cast<uint8_t>(scheme.bannerNear.b + (scheme.bannerFar.b - scheme.bannerNear.b) * t)};
      uint8_t bones[4] = {0, 0, 0, 0}, weights[4] = {0, 0, 0, 0};
      int32_t k = 0;
      for (int32_t b = 0; b < kBannerBones; ++b) {
        const float weight = BannerWeight(c, b);
        if (weight == 0.0f) continue;
        bones[k] = static_cast<uint8_t>(b + 1);  // blend index 1 names the first bone
        weights[k] = static_cast<uint8_t>(weight * 255.0f + 0.5f);
        ++k;
      }
      for (const float y : {-kBannerHeight * 0.5f, kBannerHeight * 0.5f}) {
        float px = 0, py = 0;
        PosedBannerPoint(c, x, y, 0.0f, &px, &py);
        const float lx = px * std::cos(rest) + py * std::sin(rest), ly = -px * std::sin(rest) + py * std::cos(rest);
        v.Next()
            .Floats(kPosition, lx, ly, 0, 1)
            .Bytes4(kColor, colour.r, colour.g, colour.b, 255)
            .Floats(kTexCoord, x / kBannerHeight * 0.25f, y > 0 ? 0.0f : 1.0f, 0, 0)
            .Bytes4(kWeights, weights[0], weights[1], weights[2], weights[3])
            .Bytes4(kIndices, bones[0], bones[1], bones[2], bones[3]);
      }
    }
    for (uint32_t c = 0; c < static_cast<uint32_t>(kBannerSegments); ++c) {
      const uint32_t bottom = 2 * c, top = 2 * c + 1;
      // Clockwise seen from the camera (towards +z): bottom-left, top-right, bottom-right.
      for (uint32_t i : {bottom, top + 2, bottom + 2, bottom, top, top + 2}) indices.push_back(i);
    }
    w.Chunk("VP11", it3::Vp11Body({{v.Block(0), indices}}));
    w.Chunk("MAT3", it3::Mat3Body({Material("banner")}));
    const std::vector<std::string> bones = {"Bone_banner0", "Bone_banner1", "Bone_banner2"};
    w.Chunk("BON3", it3::Bon3Body("Bone_banner0", bones, bones));
  }

  // The bones: a chain along the strip, each turning about z by the bend.
  for (int32_t b = 0; b < kBannerBones; ++b) {
    float m[16];
    std::copy(kIdentity, kIdentity + 16, m);
    const Vec3f at = b == 0 ? Vec3f{kBannerLeft, kBannerY, kDepth} : Vec3f{kBoneStep, 0, 0};
    m[12] = at.x, m[13] = at.y, m[14] = at.z;
    // The frame-0 turn is in the matrix too, so that the rest pose is the keyed one.
    const float a = BannerBend(0.0f);
    m[0] = std::cos(a), m[1] = std::sin(a), m[4] = -std::sin(a), m[5] = std::cos(a);
    w.Chunk("INFO", it3::InfoBody("Bone_banner" + std::to_string(b), m, kAnimated));
    if (b + 1 < kBannerBones) w.Chunk("CHID", it3::ChildrenBody({"Bone_banner" + std::to_string(b + 1)}));
    w.Chunk("KAN5", Motion(at, {0, 0, 1}, BannerBend));
  }
  return w.Data();
}

std::vector<uint8_t> BuildGuideArrow() {
  it3::Writer w;
  w.Chunk("INFO", it3::InfoBody("Arrow", kIdentity, 0));
  it3::VertexBuilder v(kMeshMask);
  // An arrow in the x-y plane pointing along -y, the way the game turns it towards its target:
  // a shaft and a head, 1.5 units long (outline points: across, along, for one unit).
  const float outline[7][2] = {{-0.1f, -0.5f}, {0.1f, -0.5f}, {0.1f, 0.1f}, {0.3f, 0.1f},
                               {0.0f, 0.5f},   {-0.3f, 0.1f}, {-0.1f, 0.1f}};
  constexpr float kSize = 1.5f;
  for (const auto& p : outline)
    v.Next().Floats(kPosition, p[0] * kSize, -p[1] * kSize, 0, 1).Bytes4(kColor, 235, 190, 70, 255).Floats(kTexCoord, 0.5f, 0.5f, 0, 0);
  std::vector<uint32_t> indices;
  // Each triangle in both windings, so the arrow shows from above and below.
  for (const auto& t : {std::array<uint32_t, 3>{0, 1, 2}, {0, 2, 6}, {3, 4, 5}})
    for (uint32_t i : {t[0], t[1], t[2], t[0], t[2], t[1]}) indices.push_back(i);
  w.Chunk("VP11", it3::Vp11Body({{v.Block(0), indices}}));
  w.Chunk("MAT3", it3::Mat3Body({Material("arrow")}));
  return w.Data();
}

bool CheckPlacement(std::string* error) {
  Matrix44 projection;
  MatrixPerspective(&projection, 0.001745f, 1.76471f, 10.0f, 5000.0f);
  auto screen = [&](float x, float y, float z, float* sx, float* sy) {
    const Vec4 p{x, y, z, 1};
    Vec4 out;
    Vec3Project(&out, &p, &projection);
    *sx = (out.x + 1.0f) * 0.5f * 1920.0f;
    *sy = (1.0f - out.y) * 0.5f * 1080.0f;
  };
  struct Area {
    const char* piece;
    float left, top, right, bottom;  // screen pixels the piece must stay in
  };
  // Above the title items (y 607 and below) and the logo banner, across most of the width.
  const Area emblem{"emblem", 420, 40, 1500, 600}, banner{"banner", 100, 20, 1820, 400};
  auto within = [&](const Area& a, float x, float y, float z) {
    float sx = 0, sy = 0;
    screen(x, y, z, &sx, &sy);
    if (sx >= a.left && sx <= a.right && sy >= a.top && sy <= a.bottom) return true;
    char text[160];
    std::snprintf(text, sizeof text, "the %s's point (%g, %g, %g) lands at (%.0f, %.0f), outside (%g, %g)-(%g, %g)",
                  a.piece, x, y, z, sx, sy, a.left, a.top, a.right, a.bottom);
    *error = text;
    return false;
  };
  // The emblem's corners at its widest turn.
  for (float turn : {-0.25f, 0.0f, 0.25f})
    for (float x : {-1.2f, 1.2f})
      for (float y : {-0.8f, 0.8f})
        for (float z : {-2.2f, 2.2f}) {
          const float rx = x * std::cos(turn) + z * std::sin(turn), rz = -x * std::sin(turn) + z * std::cos(turn);
          if (!within(emblem, rx, kEmblemY + y, kDepth + rz)) return false;
        }
  // The banner's edge points over the motion.
  for (int32_t f = 0; f < kFrames; f += 10)
    for (int32_t c = 0; c <= kBannerSegments; ++c)
      for (float y : {-kBannerHeight * 0.5f, kBannerHeight * 0.5f}) {
        float px = 0, py = 0;
        BannerPoint(kBannerLength * static_cast<float>(c) / kBannerSegments, y, static_cast<float>(f), &px, &py);
        if (!within(banner, px, py, kDepth)) return false;
      }
  return true;
}

}  // namespace title_model
