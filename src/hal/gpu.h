// The graphics device: what the renderer expects of a GPU. The reference device holds it in
// CPU memory: a device with one immediate context; reference-counted objects; buffers and
// textures whose bytes, format and size stay plain and readable; state objects kept as their
// descriptions; queries that answer at once; a swap chain that counts its presents. Every call on
// the device, the context, the swap chain and the factory is appended to the device's log. The
// OpenGL device (Backend::kOpenGL) keeps the same objects, checks and log, and draws through an
// OpenGL 4.5 context (gpu_gl.h); its textures' bytes are current after ReadBackTexture.
//
// The device is thread-safe for object creation and its log; the immediate context is not
// (its users serialise it). Reference counts are atomic.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hal {
struct Window;
}

namespace hal::gpu {
namespace detail {
class RasterPool;
class HeldDraws;
class GlDevice;
struct GlObject;
class Recorder;
}

enum Result : int32_t {
  kOk = 0,
  kNotReady = 1,       // a query without its answer yet
  kFail = -1,
  kInvalidArg = -2,
  kInvalidCall = -3,
  kOutOfMemory = -4,
  kDeviceLost = -5,    // the graphics processor's context was lost: nothing more is drawn
};

enum class Format : int32_t {
  kUnknown = 0,
  kR8G8B8A8Unorm,
  kB8G8R8A8Unorm,
  kB8G8R8X8Unorm,
  kR8G8Unorm,
  kR8Unorm,
  kR16Typeless,
  kR16Unorm,
  kD16Unorm,
  kR16Uint,
  kR24G8Typeless,
  kD24UnormS8Uint,
  kR24UnormX8Typeless,
  kR32G8X24Typeless,
  kD32FloatS8X24Uint,
  kR32FloatX8X24Typeless,
  kR32Uint,
  kR32Float,
  kR32G32Float,
  kR32G32B32Float,
  kR32G32B32A32Float,
  kR16G16B16A16Float,
  kR8G8B8A8Uint,
  kBC1Unorm,
  kBC2Unorm,
  kBC3Unorm,
  kBC7Unorm,
  // Vertex element formats.
  kR32Sint, kR32G32Sint, kR32G32Uint, kR32G32B32Sint, kR32G32B32Uint, kR32G32B32A32Sint, kR32G32B32A32Uint,
  kR16Float, kR16Sint, kR16Snorm, kR16G16Float, kR16G16Sint, kR16G16Snorm, kR16G16Uint, kR16G16Unorm,
  kR16G16B16A16Sint, kR16G16B16A16Snorm, kR16G16B16A16Uint, kR16G16B16A16Unorm,
  kR8Sint, kR8Snorm, kR8Uint, kR8G8Sint, kR8G8Snorm, kR8G8Uint, kR8G8B8A8Sint, kR8G8B8A8Snorm,
};

const char* FormatName(Format format);
// Bytes per pixel, or per 4 x 4 block for the block-compressed formats; 0 for kUnknown.
uint32_t FormatElementBytes(Format format);
bool FormatIsBlockCompressed(Format format);
bool FormatIsTypeless(Format format);
bool FormatIsDepth(Format format);
// Bytes of one row of a level (block rows for compressed formats) and the number of rows.
uint32_t FormatRowBytes(Format format, uint32_t width);
uint32_t FormatRowCount(Format format, uint32_t height);

enum class Usage : int32_t { kDefault = 0, kImmutable, kDynamic, kStaging };

enum BindFlag : uint32_t {
  kBindVertexBuffer = 0x1,
  kBindIndexBuffer = 0x2,
  kBindConstantBuffer = 0x4,
  kBindShaderResource = 0x8,
  kBindRenderTarget = 0x20,
  kBindDepthStencil = 0x40,
  kBindUnorderedAccess = 0x80,
};

enum CpuAccess : uint32_t { kCpuWrite = 0x1, kCpuRead = 0x2 };

enum class MapMode : int32_t { kRead = 1, kWrite, kReadWrite, kWriteDiscard, kWriteNoOverwrite };

struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::kDefault;
  uint32_t bindFlags = 0;
  uint32_t cpuAccess = 0;
  uint32_t miscFlags = 0;
  uint32_t structureStride = 0;
};

struct Texture2DDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipLevels = 1;   // 0: the whole chain down to 1 x 1
  uint32_t arraySize = 1;
  Format format = Format::kUnknown;
  uint32_t sampleCount = 1;
  uint32_t sampleQuality = 0;
  Usage usage = Usage::kDefault;
  uint32_t bindFlags = 0;
  uint32_t cpuAccess = 0;
  uint32_t miscFlags = 0;
};

// Initial data of one subresource.
struct SubresourceData {
  const void* data = nullptr;
  uint32_t rowPitch = 0;
  uint32_t slicePitch = 0;
};

struct MappedSubresource {
  void* data = nullptr;
  uint32_t rowPitch = 0;
  uint32_t depthPitch = 0;
};

struct Box {
  uint32_t left, top, front, right, bottom, back;
};

enum class ViewDimension : int32_t { kTexture2D = 0, kTexture2DMS, kBuffer };

struct ShaderResourceViewDesc {
  Format format = Format::kUnknown;  // kUnknown: the resource's format
  ViewDimension dimension = ViewDimension::kTexture2D;
  uint32_t mostDetailedMip = 0;
  uint32_t mipLevels = 0xFFFFFFFFu;  // all levels from the most detailed one
};

struct RenderTargetViewDesc {
  Format format = Format::kUnknown;
  ViewDimension dimension = ViewDimension::kTexture2D;
  uint32_t mipSlice = 0;
};

struct DepthStencilViewDesc {
  Format format = Format::kUnknown;
  ViewDimension dimension = ViewDimension::kTexture2D;
  uint32_t mipSlice = 0;
};

enum class Comparison : int32_t {
  kNever = 1, kLess, kEqual, kLessEqual, kGreater, kNotEqual, kGreaterEqual, kAlways
};
enum class StencilOp : int32_t { kKeep = 1, kZero, kReplace, kIncrSat, kDecrSat, kInvert, kIncr, kDecr };

struct StencilFace {
  StencilOp failOp = StencilOp::kKeep;
  StencilOp depthFailOp = StencilOp::kKeep;
  StencilOp passOp = StencilOp::kKeep;
  Comparison func = Comparison::kAlways;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWriteAll = true;  // false: depth writes masked off
  Comparison depthFunc = Comparison::kLess;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xFF;
  uint8_t stencilWriteMask = 0xFF;
  StencilFace front;
  StencilFace back;
};

enum class FillMode : int32_t { kWireframe = 2, kSolid = 3 };
enum class CullMode : int32_t { kNone = 1, kFront, kBack };

struct RasterizerDesc {
  FillMode fill = FillMode::kSolid;
  CullMode cull = CullMode::kBack;
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0.0f;
  float slopeScaledDepthBias = 0.0f;
  bool depthClip = true;
  bool scissor = false;
  bool multisample = false;
  bool antialiasedLine = false;
};

enum class BlendFactor : int32_t {
  kZero = 1, kOne, kSrcColor, kInvSrcColor, kSrcAlpha, kInvSrcAlpha, kDestAlpha, kInvDestAlpha,
  kDestColor, kInvDestColor, kSrcAlphaSat, kBlendFactor = 14, kInvBlendFactor
};
enum class BlendOp : int32_t { kAdd = 1, kSubtract, kRevSubtract, kMin, kMax };

enum ColorWrite : uint8_t { kWriteRed = 1, kWriteGreen = 2, kWriteBlue = 4, kWriteAlpha = 8, kWriteAll = 15 };

struct TargetBlendDesc {
  bool enable = false;
  BlendFactor src = BlendFactor::kOne;
  BlendFactor dest = BlendFactor::kZero;
  BlendOp op = BlendOp::kAdd;
  BlendFactor srcAlpha = BlendFactor::kOne;
  BlendFactor destAlpha = BlendFactor::kZero;
  BlendOp opAlpha = BlendOp::kAdd;
  uint8_t writeMask = kWriteAll;
};

struct BlendDesc {
  bool alphaToCoverage = false;
  bool independentBlend = false;
  TargetBlendDesc target[8];
};

enum class Filter : int32_t { kPoint = 0, kLinear, kAnisotropic };
enum class AddressMode : int32_t { kWrap = 1, kMirror, kClamp, kBorder, kMirrorOnce };

struct SamplerDesc {
  Filter filter = Filter::kLinear;
  AddressMode addressU = AddressMode::kClamp;
  AddressMode addressV = AddressMode::kClamp;
  AddressMode addressW = AddressMode::kClamp;
  float mipLodBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  Comparison comparison = Comparison::kNever;
  float borderColor[4] = {0, 0, 0, 0};
  float minLod = 0.0f;
  float maxLod = 3.402823466e38f;
};

enum class QueryKind : int32_t { kEvent = 0, kOcclusion, kTimestamp };

enum class Stage : int32_t { kVertex = 0, kHull, kDomain, kGeometry, kPixel };
constexpr int kStageCount = 5;

enum class Topology : int32_t {
  kUndefined = 0, kPointList = 1, kLineList = 2, kLineStrip = 3, kTriangleList = 4, kTriangleStrip = 5,
  kPatchList1 = 33  // kPatchList1 + n - 1: a patch list of n control points (1..32)
};

struct InputElement {
  const char* semantic;
  uint32_t semanticIndex;
  Format format;
  uint32_t slot;
  uint32_t offset;
  bool perInstance;
  uint32_t stepRate;
};

struct Viewport {
  float x, y, width, height, minDepth, maxDepth;
};

struct Rect {
  int32_t left, top, right, bottom;
};

enum ClearFlag : uint32_t { kClearDepth = 0x1, kClearStencil = 0x2 };

enum class FeatureLevel : int32_t;
class Context;
class Device;
namespace headless {
struct RasterCounts;
void SetRasterCounting(Device* device, bool on);
RasterCounts ReadRasterCounts(const Device* device);
}  // namespace headless
Result CreateDevice(FeatureLevel level, Device** device, FeatureLevel* obtained, Context** context);

// Base of every object of the device: an atomic reference count that starts at 1.
class Object {
 public:
  enum class Kind : int32_t {
    kDevice, kContext, kBuffer, kTexture2D, kShaderResourceView, kRenderTargetView, kDepthStencilView,
    kBlendState, kRasterizerState, kDepthStencilState, kSamplerState, kQuery, kShader, kInputLayout,
    kSwapChain, kFactory, kAdapter, kOutput
  };

  uint32_t AddRef();
  // Deletes the object at 0; returns the count left.
  uint32_t Release();
  // Takes a reference unless the object is already on its way out (its count reached 0).
  bool TryAddRef();
  uint32_t RefCount() const { return refs_.load(std::memory_order_acquire); }
  Kind kind() const { return kind_; }
  // Serial number within its device (0 for objects without one), as the log names it.
  uint64_t serial() const { return serial_; }
  Device* device() const { return device_; }
  // The OpenGL device's twin of the object (null on the reference device); it goes with the object.
  detail::GlObject* glObject() const { return gl_; }
  void SetGlObject(detail::GlObject* twin) { gl_ = twin; }

 protected:
  Object(Kind kind, Device* device);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

 private:
  std::atomic<uint32_t> refs_{1};
  Kind kind_;
  Device* device_;
  uint64_t serial_;
  detail::GlObject* gl_ = nullptr;
};

// Buffers and textures: bytes in CPU memory.
class Resource : public Object {
 public:
  bool mapped(uint32_t subresource) const;

 protected:
  using Object::Object;
  friend class Context;
  std::vector<uint8_t> mappedFlags_;
};

class Buffer final : public Resource {
 public:
  const BufferDesc& desc() const { return desc_; }
  const uint8_t* bytes() const { return bytes_; }
  uint8_t* bytes() { return bytes_; }

 private:
  friend class Device;
  friend class Context;
  Buffer(Device* device, const BufferDesc& desc);
  ~Buffer() override;
  BufferDesc desc_;
  uint8_t* bytes_ = nullptr;
};

// One level of one array slice: tight rows of FormatRowBytes.
// What the reference device knows of a subresource's bytes, so that work which would leave them
// as they are can be skipped: every write gives the bytes a new version (numbers are never used
// twice), and a fact holds only while the version it was found at is current.
struct SubresourceContent {
  uint64_t version = 0;
  uint64_t solidAt = 0;     // the version `solid` was found at (0: never looked)
  bool solid = false;       // every pixel is `pixel`
  uint8_t pixel[16] = {};
  uint64_t sameAt = 0;      // the version at which the bytes of sameMask are those of `same`...
  const struct Subresource* same = nullptr;
  uint64_t sameVersion = 0; // ...as it was at this version of it
  uint32_t sameMask = 0;    // bytes of each 4-byte pixel
  // The version at which the bytes in CPU memory were known to be the device's own (0: never).
  // A device that draws elsewhere (OpenGL) leaves them behind until it reads them back.
  uint64_t bytesAt = 0;
  // The version at which bytes restFrom.. of every pixel were those of `rest` (restFrom at or
  // past the pixel's size: none known). A depth level keeps this through the 3D path's writes,
  // which set only the depth bytes, so a clear that keeps the stencil or the unused bytes still
  // knows the level is of one value afterwards.
  uint64_t restAt = 0;
  uint32_t restFrom = 0;
  uint8_t rest[16] = {};
};

struct Subresource {
  uint8_t* bytes;
  uint32_t width;
  uint32_t height;
  uint32_t rowPitch;
  uint32_t rowCount;
  size_t size;
  mutable SubresourceContent content;
};

class Texture2D final : public Resource {
 public:
  const Texture2DDesc& desc() const { return desc_; }
  uint32_t SubresourceCount() const { return static_cast<uint32_t>(levels_.size()); }
  // Subresource index = mip + slice x mip levels. The bytes are current: draws the context
  // holds back run first.
  const Subresource& Level(uint32_t subresource) const;
  Subresource& Level(uint32_t subresource);
  // The level as it is, held draws not run: for the draw path that decides whether to hold one.
  Subresource& StoredLevel(uint32_t subresource) { return levels_[subresource]; }
  const Subresource& StoredLevel(uint32_t subresource) const { return levels_[subresource]; }

 private:
  friend class Device;
  friend class SwapChain;
  Texture2D(Device* device, const Texture2DDesc& desc);
  ~Texture2D() override;
  bool Allocate();
  Texture2DDesc desc_;
  std::vector<Subresource> levels_;
};

class ShaderResourceView final : public Object {
 public:
  Resource* resource() const { return resource_; }
  const ShaderResourceViewDesc& desc() const { return desc_; }

 private:
  friend class Device;
  ShaderResourceView(Device* device, Resource* resource, const ShaderResourceViewDesc& desc);
  ~ShaderResourceView() override;
  Resource* resource_;
  ShaderResourceViewDesc desc_;
};

class RenderTargetView final : public Object {
 public:
  Texture2D* texture() const { return texture_; }
  const RenderTargetViewDesc& desc() const { return desc_; }

 private:
  friend class Device;
  RenderTargetView(Device* device, Texture2D* texture, const RenderTargetViewDesc& desc);
  ~RenderTargetView() override;
  Texture2D* texture_;
  RenderTargetViewDesc desc_;
};

class DepthStencilView final : public Object {
 public:
  Texture2D* texture() const { return texture_; }
  const DepthStencilViewDesc& desc() const { return desc_; }

 private:
  friend class Device;
  DepthStencilView(Device* device, Texture2D* texture, const DepthStencilViewDesc& desc);
  ~DepthStencilView() override;
  Texture2D* texture_;
  DepthStencilViewDesc desc_;
};

// A state object is its description.
template <Object::Kind K, typename Desc>
class StateObject : public Object {
 public:
  const Desc& desc() const { return desc_; }

 protected:
  StateObject(Device* device, const Desc& desc) : Object(K, device), desc_(desc) {}
  ~StateObject() override = default;

 private:
  Desc desc_;
};

#define VELMARCH_GPU_STATE(Name, Desc)                                       \
  class Name final : public StateObject<Object::Kind::k##Name, Desc> {       \
   private:                                                                 \
    friend class Device;                                                    \
    Name(Device* device, const Desc& desc) : StateObject(device, desc) {}   \
    ~Name() override = default;                                             \
  };
VELMARCH_GPU_STATE(BlendState, BlendDesc)
VELMARCH_GPU_STATE(RasterizerState, RasterizerDesc)
VELMARCH_GPU_STATE(DepthStencilState, DepthStencilDesc)
VELMARCH_GPU_STATE(SamplerState, SamplerDesc)
#undef VELMARCH_GPU_STATE

class Query final : public Object {
 public:
  QueryKind queryKind() const { return queryKind_; }

 private:
  friend class Device;
  friend class Context;
  Query(Device* device, QueryKind kind) : Object(Kind::kQuery, device), queryKind_(kind) {}
  ~Query() override = default;
  QueryKind queryKind_;
  bool begun_ = false;
  bool ended_ = false;
  uint64_t start_ = 0;
  uint64_t result_ = 0;
};

// Vertex programs of the demo data whose behaviour the device knows, so that draws with them
// are rasterised in 3D. The container names them by the creator text of its resource chunk.
// The copy and composite programs draw the textured 2D vertices of the fixed programs: the
// copy samples pixel slot 0 times the vertex colour, then adds the strip of the texture at pixel
// slot 1 that vertex register 0 places (u x r0.x + r0.z, v x r0.y + r0.w) when the draw gives
// both (the refraction atlas's sky light and lens flare); the composite also scales red, green and
// blue by the brightness of pixel register 1 (x) and passes the colour-blind value of pixel
// register 2 (x) through unchanged.
enum class KnownShader : int32_t { kNone = 0, kMesh, kSkinnedMesh, kCopy, kComposite, kPost };
constexpr const char* kMeshShaderCreator = "velmarch demo_mesh_v";
// The built-in program of caller-built 3D vertices: the same registers, drawn as the mesh program.
constexpr const char* kBasic3DShaderCreator = "velmarch basic3v";
constexpr const char* kSkinnedMeshShaderCreator = "velmarch demo_skin_v";
constexpr const char* kCopyShaderCreator = "velmarch demo_copy_v";
constexpr const char* kCompositeShaderCreator = "velmarch demo_composite_v";
// The program the devices know a container by (its creator text); kNone for another stage or
// another program.
KnownShader KnownShaderOf(Stage stage, const void* code, size_t size);

// The demo's post-process programs (the field frame's full-screen passes): a vertex program
// "velmarch <name>_vv" of one of them is kPost and draws the fixed textured 2D vertices (the
// coloured ones for a program that samples nothing), and the bound pixel program, "velmarch
// <name>_p", says what each pixel computes from the pass's constants and textures. A pixel
// program of another name leaves the targets as they are. Each takes the pass's constants
// (vertex registers 0-1, pixel 0-3) and its textures at slots 0-6:
// zconv: the depth at slot 0 (point) with (near, far) as the linear depth 0..1 from near to
//   far, in 24 bits: red the high byte, green the middle, blue the low;
// ssao: the visibility 0..1 (grey) of each pixel from the depth at slot 0 alone, the samples
//   round it within the radius (pixel 0 w) scaled by pixel 2 over the distance; what stands
//   out of the pixel's surface toward the eye darkens it;
// blur: the texel at the pixel and four taps at the vertex registers' offsets, clamped to the
//   rectangle of pixel 0, the pixel's own weighed by pixel 1 x;
// dofp, dofpe: the focus map: how far out of focus the depth at slot 0 is, 0..1 (dofpe keeps
//   the near side sharp);
// dof1: one step of the blur pyramid, five binomial taps along vertex 0 xy, clamped to 0..zw;
// dofb: the scene at slot 0 mixed with the pyramid's levels at slots 2-6 by the focus map at
//   slot 1 times pixel 0 x (the deepest level used);
// glare: the bright part of slot 0; lumi2: one side of a blur step; aa: the edges' mix; grad:
//   the sky's light (gpu_post.cpp says how);
// vlmt: the volume light: how much of the sunlit air lies between the eye and the depth at
//   slot 0 (none over the sky), from the shadow map's depth at slot 1 (its second half, where pixel 1's matrix
//   takes a view point), times the intensity (pixel 2 w), more the longer the ray (pixel 2 z).
// The occlusion's, the depth of field's and the volume light's (zconv to dofb, vlmt) draw one
// upright quad; the others any triangles.
enum class PostProgram : int32_t {
  kNone = 0, kZconv, kSsao, kBlur, kDofp, kDofpe, kDof1, kDofb, kGlare, kLumi2, kAa, kGrad, kVlmt, kCount
};
// The programs drawn as one upright quad, every pixel from the bound textures alone.
inline bool PostProgramQuad(PostProgram program) {
  return (program >= PostProgram::kZconv && program <= PostProgram::kDofb) || program == PostProgram::kVlmt;
}
// The program's name ("glare"), null for kNone and past the list.
const char* PostProgramName(PostProgram program);
// The post-process program a pixel container names, kNone for another stage or program.
PostProgram PostProgramOf(Stage stage, const void* code, size_t size);
// Whether the program reads the coloured 2D vertices (colour, x, y, z) rather than the textured ones.
inline bool PostProgramColoured(PostProgram program) { return program == PostProgram::kGrad; }

// The rows of an input layout a vertex program reads (slot 0, per vertex, semantic index 0, in a
// format the devices read), one bit per semantic; bit k is the OpenGL programs' location k.
enum VertexInputBit : uint32_t {
  kInputPosition = 1u << 0, kInputColor = 1u << 1, kInputTexcoord = 1u << 2, kInputBlendWeight = 1u << 3,
  kInputBlendIndices = 1u << 4
};
constexpr int kVertexInputKinds = 5;
// The semantic of bit k ("POSITION", "COLOR", "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES"); null
// past them.
const char* VertexInputSemantic(int k);
// The rows a known program reads from its layout; 0 for the programs that draw the fixed 2D
// vertices and for those the devices do not know (nothing of a layout is read for them).
uint32_t VertexInputsRead(KnownShader known);
// Whether the devices read vertex elements of this format.
bool VertexFormatReadable(Format format);
// The rows a layout of these elements gives (the bits above).
uint32_t VertexInputsGiven(const InputElement* elements, uint32_t count);

// Shader byte code cannot run here: the object keeps it.
class Shader final : public Object {
 public:
  Stage stage() const { return stage_; }
  const std::vector<uint8_t>& code() const { return code_; }
  KnownShader known() const { return known_; }
  PostProgram post() const { return post_; }

 private:
  friend class Device;
  Shader(Device* device, Stage stage, const void* code, size_t size);
  ~Shader() override = default;
  Stage stage_;
  std::vector<uint8_t> code_;
  KnownShader known_ = KnownShader::kNone;
  PostProgram post_ = PostProgram::kNone;
};

class InputLayout final : public Object {
 public:
  struct Element {
    std::string semantic;
    uint32_t semanticIndex;
    Format format;
    uint32_t slot;
    uint32_t offset;
    bool perInstance;
    uint32_t stepRate;
  };
  const std::vector<Element>& elements() const { return elements_; }

 private:
  friend class Device;
  InputLayout(Device* device, const InputElement* elements, uint32_t count);
  ~InputLayout() override = default;
  std::vector<Element> elements_;
};

constexpr int kVertexSlots = 16;
constexpr int kConstantSlots = 14;
constexpr int kResourceSlots = 128;
constexpr int kSamplerSlots = 16;
constexpr int kTargetSlots = 8;
constexpr int kViewportSlots = 16;

// Programs whose behaviour the device knows (their byte code cannot run here), so that draws
// with them are rasterised: vertices already in clip space (colour bytes, x, y, z; the
// textured one with u, v in front), the colour times the texture of pixel slot 0, scaled and
// offset by vertex constant buffer 0 (scale, offset: 8 floats), then pixel constant buffer 0
// (alpha-test threshold, multiply switch, opaque switch). Triangle lists and strips only;
// depth is neither tested nor written.
enum class FixedProgram : int32_t { kNone = 0, kColor2D, kTexture2D };

// What the immediate context has bound; every pointer holds a reference.
struct BoundState {
  FixedProgram fixedProgram = FixedProgram::kNone;
  Buffer* indexBuffer = nullptr;
  Format indexFormat = Format::kUnknown;
  uint32_t indexOffset = 0;
  Buffer* vertexBuffers[kVertexSlots] = {};
  uint32_t strides[kVertexSlots] = {};
  uint32_t offsets[kVertexSlots] = {};
  Topology topology = Topology::kUndefined;
  InputLayout* inputLayout = nullptr;
  Shader* shaders[kStageCount] = {};
  Buffer* constantBuffers[kStageCount][kConstantSlots] = {};
  ShaderResourceView* resources[kStageCount][kResourceSlots] = {};
  SamplerState* samplers[kStageCount][kSamplerSlots] = {};
  RenderTargetView* targets[kTargetSlots] = {};
  DepthStencilView* depthStencil = nullptr;
  BlendState* blend = nullptr;
  float blendFactor[4] = {0, 0, 0, 0};
  uint32_t sampleMask = 0xFFFFFFFFu;
  DepthStencilState* depthState = nullptr;
  uint32_t stencilRef = 0;
  RasterizerState* rasterizer = nullptr;
  Viewport viewports[kViewportSlots] = {};
  uint32_t viewportCount = 0;
  Rect scissors[kViewportSlots] = {};
  uint32_t scissorCount = 0;
};

class Context final : public Object {
 public:
  const BoundState& Bound() const { return bound_; }

  void SetIndexBuffer(Buffer* buffer, Format format, uint32_t offset);
  void SetVertexBuffers(uint32_t firstSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                        const uint32_t* offsets);
  void SetTopology(Topology topology);
  void SetInputLayout(InputLayout* layout);
  // The shader must be of the stage (or null).
  void SetShader(Stage stage, Shader* shader);
  void SetFixedProgram(FixedProgram program);
  void SetConstantBuffers(Stage stage, uint32_t firstSlot, uint32_t count, Buffer* const* buffers);
  void SetShaderResources(Stage stage, uint32_t firstSlot, uint32_t count, ShaderResourceView* const* views);
  void SetSamplers(Stage stage, uint32_t firstSlot, uint32_t count, SamplerState* const* samplers);
  void SetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth);
  // Out pointers take a reference each (null where nothing is bound).
  void GetRenderTargets(uint32_t count, RenderTargetView** views, DepthStencilView** depth);
  void SetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask);
  void SetDepthStencilState(DepthStencilState* state, uint32_t stencilRef);
  void GetDepthStencilState(DepthStencilState** state, uint32_t* stencilRef);
  void SetRasterizerState(RasterizerState* state);
  void GetRasterizerState(RasterizerState** state);
  void SetViewports(uint32_t count, const Viewport* viewports);
  void SetScissorRects(uint32_t count, const Rect* rects);

  void Draw(uint32_t vertexCount, uint32_t startVertex);
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                            int32_t baseVertex, uint32_t startInstance);

  Result Map(Resource* resource, uint32_t subresource, MapMode mode, uint32_t flags, MappedSubresource* out);
  void Unmap(Resource* resource, uint32_t subresource);
  // box null: the whole subresource; for buffers only left and right count.
  void UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                         uint32_t rowPitch, uint32_t depthPitch);
  void CopyResource(Resource* dest, Resource* source);
  void CopySubresourceRegion(Resource* dest, uint32_t destSubresource, uint32_t x, uint32_t y, uint32_t z,
                             Resource* source, uint32_t sourceSubresource, const Box* box);
  void ClearRenderTargetView(RenderTargetView* view, const float color[4]);
  void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);

  void Begin(Query* query);
  void End(Query* query);
  // kOk with the answer in out (a 64-bit count for occlusion, 1 byte for events), kNotReady
  // before the query has ended, kInvalidArg when out is too small.
  Result GetData(Query* query, void* out, uint32_t size, uint32_t flags);

  void Flush();
  // Unbinds everything and puts the states to their defaults.
  void ClearState();

  // Samples the context has written since it was made; occlusion queries count from it.
  uint64_t SamplesPassed() const { return samples_; }
  void AddSamplesPassed(uint64_t samples) { samples_ += samples; }

  // What the 3D draws met that this device does not do, each logged once per context.
  struct Unsupported3D {
    bool stencil = false;
    bool depthBias = false;
    bool colorBlind = false;             // a composite with a colour-blind value
    std::vector<uint64_t> unknownPrograms;  // vertex shaders without a known program
  };
  // Occlusion queries begun and not ended: while there is one, draws count their samples.
  uint32_t ActiveOcclusionQueries() const { return activeOcclusion_; }

  // The reference device holds back a run of upright scaled textured draws into one target and
  // draws them together, rows at a time; every call that reads, writes or frees texture bytes
  // runs them first (Texture2D::Level among them), so the bytes are those of drawing each at its
  // call. State calls and buffer writes need not: a held draw took its vertices, constants and
  // states at its call. Runs them now.
  void RunHeldDraws() {
    if (holding_) RunHeld();
  }

 private:
  friend class Device;
  friend Result CreateDevice(FeatureLevel level, Device** device, FeatureLevel* obtained, Context** context);
  explicit Context(Device* device);
  ~Context() override;
  void Unbind();
  // Whether the draw joined the held ones (or started them); false: it is not one to hold.
  bool HoldDraw(uint32_t count, uint32_t startIndex, int32_t baseVertex, bool indexed);
  void RunHeld();
  detail::HeldDraws* held_ = nullptr;
  bool holding_ = false;
  BoundState bound_;
  uint64_t samples_ = 0;
  Unsupported3D unsupported3D_;
  uint32_t activeOcclusion_ = 0;
};

struct DisplayModeDesc {
  uint32_t width;
  uint32_t height;
  uint32_t refreshNumerator;
  uint32_t refreshDenominator;
  Format format;
};

class Output final : public Object {
 public:
  // The display's modes of the format (the desktop display of the window layer); count in
  // and out as with the system call: modes null asks only for the count.
  Result GetDisplayModes(Format format, uint32_t flags, uint32_t* count, DisplayModeDesc* modes);

 private:
  friend class Adapter;
  explicit Output(Device* device) : Object(Kind::kOutput, device) {}
  ~Output() override = default;
};

class Factory;

class Adapter final : public Object {
 public:
  // Only output 0 exists.
  Result EnumOutput(uint32_t index, Output** out);
  Result GetFactory(Factory** out);

 private:
  friend class Device;
  friend class Factory;
  Adapter(Device* device, Factory* factory);
  ~Adapter() override;
  Factory* factory_;
};

enum class SwapEffect : int32_t { kDiscard = 0, kSequential = 1, kFlipSequential = 3, kFlipDiscard = 4 };
enum SwapChainFlag : uint32_t { kSwapChainAllowTearing = 0x800 };
// kPresentUncounted: a picture shown between the counted frames (a loading screen's); a frame
// capture does not count it as a frame of its own.
enum PresentFlag : uint32_t { kPresentAllowTearing = 0x200, kPresentUncounted = 0x10000 };
enum WindowAssociation : uint32_t { kNoWindowChanges = 0x1, kNoAltEnter = 0x2, kNoPrintScreen = 0x4 };

struct SwapChainDesc {
  uint32_t width = 0;   // 0: the window's client size
  uint32_t height = 0;
  uint32_t refreshNumerator = 0;
  uint32_t refreshDenominator = 0;
  Format format = Format::kR8G8B8A8Unorm;
  uint32_t sampleCount = 1;
  uint32_t sampleQuality = 0;
  uint32_t bufferCount = 2;
  hal::Window* window = nullptr;
  bool windowed = true;
  SwapEffect swapEffect = SwapEffect::kDiscard;
  uint32_t flags = 0;
};

class SwapChain final : public Object {
 public:
  Result GetBuffer(uint32_t index, Texture2D** out);
  Result Present(uint32_t syncInterval, uint32_t flags);
  // Fails while a reference to the back buffer other than the swap chain's own is held.
  Result ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags);
  Result ResizeTarget(const DisplayModeDesc& mode);
  // Writes the back buffer as it was last presented to a PNG file.
  Result SaveBackBufferPng(const char* path);
  const SwapChainDesc& desc() const { return desc_; }
  uint64_t PresentCount() const { return presents_.load(std::memory_order_acquire); }
  uint32_t LastSyncInterval() const { return lastSync_.load(std::memory_order_acquire); }
  uint32_t LastPresentFlags() const { return lastFlags_.load(std::memory_order_acquire); }

 private:
  friend class Factory;
  friend class detail::Recorder;
  SwapChain(Device* device, const SwapChainDesc& desc);
  ~SwapChain() override;
  bool MakeBackBuffer();
  SwapChainDesc desc_;
  Texture2D* backBuffer_ = nullptr;
  std::atomic<uint64_t> presents_{0};
  std::atomic<uint32_t> lastSync_{0};
  std::atomic<uint32_t> lastFlags_{0};
};

class Factory final : public Object {
 public:
  // The device's answer to whether presentation may tear (no vertical sync wait).
  bool SupportsTearing() const { return tearing_; }
  Result EnumAdapter(uint32_t index, Adapter** out);
  Result CreateSwapChain(Device* device, const SwapChainDesc& desc, SwapChain** out);
  Result MakeWindowAssociation(hal::Window* window, uint32_t flags);

 private:
  friend class Device;
  friend Result CreateFactory(Factory** out);
  Factory(Device* device, bool tearing);
  ~Factory() override = default;
  bool tearing_;
};

enum class FeatureLevel : int32_t { k10_0 = 0xA000, k10_1 = 0xA100, k11_0 = 0xB000 };

// Which device draws: the reference device rasterises in software, exactly and the same on
// every machine (the oracle of the picture tests); the OpenGL device hands the same calls to
// an OpenGL 4.5 core context (a graphics processor, or Mesa's software driver without one).
enum class Backend : int32_t { kReference = 0, kOpenGL };
const char* BackendName(Backend backend);

// How the next device behaves. Tests change the defaults; every device takes a copy.
struct DeviceOptions {
  bool createFails = false;  // CreateDevice answers kFail
  bool tearing = true;       // the factory offers tearing
  size_t logLimit = 1u << 16;  // entries kept, a ring: the oldest go first; 0 keeps none
  // The occurrence-th call (1-based) of a named call fails, as a driver would refuse it.
  struct Failure {
    const char* call;
    int32_t occurrence;
  };
  static constexpr int kMaxFailures = 8;
  Failure failures[kMaxFailures] = {};
  // Threads that draw a large triangle's rows, the drawing thread among them; 0: the processors
  // the process may run on, at most 8 (past that the drawing thread's own setup is the limit).
  int rasterThreads = 0;
  // The reference device's 3D spans eight pixels at a time where the processor has the vector
  // width; off, four at a time (the same bytes; tests draw both ways).
  bool wideSpans = true;
  Backend backend = Backend::kReference;
};
DeviceOptions& DefaultDeviceOptions();
void ResetDefaultDeviceOptions();

class Device final : public Object {
 public:
  Result CreateBuffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** out);
  // initial: one entry per subresource, or null.
  Result CreateTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Texture2D** out);
  Result CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc, ShaderResourceView** out);
  Result CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** out);
  Result CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** out);
  Result CreateBlendState(const BlendDesc& desc, BlendState** out);
  Result CreateRasterizerState(const RasterizerDesc& desc, RasterizerState** out);
  Result CreateDepthStencilState(const DepthStencilDesc& desc, DepthStencilState** out);
  Result CreateSamplerState(const SamplerDesc& desc, SamplerState** out);
  Result CreateQuery(QueryKind kind, Query** out);
  Result CreateShader(Stage stage, const void* code, size_t size, Shader** out);
  Result CreateInputLayout(const InputElement* elements, uint32_t count, const void* code, size_t size,
                           InputLayout** out);
  // Quality levels for a sample count: this device renders one sample per pixel only.
  Result CheckMultisampleQualityLevels(Format format, uint32_t sampleCount, uint32_t* levels);
  Result GetAdapter(Adapter** out);
  Result SetMaximumFrameLatency(uint32_t frames);
  Context* ImmediateContext() const { return context_; }
  FeatureLevel featureLevel() const { return level_; }
  const DeviceOptions& options() const { return options_; }
  Backend backend() const { return gl_ ? Backend::kOpenGL : Backend::kReference; }
  // The OpenGL device's side (null on the reference device).
  detail::GlDevice* gl() const { return gl_; }

  // The log: one line per call, "Name details".
  std::vector<std::string> LogLines() const;
  size_t CountLog(const char* prefix) const;
  // Index (in LogLines()) of the first line at or after `from` that starts with prefix; -1 when none.
  int64_t FindLog(const char* prefix, size_t from = 0) const;
  void ClearLog();
  void Append(std::string line);
  // Whether this call of the named operation is one the options make fail.
  bool ShouldFail(const char* call);

  // Brings a texture's bytes up to what the device has drawn into it (the OpenGL device draws
  // in its own memory; the reference device's bytes are always current).
  Result ReadBackTexture(Texture2D* texture);

  // Objects of this device still alive (the device and its context not counted).
  int64_t LiveObjects() const { return live_.load(std::memory_order_acquire); }
  // The list of them that its creation calls keep: each object made joins it, and leaves at its
  // end. LiveObjectRefs answers them with a reference each for the caller.
  void TrackLive(Object* object);
  void ForgetLive(Object* object);
  std::vector<Object*> LiveObjectRefs() const;

 private:
  friend class Object;
  friend class Context;
  friend Result CreateDevice(FeatureLevel level, Device** device, FeatureLevel* obtained, Context** context);
  friend void headless::SetRasterCounting(Device* device, bool on);
  friend headless::RasterCounts headless::ReadRasterCounts(const Device* device);
  Device(const DeviceOptions& options, FeatureLevel level);
  ~Device() override;
  struct Impl;
  Impl* impl_;
  detail::RasterPool* rasterPool_;  // its threads start with the first draw that needs them
  detail::GlDevice* gl_ = nullptr;
  DeviceOptions options_;
  FeatureLevel level_;
  Context* context_ = nullptr;
  std::atomic<int64_t> live_{0};
  std::atomic<uint64_t> nextSerial_{1};
};

// A device of the requested level (this one offers 11_0 and below) with its immediate context,
// each with one reference for the caller, of the backend the default options name. An OpenGL
// device that cannot be made answers kFail; LastDeviceError() then says why.
Result CreateDevice(FeatureLevel level, Device** device, FeatureLevel* obtained, Context** context);
// Why the last CreateDevice on this thread failed ("" after a success).
const char* LastDeviceError();
// The OpenGL driver's renderer string (GL_RENDERER) of a 4.5 core context made for the asking on
// a thread of its own and ended again; "" when none can be made.
std::string OpenGLRendererName();
// Whether a renderer string names one of Mesa's software rasterisers (llvmpipe, softpipe).
bool IsSoftwareRenderer(const std::string& renderer);
// Ends the OpenGL driver's display when no OpenGL device is alive (false otherwise), so that the
// next device starts the driver anew and reads its settings again (Mesa's software driver reads
// LP_NUM_THREADS then). A process need not call it: the display otherwise stays for its life.
bool EndOpenGLDisplay();
// A factory not tied to a device (display-mode queries).
Result CreateFactory(Factory** out);

// Shader reflection: the byte code container's resource definitions. Fills the byte size of
// each constant buffer bound at registers 0..31 and returns the highest such register + 1
// (0 when there is none); -1 when the container cannot be read.
constexpr int kReflectRegisters = 32;
int32_t ReflectConstantBuffers(const void* code, size_t size, uint32_t sizes[kReflectRegisters]);
// One resource a shader binds: its shader input type (0 constant buffer), register and name.
struct ReflectedBinding {
  int32_t type;
  int32_t bindPoint;
  char name[32];  // at most 31 characters, longer names cut
};
// The bound resources of a container, at most max of them written; the count in the
// container (which may exceed max), or -1 when the container cannot be read.
int32_t ReflectBindings(const void* code, size_t size, ReflectedBinding* out, int32_t max);
// The creator text of the resource chunk, cut to size - 1 characters; false when the container
// cannot be read or names none.
bool ReflectCreator(const void* code, size_t size, char* out, size_t outSize);
// Whether a container is whole: its tag, the total size it states (the bytes given), and its
// chunk table and chunks inside those bytes. False with the first byte found wrong and why.
bool ShaderContainerWhole(const void* code, size_t size, size_t* damagedAt, const char** why);

namespace headless {
// Off: draw calls are taken and checked as before but write no pixels and pass no samples to
// occlusion queries, for runs whose checks read the game's state or a later frame rather than
// every picture (the software rasteriser is most of a headless run's time). Clears and copies
// still happen. On by default; the setting holds for every device until it is changed.
void SetDrawPixels(bool on);
bool DrawPixels();
// The reference device's shortcuts: 2D triangles of one shaded colour and upright scaled quads
// on their own paths, and draws, copies and clears that what is known of a target shows to
// change nothing left undone. Off, every 2D pixel takes the paths the device had before them and
// every write is done: the same bytes, for the benchmarks' comparison and the tests' reference.
void SetFastPaths(bool on);
bool FastPaths();

// What a reference device's draws covered (pixels inside triangles, before depth and alpha
// tests) and the process CPU time spent in them, counted only while counting is on: the
// benchmarks' cost per pixel. Zero for the OpenGL device.
// The 2D paths a pixel takes: a texel copy or one-to-one blend, one shaded colour (filled, or
// mixed with the target through a table per channel), a resample of an upright scaled quad,
// point-sampled tables of one colour, the general path, or none where the draw would leave the
// pixel as it is.
enum class Path2D : int32_t { kCopy, kBlend, kFlat, kScaled, kTable, kGeneral, kUnchanged };
constexpr int kPath2DCount = 7;
// The 3D spans: eight lanes over a depth test, eight lanes, four lanes, one pixel at a time.
enum class Path3D : int32_t { kOver, kWide, kFour, kSingle };
constexpr int kPath3DCount = 4;
const char* Path2DName(Path2D path);
const char* Path3DName(Path3D path);
struct RasterCounts {
  uint64_t pixels3d = 0, pixels2d = 0;
  uint64_t cpuNs3d = 0, cpuNs2d = 0;
  uint64_t path2d[kPath2DCount] = {};  // pixels2d by path
  uint64_t path3d[kPath3DCount] = {};  // pixels3d by path
  uint64_t heldDraws = 0;  // 2D draws held back and drawn together with the ones after them
};
void SetRasterCounting(Device* device, bool on);
RasterCounts ReadRasterCounts(const Device* device);
}  // namespace headless

// Releases and nulls a pointer.
template <typename T>
inline void SafeRelease(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

}  // namespace hal::gpu
