// Whole-file reads and writes for the demo-data tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// False when the file cannot be read.
bool ReadFile(const std::string& path, std::string* text);
// Makes the file's folder; false with a message on stderr (prefixed by the tool's name).
bool WriteFile(const char* tool, const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteFile(const char* tool, const std::string& path, const std::string& text);

}  // namespace tools
