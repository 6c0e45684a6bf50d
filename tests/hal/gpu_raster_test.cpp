// The reference device's rasteriser of the fixed 2D programs, driven directly on the context.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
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
    BindBytes(width, height, gpu::Format::kR8G8B8A8Unorm, texels.data(), width * 4, filter, address);
  }
  // Texel bytes as they lie in memory, of any format the rasteriser reads.
  void BindBytes(uint32_t width, uint32_t height, gpu::Format format, const void* bytes, uint32_t pitch,
                 gpu::Filter filter, gpu::AddressMode address, const float* border = nullptr) {
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{bytes, pitch, 0};
    gpu::Texture2D* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture2D(desc, &data, &texture), gpu::kOk);
    gpu::ShaderResourceView* srv = nullptr;
    ASSERT_EQ(device_->CreateShaderResourceView(texture, nullptr, &srv), gpu::kOk);
    gpu::SamplerDesc s;
    s.filter = filter;
    s.addressU = s.addressV = address;
    if (border) std::memcpy(s.borderColor, border, sizeof s.borderColor);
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
  void SetBlend(const gpu::TargetBlendDesc& target) {
    gpu::BlendDesc desc;
    desc.target[0] = target;
    gpu::BlendState* blend = nullptr;
    ASSERT_EQ(device_->CreateBlendState(desc, &blend), gpu::kOk);
    Own(blend);
    const float factor[4] = {0, 0, 0, 0};
    context_->SetBlendState(blend, factor, 0xFFFFFFFFu);
  }
  // A target of another layout in place of the RGBA one.
  void UseTarget(gpu::Format format) {
    gpu::SafeRelease(view_);
    gpu::SafeRelease(target_);
    gpu::Texture2DDesc desc;
    desc.width = desc.height = kSize;
    desc.format = format;
    desc.bindFlags = gpu::kBindRenderTarget;
    ASSERT_EQ(device_->CreateTexture2D(desc, nullptr, &target_), gpu::kOk);
    ASSERT_EQ(device_->CreateRenderTargetView(target_, nullptr, &view_), gpu::kOk);
    context_->SetRenderTargets(1, &view_, nullptr);
  }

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

// Vertex data may hold NaN or huge texture coordinates: every filter and address mode draws
// something defined (the sanitizer build checks each float-to-int conversion).
TEST_F(GpuRaster, NaNAndHugeTextureCoordinatesStayDefined) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float ends[][2] = {{nan, nan}, {-1e30f, 1e30f}, {-inf, inf}, {-3e9f, -2.5e9f}, {2.5e9f, 3e9f}};
  for (gpu::Filter filter : {gpu::Filter::kPoint, gpu::Filter::kLinear}) {
    for (gpu::AddressMode mode : {gpu::AddressMode::kWrap, gpu::AddressMode::kClamp, gpu::AddressMode::kMirror,
                                  gpu::AddressMode::kMirrorOnce, gpu::AddressMode::kBorder}) {
      BindTexture(4, 1, Ramp(), filter, mode);
      for (const auto& e : ends) {
        Clear();
        Rect(0, 0, 16, 16, e[0], e[1]);
        (void)At(8, 8);
      }
    }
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

TEST_F(GpuRaster, WithoutDrawPixelsADrawLeavesTheTargetAlone) {
  BindTexture(1, 1, {0xFF646464u}, gpu::Filter::kPoint, gpu::AddressMode::kClamp);
  Clear();
  gpu::headless::SetDrawPixels(false);
  Rect(0, 0, 16, 16, 0, 1);
  gpu::headless::SetDrawPixels(true);
  EXPECT_EQ(At(8, 8), 0u);
  Rect(0, 0, 16, 16, 0, 1);
  EXPECT_EQ(At(8, 8), 0xFF646464u);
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

// Scaled draws take the per-draw general path; the layouts of texture and target, the blend and
// the write mask each change which bytes it reads and writes.
TEST_F(GpuRaster, ScaledDrawsReadAndWriteEveryLayout) {
  const gpu::TargetBlendDesc opaque{};
  const gpu::TargetBlendDesc alpha{true,  gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kInvSrcAlpha,
                                   gpu::BlendOp::kAdd, gpu::BlendFactor::kOne, gpu::BlendFactor::kZero,
                                   gpu::BlendOp::kAdd, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue};
  gpu::TargetBlendDesc redOnly;
  redOnly.writeMask = gpu::kWriteRed;
  // One texel: red 30, green 20, blue 10, alpha 128 (or the layout's stand-ins); the target
  // holds red 200, green 100, blue 50, alpha 7 before the draw.
  struct Case {
    const char* name;
    gpu::Format texture, target;
    gpu::Filter filter;
    const gpu::TargetBlendDesc* blend;
    uint8_t r, g, b, a;  // the pixel afterwards
  } cases[] = {
      {"rgba copy", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kPoint, &opaque, 30, 20, 10,
       128},
      {"bgra onto rgba", gpu::Format::kB8G8R8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kPoint, &opaque, 30,
       20, 10, 128},
      {"rgba onto bgra", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8A8Unorm, gpu::Filter::kLinear, &opaque, 30,
       20, 10, 128},
      {"bgrx reads opaque", gpu::Format::kB8G8R8X8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kPoint, &opaque, 30,
       20, 10, 255},
      {"r8 has no green or blue", gpu::Format::kR8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kPoint, &opaque, 30,
       0, 0, 255},
      {"r8 filtered", gpu::Format::kR8Unorm, gpu::Format::kB8G8R8A8Unorm, gpu::Filter::kLinear, &opaque, 30, 0, 0,
       255},
      // 30 x 128/255 + 200 x 127/255 = 114.7; 20 ... = 59.8; 10 ... = 29.9; alpha kept.
      {"alpha over", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kPoint, &alpha, 115, 60,
       30, 7},
      {"alpha over bgra", gpu::Format::kB8G8R8A8Unorm, gpu::Format::kB8G8R8A8Unorm, gpu::Filter::kLinear, &alpha, 115,
       60, 30, 7},
      {"red only", gpu::Format::kB8G8R8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kPoint, &redOnly, 30, 100,
       50, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseTarget(c.target);
    const bool bgr = c.target != gpu::Format::kR8G8B8A8Unorm;
    const uint8_t before[4] = {static_cast<uint8_t>(bgr ? 50 : 200), 100, static_cast<uint8_t>(bgr ? 200 : 50), 7};
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = before[i % 4];
    context_->UpdateSubresource(target_, 0, nullptr, pixels.data(), kSize * 4, 0);
    // A 2 x 2 texture of the one texel, so linear filtering gives it back unchanged.
    const uint8_t rgba[4] = {30, 20, 10, 128}, bgra[4] = {10, 20, 30, 128};
    const bool one = c.texture == gpu::Format::kR8Unorm;
    const uint8_t* texel = c.texture == gpu::Format::kR8G8B8A8Unorm ? rgba : bgra;
    std::vector<uint8_t> texels;
    for (int i = 0; i < 4; ++i) texels.insert(texels.end(), one ? &rgba[0] : texel, one ? &rgba[1] : texel + 4);
    BindBytes(2, 2, c.texture, texels.data(), one ? 2 : 8, c.filter, gpu::AddressMode::kClamp);
    SetBlend(*c.blend);
    Rect(0, 0, 16, 16, 0, 1);
    const uint32_t p = At(5, 9);
    const uint8_t r = static_cast<uint8_t>(p >> (bgr ? 16 : 0)), g = static_cast<uint8_t>(p >> 8),
                  b = static_cast<uint8_t>(p >> (bgr ? 0 : 16)), a = static_cast<uint8_t>(p >> 24);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(a, c.a);
  }
}

// Draws whose pixels each take one texel whole are copied texel by texel; the same draw with an
// alpha test too small to discard anything takes the filtering path, and both give the same bytes.
TEST_F(GpuRaster, TexelCopiesMatchTheFilteringPath) {
  const uint8_t rgb = gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue;
  const gpu::TargetBlendDesc replace{};
  gpu::TargetBlendDesc replaceRgb;
  replaceRgb.writeMask = rgb;
  const gpu::TargetBlendDesc alpha{true, gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kInvSrcAlpha,
                                   gpu::BlendOp::kAdd, gpu::BlendFactor::kOne, gpu::BlendFactor::kOne,
                                   gpu::BlendOp::kMax, rgb};
  const float grey[4] = {0.25f, 0.5f, 0.75f, 0.5f};
  constexpr float kTexW = 20, kTexH = 18;
  struct Case {
    const char* name;
    gpu::Format texture, target;
    gpu::Filter filter;
    gpu::AddressMode address;
    const gpu::TargetBlendDesc* blend;
    float du, dv;  // texels the 16 x 16 rectangle starts at, from texel (2, 1)
    float opaque = 0.0f;
  } cases[] = {
      {"rgba copy", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kClamp, &replace, 0, 0},
      {"bgrx over rgba, alpha kept", gpu::Format::kB8G8R8X8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kClamp, &alpha, 0, 0},
      {"bgrx onto bgrx", gpu::Format::kB8G8R8X8Unorm, gpu::Format::kB8G8R8X8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kClamp, &replaceRgb, 0, 0},
      {"bgra onto rgba", gpu::Format::kB8G8R8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kPoint,
       gpu::AddressMode::kWrap, &replace, 0, 0},
      {"rgba onto bgra, rgb", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8A8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kMirror, &replaceRgb, 0, 0},
      {"opaque switch", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kClamp, &alpha, 0, 0, 1.0f},
      {"a hair off the texel centres", gpu::Format::kB8G8R8X8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kClamp, &alpha, 1.0f / 8192, -1.0f / 8192},
      {"an eighth off: filtered", gpu::Format::kB8G8R8X8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kClamp, &alpha, 0.125f, 0},
      {"point samples off centre", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8X8Unorm, gpu::Filter::kPoint,
       gpu::AddressMode::kClamp, &replace, 0.3f, -0.4f},
      {"border neighbours", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kBorder, &replace, 2, 2},
      {"across the edge", gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, gpu::Filter::kLinear,
       gpu::AddressMode::kWrap, &replace, 4, 3},
  };
  std::vector<uint8_t> texels(static_cast<size_t>(kTexW * kTexH * 4)), before(kSize * kSize * 4);
  uint32_t seed = 12345;
  auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23); };
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = i % 4 == 3 ? static_cast<uint8_t>(next() | 1) : next();
  for (uint8_t& b : before) b = next();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseTarget(c.target);
    BindBytes(static_cast<uint32_t>(kTexW), static_cast<uint32_t>(kTexH), c.texture, texels.data(),
              static_cast<uint32_t>(kTexW) * 4, c.filter, c.address, grey);
    SetBlend(*c.blend);
    std::vector<uint8_t> drawn[2];
    for (int general = 0; general < 2; ++general) {
      // Pixel words: alpha test threshold, multiply, opaque.
      const float words[4] = {general ? 1.0e-30f : 0.0f, 0.0f, c.opaque, 0.0f};
      const gpu::BufferDesc cb{16, gpu::Usage::kDefault, gpu::kBindConstantBuffer, 0, 0, 0};
      const gpu::SubresourceData data{words, 0, 0};
      gpu::Buffer* constants = nullptr;
      ASSERT_EQ(device_->CreateBuffer(cb, &data, &constants), gpu::kOk);
      Own(constants);
      context_->SetConstantBuffers(gpu::Stage::kPixel, 0, 1, &constants);
      context_->UpdateSubresource(target_, 0, nullptr, before.data(), kSize * 4, 0);
      const float u0 = (2 + c.du) / kTexW, v0 = (1 + c.dv) / kTexH;
      const float u1 = u0 + kSize / kTexW, v1 = v0 + kSize / kTexH;
      auto v = [&](float x, float y, float u, float vv) {
        return TexVertex{u, vv, 255, 255, 255, 255, x / kSize * 2 - 1, 1 - y / kSize * 2, 0};
      };
      const TexVertex list[6] = {v(0, 0, u0, v0),          v(kSize, 0, u1, v0), v(kSize, kSize, u1, v1),
                                 v(0, 0, u0, v0),          v(kSize, kSize, u1, v1), v(0, kSize, u0, v1)};
      gpu::MappedSubresource mapped;
      ASSERT_EQ(context_->Map(vertices_, 0, gpu::MapMode::kWriteDiscard, 0, &mapped), gpu::kOk);
      std::memcpy(mapped.data, list, sizeof list);
      context_->Unmap(vertices_, 0);
      const uint32_t stride = sizeof(TexVertex), offset = 0;
      context_->SetVertexBuffers(0, 1, &vertices_, &stride, &offset);
      context_->Draw(6, 0);
      const gpu::Subresource& level = target_->Level(0);
      drawn[general].assign(level.bytes, level.bytes + level.size);
    }
    EXPECT_NE(drawn[0], before);
    for (size_t i = 0; i < before.size(); ++i)
      ASSERT_EQ(drawn[0][i], drawn[1][i]) << "pixel " << i / 4 % kSize << "," << i / 4 / kSize << " byte " << i % 4;
  }
  context_->SetConstantBuffers(gpu::Stage::kPixel, 0, 0, nullptr);
}

// A colour of alpha zero leaves the shaded alpha at the offset's, clamped: under the alpha test the
// draw writes nothing, and with an offset above the threshold it writes every pixel.
TEST_F(GpuRaster, AlphaZeroUnderTheAlphaTest) {
  struct Case {
    float offsetAlpha;
    bool drawn;
  } cases[] = {{0.0f, false}, {0.05f, false}, {-1.0f, false}, {0.5f, true}, {2.0f, true}};
  std::vector<uint32_t> texels(16, 0xFF336699u);
  BindTexture(4, 4, texels, gpu::Filter::kLinear, gpu::AddressMode::kBorder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offsetAlpha);
    const float vertexWords[8] = {1, 1, 1, 1, 0, 0, 0, c.offsetAlpha};
    const float pixelWords[4] = {0.06f, 0, 0, 0};
    gpu::Buffer* constants[2] = {};
    for (int i = 0; i < 2; ++i) {
      const gpu::BufferDesc cb{i ? 16u : 32u, gpu::Usage::kDefault, gpu::kBindConstantBuffer, 0, 0, 0};
      const gpu::SubresourceData data{i ? static_cast<const void*>(pixelWords) : vertexWords, 0, 0};
      ASSERT_EQ(device_->CreateBuffer(cb, &data, &constants[i]), gpu::kOk);
      Own(constants[i]);
    }
    context_->SetConstantBuffers(gpu::Stage::kVertex, 0, 1, &constants[0]);
    context_->SetConstantBuffers(gpu::Stage::kPixel, 0, 1, &constants[1]);
    Clear();
    auto v = [&](float x, float y, float u, float vv) {
      return TexVertex{u, vv, 255, 255, 255, 0, x / kSize * 2 - 1, 1 - y / kSize * 2, 0};
    };
    const TexVertex list[6] = {v(0, 0, 0, 0), v(16, 0, 1.5f, 0), v(16, 16, 1.5f, 1.5f),
                               v(0, 0, 0, 0), v(16, 16, 1.5f, 1.5f), v(0, 16, 0, 1.5f)};
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context_->Map(vertices_, 0, gpu::MapMode::kWriteDiscard, 0, &mapped), gpu::kOk);
    std::memcpy(mapped.data, list, sizeof list);
    context_->Unmap(vertices_, 0);
    const uint32_t stride = sizeof(TexVertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context_->Draw(6, 0);
    uint32_t written = 0;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) written += At(x, y) != 0;
    EXPECT_EQ(written, c.drawn ? kSize * kSize : 0u);
  }
  context_->SetConstantBuffers(gpu::Stage::kVertex, 0, 0, nullptr);
  context_->SetConstantBuffers(gpu::Stage::kPixel, 0, 0, nullptr);
}

TEST_F(GpuRaster, TintedPointSamplesShadeTexelsAndBorder) {
  // u from -1 to 1 over a 2 x 1 texture: the left half of the target is border, the right half
  // the texels; the vertices are grey 128, which multiplies both.
  const float border[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  const uint32_t texels[2] = {0xFF0000FFu, 0xFF00FF00u};
  BindBytes(2, 1, gpu::Format::kR8G8B8A8Unorm, texels, 8, gpu::Filter::kPoint, gpu::AddressMode::kBorder, border);
  Clear();
  Rect(0, 0, 16, 16, -1, 1, 128);
  EXPECT_EQ(At(2, 3), 0xFF004080u);   // 128/255 x (1, 0.5, 0) and alpha 1
  EXPECT_EQ(At(9, 3), 0xFF000080u);   // red texel
  EXPECT_EQ(At(13, 3), 0xFF008000u);  // green texel
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
  return bytes;
}

// Quads drawn with textured 2D programs on a device of the given raster threads, over a target
// that starts as noise the blends read; the target's bytes afterwards.
constexpr uint32_t kTargetSeed = 7;
struct BandCorner {
  float x, y, u, v;
  uint8_t grey, alpha;
};
struct BandDraw {
  const char* name;
  uint32_t texWidth, texHeight;
  gpu::Format texFormat;
  uint32_t texSeed;
  gpu::Filter filter;
  gpu::AddressMode address;
  const gpu::TargetBlendDesc* blend;
  BandCorner corners[4];  // a quad, drawn as two triangles
};
const gpu::TargetBlendDesc kBandOpaque{};
const gpu::TargetBlendDesc kBandAlpha{true,  gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kInvSrcAlpha,
                                      gpu::BlendOp::kAdd, gpu::BlendFactor::kOne, gpu::BlendFactor::kZero,
                                      gpu::BlendOp::kAdd, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue};

std::vector<uint8_t> DrawBandQuads(int threads, uint32_t width, uint32_t height, const std::vector<BandDraw>& draws) {
  gpu::DefaultDeviceOptions().rasterThreads = threads;
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  EXPECT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context), gpu::kOk);
  gpu::ResetDefaultDeviceOptions();
  if (!device) return {};
  std::vector<gpu::Object*> owned;
  auto texture = [&](uint32_t w, uint32_t h, gpu::Format format, uint32_t bind, uint32_t seed) {
    gpu::Texture2DDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.bindFlags = bind;
    const std::vector<uint8_t> bytes = Noise(static_cast<size_t>(w) * h * 4, seed);
    const gpu::SubresourceData data{bytes.data(), w * 4, 0};
    gpu::Texture2D* t = nullptr;
    EXPECT_EQ(device->CreateTexture2D(desc, &data, &t), gpu::kOk);
    owned.push_back(t);
    return t;
  };
  gpu::Texture2D* target = texture(width, height, gpu::Format::kB8G8R8A8Unorm, gpu::kBindRenderTarget, kTargetSeed);
  gpu::RenderTargetView* view = nullptr;
  EXPECT_EQ(device->CreateRenderTargetView(target, nullptr, &view), gpu::kOk);
  owned.push_back(view);
  context->SetRenderTargets(1, &view, nullptr);
  const gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  context->SetViewports(1, &viewport);
  context->SetTopology(gpu::Topology::kTriangleList);
  context->SetFixedProgram(gpu::FixedProgram::kTexture2D);
  gpu::RasterizerDesc raster;
  raster.cull = gpu::CullMode::kNone;
  gpu::RasterizerState* rasterState = nullptr;
  EXPECT_EQ(device->CreateRasterizerState(raster, &rasterState), gpu::kOk);
  owned.push_back(rasterState);
  context->SetRasterizerState(rasterState);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  for (const BandDraw& d : draws) {
    gpu::Texture2D* t = texture(d.texWidth, d.texHeight, d.texFormat, gpu::kBindShaderResource, d.texSeed);
    gpu::ShaderResourceView* srv = nullptr;
    EXPECT_EQ(device->CreateShaderResourceView(t, nullptr, &srv), gpu::kOk);
    gpu::SamplerDesc sampler;
    sampler.filter = d.filter;
    sampler.addressU = sampler.addressV = d.address;
    gpu::SamplerState* samplerState = nullptr;
    EXPECT_EQ(device->CreateSamplerState(sampler, &samplerState), gpu::kOk);
    gpu::BlendDesc blend;
    blend.target[0] = *d.blend;
    gpu::BlendState* blendState = nullptr;
    EXPECT_EQ(device->CreateBlendState(blend, &blendState), gpu::kOk);
    owned.insert(owned.end(), {srv, samplerState, blendState});
    context->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv);
    context->SetSamplers(gpu::Stage::kPixel, 0, 1, &samplerState);
    const float factor[4] = {0, 0, 0, 0};
    context->SetBlendState(blendState, factor, 0xFFFFFFFFu);
    std::vector<TexVertex> vertices;
    for (int i : {0, 1, 2, 0, 2, 3}) {
      const BandCorner& c = d.corners[i];
      vertices.push_back({c.u, c.v, c.grey, c.grey, c.grey, c.alpha, c.x / w * 2 - 1, 1 - c.y / h * 2, 0});
    }
    const gpu::BufferDesc desc{static_cast<uint32_t>(vertices.size() * sizeof(TexVertex)), gpu::Usage::kDefault,
                               gpu::kBindVertexBuffer, 0, 0, 0};
    const gpu::SubresourceData data{vertices.data(), 0, 0};
    gpu::Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(desc, &data, &buffer), gpu::kOk);
    owned.push_back(buffer);
    const uint32_t stride = sizeof(TexVertex), offset = 0;
    context->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
    context->Draw(6, 0);
  }
  const gpu::Subresource& level = target->Level(0);
  std::vector<uint8_t> pixels(level.bytes, level.bytes + level.size);
  context->ClearState();
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->Release();
  context->Release();
  device->Release();
  return pixels;
}

// Large triangles are drawn in bands of rows on several threads; the picture must be the one a
// single thread draws, whatever rows each band starts and ends on. Odd sizes, so that bands are
// uneven.
std::vector<uint8_t> DrawLargeTriangles(int threads) {
  constexpr uint32_t kW = 173, kH = 151;
  const gpu::Format rgba = gpu::Format::kR8G8B8A8Unorm;
  return DrawBandQuads(
      threads, kW, kH,
      {{"scaled linear layer", 61, 47, rgba, 101, gpu::Filter::kLinear, gpu::AddressMode::kWrap, &kBandOpaque,
        {{0, 0, -0.3f, 0, 255, 255}, {kW, 0, 1.7f, 0, 255, 255}, {kW, kH, 1.7f, 1, 255, 255}, {0, kH, -0.3f, 1, 255, 255}}},
       {"turned, shaded and blended", 40, 33, rgba, 102, gpu::Filter::kLinear, gpu::AddressMode::kMirror, &kBandAlpha,
        {{-20, 30, 0, 0, 255, 200}, {120, -40, 2, 0, 90, 255}, {190, 110, 2, 2, 30, 120}, {40, 170, 0, 2, 200, 255}}},
       {"tinted point samples", 23, 19, rgba, 103, gpu::Filter::kPoint, gpu::AddressMode::kClamp, &kBandAlpha,
        {{3.5f, 2.25f, 0, 0, 128, 255}, {170, 2.25f, 1, 0, 128, 255}, {170, 149.75f, 1, 1, 128, 255},
         {3.5f, 149.75f, 0, 1, 128, 255}}},
       {"one to one copy", kW, kH, rgba, 104, gpu::Filter::kPoint, gpu::AddressMode::kClamp, &kBandAlpha,
        {{0, 0, 0, 0, 255, 255}, {kW, 0, 1, 0, 255, 255}, {kW, kH, 1, 1, 255, 255}, {0, kH, 0, 1, 255, 255}}}});
}

// A large one-to-one alpha blend of texels in the target's own layout goes to the threads in a
// few bands: the picture is the single thread's, over a row count the bands do not divide.
std::vector<uint8_t> DrawLargeOneToOneBlend(int threads) {
  constexpr uint32_t kW = 331, kH = 263;  // each triangle well over the banding size
  return DrawBandQuads(threads, kW, kH,
                       {{"one to one blend", kW, kH, gpu::Format::kB8G8R8A8Unorm, 0x5A5A5A5u, gpu::Filter::kLinear,
                         gpu::AddressMode::kClamp, &kBandAlpha,
                         {{0, 0, 0, 0, 255, 255}, {kW, 0, 1, 0, 255, 255}, {kW, kH, 1, 1, 255, 255}, {0, kH, 0, 1, 255, 255}}}});
}

TEST(GpuRasterBands, ThreadsBlendOneToOneAsOneThreadDoes) {
  const std::vector<uint8_t> one = DrawLargeOneToOneBlend(1);
  ASSERT_FALSE(one.empty());
  const std::vector<uint8_t> before = Noise(one.size(), kTargetSeed);
  size_t kept = 0;
  for (size_t i = 0; i < one.size(); i += 4) kept += std::memcmp(&one[i], &before[i], 3) == 0;
  EXPECT_LT(kept, one.size() / 4 / 10);
  for (int threads : {3, 4}) {
    SCOPED_TRACE(threads);
    const std::vector<uint8_t> banded = DrawLargeOneToOneBlend(threads);
    ASSERT_EQ(banded.size(), one.size());
    EXPECT_TRUE(banded == one);
  }
}

TEST(GpuRasterBands, ThreadsDrawTheSinglePicture) {
  const std::vector<uint8_t> one = DrawLargeTriangles(1);
  ASSERT_FALSE(one.empty());
  // The draws cover the target: hardly a pixel keeps the noise it started as.
  const std::vector<uint8_t> before = Noise(one.size(), kTargetSeed);
  size_t kept = 0;
  for (size_t i = 0; i < one.size(); i += 4) kept += std::memcmp(&one[i], &before[i], 3) == 0;
  EXPECT_LT(kept, one.size() / 4 / 100);
  for (int threads : {2, 3, 4}) {
    SCOPED_TRACE(threads);
    const std::vector<uint8_t> banded = DrawLargeTriangles(threads);
    ASSERT_EQ(banded.size(), one.size());
    size_t first = 0;
    while (first < one.size() && banded[first] == one[first]) ++first;
    EXPECT_EQ(first, one.size()) << "first difference at byte " << first;
  }
}

}  // namespace
