// The pieces of the OpenGL device shared by its files: the command thread, the twins of the hal
// objects and the formats' GL names. Only the OpenGL device's own files include it.
#pragma once
#include <epoxy/gl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hal/gpu.h"
#include "hal/gpu_gl.h"
#include "hal/gpu_gl_programs.h"

namespace hal::gpu::detail {

// A format as GL stores it: the internal format and how its bytes are uploaded and read.
struct GlFormat {
  GLenum internal = 0;
  GLenum format = 0;
  GLenum type = 0;
  bool compressed = false;
  bool depth = false;
  bool stencil = false;
  bool integer = false;
  bool opaqueAlpha = false;  // X8: alpha samples as one, and draws leave its byte alone
  // 24-bit depth with stencil: Direct3D's bytes keep the depth in the low 24 bits, GL's in the high.
  bool swapDepth24 = false;
};
bool GlFormatOf(Format format, GlFormat* out);
// The byte the fourth byte of every 4-byte pixel of the rows holds, or -1 when they differ.
int UniformFourthByte(const uint8_t* bytes, size_t rowPitch, uint32_t width, uint32_t rows);

struct GlBufferTwin final : GlObject {
  GLuint name = 0;  // GL thread
  uint32_t size = 0;
  // Caller side (the immediate context's thread): byte ranges written in CPU memory since they
  // last went to GL, sorted and apart; and whether the next upload may orphan the GL storage.
  std::vector<std::pair<uint32_t, uint32_t>> dirty;
  bool discarded = false;
};

struct GlTextureTwin final : GlObject {
  GLuint name = 0;  // GL thread
  GLenum target = GL_TEXTURE_2D;
  GlFormat format;
  Format halFormat = Format::kUnknown;
  uint32_t width = 0, height = 0, levels = 1, slices = 1;
  uint32_t baseLevel = 0;  // GL thread: the level sampling starts from, as the last draw set it
  // A back buffer's copy of the picture last presented, kept until someone reads it (GL thread
  // makes it); presentedUnread is the caller's side (the swap chain's users).
  GlTextureTwin* presented = nullptr;
  bool presentedUnread = false;
  // Caller side, for a one-level X8 texture: the byte every pixel's fourth byte holds (clears
  // write 255, draws never write it), or -1 when that is not known. A whole copy into such a
  // texture may then go through the driver's blit, which copies all four bytes where a draw keeps
  // the target's.
  int fourthByte = -1;
  // GL thread: after such a blit, the byte the fourth bytes should hold and GL's storage does not
  // yet (-1: none). Sampling gives X8 alpha as one and draws leave the byte alone, so it is
  // written back only before something reads the stored bytes (Settle).
  int pendingFourthByte = -1;
};

struct GlSamplerTwin final : GlObject {
  GLuint name = 0;
  GLuint nearest = 0;  // the same with point filtering, for draws that meet texel centres exactly
};

struct GlQueryTwin final : GlObject {
  QueryKind kind = QueryKind::kEvent;
  GLuint name = 0;          // GL thread
  GLsync fence = nullptr;   // GL thread: set after the query's end, signalled once its commands are done
  std::atomic<bool> ready{false};
  std::atomic<uint64_t> answer{0};
  std::atomic<bool> polling{false};
  std::atomic<uint64_t> pollTicket{0};  // the outstanding poll's queue ticket
};

// Commands run in order on the thread that owns the GL context.
class GlQueue {
 public:
  // Returns the command's ticket.
  uint64_t Post(std::function<void()> command);
  // Posts and waits until the command has run.
  void Call(std::function<void()> command);
  // Waits until the command of the ticket (and every one before it) has run.
  void WaitFor(uint64_t ticket);
  // The same for at most `timeout`; false when the command has not run by then.
  bool WaitFor(uint64_t ticket, std::chrono::microseconds timeout);
  // The thread's loop: runs commands until Stop.
  void Run();
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> commands_;
  uint64_t posted_ = 0;
  uint64_t finished_ = 0;
  bool stop_ = false;
};

struct GlDrawPacket;

// Draw state as the GL thread last set it, so a draw sets only what changed.
struct GlDrawCache {
  GLuint program = 0;
  GLuint framebuffer = ~0u;
};

struct GlDevice::Impl {
  Device* device = nullptr;
  GlQueue queue;
  std::thread thread;
  // GL thread only.
  void* display = nullptr;
  void* context = nullptr;
  void* surface = nullptr;
  bool robust = false;
  GLuint programs[kGlProgramSlots] = {};
  GLuint vao = 0;
  GLuint defaultSampler = 0;
  GLuint defaultNearest = 0;
  GLuint missingTexture[kGlProgramSlots] = {};
  std::map<std::vector<uint64_t>, GLuint> framebuffers;  // attachments -> framebuffer
  // The uniform ring: persistently mapped, written at increasing offsets, a fence per quarter.
  GLuint ring = 0;
  uint8_t* ringBytes = nullptr;
  uint32_t ringSize = 0;
  uint32_t ringAt = 0;
  GLsync ringFence[4] = {};
  GLint uniformAlign = 256;
  GlDrawCache cache;
  std::atomic<bool> lost{false};
  // The tickets of the last two presents: a caller runs at most two frames ahead of GL.
  uint64_t presentTickets[2] = {0, 0};
  uint32_t presents = 0;

  // The framebuffer drawing into these attachments (GL thread).
  GLuint Framebuffer(const std::vector<uint64_t>& key, GlTextureTwin* const* colors, const uint32_t* colorMips,
                     int colorCount, GlTextureTwin* depth, uint32_t depthMip);
  // Copies a box of one colour texture's level into another's at (x, y), in line with the draws
  // (GL thread).
  void BlitColor(GlTextureTwin* from, uint32_t fromMip, const Box& box, GlTextureTwin* to, uint32_t toMip,
                 uint32_t x, uint32_t y);
  // Gives a texture's storage the fourth bytes it should hold, if a blit left others (GL thread).
  void Settle(GlTextureTwin* texture);
  // Room for bytes of uniform data; the offset within the ring (GL thread).
  uint32_t RingAlloc(uint32_t bytes);
  void ForgetTexture(GLuint name);
  // Sets the GL state a draw packet names and draws (GL thread).
  void Execute(const GlDrawPacket& packet);
};

}  // namespace hal::gpu::detail
