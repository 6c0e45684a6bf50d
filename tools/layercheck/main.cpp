// layercheck TABLE ROOT: prints each include or forward declaration the area table does not
// allow; exit 1 when any.
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/usage.h"
#include "layercheck/layercheck.h"

int main(int argc, char** argv) {
  const tools::Usage usage{"layercheck", "usage: layercheck AREA-TABLE SOURCE-ROOT",
                           "Prints each include or forward declaration the area table does not allow; exit 1 "
                           "when any."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "layercheck: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  layercheck::AreaTable table;
  std::string error;
  if (!layercheck::ParseAreaTable(text.str(), &table, &error)) {
    std::cerr << "layercheck: " << argv[1] << ": " << error << "\n";
    return 2;
  }
  const auto findings = layercheck::CheckTree(table, argv[2]);
  for (const auto& f : findings) std::cout << f.Text() << "\n";
  return findings.empty() ? 0 : 1;
}
