// The shader part of the kernel: the program table, the shader list it indexes, the constant
// buffers of each program, and the programs the recorder and the executor last selected.
#pragma once
#include <cstdint>

namespace hal::gpu {
class Buffer;
class Shader;
class InputLayout;
}  // namespace hal::gpu

struct ShaderProgramObject;

constexpr int32_t kShaderPrograms = 266;
constexpr int32_t kShaderListCapacity = 576;
// Built-in programs of the program table: the device draws the two 2D ones itself.
constexpr int32_t kProgramColor2D = 1;
constexpr int32_t kProgramTexture2D = 3;
constexpr int32_t kProgramCustom = 4;

// One shader program: the shader index of each stage (-1 none) and its flags.
struct ShaderProgramRecord {
  int32_t vertex = -1;
  int32_t hull = -1;
  int32_t domain = -1;
  int32_t geometry = -1;
  int32_t pixel = -1;
  uint8_t flags[3] = {};
  int32_t hullControlPoints = 0;
  int32_t optionBits = 0;
};

// Constant buffers of one shader program, per stage (vertex, hull, domain, geometry, pixel):
// count -1 for a stage without a shader.
struct ConstantLayout {
  int32_t programId = -1;
  int32_t counts[5] = {};
  hal::gpu::Buffer** buffers[5] = {};
};

struct ShaderListEntry {
  hal::gpu::InputLayout* inputLayout;
  hal::gpu::Shader* shader;
  void* byteCode;
  int32_t byteCodeSize;
};

struct KernelShaders {
  ShaderProgramRecord programs[kShaderPrograms];
  ShaderListEntry* shaderList = nullptr;
  ConstantLayout layouts[kShaderPrograms];
  // Recorder side.
  int32_t recordedPrograms[8] = {};   // per shader stage code
  int32_t stageCache[8] = {};         // the recorder's program per stage code
  const ShaderProgramObject* recorderProgram = nullptr;
  // Executor side.
  int32_t currentShaderIds[8] = {};
  int32_t hullControlPoints = 0;
  ConstantLayout* currentLayout = nullptr;
  const ShaderProgramObject* executorProgram = nullptr;
};
