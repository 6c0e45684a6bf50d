// xaipack OUT.xai ROOT FOLDER...
// Packs every file below ROOT/FOLDER (for each FOLDER given) into one asset archive. Entry
// names are the paths below ROOT, lower-cased, with '/' separators, so an archive mounted with
// ROOT as its prefix serves the same paths as the loose files did.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/usage.h"
#include "writers/xai_writer.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const tools::Usage usage{"xaipack", "usage: xaipack OUT.xai ROOT FOLDER...",
                           "Packs every file below ROOT/FOLDER into one asset archive, named by its path below ROOT."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc < 4) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  for (int i = 1; i < argc; ++i)
    if (tools::UsageRefusesPaths(usage, {argv[i]})) return 2;
  const fs::path root = argv[2];
  std::vector<xai::File> files;
  for (int a = 3; a < argc; ++a) {
    const fs::path folder = root / argv[a];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      std::fprintf(stderr, "xaipack: %s is not a folder\n", folder.string().c_str());
      return 1;
    }
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string name = fs::relative(it->path(), root).generic_string();
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (name.size() > 259) {
        std::fprintf(stderr, "xaipack: name longer than 259 characters: %s\n", name.c_str());
        return 1;
      }
      std::string data;
      if (!tools::ReadFile(it->path().string(), &data)) {
        std::fprintf(stderr, "xaipack: cannot read %s\n", it->path().string().c_str());
        return 1;
      }
      files.push_back({name, xai::Bytes(data.begin(), data.end())});
    }
    if (ec) {
      std::fprintf(stderr, "xaipack: cannot list %s: %s\n", folder.string().c_str(), ec.message().c_str());
      return 1;
    }
  }
  // The listing order of the folder is the file system's: sort for the same bytes every time.
  std::sort(files.begin(), files.end(), [](const xai::File& x, const xai::File& y) { return x.name < y.name; });
  for (size_t i = 1; i < files.size(); ++i)
    if (files[i].name == files[i - 1].name) {
      std::fprintf(stderr, "xaipack: two files differ only in letter case: %s\n", files[i].name.c_str());
      return 1;
    }
  return tools::WriteFile("xaipack", argv[1], xai::Build(files)) ? 0 : 1;
}
