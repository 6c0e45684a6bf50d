#include "render/kernel/shader_program.h"

#include <utility>

#include "libmisc/heap.h"
#include "render/kernel/shader_list.h"

int32_t LoadShaderProgram(ShaderProgramFiles* program, RenderContext*, const char* vertexPath, const char* pixelPath) {
  *program = ShaderProgramFiles{};
  if (!vertexPath || !*vertexPath || !pixelPath || !*pixelPath) return 0;
  // Each file read and checked whole as a program the list loads would be; its bytes are not kept.
  int64_t vs = 0, ps = 0;
  for (auto [path, size] : {std::pair{vertexPath, &vs}, std::pair{pixelPath, &ps}}) {
    char* code = ReadShaderFile(path, size);
    if (!code) *size = 0;
    MemFree(code);
  }
  if (vs <= 0 || ps <= 0) return 0;
  program->vertexBytes = vs;
  program->pixelBytes = ps;
  program->loaded = 1;
  return 1;
}

void ReleaseShaderProgram(ShaderProgramFiles* program, RenderContext*) { *program = ShaderProgramFiles{}; }
