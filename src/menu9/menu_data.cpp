#include "menu9/menu_data.h"

#include <cmath>
#include <cstring>

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "menu9/menu_flags.h"
#include "party/party_members.h"
#include "table/item_tables.h"

namespace {

constexpr int32_t kPartyListCount = 9540;
constexpr int32_t kPartyListFirst = 9541;
constexpr int32_t kPartyListMax = 8;
constexpr int32_t kVariantFlags = 728;  // one word per member type 0-6
// One word per paired member 0-5: set while the member is shown in its second form (types 10-15).
constexpr int32_t kSecondFormFlags = 735;

bool IsMemberSlot(int32_t m) { return m >= 0 && m < kPartyMembers; }

int32_t PartyListCount(GameContext* c) {
  if (!c) return 0;
  const int32_t n = GetFlag(c, kPartyListCount);
  return n < 0 ? 0 : (n > kPartyListMax ? kPartyListMax : n);
}

}  // namespace

const InvEntry* Menu9FindItemCategory(int32_t kind) {
  const GameContext* c = Menu9Game();
  const InvTable* table = c ? c->inventory.get() : nullptr;
  if (!table || !table->entries) return nullptr;
  for (int32_t i = 0; i < table->count; ++i) {
    const InvEntry& e = table->entries[i];
    for (int32_t v = 0; e.values && v < e.valueCount; ++v)
      if (e.values[v] == kind) return &e;
  }
  return nullptr;
}

int32_t Menu9ItemCategoryClass(int32_t kind) {
  if (kind == 254) return 11;
  const InvEntry* e = Menu9FindItemCategory(kind);
  if (!e) return 8;
  switch (e->first) {
    case 0: case 1: case 2: case 3: return 6;
    case 4: case 5: case 7: case 8: case 9: case 17: return 1;
    case 10: case 18: return 8;
    case 11: return 3;
    case 12: case 13: return 4;
    case 14: case 15: case 16: return 5;
    default: return 10;
  }
}

int32_t Menu9DefaultKindList(int32_t* out) {
  static constexpr int32_t kKinds[6] = {10, 65, 40, 123, 104, 88};
  if (out) std::memcpy(out, kKinds, sizeof kKinds);
  return 6;
}

float Menu9HpRatio(int32_t member) {
  GameScene* scene = Menu9Scene();
  if (!scene || !IsMemberSlot(member)) return 0.0f;
  const float hp = GetPartyStatusValue(scene, member, 2);
  const float most = GetPartyStatusValue(scene, member, 1);
  if (hp < 1.0f || most <= 1.0f / 1024.0f) return 0.0f;
  const float r = hp / most;
  return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

float Menu9ExpRatio(int32_t member) {
  GameScene* scene = Menu9Scene();
  if (!scene || !IsMemberSlot(member)) return 0.0f;
  const float raw = GetPartyStatusValue(scene, member, 0);
  const int32_t level = static_cast<int32_t>(raw >= 0.0f ? raw + 0.5f : raw - 0.5f);
  const MemberExpCurve& curve = scene->expCurves[member];
  const int32_t lo = LevelExpTotal(level - 1, curve.values[6], curve.values[7]);
  const int32_t hi = LevelExpTotal(level, curve.values[6], curve.values[7]);
  if (hi - lo <= 0) return 0.0f;
  const float exp = GetPartyStatusValue(scene, member, 25);
  const float r = (exp - static_cast<float>(lo)) / static_cast<float>(hi - lo);
  return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

int32_t Menu9MemberVariant(int32_t type) {
  GameContext* c = Menu9Game();
  if (!c) return 0;
  const int32_t base = Menu9BaseMemberType(type);
  if (base < 0 || base > 6) return 0;
  const int32_t v = GetFlag(c, kVariantFlags + base);
  return v == 1 || v == 2 ? v : 0;
}

int32_t Menu9RosterMembers(int32_t out[6]) {
  GameScene* scene = Menu9Scene();
  int32_t n = 0;
  for (int32_t k = 0; scene && k < kPartyFormationSlots; ++k) {
    const int32_t id = scene->roster.formation[k];
    if (id <= 0) continue;
    out[n++] = Menu9BaseMemberType(Menu9CharIdToSlot(id));
  }
  return n;
}

bool Menu9AnyNewSkill() {
  GameScene* scene = Menu9Scene();
  if (!scene) return false;
  int32_t members[6];
  const int32_t count = Menu9RosterMembers(members);
  for (int32_t i = 0; i < count; ++i) {
    if (!IsMemberSlot(members[i])) continue;
    for (const MemberSkillSlot& s : scene->save.members[members[i]].skillSlots)
      if (s.skillId != -1 && s.rank > 0.0f && (s.flag2 & ~2u) == 0) return true;
  }
  return false;
}

int32_t Menu9CharIdToSlot(int32_t id) { return id >= 1 && id <= 16 ? id - 1 : -1; }
int32_t Menu9SlotToCharId(int32_t member) { return member >= 0 && member <= 15 ? member + 1 : 0; }
int32_t Menu9BaseMemberType(int32_t type) { return type >= 10 && type <= 15 ? type - 10 : type; }
int32_t Menu9AltMemberType(int32_t type) {
  if (type >= 0 && type <= 5) return type + 10;
  return type >= 10 && type <= 15 ? type : -1;
}
int32_t Menu9MemberTabCode(int32_t type) {
  if (type >= 0 && type <= 6) return 301 + type;
  return type >= 10 && type <= 15 ? 298 + type : 0;
}

bool Menu9IsMemberJoined(int32_t type) {
  GameContext* c = Menu9Game();
  const bool paired = (type >= 0 && type <= 5) || (type >= 10 && type <= 15);
  return c && paired && GetFlag(c, kSecondFormFlags + Menu9BaseMemberType(type)) != 0;
}

int32_t Menu9PartyMember(int32_t n) {
  GameContext* c = Menu9Game();
  if (n < 0 || n >= PartyListCount(c)) return -1;
  return GetFlag(c, kPartyListFirst + n);
}

bool Menu9PartyHasMember20() {
  GameContext* c = Menu9Game();
  const int32_t count = PartyListCount(c);
  for (int32_t n = 0; n < count; ++n)
    if (GetFlag(c, kPartyListFirst + n) == 20) return true;
  return false;
}

void Menu9MarkSubtree(CMenu9BaseNode* node, uint32_t bits, int32_t depth) {
  for (CMenu9BaseNode* n = node; n; n = depth > 0 ? n->next : nullptr) {
    n->signalBits |= bits;
    if (n->firstChild) Menu9MarkSubtree(n->firstChild, bits, depth + 1);
  }
}

void Menu9InitCampRequest(Menu9CampOpenRequest* r) {
  if (!r) return;
  r->mainRow = -1;
  r->formationCursor = 0;
  r->notesTab = -1;
  r->notesOnly = 0;
}

namespace {
void PutFloat(int32_t* memory, int32_t word, float value) { std::memcpy(&memory[word], &value, sizeof value); }
}  // namespace

void Menu9InitCampMemory(int32_t* m) {
  if (!m) return;
  std::memset(m, 0, sizeof(int32_t) * kCampMemoryWords);
  m[kCampItems1] = -1;
  m[kCampSkills1] = -1;
  m[kCampSkills1 + 2] = -2;
  m[kCampEquipMember] = -1;
  m[kCampEquipSlotKind] = 1;
  m[kCampEquipItem] = -1;
  PutFloat(m, kCampEquipRotation, -0.13089974f);
  PutFloat(m, kCampEquipHeight, 0.05f);
  PutFloat(m, kCampEquipZoom, 0.46785715f);
}

void Menu9ResetCampMemoryPage(int32_t* m, int32_t page) {
  if (!m) return;
  switch (page) {
    case 1:
      if (m[kCampItemsTab] != 0) {
        m[kCampItems1] = -1;
        m[kCampItemsTab] = 0;
      }
      break;
    case 2:
      m[kCampSkills1] = -1;
      m[kCampSkills1 + 1] = 0;
      m[kCampSkills1 + 2] = -2;
      break;
    case 3:
      m[kCampEquipMember] = -1;
      m[kCampEquipSlotKind] = 1;
      m[kCampEquipItem] = -1;
      PutFloat(m, kCampEquipRotation, -0.13089974f);
      PutFloat(m, kCampEquipHeight, 0.05f);
      PutFloat(m, kCampEquipZoom, 0.46785715f);
      break;
    case 8: m[kCampSystemRow] = 0; break;
    default: break;
  }
}
