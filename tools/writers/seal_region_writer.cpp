#include "writers/seal_region_writer.h"

namespace sealregion {

namespace {

void AddSealLe32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes Write(const File& file) {
  Bytes out;
  out.reserve(20 + file.regions.size() * 32 + file.masks.size());
  AddSealLe32(&out, file.magic);
  AddSealLe32(&out, file.version);
  AddSealLe32(&out, file.storedCount.value_or(static_cast<uint32_t>(file.regions.size())));
  AddSealLe32(&out, file.storedSize.value_or(static_cast<uint32_t>(file.masks.size())));
  for (const auto& region : file.regions)
    for (int32_t w : region) AddSealLe32(&out, static_cast<uint32_t>(w));
  out.insert(out.end(), file.masks.begin(), file.masks.end());
  AddSealLe32(&out, file.end);
  return out;
}

}  // namespace sealregion
