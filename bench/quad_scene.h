// A reference device drawing textured quads into an RGBA target through the fixed 2D texture
// program: the scene the rasteriser benchmarks measure.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "hal/gpu.h"

namespace benchscene {

namespace gpu = hal::gpu;

struct Quad {
  float x0, y0, x1, y1;  // pixels
  float u0, v0, u1, v1;
  uint8_t grey = 255;    // the vertex colour, a tint
};

// As the renderer's blend modes 4 (opaque) and 0 (alpha), colour channels written.
enum class Blend { kOpaque, kAlpha };

class QuadScene {
 public:
  QuadScene(uint32_t width, uint32_t height, uint32_t texWidth, uint32_t texHeight, const std::vector<uint32_t>& texels,
            gpu::Filter filter, Blend blendKind, const std::vector<Quad>& quads) {
    gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_);
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindRenderTarget;
    device_->CreateTexture2D(desc, nullptr, &target_);
    device_->CreateRenderTargetView(target_, nullptr, &view_);
    desc.width = texWidth;
    desc.height = texHeight;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{texels.data(), texWidth * 4, 0};
    device_->CreateTexture2D(desc, &data, &texture_);
    device_->CreateShaderResourceView(texture_, nullptr, &srv_);
    // A second texture of other colours: draws take turns, so that every draw writes its
    // pixels instead of finding the target already holding them.
    std::vector<uint32_t> other(texels);
    for (uint32_t& t : other) t ^= 0x00FFFFFFu;
    const gpu::SubresourceData otherData{other.data(), texWidth * 4, 0};
    device_->CreateTexture2D(desc, &otherData, &otherTexture_);
    device_->CreateShaderResourceView(otherTexture_, nullptr, &otherSrv_);
    gpu::SamplerDesc sampler;
    sampler.filter = filter;
    device_->CreateSamplerState(sampler, &sampler_);
    gpu::BlendDesc blend;
    const bool alpha = blendKind == Blend::kAlpha;
    blend.target[0] = {true,
                       alpha ? gpu::BlendFactor::kSrcAlpha : gpu::BlendFactor::kOne,
                       alpha ? gpu::BlendFactor::kInvSrcAlpha : gpu::BlendFactor::kZero,
                       gpu::BlendOp::kAdd,
                       gpu::BlendFactor::kOne,
                       gpu::BlendFactor::kZero,
                       gpu::BlendOp::kAdd,
                       gpu::kWriteRed | gpu::kWriteGreen | gpu::kWriteBlue};
    device_->CreateBlendState(blend, &blend_);
    std::vector<Vertex> vertices;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (const Quad& q : quads) {
      const float l = q.x0 / w * 2 - 1, r = q.x1 / w * 2 - 1;
      const float t = 1 - q.y0 / h * 2, b = 1 - q.y1 / h * 2;
      const uint8_t c = q.grey;
      const Vertex quad[6] = {{q.u0, q.v0, c, c, c, 255, l, t, 0}, {q.u1, q.v0, c, c, c, 255, r, t, 0},
                              {q.u1, q.v1, c, c, c, 255, r, b, 0}, {q.u0, q.v0, c, c, c, 255, l, t, 0},
                              {q.u1, q.v1, c, c, c, 255, r, b, 0}, {q.u0, q.v1, c, c, c, 255, l, b, 0}};
      vertices.insert(vertices.end(), quad, quad + 6);
      pixels_ += static_cast<int64_t>((q.x1 - q.x0) * (q.y1 - q.y0));
    }
    count_ = static_cast<uint32_t>(vertices.size());
    const gpu::BufferDesc vb{static_cast<uint32_t>(vertices.size() * sizeof(Vertex)), gpu::Usage::kDefault,
                             gpu::kBindVertexBuffer, 0, 0, 0};
    const gpu::SubresourceData vdata{vertices.data(), 0, 0};
    device_->CreateBuffer(vb, &vdata, &buffer_);
    context_->SetRenderTargets(1, &view_, nullptr);
    const gpu::Viewport viewport{0, 0, w, h, 0, 1};
    context_->SetViewports(1, &viewport);
    const uint32_t stride = sizeof(Vertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &buffer_, &stride, &offset);
    context_->SetTopology(gpu::Topology::kTriangleList);
    context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv_);
    context_->SetSamplers(gpu::Stage::kPixel, 0, 1, &sampler_);
    const float factor[4] = {0, 0, 0, 0};
    context_->SetBlendState(blend_, factor, 0xFFFFFFFFu);
    context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
    // The device keeps no call log here: the log is not what is measured.
    device_->ClearLog();
  }
  ~QuadScene() {
    context_->ClearState();
    for (gpu::Object* o : std::initializer_list<gpu::Object*>{buffer_, blend_, sampler_, otherSrv_, otherTexture_, srv_,
                                                              texture_, view_, target_})
      o->Release();
    context_->Release();
    device_->Release();
  }
  QuadScene(const QuadScene&) = delete;
  QuadScene& operator=(const QuadScene&) = delete;

  void Draw() {
    other_ = !other_;
    context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, other_ ? &otherSrv_ : &srv_);
    context_->Draw(count_, 0);
    device_->ClearLog();
  }
  gpu::Device* device() { return device_; }
  gpu::Subresource& Target() { return target_->Level(0); }
  const uint8_t* Pixels() const { return target_->Level(0).bytes; }
  int64_t pixels() const { return pixels_; }  // drawn per Draw

 private:
  struct Vertex {
    float u, v;
    uint8_t r, g, b, a;
    float x, y, z;
  };

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Texture2D* target_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
  gpu::Texture2D* texture_ = nullptr;
  gpu::ShaderResourceView* srv_ = nullptr;
  gpu::Texture2D* otherTexture_ = nullptr;
  gpu::ShaderResourceView* otherSrv_ = nullptr;
  bool other_ = true;  // the first draw samples the first texture
  gpu::SamplerState* sampler_ = nullptr;
  gpu::BlendState* blend_ = nullptr;
  gpu::Buffer* buffer_ = nullptr;
  uint32_t count_ = 0;
  int64_t pixels_ = 0;
};

}  // namespace benchscene
