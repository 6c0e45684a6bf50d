// The reference device's 3D spans, whole pictures at a time: one scene of overlapping,
// perspective, partly off-screen triangles (some large enough to be drawn in bands on the raster
// threads) is drawn under a table of pipeline states, and the colour and depth bytes are
// compared with hashes recorded from the plain per-channel path. Every case draws the same bytes
// with one raster thread and with four, and with the four-lane spans alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hal/gpu.h"
#include "support/shader_container.h"

namespace gpu = hal::gpu;

namespace {

struct SpanVertex {
  float x, y, z, w;
  uint8_t r, g, b, a;
  float u, v;
};
static_assert(sizeof(SpanVertex) == 28);

constexpr uint32_t kSpanWidth = 163, kSpanHeight = 101;

struct SpanCase {
  const char* name;
  gpu::TargetBlendDesc blend{};
  float factor[4] = {0.25f, 0.5f, 0.75f, 0.6f};
  float pixel[3] = {0, 0, 0};  // alpha reference, multiply, opaque
  float mul[4] = {1, 1, 1, 1}, add[4] = {0, 0, 0, 0};
  uint32_t texture = 0;  // texture side; 0: none
  uint32_t solid = 0;    // not 0: every texel is this word
  gpu::Filter filter = gpu::Filter::kPoint;
  gpu::AddressMode address = gpu::AddressMode::kClamp;
  bool bgraTexture = false;
  gpu::Format target = gpu::Format::kR8G8B8A8Unorm;
  gpu::Format depth = gpu::Format::kD32FloatS8X24Uint;  // kUnknown: no depth target
  bool depthEnable = true, depthWrite = true;
  gpu::Comparison func = gpu::Comparison::kLessEqual;
  bool white = false;  // every corner's colour white
  int shared = 0;      // corners whose channels repeat: 1 green and blue are red, 2 alpha too, 3 blue is green
  int scattered = 60;  // random triangles between the large ones
  bool strip = false;  // the scene's vertices drawn as one strip
  gpu::CullMode cull = gpu::CullMode::kNone;
  uint64_t colourHash = 0, depthHash = 0;
};

uint64_t SpanHash(const gpu::Subresource& level, uint32_t rowBytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint32_t y = 0; y < level.height; ++y) {
    const uint8_t* p = level.bytes + static_cast<size_t>(y) * level.rowPitch;
    for (uint32_t i = 0; i < rowBytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  return h;
}

uint32_t SpanRandom(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return *seed >> 8;
}

// Random perspective triangles (w = z), many reaching past the screen edges, then two large
// ones behind the rest and one in front across the whole target.
std::vector<SpanVertex> SpanScene(bool white, int scattered, int shared = 0) {
  uint32_t seed = 777;
  auto unit = [&] { return static_cast<float>(SpanRandom(&seed) & 0xFFFF) / 65535.0f; };
  std::vector<SpanVertex> scene;
  auto add = [&](float x, float y, float z, float u, float v) {
    SpanVertex p{};
    p.x = x * z;
    p.y = y * z;
    p.z = z;
    p.w = 1;
    const uint32_t c = SpanRandom(&seed);
    p.r = c & 0xFF, p.g = (c >> 8) & 0xFF, p.b = (c >> 16) & 0xFF, p.a = static_cast<uint8_t>(40 + (SpanRandom(&seed) % 216));
    if (white) p.r = p.g = p.b = p.a = 255;
    if (shared == 1 || shared == 2) p.g = p.b = p.r;
    if (shared == 2) p.a = p.r;
    if (shared == 3) p.b = p.g;
    p.u = u;
    p.v = v;
    scene.push_back(p);
  };
  add(-1.2f, -1.2f, 2.8f, -0.5f, -0.5f), add(1.3f, -1.1f, 2.6f, 2.5f, -0.25f), add(-1.1f, 1.4f, 2.9f, -0.25f, 2.0f);
  add(1.3f, -1.1f, 2.6f, 2.5f, -0.25f), add(1.2f, 1.3f, 2.2f, 2.0f, 2.5f), add(-1.1f, 1.4f, 2.9f, -0.25f, 2.0f);
  for (int i = 0; i < scattered * 3; ++i) {
    const float size = i < scattered / 2 * 3 ? 2.8f : 1.2f;
    // Drawn one by one: the order of a call's arguments is the compiler's.
    const float x = (unit() - 0.5f) * size * 1.1f;
    const float y = (unit() - 0.5f) * size;
    const float z = 1.0f + 2.0f * unit();
    const float u = -1.5f + 4.0f * unit();
    const float v = -1.5f + 4.0f * unit();
    add(x, y, z, u, v);
  }
  // In front, across the screen: crosses every band and the left, top and bottom edges.
  add(-1.5f, 1.6f, 1.2f, 0.1f, 0.1f), add(0.9f, 0.2f, 1.4f, 0.9f, 0.4f), add(-1.3f, -1.7f, 1.1f, 0.2f, 0.95f);
  return scene;
}

struct SpanResult {
  uint64_t colour = 0, depth = 0;
};

// asList: a strip case's triangles drawn as a list, each in the winding the strip gives it.
SpanResult DrawSpanCase(const SpanCase& c, int threads, bool wideSpans = true, bool asList = false) {
  gpu::ResetDefaultDeviceOptions();
  gpu::DefaultDeviceOptions().rasterThreads = threads;
  gpu::DefaultDeviceOptions().wideSpans = wideSpans;
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  SpanResult out;
  EXPECT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context), gpu::kOk);
  gpu::ResetDefaultDeviceOptions();
  if (!device) return out;
  std::vector<gpu::Object*> owned;

  gpu::Texture2DDesc desc;
  desc.width = kSpanWidth;
  desc.height = kSpanHeight;
  desc.format = c.target;
  desc.bindFlags = gpu::kBindRenderTarget;
  gpu::Texture2D* target = nullptr;
  gpu::RenderTargetView* view = nullptr;
  EXPECT_EQ(device->CreateTexture2D(desc, nullptr, &target), gpu::kOk);
  EXPECT_EQ(device->CreateRenderTargetView(target, nullptr, &view), gpu::kOk);
  owned.insert(owned.end(), {target, view});
  gpu::Texture2D* depthTexture = nullptr;
  gpu::DepthStencilView* depth = nullptr;
  if (c.depth != gpu::Format::kUnknown) {
    desc.format = c.depth;
    desc.bindFlags = gpu::kBindDepthStencil;
    EXPECT_EQ(device->CreateTexture2D(desc, nullptr, &depthTexture), gpu::kOk);
    EXPECT_EQ(device->CreateDepthStencilView(depthTexture, nullptr, &depth), gpu::kOk);
    owned.insert(owned.end(), {depthTexture, depth});
  }
  context->SetRenderTargets(1, &view, depth);
  const gpu::Viewport viewport{0, 0, kSpanWidth, kSpanHeight, 0, 1};
  context->SetViewports(1, &viewport);
  context->SetTopology(c.strip && !asList ? gpu::Topology::kTriangleStrip : gpu::Topology::kTriangleList);

  std::vector<SpanVertex> scene = SpanScene(c.white, c.scattered, c.shared);
  if (c.strip && asList) {
    std::vector<SpanVertex> list;
    for (size_t i = 0; i + 3 <= scene.size(); ++i) {
      // Every second triangle of a strip runs the other way round.
      list.push_back(scene[i + (i & 1)]);
      list.push_back(scene[i + 1 - (i & 1)]);
      list.push_back(scene[i + 2]);
    }
    scene = std::move(list);
  }
  const gpu::BufferDesc vb{static_cast<uint32_t>(scene.size() * sizeof(SpanVertex)), gpu::Usage::kDefault,
                           gpu::kBindVertexBuffer, 0, 0, 0};
  const gpu::SubresourceData vertexData{scene.data(), 0, 0};
  gpu::Buffer* vertices = nullptr;
  EXPECT_EQ(device->CreateBuffer(vb, &vertexData, &vertices), gpu::kOk);
  owned.push_back(vertices);

  const std::vector<uint8_t> code = MakeShaderContainer({{"Matrices", 0, 0, 192}}, gpu::kMeshShaderCreator);
  gpu::Shader* shader = nullptr;
  EXPECT_EQ(device->CreateShader(gpu::Stage::kVertex, code.data(), code.size(), &shader), gpu::kOk);
  owned.push_back(shader);
  context->SetShader(gpu::Stage::kVertex, shader);
  const gpu::InputElement elements[] = {{"POSITION", 0, gpu::Format::kR32G32B32A32Float, 0, 0, false, 0},
                                        {"COLOR", 0, gpu::Format::kR8G8B8A8Unorm, 0, 16, false, 0},
                                        {"TEXCOORD", 0, gpu::Format::kR32G32Float, 0, 20, false, 0}};
  const std::vector<uint8_t> layoutCode = MakeShaderContainer({});
  gpu::InputLayout* layout = nullptr;
  EXPECT_EQ(device->CreateInputLayout(elements, 3, layoutCode.data(), layoutCode.size(), &layout), gpu::kOk);
  owned.push_back(layout);
  context->SetInputLayout(layout);

  auto constants = [&](gpu::Stage stage, uint32_t slot, std::vector<float> words) {
    words.resize((words.size() + 3) / 4 * 4, 0.0f);
    const gpu::BufferDesc cb{static_cast<uint32_t>(words.size() * 4), gpu::Usage::kDefault, gpu::kBindConstantBuffer, 0, 0, 0};
    const gpu::SubresourceData data{words.data(), 0, 0};
    gpu::Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(cb, &data, &buffer), gpu::kOk);
    context->SetConstantBuffers(stage, slot, 1, &buffer);
    owned.push_back(buffer);
  };
  // World and view identity; the projection puts w = z and depth 0.5 - 0.5 / z.
  std::vector<float> matrices(48, 0.0f);
  for (int m = 0; m < 3; ++m)
    for (int i = 0; i < 4; ++i) matrices[16 * m + 5 * i] = 1.0f;
  matrices[32 + 10] = 0.5f, matrices[32 + 11] = 1.0f, matrices[32 + 14] = -0.5f, matrices[32 + 15] = 0.0f;
  constants(gpu::Stage::kVertex, 0, matrices);
  constants(gpu::Stage::kVertex, 1, {c.mul[0], c.mul[1], c.mul[2], c.mul[3], c.add[0], c.add[1], c.add[2], c.add[3]});
  constants(gpu::Stage::kPixel, 0, {c.pixel[0], c.pixel[1], c.pixel[2]});

  gpu::BlendDesc blendDesc;
  blendDesc.target[0] = c.blend;
  gpu::BlendState* blend = nullptr;
  EXPECT_EQ(device->CreateBlendState(blendDesc, &blend), gpu::kOk);
  owned.push_back(blend);
  context->SetBlendState(blend, c.factor, 0xFFFFFFFFu);
  gpu::DepthStencilDesc depthDesc;
  depthDesc.depthEnable = c.depthEnable;
  depthDesc.depthWriteAll = c.depthWrite;
  depthDesc.depthFunc = c.func;
  gpu::DepthStencilState* depthState = nullptr;
  EXPECT_EQ(device->CreateDepthStencilState(depthDesc, &depthState), gpu::kOk);
  owned.push_back(depthState);
  context->SetDepthStencilState(depthState, 0);
  gpu::RasterizerDesc rasterDesc;
  rasterDesc.cull = c.cull;
  gpu::RasterizerState* raster = nullptr;
  EXPECT_EQ(device->CreateRasterizerState(rasterDesc, &raster), gpu::kOk);
  owned.push_back(raster);
  context->SetRasterizerState(raster);

  if (c.texture > 0) {
    uint32_t seed = 99;
    std::vector<uint32_t> texels(c.texture * c.texture);
    for (uint32_t& t : texels) {
      const uint32_t low = SpanRandom(&seed);
      t = c.solid ? c.solid : low | (SpanRandom(&seed) << 24);
    }
    gpu::Texture2DDesc td;
    td.width = td.height = c.texture;
    td.format = c.bgraTexture ? gpu::Format::kB8G8R8A8Unorm : gpu::Format::kR8G8B8A8Unorm;
    td.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{texels.data(), c.texture * 4, 0};
    gpu::Texture2D* texture = nullptr;
    EXPECT_EQ(device->CreateTexture2D(td, &data, &texture), gpu::kOk);
    gpu::ShaderResourceView* srv = nullptr;
    EXPECT_EQ(device->CreateShaderResourceView(texture, nullptr, &srv), gpu::kOk);
    gpu::SamplerDesc sd;
    sd.filter = c.filter;
    sd.addressU = sd.addressV = c.address;
    sd.borderColor[0] = 0.2f, sd.borderColor[1] = 0.9f, sd.borderColor[2] = 0.4f, sd.borderColor[3] = 0.7f;
    gpu::SamplerState* sampler = nullptr;
    EXPECT_EQ(device->CreateSamplerState(sd, &sampler), gpu::kOk);
    context->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv);
    context->SetSamplers(gpu::Stage::kPixel, 0, 1, &sampler);
    owned.insert(owned.end(), {texture, srv, sampler});
  }

  const float clear[4] = {0.1f, 0.3f, 0.6f, 0.5f};
  context->ClearRenderTargetView(view, clear);
  if (depth)
    context->ClearDepthStencilView(depth, gpu::kClearDepth | gpu::kClearStencil,
                                   c.func == gpu::Comparison::kGreater ? 0.0f : 1.0f, 0x5A);
  const uint32_t stride = sizeof(SpanVertex), offset = 0;
  context->SetVertexBuffers(0, 1, &vertices, &stride, &offset);
  context->Draw(static_cast<uint32_t>(scene.size()), 0);

  out.colour = SpanHash(target->Level(0), kSpanWidth * 4);
  if (depthTexture) {
    const uint32_t bytes = c.depth == gpu::Format::kD32FloatS8X24Uint ? 8 : c.depth == gpu::Format::kD24UnormS8Uint ? 4 : 2;
    out.depth = SpanHash(depthTexture->Level(0), kSpanWidth * bytes);
  }
  context->ClearState();
  for (gpu::Object* o : owned) o->Release();
  context->Release();
  device->Release();
  return out;
}

gpu::TargetBlendDesc SpanBlend(gpu::BlendFactor src, gpu::BlendFactor dest, gpu::BlendOp op = gpu::BlendOp::kAdd,
                               gpu::BlendFactor srcAlpha = gpu::BlendFactor::kOne,
                               gpu::BlendFactor destAlpha = gpu::BlendFactor::kZero, gpu::BlendOp opAlpha = gpu::BlendOp::kAdd,
                               uint8_t mask = gpu::kWriteAll) {
  return {true, src, dest, op, srcAlpha, destAlpha, opAlpha, mask};
}

TEST(GpuRaster3DSpans, EveryStateDrawsTheRecordedPictureOnOneAndFourThreads) {
  using F = gpu::BlendFactor;
  using O = gpu::BlendOp;
  using A = gpu::AddressMode;
  gpu::TargetBlendDesc masked;
  masked.writeMask = gpu::kWriteRed | gpu::kWriteAlpha;
  const SpanCase cases[] = {
      {.name = "opaque untextured", .colourHash = 0x65b61cc534140c87ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "opaque flag", .pixel = {0, 0, 1}, .colourHash = 0x18b271a8b28dd7c9ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "alpha test", .pixel = {0.55f, 0, 0}, .texture = 16, .filter = gpu::Filter::kLinear, .colourHash = 0xb42faf5ab7ab48f8ull, .depthHash = 0xe49b1f08ac6cc5abull},
      {.name = "multiply", .pixel = {0, 1, 0}, .texture = 16, .colourHash = 0xb2f9bae8e676dd5eull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "multiplier and offset", .mul = {1.5f, 0.5f, 1, 0.8f}, .add = {0.1f, 0, -0.2f, 0.05f}, .texture = 16, .colourHash = 0x56d66272011e3c90ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "write mask, no blend", .blend = masked, .colourHash = 0x5b2fecddb6a11110ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "alpha blend", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha), .texture = 16, .colourHash = 0x87027a39add72520ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "alpha blend, alpha ops", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kInvSrcAlpha), .texture = 16, .filter = gpu::Filter::kLinear, .colourHash = 0xa77578873b89cb38ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "additive", .blend = SpanBlend(F::kOne, F::kOne, O::kAdd, F::kOne, F::kOne), .depthWrite = false, .colourHash = 0x9aa07423a5daf0e9ull, .depthHash = 0x9c7d4f0240ee8d3eull},
      {.name = "dest colour", .blend = SpanBlend(F::kDestColor, F::kZero, O::kAdd, F::kDestAlpha, F::kZero), .texture = 16, .colourHash = 0x9fd732c42b52fd60ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "inverse dest and src colour", .blend = SpanBlend(F::kInvDestColor, F::kSrcColor, O::kSubtract, F::kInvDestAlpha, F::kSrcAlpha, O::kRevSubtract), .colourHash = 0x92986e304f294a3dull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "blend factor", .blend = SpanBlend(F::kBlendFactor, F::kInvBlendFactor, O::kAdd, F::kInvBlendFactor, F::kBlendFactor), .colourHash = 0x7f1ecac5c7bfcb1bull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "min max and saturate", .blend = SpanBlend(F::kSrcAlphaSat, F::kInvSrcColor, O::kMin, F::kSrcAlphaSat, F::kOne, O::kMax), .colourHash = 0xd9eb13285ff27abeull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "max and rev subtract", .blend = SpanBlend(F::kOne, F::kDestAlpha, O::kMax, F::kZero, F::kInvDestAlpha, O::kSubtract), .colourHash = 0x8d0de45e2eba69acull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "blend with mask", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kZero, O::kAdd, gpu::kWriteGreen | gpu::kWriteBlue), .colourHash = 0xe76faf14821aef6ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "alpha blend, alpha test, BGRA target", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha), .pixel = {0.3f, 0, 0}, .texture = 16, .target = gpu::Format::kB8G8R8A8Unorm, .colourHash = 0xdf1efadd32f4bdc3ull, .depthHash = 0x7f15e3177375eabfull},
      {.name = "point wrap", .texture = 16, .address = A::kWrap, .colourHash = 0x9bb1791f16d3bf53ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "point wrap, odd size", .texture = 17, .address = A::kWrap, .colourHash = 0x2fb518c4542df206ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "point mirror", .texture = 16, .address = A::kMirror, .colourHash = 0x572972e48c5438f9ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "point border", .texture = 16, .address = A::kBorder, .colourHash = 0x482889de6b2dec65ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "point mirror once, large", .texture = 64, .address = A::kMirrorOnce, .colourHash = 0xef55ad4795f079c0ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear wrap", .texture = 16, .filter = gpu::Filter::kLinear, .address = A::kWrap, .colourHash = 0x6b03f3a9e0a2d470ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear clamp, odd size", .texture = 17, .filter = gpu::Filter::kLinear, .colourHash = 0x1fdf8601a6755a38ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear mirror", .texture = 16, .filter = gpu::Filter::kLinear, .address = A::kMirror, .colourHash = 0x8711e72ddef1c62eull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear border", .texture = 16, .filter = gpu::Filter::kLinear, .address = A::kBorder, .colourHash = 0x6ec02a426852b441ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear white corners", .texture = 16, .filter = gpu::Filter::kLinear, .address = A::kWrap, .white = true, .colourHash = 0xa2f7976815e9c3ddull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear white corners, opaque", .pixel = {0, 0, 1}, .texture = 16, .filter = gpu::Filter::kLinear, .white = true, .colourHash = 0xf92ff6760e6fd9f3ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear white corners, BGRA texture", .texture = 16, .filter = gpu::Filter::kLinear, .bgraTexture = true, .white = true, .colourHash = 0x3ae52fbd94582454ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear white corners, BGRA target", .texture = 16, .filter = gpu::Filter::kLinear, .target = gpu::Format::kB8G8R8A8Unorm, .white = true, .colourHash = 0x3ae52fbd94582454ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "point white corners, BGRA texture", .texture = 16, .bgraTexture = true, .white = true, .colourHash = 0x2837860718757789ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "linear blend, BGRA texture", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha), .texture = 64, .filter = gpu::Filter::kLinear, .bgraTexture = true, .colourHash = 0xa467f0c9cd7b3831ull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "alpha blend under alpha test, colour only, target without alpha", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kOne, O::kMax, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue), .pixel = {0.0588f, 0, 0}, .texture = 32, .filter = gpu::Filter::kLinear, .address = A::kWrap, .target = gpu::Format::kB8G8R8X8Unorm, .depth = gpu::Format::kD24UnormS8Uint, .colourHash = 0xfaf005ab9ea5a5c7ull, .depthHash = 0x4bbad041afbe0feull},
      {.name = "alpha blend under alpha test, colour only, D32, BGRA texture", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kZero, O::kAdd, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue), .pixel = {0.2f, 0, 0}, .mul = {1.25f, 0.9f, 1, 1.1f}, .add = {0, 0.05f, 0, -0.02f}, .texture = 17, .filter = gpu::Filter::kLinear, .address = A::kWrap, .bgraTexture = true, .colourHash = 0x94c6f61975e38f52ull, .depthHash = 0x7638cbff5c695bbdull},
      {.name = "alpha blend of red and blue, depth less, D24, mirrored", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kZero, O::kAdd, gpu::kWriteRed | gpu::kWriteBlue), .texture = 32, .filter = gpu::Filter::kLinear, .address = A::kMirror, .target = gpu::Format::kB8G8R8A8Unorm, .depth = gpu::Format::kD24UnormS8Uint, .func = gpu::Comparison::kLess, .colourHash = 0x84293c39b8f96a6dull, .depthHash = 0xba9e84529129ba19ull},
      {.name = "opaque source under an alpha blend, colour only", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kOne, O::kMax, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue), .pixel = {0, 0, 1}, .texture = 32, .filter = gpu::Filter::kLinear, .address = A::kWrap, .target = gpu::Format::kB8G8R8X8Unorm, .depth = gpu::Format::kD24UnormS8Uint, .colourHash = 0x8ff6a9b420edc9c0ull, .depthHash = 0xba9e84529129ba19ull},
      {.name = "opaque source under an alpha blend, all channels", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha), .pixel = {0, 0, 1}, .texture = 16, .colourHash = 0x6898a166f7ca551full, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "additive under alpha test, colour only, no depth writes, D24", .blend = SpanBlend(F::kSrcAlpha, F::kOne, O::kAdd, F::kOne, F::kOne, O::kMax, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue), .pixel = {0.0039f, 0, 0}, .texture = 32, .filter = gpu::Filter::kLinear, .address = A::kWrap, .target = gpu::Format::kB8G8R8X8Unorm, .depth = gpu::Format::kD24UnormS8Uint, .depthWrite = false, .func = gpu::Comparison::kLess, .colourHash = 0xb35ace9252653591ull, .depthHash = 0x111668454e60e28aull},
      {.name = "additive, colour only, no depth writes, D32, BGRA texture", .blend = SpanBlend(F::kSrcAlpha, F::kOne, O::kAdd, F::kOne, F::kZero, O::kAdd, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue), .mul = {1.25f, 0.9f, 1, 1.1f}, .texture = 17, .filter = gpu::Filter::kLinear, .address = A::kWrap, .bgraTexture = true, .depthWrite = false, .colourHash = 0x56c9f449301f88c8ull, .depthHash = 0x9c7d4f0240ee8d3eull},
      {.name = "additive of red and blue, depth written, mirrored", .blend = SpanBlend(F::kSrcAlpha, F::kOne, O::kAdd, F::kOne, F::kZero, O::kAdd, gpu::kWriteRed | gpu::kWriteBlue), .texture = 32, .filter = gpu::Filter::kLinear, .address = A::kMirror, .target = gpu::Format::kB8G8R8A8Unorm, .depth = gpu::Format::kD24UnormS8Uint, .colourHash = 0x2560fe946aa17df4ull, .depthHash = 0xba9e84529129ba19ull},
      {.name = "alpha blend under alpha test, colour only, no depth writes, D32", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kZero, O::kAdd, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue), .pixel = {0.2f, 0, 0}, .texture = 16, .filter = gpu::Filter::kLinear, .address = A::kWrap, .depthWrite = false, .colourHash = 0xf157d32b3a7fdaf2ull, .depthHash = 0x9c7d4f0240ee8d3eull},
      {.name = "alpha blend of a solid texture under alpha test, colour only, D24", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kOne, O::kMax, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue), .pixel = {0.0588f, 0, 0}, .texture = 32, .solid = 0x80C04020u, .filter = gpu::Filter::kLinear, .address = A::kWrap, .target = gpu::Format::kB8G8R8X8Unorm, .depth = gpu::Format::kD24UnormS8Uint, .colourHash = 0x5788d360477da2e5ull, .depthHash = 0xba9e84529129ba19ull},
      {.name = "additive of a solid BGRA texture, no depth writes, D32", .blend = SpanBlend(F::kSrcAlpha, F::kOne, O::kAdd, F::kOne, F::kZero, O::kAdd, gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue), .mul = {1.25f, 0.9f, 1, 1.1f}, .texture = 17, .solid = 0xFF3366CCu, .filter = gpu::Filter::kLinear, .bgraTexture = true, .depthWrite = false, .colourHash = 0x860d50778adb0d1full, .depthHash = 0x9c7d4f0240ee8d3eull},
      {.name = "target without alpha", .texture = 16, .target = gpu::Format::kB8G8R8X8Unorm, .colourHash = 0xa3ad5135d8b89dfbull, .depthHash = 0xe2993a5e896e98c4ull},
      {.name = "D24S8", .texture = 16, .depth = gpu::Format::kD24UnormS8Uint, .func = gpu::Comparison::kLess, .colourHash = 0x55cd2d42094a115aull, .depthHash = 0xba9e84529129ba19ull},
      {.name = "D16", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha), .depth = gpu::Format::kD16Unorm, .colourHash = 0xeb15052b44cf87eull, .depthHash = 0xa791efd94326164cull},
      {.name = "depth greater", .func = gpu::Comparison::kGreater, .colourHash = 0xb05a8b2930d9460cull, .depthHash = 0xc31de4d8314caed2ull},
      {.name = "depth test without writes", .texture = 16, .depthWrite = false, .func = gpu::Comparison::kLess, .colourHash = 0x191ac15d19b784full, .depthHash = 0x9c7d4f0240ee8d3eull},
      {.name = "depth off", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha), .depthEnable = false, .colourHash = 0xb5c32828f249d2f6ull, .depthHash = 0x9c7d4f0240ee8d3eull},
      {.name = "no depth target", .texture = 16, .filter = gpu::Filter::kLinear, .depth = gpu::Format::kUnknown, .colourHash = 0x7df05b1d7f499d17ull, .depthHash = 0x0ull},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SpanResult one = DrawSpanCase(c, 1), four = DrawSpanCase(c, 4);
    EXPECT_EQ(one.colour, four.colour);
    EXPECT_EQ(one.depth, four.depth);
    // Where the processor has eight-lane spans, the four-lane ones must draw the same.
    const SpanResult narrow = DrawSpanCase(c, 1, false);
    EXPECT_EQ(narrow.colour, c.colourHash);
    EXPECT_EQ(narrow.depth, c.depthHash);
    EXPECT_EQ(one.colour, c.colourHash) << std::hex << "0x" << one.colour << "ull, 0x" << one.depth << "ull";
    EXPECT_EQ(one.depth, c.depthHash);
  }
}

// The eight-lane span of blended, depth-tested colour has variants made for the scenes' usual
// states (depth less-equal or always, written or not, a texture of one texel or not, a plain or
// scaled colour) that share work between channels whose corners repeat. Across those states,
// additive or not, alpha-tested or not, each draws the four-lane span's bytes, and so does the
// variant that reads the state as it runs (the fast paths off).
TEST(GpuRaster3DSpans, OverSpanVariantsDrawTheFourLaneBytes) {
  using F = gpu::BlendFactor;
  using O = gpu::BlendOp;
  const uint8_t colourOnly = gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue;
  for (int state = 0; state < 64; ++state) {
    SpanCase c{.name = "over"};
    const bool additive = state & 1, depth32 = state & 2, always = state & 4, write = state & 8, solid = state & 16,
               scaled = state & 32;
    c.blend = SpanBlend(F::kSrcAlpha, additive ? F::kOne : F::kInvSrcAlpha, O::kAdd, F::kOne, F::kZero, O::kAdd, colourOnly);
    c.pixel[0] = state % 3 == 0 ? 0.2f : 0.0f;
    if (scaled) c.mul[0] = 1.25f, c.mul[1] = 0.9f, c.add[1] = 0.05f, c.add[3] = -0.02f;
    c.texture = state % 5 == 0 ? 17 : 32;
    if (solid) c.solid = state & 4 ? 0xFF3366CCu : 0x80C04020u;
    c.filter = gpu::Filter::kLinear;
    c.address = state % 7 == 0 ? gpu::AddressMode::kMirror : gpu::AddressMode::kWrap;
    c.bgraTexture = state % 3 == 1;
    c.target = state & 4 ? gpu::Format::kB8G8R8X8Unorm : gpu::Format::kB8G8R8A8Unorm;
    c.depth = depth32 ? gpu::Format::kD32FloatS8X24Uint : gpu::Format::kD24UnormS8Uint;
    c.depthWrite = write;
    c.func = always ? gpu::Comparison::kAlways : gpu::Comparison::kLessEqual;
    c.shared = state % 4;
    SCOPED_TRACE(testing::Message() << "state " << state);
    const SpanResult narrow = DrawSpanCase(c, 1, false), wide = DrawSpanCase(c, 1);
    gpu::headless::SetFastPaths(false);
    const SpanResult asItRuns = DrawSpanCase(c, 1);
    gpu::headless::SetFastPaths(true);
    EXPECT_EQ(wide.colour, narrow.colour);
    EXPECT_EQ(wide.depth, narrow.depth);
    EXPECT_EQ(asItRuns.colour, narrow.colour);
    EXPECT_EQ(asItRuns.depth, narrow.depth);
  }
}

// A draw of many triangles is set up in chunks on the raster threads and drawn in bands; one
// thread sets up and draws triangle by triangle. Both leave the same bytes.
TEST(GpuRaster3DSpans, LongTriangleListsDrawTheSamePictureOnOneAndFourThreads) {
  using F = gpu::BlendFactor;
  using O = gpu::BlendOp;
  const uint8_t colourOnly = gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue;
  const SpanCase cases[] = {
      {.name = "opaque untextured", .scattered = 700},
      {.name = "alpha blend under alpha test, colour only, D24", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha, O::kAdd, F::kOne, F::kOne, O::kMax, colourOnly), .pixel = {0.1f, 0, 0}, .texture = 32, .filter = gpu::Filter::kLinear, .address = gpu::AddressMode::kWrap, .target = gpu::Format::kB8G8R8X8Unorm, .depth = gpu::Format::kD24UnormS8Uint, .scattered = 700},
      {.name = "alpha blend, point sampled", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha), .texture = 16, .scattered = 700},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SpanResult one = DrawSpanCase(c, 1), four = DrawSpanCase(c, 4), narrow = DrawSpanCase(c, 1, false);
    EXPECT_EQ(one.colour, four.colour);
    EXPECT_EQ(one.depth, four.depth);
    EXPECT_EQ(narrow.colour, one.colour);
    EXPECT_EQ(narrow.depth, one.depth);
  }
}

// A long strip is set up in chunks on the raster threads too, each chunk turning every second
// triangle of the strip (counted from the strip's start) back to the strip's winding. With back
// faces culled, a triangle turned the wrong way is dropped or kept wrongly. The strip draws the
// bytes of its triangles drawn as a list, on one thread and on four.
TEST(GpuRaster3DSpans, LongTriangleStripsDrawTheirTrianglesAsAListDoes) {
  using F = gpu::BlendFactor;
  const SpanCase cases[] = {
      {.name = "opaque untextured, back faces culled", .scattered = 700, .strip = true, .cull = gpu::CullMode::kBack},
      {.name = "alpha blend, point sampled, front faces culled", .blend = SpanBlend(F::kSrcAlpha, F::kInvSrcAlpha), .texture = 16, .depth = gpu::Format::kD24UnormS8Uint, .scattered = 700, .strip = true, .cull = gpu::CullMode::kFront},
      {.name = "linear sampled, none culled", .texture = 32, .filter = gpu::Filter::kLinear, .address = gpu::AddressMode::kWrap, .scattered = 700, .strip = true},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SpanResult list = DrawSpanCase(c, 1, true, true);
    const SpanResult one = DrawSpanCase(c, 1), four = DrawSpanCase(c, 4);
    EXPECT_EQ(one.colour, list.colour);
    EXPECT_EQ(one.depth, list.depth);
    EXPECT_EQ(four.colour, list.colour);
    EXPECT_EQ(four.depth, list.depth);
  }
}

}  // namespace
