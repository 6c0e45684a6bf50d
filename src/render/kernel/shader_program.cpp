#include "render/kernel/shader_program.h"

#include "libmisc/file.h"

int32_t LoadShaderProgram(ShaderProgramFiles* program, RenderContext*, const char* vertexPath, const char* pixelPath) {
  *program = ShaderProgramFiles{};
  if (!vertexPath || !*vertexPath || !pixelPath || !*pixelPath) return 0;
  const int64_t vs = FileSizeByName(vertexPath);
  const int64_t ps = FileSizeByName(pixelPath);
  if (vs <= 0 || ps <= 0) return 0;
  program->vertexBytes = vs;
  program->pixelBytes = ps;
  program->loaded = 1;
  return 1;
}

void ReleaseShaderProgram(ShaderProgramFiles* program, RenderContext*) { *program = ShaderProgramFiles{}; }
