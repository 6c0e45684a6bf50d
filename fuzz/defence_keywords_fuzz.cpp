// Arbitrary bytes (up to the first zero byte) as the node keyword text of a defence item: the
// parse must stay inside the record's four names of 63 characters per list and end on any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "menus/defence_items.h"

namespace {

fuzz::Seeds MakeSeeds() {
  return {
      {"lists", fuzz::FromText("Bone_a Bone_b #hide Mesh_c;Mesh_d #efxnode Null_fx #gtimer @Bone_")},
      {"limits", fuzz::FromText("a b c d e f = g #hide " + std::string(80, 'x') + " =\r\n\t;")},
      {"empty", fuzz::FromText(" \r\n\t")},
  };
}

bool Terminated(const char* name) { return std::memchr(name, 0, kDefenceNodeNameBytes) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::BoundedText(data, size);
  DefenceItemRecord record{};
  ParseDefenceNodeKeywords(&record, text.c_str());
  if (record.timerNodeCount < 0 || record.timerNodeCount > kDefenceNodeNames) std::abort();
  if (record.hiddenNodeCount < 0 || record.hiddenNodeCount > kDefenceNodeNames) std::abort();
  for (int32_t i = 0; i < kDefenceNodeNames; ++i)
    if (!Terminated(record.timerNodes[i]) || !Terminated(record.hiddenNodes[i])) std::abort();
  if (!Terminated(record.effectNode)) std::abort();
  return 0;
}
