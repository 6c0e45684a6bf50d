// The OpenGL device against the reference device: the same calls on both, the pictures compared
// (read back through a staging texture, as the game reads pictures back). Runs on whatever
// OpenGL 4.5 the machine has (Mesa's llvmpipe in CI); skips where none can be made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "support/gl_required.h"
#include "hal/image.h"
#include "hal/window.h"


namespace gpu = hal::gpu;

// Named, so that the test files of one unity batch keep their helpers apart.
namespace gl_device {

constexpr uint32_t kW = 64, kH = 48;

struct Dev {
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  std::vector<gpu::Object*> owned;
  ~Dev() {
    if (context) context->ClearState();
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->Release();
    if (context) context->Release();
    if (device) device->Release();
  }
  template <typename T>
  T* Own(T* o) {
    owned.push_back(o);
    return o;
  }
};

// A device of the backend, or null (with the reason) when it cannot be made.
bool MakeDevice(gpu::Backend backend, Dev* d, std::string* why) {
  gpu::ResetDefaultDeviceOptions();
  gpu::DefaultDeviceOptions().backend = backend;
  const gpu::Result r = gpu::CreateDevice(gpu::FeatureLevel::k11_0, &d->device, nullptr, &d->context);
  gpu::ResetDefaultDeviceOptions();
  if (r != gpu::kOk) *why = gpu::LastDeviceError();
  return r == gpu::kOk;
}

gpu::Texture2D* Target(Dev& d, gpu::Format format, gpu::RenderTargetView** view, uint32_t bind = 0) {
  gpu::Texture2DDesc desc;
  desc.width = kW;
  desc.height = kH;
  desc.format = format;
  desc.bindFlags = gpu::kBindRenderTarget | bind;
  gpu::Texture2D* t = nullptr;
  EXPECT_EQ(d.device->CreateTexture2D(desc, nullptr, &t), gpu::kOk);
  d.Own(t);
  EXPECT_EQ(d.device->CreateRenderTargetView(t, nullptr, view), gpu::kOk);
  d.Own(*view);
  return t;
}

// A depth and stencil target of the test's size and its view, both owned by the device record.
gpu::Texture2D* DepthTarget(Dev& d, gpu::DepthStencilView** view) {
  gpu::Texture2DDesc desc;
  desc.width = kW;
  desc.height = kH;
  desc.format = gpu::Format::kD24UnormS8Uint;
  desc.bindFlags = gpu::kBindDepthStencil;
  gpu::Texture2D* t = nullptr;
  EXPECT_EQ(d.device->CreateTexture2D(desc, nullptr, &t), gpu::kOk);
  EXPECT_EQ(d.device->CreateDepthStencilView(d.Own(t), nullptr, view), gpu::kOk);
  d.Own(*view);
  return t;
}

// The texture's level 0 as the program would read it back: through a staging copy.
std::vector<uint8_t> ReadBack(Dev& d, gpu::Texture2D* texture) {
  gpu::Texture2DDesc desc = texture->desc();
  desc.usage = gpu::Usage::kStaging;
  desc.bindFlags = 0;
  desc.cpuAccess = gpu::kCpuRead;
  gpu::Texture2D* staging = nullptr;
  EXPECT_EQ(d.device->CreateTexture2D(desc, nullptr, &staging), gpu::kOk);
  d.context->CopyResource(staging, texture);
  gpu::MappedSubresource mapped;
  std::vector<uint8_t> out;
  if (d.context->Map(staging, 0, gpu::MapMode::kRead, 0, &mapped) == gpu::kOk) {
    const uint32_t row = gpu::FormatRowBytes(desc.format, desc.width);
    for (uint32_t y = 0; y < gpu::FormatRowCount(desc.format, desc.height); ++y)
      out.insert(out.end(), static_cast<uint8_t*>(mapped.data) + y * mapped.rowPitch,
                 static_cast<uint8_t*>(mapped.data) + y * mapped.rowPitch + row);
    d.context->Unmap(staging, 0);
  }
  staging->Release();
  return out;
}

// A quad over the whole target with the fixed textured program, white vertices: a texel copy.
void WholeQuad(Dev& d, gpu::RenderTargetView* into, gpu::ShaderResourceView* from) {
  struct V {
    float u, v;
    uint8_t r, g, b, a;
    float x, y, z;
  };
  const V quad[6] = {{0, 0, 255, 255, 255, 255, -1, 1, 0}, {1, 0, 255, 255, 255, 255, 1, 1, 0},
                     {0, 1, 255, 255, 255, 255, -1, -1, 0}, {1, 0, 255, 255, 255, 255, 1, 1, 0},
                     {1, 1, 255, 255, 255, 255, 1, -1, 0},  {0, 1, 255, 255, 255, 255, -1, -1, 0}};
  const gpu::BufferDesc vb{sizeof quad, gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0};
  const gpu::SubresourceData data{quad, 0, 0};
  gpu::Buffer* buffer = nullptr;
  EXPECT_EQ(d.device->CreateBuffer(vb, &data, &buffer), gpu::kOk);
  d.Own(buffer);
  const uint32_t stride = sizeof(V), offset = 0;
  const gpu::Viewport viewport{0, 0, kW, kH, 0, 1};
  gpu::ShaderResourceView* none = nullptr;
  d.context->SetShaderResources(gpu::Stage::kPixel, 0, 1, &none);
  d.context->SetRenderTargets(1, &into, nullptr);
  d.context->SetViewports(1, &viewport);
  d.context->SetFixedProgram(gpu::FixedProgram::kTexture2D);
  d.context->SetTopology(gpu::Topology::kTriangleList);
  d.context->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
  d.context->SetShaderResources(gpu::Stage::kPixel, 0, 1, &from);
  d.context->Draw(6, 0);
}

class GpuGl : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!MakeDevice(gpu::Backend::kOpenGL, &gl_, &why)) VELMARCH_SKIP_WITHOUT_GL(why);
    ASSERT_TRUE(MakeDevice(gpu::Backend::kReference, &ref_, &why)) << why;
  }
  // Runs the same steps on both devices and gives each one's picture of the target they return.
  void Both(const std::function<gpu::Texture2D*(Dev&)>& steps, std::vector<uint8_t>* gl, std::vector<uint8_t>* ref) {
    *ref = ReadBack(ref_, steps(ref_));
    *gl = ReadBack(gl_, steps(gl_));
  }
  Dev gl_, ref_;
};

// Share of bytes within `levels` of each other, and the largest difference.
double Within(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int levels, int* worst) {
  if (a.size() != b.size() || a.empty()) return 0;
  size_t near = 0;
  *worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int d = std::abs(int(a[i]) - int(b[i]));
    near += d <= levels;
    *worst = std::max(*worst, d);
  }
  return double(near) / double(a.size());
}

TEST_F(GpuGl, DeviceSaysWhichBackendItIs) {
  EXPECT_EQ(gl_.device->backend(), gpu::Backend::kOpenGL);
  EXPECT_EQ(ref_.device->backend(), gpu::Backend::kReference);
  EXPECT_STREQ(gpu::BackendName(gpu::Backend::kOpenGL), "gl");
}

TEST_F(GpuGl, ClearsCopiesAndUploadsRoundTripThroughStaging) {
  // Each format is cleared, a region is written from CPU memory, a region is copied between two
  // GL textures, and the result comes back through staging as the reference device gives it.
  for (gpu::Format format : {gpu::Format::kR8G8B8A8Unorm, gpu::Format::kB8G8R8A8Unorm, gpu::Format::kR8Unorm,
                             gpu::Format::kR32Float, gpu::Format::kB8G8R8X8Unorm}) {
    SCOPED_TRACE(gpu::FormatName(format));
    std::vector<uint8_t> gl, ref;
    Both(
        [&](Dev& d) {
          gpu::RenderTargetView *a = nullptr, *b = nullptr;
          gpu::Texture2D* ta = Target(d, format, &a);
          gpu::Texture2D* tb = Target(d, format, &b);
          const float c1[4] = {0.25f, 0.5f, 0.75f, 1.0f}, c2[4] = {1, 0, 0.5f, 0.5f};
          d.context->ClearRenderTargetView(a, c1);
          d.context->ClearRenderTargetView(b, c2);
          std::vector<uint8_t> bytes(gpu::FormatElementBytes(format) * 8 * 4);
          for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
          if (format == gpu::Format::kR32Float)
            for (size_t i = 0; i < bytes.size(); i += 4) {
              const float f = float(i) / 128.0f;
              std::memcpy(&bytes[i], &f, 4);
            }
          const gpu::Box box{3, 5, 0, 11, 9, 1};
          d.context->UpdateSubresource(tb, 0, &box, bytes.data(), gpu::FormatElementBytes(format) * 8, 0);
          const gpu::Box from{0, 0, 0, 20, 10, 1};
          d.context->CopySubresourceRegion(ta, 0, 30, 20, 0, tb, 0, &from);
          return ta;
        },
        &gl, &ref);
    int worst = 0;
    EXPECT_EQ(Within(gl, ref, 1, &worst), 1.0) << "worst " << worst;
  }
}

// Block-compressed textures go up as blocks and come back as the same blocks, with a region
// written later in whole blocks.
TEST_F(GpuGl, CompressedTexturesRoundTripBlockForBlock) {
  for (gpu::Format format : {gpu::Format::kBC1Unorm, gpu::Format::kBC3Unorm, gpu::Format::kBC7Unorm}) {
    SCOPED_TRACE(gpu::FormatName(format));
    std::vector<uint8_t> gl, ref;
    Both(
        [&](Dev& d) {
          gpu::Texture2DDesc desc;
          desc.width = 16;
          desc.height = 8;
          desc.format = format;
          desc.bindFlags = gpu::kBindShaderResource;
          const uint32_t pitch = gpu::FormatRowBytes(format, 16);
          std::vector<uint8_t> blocks(pitch * gpu::FormatRowCount(format, 8));
          for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i * 13 + 5);
          // BC7 blocks whose mode bits are all zero are reserved: give each a mode.
          if (format == gpu::Format::kBC7Unorm)
            for (size_t i = 0; i < blocks.size(); i += 16) blocks[i] = 0x40;
          const gpu::SubresourceData data{blocks.data(), pitch, 0};
          gpu::Texture2D* t = nullptr;
          EXPECT_EQ(d.device->CreateTexture2D(desc, &data, &t), gpu::kOk);
          d.Own(t);
          std::vector<uint8_t> patch(gpu::FormatElementBytes(format), 0x5A);
          if (format == gpu::Format::kBC7Unorm) patch[0] = 0x40;
          const gpu::Box box{4, 4, 0, 8, 8, 1};
          d.context->UpdateSubresource(t, 0, &box, patch.data(), static_cast<uint32_t>(patch.size()), 0);
          return t;
        },
        &gl, &ref);
    EXPECT_EQ(gl, ref);
  }
}

TEST_F(GpuGl, DepthClearsKeepTheOtherPartOfTheWord) {
  std::vector<uint8_t> gl, ref;
  Both(
      [&](Dev& d) {
        gpu::DepthStencilView* view = nullptr;
        gpu::Texture2D* t = DepthTarget(d, &view);
        d.context->ClearDepthStencilView(view, gpu::kClearDepth | gpu::kClearStencil, 0.5f, 7);
        d.context->ClearDepthStencilView(view, gpu::kClearDepth, 0.25f, 9);
        return t;
      },
      &gl, &ref);
  ASSERT_EQ(gl.size(), ref.size());
  // Stencil bytes exact; depth within the unit of 24-bit rounding.
  for (size_t i = 0; i < gl.size(); i += 4) {
    uint32_t a, b;
    std::memcpy(&a, &gl[i], 4);
    std::memcpy(&b, &ref[i], 4);
    ASSERT_EQ(a >> 24, b >> 24) << i;
    ASSERT_LE(std::abs(int(a & 0xFFFFFF) - int(b & 0xFFFFFF)), 1) << i;
  }
}

// A clear that would leave a level as it is does nothing; every other write in between makes
// the next clear of the same value clear again, on both devices.
TEST_F(GpuGl, AClearAfterAnyWriteClearsAgain) {
  enum Writer { kDraw, kUpload, kCopy };
  for (Writer writer : {kDraw, kUpload, kCopy}) {
    SCOPED_TRACE(writer);
    std::vector<uint8_t> gl, ref;
    Both(
        [&](Dev& d) {
          gpu::RenderTargetView *view = nullptr, *otherView = nullptr;
          gpu::Texture2D* target = Target(d, gpu::Format::kR8G8B8A8Unorm, &view);
          gpu::Texture2D* other = Target(d, gpu::Format::kR8G8B8A8Unorm, &otherView);
          const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
          d.context->ClearRenderTargetView(otherView, blue);
          d.context->ClearRenderTargetView(view, red);
          d.context->ClearRenderTargetView(view, red);
          if (writer == kDraw) {
            d.context->SetRenderTargets(1, &view, nullptr);
            const gpu::Viewport viewport{0, 0, kW, kH, 0, 1};
            d.context->SetViewports(1, &viewport);
            d.context->SetFixedProgram(gpu::FixedProgram::kColor2D);
            d.context->SetTopology(gpu::Topology::kTriangleList);
            struct V {
              uint8_t r, g, b, a;
              float x, y, z;
            };
            const V vertices[6] = {{0, 255, 0, 255, -1, 1, 0},  {0, 255, 0, 255, 1, 1, 0},  {0, 255, 0, 255, -1, -1, 0},
                                   {0, 255, 0, 255, 1, 1, 0},   {0, 255, 0, 255, 1, -1, 0}, {0, 255, 0, 255, -1, -1, 0}};
            const gpu::BufferDesc vb{sizeof vertices, gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0};
            const gpu::SubresourceData data{vertices, 0, 0};
            gpu::Buffer* buffer = nullptr;
            EXPECT_EQ(d.device->CreateBuffer(vb, &data, &buffer), gpu::kOk);
            const uint32_t stride = sizeof(V), offset = 0;
            d.Own(buffer);
            d.context->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
            d.context->Draw(6, 0);
          } else if (writer == kUpload) {
            const std::vector<uint8_t> white(4 * 8 * 4, 0xFF);
            const gpu::Box box{3, 5, 0, 11, 9, 1};
            d.context->UpdateSubresource(target, 0, &box, white.data(), 4 * 8, 0);
          } else {
            const gpu::Box from{0, 0, 0, 20, 10, 1};
            d.context->CopySubresourceRegion(target, 0, 30, 20, 0, other, 0, &from);
          }
          d.context->ClearRenderTargetView(view, red);
          return target;
        },
        &gl, &ref);
    ASSERT_EQ(gl.size(), size_t{kW} * kH * 4);
    EXPECT_EQ(gl, ref);
    for (size_t i = 0; i < gl.size(); i += 4) ASSERT_TRUE(gl[i] == 255 && gl[i + 1] == 0 && gl[i + 2] == 0) << i;
  }
}

// The same for depth: a repeated clear is left out, a clear of part of the word between them
// makes the next whole clear clear again.
TEST_F(GpuGl, ADepthClearAfterAPartialClearClearsAgain) {
  std::vector<uint8_t> gl, ref;
  Both(
      [&](Dev& d) {
        gpu::DepthStencilView* view = nullptr;
        gpu::Texture2D* t = DepthTarget(d, &view);
        d.context->ClearDepthStencilView(view, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 3);
        d.context->ClearDepthStencilView(view, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 3);
        d.context->ClearDepthStencilView(view, gpu::kClearStencil, 0.0f, 9);
        d.context->ClearDepthStencilView(view, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 3);
        return t;
      },
      &gl, &ref);
  ASSERT_EQ(gl.size(), size_t{kW} * kH * 4);
  EXPECT_EQ(gl, ref);
  for (size_t i = 0; i < gl.size(); i += 4) {
    uint32_t word;
    std::memcpy(&word, &gl[i], 4);
    ASSERT_EQ(word, 0x03FFFFFFu) << i;
  }
}

// A full-screen quad that samples every texel of another target at its own place leaves an
// exact copy, however GL makes it, and the quad back from that copy leaves the source as it is;
// a write to either side in between makes the next copy copy again. Inside an occlusion query
// either quad's samples are counted.
TEST_F(GpuGl, WholeCopyQuadsCopyExactlyAndAWriteBetweenCopiesAgain) {
  enum Between { kNothing, kSourceUpload, kCopyDrawnOver };
  enum Counted { kNoQuery, kCopyCounted, kCopyBackCounted };
  struct Case {
    Between between;
    Counted query;
  };
  const Case cases[] = {{kNothing, kNoQuery},
                        {kNothing, kCopyCounted},
                        {kNothing, kCopyBackCounted},
                        {kSourceUpload, kNoQuery},
                        {kCopyDrawnOver, kNoQuery}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "between " << c.between << " query " << c.query);
    std::vector<uint8_t> pattern(size_t{kW} * kH * 4);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + i / 256);
    const std::vector<uint8_t> white(4 * 8 * 4, 0xFF);
    const gpu::Box patch{3, 5, 0, 11, 9, 1};
    uint64_t samples[2] = {0, 0};
    int device = 0;
    std::vector<uint8_t> gl, ref;
    Both(
        [&](Dev& d) {
          gpu::RenderTargetView *sourceView = nullptr, *copyView = nullptr;
          gpu::Texture2D* source = Target(d, gpu::Format::kR8G8B8A8Unorm, &sourceView, gpu::kBindShaderResource);
          gpu::Texture2D* copy = Target(d, gpu::Format::kR8G8B8A8Unorm, &copyView, gpu::kBindShaderResource);
          gpu::ShaderResourceView *sourceRead = nullptr, *copyRead = nullptr;
          EXPECT_EQ(d.device->CreateShaderResourceView(source, nullptr, &sourceRead), gpu::kOk);
          EXPECT_EQ(d.device->CreateShaderResourceView(copy, nullptr, &copyRead), gpu::kOk);
          d.Own(sourceRead);
          d.Own(copyRead);
          d.context->UpdateSubresource(source, 0, nullptr, pattern.data(), kW * 4, 0);
          gpu::Query* query = nullptr;
          if (c.query != kNoQuery) {
            EXPECT_EQ(d.device->CreateQuery(gpu::QueryKind::kOcclusion, &query), gpu::kOk);
            d.Own(query);
          }
          if (c.query == kCopyCounted) d.context->Begin(query);
          WholeQuad(d, copyView, sourceRead);
          if (c.query == kCopyCounted) d.context->End(query);
          if (c.between == kSourceUpload) d.context->UpdateSubresource(source, 0, &patch, white.data(), 4 * 8, 0);
          if (c.between == kCopyDrawnOver) d.context->UpdateSubresource(copy, 0, &patch, white.data(), 4 * 8, 0);
          if (c.query == kCopyBackCounted) d.context->Begin(query);
          WholeQuad(d, sourceView, copyRead);
          if (c.query == kCopyBackCounted) d.context->End(query);
          if (query) {
            gpu::Result r = gpu::kNotReady;
            for (int i = 0; i < 2000 && r == gpu::kNotReady; ++i) {
              r = d.context->GetData(query, &samples[device], sizeof samples[device], 0);
              if (r == gpu::kNotReady) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(r, gpu::kOk);
          }
          ++device;
          return source;
        },
        &gl, &ref);
    std::vector<uint8_t> expected = pattern;
    if (c.between == kCopyDrawnOver)
      for (uint32_t y = patch.top; y < patch.bottom; ++y)
        std::memset(&expected[(size_t{y} * kW + patch.left) * 4], 0xFF, (patch.right - patch.left) * 4);
    EXPECT_EQ(ref, expected);
    EXPECT_EQ(gl, expected);
    if (c.query != kNoQuery) {
      EXPECT_EQ(samples[0], uint64_t{kW} * kH);
      EXPECT_EQ(samples[1], uint64_t{kW} * kH);
    }
  }
}

// A whole copy between X8 levels keeps the target's fourth bytes, as the draw does, whatever
// those bytes and the source's are; a blit would copy the source's. Read back directly and
// through a further copy, and after a small upload into the copy.
TEST_F(GpuGl, WholeCopiesBetweenX8LevelsKeepTheTargetsFourthBytes) {
  enum Fourth { kZeroFilled, kCleared, kUploadedOne, kUploadedMixed };
  struct Case {
    Fourth source, target;
    bool uploadAfter;
  };
  const Case cases[] = {{kCleared, kZeroFilled, false}, {kCleared, kCleared, false},
                        {kCleared, kUploadedOne, false}, {kUploadedMixed, kZeroFilled, false},
                        {kUploadedOne, kUploadedMixed, false}, {kCleared, kZeroFilled, true}};
  std::vector<uint8_t> pattern(size_t{kW} * kH * 4);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + i / 256);
  auto fourthBytes = [&](Fourth f, size_t i) -> uint8_t {
    switch (f) {
      case kZeroFilled: return 0;
      case kCleared: return 0xFF;
      case kUploadedOne: return 0x37;
      default: return static_cast<uint8_t>(i * 13);
    }
  };
  const gpu::Box patch{3, 5, 0, 11, 9, 1};
  const std::vector<uint8_t> grey(4 * 8 * 4, 0x80);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.source << " target " << c.target << " upload after "
                                    << c.uploadAfter);
    std::vector<uint8_t> gl, ref, glAgain, refAgain;
    auto steps = [&](Dev& d, std::vector<uint8_t>* again) {
      gpu::RenderTargetView *sourceView = nullptr, *targetView = nullptr, *furtherView = nullptr;
      gpu::Texture2D* source = Target(d, gpu::Format::kB8G8R8X8Unorm, &sourceView, gpu::kBindShaderResource);
      gpu::Texture2D* target = Target(d, gpu::Format::kB8G8R8X8Unorm, &targetView, gpu::kBindShaderResource);
      gpu::Texture2D* further = Target(d, gpu::Format::kB8G8R8X8Unorm, &furtherView);
      gpu::ShaderResourceView* sourceRead = nullptr;
      EXPECT_EQ(d.device->CreateShaderResourceView(source, nullptr, &sourceRead), gpu::kOk);
      d.Own(sourceRead);
      auto prepare = [&](gpu::Texture2D* t, gpu::RenderTargetView* view, Fourth f, bool withPattern) {
        const float black[4] = {0, 0, 0, 0};
        if (f == kCleared) d.context->ClearRenderTargetView(view, black);
        std::vector<uint8_t> bytes(pattern.size(), 0);
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
          if (withPattern) std::memcpy(&bytes[i], &pattern[i], 3);
          bytes[i + 3] = fourthBytes(f, i / 4);
        }
        if (withPattern || f == kUploadedOne || f == kUploadedMixed)
          d.context->UpdateSubresource(t, 0, nullptr, bytes.data(), kW * 4, 0);
      };
      if (c.source == kCleared) {
        // Cleared, then given the pattern's colours by a draw, which keeps the fourth bytes.
        prepare(source, sourceView, kCleared, false);
        gpu::Texture2DDesc desc = source->desc();
        desc.format = gpu::Format::kR8G8B8A8Unorm;
        desc.bindFlags = gpu::kBindShaderResource;
        std::vector<uint8_t> rgba = pattern;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
          std::swap(rgba[i], rgba[i + 2]);
          rgba[i + 3] = 0xFF;
        }
        const gpu::SubresourceData data{rgba.data(), kW * 4, 0};
        gpu::Texture2D* colours = nullptr;
        EXPECT_EQ(d.device->CreateTexture2D(desc, &data, &colours), gpu::kOk);
        d.Own(colours);
        gpu::ShaderResourceView* coloursRead = nullptr;
        EXPECT_EQ(d.device->CreateShaderResourceView(colours, nullptr, &coloursRead), gpu::kOk);
        d.Own(coloursRead);
        WholeQuad(d, sourceView, coloursRead);
      } else {
        prepare(source, sourceView, c.source, true);
      }
      prepare(target, targetView, c.target, false);
      WholeQuad(d, targetView, sourceRead);
      if (c.uploadAfter) d.context->UpdateSubresource(target, 0, &patch, grey.data(), 4 * 8, 0);
      d.context->CopyResource(further, target);
      *again = ReadBack(d, further);
      return target;
    };
    ref = ReadBack(ref_, steps(ref_, &refAgain));
    gl = ReadBack(gl_, steps(gl_, &glAgain));
    std::vector<uint8_t> expected = pattern;
    for (size_t i = 0; i + 3 < expected.size(); i += 4) expected[i + 3] = fourthBytes(c.target, i / 4);
    if (c.uploadAfter)
      for (uint32_t y = patch.top; y < patch.bottom; ++y)
        std::memset(&expected[(size_t{y} * kW + patch.left) * 4], 0x80, (patch.right - patch.left) * 4);
    EXPECT_EQ(ref, expected);
    EXPECT_EQ(gl, expected);
    EXPECT_EQ(refAgain, expected);
    EXPECT_EQ(glAgain, expected);
  }
}

// Indices past the vertex buffer's end (a damaged capture, a bad mesh) leave the target as it
// was: GL would read past the buffer.
TEST_F(GpuGl, ADrawReachingPastItsVertexBufferIsNotDrawn) {
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(gl_, gpu::Format::kR8G8B8A8Unorm, &view);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  gl_.context->ClearRenderTargetView(view, grey);
  gl_.context->SetRenderTargets(1, &view, nullptr);
  const gpu::Viewport viewport{0, 0, kW, kH, 0, 1};
  gl_.context->SetViewports(1, &viewport);
  gl_.context->SetFixedProgram(gpu::FixedProgram::kColor2D);
  gl_.context->SetTopology(gpu::Topology::kTriangleList);
  struct V {
    uint8_t r, g, b, a;
    float x, y, z;
  };
  const V vertices[3] = {{255, 0, 0, 255, -1, 1, 0}, {255, 0, 0, 255, 1, 1, 0}, {255, 0, 0, 255, -1, -1, 0}};
  const gpu::BufferDesc vb{sizeof vertices, gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0};
  const gpu::SubresourceData vdata{vertices, 0, 0};
  gpu::Buffer* vbuf = nullptr;
  ASSERT_EQ(gl_.device->CreateBuffer(vb, &vdata, &vbuf), gpu::kOk);
  const uint32_t indices[3] = {0, 1, 100000};
  const gpu::BufferDesc ib{sizeof indices, gpu::Usage::kDefault, gpu::kBindIndexBuffer, 0, 0, 0};
  const gpu::SubresourceData idata{indices, 0, 0};
  gpu::Buffer* ibuf = nullptr;
  ASSERT_EQ(gl_.device->CreateBuffer(ib, &idata, &ibuf), gpu::kOk);
  const uint32_t stride = sizeof(V), offset = 0;
  gl_.Own(vbuf);
  gl_.context->SetVertexBuffers(0, 1, &vbuf, &stride, &offset);
  gl_.context->SetIndexBuffer(gl_.Own(ibuf), gpu::Format::kR32Uint, 0);
  gl_.context->DrawIndexed(3, 0, 0);
  // Four indices asked of a buffer of three: also beyond it.
  gl_.context->DrawIndexed(4, 0, 0);
  const std::vector<uint8_t> picture = ReadBack(gl_, target);
  ASSERT_EQ(picture.size(), size_t{kW} * kH * 4);
  for (size_t i = 0; i < picture.size(); i += 4) ASSERT_EQ(picture[i], 128) << i;
}

TEST_F(GpuGl, QueriesAnswer) {
  gpu::Query* event = nullptr;
  ASSERT_EQ(gl_.device->CreateQuery(gpu::QueryKind::kEvent, &event), gpu::kOk);
  gl_.Own(event);
  gl_.context->End(event);
  int32_t done = 0;
  gpu::Result r = gpu::kNotReady;
  // The answer comes from the GL thread; the game waits up to 100 ms for one, a test longer.
  for (int i = 0; i < 2000 && r == gpu::kNotReady; ++i) {
    r = gl_.context->GetData(event, &done, 4, 0);
    if (r == gpu::kNotReady) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(r, gpu::kOk);
  EXPECT_EQ(done, 1);
}

// A swap chain on the OpenGL device: Present brings the drawn picture back for the window and the
// screenshot; after the driver reports a reset, Present says the device is lost.
TEST(GpuGlPresent, PicturesComeBackAndAResetIsReported) {
  gpu::ResetDefaultDeviceOptions();
  gpu::DefaultDeviceOptions().backend = gpu::Backend::kOpenGL;
  gpu::DefaultDeviceOptions().failures[0] = {"GLReset", 2};
  Dev d;
  const bool made = gpu::CreateDevice(gpu::FeatureLevel::k11_0, &d.device, nullptr, &d.context) == gpu::kOk;
  const std::string why = gpu::LastDeviceError();
  gpu::ResetDefaultDeviceOptions();
  if (!made) VELMARCH_SKIP_WITHOUT_GL(why);
  hal::headless::Reset();
  ASSERT_TRUE(hal::RegisterWindowClass({"gl test", hal::DefWindowProc, 0, 0}));
  hal::WindowHandle window = hal::CreateWindow("gl test", "gl test", hal::kStylePopup, 0, 0, 32, 16);
  ASSERT_NE(window, nullptr);
  gpu::Factory* factory = nullptr;
  ASSERT_EQ(gpu::CreateFactory(&factory), gpu::kOk);
  gpu::SwapChainDesc desc;
  desc.window = window;
  gpu::SwapChain* chain = nullptr;
  ASSERT_EQ(factory->CreateSwapChain(d.device, desc, &chain), gpu::kOk);
  factory->Release();
  gpu::Texture2D* back = nullptr;
  ASSERT_EQ(chain->GetBuffer(0, &back), gpu::kOk);
  gpu::RenderTargetView* view = nullptr;
  ASSERT_EQ(d.device->CreateRenderTargetView(back, nullptr, &view), gpu::kOk);
  // Cleared transparent: the screen and its screenshot show no alpha.
  const float orange[4] = {1.0f, 0.5f, 0.0f, 0.0f}, blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  d.context->ClearRenderTargetView(view, orange);
  EXPECT_EQ(chain->Present(0, 0), gpu::kOk);
  // The next frame has begun in the back buffer: the screenshot is still the presented picture.
  d.context->ClearRenderTargetView(view, blue);
  const std::string shot = testing::TempDir() + "gl_presented.png";
  ASSERT_EQ(chain->SaveBackBufferPng(shot.c_str()), gpu::kOk);
  hal::image::Picture picture;
  ASSERT_EQ(hal::image::DecodePngFile(shot.c_str(), 4096, &picture), hal::image::Status::kOk);
  ASSERT_EQ(picture.argb.size(), size_t{32} * 16);
  EXPECT_EQ(picture.argb[0], 0xFFFF8000u);
  std::remove(shot.c_str());
  EXPECT_EQ(chain->Present(0, 0), gpu::kDeviceLost);
  EXPECT_EQ(chain->Present(0, 0), gpu::kDeviceLost);
  EXPECT_GE(d.device->FindLog("Present sync=0 flags=0x0 device lost"), 0);
  view->Release();
  back->Release();
  chain->Release();
  hal::DestroyWindow(window);
  hal::headless::Reset();
}

TEST(GpuGlChoice, AProgramTheDriverRefusesFailsTheDeviceWithAReason) {
  gpu::ResetDefaultDeviceOptions();
  gpu::DefaultDeviceOptions().backend = gpu::Backend::kOpenGL;
  gpu::DefaultDeviceOptions().failures[0] = {"GLProgram", 1};
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  const gpu::Result r = gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context);
  const std::string why = gpu::LastDeviceError();
  gpu::ResetDefaultDeviceOptions();
  if (why.find("no OpenGL 4.5") != std::string::npos) VELMARCH_SKIP_WITHOUT_GL(why);
  EXPECT_EQ(r, gpu::kFail);
  EXPECT_EQ(device, nullptr);
  EXPECT_NE(why.find("a program does not compile"), std::string::npos) << why;
  // The machine is fine otherwise: the next device is made.
  Dev d;
  std::string again;
  EXPECT_TRUE(MakeDevice(gpu::Backend::kOpenGL, &d, &again)) << again;
}

TEST(GpuGlChoice, RefusedContextFailsWithAReason) {
  gpu::ResetDefaultDeviceOptions();
  gpu::DefaultDeviceOptions().backend = gpu::Backend::kOpenGL;
  gpu::DefaultDeviceOptions().failures[0] = {"GLContext", 1};
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  EXPECT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context), gpu::kFail);
  EXPECT_EQ(device, nullptr);
  EXPECT_NE(std::string(gpu::LastDeviceError()), "");
  gpu::ResetDefaultDeviceOptions();
}

}  // namespace gl_device
