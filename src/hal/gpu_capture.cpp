#include "hal/gpu_capture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hal/file.h"
#include "hal/gpu_capture_format.h"
#include "hal/gpu_internal.h"

namespace hal::gpu {

namespace capfile {

size_t UpdateReadBytes(const Resource* resource, uint32_t subresource, const Box* box, uint32_t rowPitch) {
  if (!resource) return 0;
  if (resource->kind() == Object::Kind::kBuffer) {
    const BufferDesc& d = static_cast<const Buffer*>(resource)->desc();
    const uint32_t left = box ? box->left : 0;
    const uint32_t right = box ? box->right : d.byteWidth;
    if (subresource != 0 || left >= right || right > d.byteWidth) return 0;
    return right - left;
  }
  if (resource->kind() != Object::Kind::kTexture2D) return 0;
  const auto* texture = static_cast<const Texture2D*>(resource);
  const Format format = texture->desc().format;
  if (subresource >= texture->SubresourceCount()) return 0;
  const Subresource& level = texture->Level(subresource);
  const Box b = box ? *box : Box{0, 0, 0, level.width, level.height, 1};
  if (b.left >= b.right || b.top >= b.bottom || b.right > level.width || b.bottom > level.height) return 0;
  const bool blocks = FormatIsBlockCompressed(format);
  const uint32_t rows = FormatRowCount(format, b.bottom - b.top);
  const uint32_t bytes = FormatRowBytes(format, b.right - b.left);
  const uint32_t x = blocks ? b.left / 4 * FormatElementBytes(format) : b.left * FormatElementBytes(format);
  const uint32_t y = blocks ? b.top / 4 : b.top;
  if (y >= level.rowCount || x >= level.rowPitch) return 0;
  const uint32_t pitch = rowPitch ? rowPitch : bytes;
  const uint32_t used = std::min(rows, level.rowCount - y);
  return static_cast<size_t>(used - 1) * pitch + std::min(bytes, level.rowPitch - x);
}

}  // namespace capfile

namespace detail {

std::atomic<int32_t> captureArmed{0};

namespace {

using capfile::Writer;

struct CaptureGlobals {
  std::mutex mutex;
  bool pending = false;
  uint32_t first = 0, last = 0;
  std::string path;
  std::atomic<Recorder*> recorder{nullptr};
  // Recorders whose capture ended, kept until their device goes (a call may still be in one).
  std::vector<std::unique_ptr<Recorder>> retired;
  CaptureStatus status;
};

CaptureGlobals& Globals() {
  static CaptureGlobals globals;
  return globals;
}

void SetStatus(CaptureState state, uint32_t frames, std::string message) {
  CaptureGlobals& g = Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.status.state = state;
  g.status.framesRecorded = frames;
  g.status.message = std::move(message);
}

void PutBufferDesc(Writer& w, const BufferDesc& d) {
  w.U32(d.byteWidth);
  w.I32(static_cast<int32_t>(d.usage));
  w.U32(d.bindFlags);
  w.U32(d.cpuAccess);
  w.U32(d.miscFlags);
  w.U32(d.structureStride);
}

void PutTextureDesc(Writer& w, const Texture2DDesc& d) {
  w.U32(d.width);
  w.U32(d.height);
  w.U32(d.mipLevels);
  w.U32(d.arraySize);
  w.I32(static_cast<int32_t>(d.format));
  w.U32(d.sampleCount);
  w.U32(d.sampleQuality);
  w.I32(static_cast<int32_t>(d.usage));
  w.U32(d.bindFlags);
  w.U32(d.cpuAccess);
  w.U32(d.miscFlags);
}

void PutStencilFace(Writer& w, const StencilFace& f) {
  w.I32(static_cast<int32_t>(f.failOp));
  w.I32(static_cast<int32_t>(f.depthFailOp));
  w.I32(static_cast<int32_t>(f.passOp));
  w.I32(static_cast<int32_t>(f.func));
}

// A state object's record: its op, serial and description.
void PutState(Writer& w, const Object* object) {
  switch (object->kind()) {
    case Object::Kind::kBlendState: {
      const BlendDesc& d = static_cast<const BlendState*>(object)->desc();
      w.U8(capfile::kCreateBlendState);
      w.Ref(object);
      w.U8(d.alphaToCoverage);
      w.U8(d.independentBlend);
      for (const TargetBlendDesc& t : d.target) {
        w.U8(t.enable);
        w.I32(static_cast<int32_t>(t.src));
        w.I32(static_cast<int32_t>(t.dest));
        w.I32(static_cast<int32_t>(t.op));
        w.I32(static_cast<int32_t>(t.srcAlpha));
        w.I32(static_cast<int32_t>(t.destAlpha));
        w.I32(static_cast<int32_t>(t.opAlpha));
        w.U8(t.writeMask);
      }
      break;
    }
    case Object::Kind::kRasterizerState: {
      const RasterizerDesc& d = static_cast<const RasterizerState*>(object)->desc();
      w.U8(capfile::kCreateRasterizerState);
      w.Ref(object);
      w.I32(static_cast<int32_t>(d.fill));
      w.I32(static_cast<int32_t>(d.cull));
      w.U8(d.frontCounterClockwise);
      w.I32(d.depthBias);
      w.F32(d.depthBiasClamp);
      w.F32(d.slopeScaledDepthBias);
      w.U8(d.depthClip);
      w.U8(d.scissor);
      w.U8(d.multisample);
      w.U8(d.antialiasedLine);
      break;
    }
    case Object::Kind::kDepthStencilState: {
      const DepthStencilDesc& d = static_cast<const DepthStencilState*>(object)->desc();
      w.U8(capfile::kCreateDepthStencilState);
      w.Ref(object);
      w.U8(d.depthEnable);
      w.U8(d.depthWriteAll);
      w.I32(static_cast<int32_t>(d.depthFunc));
      w.U8(d.stencilEnable);
      w.U8(d.stencilReadMask);
      w.U8(d.stencilWriteMask);
      PutStencilFace(w, d.front);
      PutStencilFace(w, d.back);
      break;
    }
    case Object::Kind::kSamplerState: {
      const SamplerDesc& d = static_cast<const SamplerState*>(object)->desc();
      w.U8(capfile::kCreateSamplerState);
      w.Ref(object);
      w.I32(static_cast<int32_t>(d.filter));
      w.I32(static_cast<int32_t>(d.addressU));
      w.I32(static_cast<int32_t>(d.addressV));
      w.I32(static_cast<int32_t>(d.addressW));
      w.F32(d.mipLodBias);
      w.U32(d.maxAnisotropy);
      w.I32(static_cast<int32_t>(d.comparison));
      for (float c : d.borderColor) w.F32(c);
      w.F32(d.minLod);
      w.F32(d.maxLod);
      break;
    }
    default:
      break;
  }
}

// Render-target and depth-stencil views share one record layout.
template <typename TargetView>
void PutTargetView(Writer& w, uint8_t op, const TargetView* v) {
  w.U8(op);
  w.Ref(v);
  w.Ref(v->texture());
  w.I32(static_cast<int32_t>(v->desc().format));
  w.I32(static_cast<int32_t>(v->desc().dimension));
  w.U32(v->desc().mipSlice);
}

void PutView(Writer& w, const Object* view) {
  switch (view->kind()) {
    case Object::Kind::kShaderResourceView: {
      const auto* v = static_cast<const ShaderResourceView*>(view);
      w.U8(capfile::kCreateShaderResourceView);
      w.Ref(v);
      w.Ref(v->resource());
      w.I32(static_cast<int32_t>(v->desc().format));
      w.I32(static_cast<int32_t>(v->desc().dimension));
      w.U32(v->desc().mostDetailedMip);
      w.U32(v->desc().mipLevels);
      break;
    }
    case Object::Kind::kRenderTargetView:
      PutTargetView(w, capfile::kCreateRenderTargetView, static_cast<const RenderTargetView*>(view));
      break;
    case Object::Kind::kDepthStencilView:
      PutTargetView(w, capfile::kCreateDepthStencilView, static_cast<const DepthStencilView*>(view));
      break;
    default:
      break;
  }
}

void PutShader(Writer& w, const Shader* shader) {
  w.U8(capfile::kCreateShader);
  w.Ref(shader);
  w.I32(static_cast<int32_t>(shader->stage()));
  w.Blob(shader->code().data(), shader->code().size());
}

void PutInputLayout(Writer& w, const InputLayout* layout, const void* code, size_t size) {
  w.U8(capfile::kCreateInputLayout);
  w.Ref(layout);
  w.U32(static_cast<uint32_t>(layout->elements().size()));
  for (const InputLayout::Element& e : layout->elements()) {
    w.Text(e.semantic);
    w.U32(e.semanticIndex);
    w.I32(static_cast<int32_t>(e.format));
    w.U32(e.slot);
    w.U32(e.offset);
    w.U8(e.perInstance);
    w.U32(e.stepRate);
  }
  w.Blob(code, code ? size : 0);
}

void PutQuery(Writer& w, const Query* query) {
  w.U8(capfile::kCreateQuery);
  w.Ref(query);
  w.I32(static_cast<int32_t>(query->queryKind()));
}

void PutBox(Writer& w, const Box* box) {
  w.U8(box != nullptr);
  const Box b = box ? *box : Box{0, 0, 0, 0, 0, 0};
  w.U32(b.left);
  w.U32(b.top);
  w.U32(b.front);
  w.U32(b.right);
  w.U32(b.bottom);
  w.U32(b.back);
}

// The bytes a CPU write may have changed in a mapped subresource.
std::pair<uint8_t*, size_t> MappedBytes(Resource* resource, uint32_t subresource) {
  if (resource->kind() == Object::Kind::kBuffer) {
    auto* buffer = static_cast<Buffer*>(resource);
    return {buffer->bytes(), buffer->desc().byteWidth};
  }
  auto* texture = static_cast<Texture2D*>(resource);
  if (subresource >= texture->SubresourceCount()) return {nullptr, 0};
  return {texture->Level(subresource).bytes, texture->Level(subresource).size};
}

}  // namespace

struct Recorder::Impl {
  std::mutex mutex;
  uint32_t first, last;
  std::string path;
  uint32_t presents = 0;  // presents seen so far
  CaptureState state = CaptureState::kWaiting;
  Writer w;
  std::unordered_set<uint64_t> known;  // objects the snapshot has
  // What a subresource held when it was mapped for writing, by (serial, subresource).
  struct Shadow {
    MapMode mode;
    std::vector<uint8_t> bytes;
  };
  std::map<std::pair<uint64_t, uint32_t>, Shadow> shadows;
  // The signature code each input layout was made with (the layout does not keep it).
  std::unordered_map<uint64_t, std::vector<uint8_t>> layoutCode;
};

Recorder::Recorder(Device* device, uint32_t first, uint32_t last, std::string path)
    : device_(device), impl_(new Impl) {
  impl_->first = first;
  impl_->last = last;
  impl_->path = std::move(path);
}

Recorder::~Recorder() { delete impl_; }

namespace {

void PutSwapChain(Device* device, Writer& w, SwapChain* chain, bool withBytes) {
  const SwapChainDesc& d = chain->desc();
  Texture2D* back = Recorder::BackBufferOf(chain);
  w.U8(capfile::kCreateSwapChain);
  w.Ref(chain);
  w.U32(d.width);
  w.U32(d.height);
  w.U32(d.refreshNumerator);
  w.U32(d.refreshDenominator);
  w.I32(static_cast<int32_t>(d.format));
  w.U32(d.sampleCount);
  w.U32(d.sampleQuality);
  w.U32(d.bufferCount);
  w.U8(d.windowed);
  w.I32(static_cast<int32_t>(d.swapEffect));
  w.U32(d.flags);
  w.Ref(back);
  w.U8(withBytes && back);
  if (withBytes && back) {
    device->ReadBackTexture(back);
    w.Data(back->Level(0).bytes, back->Level(0).size);
  }
}

// The snapshot: every live object as a creation record with its bytes, then the bound state.
void TakeSnapshot(Device* device, Recorder::Impl& im) {
  Writer& w = im.w;
  std::vector<Object*> objects = device->LiveObjectRefs();
  std::sort(objects.begin(), objects.end(), [](const Object* a, const Object* b) { return a->serial() < b->serial(); });
  for (Object* object : objects) {
    im.known.insert(object->serial());
    switch (object->kind()) {
      case Object::Kind::kBuffer: {
        auto* buffer = static_cast<Buffer*>(object);
        w.U8(capfile::kCreateBuffer);
        w.Ref(buffer);
        PutBufferDesc(w, buffer->desc());
        w.U8(1);
        w.Data(buffer->bytes(), buffer->desc().byteWidth);
        break;
      }
      case Object::Kind::kTexture2D: {
        auto* texture = static_cast<Texture2D*>(object);
        device->ReadBackTexture(texture);
        w.U8(capfile::kCreateTexture2D);
        w.Ref(texture);
        PutTextureDesc(w, texture->desc());
        for (uint32_t i = 0; i < texture->SubresourceCount(); ++i) {
          w.U8(1);
          w.Data(texture->Level(i).bytes, texture->Level(i).size);
        }
        break;
      }
      case Object::Kind::kShaderResourceView:
      case Object::Kind::kRenderTargetView:
      case Object::Kind::kDepthStencilView:
        PutView(w, object);
        break;
      case Object::Kind::kBlendState:
      case Object::Kind::kRasterizerState:
      case Object::Kind::kDepthStencilState:
      case Object::Kind::kSamplerState:
        PutState(w, object);
        break;
      case Object::Kind::kQuery:
        PutQuery(w, static_cast<Query*>(object));
        break;
      case Object::Kind::kShader:
        PutShader(w, static_cast<Shader*>(object));
        break;
      case Object::Kind::kInputLayout: {
        auto found = im.layoutCode.find(object->serial());
        const bool has = found != im.layoutCode.end();
        PutInputLayout(w, static_cast<InputLayout*>(object), has ? found->second.data() : nullptr,
                       has ? found->second.size() : 0);
        break;
      }
      case Object::Kind::kSwapChain:
        PutSwapChain(device, w, static_cast<SwapChain*>(object), true);
        break;
      default:
        break;
    }
  }
  for (Object* object : objects) object->Release();
}

void PutBound(Writer& w, const BoundState& b) {
  w.U8(capfile::kBoundState);
  w.I32(static_cast<int32_t>(b.fixedProgram));
  w.Ref(b.indexBuffer);
  w.I32(static_cast<int32_t>(b.indexFormat));
  w.U32(b.indexOffset);
  for (int i = 0; i < kVertexSlots; ++i) {
    w.Ref(b.vertexBuffers[i]);
    w.U32(b.strides[i]);
    w.U32(b.offsets[i]);
  }
  w.I32(static_cast<int32_t>(b.topology));
  w.Ref(b.inputLayout);
  for (int s = 0; s < kStageCount; ++s) {
    w.Ref(b.shaders[s]);
    for (const Buffer* c : b.constantBuffers[s]) w.Ref(c);
    for (const ShaderResourceView* v : b.resources[s]) w.Ref(v);
    for (const SamplerState* v : b.samplers[s]) w.Ref(v);
  }
  for (const RenderTargetView* v : b.targets) w.Ref(v);
  w.Ref(b.depthStencil);
  w.Ref(b.blend);
  for (float f : b.blendFactor) w.F32(f);
  w.U32(b.sampleMask);
  w.Ref(b.depthState);
  w.U32(b.stencilRef);
  w.Ref(b.rasterizer);
  w.U32(b.viewportCount);
  for (const Viewport& v : b.viewports) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.width);
    w.F32(v.height);
    w.F32(v.minDepth);
    w.F32(v.maxDepth);
  }
  w.U32(b.scissorCount);
  for (const Rect& r : b.scissors) {
    w.I32(r.left);
    w.I32(r.top);
    w.I32(r.right);
    w.I32(r.bottom);
  }
}

}  // namespace

namespace {

// Holds the recorder's lock; on() says whether the call is one to record. The capture starts
// (with its snapshot) at the first call of its first frame.
class RecordScope {
 public:
  RecordScope(Device* device, Recorder::Impl& im) : lock_(im.mutex), im_(im) {
    if (im.state == CaptureState::kWaiting && im.presents + 1 == im.first) Start(device, im);
  }
  bool on() const { return im_.state == CaptureState::kRecording; }
  Writer& w() { return im_.w; }

  static void Start(Device* device, Recorder::Impl& im) {
    // The snapshot is of the bytes as the calls so far left them.
    detail::RunHeldDrawsOf(device);
    TakeSnapshot(device, im);
    PutBound(im.w, device->ImmediateContext()->Bound());
    im.state = CaptureState::kRecording;
    SetStatus(CaptureState::kRecording, 0, "");
  }

 private:
  std::lock_guard<std::mutex> lock_;
  Recorder::Impl& im_;
};

// The file: the header, then the records.
bool WriteCaptureFile(const Recorder::Impl& im, std::string* error) {
  Writer head;
  for (char c : capfile::kMagic) head.U8(static_cast<uint8_t>(c));
  head.U32(capfile::kVersion);
  head.U32(im.first);
  head.U32(im.last - im.first + 1);
  // Opened as a regular file only: whatever was put at the path since the run began (a link,
  // a pipe, a device) is never written through.
  int why = 0;
  FILE* file = OpenRegularFileToWrite(im.path.c_str(), &why);
  if (!file) {
    *error = "cannot write " + im.path + " (" + ReplaceErrorText(why) + ")";
    return false;
  }
  const uint8_t end = capfile::kEnd;
  bool ok = std::fwrite(head.bytes().data(), 1, head.bytes().size(), file) == head.bytes().size() &&
            std::fwrite(im.w.bytes().data(), 1, im.w.bytes().size(), file) == im.w.bytes().size() &&
            std::fwrite(&end, 1, 1, file) == 1 && std::fflush(file) == 0;
  int failure = ok ? 0 : errno;
  // A cut capture (a full disk) would only mislead a replay: nothing of it is left.
  const bool emptied = !ok && ::ftruncate(::fileno(file), 0) == 0;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok)
    *error = "cannot write all of " + im.path + " (" + std::strerror(failure) + ")" +
             (emptied ? "; nothing of it is kept" : "");
  return ok;
}

}  // namespace

#define VELMARCH_RECORD(im)            \
  RecordScope scope(device_, im);      \
  if (!scope.on()) return;             \
  Writer& w = scope.w()

void Recorder::CreateBuffer(const SubresourceData* initial, Buffer* buffer) {
  VELMARCH_RECORD(*impl_);
  if (impl_->known.count(buffer->serial())) return;
  w.U8(capfile::kCreateBuffer);
  w.Ref(buffer);
  PutBufferDesc(w, buffer->desc());
  const bool has = initial && initial->data;
  w.U8(has);
  if (has) w.Data(initial->data, buffer->desc().byteWidth);
}

void Recorder::CreateTexture2D(const SubresourceData* initial, Texture2D* texture) {
  VELMARCH_RECORD(*impl_);
  if (impl_->known.count(texture->serial())) return;
  w.U8(capfile::kCreateTexture2D);
  w.Ref(texture);
  PutTextureDesc(w, texture->desc());
  std::vector<uint8_t> tight;
  for (uint32_t i = 0; i < texture->SubresourceCount(); ++i) {
    const SubresourceData* data = initial ? &initial[i] : nullptr;
    if (!data || !data->data) {
      w.U8(0);
      continue;
    }
    // The rows as the device took them: what the texture held right after its creation.
    const Subresource& level = texture->Level(i);
    const uint32_t pitch = data->rowPitch ? data->rowPitch : level.rowPitch;
    const uint32_t copy = std::min(pitch, level.rowPitch);
    tight.assign(level.size, 0);
    for (uint32_t row = 0; row < level.rowCount; ++row)
      std::memcpy(tight.data() + static_cast<size_t>(row) * level.rowPitch,
                  static_cast<const uint8_t*>(data->data) + static_cast<size_t>(row) * pitch, copy);
    w.U8(1);
    w.Data(tight.data(), tight.size());
  }
}

void Recorder::CreateView(Object* view) {
  VELMARCH_RECORD(*impl_);
  if (!impl_->known.count(view->serial())) PutView(w, view);
}

void Recorder::CreateState(Object* state) {
  VELMARCH_RECORD(*impl_);
  if (!impl_->known.count(state->serial())) PutState(w, state);
}

void Recorder::CreateQuery(gpu::Query* query) {
  VELMARCH_RECORD(*impl_);
  if (!impl_->known.count(query->serial())) PutQuery(w, query);
}

void Recorder::CreateShader(Shader* shader) {
  VELMARCH_RECORD(*impl_);
  if (!impl_->known.count(shader->serial())) PutShader(w, shader);
}

void Recorder::CreateInputLayout(const void* code, size_t size, InputLayout* layout) {
  {
    // Kept while waiting too: the snapshot needs it.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto* bytes = static_cast<const uint8_t*>(code);
    if (bytes) impl_->layoutCode[layout->serial()].assign(bytes, bytes + size);
  }
  VELMARCH_RECORD(*impl_);
  if (!impl_->known.count(layout->serial())) PutInputLayout(w, layout, code, size);
}

void Recorder::CreateSwapChain(SwapChain* chain) {
  VELMARCH_RECORD(*impl_);
  if (!impl_->known.count(chain->serial())) PutSwapChain(device_, w, chain, false);
}

void Recorder::SetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kSetIndexBuffer);
  w.Ref(buffer);
  w.I32(static_cast<int32_t>(format));
  w.U32(offset);
}

void Recorder::SetVertexBuffers(uint32_t firstSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                const uint32_t* offsets) {
  VELMARCH_RECORD(*impl_);
  // Only the slots the device takes.
  const uint32_t n = firstSlot < kVertexSlots ? std::min<uint32_t>(count, kVertexSlots - firstSlot) : 0;
  w.U8(capfile::kSetVertexBuffers);
  w.U32(firstSlot < kVertexSlots ? firstSlot : 0);
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    w.Ref(buffers ? buffers[i] : nullptr);
    w.U32(strides ? strides[i] : 0);
    w.U32(offsets ? offsets[i] : 0);
  }
}

void Recorder::SetTopology(Topology topology) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kSetTopology);
  w.I32(static_cast<int32_t>(topology));
}

void Recorder::SetInputLayout(InputLayout* layout) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kSetInputLayout);
  w.Ref(layout);
}

void Recorder::SetShader(Stage stage, Shader* shader) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kSetShader);
  w.I32(static_cast<int32_t>(stage));
  w.Ref(shader);
}

void Recorder::SetFixedProgram(FixedProgram program) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kSetFixedProgram);
  w.I32(static_cast<int32_t>(program));
}

void Recorder::SetSlots(int op, Stage stage, uint32_t firstSlot, uint32_t count, Object* const* objects,
                        uint32_t slots) {
  VELMARCH_RECORD(*impl_);
  const int s = static_cast<int>(stage);
  if (s < 0 || s >= kStageCount || firstSlot >= slots) return;  // the device ignores these
  const uint32_t n = std::min(count, slots - firstSlot);
  w.U8(static_cast<uint8_t>(op));
  w.I32(s);
  w.U32(firstSlot);
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) w.Ref(objects ? objects[i] : nullptr);
}

void Recorder::SetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) {
  VELMARCH_RECORD(*impl_);
  const uint32_t n = std::min<uint32_t>(count, kTargetSlots);
  w.U8(capfile::kSetRenderTargets);
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) w.Ref(views ? views[i] : nullptr);
  w.Ref(depth);
}

void Recorder::SetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kSetBlendState);
  w.Ref(state);
  w.U8(factor != nullptr);
  for (int i = 0; i < 4; ++i) w.F32(factor ? factor[i] : 1.0f);
  w.U32(sampleMask);
}

void Recorder::SetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kSetDepthStencilState);
  w.Ref(state);
  w.U32(stencilRef);
}

void Recorder::SetRasterizerState(RasterizerState* state) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kSetRasterizerState);
  w.Ref(state);
}

void Recorder::SetViewports(uint32_t count, const Viewport* viewports) {
  VELMARCH_RECORD(*impl_);
  const uint32_t n = viewports ? std::min<uint32_t>(count, kViewportSlots) : 0;
  w.U8(capfile::kSetViewports);
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    const Viewport& v = viewports[i];
    for (float f : {v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth}) w.F32(f);
  }
}

void Recorder::SetScissorRects(uint32_t count, const Rect* rects) {
  VELMARCH_RECORD(*impl_);
  const uint32_t n = rects ? std::min<uint32_t>(count, kViewportSlots) : 0;
  w.U8(capfile::kSetScissorRects);
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    w.I32(rects[i].left);
    w.I32(rects[i].top);
    w.I32(rects[i].right);
    w.I32(rects[i].bottom);
  }
}

void Recorder::Draw(int op, uint32_t count, uint32_t instances, uint32_t start, int32_t baseVertex,
                    uint32_t startInstance) {
  VELMARCH_RECORD(*impl_);
  w.U8(static_cast<uint8_t>(op));
  w.U32(count);
  w.U32(instances);
  w.U32(start);
  w.I32(baseVertex);
  w.U32(startInstance);
}

void Recorder::Map(Resource* resource, uint32_t subresource, MapMode mode) {
  VELMARCH_RECORD(*impl_);
  (void)w;
  if (!resource || mode == MapMode::kRead || resource->mapped(subresource)) return;
  if (resource->kind() != Object::Kind::kBuffer && resource->kind() != Object::Kind::kTexture2D) return;
  const auto [bytes, size] = MappedBytes(resource, subresource);
  if (!bytes) return;
  Impl::Shadow& shadow = impl_->shadows[{resource->serial(), subresource}];
  shadow.mode = mode;
  shadow.bytes.assign(bytes, bytes + size);
}

void Recorder::Unmap(Resource* resource, uint32_t subresource) {
  VELMARCH_RECORD(*impl_);
  if (!resource || !resource->mapped(subresource)) return;
  if (resource->kind() != Object::Kind::kBuffer && resource->kind() != Object::Kind::kTexture2D) return;
  const auto [bytes, size] = MappedBytes(resource, subresource);
  if (!bytes) return;
  auto found = impl_->shadows.find({resource->serial(), subresource});
  // Only what changed while mapped (the whole when the map began before the capture).
  size_t from = 0, to = size;
  MapMode mode = MapMode::kWriteDiscard;
  if (found != impl_->shadows.end()) mode = found->second.mode;
  if (found != impl_->shadows.end() && found->second.bytes.size() == size) {
    const uint8_t* old = found->second.bytes.data();
    while (from < size && old[from] == bytes[from]) ++from;
    while (to > from && old[to - 1] == bytes[to - 1]) --to;
  }
  if (found != impl_->shadows.end()) impl_->shadows.erase(found);
  w.U8(capfile::kWriteMapped);
  w.Ref(resource);
  w.U32(subresource);
  w.I32(static_cast<int32_t>(mode));
  w.U64(from);
  w.Blob(bytes + from, to - from);
}

void Recorder::UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                                 uint32_t rowPitch, uint32_t depthPitch) {
  VELMARCH_RECORD(*impl_);
  const size_t bytes = data ? capfile::UpdateReadBytes(resource, subresource, box, rowPitch) : 0;
  w.U8(capfile::kUpdateSubresource);
  w.Ref(resource);
  w.U32(subresource);
  PutBox(w, box);
  w.U32(rowPitch);
  w.U32(depthPitch);
  w.U8(data != nullptr);
  w.Blob(data, bytes);
}

void Recorder::CopyResource(Resource* dest, Resource* source) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kCopyResource);
  w.Ref(dest);
  w.Ref(source);
}

void Recorder::CopySubresourceRegion(Resource* dest, uint32_t destSubresource, uint32_t x, uint32_t y, uint32_t z,
                                     Resource* source, uint32_t sourceSubresource, const Box* box) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kCopySubresourceRegion);
  w.Ref(dest);
  w.U32(destSubresource);
  w.U32(x);
  w.U32(y);
  w.U32(z);
  w.Ref(source);
  w.U32(sourceSubresource);
  PutBox(w, box);
}

void Recorder::ClearRenderTargetView(RenderTargetView* view, const float color[4]) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kClearRenderTargetView);
  w.Ref(view);
  for (int i = 0; i < 4; ++i) w.F32(color[i]);
}

void Recorder::ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kClearDepthStencilView);
  w.Ref(view);
  w.U32(flags);
  w.F32(depth);
  w.U8(stencil);
}

void Recorder::Query(int op, gpu::Query* query) {
  VELMARCH_RECORD(*impl_);
  w.U8(static_cast<uint8_t>(op));
  w.Ref(query);
}

void Recorder::Plain(int op) {
  VELMARCH_RECORD(*impl_);
  w.U8(static_cast<uint8_t>(op));
}

void Recorder::ResizeBuffers(SwapChain* chain, uint32_t count, uint32_t width, uint32_t height, Format format,
                             uint32_t flags) {
  VELMARCH_RECORD(*impl_);
  w.U8(capfile::kResizeBuffers);
  w.Ref(chain);
  w.U32(count);
  w.U32(width);
  w.U32(height);
  w.I32(static_cast<int32_t>(format));
  w.U32(flags);
  w.Ref(BackBufferOf(chain));
}

#undef VELMARCH_RECORD

// The context's slot arrays hold objects of one kind each; their pointers convert one by one.
template <typename T>
void RecordSlots(Recorder& r, int op, Stage stage, uint32_t firstSlot, uint32_t count, T* const* list,
                 uint32_t slots) {
  Object* objects[kResourceSlots] = {};
  const uint32_t n = list ? std::min(count, static_cast<uint32_t>(kResourceSlots)) : 0;
  for (uint32_t i = 0; i < n; ++i) objects[i] = list[i];
  r.SetSlots(op, stage, firstSlot, count, list ? objects : nullptr, slots);
}

void Recorder::SetConstantBuffers(Stage stage, uint32_t firstSlot, uint32_t count, Buffer* const* buffers) {
  RecordSlots(*this, capfile::kSetConstantBuffers, stage, firstSlot, count, buffers, kConstantSlots);
}

void Recorder::SetShaderResources(Stage stage, uint32_t firstSlot, uint32_t count, ShaderResourceView* const* views) {
  RecordSlots(*this, capfile::kSetShaderResources, stage, firstSlot, count, views, kResourceSlots);
}

void Recorder::SetSamplers(Stage stage, uint32_t firstSlot, uint32_t count, SamplerState* const* samplers) {
  RecordSlots(*this, capfile::kSetSamplers, stage, firstSlot, count, samplers, kSamplerSlots);
}

ResizeHook::~ResizeHook() {
  if (Recorder* r = ActiveRecorder(chain_)) r->ResizeBuffers(chain_, count_, width_, height_, format_, flags_);
}

void Recorder::Present(SwapChain* chain, uint32_t syncInterval, uint32_t flags) {
  Impl& im = *impl_;
  std::lock_guard<std::mutex> lock(im.mutex);
  const bool counted = (flags & kPresentUncounted) == 0;
  if (im.state == CaptureState::kWaiting) {
    if (!counted) return;
    ++im.presents;
    // The next call starts the first frame; nothing changes in between, so the snapshot is now.
    if (im.presents + 1 == im.first) RecordScope::Start(device_, im);
    return;
  }
  if (im.state != CaptureState::kRecording) return;
  im.w.U8(capfile::kPresent);
  im.w.Ref(chain);
  im.w.U32(syncInterval);
  im.w.U32(flags);
  if (!counted) return;
  ++im.presents;
  if (im.presents < im.last) return;
  std::string error;
  const bool written = WriteCaptureFile(im, &error);
  im.state = written ? CaptureState::kWritten : CaptureState::kFailed;
  im.w = Writer();
  im.shadows.clear();
  captureArmed.store(0, std::memory_order_release);
  SetStatus(im.state, im.last - im.first + 1, error);
}

Recorder* RecorderOf(const Object* object) {
  Device* device = object ? object->device() : nullptr;
  if (!device) return nullptr;
  CaptureGlobals& g = Globals();
  Recorder* r = g.recorder.load(std::memory_order_acquire);
  if (r) return r->device() == device ? r : nullptr;
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.pending) return nullptr;
  r = g.recorder.load(std::memory_order_acquire);
  if (!r) {
    r = new Recorder(device, g.first, g.last, g.path);
    g.recorder.store(r, std::memory_order_release);
    g.pending = false;
  }
  return r->device() == device ? r : nullptr;
}

void ForgetDevice(Device* device) {
  CaptureGlobals& g = Globals();
  std::unique_ptr<Recorder> gone;
  std::lock_guard<std::mutex> lock(g.mutex);
  Recorder* r = g.recorder.load(std::memory_order_acquire);
  if (r && r->device() == device) {
    g.recorder.store(nullptr, std::memory_order_release);
    gone.reset(r);
    if (g.status.state == CaptureState::kWaiting || g.status.state == CaptureState::kRecording) {
      g.status.state = CaptureState::kFailed;
      g.status.message = "the device went before the last frame";
      captureArmed.store(0, std::memory_order_release);
    }
  }
  std::erase_if(g.retired, [device](const std::unique_ptr<Recorder>& old) { return old->device() == device; });
}

}  // namespace detail

bool RequestCapture(uint32_t first, uint32_t last, const char* path) {
  if (first < 1 || last < first || !path || !*path) return false;
  detail::CaptureGlobals& g = detail::Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.pending || g.status.state == CaptureState::kWaiting || g.status.state == CaptureState::kRecording)
    return false;
  // A finished capture's recorder stays until its device goes.
  if (detail::Recorder* old = g.recorder.exchange(nullptr, std::memory_order_acq_rel)) g.retired.emplace_back(old);
  g.pending = true;
  g.first = first;
  g.last = last;
  g.path = path;
  g.status = CaptureStatus{CaptureState::kWaiting, 0, ""};
  detail::captureArmed.store(1, std::memory_order_release);
  return true;
}

void CancelCapture() {
  detail::CaptureGlobals& g = detail::Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  detail::captureArmed.store(0, std::memory_order_release);
  g.pending = false;
  if (detail::Recorder* old = g.recorder.exchange(nullptr, std::memory_order_acq_rel)) g.retired.emplace_back(old);
  if (g.status.state == CaptureState::kWaiting || g.status.state == CaptureState::kRecording)
    g.status = CaptureStatus{CaptureState::kNone, 0, ""};
}

CaptureStatus LastCaptureStatus() {
  detail::CaptureGlobals& g = detail::Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.status;
}

}  // namespace hal::gpu
