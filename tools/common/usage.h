// The command line every tool shares: --help or -h, and paths that look like options.
#pragma once
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tools {

struct Usage {
  const char* tool;   // the program's name, prefixing its messages
  const char* line;   // "usage: tool ARGS"
  const char* about;  // what the tool does, one or two lines
};

// --help or -h anywhere on the command line: the usage on stdout, and the caller exits 0
// before it reads or writes anything.
inline bool UsageHelpAsked(int argc, char** argv, const Usage& usage) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s\n%s\n", usage.line, usage.about);
      return true;
    }
  return false;
}

// A path that begins with '-' is far likelier a mistyped option than a file: refused with a
// message and the usage on stderr (the caller exits 2, nothing written). No tool reads stdin
// or writes a file to stdout, so a plain "-" is refused too.
inline bool UsageRefusesPaths(const Usage& usage, std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (path[0] != '-') continue;
    std::fprintf(stderr, "%s: a path may not begin with '-': %s\n%s\n", usage.tool, path, usage.line);
    return true;
  }
  return false;
}

}  // namespace tools
