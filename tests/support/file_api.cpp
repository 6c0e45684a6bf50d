#include "support/file_api.h"

#include "libmisc/file.h"

std::string ReadThroughFileApi(const std::string& path, int32_t* source) {
  FileRecord r;
  if (!FileOpen(&r, path.c_str(), "rb")) return "<none>";
  if (source) *source = r.source;
  std::string out(static_cast<size_t>(FileLength(&r)), '\0');
  out.resize(static_cast<size_t>(FileRead(&r, out.data(), 1, static_cast<int64_t>(out.size()))));
  FileClose(&r);
  return out;
}
