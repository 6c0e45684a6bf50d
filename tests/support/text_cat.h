#pragma once
// Cat("t", 3, "_", name): texts, characters and integers joined by appending. Tests build their
// names with it rather than with "t" + std::to_string(3): gcc 12 at -O3 reports a false overlap
// (-Wrestrict) inside that operator's insert at the front of the right-hand string.

#include <string>
#include <string_view>
#include <type_traits>

namespace textcat {
inline void Append(std::string& out, std::string_view text) { out.append(text); }
inline void Append(std::string& out, char c) { out.push_back(c); }
template <typename N, typename = std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, char> &&
                                                  !std::is_same_v<N, bool>>>
void Append(std::string& out, N n) {
  out.append(std::to_string(n));
}
}  // namespace textcat

template <typename... T>
std::string Cat(const T&... parts) {
  std::string out;
  (textcat::Append(out, parts), ...);
  return out;
}
