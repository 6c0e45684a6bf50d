// it3write OUTDIR
// Writes the demo's models from their descriptions in demo/: the title model as
// OUTDIR/system/title.it3 and, in its second colours, OUTDIR/system/title2.it3, and the game
// scene's guide arrow as OUTDIR/system/sys_arrow.it3. The title model's placement is checked
// through the engine's own projection first.
#include <cstdio>
#include <string>

#include "common/files.h"
#include "common/usage.h"
#include "models/title_model.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"it3write", "usage: it3write OUTDIR",
                           "Writes the title models and the guide arrow below OUTDIR/system."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1]})) return 2;
  std::string error;
  if (!title_model::CheckPlacement(&error)) {
    std::fprintf(stderr, "it3write: title model: %s\n", error.c_str());
    return 1;
  }
  const std::string folder = argv[1];
  if (!tools::WriteFile("it3write", folder + "/system/title.it3", title_model::Build(1))) return 1;
  if (!tools::WriteFile("it3write", folder + "/system/title2.it3", title_model::Build(2))) return 1;
  if (!tools::WriteFile("it3write", folder + "/system/sys_arrow.it3", title_model::BuildGuideArrow())) return 1;
  return 0;
}
