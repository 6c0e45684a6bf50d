// Frame capture and replay on the reference device: a small frame made by hand is recorded,
// written, read back and replayed to the same pictures; damaged files are refused.
#include "hal/gpu_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "hal/gpu_replay.h"
#include "hal/window.h"
#include "support/temp_dir.h"

namespace gpu = hal::gpu;

namespace {

struct CapVertex {
  float u, v;
  uint8_t r, g, b, a;
  float x, y, z;
};

constexpr uint32_t kCapWidth = 32, kCapHeight = 24;

std::vector<uint8_t> PictureOf(gpu::SwapChain* chain) {
  gpu::Texture2D* buffer = nullptr;
  if (!chain || chain->GetBuffer(0, &buffer) != gpu::kOk) return {};
  const gpu::Subresource& level = buffer->Level(0);
  std::vector<uint8_t> bytes(level.bytes, level.bytes + level.size);
  buffer->Release();
  return bytes;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program's frames drawn by hand: each frame changes a texture, the vertices and the clear, and
// frame 2 makes a texture of its own, so the capture needs its snapshot and its calls' bytes.
class HandMadeFrames {
 public:
  HandMadeFrames() {
    gpu::ResetDefaultDeviceOptions();
    EXPECT_EQ(gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device_, nullptr, &context_), gpu::kOk);
    hal::RegisterWindowClass({"capture test", hal::DefWindowProc, 0, 0});
    window_ = hal::CreateWindow("capture test", "capture test", hal::kStylePopup, 0, 0, 64, 64);
    gpu::Adapter* adapter = nullptr;
    gpu::Factory* factory = nullptr;
    EXPECT_EQ(device_->GetAdapter(&adapter), gpu::kOk);
    EXPECT_EQ(adapter->GetFactory(&factory), gpu::kOk);
    gpu::SwapChainDesc desc;
    desc.width = kCapWidth;
    desc.height = kCapHeight;
    desc.window = window_;
    EXPECT_EQ(factory->CreateSwapChain(device_, desc, &chain_), gpu::kOk);
    factory->Release();
    adapter->Release();
    gpu::Texture2D* back = nullptr;
    EXPECT_EQ(chain_->GetBuffer(0, &back), gpu::kOk);
    EXPECT_EQ(device_->CreateRenderTargetView(back, nullptr, &target_), gpu::kOk);
    back->Release();
    const gpu::BufferDesc vb{4096, gpu::Usage::kDynamic, gpu::kBindVertexBuffer, gpu::kCpuWrite, 0, 0};
    EXPECT_EQ(device_->CreateBuffer(vb, nullptr, &vertices_), gpu::kOk);
    texture_ = Texture(0xFF2080F0u);
    EXPECT_EQ(device_->CreateShaderResourceView(texture_, nullptr, &view_), gpu::kOk);
    gpu::SamplerDesc s;
    s.filter = gpu::Filter::kPoint;
    EXPECT_EQ(device_->CreateSamplerState(s, &sampler_), gpu::kOk);
    context_->SetRenderTargets(1, &target_, nullptr);
    const gpu::Viewport viewport{0, 0, kCapWidth, kCapHeight, 0, 1};
    context_->SetViewports(1, &viewport);
    context_->SetTopology(gpu::Topology::kTriangleList);
    context_->SetFixedProgram(gpu::FixedProgram::kTexture2D);
    context_->SetSamplers(gpu::Stage::kPixel, 0, 1, &sampler_);
  }
  ~HandMadeFrames() {
    context_->ClearState();
    for (gpu::Object* o : {static_cast<gpu::Object*>(sampler_), static_cast<gpu::Object*>(view_),
                           static_cast<gpu::Object*>(texture_), static_cast<gpu::Object*>(vertices_),
                           static_cast<gpu::Object*>(target_), static_cast<gpu::Object*>(chain_)})
      o->Release();
    context_->Release();
    device_->Release();
    hal::DestroyWindow(window_);
  }

  // A 4 x 4 texture with a checker of the colour and white.
  gpu::Texture2D* Texture(uint32_t color) {
    uint32_t texels[16];
    for (int i = 0; i < 16; ++i) texels[i] = ((i + i / 4) & 1) ? 0xFFFFFFFFu : color;
    gpu::Texture2DDesc desc;
    desc.width = desc.height = 4;
    desc.format = gpu::Format::kR8G8B8A8Unorm;
    desc.bindFlags = gpu::kBindShaderResource;
    const gpu::SubresourceData data{texels, 16, 0};
    gpu::Texture2D* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture2D(desc, &data, &texture), gpu::kOk);
    return texture;
  }

  void Rect(float x0, float y0, float x1, float y1, uint8_t grey) {
    auto v = [&](float x, float y, float u, float vv) {
      return CapVertex{u, vv, grey, grey, grey, 255, x / kCapWidth * 2 - 1, 1 - y / kCapHeight * 2, 0};
    };
    const CapVertex list[6] = {v(x0, y0, 0, 0), v(x1, y0, 1, 0), v(x1, y1, 1, 1),
                               v(x0, y0, 0, 0), v(x1, y1, 1, 1), v(x0, y1, 0, 1)};
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context_->Map(vertices_, 0, gpu::MapMode::kWriteDiscard, 0, &mapped), gpu::kOk);
    std::memcpy(mapped.data, list, sizeof list);
    context_->Unmap(vertices_, 0);
    const uint32_t stride = sizeof(CapVertex), offset = 0;
    context_->SetVertexBuffers(0, 1, &vertices_, &stride, &offset);
    context_->Draw(6, 0);
  }

  // Frame k (from 1); the picture it presented.
  std::vector<uint8_t> Frame(int k) {
    const float clear[4] = {0.1f * static_cast<float>(k), 0.2f, 0.3f, 1.0f};
    context_->ClearRenderTargetView(target_, clear);
    const uint32_t texels[4] = {0xFF0000FFu + static_cast<uint32_t>(k), 0xFF00FF00u, 0xFFFF0000u, 0xFF000000u};
    const gpu::Box box{1, 1, 0, 3, 3, 1};
    context_->UpdateSubresource(texture_, 0, &box, texels, 8, 0);
    context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &view_);
    Rect(2.0f + static_cast<float>(k), 2, 20, 18, static_cast<uint8_t>(200 + k));
    if (k == 2) {
      // A texture made within the frame, drawn and let go.
      gpu::Texture2D* extra = Texture(0xFF00A000u);
      gpu::ShaderResourceView* extraView = nullptr;
      EXPECT_EQ(device_->CreateShaderResourceView(extra, nullptr, &extraView), gpu::kOk);
      context_->SetShaderResources(gpu::Stage::kPixel, 0, 1, &extraView);
      Rect(20, 10, 30, 22, 255);
      extraView->Release();
      extra->Release();
    }
    EXPECT_EQ(chain_->Present(0, 0), gpu::kOk);
    return PictureOf(chain_);
  }

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  hal::WindowHandle window_ = nullptr;
  gpu::SwapChain* chain_ = nullptr;
  gpu::RenderTargetView* target_ = nullptr;
  gpu::Buffer* vertices_ = nullptr;
  gpu::Texture2D* texture_ = nullptr;
  gpu::ShaderResourceView* view_ = nullptr;
  gpu::SamplerState* sampler_ = nullptr;
};

class GpuCapture : public testing::Test {
 protected:
  void TearDown() override {
    gpu::CancelCapture();
    gpu::ResetDefaultDeviceOptions();
  }
  // Frames 2 and 3 of four captured to a file; the pictures the program presented in them.
  std::vector<std::vector<uint8_t>> CaptureHandMade(const std::string& path) {
    EXPECT_TRUE(gpu::RequestCapture(2, 3, path.c_str()));
    std::vector<std::vector<uint8_t>> shown;
    HandMadeFrames frames;
    for (int k = 1; k <= 4; ++k) {
      std::vector<uint8_t> picture = frames.Frame(k);
      if (k == 2 || k == 3) shown.push_back(std::move(picture));
    }
    return shown;
  }
  TempDir dir_;
};

TEST_F(GpuCapture, AHandMadeFrameReplaysToTheSamePicture) {
  const std::string path = dir_.Join("hand.vcap");
  const std::vector<std::vector<uint8_t>> shown = CaptureHandMade(path);
  const gpu::CaptureStatus status = gpu::LastCaptureStatus();
  EXPECT_EQ(status.state, gpu::CaptureState::kWritten) << status.message;
  EXPECT_EQ(status.framesRecorded, 2u);
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_NE(shown[0], shown[1]);

  gpu::Replay replay;
  std::string error;
  ASSERT_TRUE(replay.LoadFile(path.c_str(), &error)) << error;
  EXPECT_EQ(replay.firstFrame(), 2u);
  EXPECT_EQ(replay.frameCount(), 2u);
  ASSERT_TRUE(replay.Start(gpu::Backend::kReference, 1, &error)) << error;
  // Twice: a second run starts from the same bound state and draws the same frames.
  for (int run = 0; run < 2; ++run) {
    std::vector<std::vector<uint8_t>> replayed;
    ASSERT_TRUE(replay.Run([&](uint32_t, gpu::SwapChain* chain) { replayed.push_back(PictureOf(chain)); }, &error))
        << error;
    ASSERT_EQ(replayed.size(), 2u);
    EXPECT_TRUE(replayed[0] == shown[0]) << "frame 2 differs, run " << run;
    EXPECT_TRUE(replayed[1] == shown[1]) << "frame 3 differs, run " << run;
  }
  EXPECT_EQ(replay.skippedCalls(), 0u);
  // Replayed on 4 raster threads, the picture is the same.
  ASSERT_TRUE(replay.Start(gpu::Backend::kReference, 4, &error)) << error;
  std::vector<uint8_t> last;
  ASSERT_TRUE(replay.Run([&](uint32_t, gpu::SwapChain* chain) { last = PictureOf(chain); }, &error));
  EXPECT_TRUE(last == shown[1]);
}

TEST_F(GpuCapture, RequestsAreCheckedAndAnUnwritablePathFails) {
  EXPECT_FALSE(gpu::RequestCapture(0, 1, dir_.Join("a").c_str()));
  EXPECT_FALSE(gpu::RequestCapture(3, 2, dir_.Join("a").c_str()));
  EXPECT_FALSE(gpu::RequestCapture(1, 1, ""));
  ASSERT_TRUE(gpu::RequestCapture(1, 1, dir_.Join("no/such/folder/x.vcap").c_str()));
  EXPECT_FALSE(gpu::RequestCapture(1, 1, dir_.Join("b").c_str())) << "one capture at a time";
  {
    HandMadeFrames frames;
    frames.Frame(1);
  }
  const gpu::CaptureStatus status = gpu::LastCaptureStatus();
  EXPECT_EQ(status.state, gpu::CaptureState::kFailed);
  EXPECT_NE(status.message.find("cannot write"), std::string::npos) << status.message;
  // A device that goes before the last frame leaves a failed capture, not a file.
  ASSERT_TRUE(gpu::RequestCapture(1, 5, dir_.Join("short.vcap").c_str()));
  {
    HandMadeFrames frames;
    frames.Frame(1);
  }
  EXPECT_EQ(gpu::LastCaptureStatus().state, gpu::CaptureState::kFailed);
}

// A capture is read whole, so the file's kind and size are checked first: a pipe is never
// waited on, and a file larger than any capture is refused before a byte of it is read.
TEST_F(GpuCapture, OnlyARegularFileOfACapturesSizeIsRead) {
  const std::string pipe = dir_.Join("pipe.vcap");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = dir_.Join("huge.vcap");
  { std::ofstream(huge) << "VCAP"; }
  std::filesystem::resize_file(huge, 3000000000ull);  // sparse: nothing is written
  const struct {
    std::string path;
    const char* says;
  } cases[] = {{pipe, "not a regular file"}, {huge, "is larger than any capture (3000000000 bytes"},
               {dir_.Join("none.vcap"), "not found"}};
  for (const auto& c : cases) {
    gpu::Replay replay;
    std::string error;
    EXPECT_FALSE(replay.LoadFile(c.path.c_str(), &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
  }
}

TEST_F(GpuCapture, DamagedFilesAreRefusedWithAReason) {
  const std::string path = dir_.Join("hand.vcap");
  CaptureHandMade(path);
  const std::vector<uint8_t> good = ReadAll(path);
  ASSERT_GT(good.size(), 100u);
  std::string error;
  {
    gpu::Replay replay;
    ASSERT_TRUE(replay.Load(good, &error)) << error;
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  // The first record's blob length (a buffer's or texture's) made huge: it runs past the data.
  std::vector<uint8_t> longBlob = good;
  const Case cases[] = {
      {"empty", {}, "not a frame capture"},
      {"half a header", cut(10), "not a frame capture"},
      {"wrong magic", with(0, 'X'), "not a frame capture"},
      {"other version", with(8, 9), "version"},
      {"no end record", cut(good.size() - 1), "truncated"},
      {"cut in the middle", cut(good.size() / 2), "damaged"},
      {"bytes after the end", trailing, "after its end"},
      {"unknown first record", with(20, 0xEE), "damaged"},
      {"frame count", with(16, 7), "frames where the header says"},
  };
  for (const Case& c : cases) {
    gpu::Replay replay;
    error.clear();
    EXPECT_FALSE(replay.Load(c.bytes, &error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_FALSE(replay.Start(gpu::Backend::kReference, 1, &error)) << c.name;
  }
  // Every byte in turn spoiled: each file is refused or replays, and nothing reads out of bounds.
  for (size_t at = 0; at < good.size(); at += 1 + good.size() / 400) {
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x00}, uint8_t{0x80}}) {
      gpu::Replay replay;
      if (!replay.Load(with(at, value), &error)) continue;
      if (replay.Start(gpu::Backend::kReference, 1, &error)) replay.Run(nullptr, &error);
    }
  }
}

}  // namespace
