// The run trace's view of a saved party: what a save image holds of each member and of the party
// when it is written, and what the game holds after a load, in the same lines, so that a played
// script can compare a Continue with the save it came from member by member.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/member_records.h"
#include "game/save_image.h"
#include "game/save_image_io.h"
#include "libmisc/fnv.h"
#include "libmisc/le_bytes.h"
#include "libmisc/run_trace.h"

using namespace save_image;

namespace {

// What the lines are made from, wherever it is kept.
struct PartyView {
  const LevelStatus* levels[kPartyMembers];
  const PartyMemberRecord* members;
  const int32_t* order;
  const int32_t* flags;
  const int16_t* bag;
  uint32_t money;
  const char* area;
  const float* leaderAt;  // null when the leader has no position
  int32_t facing;         // the leader's facing and the camera's yaw, whole degrees
  int32_t cameraYaw;
};

// A yaw in whole degrees of (-180, 180], as the image keeps it.
int32_t WholeDegrees(float radians) {
  float degrees = radians * 57.29578f;
  if (!std::isfinite(degrees)) return 0;
  degrees = std::fmod(degrees, 360.0f);
  if (degrees > 180.0f) degrees -= 360.0f;
  if (degrees <= -180.0f) degrees += 360.0f;
  return static_cast<int32_t>(std::lround(degrees));
}

// The flags a load keeps: those below 498 are the field's own and start again at a load, and
// the arrival marks its change (543) and that it came from a save (563).
constexpr int32_t kKeptFlagsFrom = 498;
constexpr int32_t kArrivalMarks[] = {543, 563};

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  char piece[128];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n > 0) out->append(piece, static_cast<size_t>(n < static_cast<int>(sizeof piece) ? n : sizeof piece - 1));
}

void Emit(const char* word, const PartyView& v) {
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    bool listed = v.flags[kJoinFlagBase + m] != 0;
    for (int32_t s = 0; s < kPartyOrderSlots; ++s) listed |= v.order[s] == m;
    if (!listed) continue;
    const LevelStatus& l = *v.levels[m];
    const PartyMemberRecord& r = v.members[m];
    std::string line;
    Append(&line, "%s member %d level %d hp %.2f/%.2f attack %.2f defence %.2f exp %.2f", word, m, l.level, l.hp,
           l.maxHp, l.attack, l.defence, l.exp);
    line += " equip ";
    for (int32_t k = 0; k < kMemberEquipment; ++k) Append(&line, k ? ",%d" : "%d", r.equipment[k]);
    line += " skills ";
    for (int32_t k = 0; k < kMemberSkillSlots; ++k)
      Append(&line, k ? ",%d:%.2f" : "%d:%.2f", r.skillSlots[k].skillId, r.skillSlots[k].rank);
    line += " shortcuts ";
    for (int32_t k = 0; k < kMemberShortcuts; ++k) Append(&line, k ? ",%d" : "%d", r.shortcuts[k]);
    line += " conditions ";
    for (int32_t k = 0; k < 5; ++k) Append(&line, k ? ",%.2f/%d" : "%.2f/%d", r.conditionTimes[k], r.conditionWords[k]);
    runtrace::Event("%s", line.c_str());
  }
  std::string line;
  Append(&line, "%s party order %d,%d,%d,%d money %u items", word, v.order[0], v.order[1], v.order[2], v.order[3],
         v.money);
  bool any = false;
  for (int32_t i = 0; i < kItemBagCount; ++i)
    if (v.bag[i] != 0) {
      Append(&line, any ? ",%d:%d" : " %d:%d", i, v.bag[i]);
      any = true;
    }
  if (!any) line += " none";
  uint64_t flags = kFnv1a64Basis;
  for (int32_t n = kKeptFlagsFrom; n < kGameFlagCount; ++n) {
    int32_t value = v.flags[n];
    for (int32_t mark : kArrivalMarks) value = n == mark ? 0 : value;
    flags = Fnv1a64(&value, sizeof value, flags);
  }
  Append(&line, " flags %016llx", static_cast<unsigned long long>(flags));
  line += " area ";
  line += v.area;
  if (v.leaderAt) Append(&line, " at %.3f %.3f %.3f", v.leaderAt[0], v.leaderAt[1], v.leaderAt[2]);
  if (v.leaderAt) Append(&line, " facing %d", v.facing);
  Append(&line, " camera %d", v.cameraYaw);
  runtrace::Event("%s", line.c_str());
}

}  // namespace

void TraceSavedParty(const uint8_t* image) {
  if (!runtrace::Tracing() || !image || image[1] != kSaveVersionCurrent) return;
  struct Unpacked {
    LevelStatus levels[kPartyMembers];
    PartyMemberRecord members[kPartyMembers];
    int32_t order[kPartyOrderSlots];
    int32_t flags[kGameFlagCount];
    int16_t bag[kItemBagCount];
    char area[256];
    float leaderAt[4];
  };
  auto u = std::make_unique<Unpacked>();
  PartyView v{};
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    UnpackLevelStatus(&u->levels[m], image + kStatus + 76 * m);
    v.levels[m] = &u->levels[m];
  }
  UnpackMemberRecords(u->members, image);
  RIs(u->order, image + kPartyOrder, kPartyOrderSlots);
  RIs(u->flags, image + kFlags, kGameFlagCount);
  R16s(u->bag, image + kItemCounts, kItemBagCount);
  RText(u->area, image + kAreaFile, 256);
  RFs(u->leaderAt, image + kOrderPositions, 4);
  v.members = u->members;
  v.order = u->order;
  v.flags = u->flags;
  v.bag = u->bag;
  v.money = ReadLeU32(image + kMoney);
  v.area = u->area;
  // A leader without a character is saved far outside the field.
  v.leaderAt = u->leaderAt[0] > -200000.0f ? u->leaderAt : nullptr;
  v.facing = ReadLeS16(image + kLeaderFacing);
  v.cameraYaw = ReadLeS16(image + kCameraYaw);
  Emit("saved", v);
}

void TraceLoadedParty(GameScene* scene) {
  if (!runtrace::Tracing() || !scene || !scene->context) return;
  SceneSaveArea& save = scene->save;
  PartyView v{};
  // A member with a character plays with the character's records.
  for (int32_t m = 0; m < kPartyMembers; ++m) {
    const LevelStatus* own = MemberChrLevel(MemberChrOf(scene, m));
    v.levels[m] = own ? own : &save.levelStatus[m];
  }
  v.members = save.members;
  v.order = save.partyOrder.member;
  v.flags = scene->context->gameFlags;
  v.bag = save.bag.count;
  v.money = save.money;
  v.area = save.areaFileName;
  v.leaderAt = MemberChrPosition(MemberChrOf(scene, save.partyOrder.member[0]));
  const SaveImageHooks& hooks = GetSaveImageHooks();
  float yaw = 0.0f;
  if (hooks.leaderYaw && hooks.leaderYaw(scene, &yaw)) v.facing = WholeDegrees(yaw);
  if (hooks.cameraYaw && hooks.cameraYaw(scene, &yaw)) v.cameraYaw = WholeDegrees(yaw);
  Emit("loaded", v);
}
