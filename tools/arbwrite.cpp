// arbwrite IN.txt OUT.arb
// Writes a map argument file in its compiled form from its text source (common/arb_text.h).
#include <cstdio>
#include <string>

#include "common/arb_text.h"
#include "common/files.h"
#include "common/usage.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"arbwrite", "usage: arbwrite IN.txt OUT.arb",
                           "Writes a map argument file in its compiled form from its text source."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "arbwrite: cannot read %s\n", argv[1]);
    return 1;
  }
  arb::Bytes bytes;
  if (!arbtext::ParseArgText(text, &bytes, &error)) {
    std::fprintf(stderr, "arbwrite: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return tools::WriteFile("arbwrite", argv[2], bytes) ? 0 : 1;
}
