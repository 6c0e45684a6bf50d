// Small shader byte-code containers for tests: a header, one filler chunk and a resource-definition
// chunk listing bound resources (type, register, name) and the sizes of the constant buffers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ShaderResourceSpec {
  std::string name;
  int32_t type = 0;       // 0 constant buffer
  int32_t bindPoint = 0;
  uint32_t bufferBytes = 0;  // constant buffers only
};

std::vector<uint8_t> MakeShaderContainer(const std::vector<ShaderResourceSpec>& resources);
