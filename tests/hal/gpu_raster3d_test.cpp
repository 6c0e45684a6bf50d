// The reference device's 3D path for the demo's vertex programs, driven directly on the context
// with small targets: transform, skinning, depth, cull, texture, colour constants, alpha test
// and blend, checked at chosen pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "support/shader_container.h"

namespace gpu = hal::gpu;

namespace {

// The vertex as the demo's layout holds it (one element of each semantic).
struct Vertex {
  float x, y, z, w;
  uint8_t r, g, b, a;
  float u, v;
  uint8_t weights[4];
  uint8_t bones[4];
};
static_assert(sizeof(Vertex) == 36);

constexpr uint32_t kSize = 16;
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;

struct Matrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class GpuRaster3D : public testing::Test {
 protected:
  void SetUp() override {
    gpu::ResetDefaultDeviceOptions();
    ASSERT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_), gpu::kOk);
    gpu::Texture2DDesc desc;
    desc.width = desc.height = kSize;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindRenderTarget;
    ASSERT_EQ(device_->CreateTexture2D(desc, nullptr, &target_), gpu::kOk);
    ASSERT_EQ(device_->CreateRenderTargetView(target_, nullptr, &view_), gpu::kOk);
    desc.format = gpu::Format::kD32FloatS8X24Uint;
    desc.bindFlags = gpu::kBindDepthStencil;
    ASSERT_EQ(device_->CreateTexture2D(desc, nullptr, &depthTexture_), gpu::kOk);
    ASSERT_EQ(device_->CreateDepthStencilView(depthTexture_, nullptr, &depth_), gpu::kOk);
    context_->SetRenderTargets(1, &view_, depth_);
    const gpu::Viewport viewport{0, 0, kSize, kSize, 0, 1};
    context_->SetViewports(1, &viewport);
    const gpu::BufferDesc vb{4096, gpu::Usage::kDynamic, gpu::kBindVertexBuffer, gpu::kCpuWrite, 0, 0};
    ASSERT_EQ(device_->CreateBuffer(vb, nullptr, &vertices_), gpu::kOk);
    context_->SetTopology(gpu::Topology::kTriangleList);
    UseProgram(gpu::kSkinnedMeshShaderCreator);
    const gpu::InputElement elements[] = {
        {"POSITION", 0, gpu::Format::kR32G32B32A32Float, 0, 0, false, 0},
        {"COLOR", 0, gpu::Format::kR8G8B8A8Unorm, 0, 16, false, 0},
        {"TEXCOORD", 0, gpu::Format::kR32G32Float, 0, 20, false, 0},
        {"BLENDWEIGHT", 0, gpu::Format::kR8G8B8A8Unorm, 0, 28, false, 0},
        {"BLENDINDICES", 0, gpu::Format::kR8G8B8A8Uint, 0, 32, false, 0}};
    const std::vector<uint8_t> code = MakeShaderContainer({});
    gpu::InputLayout* layout = nullptr;
    ASSERT_EQ(device_->CreateInputLayout(elements, 5, code.data(), code.size(), &layout), gpu::kOk);
    context_->SetInputLayout(layout);
    Own(layout);
    SetMatrices(Matrix(), Matrix(), Matrix());
    SetColour({1, 1, 1, 1}, {0, 0, 0, 0});
    SetDepth(true, true, gpu::Comparison::kLessEqual);
    SetCull(gpu::CullMode::kNone, false);
    Clear();
  }
  void TearDown() override {
    context_->ClearState();
    for (gpu::Object* o : owned_) o->Release();
    for (gpu::Object* o : {static_cast<gpu::Object*>(vertices_), static_cast<gpu::Object*>(view_),
                           static_cast<gpu::Object*>(target_), static_cast<gpu::Object*>(depth_),
                           static_cast<gpu::Object*>(depthTexture_)})
      o->Release();
    EXPECT_EQ(device_->LiveObjects(), 0);
    context_->Release();
    device_->Release();
  }

  void Own(gpu::Object* o) { owned_.push_back(o); }
  void UseProgram(const char* creator) {
    const std::vector<uint8_t> code = MakeShaderContainer({{"Matrices", 0, 0, 192}}, creator);
    gpu::Shader* shader = nullptr;
    ASSERT_EQ(device_->CreateShader(gpu::Stage::kVertex, code.data(), code.size(), &shader), gpu::kOk);
    context_->SetShader(gpu::Stage::kVertex, shader);
    Own(shader);
  }
  // Constant buffers hold whole 16-byte registers: the words are padded with zeros.
  void Constants(gpu::Stage stage, uint32_t slot, std::vector<float> words) {
    words.resize((words.size() + 3) / 4 * 4, 0.0f);
    const gpu::BufferDesc desc{static_cast<uint32_t>(words.size() * 4), gpu::Usage::kDynamic,
                               gpu::kBindConstantBuffer, gpu::kCpuWrite, 0, 0};
    const gpu::SubresourceData data{words.data(), 0, 0};
    gpu::Buffer* buffer = nullptr;
    ASSERT_EQ(device_->CreateBuffer(desc, &data, &buffer), gpu::kOk);
    context_->SetConstantBuffers(stage, slot, 1, &buffer);
    Own(buffer);
  }
  void SetMatrices(const Matrix& world, const Matrix& view, const Matrix& projection) {
    std::vector<float> words(world.m, world.m + 16);
    words.insert(words.end(), view.m, view.m + 16);
    words.insert(words.end(), projection.m, projection.m + 16);
    Constants(gpu::Stage::kVertex, 0, words);
  }
  void SetColour(std::vector<float> mul, const std::vector<float>& add) {
    mul.insert(mul.end(), add.begin(), add.end());
    Constants(gpu::Stage::kVertex, 1, mul);
  }
  void SetPalette(const std::vector<Matrix>& palette) {
    std::vector<float> words;
    for (const Matrix& m : palette) words.insert(words.end(), m.m, m.m + 16);
    Constants(gpu::Stage::kVertex, 2, words);
  }
  void SetDepth(bool enable, bool write, gpu::Comparison func) {
    gpu::DepthStencilDesc desc;
    desc.depthEnable = enable;
    desc.depthWriteAll = write;
    desc.depthFunc = func;
    gpu::DepthStencilState* state = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilState(desc, &state), gpu::kOk);
    context_->SetDepthStencilState(state, 0);
    Own(state);
  }
  // The kernel's cull modes: 0 back (clockwise front), 1 none, 2 back with counter-clockwise front.
  void SetCull(gpu::CullMode cull, bool frontCcw) {
    gpu::RasterizerDesc desc;
    desc.cull = cull;
    desc.frontCounterClockwise = frontCcw;
    gpu::RasterizerState* state = nullptr;
    ASSERT_EQ(device_->CreateRasterizerState(desc, &state), gpu::kOk);
    context_->SetRasterizerState(state);
    Own(state);
  }
  void SetBlend(const gpu::TargetBlendDesc& target) {
    gpu::BlendDesc desc;
    desc.target[0] = target;
    gpu::BlendState* blend = nullptr;
    ASSERT_EQ(device_->CreateBlendState(desc, &blend), gpu::kOk);
    const float factor[4] = {0, 0, 0, 0};
    context_->SetBlendState(blend, factor, 0xFFFFFFFFu);
    Own(blend);
  }
  // A texture of RGBA words (0xAABBGGRR) at pixel slot 0.
  void BindTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels, gpu::Filter filter,
                   gpu::AddressMode address = gpu::AddressMode::kClamp) {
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
  void Clear(uint32_t colour = kBlack) {
    const float c[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f};
    context_->ClearRenderTargetView(view_, c);
    context_->ClearDepthStencilView(depth_, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 0);
  }
  void Draw(const std::vector<Vertex>& list) {
    gpu::MappedSubresource mapped;
    ASSERT_LE(list.size() * sizeof(Vertex), 4096u) << "more than the vertex buffer holds";
    ASSERT_EQ(context_->Map(vertices_, 0, gpu::MapMode::kWriteDiscard, 0, &mapped), gpu::kOk);
    std::memcpy(mapped.data, list.data(), list.size() * sizeof(Vertex));
    context_->Unmap(vertices_, 0);
    const uint32_t stride = sizeof(Vertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context_->Draw(static_cast<uint32_t>(list.size()), 0);
  }
  uint32_t At(uint32_t x, uint32_t y) const {
    uint32_t p;
    std::memcpy(&p, target_->Level(0).bytes + y * target_->Level(0).rowPitch + x * 4, 4);
    return p;
  }

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Texture2D* target_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
  gpu::Texture2D* depthTexture_ = nullptr;
  gpu::DepthStencilView* depth_ = nullptr;
  gpu::Buffer* vertices_ = nullptr;
  std::vector<gpu::Object*> owned_;
};

// A vertex at pixel (px, py) of the 16 x 16 target under identity matrices, at depth z.
Vertex Corner(float px, float py, float z, uint32_t colour, float u = 0, float v = 0) {
  Vertex out{};
  out.x = px / kSize * 2 - 1;
  out.y = 1 - py / kSize * 2;
  out.z = z;
  out.w = 1;
  out.r = colour & 0xFF;
  out.g = (colour >> 8) & 0xFF;
  out.b = (colour >> 16) & 0xFF;
  out.a = colour >> 24;
  out.u = u;
  out.v = v;
  return out;
}

// Two clockwise triangles covering the pixel rectangle.
std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
  return {Corner(x0, y0, z, colour, 0, 0), Corner(x1, y0, z, colour, 1, 0), Corner(x1, y1, z, colour, 1, 1),
          Corner(x0, y0, z, colour, 0, 0), Corner(x1, y1, z, colour, 1, 1), Corner(x0, y1, z, colour, 0, 1)};
}

TEST_F(GpuRaster3D, DepthTestKeepsTheNearerSurfaceInEitherOrder) {
  // Red near (z 0.25) on the left half, green far (z 0.75) on the right; they overlap in x 4..12.
  const std::vector<Vertex> nearRed = Quad(0, 0, 12, 16, 0.25f, kRed), farGreen = Quad(4, 0, 16, 16, 0.75f, kGreen);
  struct Case {
    bool depth;
    bool redFirst;
    uint32_t overlap;
  };
  for (const Case& c : {Case{true, true, kRed}, Case{true, false, kRed}, Case{false, true, kGreen},
                        Case{false, false, kRed}}) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " red first " << c.redFirst);
    SetDepth(c.depth, true, gpu::Comparison::kLessEqual);
    Clear();
    Draw(c.redFirst ? nearRed : farGreen);
    Draw(c.redFirst ? farGreen : nearRed);
    EXPECT_EQ(At(2, 8), kRed);
    EXPECT_EQ(At(8, 8), c.overlap);
    EXPECT_EQ(At(14, 8), kGreen);
  }
  // Without depth writes the far surface drawn second still covers the near one.
  SetDepth(true, false, gpu::Comparison::kLessEqual);
  Clear();
  Draw(nearRed);
  Draw(farGreen);
  EXPECT_EQ(At(8, 8), kGreen);
}

TEST_F(GpuRaster3D, CullModesKeepOrDropByWinding) {
  const std::vector<Vertex> clockwise = {Corner(0, 0, 0.5f, kRed), Corner(16, 0, 0.5f, kRed), Corner(0, 16, 0.5f, kRed)};
  const std::vector<Vertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    gpu::CullMode cull;
    bool frontCcw;
    bool keepClockwise, keepCounter;
  };
  // The kernel's modes 0 (back), 1 (none) and 2 (back, counter-clockwise front).
  for (const Case& c : {Case{gpu::CullMode::kBack, false, true, false}, Case{gpu::CullMode::kNone, false, true, true},
                        Case{gpu::CullMode::kBack, true, false, true}}) {
    SetCull(c.cull, c.frontCcw);
    for (bool cw : {true, false}) {
      SCOPED_TRACE(testing::Message() << "cull " << static_cast<int>(c.cull) << " ccw front " << c.frontCcw
                                      << " clockwise " << cw);
      Clear();
      Draw(cw ? clockwise : counter);
      EXPECT_EQ(At(3, 3), (cw ? c.keepClockwise : c.keepCounter) ? kRed : kBlack);
    }
  }
}

TEST_F(GpuRaster3D, TexelTimesVertexColourWithMultiplierAndOffset) {
  // 2 x 1 texture: left texel grey 200, right texel white; half-red vertices.
  BindTexture(2, 1, {0xFFC8C8C8u, 0xFFFFFFFFu}, gpu::Filter::kPoint);
  const uint32_t halfRed = 0xFF8080FFu;  // r 255, g 128, b 128
  struct Case {
    gpu::Filter filter;
    std::vector<float> mul, add;
    uint32_t left, middle;  // pixel (2, 8) and (8, 8); the middle pixel sits at u 0.53125
  };
  const Case cases[] = {
      // r = texel x 1, g = b = texel x 128/255.
      {gpu::Filter::kPoint, {1, 1, 1, 1}, {0, 0, 0, 0}, 0xFF6464C8u, 0xFF8080FFu},
      // Linear at u 0.53125: 0.5625 of the way from texel 0 to texel 1, 200 + 55 x 0.5625 = 231.
      {gpu::Filter::kLinear, {1, 1, 1, 1}, {0, 0, 0, 0}, 0xFF6464C8u, 0xFF7474E7u},
      // Multiplier halves red, offset adds 0.2 to blue.
      {gpu::Filter::kPoint, {0.5f, 1, 1, 1}, {0, 0, 0.2f, 0}, 0xFF976464u, 0xFFB38080u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(c.filter) << " mul " << c.mul[0]);
    BindTexture(2, 1, {0xFFC8C8C8u, 0xFFFFFFFFu}, c.filter);
    SetColour(c.mul, c.add);
    Clear();
    Draw(Quad(0, 0, 16, 16, 0.5f, halfRed));
    EXPECT_EQ(At(2, 8), c.left);
    EXPECT_EQ(At(8, 8), c.middle);
  }
}

TEST_F(GpuRaster3D, TextureCoordinatesArePerspectiveCorrect) {
  // A floor receding to the right: w = z through the projection, z 1 on the left, 3 on the right.
  Matrix projection;
  projection.m[10] = 0.5f;
  projection.m[11] = 1;
  projection.m[14] = 0;
  projection.m[15] = 0;
  SetMatrices(Matrix(), Matrix(), projection);
  SetDepth(false, false, gpu::Comparison::kAlways);
  // 16 texels black/white alternating by u: texel k white for odd k.
  std::vector<uint32_t> stripes(16);
  for (int k = 0; k < 16; ++k) stripes[k] = (k & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  BindTexture(16, 1, stripes, gpu::Filter::kPoint);
  auto corner = [](float x, float y, float z, float u) {
    Vertex v{};
    v.x = x * z;
    v.y = y * z;
    v.z = z;
    v.w = 1;
    v.r = v.g = v.b = v.a = 255;
    v.u = u;
    return v;
  };
  Draw({corner(-1, 1, 1, 0), corner(1, 1, 3, 1), corner(1, -1, 3, 1), corner(-1, 1, 1, 0), corner(1, -1, 3, 1),
        corner(-1, -1, 1, 0)});
  // Screen x s (0..1 across) maps to u = s / (3 - 2 s), where an affine mapping gives u = s.
  // Pixel 4 (s 0.28125): u 0.115, texel 1, white (affine: texel 4, black).
  EXPECT_EQ(At(4, 8), 0xFFFFFFFFu);
  // Pixels 5 and 13: texels 2 and 10, black (affine: 5 and 13, white).
  EXPECT_EQ(At(5, 8), 0xFF000000u);
  EXPECT_EQ(At(13, 8), 0xFF000000u);
}

TEST_F(GpuRaster3D, BonePaletteTurnsTheStripsFarEnd) {
  // A strip along +x from the centre: its near half on bone 1 (identity), its far end on bone 2,
  // turned 90 degrees about the centre, so the far end points down the screen (-y).
  SetDepth(false, false, gpu::Comparison::kAlways);
  Matrix turn;
  turn.m[0] = 0;
  turn.m[1] = -1;
  turn.m[4] = 1;
  turn.m[5] = 0;
  SetPalette({Matrix(), Matrix(), turn});
  auto v = [](float x, float y, uint8_t bone) {
    Vertex out = Corner(x, y, 0.5f, kRed);
    out.weights[0] = 255;
    out.bones[0] = bone;
    return out;
  };
  // Near segment x 8..11 on bone 1, far segment x 11..15 on bone 2, 2 pixels tall (y 7..9).
  Draw({v(8, 7, 1), v(11, 7, 1), v(11, 9, 1), v(8, 7, 1), v(11, 9, 1), v(8, 9, 1),
        v(11, 7, 2), v(15, 7, 2), v(15, 9, 2), v(11, 7, 2), v(15, 9, 2), v(11, 9, 2)});
  EXPECT_EQ(At(9, 8), kRed);     // the near segment stays
  EXPECT_EQ(At(13, 8), kBlack);  // the far end has left its rest place
  // (x, y) -> (y, -x) in clip space: clip x 0.375..0.875 goes to clip y -0.375..-0.875, pixel
  // rows 11..15; clip y 0.125..-0.125 goes to clip x 0.125..-0.125, pixel columns 7..9.
  EXPECT_EQ(At(8, 13), kRed);
  EXPECT_EQ(At(12, 13), kBlack);
  // Half weight to each bone puts the far corner between its rest and turned places.
  Clear();
  auto half = [](float x, float y) {
    Vertex out = Corner(x, y, 0.5f, kGreen);
    out.weights[0] = 128;
    out.weights[1] = 127;
    out.bones[0] = 1;
    out.bones[1] = 2;
    return out;
  };
  // A 3 x 3 square around (14, 8) on the blend: turned 45 degrees and shrunk, around (11, 11).
  Draw({half(12.5f, 6.5f), half(15.5f, 6.5f), half(15.5f, 9.5f), half(12.5f, 6.5f), half(15.5f, 9.5f),
        half(12.5f, 9.5f)});
  EXPECT_EQ(At(14, 8), kBlack);
  EXPECT_EQ(At(11, 11), kGreen);
}

TEST_F(GpuRaster3D, BlendModesAndAlphaTest) {
  // A texture of one half-transparent red texel (alpha 128) and one nearly clear one (alpha 8).
  BindTexture(2, 1, {0x800000FFu, 0x080000FFu}, gpu::Filter::kPoint);
  gpu::TargetBlendDesc alpha;  // mode 0
  alpha.enable = true;
  alpha.src = gpu::BlendFactor::kSrcAlpha;
  alpha.dest = gpu::BlendFactor::kInvSrcAlpha;
  alpha.srcAlpha = gpu::BlendFactor::kOne;
  alpha.destAlpha = gpu::BlendFactor::kOne;
  alpha.opAlpha = gpu::BlendOp::kMax;
  gpu::TargetBlendDesc additive = alpha;  // mode 9
  additive.src = gpu::BlendFactor::kOne;
  additive.dest = gpu::BlendFactor::kOne;
  struct Case {
    const char* name;
    gpu::TargetBlendDesc blend;
    float reference;  // pixel register 0: alpha reference / 255
    uint32_t left, right;
  };
  const uint32_t background = 0xFF404040u;
  const Case cases[] = {
      // 255 x 0.502 + 64 x 0.498 = 160; the clear texel: 255 x 0.031 + 64 x 0.969 = 70.
      {"alpha", alpha, 0, 0xFF2020A0u, 0xFF3E3E46u},
      {"additive", additive, 0, 0xFF4040FFu, 0xFF4040FFu},
      // Reference 15: the alpha-8 texel is dropped and the background stays.
      {"alpha tested", alpha, 15.0f / 255.0f, 0xFF2020A0u, background},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBlend(c.blend);
    Constants(gpu::Stage::kPixel, 0, {c.reference, 0, 0});
    Clear(background);
    Draw(Quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu));
    EXPECT_EQ(At(2, 8), c.left);
    EXPECT_EQ(At(13, 8), c.right);
  }
  // The alpha test drops the depth write too: a far surface behind the dropped texel shows.
  SetBlend(alpha);
  SetDepth(true, true, gpu::Comparison::kLessEqual);
  Clear(background);
  Draw(Quad(0, 0, 16, 16, 0.25f, 0xFFFFFFFFu));
  BindTexture(1, 1, {0xFF00FF00u}, gpu::Filter::kPoint);
  Draw(Quad(0, 0, 16, 16, 0.75f, 0xFFFFFFFFu));
  EXPECT_EQ(At(2, 8), 0xFF2020A0u);
  EXPECT_EQ(At(13, 8), kGreen);
}

TEST_F(GpuRaster3D, OnlyTheKnownProgramsDrawAndBadInputIsRefused) {
  struct Case {
    const char* creator;
    bool drawn;
  };
  for (const Case& c : {Case{gpu::kMeshShaderCreator, true}, Case{gpu::kSkinnedMeshShaderCreator, true},
                        Case{"some compiler", false}, Case{"", false}}) {
    SCOPED_TRACE(c.creator);
    UseProgram(c.creator);
    Clear();
    Draw(Quad(0, 0, 16, 16, 0.5f, kRed));
    EXPECT_EQ(At(8, 8), c.drawn ? kRed : kBlack);
  }
  // Indices past the vertex buffer, and register 0 shorter than three matrices: nothing drawn.
  UseProgram(gpu::kMeshShaderCreator);
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 100000};
  const gpu::BufferDesc ib{sizeof indices, gpu::Usage::kDefault, gpu::kBindIndexBuffer, 0, 0, 0};
  const gpu::SubresourceData data{indices, 0, 0};
  gpu::Buffer* indexBuffer = nullptr;
  ASSERT_EQ(device_->CreateBuffer(ib, &data, &indexBuffer), gpu::kOk);
  Own(indexBuffer);
  context_->SetIndexBuffer(indexBuffer, gpu::Format::kR32Uint, 0);
  Clear();
  Draw(Quad(0, 0, 16, 16, 0.5f, kRed));  // binds the vertices
  Clear();
  context_->DrawIndexed(6, 0, 0);
  EXPECT_EQ(At(12, 2), kRed);   // the first triangle
  EXPECT_EQ(At(2, 12), kBlack);  // the second names a vertex that is not there
  Constants(gpu::Stage::kVertex, 0, std::vector<float>(44, 0.0f));
  Clear();
  Draw(Quad(0, 0, 16, 16, 0.5f, kRed));
  EXPECT_EQ(At(8, 8), kBlack);
  // Texture coordinates that are not numbers or out of every range, and a corner at infinity:
  // drawn without fault (the infinite triangle is dropped).
  SetMatrices(Matrix(), Matrix(), Matrix());
  BindTexture(2, 2, {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu}, gpu::Filter::kLinear,
              gpu::AddressMode::kMirror);
  std::vector<Vertex> odd = Quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu);
  odd[0].u = std::nanf("");
  odd[1].v = 3e38f;
  odd[4].u = -3e38f;
  odd[5].x = std::numeric_limits<float>::infinity();
  Clear();
  Draw(odd);
  EXPECT_EQ(At(12, 2), kRed);
  EXPECT_EQ(At(2, 12), kBlack);
}

TEST_F(GpuRaster3D, FourPixelPathDrawsTheFloatPathsPicture) {
  // Border addressing takes the one-pixel path, which filters in floats; with coordinates that
  // never reach the border it must draw what clamping draws on the four-pixel path. Depth and
  // point samples match to the byte; the four-pixel path filters linear samples in fixed point,
  // which may round a channel the other way, so those colours may differ by 1 and no more. The
  // 4 x 4 texture is converted whole for the larger triangles, the 16 x 16 one fetched as bytes;
  // white corners take the fixed-point path to the end.
  Matrix projection;  // w = z; depth 0.5 - 0.5 / z
  projection.m[10] = 0.5f;
  projection.m[11] = 1;
  projection.m[14] = -0.5f;
  projection.m[15] = 0;
  SetMatrices(Matrix(), Matrix(), projection);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto unit = [&] { return static_cast<float>(next() & 0xFFFF) / 65535.0f; };
  std::vector<Vertex> scene;
  for (int i = 0; i < 30 * 3; ++i) {
    Vertex v{};
    const float z = 1.0f + 2.0f * unit();
    v.x = (unit() * 2.6f - 1.3f) * z;
    v.y = (unit() * 2.6f - 1.3f) * z;
    v.z = z;
    v.w = 1;
    const uint32_t colour = next();
    v.r = colour & 0xFF, v.g = (colour >> 8) & 0xFF, v.b = (colour >> 16) & 0xFF, v.a = 128 + (next() & 0x7F);
    v.u = 0.25f + 0.5f * unit();
    v.v = 0.25f + 0.5f * unit();
    scene.push_back(v);
  }
  gpu::TargetBlendDesc alpha;
  alpha.enable = true;
  alpha.src = gpu::BlendFactor::kSrcAlpha;
  alpha.dest = gpu::BlendFactor::kInvSrcAlpha;
  struct Case {
    gpu::Filter filter;
    bool blend;
    std::vector<float> pixel;  // alpha reference, multiply, opaque
    gpu::Comparison depth;
  };
  const Case cases[] = {
      {gpu::Filter::kPoint, false, {0, 0, 0}, gpu::Comparison::kLessEqual},
      {gpu::Filter::kLinear, false, {0, 0, 0}, gpu::Comparison::kLess},
      {gpu::Filter::kLinear, true, {0.6f, 0, 0}, gpu::Comparison::kLessEqual},
      {gpu::Filter::kLinear, false, {0, 1, 0}, gpu::Comparison::kGreater},
      {gpu::Filter::kPoint, true, {0, 0, 1}, gpu::Comparison::kNotEqual},
  };
  std::vector<Vertex> white = scene;
  for (Vertex& v : white) v.r = v.g = v.b = v.a = 255;
  for (const uint32_t size : {4u, 16u, 17u}) {
    std::vector<uint32_t> texels(size * size);
    for (uint32_t& t : texels) t = next() | (next() << 24);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "texture " << size << " filter " << static_cast<int>(c.filter) << " blend "
                                      << c.blend << " depth " << static_cast<int>(c.depth));
      SetBlend(c.blend ? alpha : gpu::TargetBlendDesc());
      Constants(gpu::Stage::kPixel, 0, c.pixel);
      SetDepth(true, true, c.depth);
      for (const std::vector<Vertex>* list : {&scene, &white}) {
        std::vector<uint8_t> drawn[2][2];
        for (int path = 0; path < 2; ++path) {
          BindTexture(size, size, texels, c.filter, path == 0 ? gpu::AddressMode::kBorder : gpu::AddressMode::kClamp);
          Clear(0xFF402010u);
          if (c.depth == gpu::Comparison::kGreater) context_->ClearDepthStencilView(depth_, gpu::kClearDepth, 0.0f, 0);
          const gpu::Subresource& colour = target_->Level(0);
          const gpu::Subresource& depth = depthTexture_->Level(0);
          const std::vector<uint8_t> cleared(colour.bytes, colour.bytes + static_cast<size_t>(colour.rowPitch) * colour.height);
          Draw(*list);
          drawn[path][0].assign(colour.bytes, colour.bytes + static_cast<size_t>(colour.rowPitch) * colour.height);
          drawn[path][1].assign(depth.bytes, depth.bytes + static_cast<size_t>(depth.rowPitch) * depth.height);
          EXPECT_TRUE(drawn[path][0] != cleared) << "nothing drawn";
        }
        int most = 0;
        for (size_t i = 0; i < drawn[0][0].size(); ++i) most = std::max(most, std::abs(drawn[0][0][i] - drawn[1][0][i]));
        EXPECT_LE(most, c.filter == gpu::Filter::kLinear ? 1 : 0) << "colour differs";
        EXPECT_TRUE(drawn[0][1] == drawn[1][1]) << "depth differs";
      }
    }
  }
}

TEST_F(GpuRaster3D, StencilIsIgnoredAndLoggedOnce) {
  gpu::DepthStencilDesc desc;
  desc.stencilEnable = true;
  gpu::DepthStencilState* state = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilState(desc, &state), gpu::kOk);
  Own(state);
  context_->SetDepthStencilState(state, 0);
  UseProgram(gpu::kMeshShaderCreator);
  Draw(Quad(0, 0, 16, 16, 0.5f, kRed));
  Draw(Quad(0, 0, 16, 16, 0.5f, kRed));
  EXPECT_EQ(At(8, 8), kRed);
  EXPECT_EQ(device_->CountLog("Rasterise3D stencil ignored"), 1u);
}

TEST_F(GpuRaster3D, DepthBiasMovesTheSurfaceByItsUnits) {
  // The same quad again over itself with "less or equal": a bias toward the viewer keeps it
  // drawing, one away from the viewer hides it.
  const struct {
    int32_t units;
    uint32_t expected;
  } cases[] = {{0, kGreen}, {1000, kRed}, {-1000, kGreen}};
  for (const auto& c : cases) {
    SetCull(gpu::CullMode::kNone, false);
    Clear();
    Draw(Quad(0, 0, 16, 16, 0.5f, kRed));
    gpu::RasterizerDesc desc;
    desc.cull = gpu::CullMode::kNone;
    desc.depthBias = c.units;
    gpu::RasterizerState* state = nullptr;
    ASSERT_EQ(device_->CreateRasterizerState(desc, &state), gpu::kOk);
    context_->SetRasterizerState(state);
    Own(state);
    Draw(Quad(0, 0, 16, 16, 0.5f, kGreen));
    EXPECT_EQ(At(8, 8), c.expected) << c.units;
  }
}

TEST_F(GpuRaster3D, OcclusionQueriesCountTheSamplesThatPassTheDepthTest) {
  UseProgram(gpu::kMeshShaderCreator);
  Draw(Quad(0, 0, 8, 16, 0.2f, kRed));  // the left half is near
  gpu::Query* query = nullptr;
  ASSERT_EQ(device_->CreateQuery(gpu::QueryKind::kOcclusion, &query), gpu::kOk);
  Own(query);
  auto count = [&](bool depthTest) {
    SetDepth(depthTest, false, gpu::Comparison::kLessEqual);
    context_->Begin(query);
    Draw(Quad(0, 0, 16, 16, 0.5f, kGreen));
    context_->End(query);
    uint64_t samples = 0;
    EXPECT_EQ(context_->GetData(query, &samples, sizeof samples, 0), gpu::kOk);
    return samples;
  };
  EXPECT_EQ(count(true), 8u * 16u);  // only the right half is in front of what is there
  EXPECT_EQ(count(false), 16u * 16u);
  // Outside a query nothing is counted; the same draw counts the same again.
  const uint64_t before = context_->SamplesPassed();
  Draw(Quad(0, 0, 16, 16, 0.5f, kGreen));
  EXPECT_EQ(context_->SamplesPassed(), before);
  EXPECT_EQ(count(true), 8u * 16u);
}

TEST_F(GpuRaster3D, FarPlaneDepthOnA24BitTargetStaysOutOfTheStencilByte) {
  // Depth 1 is the largest 24-bit value: cleared there and drawn there, the stencil keeps its
  // byte and a surface at the far plane passes "less or equal" (and is counted as passing).
  gpu::Texture2DDesc desc;
  desc.width = desc.height = kSize;
  desc.format = gpu::Format::kD24UnormS8Uint;
  desc.bindFlags = gpu::kBindDepthStencil;
  gpu::Texture2D* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture2D(desc, nullptr, &texture), gpu::kOk);
  Own(texture);
  gpu::DepthStencilView* view = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilView(texture, nullptr, &view), gpu::kOk);
  Own(view);
  context_->SetRenderTargets(1, &view_, view);
  auto word = [&](uint32_t x, uint32_t y) {
    uint32_t w;
    std::memcpy(&w, texture->Level(0).bytes + y * texture->Level(0).rowPitch + x * 4, 4);
    return w;
  };
  context_->ClearDepthStencilView(view, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 5);
  EXPECT_EQ(word(8, 8), 0x05FFFFFFu);

  UseProgram(gpu::kMeshShaderCreator);
  gpu::Query* query = nullptr;
  ASSERT_EQ(device_->CreateQuery(gpu::QueryKind::kOcclusion, &query), gpu::kOk);
  Own(query);
  context_->Begin(query);
  Draw(Quad(0, 0, 16, 16, 1.0f, kRed));
  context_->End(query);
  uint64_t samples = 0;
  EXPECT_EQ(context_->GetData(query, &samples, sizeof samples, 0), gpu::kOk);
  EXPECT_EQ(samples, 16u * 16u);
  EXPECT_EQ(At(8, 8), kRed);
  EXPECT_EQ(word(8, 8), 0x05FFFFFFu);
  // Anything nearer than the far plane is drawn over it with "less".
  SetDepth(true, true, gpu::Comparison::kLess);
  Draw(Quad(0, 0, 16, 16, 0.999f, kGreen));
  EXPECT_EQ(At(8, 8), kGreen);
  EXPECT_EQ(word(8, 8) >> 24, 5u);
}

// A depth clear keeps the unused bytes of an 8-byte depth pixel. Over a level made with bytes of
// its own, the first clear is made and finds the level of one value; the same clear again is
// left undone, and after a draw (which writes depths only) one clear is made and the next left
// undone.
TEST_F(GpuRaster3D, ClearsOfAnUploadedEightByteDepthLevelAreSkippedOnceItIsOneValue) {
  struct Case {
    const char* name;
    bool evenPadding;  // the unused bytes alike in every pixel
  };
  for (const Case& c : {Case{"even padding", true}, Case{"uneven padding", false}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> upload(8 * kSize * kSize);
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
      const float d = static_cast<float>(i) / (kSize * kSize);
      std::memcpy(&upload[i * 8], &d, 4);
      upload[i * 8 + 4] = 7;
      for (int k = 5; k < 8; ++k) upload[i * 8 + k] = c.evenPadding ? 0xAB : static_cast<uint8_t>(i + k);
    }
    gpu::Texture2DDesc desc;
    desc.width = desc.height = kSize;
    desc.format = gpu::Format::kD32FloatS8X24Uint;
    desc.bindFlags = gpu::kBindDepthStencil;
    const gpu::SubresourceData data{upload.data(), 8 * kSize, 0};
    gpu::Texture2D* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture2D(desc, &data, &texture), gpu::kOk);
    Own(texture);
    gpu::DepthStencilView* view = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilView(texture, nullptr, &view), gpu::kOk);
    Own(view);
    context_->SetRenderTargets(1, &view_, view);
    const gpu::Subresource& level = texture->Level(0);
    auto pixel = [&](uint32_t x, uint32_t y) {
      std::vector<uint8_t> p(8);
      std::memcpy(p.data(), level.bytes + y * level.rowPitch + x * 8, 8);
      return p;
    };
    auto cleared = [&](uint32_t x, uint32_t y) {
      const uint32_t i = y * kSize + x;
      std::vector<uint8_t> p = {0x00, 0x00, 0x80, 0x3F, 0};  // 1.0f, stencil 0
      for (int k = 5; k < 8; ++k) p.push_back(upload[i * 8 + k]);
      return p;
    };
    auto clear = [&] { context_->ClearDepthStencilView(view, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 0); };
    clear();
    ASSERT_EQ(pixel(3, 5), cleared(3, 5));
    ASSERT_EQ(pixel(12, 14), cleared(12, 14));
    // Writes behind the device's back do not happen in a running game; this one shows whether
    // the next clear is made.
    level.bytes[0] = 0x11;
    clear();
    EXPECT_EQ(level.bytes[0], c.evenPadding ? 0x11 : 0x00);
    level.bytes[0] = 0x00;

    Draw(Quad(0, 0, 8, 8, 0.5f, kRed));
    float drawn;
    std::memcpy(&drawn, level.bytes + 2 * level.rowPitch + 2 * 8, 4);
    ASSERT_EQ(drawn, 0.5f);
    clear();
    EXPECT_EQ(pixel(2, 2), cleared(2, 2));
    EXPECT_EQ(pixel(12, 14), cleared(12, 14));
    level.bytes[0] = 0x11;
    clear();
    EXPECT_EQ(level.bytes[0], c.evenPadding ? 0x11 : 0x00);
  }
}

// The textured 2D vertex of the fixed programs: u, v, colour bytes, clip-space x, y, z.
struct Vertex2D {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};
static_assert(sizeof(Vertex2D) == 24);

std::vector<Vertex2D> Quad2D(float x0, float y0, float x1, float y1, float z) {
  auto at = [z](float px, float py, float u, float v) {
    return Vertex2D{u, v, 255, 255, 255, 255, px / kSize * 2 - 1, 1 - py / kSize * 2, z};
  };
  return {at(x0, y0, 0, 0), at(x1, y0, 1, 0), at(x1, y1, 1, 1), at(x0, y0, 0, 0), at(x1, y1, 1, 1), at(x0, y1, 0, 1)};
}

class GpuPrograms : public GpuRaster3D {
 protected:
  void Draw2D(const std::vector<Vertex2D>& list) {
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context_->Map(vertices_, 0, gpu::MapMode::kWriteDiscard, 0, &mapped), gpu::kOk);
    std::memcpy(mapped.data, list.data(), list.size() * sizeof(Vertex2D));
    context_->Unmap(vertices_, 0);
    const uint32_t stride = sizeof(Vertex2D), offset = 0;
    context_->SetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context_->Draw(static_cast<uint32_t>(list.size()), 0);
  }
};

TEST_F(GpuPrograms, CopyAndCompositeSampleTheTextureAndTheCompositeScalesByTheBrightness) {
  BindTexture(1, 1, {0xFF326496u}, gpu::Filter::kPoint);  // (150, 100, 50)
  const struct {
    const char* creator;
    float brightness;
    float colourBlind;
    uint32_t expected;
  } cases[] = {
      {gpu::kCopyShaderCreator, 0.5f, 0.0f, 0xFF326496u},       // the copy has no brightness
      {gpu::kCompositeShaderCreator, 1.0f, 0.0f, 0xFF326496u},
      {gpu::kCompositeShaderCreator, 0.5f, 0.0f, 0xFF19324Bu},  // 75, 50, 25
      {gpu::kCompositeShaderCreator, 1.5f, 0.0f, 0xFF4B96E1u},  // 225, 150, 75
      {gpu::kCompositeShaderCreator, 1.0f, 2.0f, 0xFF326496u},  // the colour-blind value changes nothing
  };
  for (const auto& c : cases) {
    Clear();
    UseProgram(c.creator);
    Constants(gpu::Stage::kPixel, 0, {0.9f, 1.0f, 1.0f});  // the fixed programs' switches: not read here
    Constants(gpu::Stage::kPixel, 1, {c.brightness});
    Constants(gpu::Stage::kPixel, 2, {c.colourBlind});
    Draw2D(Quad2D(0, 0, 16, 16, 0.5f));
    EXPECT_EQ(At(8, 8), c.expected) << c.creator << " " << c.brightness;
  }
  Draw2D(Quad2D(0, 0, 16, 16, 0.5f));
  EXPECT_EQ(device_->CountLog("Composite colour-blind value 2 passed through"), 1u);
}

TEST_F(GpuPrograms, AProgramTheDeviceDoesNotKnowLeavesTheTargetAndIsLoggedOncePerProgram) {
  UseProgram("velmarch post_glare_v");
  gpu::Shader* first = context_->Bound().shaders[static_cast<int>(gpu::Stage::kVertex)];
  Draw(Quad(0, 0, 16, 16, 0.5f, kRed));
  Draw(Quad(0, 0, 16, 16, 0.5f, kRed));
  UseProgram("velmarch post_dof_v");
  Draw(Quad(0, 0, 16, 16, 0.5f, kRed));
  EXPECT_EQ(At(8, 8), kBlack);
  EXPECT_EQ(device_->CountLog("Draw program "), 2u);
  EXPECT_EQ(device_->CountLog(("Draw program #" + std::to_string(first->serial()) + " not known").c_str()), 1u);
}

TEST_F(GpuPrograms, OcclusionCountsTheTwoDimensionalDrawsToo) {
  UseProgram(gpu::kMeshShaderCreator);
  Draw(Quad(4, 0, 16, 16, 0.2f, kRed));  // only the first four columns stay far
  UseProgram(gpu::kCopyShaderCreator);
  SetDepth(true, false, gpu::Comparison::kLessEqual);
  gpu::Query* query = nullptr;
  ASSERT_EQ(device_->CreateQuery(gpu::QueryKind::kOcclusion, &query), gpu::kOk);
  Own(query);
  context_->Begin(query);
  Draw2D(Quad2D(0, 0, 16, 16, 0.5f));
  context_->End(query);
  uint64_t samples = 0;
  ASSERT_EQ(context_->GetData(query, &samples, sizeof samples, 0), gpu::kOk);
  EXPECT_EQ(samples, 4u * 16u);
}

// The demo programs' sun and fog (vertex registers 3 and 4): a face is lit by its world normal
// after skinning, fog mixes towards its colour by eye distance, and with the light words' on
// flag clear nothing changes.
TEST_F(GpuRaster3D, SunLightsFacesAfterSkinningAndFogFollowsDistance) {
  SetDepth(false, false, gpu::Comparison::kAlways);
  Matrix mirror;  // turns the quad's face away from the sun (its winding flips with it)
  mirror.m[0] = -1;
  SetPalette({Matrix(), Matrix(), mirror});
  auto quad = [](uint8_t bone) {
    std::vector<Vertex> q = Quad(4, 4, 12, 12, 0.5f, 0xFFFFFFFFu);
    for (Vertex& v : q) v.weights[0] = 255, v.bones[0] = bone;
    return q;
  };
  auto channel = [](uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); };
  struct Case {
    const char* what;
    float on;
    float direction[3];
    uint8_t bone;
    float fogSwitch, fogEnd;  // fog start -1; an end of 0.0001 fogs everything (the quad lies 0.5 away)
    int rgb[3];
  } cases[] = {
      {"off", 0, {0, 0, 1}, 1, 0, 0, {255, 255, 255}},
      {"facing the sun: ambient and sun", 1, {0, 0, 1}, 1, 0, 0, {191, 159, 127}},
      {"turned away by the bone", 1, {0, 0, 1}, 2, 0, 0, {64, 32, 0}},
      {"sun from behind", 1, {0, 0, -1}, 1, 0, 0, {64, 32, 0}},
      {"sun at 60 degrees", 1, {0, 0.8660254f, 0.5f}, 1, 0, 0, {128, 96, 64}},
      {"full fog", 1, {0, 0, 1}, 1, 1, 0.0001f, {0, 0, 255}},
      {"fog switched off", 1, {0, 0, 1}, 1, 0, 0.0001f, {191, 159, 127}},
      {"fog ending far away", 1, {0, 0, 1}, 1, 1, 1e6f, {191, 159, 127}},
      {"off: fog too", 0, {0, 0, 1}, 1, 1, 0.0001f, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    Clear();
    const float start = -1.0f;
    Constants(gpu::Stage::kVertex, 3, {-1.0f / (c.fogEnd - start), c.fogEnd, 0, c.fogSwitch, 0, 0, 1});
    Constants(gpu::Stage::kVertex, 4,
              {c.direction[0], c.direction[1], c.direction[2], c.on, 0.5f, 0.5f, 0.5f, 0, 0.25f, 0.125f, 0, 0});
    Draw(quad(c.bone));
    const uint32_t p = At(8, 8);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(channel(p, k), c.rgb[k], 1) << c.what << " channel " << k;
  }
}

}  // namespace
