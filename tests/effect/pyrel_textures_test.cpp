// The two default textures in the real texture manager on the reference device.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effect/effect_bridge.h"
#include "effect_fixture.h"
#include "render/texture/tex_mgr.h"
#include "support/kernel_harness.h"

namespace {

class PyrelTextures : public testing::Test {
 protected:
  PyrelTextures() : mgr_(std::make_unique<CTexMgr_Y>()), harness_(KernelHarness::WithTexMgr(mgr_.get())) {}
  void SetUp() override { ASSERT_EQ(harness_.Start(), 1); }
  void TearDown() override { harness_.Stop(); }
  PyrelSettings Settings() {
    PyrelSettings s = TestSettings(1, 16, 8);
    s.textures = mgr_.get();
    return s;
  }
  uint32_t Pixel(int32_t slot) const { return KernelHarness::Pixel(mgr_->records[slot].texture, 3, 5); }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
};

}  // namespace

TEST_F(PyrelTextures, StartUpCreatesTheFlatNormalAndTheTransparentTexture) {
  {
    ScopedManager m(Settings());
    const int32_t flat = m->flatNormalTexture, trans = m->transparentTexture;
    ASSERT_GE(flat, 0);
    ASSERT_GE(trans, 0);
    EXPECT_EQ(FindTexByName(mgr_.get(), "*flat_n*", 0), flat);
    EXPECT_EQ(FindTexByName(mgr_.get(), "*trans*", 0), trans);
    EXPECT_EQ(TexWidth(mgr_.get(), flat), 32);
    EXPECT_EQ(TexHeight(mgr_.get(), trans), 32);
    EXPECT_EQ(Pixel(flat), 0xFFFF7F7Fu);   // planes are blue, green, red: a flat normal (0.5, 0.5, 1)
    EXPECT_EQ(Pixel(trans), 0x00FFFFFFu);  // white, alpha 0
    EXPECT_EQ(mgr_->records[flat].blendFlag, 0);
    EXPECT_EQ(mgr_->records[trans].blendFlag, 1);
    EXPECT_EQ(mgr_->keep[flat], 1);  // scene group releases keep them
    mgr_->ReleaseGroup(0);
    EXPECT_EQ(FindTexByName(mgr_.get(), "*trans*", 0), trans);
    EXPECT_EQ(m.log().find("CreateTex"), std::string::npos);
  }
  // Shutdown gave both slots back.
  EXPECT_EQ(FindTexByName(mgr_.get(), "*flat_n*", 0), -1);
  EXPECT_EQ(FindTexByName(mgr_.get(), "*trans*", 0), -1);
}

TEST_F(PyrelTextures, AnExistingNameKeepsItsSlot) {
  uint8_t grey[32 * 32 * 3];
  std::memset(grey, 0x40, sizeof grey);
  const int32_t existing = CreateTex(mgr_.get(), "*flat_n*", 32, 32, grey, nullptr, 0);
  ASSERT_GE(existing, 0);
  ScopedManager m(Settings());
  EXPECT_NE(m.log().find("CreateTex: This name is already used."), std::string::npos);
  EXPECT_EQ(m->flatNormalTexture, existing);
  EXPECT_EQ(Pixel(existing), 0xFF404040u);
}

// A layer draw binds the used part of a loaded texture; the whole of one that is not there.
TEST_F(PyrelTextures, LayerBindingsTakeTheUsedPartOfTheTexture) {
  std::vector<uint8_t> pixels(256 * 128 * 3, 0x80);
  const int32_t slot = CreateTex(mgr_.get(), "layer_a", 256, 128, pixels.data(), nullptr, 0);
  ASSERT_GE(slot, 0);
  const struct {
    int32_t texture, width, height;
    float right, bottom;
  } cases[] = {{slot, 64, 32, 0.25f, 0.25f}, {slot, 256, 128, 1.0f, 1.0f}, {slot + 1, 64, 32, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    const EffectLayerBinding b = BindLayerTexture(mgr_.get(), c.texture, c.width, c.height);
    EXPECT_EQ(b.texture, c.texture);
    EXPECT_EQ(b.rect[0], 0.0f);
    EXPECT_EQ(b.rect[1], 0.0f);
    EXPECT_EQ(b.rect[2], c.right) << c.width;
    EXPECT_EQ(b.rect[3], c.bottom) << c.height;
  }
}
