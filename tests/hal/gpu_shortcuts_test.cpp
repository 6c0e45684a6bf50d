// The reference device's shortcuts (hal::gpu::headless::SetFastPaths): 2D triangles of one
// shaded colour and upright scaled quads on their own paths, and draws, copies and clears that
// change nothing left undone. Each gives the bytes the device's other paths give, and what it
// knows of a target follows every write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hal/gpu.h"

namespace gpu = hal::gpu;

namespace gpu_shortcuts_test {
namespace {

struct TexVertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t s = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 23);
  return bytes;
}

struct Corner {
  float x, y, u, v;
  uint8_t r, g, b, a;
};

// A 2D draw of a quad (two triangles) with its texture (bytes in the texture's format), sampler,
// blend and pixel switches.
struct Quad {
  const char* name;
  uint32_t texWidth = 1, texHeight = 1;
  gpu::Format texFormat = gpu::Format::kR8G8B8A8Unorm;
  std::vector<uint8_t> texels;  // empty: no texture bound
  gpu::Filter filter = gpu::Filter::kLinear;
  gpu::AddressMode address = gpu::AddressMode::kClamp;
  gpu::TargetBlendDesc blend;
  float threshold = 0.0f;  // alpha test
  float multiply = 0.0f, opaque = 0.0f;  // the pixel program's switches
  bool shaded = false;  // the vertex program's scale and offset below are set
  float scale[4] = {1, 1, 1, 1}, offset[4] = {0, 0, 0, 0};
  Corner corners[4];
  gpu::FixedProgram program = gpu::FixedProgram::kTexture2D;
};

const gpu::TargetBlendDesc kAlpha{true,  gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kInvSrcAlpha,
                                  gpu::BlendOp::kAdd, gpu::BlendFactor::kOne, gpu::BlendFactor::kZero,
                                  gpu::BlendOp::kAdd, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue};
const gpu::TargetBlendDesc kAlphaAll{true, gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kInvSrcAlpha,
                                     gpu::BlendOp::kAdd, gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kInvSrcAlpha,
                                     gpu::BlendOp::kAdd, gpu::kWriteAll};
const gpu::TargetBlendDesc kMultiply{true, gpu::BlendFactor::kDestColor, gpu::BlendFactor::kZero,
                                     gpu::BlendOp::kAdd, gpu::BlendFactor::kOne, gpu::BlendFactor::kZero,
                                     gpu::BlendOp::kAdd, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue};
const gpu::TargetBlendDesc kAdd{true,  gpu::BlendFactor::kOne, gpu::BlendFactor::kOne, gpu::BlendOp::kAdd,
                                gpu::BlendFactor::kOne, gpu::BlendFactor::kOne, gpu::BlendOp::kMax, gpu::kWriteAll};
const gpu::TargetBlendDesc kDestAlpha{true, gpu::BlendFactor::kInvDestAlpha, gpu::BlendFactor::kDestAlpha,
                                      gpu::BlendOp::kAdd, gpu::BlendFactor::kOne, gpu::BlendFactor::kZero,
                                      gpu::BlendOp::kAdd, gpu::kWriteAll};

// A device with one target of the size and format, holding noise.
class Scene {
 public:
  Scene(uint32_t width, uint32_t height, gpu::Format format, int threads = 1) : width_(width), height_(height) {
    gpu::DefaultDeviceOptions().rasterThreads = threads;
    EXPECT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_), gpu::kOk);
    gpu::ResetDefaultDeviceOptions();
    target_ = Texture(width, height, format, gpu::kBindRenderTarget | gpu::kBindShaderResource, Noise(width * height * 4, 7));
    EXPECT_EQ(device_->CreateRenderTargetView(target_, nullptr, &view_), gpu::kOk);
    owned_.push_back(view_);
    context_->SetRenderTargets(1, &view_, nullptr);
    const gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    context_->SetViewports(1, &viewport);
    context_->SetTopology(gpu::Topology::kTriangleList);
    gpu::RasterizerDesc raster;
    raster.cull = gpu::CullMode::kNone;
    gpu::RasterizerState* state = nullptr;
    EXPECT_EQ(device_->CreateRasterizerState(raster, &state), gpu::kOk);
    owned_.push_back(state);
    context_->SetRasterizerState(state);
  }
  ~Scene() {
    context_->ClearState();
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->Release();
    EXPECT_EQ(device_->LiveObjects(), 0);
    context_->Release();
    device_->Release();
  }

  gpu::Texture2D* Texture(uint32_t w, uint32_t h, gpu::Format format, uint32_t bind, const std::vector<uint8_t>& bytes) {
    gpu::Texture2DDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.bindFlags = bind;
    const uint32_t texel = format == gpu::Format::kR8Unorm ? 1 : 4;
    const gpu::SubresourceData data{bytes.data(), w * texel, 0};
    gpu::Texture2D* t = nullptr;
    EXPECT_EQ(device_->CreateTexture2D(desc, bytes.empty() ? nullptr : &data, &t), gpu::kOk);
    owned_.push_back(t);
    return t;
  }
  void Bind(gpu::Texture2D* texture, gpu::Filter filter, gpu::AddressMode address) {
    gpu::ShaderResourceView* srv = nullptr;
    EXPECT_EQ(device_->CreateShaderResourceView(texture, nullptr, &srv), gpu::kOk);
    gpu::SamplerDesc sampler;
    sampler.filter = filter;
    sampler.addressU = sampler.addressV = address;
    const float border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(sampler.borderColor, border, sizeof border);
    gpu::SamplerState* samplerState = nullptr;
    EXPECT_EQ(device_->CreateSamplerState(sampler, &samplerState), gpu::kOk);
    owned_.insert(owned_.end(), {srv, samplerState});
    context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv);
    context_->SetSamplers(gpu::Stage::kPixel, 0, 1, &samplerState);
  }
  void Draw(const Quad& q) {
    context_->SetFixedProgram(q.program);
    if (!q.texels.empty()) {
      Bind(Texture(q.texWidth, q.texHeight, q.texFormat, gpu::kBindShaderResource, q.texels), q.filter, q.address);
    } else {
      gpu::ShaderResourceView* none = nullptr;
      context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &none);
    }
    SetBlend(q.blend);
    const float words[4] = {q.threshold, q.multiply, q.opaque, 0};
    Constants(words);
    if (q.shaded) {
      float vertexWords[8];
      std::memcpy(vertexWords, q.scale, sizeof q.scale);
      std::memcpy(vertexWords + 4, q.offset, sizeof q.offset);
      const gpu::BufferDesc cb{32, gpu::Usage::kDefault, gpu::kBindConstantBuffer, 0, 0, 0};
      const gpu::SubresourceData data{vertexWords, 0, 0};
      gpu::Buffer* constants = nullptr;
      EXPECT_EQ(device_->CreateBuffer(cb, &data, &constants), gpu::kOk);
      owned_.push_back(constants);
      context_->SetConstantBuffers(gpu::Stage::kVertex, 0, 1, &constants);
    }
    DrawCorners(q);
  }
  // The quad's two triangles with what is bound.
  void DrawCorners(const Quad& q) { DrawVertices(CornerBytes(q), 6); }
  // count vertices of these bytes (CornerBytes' layout) with what is bound.
  void DrawVertices(const std::vector<uint8_t>& bytes, uint32_t count) {
    gpu::Buffer* buffer = Vertices(bytes);
    const uint32_t stride = sizeof(TexVertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
    context_->Draw(count, 0);
  }
  // The vertices of the quad's two triangles in a buffer of their own.
  gpu::Buffer* Corners(const Quad& q) { return Vertices(CornerBytes(q)); }
  gpu::Buffer* Vertices(const std::vector<uint8_t>& bytes) {
    const gpu::BufferDesc desc{static_cast<uint32_t>(bytes.size()), gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0};
    const gpu::SubresourceData data{bytes.data(), 0, 0};
    gpu::Buffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateBuffer(desc, &data, &buffer), gpu::kOk);
    owned_.push_back(buffer);
    return buffer;
  }
  std::vector<uint8_t> CornerBytes(const Quad& q) const {
    std::vector<uint8_t> bytes;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    for (int i : {0, 1, 2, 0, 2, 3}) {
      const Corner& c = q.corners[i];
      const float x = c.x / w * 2 - 1, y = 1 - c.y / h * 2;
      if (q.program == gpu::FixedProgram::kTexture2D) {
        const TexVertex v{c.u, c.v, c.r, c.g, c.b, c.a, x, y, 0};
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v + 1));
      } else {
        // Colour, then position.
        const uint8_t colour[4] = {c.r, c.g, c.b, c.a};
        const float p[3] = {x, y, 0};
        bytes.insert(bytes.end(), colour, colour + 4);
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p + 3));
        bytes.resize(bytes.size() + sizeof(TexVertex) - 16);
      }
    }
    return bytes;
  }
  void SetBlend(const gpu::TargetBlendDesc& target) {
    gpu::BlendDesc desc;
    desc.target[0] = target;
    gpu::BlendState* blend = nullptr;
    EXPECT_EQ(device_->CreateBlendState(desc, &blend), gpu::kOk);
    owned_.push_back(blend);
    const float factor[4] = {0.3f, 0.6f, 0.9f, 0.5f};
    context_->SetBlendState(blend, factor, 0xFFFFFFFFu);
  }
  void Constants(const float words[4]) {
    const gpu::BufferDesc cb{16, gpu::Usage::kDefault, gpu::kBindConstantBuffer, 0, 0, 0};
    const gpu::SubresourceData data{words, 0, 0};
    gpu::Buffer* constants = nullptr;
    EXPECT_EQ(device_->CreateBuffer(cb, &data, &constants), gpu::kOk);
    owned_.push_back(constants);
    context_->SetConstantBuffers(gpu::Stage::kPixel, 0, 1, &constants);
  }
  std::vector<uint8_t> Pixels() const {
    const gpu::Subresource& level = target_->Level(0);
    return {level.bytes, level.bytes + level.size};
  }
  void Count(bool on) { gpu::headless::SetRasterCounting(device_, on); }
  uint64_t Path(gpu::headless::Path2D path) const {
    return gpu::headless::ReadRasterCounts(device_).path2d[static_cast<int>(path)];
  }

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Texture2D* target_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
  uint32_t width_, height_;
  std::vector<gpu::Object*> owned_;
};

struct FastPathsOff {
  FastPathsOff() { gpu::headless::SetFastPaths(false); }
  ~FastPathsOff() { gpu::headless::SetFastPaths(true); }
};

// The target after the draws, with the shortcuts on or off.
std::vector<uint8_t> Drawn(const std::vector<Quad>& quads, uint32_t w, uint32_t h, gpu::Format target, bool fast,
                           int threads = 1) {
  gpu::headless::SetFastPaths(fast);
  Scene scene(w, h, target, threads);
  for (const Quad& q : quads) scene.Draw(q);
  gpu::headless::SetFastPaths(true);
  return scene.Pixels();
}

std::vector<uint8_t> Solid(size_t texels, uint32_t rgba) {
  std::vector<uint8_t> bytes(texels * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(rgba >> (8 * (i % 4)));
  return bytes;
}

Quad Rect(const char* name, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
          uint32_t colour = 0xFFFFFFFFu) {
  Quad q;
  q.name = name;
  const uint8_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF, a = colour >> 24;
  q.corners[0] = {x0, y0, u0, v0, r, g, b, a};
  q.corners[1] = {x1, y0, u1, v0, r, g, b, a};
  q.corners[2] = {x1, y1, u1, v1, r, g, b, a};
  q.corners[3] = {x0, y1, u0, v1, r, g, b, a};
  return q;
}

// Every case draws its quad over noise both ways; the bytes agree, and the quad changes pixels
// (or, for the cases that leave the target as it is, none).
TEST(GpuShortcuts, OneColourAndScaledQuadsGiveTheOtherPathsBytes) {
  constexpr uint32_t kW = 37, kH = 29;
  const gpu::Format rgba = gpu::Format::kR8G8B8A8Unorm, bgra = gpu::Format::kB8G8R8A8Unorm;
  std::vector<Quad> cases;
  auto add = [&](Quad q, gpu::TargetBlendDesc blend, std::vector<uint8_t> texels, uint32_t tw, uint32_t th,
                 gpu::Filter filter = gpu::Filter::kLinear, gpu::AddressMode address = gpu::AddressMode::kClamp) {
    q.blend = blend;
    q.texels = std::move(texels);
    q.texWidth = tw;
    q.texHeight = th;
    q.filter = filter;
    q.address = address;
    cases.push_back(q);
  };
  // One colour: no texture, a texture of one value (0 and 255 bytes filter back exactly), and
  // texture coordinates that do not move.
  {
    Quad q = Rect("colour fill", 2, 3, 30, 25, 0, 0, 1, 1, 0xC0402010u);
    q.program = gpu::FixedProgram::kColor2D;
    add(q, {}, {}, 1, 1);
  }
  add(Rect("colour over", 2, 3, 30, 25, 0, 0, 1, 1, 0x80402010u), kAlpha, {}, 1, 1);
  add(Rect("white texture, tinted, over", -5, -2, 40, 33, 0, 0, 1, 1, 0x9933CC66u), kAlphaAll,
      Solid(32 * 32, 0xFFFFFFFFu), 32, 32);
  add(Rect("cleared texture multiplies", 0, 0, kW, kH, 0, 0, 1, 1, 0x40FFFFFFu), kMultiply, Solid(20 * 18, 0), 20, 18);
  add(Rect("grey texture multiplies", 0, 0, kW, kH, 0, 0, 1, 1, 0xFFFFFFFFu), kMultiply, Solid(6 * 5, 0xFF5A80C4u), 6, 5);
  add(Rect("colour subtracted, alpha blended", 0, 0, kW, kH, 0, 0, 1, 1, 0x80FF8040u),
      {true, gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kOne, gpu::BlendOp::kSubtract, gpu::BlendFactor::kOne,
       gpu::BlendFactor::kInvSrcAlpha, gpu::BlendOp::kAdd, gpu::kWriteAll},
      {}, 1, 1);
  add(Rect("black texture added", 0, 0, kW, kH, 0, 0, 1, 1), kAdd, Solid(19 * 11, 0xFF000000u), 19, 11,
      gpu::Filter::kLinear, gpu::AddressMode::kWrap);
  add(Rect("one grey texel, point samples", 1, 1, 33, 27, -0.4f, 0.2f, 1.7f, 0.9f, 0x80FFFFFFu), kAlpha,
      Solid(5 * 4, 0xFF7F3F1Fu), 5, 4, gpu::Filter::kPoint, gpu::AddressMode::kMirror);
  add(Rect("still coordinates", 0, 0, kW, kH, 0.3f, 0.6f, 0.3f, 0.6f, 0xA0FFFFFFu), kAlpha, Noise(7 * 5 * 4, 3), 7, 5);
  add(Rect("blend factor", 3, 0, 36, 29, 0, 0, 1, 1, 0xFF808080u),
      {true, gpu::BlendFactor::kBlendFactor, gpu::BlendFactor::kInvBlendFactor, gpu::BlendOp::kRevSubtract,
       gpu::BlendFactor::kInvSrcAlpha, gpu::BlendFactor::kOne, gpu::BlendOp::kMin, gpu::kWriteAll},
      {}, 1, 1);
  add(Rect("destination alpha, pixel by pixel", 3, 0, 36, 29, 0, 0, 1, 1, 0x70306090u), kDestAlpha, {}, 1, 1);
  {
    Quad q = Rect("alpha test discards all", 0, 0, kW, kH, 0, 0, 1, 1, 0x10FFFFFFu);
    q.threshold = 0.5f;
    add(q, kAlpha, {}, 1, 1);
    Quad k = Rect("alpha test keeps all", 0, 0, kW, kH, 0, 0, 1, 1, 0xF0FFFFFFu);
    k.threshold = 0.5f;
    add(k, kAlpha, {}, 1, 1);
  }
  add(Rect("transparent over: unchanged", 0, 0, kW, kH, 0, 0, 1, 1, 0x00FFFFFFu), kAlpha, Solid(8 * 8, 0xFFFFFFFFu), 8, 8);
  // Upright scaled quads: down and up, by whole and broken ratios, every address mode, tinted
  // and shaded along the quad.
  add(Rect("half size", 0, 0, kW, kH, 0, 0, 1, 1), {}, Noise(74 * 58 * 4, 11), 74, 58);
  add(Rect("quarter size, blended", 0, 0, kW, kH, 0, 0, 1, 1, 0xC0FFFFFFu), kAlpha, Noise(148 * 116 * 4, 12), 148, 116);
  add(Rect("twice the size, multiplied", 0, 0, kW, kH, 0, 0, 1, 1), kMultiply, Noise(19 * 15 * 4, 13), 19, 15);
  add(Rect("broken ratio, wrapped", -3, 2, 39, 27, -0.7f, 0.2f, 2.3f, 1.9f, 0xFF80C0FFu), kAdd, Noise(13 * 9 * 4, 14),
      13, 9, gpu::Filter::kLinear, gpu::AddressMode::kWrap);
  add(Rect("mirrored, point samples", 0, 0, kW, kH, -1.2f, -0.6f, 1.4f, 2.1f, 0xA0FFFFFFu), kAlpha, Noise(11 * 7 * 4, 15),
      11, 7, gpu::Filter::kPoint, gpu::AddressMode::kMirror);
  add(Rect("border neighbours", 4, 4, 33, 25, -0.25f, -0.25f, 1.25f, 1.25f), {}, Noise(9 * 9 * 4, 16), 9, 9,
      gpu::Filter::kLinear, gpu::AddressMode::kBorder);
  add(Rect("mirror once, flipped", 0, 0, kW, kH, 1.5f, 1.5f, -0.5f, -0.5f), kAlphaAll, Noise(10 * 6 * 4, 17), 10, 6,
      gpu::Filter::kLinear, gpu::AddressMode::kMirrorOnce);
  // One texel a pixel across but not down: rows off the texel centres leave the texel copy for the
  // scaled quad's rows.
  add(Rect("one to one across, half size down", 0, 0, kW, kH, 0, 0, 1, 1), {}, Noise(kW * 2 * kH * 4, 22), kW, 2 * kH);
  add(Rect("one to one across, broken ratio down, blended", 0, 0, kW, kH, 0, 0, 1, 1, 0xC0FFFFFFu), kAlpha,
      Noise(kW * 41 * 4, 23), kW, 41);
  {
    Quad q = Rect("shaded along the quad", 0, 0, kW, kH, 0, 0, 1, 1);
    q.corners[1].r = 30, q.corners[2].g = 60, q.corners[3].a = 90;
    add(q, kAlpha, Noise(50 * 40 * 4, 18), 50, 40);
    Quad t = Rect("alpha test on texels", 0, 0, kW, kH, 0, 0, 1, 1);
    t.threshold = 0.5f;
    add(t, {}, Noise(23 * 17 * 4, 19), 23, 17);
  }
  for (gpu::Format target : {rgba, bgra}) {
    for (const Quad& q : cases) {
      SCOPED_TRACE(std::string(q.name) + (target == rgba ? " onto rgba" : " onto bgra"));
      const std::vector<uint8_t> fast = Drawn({q}, kW, kH, target, true);
      const std::vector<uint8_t> plain = Drawn({q}, kW, kH, target, false);
      ASSERT_EQ(fast.size(), plain.size());
      size_t first = 0;
      while (first < fast.size() && fast[first] == plain[first]) ++first;
      EXPECT_EQ(first, fast.size()) << "first difference at pixel " << first / 4 % kW << "," << first / 4 / kW;
      const bool keeps = std::string(q.name).find("unchanged") != std::string::npos ||
                         std::string(q.name).find("discards") != std::string::npos;
      const std::vector<uint8_t> before = Noise(fast.size(), 7);
      EXPECT_EQ(fast == before, keeps);
    }
  }
}

// A texel-for-texel copy that writes red, green and blue leaves the target's alpha: over the whole
// width, and from an odd column over part of it (the copy of any pixel is worked out by hand).
TEST(GpuShortcuts, OneToOneCopiesKeepTheTargetsAlpha) {
  constexpr uint32_t kW = 37, kH = 9;
  const gpu::TargetBlendDesc keepAlpha{false, gpu::BlendFactor::kOne, gpu::BlendFactor::kZero, gpu::BlendOp::kAdd,
                                       gpu::BlendFactor::kOne, gpu::BlendFactor::kZero, gpu::BlendOp::kAdd,
                                       gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue};
  struct Case {
    const char* name;
    uint32_t x0, y0, w, h;
  };
  for (const Case& c : {Case{"whole", 0, 0, kW, kH}, Case{"from an odd column", 3, 1, 30, 7}}) {
    SCOPED_TRACE(c.name);
    Scene scene(kW, kH, gpu::Format::kR8G8B8A8Unorm);
    Quad q = Rect("copy", static_cast<float>(c.x0), static_cast<float>(c.y0), static_cast<float>(c.x0 + c.w),
                  static_cast<float>(c.y0 + c.h), 0, 0, 1, 1);
    q.blend = keepAlpha;
    q.texels = Noise(c.w * c.h * 4, 24);
    q.texWidth = c.w;
    q.texHeight = c.h;
    std::vector<uint8_t> want = scene.Pixels();
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x)
        for (uint32_t k = 0; k < 3; ++k)
          want[((c.y0 + y) * kW + c.x0 + x) * 4 + k] = q.texels[(y * c.w + x) * 4 + k];
    scene.Draw(q);
    EXPECT_EQ(scene.Pixels() == want, true);
  }
}

// Random quads, upright (scaled quads) and turned (the general path), over every blend state,
// layout, sampler and pixel switch, with texture coordinates on and past the edges, NaN and huge:
// the four-pixel shading gives the bytes of the pixel-by-pixel shading the shortcuts turn off.
TEST(GpuShortcuts, FourPixelShadingGivesThePixelByPixelBytes) {
  constexpr uint32_t kW = 37, kH = 29;
  std::mt19937 random(174);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  const gpu::BlendFactor factors[] = {
      gpu::BlendFactor::kZero,         gpu::BlendFactor::kOne,          gpu::BlendFactor::kSrcColor,
      gpu::BlendFactor::kInvSrcColor,  gpu::BlendFactor::kSrcAlpha,     gpu::BlendFactor::kInvSrcAlpha,
      gpu::BlendFactor::kDestAlpha,    gpu::BlendFactor::kInvDestAlpha, gpu::BlendFactor::kDestColor,
      gpu::BlendFactor::kInvDestColor, gpu::BlendFactor::kSrcAlphaSat,  gpu::BlendFactor::kBlendFactor,
      gpu::BlendFactor::kInvBlendFactor};
  const gpu::BlendOp ops[] = {gpu::BlendOp::kAdd, gpu::BlendOp::kSubtract, gpu::BlendOp::kRevSubtract,
                              gpu::BlendOp::kMin, gpu::BlendOp::kMax};
  const gpu::Format targets[] = {gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8A8Unorm,
                                 gpu::Format::kB8G8R8X8Unorm};
  const gpu::Format textures[] = {gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8A8Unorm,
                                  gpu::Format::kB8G8R8X8Unorm, gpu::Format::kR8Unorm};
  const gpu::AddressMode modes[] = {gpu::AddressMode::kWrap, gpu::AddressMode::kMirror, gpu::AddressMode::kClamp,
                                    gpu::AddressMode::kBorder, gpu::AddressMode::kMirrorOnce};
  // Texture coordinates: ordinary, at and past the edges, and the values vertex data may hold.
  auto coordinate = [&](float ordinary) {
    switch (pick(12)) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return pick(2) ? 3.0e9f : -3.0e9f;
      case 2: return pick(2) ? std::numeric_limits<float>::infinity() : 1.0e30f;
      case 3: return static_cast<float>(pick(3)) - 0.5f;
      default: return ordinary;
    }
  };
  for (int n = 0; n < 2000; ++n) {
    Quad q;
    q.name = "random";
    // The blend kinds the device tells apart (replace, over, added) as well as any state.
    gpu::TargetBlendDesc blend;
    switch (pick(5)) {
      case 0: break;
      case 1: blend = kAlphaAll; break;
      case 2: blend = kAlpha; break;
      case 3: blend = {true, gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kOne, gpu::BlendOp::kAdd,
                       factors[pick(13)], factors[pick(13)], ops[pick(5)], gpu::kWriteAll};
        break;
      default:
        blend = {true, factors[pick(13)], factors[pick(13)], ops[pick(5)], factors[pick(13)], factors[pick(13)],
                 ops[pick(5)], static_cast<uint8_t>(pick(16))};
    }
    if (pick(4) == 0) blend.writeMask = static_cast<uint8_t>(pick(16));
    q.blend = blend;
    q.program = pick(6) ? gpu::FixedProgram::kTexture2D : gpu::FixedProgram::kColor2D;
    q.texFormat = textures[pick(4)];
    q.texWidth = 1 + static_cast<uint32_t>(pick(pick(2) ? 80 : 6));
    q.texHeight = 1 + static_cast<uint32_t>(pick(pick(2) ? 60 : 6));
    q.texels = Noise(q.texWidth * q.texHeight * 4, static_cast<uint32_t>(n));
    q.filter = pick(4) ? gpu::Filter::kLinear : gpu::Filter::kPoint;
    q.address = modes[pick(5)];
    if (pick(4) == 0) q.threshold = uniform(0.0f, 1.0f);
    if (pick(4) == 0) q.multiply = 1.0f;
    if (pick(4) == 0) q.opaque = 1.0f;
    if (pick(3) == 0) {
      // The vertex program's scale and offset: every channel, one channel, or a negative zero.
      q.shaded = true;
      switch (pick(3)) {
        case 0:
          for (int c = 0; c < 4; ++c) q.scale[c] = uniform(-0.5f, 2.0f), q.offset[c] = uniform(-0.5f, 0.5f);
          if (pick(4) == 0) q.offset[pick(4)] = std::numeric_limits<float>::quiet_NaN();
          break;
        case 1: (pick(2) ? q.scale : q.offset)[pick(4)] = uniform(0.2f, 0.8f); break;
        default: q.offset[pick(4)] = -0.0f;
      }
    }
    const uint32_t colour = pick(2) ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
    const float x0 = uniform(-8, 20), y0 = uniform(-8, 15), x1 = x0 + uniform(1, 40), y1 = y0 + uniform(1, 30);
    q.corners[0] = Rect("", x0, y0, x1, y1, 0, 0, 0, 0).corners[0];
    Quad r = Rect("", x0, y0, x1, y1, coordinate(uniform(-0.3f, 0.4f)), coordinate(uniform(-0.3f, 0.4f)),
                  coordinate(uniform(0.6f, 1.3f)), coordinate(uniform(0.6f, 1.3f)), colour);
    std::copy(std::begin(r.corners), std::end(r.corners), q.corners);
    if (pick(3) == 0) {
      // Colours along the quad.
      for (Corner& c : q.corners) c.r = static_cast<uint8_t>(random()), c.a = static_cast<uint8_t>(random());
    }
    if (pick(3) == 0) {
      // Turned and sheared: u and v follow both x and y.
      for (Corner& c : q.corners) c.x += uniform(-6, 6), c.y += uniform(-6, 6);
    }
    const gpu::Format target = targets[pick(3)];
    SCOPED_TRACE("case " + std::to_string(n));
    const std::vector<uint8_t> fast = Drawn({q}, kW, kH, target, true);
    const std::vector<uint8_t> plain = Drawn({q}, kW, kH, target, false);
    ASSERT_EQ(fast.size(), plain.size());
    size_t first = 0;
    while (first < fast.size() && fast[first] == plain[first]) ++first;
    ASSERT_EQ(first, fast.size()) << "first difference at pixel " << first / 4 % kW << "," << first / 4 / kW
                                  << " byte " << first % 4 << ": " << int{fast[first]} << " against "
                                  << int{plain[first]};
  }
}

// The shortcuts' paths are the ones taken: a one-colour quad fills, a scaled quad resamples, a
// transparent one is left undone, and none of them takes the general path.
TEST(GpuShortcuts, QuadsTakeTheirPaths) {
  using gpu::headless::Path2D;
  struct Case {
    Quad quad;
    Path2D path;
  };
  Quad fill = Rect("fill", 0, 0, 16, 16, 0, 0, 1, 1, 0xFF123456u);
  Quad scaled = Rect("scaled", 0, 0, 16, 16, 0, 0, 1, 1);
  scaled.texels = Noise(32 * 32 * 4, 5);
  scaled.texWidth = scaled.texHeight = 32;
  Quad clear = Rect("clear", 0, 0, 16, 16, 0, 0, 1, 1, 0x00FFFFFFu);
  clear.blend = kAlpha;
  Quad turned = scaled;
  turned.name = "turned";
  // Turned a little: u and v change along both the rows and the columns of both triangles.
  turned.corners[0].x = 2, turned.corners[1].y = 2, turned.corners[2].x = 14, turned.corners[3].y = 14;
  Quad across = scaled;
  across.name = "one to one across, scaled down";
  across.texWidth = 16;
  across.texels = Noise(16 * 32 * 4, 6);
  const Case cases[] = {{fill, Path2D::kFlat}, {scaled, Path2D::kScaled}, {clear, Path2D::kUnchanged},
                        {turned, Path2D::kGeneral}, {across, Path2D::kScaled}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quad.name);
    Scene scene(16, 16, gpu::Format::kR8G8B8A8Unorm);
    scene.Count(true);
    scene.Draw(c.quad);
    EXPECT_GT(scene.Path(c.path), 0u);
    for (int p = 0; p < gpu::headless::kPath2DCount; ++p)
      if (p != static_cast<int>(c.path)) {
        EXPECT_EQ(scene.Path(static_cast<Path2D>(p)), 0u) << gpu::headless::Path2DName(static_cast<Path2D>(p));
      }
  }
}

// Quads large enough for the threads' bands draw what one thread draws.
TEST(GpuShortcuts, BandsOnThreadsDrawWhatOneThreadDraws) {
  constexpr uint32_t kW = 331, kH = 263;
  Quad down = Rect("half size, blended", 0, 0, kW, kH, 0, 0, 1, 1, 0xC0FFFFFFu);
  down.blend = kAlpha;
  down.texels = Noise(662 * 526 * 4, 21);
  down.texWidth = 662;
  down.texHeight = 526;
  Quad fill = Rect("multiplied by one colour", 0, 0, kW, kH, 0, 0, 1, 1, 0x80FFFFFFu);
  fill.blend = kMultiply;
  // Each band works out the scaled quad's columns itself when a texel copy's rows need them.
  Quad across = Rect("one to one across, scaled down", 0, 0, kW, kH, 0, 0, 1, 1);
  across.texels = Noise(kW * 400 * 4, 24);
  across.texWidth = kW;
  across.texHeight = 400;
  const std::vector<Quad> quads = {down, fill, across};
  const std::vector<uint8_t> one = Drawn(quads, kW, kH, gpu::Format::kB8G8R8A8Unorm, true, 1);
  EXPECT_EQ(one, Drawn(quads, kW, kH, gpu::Format::kB8G8R8A8Unorm, false, 1));
  for (int threads : {3, 4}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(Drawn(quads, kW, kH, gpu::Format::kB8G8R8A8Unorm, true, threads), one);
  }
}

// Upright linear quads of the ratios a blur takes, worked eight pixels at a time from the texel
// bytes: halved in five one-pixel-shifted taps added at a fifth each, doubled and blended over,
// on and off the texel centres, clamped, wrapped and mirrored past the edges, across every
// 4-byte layout pair and the pixel switches. Each gives the bytes of the pixel-by-pixel path.
TEST(GpuShortcuts, EightPixelFiltersGiveThePixelByPixelBytes) {
  constexpr uint32_t kW = 61, kH = 23;  // rows of whole eights and a short one
  const gpu::TargetBlendDesc kAddAlpha{true,  gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kOne,
                                       gpu::BlendOp::kAdd, gpu::BlendFactor::kOne, gpu::BlendFactor::kOne,
                                       gpu::BlendOp::kMax, gpu::kWriteAll};
  gpu::TargetBlendDesc addColour = kAddAlpha;
  addColour.writeMask = gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue;
  struct Case {
    const char* name;
    uint32_t tw, th;
    gpu::TargetBlendDesc blend;
    uint32_t colour;
    float x0, y0, x1, y1, u0, v0, u1, v1;
    gpu::AddressMode address = gpu::AddressMode::kClamp;
    bool taps = false;  // drawn five times: as it is, then a pixel up, down, right and left
    float threshold = 0.0f, multiply = 0.0f, opaque = 0.0f;
    bool shaded = false;
  };
  const Case cases[] = {
      {"halved in five taps", 2 * kW, 2 * kH, kAddAlpha, 0x33FFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1,
       gpu::AddressMode::kClamp, true},
      {"halved in five taps, colour only", 2 * kW, 2 * kH, addColour, 0x33FFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1,
       gpu::AddressMode::kClamp, true},
      {"halved from a larger texture", 2 * kW + 10, 2 * kH + 6, kAddAlpha, 0x33FFFFFFu, 0, 0, kW, kH, 0, 0,
       2.0f * kW / (2 * kW + 10), 2.0f * kH / (2 * kH + 6), gpu::AddressMode::kClamp, true},
      {"halved, replaced", 2 * kW, 2 * kH, {}, 0xFFFFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1},
      // Sizes of powers of two put every sample halfway between its texels.
      {"halved at powers of two in five taps", 64, 32, kAddAlpha, 0x33FFFFFFu, 8, 4, 40, 20, 0, 0, 1, 1,
       gpu::AddressMode::kClamp, true},
      {"halved at powers of two, replaced", 128, 32, {}, 0xFFFFFFFFu, 0, 4, 64, 20, 0, 0, 1, 1},
      {"halved off the texel centres", 2 * kW, 2 * kH, kAlpha, 0xC0FFFFFFu, 0.3f, -0.6f, kW - 0.2f, kH + 0.4f, 0.01f,
       0.02f, 0.98f, 1.0f},
      {"doubled, blended over", kW / 2 + 1, kH / 2 + 1, kAlphaAll, 0x95FFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1},
      {"doubled, tinted and added", kW / 2 + 1, kH / 2 + 1, kAddAlpha, 0x80C08040u, 0, 0, kW, kH, 0, 0, 1, 1},
      {"two and a half times, wrapped", 25, 9, kAlpha, 0xA0FFFFFFu, -4, -2, kW + 3, kH + 2, -0.3f, -0.2f, 1.4f, 1.3f,
       gpu::AddressMode::kWrap},
      {"near half, mirrored", 100, 40, kAddAlpha, 0x40FFFFFFu, -1, 0, kW + 1, kH, -0.2f, 0, 1.1f, 1,
       gpu::AddressMode::kMirror},
      {"flipped, mirrored once", 2 * kW, 2 * kH, kAlphaAll, 0xD0FFFFFFu, 0, 0, kW, kH, 1, 1, 0, 0,
       gpu::AddressMode::kMirrorOnce},
      // Past the sixteen columns eight pixels take: the other path's rows.
      {"a third, by the rows", 3 * kW, 3 * kH, kAlpha, 0xC0FFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1},
      {"a fifth, fewer than eight pixels", 30, 40, kAlpha, 0xC0FFFFFFu, 3, 2, 7, 6, 0, 0, 0.7f, 1},
      {"alpha test", 2 * kW, 2 * kH, kAlpha, 0xFFFFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1, gpu::AddressMode::kClamp, false,
       0.5f},
      {"multiplied and opaque", kW / 2 + 1, kH / 2 + 1, kAlphaAll, 0xB0FFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1,
       gpu::AddressMode::kClamp, false, 0, 1.0f, 1.0f},
      {"scaled and offset", 2 * kW, 2 * kH, kAddAlpha, 0x60FFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1,
       gpu::AddressMode::kClamp, true, 0, 0, 0, true},
  };
  const gpu::Format formats[] = {gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8A8Unorm,
                                 gpu::Format::kB8G8R8X8Unorm};
  uint32_t seed = 40;
  for (const Case& c : cases) {
    for (gpu::Format texture : formats) {
      for (gpu::Format target : formats) {
        SCOPED_TRACE(std::string(c.name) + ", texture " + std::to_string(static_cast<int>(texture)) + ", target " +
                     std::to_string(static_cast<int>(target)));
        Quad q = Rect(c.name, c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1, c.colour);
        q.blend = c.blend;
        q.texFormat = texture;
        q.texWidth = c.tw;
        q.texHeight = c.th;
        q.texels = Noise(c.tw * c.th * 4, ++seed);
        q.address = c.address;
        q.threshold = c.threshold;
        q.multiply = c.multiply;
        q.opaque = c.opaque;
        if (c.shaded) {
          q.shaded = true;
          const float scale[4] = {0.9f, 1.2f, 1, 0.7f}, offset[4] = {0.05f, -0.1f, 0, 0.1f};
          std::copy(scale, scale + 4, q.scale);
          std::copy(offset, offset + 4, q.offset);
        }
        std::vector<Quad> quads = {q};
        if (c.taps) {
          constexpr float kShift[4][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
          for (const auto& d : kShift) {
            Quad shifted = q;
            for (Corner& corner : shifted.corners) corner.x += d[0], corner.y += d[1];
            quads.push_back(shifted);
          }
        }
        const std::vector<uint8_t> fast = Drawn(quads, kW, kH, target, true);
        const std::vector<uint8_t> plain = Drawn(quads, kW, kH, target, false);
        ASSERT_EQ(fast.size(), plain.size());
        size_t first = 0;
        while (first < fast.size() && fast[first] == plain[first]) ++first;
        EXPECT_EQ(first, fast.size()) << "first difference at pixel " << first / 4 % kW << "," << first / 4 / kW
                                      << " byte " << first % 4;
        EXPECT_NE(fast, Noise(fast.size(), 7));
      }
    }
  }
}

// Enlarging quads read each texel row for several target rows: the rows filtered across that the
// eight-pixel path keeps for the next row give the bytes of filtering every row afresh, on one
// thread and in bands on four, whichever way the quad runs over its texels.
TEST(GpuShortcuts, KeptFilteredRowsGiveThePixelByPixelBytes) {
  constexpr uint32_t kW = 203, kH = 131;  // past a band's pixels, rows of whole eights and a short one
  struct Case {
    const char* name;
    uint32_t tw, th;
    gpu::TargetBlendDesc blend;
    uint32_t colour;
    float x0, y0, x1, y1, u0, v0, u1, v1;
    gpu::AddressMode address = gpu::AddressMode::kClamp;
  };
  const Case cases[] = {
      {"doubled, replaced", kW / 2 + 1, kH / 2 + 1, {}, 0xFFFFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1},
      {"doubled, blended over", kW / 2 + 1, kH / 2 + 1, kAlphaAll, 0x95FFFFFFu, 0, 0, kW, kH, 0, 0, 1, 1},
      {"1.7 times off the texel centres, tinted", 120, 77, kAlpha, 0xC080C0FFu, -0.4f, 0.3f, kW + 0.6f, kH - 0.2f,
       0.01f, 0.02f, 0.99f, 0.97f},
      {"flipped upside down", 90, 50, kAlphaAll, 0xD0FFFFFFu, 3, 2, kW - 5, kH - 1, 0, 1, 1, 0},
      {"past the bottom edge, clamped", 70, 20, {}, 0xFFFFFFFFu, 0, 0, kW, kH, 0, -0.2f, 1, 1.3f},
      {"wrapped three times across", 40, 30, kAlpha, 0xA0FFFFFFu, 0, 0, kW, kH, -1, -0.5f, 2, 1.5f,
       gpu::AddressMode::kWrap},
      {"a narrow column", 9, 40, kAlphaAll, 0xB0FFFFFFu, 50, 0, 61, kH, 0, 0, 1, 1},
  };
  const gpu::Format formats[] = {gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8X8Unorm};
  uint32_t seed = 90;
  for (const Case& c : cases) {
    for (gpu::Format texture : formats) {
      for (gpu::Format target : formats) {
        for (int threads : {1, 4}) {
          SCOPED_TRACE(std::string(c.name) + ", texture " + std::to_string(static_cast<int>(texture)) + ", target " +
                       std::to_string(static_cast<int>(target)) + ", threads " + std::to_string(threads));
          Quad q = Rect(c.name, c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1, c.colour);
          q.blend = c.blend;
          q.texFormat = texture;
          q.texWidth = c.tw;
          q.texHeight = c.th;
          q.texels = Noise(c.tw * c.th * 4, ++seed);
          q.address = c.address;
          const std::vector<uint8_t> fast = Drawn({q}, kW, kH, target, true, threads);
          const std::vector<uint8_t> plain = Drawn({q}, kW, kH, target, false, threads);
          ASSERT_EQ(fast.size(), plain.size());
          size_t first = 0;
          while (first < fast.size() && fast[first] == plain[first]) ++first;
          EXPECT_EQ(first, fast.size()) << "first difference at pixel " << first / 4 % kW << "," << first / 4 / kW
                                        << " byte " << first % 4;
        }
      }
    }
  }
}

// A texture created with one value, then changed through each way of writing it: a draw that
// samples it afterwards sees the new bytes, not the one value it had.
TEST(GpuShortcuts, EveryWriteOfASampledTextureIsSeen) {
  constexpr uint32_t kS = 8;
  const std::vector<uint8_t> white = Solid(kS * kS, 0xFFFFFFFFu), noise = Noise(kS * kS * 4, 9);
  const char* const ways[] = {"update", "copy resource", "copy region", "draw into it", "map"};
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    Scene scene(kS, kS, gpu::Format::kR8G8B8A8Unorm);
    const bool dynamic = std::strcmp(way, "map") == 0;
    gpu::Texture2DDesc desc;
    desc.width = desc.height = kS;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindShaderResource | (dynamic ? 0u : uint32_t{gpu::kBindRenderTarget});
    desc.usage = dynamic ? gpu::Usage::kDynamic : gpu::Usage::kDefault;
    desc.cpuAccess = dynamic ? uint32_t{gpu::kCpuWrite} : 0u;
    const gpu::SubresourceData data{white.data(), kS * 4, 0};
    gpu::Texture2D* texture = nullptr;
    ASSERT_EQ(scene.device_->CreateTexture2D(desc, &data, &texture), gpu::kOk);
    scene.owned_.push_back(texture);
    // Sampled once while it is all white: the draw knows it as one value. Its top left quarter
    // at twice the size, point sampled: target pixel (x, y) takes texel (x / 2, y / 2).
    Quad q = Rect("sample", 0, 0, kS, kS, 0, 0, 0.5f, 0.5f);
    auto sample = [&] {
      scene.Bind(texture, gpu::Filter::kPoint, gpu::AddressMode::kClamp);
      scene.SetBlend({});
      const float words[4] = {0, 0, 0, 0};
      scene.Constants(words);
      q.texels.clear();
      // Draw binds its own texture when it has texels; this one stays bound.
      scene.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
      std::vector<TexVertex> v;
      for (int i : {0, 1, 2, 0, 2, 3}) {
        const Corner& c = q.corners[i];
        v.push_back({c.u, c.v, 255, 255, 255, 255, c.x / kS * 2 - 1, 1 - c.y / kS * 2, 0});
      }
      const gpu::BufferDesc vb{static_cast<uint32_t>(v.size() * sizeof(TexVertex)), gpu::Usage::kDefault,
                               gpu::kBindVertexBuffer, 0, 0, 0};
      const gpu::SubresourceData vd{v.data(), 0, 0};
      gpu::Buffer* buffer = nullptr;
      ASSERT_EQ(scene.device_->CreateBuffer(vb, &vd, &buffer), gpu::kOk);
      scene.owned_.push_back(buffer);
      const uint32_t stride = sizeof(TexVertex), offset = 0;
      scene.context_->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
      scene.context_->Draw(6, 0);
    };
    ASSERT_NO_FATAL_FAILURE(sample());
    ASSERT_EQ(scene.Pixels(), white);
    if (std::strcmp(way, "update") == 0) {
      scene.context_->UpdateSubresource(texture, 0, nullptr, noise.data(), kS * 4, 0);
    } else if (std::strcmp(way, "copy resource") == 0) {
      gpu::Texture2D* other = scene.Texture(kS, kS, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource, noise);
      scene.context_->CopyResource(texture, other);
    } else if (std::strcmp(way, "copy region") == 0) {
      gpu::Texture2D* other = scene.Texture(kS, kS, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource, noise);
      scene.context_->CopySubresourceRegion(texture, 0, 0, 0, 0, other, 0, nullptr);
    } else if (std::strcmp(way, "draw into it") == 0) {
      gpu::RenderTargetView* view = nullptr;
      ASSERT_EQ(scene.device_->CreateRenderTargetView(texture, nullptr, &view), gpu::kOk);
      scene.owned_.push_back(view);
      scene.context_->SetRenderTargets(1, &view, nullptr);
      Quad n = Rect("noise", 0, 0, kS, kS, 0, 0, 1, 1);
      n.texels = noise;
      n.texWidth = n.texHeight = kS;
      n.filter = gpu::Filter::kPoint;
      scene.Draw(n);
      scene.context_->SetRenderTargets(1, &scene.view_, nullptr);
    } else {
      gpu::MappedSubresource mapped;
      ASSERT_EQ(scene.context_->Map(texture, 0, gpu::MapMode::kWriteDiscard, 0, &mapped), gpu::kOk);
      for (uint32_t y = 0; y < kS; ++y)
        std::memcpy(static_cast<uint8_t*>(mapped.data) + y * mapped.rowPitch, noise.data() + y * kS * 4, kS * 4);
      scene.context_->Unmap(texture, 0);
    }
    ASSERT_NO_FATAL_FAILURE(sample());
    std::vector<uint8_t> want(noise.size());
    for (uint32_t y = 0; y < kS; ++y)
      for (uint32_t x = 0; x < kS; ++x) std::memcpy(&want[(y * kS + x) * 4], &noise[(y / 2 * kS + x / 2) * 4], 4);
    EXPECT_EQ(scene.Pixels(), want);
  }
}

// A clear to the colour a target holds everywhere changes nothing and is left undone; any write
// in between makes the next clear a real one.
TEST(GpuShortcuts, ClearsFollowEveryWrite) {
  Scene scene(12, 10, gpu::Format::kR8G8B8A8Unorm);
  const float blue[4] = {0, 0, 1, 1};
  const std::vector<uint8_t> allBlue = Solid(12 * 10, 0xFFFF0000u);
  scene.context_->ClearRenderTargetView(scene.view_, blue);
  ASSERT_EQ(scene.Pixels(), allBlue);
  // Writes behind the device's back do not happen in a running game; this one shows the second
  // clear is left undone.
  scene.target_->Level(0).bytes[0] = 1;
  scene.context_->ClearRenderTargetView(scene.view_, blue);
  EXPECT_EQ(scene.Pixels()[0], 1);
  {
    FastPathsOff off;
    scene.context_->ClearRenderTargetView(scene.view_, blue);
    EXPECT_EQ(scene.Pixels(), allBlue);
  }
  // A draw of a transparent colour leaves the target blue: still one colour, no clear needed;
  // a draw that writes makes the clear happen.
  Quad none = Rect("transparent", 0, 0, 12, 10, 0, 0, 1, 1, 0x00FFFFFFu);
  none.blend = kAlpha;
  scene.Draw(none);
  scene.target_->Level(0).bytes[0] = 1;
  scene.context_->ClearRenderTargetView(scene.view_, blue);
  EXPECT_EQ(scene.Pixels()[0], 1);
  scene.Draw(Rect("red corner", 0, 0, 3, 3, 0, 0, 1, 1, 0xFF0000FFu));
  scene.context_->ClearRenderTargetView(scene.view_, blue);
  EXPECT_EQ(scene.Pixels(), allBlue);
  const std::vector<uint8_t> noise = Noise(12 * 10 * 4, 4);
  scene.context_->UpdateSubresource(scene.target_, 0, nullptr, noise.data(), 12 * 4, 0);
  scene.context_->ClearRenderTargetView(scene.view_, blue);
  EXPECT_EQ(scene.Pixels(), allBlue);
  gpu::Texture2D* other = scene.Texture(12, 10, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource, noise);
  scene.context_->CopySubresourceRegion(scene.target_, 0, 2, 2, 0, other, 0, nullptr);
  scene.context_->ClearRenderTargetView(scene.view_, blue);
  EXPECT_EQ(scene.Pixels(), allBlue);
  scene.context_->CopyResource(scene.target_, other);
  scene.context_->ClearRenderTargetView(scene.view_, blue);
  EXPECT_EQ(scene.Pixels(), allBlue);
  // Another colour is always cleared.
  const float green[4] = {0, 1, 0, 1};
  scene.context_->ClearRenderTargetView(scene.view_, green);
  EXPECT_EQ(scene.Pixels(), Solid(12 * 10, 0xFF00FF00u));
}

// A whole-level copy onto a level that already holds the source's bytes (a copy of it, or both
// one and the same colour everywhere) is left undone; after either side is written it is made.
TEST(GpuShortcuts, WholeLevelCopiesFollowTheirLevels) {
  Scene scene(8, 6, gpu::Format::kR8G8B8A8Unorm);
  const std::vector<uint8_t> noise = Noise(8 * 6 * 4, 3);
  gpu::Texture2D* a = scene.Texture(8, 6, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource, noise);
  gpu::Texture2D* b = scene.Texture(8, 6, gpu::Format::kR8G8B8A8Unorm, gpu::kBindRenderTarget, {});
  auto bytes = [](gpu::Texture2D* t) { return std::vector<uint8_t>(t->Level(0).bytes, t->Level(0).bytes + t->Level(0).size); };
  scene.context_->CopySubresourceRegion(b, 0, 0, 0, 0, a, 0, nullptr);
  ASSERT_EQ(bytes(b), noise);
  b->Level(0).bytes[5] ^= 0xFF;  // behind the device's back: shows the next copy is left undone
  scene.context_->CopySubresourceRegion(b, 0, 0, 0, 0, a, 0, nullptr);
  EXPECT_NE(bytes(b), noise);
  scene.context_->UpdateSubresource(a, 0, nullptr, noise.data(), 8 * 4, 0);
  scene.context_->CopySubresourceRegion(b, 0, 0, 0, 0, a, 0, nullptr);
  EXPECT_EQ(bytes(b), noise);
  // Two targets cleared to one colour hold the same bytes: copying one onto the other changes nothing.
  gpu::RenderTargetView* view = nullptr;
  ASSERT_EQ(scene.device_->CreateRenderTargetView(b, nullptr, &view), gpu::kOk);
  scene.owned_.push_back(view);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  scene.context_->ClearRenderTargetView(view, grey);
  scene.context_->ClearRenderTargetView(scene.view_, grey);
  scene.target_->Level(0).bytes[0] ^= 0xFF;
  const std::vector<uint8_t> poked = scene.Pixels();
  scene.context_->CopySubresourceRegion(scene.target_, 0, 0, 0, 0, b, 0, nullptr);
  EXPECT_EQ(scene.Pixels(), poked);
  {
    FastPathsOff off;
    scene.context_->CopySubresourceRegion(scene.target_, 0, 0, 0, 0, b, 0, nullptr);
    EXPECT_EQ(scene.Pixels(), bytes(b));
  }
}

// A depth clear keeps the stencil it does not set: the same depth again is left undone, another
// depth or a stencil clear is done.
TEST(GpuShortcuts, DepthClearsFollowTheirBytes) {
  Scene scene(8, 8, gpu::Format::kR8G8B8A8Unorm);
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 8;
  desc.format = gpu::Format::kD24UnormS8Uint;
  desc.bindFlags = gpu::kBindDepthStencil;
  gpu::Texture2D* depth = nullptr;
  ASSERT_EQ(scene.device_->CreateTexture2D(desc, nullptr, &depth), gpu::kOk);
  scene.owned_.push_back(depth);
  gpu::DepthStencilView* view = nullptr;
  ASSERT_EQ(scene.device_->CreateDepthStencilView(depth, nullptr, &view), gpu::kOk);
  scene.owned_.push_back(view);
  auto word = [&](int i) {
    uint32_t w;
    std::memcpy(&w, depth->Level(0).bytes + 4 * i, 4);
    return w;
  };
  scene.context_->ClearDepthStencilView(view, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 5);
  EXPECT_EQ(word(17), 0x05FFFFFFu);
  depth->Level(0).bytes[0] = 0;  // behind the device's back: shows what is left undone
  scene.context_->ClearDepthStencilView(view, gpu::kClearDepth, 1.0f, 0);
  EXPECT_EQ(word(0), 0x05FFFF00u);
  scene.context_->ClearDepthStencilView(view, gpu::kClearStencil, 0.0f, 9);
  EXPECT_EQ(word(0), 0x09FFFF00u);
  EXPECT_EQ(word(17), 0x09FFFFFFu);
  scene.context_->ClearDepthStencilView(view, gpu::kClearDepth, 0.5f, 0);
  EXPECT_EQ(word(0), 0x09000000u | (static_cast<uint32_t>(0.5 * 16777215.0 + 0.5) & 0xFFFFFFu));
}

// A texel copy to the same place from a level the target is a copy of changes nothing and is
// left undone, whichever way round; once either side is written the copy is made again.
TEST(GpuShortcuts, CopiesBackAndForthOnlyCopyWhatChanged) {
  constexpr uint32_t kS = 16;
  Scene scene(kS, kS, gpu::Format::kR8G8B8A8Unorm);
  gpu::Texture2D* other = scene.Texture(kS, kS, gpu::Format::kR8G8B8A8Unorm,
                                        gpu::kBindRenderTarget | gpu::kBindShaderResource, {});
  gpu::RenderTargetView* otherView = nullptr;
  ASSERT_EQ(scene.device_->CreateRenderTargetView(other, nullptr, &otherView), gpu::kOk);
  scene.owned_.push_back(otherView);
  const std::vector<uint8_t> start = scene.Pixels();
  // Columns [0, right) copied to the same place.
  auto copy = [&](gpu::Texture2D* from, gpu::RenderTargetView* to, float right = 16.0f) {
    scene.context_->SetRenderTargets(1, &to, nullptr);
    scene.Bind(from, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
    Quad q = Rect("copy", 0, 0, right, kS, 0, 0, right / kS, 1);
    scene.SetBlend({});
    const float words[4] = {0, 0, 0, 0};
    scene.Constants(words);
    scene.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
    std::vector<TexVertex> v;
    for (int i : {0, 1, 2, 0, 2, 3}) {
      const Corner& c = q.corners[i];
      v.push_back({c.u, c.v, 255, 255, 255, 255, c.x / kS * 2 - 1, 1 - c.y / kS * 2, 0});
    }
    const gpu::BufferDesc vb{static_cast<uint32_t>(v.size() * sizeof(TexVertex)), gpu::Usage::kDefault,
                             gpu::kBindVertexBuffer, 0, 0, 0};
    const gpu::SubresourceData vd{v.data(), 0, 0};
    gpu::Buffer* buffer = nullptr;
    ASSERT_EQ(scene.device_->CreateBuffer(vb, &vd, &buffer), gpu::kOk);
    scene.owned_.push_back(buffer);
    const uint32_t stride = sizeof(TexVertex), offset = 0;
    scene.context_->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
    scene.context_->Draw(6, 0);
  };
  using gpu::headless::Path2D;
  scene.Count(true);
  ASSERT_NO_FATAL_FAILURE(copy(scene.target_, otherView));  // other = target
  EXPECT_EQ(scene.Path(Path2D::kCopy), kS * kS);
  ASSERT_NO_FATAL_FAILURE(copy(other, scene.view_));  // back: nothing to do
  EXPECT_EQ(scene.Path(Path2D::kUnchanged), kS * kS);
  EXPECT_EQ(scene.Pixels(), start);
  ASSERT_NO_FATAL_FAILURE(copy(scene.target_, otherView));  // again: other holds it already
  EXPECT_EQ(scene.Path(Path2D::kUnchanged), 2 * kS * kS);
  // Either side written: the copy back is made, and brings the copy's bytes.
  // Each read takes the level anew: that runs the draws the device still holds.
  auto otherBytes = [&] {
    const gpu::Subresource& level = other->Level(0);
    return std::vector<uint8_t>(level.bytes, level.bytes + level.size);
  };
  const std::vector<uint8_t> copied = otherBytes();
  scene.context_->SetRenderTargets(1, &scene.view_, nullptr);
  scene.Draw(Rect("a mark on the target", 2, 2, 5, 5, 0, 0, 1, 1, 0xFF00FF00u));
  EXPECT_NE(scene.Pixels(), copied);
  ASSERT_NO_FATAL_FAILURE(copy(other, scene.view_));
  EXPECT_EQ(scene.Pixels(), copied);
  scene.context_->SetRenderTargets(1, &otherView, nullptr);
  scene.Draw(Rect("a mark on the copy", 7, 7, 9, 12, 0, 0, 1, 1, 0xFFFF0000u));
  const std::vector<uint8_t> marked = otherBytes();
  ASSERT_NO_FATAL_FAILURE(copy(other, scene.view_));
  EXPECT_EQ(scene.Pixels(), marked);
  // A quad that covers only part of its target makes no copy of the source: after the left
  // half went across, the whole copy back brings the other half too.
  scene.context_->SetRenderTargets(1, &otherView, nullptr);
  scene.context_->ClearRenderTargetView(otherView, std::array<float, 4>{0, 0, 0, 0}.data());
  ASSERT_NO_FATAL_FAILURE(copy(scene.target_, otherView, kS / 2));
  const std::vector<uint8_t> half = otherBytes();
  ASSERT_NE(half, scene.Pixels());
  ASSERT_NO_FATAL_FAILURE(copy(other, scene.view_));
  EXPECT_EQ(scene.Pixels(), half);
}


// Draws into one target that the device holds back and draws together, against the same calls
// drawn each at its call (the shortcuts off): each call between them that reads, writes or frees
// what they touch, or draws otherwise, runs them first; buffer writes and state calls after a
// draw do not change what it drew.
struct HeldScene {
  Scene* scene;
  gpu::Texture2D* source;       // noise of twice the target's size, what the taps sample
  gpu::Texture2D* other;        // a second target of the target's size
  gpu::RenderTargetView* otherView;
  std::vector<uint8_t> seen;    // bytes a step read back
};

const gpu::TargetBlendDesc kAddAlpha{true,  gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kOne,
                                     gpu::BlendOp::kAdd, gpu::BlendFactor::kOne, gpu::BlendFactor::kOne,
                                     gpu::BlendOp::kMax, gpu::kWriteAll};

// The blur's tap: the bound texture halved over the whole target, shifted by (dx, dy), at a fifth.
Quad HeldTap(const Scene& s, float dx, float dy, uint32_t colour = 0x33FFFFFFu) {
  return Rect("tap", dx, dy, static_cast<float>(s.width_) + dx, static_cast<float>(s.height_) + dy, 0, 0, 1, 1,
              colour);
}

void FiveTaps(HeldScene& e) {
  for (const auto& d : {std::array<float, 2>{0, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}})
    e.scene->DrawCorners(HeldTap(*e.scene, d[0], d[1]));
}

// The quad's triangles split along the other diagonal, so their rows part at other places.
Quad OtherDiagonal(Quad q) {
  const Corner first = q.corners[0];
  for (int i = 0; i < 3; ++i) q.corners[i] = q.corners[i + 1];
  q.corners[3] = first;
  return q;
}

// Taps of the same columns a pixel or two apart share the texel rows they filter across; these
// take every way such taps meet.
void SharedTaps(HeldScene& e) {
  Scene& s = *e.scene;
  // Far apart down the target: a row reads more texel rows than are kept.
  for (const float dy : {0.0f, 3.0f, -1.0f, 6.0f, -4.0f, 1.0f, -6.0f, 2.0f})
    s.DrawCorners(HeldTap(s, dy > 0 ? 2.0f : -1.0f, dy, 0x40FFFFFFu));
  // Split the other way, three pixels over (columns no other tap has), half a pixel over.
  s.DrawCorners(OtherDiagonal(HeldTap(s, 0, -2)));
  s.DrawCorners(OtherDiagonal(HeldTap(s, 1, 1, 0x80C0A0FFu)));
  s.DrawCorners(HeldTap(s, 3, 0));
  s.DrawCorners(HeldTap(s, 0.5f, 0.5f));
  s.DrawCorners(OtherDiagonal(HeldTap(s, -2, 0)));
  // Stretched a little: the same texels, other weights.
  Quad stretched = HeldTap(s, 0, 0);
  stretched.corners[1].u = stretched.corners[2].u = 1.0005f;
  s.DrawCorners(stretched);
}

struct HeldResult {
  std::vector<uint8_t> target, other, seen;
  uint64_t held = 0;
};

template <typename Steps>
HeldResult DrawHeld(const Steps& steps, bool fast, uint32_t w, uint32_t h, int threads, gpu::Format format) {
  gpu::headless::SetFastPaths(fast);
  HeldResult out;
  {
    Scene scene(w, h, format, threads);
    scene.Count(true);
    HeldScene e{&scene, nullptr, nullptr, nullptr, {}};
    e.source = scene.Texture(2 * w, 2 * h, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource,
                             Noise(4 * w * h * 4, 3));
    e.other = scene.Texture(w, h, format, gpu::kBindRenderTarget | gpu::kBindShaderResource,
                            Noise(w * h * 4, 5));
    EXPECT_EQ(scene.device_->CreateRenderTargetView(e.other, nullptr, &e.otherView), gpu::kOk);
    scene.owned_.push_back(e.otherView);
    scene.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
    scene.Bind(e.source, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
    scene.SetBlend(kAddAlpha);
    const float words[4] = {0, 0, 0, 0};
    scene.Constants(words);
    steps(e);
    out.target = scene.Pixels();
    const gpu::Subresource& level = e.other->Level(0);
    out.other.assign(level.bytes, level.bytes + level.size);
    out.seen = e.seen;
    out.held = gpu::headless::ReadRasterCounts(scene.device_).heldDraws;
  }
  gpu::headless::SetFastPaths(true);
  return out;
}

TEST(GpuShortcuts, HeldDrawsGiveTheBytesOfEachDrawnAtItsCall) {
  using Steps = void (*)(HeldScene&);
  struct Case {
    const char* name;
    Steps steps;
  };
  const Case cases[] = {
      {"five taps", [](HeldScene& e) { FiveTaps(e); }},
      {"taps sharing their rows every way", [](HeldScene& e) { SharedTaps(e); }},
      {"a draw whose two triangles read other columns",
       [](HeldScene& e) {
         // Over the same columns of the target, each triangle reads its own part of the texture:
         // neither may take the other's columns.
         Scene& s = *e.scene;
         FiveTaps(e);
         const float w = static_cast<float>(s.width_), h = static_cast<float>(s.height_);
         const std::vector<uint8_t> upper = s.CornerBytes(Rect("upper", 0, 0, w, h, 0, 0, 1, 1, 0x66FFFFFFu));
         const std::vector<uint8_t> lower = s.CornerBytes(Rect("lower", 0, 0, w, h, 0.1f, 0, 0.85f, 1, 0x66FFFFFFu));
         std::vector<uint8_t> both(upper.begin(), upper.begin() + static_cast<std::ptrdiff_t>(upper.size() / 2));
         both.insert(both.end(), lower.begin() + static_cast<std::ptrdiff_t>(lower.size() / 2), lower.end());
         s.DrawVertices(both, 6);
         FiveTaps(e);
       }},
      {"taps sharing their rows blended over",
       [](HeldScene& e) {
         e.scene->SetBlend(kAlphaAll);
         SharedTaps(e);
       }},
      {"enlarged taps sharing their rows",
       [](HeldScene& e) {
         // Two target rows read each texel row; the taps wrap past the texture's edges.
         Scene& s = *e.scene;
         s.Bind(e.source, gpu::Filter::kLinear, gpu::AddressMode::kWrap);
         const float w = static_cast<float>(s.width_), h = static_cast<float>(s.height_);
         for (const auto& d : {std::array<float, 2>{0, 0}, {1, 0}, {0, 1}, {-2, -1}, {1, 3}})
           s.DrawCorners(OtherDiagonal(
               Rect("doubled", d[0], d[1], w + d[0], h + d[1], -0.125f, 0.1f, 0.125f, 0.35f, 0x99FFFFFFu)));
         s.SetBlend(kAlphaAll);
         for (const float dx : {0.0f, -1.0f, 2.0f})
           s.DrawCorners(Rect("doubled over", dx, 0, w + dx, h, -0.125f, 0.1f, 0.125f, 0.35f, 0x99FFFFFFu));
       }},
      {"a clear between them",
       [](HeldScene& e) {
         FiveTaps(e);
         const float grey[4] = {0.5f, 0.25f, 0.75f, 1.0f};
         e.scene->context_->ClearRenderTargetView(e.scene->view_, grey);
         FiveTaps(e);
       }},
      {"copies out of the target and into it",
       [](HeldScene& e) {
         FiveTaps(e);
         const gpu::Box half{0, 0, 0, e.scene->width_ / 2, e.scene->height_, 1};
         e.scene->context_->CopySubresourceRegion(e.other, 0, 3, 0, 0, e.scene->target_, 0, &half);
         FiveTaps(e);
         e.scene->context_->CopySubresourceRegion(e.scene->target_, 0, 0, 1, 0, e.other, 0, &half);
         FiveTaps(e);
       }},
      {"a read-back through a staging copy",
       [](HeldScene& e) {
         FiveTaps(e);
         gpu::Texture2DDesc desc = e.scene->target_->desc();
         desc.usage = gpu::Usage::kStaging;
         desc.bindFlags = 0;
         desc.cpuAccess = gpu::kCpuRead;
         gpu::Texture2D* staging = nullptr;
         ASSERT_EQ(e.scene->device_->CreateTexture2D(desc, nullptr, &staging), gpu::kOk);
         e.scene->owned_.push_back(staging);
         e.scene->context_->CopyResource(staging, e.scene->target_);
         gpu::MappedSubresource mapped;
         ASSERT_EQ(e.scene->context_->Map(staging, 0, gpu::MapMode::kRead, 0, &mapped), gpu::kOk);
         const uint8_t* bytes = static_cast<const uint8_t*>(mapped.data);
         e.seen.assign(bytes, bytes + mapped.depthPitch);
         e.scene->context_->Unmap(staging, 0);
         FiveTaps(e);
       }},
      {"the sampled texture rewritten between them",
       [](HeldScene& e) {
         FiveTaps(e);
         const std::vector<uint8_t> fresh = Noise(e.source->desc().width * e.source->desc().height * 4, 11);
         e.scene->context_->UpdateSubresource(e.source, 0, nullptr, fresh.data(), e.source->desc().width * 4, 0);
         FiveTaps(e);
       }},
      {"a coloured fill between them",
       [](HeldScene& e) {
         FiveTaps(e);
         Quad fill = Rect("fill", 2, 3, 20, 15, 0, 0, 0, 0, 0x80208040u);
         fill.program = gpu::FixedProgram::kColor2D;
         e.scene->context_->SetFixedProgram(gpu::FixedProgram::kColor2D);
         e.scene->DrawCorners(fill);
         e.scene->context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
         FiveTaps(e);
       }},
      {"a one-to-one copy between them",
       [](HeldScene& e) {
         FiveTaps(e);
         // Texel for texel: copied row by row among the taps.
         e.scene->Bind(e.other, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
         e.scene->DrawCorners(Rect("copy", 0, 0, 9, 7, 0, 0, 9.0f / e.scene->width_, 7.0f / e.scene->height_));
         e.scene->Bind(e.source, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
         FiveTaps(e);
       }},
      {"a copy to the same place after a full hold",
       [](HeldScene& e) {
         // The target made a copy of the other one; as many taps as are held over it; the copy
         // again, which runs them first, may not count on the target still holding it.
         Scene& s = *e.scene;
         const float w = static_cast<float>(s.width_), h = static_cast<float>(s.height_);
         auto copyOther = [&] {
           s.Bind(e.other, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
           s.SetBlend(gpu::TargetBlendDesc{});
           s.DrawCorners(Rect("the other target", 0, 0, w, h, 0, 0, 1, 1));
         };
         copyOther();
         e.seen = s.Pixels();
         s.Bind(e.source, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
         s.SetBlend(kAlphaAll);
         for (int i = 0; i < 16; ++i) s.DrawCorners(HeldTap(s, static_cast<float>(i % 3), 0));
         copyOther();
       }},
      {"taps from two textures of the same columns, with copies and fills",
       [](HeldScene& e) {
         // The whole other target copied over and blended back on shifted; taps of one texture
         // and of another at the same places, which read other texel rows, blended over; a
         // fill, then taps added on.
         Scene& s = *e.scene;
         const gpu::Texture2DDesc& d = e.source->desc();
         gpu::Texture2D* second = s.Texture(d.width, d.height, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource,
                                            Noise(d.width * d.height * 4, 17));
         const float w = static_cast<float>(s.width_), h = static_cast<float>(s.height_);
         s.Bind(e.other, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
         s.SetBlend(gpu::TargetBlendDesc{});
         s.DrawCorners(Rect("the other target", 0, 0, w, h, 0, 0, 1, 1));
         s.SetBlend(kAlphaAll);
         s.DrawCorners(Rect("the other, shifted over", 1, -1, w + 1, h - 1, 0, 0, 1, 1, 0x80FFFFFFu));
         for (gpu::Texture2D* t : {second, e.source}) {
           s.Bind(t, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
           FiveTaps(e);
         }
         s.Bind(second, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
         s.SetBlend(gpu::TargetBlendDesc{});
         s.DrawCorners(Rect("filled", 2, 3, w - 4, h / 2, 0.3f, 0.6f, 0.3f, 0.6f));
         s.SetBlend(kAddAlpha);
         FiveTaps(e);
       }},
      {"states changed between them",
       [](HeldScene& e) {
         FiveTaps(e);
         e.scene->SetBlend(kAlphaAll);
         FiveTaps(e);
         const gpu::Viewport smaller{3, 2, static_cast<float>(e.scene->width_) - 9, static_cast<float>(e.scene->height_) - 4, 0, 1};
         e.scene->context_->SetViewports(1, &smaller);
         FiveTaps(e);
         const float words[4] = {0.1f, 0, 1, 0};  // alpha test and opaque switch
         e.scene->Constants(words);
         FiveTaps(e);
       }},
      {"buffers rewritten after their draws",
       [](HeldScene& e) {
         // The vertices and constants a draw read are its call's: rewriting them later changes
         // only the draws after.
         Scene& s = *e.scene;
         gpu::Buffer* corners = s.Corners(HeldTap(s, 0, 0));
         const uint32_t stride = sizeof(TexVertex), offset = 0;
         s.context_->SetVertexBuffers(0, 1, &corners, &stride, &offset);
         s.context_->Draw(6, 0);
         const std::vector<uint8_t> moved = s.CornerBytes(HeldTap(s, 1, -1, 0x80FFFFFFu));
         s.context_->UpdateSubresource(corners, 0, nullptr, moved.data(), 0, 0);
         s.context_->Draw(6, 0);
         const gpu::BufferDesc cb{16, gpu::Usage::kDynamic, gpu::kBindConstantBuffer, gpu::kCpuWrite, 0, 0};
         gpu::Buffer* constants = nullptr;
         ASSERT_EQ(s.device_->CreateBuffer(cb, nullptr, &constants), gpu::kOk);
         s.owned_.push_back(constants);
         s.context_->SetConstantBuffers(gpu::Stage::kPixel, 0, 1, &constants);
         s.context_->Draw(6, 0);
         gpu::MappedSubresource mapped;
         ASSERT_EQ(s.context_->Map(constants, 0, gpu::MapMode::kWriteDiscard, 0, &mapped), gpu::kOk);
         const float test[4] = {0.3f, 0, 0, 0};
         std::memcpy(mapped.data, test, sizeof test);
         s.context_->Unmap(constants, 0);
         s.context_->Draw(6, 0);
       }},
      {"a draw that samples the held target",
       [](HeldScene& e) {
         FiveTaps(e);
         Scene& s = *e.scene;
         s.context_->SetRenderTargets(1, &e.otherView, nullptr);
         s.Bind(s.target_, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
         s.DrawCorners(Rect("halved", 0, 0, s.width_ / 2.0f, s.height_ / 2.0f, 0, 0, 1, 1, 0x99FFFFFFu));
         s.DrawCorners(Rect("again", 1, 0, s.width_ / 2.0f + 1, s.height_ / 2.0f, 0, 0, 1, 1, 0x99FFFFFFu));
         // And back: the target's draws from the other one's, held in turn.
         s.context_->SetRenderTargets(1, &s.view_, nullptr);
         s.Bind(e.other, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
         s.DrawCorners(Rect("doubled", 0, 0, static_cast<float>(s.width_), static_cast<float>(s.height_), 0, 0, 0.5f,
                            0.5f, 0x99FFFFFFu));
         s.DrawCorners(Rect("doubled again", 0, 1, static_cast<float>(s.width_), s.height_ + 1.0f, 0, 0, 0.5f, 0.5f,
                            0x99FFFFFFu));
       }},
      {"the sampled texture released while held",
       [](HeldScene& e) {
         Scene& s = *e.scene;
         gpu::Texture2DDesc desc = e.source->desc();
         const std::vector<uint8_t> bytes = Noise(desc.width * desc.height * 4, 13);
         const gpu::SubresourceData data{bytes.data(), desc.width * 4, 0};
         gpu::Texture2D* texture = nullptr;
         ASSERT_EQ(s.device_->CreateTexture2D(desc, &data, &texture), gpu::kOk);
         gpu::ShaderResourceView* view = nullptr;
         ASSERT_EQ(s.device_->CreateShaderResourceView(texture, nullptr, &view), gpu::kOk);
         s.context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &view);
         FiveTaps(e);
         gpu::ShaderResourceView* none = nullptr;
         s.context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &none);
         view->Release();
         texture->Release();  // its bytes go: the draws that read them run first
         s.Bind(e.source, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
         FiveTaps(e);
       }},
      {"taps of graded colours",
       [](HeldScene& e) {
         // Corners of different colours: the scaled rows that do not take eight pixels at a time.
         for (const auto& d : {std::array<float, 2>{0, 0}, {0, -1}, {1, 0}}) {
           Quad tap = HeldTap(*e.scene, d[0], d[1]);
           tap.corners[1].g = 0x10, tap.corners[2].a = 0x80, tap.corners[3].r = 0x40;
           e.scene->DrawCorners(tap);
         }
         FiveTaps(e);
       }},
      {"taps reaching the border",
       [](HeldScene& e) {
         // Border columns beside the texture's: the other scaled rows.
         e.scene->Bind(e.source, gpu::Filter::kLinear, gpu::AddressMode::kBorder);
         Scene& s = *e.scene;
         for (float dx : {0.0f, 1.0f, -1.0f})
           s.DrawCorners(Rect("wide tap", dx, 0, s.width_ + dx, static_cast<float>(s.height_), -0.2f, 0, 1.1f, 1,
                              0x55FFFFFFu));
       }},
      {"quads of one colour among the taps",
       [](HeldScene& e) {
         // One texel all over each: filled, blended through tables, or under an alpha blend
         // with alpha 0, left as they are; each keeps its own colour while held.
         Scene& s = *e.scene;
         FiveTaps(e);
         s.DrawCorners(Rect("one texel", 3, 2, s.width_ - 4.0f, s.height_ - 3.0f, 0.3f, 0.6f, 0.3f, 0.6f, 0x90FFFFFFu));
         s.DrawCorners(Rect("another", 1, 5, s.width_ - 2.0f, s.height_ - 1.0f, 0.7f, 0.2f, 0.7f, 0.2f, 0x60FF80FFu));
         s.DrawCorners(Rect("and back", 0, 0, s.width_ / 2.0f, s.height_ / 2.0f, 0.3f, 0.6f, 0.3f, 0.6f, 0x90FFFFFFu));
         FiveTaps(e);
         // One draw of quads of two colours and back.
         std::vector<uint8_t> quads;
         for (const Quad& q : {Rect("first", 1, 1, s.width_ - 3.0f, s.height_ / 2.0f, 0.2f, 0.2f, 0.2f, 0.2f, 0x70FFFFFFu),
                               Rect("second", 2, 3, s.width_ - 1.0f, s.height_ - 2.0f, 0.8f, 0.4f, 0.8f, 0.4f, 0x50FFC0FFu),
                               Rect("third", 0, 4, s.width_ / 2.0f, s.height_ - 1.0f, 0.2f, 0.2f, 0.2f, 0.2f, 0x70FFFFFFu)}) {
           const std::vector<uint8_t> bytes = s.CornerBytes(q);
           quads.insert(quads.end(), bytes.begin(), bytes.end());
         }
         s.DrawVertices(quads, 18);
         FiveTaps(e);
         const uint8_t colourOnly = gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue;
         s.SetBlend({true, gpu::BlendFactor::kSrcAlpha, gpu::BlendFactor::kInvSrcAlpha, gpu::BlendOp::kAdd,
                     gpu::BlendFactor::kOne, gpu::BlendFactor::kZero, gpu::BlendOp::kAdd, colourOnly});
         s.DrawCorners(Rect("clear alpha", 2, 2, s.width_ - 2.0f, s.height_ - 2.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0x00FFFFFFu));
         s.SetBlend(kAddAlpha);
         FiveTaps(e);
         s.SetBlend(gpu::TargetBlendDesc{});
         s.DrawCorners(Rect("filled", 4, 1, s.width_ / 3.0f, s.height_ - 1.0f, 0.1f, 0.9f, 0.1f, 0.9f));
         s.SetBlend(kAddAlpha);
         FiveTaps(e);
       }},
      {"a flush and a query between them",
       [](HeldScene& e) {
         FiveTaps(e);
         e.scene->context_->Flush();
         FiveTaps(e);
         gpu::Query* query = nullptr;
         ASSERT_EQ(e.scene->device_->CreateQuery(gpu::QueryKind::kOcclusion, &query), gpu::kOk);
         e.scene->owned_.push_back(query);
         e.scene->context_->Begin(query);
         FiveTaps(e);
         e.scene->context_->End(query);
         uint64_t samples = 0;
         EXPECT_EQ(e.scene->context_->GetData(query, &samples, sizeof samples, 0), gpu::kOk);
         e.seen.assign(reinterpret_cast<const uint8_t*>(&samples), reinterpret_cast<const uint8_t*>(&samples + 1));
         FiveTaps(e);
       }},
  };
  // A small target on one thread, and one past a band's pixels on four; in both byte orders.
  const std::array<uint32_t, 3> sizes[] = {{37, 23, 1}, {203, 131, 4}};
  for (const auto& size : sizes) {
    for (const gpu::Format format : {gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8A8Unorm}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size[0]) + " x " + std::to_string(size[1]) +
                     (format == gpu::Format::kB8G8R8A8Unorm ? ", blue first" : ""));
        const int threads = static_cast<int>(size[2]);
        const HeldResult held = DrawHeld(c.steps, true, size[0], size[1], threads, format);
        const HeldResult plain = DrawHeld(c.steps, false, size[0], size[1], threads, format);
        EXPECT_GT(held.held, 0u);
        EXPECT_EQ(plain.held, 0u);
        ASSERT_EQ(held.target.size(), plain.target.size());
        size_t first = 0;
        while (first < held.target.size() && held.target[first] == plain.target[first]) ++first;
        EXPECT_EQ(first, held.target.size()) << "first difference at pixel " << first / 4 % size[0] << ","
                                             << first / 4 / size[0] << " byte " << first % 4;
        EXPECT_EQ(held.other == plain.other, true);
        EXPECT_EQ(held.seen == plain.seen, true);
        EXPECT_NE(held.target, Noise(held.target.size(), 7));
      }
    }
  }
}

}  // namespace
}  // namespace gpu_shortcuts_test
