// Arbitrary bytes as a compiled motion-script stream, as motion-set files carry them: the
// validator, the walker, and reads at every block and label target the walk finds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "table/motion_stream.h"

namespace {

fuzz::Seeds MakeSeeds() {
  // Wait 10; if (program) { Wait 1 } else { } ; switch with a case and a default; the end word.
  return {
      {"wait", fuzz::Bytes{0x01, 0xC0, 0xFE, 0xFF, 0x0A, 0, 0, 0, 0x0B, 0xC0, 0xFF, 0xFF, 1, 0, 0, 0, 'x', 0, 0xF9, 0xFF}},
      {"ifelse", fuzz::Bytes{0x36, 0xC0, 0xFA, 0xFF, 7, 0, 0, 0, 2, 0, 0x1D, 0, 0, 0xFB, 0xFF, 0x59, 0xC0, 10, 0, 0, 0,
                             0x01, 0xC0, 0xFE, 0xFF, 1, 0, 0, 0, 0x56, 0xC0, 0x38, 0xC0, 0x59, 0xC0, 2, 0, 0, 0,
                             0x56, 0xC0, 0xF9, 0xFF}},
      {"labels", fuzz::Bytes{0x57, 0xC0, 0xFA, 0xFF, 11, 0, 0, 0, 2, 0, 0x1D, 0, 0, 0xFB, 0xFF, 6, 0, 0, 0, 0x55, 0xC0,
                             0x58, 0xC0, 4, 0, 0, 0, 0xF9, 0xFF}},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Quiet();
  fuzz::WriteSeeds(*argc, *argv, MakeSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> stream(data, data + size);  // exactly its size
  const int32_t length = static_cast<int32_t>(size);
  MotionStreamValidate(stream.data(), length, nullptr, nullptr);
  std::vector<int32_t> targets;
  MotionStreamWalk(stream.data(), length, [&](const MotionStatement& st) {
    if (st.blockEnd >= 0) targets.push_back(st.blockEnd);
    if (st.labelTarget >= 0) targets.push_back(st.labelTarget);
    if (st.position + 2 > length) __builtin_trap();
    return targets.size() < 4096;
  });
  MotionStatement st;
  for (int32_t at : targets) MotionStreamRead(stream.data(), length, at, &st, nullptr);
  return 0;
}
