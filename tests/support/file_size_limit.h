// Writes beyond a size fail as on a full disk (EFBIG, without the signal) while one lives.
#pragma once
#include <sys/resource.h>

#include <csignal>
#include <cstdio>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
    // The limit holds for the whole process: a log line written meanwhile to an output file
    // already past it failed, and the error log writes no more to a stream that failed once.
    std::clearerr(stdout);
    std::clearerr(stderr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};
