// Text goldens: a test compares what it recorded with a file under tests/data/; with
// VELMARCH_REGEN_GOLDEN=1 in the environment the file is written instead (the test then passes),
// and the text diff is reviewed before it is committed.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline ::testing::AssertionResult MatchesGolden(const std::string& path, const std::string& trace) {
  const char* regen = std::getenv("VELMARCH_REGEN_GOLDEN");
  if (regen && regen[0] == '1') {
    std::ofstream(path, std::ios::binary) << trace;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no golden file " << path;
  std::stringstream want;
  want << in.rdbuf();
  if (want.str() == trace) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " differs; recorded:\n" << trace;
}
