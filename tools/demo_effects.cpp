// demo_effects OUTDIR
// Writes the demo's effect files and their pictures from their descriptions in tools/models/:
// the fountain "efx_ze9/demo.efh" with its spark texture, the menus' "efx_ze9/efx_menu.efh" and
// the wave-defence battle's "efx_ze9/efx_intc.efh" below OUTDIR.
#include <cstdio>
#include <string>

#include "common/files.h"
#include "common/usage.h"
#include "models/demo_effects.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"demo_effects", "usage: demo_effects OUTDIR",
                           "Writes the demo's effect files and their textures below OUTDIR."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1]})) return 2;
  const std::string folder = argv[1];
  for (const demo_effects::File& f : demo_effects::AllFiles())
    if (!tools::WriteFile("demo_effects", folder + "/" + f.path, f.bytes)) return 1;
  return 0;
}
