// Runs a block and returns what it printed on stdout (ErrorLog lines among it); CaptureOutput
// takes standard error too (stdout's text first).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

template <typename F>
std::string CaptureStdout(F&& body) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

template <typename F>
std::string CaptureOutput(F&& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  std::string out = testing::internal::GetCapturedStdout();
  return out + testing::internal::GetCapturedStderr();
}
