// The demo fountain drawn by the reference device: the demo's effect file played by a manager
// with one worker (the random draws come in one order), stepped a fixed number of frames from a
// seeded generator, its packets drawn through the renderer's built-in 3D path and compared with
// the stored picture (VELMARCH_WRITE_PICTURES=1 writes it anew).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "effect/effect_bridge.h"
#include "effect/effect_draw.h"
#include "effect/effect_packet.h"
#include "effect/pyrel_manager.h"
#include "effect_fixture.h"
#include "hal/crt_rand.h"
#include "hal/image.h"
#include "libmisc/filesystem.h"
#include "models/demo_effects.h"
#include "render/draw2d_fixture.h"
#include "render/kernel/shader_list.h"
#include "support/temp_dir.h"

namespace {

const std::string kStored = std::string(VELMARCH_SOURCE_DIR) + "/tests/data/effect/fountain.png";
constexpr int32_t kWidth = 480, kHeight = 270;

// A camera at eye looking at a point, z up (rows for row vectors, depth growing away).
Matrix44 View(const float eye[3], const float at[3]) {
  float f[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float& c : f) c /= fl;
  float r[3] = {f[1], -f[0], 0.0f};  // up (0, 0, 1) x forward
  const float rl = std::sqrt(r[0] * r[0] + r[1] * r[1]);
  for (float& c : r) c /= rl;
  const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  Matrix44 v = IdentityMatrix;
  for (int32_t i = 0; i < 3; ++i) {
    v.m[4 * i + 0] = r[i];
    v.m[4 * i + 1] = u[i];
    v.m[4 * i + 2] = f[i];
  }
  v.m[12] = -(r[0] * eye[0] + r[1] * eye[1] + r[2] * eye[2]);
  v.m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
  v.m[14] = -(f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2]);
  return v;
}

Matrix44 Perspective(float fovY, float aspect, float n, float f) {
  Matrix44 p{};
  const float ys = 1.0f / std::tan(fovY / 2.0f);
  p.m[0] = ys / aspect;
  p.m[5] = ys;
  p.m[10] = f / (f - n);
  p.m[11] = 1.0f;
  p.m[14] = -n * f / (f - n);
  return p;
}

class FountainPicture : public Draw2DFixture {
 protected:
  FountainPicture() : Draw2DFixture(kWidth, kHeight) {}
  void SetUp() override {
    if (!FileSystemStarted()) CaptureStdout([] { FileSystemStart(); });
    Draw2DFixture::SetUp();
    // The demo data's programs: the built-in 3D path is drawn as the demo's mesh program.
    LoadShaderListFrom(kernel(), VELMARCH_DEMO_DIR);
  }
};

// One plain packet over the whole picture, drawn by the built-in path under the render states
// the packet asks for; the pixel it leaves over a known background.
TEST_F(FountainPicture, PlainPacketsDrawWithTheirBlendCullAndAlphaTestStates) {
  struct Case {
    const char* what;
    PacketStates states;
    uint8_t alpha;
    bool mirrored;  // wound the other way round on the screen
    int32_t red;    // the pixel's red, -1: the background's
  };
  const Case cases[] = {
      {"alpha blend", {0, 0, 2, 1, 4}, 128, false, 110},
      {"added, scaled by alpha", {1, 0, 2, 1, 4}, 128, false, 120},
      {"the source less the background", {4, 0, 2, 1, 4}, 128, false, 80},
      {"alpha below the reference is not drawn", {0, 0, 2, 200, 4}, 128, false, -1},
      {"back faces culled", {0, 0, 0, 1, 4}, 255, true, -1},
      {"front faces kept", {0, 0, 0, 1, 4}, 255, false, 200},
      {"no face culled", {0, 0, 2, 1, 4}, 255, true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = std::make_unique<CPyrelManager>();
    m->root = kernel();
    m->drawState.Reset();
    std::vector<void*> pointers(8, nullptr);
    m->packetPointers = pointers.data();
    m->drawPacketCapacity = 4;
    m->frameCounter = m->drawnFrame = 1;
    EffectElement element{};
    element.shapeType = 1;
    element.shaderType = 2;
    EffectInstance instance{};
    instance.element = &element;
    const float x = c.mirrored ? -1.0f : 1.0f;
    EffectVertex24 v[4] = {{0, 0, {200, 100, 50, c.alpha}, {-x, 1, 0.5f}},
                           {0, 0, {200, 100, 50, c.alpha}, {x, 1, 0.5f}},
                           {0, 0, {200, 100, 50, c.alpha}, {-x, -1, 0.5f}},
                           {0, 0, {200, 100, 50, c.alpha}, {x, -1, 0.5f}}};
    DrawPacket p{};
    p.instance = &instance;
    p.manager = m.get();
    p.valid = 1;
    p.vertexType = 1;
    p.primitive = 1;
    p.vertexCount = 4;
    p.byteCount = sizeof v;
    p.vertices = v;
    p.world = IdentityMatrix;
    for (float& k : p.colourMul) k = 1.0f;
    for (int32_t& t : p.texIds) t = -1;
    p.states = c.states;
    pointers[4] = &p;
    m->drawListCount = 1;
    Open();
    SetState(kernel(), kStateClear, static_cast<int32_t>(0xFF143C28u), 0);  // red 20
    PyrelDrawGroup(m.get(), -1, 0, 0, &IdentityMatrix, &IdentityMatrix, -1, nullptr, -1, nullptr);
    Close();
    const int32_t red = static_cast<int32_t>(At(kWidth / 2, kHeight / 2) & 0xFFu);
    EXPECT_NEAR(red, c.red < 0 ? 20 : c.red, 2);
  }
}

TEST_F(FountainPicture, AFixedFrameMatchesTheStoredPicture) {
  TempDir root{"fountain"};
  for (const demo_effects::File& f : demo_effects::AllFiles()) root.Write(f.path, f.bytes);
  ResetEffectArea();
  EffectInstall();
  // Each effect's stream starts from the run's seed (the kernel took one from the clock).
  hal::CrtSrand(126);
  hal::SetCrtRunSeed(126);
  PyrelSettings s = TestSettings(1, 1024, 1024);
  s.drawPacketCapacity = 1024;
  const std::string effects = root.path() + "/efx_ze9";
  const std::string textures = effects + "/tex";
  s.effectRoot = effects.c_str();
  s.textureFolder = textures.c_str();
  s.textures = mgr();
  s.root = kernel();
  auto manager = std::make_unique<ScopedManager>(s);
  CPyrelManager* m = manager->get();
  const EffectDataHandle fountain = EffectBridge::LoadEffectFile(m, demo_effects::kFountainLoadName);
  ASSERT_NE(fountain, 0u);

  const float eye[3] = {0.0f, -7.0f, 2.0f}, at[3] = {0.0f, 0.0f, 1.3f};
  const Matrix44 view = View(eye, at);
  const Matrix44 projection = Perspective(0.9f, static_cast<float>(kWidth) / kHeight, 0.1f, 100.0f);
  PyrelPlayParams play = PlayParams();
  play.dataHandle = fountain;
  play.effectId = demo_effects::kEmitterId;
  ASSERT_NE(PyrelPlayEffect(m, 0, &play), 0u);
  // 60 frames: sprites in flight, the first ones bursting where they land.
  for (int32_t frame = 0; frame < 60; ++frame) {
    if (frame == 59) { ASSERT_TRUE(PyrelQueueGlobalParams(m)); }
    PyrelUpdate(m, -1, 1.0f, &view, &projection, 1, 1);
    PyrelSync(m);
  }
  ASSERT_EQ(m->drawnFrame, m->frameCounter);
  EXPECT_GT(m->collectedPackets, 30u);

  Open();
  SetState(kernel(), kStateClear, static_cast<int32_t>(0xFF101828u), 0);
  PyrelDrawGroup(m, -1, demo_effects::kFountainDrawKey, 0, &view, &projection, -1, nullptr, -1, nullptr);
  EXPECT_GT(m->drawStats.vertices, 200u);
  Close();

  std::vector<uint32_t> got(static_cast<size_t>(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) got[static_cast<size_t>(y) * kWidth + x] = At(x, y) | 0xFF000000u;
  const char* write = std::getenv("VELMARCH_WRITE_PICTURES");
  if (write && write[0] == '1') {
    ASSERT_EQ(hal::image::WritePngFile(kStored.c_str(), reinterpret_cast<const uint8_t*>(got.data()), kWidth, kHeight,
                                       kWidth * 4),
              hal::image::Status::kOk);
  }
  hal::image::Picture stored;
  ASSERT_EQ(hal::image::DecodePngFile(kStored.c_str(), 4096, &stored), hal::image::Status::kOk) << kStored;
  ASSERT_EQ(stored.width, kWidth);
  ASSERT_EQ(stored.height, kHeight);
  int64_t differing = 0;
  std::string first;
  for (size_t p = 0; p < got.size(); ++p) {
    const uint32_t c = stored.argb[p];
    const uint32_t want = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16 | 0xFF000000u;
    if (want == got[p]) continue;
    if (differing++ == 0) first = std::to_string(p % kWidth) + "," + std::to_string(p / kWidth);
  }
  EXPECT_EQ(differing, 0) << "first at " << first;
  // The fountain lights the middle of the picture, not its corners.
  const uint32_t background = got[0] & 0xFFFFFFu;
  int64_t lit = 0;
  for (uint32_t p : got) lit += (p & 0xFFFFFFu) != background;
  EXPECT_GT(lit, 1500);

  EffectBridge::ReleaseEffectFile(m, fountain, true);
  manager.reset();
  ResetEffectArea();
}

}  // namespace
