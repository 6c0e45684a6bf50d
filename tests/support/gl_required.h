// Tests of the OpenGL device skip on a machine that cannot make an OpenGL 4.5 context, unless
// VELMARCH_REQUIRE_GL=1 says the machine must (CI sets it: there Mesa's llvmpipe is installed,
// and a skip would hide a broken driver set-up).
#pragma once
#include <cstdlib>

inline bool OpenGLRequired() {
  const char* v = std::getenv("VELMARCH_REQUIRE_GL");
  return v && v[0] == '1';
}

// In a test body: skips, or fails where OpenGL is required.
#define VELMARCH_SKIP_WITHOUT_GL(why)                                          \
  do {                                                                         \
    if (OpenGLRequired()) FAIL() << "no OpenGL 4.5 device, and one is required: " << (why); \
    GTEST_SKIP() << "no OpenGL 4.5 device here: " << (why);                    \
  } while (0)
