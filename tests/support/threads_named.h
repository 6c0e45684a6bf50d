// Counting the process's threads by name, from /proc/self/task.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace threadsnamed {

// Threads of the process whose name starts with prefix.
inline int32_t Count(const char* prefix) {
  int32_t n = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

// The count once it reaches `expected`, or the last count after two seconds. A joined thread
// can still be listed for a moment: the kernel wakes the joiner before it reaps the task.
inline int32_t Settled(const char* prefix, int32_t expected) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int32_t n = Count(prefix);
  while (n != expected && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = Count(prefix);
  }
  return n;
}

}  // namespace threadsnamed
