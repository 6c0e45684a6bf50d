// Fakes of what the game tables reach outside the table area: the party's item table, the
// asset manager's mounts, the save-data store, texture slots and effect files, and the voice
// side (flags, captions, sounds, characters).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "table/content_packs.h"
#include "table/scene_voice.h"
#include "table/system_data.h"

// 1116 items. A row: column 0 the item index, 1 its code text, 6 its type (a symbol or number),
// 7 its flag byte. A type is its own category.
class FakeItemTable {
 public:
  struct Item {
    std::string code;
    int32_t subKind = 0;
    uint32_t flags = 0;
    int32_t type = 0;
    void* detail = nullptr;
  };
  Item items[1116];
  // (category, item) of every detail read.
  std::vector<std::pair<uint32_t, int32_t>> detailReads;
  int32_t rebuilds = 0;

  // A pack item as the content packs leave it: sub-kind 7, flag 0x04.
  void SetPackItem(int32_t item, const std::string& code);
  const PackItemAccess* Access();

 private:
  PackItemAccess access_{};
};

// Mounts an archive path by handing out a handle; while mounted, the texts given for that path
// are served through the file cache under their file names, as a mounted archive serves them.
class FakePackAssets {
 public:
  std::map<std::string, std::map<std::string, std::string>> archives;  // archive path: file name: text
  std::vector<std::string> log;  // "mount <path>", "release <handle>"
  std::map<int32_t, std::string> mounted;
  bool failMounts = false;

  FakePackAssets();
  ~FakePackAssets();
  const PackAssetAccess* Access() { return &access_; }

 private:
  PackAssetAccess access_{};
  int32_t nextHandle_ = 1;
  static int32_t Mount(void* user, const char* path, const char*, bool);
  static bool Release(void* user, int32_t handle, bool);
};

// Slot 0 of the save memory as bytes; every write is kept.
class FakeSaveStore {
 public:
  std::vector<uint8_t> slot;  // empty: nothing stored
  std::vector<std::vector<uint8_t>> writes;
  std::vector<std::string> titles;
  const SystemSaveStore* Store();

 private:
  SystemSaveStore store_{};
};

// Texture slots by name, effect handles, costumes by member.
class FakeCharaResources {
 public:
  std::map<int32_t, std::string> textures;  // slot: base name
  std::vector<std::string> textureLoads;     // paths
  std::vector<int32_t> textureReleases;
  std::vector<std::string> effectLoads;
  std::vector<int64_t> effectReleases;
  std::vector<int32_t> effectStops;
  int32_t costumes[20];
  FakeCharaResources();
  const CharaResourceAccess* Access();

 private:
  CharaResourceAccess access_{};
  int32_t nextSlot_ = 0;
  int64_t nextEffect_ = 100;
};

// The voice side of the game world.
class FakeVoiceWorld {
 public:
  std::vector<int32_t> flags = std::vector<int32_t>(20000, 0);
  int32_t frameSerial = 0;
  std::vector<std::string> captions;  // "caption|voice|speaker|chatter|timeOut|cue|duration|duck"
  std::vector<std::string> sounds;    // "sound <id> chara <type or -> at <x or ->  <parameter>"
  std::map<int32_t, std::vector<float>> characters;  // type id: position
  bool refuseCaptions = false;
  const SceneVoiceAccess* Access();

 private:
  SceneVoiceAccess access_{};
};
