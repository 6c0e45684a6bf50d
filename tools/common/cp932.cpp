#include "common/cp932.h"

#include <iconv.h>

namespace cp932 {
namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

bool Run(void* handle, const std::string& in, std::string* out) {
  iconv_t cd = static_cast<iconv_t>(handle);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[64];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char* dst = buffer;
  size_t room = sizeof buffer;
  if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0) return false;
  if (iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<size_t>(-1)) return false;
  out->assign(buffer, static_cast<size_t>(dst - buffer));
  return !out->empty();
}

}  // namespace

Converter::Converter() {
  iconv_t a = iconv_open("UTF-8", "CP932");
  iconv_t b = iconv_open("CP932", "UTF-8");
  toUtf8_ = a;
  toSjis_ = b;
  ok_ = a != kNone && b != kNone;
}

Converter::~Converter() {
  if (static_cast<iconv_t>(toUtf8_) != kNone) iconv_close(static_cast<iconv_t>(toUtf8_));
  if (static_cast<iconv_t>(toSjis_) != kNone) iconv_close(static_cast<iconv_t>(toSjis_));
}

bool Converter::ToUtf8(const std::string& sjis, std::string* utf8) const { return ok_ && Run(toUtf8_, sjis, utf8); }
bool Converter::ToSjis(const std::string& utf8, std::string* sjis) const { return ok_ && Run(toSjis_, utf8, sjis); }

}  // namespace cp932
