// Picture parity between the OpenGL device and the reference device: a table of small scenes,
// each drawn by the same calls on both, compared pixel by pixel (support/picture_parity.h says
// how close is close enough).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "support/gl_required.h"
#include "support/picture_parity.h"
#include "support/shader_container.h"

namespace gpu = hal::gpu;

// Named, so that the test files of one unity batch keep their helpers apart.
namespace gl_parity {

constexpr uint32_t kW = 48, kH = 32;

struct TexVertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};
struct ColorVertex {
  uint8_t r, g, b, a;
  float x, y, z;
};
// The demo's mesh vertex (one element of each semantic).
struct MeshVertex {
  float x, y, z, w;
  uint8_t r, g, b, a;
  float u, v;
  uint8_t weights[4];
  uint8_t bones[4];
};

// One device and what a scene made on it; objects are released with it.
class Scene {
 public:
  explicit Scene(gpu::Backend backend) {
    gpu::ResetDefaultDeviceOptions();
    gpu::DefaultDeviceOptions().backend = backend;
    made_ = gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_) == gpu::kOk;
    why_ = gpu::LastDeviceError();
    gpu::ResetDefaultDeviceOptions();
    if (!made_) return;
    target_ = MakeTarget(&view_);
    gpu::Texture2DDesc desc;
    desc.width = kW;
    desc.height = kH;
    desc.format = gpu::Format::kD32FloatS8X24Uint;
    desc.bindFlags = gpu::kBindDepthStencil;
    gpu::Texture2D* depth = nullptr;
    device_->CreateTexture2D(desc, nullptr, &depth);
    device_->CreateDepthStencilView(Own(depth), nullptr, &depth_);
    Own(depth_);
    const gpu::BufferDesc vb{8192, gpu::Usage::kDynamic, gpu::kBindVertexBuffer, gpu::kCpuWrite, 0, 0};
    device_->CreateBuffer(vb, nullptr, &vertices_);
    Own(vertices_);
    Targets(view_, depth_);
    const float grey[4] = {0.2f, 0.3f, 0.4f, 1.0f};
    context_->ClearRenderTargetView(view_, grey);
    context_->ClearDepthStencilView(depth_, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 0);
    context_->SetTopology(gpu::Topology::kTriangleList);
  }
  ~Scene() {
    if (context_) context_->ClearState();
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->Release();
    if (context_) context_->Release();
    if (device_) device_->Release();
  }
  bool made() const { return made_; }
  const std::string& why() const { return why_; }

  template <typename T>
  T* Own(T* o) {
    if (o) owned_.push_back(o);
    return o;
  }
  gpu::Texture2D* MakeTarget(gpu::RenderTargetView** view) {
    gpu::Texture2DDesc desc;
    desc.width = kW;
    desc.height = kH;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindRenderTarget | gpu::kBindShaderResource;
    gpu::Texture2D* t = nullptr;
    device_->CreateTexture2D(desc, nullptr, &t);
    device_->CreateRenderTargetView(Own(t), nullptr, view);
    Own(*view);
    return t;
  }
  void Targets(gpu::RenderTargetView* view, gpu::DepthStencilView* depth) {
    context_->SetRenderTargets(1, &view, depth);
    const gpu::Viewport viewport{0, 0, kW, kH, 0, 1};
    context_->SetViewports(1, &viewport);
  }
  gpu::ShaderResourceView* View(gpu::Texture2D* t) {
    gpu::ShaderResourceView* srv = nullptr;
    device_->CreateShaderResourceView(t, nullptr, &srv);
    return Own(srv);
  }
  // A texture of RGBA words (0xAABBGGRR) at pixel slot 0 with its sampler.
  void Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels, gpu::Filter filter,
               gpu::AddressMode address, uint32_t anisotropy = 1) {
    gpu::Texture2DDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{texels.data(), w * 4, 0};
    gpu::Texture2D* t = nullptr;
    device_->CreateTexture2D(desc, &data, &t);
    Bind(View(Own(t)), filter, address, anisotropy);
  }
  void Bind(gpu::ShaderResourceView* srv, gpu::Filter filter, gpu::AddressMode address, uint32_t anisotropy = 1) {
    BindAt(0, srv, filter, address, anisotropy);
  }
  // A texture of RGBA words at pixel slot `slot`, its view returned.
  gpu::ShaderResourceView* TextureAt(uint32_t slot, uint32_t w, uint32_t h, const std::vector<uint32_t>& texels,
                                     gpu::Filter filter, gpu::AddressMode address) {
    gpu::Texture2DDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{texels.data(), w * 4, 0};
    gpu::Texture2D* t = nullptr;
    device_->CreateTexture2D(desc, &data, &t);
    gpu::ShaderResourceView* view = View(Own(t));
    BindAt(slot, view, filter, address);
    return view;
  }
  // A 16-bit depth texture at pixel slot `slot` (point sampled, as the depths are read).
  void DepthAt(uint32_t slot, uint32_t w, uint32_t h, const std::vector<uint16_t>& depths) {
    gpu::Texture2DDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = gpu::Format::kR16Unorm;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{depths.data(), w * 2, 0};
    gpu::Texture2D* t = nullptr;
    device_->CreateTexture2D(desc, &data, &t);
    BindAt(slot, View(Own(t)), gpu::Filter::kPoint, gpu::AddressMode::kClamp);
  }
  void BindAt(uint32_t slot, gpu::ShaderResourceView* srv, gpu::Filter filter, gpu::AddressMode address,
              uint32_t anisotropy = 1) {
    gpu::SamplerDesc s;
    s.filter = filter;
    s.maxAnisotropy = anisotropy;
    s.addressU = s.addressV = address;
    s.borderColor[0] = 1.0f, s.borderColor[3] = 1.0f;
    gpu::SamplerState* sampler = nullptr;
    device_->CreateSamplerState(s, &sampler);
    Own(sampler);
    context_->SetShaderResources(gpu::Stage::kPixel, slot, 1, &srv);
    context_->SetSamplers(gpu::Stage::kPixel, slot, 1, &sampler);
  }
  void Blend(bool on) {
    gpu::BlendDesc desc;
    desc.target[0].enable = on;
    desc.target[0].src = gpu::BlendFactor::kSrcAlpha;
    desc.target[0].dest = gpu::BlendFactor::kInvSrcAlpha;
    desc.target[0].srcAlpha = gpu::BlendFactor::kOne;
    desc.target[0].destAlpha = gpu::BlendFactor::kInvSrcAlpha;
    gpu::BlendState* blend = nullptr;
    device_->CreateBlendState(desc, &blend);
    const float factor[4] = {0, 0, 0, 0};
    context_->SetBlendState(Own(blend), factor, 0xFFFFFFFFu);
  }
  void Depth(bool enable) {
    gpu::DepthStencilDesc desc;
    desc.depthEnable = enable;
    desc.depthFunc = gpu::Comparison::kLess;
    gpu::DepthStencilState* state = nullptr;
    device_->CreateDepthStencilState(desc, &state);
    context_->SetDepthStencilState(Own(state), 0);
  }
  void Cull(gpu::CullMode cull) {
    gpu::RasterizerDesc desc;
    desc.cull = cull;
    gpu::RasterizerState* state = nullptr;
    device_->CreateRasterizerState(desc, &state);
    context_->SetRasterizerState(Own(state));
  }
  // Constant buffers hold whole 16-byte registers.
  void Constants(gpu::Stage stage, uint32_t slot, std::vector<float> words) {
    words.resize((words.size() + 3) / 4 * 4, 0.0f);
    const gpu::BufferDesc desc{static_cast<uint32_t>(words.size() * 4), gpu::Usage::kDynamic,
                               gpu::kBindConstantBuffer, gpu::kCpuWrite, 0, 0};
    const gpu::SubresourceData data{words.data(), 0, 0};
    gpu::Buffer* buffer = nullptr;
    device_->CreateBuffer(desc, &data, &buffer);
    context_->SetConstantBuffers(stage, slot, 1, &buffer);
    Own(buffer);
  }
  void Program(const char* creator) {
    const std::vector<uint8_t> code = MakeShaderContainer({{"Matrices", 0, 0, 192}}, creator);
    gpu::Shader* shader = nullptr;
    device_->CreateShader(gpu::Stage::kVertex, code.data(), code.size(), &shader);
    context_->SetShader(gpu::Stage::kVertex, Own(shader));
    context_->SetFixedProgram(gpu::FixedProgram::kNone);
  }
  // A pixel program named by its creator text (the post programs' "velmarch <name>_p").
  void PixelProgram(const char* creator) {
    const std::vector<uint8_t> code = MakeShaderContainer({}, creator);
    gpu::Shader* shader = nullptr;
    device_->CreateShader(gpu::Stage::kPixel, code.data(), code.size(), &shader);
    context_->SetShader(gpu::Stage::kPixel, Own(shader));
  }
  void MeshLayout() {
    const gpu::InputElement elements[] = {{"POSITION", 0, gpu::Format::kR32G32B32A32Float, 0, 0, false, 0},
                                          {"COLOR", 0, gpu::Format::kR8G8B8A8Unorm, 0, 16, false, 0},
                                          {"TEXCOORD", 0, gpu::Format::kR32G32Float, 0, 20, false, 0},
                                          {"BLENDWEIGHT", 0, gpu::Format::kR8G8B8A8Unorm, 0, 28, false, 0},
                                          {"BLENDINDICES", 0, gpu::Format::kR8G8B8A8Uint, 0, 32, false, 0}};
    const std::vector<uint8_t> code = MakeShaderContainer({});
    gpu::InputLayout* layout = nullptr;
    device_->CreateInputLayout(elements, 5, code.data(), code.size(), &layout);
    context_->SetInputLayout(Own(layout));
  }
  // The renderer's built-in 3D vertex: u, v, colour, x, y, z (24 bytes).
  void Basic3DLayout() {
    const gpu::InputElement elements[] = {{"TEXCOORD", 0, gpu::Format::kR32G32Float, 0, 0, false, 0},
                                          {"COLOR", 0, gpu::Format::kR8G8B8A8Unorm, 0, 8, false, 0},
                                          {"POSITION", 0, gpu::Format::kR32G32B32Float, 0, 12, false, 0}};
    const std::vector<uint8_t> code = MakeShaderContainer({});
    gpu::InputLayout* layout = nullptr;
    device_->CreateInputLayout(elements, 3, code.data(), code.size(), &layout);
    context_->SetInputLayout(Own(layout));
  }
  template <typename V>
  void Draw(const std::vector<V>& list) {
    gpu::MappedSubresource mapped;
    if (context_->Map(vertices_, 0, gpu::MapMode::kWriteDiscard, 0, &mapped) != gpu::kOk) return;
    std::memcpy(mapped.data, list.data(), list.size() * sizeof(V));
    context_->Unmap(vertices_, 0);
    const uint32_t stride = sizeof(V), offset = 0;
    context_->SetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context_->Draw(static_cast<uint32_t>(list.size()), 0);
  }
  // The picture through a staging copy, as the game reads pictures back.
  std::vector<uint8_t> Picture(gpu::Texture2D* t = nullptr) {
    if (!t) t = target_;
    gpu::Texture2DDesc desc = t->desc();
    desc.usage = gpu::Usage::kStaging;
    desc.bindFlags = 0;
    desc.cpuAccess = gpu::kCpuRead;
    gpu::Texture2D* staging = nullptr;
    device_->CreateTexture2D(desc, nullptr, &staging);
    Own(staging);
    context_->CopyResource(staging, t);
    gpu::MappedSubresource mapped;
    std::vector<uint8_t> out;
    if (context_->Map(staging, 0, gpu::MapMode::kRead, 0, &mapped) != gpu::kOk) return out;
    for (uint32_t y = 0; y < kH; ++y)
      out.insert(out.end(), static_cast<uint8_t*>(mapped.data) + y * mapped.rowPitch,
                 static_cast<uint8_t*>(mapped.data) + y * mapped.rowPitch + kW * 4);
    context_->Unmap(staging, 0);
    return out;
  }

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Texture2D* target_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
  gpu::DepthStencilView* depth_ = nullptr;
  gpu::Buffer* vertices_ = nullptr;

 private:
  bool made_ = false;
  std::string why_;
  std::vector<gpu::Object*> owned_;
};

// A pixel rectangle in clip space, as two clockwise triangles, with texture coordinates.
std::vector<TexVertex> Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                            uint8_t alpha = 255) {
  auto v = [&](float x, float y, float u, float vv) {
    return TexVertex{u, vv, 255, 255, 255, alpha, x / kW * 2 - 1, 1 - y / kH * 2, 0.5f};
  };
  return {v(x0, y0, u0, v0), v(x1, y0, u1, v0), v(x1, y1, u1, v1),
          v(x0, y0, u0, v0), v(x1, y1, u1, v1), v(x0, y1, u0, v1)};
}

std::vector<uint32_t> Checker(uint32_t w, uint32_t h) {
  std::vector<uint32_t> t(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      t[y * w + x] = ((x + y) & 1) ? 0xFF2080F0u : (0x400000FFu | (x * 40u) << 8 | (y * 50u) << 16);
  return t;
}

MeshVertex Mesh(float x, float y, float z, uint32_t rgba, float u = 0, float v = 0, uint8_t bone = 0) {
  MeshVertex m{x, y, z, 1, uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24), u, v, {}, {}};
  m.weights[0] = 255;
  m.bones[0] = bone;
  return m;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void Matrices(Scene& s, const float* world) {
  std::vector<float> w(world, world + 16);
  w.insert(w.end(), kIdentity, kIdentity + 16);
  w.insert(w.end(), kIdentity, kIdentity + 16);
  s.Constants(gpu::Stage::kVertex, 0, w);
  s.Constants(gpu::Stage::kVertex, 1, {1, 1, 1, 1, 0, 0, 0, 0});
}

struct Case {
  const char* name;
  std::function<gpu::Texture2D*(Scene&)> draw;
};

const Case kCases[] = {
    {"textured opaque, point, wrap",
     [](Scene& s) {
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kPoint, gpu::AddressMode::kWrap);
       s.Draw(Quad(4, 3, 44, 29, -0.5f, -0.25f, 2.5f, 1.75f));
       return nullptr;
     }},
    {"textured blended, linear, clamp",
     [](Scene& s) {
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Blend(true);
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kLinear, gpu::AddressMode::kClamp);
       s.Draw(Quad(2, 2, 40, 30, 0, 0, 1, 1, 160));
       return nullptr;
     }},
    {"alpha tested",
     [](Scene& s) {
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Constants(gpu::Stage::kPixel, 0, {0.5f, 0, 0, 0});
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kPoint, gpu::AddressMode::kClamp);
       s.Draw(Quad(0, 0, 48, 32, 0, 0, 1, 1));
       return nullptr;
     }},
    {"anisotropic filter on a squeezed quad: the linear filter's picture", [](Scene& s) {
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Texture(16, 16, Checker(16, 16), gpu::Filter::kAnisotropic, gpu::AddressMode::kWrap, 16);
       s.Draw(Quad(0, 0, 48, 4, 0, 0, 1, 1));
       s.Draw(Quad(0, 6, 5, 32, 0, 0, 1, 2));
       return nullptr;
     }},
    {"mirror", [](Scene& s) {
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kPoint, gpu::AddressMode::kMirror);
       s.Draw(Quad(0, 0, 48, 32, -1, -1, 2, 2));
       return nullptr;
     }},
    {"border", [](Scene& s) {
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kPoint, gpu::AddressMode::kBorder);
       s.Draw(Quad(0, 0, 48, 32, -1, -1, 2, 2));
       return nullptr;
     }},
    {"coloured triangles", [](Scene& s) {
       s.context_->SetFixedProgram(gpu::FixedProgram::kColor2D);
       auto v = [](float x, float y, uint32_t c) {
         return ColorVertex{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24), x / kW * 2 - 1,
                            1 - y / kH * 2, 0};
       };
       s.Draw(std::vector<ColorVertex>{v(2, 2, 0xFF0000FFu), v(46, 6, 0xFF00FF00u), v(10, 30, 0xFFFF0000u)});
       return nullptr;
     }},
    {"mesh with depth test", [](Scene& s) {
       s.Program(gpu::kMeshShaderCreator);
       s.MeshLayout();
       Matrices(s, kIdentity);
       s.Depth(true);
       s.Cull(gpu::CullMode::kNone);
       s.Draw(std::vector<MeshVertex>{Mesh(-0.9f, 0.9f, 0.3f, 0xFF0000FFu), Mesh(0.9f, 0.8f, 0.7f, 0xFF0000FFu),
                                      Mesh(-0.6f, -0.9f, 0.3f, 0xFF0000FFu), Mesh(-0.8f, -0.2f, 0.2f, 0xFF00FF00u),
                                      Mesh(0.8f, 0.9f, 0.9f, 0xFF00FF00u), Mesh(0.7f, -0.9f, 0.2f, 0xFF00FF00u)});
       return nullptr;
     }},
    {"mesh without depth test, back faces culled", [](Scene& s) {
       s.Program(gpu::kMeshShaderCreator);
       s.MeshLayout();
       Matrices(s, kIdentity);
       s.Depth(false);
       s.Cull(gpu::CullMode::kBack);
       // The first is clockwise on the screen (front), the second counter-clockwise (culled).
       s.Draw(std::vector<MeshVertex>{Mesh(-0.9f, 0.9f, 0.3f, 0xFF0000FFu), Mesh(0.9f, 0.8f, 0.7f, 0xFF0000FFu),
                                      Mesh(-0.6f, -0.9f, 0.3f, 0xFF0000FFu), Mesh(-0.8f, -0.2f, 0.2f, 0xFF00FF00u),
                                      Mesh(0.7f, -0.9f, 0.2f, 0xFF00FF00u), Mesh(0.8f, 0.9f, 0.9f, 0xFF00FF00u)});
       return nullptr;
     }},
    {"a second bound target keeps its picture through a mesh and a 2D draw", [](Scene& s) {
       gpu::RenderTargetView* second = nullptr;
       gpu::Texture2D* kept = s.MakeTarget(&second);
       const float clear[4] = {0.1f, 0.6f, 0.3f, 1.0f};
       s.context_->ClearRenderTargetView(second, clear);
       gpu::RenderTargetView* views[2] = {s.view_, second};
       s.context_->SetRenderTargets(2, views, s.depth_);
       s.Program(gpu::kMeshShaderCreator);
       s.MeshLayout();
       Matrices(s, kIdentity);
       s.Cull(gpu::CullMode::kNone);
       s.Draw(std::vector<MeshVertex>{Mesh(-0.9f, 0.9f, 0.3f, 0xFF0000FFu), Mesh(0.9f, 0.8f, 0.7f, 0xFF0000FFu),
                                      Mesh(-0.6f, -0.9f, 0.3f, 0xFF0000FFu)});
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kPoint, gpu::AddressMode::kWrap);
       s.Draw(Quad(4, 3, 44, 29, 0, 0, 2, 2));
       s.context_->CopyResource(s.target_, kept);
       return nullptr;
     }},
    {"textured mesh in perspective", [](Scene& s) {
       s.Program(gpu::kMeshShaderCreator);
       s.MeshLayout();
       // A projection that puts w = z, so the texture has to be interpolated in perspective.
       const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0};
       Matrices(s, world);
       s.Depth(true);
       s.Cull(gpu::CullMode::kNone);
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kLinear, gpu::AddressMode::kWrap);
       s.Draw(std::vector<MeshVertex>{Mesh(-1, 1, 1, 0xFFFFFFFFu, 0, 0), Mesh(3, 3, 3, 0xFFFFFFFFu, 4, 0),
                                      Mesh(-1, -1, 1, 0xFFFFFFFFu, 0, 4)});
       return nullptr;
     }},
    {"built-in 3D vertices, drawn as the mesh program", [](Scene& s) {
       s.Program(gpu::kBasic3DShaderCreator);
       s.Basic3DLayout();
       Matrices(s, kIdentity);
       s.Depth(false);
       s.Cull(gpu::CullMode::kNone);
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kPoint, gpu::AddressMode::kWrap);
       s.Draw(Quad(6, 4, 38, 28, 0, 0, 2, 2, 200));  // texel edges between pixel centres
       return nullptr;
     }},
    {"skinned mesh", [](Scene& s) {
       s.Program(gpu::kSkinnedMeshShaderCreator);
       s.MeshLayout();
       Matrices(s, kIdentity);
       std::vector<float> palette(kIdentity, kIdentity + 16);
       const float moved[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.3f, -0.2f, 0, 1};
       palette.insert(palette.end(), moved, moved + 16);
       s.Constants(gpu::Stage::kVertex, 2, palette);
       s.Depth(false);
       s.Cull(gpu::CullMode::kNone);
       s.Draw(std::vector<MeshVertex>{Mesh(-0.9f, 0.9f, 0.3f, 0xFF00FFFFu, 0, 0, 1),
                                      Mesh(0.9f, 0.8f, 0.7f, 0xFFFF00FFu, 0, 0, 0),
                                      Mesh(-0.6f, -0.9f, 0.3f, 0xFFFFFF00u, 0, 0, 1)});
       return nullptr;
     }},
    {"render to texture, then composite", [](Scene& s) {
       gpu::RenderTargetView* view = nullptr;
       gpu::Texture2D* first = s.MakeTarget(&view);
       s.Targets(view, nullptr);
       const float clear[4] = {0.1f, 0.6f, 0.3f, 1.0f};
       s.context_->ClearRenderTargetView(view, clear);
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Texture(4, 4, Checker(4, 4), gpu::Filter::kPoint, gpu::AddressMode::kWrap);
       s.Draw(Quad(8, 4, 40, 28, 0, 0, 2, 2));
       // The composite reads the first picture with the brightness at pixel register 1.
       s.Targets(s.view_, nullptr);
       s.Program(gpu::kCompositeShaderCreator);
       s.Constants(gpu::Stage::kPixel, 1, {0.5f, 0, 0, 0});
       s.Bind(s.View(first), gpu::Filter::kPoint, gpu::AddressMode::kClamp);
       s.Draw(Quad(0, 0, 48, 32, 0, 0, 1, 1));
       return nullptr;
     }},
    {"a target of one colour enlarged at its edge: clamped it stays that colour, a border filters in", [](Scene& s) {
       gpu::RenderTargetView* view = nullptr;
       gpu::Texture2D* solid = s.MakeTarget(&view);
       const float colour[4] = {0.9f, 0.5f, 0.2f, 1.0f};
       s.context_->ClearRenderTargetView(view, colour);
       s.Targets(s.view_, nullptr);
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       // Two texels across each quad, the edge between them: half a picture of the border's gradient.
       const float u0 = 1 - 1.0f / kW, v0 = 1 - 1.0f / kH, u1 = 1 + 1.0f / kW, v1 = 1 + 1.0f / kH;
       s.Bind(s.View(solid), gpu::Filter::kLinear, gpu::AddressMode::kClamp);
       s.Draw(Quad(0, 0, 48, 12, u0, v0, u1, v1));
       s.Bind(s.View(solid), gpu::Filter::kLinear, gpu::AddressMode::kBorder);
       s.Draw(Quad(0, 12, 48, 32, u0, v0, u1, v1));
       return nullptr;
     }},
    {"one texel of a drawn target, blended: the drawn colour, not the target's first bytes", [](Scene& s) {
       // The target is drawn (not cleared) opaque, so only its drawn pixels say what it holds.
       gpu::RenderTargetView* view = nullptr;
       gpu::Texture2D* drawn = s.MakeTarget(&view);
       s.Targets(view, nullptr);
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Texture(1, 1, {0xFF3070E0u}, gpu::Filter::kPoint, gpu::AddressMode::kClamp);
       s.Draw(Quad(0, 0, 48, 32, 0, 0, 1, 1));
       s.Targets(s.view_, nullptr);
       s.Blend(true);
       s.Bind(s.View(drawn), gpu::Filter::kPoint, gpu::AddressMode::kClamp);
       s.Draw(Quad(4, 4, 44, 28, 0.5f, 0.5f, 0.5f, 0.5f));
       return nullptr;
     }},
    {"one texel of a drawn target after an upload into another corner of it", [](Scene& s) {
       gpu::RenderTargetView* view = nullptr;
       gpu::Texture2D* drawn = s.MakeTarget(&view);
       s.Targets(view, nullptr);
       s.context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
       s.Texture(1, 1, {0xFF3070E0u}, gpu::Filter::kPoint, gpu::AddressMode::kClamp);
       s.Draw(Quad(0, 0, 48, 32, 0, 0, 1, 1));
       const uint32_t clearTexel = 0;
       const gpu::Box corner{0, 0, 0, 1, 1, 1};
       s.context_->UpdateSubresource(drawn, 0, &corner, &clearTexel, 4, 0);
       s.Targets(s.view_, nullptr);
       s.Blend(true);
       s.Bind(s.View(drawn), gpu::Filter::kPoint, gpu::AddressMode::kClamp);
       s.Draw(Quad(4, 4, 44, 28, 0.5f, 0.5f, 0.5f, 0.5f));
       return nullptr;
     }},
    {"the copy adds the atlas's strip where its vertex register places it", [](Scene& s) {
       s.Program(gpu::kCopyShaderCreator);
       s.TextureAt(0, 4, 4, Checker(4, 4), gpu::Filter::kPoint, gpu::AddressMode::kWrap);
       // The atlas: a light top half (its scene copy), a dim gradient below (the strip).
       std::vector<uint32_t> atlas(8 * 8);
       for (uint32_t y = 0; y < 8; ++y)
         for (uint32_t x = 0; x < 8; ++x)
           atlas[y * 8 + x] = y < 4 ? 0xFFFFFFFFu : 0xFF000000u | (x * 12u) << 16 | (y * 9u) << 8 | (60u - x * 6u);
       s.TextureAt(1, 8, 8, atlas, gpu::Filter::kLinear, gpu::AddressMode::kClamp);
       s.Constants(gpu::Stage::kVertex, 0, {1.0f, 0.5f, 0.0f, 0.5f});
       s.Draw(Quad(2, 2, 46, 30, 0, 0, 1, 1, 200));
       return nullptr;
     }},
    {"vlmt: the sunlit share of the rays, cut where the shadow map stands in front", [](Scene& s) {
       s.Program("velmarch vlmt_vv");
       s.PixelProgram("velmarch vlmt_p");
       // The scene's depth: near at the left, far at the right, the sky (1) in the top rows.
       std::vector<uint16_t> depth(24 * 16);
       for (uint32_t y = 0; y < 16; ++y)
         for (uint32_t x = 0; x < 24; ++x) depth[y * 24 + x] = y < 4 ? 65535 : static_cast<uint16_t>(52000 + x * 500);
       s.DepthAt(0, 24, 16, depth);
       // The shadow map: its second half holds a caster over the middle columns.
       std::vector<uint16_t> map(32 * 16, 65535);
       for (uint32_t y = 0; y < 16; ++y)
         for (uint32_t x = 20; x < 28; ++x) map[y * 32 + x] = 9000;
       s.DepthAt(1, 32, 16, map);
       // The projection's inverse (near 0.5, far 10, as rows), a view point to the map: x and y
       // across the map, depth along z over 10.
       const float n = 0.5f, f = 10.0f;
       s.Constants(gpu::Stage::kPixel, 0, {1 / 1.5f, 0, 0, 0, 0, 1 / 1.5f, 0, 0, 0, 0, 0, -(f - n) / (n * f), 0, 0, 1, 1 / n});
       s.Constants(gpu::Stage::kPixel, 1, {0.3f, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1});
       s.Constants(gpu::Stage::kPixel, 2, {2.0f / kW, 2.0f / kH, 20.0f, 0.8f});
       s.Constants(gpu::Stage::kPixel, 3, {n, f});
       s.Draw(Quad(0, 0, kW, kH, 0, 0, 1, 1));
       return nullptr;
     }},
};

void ExpectParity(const std::vector<uint8_t>& gl, const std::vector<uint8_t>& ref) {
  ASSERT_EQ(gl.size(), size_t{kW} * kH * 4);
  ASSERT_EQ(ref.size(), gl.size());
  std::vector<uint32_t> a(kW * kH), b(kW * kH);
  std::memcpy(a.data(), gl.data(), gl.size());
  std::memcpy(b.data(), ref.data(), ref.size());
  const parity::Report report = parity::Compare(a, b, kW, kH);
  EXPECT_TRUE(report.Holds()) << parity::Describe(report);
}

TEST(GpuGlParity, EachCaseGivesTheReferencePicture) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Scene gl(gpu::Backend::kOpenGL);
    if (!gl.made()) VELMARCH_SKIP_WITHOUT_GL(gl.why());
    Scene ref(gpu::Backend::kReference);
    ASSERT_TRUE(ref.made());
    c.draw(ref);
    c.draw(gl);
    const std::vector<uint8_t> drawn = ref.Picture();
    ExpectParity(gl.Picture(), drawn);
    // The post programs' cases draw over most of the grey clear (a draw skipped passes nothing).
    if (std::strstr(c.name, "strip") || std::strstr(c.name, "vlmt")) {
      size_t changed = 0, distinct = 0;
      uint32_t first = 0;
      for (size_t i = 0; i + 4 <= drawn.size(); i += 4) {
        uint32_t word;
        std::memcpy(&word, drawn.data() + i, 4);
        changed += !(drawn[i] == 51 && drawn[i + 1] == 77 && drawn[i + 2] == 102);
        if (i == 0) first = word;
        distinct += word != first;
      }
      EXPECT_GE(changed, size_t{kW} * kH / 2);
      EXPECT_GE(distinct, size_t{kW} * kH / 8) << "one colour throughout";
    }
  }
}

}  // namespace gl_parity
