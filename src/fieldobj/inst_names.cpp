// The name rules of the instanced objects: the class hash, instance patterns and the fields of
// attachment node names. Node names come from model files: every read stays inside the text.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fieldobj/inst_objects.h"

namespace {

// The underscore-separated fields after the prefix and the tag: field k (0-based) of the
// numbers, or null when the name has fewer.
const char* NumberField(const char* nodeName, size_t prefix, int32_t k) {
  const char* p = std::strchr(nodeName + prefix, '_');  // the tag's end
  for (int32_t i = 0; p && i < k; ++i) p = std::strchr(p + 1, '_');
  return p ? p + 1 : nullptr;
}

int32_t IntField(const char* nodeName, size_t prefix, int32_t k, int32_t fallback) {
  const char* f = NumberField(nodeName, prefix, k);
  return f ? static_cast<int32_t>(std::strtol(f, nullptr, 10)) : fallback;
}

float FloatField(const char* nodeName, size_t prefix, int32_t k, float fallback) {
  const char* f = NumberField(nodeName, prefix, k);
  // A number field ends at the next underscore; strtof stops there by itself.
  return f ? std::strtof(f, nullptr) : fallback;
}

}  // namespace

uint32_t InstObjNameHash(const char* name) {
  uint32_t hash = 0;
  for (const char* p = name; *p; ++p) {
    const int32_t v = static_cast<signed char>(*p);
    hash = ((hash << 7) | (hash >> 25)) + static_cast<uint32_t>(v) * 32u;
  }
  return hash;
}

bool InstNameMatches(const char* pattern, const char* name) {
  if (pattern[0] == '@' && pattern[1] != '\0') return std::strncmp(name, pattern + 1, std::strlen(pattern + 1)) == 0;
  return std::strcmp(name, pattern) == 0;
}

bool ParseInstLightName(const char* nodeName, InstLightName* out) {
  if (!nodeName || std::strncmp(nodeName, "ML_", 3) != 0) return false;
  out->number = IntField(nodeName, 3, 0, 0);
  out->secondIntensity = IntField(nodeName, 3, 1, 0);
  out->intensity = IntField(nodeName, 3, 2, 100);
  out->rate = IntField(nodeName, 3, 3, 30);
  return true;
}

bool ParseInstEffectName(const char* nodeName, InstEffectName* out) {
  if (!nodeName || std::strncmp(nodeName, "MEFX_", 5) != 0) return false;
  out->effect = IntField(nodeName, 5, 0, -1);
  out->interval = FloatField(nodeName, 5, 1, 0.0f);
  out->radius = FloatField(nodeName, 5, 2, 0.0f);
  return true;
}

namespace {

// prefix characters of a, then b's characters while the whole stays within limit and b's keep.
void Join(char* out, int32_t size, const char* a, size_t prefix, const char* b, size_t keep, size_t limit) {
  if (size <= 0) return;
  const size_t cap = std::min(limit, static_cast<size_t>(size - 1));
  size_t n = 0;
  for (size_t i = 0; i < prefix && a[i] && n < cap; ++i) out[n++] = a[i];
  for (size_t i = 0; i < keep && b[i] && n < cap; ++i) out[n++] = b[i];
  out[n] = '\0';
}

}  // namespace

void InstLightNameOf(char* out, int32_t size, const char* instanceName, const char* nodeName) {
  const char* first = std::strchr(nodeName, '_');
  const char* second = first ? std::strchr(first + 1, '_') : nullptr;
  const size_t keep = second ? static_cast<size_t>(second - nodeName) : std::strlen(nodeName);
  Join(out, size, instanceName, 7, nodeName, keep, 19);
}

void InstHookNameOf(char* out, int32_t size, const char* instanceName, const char* nodeName) {
  Join(out, size, instanceName, 8, nodeName, std::strlen(nodeName), 16);
}
