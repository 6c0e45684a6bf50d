// Shader byte-code containers of our own: a header, one filler chunk and a resource-definition
// chunk listing the bound resources (type, register, name), the sizes of the constant buffers
// and a creator text. They hold no program: the reference device reflects the bindings and
// knows the demo's programs by their creator text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ShaderResourceSpec {
  std::string name;
  int32_t type = 0;       // 0 constant buffer, 2 texture, 3 sampler
  int32_t bindPoint = 0;
  uint32_t bufferBytes = 0;  // constant buffers only
};

// creator empty: none is named.
std::vector<uint8_t> MakeShaderContainer(const std::vector<ShaderResourceSpec>& resources,
                                         const std::string& creator = std::string());
