// The C library's CP932 (Shift-JIS) converter, for the dictionary tool and its tests.
#pragma once
#include <string>

namespace cp932 {

class Converter {
 public:
  Converter();
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // False when the C library has no CP932 converter.
  bool ok() const { return ok_; }
  // False when the converter refuses the text (or gives nothing).
  bool ToUtf8(const std::string& sjis, std::string* utf8) const;
  bool ToSjis(const std::string& utf8, std::string* sjis) const;

 private:
  void* toUtf8_;
  void* toSjis_;
  bool ok_;
};

}  // namespace cp932
