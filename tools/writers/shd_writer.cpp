#include "writers/shd_writer.h"

#include <cstring>

namespace {

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> MakeShaderContainer(const std::vector<ShaderResourceSpec>& resources, const std::string& creator) {
  std::vector<uint8_t> bytes(32, 0);
  std::memcpy(bytes.data(), "DXBC", 4);
  Put32(bytes, 20, 1);  // the container's version; its total size goes to 24 at the end
  Put32(bytes, 28, 2);
  const size_t other = 40;
  Put32(bytes, 32, static_cast<uint32_t>(other));
  bytes.resize(other + 16);
  std::memcpy(bytes.data() + other, "SHEX", 4);
  Put32(bytes, other + 4, 8);
  const size_t chunk = bytes.size();
  Put32(bytes, 36, static_cast<uint32_t>(chunk));

  uint32_t bufferCount = 0;
  for (const ShaderResourceSpec& r : resources)
    if (r.type == 0) ++bufferCount;
  const uint32_t buffers = 28;
  const uint32_t bindings = buffers + bufferCount * 24;
  const uint32_t names = bindings + static_cast<uint32_t>(resources.size()) * 32;
  std::vector<uint8_t> d(names, 0);
  Put32(d, 0, bufferCount);
  Put32(d, 4, buffers);
  Put32(d, 8, static_cast<uint32_t>(resources.size()));
  Put32(d, 12, bindings);
  uint32_t b = 0;
  for (size_t i = 0; i < resources.size(); ++i) {
    const ShaderResourceSpec& r = resources[i];
    const uint32_t name = static_cast<uint32_t>(d.size());
    d.insert(d.end(), r.name.begin(), r.name.end());
    d.push_back(0);
    Put32(d, bindings + i * 32 + 0, name);
    Put32(d, bindings + i * 32 + 4, static_cast<uint32_t>(r.type));
    Put32(d, bindings + i * 32 + 20, static_cast<uint32_t>(r.bindPoint));
    if (r.type == 0) {
      Put32(d, buffers + b * 24 + 0, name);
      Put32(d, buffers + b * 24 + 12, r.bufferBytes);
      ++b;
    }
  }
  if (!creator.empty()) {
    Put32(d, 24, static_cast<uint32_t>(d.size()));
    d.insert(d.end(), creator.begin(), creator.end());
    d.push_back(0);
  }
  bytes.resize(chunk + 8);
  std::memcpy(bytes.data() + chunk, "RDEF", 4);
  Put32(bytes, chunk + 4, static_cast<uint32_t>(d.size()));
  bytes.insert(bytes.end(), d.begin(), d.end());
  Put32(bytes, 24, static_cast<uint32_t>(bytes.size()));
  return bytes;
}
