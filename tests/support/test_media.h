// The encoded sound fixtures that tools/media/make_test_media.sh makes and the repository keeps
// (the test's CMake list defines VELMARCH_TEST_MEDIA as their folder).
#pragma once
#include <string>

inline std::string TestMedia(const char* name) { return std::string(VELMARCH_TEST_MEDIA) + "/" + name; }
