#include "models/demo_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "writers/it3_writer.h"
#include "writers/itp_writer.h"

namespace demo_models {
namespace {

constexpr float kPi = 3.14159265358979f;

struct V3 {
  float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kPillarBlue{40, 80, 200};
constexpr Colour kSandstone{205, 175, 120};
constexpr Colour kBaseStone{90, 80, 70}, kBaseTeal{30, 190, 160}, kBaseCap{230, 60, 60};
constexpr Colour kSkyHorizon{150, 190, 235}, kSkyTop{60, 110, 200};
constexpr Colour kWater{30, 90, 160};
constexpr Colour kMoor{105, 128, 78}, kMoorDark{92, 114, 68}, kCliff{120, 98, 74};
constexpr Colour kSignBoard{220, 40, 40}, kSignPost{110, 70, 35};
constexpr Colour kFishGold{235, 160, 40}, kFishFin{200, 90, 30}, kFishEye{20, 20, 20};

// One corner as the packs take it.
struct Corner {
  V3 p;
  Colour colour = kWhite;
  float u = 0, v = 0;
  std::vector<it3::Influence> skin;
};

// A pack being built: its vertices, its triangle list, and (for collision nodes) the triangles.
class Mesh {
 public:
  explicit Mesh(uint32_t mask) : vertices_(mask), mask_(mask) {}

  // A triangle wound so that it is a front face seen from the side outward points to. The
  // field's view turns z-up world space into y-up view space with a mirror, so its front faces
  // have (c1 - c0) x (c2 - c0) pointing away from the viewer; the collision plane
  // (c0 - c1) x (c2 - c1) then points outward.
  void Triangle(const Corner& a, const Corner& b, const Corner& c, V3 outward) {
    const bool flip = Dot(Cross(b.p - a.p, c.p - a.p), outward) > 0.0f;
    const Corner* order[3] = {&a, flip ? &c : &b, flip ? &b : &c};
    for (const Corner* k : order) {
      indices_.push_back(static_cast<uint32_t>(vertices_.Count()));
      Put(*k);
    }
    it3::CollTri t;
    for (int i = 0; i < 3; ++i) t.c[i][0] = order[i]->p.x, t.c[i][1] = order[i]->p.y, t.c[i][2] = order[i]->p.z;
    triangles_.push_back(t);
  }
  void Quad(const Corner& a, const Corner& b, const Corner& c, const Corner& d, V3 outward) {
    Triangle(a, b, c, outward);
    Triangle(a, c, d, outward);
  }

  it3::MeshPack Pack() const { return {vertices_.Block(0), indices_}; }
  const std::vector<it3::CollTri>& Triangles() const { return triangles_; }

 private:
  void Put(const Corner& k) {
    vertices_.Next()
        .Floats(it3::kElemPosition, k.p.x, k.p.y, k.p.z, 1)
        .Bytes4(it3::kElemColor, k.colour.r, k.colour.g, k.colour.b, 255)
        .Floats(it3::kElemTexCoord, k.u, k.v, 0, 0);
    if (mask_ & it3::kElemWeights) {
      uint8_t bones[4], weights[4];
      it3::SkinBytes(k.skin, bones, weights);
      vertices_.Bytes4(it3::kElemWeights, weights[0], weights[1], weights[2], weights[3])
          .Bytes4(it3::kElemIndices, bones[0], bones[1], bones[2], bones[3]);
    }
  }

  it3::VertexBuilder vertices_;
  uint32_t mask_;
  std::vector<uint32_t> indices_;
  std::vector<it3::CollTri> triangles_;
};

Colour Shade(Colour c, float f) {
  auto s = [f](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::lround(v * f), 0L, 255L)); };
  return {s(c.r), s(c.g), s(c.b)};
}

// A box's six faces, each shaded by its direction so that edges show without lighting.
void Box(Mesh* mesh, V3 centre, V3 half, Colour colour) {
  struct Face {
    V3 n, u, v;
    float shade;
  };
  const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1.0f},   {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, 0.55f},
                         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.85f},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.7f},
                         {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 0.92f},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 0.78f}};
  for (const Face& f : faces) {
    Corner k[4];
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
      k[i].p = {centre.x + half.x * (f.n.x + f.u.x * su[i] + f.v.x * sv[i]),
                centre.y + half.y * (f.n.y + f.u.y * su[i] + f.v.y * sv[i]),
                centre.z + half.z * (f.n.z + f.u.z * su[i] + f.v.z * sv[i])};
      k[i].colour = Shade(colour, f.shade);
      k[i].u = 0.5f, k[i].v = 0.5f;
    }
    mesh->Quad(k[0], k[1], k[2], k[3], f.n);
  }
}

it3::Material384 Material(const char* name, const char* texture, bool pointFilter) {
  it3::Material384 m;
  m.name = name;
  m.textures[0] = texture;
  if (pointFilter) m.flags381 = 0x02;
  return m;
}

void Translate(float m[16], V3 at) { m[12] = at.x, m[13] = at.y, m[14] = at.z; }

it3::NodeSpec MeshNode(const std::string& name, const Mesh& mesh, const it3::Material384& material, uint32_t flags = 0) {
  it3::NodeSpec n;
  n.name = name;
  n.flags = flags;
  n.chunks.push_back({"VP11", it3::Vp11Body({mesh.Pack()})});
  n.chunks.push_back({"MAT3", it3::Mat3Body({material})});
  return n;
}

// A hidden collision node: the same triangles as a pack (for its bounds) and as a tree.
it3::NodeSpec CollisionNode(const std::string& name, const Mesh& mesh) {
  it3::NodeSpec n = MeshNode(name, mesh, Material(name.c_str(), kWhiteTexture, false),
                             it3::kFlagCollision | it3::kFlagHidden);
  n.chunks.push_back({"ATRE", it3::CollisionTreeBody(mesh.Triangles())});
  return n;
}

// ---- Textures --------------------------------------------------------------------------------

Bytes Itp(int32_t width, int32_t height, const Bytes& bgra) {
  itp::Options o;
  o.width = width;
  o.height = height;
  o.format = 5;
  o.layout = 5;
  return itp::Write(o, {bgra});
}

// The figure's palette: cells of 4 x 4 texels, u = (cell * 4 + 2) / 16.
enum Cell : int32_t { kTunic = 0, kSkin = 1, kTrousers = 2, kHair = 3 };
constexpr Colour kCellColours[4] = {{230, 120, 40}, {230, 190, 150}, {50, 50, 70}, {70, 45, 30}};
float CellU(Cell c) { return (static_cast<float>(c) * 4.0f + 2.0f) / 16.0f; }

// ---- The figure ------------------------------------------------------------------------------

enum Bone : int32_t { kRoot, kLower, kSpine, kHead, kLarm, kRarm, kLleg, kRleg };

struct BoneRest {
  const char* name;
  int32_t parent;  // -1: the model root
  V3 at;           // relative to the parent
};
// Left is +x: the figure faces -y with z up.
constexpr BoneRest kBoneRest[8] = {
    {"Bone_root", -1, {0, 0, 0}},        {"Bone_lower", kRoot, {0, 0, 0.95f}},
    {"Bone_spine", kLower, {0, 0, 0.2f}}, {"Bone_head", kSpine, {0, 0, 0.35f}},
    {"Bone_Larm", kSpine, {0.29f, 0, 0.27f}}, {"Bone_Rarm", kSpine, {-0.29f, 0, 0.27f}},
    {"Bone_Lleg", kLower, {0.11f, 0, -0.05f}}, {"Bone_Rleg", kLower, {-0.11f, 0, -0.05f}}};

// A ring of a lathed part: height, radius, the palette cell of the band above it, and its
// bone weights.
struct Ring {
  float z, radius;
  Cell cell;
  std::vector<it3::Influence> skin;
};

// A surface of revolution about the vertical line through (cx, cy), closed at both ends; each
// band has its own corners so that its colour does not bleed into the next.
void Lathe(Mesh* mesh, float cx, float cy, const std::vector<Ring>& rings, int32_t segments) {
  auto corner = [&](const Ring& r, int32_t s, Cell cell) {
    const float a = 2.0f * kPi * static_cast<float>(s % segments) / static_cast<float>(segments);
    Corner k;
    k.p = {cx + r.radius * std::cos(a), cy + r.radius * std::sin(a), r.z};
    k.u = CellU(cell);
    k.v = 0.5f;
    k.skin = r.skin;
    return k;
  };
  const bool down = rings.front().z > rings.back().z;
  for (size_t i = 0; i + 1 < rings.size(); ++i) {
    const Ring& a = rings[i];
    const Ring& b = rings[i + 1];
    for (int32_t s = 0; s < segments; ++s) {
      const float mid = 2.0f * kPi * (static_cast<float>(s) + 0.5f) / static_cast<float>(segments);
      const V3 out{std::cos(mid), std::sin(mid), 0.0f};
      const Corner a0 = corner(a, s, a.cell), a1 = corner(a, s + 1, a.cell);
      const Corner b0 = corner(b, s, a.cell), b1 = corner(b, s + 1, a.cell);
      if (a.radius > 0.0f) mesh->Triangle(a0, a1, b1, out);
      if (b.radius > 0.0f) mesh->Triangle(a0, b1, b0, out);
    }
  }
  // Caps: the end rings closed by a fan about their centre.
  for (const bool first : {true, false}) {
    const Ring& r = first ? rings.front() : rings.back();
    if (r.radius <= 0.0f) continue;
    const float up = (first != down) ? -1.0f : 1.0f;
    Corner centre = corner(r, 0, first ? r.cell : rings[rings.size() - 2].cell);
    centre.p = {cx, cy, r.z};
    for (int32_t s = 0; s < segments; ++s) {
      const Cell cell = first ? r.cell : rings[rings.size() - 2].cell;
      mesh->Triangle(centre, corner(r, s, cell), corner(r, s + 1, cell), {0, 0, up});
    }
  }
}

std::vector<it3::Influence> One(Bone b) { return {{b, 1.0f}}; }
std::vector<it3::Influence> Half(Bone a, Bone b) { return {{a, 0.5f}, {b, 0.5f}}; }

Mesh FigureMesh() {
  Mesh mesh(it3::kSkinMask);
  for (const bool left : {true, false}) {
    const float x = left ? 0.11f : -0.11f;
    const Bone leg = left ? kLleg : kRleg;
    Lathe(&mesh, x, -0.01f,
          {{0.0f, 0.075f, kTrousers, One(leg)}, {0.08f, 0.08f, kTrousers, One(leg)},
           {0.45f, 0.075f, kTrousers, One(leg)}, {0.8f, 0.09f, kTrousers, One(leg)},
           {0.95f, 0.1f, kTrousers, Half(leg, kLower)}},
          8);
  }
  // The tunic reaches the knees, flaring out below the belt.
  Lathe(&mesh, 0, 0,
        {{0.5f, 0.25f, kTunic, One(kLower)}, {0.85f, 0.2f, kTunic, One(kLower)}, {1.0f, 0.18f, kTunic, One(kLower)},
         {1.15f, 0.2f, kTunic, Half(kLower, kSpine)}, {1.3f, 0.21f, kTunic, One(kSpine)},
         {1.42f, 0.19f, kTunic, One(kSpine)}, {1.48f, 0.08f, kTunic, One(kSpine)}},
        12);
  Lathe(&mesh, 0, 0, {{1.45f, 0.06f, kSkin, One(kSpine)}, {1.56f, 0.06f, kSkin, Half(kSpine, kHead)}}, 8);
  // The head: a sphere of latitude rings, hair on the upper half.
  {
    const float cz = 1.65f, radius = 0.15f;
    std::vector<Ring> rings;
    for (int32_t i = 0; i <= 7; ++i) {
      const float lat = -kPi / 2 + kPi * static_cast<float>(i) / 7.0f;
      const float r = i == 0 || i == 7 ? 0.0f : radius * std::cos(lat);
      rings.push_back({cz + radius * std::sin(lat), r, i >= 4 ? kHair : kSkin, One(kHead)});
    }
    Lathe(&mesh, 0, 0, rings, 10);
  }
  for (const bool left : {true, false}) {
    const float x = left ? 0.29f : -0.29f;
    const Bone arm = left ? kLarm : kRarm;
    Lathe(&mesh, x, 0,
          {{1.45f, 0.065f, kTunic, Half(arm, kSpine)}, {1.3f, 0.06f, kTunic, One(arm)},
           {1.1f, 0.055f, kSkin, One(arm)}, {0.84f, 0.05f, kSkin, One(arm)}, {0.79f, 0.03f, kSkin, One(arm)}},
          8);
  }
  return mesh;
}

float Degrees(float d) { return d * kPi / 180.0f; }

// A bone's pose at a frame of the timeline: its turn about x (and the root's and spine's
// offsets) per motion. Frame 0 is the rest pose: every turn and offset is 0 there.
struct BonePose {
  V3 offset{0, 0, 0};
  float turnX = 0.0f;
};

float JumpHeight(float q) {
  // Crouch, rise, air, land.
  static constexpr float kKeys[][2] = {{0, 0}, {8, -0.2f}, {14, 0.3f}, {22, 0.9f}, {30, 0.3f}, {34, -0.15f}, {39, 0}};
  for (size_t i = 0; i + 1 < std::size(kKeys); ++i) {
    if (q > kKeys[i + 1][0]) continue;
    const float t = (q - kKeys[i][0]) / (kKeys[i + 1][0] - kKeys[i][0]);
    return kKeys[i][1] + (kKeys[i + 1][1] - kKeys[i][1]) * t;
  }
  return 0.0f;
}

// The rod held out in front: the right arm forward, the left a little lower, the body leaning in.
constexpr float kHoldRight = -60.0f, kHoldLeft = -45.0f, kHoldSpine = 5.0f;

void HoldPose(Bone bone, float amount, BonePose* p) {
  if (bone == kRarm) p->turnX = Degrees(kHoldRight) * amount;
  if (bone == kLarm) p->turnX = Degrees(kHoldLeft) * amount;
  if (bone == kSpine) p->turnX = Degrees(kHoldSpine) * amount;
}

float Ramp(float t, float from, float to) { return std::clamp((t - from) / (to - from), 0.0f, 1.0f); }

// The fishing motions, each starting and ending in the hold pose except the cast (from rest) and
// putting the rod away (to rest).
void FishingPose(Bone bone, int32_t frame, BonePose* p) {
  int32_t r = kFirstFishingRange;
  while (r + 1 < static_cast<int32_t>(std::size(kRanges)) && frame > kRanges[r].last) ++r;
  const FrameRange& range = kRanges[r];
  const float q = static_cast<float>(frame - range.first);
  const float t = q / static_cast<float>(range.last - range.first);
  const float wave = std::sin(2.0f * kPi * t);
  const std::string name = range.name;
  if (name == "fcast") {
    // Wind up behind the head, throw forward past the hold, settle into it.
    const float wind = Ramp(t, 0.0f, 0.35f), throwing = Ramp(t, 0.35f, 0.6f), settle = Ramp(t, 0.6f, 1.0f);
    const float right = 120.0f * wind - 190.0f * throwing + (kHoldRight + 70.0f) * settle;
    if (bone == kRarm) p->turnX = Degrees(right);
    if (bone == kLarm) p->turnX = Degrees(kHoldLeft) * settle;
    if (bone == kSpine) p->turnX = Degrees(-10.0f * wind + 25.0f * throwing - (15.0f - kHoldSpine) * settle);
    if (bone == kRleg) p->turnX = Degrees(15.0f) * throwing * (1.0f - settle);
  } else if (name == "fwait") {
    HoldPose(bone, 1.0f, p);
    if (bone == kRarm) p->turnX += Degrees(3.0f) * wave;
    if (bone == kSpine) p->offset.z = 0.008f * wave;
  } else if (name == "fturn") {
    HoldPose(bone, 1.0f, p);
    if (bone == kLleg || bone == kRleg) p->turnX = (bone == kLleg ? 1.0f : -1.0f) * Degrees(15.0f) * wave;
  } else if (name == "fstrike") {
    HoldPose(bone, 1.0f, p);
    const float jerk = Ramp(t, 0.0f, 0.3f);
    if (bone == kRarm || bone == kLarm) p->turnX -= Degrees(50.0f) * jerk;
    if (bone == kSpine) p->turnX -= Degrees(15.0f) * jerk;
  } else if (name == "ffail") {
    // The arms drop and the head hangs, then the rod comes up again.
    HoldPose(bone, 1.0f, p);
    const float slump = std::sin(kPi * t);
    if (bone == kRarm || bone == kLarm) p->turnX += Degrees(40.0f) * slump;
    if (bone == kHead) p->turnX = Degrees(20.0f) * slump;
    if (bone == kSpine) p->turnX += Degrees(12.0f) * slump;
  } else if (name == "fhit") {
    HoldPose(bone, 1.0f, p);
    const float up = Ramp(q, 0.0f, 4.0f);
    if (bone == kRarm || bone == kLarm) p->turnX -= Degrees(40.0f) * up;
    if (bone == kSpine) p->turnX -= Degrees(20.0f) * up;
  } else if (name == "fpull") {
    HoldPose(bone, 1.0f, p);
    if (bone == kRarm) p->turnX += Degrees(10.0f) * wave;
    if (bone == kLarm) p->turnX -= Degrees(10.0f) * wave;
  } else if (name == "fbrace") {
    // Leaning back against the fish, the feet apart, a shake in the arms.
    HoldPose(bone, 1.0f, p);
    const float in = Ramp(q, 0.0f, 4.0f), shake = std::sin(8.0f * kPi * t);
    if (bone == kRarm || bone == kLarm) p->turnX -= Degrees(30.0f + 3.0f * shake) * in;
    if (bone == kSpine) p->turnX -= Degrees(25.0f) * in;
    if (bone == kLleg) p->turnX = -Degrees(20.0f) * in;
    if (bone == kRleg) p->turnX = Degrees(20.0f) * in;
    if (bone == kRoot) p->offset.z = -0.06f * in;
  } else if (name == "fland") {
    // The rod swung up over the head and back down.
    HoldPose(bone, 1.0f, p);
    const float lift = std::sin(kPi * t);
    if (bone == kRarm || bone == kLarm) p->turnX -= Degrees(90.0f) * lift;
    if (bone == kSpine) p->turnX -= Degrees(15.0f) * lift;
  } else if (name == "fshow") {
    // The catch held up in the left hand, the rod lowered in the right.
    const float in = Ramp(q, 0.0f, 6.0f);
    if (bone == kLarm) p->turnX = Degrees(kHoldLeft - (150.0f + kHoldLeft) * in);
    if (bone == kRarm) p->turnX = Degrees(kHoldRight + 30.0f * in);
    if (bone == kSpine) p->turnX = Degrees(kHoldSpine - 10.0f * in);
    if (bone == kHead) p->turnX = -Degrees(10.0f) * in + Degrees(2.0f) * wave * in;
  } else {
    HoldPose(bone, 1.0f - t, p);
  }
}

BonePose PoseAt(Bone bone, int32_t frame) {
  BonePose p;
  const bool leftSide = bone == kLarm || bone == kLleg;
  const float side = leftSide ? 1.0f : -1.0f;
  if (frame <= kRanges[0].last) {
    const float phase = 2.0f * kPi * static_cast<float>(frame - kRanges[0].first) / 60.0f;
    if (bone == kSpine) p.offset.z = 0.012f * std::sin(phase);
    if (bone == kHead) p.turnX = Degrees(2.0f) * std::sin(phase);
    if (bone == kLarm || bone == kRarm) p.turnX = side * Degrees(static_cast<float>(kWaitSwayDegrees)) * std::sin(phase);
  } else if (frame <= kRanges[1].last) {
    const float phase = 2.0f * kPi * static_cast<float>(frame - kRanges[1].first) / 40.0f;
    if (bone == kLleg || bone == kRleg) p.turnX = side * Degrees(25.0f) * std::sin(phase);
    if (bone == kLarm || bone == kRarm) p.turnX = -side * Degrees(20.0f) * std::sin(phase);
    if (bone == kRoot) p.offset.z = 0.03f * std::fabs(std::sin(phase));
  } else if (frame <= kRanges[2].last) {
    const float phase = 2.0f * kPi * static_cast<float>(frame - kRanges[2].first) / 24.0f;
    if (bone == kLleg || bone == kRleg) p.turnX = side * Degrees(45.0f) * std::sin(phase);
    if (bone == kLarm || bone == kRarm) p.turnX = -side * Degrees(40.0f) * std::sin(phase);
    if (bone == kSpine) p.turnX = Degrees(12.0f);
    if (bone == kRoot) p.offset.z = 0.06f * std::fabs(std::sin(phase));
  } else if (frame <= kRanges[3].last) {
    const float q = static_cast<float>(frame - kRanges[3].first);
    const float h = JumpHeight(q);
    if (bone == kRoot) p.offset.z = h;
    const float crouch = std::min(0.0f, h) / -0.2f;  // 0 .. 1
    const float air = std::max(0.0f, h) / 0.9f;
    if (bone == kLleg || bone == kRleg) p.turnX = Degrees(30.0f) * crouch - Degrees(15.0f) * air;
    if (bone == kSpine) p.turnX = Degrees(20.0f) * crouch;
    if (bone == kLarm || bone == kRarm) p.turnX = -Degrees(70.0f) * air;
  } else if (frame <= kRanges[4].last) {
    // A swing of the right arm from raised behind to low in front, the body turning with it.
    const float t = static_cast<float>(frame - kRanges[4].first) / static_cast<float>(kRanges[4].last - kRanges[4].first);
    const float wind = std::min(t / 0.3f, 1.0f), strike = std::clamp((t - 0.3f) / 0.3f, 0.0f, 1.0f);
    const float back = 1.0f - std::clamp((t - 0.7f) / 0.3f, 0.0f, 1.0f);  // the return to rest
    if (bone == kRarm) p.turnX = (Degrees(130.0f) * wind - Degrees(200.0f) * strike) * back;
    if (bone == kSpine) p.turnX = (-Degrees(10.0f) * wind + Degrees(25.0f) * strike) * back;
    if (bone == kLleg) p.turnX = -Degrees(20.0f) * strike * back;
    if (bone == kRleg) p.turnX = Degrees(15.0f) * strike * back;
  } else if (frame <= kRanges[5].last) {
    // The guard: both arms raised in front, the body low, held.
    const float t = std::min(static_cast<float>(frame - kRanges[5].first) / 4.0f, 1.0f);
    if (bone == kLarm || bone == kRarm) p.turnX = -Degrees(80.0f) * t;
    if (bone == kSpine) p.turnX = Degrees(10.0f) * t;
    if (bone == kRoot) p.offset.z = -0.08f * t;
  } else {
    FishingPose(bone, frame, &p);
  }
  return p;
}

it3::Bytes BoneTracks(Bone bone) {
  std::vector<it3::TrsKey> keys;
  const float axis[3] = {1, 0, 0};
  for (const FrameRange& r : kRanges) {
    // Every second frame, and always the range's last one.
    for (int32_t f = r.first;; f = std::min(f + 2, r.last)) {
      const BonePose p = PoseAt(bone, f);
      it3::TrsKey k;
      k.frame = f;
      const V3 at = kBoneRest[bone].at;
      k.translation[0] = at.x + p.offset.x;
      k.translation[1] = at.y + p.offset.y;
      k.translation[2] = at.z + p.offset.z;
      it3::RotationKey(axis, p.turnX, k.rotation);
      keys.push_back(k);
      if (f == r.last) break;
    }
  }
  return it3::Kan5Body(it3::TrsTracks(keys, true));
}

}  // namespace

Bytes BuildGroundTexture() {
  // Two by two cells over 8 x 8 units of ground: each ground tile maps the whole picture.
  constexpr int32_t kSide = 64;
  Bytes rgba(static_cast<size_t>(kSide) * kSide * 4);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const uint8_t grey = ((x / 32) + (y / 32)) % 2 == 0 ? 200 : 90;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
      p[0] = p[1] = p[2] = grey;
      p[3] = 255;
    }
  return Itp(kSide, kSide, rgba);
}

namespace {

Bytes PaletteTexture(const Colour (&colours)[4]) {
  constexpr int32_t kWidth = 16, kHeight = 4;
  Bytes bgra(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const Colour c = colours[x / 4];
      uint8_t* p = &bgra[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
      // The format's texels are stored blue first.
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
    }
  return Itp(kWidth, kHeight, bgra);
}

// The monster's palette: the figure's cells recoloured, a green hide over dark limbs.
constexpr Colour kMonsterColours[4] = {{70, 160, 60}, {150, 200, 90}, {30, 60, 30}, {20, 35, 20}};
// The other two members: the leader's cells with a yellow and a magenta tunic.
constexpr Colour kMemberColours[2][4] = {{{225, 205, 45}, {230, 190, 150}, {50, 50, 70}, {70, 45, 30}},
                                         {{190, 60, 200}, {230, 190, 150}, {50, 50, 70}, {70, 45, 30}}};

}  // namespace

Bytes BuildCharTexture() { return PaletteTexture(kCellColours); }
Bytes BuildMonsterTexture() { return PaletteTexture(kMonsterColours); }
Bytes BuildMemberTexture(int32_t which) { return PaletteTexture(kMemberColours[which & 1]); }

Bytes BuildMap() {
  std::vector<it3::NodeSpec> nodes;
  it3::NodeSpec root;
  root.name = "demo01";
  root.children = {"ground", "cliff", "moor", "pillars", "wall", "water", "CA_ground", "CA_wall", "CK_view",
                   "FN_edge", "WL_water", "DLight"};
  nodes.push_back(root);

  // The ground: 8 x 8 tiles of 8 units, each showing the whole checker picture.
  Mesh ground(it3::kMeshMask);
  constexpr int32_t kTiles = 8;
  const float tile = kGroundSize / kTiles, h = kGroundSize / 2;
  for (int32_t j = 0; j < kTiles; ++j)
    for (int32_t i = 0; i < kTiles; ++i) {
      const float x0 = -h + tile * static_cast<float>(i), y0 = -h + tile * static_cast<float>(j);
      Corner k[4];
      const float dx[4] = {0, 1, 1, 0}, dy[4] = {0, 0, 1, 1};
      for (int c = 0; c < 4; ++c) {
        k[c].p = {x0 + tile * dx[c], y0 + tile * dy[c], 0.0f};
        k[c].u = dx[c];
        k[c].v = 1.0f - dy[c];
      }
      ground.Quad(k[0], k[1], k[2], k[3], {0, 0, 1});
    }
  nodes.push_back(MeshNode("ground", ground, Material("ground", kGroundTexture, true)));

  // Scenery only, with no collision: the ground's edge is a cliff that drops to a moor below
  // the fall zone, and the moor runs on past the fog's end, so every view down or out over the
  // edge meets land and the horizon melts into the sky.
  Mesh cliff(it3::kMeshMask);
  {
    constexpr int32_t kSteps = 8;
    const float step = kGroundSize / kSteps;
    const V3 outward[4] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (int32_t side = 0; side < 4; ++side)
      for (int32_t i = 0; i < kSteps; ++i) {
        const float a = -h + step * static_cast<float>(i), b = a + step;
        const V3 o = outward[side];
        // Along the side: the tangent turns the outward normal a quarter to the left.
        auto at = [&](float t, float z) { return V3{o.x * h - o.y * t, o.y * h + o.x * t, z}; };
        Corner k[4];
        k[0].p = at(a, 0.0f), k[1].p = at(b, 0.0f), k[2].p = at(b, kMoorDepth), k[3].p = at(a, kMoorDepth);
        for (Corner& c : k) c.colour = kCliff, c.u = c.v = 0.5f;
        cliff.Quad(k[0], k[1], k[2], k[3], o);
      }
  }
  nodes.push_back(MeshNode("cliff", cliff, Material("cliff", kWhiteTexture, false)));
  Mesh moor(it3::kMeshMask);
  {
    constexpr float kCellSide = 32.0f;
    const int32_t cells = static_cast<int32_t>(2.0f * kMoorReach / kCellSide);
    for (int32_t j = 0; j < cells; ++j)
      for (int32_t i = 0; i < cells; ++i) {
        const float x0 = -kMoorReach + kCellSide * static_cast<float>(i);
        const float y0 = -kMoorReach + kCellSide * static_cast<float>(j);
        if (x0 >= -h && x0 + kCellSide <= h && y0 >= -h && y0 + kCellSide <= h) continue;  // under the ground
        Corner k[4];
        const float dx[4] = {0, 1, 1, 0}, dy[4] = {0, 0, 1, 1};
        for (int c = 0; c < 4; ++c) {
          k[c].p = {x0 + kCellSide * dx[c], y0 + kCellSide * dy[c], kMoorDepth};
          // Hazier with distance, to the sky's horizon colour at the moor's far edge.
          const Colour near = (i + j) % 2 ? kMoorDark : kMoor;
          const float d = std::sqrt(k[c].p.x * k[c].p.x + k[c].p.y * k[c].p.y);
          const float t = std::clamp((d - 2.0f * h) / (kMoorReach - 2.0f * h), 0.0f, 1.0f);
          auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
          k[c].colour = {mix(near.r, kSkyHorizon.r), mix(near.g, kSkyHorizon.g), mix(near.b, kSkyHorizon.b)};
          k[c].u = k[c].v = 0.5f;
        }
        moor.Quad(k[0], k[1], k[2], k[3], {0, 0, 1});
      }
  }
  nodes.push_back(MeshNode("moor", moor, Material("moor", kWhiteTexture, false)));

  Mesh pillars(it3::kMeshMask);
  for (const float x : {-kPillarAt, kPillarAt})
    for (const float y : {-kPillarAt, kPillarAt})
      Box(&pillars, {x, y, kPillarHeight / 2}, {kPillarSide / 2, kPillarSide / 2, kPillarHeight / 2}, kPillarBlue);
  nodes.push_back(MeshNode("pillars", pillars, Material("pillar", kWhiteTexture, false)));

  Mesh wall(it3::kMeshMask);
  const V3 wallCentre{0, kWallY, kWallHeight / 2}, wallHalf{kWallLength / 2, kWallThickness / 2, kWallHeight / 2};
  Box(&wall, wallCentre, wallHalf, kSandstone);
  nodes.push_back(MeshNode("wall", wall, Material("wall", kWhiteTexture, false)));

  // The pond: its water drawn as a flat box standing on the ground.
  Mesh water(it3::kMeshMask);
  Box(&water, {kPondX, kPondY, kPondDepth / 2}, {kPondHalf, kPondHalf, kPondDepth / 2}, kWater);
  nodes.push_back(MeshNode("water", water, Material("water", kWhiteTexture, false)));

  // Collision: the ground as two triangles, the wall as its box.
  Mesh groundHit(it3::kMeshMask);
  {
    Corner k[4];
    const float sx[4] = {-h, h, h, -h}, sy[4] = {-h, -h, h, h};
    for (int c = 0; c < 4; ++c) k[c].p = {sx[c], sy[c], 0.0f};
    groundHit.Quad(k[0], k[1], k[2], k[3], {0, 0, 1});
  }
  nodes.push_back(CollisionNode("CA_ground", groundHit));
  Mesh wallHit(it3::kMeshMask);
  Box(&wallHit, wallCentre, wallHalf, kWhite);
  nodes.push_back(CollisionNode("CA_wall", wallHit));
  // What the camera's eye stays out of: the ground, the four pillars and the wall. Without it the
  // eye passes into a pillar and the leader behind it is lost from view.
  Mesh viewHit(it3::kMeshMask);
  {
    Corner k[4];
    const float sx[4] = {-h, h, h, -h}, sy[4] = {-h, -h, h, h};
    for (int c = 0; c < 4; ++c) k[c].p = {sx[c], sy[c], 0.0f};
    viewHit.Quad(k[0], k[1], k[2], k[3], {0, 0, 1});
  }
  for (const float x : {-kPillarAt, kPillarAt})
    for (const float y : {-kPillarAt, kPillarAt})
      Box(&viewHit, {x, y, kPillarHeight / 2}, {kPillarSide / 2, kPillarSide / 2, kPillarHeight / 2}, kWhite);
  Box(&viewHit, wallCentre, wallHalf, kWhite);
  nodes.push_back(CollisionNode("CK_view", viewHit));
  // The fall zone: a kill surface a little below the ground, all round it and well beyond, so a
  // leader who steps off the edge is taken back to the last safe ground at once.
  Mesh edgeHit(it3::kMeshMask);
  {
    constexpr float kBelow = -4.0f, kReach = 64.0f;
    const float o = h + kReach;
    const float bands[4][4] = {{-o, -o, o, -h}, {-o, h, o, o}, {-o, -h, -h, h}, {h, -h, o, h}};
    for (const auto& b : bands) {
      Corner k[4];
      const float sx[4] = {b[0], b[2], b[2], b[0]}, sy[4] = {b[1], b[1], b[3], b[3]};
      for (int c = 0; c < 4; ++c) k[c].p = {sx[c], sy[c], kBelow};
      // Faced both ways: the fall test looks up at it from far below.
      edgeHit.Quad(k[0], k[1], k[2], k[3], {0, 0, 1});
      edgeHit.Quad(k[0], k[1], k[2], k[3], {0, 0, -1});
    }
  }
  nodes.push_back(CollisionNode("FN_edge", edgeHit));
  // The pond's surface, which fishing finds water by; the ground beneath it is its floor.
  Mesh waterHit(it3::kMeshMask);
  {
    Corner k[4];
    const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    for (int c = 0; c < 4; ++c) k[c].p = {kPondX + kPondHalf * sx[c], kPondY + kPondHalf * sy[c], kPondDepth};
    waterHit.Quad(k[0], k[1], k[2], k[3], {0, 0, 1});
  }
  nodes.push_back(CollisionNode("WL_water", waterHit));

  // The sun: its y row is the direction the light travels, 45 degrees down.
  it3::NodeSpec sun;
  sun.name = "DLight";
  const float s = 0.5f, d = -std::sqrt(0.5f);
  const V3 y{s, -s, d};
  const V3 x{std::sqrt(0.5f), std::sqrt(0.5f), 0.0f};  // level and across the light
  const V3 z = Cross(x, y);
  const float m[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 20, 1};
  std::copy(m, m + 16, sun.matrix);
  nodes.push_back(sun);
  return it3::ModelBytes(nodes);
}

// The world map's areas in model units: world position (200 + 2 x, 200 - 2 y). The southern half
// holds the demo field's area round the world picture's centre, the northern half one empty
// area above it.
Bytes BuildLayerMap() {
  std::vector<it3::NodeSpec> nodes;
  it3::NodeSpec root;
  root.name = "demo01_map";
  root.children = {"demo01_ground", "demo01_wall", "demo01_pond"};
  nodes.push_back(root);
  // Thin slabs: the mesh bounds (the ground's 64 units plus the grid margin) size the grid.
  const float h = kGroundSize / 2;
  Mesh ground(it3::kMeshMask);
  Box(&ground, {0, 0, -0.05f}, {h, h, 0.05f}, kSandstone);
  nodes.push_back(MeshNode("demo01_ground", ground, Material("ground", kWhiteTexture, false)));
  Mesh wall(it3::kMeshMask);
  Box(&wall, {0, kWallY, 0.1f}, {kWallLength / 2, kWallThickness / 2, 0.1f}, kBaseStone);
  nodes.push_back(MeshNode("demo01_wall", wall, Material("wall", kWhiteTexture, false)));
  Mesh pond(it3::kMeshMask);
  Box(&pond, {kPondX, kPondY, 0.05f}, {kPondHalf, kPondHalf, 0.05f}, kWater);
  nodes.push_back(MeshNode("demo01_pond", pond, Material("water", kWhiteTexture, false)));
  return it3::ModelBytes(nodes);
}

Bytes BuildWorldAreas() {
  std::vector<it3::NodeSpec> nodes;
  it3::NodeSpec root;
  root.name = "wmaparea";
  root.children = {"_south", "_north"};
  nodes.push_back(root);
  it3::NodeSpec south;
  south.name = "_south";
  south.children = {"demo_field"};
  nodes.push_back(south);
  Mesh field(it3::kMeshMask);
  Box(&field, {0, 0, 0.5f}, {10, 10, 0.5f}, kWhite);
  it3::NodeSpec fieldNode = MeshNode("demo_field", field, Material("area", kWhiteTexture, false));
  fieldNode.children = {"demo_field_hit"};
  nodes.push_back(fieldNode);
  // What the world pick's segment (height 0 down to -10) hits: the area's square just below 0.
  Mesh fieldHit(it3::kMeshMask);
  {
    Corner k[4];
    const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    for (int c = 0; c < 4; ++c) k[c].p = {10 * sx[c], 10 * sy[c], -1.0f};
    fieldHit.Quad(k[0], k[1], k[2], k[3], {0, 0, 1});
  }
  nodes.push_back(CollisionNode("demo_field_hit", fieldHit));
  Mesh north(it3::kMeshMask);
  Box(&north, {0, 60, 0.5f}, {20, 20, 0.5f}, kWhite);
  nodes.push_back(MeshNode("_north", north, Material("area", kWhiteTexture, false)));
  return it3::ModelBytes(nodes);
}

Bytes BuildSign() {
  std::vector<it3::NodeSpec> nodes;
  it3::NodeSpec root;
  root.name = "mat6001";
  root.children = {"sign"};
  nodes.push_back(root);
  // Square in plan, so it reads the same at any of the headings a spot gives it.
  Mesh sign(it3::kMeshMask);
  Box(&sign, {0, 0, 1.0f}, {0.08f, 0.08f, 1.0f}, kSignPost);
  Box(&sign, {0, 0, 2.2f}, {0.5f, 0.5f, 0.4f}, kSignBoard);
  nodes.push_back(MeshNode("sign", sign, Material("mat6001", kWhiteTexture, false)));
  return it3::ModelBytes(nodes);
}

Bytes BuildFish() {
  std::vector<it3::NodeSpec> nodes;
  it3::NodeSpec root;
  root.name = "fish_carp";
  root.children = {"body"};
  nodes.push_back(root);
  Mesh fish(it3::kMeshMask);
  Box(&fish, {0, 0, 0}, {0.07f, 0.22f, 0.11f}, kFishGold);
  Box(&fish, {0, 0.28f, 0}, {0.02f, 0.07f, 0.12f}, kFishFin);  // the tail
  Box(&fish, {0, 0, 0.13f}, {0.015f, 0.1f, 0.03f}, kFishFin);  // the back fin
  Box(&fish, {0, -0.16f, 0.04f}, {0.075f, 0.02f, 0.02f}, kFishEye);
  nodes.push_back(MeshNode("body", fish, Material("fish_carp", kWhiteTexture, false)));
  return it3::ModelBytes(nodes);
}

Bytes BuildFishPicture() {
  constexpr int32_t w = kFishPictureWidth, h = kFishPictureHeight;
  Bytes bgra(static_cast<size_t>(w) * h * 4, 0);
  auto put = [&bgra](int32_t x, int32_t y, Colour c) {
    uint8_t* p = &bgra[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4];
    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const float bx = (static_cast<float>(x) - 54.0f) / 44.0f, by = (static_cast<float>(y) - 32.0f) / 20.0f;
      const float tx = static_cast<float>(x) - 96.0f, ty = std::fabs(static_cast<float>(y) - 32.0f);
      const float ex = static_cast<float>(x) - 26.0f, ey = static_cast<float>(y) - 28.0f;
      if (ex * ex + ey * ey <= 9.0f) put(x, y, kFishEye);
      else if (bx * bx + by * by <= 1.0f) put(x, y, kFishGold);
      else if (tx >= 0.0f && tx <= 26.0f && ty <= 4.0f + tx * 0.75f) put(x, y, kFishFin);  // the tail
    }
  return Itp(w, h, bgra);
}

Bytes BuildSky() {
  std::vector<it3::NodeSpec> nodes;
  it3::NodeSpec root;
  root.name = "demo01_sky";
  root.children = {"sky"};
  nodes.push_back(root);
  // A whole sphere seen from inside: the sky above the horizon, the horizon's colour below it,
  // so that no view of the field shows the clear colour.
  Mesh dome(it3::kMeshMask);
  constexpr int32_t kSegments = 24, kRings = 8;
  auto colourAt = [](float t) {
    auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
    return Colour{mix(kSkyHorizon.r, kSkyTop.r), mix(kSkyHorizon.g, kSkyTop.g), mix(kSkyHorizon.b, kSkyTop.b)};
  };
  auto point = [](float elevation, int32_t s) {
    const float a = 2.0f * kPi * static_cast<float>(s % kSegments) / kSegments;
    return V3{kSkyRadius * std::cos(elevation) * std::cos(a), kSkyRadius * std::cos(elevation) * std::sin(a),
              kSkyRadius * std::sin(elevation)};
  };
  std::vector<float> elevations = {-kPi / 2, -0.8f, -0.2f};
  for (int32_t r = 0; r <= kRings; ++r) elevations.push_back(kPi / 2 * static_cast<float>(r) / kRings);
  for (size_t r = 0; r + 1 < elevations.size(); ++r)
    for (int32_t s = 0; s < kSegments; ++s) {
      Corner k[4];
      const float e[2] = {elevations[r], elevations[r + 1]};
      const int32_t seg[4] = {s, s + 1, s + 1, s};
      const int32_t row[4] = {0, 0, 1, 1};
      for (int c = 0; c < 4; ++c) {
        k[c].p = point(e[row[c]], seg[c]);
        k[c].colour = colourAt(std::max(0.0f, e[row[c]]) / (kPi / 2));
        k[c].u = k[c].v = 0.5f;
      }
      const V3 inward{-(k[0].p.x + k[2].p.x), -(k[0].p.y + k[2].p.y), -(k[0].p.z + k[2].p.z)};
      if (r == 0) {
        dome.Triangle(k[0], k[2], k[3], inward);  // the bottom ring meets at the lower pole
      } else if (r + 2 == elevations.size()) {
        dome.Triangle(k[0], k[1], k[2], inward);  // the top ring meets at the pole
      } else {
        dome.Quad(k[0], k[1], k[2], k[3], inward);
      }
    }
  nodes.push_back(MeshNode("sky", dome, Material("sky", kWhiteTexture, false)));
  return it3::ModelBytes(nodes);
}

namespace {

// The figure under a root name of its own, its body drawn with the material of that name.
Bytes FigureModel(const char* name, const char* texture) {
  std::vector<it3::NodeSpec> nodes;
  it3::NodeSpec root;
  root.name = name;
  root.children = {"body", "Bone_root", "Atari_body"};
  nodes.push_back(root);

  const Mesh mesh = FigureMesh();
  it3::NodeSpec body = MeshNode("body", mesh, Material(name, texture, true));
  body.chunks.push_back({"BON3", it3::Bon3Body("Bone_root", CharBones(), CharBones())});
  nodes.push_back(body);

  for (int32_t b = 0; b < 8; ++b) {
    it3::NodeSpec bone;
    bone.name = kBoneRest[b].name;
    bone.flags = it3::kFlagKeyAnimated;
    Translate(bone.matrix, kBoneRest[b].at);
    for (int32_t c = 0; c < 8; ++c)
      if (kBoneRest[c].parent == b) bone.children.push_back(kBoneRest[c].name);
    if (b == kLarm) bone.children.push_back("Null_tg_Lhand");
    if (b == kRarm) bone.children.push_back("Null_tg_Rhand");
    bone.chunks.push_back({"KAN5", BoneTracks(static_cast<Bone>(b))});
    nodes.push_back(bone);
  }
  for (const char* name : {"Null_tg_Lhand", "Null_tg_Rhand"}) {
    it3::NodeSpec hand;
    hand.name = name;
    Translate(hand.matrix, {0, 0, -0.6f});
    nodes.push_back(hand);
  }
  // The body's volume: a vertical cylinder over the figure's height, which other bodies push
  // against and attacks hit.
  it3::NodeSpec volume;
  volume.name = "Atari_body";
  volume.flags = it3::kFlagCylinderVolume | it3::kFlagBodyVolume | it3::kFlagHurtVolume;
  const float r = 0.3f;
  const float lo[4] = {-r, -r, 0.0f, r}, hi[4] = {r, r, kCharHeight, 0.0f}, sphere[4] = {0, 0, kCharHeight / 2, 0.9f};
  volume.chunks.push_back({"BBOX", it3::BoundsBody(lo, hi, sphere)});
  nodes.push_back(volume);
  return it3::ModelBytes(nodes);
}

// The wave-defence base: a stone plinth, a teal tower and a red cap, unskinned and still, with
// a body volume round the tower that enemies hit.
Bytes BaseModel() {
  std::vector<it3::NodeSpec> nodes;
  it3::NodeSpec root;
  root.name = "obj_kess03";
  root.children = {"body", "Atari_body"};
  nodes.push_back(root);
  Mesh mesh(it3::kMeshMask);
  Box(&mesh, {0, 0, kBasePlinth / 2}, {kBaseSide / 2, kBaseSide / 2, kBasePlinth / 2}, kBaseStone);
  Box(&mesh, {0, 0, kBasePlinth + kBaseTower / 2}, {kBaseSide / 4, kBaseSide / 4, kBaseTower / 2}, kBaseTeal);
  Box(&mesh, {0, 0, kBaseHeight - 0.2f}, {kBaseSide / 3, kBaseSide / 3, 0.2f}, kBaseCap);
  nodes.push_back(MeshNode("body", mesh, Material("obj_kess03", kWhiteTexture, false)));
  it3::NodeSpec volume;
  volume.name = "Atari_body";
  volume.flags = it3::kFlagCylinderVolume | it3::kFlagBodyVolume | it3::kFlagHurtVolume;
  const float r = kBaseSide / 2;
  const float lo[4] = {-r, -r, 0.0f, r}, hi[4] = {r, r, kBaseHeight, 0.0f}, sphere[4] = {0, 0, kBaseHeight / 2, 1.4f};
  volume.chunks.push_back({"BBOX", it3::BoundsBody(lo, hi, sphere)});
  nodes.push_back(volume);
  return it3::ModelBytes(nodes);
}

}  // namespace

Bytes BuildBase() { return BaseModel(); }
Bytes BuildCharacter() { return FigureModel("pc_demo", kCharTexture); }
Bytes BuildMonster() { return FigureModel("mons_demo", kMonsterTexture); }
Bytes BuildMember(int32_t which) {
  return FigureModel(which == 0 ? "pc_demo2" : "pc_demo3", kMemberTextures[which & 1]);
}

std::vector<File> AllFiles() {
  return {{kMapModel, BuildMap()},
          {kLayerModel, BuildLayerMap()},
          {kWorldAreaModel, BuildWorldAreas()},
          {kSkyModel, BuildSky()},
          {kSignModel, BuildSign()},
          {kGroundTexture, BuildGroundTexture()},
          {kCharModel, BuildCharacter()},
          {kCharTexture, BuildCharTexture()},
          {kMonsterModel, BuildMonster()},
          {kMonsterTexture, BuildMonsterTexture()},
          {kMemberModels[0], BuildMember(0)},
          {kMemberTextures[0], BuildMemberTexture(0)},
          {kMemberModels[1], BuildMember(1)},
          {kMemberTextures[1], BuildMemberTexture(1)},
          {kBaseModel, BuildBase()},
          {kFishModel, BuildFish()},
          {kFishPicture, BuildFishPicture()}};
}

}  // namespace demo_models
