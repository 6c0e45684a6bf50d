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

// A resource a shader binds (type 0: constant buffer).
struct ShaderBinding {
  int32_t type;
  int32_t bindPoint;
  char name[32];
};

// One loaded byte-code file of one stage, shared by file name and counted.
struct ShaderListEntry {
  char name[32];          // lower-case file name with extension; the sharing key
  int32_t kind;           // 0 free; 2 hull, 3 domain, 4 geometry, 5 vertex, 6 pixel, 7 compute
  int32_t refCount;
  hal::gpu::InputLayout* inputLayout;  // vertex shaders only
  hal::gpu::Shader* shader;
  void* byteCode;         // owned, kept for reflection
  int32_t byteCodeSize;
  ShaderBinding* bindings;  // owned
  int32_t bindingCount;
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
