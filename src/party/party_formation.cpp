#include "party/party_formation.h"

#include <algorithm>

#include "game/save_image.h"
#include "party/party_internal.h"

using namespace party;

namespace {

constexpr int32_t kFlagPartySize = 597;
constexpr int32_t kFlagNoSizeLimit = 716;

int32_t* Formation(GameScene* scene) { return scene->roster.formation; }

// The true form of a member number (10-15 fold to 0-5).
int32_t TrueForm(int32_t m) { return m >= 10 && m <= 15 ? m - 10 : m; }

bool InList(const int32_t* entries, int32_t count, int32_t m) {
  return std::find(entries, entries + count, m) != entries + count;
}

}  // namespace

int32_t PartySizeFlag(GameScene* scene) { return std::clamp(Flag(Context(scene), kFlagPartySize), 1, 4); }

int32_t PartySizeLimit(GameScene* scene) {
  return Flag(Context(scene), kFlagNoSizeLimit) != 0 ? kPartyOrderSlots : PartySizeFlag(scene);
}

int32_t ActiveFormOf(GameScene* scene, int32_t position) {
  const uint8_t* disguised = Context(scene)->objects->altFlags;
  if (position >= 0 && position <= 5 && disguised[position] == 1) return position + 10;
  if (position >= 10 && position <= 15 && disguised[position - 10] == 0) return position - 10;
  return position;
}

void PackPartyOrder(GameScene* scene) {
  int32_t* order = Order(scene).member;
  int32_t kept = 0;
  for (int32_t i = 0; i < 3; ++i)
    if (order[i] >= 0) order[kept++] = order[i];
  for (int32_t i = kept; i < 3; ++i) order[i] = -1;
}

void SwapFormationEntry(GameScene* scene, int32_t a, int32_t b) {
  int32_t* f = Formation(scene);
  int32_t d = -1;
  for (int32_t i = 0; i < kPartyFormationSlots && d < 0; ++i)
    if (a > 0 ? f[i] == a : f[i] <= 0) d = i;
  if (d < 0) return;
  int32_t e = -1;
  for (int32_t i = 0; b > 0 && i < kPartyFormationSlots && e < 0; ++i)
    if (f[i] == b) e = i;
  if (e < 0)
    f[d] = b;
  else
    std::swap(f[d], f[e]);
}

void FixPartyFormation(GameScene* scene) {
  if (!scene || !scene->context) return;
  int32_t* f = Formation(scene);
  const int32_t* order = Order(scene).member;
  for (int32_t k = 0; k < 3; ++k) {
    if (order[k] < 0) continue;
    const int32_t id = TrueForm(order[k]) + 1;
    if (f[k] != id) SwapFormationEntry(scene, f[k], id);
  }
  for (int32_t m = 0; m < 10; ++m) {
    const int32_t id = m + 1;
    int32_t* at = std::find(f, f + kPartyFormationSlots, id);
    if (!MemberJoined(scene->context, m)) {
      if (at != f + kPartyFormationSlots) *at = 0;
    } else if (at == f + kPartyFormationSlots) {
      int32_t* free = std::find_if(f, f + kPartyFormationSlots, [](int32_t v) { return v <= 0; });
      if (free != f + kPartyFormationSlots) *free = id;
    }
  }
  // Close the gaps: every member moves into the first free entry before it, in order.
  int32_t kept = 0;
  for (int32_t i = 0; i < kPartyFormationSlots; ++i)
    if (f[i] > 0) f[kept++] = f[i];
  for (int32_t i = kept; i < kPartyFormationSlots; ++i) f[i] = 0;
  SyncPartyMemberRecords(scene);
}

void FillPartyOrder(GameScene* scene) {
  if (!scene || !scene->context) return;
  int32_t* order = Order(scene).member;
  int32_t entries[kPartyOrderSlots];
  const bool disguised = order[0] >= 10 && order[0] <= 15;
  int32_t n = 0;
  for (int32_t i = 0; i < kPartyOrderSlots; ++i) {
    entries[i] = TrueForm(order[i]);
    if (entries[i] >= 0) ++n;
  }
  const int32_t limit = PartySizeFlag(scene);
  const int32_t* f = Formation(scene);
  for (int32_t i = 0; i < kPartyOrderSlots && n < limit; ++i) {
    if (entries[i] >= 0) continue;
    for (int32_t k = 0; k < kPartyFormationSlots; ++k) {
      const int32_t c = f[k];
      if (c <= 0 || InList(entries, kPartyOrderSlots, c - 1) || Flag(scene->context, 512 + c) == 0) continue;
      entries[i] = c - 1;
      ++n;
      break;
    }
  }
  for (int32_t i = 0; i < kPartyOrderSlots; ++i)
    order[i] = entries[i] >= 0 && disguised ? entries[i] + 10 : entries[i];
  for (int32_t i = 0; i < kPartyOrderSlots; ++i)
    if (order[i] >= 0 && order[i] < kPartyMembers) scene->save.memberState[order[i]] = i == 0 ? 2 : 1;
}

void UpdatePartyTypeBalance(GameScene* scene) {
  if (!scene) return;
  int32_t bits[3];
  int32_t n = 0;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t m = Order(scene).member[i];
    if (m < 0 || m >= kPartyMembers) continue;
    const int32_t state = MemberStateOf(scene, m);
    SceneObject* chr = MemberChr(scene, m);
    if ((state == 1 || state == 2) && chr) bits[n++] = chr->AttackAttr();
  }
  if (n < 3) {
    scene->partyBalanceWord = 0;
    return;
  }
  const bool shared = (bits[0] & bits[1]) != 0 || ((bits[0] | bits[1]) & bits[2]) != 0;
  scene->partyBalanceWord = static_cast<int16_t>(shared ? 2 : 1);
}
