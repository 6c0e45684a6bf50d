// Frame capture: the calls of chosen frames of a device, with every argument and the bytes they
// carry, written to a file that the replayer (gpu_replay.h) runs again on any device. Frame k
// of a device is the calls after its (k-1)-th Present up to and including the k-th one, frames
// counting from 1. At the first captured frame's start the recorder writes a snapshot of the
// device's live objects and the context's bound state, so the frames replay on their own.
//
// One capture at a time in a process. The device's methods call the recorder through a single
// line at the top of their bodies; without a capture that line is one atomic load.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "hal/gpu.h"

namespace hal::gpu {

enum class CaptureState : int32_t { kNone = 0, kWaiting, kRecording, kWritten, kFailed };

struct CaptureStatus {
  CaptureState state = CaptureState::kNone;
  uint32_t framesRecorded = 0;
  std::string message;  // why it failed
};

// The next device whose calls reach the recorder (in practice the next one made) records its
// frames first..last (1 <= first <= last) to path; the file is written at frame last's Present.
// False when a capture is already waiting or running, or the range is empty.
bool RequestCapture(uint32_t first, uint32_t last, const char* path);
// Drops a capture that has not been written yet; the device keeps running untouched.
void CancelCapture();
// Where the last requested capture stands.
CaptureStatus LastCaptureStatus();

namespace detail {

class Recorder;

// Non-zero while a capture waits for its device or runs.
extern std::atomic<int32_t> captureArmed;
Recorder* RecorderOf(const Object* object);

// The recorder of the object's device while a capture is on, else null.
inline Recorder* ActiveRecorder(const Object* object) {
  if (captureArmed.load(std::memory_order_acquire) == 0) return nullptr;
  return RecorderOf(object);
}

// The device is going: its recorder (if any) goes with it.
void ForgetDevice(Device* device);

// The hook of a creation call: made at the top of the call, it runs at the call's end, when the
// new object is complete: it joins its device's live list, and the recorder notes it.
template <typename T, typename F>
class CreateHook {
 public:
  CreateHook(Device* device, T** out, F record) : device_(device), out_(out), record_(std::move(record)) {}
  ~CreateHook() {
    if (!device_ || !*out_) return;
    device_->TrackLive(*out_);
    if (Recorder* r = ActiveRecorder(device_)) record_(*r, *out_);
  }
  CreateHook(const CreateHook&) = delete;
  CreateHook& operator=(const CreateHook&) = delete;

 private:
  Device* device_;
  T** out_;
  F record_;
};

// The hook of SwapChain::ResizeBuffers: it records the call at its end, with the new back buffer.
class ResizeHook {
 public:
  ResizeHook(SwapChain* chain, uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags)
      : chain_(chain), count_(count), width_(width), height_(height), format_(format), flags_(flags) {}
  ~ResizeHook();
  ResizeHook(const ResizeHook&) = delete;
  ResizeHook& operator=(const ResizeHook&) = delete;

 private:
  SwapChain* chain_;
  uint32_t count_, width_, height_;
  Format format_;
  uint32_t flags_;
};

class Recorder {
 public:
  explicit Recorder(Device* device, uint32_t first, uint32_t last, std::string path);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  Device* device() const { return device_; }
  static Texture2D* BackBufferOf(SwapChain* chain) { return chain->backBuffer_; }

  // Creations (the object is complete).
  void CreateBuffer(const SubresourceData* initial, Buffer* buffer);
  void CreateTexture2D(const SubresourceData* initial, Texture2D* texture);
  void CreateView(Object* view);
  void CreateState(Object* state);
  void CreateQuery(Query* query);
  void CreateShader(Shader* shader);
  void CreateInputLayout(const void* code, size_t size, InputLayout* layout);
  void CreateSwapChain(SwapChain* chain);

  // The immediate context, before the call runs.
  void SetIndexBuffer(Buffer* buffer, Format format, uint32_t offset);
  void SetVertexBuffers(uint32_t firstSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                        const uint32_t* offsets);
  void SetTopology(Topology topology);
  void SetInputLayout(InputLayout* layout);
  void SetShader(Stage stage, Shader* shader);
  void SetFixedProgram(FixedProgram program);
  void SetSlots(int op, Stage stage, uint32_t firstSlot, uint32_t count, Object* const* objects, uint32_t slots);
  void SetConstantBuffers(Stage stage, uint32_t firstSlot, uint32_t count, Buffer* const* buffers);
  void SetShaderResources(Stage stage, uint32_t firstSlot, uint32_t count, ShaderResourceView* const* views);
  void SetSamplers(Stage stage, uint32_t firstSlot, uint32_t count, SamplerState* const* samplers);
  void SetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth);
  void SetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask);
  void SetDepthStencilState(DepthStencilState* state, uint32_t stencilRef);
  void SetRasterizerState(RasterizerState* state);
  void SetViewports(uint32_t count, const Viewport* viewports);
  void SetScissorRects(uint32_t count, const Rect* rects);
  void Draw(int op, uint32_t count, uint32_t instances, uint32_t start, int32_t baseVertex, uint32_t startInstance);
  void Map(Resource* resource, uint32_t subresource, MapMode mode);
  void Unmap(Resource* resource, uint32_t subresource);
  void UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                         uint32_t rowPitch, uint32_t depthPitch);
  void CopyResource(Resource* dest, Resource* source);
  void CopySubresourceRegion(Resource* dest, uint32_t destSubresource, uint32_t x, uint32_t y, uint32_t z,
                             Resource* source, uint32_t sourceSubresource, const Box* box);
  void ClearRenderTargetView(RenderTargetView* view, const float color[4]);
  void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);
  void Query(int op, gpu::Query* query);
  void Plain(int op);  // Flush, ClearState

  // The swap chain, before the call runs.
  void Present(SwapChain* chain, uint32_t syncInterval, uint32_t flags);
  // After the call: the chain's new back buffer is known.
  void ResizeBuffers(SwapChain* chain, uint32_t count, uint32_t width, uint32_t height, Format format,
                     uint32_t flags);

  struct Impl;

 private:
  Device* device_;
  Impl* impl_;
};

}  // namespace detail
}  // namespace hal::gpu
