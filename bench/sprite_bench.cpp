// Sprites per second drawn by the reference device's software rasteriser on a 1920 x 1080
// target: 64 x 64 opaque point-sampled sprites and alpha-blended linear-sampled ones, against a
// plain row-copy blit of the same rectangles from the same texture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hal/gpu.h"

namespace gpu = hal::gpu;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kSprite = 64;
constexpr int32_t kPerDraw = 256;

struct Vertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};

// Sprite k's top-left corner: a grid over the screen, not aligned to 64.
void Corner(int32_t k, uint32_t* x, uint32_t* y) {
  *x = static_cast<uint32_t>(k * 97) % (kWidth - kSprite);
  *y = static_cast<uint32_t>(k * 61) % (kHeight - kSprite);
}

class Scene {
 public:
  explicit Scene(bool blended) {
    gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_);
    gpu::Texture2DDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindRenderTarget;
    device_->CreateTexture2D(desc, nullptr, &target_);
    device_->CreateRenderTargetView(target_, nullptr, &view_);
    texels_.resize(kSprite * kSprite);
    for (uint32_t i = 0; i < texels_.size(); ++i) texels_[i] = (i * 2654435761u) | (blended ? 0x80000000u : 0xFF000000u);
    desc.width = desc.height = kSprite;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{texels_.data(), kSprite * 4, 0};
    device_->CreateTexture2D(desc, &data, &texture_);
    device_->CreateShaderResourceView(texture_, nullptr, &srv_);
    gpu::SamplerDesc sampler;
    sampler.filter = blended ? gpu::Filter::kLinear : gpu::Filter::kPoint;
    device_->CreateSamplerState(sampler, &sampler_);
    gpu::BlendDesc blend;
    // As the renderer's blend modes 4 (opaque) and 0 (alpha), colour channels written.
    blend.target[0] = {true,
                       blended ? gpu::BlendFactor::kSrcAlpha : gpu::BlendFactor::kOne,
                       blended ? gpu::BlendFactor::kInvSrcAlpha : gpu::BlendFactor::kZero,
                       gpu::BlendOp::kAdd,
                       gpu::BlendFactor::kOne,
                       gpu::BlendFactor::kZero,
                       gpu::BlendOp::kAdd,
                       gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue};
    device_->CreateBlendState(blend, &blend_);
    std::vector<Vertex> vertices;
    for (int32_t k = 0; k < kPerDraw; ++k) {
      uint32_t x, y;
      Corner(k, &x, &y);
      const float l = static_cast<float>(x) / kWidth * 2 - 1, r = static_cast<float>(x + kSprite) / kWidth * 2 - 1;
      const float t = 1 - static_cast<float>(y) / kHeight * 2, b = 1 - static_cast<float>(y + kSprite) / kHeight * 2;
      const Vertex quad[6] = {{0, 0, 255, 255, 255, 255, l, t, 0}, {1, 0, 255, 255, 255, 255, r, t, 0},
                              {1, 1, 255, 255, 255, 255, r, b, 0}, {0, 0, 255, 255, 255, 255, l, t, 0},
                              {1, 1, 255, 255, 255, 255, r, b, 0}, {0, 1, 255, 255, 255, 255, l, b, 0}};
      vertices.insert(vertices.end(), quad, quad + 6);
    }
    const gpu::BufferDesc vb{static_cast<uint32_t>(vertices.size() * sizeof(Vertex)), gpu::Usage::kDefault,
                             gpu::kBindVertexBuffer, 0, 0, 0};
    const gpu::SubresourceData vdata{vertices.data(), 0, 0};
    device_->CreateBuffer(vb, &vdata, &buffer_);
    context_->SetRenderTargets(1, &view_, nullptr);
    const gpu::Viewport viewport{0, 0, kWidth, kHeight, 0, 1};
    context_->SetViewports(1, &viewport);
    const uint32_t stride = sizeof(Vertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &buffer_, &stride, &offset);
    context_->SetTopology(gpu::Topology::kTriangleList);
    context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv_);
    context_->SetSamplers(gpu::Stage::kPixel, 0, 1, &sampler_);
    const float factor[4] = {0, 0, 0, 0};
    context_->SetBlendState(blend_, factor, 0xFFFFFFFFu);
    context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
  }
  ~Scene() {
    context_->ClearState();
    for (gpu::Object* o : std::initializer_list<gpu::Object*>{buffer_, blend_, sampler_, srv_, texture_, view_, target_})
      o->Release();
    context_->Release();
    device_->Release();
  }
  void Draw() { context_->Draw(6 * kPerDraw, 0); }
  // The reference: each rectangle copied row by row from the texture.
  void Blit() {
    gpu::Subresource& level = target_->Level(0);
    for (int32_t k = 0; k < kPerDraw; ++k) {
      uint32_t x, y;
      Corner(k, &x, &y);
      for (uint32_t row = 0; row < kSprite; ++row)
        std::memcpy(level.bytes + static_cast<size_t>(y + row) * level.rowPitch + x * 4,
                    texels_.data() + row * kSprite, kSprite * 4);
    }
  }
  const uint8_t* Pixels() const { return target_->Level(0).bytes; }

 private:
  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Texture2D* target_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
  gpu::Texture2D* texture_ = nullptr;
  gpu::ShaderResourceView* srv_ = nullptr;
  gpu::SamplerState* sampler_ = nullptr;
  gpu::BlendState* blend_ = nullptr;
  gpu::Buffer* buffer_ = nullptr;
  std::vector<uint32_t> texels_;
};

void BM_BlitRows(benchmark::State& state) {
  Scene scene(false);
  for (auto _ : state) {
    scene.Blit();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPerDraw);
}
BENCHMARK(BM_BlitRows);

void BM_OpaquePointSprites(benchmark::State& state) {
  Scene scene(false);
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPerDraw);
}
BENCHMARK(BM_OpaquePointSprites);

void BM_BlendedLinearSprites(benchmark::State& state) {
  Scene scene(true);
  for (auto _ : state) {
    scene.Draw();
    benchmark::DoNotOptimize(scene.Pixels());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPerDraw);
}
BENCHMARK(BM_BlendedLinearSprites);

}  // namespace

BENCHMARK_MAIN();
