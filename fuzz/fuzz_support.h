// What the file-reader fuzz targets share: a scratch folder for the files they hand to the
// readers, a quiet stdout, the file system started once, and seeds written by the format
// writers into the corpus folder.
// Header-only, so the targets need neither the test framework nor its support library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "libmisc/filesystem.h"
#include "libmisc/heap.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

inline Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The text at p up to its zero byte, or its first max bytes when none comes first.
inline std::string BoundedText(const uint8_t* p, size_t max) {
  const void* end = std::memchr(p, 0, max);
  return std::string(reinterpret_cast<const char*>(p), end ? static_cast<const uint8_t*>(end) - p : max);
}

inline Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The readers' log lines would flood the fuzzer's output.
inline void Quiet() { std::freopen("/dev/null", "w", stdout); }

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The bytes behind the tag that picks their file in a FeedOneFile target.
inline Bytes Tagged(uint8_t tag, Bytes bytes) {
  bytes.insert(bytes.begin(), tag);
  return bytes;
}

// The body of a target that feeds one of several files: the first byte picks the file among
// `files` (relative to root), the rest becomes its bytes, load(which) reads it, and the file goes
// again so that the next input starts without it.
template <size_t N, typename Load>
int FeedOneFile(const std::string& root, const char* const (&files)[N], const uint8_t* data, size_t size, Load load) {
  if (size == 0) return 0;
  const size_t which = data[0] % N;
  const std::string path = root + "/" + files[which];
  WriteFile(path, data + 1, size - 1);
  load(which);
  std::remove(path.c_str());
  return 0;
}

inline Bytes ReadFile(const std::string& path) {
  Bytes out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return out;
}

// A fresh folder under the system's temporary folder, removed at exit.
class Scratch {
 public:
  explicit Scratch(const char* name) {
    namespace fs = std::filesystem;
    std::random_device random;
    for (;;) {
      const fs::path candidate = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) {
        path_ = candidate.string();
        return;
      }
    }
  }
  ~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(const std::string& relative) const { return path_ + "/" + relative; }
  // Writes the bytes as the file `relative` (its folder must exist); its full path.
  std::string Write(const std::string& relative, const uint8_t* data, size_t size) const {
    const std::string full = Join(relative);
    WriteFile(full, data, size);
    return full;
  }

 private:
  std::string path_;
};

// Writes each seed as "seed-<name>" into the first folder among the program's arguments (the
// corpus, where libFuzzer also keeps what it finds), unless one of that name is there. Runs
// on files alone (reproducing a crash) write nothing.
inline void WriteSeeds(int argc, char** argv, const Seeds& seeds) {
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (argv[i][0] == '-' || !std::filesystem::is_directory(argv[i], error)) continue;
    for (const auto& [name, bytes] : seeds) {
      const std::string path = std::string(argv[i]) + "/seed-" + name;
      if (!std::filesystem::exists(path, error)) WriteFile(path, bytes.data(), bytes.size());
    }
    return;
  }
}

// Defines the target's LLVMFuzzerInitialize: its world made first, since the seeds' writers may
// need what the world starts, then its seeds written.
#define FUZZ_INITIALIZE(makeWorld, makeSeeds)                     \
  extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { \
    makeWorld();                                                  \
    ::fuzz::WriteSeeds(*argc, *argv, makeSeeds());                \
    return 0;                                                     \
  }

// The world of the targets that hand files to the file API: a scratch folder of the target's
// own, stdout quiet, the heap and the file system started once.
struct FileWorld {
  Scratch scratch;
  explicit FileWorld(const char* name) : scratch(name) {
    Quiet();
    MemInit();
    FileSystemStart();
  }
};

}  // namespace fuzz
