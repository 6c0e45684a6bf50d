#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hal/thread.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

// Waits for a condition the code under test must bring about; the limit only ends a hang.
template <typename F>
bool Eventually(F&& done) {
  for (int i = 0; i < 30000; ++i) {
    if (done()) return true;
    hal::SleepMs(1);
  }
  return done();
}

struct Completions {
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> success{-1};
  std::atomic<int32_t> id{-1};
  std::atomic<int64_t> bytes{-1};
};

void Record(const AsyncReadCompletion* c, void* user) {
  auto* seen = static_cast<Completions*>(user);
  seen->success = c->success;
  seen->id = c->id;
  seen->bytes = c->bytes;
  seen->calls.fetch_add(1);
}

class AsyncRead : public testing::Test {
 protected:
  void SetUp() override { CaptureStdout([] { FileSystemStart(); }); }
  void TearDown() override {
    FileSystemEnd();
    FileCacheReset();
  }
  TempDir dir_;
};

}  // namespace

TEST(FileSystem, StartAndEnd) {
  std::string out = CaptureStdout([] { FileSystemStart(); });
  EXPECT_EQ(out,
            "//                                              //\n"
            "// VelmarchFileSystem Init                      //\n");
  EXPECT_TRUE(FileSystemStarted());
  EXPECT_NE(FileSystemReadBuffer(), nullptr);
  EXPECT_NE(FileSystemScratchBlock(), nullptr);
  EXPECT_EQ(FileSystemThreadId(), hal::CurrentThreadId());
  FileSystemEnd();
  EXPECT_FALSE(FileSystemStarted());
  EXPECT_EQ(FileSystemReadBuffer(), nullptr);
  // Starting and ending again, with the worker waiting each time, ends at once.
  for (int i = 0; i < 5; ++i) {
    CaptureStdout([] { FileSystemStart(); });
    FileSystemEnd();
  }
}

TEST_F(AsyncRead, ReadsWholeFilesAndReportsFailures) {
  std::string path = dir_.Write("pic/face.png", "picture bytes");
  char buffer[32] = {};
  std::atomic<int32_t> result{-2};
  Completions seen;
  int32_t id = AsyncReadRequest(path.c_str(), buffer, 13, &result, Record, &seen);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(Eventually([&] { return result.load(std::memory_order_acquire) != 0; }));
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(std::string(buffer, 13), "picture bytes");
  ASSERT_TRUE(Eventually([&] { return seen.calls.load() == 1; }));
  EXPECT_EQ(seen.success.load(), 1);
  EXPECT_EQ(seen.id.load(), id);
  EXPECT_EQ(seen.bytes.load(), 13);

  // A short read still succeeds; the byte count tells.
  Completions shortRead;
  AsyncReadRequest(path.c_str(), buffer, 32, nullptr, Record, &shortRead);
  ASSERT_TRUE(Eventually([&] { return shortRead.calls.load() == 1; }));
  EXPECT_EQ(shortRead.success.load(), 1);
  EXPECT_EQ(shortRead.bytes.load(), 13);

  // A missing file fails; size 0 succeeds without opening anything; a negative size fails.
  const struct {
    const char* name;
    int64_t size;
    int32_t result;
  } cases[] = {{"missing.bin", 4, -1}, {"missing.bin", 0, 1}, {path.c_str(), -1, -1}};
  for (const auto& c : cases) {
    std::atomic<int32_t> word{-2};
    Completions done;
    AsyncReadRequest(c.name, buffer, c.size, &word, Record, &done);
    ASSERT_TRUE(Eventually([&] { return done.calls.load() == 1 && word.load() != 0; })) << c.name;
    EXPECT_EQ(word.load(), c.result);
    EXPECT_EQ(done.success.load(), c.result == 1 ? 1 : 0);
    EXPECT_EQ(done.bytes.load(), 0);
  }
}

TEST_F(AsyncRead, IdsCountTo1023AndWrap) {
  std::vector<int32_t> ids;
  std::atomic<int32_t> last{-2};
  for (int i = 0; i < 1025; ++i) ids.push_back(AsyncReadRequest("none", nullptr, 0, &last, nullptr, nullptr));
  for (int i = 0; i < 1025; ++i) EXPECT_EQ(ids[i], (ids[0] + i) % 1024);
  EXPECT_EQ(ids[1024], ids[0]);
  ASSERT_TRUE(Eventually([&] { return last.load() == 1; }));
}

TEST_F(AsyncRead, AFullRingWaitsAndLosesNothing) {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<int32_t> served{0};
  struct Gate {
    std::atomic<bool>* entered;
    std::atomic<bool>* release;
    std::atomic<int32_t>* served;
  } gate{&entered, &release, &served};
  auto hold = [](const AsyncReadCompletion*, void* user) {
    auto* g = static_cast<Gate*>(user);
    g->entered->store(true);
    while (!g->release->load()) hal::SleepMs(1);
    g->served->fetch_add(1);
  };
  auto count = [](const AsyncReadCompletion*, void* user) { static_cast<Gate*>(user)->served->fetch_add(1); };

  // The first request holds the worker in its callback; 31 more fill the ring.
  std::atomic<int32_t> first{-2};
  AsyncReadRequest("none", nullptr, 0, &first, hold, &gate);
  ASSERT_TRUE(Eventually([&] { return entered.load(); }));
  std::vector<std::atomic<int32_t>> words(32);
  for (auto& w : words) w = -2;
  int queued = 0;
  for (; queued < 31; ++queued) AsyncReadRequest("none", nullptr, 0, &words[queued], count, &gate);

  std::atomic<bool> returned{false};
  std::string out = CaptureStdout([&] {
    std::thread late([&] {
      AsyncReadRequest("none", nullptr, 0, &words[queued], count, &gate);
      returned = true;
    });
    // The late request logs once it finds the ring full (the capture's file then grows); it has
    // not returned while the worker is held.
    const bool logged = Eventually([] {
      struct stat st;
      return fstat(STDOUT_FILENO, &st) == 0 && st.st_size > 0;
    });
    const bool waited = !returned.load();
    release = true;
    late.join();
    EXPECT_TRUE(logged);
    EXPECT_TRUE(waited);
  });
  EXPECT_NE(out.find("!Err! AsyncRead ... Waiting\n"), std::string::npos);
  ASSERT_TRUE(Eventually([&] { return served.load() == 33; }));
  for (int i = 0; i <= queued; ++i) EXPECT_EQ(words[i].load(), 1) << i;
}

TEST_F(AsyncRead, ManyThreadsQueueAtOnce) {
  std::string path = dir_.Write("data.bin", "0123456789");
  constexpr int kThreads = 4;
  constexpr int kEach = 60;
  std::vector<std::vector<char>> buffers(kThreads * kEach, std::vector<char>(10));
  std::vector<std::atomic<int32_t>> words(kThreads * kEach);
  for (auto& w : words) w = -2;
  // More requests than the ring holds: producers wait for the worker now and then.
  CaptureStdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          int k = t * kEach + i;
          EXPECT_GE(AsyncReadRequest(path.c_str(), buffers[k].data(), 10, &words[k], nullptr, nullptr), 0);
        }
      });
    }
    for (auto& th : threads) th.join();
  });
  for (size_t k = 0; k < words.size(); ++k) {
    ASSERT_TRUE(Eventually([&] { return words[k].load(std::memory_order_acquire) == 1; })) << k;
    EXPECT_EQ(std::string(buffers[k].data(), 10), "0123456789");
  }
}

TEST_F(AsyncRead, OverLongNamesAreRefused) {
  std::string name(300, 'a');
  std::atomic<int32_t> word{-2};
  std::string out = CaptureStdout([&] { EXPECT_EQ(AsyncReadRequest(name.c_str(), nullptr, 0, &word, nullptr, nullptr), -1); });
  EXPECT_EQ(word.load(), -2);  // untouched: nothing was queued
  EXPECT_NE(out.find("!Err! AsyncReadRequest : name hen"), std::string::npos);
  EXPECT_EQ(AsyncReadRequest(nullptr, nullptr, 0, nullptr, nullptr, nullptr), -1);
}
