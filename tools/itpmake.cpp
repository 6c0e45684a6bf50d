// itpmake RECIPE FONT.bdf SMALL.bdf FOLDER
// Draws every picture of the recipe (see common/pictures.h) and writes it below FOLDER as
// .itp, .iti or PNG. FONT labels the cells and placeholders; SMALL fills the 6 x 6 cells.
#include <cstdio>
#include <string>
#include <vector>

#include "common/bdf.h"
#include "common/files.h"
#include "common/pictures.h"
#include "common/usage.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"itpmake", "usage: itpmake RECIPE FONT.bdf SMALL.bdf FOLDER",
                           "Draws every picture of the recipe and writes it below FOLDER as .itp, .iti or PNG."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 5) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2], argv[3], argv[4]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "itpmake: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<pictures::Spec> specs;
  if (!pictures::ParseRecipe(text, &specs, &error)) {
    std::fprintf(stderr, "itpmake: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  bdf::Font label, small;
  if (!bdf::Load(argv[2], &label, &error) || !bdf::Load(argv[3], &small, &error)) {
    std::fprintf(stderr, "itpmake: %s\n", error.c_str());
    return 1;
  }
  const pictures::Fonts fonts{&label, &small};
  for (const pictures::Spec& spec : specs)
    if (!pictures::WritePicture(spec, fonts, argv[4], &error)) {
      std::fprintf(stderr, "itpmake: %s\n", error.c_str());
      return 1;
    }
  return 0;
}
