#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "hal/vmem.h"

TEST(Vmem, MappingsAreAlignedZeroFilledAndWritable) {
  const size_t page = hal::VmemPageSize();
  EXPECT_EQ(page & (page - 1), 0u);
  for (size_t bytes : {size_t{1}, size_t{65536}, size_t{64} * 65536, size_t{5} * 4096 + 1}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(hal::VmemMap(bytes, 65536));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 65536, 0u);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    std::memset(p, 0x7E, bytes);
    hal::VmemUnmap(p, bytes);
  }
}

TEST(Vmem, RefusedRequestsGiveNull) {
  EXPECT_EQ(hal::VmemMap(0, 65536), nullptr);
  EXPECT_EQ(hal::VmemMap(65536, 3 * 65536), nullptr);  // not a power of two
  EXPECT_EQ(hal::VmemMap(uint64_t{1} << 62, 65536), nullptr);
}
