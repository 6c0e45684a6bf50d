#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <map>
#include <mutex>
#include <unordered_set>

#include "hal/gpu.h"
#include "hal/gpu_gl.h"
#include "hal/gpu_capture.h"
#include "hal/gpu_internal.h"
#include "hal/gpu_raster_pool.h"
#include "hal/vmem.h"
#include "hal/thread.h"
#include "hal/image.h"
#include "hal/window.h"

namespace hal::gpu {

using detail::Log;
using detail::Name;
using detail::Printf;

namespace {

constexpr uint32_t kMaxTextureSize = 16384;
constexpr uint32_t kMaxConstantBufferBytes = 65536;

DeviceOptions& Defaults() {
  static DeviceOptions options;
  return options;
}

bool IsViewable(Format view, Format resource) {
  return view == resource || detail::SameFamily(view, resource);
}

// Why a render-target or depth-stencil view of the resource is refused; null where it is not.
// An unknown format in the description takes the texture's.
template <typename Desc>
const char* TargetViewRefusal(Resource* resource, Desc* d, uint32_t bindFlag, const char* unbound,
                              bool (*formatUsable)(Format)) {
  if (!resource || resource->kind() != Object::Kind::kTexture2D) return "not a texture";
  const Texture2DDesc& t = static_cast<Texture2D*>(resource)->desc();
  if (d->format == Format::kUnknown) d->format = t.format;
  if (!(t.bindFlags & bindFlag)) return unbound;
  if (!formatUsable(d->format) || !IsViewable(d->format, t.format)) return "format";
  if (d->mipSlice >= t.mipLevels) return "level";
  if ((d->dimension == ViewDimension::kTexture2DMS) != (t.sampleCount > 1)) return "dimension";
  return nullptr;
}

}  // namespace

DeviceOptions& DefaultDeviceOptions() { return Defaults(); }
void ResetDefaultDeviceOptions() { Defaults() = DeviceOptions(); }

// ---- Objects ----

Object::Object(Kind kind, Device* device) : kind_(kind), device_(device), serial_(0) {
  if (device && kind != Kind::kDevice && kind != Kind::kContext) {
    // A child keeps its device alive, as the driver's objects do.
    device->AddRef();
    device->live_.fetch_add(1, std::memory_order_acq_rel);
  }
  // The device is still being built when its own base is: it has serial 0.
  if (device && kind != Kind::kDevice) serial_ = device->nextSerial_.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object() {
  if (gl_ && device_ && device_->gl()) device_->gl()->Retire(gl_);
  if (device_ && kind_ != Kind::kDevice && kind_ != Kind::kContext) {
    device_->ForgetLive(this);
    device_->live_.fetch_sub(1, std::memory_order_acq_rel);
    device_->Release();
  }
}

uint32_t Object::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

bool Object::TryAddRef() {
  uint32_t count = refs_.load(std::memory_order_acquire);
  while (count != 0)
    if (refs_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  return false;
}

uint32_t Object::Release() {
  const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

bool Resource::mapped(uint32_t subresource) const {
  return subresource < mappedFlags_.size() && mappedFlags_[subresource] != 0;
}

namespace {

// Zero-filled storage of a resource. Large blocks are mapped pages, untouched until written
// (the streaming buffers and display-sized targets are big); a sanitizer's allocator would
// instead clear and track every byte of them when they come and go.
constexpr size_t kMappedStorage = size_t{1} << 20;

uint8_t* NewStorage(size_t bytes) {
  if (bytes >= kMappedStorage) {
    // A level of a few large pages or more is written through whole: on large pages it maps in
    // a few faults rather than one per small page.
    const size_t large = VmemLargePageSize();
    const bool onLarge = large > 0 && bytes >= 2 * large;
    void* block = VmemMap(bytes, onLarge ? large : 0);
    if (block && onLarge) VmemPreferLargePages(block, bytes);
    return static_cast<uint8_t*>(block);
  }
  return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
}

void FreeStorage(uint8_t* block, size_t bytes) {
  if (!block) return;
  if (bytes >= kMappedStorage) {
    VmemUnmap(block, bytes);
  } else {
    std::free(block);
  }
}

}  // namespace

Buffer::Buffer(Device* device, const BufferDesc& desc) : Resource(Kind::kBuffer, device), desc_(desc) {
  bytes_ = NewStorage(desc.byteWidth);
  mappedFlags_.assign(1, 0);
}

Buffer::~Buffer() { FreeStorage(bytes_, desc_.byteWidth); }

Texture2D::Texture2D(Device* device, const Texture2DDesc& desc) : Resource(Kind::kTexture2D, device), desc_(desc) {
  desc_.mipLevels = detail::LevelCount(desc);
}

Texture2D::~Texture2D() {
  detail::RunHeldDrawsOf(device());
  for (Subresource& level : levels_) FreeStorage(level.bytes, level.size);
}

const Subresource& Texture2D::Level(uint32_t subresource) const {
  detail::RunHeldDrawsOf(device());
  return levels_[subresource];
}

Subresource& Texture2D::Level(uint32_t subresource) {
  detail::RunHeldDrawsOf(device());
  return levels_[subresource];
}

bool Texture2D::Allocate() {
  for (uint32_t slice = 0; slice < desc_.arraySize; ++slice) {
    for (uint32_t mip = 0; mip < desc_.mipLevels; ++mip) {
      Subresource level{};
      level.width = std::max(1u, desc_.width >> mip);
      level.height = std::max(1u, desc_.height >> mip);
      level.rowPitch = FormatRowBytes(desc_.format, level.width);
      level.rowCount = FormatRowCount(desc_.format, level.height);
      level.size = static_cast<size_t>(level.rowPitch) * level.rowCount;
      level.bytes = NewStorage(level.size);
      levels_.push_back(level);
      if (!level.bytes) return false;
      // New storage is zero bytes.
      static constexpr uint8_t kZero[16] = {};
      detail::ContentFilled(levels_.back(), kZero, sizeof kZero);
      // The OpenGL device clears its storage to zeros too, except a compressed level's.
      if (!FormatIsBlockCompressed(desc_.format)) detail::ContentBytesMatch(levels_.back());
    }
  }
  mappedFlags_.assign(levels_.size(), 0);
  return true;
}

ShaderResourceView::ShaderResourceView(Device* device, Resource* resource, const ShaderResourceViewDesc& desc)
    : Object(Kind::kShaderResourceView, device), resource_(resource), desc_(desc) {
  resource_->AddRef();
}
ShaderResourceView::~ShaderResourceView() { resource_->Release(); }

RenderTargetView::RenderTargetView(Device* device, Texture2D* texture, const RenderTargetViewDesc& desc)
    : Object(Kind::kRenderTargetView, device), texture_(texture), desc_(desc) {
  texture_->AddRef();
}
RenderTargetView::~RenderTargetView() { texture_->Release(); }

DepthStencilView::DepthStencilView(Device* device, Texture2D* texture, const DepthStencilViewDesc& desc)
    : Object(Kind::kDepthStencilView, device), texture_(texture), desc_(desc) {
  texture_->AddRef();
}
DepthStencilView::~DepthStencilView() { texture_->Release(); }

KnownShader KnownShaderOf(Stage stage, const void* code, size_t size) {
  char creator[32];
  if (stage != Stage::kVertex || !ReflectCreator(code, size, creator, sizeof creator)) return KnownShader::kNone;
  if (std::strcmp(creator, kMeshShaderCreator) == 0 || std::strcmp(creator, kBasic3DShaderCreator) == 0)
    return KnownShader::kMesh;
  if (std::strcmp(creator, kSkinnedMeshShaderCreator) == 0) return KnownShader::kSkinnedMesh;
  if (std::strcmp(creator, kCopyShaderCreator) == 0) return KnownShader::kCopy;
  if (std::strcmp(creator, kCompositeShaderCreator) == 0) return KnownShader::kComposite;
  for (int i = 1; i < static_cast<int>(PostProgram::kCount); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "velmarch %s_vv", PostProgramName(static_cast<PostProgram>(i)));
    if (std::strcmp(creator, name) == 0) return KnownShader::kPost;
  }
  return KnownShader::kNone;
}

const char* PostProgramName(PostProgram program) {
  static const char* const kNames[] = {nullptr, "zconv", "ssao",  "blur", "dofp", "dofpe", "dof1",
                                       "dofb",  "glare", "lumi2", "aa",   "grad", "vlmt"};
  static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(PostProgram::kCount));
  const int i = static_cast<int>(program);
  return i > 0 && i < static_cast<int>(PostProgram::kCount) ? kNames[i] : nullptr;
}

PostProgram PostProgramOf(Stage stage, const void* code, size_t size) {
  char creator[32];
  if (stage != Stage::kPixel || !ReflectCreator(code, size, creator, sizeof creator)) return PostProgram::kNone;
  for (int i = 1; i < static_cast<int>(PostProgram::kCount); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "velmarch %s_p", PostProgramName(static_cast<PostProgram>(i)));
    if (std::strcmp(creator, name) == 0) return static_cast<PostProgram>(i);
  }
  return PostProgram::kNone;
}

const char* VertexInputSemantic(int k) {
  static const char* const kSemantics[kVertexInputKinds] = {"POSITION", "COLOR", "TEXCOORD", "BLENDWEIGHT",
                                                            "BLENDINDICES"};
  return k >= 0 && k < kVertexInputKinds ? kSemantics[k] : nullptr;
}

uint32_t VertexInputsRead(KnownShader known) {
  // What the 3D programs read of each vertex (the reference device's and the OpenGL twins' alike);
  // the copy and composite draw the fixed 2D vertices and read no layout.
  switch (known) {
    case KnownShader::kMesh: return kInputPosition | kInputColor | kInputTexcoord;
    case KnownShader::kSkinnedMesh:
      return kInputPosition | kInputColor | kInputTexcoord | kInputBlendWeight | kInputBlendIndices;
    default: return 0;
  }
}

bool VertexFormatReadable(Format format) {
  switch (format) {
    case Format::kR32G32B32A32Float: case Format::kR32G32B32Float: case Format::kR32G32Float:
    case Format::kR32Float: case Format::kR8G8B8A8Unorm: case Format::kR8G8B8A8Uint:
    case Format::kB8G8R8A8Unorm:
      return true;
    default:
      return false;
  }
}

uint32_t VertexInputsGiven(const InputElement* elements, uint32_t count) {
  uint32_t given = 0;
  for (uint32_t i = 0; elements && i < count; ++i) {
    const InputElement& e = elements[i];
    if (!e.semantic || e.slot != 0 || e.perInstance || e.semanticIndex != 0 || !VertexFormatReadable(e.format))
      continue;
    for (int k = 0; k < kVertexInputKinds; ++k)
      if (std::strcmp(e.semantic, VertexInputSemantic(k)) == 0) given |= 1u << k;
  }
  return given;
}

Shader::Shader(Device* device, Stage stage, const void* code, size_t size)
    : Object(Kind::kShader, device), stage_(stage), known_(KnownShaderOf(stage, code, size)),
      post_(PostProgramOf(stage, code, size)) {
  const auto* bytes = static_cast<const uint8_t*>(code);
  code_.assign(bytes, bytes + size);
}

InputLayout::InputLayout(Device* device, const InputElement* elements, uint32_t count)
    : Object(Kind::kInputLayout, device) {
  for (uint32_t i = 0; i < count; ++i) {
    const InputElement& e = elements[i];
    elements_.push_back({e.semantic ? e.semantic : "", e.semanticIndex, e.format, e.slot, e.offset, e.perInstance,
                         e.stepRate});
  }
}

// ---- Device ----

struct Device::Impl {
  mutable std::mutex mutex;
  // A ring of at most logLimit lines: once full, each new line takes the oldest one's place,
  // so a long run holds its memory.
  std::vector<std::string> log;
  size_t oldest = 0;
  std::map<std::string, int32_t> calls;  // calls made so far, for the failure table
  std::unordered_set<Object*> objects;   // made by the creation calls and not yet gone

  const std::string& Line(size_t i) const { return log[(oldest + i) % log.size()]; }
};

Device::Device(const DeviceOptions& options, FeatureLevel level)
    : Object(Kind::kDevice, this),
      impl_(new Impl),
      rasterPool_(new detail::RasterPool(options.rasterThreads > 0 ? options.rasterThreads
                                                                    : std::min(UsableProcessorCount(), 8))),
      options_(options),
      level_(level) {}

Device::~Device() {
  detail::ForgetDevice(this);
  // Whatever the context had bound held a reference to the device, so nothing is bound now.
  SafeRelease(context_);
  delete gl_;  // after every object's twin went
  delete rasterPool_;
  delete impl_;
}

void Device::TrackLive(Object* object) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->objects.insert(object);
}

void Device::ForgetLive(Object* object) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->objects.erase(object);
}

std::vector<Object*> Device::LiveObjectRefs() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<Object*> objects;
  objects.reserve(impl_->objects.size());
  // An object still listed with a count of 0 is being destroyed: its end waits on this lock.
  for (Object* object : impl_->objects)
    if (object->TryAddRef()) objects.push_back(object);
  return objects;
}

void Device::Append(std::string line) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (options_.logLimit == 0) return;
  if (impl_->log.size() < options_.logLimit) {
    impl_->log.push_back(std::move(line));
    return;
  }
  impl_->log[impl_->oldest] = std::move(line);
  impl_->oldest = (impl_->oldest + 1) % impl_->log.size();
}

std::vector<std::string> Device::LogLines() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> lines;
  lines.reserve(impl_->log.size());
  for (size_t i = 0; i < impl_->log.size(); ++i) lines.push_back(impl_->Line(i));
  return lines;
}

size_t Device::CountLog(const char* prefix) const {
  const size_t length = std::strlen(prefix);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  size_t count = 0;
  for (const std::string& line : impl_->log)
    if (line.compare(0, length, prefix) == 0) ++count;
  return count;
}

int64_t Device::FindLog(const char* prefix, size_t from) const {
  const size_t length = std::strlen(prefix);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (size_t i = from; i < impl_->log.size(); ++i)
    if (impl_->Line(i).compare(0, length, prefix) == 0) return static_cast<int64_t>(i);
  return -1;
}

void Device::ClearLog() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->log.clear();
  impl_->oldest = 0;
}

bool Device::ShouldFail(const char* call) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const int32_t occurrence = ++impl_->calls[call];
  for (const DeviceOptions::Failure& f : options_.failures)
    if (f.call && std::strcmp(f.call, call) == 0 && f.occurrence == occurrence) return true;
  return false;
}

Result Device::CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** out) {
  detail::CreateHook hook(this, out, [&](detail::Recorder& r, Buffer* made) { r.CreateBuffer(initial, made); });
  *out = nullptr;
  const char* refused = nullptr;
  if (desc.byteWidth == 0) refused = "empty";
  else if ((desc.bindFlags & kBindConstantBuffer) &&
           (desc.bindFlags != kBindConstantBuffer || desc.byteWidth % 16 != 0 ||
            desc.byteWidth > kMaxConstantBufferBytes))
    refused = "constant buffer shape";
  else if (desc.usage == Usage::kDynamic && desc.cpuAccess != kCpuWrite) refused = "dynamic without CPU write";
  else if (desc.usage == Usage::kStaging && (desc.bindFlags != 0 || desc.cpuAccess == 0)) refused = "staging";
  else if ((desc.usage == Usage::kDefault || desc.usage == Usage::kImmutable) && desc.cpuAccess != 0)
    refused = "CPU access on GPU memory";
  else if (desc.usage == Usage::kImmutable && (!initial || !initial->data)) refused = "immutable without data";
  else if (ShouldFail("CreateBuffer")) refused = "driver";
  if (!refused) {
    auto* buffer = new Buffer(this, desc);
    if (!buffer->bytes_) {
      buffer->Release();
      refused = "out of memory";
    } else {
      if (initial && initial->data) std::memcpy(buffer->bytes_, initial->data, desc.byteWidth);
      if (gl_) gl_->OnBuffer(buffer);
      *out = buffer;
    }
  }
  Log(this, [&] { return Printf("CreateBuffer bytes=%u usage=%d bind=0x%x cpu=0x%x -> %s%s%s", desc.byteWidth,
                   static_cast<int>(desc.usage), desc.bindFlags, desc.cpuAccess, Name(*out).c_str(),
                   refused ? " refused: " : "", refused ? refused : ""); });
  return *out ? kOk : kInvalidArg;
}

Result Device::CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Texture2D** out) {
  detail::CreateHook hook(this, out, [&](detail::Recorder& r, Texture2D* made) { r.CreateTexture2D(initial, made); });
  *out = nullptr;
  const char* refused = nullptr;
  const uint32_t levels = detail::LevelCount(desc);
  uint32_t fullChain = 1;
  for (uint32_t size = std::max(desc.width, desc.height); size > 1; size >>= 1) ++fullChain;
  // Depth targets take a depth format or the typeless format of a depth family.
  const bool depthCapable = FormatIsDepth(desc.format) ||
                            (FormatIsTypeless(desc.format) &&
                             (detail::SameFamily(desc.format, Format::kD24UnormS8Uint) ||
                              detail::SameFamily(desc.format, Format::kD32FloatS8X24Uint) ||
                              detail::SameFamily(desc.format, Format::kD16Unorm)));
  if (desc.width == 0 || desc.height == 0 || desc.width > kMaxTextureSize || desc.height > kMaxTextureSize)
    refused = "size";
  else if (desc.format == Format::kUnknown) refused = "format";
  else if (desc.arraySize == 0 || levels > fullChain) refused = "levels";
  else if (desc.sampleCount != 1 || desc.sampleQuality != 0) refused = "multisampling";
  else if (FormatIsBlockCompressed(desc.format) &&
           ((desc.width % 4) != 0 || (desc.height % 4) != 0 ||
            (desc.bindFlags & (kBindRenderTarget | kBindDepthStencil | kBindUnorderedAccess))))
    refused = "block-compressed shape";
  else if ((desc.bindFlags & kBindDepthStencil) && !depthCapable) refused = "depth binding of a colour format";
  else if ((desc.bindFlags & kBindRenderTarget) && (FormatIsDepth(desc.format) || FormatIsTypeless(desc.format)))
    refused = "render target format";
  else if ((desc.bindFlags & kBindShaderResource) && FormatIsDepth(desc.format)) refused = "depth format as resource";
  else if (desc.bindFlags & (kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer)) refused = "buffer binding";
  else if (desc.usage == Usage::kDynamic &&
           (desc.cpuAccess != kCpuWrite || levels != 1 || desc.arraySize != 1 ||
            (desc.bindFlags & ~kBindShaderResource)))
    refused = "dynamic";
  else if (desc.usage == Usage::kStaging && (desc.bindFlags != 0 || desc.cpuAccess == 0)) refused = "staging";
  else if ((desc.usage == Usage::kDefault || desc.usage == Usage::kImmutable) && desc.cpuAccess != 0)
    refused = "CPU access on GPU memory";
  else if (desc.usage == Usage::kImmutable && (!initial || !initial[0].data)) refused = "immutable without data";
  else if (ShouldFail("CreateTexture2D")) refused = "driver";
  if (!refused) {
    auto* texture = new Texture2D(this, desc);
    if (!texture->Allocate()) {
      texture->Release();
      refused = "out of memory";
    } else {
      if (initial) {
        for (uint32_t i = 0; i < texture->SubresourceCount(); ++i) {
          const SubresourceData& data = initial[i];
          if (!data.data) continue;
          Subresource& level = texture->levels_[i];
          const uint32_t pitch = data.rowPitch ? data.rowPitch : level.rowPitch;
          const uint32_t copy = std::min(pitch, level.rowPitch);
          // A fresh mapping written through: its pages come in with one call, not a fault each.
          if (level.size >= kMappedStorage) VmemPrefault(level.bytes, level.size);
          if (pitch == level.rowPitch) {
            std::memcpy(level.bytes, data.data, level.size);
          } else {
            for (uint32_t row = 0; row < level.rowCount; ++row)
              std::memcpy(level.bytes + static_cast<size_t>(row) * level.rowPitch,
                          static_cast<const uint8_t*>(data.data) + static_cast<size_t>(row) * pitch, copy);
          }
          detail::ContentWritten(level);
          detail::ContentBytesMatch(level);  // the OpenGL device takes its first bytes from these
        }
      }
      if (gl_) gl_->OnTexture(texture, initial);
      *out = texture;
    }
  }
  Log(this, [&] { return Printf("CreateTexture2D %ux%u levels=%u array=%u format=%s samples=%u usage=%d bind=0x%x cpu=0x%x "
                   "-> %s%s%s",
                   desc.width, desc.height, levels, desc.arraySize, FormatName(desc.format), desc.sampleCount,
                   static_cast<int>(desc.usage), desc.bindFlags, desc.cpuAccess, Name(*out).c_str(),
                   refused ? " refused: " : "", refused ? refused : ""); });
  return *out ? kOk : kInvalidArg;
}

Result Device::CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                        ShaderResourceView** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, ShaderResourceView* made) { r.CreateView(made); });
  *out = nullptr;
  ShaderResourceViewDesc d = desc ? *desc : ShaderResourceViewDesc();
  const char* refused = nullptr;
  if (!resource) {
    refused = "no resource";
  } else if (resource->kind() == Kind::kTexture2D) {
    auto* texture = static_cast<Texture2D*>(resource);
    const Texture2DDesc& t = texture->desc();
    if (d.format == Format::kUnknown) d.format = t.format;
    if (d.mipLevels == 0xFFFFFFFFu && d.mostDetailedMip < t.mipLevels) d.mipLevels = t.mipLevels - d.mostDetailedMip;
    if (!(t.bindFlags & kBindShaderResource)) refused = "not bound as resource";
    else if (FormatIsTypeless(d.format) || FormatIsDepth(d.format) || !IsViewable(d.format, t.format))
      refused = "format";
    else if (d.mipLevels == 0 || d.mostDetailedMip + d.mipLevels > t.mipLevels) refused = "levels";
  } else if (resource->kind() == Kind::kBuffer) {
    if (!(static_cast<Buffer*>(resource)->desc().bindFlags & kBindShaderResource)) refused = "not bound as resource";
    d.dimension = ViewDimension::kBuffer;
  } else {
    refused = "not a resource";
  }
  if (!refused && ShouldFail("CreateShaderResourceView")) refused = "driver";
  if (!refused) *out = new ShaderResourceView(this, resource, d);
  Log(this, [&] { return Printf("CreateShaderResourceView %s format=%s -> %s%s%s", Name(resource).c_str(), FormatName(d.format),
                   Name(*out).c_str(), refused ? " refused: " : "", refused ? refused : ""); });
  return *out ? kOk : kInvalidArg;
}

Result Device::CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, RenderTargetView* made) { r.CreateView(made); });
  *out = nullptr;
  RenderTargetViewDesc d = desc ? *desc : RenderTargetViewDesc();
  const char* refused = TargetViewRefusal(resource, &d, kBindRenderTarget, "not bound as target",
                                          [](Format f) { return !FormatIsTypeless(f); });
  if (!refused && ShouldFail("CreateRenderTargetView")) refused = "driver";
  if (!refused) *out = new RenderTargetView(this, static_cast<Texture2D*>(resource), d);
  Log(this, [&] { return Printf("CreateRenderTargetView %s format=%s -> %s%s%s", Name(resource).c_str(), FormatName(d.format),
                   Name(*out).c_str(), refused ? " refused: " : "", refused ? refused : ""); });
  return *out ? kOk : kInvalidArg;
}

Result Device::CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, DepthStencilView* made) { r.CreateView(made); });
  *out = nullptr;
  DepthStencilViewDesc d = desc ? *desc : DepthStencilViewDesc();
  const char* refused = TargetViewRefusal(resource, &d, kBindDepthStencil, "not bound as depth", FormatIsDepth);
  if (!refused && ShouldFail("CreateDepthStencilView")) refused = "driver";
  if (!refused) *out = new DepthStencilView(this, static_cast<Texture2D*>(resource), d);
  Log(this, [&] { return Printf("CreateDepthStencilView %s format=%s -> %s%s%s", Name(resource).c_str(), FormatName(d.format),
                   Name(*out).c_str(), refused ? " refused: " : "", refused ? refused : ""); });
  return *out ? kOk : kInvalidArg;
}

Result Device::CreateBlendState(const BlendDesc& desc, BlendState** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, BlendState* made) { r.CreateState(made); });
  *out = ShouldFail("CreateBlendState") ? nullptr : new BlendState(this, desc);
  const TargetBlendDesc& t = desc.target[0];
  Log(this, [&] { return Printf("CreateBlendState enable=%d src=%d dest=%d op=%d srcA=%d destA=%d opA=%d mask=0x%x -> %s",
                   t.enable, static_cast<int>(t.src), static_cast<int>(t.dest), static_cast<int>(t.op),
                   static_cast<int>(t.srcAlpha), static_cast<int>(t.destAlpha), static_cast<int>(t.opAlpha),
                   t.writeMask, Name(*out).c_str()); });
  return *out ? kOk : kFail;
}

Result Device::CreateRasterizerState(const RasterizerDesc& desc, RasterizerState** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, RasterizerState* made) { r.CreateState(made); });
  *out = ShouldFail("CreateRasterizerState") ? nullptr : new RasterizerState(this, desc);
  Log(this, [&] { return Printf("CreateRasterizerState fill=%d cull=%d ccw=%d bias=%d -> %s", static_cast<int>(desc.fill),
                   static_cast<int>(desc.cull), desc.frontCounterClockwise, desc.depthBias, Name(*out).c_str()); });
  return *out ? kOk : kFail;
}

Result Device::CreateDepthStencilState(const DepthStencilDesc& desc, DepthStencilState** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, DepthStencilState* made) { r.CreateState(made); });
  *out = ShouldFail("CreateDepthStencilState") ? nullptr : new DepthStencilState(this, desc);
  Log(this, [&] { return Printf("CreateDepthStencilState depth=%d write=%d func=%d stencil=%d -> %s", desc.depthEnable,
                   desc.depthWriteAll, static_cast<int>(desc.depthFunc), desc.stencilEnable, Name(*out).c_str()); });
  return *out ? kOk : kFail;
}

Result Device::CreateSamplerState(const SamplerDesc& desc, SamplerState** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, SamplerState* made) { r.CreateState(made); });
  *out = ShouldFail("CreateSamplerState") ? nullptr : new SamplerState(this, desc);
  if (*out && gl_) gl_->OnSampler(*out);
  Log(this, [&] { return Printf("CreateSamplerState filter=%d u=%d v=%d aniso=%u -> %s", static_cast<int>(desc.filter),
                   static_cast<int>(desc.addressU), static_cast<int>(desc.addressV), desc.maxAnisotropy,
                   Name(*out).c_str()); });
  return *out ? kOk : kFail;
}

Result Device::CreateQuery(QueryKind kind, Query** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, Query* made) { r.CreateQuery(made); });
  *out = ShouldFail("CreateQuery") ? nullptr : new Query(this, kind);
  if (*out && gl_) gl_->OnQuery(*out);
  Log(this, [&] { return Printf("CreateQuery kind=%d -> %s", static_cast<int>(kind), Name(*out).c_str()); });
  return *out ? kOk : kFail;
}

Result Device::CreateShader(Stage stage, const void* code, size_t size, Shader** out) {
  detail::CreateHook hook(this, out, [](detail::Recorder& r, Shader* made) { r.CreateShader(made); });
  *out = nullptr;
  if (code && size > 0 && !ShouldFail("CreateShader")) *out = new Shader(this, stage, code, size);
  Log(this, [&] { return Printf("CreateShader stage=%d bytes=%zu -> %s", static_cast<int>(stage), size, Name(*out).c_str()); });
  return *out ? kOk : kInvalidArg;
}

Result Device::CreateInputLayout(const InputElement* elements, uint32_t count, const void* code, size_t size,
                                 InputLayout** out) {
  detail::CreateHook hook(this, out, [&](detail::Recorder& r, InputLayout* l) { r.CreateInputLayout(code, size, l); });
  *out = nullptr;
  if (elements && count > 0 && code && size > 0 && !ShouldFail("CreateInputLayout"))
    *out = new InputLayout(this, elements, count);
  Log(this, [&] { return Printf("CreateInputLayout elements=%u -> %s", count, Name(*out).c_str()); });
  return *out ? kOk : kInvalidArg;
}

Result Device::CheckMultisampleQualityLevels(Format format, uint32_t sampleCount, uint32_t* levels) {
  *levels = (sampleCount == 1 && format != Format::kUnknown && !FormatIsBlockCompressed(format)) ? 1 : 0;
  Log(this, [&] { return Printf("CheckMultisampleQualityLevels format=%s samples=%u -> %u", FormatName(format), sampleCount,
                   *levels); });
  return kOk;
}

Result Device::GetAdapter(Adapter** out) {
  *out = nullptr;
  if (!ShouldFail("GetAdapter")) {
    auto* factory = new Factory(this, options_.tearing);
    *out = new Adapter(this, factory);
    factory->Release();
  }
  Log(this, [&] { return Printf("GetAdapter -> %s", Name(*out).c_str()); });
  return *out ? kOk : kFail;
}

Result Device::SetMaximumFrameLatency(uint32_t frames) {
  Log(this, [&] { return Printf("SetMaximumFrameLatency %u", frames); });
  return frames >= 1 && frames <= 16 ? kOk : kInvalidArg;
}

const char* BackendName(Backend backend) { return backend == Backend::kOpenGL ? "gl" : "reference"; }

namespace {
thread_local std::string lastDeviceError;
}  // namespace

const char* LastDeviceError() { return lastDeviceError.c_str(); }

Result Device::ReadBackTexture(Texture2D* texture) {
  if (!texture) return kInvalidArg;
  detail::RunHeldDrawsOf(this);
  return gl_ ? gl_->ReadBack(texture) : kOk;
}

Result CreateDevice(FeatureLevel level, Device** device, FeatureLevel* obtained, Context** context) {
  *device = nullptr;
  if (context) *context = nullptr;
  const DeviceOptions& options = Defaults();
  if (options.createFails || static_cast<int32_t>(level) > static_cast<int32_t>(FeatureLevel::k11_0)) return kFail;
  auto* created = new Device(options, level);
  lastDeviceError.clear();
  if (options.backend == Backend::kOpenGL) {
    created->gl_ = detail::GlDevice::Create(created, &lastDeviceError);
    if (!created->gl_) {
      created->Release();
      return kFail;
    }
  }
  created->context_ = new Context(created);
  created->Append(Printf("CreateDevice level=0x%x%s", static_cast<unsigned>(level),
                         created->gl_ ? " backend=gl" : ""));
  *device = created;
  if (obtained) *obtained = level;
  if (context) {
    created->context_->AddRef();
    *context = created->context_;
  }
  return kOk;
}

// ---- Factory, adapter, output ----

Factory::Factory(Device* device, bool tearing) : Object(Kind::kFactory, device), tearing_(tearing) {}

Result CreateFactory(Factory** out) {
  *out = new Factory(nullptr, Defaults().tearing);
  return kOk;
}

Result Factory::EnumAdapter(uint32_t index, Adapter** out) {
  *out = index == 0 ? new Adapter(device(), this) : nullptr;
  return *out ? kOk : kFail;
}

Result Factory::MakeWindowAssociation(hal::Window* window, uint32_t flags) {
  Log(device(), [&] { return Printf("MakeWindowAssociation flags=0x%x", flags); });
  return window ? kOk : kInvalidArg;
}

Adapter::Adapter(Device* device, Factory* factory) : Object(Kind::kAdapter, device), factory_(factory) {
  factory_->AddRef();
}

Adapter::~Adapter() { factory_->Release(); }

Result Adapter::EnumOutput(uint32_t index, Output** out) {
  *out = index == 0 ? new Output(device()) : nullptr;
  return *out ? kOk : kFail;
}

Result Adapter::GetFactory(Factory** out) {
  *out = nullptr;
  if (device() && device()->ShouldFail("GetFactory")) return kFail;
  factory_->AddRef();
  *out = factory_;
  return kOk;
}

Result Output::GetDisplayModes(Format format, uint32_t, uint32_t* count, DisplayModeDesc* modes) {
  if (!count) return kInvalidArg;
  std::vector<DisplayModeDesc> found;
  if (format == Format::kR8G8B8A8Unorm || format == Format::kB8G8R8A8Unorm) {
    hal::DisplayModeInfo info;
    for (int32_t i = 0; hal::EnumDisplayMode(i, &info); ++i)
      if (info.bitsPerPixel == 32) found.push_back({info.width, info.height, info.refresh, 1, format});
  }
  if (!modes) {
    *count = static_cast<uint32_t>(found.size());
    return kOk;
  }
  const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(found.size()));
  std::copy(found.begin(), found.begin() + n, modes);
  *count = n;
  return n < found.size() ? kFail : kOk;
}

// ---- Swap chain ----

SwapChain::SwapChain(Device* device, const SwapChainDesc& desc) : Object(Kind::kSwapChain, device), desc_(desc) {}

SwapChain::~SwapChain() { SafeRelease(backBuffer_); }

bool SwapChain::MakeBackBuffer() {
  Texture2DDesc t;
  t.width = desc_.width;
  t.height = desc_.height;
  t.format = desc_.format;
  t.bindFlags = kBindRenderTarget;
  auto* texture = new Texture2D(device(), t);
  if (!texture->Allocate()) {
    texture->Release();
    return false;
  }
  if (device()->gl()) device()->gl()->OnTexture(texture, nullptr);
  backBuffer_ = texture;
  return true;
}

Result Factory::CreateSwapChain(Device* device, const SwapChainDesc& desc, SwapChain** out) {
  detail::CreateHook hook(device, out, [](detail::Recorder& r, SwapChain* made) { r.CreateSwapChain(made); });
  *out = nullptr;
  SwapChainDesc d = desc;
  const char* refused = nullptr;
  const bool flip = d.swapEffect == SwapEffect::kFlipDiscard || d.swapEffect == SwapEffect::kFlipSequential;
  if (!device) {
    refused = "no device";
  } else if (!d.window || !hal::IsWindow(d.window)) {
    refused = "no window";
  } else {
    hal::Rect client{0, 0, 0, 0};
    hal::GetClientRect(d.window, &client);
    if (d.width == 0) d.width = static_cast<uint32_t>(std::max(1, client.right - client.left));
    if (d.height == 0) d.height = static_cast<uint32_t>(std::max(1, client.bottom - client.top));
    if (d.format != Format::kR8G8B8A8Unorm && d.format != Format::kB8G8R8A8Unorm) refused = "format";
    else if (d.sampleCount != 1 || d.sampleQuality != 0) refused = "multisampling";
    else if (d.bufferCount == 0 || d.bufferCount > 16 || (flip && d.bufferCount < 2)) refused = "buffer count";
    else if ((d.flags & kSwapChainAllowTearing) && !tearing_) refused = "tearing not offered";
    else if (d.width > kMaxTextureSize || d.height > kMaxTextureSize) refused = "size";
    else if (device->ShouldFail("CreateSwapChain")) refused = "driver";
  }
  if (!refused) {
    auto* chain = new SwapChain(device, d);
    if (!chain->MakeBackBuffer()) {
      chain->Release();
      refused = "out of memory";
    } else {
      *out = chain;
    }
  }
  Log(device, [&] { return Printf("CreateSwapChain %ux%u format=%s buffers=%u effect=%d flags=0x%x refresh=%u/%u -> %s%s%s",
                     d.width, d.height, FormatName(d.format), d.bufferCount, static_cast<int>(d.swapEffect), d.flags,
                     d.refreshNumerator, d.refreshDenominator, Name(*out).c_str(), refused ? " refused: " : "",
                     refused ? refused : ""); });
  return *out ? kOk : kInvalidCall;
}

Result SwapChain::GetBuffer(uint32_t index, Texture2D** out) {
  *out = nullptr;
  const bool flip = desc_.swapEffect == SwapEffect::kFlipDiscard || desc_.swapEffect == SwapEffect::kFlipSequential;
  // The discard and sequential models let the program reach buffer 0 only.
  if ((index == 0 || (flip && index < desc_.bufferCount)) && backBuffer_ && !device()->ShouldFail("GetBuffer")) {
    backBuffer_->AddRef();
    *out = backBuffer_;
  }
  Log(device(), [&] { return Printf("GetBuffer %u -> %s", index, Name(*out).c_str()); });
  return *out ? kOk : kInvalidCall;
}

Result SwapChain::Present(uint32_t syncInterval, uint32_t flags) {
  detail::RunHeldDrawsOf(device());
  if (detail::Recorder* r = detail::ActiveRecorder(this)) r->Present(this, syncInterval, flags);
  Result result = kOk;
  if (syncInterval > 4) result = kInvalidCall;
  // Tearing is for windowed chains made to allow it, presented without waiting.
  if ((flags & kPresentAllowTearing) &&
      (!(desc_.flags & kSwapChainAllowTearing) || syncInterval != 0 || !desc_.windowed))
    result = kInvalidCall;
  if (result == kOk) {
    lastSync_.store(syncInterval, std::memory_order_release);
    lastFlags_.store(flags, std::memory_order_release);
    presents_.fetch_add(1, std::memory_order_acq_rel);
    // The OpenGL device drew in its own memory: the picture comes back for the window and the
    // screenshots. A lost context shows nothing and says so.
    // Only a window of the SDL backend shows the pixels; the headless one only counts presents.
    const bool shown = desc_.window && hal::CurrentBackend() == hal::Backend::kSdl;
    if (detail::GlDevice* gl = device()->gl(); gl && backBuffer_ && !gl->Present(backBuffer_, shown))
      result = kDeviceLost;
    // The picture goes to the window (the headless backend has nowhere to show it).
    if (result == kOk && backBuffer_ && desc_.window && desc_.format == Format::kR8G8B8A8Unorm) {
      const Subresource& level = backBuffer_->Level(0);
      hal::WindowPresentPixels(desc_.window, level.bytes, static_cast<int32_t>(level.width),
                               static_cast<int32_t>(level.height), static_cast<int32_t>(level.rowPitch));
    }
  }
  Log(device(), [&] { return Printf("Present sync=%u flags=0x%x%s", syncInterval, flags,
                       result == kOk ? "" : result == kDeviceLost ? " device lost" : " refused"); });
  return result;
}

Result SwapChain::ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags) {
  detail::RunHeldDrawsOf(device());
  detail::ResizeHook hook(this, count, width, height, format, flags);
  Result result = kOk;
  if (backBuffer_ && backBuffer_->RefCount() > 1) {
    result = kInvalidCall;  // the program still holds a buffer or a view of it
  } else if ((flags & kSwapChainAllowTearing) != (desc_.flags & kSwapChainAllowTearing)) {
    result = kInvalidCall;
  } else {
    SwapChainDesc d = desc_;
    if (count) d.bufferCount = count;
    hal::Rect client{0, 0, 0, 0};
    hal::GetClientRect(d.window, &client);
    d.width = width ? width : static_cast<uint32_t>(std::max(1, client.right - client.left));
    d.height = height ? height : static_cast<uint32_t>(std::max(1, client.bottom - client.top));
    if (format != Format::kUnknown) d.format = format;
    d.flags = flags;
    SwapChainDesc old = desc_;
    Texture2D* oldBuffer = backBuffer_;
    desc_ = d;
    backBuffer_ = nullptr;
    if (MakeBackBuffer()) {
      SafeRelease(oldBuffer);
    } else {
      desc_ = old;
      backBuffer_ = oldBuffer;
      result = kOutOfMemory;
    }
  }
  Log(device(), [&] { return Printf("ResizeBuffers %u %ux%u format=%s flags=0x%x%s", count, width, height, FormatName(format),
                       flags, result == kOk ? "" : " refused"); });
  return result;
}

Result SwapChain::SaveBackBufferPng(const char* path) {
  detail::RunHeldDrawsOf(device());
  Result result = kFail;
  if (backBuffer_ && device()->gl()) device()->gl()->ReadPresented(backBuffer_);
  if (backBuffer_) {
    const Subresource& level = backBuffer_->Level(0);
    const Format format = backBuffer_->desc().format;
    std::vector<uint8_t> rgba(static_cast<size_t>(level.width) * level.height * 4);
    for (uint32_t y = 0; y < level.height; ++y) {
      const uint8_t* in = level.bytes + static_cast<size_t>(y) * level.rowPitch;
      uint8_t* out = rgba.data() + static_cast<size_t>(y) * level.width * 4;
      std::memcpy(out, in, static_cast<size_t>(level.width) * 4);
      if (format == Format::kB8G8R8A8Unorm)
        for (uint32_t x = 0; x < level.width; ++x) std::swap(out[x * 4], out[x * 4 + 2]);
      // The screen shows no alpha: what a pass left there (a movie writes 0) is not the picture's.
      for (uint32_t x = 0; x < level.width; ++x) out[x * 4 + 3] = 0xFF;
    }
    if (hal::image::WritePngFile(path, rgba.data(), static_cast<int32_t>(level.width),
                                 static_cast<int32_t>(level.height),
                                 static_cast<int32_t>(level.width * 4)) == hal::image::Status::kOk)
      result = kOk;
  }
  Log(device(), [&] { return Printf("SaveBackBufferPng %s%s", path ? path : "(null)", result == kOk ? "" : " refused"); });
  return result;
}

Result SwapChain::ResizeTarget(const DisplayModeDesc& mode) {
  Log(device(), [&] { return Printf("ResizeTarget %ux%u %u/%u", mode.width, mode.height, mode.refreshNumerator,
                       mode.refreshDenominator); });
  return kOk;
}

}  // namespace hal::gpu
