// Values no sane caller passes but a damaged capture or a bug can: not numbers, and numbers too
// large for any target. The reference device draws nothing of them and clears with zeros, without
// converting them to integers that cannot hold them (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "hal/gpu.h"

namespace gpu = hal::gpu;

namespace hostile_values {

TEST(GpuHostileValues, NotNumbersAndHugeNumbersDrawAndClearSafely) {
  gpu::ResetDefaultDeviceOptions();
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  ASSERT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context), gpu::kOk);
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 8;
  desc.format = gpu::Format::kR8G8B8A8Unorm;
  desc.bindFlags = gpu::kBindRenderTarget;
  gpu::Texture2D* target = nullptr;
  ASSERT_EQ(device->CreateTexture2D(desc, nullptr, &target), gpu::kOk);
  gpu::RenderTargetView* view = nullptr;
  ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &view), gpu::kOk);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float colour[4] = {nan, 2.0f, -1.0f, 0.5f};
  context->ClearRenderTargetView(view, colour);
  EXPECT_EQ(target->Level(0).bytes[0], 0);    // not a number: nothing
  EXPECT_EQ(target->Level(0).bytes[1], 255);  // held to one
  EXPECT_EQ(target->Level(0).bytes[2], 0);
  desc.format = gpu::Format::kD24UnormS8Uint;
  desc.bindFlags = gpu::kBindDepthStencil;
  gpu::Texture2D* depthTexture = nullptr;
  ASSERT_EQ(device->CreateTexture2D(desc, nullptr, &depthTexture), gpu::kOk);
  gpu::DepthStencilView* depth = nullptr;
  ASSERT_EQ(device->CreateDepthStencilView(depthTexture, nullptr, &depth), gpu::kOk);
  context->ClearDepthStencilView(depth, gpu::kClearDepth, nan, 0);

  struct V {
    float u, v;
    uint8_t r, g, b, a;
    float x, y, z;
  };
  const V vertices[6] = {{0, 0, 255, 255, 255, 255, -1, 1, 0},    {1, 0, 255, 255, 255, 255, 1, 1, 0},
                         {0, 1, 255, 255, 255, 255, -1e30f, -1e30f, 0}, {nan, nan, 255, 255, 255, 255, nan, 1, 0},
                         {1, 0, 255, 255, 255, 255, 1, nan, 0},   {0, 1, 255, 255, 255, 255, -1, -1, 0}};
  const gpu::BufferDesc vb{sizeof vertices, gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0};
  const gpu::SubresourceData data{vertices, 0, 0};
  gpu::Buffer* buffer = nullptr;
  ASSERT_EQ(device->CreateBuffer(vb, &data, &buffer), gpu::kOk);
  const uint32_t stride = sizeof(V), offset = 0;
  context->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
  context->SetRenderTargets(1, &view, nullptr);
  context->SetTopology(gpu::Topology::kTriangleList);
  context->SetFixedProgram(gpu::FixedProgram::kColor2D);
  for (const gpu::Viewport viewport : {gpu::Viewport{0, 0, 8, 8, 0, 1}, gpu::Viewport{nan, nan, 8, 8, 0, 1},
                                       gpu::Viewport{-3e38f, -3e38f, 3e38f, 3e38f, 0, 1},
                                       gpu::Viewport{0, 0, std::numeric_limits<float>::infinity(), 8, 0, 1}}) {
    context->SetViewports(1, &viewport);
    context->Draw(6, 0);
    context->SetFixedProgram(gpu::FixedProgram::kTexture2D);
    context->Draw(6, 0);
    context->SetFixedProgram(gpu::FixedProgram::kColor2D);
  }
  context->ClearState();
  buffer->Release();
  depth->Release();
  depthTexture->Release();
  view->Release();
  target->Release();
  context->Release();
  device->Release();
}

}  // namespace hostile_values
