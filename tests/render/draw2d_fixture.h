// A kernel on the reference device with the real texture manager and an open recording row,
// and helpers that read back the commands and staged vertices a 2D call recorded.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hal/gpu.h"
#include "platform/settings.h"
#include "render/draw2d/prim_batch.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/render_area.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

class Draw2DFixture : public testing::Test {
 protected:
  static KernelHarness::Options MakeOptions(CTexMgr* mgr, uint32_t width, uint32_t height) {
    KernelHarness::Options o = KernelHarness::WithTexMgr(mgr);
    o.width = width;
    o.height = height;
    return o;
  }
  explicit Draw2DFixture(uint32_t width = 320, uint32_t height = 180)
      : mgr_(std::make_unique<CTexMgr_Y>()), harness_(MakeOptions(mgr_.get(), width, height)) {}

  void SetUp() override {
    ResetRenderArea();
    GetSettings().anisotropic = 0;
    ASSERT_EQ(harness_.Start(), 1);
  }
  void TearDown() override {
    harness_.Stop();
    ResetRenderArea();
  }

  RenderContext* kernel() const { return harness_.kernel(); }
  CTexMgr_Y* mgr() const { return mgr_.get(); }

  // Opens a frame and row 0; the commands recorded from here on are read by Recorded().
  void Open() {
    ASSERT_EQ(MessagePump(kernel()), 1);
    SetState(kernel(), SS_DMA_SET, 0, 0);
    Mark();
  }
  void Mark() { mark_ = kernel()->draw.commands.writePos[kernel()->draw.recordingRow].load(); }
  // Submits the row and ends the frame (the executor runs on this thread).
  void Close() {
    SetState(kernel(), SS_DMA_START, 0, 0);
    SetState(kernel(), 34, 0, 0);
    EndFrame(kernel());
  }

  std::vector<DrawCommand> Recorded() const {
    const int32_t row = kernel()->draw.recordingRow;
    const int32_t end = kernel()->draw.commands.writePos[row].load();
    std::vector<DrawCommand> out;
    for (int32_t i = mark_; i != end; i = (i + 1) % kRowCommands)
      out.push_back(kernel()->draw.commands.commands[row][i]);
    return out;
  }
  std::vector<int32_t> Kinds() const {
    std::vector<int32_t> kinds;
    for (const DrawCommand& c : Recorded()) kinds.push_back(c.kind);
    return kinds;
  }
  template <typename T>
  std::vector<const T*> Payloads(int32_t kind) const {
    std::vector<const T*> out;
    for (const DrawCommand& c : Recorded())
      if (c.kind == kind) out.push_back(static_cast<const T*>(c.payload));
    return out;
  }
  // The last draw's payload (null when none).
  const DrawPayload* LastDraw() const {
    const auto draws = Payloads<DrawPayload>(kCmdDraw);
    return draws.empty() ? nullptr : draws.back();
  }
  // The staged vertices of the last draw, as the type.
  template <typename V>
  std::vector<V> Staged() const {
    const DrawPayload* draw = LastDraw();
    std::vector<V> out;
    if (!draw) return out;
    EXPECT_EQ(draw->stride, static_cast<int32_t>(sizeof(V)));
    const auto* v = reinterpret_cast<const V*>(kernel()->gpu.vertexStaging + draw->offset);
    out.assign(v, v + draw->indexCount);
    return out;
  }
  // The presented picture's pixel as 0x00BBGGRR (alpha masked off).
  uint32_t At(int32_t x, int32_t y) const {
    hal::gpu::Texture2D* back = nullptr;
    kernel()->gpu.screen.swapChain->GetBuffer(0, &back);
    const uint32_t pixel = KernelHarness::Pixel(back, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    back->Release();
    return pixel & 0x00FFFFFFu;
  }
  // A texture of RGBA pixels (rows top to bottom); the slot.
  int32_t MakeTexture(const char* name, int32_t width, int32_t height, const std::vector<uint32_t>& rgba) {
    std::vector<uint8_t> colour(static_cast<size_t>(width) * height * 3), alpha(colour.size());
    for (size_t p = 0; p < rgba.size(); ++p) {
      colour[p * 3 + 0] = static_cast<uint8_t>(rgba[p] >> 16);  // blue
      colour[p * 3 + 1] = static_cast<uint8_t>(rgba[p] >> 8);
      colour[p * 3 + 2] = static_cast<uint8_t>(rgba[p]);        // red
      alpha[p * 3] = static_cast<uint8_t>(rgba[p] >> 24);
    }
    return CreateTex(mgr(), name, width, height, colour.data(), alpha.data(), 0);
  }

  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  int32_t mark_ = 0;
};

// Colour bytes red, green, blue, alpha packed as 0xAABBGGRR (the texture and target layout).
inline uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(a) << 24;
}
