// Arbitrary bytes as a shader list file, an input-layout (.ssf) text with and without a layout
// mask, and a byte-code container for reflection. Each is handed over in a heap block of exactly
// its size, so a read past it shows under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "fuzz_support.h"
#include "hal/gpu.h"
#include "libmisc/heap.h"
#include "render/kernel/shader_list.h"
#include "support/shader_container.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Quiet();
  fuzz::WriteSeeds(*argc, *argv,
                   {{"list", fuzz::FromText("n,v,h,d,g,p\r\n12,a_v.shd,,,,a_p.shd,1,0,0,3,1,0,1\r\n//,x\r\n"
                                            "\"255\",\"b.shd\",h.shd,,,,,,,,,,,,,,,,,,,,,,,,1,1\n")},
                    {"ssf0", fuzz::FromText("[INPUT]\r\nF32,4,0,POSITION\r\nU8N,4,0,COLOR1,x,y\r\n")},
                    {"ssf100", fuzz::FromText("[VERSION]\r\n0100\r\n[INPUT]\r\nF32,3,0,POSITION,PER_VERTEX\r\n"
                                              "F32,4,0,TEXCOORD1,INSTANCE_DATA\r\n[END]\r\n")},
                    {"container", MakeShaderContainer({{"Globals", 0, 0, 192}, {"Albedo", 2, 0, 0},
                                                       {"Lights", 0, 3, 256}})}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* block = static_cast<char*>(MemAlloc(size ? size : 1));
  if (size) std::memcpy(block, data, size);

  auto* programs = static_cast<ShaderProgramRecord*>(MemAlloc(sizeof(ShaderProgramRecord) * kShaderPrograms));
  for (int32_t i = 0; i < kShaderPrograms; ++i) new (&programs[i]) ShaderProgramRecord();
  auto* files = static_cast<ShaderListFiles*>(MemCalloc(1, sizeof(ShaderListFiles)));
  ParseShaderList(block, size, programs, files);
  uint32_t sum = 0;
  for (int32_t i = 0; i < kShaderPrograms; ++i) {
    sum += static_cast<uint32_t>(programs[i].optionBits) + programs[i].flags[0];
    for (int32_t s = 0; s < 5; ++s) sum += static_cast<uint32_t>(std::strlen(files->names[i][s]));
  }

  SsfElement elements[kSsfMaxElements];
  for (uint32_t mask : {0u, kListLayoutMask, 0xFFFFu}) {
    const int32_t count = ParseSsf(block, size, mask, elements);
    for (int32_t i = 0; i < count; ++i) sum += elements[i].offset + static_cast<uint32_t>(std::strlen(elements[i].semantic));
  }
  sum += static_cast<uint32_t>(SsfVersion(block, size));

  uint32_t sizes[hal::gpu::kReflectRegisters];
  sum += static_cast<uint32_t>(hal::gpu::ReflectConstantBuffers(block, size, sizes));
  hal::gpu::ReflectedBinding bindings[8];
  const int32_t bound = hal::gpu::ReflectBindings(block, size, bindings, 8);
  for (int32_t i = 0; i < bound && i < 8; ++i) sum += static_cast<uint32_t>(std::strlen(bindings[i].name));

  MemFree(files);
  MemFree(programs);
  MemFree(block);
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
