#include "common/files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tools {

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return !in.bad();
}

bool WriteFile(const char* tool, const std::string& path, const std::string& text) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return false;
  }
  return true;
}

bool WriteFile(const char* tool, const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(tool, path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace tools
