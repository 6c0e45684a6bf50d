// A custom shader program named by its vertex and pixel shader files. The reference device has
// no compiler for them, so a program "loads" when both files are present and not empty; the
// draws that would use it come with the code that needs them.
#pragma once
#include <cstdint>

struct RenderContext;

struct ShaderProgramFiles {
  uint8_t loaded;
  int64_t vertexBytes;
  int64_t pixelBytes;
};

// Non-zero on success. Paths are taken as they are (absolute, or relative to the data folder
// through the file API).
int32_t LoadShaderProgram(ShaderProgramFiles* program, RenderContext* kernel, const char* vertexPath,
                          const char* pixelPath);
void ReleaseShaderProgram(ShaderProgramFiles* program, RenderContext* kernel);
