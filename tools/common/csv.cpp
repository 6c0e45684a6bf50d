#include "common/csv.h"

#include <climits>
#include <cstdlib>

namespace csv {

bool Parse(const std::string& text, Rows* rows, std::string* error, std::vector<int>* lines) {
  rows->clear();
  if (lines) lines->clear();
  int line = 1;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    std::vector<std::string> row;
    if (lines) lines->push_back(line);
    for (;;) {
      std::string field;
      if (i < n && text[i] == '"') {
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= n) {
            *error = "line " + std::to_string(opened) + ": quoted field is not closed";
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
        if (i < n && text[i] == '\r' && (i + 1 >= n || text[i + 1] == '\n')) ++i;
        if (i < n && text[i] != ',' && text[i] != '\n') {
          *error = "line " + std::to_string(line) + ": text after a closing quote";
          return false;
        }
      } else {
        while (i < n && text[i] != ',' && text[i] != '\n') field += text[i++];
        if (!field.empty() && field.back() == '\r' && (i >= n || text[i] == '\n')) field.pop_back();
      }
      row.push_back(field);
      if (i < n && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    if (i < n && text[i] == '\n') {
      ++i;
      ++line;
    }
    rows->push_back(row);
  }
  return true;
}

bool Integer(const std::string& cell, int32_t* out) {
  char* end = nullptr;
  const long v = std::strtol(cell.c_str(), &end, 10);
  if (cell.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace csv
