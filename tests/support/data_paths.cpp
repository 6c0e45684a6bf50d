#include "support/data_paths.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace velmarch_data_paths {
namespace {

// Kept in a node set so that every text handed out stays where it is.
const char* Join(const char* root, const char* relative) {
  static std::mutex mutex;
  static std::set<std::string> texts;
  std::string path = root;
  if (relative != nullptr && relative[0] != '\0') {
    path += '/';
    path += relative;
  }
  const std::lock_guard<std::mutex> lock(mutex);
  return texts.insert(std::move(path)).first->c_str();
}

}  // namespace

const char* InSource(const char* relative) { return Join(VELMARCH_SOURCE_ROOT, relative); }
const char* InBuild(const char* relative) { return Join(VELMARCH_BUILD_ROOT, relative); }

}  // namespace velmarch_data_paths
