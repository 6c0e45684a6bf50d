#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "support/shader_container.h"

namespace {

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A byte code container with one other chunk and a resource-definition chunk: constant buffers
// "Globals" (64 bytes, b0) and "Lights" (256 bytes, b3), and a texture at t0 that is no buffer.
struct Container {
  std::vector<uint8_t> bytes;
  size_t rdef = 0;  // offset of the chunk's data

  Container() {
    bytes.assign(32, 0);
    std::memcpy(bytes.data(), "DXBC", 4);
    Put32(bytes, 24, 1);
    Put32(bytes, 28, 2);  // chunks
    const size_t other = 40;
    Put32(bytes, 32, static_cast<uint32_t>(other));
    bytes.resize(other + 16);
    std::memcpy(bytes.data() + other, "SHEX", 4);
    Put32(bytes, other + 4, 8);
    const size_t chunk = bytes.size();
    Put32(bytes, 36, static_cast<uint32_t>(chunk));
    rdef = chunk + 8;

    std::vector<uint8_t> d(28, 0);
    const uint32_t buffers = 28, bindings = buffers + 2 * 24, names = bindings + 3 * 32;
    Put32(d, 0, 2);
    Put32(d, 4, buffers);
    Put32(d, 8, 3);
    Put32(d, 12, bindings);
    const char* text = "Globals\0Lights\0Albedo\0";
    const uint32_t globals = names, lights = names + 8, albedo = names + 15;
    // Buffers in another order than the bindings: the name ties them.
    Put32(d, buffers + 0, lights);
    Put32(d, buffers + 12, 256);
    Put32(d, buffers + 24, globals);
    Put32(d, buffers + 36, 64);
    const struct { uint32_t name, type, point; } binds[] = {{albedo, 2, 0}, {globals, 0, 0}, {lights, 0, 3}};
    for (int i = 0; i < 3; ++i) {
      Put32(d, bindings + i * 32 + 0, binds[i].name);
      Put32(d, bindings + i * 32 + 4, binds[i].type);
      Put32(d, bindings + i * 32 + 20, binds[i].point);
    }
    d.resize(names);
    d.insert(d.end(), text, text + 22);

    bytes.resize(chunk + 8);
    std::memcpy(bytes.data() + chunk, "RDEF", 4);
    Put32(bytes, chunk + 4, static_cast<uint32_t>(d.size()));
    bytes.insert(bytes.end(), d.begin(), d.end());
  }

  int32_t Reflect(uint32_t sizes[hal::gpu::kReflectRegisters]) const {
    return hal::gpu::ReflectConstantBuffers(bytes.data(), bytes.size(), sizes);
  }
};

TEST(GpuReflect, ConstantBufferSizesByRegister) {
  Container c;
  uint32_t sizes[hal::gpu::kReflectRegisters];
  std::memset(sizes, 0xAB, sizeof(sizes));
  EXPECT_EQ(c.Reflect(sizes), 4);
  EXPECT_EQ(sizes[0], 64u);
  EXPECT_EQ(sizes[3], 256u);
  for (int i : {1, 2, 4, 31}) EXPECT_EQ(sizes[i], 0u) << i;

  // A container without resource definitions has no constant buffers.
  Container bare;
  std::memcpy(bare.bytes.data() + bare.rdef - 8, "ISGN", 4);
  EXPECT_EQ(bare.Reflect(sizes), 0);
}

TEST(GpuReflect, TruncatedOrHostileOffsetsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Container&)> damage;
  } cases[] = {
      {"too short for a header", [](Container& c) { c.bytes.resize(20); }},
      {"no magic", [](Container& c) { c.bytes[0] = 'X'; }},
      {"chunk count past the end", [](Container& c) { Put32(c.bytes, 28, 0x40000000u); }},
      {"chunk offset past the end", [](Container& c) { Put32(c.bytes, 36, 0xFFFFFFF0u); }},
      {"chunk cut short", [](Container& c) { c.bytes.resize(c.bytes.size() - 5); }},
      {"chunk length past the end", [](Container& c) { Put32(c.bytes, c.rdef - 4, 0xFFFFFFFFu); }},
      {"binding table past the chunk", [](Container& c) { Put32(c.bytes, c.rdef + 12, 0x7FFFFFF0u); }},
      {"buffer table past the chunk", [](Container& c) { Put32(c.bytes, c.rdef + 4, 0xFFFFFFFCu); }},
      {"binding count beyond the chunk", [](Container& c) { Put32(c.bytes, c.rdef + 8, 0x10000000u); }},
      {"buffer count beyond the chunk", [](Container& c) { Put32(c.bytes, c.rdef + 0, 0xFFFFFFFFu); }},
      {"name offset past the chunk", [](Container& c) { Put32(c.bytes, c.rdef + 28 + 48 + 32, 0x00FFFFFFu); }},
      {"names without their end",
       [](Container& c) {
         for (size_t i = c.bytes.size() - 22; i < c.bytes.size(); ++i)
           if (!c.bytes[i]) c.bytes[i] = 'x';
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Container container;
    c.damage(container);
    uint32_t sizes[hal::gpu::kReflectRegisters];
    EXPECT_EQ(container.Reflect(sizes), -1);
    for (uint32_t s : sizes) EXPECT_EQ(s, 0u);
  }
}

// The rows a program reads come from the program the container is known as; a layout gives a
// row only as the devices read it (slot 0, per vertex, index 0, a format they read).
TEST(GpuVertexInputs, KnownProgramsReadTheirRowsAndLayoutsGiveThemAsTheDevicesRead) {
  namespace gpu = hal::gpu;
  const std::vector<uint8_t> skin = MakeShaderContainer({}, gpu::kSkinnedMeshShaderCreator);
  const std::vector<uint8_t> basic = MakeShaderContainer({}, gpu::kBasic3DShaderCreator);
  const std::vector<uint8_t> copy = MakeShaderContainer({}, gpu::kCopyShaderCreator);
  const std::vector<uint8_t> other = MakeShaderContainer({}, "another program");
  EXPECT_EQ(gpu::KnownShaderOf(gpu::Stage::kVertex, skin.data(), skin.size()), gpu::KnownShader::kSkinnedMesh);
  EXPECT_EQ(gpu::KnownShaderOf(gpu::Stage::kVertex, basic.data(), basic.size()), gpu::KnownShader::kMesh);
  EXPECT_EQ(gpu::KnownShaderOf(gpu::Stage::kPixel, skin.data(), skin.size()), gpu::KnownShader::kNone);
  EXPECT_EQ(gpu::KnownShaderOf(gpu::Stage::kVertex, other.data(), other.size()), gpu::KnownShader::kNone);
  EXPECT_EQ(gpu::KnownShaderOf(gpu::Stage::kVertex, skin.data(), skin.size() / 2), gpu::KnownShader::kNone);
  EXPECT_EQ(gpu::VertexInputsRead(gpu::KnownShader::kSkinnedMesh), 0x1Fu);
  EXPECT_EQ(gpu::VertexInputsRead(gpu::KnownShader::kMesh),
            gpu::kInputPosition | gpu::kInputColor | gpu::kInputTexcoord);
  EXPECT_EQ(gpu::VertexInputsRead(gpu::KnownShaderOf(gpu::Stage::kVertex, copy.data(), copy.size())), 0u);
  EXPECT_EQ(gpu::VertexInputsRead(gpu::KnownShader::kNone), 0u);
  // The post-process programs: the vertex half of a listed program is kPost, the pixel half's
  // whole name picks the program. shdwrite writes the bare file name, folder left out.
  const struct {
    gpu::Stage stage;
    const char* creator;
    gpu::KnownShader known;
    gpu::PostProgram post;
  } posts[] = {{gpu::Stage::kPixel, "velmarch dofpe_p", gpu::KnownShader::kNone, gpu::PostProgram::kDofpe},
               {gpu::Stage::kPixel, "velmarch dofp_p", gpu::KnownShader::kNone, gpu::PostProgram::kDofp},
               {gpu::Stage::kPixel, "velmarch zconv_p", gpu::KnownShader::kNone, gpu::PostProgram::kZconv},
               {gpu::Stage::kPixel, "velmarch glare_p", gpu::KnownShader::kNone, gpu::PostProgram::kGlare},
               {gpu::Stage::kPixel, "velmarch grad_p", gpu::KnownShader::kNone, gpu::PostProgram::kGrad},
               {gpu::Stage::kVertex, "velmarch dofp_vv", gpu::KnownShader::kPost, gpu::PostProgram::kNone},
               {gpu::Stage::kVertex, "velmarch aa_vv", gpu::KnownShader::kPost, gpu::PostProgram::kNone},
               {gpu::Stage::kVertex, "velmarch dofp_p", gpu::KnownShader::kNone, gpu::PostProgram::kNone},
               {gpu::Stage::kVertex, "velmarch blur3_vv", gpu::KnownShader::kNone, gpu::PostProgram::kNone},
               {gpu::Stage::kPixel, "velmarch dofp_vv", gpu::KnownShader::kNone, gpu::PostProgram::kNone},
               {gpu::Stage::kPixel, "velmarch dofpx_p", gpu::KnownShader::kNone, gpu::PostProgram::kNone},
               {gpu::Stage::kPixel, "velmarch ssao_p2", gpu::KnownShader::kNone, gpu::PostProgram::kNone},
               {gpu::Stage::kPixel, "velmarch custom/ssao_p", gpu::KnownShader::kNone, gpu::PostProgram::kNone},
               {gpu::Stage::kGeometry, "velmarch ssao_p", gpu::KnownShader::kNone, gpu::PostProgram::kNone}};
  for (const auto& p : posts) {
    const std::vector<uint8_t> code = MakeShaderContainer({}, p.creator);
    EXPECT_EQ(gpu::KnownShaderOf(p.stage, code.data(), code.size()), p.known) << p.creator;
    EXPECT_EQ(gpu::PostProgramOf(p.stage, code.data(), code.size()), p.post) << p.creator;
  }
  // Every listed name is known both ways round.
  for (int i = 1; i < static_cast<int>(gpu::PostProgram::kCount); ++i) {
    const auto post = static_cast<gpu::PostProgram>(i);
    const std::string name = std::string("velmarch ") + gpu::PostProgramName(post);
    const std::vector<uint8_t> vertex = MakeShaderContainer({}, name + "_vv");
    const std::vector<uint8_t> pixel = MakeShaderContainer({}, name + "_p");
    EXPECT_EQ(gpu::KnownShaderOf(gpu::Stage::kVertex, vertex.data(), vertex.size()), gpu::KnownShader::kPost) << name;
    EXPECT_EQ(gpu::PostProgramOf(gpu::Stage::kPixel, pixel.data(), pixel.size()), post) << name;
  }
  EXPECT_EQ(gpu::PostProgramName(gpu::PostProgram::kNone), nullptr);
  EXPECT_EQ(gpu::PostProgramName(gpu::PostProgram::kCount), nullptr);
  EXPECT_EQ(gpu::VertexInputsRead(gpu::KnownShader::kPost), 0u);
  EXPECT_STREQ(gpu::VertexInputSemantic(2), "TEXCOORD");
  EXPECT_EQ(gpu::VertexInputSemantic(gpu::kVertexInputKinds), nullptr);

  const gpu::InputElement elements[] = {
      {"POSITION", 0, gpu::Format::kR32G32B32A32Float, 0, 0, false, 0},
      {"COLOR", 1, gpu::Format::kR8G8B8A8Unorm, 0, 16, false, 0},          // index 1: not the colour row
      {"TEXCOORD", 0, gpu::Format::kR32G32Float, 1, 0, true, 1},           // per instance
      {"BLENDWEIGHT", 0, gpu::Format::kR16G16B16A16Float, 0, 20, false, 0},  // a format not read
      {"BLENDINDICES", 0, gpu::Format::kR8G8B8A8Uint, 0, 28, false, 0},
      {nullptr, 0, gpu::Format::kR32Float, 0, 32, false, 0},
  };
  EXPECT_EQ(gpu::VertexInputsGiven(elements, 6), gpu::kInputPosition | gpu::kInputBlendIndices);
  EXPECT_EQ(gpu::VertexInputsGiven(elements, 0), 0u);
  EXPECT_EQ(gpu::VertexInputsGiven(nullptr, 3), 0u);
}

}  // namespace
