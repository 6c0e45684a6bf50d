// Reading a whole file the way the engine does, through its file API (archives, the file cache
// and the disk alike).
#pragma once
#include <cstdint>
#include <string>

// The file's bytes; "<none>" when it does not open. source: where the file API found it.
std::string ReadThroughFileApi(const std::string& path, int32_t* source = nullptr);
