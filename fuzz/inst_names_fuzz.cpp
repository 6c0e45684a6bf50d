// Arbitrary node names through the attachment-name grammar of the instanced map objects: the
// light and effect fields and the built light and hook-shot names, which must stay within their
// limits whatever the name holds. The bytes after the first zero byte are the instance name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fieldobj/inst_objects.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeeds(*argc, *argv,
                   {{"light", fuzz::FromText("ML_lamp_2_50_80_15")},
                    {"light-tag", fuzz::FromText("ML_lamp")},
                    {"effect", fuzz::Join(fuzz::FromText("MEFX_fire_12_2.5_3"), fuzz::FromText(std::string(1, '\0') + "boulder01"))},
                    {"hook", fuzz::FromText("HSTG_top")},
                    {"underscores", fuzz::FromText("ML_____")},
                    {"numbers", fuzz::FromText("MEFX_x_99999999999999999999_1e40_-nan")}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string node = fuzz::BoundedText(data, size);
  const size_t rest = node.size() < size ? node.size() + 1 : size;
  const std::string instance = fuzz::BoundedText(data + rest, size - rest);
  InstLightName light{};
  InstEffectName effect{};
  ParseInstLightName(node.c_str(), &light);
  ParseInstEffectName(node.c_str(), &effect);
  char built[32];
  std::memset(built, 'x', sizeof built);
  InstLightNameOf(built, sizeof built, instance.c_str(), node.c_str());
  if (std::strlen(built) > 19) std::abort();
  InstHookNameOf(built, sizeof built, instance.c_str(), node.c_str());
  if (std::strlen(built) > 16) std::abort();
  char tiny[4];
  InstLightNameOf(tiny, sizeof tiny, instance.c_str(), node.c_str());
  if (std::strlen(tiny) > 3) std::abort();
  return 0;
}
