#include "table/system_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/le_bytes.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "table/skill_equip.h"

namespace {

using namespace sysdata;

// Option bytes from 5151 to 5257; the two at 5167 and 5168 come from the system service.
constexpr uint8_t kFreshOptions[] = {
    0x00, 0x00, 0x06, 0x06, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0B, 0x25, 0x0E, 0x26, 0x11,  // 5151
    0x00, 0x00,                                                                                    // 5167
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00,              // 5169
    0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x04, 0x21, 0x22, 0x16, 0x17, 0x00, 0x00, 0x00, 0x02, 0x00,  // 5183
    0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x27, 0x00, 0x00, 0x29, 0x2A, 0x0F, 0x2C, 0xFF,  // 5199
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 5215
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x23, 0xFF, 0x24, 0xFF, 0x00, 0x00,  // 5231
    0x28, 0xFF, 0x2B, 0xFF, 0x00, 0x2D, 0xFF, 0x00, 0x00, 0x00, 0x2E,                                // 5247
};
static_assert(sizeof kFreshOptions == 5258 - kOptions);
static_assert(kOptionBytes + kOptionByteCount == kFlag589);

constexpr int32_t kFlagCount = 20000;
constexpr int32_t kPairFlagFirst = 10500;
constexpr int32_t kPairFlagCount = 722;  // 10500-11221

int32_t Flag(const SystemDataScene* scene, int32_t n) { return n >= 0 && n < kFlagCount ? scene->flags[n] : 0; }

int32_t Carried(int32_t v) { return v == 0 || v == -1 ? -1 : v; }

void SetButtons(uint8_t* data, int32_t buttonMode) {
  if (buttonMode == kNoSystemService) ErrorLog("SystemServiceCore is unavailable!!\n");
  data[kButtonA] = buttonMode == 1 ? 3 : 0;
  data[kButtonB] = buttonMode == 1 ? 0 : 3;
}

bool WriteRecord(SystemDataState* state, const SystemSaveStore* store) {
  if (!store || !store->write) return false;
  // The newer record found at load is kept aside, not written over, when the player saves.
  if (state->keptNewer && store->setAside && !store->setAside(store->user, "newer", "holds a newer layout"))
    return false;
  char title[256];
  char subtitle[256];
  char detail[1024];
  SafeCopyString(title, LiteralText(534), sizeof title);
  SafeCopyString(subtitle, LiteralText(535), sizeof subtitle);
  SafeCopyString(detail, LiteralText(536), sizeof detail);
  if (!store->write(store->user, state->data, kSystemDataSize, title, subtitle, detail)) {
    ErrorLog("System SaveData could not be saved\n");
    return false;
  }
  std::memcpy(state->lastWritten, state->data, kSystemDataSize);
  state->keptNewer = false;
  return true;
}

}  // namespace

void SystemDataFresh(uint8_t* data) {
  std::memset(data, 0, kSystemDataSize);
  WriteLeU32(data + kVersion, kSystemDataVersion);
  std::memcpy(data + kOptions, kFreshOptions, sizeof kFreshOptions);
  const int32_t order[4] = {0, 1, 2, -1};
  for (int32_t i = 0; i < 4; ++i) WriteLeS32(data + kPartyOrder + 4 * i, order[i]);
  for (int32_t i = 0; i < kPartyMembers * 2; ++i) WriteLeS16(data + kAccessories + 2 * i, -1);
}

void SystemDataConvert(uint8_t* data) {
  WriteLeU32(data + kVersion, kSystemDataVersion);
  const int32_t ranges[][2] = {{5155, 5168}, {5190, 5193}, {5201, 5201}, {5206, 5248}, {5257, 5257}};
  for (const auto& r : ranges)
    for (int32_t i = r[0]; i <= r[1]; ++i)
      if (data[i] == 45) data[i] = 255;
  WriteLeU16(data + 5249, 0xFF2B);
  WriteLeU16(data + 5252, 0xFF2D);
}

void SystemDataGetOptions(const SystemDataState* state, uint8_t* options) {
  std::memcpy(options, state->data + kOptionBytes, kOptionByteCount);
}

void SystemDataSetOptions(SystemDataState* state, const uint8_t* options) {
  std::memcpy(state->data + kOptionBytes, options, kOptionByteCount);
}

void SystemDataStateInit(SystemDataState* state) {
  std::memset(state, 0, sizeof *state);
  for (int32_t& slot : state->faceIcons) slot = -1;
}

void LoadSystemData(SystemDataState* state, const SystemSaveStore* store, int32_t buttonMode,
                    void (*rebuildBindings)(void* user), void* user) {
  uint8_t buffer[kSystemDataSize] = {};
  if (!store || !store->read || !store->read(store->user, buffer, kSystemDataSize))
    std::memset(buffer, 0, sizeof buffer);
  const uint32_t version = ReadLeU32(buffer + kVersion);
  bool fresh = false;
  // The line about a record this game cannot use names the file it came from. The system save
  // is optional: the game plays on a fresh record, and the run is no failure.
  char file[512] = "";
  if (store && store->path && !store->path(store->user, file, static_cast<int32_t>(sizeof file))) file[0] = '\0';
  const auto unknown = [&file] {
    if (file[0])
      ErrorLog("Unknown System SaveData (%s; optional: fresh defaults in use)", file);
    else
      ErrorLog("Unknown System SaveData");
  };
  state->keptNewer = false;
  if (version == kSystemDataVersion) {
    std::memcpy(state->data, buffer, kSystemDataSize);
  } else if (version == kSystemDataOldVersion) {
    SystemDataConvert(buffer);
    std::memcpy(state->data, buffer, kSystemDataSize);
  } else if (version < kSystemDataOldVersion) {
    fresh = true;
    // Version 0 with nothing else is an empty slot; with data behind it, a damaged record.
    const bool damaged = version == 0 && std::any_of(buffer + 4, buffer + kSystemDataSize, [](uint8_t b) { return b; });
    if (version != 0 || damaged) {
      if (!damaged) unknown();
      // Kept for the player before the fresh record takes its place; the set-aside says why.
      char what[64];
      if (damaged)
        std::snprintf(what, sizeof what, "is damaged (its version word is 0, its data is not)");
      else
        std::snprintf(what, sizeof what, "holds an unknown layout (version 0x%x)", version);
      if (damaged && !(store && store->setAside))
        ErrorLog("System SaveData %s%s%s (optional: fresh defaults in use)", what, file[0] ? ": " : "", file);
      if (store && store->setAside && !store->setAside(store->user, damaged ? "damaged" : "badversion", what)) {
        fresh = false;
        state->keptNewer = true;
      }
    }
    SystemDataFresh(state->data);
  } else {
    // A newer layout than ours: play on fresh defaults and keep the slot as it is.
    unknown();
    SystemDataFresh(state->data);
    state->keptNewer = true;
  }
  SetButtons(state->data, buttonMode);
  if (rebuildBindings) rebuildBindings(user);
  state->data[kClearedAtLoad] = 0;
  std::memcpy(state->lastWritten, state->data, kSystemDataSize);
  if (fresh) WriteRecord(state, store);
}

bool SaveSystemData(SystemDataState* state, const SystemSaveStore* store, const SystemDataScene* scene,
                    bool byPlayer) {
  CollectSystemData(state, scene);
  if (std::memcmp(state->data, state->lastWritten, kSystemDataSize) == 0) return false;
  if (state->keptNewer && !byPlayer) return false;
  return WriteRecord(state, store);
}

void CollectSystemData(SystemDataState* state, const SystemDataScene* scene) {
  if (!scene || !scene->flags) return;
  uint8_t* d = state->data;
  if (Flag(scene, 589)) d[kFlag589] = 1;
  if (Flag(scene, 590)) d[kFlag590] = 1;
  if (Flag(scene, 657)) d[kFlag657] = 1;
  d[kFlag599] = static_cast<uint8_t>(Flag(scene, 599));
  if (scene->carriedBytes)
    for (int32_t i = 0; i < 256; ++i)
      if (scene->carriedBytes[i] > d[kCarriedBytes + i]) d[kCarriedBytes + i] = scene->carriedBytes[i];
  if (Flag(scene, 10000) > ReadLeS32(d + kFlag10000Max)) WriteLeS32(d + kFlag10000Max, Flag(scene, 10000));
  if (Flag(scene, 10001) > ReadLeS32(d + kFlag10001Max)) WriteLeS32(d + kFlag10001Max, Flag(scene, 10001));
  if (!Flag(scene, 592)) return;
  if (scene->partyList)
    for (int32_t i = 0; i < 6; ++i) WriteLeS32(d + kPartyList + 4 * i, scene->partyList[i]);
  if (scene->partyOrder)
    for (int32_t i = 0; i < 4; ++i) WriteLeS32(d + kPartyOrder + 4 * i, scene->partyOrder[i]);
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    if (scene->accessories)
      for (int32_t k = 0; k < 2; ++k) WriteLeS16(d + kAccessories + 4 * m + 2 * k, scene->accessories[m][k]);
    if (scene->memberValues)
      for (int32_t k = 0; k < 7; ++k) WriteLeS16(d + kMemberValues + 14 * m + 2 * k, scene->memberValues[m][k]);
  }
  for (int32_t i = 0; i < kPairFlagCount; ++i) WriteLeS32(d + kFlagPairs + 4 * i, Flag(scene, kPairFlagFirst + i));
  if (scene->carriedValues)
    for (int32_t i = 0; i < 6; ++i) WriteLeS32(d + kCarriedValues + 4 * i, Carried(scene->carriedValues[i]));
}

void ApplySystemData(SystemDataState* state, const SystemDataScene* scene) {
  if (!scene || !scene->flags) return;
  uint8_t* d = state->data;
  int32_t* flags = scene->flags;
  if (d[kFlag589]) flags[589] = 1;
  if (d[kFlag590]) flags[590] = 1;
  flags[599] = d[kFlag599];
  if (flags[591]) {
    flags[10000] = ReadLeS32(d + kFlag10000Max);
    flags[10001] = ReadLeS32(d + kFlag10001Max);
  }
  if (!flags[592]) return;
  int32_t list[6];
  int32_t order[4];
  for (int32_t i = 0; i < 6; ++i) list[i] = ReadLeS32(d + kPartyList + 4 * i);
  for (int32_t i = 0; i < 4; ++i) order[i] = ReadLeS32(d + kPartyOrder + 4 * i);
  if (list[0] == 0) {
    for (int32_t i = 0; i < 6; ++i) list[i] = i + 1;
    order[0] = 0;
    order[1] = 1;
    order[2] = 2;
    order[3] = -1;
    if (scene->memberValues)
      for (int32_t m = 0; m < kPartyMembers; ++m)
        for (int32_t k = 0; k < 7; ++k) WriteLeS16(d + kMemberValues + 14 * m + 2 * k, scene->memberValues[m][k]);
  }
  if (scene->partyList) std::memcpy(scene->partyList, list, sizeof list);
  if (scene->partyOrder) std::memcpy(scene->partyOrder, order, sizeof order);
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    for (int32_t k = 0; k < 2; ++k) {
      const int16_t item = ReadLeS16(d + kAccessories + 4 * m + 2 * k);
      if (item > 0 && scene->equipAccessory) scene->equipAccessory(scene->user, m, item, k);
    }
    if (scene->memberValues)
      for (int32_t k = 0; k < 7; ++k) scene->memberValues[m][k] = ReadLeS16(d + kMemberValues + 14 * m + 2 * k);
    if (scene->memberWords) scene->memberWords[m] = 0;
  }
  if (scene->memberStates) {
    auto valid = [](int32_t member) { return member > 0 && member <= kPartyMembers; };
    for (int32_t member : list)
      if (valid(member)) scene->memberStates[member] = 5;
    bool leader = false;
    for (int32_t& slot : order) {
      if (slot < 0 || slot >= 6 || !valid(list[slot])) continue;
      scene->memberStates[list[slot]] = leader ? 1 : 2;
      leader = true;
    }
    if (!leader) {
      order[0] = 0;
      if (scene->partyOrder) scene->partyOrder[0] = 0;
      scene->memberStates[1] = 2;
    }
  }
  if (scene->carriedBytes) std::memcpy(scene->carriedBytes, d + kCarriedBytes, 256);
  for (int32_t i = 0; i < kPairFlagCount; ++i) flags[kPairFlagFirst + i] = ReadLeS32(d + kFlagPairs + 4 * i);
  if (scene->carriedValues)
    for (int32_t i = 0; i < 6; ++i) scene->carriedValues[i] = Carried(ReadLeS32(d + kCarriedValues + 4 * i));
}

void LoadFaceIcons(SystemDataState* state, const EquipTable* equip, const CharaResourceAccess* access,
                   const char* dataRoot) {
  if (!access || !equip) return;
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    const int32_t costume = access->memberCostume ? access->memberCostume(access->user, m) : -1;
    const EquipEntry* entry = FindEquipEntry(equip, m + 1, costume, kEquipUiBtlFace);
    int32_t& slot = state->faceIcons[m];
    if (!entry) {
      if (slot >= 0) access->releaseTexture(access->user, slot);
      slot = -1;
      continue;
    }
    char name[64];
    SafeFormat(name, sizeof name, "%s%02d.itp", "system/if_fc", entry->textB);
    char base[64];
    PathBaseName(base, name, sizeof base);
    if (slot >= 0 && std::strcmp(access->textureName(access->user, slot), base) == 0) continue;
    if (slot >= 0) access->releaseTexture(access->user, slot);
    char path[kPathSize];
    SafeFormat(path, sizeof path, "%s/%s", dataRoot ? dataRoot : "", name);
    const int32_t loaded = access->loadTexture(access->user, path);
    slot = loaded >= 0 ? loaded : -1;
  }
}

void ReleaseCharaEffectFile(SystemDataState* state, const CharaResourceAccess* access, int32_t member) {
  if (member < 0 || member >= kPartyMembers || !state->effectNames[member][0]) return;
  if (access) {
    if (access->stopMemberEffects) access->stopMemberEffects(access->user, member);
    if (access->releaseEffect && state->effects[member]) access->releaseEffect(access->user, state->effects[member]);
  }
  state->effectNames[member][0] = '\0';
  state->effects[member] = 0;
}

void LoadCharaEffectFile(SystemDataState* state, const EquipTable* equip, const CharaResourceAccess* access,
                         const char* dataRoot, int32_t member) {
  if (member < 0 || member >= kPartyMembers || !access || !equip) return;
  const int32_t costume = access->memberCostume ? access->memberCostume(access->user, member) : -1;
  const EquipEntry* entry = FindEquipEntry(equip, member + 1, costume, kEquipUiBtlEfx);
  const char* name = entry ? EquipText(equip, entry->textB) : "";
  char base[32];
  PathBaseName(base, name, sizeof base);
  if (std::strcmp(base, state->effectNames[member]) == 0) return;
  ReleaseCharaEffectFile(state, access, member);
  if (!name[0] || !access->loadEffect) return;
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", dataRoot ? dataRoot : "", name);
  state->effects[member] = access->loadEffect(access->user, path);
  SafeCopyString(state->effectNames[member], base, sizeof state->effectNames[member]);
}

void PointerControlNone(void*) {}
