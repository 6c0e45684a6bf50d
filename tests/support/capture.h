// Runs a block and returns what it printed: standard output and standard error (the ErrorLog
// lines) in the one text, in the order the writes reached the file.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

template <typename F>
std::string CaptureStdout(F&& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* sink = std::tmpfile();
  if (!sink) {
    ADD_FAILURE() << "no temporary file for the captured output";
    body();
    return {};
  }
  const int keptOut = ::dup(1), keptErr = ::dup(2);
  ::dup2(::fileno(sink), 1);
  ::dup2(::fileno(sink), 2);
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(keptOut, 1);
  ::dup2(keptErr, 2);
  ::close(keptOut);
  ::close(keptErr);
  std::string text;
  std::rewind(sink);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0) text.append(buffer, n);
  std::fclose(sink);
  return text;
}

// Only what the block wrote to standard output: the stream a script reads for the run's result.
template <typename F>
std::string CaptureOnlyStdout(F&& body) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
