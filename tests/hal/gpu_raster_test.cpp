// The reference device's rasteriser of the fixed 2D programs, driven directly on the context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hal/gpu.h"

namespace gpu = hal::gpu;

namespace {

struct TexVertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};

class GpuRaster : public testing::Test {
 protected:
  static constexpr uint32_t kSize = 16;

  void SetUp() override {
    gpu::ResetDefaultDeviceOptions();
    ASSERT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_), gpu::kOk);
    gpu::Texture2DDesc desc;
    desc.width = desc.height = kSize;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindRenderTarget;
    ASSERT_EQ(device_->CreateTexture2D(desc, nullptr, &target_), gpu::kOk);
    ASSERT_EQ(device_->CreateRenderTargetView(target_, nullptr, &view_), gpu::kOk);
    context_->SetRenderTargets(1, &view_, nullptr);
    const gpu::Viewport viewport{0, 0, kSize, kSize, 0, 1};
    context_->SetViewports(1, &viewport);
    const gpu::BufferDesc vb{4096, gpu::Usage::kDynamic, gpu::kBindVertexBuffer, gpu::kCpuWrite, 0, 0};
    ASSERT_EQ(device_->CreateBuffer(vb, nullptr, &vertices_), gpu::kOk);
    context_->SetTopology(gpu::Topology::kTriangleList);
    context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
  }
  void TearDown() override {
    context_->ClearState();
    for (gpu::Object* o : owned_) o->Release();
    gpu::SafeRelease(vertices_);
    gpu::SafeRelease(view_);
    gpu::SafeRelease(target_);
    EXPECT_EQ(device_->LiveObjects(), 0);
    context_->Release();
    device_->Release();
  }

  // A texture of RGBA words (0xAABBGGRR), bound at pixel slot 0 with a sampler.
  void BindTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels, gpu::Filter filter,
                   gpu::AddressMode address) {
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{texels.data(), width * 4, 0};
    gpu::Texture2D* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture2D(desc, &data, &texture), gpu::kOk);
    gpu::ShaderResourceView* srv = nullptr;
    ASSERT_EQ(device_->CreateShaderResourceView(texture, nullptr, &srv), gpu::kOk);
    gpu::SamplerDesc s;
    s.filter = filter;
    s.addressU = s.addressV = address;
    gpu::SamplerState* sampler = nullptr;
    ASSERT_EQ(device_->CreateSamplerState(s, &sampler), gpu::kOk);
    context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv);
    context_->SetSamplers(gpu::Stage::kPixel, 0, 1, &sampler);
    owned_.insert(owned_.end(), {texture, srv, sampler});
  }
  void Clear() {
    const float black[4] = {0, 0, 0, 0};
    context_->ClearRenderTargetView(view_, black);
  }
  // A rectangle of pixels (x0, y0)-(x1, y1) with texture coordinates, as two clockwise triangles.
  void Rect(float x0, float y0, float x1, float y1, float u0, float u1, uint8_t grey = 255, bool reversed = false) {
    auto v = [&](float x, float y, float u, float vv) {
      return TexVertex{u, vv, grey, grey, grey, 255, x / kSize * 2 - 1, 1 - y / kSize * 2, 0};
    };
    std::vector<TexVertex> list = {v(x0, y0, u0, 0), v(x1, y0, u1, 0), v(x1, y1, u1, 1),
                                   v(x0, y0, u0, 0), v(x1, y1, u1, 1), v(x0, y1, u0, 1)};
    if (reversed) std::swap(list[1], list[2]), std::swap(list[4], list[5]);
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context_->Map(vertices_, 0, gpu::MapMode::kWriteDiscard, 0, &mapped), gpu::kOk);
    std::memcpy(mapped.data, list.data(), list.size() * sizeof(TexVertex));
    context_->Unmap(vertices_, 0);
    const uint32_t stride = sizeof(TexVertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context_->Draw(6, 0);
  }
  uint32_t At(uint32_t x, uint32_t y) const {
    uint32_t p;
    std::memcpy(&p, target_->Level(0).bytes + y * target_->Level(0).rowPitch + x * 4, 4);
    return p;
  }
  void Own(gpu::Object* o) { owned_.push_back(o); }

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Texture2D* target_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
  gpu::Buffer* vertices_ = nullptr;
  std::vector<gpu::Object*> owned_;
};

// Texel x of a 4 x 1 texture: red 10, 20, 30, 40; opaque.
std::vector<uint32_t> Ramp() { return {0xFF00000Au, 0xFF000014u, 0xFF00001Eu, 0xFF000028u}; }

TEST_F(GpuRaster, AddressModesOutsideTheTexture) {
  // u runs from -1 to 3 across the target: pixel x samples texel x - 4.
  struct Case {
    gpu::AddressMode mode;
    uint32_t red[16];
  } cases[] = {
      {gpu::AddressMode::kWrap, {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}},
      {gpu::AddressMode::kClamp, {10, 10, 10, 10, 10, 20, 30, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
      {gpu::AddressMode::kMirror, {40, 30, 20, 10, 10, 20, 30, 40, 40, 30, 20, 10, 10, 20, 30, 40}},
      {gpu::AddressMode::kBorder, {0, 0, 0, 0, 10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    BindTexture(4, 1, Ramp(), gpu::Filter::kPoint, c.mode);
    Clear();
    Rect(0, 0, 16, 16, -1, 3);
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(At(x, 8) & 0xFF, c.red[x]) << x;
  }
}

TEST_F(GpuRaster, LinearFilterBlendsNeighbouringTexels) {
  BindTexture(2, 1, {0xFF000000u, 0xFF0000FFu}, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
  Clear();
  Rect(0, 0, 16, 16, 0, 1);
  EXPECT_EQ(At(3, 0) & 0xFF, 0u);    // left of the first texel centre: clamped
  EXPECT_EQ(At(7, 0) & 0xFF, 112u);  // 0.4375 of the way
  EXPECT_EQ(At(8, 0) & 0xFF, 143u);
  EXPECT_EQ(At(12, 0) & 0xFF, 255u);
  // Vertex colour multiplies the texture.
  Clear();
  Rect(0, 0, 16, 16, 0, 1, 128);
  EXPECT_EQ(At(15, 0) & 0xFF, 128u);
}

TEST_F(GpuRaster, ScissorCullAndSharedEdges) {
  BindTexture(1, 1, {0xFF646464u}, gpu::Filter::kPoint, gpu::AddressMode::kClamp);
  // Additive blending shows a pixel drawn twice.
  gpu::BlendDesc add;
  add.target[0] = {true, gpu::BlendFactor::kOne, gpu::BlendFactor::kOne, gpu::BlendOp::kAdd, gpu::BlendFactor::kOne,
                   gpu::BlendFactor::kOne, gpu::BlendOp::kAdd, gpu::kWriteAll};
  gpu::BlendState* blend = nullptr;
  ASSERT_EQ(device_->CreateBlendState(add, &blend), gpu::kOk);
  Own(blend);
  const float factor[4] = {0, 0, 0, 0};
  context_->SetBlendState(blend, factor, 0xFFFFFFFFu);
  Clear();
  Rect(0.3f, 0.7f, 12.6f, 9.2f, 0, 1);
  Rect(12.6f, 0.7f, 15.1f, 9.2f, 0, 1);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const bool inside = x < 15 && y >= 1 && y < 9;
      EXPECT_EQ(At(x, y) & 0xFF, inside ? 100u : 0u) << x << "," << y;
    }

  // The scissor rectangle counts only when the rasterizer state asks for it.
  const gpu::Rect scissor{4, 4, 8, 8};
  context_->SetScissorRects(1, &scissor);
  gpu::RasterizerDesc raster;
  raster.scissor = true;
  gpu::RasterizerState* state = nullptr;
  ASSERT_EQ(device_->CreateRasterizerState(raster, &state), gpu::kOk);
  Own(state);
  context_->SetRasterizerState(state);
  Clear();
  Rect(0, 0, 16, 16, 0, 1);
  EXPECT_EQ(At(4, 4) & 0xFF, 100u);
  EXPECT_EQ(At(7, 7) & 0xFF, 100u);
  EXPECT_EQ(At(8, 7) & 0xFF, 0u);
  EXPECT_EQ(At(3, 4) & 0xFF, 0u);
  context_->SetRasterizerState(nullptr);
  Clear();
  Rect(0, 0, 16, 16, 0, 1);
  // The shared diagonal runs through pixel centres: each pixel is still drawn once.
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(At(x, y) & 0xFF, 100u) << x << "," << y;

  // Counter-clockwise triangles are back faces: culled by default, drawn without culling.
  Clear();
  Rect(0, 0, 16, 16, 0, 1, 255, true);
  EXPECT_EQ(At(8, 8) & 0xFF, 0u);
  gpu::RasterizerDesc none;
  none.cull = gpu::CullMode::kNone;
  gpu::RasterizerState* noCull = nullptr;
  ASSERT_EQ(device_->CreateRasterizerState(none, &noCull), gpu::kOk);
  Own(noCull);
  context_->SetRasterizerState(noCull);
  Rect(0, 0, 16, 16, 0, 1, 255, true);
  EXPECT_EQ(At(8, 8) & 0xFF, 100u);

  // Without a fixed program nothing is rasterised.
  Clear();
  context_->SetFixedProgram(gpu::FixedProgram::kNone);
  Rect(0, 0, 16, 16, 0, 1);
  EXPECT_EQ(At(8, 8), 0u);
}

}  // namespace
