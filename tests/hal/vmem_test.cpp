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

TEST(Vmem, DiscardDropsOnlyWholePagesAndResidencyFollows) {
  const size_t page = hal::VmemPageSize();
  // More pages than the resident query looks at in one slice.
  const size_t pages = 1100;
  auto* p = static_cast<unsigned char*>(hal::VmemMap(pages * page, 65536));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(hal::VmemResidentBytes(p, pages * page), 0u);
  std::memset(p, 0x5A, pages * page);
  EXPECT_EQ(hal::VmemResidentBytes(p, pages * page), pages * page);
  // Partial pages at either end of a range are counted and kept as they are.
  EXPECT_EQ(hal::VmemResidentBytes(p + 1, 2 * page), page);

  // From the middle of page 1 to the middle of page 5: pages 2, 3 and 4 go.
  hal::VmemDiscard(p + page + page / 2, 4 * page);
  EXPECT_EQ(hal::VmemResidentBytes(p, pages * page), (pages - 3) * page);
  EXPECT_EQ(p[2 * page - 1], 0x5A);
  EXPECT_EQ(p[5 * page], 0x5A);
  // (Reading a discarded page maps the shared zero page, which counts as resident again.)
  for (size_t at : {2 * page, 3 * page + 17, 5 * page - 1}) EXPECT_EQ(p[at], 0) << at;
  // A discarded page comes back zero-filled and writable.
  p[3 * page] = 1;
  EXPECT_EQ(p[3 * page], 1);
  hal::VmemUnmap(p, pages * page);
}
