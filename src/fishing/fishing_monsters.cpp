// The eight fishing-monster slots: monsters created in the background, parked far away until a
// catch turns into one, and the fishing object models the held catch shows.
#include <cstdio>
#include <cstring>

#include "fishing/fishing_field.h"
#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/filecache.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"

namespace {

constexpr char kPrefix[] = "mons_fish_";

GameScene* ContextScene(const GameContext* context) { return context ? context->scene : nullptr; }

bool View(SceneObject* object, FishingActorView* out) {
  *out = FishingActorView{};
  const FishingWorldHooks& h = GetFishingWorldHooks();
  return object && h.actor && h.actor(object, out);
}

bool Parked(const FishingActorView& v) { return v.position.x <= -99990.0f; }
bool DoneDying(const FishingActorView& v) {
  return v.life < 1.0f && v.deathCounter > 0 && v.deathFade < 0.1f && v.deadMotion;
}

bool Bound(const MonsFish* monsFish, const SceneObject* object) {
  for (const MonsFishSlot& s : monsFish->slots)
    if (s.monster == object) return true;
  return false;
}

// "mons_fish_" and the lower-cased key name, at most 31 characters.
void MonsterName(char out[32], const char* keyName) {
  char key[32] = {};
  std::strncpy(key, keyName ? keyName : "", sizeof key - 1);
  MonsFishLower(key);
  std::snprintf(out, 32, "%s%s", kPrefix, key);
}

}  // namespace

void MonsFishLower(char* text) {
  for (auto* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    const bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xEF);
    if (lead && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F) {
      ++p;
    } else if (*p >= 'A' && *p <= 'Z') {
      *p = static_cast<unsigned char>(*p - 'A' + 'a');
    }
  }
}

int32_t MonsFishCheck(MonsFishSlot* slot) {
  FishingActorView v;
  if (!slot->monster || !View(slot->monster, &v)) {
    slot->state = slot->name[0] ? kMonsFishRequested : kMonsFishFree;
  } else if (Parked(v)) {
    slot->state = kMonsFishParked;
  } else if ((!v.grounded && v.position.z <= -2000.0f) || DoneDying(v)) {
    slot->state = kMonsFishDone;
  } else {
    slot->state = kMonsFishBusy;
  }
  return slot->state;
}

void MonsFishReset(MonsFishSlot* slot) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (slot->monster && h.parkMonster) h.parkMonster(slot->monster);
  slot->state = kMonsFishParked;
}

SceneObject* MonsFishFindCandidate(MonsFish* monsFish, const char* name) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  GameScene* scene = ContextScene(monsFish->gameContext);
  if (!scene || !h.characterCount || !h.characterAt || !name) return nullptr;
  const int32_t n = h.characterCount(scene);
  for (int32_t i = 0; i < n; ++i) {
    SceneObject* object = h.characterAt(scene, i);
    FishingActorView v;
    if (!View(object, &v) || !(v.kindWord & 0x4u) || !v.name || std::strncmp(v.name, name, 32) != 0) continue;
    if ((Parked(v) || DoneDying(v)) && !Bound(monsFish, object)) return object;
  }
  return nullptr;
}

MonsFishSlot* MonsFishRequest(MonsFish* monsFish, const char* keyName) {
  MonsFishSlot* slot = nullptr;
  for (MonsFishSlot& s : monsFish->slots)
    if (!slot && s.state == kMonsFishFree) slot = &s;
  if (!slot) return nullptr;
  slot->gameContext = monsFish->gameContext;
  char name[32];
  MonsterName(name, keyName);
  if (SceneObject* found = MonsFishFindCandidate(monsFish, name)) {
    slot->monster = found;
    std::memcpy(slot->name, name, sizeof slot->name);
    MonsFishReset(slot);
    return slot;
  }
  FishingMonsterRequest r{};
  const char* key = keyName ? keyName : "";
  std::memcpy(r.name, name, sizeof r.name);
  std::snprintf(r.displayName, sizeof r.displayName, "MonsFish_%s", key);
  std::snprintf(r.keyName, sizeof r.keyName, "%s", key);
  std::snprintf(r.motionSet, sizeof r.motionSet, "%s:%s", key, key);
  SafeFormat(r.motionFile, sizeof r.motionFile, "%s/chr/enemy/%s/%s.mtd", GetPathState()->rootFolder, key, key);
  const FishingWorldHooks& h = GetFishingWorldHooks();
  if (h.requestMonster) h.requestMonster(ContextScene(monsFish->gameContext), r);
  std::memcpy(slot->name, name, sizeof slot->name);
  MonsFishCheck(slot);
  return slot;
}

MonsFishSlot* MonsFishFind(MonsFish* monsFish, const char* keyName) {
  char name[32];
  MonsterName(name, keyName);
  for (MonsFishSlot& s : monsFish->slots)
    if (s.monster && s.state == kMonsFishParked && std::strncmp(s.name, name, 32) == 0) return &s;
  return nullptr;
}

void MonsFishStep(MonsFish* monsFish) {
  for (MonsFishSlot& s : monsFish->slots) {
    if (MonsFishCheck(&s) == kMonsFishRequested && !s.monster && s.name[0]) {
      if (SceneObject* found = MonsFishFindCandidate(monsFish, s.name)) {
        s.monster = found;
        MonsFishReset(&s);
      }
    } else if (s.state == kMonsFishDone) {
      MonsFishReset(&s);
    }
  }
}

bool FishingLoadObj(FishingSystem* system, const FishingObjRequest& request) {
  const FishingWorldHooks& h = GetFishingWorldHooks();
  auto balance = [&h](const char* row) { return h.balanceValue ? h.balanceValue(row) : 0; };
  CatchHolder* rod = &system->rod;
  if (request.kind == 2) {
    CatchEffectSet(rod, balance((request.flags & 2u) ? "FISH_EFX_LANDING_TBOX_CLOSE" : "FISH_EFX_LANDING_ITEM"));
    return true;
  }
  if (request.kind != 1) return true;
  PathState* paths = GetPathState();
  char folder[kPathSize], fishing[kPathSize];
  std::snprintf(folder, sizeof folder, "%s", CurrentPath(paths, ""));
  // CurrentPath of an empty name ends in '/': the folder is put back without it.
  if (const size_t n = std::strlen(folder); n > 0 && folder[n - 1] == '/') folder[n - 1] = '\0';
  SafeFormat(fishing, sizeof fishing, "%s/%s", paths->rootFolder, "fishing/obj");
  SetCurrentFolder(paths, fishing);
  FileSlotPublish(&system->fileSlots[0]);
  if (rod->model && h.releaseModel) h.releaseModel(system->gameContext, rod->model);
  rod->model = nullptr;
  char file[kPathSize];
  std::snprintf(file, sizeof file, "%s.it3", request.name ? request.name : "");
  CNode* model = h.loadModel ? h.loadModel(file) : nullptr;
  FileCacheClearSlot(0);
  if (model) {
    rod->model = model;
  } else {
    ErrorLog("cannot loadobj %s\n", file);
    CatchEffectSet(rod, balance("FISH_EFX_LANDING_ITEM"));
  }
  SetCurrentFolder(paths, folder);
  return model != nullptr;
}
