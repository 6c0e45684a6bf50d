#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hal/gpu.h"
#include "render/kernel/gpu_resource.h"
#include "render/kernel/gpu_resource_internal.h"
#include "render/kernel/render_context.h"
#include "support/capture.h"
#include "support/kernel_harness.h"

namespace {

class GpuResources : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(harness_.Start(), 1); }
  RenderContext* k() { return harness_.kernel(); }
  KernelHarness harness_;
};

struct VramCase {
  int32_t type;
  int32_t size;
  uint32_t bytes;
  hal::gpu::Usage usage;
  uint32_t bind;
  uint32_t cpu;
};

TEST_F(GpuResources, VramNewMakesEachTypeOfBuffer) {
  const VramCase cases[] = {
      {0, 20, 20, hal::gpu::Usage::kDefault, hal::gpu::kBindVertexBuffer, 0},
      {1, 20, 20, hal::gpu::Usage::kDefault, hal::gpu::kBindIndexBuffer, 0},
      {2, 20, 32, hal::gpu::Usage::kDynamic, hal::gpu::kBindConstantBuffer, hal::gpu::kCpuWrite},
      {3, 20, 32, hal::gpu::Usage::kDefault, hal::gpu::kBindShaderResource | hal::gpu::kBindUnorderedAccess, 0},
      {4, 20, 20, hal::gpu::Usage::kDynamic, hal::gpu::kBindVertexBuffer, hal::gpu::kCpuWrite},
  };
  for (const VramCase& c : cases) {
    hal::gpu::Buffer* buffer = CVramBuffer::VRAMNew(&k()->gpu.vram, c.size, c.type);
    ASSERT_NE(buffer, nullptr) << c.type;
    EXPECT_EQ(buffer->desc().byteWidth, c.bytes) << c.type;
    EXPECT_EQ(buffer->desc().usage, c.usage) << c.type;
    EXPECT_EQ(buffer->desc().bindFlags, c.bind) << c.type;
    EXPECT_EQ(buffer->desc().cpuAccess, c.cpu) << c.type;
    EXPECT_EQ(ReleaseTrackedResource(&k()->gpu.vram, buffer), 1);
  }
  const std::string out = CaptureStdout([&] { EXPECT_EQ(CVramBuffer::VRAMNew(&k()->gpu.vram, 16, 5), nullptr); });
  EXPECT_NE(out.find("CVramBuffer::VRAMNew VRAMNEW_TYPE hen."), std::string::npos);
}

TEST_F(GpuResources, VramTableFullAndRefusedBuffers) {
  CVramBuffer table;
  ASSERT_TRUE(CVramBufferInit(&table, k(), 2));
  hal::gpu::Buffer* a = CVramBuffer::VRAMNew(&table, 64, 0);
  // A buffer the device refuses leaves its slot free again.
  EXPECT_EQ(CVramBuffer::VRAMNew(&table, 0, 0), nullptr);
  hal::gpu::Buffer* b = CVramBuffer::VRAMNew(&table, 64, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const std::string out = CaptureStdout([&] { EXPECT_EQ(CVramBuffer::VRAMNew(&table, 64, 0), nullptr); });
  EXPECT_NE(out.find("CVramBuffer::VRAMNew aki nasi."), std::string::npos);
  b->AddRef();
  EXPECT_EQ(ReleaseTrackedResource(&table, b), 1);
  EXPECT_EQ(ReleaseTrackedResource(&table, b), 0);  // no longer in the table
  EXPECT_EQ(b->Release(), 0u);
  CVramBufferDestroy(&table);  // releases a
}

TEST_F(GpuResources, UpdateBufferDataWritesTheBuffer) {
  hal::gpu::Buffer* buffer = CVramBuffer::VRAMNew(&k()->gpu.vram, 8, 0);
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(UpdateBufferData(buffer, data, 8));
  EXPECT_EQ(std::memcmp(buffer->bytes(), data, 8), 0);
  ReleaseTrackedResource(&k()->gpu.vram, buffer);
}

TEST_F(GpuResources, ConstantBufferClassesArePowersOfTwo) {
  const uint32_t bytes[] = {1, 2, 3, 16, 17, 48, 64, 65, 65536};
  const int32_t classes[] = {0, 0, 1, 3, 4, 5, 5, 6, 15};
  for (size_t i = 0; i < sizeof bytes / sizeof bytes[0]; ++i) EXPECT_EQ(ConstantBufferClass(bytes[i]), classes[i]);
  hal::gpu::Buffer* tiny = GetPooledConstantBuffer(&k()->gpu.constantPool, 1);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->desc().byteWidth, 16u);  // 2 bytes, raised to 16
  EXPECT_EQ(GetPooledConstantBuffer(&k()->gpu.constantPool, 65537), nullptr);
}

TEST_F(GpuResources, PooledConstantBuffersComeBackThreeFramesLater) {
  ConstantBufferPool* pool = &k()->gpu.constantPool;
  hal::gpu::Buffer* first = GetPooledConstantBuffer(pool, 48);
  hal::gpu::Buffer* second = GetPooledConstantBuffer(pool, 48);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->desc().byteWidth, 64u);
  EXPECT_NE(first, second);
  for (int i = 0; i < 2; ++i) {
    ConstantBufferPoolNextFrame(pool);
    hal::gpu::Buffer* other = GetPooledConstantBuffer(pool, 48);
    EXPECT_NE(other, first);
    EXPECT_NE(other, second);
  }
  ConstantBufferPoolNextFrame(pool);
  EXPECT_EQ(GetPooledConstantBuffer(pool, 48), first);
  EXPECT_EQ(GetPooledConstantBuffer(pool, 48), second);
}

// An object the test can watch: a query with one reference kept by the test.
hal::gpu::Query* Watched(hal::gpu::Device* device) {
  hal::gpu::Query* query = nullptr;
  device->CreateQuery(hal::gpu::QueryKind::kEvent, &query);
  query->AddRef();
  return query;
}

TEST_F(GpuResources, QueuedObjectsAreReleasedThreeSubmittedFramesLater) {
  IUnknownReleaseCue* queue = &k()->gpu.releaseCue;
  ReleaseAllResources(queue);
  std::atomic<uint32_t>& counter = k()->settings.submittedFrames;
  counter.store(10);
  hal::gpu::Query* a = Watched(harness_.device());
  hal::gpu::Query* b = Watched(harness_.device());
  IUnknownReleaseCue::SetReleaseResource(queue, a);
  counter.store(11);
  IUnknownReleaseCue::SetReleaseResource(queue, b);
  IUnknownReleaseCue::SetReleaseResource(queue, nullptr);  // ignored
  EXPECT_EQ(queue->count, 2);
  counter.store(12);
  ReleaseDueResources(queue);
  EXPECT_EQ(a->RefCount(), 2u);
  counter.store(13);
  ReleaseDueResources(queue);
  EXPECT_EQ(a->RefCount(), 1u);  // stamped 10: released at 13
  EXPECT_EQ(b->RefCount(), 2u);
  ReleaseAllResources(queue);
  EXPECT_EQ(b->RefCount(), 1u);
  EXPECT_EQ(queue->count, 0);
  a->Release();
  b->Release();
}

TEST_F(GpuResources, AFullReleaseQueueGrowsAndKeepsItsOrder) {
  IUnknownReleaseCue queue;
  ASSERT_TRUE(ReleaseCueInit(&queue, k(), 4));
  std::atomic<uint32_t>& counter = k()->settings.submittedFrames;
  counter.store(100);
  std::vector<hal::gpu::Query*> objects;
  std::string out = CaptureStdout([&] {
    for (int i = 0; i < 4; ++i) {
      objects.push_back(Watched(harness_.device()));
      IUnknownReleaseCue::SetReleaseResource(&queue, objects.back());
    }
  });
  EXPECT_NE(out.find("IUnknownReleaseCue Over."), std::string::npos);
  // The fifth finds nothing old enough to release: the waiting ones stay, in order.
  counter.store(101);
  out = CaptureStdout([&] {
    objects.push_back(Watched(harness_.device()));
    IUnknownReleaseCue::SetReleaseResource(&queue, objects.back());
  });
  EXPECT_NE(out.find("IUnknownReleaseCue SetReleaseResource Error."), std::string::npos);
  EXPECT_EQ(queue.count, 5);
  EXPECT_GE(queue.capacity, 5);
  for (hal::gpu::Query* object : objects) EXPECT_EQ(object->RefCount(), 2u);
  counter.store(103);  // the first four are due, the fifth not yet
  ReleaseDueResources(&queue);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(objects[i]->RefCount(), 1u) << i;
  EXPECT_EQ(objects[4]->RefCount(), 2u);
  counter.store(104);
  ReleaseDueResources(&queue);
  EXPECT_EQ(objects[4]->RefCount(), 1u);
  for (hal::gpu::Query* object : objects) object->Release();
  ReleaseCueDestroy(&queue);
}

TEST_F(GpuResources, TheReleaseQueueTakesObjectsFromAnotherThreadWhileReleasing) {
  IUnknownReleaseCue queue;
  ASSERT_TRUE(ReleaseCueInit(&queue, k(), 16));
  std::vector<hal::gpu::Query*> objects;
  for (int i = 0; i < 400; ++i) {
    hal::gpu::Query* query = nullptr;
    harness_.device()->CreateQuery(hal::gpu::QueryKind::kEvent, &query);
    objects.push_back(query);
  }
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (hal::gpu::Query* object : objects) IUnknownReleaseCue::SetReleaseResource(&queue, object);
    done.store(true);
  });
  while (!done.load()) {
    k()->settings.submittedFrames.fetch_add(1);
    ReleaseDueResources(&queue);
  }
  producer.join();
  k()->settings.submittedFrames.fetch_add(3);
  ReleaseDueResources(&queue);
  EXPECT_EQ(queue.count, 0);
  ReleaseCueDestroy(&queue);
}

}  // namespace
