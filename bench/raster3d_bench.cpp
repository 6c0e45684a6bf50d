// The reference device's 3D path at 1920 x 1080, per pixel drawn: the demo's skinned program
// with a linear-filtered texture, depth test and write, over the whole target (two triangles
// whose vertices blend two palette matrices), beside the 2D sprite fill of the same target from
// a texture of its size scaled, in the same binary. Draws are timed on the clock: large
// triangles are drawn on several threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hal/gpu.h"
#include "quad_scene.h"
#include "writers/shd_writer.h"

namespace gpu = hal::gpu;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

struct Vertex {
  float x, y, z, w;
  uint8_t r, g, b, a;
  float u, v;
  uint8_t weights[4];
  uint8_t bones[4];
};

std::vector<uint32_t> Texels(uint32_t width, uint32_t height) {
  std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = ((i * 2654435761u) & 0x00FFFFFFu) | 0xFF000000u;
  return texels;
}

class SkinnedScene {
 public:
  SkinnedScene() {
    gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_);
    gpu::Texture2DDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindRenderTarget;
    device_->CreateTexture2D(desc, nullptr, &target_);
    device_->CreateRenderTargetView(target_, nullptr, &view_);
    desc.format = gpu::Format::kD32FloatS8X24Uint;
    desc.bindFlags = gpu::kBindDepthStencil;
    device_->CreateTexture2D(desc, nullptr, &depthTexture_);
    device_->CreateDepthStencilView(depthTexture_, nullptr, &depth_);
    context_->SetRenderTargets(1, &view_, depth_);
    const gpu::Viewport viewport{0, 0, kWidth, kHeight, 0, 1};
    context_->SetViewports(1, &viewport);
    context_->ClearDepthStencilView(depth_, gpu::kClearDepth, 1.0f, 0);

    desc.width = 256;
    desc.height = 256;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindShaderResource;
    const std::vector<uint32_t> texels = Texels(256, 256);
    const gpu::SubresourceData data{texels.data(), 256 * 4, 0};
    device_->CreateTexture2D(desc, &data, &texture_);
    device_->CreateShaderResourceView(texture_, nullptr, &srv_);
    gpu::SamplerDesc sampler;
    sampler.filter = gpu::Filter::kLinear;
    sampler.addressU = sampler.addressV = gpu::AddressMode::kWrap;
    device_->CreateSamplerState(sampler, &sampler_);
    context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv_);
    context_->SetSamplers(gpu::Stage::kPixel, 0, 1, &sampler_);
    gpu::DepthStencilDesc depthDesc;
    depthDesc.depthFunc = gpu::Comparison::kLessEqual;
    device_->CreateDepthStencilState(depthDesc, &depthState_);
    context_->SetDepthStencilState(depthState_, 0);
    gpu::RasterizerDesc raster;
    raster.cull = gpu::CullMode::kNone;
    device_->CreateRasterizerState(raster, &rasterizer_);
    context_->SetRasterizerState(rasterizer_);

    const std::vector<uint8_t> code = MakeShaderContainer({}, gpu::kSkinnedMeshShaderCreator);
    device_->CreateShader(gpu::Stage::kVertex, code.data(), code.size(), &shader_);
    context_->SetShader(gpu::Stage::kVertex, shader_);
    const gpu::InputElement elements[] = {
        {"POSITION", 0, gpu::Format::kR32G32B32A32Float, 0, 0, false, 0},
        {"COLOR", 0, gpu::Format::kR8G8B8A8Unorm, 0, 16, false, 0},
        {"TEXCOORD", 0, gpu::Format::kR32G32Float, 0, 20, false, 0},
        {"BLENDWEIGHT", 0, gpu::Format::kR8G8B8A8Unorm, 0, 28, false, 0},
        {"BLENDINDICES", 0, gpu::Format::kR8G8B8A8Uint, 0, 32, false, 0}};
    device_->CreateInputLayout(elements, 5, code.data(), code.size(), &layout_);
    context_->SetInputLayout(layout_);

    // World, view, projection identity; colour multiplier 1, offset 0; a palette of two
    // matrices, the second a slight shift.
    std::vector<float> matrices(48, 0.0f);
    for (int m = 0; m < 3; ++m)
      for (int i = 0; i < 4; ++i) matrices[static_cast<size_t>(16 * m + 5 * i)] = 1.0f;
    Constants(gpu::Stage::kVertex, 0, matrices);
    Constants(gpu::Stage::kVertex, 1, {1, 1, 1, 1, 0, 0, 0, 0});
    std::vector<float> palette(matrices.begin(), matrices.begin() + 32);
    palette[28] = 0.001f;
    Constants(gpu::Stage::kVertex, 2, palette);
    Constants(gpu::Stage::kPixel, 0, {0, 0, 0, 0});

    auto v = [](float x, float y, float u, float vv) {
      Vertex out{};
      out.x = x, out.y = y, out.z = 0.5f, out.w = 1;
      out.r = out.g = out.b = out.a = 255;
      out.u = u, out.v = vv;
      out.weights[0] = 128, out.weights[1] = 127;
      out.bones[0] = 0, out.bones[1] = 1;
      return out;
    };
    const Vertex list[6] = {v(-1, 1, 0, 0), v(1, 1, 4, 0), v(1, -1, 4, 3), v(-1, 1, 0, 0), v(1, -1, 4, 3), v(-1, -1, 0, 3)};
    const gpu::BufferDesc vb{sizeof list, gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0};
    const gpu::SubresourceData vertices{list, 0, 0};
    device_->CreateBuffer(vb, &vertices, &vertices_);
    const uint32_t stride = sizeof(Vertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context_->SetTopology(gpu::Topology::kTriangleList);
  }
  ~SkinnedScene() {
    context_->ClearState();
    for (gpu::Object* o : owned_) o->Release();
    for (gpu::Object* o : std::initializer_list<gpu::Object*>{vertices_, layout_, shader_, rasterizer_, depthState_,
                                                              sampler_, srv_, texture_, depth_, depthTexture_, view_,
                                                              target_})
      o->Release();
    context_->Release();
    device_->Release();
  }
  // The depth is cleared once: at the same depth every later draw passes "less or equal" and
  // writes again, so each draw does the same work, and the timing holds triangles alone as the
  // sprite fill's holds its layer alone.
  void Draw() { context_->Draw(6, 0); }
  const uint8_t* Pixels() const { return target_->Level(0).bytes; }

 private:
  void Constants(gpu::Stage stage, uint32_t slot, std::vector<float> words) {
    words.resize((words.size() + 3) / 4 * 4, 0.0f);
    const gpu::BufferDesc desc{static_cast<uint32_t>(words.size() * 4), gpu::Usage::kDefault,
                               gpu::kBindConstantBuffer, 0, 0, 0};
    const gpu::SubresourceData data{words.data(), 0, 0};
    gpu::Buffer* buffer = nullptr;
    device_->CreateBuffer(desc, &data, &buffer);
    context_->SetConstantBuffers(stage, slot, 1, &buffer);
    owned_.push_back(buffer);
  }

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Texture2D *target_ = nullptr, *depthTexture_ = nullptr, *texture_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
  gpu::DepthStencilView* depth_ = nullptr;
  gpu::ShaderResourceView* srv_ = nullptr;
  gpu::SamplerState* sampler_ = nullptr;
  gpu::DepthStencilState* depthState_ = nullptr;
  gpu::RasterizerState* rasterizer_ = nullptr;
  gpu::Shader* shader_ = nullptr;
  gpu::InputLayout* layout_ = nullptr;
  gpu::Buffer* vertices_ = nullptr;
  std::vector<gpu::Object*> owned_;
};

void Count(benchmark::State& state) {
  state.counters["px/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                              benchmark::Counter::kIsRate);
}

// A scene made while this is alive draws on the calling thread alone.
struct OneThread {
  OneThread() { gpu::DefaultDeviceOptions().rasterThreads = 1; }
  ~OneThread() { gpu::ResetDefaultDeviceOptions(); }
};

void BM_SkinnedDepthTextured(benchmark::State& state) {
  SkinnedScene scene;
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  Count(state);
}
BENCHMARK(BM_SkinnedDepthTextured)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SkinnedDepthTexturedOneThread(benchmark::State& state) {
  OneThread one;
  SkinnedScene scene;
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  Count(state);
}
BENCHMARK(BM_SkinnedDepthTexturedOneThread)->UseRealTime()->Unit(benchmark::kMillisecond);

// The 2D sprite fill: a full-screen layer from a texture of the target's size, scaled slightly
// (so the copy fast path does not apply), linear filter, opaque.
void BM_SpriteFill(benchmark::State& state) {
  benchscene::QuadScene scene(kWidth, kHeight, kWidth, kHeight, Texels(kWidth, kHeight), gpu::Filter::kLinear,
                              benchscene::Blend::kOpaque, {{0, 0, kWidth, kHeight, 0, 0, 0.9f, 0.9f}});
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  Count(state);
}
BENCHMARK(BM_SpriteFill)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SpriteFillOneThread(benchmark::State& state) {
  OneThread one;
  benchscene::QuadScene scene(kWidth, kHeight, kWidth, kHeight, Texels(kWidth, kHeight), gpu::Filter::kLinear,
                              benchscene::Blend::kOpaque, {{0, 0, kWidth, kHeight, 0, 0, 0.9f, 0.9f}});
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  Count(state);
}
BENCHMARK(BM_SpriteFillOneThread)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
