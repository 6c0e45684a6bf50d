// The OpenGL device's context, thread and resources. The context is made through EGL (Mesa's
// surfaceless platform where it exists, else the default display with a small pbuffer), so the
// same device serves a window and a headless run: it renders off screen and Present reads the
// back buffer back for the window layer to show.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hal/gpu_gl.h"
#include "hal/gpu_gl_internal.h"
#include "hal/gpu_gl_programs.h"
#include "hal/gpu_internal.h"

namespace hal::gpu::detail {

// ---- The command queue ----

uint64_t GlQueue::Post(std::function<void()> command) {
  uint64_t ticket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(std::move(command));
    ticket = ++posted_;
  }
  wake_.notify_one();
  return ticket;
}

void GlQueue::WaitFor(uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return finished_ >= ticket; });
}

bool GlQueue::WaitFor(uint64_t ticket, std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_.wait_for(lock, timeout, [&] { return finished_ >= ticket; });
}

void GlQueue::Call(std::function<void()> command) {
  uint64_t ticket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(std::move(command));
    ticket = ++posted_;
  }
  wake_.notify_one();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return finished_ >= ticket; });
}

void GlQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !commands_.empty(); });
    if (commands_.empty() && stop_) return;
    // Take every waiting command at once: one lock per batch, not per command.
    std::deque<std::function<void()>> batch;
    batch.swap(commands_);
    lock.unlock();
    for (std::function<void()>& command : batch) command();
    lock.lock();
    finished_ += batch.size();
    done_.notify_all();
  }
}

void GlQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
}

// ---- Formats ----

bool GlFormatOf(Format format, GlFormat* out) {
  GlFormat f;
  switch (format) {
    case Format::kR8G8B8A8Unorm: f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}; break;
    case Format::kB8G8R8A8Unorm: f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; break;
    case Format::kB8G8R8X8Unorm: f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; f.opaqueAlpha = true; break;
    case Format::kR8G8Unorm: f = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE}; break;
    case Format::kR8Unorm: f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE}; break;
    // The typeless 16 bits are the shadow map's depth, sampled as its R16 view.
    case Format::kR16Typeless: f = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT}; f.depth = true; break;
    case Format::kR16Unorm: f = {GL_R16, GL_RED, GL_UNSIGNED_SHORT}; break;
    case Format::kD16Unorm: f = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT}; f.depth = true; break;
    case Format::kR16Uint: f = {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT}; f.integer = true; break;
    case Format::kR24G8Typeless:
    case Format::kD24UnormS8Uint:
    case Format::kR24UnormX8Typeless:
      f = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
      f.depth = f.stencil = f.swapDepth24 = true;
      break;
    case Format::kR32G8X24Typeless:
    case Format::kD32FloatS8X24Uint:
    case Format::kR32FloatX8X24Typeless:
      f = {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
      f.depth = f.stencil = true;
      break;
    case Format::kR32Uint: f = {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT}; f.integer = true; break;
    case Format::kR32Float: f = {GL_R32F, GL_RED, GL_FLOAT}; break;
    case Format::kR32G32Float: f = {GL_RG32F, GL_RG, GL_FLOAT}; break;
    case Format::kR32G32B32Float: f = {GL_RGB32F, GL_RGB, GL_FLOAT}; break;
    case Format::kR32G32B32A32Float: f = {GL_RGBA32F, GL_RGBA, GL_FLOAT}; break;
    case Format::kR16G16B16A16Float: f = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT}; break;
    case Format::kR8G8B8A8Uint: f = {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE}; f.integer = true; break;
    case Format::kBC1Unorm: f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0}; f.compressed = true; break;
    case Format::kBC2Unorm: f = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0}; f.compressed = true; break;
    case Format::kBC3Unorm: f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0}; f.compressed = true; break;
    case Format::kBC7Unorm: f = {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0}; f.compressed = true; break;
    default: return false;
  }
  *out = f;
  return true;
}

int UniformFourthByte(const uint8_t* bytes, size_t rowPitch, uint32_t width, uint32_t rows) {
  if (width == 0 || rows == 0) return -1;
  const uint8_t value = bytes[3];
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* row = bytes + y * rowPitch;
    for (uint32_t x = 0; x < width; ++x)
      if (row[4 * x + 3] != value) return -1;
  }
  return value;
}

namespace {

// Byte order between Direct3D's 24-bit depth with stencil (depth low) and GL's (depth high).
void SwapDepth24(uint8_t* bytes, size_t size, bool toGl) {
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t w;
    std::memcpy(&w, bytes + i, 4);
    w = toGl ? (w << 8) | (w >> 24) : (w >> 8) | (w << 24);
    std::memcpy(bytes + i, &w, 4);
  }
}

// Subresource i of a texture: its mip and slice.
void SplitSubresource(const GlTextureTwin& t, uint32_t sub, uint32_t* mip, uint32_t* slice) {
  *mip = sub % t.levels;
  *slice = sub / t.levels;
}

// Uploads tight rows (block rows for compressed formats) of a region of one subresource (GL thread).
void UploadRegion(const GlTextureTwin& t, uint32_t sub, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                  const uint8_t* bytes, size_t size) {
  uint32_t mip, slice;
  SplitSubresource(t, sub, &mip, &slice);
  std::vector<uint8_t> swapped;
  if (t.format.swapDepth24) {
    swapped.assign(bytes, bytes + size);
    SwapDepth24(swapped.data(), swapped.size(), true);
    bytes = swapped.data();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (t.format.compressed) {
    if (t.target == GL_TEXTURE_2D_ARRAY)
      glCompressedTextureSubImage3D(t.name, static_cast<GLint>(mip), static_cast<GLint>(x), static_cast<GLint>(y),
                                    static_cast<GLint>(slice), static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1,
                                    t.format.internal, static_cast<GLsizei>(size), bytes);
    else
      glCompressedTextureSubImage2D(t.name, static_cast<GLint>(mip), static_cast<GLint>(x), static_cast<GLint>(y),
                                    static_cast<GLsizei>(w), static_cast<GLsizei>(h), t.format.internal,
                                    static_cast<GLsizei>(size), bytes);
  } else if (t.target == GL_TEXTURE_2D_ARRAY) {
    glTextureSubImage3D(t.name, static_cast<GLint>(mip), static_cast<GLint>(x), static_cast<GLint>(y),
                        static_cast<GLint>(slice), static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1,
                        t.format.format, t.format.type, bytes);
  } else {
    glTextureSubImage2D(t.name, static_cast<GLint>(mip), static_cast<GLint>(x), static_cast<GLint>(y),
                        static_cast<GLsizei>(w), static_cast<GLsizei>(h), t.format.format, t.format.type, bytes);
  }
}

// Reads a region of one subresource as tight rows into out (GL thread).
void ReadRegion(const GlTextureTwin& t, uint32_t sub, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t* out,
                size_t size) {
  uint32_t mip, slice;
  SplitSubresource(t, sub, &mip, &slice);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (t.format.compressed)
    glGetCompressedTextureSubImage(t.name, static_cast<GLint>(mip), static_cast<GLint>(x), static_cast<GLint>(y),
                                   static_cast<GLint>(slice), static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1,
                                   static_cast<GLsizei>(size), out);
  else
    glGetTextureSubImage(t.name, static_cast<GLint>(mip), static_cast<GLint>(x), static_cast<GLint>(y),
                         static_cast<GLint>(slice), static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1,
                         t.format.format, t.format.type, static_cast<GLsizei>(size), out);
  if (t.format.swapDepth24) SwapDepth24(out, size, false);
}

GLenum AddressOf(AddressMode mode) {
  switch (mode) {
    case AddressMode::kWrap: return GL_REPEAT;
    case AddressMode::kMirror: return GL_MIRRORED_REPEAT;
    case AddressMode::kBorder: return GL_CLAMP_TO_BORDER;
    case AddressMode::kMirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_CLAMP_TO_EDGE;
  }
}


void SetSampler(GLuint name, const SamplerDesc& d) {
  const bool linear = d.filter != Filter::kPoint;
  // The programs sample one level (the view's most detailed one), as the reference device does.
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressOf(d.addressU)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressOf(d.addressV)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressOf(d.addressW)));
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, d.mipLodBias);
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, d.minLod);
  glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, d.maxLod);
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, d.borderColor);
  // An anisotropic filter samples as the linear one, as on the reference device: the driver's
  // extra taps would move pixels, and on a software driver they cost several passes' worth.
}

struct EglSetup {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  bool robust = false;
};

// The display is one per process and stays initialised once a device has made it: ending it
// ends every context on it, and the driver leaks a little each time it is ended and loaded again.
// EndOpenGLDisplay ends it on request when no device is alive.
struct DisplayRecord {
  std::mutex mutex;
  EGLDisplay display = EGL_NO_DISPLAY;
  int users = 0;
};
DisplayRecord& Display() {
  static DisplayRecord record;
  return record;
}

bool MakeContext(EglSetup* s, std::string* why) {
  DisplayRecord& record = Display();
  std::lock_guard<std::mutex> lock(record.mutex);
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    s->display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (s->display == EGL_NO_DISPLAY) s->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (s->display == EGL_NO_DISPLAY || !eglInitialize(s->display, &major, &minor)) {
    *why = "no EGL display";
    return false;
  }
  record.display = s->display;
  ++record.users;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *why = "EGL offers no OpenGL";
    return false;
  }
  EGLConfig config = EGL_NO_CONFIG_KHR;
  const bool noConfig = epoxy_has_egl_extension(s->display, "EGL_KHR_no_config_context");
  const bool surfaceless = epoxy_has_egl_extension(s->display, "EGL_KHR_surfaceless_context");
  if (!noConfig || !surfaceless) {
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(s->display, want, &config, 1, &count) || count < 1) {
      *why = "no EGL configuration for OpenGL";
      return false;
    }
  }
  s->robust = epoxy_has_egl_extension(s->display, "EGL_EXT_create_context_robustness");
  for (int attempt = 0; attempt < 2 && s->context == EGL_NO_CONTEXT; ++attempt) {
    std::vector<EGLint> attrs = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT};
    if (s->robust && attempt == 0) {
      // Told of a reset (a lost device) rather than left with a dead context.
      attrs.push_back(EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_EXT);
      attrs.push_back(EGL_LOSE_CONTEXT_ON_RESET_EXT);
    }
    attrs.push_back(EGL_NONE);
    s->context = eglCreateContext(s->display, config, EGL_NO_CONTEXT, attrs.data());
    if (s->context == EGL_NO_CONTEXT) s->robust = false;
  }
  if (s->context == EGL_NO_CONTEXT) {
    *why = "no OpenGL 4.5 core context";
    return false;
  }
  if (!surfaceless) {
    const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    s->surface = eglCreatePbufferSurface(s->display, config, size);
  }
  if (!eglMakeCurrent(s->display, s->surface, s->surface, s->context)) {
    *why = "the OpenGL context cannot be made current";
    return false;
  }
  if (epoxy_gl_version() < 45) {
    *why = "the OpenGL context is below version 4.5";
    return false;
  }
  return true;
}

void EndContext(EglSetup* s) {
  DisplayRecord& record = Display();
  std::lock_guard<std::mutex> lock(record.mutex);
  if (s->display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(s->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (s->surface != EGL_NO_SURFACE) eglDestroySurface(s->display, s->surface);
  if (s->context != EGL_NO_CONTEXT) eglDestroyContext(s->display, s->context);
  if (record.users > 0) --record.users;
  eglReleaseThread();
  *s = EglSetup();
}

GLuint Compile(GLenum stage, const char* text, std::string* why) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *why = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint BuildProgram(GlProgramId id, std::string* why) {
  const GlProgramText text = GlProgramSource(id);
  const GLuint vs = Compile(GL_VERTEX_SHADER, text.vertex, why);
  const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, text.fragment, why) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    *why = log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// The failure table's "GLContext" entry stands for a machine without OpenGL 4.5, "GLProgram"
// for a driver that refuses one of the programs.
bool GlRefused(const DeviceOptions& options, const char* what) {
  for (const DeviceOptions::Failure& f : options.failures)
    if (f.call && std::strcmp(f.call, what) == 0) return true;
  return false;
}

}  // namespace

// ---- The device ----

GlDevice* GlDevice::Create(Device* device, std::string* why) {
  if (GlRefused(device->options(), "GLContext")) {
    *why = "no OpenGL 4.5 core context (refused by the device options)";
    return nullptr;
  }
  auto* gl = new GlDevice;
  gl->impl_ = new Impl;
  Impl* impl = gl->impl_;
  impl->device = device;
  // The GL thread makes the context and the programs, says how that went, then serves commands.
  // What it says goes through a record both threads own: the caller may be gone from this frame
  // before the thread has finished signalling.
  struct Answer {
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;
    bool ok = false;
    std::string why;
  };
  auto answer = std::make_shared<Answer>();
  auto setup = std::make_shared<EglSetup>();
  const bool refuseProgram = GlRefused(device->options(), "GLProgram");
  impl->thread = std::thread([impl, setup, answer, refuseProgram] {
    std::string reason;
    bool made = MakeContext(setup.get(), &reason);
    if (made) {
      glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
      for (int i = 0; made && i < static_cast<int>(GlProgramId::kCount); ++i) {
        std::string log;
        impl->programs[i] = refuseProgram ? 0 : BuildProgram(static_cast<GlProgramId>(i), &log);
        if (refuseProgram) log = "refused by the device options";
        if (!impl->programs[i]) {
          reason = "a program does not compile: " + log;
          made = false;
        }
      }
    }
    if (made) {
      impl->display = setup->display;
      impl->context = setup->context;
      impl->surface = setup->surface;
      impl->robust = setup->robust;
      glCreateVertexArrays(1, &impl->vao);
      glBindVertexArray(impl->vao);
      glCreateSamplers(1, &impl->defaultSampler);
      SetSampler(impl->defaultSampler, SamplerDesc());
      SamplerDesc point;
      point.filter = Filter::kPoint;
      glCreateSamplers(1, &impl->defaultNearest);
      SetSampler(impl->defaultNearest, point);
      for (int i = 0; i < static_cast<int>(GlProgramId::kCount); ++i) {
        float texel[4];
        GlMissingTexel(static_cast<GlProgramId>(i), texel);
        glCreateTextures(GL_TEXTURE_2D, 1, &impl->missingTexture[i]);
        glTextureStorage2D(impl->missingTexture[i], 1, GL_RGBA32F, 1, 1);
        glTextureSubImage2D(impl->missingTexture[i], 0, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
      }
      glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &impl->uniformAlign);
      impl->ringSize = 4u << 20;
      glCreateBuffers(1, &impl->ring);
      const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
      glNamedBufferStorage(impl->ring, impl->ringSize, nullptr, flags);
      impl->ringBytes = static_cast<uint8_t*>(glMapNamedBufferRange(impl->ring, 0, impl->ringSize, flags));
      if (!impl->ringBytes) {
        reason = "the uniform ring cannot be mapped";
        made = false;
      }
    }
    {
      std::lock_guard<std::mutex> lock(answer->mutex);
      answer->ok = made;
      answer->why = reason;
      answer->answered = true;
      answer->cv.notify_one();
    }
    if (!made) {
      EndContext(setup.get());
      return;
    }
    impl->queue.Run();
    // Teardown on the thread that owns the context.
    for (auto& [key, fbo] : impl->framebuffers) glDeleteFramebuffers(1, &fbo);
    for (GLuint program : impl->programs)
      if (program) glDeleteProgram(program);
    for (GLuint texture : impl->missingTexture)
      if (texture) glDeleteTextures(1, &texture);
    for (GLsync& fence : impl->ringFence)
      if (fence) glDeleteSync(fence);
    glUnmapNamedBuffer(impl->ring);
    glDeleteBuffers(1, &impl->ring);
    glDeleteSamplers(1, &impl->defaultSampler);
    glDeleteSamplers(1, &impl->defaultNearest);
    glDeleteVertexArrays(1, &impl->vao);
    EndContext(setup.get());
  });
  bool ok = false;
  {
    std::unique_lock<std::mutex> lock(answer->mutex);
    answer->cv.wait(lock, [&] { return answer->answered; });
    ok = answer->ok;
    if (!ok) *why = answer->why;
  }
  if (!ok) {
    impl->thread.join();
    delete impl;
    gl->impl_ = nullptr;
    delete gl;
    return nullptr;
  }
  return gl;
}

GlDevice::~GlDevice() {
  if (!impl_) return;
  impl_->queue.Stop();
  impl_->thread.join();
  delete impl_;
}

void GlDevice::Impl::ForgetTexture(GLuint name) {
  for (auto it = framebuffers.begin(); it != framebuffers.end();) {
    bool uses = false;
    for (size_t i = 0; i < it->first.size(); i += 2) uses = uses || static_cast<GLuint>(it->first[i]) == name;
    if (uses) {
      glDeleteFramebuffers(1, &it->second);
      if (cache.framebuffer == it->second) cache.framebuffer = ~0u;
      it = framebuffers.erase(it);
    } else {
      ++it;
    }
  }
}

GLuint GlDevice::Impl::Framebuffer(const std::vector<uint64_t>& key, GlTextureTwin* const* colors,
                                   const uint32_t* colorMips, int colorCount, GlTextureTwin* depth,
                                   uint32_t depthMip) {
  auto found = framebuffers.find(key);
  if (found != framebuffers.end()) return found->second;
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  GLenum buffers[kTargetSlots];
  for (int i = 0; i < colorCount; ++i) {
    buffers[i] = GL_NONE;
    if (!colors[i]) continue;
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0 + i, colors[i]->name, static_cast<GLint>(colorMips[i]));
    buffers[i] = GL_COLOR_ATTACHMENT0 + i;
  }
  glNamedFramebufferDrawBuffers(fbo, colorCount, buffers);
  if (depth)
    glNamedFramebufferTexture(fbo, depth->format.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              depth->name, static_cast<GLint>(depthMip));
  framebuffers.emplace(key, fbo);
  return fbo;
}

void GlDevice::Impl::BlitColor(GlTextureTwin* from, uint32_t fromMip, const Box& box, GlTextureTwin* to,
                               uint32_t toMip, uint32_t x, uint32_t y) {
  Settle(from);
  // A blit over the whole level replaces every byte of it.
  if (x == 0 && y == 0 && box.right - box.left >= std::max(1u, to->width >> toMip) &&
      box.bottom - box.top >= std::max(1u, to->height >> toMip))
    to->pendingFourthByte = -1;
  else
    Settle(to);
  const GLuint read = Framebuffer({from->name, fromMip, 0, 0}, &from, &fromMip, 1, nullptr, 0);
  const GLuint draw = Framebuffer({to->name, toMip, 0, 0}, &to, &toMip, 1, nullptr, 0);
  // A blit obeys the scissor and the write masks: open them; the next draw sets its own.
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glNamedFramebufferReadBuffer(read, GL_COLOR_ATTACHMENT0);
  glBlitNamedFramebuffer(read, draw, static_cast<GLint>(box.left), static_cast<GLint>(box.top),
                         static_cast<GLint>(box.right), static_cast<GLint>(box.bottom), static_cast<GLint>(x),
                         static_cast<GLint>(y), static_cast<GLint>(x + (box.right - box.left)),
                         static_cast<GLint>(y + (box.bottom - box.top)), GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void GlDevice::Impl::Settle(GlTextureTwin* texture) {
  if (texture->pendingFourthByte < 0) return;
  uint32_t mip = 0;
  const GLuint fbo = Framebuffer({texture->name, mip, 0, 0}, &texture, &mip, 1, nullptr, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  const float colour[4] = {0, 0, 0, static_cast<float>(texture->pendingFourthByte) / 255.0f};
  glClearNamedFramebufferfv(fbo, GL_COLOR, 0, colour);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  texture->pendingFourthByte = -1;
}

uint32_t GlDevice::Impl::RingAlloc(uint32_t bytes) {
  const uint32_t align = static_cast<uint32_t>(std::max(uniformAlign, 16));
  uint32_t at = (ringAt + align - 1) / align * align;
  const uint32_t quarter = ringSize / 4;
  if (at + bytes > ringSize) at = 0;
  // Entering a new quarter: the draws that read it last time round must be done.
  const uint32_t from = ringAt / quarter, to = (at + bytes - 1) / quarter;
  if (at == 0 || from != to) {
    for (uint32_t q = (at == 0 ? 0 : from + 1); q <= to && q < 4; ++q) {
      // Fence the quarter being left so its turn comes round safely.
      if (ringFence[q]) {
        glClientWaitSync(ringFence[q], GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        glDeleteSync(ringFence[q]);
        ringFence[q] = nullptr;
      }
    }
    const uint32_t left = std::min(ringAt / quarter, 3u);
    if (!ringFence[left]) ringFence[left] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  }
  ringAt = at + bytes;
  return at;
}

void GlDevice::OnBuffer(Buffer* buffer) {
  auto* twin = new GlBufferTwin;
  twin->size = buffer->desc().byteWidth;
  twin->dirty.push_back({0, twin->size});
  buffer->SetGlObject(twin);
  const bool dynamic = buffer->desc().usage == Usage::kDynamic;
  impl_->queue.Post([twin, dynamic] {
    glCreateBuffers(1, &twin->name);
    glNamedBufferData(twin->name, twin->size, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  });
}

bool GlDevice::InGl(const Texture2D* texture) {
  return texture && texture->glObject() && texture->desc().usage != Usage::kStaging;
}

void GlDevice::OnTexture(Texture2D* texture, const SubresourceData* data) {
  const Texture2DDesc& d = texture->desc();
  GlFormat format;
  if (d.usage == Usage::kStaging || !GlFormatOf(d.format, &format)) return;  // lives in CPU memory only
  auto* twin = new GlTextureTwin;
  twin->format = format;
  twin->halFormat = d.format;
  twin->width = d.width;
  twin->height = d.height;
  twin->levels = d.mipLevels;
  twin->slices = d.arraySize;
  twin->target = d.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
  // Storage starts as zeros, or the initial bytes.
  if (format.opaqueAlpha && texture->SubresourceCount() == 1) {
    const Subresource& level = texture->Level(0);
    twin->fourthByte = data && data[0].data ? UniformFourthByte(level.bytes, level.rowPitch, level.width, level.height) : 0;
  }
  texture->SetGlObject(twin);
  // The initial bytes as the reference side holds them, for the subresources that had some.
  std::vector<std::vector<uint8_t>> initial;
  for (uint32_t i = 0; i < texture->SubresourceCount(); ++i) {
    const Subresource& level = texture->Level(i);
    initial.emplace_back(data && data[i].data ? std::vector<uint8_t>(level.bytes, level.bytes + level.size)
                                              : std::vector<uint8_t>());
  }
  impl_->queue.Post([twin, initial = std::move(initial)] {
    glCreateTextures(twin->target, 1, &twin->name);
    if (twin->target == GL_TEXTURE_2D_ARRAY)
      glTextureStorage3D(twin->name, static_cast<GLsizei>(twin->levels), twin->format.internal,
                         static_cast<GLsizei>(twin->width), static_cast<GLsizei>(twin->height),
                         static_cast<GLsizei>(twin->slices));
    else
      glTextureStorage2D(twin->name, static_cast<GLsizei>(twin->levels), twin->format.internal,
                         static_cast<GLsizei>(twin->width), static_cast<GLsizei>(twin->height));
    glTextureParameteri(twin->name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(twin->levels) - 1);
    if (twin->format.opaqueAlpha) glTextureParameteri(twin->name, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (twin->format.depth) glTextureParameteri(twin->name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    // Storage starts undefined: the reference device's starts as zeros.
    for (uint32_t i = 0; i < initial.size(); ++i) {
      uint32_t mip, slice;
      SplitSubresource(*twin, i, &mip, &slice);
      const uint32_t w = std::max(1u, twin->width >> mip), h = std::max(1u, twin->height >> mip);
      if (!initial[i].empty()) {
        UploadRegion(*twin, i, 0, 0, w, h, initial[i].data(), initial[i].size());
      } else if (!twin->format.compressed) {
        const uint8_t zeros[16] = {};
        if (twin->target == GL_TEXTURE_2D_ARRAY)
          glClearTexSubImage(twin->name, static_cast<GLint>(mip), 0, 0, static_cast<GLint>(slice),
                             static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1, twin->format.format,
                             twin->format.type, zeros);
        else
          glClearTexImage(twin->name, static_cast<GLint>(mip), twin->format.format, twin->format.type, zeros);
      }
    }
  });
}

void GlDevice::OnSampler(SamplerState* sampler) {
  auto* twin = new GlSamplerTwin;
  sampler->SetGlObject(twin);
  const SamplerDesc desc = sampler->desc();
  impl_->queue.Post([twin, desc] {
    glCreateSamplers(1, &twin->name);
    SetSampler(twin->name, desc);
    SamplerDesc point = desc;
    point.filter = Filter::kPoint;
    glCreateSamplers(1, &twin->nearest);
    SetSampler(twin->nearest, point);
  });
}

void GlDevice::OnQuery(Query* query) {
  auto* twin = new GlQueryTwin;
  twin->kind = query->queryKind();
  query->SetGlObject(twin);
  if (twin->kind == QueryKind::kEvent) return;
  impl_->queue.Post([twin] {
    glCreateQueries(twin->kind == QueryKind::kOcclusion ? GL_SAMPLES_PASSED : GL_TIMESTAMP, 1, &twin->name);
  });
}

void GlDevice::Retire(GlObject* twin) {
  Impl* impl = impl_;
  impl_->queue.Post([impl, twin] {
    if (auto* b = dynamic_cast<GlBufferTwin*>(twin)) {
      glDeleteBuffers(1, &b->name);
    } else if (auto* t = dynamic_cast<GlTextureTwin*>(twin)) {
      impl->ForgetTexture(t->name);
      glDeleteTextures(1, &t->name);
      if (t->presented) {
        impl->ForgetTexture(t->presented->name);
        glDeleteTextures(1, &t->presented->name);
        delete t->presented;
      }
    } else if (auto* s = dynamic_cast<GlSamplerTwin*>(twin)) {
      glDeleteSamplers(1, &s->name);
      glDeleteSamplers(1, &s->nearest);
    } else if (auto* q = dynamic_cast<GlQueryTwin*>(twin)) {
      if (q->name) glDeleteQueries(1, &q->name);
      if (q->fence) glDeleteSync(q->fence);
    }
    delete twin;
  });
}

void GlDevice::BufferWritten(Buffer* buffer, uint32_t begin, uint32_t end) {
  auto* twin = static_cast<GlBufferTwin*>(buffer->glObject());
  if (!twin || begin >= end) return;
  end = std::min(end, twin->size);
  // Merge [begin, end) into the sorted, disjoint dirty ranges.
  std::vector<std::pair<uint32_t, uint32_t>> merged;
  bool placed = false;
  for (const auto& r : twin->dirty) {
    if (r.second < begin) {
      merged.push_back(r);
    } else if (r.first > end) {
      if (!placed) merged.push_back({begin, end}), placed = true;
      merged.push_back(r);
    } else {
      begin = std::min(begin, r.first);
      end = std::max(end, r.second);
    }
  }
  if (!placed) merged.push_back({begin, end});
  twin->dirty.swap(merged);
}

void GlDevice::TextureWritten(Texture2D* texture, uint32_t subresource, const Box* box) {
  if (!InGl(texture) || subresource >= texture->SubresourceCount()) return;
  auto* twin = static_cast<GlTextureTwin*>(texture->glObject());
  const Subresource& level = texture->Level(subresource);
  Box b = box ? *box : Box{0, 0, 0, level.width, level.height, 1};
  b.right = std::min(b.right, level.width);
  b.bottom = std::min(b.bottom, level.height);
  if (b.left >= b.right || b.top >= b.bottom) return;
  const Format format = texture->desc().format;
  const bool blocks = FormatIsBlockCompressed(format);
  const uint32_t unit = FormatElementBytes(format);
  const uint32_t x0 = blocks ? b.left / 4 * unit : b.left * unit;
  const uint32_t y0 = blocks ? b.top / 4 : b.top;
  const uint32_t rows = FormatRowCount(format, b.bottom - b.top);
  const uint32_t bytes = std::min(FormatRowBytes(format, b.right - b.left), level.rowPitch - x0);
  std::vector<uint8_t> region(static_cast<size_t>(rows) * bytes);
  for (uint32_t r = 0; r < rows && y0 + r < level.rowCount; ++r)
    std::memcpy(region.data() + static_cast<size_t>(r) * bytes,
                level.bytes + static_cast<size_t>(y0 + r) * level.rowPitch + x0, bytes);
  if (twin->fourthByte >= 0 || (twin->format.opaqueAlpha && texture->SubresourceCount() == 1)) {
    const bool whole = b.left == 0 && b.top == 0 && b.right == level.width && b.bottom == level.height;
    const int value = UniformFourthByte(region.data(), bytes, b.right - b.left, rows);
    twin->fourthByte = whole || value == twin->fourthByte ? value : -1;
  }
  // Compressed uploads name whole blocks: a box to the level's edge may end inside a block.
  uint32_t w = b.right - b.left, h = b.bottom - b.top;
  if (blocks) {
    w = std::min(level.width - b.left, (w + 3) / 4 * 4);
    h = std::min(level.height - b.top, (h + 3) / 4 * 4);
  }
  Impl* impl = impl_;
  impl_->queue.Post([impl, twin, subresource, b, w, h, region = std::move(region)] {
    impl->Settle(twin);
    UploadRegion(*twin, subresource, b.left, b.top, w, h, region.data(), region.size());
  });
}

void GlDevice::CopyTexture(Texture2D* dest, uint32_t destSub, uint32_t x, uint32_t y, Texture2D* source,
                           uint32_t sourceSub, const Box* box) {
  const Subresource& sl = source->Level(sourceSub);
  const Box b = box ? *box : Box{0, 0, 0, sl.width, sl.height, 1};
  const bool fromGl = InGl(source), toGl = InGl(dest);
  if (fromGl && toGl) {
    auto* s = static_cast<GlTextureTwin*>(source->glObject());
    auto* d = static_cast<GlTextureTwin*>(dest->glObject());
    // Every copy here moves the source's fourth bytes: a copy over the whole level leaves the
    // destination the source's byte, a smaller one keeps a known byte only where both agree.
    const Subresource& dl = dest->Level(destSub);
    const bool wholeLevel = x == 0 && y == 0 && b.right - b.left >= dl.width && b.bottom - b.top >= dl.height;
    if (wholeLevel || s->fourthByte != d->fourthByte)
      d->fourthByte = wholeLevel && dest->SubresourceCount() == 1 ? s->fourthByte : -1;
    Impl* impl = impl_;
    impl_->queue.Post([impl, s, d, destSub, x, y, sourceSub, b] {
      uint32_t smip, sslice, dmip, dslice;
      SplitSubresource(*s, sourceSub, &smip, &sslice);
      SplitSubresource(*d, destSub, &dmip, &dslice);
      // Between colour textures of one format a blit is the copy the driver keeps in line with
      // the draws; copying the images directly would wait for every draw before it.
      const bool blit = s->target == GL_TEXTURE_2D && d->target == GL_TEXTURE_2D && s->halFormat == d->halFormat &&
                        !s->format.compressed && !s->format.depth && !s->format.integer;
      if (blit) {
        impl->BlitColor(s, smip, b, d, dmip, x, y);
        return;
      }
      impl->Settle(s);
      impl->Settle(d);
      glCopyImageSubData(s->name, s->target, static_cast<GLint>(smip), static_cast<GLint>(b.left),
                         static_cast<GLint>(b.top), static_cast<GLint>(sslice), d->name, d->target,
                         static_cast<GLint>(dmip), static_cast<GLint>(x), static_cast<GLint>(y),
                         static_cast<GLint>(dslice), static_cast<GLsizei>(b.right - b.left),
                         static_cast<GLsizei>(b.bottom - b.top), 1);
    });
  } else if (fromGl) {
    // Into CPU memory: read the region back now, into the destination's bytes.
    auto* s = static_cast<GlTextureTwin*>(source->glObject());
    Subresource& dl = dest->Level(destSub);
    const Format format = dest->desc().format;
    const bool blocks = FormatIsBlockCompressed(format);
    const uint32_t unit = FormatElementBytes(format);
    const uint32_t rows = FormatRowCount(format, b.bottom - b.top);
    const uint32_t bytes = FormatRowBytes(format, b.right - b.left);
    std::vector<uint8_t> region(static_cast<size_t>(rows) * bytes);
    impl_->queue.Call([&] {
      impl_->Settle(s);
      ReadRegion(*s, sourceSub, b.left, b.top, b.right - b.left, b.bottom - b.top, region.data(), region.size()); });
    const uint32_t scale = blocks ? 4 : 1;
    for (uint32_t r = 0; r < rows && y / scale + r < dl.rowCount; ++r)
      std::memcpy(dl.bytes + static_cast<size_t>(y / scale + r) * dl.rowPitch + x / scale * unit,
                  region.data() + static_cast<size_t>(r) * bytes, std::min(bytes, dl.rowPitch - x / scale * unit));
    ContentWritten(dl);
  } else if (toGl) {
    // From CPU memory: the reference side has copied the bytes; they go up.
    const Box written{x, y, 0, x + (b.right - b.left), y + (b.bottom - b.top), 1};
    TextureWritten(dest, destSub, &written);
  }
}

void GlDevice::ClearTarget(RenderTargetView* view, const float color[4]) {
  auto* twin = static_cast<GlTextureTwin*>(view->texture()->glObject());
  if (!InGl(view->texture())) return;
  const uint32_t mip = view->desc().mipSlice;
  // An X8 target's fourth byte clears to one, as the reference device writes it.
  std::array<float, 4> c{color[0], color[1], color[2], twin->format.opaqueAlpha ? 1.0f : color[3]};
  if (twin->format.opaqueAlpha && view->texture()->SubresourceCount() == 1) twin->fourthByte = 255;
  Impl* impl = impl_;
  impl_->queue.Post([impl, twin, mip, c] {
    // Through a framebuffer: the driver queues the clear with the draws, where clearing the
    // texture directly would wait for every draw before it.
    const std::vector<uint64_t> key = {twin->name, mip, 0, 0};
    GlTextureTwin* color = twin;
    const GLuint fbo = impl->Framebuffer(key, &color, &mip, 1, nullptr, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (twin->format.integer) {
      const GLuint u[4] = {static_cast<GLuint>(c[0]), static_cast<GLuint>(c[1]), static_cast<GLuint>(c[2]),
                           static_cast<GLuint>(c[3])};
      glClearNamedFramebufferuiv(fbo, GL_COLOR, 0, u);
    } else {
      glClearNamedFramebufferfv(fbo, GL_COLOR, 0, c.data());
    }
    twin->pendingFourthByte = -1;
  });
}

void GlDevice::ClearDepth(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
  auto* twin = static_cast<GlTextureTwin*>(view->texture()->glObject());
  if (!InGl(view->texture()) || !twin->format.depth) return;
  const uint32_t mip = view->desc().mipSlice;
  Impl* impl = impl_;
  const float d = std::clamp(depth, 0.0f, 1.0f);
  impl_->queue.Post([impl, twin, mip, flags, d, stencil] {
    const std::vector<uint64_t> key = {twin->name, mip, 0xFFFFFFFFull};
    GlTextureTwin* none = nullptr;
    const uint32_t zero = 0;
    const GLuint fbo = impl->Framebuffer(key, &none, &zero, 0, twin, mip);
    // Clears obey the write masks and the scissor: open them, and let the next draw set its own.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    const GLint s = stencil;
    if ((flags & kClearDepth) && (flags & kClearStencil) && twin->format.stencil)
      glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, d, s);
    else if (flags & kClearDepth)
      glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &d);
    else if ((flags & kClearStencil) && twin->format.stencil)
      glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
  });
}

void GlDevice::Begin(Query* query) {
  auto* twin = static_cast<GlQueryTwin*>(query->glObject());
  if (!twin || twin->kind != QueryKind::kOcclusion) return;
  twin->ready.store(false, std::memory_order_release);
  impl_->queue.Post([twin] { glBeginQuery(GL_SAMPLES_PASSED, twin->name); });
}

void GlDevice::End(Query* query) {
  auto* twin = static_cast<GlQueryTwin*>(query->glObject());
  if (!twin) return;
  twin->ready.store(false, std::memory_order_release);
  impl_->queue.Post([twin] {
    switch (twin->kind) {
      case QueryKind::kOcclusion: glEndQuery(GL_SAMPLES_PASSED); break;
      case QueryKind::kTimestamp: glQueryCounter(twin->name, GL_TIMESTAMP); break;
      default: break;
    }
    if (twin->fence) glDeleteSync(twin->fence);
    twin->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
  });
}

Result GlDevice::GetData(Query* query, uint64_t* answer) {
  auto* twin = static_cast<GlQueryTwin*>(query->glObject());
  if (!twin) return kNotReady;
  if (twin->ready.load(std::memory_order_acquire)) {
    *answer = twin->answer.load(std::memory_order_acquire);
    return kOk;
  }
  // Ask once; the answer comes back through the twin. A poll that finds no answer yet waits a
  // little for it, asleep in the driver, and so does the caller for the poll: one who asks again
  // and again until the answer comes then sleeps rather than spins beside the driver's threads.
  if (!twin->polling.exchange(true, std::memory_order_acq_rel)) {
    const uint64_t ticket = impl_->queue.Post([twin] {
      constexpr GLuint64 kPollWaitNs = 1000000;
      bool done = false;
      uint64_t value = 0;
      if (twin->kind == QueryKind::kEvent) {
        if (!twin->fence) {
          done = true;
        } else {
          const GLenum state = glClientWaitSync(twin->fence, GL_SYNC_FLUSH_COMMANDS_BIT, kPollWaitNs);
          done = state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
        }
        value = 1;
      } else {
        GLuint available = 0;
        glGetQueryObjectuiv(twin->name, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available && twin->fence) {
          glClientWaitSync(twin->fence, GL_SYNC_FLUSH_COMMANDS_BIT, kPollWaitNs);
          glGetQueryObjectuiv(twin->name, GL_QUERY_RESULT_AVAILABLE, &available);
        } else if (!available) {
          glFlush();
        }
        if (available) glGetQueryObjectui64v(twin->name, GL_QUERY_RESULT, &value);
        done = available != 0;
      }
      if (done) {
        twin->answer.store(value, std::memory_order_release);
        twin->ready.store(true, std::memory_order_release);
      }
      twin->polling.store(false, std::memory_order_release);
    });
    twin->pollTicket.store(ticket, std::memory_order_release);
  }
  const uint64_t ticket = twin->pollTicket.load(std::memory_order_acquire);
  if (ticket && impl_->queue.WaitFor(ticket, std::chrono::milliseconds(2)) &&
      twin->ready.load(std::memory_order_acquire)) {
    *answer = twin->answer.load(std::memory_order_acquire);
    return kOk;
  }
  return kNotReady;
}

void GlDevice::Flush() {
  impl_->queue.Post([] { glFlush(); });
}

Result GlDevice::ReadBack(Texture2D* texture) {
  if (!InGl(texture)) return kOk;
  auto* twin = static_cast<GlTextureTwin*>(texture->glObject());
  impl_->queue.Call([&] {
    impl_->Settle(twin);
    for (uint32_t i = 0; i < texture->SubresourceCount(); ++i) {
      Subresource& level = texture->Level(i);
      ReadRegion(*twin, i, 0, 0, level.width, level.height, level.bytes, level.size);
      ContentWritten(level);
      ContentBytesMatch(level);
    }
  });
  return kOk;
}

bool GlDevice::Present(Texture2D* backBuffer, bool show) {
  if (impl_->lost.load(std::memory_order_acquire)) return false;
  Impl* impl = impl_;
  // The failure table's "GLReset" stands for a reset the driver reports.
  if (impl_->device->ShouldFail("GLReset")) {
    impl_->lost.store(true, std::memory_order_release);
    return false;
  }
  if (!InGl(backBuffer)) return true;
  auto* twin = static_cast<GlTextureTwin*>(backBuffer->glObject());
  if (show) {
    twin->presentedUnread = false;
    impl_->queue.Call([&] {
      if (impl->robust && glGetGraphicsResetStatus() != GL_NO_ERROR) {
        impl->lost.store(true, std::memory_order_release);
        return;
      }
      impl->Settle(twin);
      Subresource& level = backBuffer->Level(0);
      ReadRegion(*twin, 0, 0, 0, level.width, level.height, level.bytes, level.size);
      ContentWritten(level);
      ContentBytesMatch(level);
    });
    return !impl_->lost.load(std::memory_order_acquire);
  }
  // Nobody looks at this picture now: GL copies it aside in line with the draws, and the next
  // frame's calls go on while it is drawn.
  twin->presentedUnread = true;
  const uint64_t ticket = impl_->queue.Post([impl, twin] {
    if (impl->robust && glGetGraphicsResetStatus() != GL_NO_ERROR) {
      impl->lost.store(true, std::memory_order_release);
      return;
    }
    if (!twin->presented) {
      // Field by field: presentedUnread is the caller's and may be written while this runs.
      auto* copy = new GlTextureTwin;
      copy->target = twin->target;
      copy->format = twin->format;
      copy->halFormat = twin->halFormat;
      copy->width = twin->width;
      copy->height = twin->height;
      twin->presented = copy;
      glCreateTextures(GL_TEXTURE_2D, 1, &twin->presented->name);
      glTextureStorage2D(twin->presented->name, 1, twin->format.internal, static_cast<GLsizei>(twin->width),
                         static_cast<GLsizei>(twin->height));
    }
    impl->BlitColor(twin, 0, Box{0, 0, 0, twin->width, twin->height, 1}, twin->presented, 0, 0, 0);
    glFlush();
  });
  // At most two frames ahead of GL.
  const uint64_t older = impl_->presentTickets[impl_->presents % 2];
  impl_->presentTickets[impl_->presents % 2] = ticket;
  ++impl_->presents;
  if (older) impl_->queue.WaitFor(older);
  return !impl_->lost.load(std::memory_order_acquire);
}

void GlDevice::ReadPresented(Texture2D* backBuffer) {
  if (!InGl(backBuffer)) return;
  auto* twin = static_cast<GlTextureTwin*>(backBuffer->glObject());
  if (!twin->presentedUnread) return;
  twin->presentedUnread = false;
  impl_->queue.Call([&] {
    if (!twin->presented) return;
    Subresource& level = backBuffer->Level(0);
    ReadRegion(*twin->presented, 0, 0, 0, level.width, level.height, level.bytes, level.size);
    ContentWritten(level);
  });
}

}  // namespace hal::gpu::detail

namespace hal::gpu {

bool EndOpenGLDisplay() {
  detail::DisplayRecord& record = detail::Display();
  std::lock_guard<std::mutex> lock(record.mutex);
  if (record.display == EGL_NO_DISPLAY || record.users > 0) return false;
  eglTerminate(record.display);
  record.display = EGL_NO_DISPLAY;
  return true;
}

std::string OpenGLRendererName() {
  if (detail::GlRefused(DefaultDeviceOptions(), "GLContext")) return "";
  std::string name;
  std::thread probe([&name] {
    detail::EglSetup setup;
    std::string why;
    if (detail::MakeContext(&setup, &why))
      if (const GLubyte* text = glGetString(GL_RENDERER)) name = reinterpret_cast<const char*>(text);
    detail::EndContext(&setup);
  });
  probe.join();
  return name;
}

bool IsSoftwareRenderer(const std::string& renderer) {
  return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
}

}  // namespace hal::gpu
