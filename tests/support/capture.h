// Runs a block and returns what it printed on stdout (ErrorLog lines among it).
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
