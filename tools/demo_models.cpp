// demo_models OUTDIR
// Writes the demo field's models and their textures from their descriptions in tools/models/:
// the map "demo01" and its sky below OUTDIR/map/demo01, the figure "pc_demo" below
// OUTDIR/chr/pc_demo, the party's other members "pc_demo2" and "pc_demo3" below their own
// folders, the field monster "mons_demo" below OUTDIR/chr/mons_demo.
#include <cstdio>
#include <string>

#include "common/files.h"
#include "common/usage.h"
#include "models/demo_models.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"demo_models", "usage: demo_models OUTDIR",
                           "Writes the demo field's models and their textures below OUTDIR."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1]})) return 2;
  const std::string folder = argv[1];
  for (const demo_models::File& f : demo_models::AllFiles())
    if (!tools::WriteFile("demo_models", folder + "/" + f.path, f.bytes)) return 1;
  return 0;
}
