// The layer check: every #include under a source tree must name its own area or one that the
// area table allows, and so must every forward declaration ("class X;", "struct X;") of a class
// that some area's headers define. The table comes from cmake/areas.cmake through a generated
// text file.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace layercheck {

struct AreaTable {
  std::vector<std::string> order;                          // layer order
  std::map<std::string, std::vector<std::string>> uses;     // area -> areas it may include
  // Headers of an area that only the area itself includes: area -> file-name suffix.
  std::map<std::string, std::string> internalSuffix;
  // System headers that only some areas include: header prefix -> those areas.
  std::vector<std::pair<std::string, std::vector<std::string>>> systemHeaders;
};

// Reads lines "area: used used ...", "internal: area suffix" and "system: prefix area area ...".
// False with a message on a malformed line.
bool ParseAreaTable(const std::string& text, AreaTable* table, std::string* error);

// One finding: "file:line: message", the file relative to the scanned root.
struct Finding {
  std::string file;
  int line = 0;
  std::string message;
  std::string Text() const { return file + ":" + std::to_string(line) + ": " + message; }
};

// Scans every .h/.hpp/.cpp/.inc file below root; its first path component is its area. A class
// defined at namespace scope in an area's .h/.hpp headers belongs to that area; a forward
// declaration of a class that no header defines is not checked. Findings come by file and line.
std::vector<Finding> CheckTree(const AreaTable& table, const std::string& root);

}  // namespace layercheck
