#include "hal/gpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hal/gpu_internal.h"
#include "hal/window.h"

namespace gpu = hal::gpu;

namespace {

// A test that writes texture bytes itself says so, as every writer inside the device does: the
// device skips clears and copies by what it knows of the bytes.
void Written(const gpu::Subresource& level) { gpu::detail::ContentWritten(level); }

class Gpu : public testing::Test {
 protected:
  void SetUp() override {
    gpu::ResetDefaultDeviceOptions();
    ASSERT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_), gpu::kOk);
  }
  void TearDown() override {
    context_->ClearState();
    EXPECT_EQ(device_->LiveObjects(), 0) << "objects left behind";
    context_->Release();
    device_->Release();
    gpu::ResetDefaultDeviceOptions();
  }

  gpu::Texture2D* Texture(uint32_t width, uint32_t height, gpu::Format format, uint32_t bind,
                          gpu::Usage usage = gpu::Usage::kDefault, uint32_t cpu = 0, uint32_t levels = 1) {
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.mipLevels = levels;
    desc.format = format;
    desc.bindFlags = bind;
    desc.usage = usage;
    desc.cpuAccess = cpu;
    gpu::Texture2D* texture = nullptr;
    device_->CreateTexture2D(desc, nullptr, &texture);
    return texture;
  }

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
};

TEST_F(Gpu, ObjectsAreCountedAndViewsKeepTheirResources) {
  gpu::Texture2D* texture = Texture(8, 8, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
  ASSERT_NE(texture, nullptr);
  gpu::ShaderResourceView* view = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(texture, nullptr, &view), gpu::kOk);
  EXPECT_EQ(device_->LiveObjects(), 2);
  EXPECT_EQ(texture->RefCount(), 2u);
  EXPECT_EQ(texture->Release(), 1u);  // the view still holds it
  EXPECT_EQ(view->resource(), texture);
  context_->SetShaderResources(gpu::Stage::kPixel, 3, 1, &view);
  view->Release();
  EXPECT_EQ(device_->LiveObjects(), 2);  // the context holds the view
  EXPECT_EQ(context_->Bound().resources[4][3], view);
  context_->ClearState();
  EXPECT_EQ(device_->LiveObjects(), 0);
}

TEST_F(Gpu, AChildKeepsItsDeviceAlive) {
  gpu::Query* query = nullptr;
  device_->CreateQuery(gpu::QueryKind::kEvent, &query);
  device_->AddRef();
  EXPECT_EQ(device_->Release(), 2u);  // the caller and the query
  query->Release();
  EXPECT_EQ(device_->RefCount(), 1u);
}

struct TextureCase {
  const char* what;
  uint32_t width, height, levels;
  gpu::Format format;
  uint32_t bind;
  gpu::Usage usage;
  uint32_t cpu;
  bool accepted;
};

TEST_F(Gpu, TextureDescriptionsAreCheckedAsADriverWould) {
  const uint32_t srv = gpu::kBindShaderResource;
  const TextureCase cases[] = {
      {"plain", 16, 16, 1, gpu::Format::kR8G8B8A8Unorm, srv, gpu::Usage::kDefault, 0, true},
      {"full chain", 16, 4, 0, gpu::Format::kR8G8B8A8Unorm, srv, gpu::Usage::kDefault, 0, true},
      {"too many levels", 16, 16, 6, gpu::Format::kR8G8B8A8Unorm, srv, gpu::Usage::kDefault, 0, false},
      {"empty", 0, 16, 1, gpu::Format::kR8G8B8A8Unorm, srv, gpu::Usage::kDefault, 0, false},
      {"too wide", 16385, 16, 1, gpu::Format::kR8G8B8A8Unorm, srv, gpu::Usage::kDefault, 0, false},
      {"block of 12", 12, 8, 1, gpu::Format::kBC3Unorm, srv, gpu::Usage::kDefault, 0, true},
      {"block of 6", 6, 8, 1, gpu::Format::kBC1Unorm, srv, gpu::Usage::kDefault, 0, false},
      {"block target", 8, 8, 1, gpu::Format::kBC1Unorm, gpu::kBindRenderTarget, gpu::Usage::kDefault, 0, false},
      {"depth", 8, 8, 1, gpu::Format::kD32FloatS8X24Uint, gpu::kBindDepthStencil, gpu::Usage::kDefault, 0, true},
      {"depth resource", 8, 8, 1, gpu::Format::kD24UnormS8Uint, srv | gpu::kBindDepthStencil, gpu::Usage::kDefault, 0,
       false},
      {"typeless depth", 8, 8, 1, gpu::Format::kR24G8Typeless, srv | gpu::kBindDepthStencil, gpu::Usage::kDefault, 0,
       true},
      {"colour depth", 8, 8, 1, gpu::Format::kR8G8B8A8Unorm, gpu::kBindDepthStencil, gpu::Usage::kDefault, 0, false},
      {"staging bound", 8, 8, 1, gpu::Format::kR8G8B8A8Unorm, srv, gpu::Usage::kStaging, gpu::kCpuRead, false},
      {"staging", 8, 8, 1, gpu::Format::kR8G8B8A8Unorm, 0, gpu::Usage::kStaging, gpu::kCpuRead, true},
      {"dynamic levels", 8, 8, 2, gpu::Format::kR8G8B8A8Unorm, srv, gpu::Usage::kDynamic, gpu::kCpuWrite, false},
      {"cpu on default", 8, 8, 1, gpu::Format::kR8G8B8A8Unorm, srv, gpu::Usage::kDefault, gpu::kCpuWrite, false},
  };
  for (const TextureCase& c : cases) {
    gpu::Texture2D* texture = Texture(c.width, c.height, c.format, c.bind, c.usage, c.cpu, c.levels);
    EXPECT_EQ(texture != nullptr, c.accepted) << c.what;
    gpu::SafeRelease(texture);
  }
  gpu::Texture2DDesc multisampled;
  multisampled.width = multisampled.height = 8;
  multisampled.format = gpu::Format::kR8G8B8A8Unorm;
  multisampled.bindFlags = gpu::kBindRenderTarget;
  multisampled.sampleCount = 4;
  gpu::Texture2D* texture = nullptr;
  EXPECT_NE(device_->CreateTexture2D(multisampled, nullptr, &texture), gpu::kOk);
  uint32_t levels = 9;
  device_->CheckMultisampleQualityLevels(gpu::Format::kR8G8B8A8Unorm, 4, &levels);
  EXPECT_EQ(levels, 0u);
  device_->CheckMultisampleQualityLevels(gpu::Format::kR8G8B8A8Unorm, 1, &levels);
  EXPECT_EQ(levels, 1u);
}

TEST_F(Gpu, LevelsAndBlocksKeepTheirBytes) {
  gpu::Texture2D* texture =
      Texture(16, 8, gpu::Format::kBC1Unorm, gpu::kBindShaderResource, gpu::Usage::kDefault, 0, 0);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->SubresourceCount(), 5u);
  EXPECT_EQ(texture->Level(0).rowPitch, 32u);  // four blocks of 8 bytes
  EXPECT_EQ(texture->Level(0).rowCount, 2u);
  EXPECT_EQ(texture->Level(4).width, 1u);
  EXPECT_EQ(texture->Level(4).size, 8u);  // a 1 x 1 level is still one block
  std::vector<uint8_t> blocks(32 * 2);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i);
  context_->UpdateSubresource(texture, 0, nullptr, blocks.data(), 32, 0);
  EXPECT_EQ(std::memcmp(texture->Level(0).bytes, blocks.data(), blocks.size()), 0);
  texture->Release();
}

// Initial bytes arrive exactly, whole or row by row, from small levels to levels of several
// large pages: every row's first min(pitch, row bytes) bytes from the source, the rest zero.
TEST_F(Gpu, InitialBytesArriveExactlyForEveryPitchAndSize) {
  struct Case {
    const char* what;
    gpu::Format format;
    uint32_t width, height, levels;
    int32_t pitchDelta;  // source pitch minus the level's row bytes
  };
  const Case cases[] = {
      {"small odd rgba, exact pitch", gpu::Format::kR8G8B8A8Unorm, 37, 5, 1, 0},
      {"small odd r8, padded pitch", gpu::Format::kR8Unorm, 33, 9, 1, 7},
      {"1.1 MB odd rgba, exact pitch", gpu::Format::kR8G8B8A8Unorm, 601, 487, 1, 0},
      {"odd rgba over large pages, exact pitch, three levels", gpu::Format::kR8G8B8A8Unorm, 1031, 1025, 3, 0},
      {"odd rgba over large pages, padded pitch", gpu::Format::kR8G8B8A8Unorm, 1031, 1027, 1, 12},
      {"odd r8 over large pages, short pitch", gpu::Format::kR8Unorm, 4099, 1283, 1, -3},
      {"bc1 over large pages", gpu::Format::kBC1Unorm, 4096, 2048, 2, 0},
  };
  for (const Case& c : cases) {
    gpu::Texture2DDesc desc;
    desc.width = c.width;
    desc.height = c.height;
    desc.mipLevels = c.levels;
    desc.format = c.format;
    desc.bindFlags = gpu::kBindShaderResource;
    std::vector<std::vector<uint8_t>> sources;
    std::vector<gpu::SubresourceData> initial;
    for (uint32_t l = 0; l < c.levels; ++l) {
      const uint32_t w = std::max(1u, c.width >> l), h = std::max(1u, c.height >> l);
      const uint32_t row = gpu::FormatRowBytes(c.format, w), rows = gpu::FormatRowCount(c.format, h);
      const uint32_t pitch = static_cast<uint32_t>(static_cast<int32_t>(row) + c.pitchDelta);
      std::vector<uint8_t> bytes(static_cast<size_t>(pitch) * rows);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13 ^ l);
      sources.push_back(std::move(bytes));
      initial.push_back({sources.back().data(), pitch, 0});
    }
    gpu::Texture2D* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture2D(desc, initial.data(), &texture), gpu::kOk) << c.what;
    for (uint32_t l = 0; l < c.levels; ++l) {
      const gpu::Subresource& level = texture->Level(l);
      const uint32_t pitch = initial[l].rowPitch, copy = std::min(pitch, level.rowPitch);
      const std::vector<uint8_t> zeros(level.rowPitch, 0);
      for (uint32_t r = 0; r < level.rowCount; ++r) {
        const uint8_t* got = level.bytes + static_cast<size_t>(r) * level.rowPitch;
        ASSERT_EQ(std::memcmp(got, sources[l].data() + static_cast<size_t>(r) * pitch, copy), 0)
            << c.what << " level " << l << " row " << r;
        ASSERT_EQ(std::memcmp(got + copy, zeros.data(), level.rowPitch - copy), 0) << c.what << " level " << l << " row " << r;
      }
    }
    texture->Release();
  }
}

struct MapCase {
  const char* what;
  gpu::Usage usage;
  uint32_t bind;
  uint32_t cpu;
  gpu::MapMode mode;
  bool accepted;
};

TEST_F(Gpu, MapFollowsTheMemoryKind) {
  const MapCase cases[] = {
      {"dynamic discard", gpu::Usage::kDynamic, gpu::kBindVertexBuffer, gpu::kCpuWrite, gpu::MapMode::kWriteDiscard,
       true},
      {"dynamic no overwrite", gpu::Usage::kDynamic, gpu::kBindVertexBuffer, gpu::kCpuWrite,
       gpu::MapMode::kWriteNoOverwrite, true},
      {"constant no overwrite", gpu::Usage::kDynamic, gpu::kBindConstantBuffer, gpu::kCpuWrite,
       gpu::MapMode::kWriteNoOverwrite, false},
      {"dynamic read", gpu::Usage::kDynamic, gpu::kBindVertexBuffer, gpu::kCpuWrite, gpu::MapMode::kRead, false},
      {"staging read", gpu::Usage::kStaging, 0, gpu::kCpuRead, gpu::MapMode::kRead, true},
      {"staging write without access", gpu::Usage::kStaging, 0, gpu::kCpuRead, gpu::MapMode::kWrite, false},
      {"staging discard", gpu::Usage::kStaging, 0, gpu::kCpuWrite, gpu::MapMode::kWriteDiscard, false},
      {"default", gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, gpu::MapMode::kWriteDiscard, false},
  };
  for (const MapCase& c : cases) {
    gpu::Buffer* buffer = nullptr;
    ASSERT_EQ(device_->CreateBuffer({64, c.usage, c.bind, c.cpu, 0, 0}, nullptr, &buffer), gpu::kOk) << c.what;
    gpu::MappedSubresource mapped;
    const bool ok = context_->Map(buffer, 0, c.mode, 0, &mapped) == gpu::kOk;
    EXPECT_EQ(ok, c.accepted) << c.what;
    if (ok) {
      EXPECT_EQ(mapped.data, buffer->bytes());
      EXPECT_NE(context_->Map(buffer, 0, c.mode, 0, &mapped), gpu::kOk) << "mapped twice: " << c.what;
      context_->Unmap(buffer, 0);
    }
    buffer->Release();
  }
}

TEST_F(Gpu, ClearsWriteTheViewFormat) {
  gpu::Texture2D* rgba = Texture(4, 2, gpu::Format::kR8G8B8A8Unorm, gpu::kBindRenderTarget);
  gpu::Texture2D* bgrx = Texture(4, 2, gpu::Format::kB8G8R8X8Unorm, gpu::kBindRenderTarget);
  gpu::Texture2D* depth = Texture(4, 2, gpu::Format::kD32FloatS8X24Uint, gpu::kBindDepthStencil);
  gpu::RenderTargetView* rgbaView = nullptr;
  gpu::RenderTargetView* bgrxView = nullptr;
  gpu::DepthStencilView* depthView = nullptr;
  device_->CreateRenderTargetView(rgba, nullptr, &rgbaView);
  device_->CreateRenderTargetView(bgrx, nullptr, &bgrxView);
  device_->CreateDepthStencilView(depth, nullptr, &depthView);
  const float color[4] = {1.0f, 0.25f, 0.0f, 0.5f};
  context_->ClearRenderTargetView(rgbaView, color);
  context_->ClearRenderTargetView(bgrxView, color);
  context_->ClearDepthStencilView(depthView, gpu::kClearDepth | gpu::kClearStencil, 0.75f, 9);
  const uint8_t* p = rgba->Level(0).bytes + 4 * 7;
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 64);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 128);
  const uint8_t* q = bgrx->Level(0).bytes;
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[2], 255);
  EXPECT_EQ(q[3], 255);
  float d = 0.0f;
  std::memcpy(&d, depth->Level(0).bytes + 8 * 5, 4);
  EXPECT_EQ(d, 0.75f);
  EXPECT_EQ(depth->Level(0).bytes[8 * 5 + 4], 9);
  context_->ClearDepthStencilView(depthView, gpu::kClearStencil, 0.0f, 3);
  std::memcpy(&d, depth->Level(0).bytes, 4);
  EXPECT_EQ(d, 0.75f);
  EXPECT_EQ(depth->Level(0).bytes[4], 3);
  for (gpu::Object* o : std::vector<gpu::Object*>{rgbaView, bgrxView, depthView, rgba, bgrx, depth}) o->Release();
}

TEST_F(Gpu, ClearsCoverEveryPixelAndKeepWhatTheFlagsLeave) {
  // An odd width and every pixel size a clear writes: no pixel or row is missed.
  const float color[4] = {1.0f, 0.25f, 0.5f, 0.0f};
  struct Case {
    gpu::Format format;
    std::vector<uint8_t> pixel;
  } cases[] = {
      {gpu::Format::kR8Unorm, {255}},
      {gpu::Format::kR8G8Unorm, {255, 64}},
      {gpu::Format::kR8G8B8A8Unorm, {255, 64, 128, 0}},
      {gpu::Format::kR16G16B16A16Float, {0x00, 0x3C, 0x00, 0x34, 0x00, 0x38, 0x00, 0x00}},
      {gpu::Format::kR32G32B32A32Float, {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0, 0x3F, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gpu::FormatName(c.format));
    gpu::Texture2D* texture = Texture(5, 3, c.format, gpu::kBindRenderTarget);
    gpu::RenderTargetView* view = nullptr;
    ASSERT_EQ(device_->CreateRenderTargetView(texture, nullptr, &view), gpu::kOk);
    const gpu::Subresource& level = texture->Level(0);
    std::memset(level.bytes, 0xAB, level.size);
    Written(level);
    context_->ClearRenderTargetView(view, color);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x)
        EXPECT_EQ(0, std::memcmp(level.bytes + y * level.rowPitch + x * c.pixel.size(), c.pixel.data(),
                                 c.pixel.size()))
            << x << "," << y;
    view->Release();
    texture->Release();
  }

  // Depth and stencil clears set only their own bytes; the padding of D32_S8X24 is left too.
  struct DepthCase {
    gpu::Format format;
    uint32_t flags;
    std::vector<uint8_t> pixel;
    float depth = 0.5f;
  } depths[] = {
      {gpu::Format::kD24UnormS8Uint, gpu::kClearDepth, {0x00, 0x00, 0x80, 0xAB}},
      {gpu::Format::kD24UnormS8Uint, gpu::kClearStencil, {0xAB, 0xAB, 0xAB, 9}},
      {gpu::Format::kD24UnormS8Uint, gpu::kClearDepth | gpu::kClearStencil, {0x00, 0x00, 0x80, 9}},
      {gpu::Format::kD32FloatS8X24Uint, gpu::kClearDepth | gpu::kClearStencil, {0, 0, 0, 0x3F, 9, 0xAB, 0xAB, 0xAB}},
      {gpu::Format::kD32FloatS8X24Uint, gpu::kClearStencil, {0xAB, 0xAB, 0xAB, 0xAB, 9, 0xAB, 0xAB, 0xAB}},
      {gpu::Format::kD16Unorm, gpu::kClearDepth | gpu::kClearStencil, {0x00, 0x80}},
      {gpu::Format::kD16Unorm, gpu::kClearStencil, {0xAB, 0xAB}},
      // The far plane fills the depth bits and no more.
      {gpu::Format::kD24UnormS8Uint, gpu::kClearDepth, {0xFF, 0xFF, 0xFF, 0xAB}, 1.0f},
      {gpu::Format::kD24UnormS8Uint, gpu::kClearDepth | gpu::kClearStencil, {0xFF, 0xFF, 0xFF, 9}, 1.0f},
      {gpu::Format::kD16Unorm, gpu::kClearDepth, {0xFF, 0xFF}, 1.0f},
  };
  // 37 wide: the rows are long enough for the clears' wide stores and end in a part-filled tail.
  for (const uint32_t width : {5u, 37u})
    for (const DepthCase& c : depths) {
      SCOPED_TRACE(std::string(gpu::FormatName(c.format)) + " flags " + std::to_string(c.flags) + " depth " +
                   std::to_string(c.depth) + " width " + std::to_string(width));
      gpu::Texture2D* texture = Texture(width, 3, c.format, gpu::kBindDepthStencil);
      gpu::DepthStencilView* view = nullptr;
      ASSERT_EQ(device_->CreateDepthStencilView(texture, nullptr, &view), gpu::kOk);
      const gpu::Subresource& level = texture->Level(0);
      std::memset(level.bytes, 0xAB, level.size);
      Written(level);
      context_->ClearDepthStencilView(view, c.flags, c.depth, 9);
      for (uint32_t i = 0; i < width * 3; ++i)
        EXPECT_EQ(0, std::memcmp(level.bytes + i * c.pixel.size(), c.pixel.data(), c.pixel.size())) << i;
      view->Release();
      texture->Release();
    }
}

TEST_F(Gpu, ViewsNeedTheirBindingAndAFormatOfTheFamily) {
  gpu::Texture2D* depth = Texture(8, 8, gpu::Format::kR24G8Typeless, gpu::kBindDepthStencil | gpu::kBindShaderResource);
  gpu::ShaderResourceView* srv = nullptr;
  gpu::ShaderResourceViewDesc typeless;
  typeless.format = gpu::Format::kR24G8Typeless;
  EXPECT_NE(device_->CreateShaderResourceView(depth, &typeless, &srv), gpu::kOk);
  gpu::ShaderResourceViewDesc readable;
  readable.format = gpu::Format::kR24UnormX8Typeless;
  EXPECT_EQ(device_->CreateShaderResourceView(depth, &readable, &srv), gpu::kOk);
  gpu::DepthStencilView* dsv = nullptr;
  gpu::DepthStencilViewDesc d24;
  d24.format = gpu::Format::kD24UnormS8Uint;
  EXPECT_EQ(device_->CreateDepthStencilView(depth, &d24, &dsv), gpu::kOk);
  gpu::RenderTargetView* rtv = nullptr;
  EXPECT_NE(device_->CreateRenderTargetView(depth, nullptr, &rtv), gpu::kOk);
  gpu::DepthStencilViewDesc wrongFamily;
  wrongFamily.format = gpu::Format::kD32FloatS8X24Uint;
  gpu::DepthStencilView* other = nullptr;
  EXPECT_NE(device_->CreateDepthStencilView(depth, &wrongFamily, &other), gpu::kOk);
  srv->Release();
  dsv->Release();
  depth->Release();
}

TEST_F(Gpu, TargetViewsAreRefusedForTheirReason) {
  gpu::Texture2D* colour = Texture(4, 4, gpu::Format::kR8G8B8A8Unorm, gpu::kBindRenderTarget);
  gpu::Texture2D* depth = Texture(4, 4, gpu::Format::kR24G8Typeless, gpu::kBindDepthStencil);
  gpu::Texture2D* plain = Texture(4, 4, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
  ASSERT_TRUE(colour && depth && plain);
  struct Case {
    gpu::Texture2D* texture;
    gpu::Format format;
    gpu::ViewDimension dimension;
    uint32_t level;
    const char* reason;  // null: made
  };
  const gpu::Format unknown = gpu::Format::kUnknown, d24 = gpu::Format::kD24UnormS8Uint;
  const gpu::ViewDimension single = gpu::ViewDimension::kTexture2D, ms = gpu::ViewDimension::kTexture2DMS;
  const Case targets[] = {{colour, unknown, single, 0, nullptr},
                          {nullptr, unknown, single, 0, "not a texture"},
                          {plain, unknown, single, 0, "not bound as target"},
                          {colour, gpu::Format::kR8G8Unorm, single, 0, "format"},
                          {colour, unknown, single, 1, "level"},
                          {colour, unknown, ms, 0, "dimension"}};
  const Case depths[] = {{depth, d24, single, 0, nullptr},
                         {nullptr, d24, single, 0, "not a texture"},
                         {colour, d24, single, 0, "not bound as depth"},
                         {depth, gpu::Format::kR24UnormX8Typeless, single, 0, "format"},
                         {depth, d24, single, 1, "level"},
                         {depth, d24, ms, 0, "dimension"}};
  auto lastLine = [&](const char* prefix) {
    const std::vector<std::string> lines = device_->LogLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return std::string();
  };
  auto check = [&](const Case& c, gpu::Result result, gpu::Object* made, const char* prefix) {
    const std::string line = lastLine(prefix);
    if (c.reason) {
      EXPECT_NE(result, gpu::kOk) << c.reason;
      EXPECT_EQ(made, nullptr) << c.reason;
      EXPECT_NE(line.find(std::string("refused: ") + c.reason), std::string::npos) << line;
    } else {
      EXPECT_EQ(result, gpu::kOk) << line;
      EXPECT_EQ(line.find("refused"), std::string::npos) << line;
      if (made) made->Release();
    }
  };
  for (const Case& c : targets) {
    const gpu::RenderTargetViewDesc d{c.format, c.dimension, c.level};
    gpu::RenderTargetView* view = nullptr;
    const gpu::Result result = device_->CreateRenderTargetView(c.texture, &d, &view);  // before view is read
    check(c, result, view, "CreateRenderTargetView");
  }
  for (const Case& c : depths) {
    const gpu::DepthStencilViewDesc d{c.format, c.dimension, c.level};
    gpu::DepthStencilView* view = nullptr;
    const gpu::Result result = device_->CreateDepthStencilView(c.texture, &d, &view);
    check(c, result, view, "CreateDepthStencilView");
  }
  for (gpu::Texture2D* t : {colour, depth, plain}) t->Release();
}

TEST_F(Gpu, CopiesStayInsideBothTextures) {
  gpu::Texture2D* source = Texture(4, 4, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
  gpu::Texture2D* dest = Texture(8, 8, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
  for (size_t i = 0; i < source->Level(0).size; ++i) source->Level(0).bytes[i] = static_cast<uint8_t>(i + 1);
  Written(source->Level(0));
  const gpu::Box box{1, 1, 0, 3, 3, 1};
  context_->CopySubresourceRegion(dest, 0, 6, 6, 0, source, 0, &box);
  EXPECT_EQ(dest->Level(0).bytes[(6 * 8 + 6) * 4], source->Level(0).bytes[(1 * 4 + 1) * 4]);
  EXPECT_EQ(dest->Level(0).bytes[(7 * 8 + 7) * 4], source->Level(0).bytes[(2 * 4 + 2) * 4]);
  // One pixel past the right edge: refused, nothing written.
  std::vector<uint8_t> before(dest->Level(0).bytes, dest->Level(0).bytes + dest->Level(0).size);
  context_->CopySubresourceRegion(dest, 0, 7, 0, 0, source, 0, &box);
  EXPECT_EQ(std::memcmp(before.data(), dest->Level(0).bytes, before.size()), 0);
  EXPECT_GE(device_->FindLog("CopySubresourceRegion"), 0);
  EXPECT_NE(device_->LogLines().back().find("refused"), std::string::npos);
  context_->CopyResource(dest, source);  // different sizes
  EXPECT_NE(device_->LogLines().back().find("refused"), std::string::npos);
  source->Release();
  dest->Release();
}

TEST_F(Gpu, RegionCopiesOfWholeRowsAndWithinOneTexture) {
  gpu::Texture2D* source = Texture(5, 4, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
  gpu::Texture2D* dest = Texture(5, 4, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
  const gpu::Subresource& s = source->Level(0);
  const gpu::Subresource& d = dest->Level(0);
  for (size_t i = 0; i < s.size; ++i) s.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  Written(s);
  // Whole rows: rows 1 and 2 land on rows 2 and 3, the rest is left.
  std::memset(d.bytes, 0xAB, d.size);
  Written(d);
  const gpu::Box rows{0, 1, 0, 5, 3, 1};
  context_->CopySubresourceRegion(dest, 0, 0, 2, 0, source, 0, &rows);
  EXPECT_EQ(std::memcmp(d.bytes + 2 * d.rowPitch, s.bytes + s.rowPitch, 2 * s.rowPitch), 0);
  EXPECT_TRUE(std::all_of(d.bytes, d.bytes + 2 * d.rowPitch, [](uint8_t b) { return b == 0xAB; }));
  // Within one texture, a span moved one pixel right over itself.
  std::vector<uint8_t> before(s.bytes, s.bytes + s.size);
  const gpu::Box span{0, 1, 0, 4, 2, 1};
  context_->CopySubresourceRegion(source, 0, 1, 1, 0, source, 0, &span);
  EXPECT_EQ(std::memcmp(s.bytes + s.rowPitch + 4, before.data() + s.rowPitch, 16), 0);
  EXPECT_EQ(std::memcmp(s.bytes + s.rowPitch, before.data() + s.rowPitch, 4), 0);
  source->Release();
  dest->Release();
}

// Targets of a megabyte and more are cleared and copied in row bands on the raster threads: every
// byte comes out as on one thread, over row counts the bands do not divide evenly.
TEST_F(Gpu, LargeClearsAndCopiesInBandsMatchEveryPixel) {
  auto fill = [](const gpu::Subresource& level, uint32_t seed) {
    for (size_t i = 0; i < level.size; ++i) level.bytes[i] = static_cast<uint8_t>((i * 131 + seed) >> 3);
    Written(level);
  };
  for (const int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    gpu::DefaultDeviceOptions().rasterThreads = threads;
    gpu::Device* device = nullptr;
    gpu::Context* context = nullptr;
    ASSERT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context), gpu::kOk);
    auto make = [&](uint32_t width, uint32_t height, gpu::Format format, uint32_t bind) {
      gpu::Texture2DDesc desc;
      desc.width = width;
      desc.height = height;
      desc.format = format;
      desc.bindFlags = bind;
      gpu::Texture2D* texture = nullptr;
      device->CreateTexture2D(desc, nullptr, &texture);
      return texture;
    };

    {  // Colour: every pixel the clear colour.
      gpu::Texture2D* texture = make(611, 467, gpu::Format::kR8G8B8A8Unorm, gpu::kBindRenderTarget);
      gpu::RenderTargetView* view = nullptr;
      ASSERT_EQ(device->CreateRenderTargetView(texture, nullptr, &view), gpu::kOk);
      const gpu::Subresource& level = texture->Level(0);
      fill(level, 1);
      const float color[4] = {1.0f, 0.25f, 0.5f, 0.0f};
      context->ClearRenderTargetView(view, color);
      const uint8_t pixel[4] = {255, 64, 128, 0};
      for (uint32_t y = 0; y < level.rowCount; ++y)
        for (uint32_t x = 0; x < 611; ++x)
          ASSERT_EQ(0, std::memcmp(level.bytes + y * level.rowPitch + x * 4, pixel, 4)) << x << "," << y;
      view->Release();
      texture->Release();
    }

    // Depth and stencil: the set bytes change, the kept ones (padding included) stay as they were.
    struct DepthCase {
      gpu::Format format;
      uint32_t width, height, flags;
      std::vector<int> pixel;  // -1: kept
    } depths[] = {
        {gpu::Format::kD32FloatS8X24Uint, 389, 353, gpu::kClearDepth | gpu::kClearStencil, {0, 0, 0, 0x3F, 9, -1, -1, -1}},
        {gpu::Format::kD32FloatS8X24Uint, 389, 353, gpu::kClearStencil, {-1, -1, -1, -1, 9, -1, -1, -1}},
        {gpu::Format::kD24UnormS8Uint, 557, 509, gpu::kClearDepth, {0x00, 0x00, 0x80, -1}},
        {gpu::Format::kD24UnormS8Uint, 557, 509, gpu::kClearDepth | gpu::kClearStencil, {0x00, 0x00, 0x80, 9}},
    };
    for (const DepthCase& c : depths) {
      SCOPED_TRACE(std::string(gpu::FormatName(c.format)) + " flags " + std::to_string(c.flags));
      gpu::Texture2D* texture = make(c.width, c.height, c.format, gpu::kBindDepthStencil);
      gpu::DepthStencilView* view = nullptr;
      ASSERT_EQ(device->CreateDepthStencilView(texture, nullptr, &view), gpu::kOk);
      const gpu::Subresource& level = texture->Level(0);
      fill(level, 5);
      const std::vector<uint8_t> before(level.bytes, level.bytes + level.size);
      context->ClearDepthStencilView(view, c.flags, 0.5f, 9);
      const size_t size = c.pixel.size();
      for (size_t i = 0; i < size_t{c.width} * c.height * size; ++i) {
        const int want = c.pixel[i % size] < 0 ? before[i] : c.pixel[i % size];
        ASSERT_EQ(level.bytes[i], want) << "byte " << i;
      }
      view->Release();
      texture->Release();
    }

    {  // Copies: a whole texture, and a box into another place of a larger one.
      gpu::Texture2D* source = make(700, 400, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
      gpu::Texture2D* same = make(700, 400, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
      gpu::Texture2D* larger = make(703, 405, gpu::Format::kR8G8B8A8Unorm, gpu::kBindShaderResource);
      const gpu::Subresource& s = source->Level(0);
      const gpu::Subresource& w = same->Level(0);
      const gpu::Subresource& l = larger->Level(0);
      fill(s, 3);
      fill(w, 7);
      fill(l, 11);
      context->CopySubresourceRegion(same, 0, 0, 0, 0, source, 0, nullptr);
      EXPECT_EQ(0, std::memcmp(w.bytes, s.bytes, s.size));
      const std::vector<uint8_t> before(l.bytes, l.bytes + l.size);
      const gpu::Box box{1, 2, 0, 700, 400, 1};
      context->CopySubresourceRegion(larger, 0, 3, 5, 0, source, 0, &box);
      for (uint32_t y = 0; y < 405; ++y)
        for (uint32_t x = 0; x < 703; ++x) {
          const bool inside = x >= 3 && x < 3 + 699 && y >= 5 && y < 5 + 398;
          const uint8_t* want = inside ? s.bytes + (y - 5 + 2) * s.rowPitch + (x - 3 + 1) * 4
                                       : before.data() + y * l.rowPitch + x * 4;
          ASSERT_EQ(0, std::memcmp(l.bytes + y * l.rowPitch + x * 4, want, 4)) << x << "," << y;
        }
      source->Release();
      same->Release();
      larger->Release();
    }
    context->Release();
    device->Release();
  }
}

TEST_F(Gpu, QueriesAnswerOnceEnded) {
  gpu::Query* occlusion = nullptr;
  device_->CreateQuery(gpu::QueryKind::kOcclusion, &occlusion);
  uint64_t samples = 99;
  EXPECT_EQ(context_->GetData(occlusion, &samples, 8, 0), gpu::kNotReady);
  context_->Begin(occlusion);
  context_->AddSamplesPassed(12);
  EXPECT_EQ(context_->GetData(occlusion, &samples, 8, 0), gpu::kNotReady);
  context_->End(occlusion);
  EXPECT_EQ(context_->GetData(occlusion, &samples, 8, 0), gpu::kOk);
  EXPECT_EQ(samples, 12u);
  EXPECT_EQ(context_->GetData(occlusion, &samples, 4, 0), gpu::kInvalidArg);
  occlusion->Release();
}

// The log is a ring of logLimit lines, oldest first; a limit of 0 keeps none.
TEST_F(Gpu, TheLogIsARingOfItsLimit) {
  gpu::DeviceOptions& options = gpu::DefaultDeviceOptions();
  for (size_t limit : {size_t{0}, size_t{3}}) {
    options.logLimit = limit;
    gpu::Device* other = nullptr;
    ASSERT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &other, nullptr, nullptr), gpu::kOk);
    other->ClearLog();
    for (uint32_t bytes = 16; bytes <= 16 * 7; bytes += 16) {
      gpu::Buffer* b = nullptr;
      other->CreateBuffer({bytes, gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0}, nullptr, &b);
      gpu::SafeRelease(b);
    }
    const std::vector<std::string> lines = other->LogLines();
    ASSERT_EQ(lines.size(), limit);
    if (limit == 3) {
      // Seven buffers made: the last three, in order.
      EXPECT_NE(lines[0].find("bytes=80 "), std::string::npos) << lines[0];
      EXPECT_NE(lines[1].find("bytes=96 "), std::string::npos) << lines[1];
      EXPECT_NE(lines[2].find("bytes=112 "), std::string::npos) << lines[2];
      EXPECT_EQ(other->FindLog("CreateBuffer bytes=96 "), 1);
      EXPECT_EQ(other->CountLog("CreateBuffer"), 3u);
    }
    other->Release();
  }
}

TEST_F(Gpu, TheLogKeepsEveryCallAndFailuresCanBeAsked) {
  device_->ClearLog();
  gpu::DeviceOptions& options = gpu::DefaultDeviceOptions();
  options.failures[0] = {"CreateBuffer", 2};
  options.logLimit = 4;
  gpu::Device* other = nullptr;
  ASSERT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &other, nullptr, nullptr), gpu::kOk);
  gpu::Buffer* buffers[3] = {};
  for (gpu::Buffer*& b : buffers)
    other->CreateBuffer({16, gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0}, nullptr, &b);
  EXPECT_NE(buffers[0], nullptr);
  EXPECT_EQ(buffers[1], nullptr);
  EXPECT_NE(buffers[2], nullptr);
  EXPECT_EQ(other->CountLog("CreateBuffer"), 3u);
  EXPECT_NE(other->LogLines()[2].find("refused: driver"), std::string::npos);
  for (int i = 0; i < 5; ++i) other->ImmediateContext()->Flush();
  EXPECT_EQ(other->LogLines().size(), 4u);  // the oldest lines went
  EXPECT_EQ(other->CountLog("CreateBuffer"), 0u);
  gpu::SafeRelease(buffers[0]);
  gpu::SafeRelease(buffers[2]);
  other->Release();
  options.createFails = true;
  EXPECT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &other, nullptr, nullptr), gpu::kFail);
  EXPECT_EQ(other, nullptr);
}

TEST_F(Gpu, TwoThreadsMayCreateAndLogAtOnce) {
  auto work = [this] {
    for (int i = 0; i < 200; ++i) {
      gpu::Query* query = nullptr;
      device_->CreateQuery(gpu::QueryKind::kEvent, &query);
      query->Release();
    }
  };
  std::thread other(work);
  work();
  other.join();
  EXPECT_EQ(device_->CountLog("CreateQuery"), 400u);
}

class SwapChains : public Gpu {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    ASSERT_TRUE(hal::RegisterWindowClass({"gpu test", hal::DefWindowProc, 0, 0}));
    window_ = hal::CreateWindow("gpu test", "gpu test", hal::kStylePopup, 0, 0, 640, 360);
    ASSERT_NE(window_, nullptr);
    Gpu::SetUp();
  }
  void TearDown() override {
    Gpu::TearDown();
    hal::DestroyWindow(window_);
    hal::headless::Reset();
  }

  gpu::SwapChain* Make(bool factoryTears, gpu::SwapEffect effect, uint32_t flags, uint32_t buffers = 2) {
    gpu::Factory* factory = nullptr;
    gpu::DefaultDeviceOptions().tearing = factoryTears;
    gpu::CreateFactory(&factory);
    gpu::SwapChainDesc desc;
    desc.window = window_;
    desc.swapEffect = effect;
    desc.flags = flags;
    desc.bufferCount = buffers;
    gpu::SwapChain* chain = nullptr;
    factory->CreateSwapChain(device_, desc, &chain);
    factory->Release();
    return chain;
  }

  hal::WindowHandle window_ = nullptr;
};

TEST_F(SwapChains, TearingIsOnlyForChainsMadeToAllowIt) {
  EXPECT_EQ(Make(false, gpu::SwapEffect::kFlipDiscard, gpu::kSwapChainAllowTearing), nullptr);
  EXPECT_EQ(Make(true, gpu::SwapEffect::kFlipDiscard, 0, 1), nullptr);  // flip needs two buffers
  gpu::SwapChain* plain = Make(true, gpu::SwapEffect::kDiscard, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->desc().width, 640u);  // the window's client size
  EXPECT_EQ(plain->Present(0, gpu::kPresentAllowTearing), gpu::kInvalidCall);
  EXPECT_EQ(plain->PresentCount(), 0u);
  EXPECT_EQ(plain->Present(1, 0), gpu::kOk);
  EXPECT_EQ(plain->PresentCount(), 1u);
  plain->Release();
  gpu::SwapChain* tearing = Make(true, gpu::SwapEffect::kFlipDiscard, gpu::kSwapChainAllowTearing);
  ASSERT_NE(tearing, nullptr);
  EXPECT_EQ(tearing->Present(1, gpu::kPresentAllowTearing), gpu::kInvalidCall);  // not with a sync wait
  EXPECT_EQ(tearing->Present(0, gpu::kPresentAllowTearing), gpu::kOk);
  EXPECT_EQ(tearing->LastPresentFlags(), gpu::kPresentAllowTearing);
  tearing->Release();
}

TEST_F(SwapChains, BuffersResizeOnlyWhenNobodyHoldsThem) {
  gpu::SwapChain* chain = Make(true, gpu::SwapEffect::kDiscard, 0);
  ASSERT_NE(chain, nullptr);
  gpu::Texture2D* back = nullptr;
  ASSERT_EQ(chain->GetBuffer(0, &back), gpu::kOk);
  EXPECT_EQ(chain->GetBuffer(1, &back), gpu::kInvalidCall);  // back is now null
  ASSERT_EQ(chain->GetBuffer(0, &back), gpu::kOk);
  EXPECT_EQ(chain->ResizeBuffers(2, 320, 200, gpu::Format::kUnknown, 0), gpu::kInvalidCall);
  back->Release();
  back->Release();
  EXPECT_EQ(chain->ResizeBuffers(2, 320, 200, gpu::Format::kUnknown, 0), gpu::kOk);
  ASSERT_EQ(chain->GetBuffer(0, &back), gpu::kOk);
  EXPECT_EQ(back->desc().width, 320u);
  EXPECT_EQ(back->desc().bindFlags, static_cast<uint32_t>(gpu::kBindRenderTarget));
  back->Release();
  chain->Release();
}

TEST_F(SwapChains, TheOutputListsTheDisplayModes) {
  const hal::DisplayModeInfo modes[] = {{1280, 720, 60, 32}, {1920, 1080, 144, 32}, {800, 600, 60, 16}};
  hal::headless::SetDisplayModes(modes, 3);
  gpu::Adapter* adapter = nullptr;
  ASSERT_EQ(device_->GetAdapter(&adapter), gpu::kOk);
  gpu::Output* output = nullptr;
  ASSERT_EQ(adapter->EnumOutput(0, &output), gpu::kOk);
  gpu::Output* none = nullptr;
  EXPECT_EQ(adapter->EnumOutput(1, &none), gpu::kFail);
  uint32_t count = 0;
  ASSERT_EQ(output->GetDisplayModes(gpu::Format::kR8G8B8A8Unorm, 0, &count, nullptr), gpu::kOk);
  ASSERT_EQ(count, 2u);
  gpu::DisplayModeDesc found[2];
  ASSERT_EQ(output->GetDisplayModes(gpu::Format::kR8G8B8A8Unorm, 0, &count, found), gpu::kOk);
  EXPECT_EQ(found[1].width, 1920u);
  EXPECT_EQ(found[1].refreshNumerator, 144u);
  EXPECT_EQ(found[1].refreshDenominator, 1u);
  output->Release();
  adapter->Release();
}

}  // namespace
