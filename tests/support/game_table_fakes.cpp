#include "support/game_table_fakes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "table/script_text.h"

void FakeItemTable::SetPackItem(int32_t item, const std::string& code) {
  items[item].code = code;
  items[item].subKind = 7;
  items[item].flags |= 0x04;
}

const PackItemAccess* FakeItemTable::Access() {
  auto self = [](void* user) { return static_cast<FakeItemTable*>(user); };
  access_.user = this;
  access_.codeText = [](void* user, int32_t item) -> const char* {
    const std::string& code = static_cast<FakeItemTable*>(user)->items[item].code;
    return code.empty() ? nullptr : code.c_str();
  };
  access_.subKind = [](void* user, int32_t item) { return static_cast<FakeItemTable*>(user)->items[item].subKind; };
  access_.flags = [](void* user, int32_t item) { return static_cast<FakeItemTable*>(user)->items[item].flags; };
  access_.itemType = [](void* user, int32_t item) { return static_cast<FakeItemTable*>(user)->items[item].type; };
  access_.typeCategory = [](void*, int32_t type) { return static_cast<uint32_t>(type); };
  access_.readItemRow = [](void* user, const CsvTextReader* table, int32_t row, ScrOperatorBase* manager,
                           int32_t key) -> int32_t {
    auto* fake = static_cast<FakeItemTable*>(user);
    auto cell = [&](int32_t c) { return c < table->columns ? table->Cell(row, c) : ""; };
    const int32_t item = manager->GetValueInt(key, cell(0), nullptr, nullptr);
    if (item < 0 || item >= 1116) return -1;
    Item& entry = fake->items[item];
    entry.code = cell(1);
    entry.type = manager->GetValueInt(key, cell(6), nullptr, nullptr);
    entry.flags = static_cast<uint32_t>(std::strtoul(cell(7), nullptr, 0));
    return item;
  };
  access_.readItemDetail = [](void* user, uint32_t category, void* detail, int32_t item, const CsvTextReader*,
                              int32_t, ScrOperatorBase*, int32_t) {
    auto* fake = static_cast<FakeItemTable*>(user);
    fake->items[item].detail = detail;
    fake->detailReads.emplace_back(category, item);
  };
  access_.setPackDetail = [](void* user, int32_t item, void* detail) {
    auto* fake = static_cast<FakeItemTable*>(user);
    fake->items[item].detail = detail;
    fake->items[item].subKind = 7;
  };
  access_.rebuildRefTable = [](void* user) { static_cast<FakeItemTable*>(user)->rebuilds++; };
  (void)self;
  return &access_;
}

FakePackAssets::FakePackAssets() { access_ = PackAssetAccess{this, Mount, Release}; }

FakePackAssets::~FakePackAssets() {
  for (const auto& [handle, path] : mounted)
    for (const auto& [name, text] : archives[path]) FileCacheRemove(name.c_str());
}

int32_t FakePackAssets::Mount(void* user, const char* path, const char*, bool) {
  auto* self = static_cast<FakePackAssets*>(user);
  self->log.push_back(std::string("mount ") + path);
  auto found = self->archives.find(path);
  if (self->failMounts || found == self->archives.end()) return 0;
  for (const auto& [name, text] : found->second) {
    void* block = MemAlloc(text.size() + 1);
    std::memcpy(block, text.data(), text.size());
    if (FileCacheAdd(name.c_str(), block, static_cast<int32_t>(text.size()), 1) != 0) MemFree(block);
  }
  const int32_t handle = self->nextHandle_++;
  self->mounted[handle] = path;
  return handle;
}

bool FakePackAssets::Release(void* user, int32_t handle, bool) {
  auto* self = static_cast<FakePackAssets*>(user);
  self->log.push_back("release " + std::to_string(handle));
  auto found = self->mounted.find(handle);
  if (found == self->mounted.end()) return false;
  for (const auto& [name, text] : self->archives[found->second]) FileCacheRemove(name.c_str());
  self->mounted.erase(found);
  return true;
}

const SystemSaveStore* FakeSaveStore::Store() {
  store_.user = this;
  store_.read = [](void* user, uint8_t* buffer, int32_t size) {
    auto* self = static_cast<FakeSaveStore*>(user);
    if (self->slot.size() != static_cast<size_t>(size)) return false;
    std::memcpy(buffer, self->slot.data(), self->slot.size());
    return true;
  };
  store_.write = [](void* user, const uint8_t* buffer, int32_t size, const char* title, const char*, const char*) {
    auto* self = static_cast<FakeSaveStore*>(user);
    self->slot.assign(buffer, buffer + size);
    self->writes.push_back(self->slot);
    self->titles.push_back(title);
    return true;
  };
  return &store_;
}

FakeCharaResources::FakeCharaResources() {
  for (int32_t& c : costumes) c = -1;
}

const CharaResourceAccess* FakeCharaResources::Access() {
  access_.user = this;
  access_.loadTexture = [](void* user, const char* path) {
    auto* self = static_cast<FakeCharaResources*>(user);
    self->textureLoads.push_back(path);
    char base[64];
    PathBaseName(base, path, sizeof base);
    const int32_t slot = self->nextSlot_++;
    self->textures[slot] = base;
    return slot;
  };
  access_.releaseTexture = [](void* user, int32_t slot) {
    auto* self = static_cast<FakeCharaResources*>(user);
    self->textureReleases.push_back(slot);
    self->textures.erase(slot);
  };
  access_.textureName = [](void* user, int32_t slot) -> const char* {
    auto* self = static_cast<FakeCharaResources*>(user);
    auto found = self->textures.find(slot);
    return found == self->textures.end() ? "" : found->second.c_str();
  };
  access_.memberCostume = [](void* user, int32_t member) { return static_cast<FakeCharaResources*>(user)->costumes[member]; };
  access_.loadEffect = [](void* user, const char* path) {
    auto* self = static_cast<FakeCharaResources*>(user);
    self->effectLoads.push_back(path);
    return self->nextEffect_++;
  };
  access_.releaseEffect = [](void* user, int64_t handle) {
    static_cast<FakeCharaResources*>(user)->effectReleases.push_back(handle);
  };
  access_.stopMemberEffects = [](void* user, int32_t member) {
    static_cast<FakeCharaResources*>(user)->effectStops.push_back(member);
  };
  return &access_;
}

const SceneVoiceAccess* FakeVoiceWorld::Access() {
  access_.user = this;
  access_.flags = flags.data();
  access_.flagCount = static_cast<int32_t>(flags.size());
  access_.frameSerial = [](void* user) { return static_cast<FakeVoiceWorld*>(user)->frameSerial; };
  access_.queueCaption = [](void* user, const char* caption, int32_t voice, const char* speaker, int32_t chatter,
                            int32_t timeOut, int32_t cue, int32_t duration, int32_t duck) {
    auto* self = static_cast<FakeVoiceWorld*>(user);
    if (self->refuseCaptions) return false;
    char line[512];
    std::snprintf(line, sizeof line, "%s|%d|%s|%d|%d|%d|%d|%d", caption, voice, speaker, chatter, timeOut, cue,
                  duration, duck);
    self->captions.push_back(line);
    return true;
  };
  access_.findCharacter = [](void* user, int32_t type) -> void* {
    auto* self = static_cast<FakeVoiceWorld*>(user);
    auto found = self->characters.find(type);
    return found == self->characters.end() ? nullptr : &found->second;
  };
  access_.characterPosition = [](void*, void* character) -> const float* {
    return static_cast<std::vector<float>*>(character)->data();
  };
  access_.playSound = [](void* user, void* character, int32_t sound, const float* position, float parameter) {
    auto* self = static_cast<FakeVoiceWorld*>(user);
    int32_t type = -1;
    for (auto& [t, pos] : self->characters)
      if (&pos == character) type = t;
    char line[160];
    std::snprintf(line, sizeof line, "sound %d chara %d at %s %.2f", sound, type,
                  position ? std::to_string(static_cast<int>(position[0])).c_str() : "-", parameter);
    self->sounds.push_back(line);
  };
  return &access_;
}
