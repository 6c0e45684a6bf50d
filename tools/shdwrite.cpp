// shdwrite RECIPE OUTDIR
// Writes the demo's shader byte-code containers and the input-layout texts of its vertex
// programs. The containers hold only what the reference device reflects: the bound resources
// and a creator text, "velmarch " and the file's name without folder and extension, by which the
// device knows the program. Recipe lines ('#' starts a comment):
//   shader FILE.shd                  a container; the lines below until the next one fill it
//   cbuffer NAME REGISTER BYTES      a constant buffer
//   texture NAME SLOT / sampler NAME SLOT
//   input TYPE,COUNT,0,SEMANTIC      an element of FILE.ssf (written only when there is one)
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/usage.h"
#include "writers/shd_writer.h"

namespace {

struct Container {
  std::string file;
  std::vector<ShaderResourceSpec> resources;
  std::vector<std::string> inputs;
  int line = 0;
};

bool Number(const std::string& text, int32_t* out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoi(text);
  return true;
}

bool Parse(const std::string& text, std::vector<Container>* out, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string where = "line " + std::to_string(n) + ": ";
    if (w[0] == "shader" && w.size() == 2 && w[1].size() > 4 && w[1].compare(w[1].size() - 4, 4, ".shd") == 0) {
      out->push_back({w[1], {}, {}, n});
      continue;
    }
    if (out->empty()) {
      *error = where + "no shader line before it";
      return false;
    }
    Container& c = out->back();
    int32_t reg = 0, bytes = 0;
    if (w[0] == "cbuffer" && w.size() == 4 && Number(w[2], &reg) && Number(w[3], &bytes) && bytes % 16 == 0) {
      c.resources.push_back({w[1], 0, reg, static_cast<uint32_t>(bytes)});
    } else if ((w[0] == "texture" || w[0] == "sampler") && w.size() == 3 && Number(w[2], &reg)) {
      c.resources.push_back({w[1], w[0] == "texture" ? 2 : 3, reg, 0});
    } else if (w[0] == "input" && w.size() == 2) {
      c.inputs.push_back(w[1]);
    } else {
      *error = where + "cannot read \"" + line + "\"";
      return false;
    }
  }
  if (out->empty()) {
    *error = "no shader";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"shdwrite", "usage: shdwrite RECIPE OUTDIR",
                           "Writes the demo's shader containers and the input layouts of its vertex programs "
                           "below OUTDIR."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2]})) return 2;
  std::string text, error;
  if (!tools::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "shdwrite: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<Container> containers;
  if (!Parse(text, &containers, &error)) {
    std::fprintf(stderr, "shdwrite: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string folder = argv[2];
  for (const Container& c : containers) {
    const std::string stem = c.file.substr(0, c.file.size() - 4);
    // The devices know a program by its file's own name, whatever folder holds it.
    const std::string name = stem.substr(stem.find_last_of('/') == std::string::npos ? 0 : stem.find_last_of('/') + 1);
    if (!tools::WriteFile("shdwrite", folder + "/" + c.file, MakeShaderContainer(c.resources, "velmarch " + name)))
      return 1;
    if (c.inputs.empty()) continue;
    // The layout reader finds its lines by fixed distances from the tags: CR LF line ends.
    std::string ssf = "[INPUT]\r\n";
    for (const std::string& input : c.inputs) ssf += input + "\r\n";
    if (!tools::WriteFile("shdwrite", folder + "/" + stem + ".ssf", ssf)) return 1;
  }
  return 0;
}
