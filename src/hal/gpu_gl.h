// The OpenGL device: the side of the graphics layer that hands the device's and the immediate
// context's calls to an OpenGL 4.5 core context. The context lives on a thread of its own; the
// calling threads post commands to it in order (and wait only for answers: read-backs, query
// results). Every hal object keeps its CPU side as on the reference device, so validation and
// the log are the same; its GL twin (a GlObject) goes with it.
//
// What lives where: buffers are authoritative in CPU memory (nothing on the GPU writes them) and
// reach GL when a draw reads them, range by range; textures that the GPU draws into or copies
// between live in GL, staging textures in CPU memory, and copies between the two cross over.
#pragma once
#include <cstdint>
#include <string>

#include "hal/gpu.h"

namespace hal::gpu::detail {

struct GlObject {
  virtual ~GlObject() = default;
};

class GlDevice {
 public:
  // Makes the context and its thread and builds the known programs; null with the reason in why.
  static GlDevice* Create(Device* device, std::string* why);
  ~GlDevice();

  // Objects: each makes the object's twin (posting its GL creation).
  void OnBuffer(Buffer* buffer);
  // initial: which subresources had initial data (null: none); the rest start as zeros.
  void OnTexture(Texture2D* texture, const SubresourceData* initial);
  void OnSampler(SamplerState* sampler);
  void OnQuery(Query* query);
  // The object goes: its twin is deleted after every command already posted.
  void Retire(GlObject* twin);

  // Context operations, after the reference side has checked and logged them.
  void Draw(Context* context, const BoundState& bound, uint32_t count, uint32_t start, int32_t baseVertex,
            bool indexed, Context::Unsupported3D* notes);
  // The bytes of a buffer changed in CPU memory (the whole buffer, or [begin, end)).
  void BufferWritten(Buffer* buffer, uint32_t begin, uint32_t end);
  // A texture's subresource changed in CPU memory within the box (null: all of it).
  void TextureWritten(Texture2D* texture, uint32_t subresource, const Box* box);
  void CopyTexture(Texture2D* dest, uint32_t destSub, uint32_t x, uint32_t y, Texture2D* source, uint32_t sourceSub,
                   const Box* box);
  void ClearTarget(RenderTargetView* view, const float color[4]);
  void ClearDepth(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);
  void Begin(Query* query);
  void End(Query* query);
  // kOk with the answer, or kNotReady (the answer is asked for and comes later).
  Result GetData(Query* query, uint64_t* answer);
  void Flush();

  // Brings the CPU bytes of every subresource of a GL texture up to what GL holds (waits).
  Result ReadBack(Texture2D* texture);
  // Whether the texture lives in GL (staging textures do not).
  static bool InGl(const Texture2D* texture);

  // Present. With show, the back buffer's picture comes back into its CPU bytes now (a window
  // shows them); without, GL keeps a copy of it and goes on with the next frame, and
  // ReadPresented brings it back when someone asks. False when the context is lost.
  bool Present(Texture2D* backBuffer, bool show);
  void ReadPresented(Texture2D* backBuffer);

  struct Impl;

 private:
  GlDevice() = default;
  // Sends what GL lacks of a buffer's bytes [begin, end) ahead of a draw that reads them.
  void UploadUsed(Buffer* buffer, uint32_t begin, uint32_t end);
  Impl* impl_ = nullptr;
};

}  // namespace hal::gpu::detail
