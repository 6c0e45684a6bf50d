// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TempDir {
 public:
  // name: a readable part of the folder name (may contain capitals).
  explicit TempDir(const char* name = "velmarch");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Join(const std::string& relative) const;
  // Writes a file (making its folders); returns its full path.
  std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  std::string Write(const std::string& relative, const std::string& text) const;
  std::string MakeFolder(const std::string& relative) const;

 private:
  std::string path_;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path);
