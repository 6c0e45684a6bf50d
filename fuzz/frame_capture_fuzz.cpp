// Arbitrary bytes as a frame capture: read and checked, and when accepted replayed on the
// reference device without pixels. Seed: a small frame (a clear, a texture made with data, a mapped vertex
// buffer and a draw) captured by the recorder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hal/gpu.h"
#include "hal/gpu_capture.h"
#include "hal/gpu_replay.h"
#include "hal/window.h"

namespace {

namespace gpu = hal::gpu;

struct World {
  fuzz::Scratch scratch{"velmarch_frame_capture_fuzz"};
  World() { fuzz::Quiet(); }
};

World& GetWorld() {
  static World world;
  return world;
}

// Two frames of a 16 x 16 swap chain, the second one captured.
fuzz::Bytes CaptureSeed() {
  const std::string path = GetWorld().scratch.Join("seed.vcap");
  if (!gpu::RequestCapture(2, 2, path.c_str())) return {};
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  if (gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context) != gpu::kOk) return {};
  hal::RegisterWindowClass({"capture fuzz", hal::DefWindowProc, 0, 0});
  hal::WindowHandle window = hal::CreateWindow("capture fuzz", "capture fuzz", hal::kStylePopup, 0, 0, 16, 16);
  gpu::Adapter* adapter = nullptr;
  gpu::Factory* factory = nullptr;
  gpu::SwapChain* chain = nullptr;
  device->GetAdapter(&adapter);
  adapter->GetFactory(&factory);
  gpu::SwapChainDesc desc;
  desc.width = desc.height = 16;
  desc.window = window;
  factory->CreateSwapChain(device, desc, &chain);
  gpu::Texture2D* back = nullptr;
  gpu::RenderTargetView* target = nullptr;
  chain->GetBuffer(0, &back);
  device->CreateRenderTargetView(back, nullptr, &target);
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  gpu::Texture2DDesc t;
  t.width = t.height = 2;
  t.format = gpu::Format::kR8G8B8A8Unorm;
  t.bindFlags = gpu::kBindShaderResource;
  const gpu::SubresourceData data{texels, 8, 0};
  gpu::Texture2D* texture = nullptr;
  gpu::ShaderResourceView* view = nullptr;
  device->CreateTexture2D(t, &data, &texture);
  device->CreateShaderResourceView(texture, nullptr, &view);
  const gpu::BufferDesc vb{256, gpu::Usage::kDynamic, gpu::kBindVertexBuffer, gpu::kCpuWrite, 0, 0};
  gpu::Buffer* vertices = nullptr;
  device->CreateBuffer(vb, nullptr, &vertices);
  for (int frame = 1; frame <= 2; ++frame) {
    const float clear[4] = {0.2f * static_cast<float>(frame), 0.1f, 0.0f, 1.0f};
    context->ClearRenderTargetView(target, clear);
    context->SetRenderTargets(1, &target, nullptr);
    const gpu::Viewport viewport{0, 0, 16, 16, 0, 1};
    context->SetViewports(1, &viewport);
    context->SetFixedProgram(gpu::FixedProgram::kTexture2D);
    context->SetTopology(gpu::Topology::kTriangleList);
    context->SetShaderResources(gpu::Stage::kPixel, 0, 1, &view);
    // u, v, colour, x, y, z
    const float tri[3][6] = {{0, 0, 0, -1, 1, 0}, {1, 0, 0, 1, 1, 0}, {0, 1, 0, -1, -1, 0}};
    gpu::MappedSubresource mapped;
    if (context->Map(vertices, 0, gpu::MapMode::kWriteDiscard, 0, &mapped) == gpu::kOk) {
      std::memcpy(mapped.data, tri, sizeof tri);
      std::memset(static_cast<uint8_t*>(mapped.data) + 8, 0xFF, 4);
      context->Unmap(vertices, 0);
    }
    const uint32_t stride = 24, offset = 0;
    context->SetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->Draw(3, 0);
    chain->Present(0, 0);
  }
  context->ClearState();
  for (gpu::Object* o : {static_cast<gpu::Object*>(vertices), static_cast<gpu::Object*>(view),
                         static_cast<gpu::Object*>(texture), static_cast<gpu::Object*>(target),
                         static_cast<gpu::Object*>(back), static_cast<gpu::Object*>(chain),
                         static_cast<gpu::Object*>(factory), static_cast<gpu::Object*>(adapter)})
    if (o) o->Release();
  context->Release();
  device->Release();
  hal::DestroyWindow(window);
  gpu::CancelCapture();
  return fuzz::ReadFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GetWorld();
  // The target is the file's reader and the replay of its calls; the rasteriser's handling of
  // any vertex values is not (draws are still taken and checked, only no pixels are written).
  gpu::headless::SetDrawPixels(false);
  fuzz::Seeds seeds;
  fuzz::Bytes seed = CaptureSeed();
  if (!seed.empty()) seeds.emplace_back("frame", std::move(seed));
  fuzz::WriteSeeds(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gpu::Replay replay;
  std::string error;
  if (!replay.Load(std::vector<uint8_t>(data, data + size), &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (replay.Start(gpu::Backend::kReference, 1, &error)) replay.Run(nullptr, &error);
  return 0;
}
