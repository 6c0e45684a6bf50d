// entwrite IN.txt OUT.ent | OUT.evb
// Writes a map's entry file (.ent) or event-box file (.evb) from its text source
// (common/arb_text.h); the records are packed as the engine's readers expect.
#include <cstdio>
#include <string>

#include "common/arb_text.h"
#include "common/files.h"
#include "common/usage.h"

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"entwrite", "usage: entwrite IN.txt OUT.ent|OUT.evb",
                           "Writes a map's entry file (.ent) or event-box file (.evb) from its text source."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  const std::string out = argc == 3 ? argv[2] : "";
  if (argc != 3 || !(EndsWith(out, ".ent") || EndsWith(out, ".evb"))) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "entwrite: cannot read %s\n", argv[1]);
    return 1;
  }
  arb::Bytes bytes;
  if (EndsWith(out, ".ent")) {
    std::vector<arb::EntryRecord> records;
    if (!arbtext::ParseEntryText(text, &records, &error)) {
      std::fprintf(stderr, "entwrite: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
    bytes = arb::EntryFile(records);
  } else {
    std::vector<arb::EventBoxRecord> records;
    if (!arbtext::ParseEventBoxText(text, &records, &error)) {
      std::fprintf(stderr, "entwrite: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
    bytes = arb::EventBoxFile(records);
  }
  return tools::WriteFile("entwrite", out, bytes) ? 0 : 1;
}
