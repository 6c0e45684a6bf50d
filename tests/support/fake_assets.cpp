#include "support/fake_assets.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "libmisc/file.h"

namespace fake_assets {

namespace {

struct Entry {
  std::string path;
  bool inMemory;
  const uint8_t* data;
  std::string archive;
  int64_t start;
  int64_t end;
  int32_t openCount = 0;
  int32_t useCount = 0;
};

std::mutex g_mutex;
std::vector<Entry> g_entries;  // handle = index + 1

bool SamePath(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

Entry* Find(const char* path, int32_t* handle) {
  for (size_t i = 0; i < g_entries.size(); ++i) {
    if (SamePath(g_entries[i].path, path)) {
      if (handle) *handle = static_cast<int32_t>(i + 1);
      return &g_entries[i];
    }
  }
  return nullptr;
}

int32_t OpenEntry(const char* path, AssetEntryInfo* info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  int32_t handle = 0;
  Entry* e = Find(path, &handle);
  if (!e) return 0;
  info->inMemory = e->inMemory ? 1 : 0;
  std::snprintf(info->archive, sizeof info->archive, "%s", e->archive.c_str());
  if (e->inMemory) {
    info->start = static_cast<int64_t>(reinterpret_cast<intptr_t>(e->data));
    info->end = info->start + e->end;
    info->size = e->end;
    ++e->useCount;
  } else {
    info->start = e->start;
    info->end = e->end;
    info->size = e->end - e->start;
    ++e->openCount;
  }
  return handle;
}

bool FindEntry(const char* path, int64_t* size, bool* inMemory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Entry* e = Find(path, nullptr);
  if (!e) return false;
  *size = e->inMemory ? e->end : e->end - e->start;
  *inMemory = e->inMemory;
  return true;
}

void Release(int32_t handle, int32_t which) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (handle < 1 || static_cast<size_t>(handle) > g_entries.size()) return;
  Entry& e = g_entries[handle - 1];
  int32_t& count = which == 0 ? e.openCount : e.useCount;
  if (count > 0) --count;
}

const AssetHooks kHooks = {OpenEntry, FindEntry, Release, nullptr, nullptr};

}  // namespace

void Install() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
  }
  SetAssetHooks(&kHooks);
}

void Uninstall() {
  SetAssetHooks(nullptr);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.clear();
}

int32_t AddMemory(const std::string& path, const uint8_t* data, int64_t size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.push_back(Entry{path, true, data, std::string(), 0, size});
  return static_cast<int32_t>(g_entries.size());
}

int32_t AddRange(const std::string& path, const std::string& archive, int64_t start, int64_t end) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.push_back(Entry{path, false, nullptr, archive, start, end});
  return static_cast<int32_t>(g_entries.size());
}

int32_t OpenCount(int32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_entries[handle - 1].openCount;
}

int32_t UseCount(int32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_entries[handle - 1].useCount;
}

}  // namespace fake_assets
