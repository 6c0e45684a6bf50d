// A stand-in for the asset manager behind the file API's seam: paths that name memory blocks
// or ranges of archive files, with the counts a real manager keeps.
#pragma once
#include <cstdint>
#include <string>

namespace fake_assets {

// Installs the hooks with an empty table; Uninstall removes them and forgets the table.
void Install();
void Uninstall();

// A path served from memory (the block must outlive its use); returns the asset handle.
int32_t AddMemory(const std::string& path, const uint8_t* data, int64_t size);
// A path served as [start, end) of an archive file on disk.
int32_t AddRange(const std::string& path, const std::string& archive, int64_t start, int64_t end);

int32_t OpenCount(int32_t handle);
int32_t UseCount(int32_t handle);

}  // namespace fake_assets
