#include "menu9/equip_skill_lists.h"

#include <cstdio>
#include <cstring>

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/draw_prims.h"
#include "menu9/draw_widgets.h"
#include "menu9/list_helpers.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/sprites.h"
#include "menu9/widget_slots.h"
#include "party/party_equip.h"
#include "party/party_skills.h"
#include "platform/button_glyphs.h"
#include "table/skill_equip.h"

namespace {

constexpr int32_t kTextEquipHeading = 695, kTextCostumeHeading = 696, kTextBonusHeading = 697;
constexpr int32_t kTextNone = 689, kTextFooter = 690, kTextLevel = 691, kTextMax = 692, kTextNext = 693;
constexpr int32_t kTextPower = 694, kTextSkillPlate = 688;
constexpr int32_t kBonusSlotsFlag = 549;
constexpr int32_t kSlotStyle = 6;
constexpr float kSheetWidth = 512.0f, kSheetHeight = 1024.0f;

bool MemberIndex(int32_t m) { return m >= 0 && m < kPartyMembers; }
bool PairedMember(int32_t m) { return (m >= 0 && m <= 5) || (m >= 10 && m <= 15); }

int32_t Stored(int32_t value) { return value > 0 ? value : -1; }

void RowColour(float* out, const float* colour, float alpha) {
  out[0] = colour[0];
  out[1] = colour[1];
  out[2] = colour[2];
  out[3] = alpha;
}

void Tinted(float* out, const float* base, float r, float g, float b) {
  out[0] = base[0] * r;
  out[1] = base[1] * g;
  out[2] = base[2] * b;
  out[3] = base[3];
}

// A quad of the window sheet from pixel or UV corners.
void SheetQuad(int32_t slot, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
               const float* colour) {
  if (slot < 0) return;
  Menu9Vertex v[6];
  Menu9BuildQuad(v, x, y, x + w, y + h, 0.0f, 0.0f, u0, v0, u1, v1, nullptr);
  Menu9DrawQuad(slot, v, 6, sizeof v, colour, nullptr);
}

void SlotWindow(const Menu9WindowStyle& style, int32_t slot, float x, float y, float w, float h, const float* colour) {
  if (slot < 0) return;
  Menu9Vertex v[216];
  const int32_t n = Menu9BuildWindow(v, &style, x, y, w, h, nullptr);
  Menu9DrawQuad(slot, v, n, sizeof v, colour, nullptr);
}

void LoadStyle(Menu9WindowStyle* style, int32_t* slot) {
  Menu9GetWindowStyle(style, kSlotStyle);
  Menu9HoldSheet(slot, style->texture);
}

void Glyph(int32_t action, float x, float y, float size, const float* colour) {
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  const int32_t glyph = Menu9ActionGlyph(action);
  if (glyph < 0) return;
  const uint32_t argb = Menu9PackArgb(colour);
  if (GetControllerGlyphType() == 4) {
    if (canvas.keyGlyph) canvas.keyGlyph(glyph, x, y, colour[3], size / 16.0f, argb);
  } else if (canvas.padGlyph) {
    canvas.padGlyph(glyph, x, y, colour[3], size / 16.0f, argb);
  }
}

}  // namespace

// ---- Equipment pages --------------------------------------------------------------------------

int32_t Menu9MemberLabel(int32_t member) {
  return Menu9MemberTabCode(Menu9IsMemberJoined(member) ? Menu9AltMemberType(member) : member);
}

void Menu9ResetEquipPage(Menu9EquipPage* page) {
  if (!page) return;
  for (Menu9EquipSlot& s : page->slots) s = Menu9EquipSlot{0, -1, 0, 1};
  page->count = 0;
  page->member = -1;
  page->label = 0;
}

int32_t Menu9SlotKindCategory(int32_t kind) {
  switch (kind) {
    case kSlotWeapon: return kCategoryWeapon;
    case kSlotArmour: return kCategoryArmour;
    case kSlotAccessory1: case kSlotAccessory2: return kCategoryAccessory;
    case kSlotCostume: return kCategoryCostumeA;
    case kSlotCostumeBank1: case kSlotCostumeBank2: return kCategoryCostumeB;
    default: return kind >= kSlotBonus1 && kind <= kSlotBonus6 ? 0x10 : 0;
  }
}

int32_t Menu9SlotKindIndex(int32_t kind) {
  if (kind == kSlotAccessory2 || kind == kSlotCostumeBank2) return 1;
  return kind >= kSlotBonus1 && kind <= kSlotBonus6 ? kind - kSlotBonus1 : 0;
}

namespace {
// What a member wears in a slot kind 1-7 (-1 empty).
int32_t WornIn(GameScene* scene, int32_t member, int32_t kind) {
  if (!scene || !MemberIndex(member)) return -1;
  const PartyMemberRecord& r = scene->save.members[member];
  switch (kind) {
    case kSlotWeapon: return Stored(r.equipment[kEquipWeapon]);
    case kSlotArmour: return Stored(r.equipment[kEquipArmour]);
    case kSlotAccessory1: return Stored(r.equipment[kEquipAccessory1]);
    case kSlotAccessory2: return Stored(r.equipment[kEquipAccessory2]);
    case kSlotCostume: return Stored(scene->save.costumes.slot[member][1]);
    case kSlotCostumeBank1: return Stored(scene->save.costumeBanks.slot[member][0][1]);
    case kSlotCostumeBank2: return Stored(scene->save.costumeBanks.slot[member][1][1]);
    default: return -1;
  }
}
}  // namespace

void Menu9BuildMemberEquipPage(Menu9EquipPage* page, int32_t member) {
  if (!page) return;
  Menu9ResetEquipPage(page);
  if (!MemberIndex(member)) return;
  GameScene* scene = Menu9Scene();
  page->member = member;
  page->label = Menu9MemberLabel(member);
  static constexpr struct {
    int32_t kind, section;
  } kOrder[9] = {{kSlotHeadingEquip, 0},   {kSlotWeapon, 0},  {kSlotArmour, 0},       {kSlotAccessory1, 0},
                 {kSlotAccessory2, 0},     {kSlotHeadingCostume, 1}, {kSlotCostume, 1}, {kSlotCostumeBank1, 1},
                 {kSlotCostumeBank2, 1}};
  for (const auto& o : kOrder) page->slots[page->count++] = Menu9EquipSlot{o.kind, WornIn(scene, member, o.kind), o.section, 1};
  const GameContext* c = Menu9Game();
  // Game flags 755-760 lock the costumes of members 0-5 (and of their second forms).
  const int32_t lockFlag = 755 + member % 10;
  if (c && PairedMember(member) && (c->costumeLocks[member] != 0 || c->gameFlags[lockFlag] != 0))
    page->slots[6].enabled = 0;
}

void Menu9BuildSingleSlotPage(Menu9EquipPage* page, int32_t member, int32_t kind) {
  if (!page) return;
  Menu9ResetEquipPage(page);
  GameScene* scene = Menu9Scene();
  int32_t item = -1;
  if (kind >= kSlotWeapon && kind <= kSlotCostumeBank2) item = WornIn(scene, member, kind);
  else if (kind >= kSlotBonus1 && kind <= kSlotBonus6) item = scene ? scene->party.bonusItems[kind - kSlotBonus1] : -1;
  else kind = 0;
  page->slots[0] = Menu9EquipSlot{kind, item, 0, 1};
  page->count = 1;
  page->member = member;
}

CMenu9EquipListObj::CMenu9EquipListObj() {
  classId = kMenu9ClassEquipList;
  SetName("EquipListObj");
  arrowKind = 8;
  scrollBarKind = 10;
  scrollBarOffsetX = 32.0f;
  frameStyle = 9;
  for (Menu9EquipPage& p : pages) Menu9ResetEquipPage(&p);
  LoadStyle(&slotStyle, &slotTexture);
  Menu9HoldSheet(&pictureTexture, kMenu9UiWinSheet);
}

CMenu9EquipListObj::~CMenu9EquipListObj() {
  Menu9DropSlot(&slotTexture);
  Menu9DropSlot(&pictureTexture);
}

const Menu9EquipSlot* CMenu9EquipListObj::Slot(int32_t row) const {
  if (currentPage < 0 || currentPage >= pageCount) return nullptr;
  const Menu9EquipPage& p = pages[currentPage];
  return row >= 0 && row < p.count ? &p.slots[row] : nullptr;
}

void CMenu9EquipListObj::Fill(int32_t mode, int32_t member, int32_t kind) {
  for (Menu9EquipPage& p : pages) Menu9ResetEquipPage(&p);
  pageCount = 0;
  listMode = mode;
  if (mode == 0) {
    int32_t members[kSkillRecords];
    const int32_t n = Menu9RosterMembers(members);
    for (int32_t i = 0; i < n && pageCount < kEquipPages; ++i) Menu9BuildMemberEquipPage(&pages[pageCount++], members[i]);
  } else if (mode == 1) {
    GameScene* scene = Menu9Scene();
    GameContext* c = Menu9Game();
    int32_t usable = c ? GetFlag(c, kBonusSlotsFlag) : 1;
    usable = usable < 1 ? 1 : (usable > kBonusItemSlots ? kBonusItemSlots : usable);
    Menu9EquipPage& p = pages[0];
    p.slots[p.count++] = Menu9EquipSlot{kSlotHeadingBonus, -1, 0, 1};
    for (int32_t k = 0; k < usable; ++k)
      p.slots[p.count++] = Menu9EquipSlot{kSlotBonus1 + k, scene ? scene->party.bonusItems[k] : -1, 0, 1};
    pageCount = 1;
  } else if (mode == 2) {
    Menu9BuildSingleSlotPage(&pages[0], member, kind);
    pageCount = 1;
  }
  if (currentPage > pageCount - 1) currentPage = pageCount - 1;
  if (currentPage < 0) currentPage = 0;
  SelectPage(currentPage, true);
}

void CMenu9EquipListObj::SelectPage(int32_t page, bool resetCursor) {
  const bool same = page == currentPage;
  currentPage = page;
  Menu9SetListRows(this, 80.0f, page >= 0 && page < pageCount ? pages[page].count : 0, 1);
  if (resetCursor) Menu9ResetListCursor(this, same);
}

bool CMenu9EquipListObj::IsRowDisabled(int32_t row) {
  const Menu9EquipSlot* s = Slot(row);
  return s && s->kind >= kSlotHeadingEquip && s->kind <= kSlotHeadingBonus;
}

int32_t CMenu9EquipListObj::RowGroup(int32_t row) {
  const Menu9EquipSlot* s = Slot(row);
  return s ? s->section : 0;
}

void CMenu9EquipListObj::DrawRow(const Menu9RowParams& p) {
  const Menu9EquipSlot* s = Slot(p.row);
  if (!s) return;
  float colour[4];
  RowColour(colour, p.colour, p.colour[3] * p.visibility);
  if (!s->enabled) Tinted(colour, colour, 0.375f, 0.375f, 0.375f);
  const float x = p.x, y = p.y + 4.0f, w = p.width, h = p.height - 8.0f;
  if (p.row == cursor && listMode != 2) DrawCursorFrameAround(p, 0.0f, 0.0f, -4.0f, -4.0f);
  if (s->kind >= kSlotHeadingEquip && s->kind <= kSlotHeadingBonus) {
    const int32_t text = s->kind == kSlotHeadingEquip ? kTextEquipHeading
                         : s->kind == kSlotHeadingCostume ? kTextCostumeHeading : kTextBonusHeading;
    Menu9DrawPlate(x, y, w, h, LiteralText(text), colour);
    return;
  }
  if (s->kind < kSlotWeapon || s->kind > kSlotBonus6) return;
  SlotWindow(slotStyle, slotTexture, x, y, w, h, colour);
  float left = 0.0f;
  switch (s->kind) {
    case kSlotArmour: left = 64.0f; break;
    case kSlotAccessory1: case kSlotAccessory2: left = 128.0f; break;
    case kSlotCostume: left = 192.0f; break;
    case kSlotCostumeBank1: case kSlotCostumeBank2: left = 256.0f; break;
    default: left = s->kind >= kSlotBonus1 ? 192.0f : 0.0f; break;
  }
  const float top = s->kind >= kSlotBonus1 ? 192.0f : 256.0f;
  SheetQuad(pictureTexture, x + 16.0f, p.y + 8.0f, 64.0f, 64.0f, left / kSheetWidth, top / kSheetHeight,
            (left + 64.0f) / kSheetWidth, (top + 64.0f) / kSheetHeight, colour);
  Menu9ItemLine line;
  line.x = x + 16.0f;
  line.y = p.y + 4.0f;
  line.width = w;
  line.height = h;
  line.nameWidth = 496.0f;
  line.rightWidth = 120.0f;
  std::memcpy(line.nameColour, colour, sizeof colour);
  Tinted(line.lineColour, colour, 1.0f, 0.773f, 0.329f);
  std::memcpy(line.rightColour, colour, sizeof colour);
  Menu9DrawItemRow(s->item, line);
}

// ---- Skill data -------------------------------------------------------------------------------

void Menu9ResetMemberSkills(Menu9SkillData* r) {
  if (!r) return;
  std::memset(r, 0, sizeof *r);
  r->member = -1;
  for (Menu9SkillEntry& e : r->entries) {
    e.member = -1;
    e.skillId = -2;
    e.slot = -2;
  }
  for (int32_t& s : r->shortcuts) s = -1;
}

void Menu9FillSkillEntry(Menu9SkillEntry* e, int32_t member, int32_t slot) {
  if (!e) return;
  std::memset(e, 0, sizeof *e);
  GameScene* scene = Menu9Scene();
  e->member = member;
  e->slot = slot;
  const bool own = MemberIndex(member) && slot >= 0 && slot < kMemberSkillSlots && scene;
  const MemberSkillSlot* s = own ? &scene->save.members[member].skillSlots[slot] : nullptr;
  if (s) e->skillId = SkillSlotValue(scene, s);
  else if (slot == kCommonSkill) e->skillId = SkillTableFind(scene, kCommonSkill) ? kCommonSkill : -1;
  else e->skillId = -1;
  const SkillEntry* skill = e->skillId >= 0 ? SkillTableFind(scene, e->skillId) : nullptr;
  e->icon = skill ? skill->icon : -1;
  const int32_t points = s ? s->shortcutWord : -1;
  const int32_t level = s ? static_cast<int32_t>(s->rank) : -1;
  e->level = s && points != -1 ? level : -1;
  e->power = scene ? MemberSkillCost(scene, member, slot) : 0;
  if (s) {
    const SkillEntry* stored = SkillTableFind(scene, s->skillId);
    const int32_t threshold = !stored ? -1 : level <= 0 ? stored->levelUp[0] : level == 1 ? stored->levelUp[1]
                                                       : level == 2 ? stored->levelUp[2] : -1;
    e->toNext = threshold < 0 ? -1 : threshold - points;
  }
  if (skill) {
    e->name = skill->name;
    e->description = skill->msg;
    e->attributes[0] = skill->paramPower;
    e->attributes[1] = skill->paramStun;
    e->attributes[2] = skill->paramBreak;
  }
}

void Menu9BuildMemberSkills(Menu9SkillData* r, int32_t member) {
  Menu9ResetMemberSkills(r);
  GameScene* scene = Menu9Scene();
  if (!r || !MemberIndex(member)) return;
  r->member = member;
  r->label = Menu9MemberLabel(member);
  Menu9SkillEntry& none = r->entries[0];
  std::memset(&none, 0, sizeof none);
  none.member = none.skillId = none.slot = none.icon = none.level = none.toNext = -1;
  none.name = LiteralText(kTextNone);
  r->count = 1;
  if (!scene) return;
  const PartyMemberRecord& m = scene->save.members[member];
  for (int32_t slot = 0; slot < kMemberSkillSlots && r->count < kSkillEntries; ++slot) {
    const MemberSkillSlot& s = m.skillSlots[slot];
    if (s.shortcutWord == -1 || s.rank <= 0.0f) continue;
    Menu9FillSkillEntry(&r->entries[r->count++], member, slot);
  }
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t want = m.shortcuts[k];
    if (want < 0) continue;  // an unassigned shortcut shows no entry
    for (int32_t i = 0; i < r->count; ++i)
      if (r->entries[i].slot == want) {
        r->shortcuts[k] = i;
        break;
      }
  }
}

void Menu9BuildSkillData(Menu9SkillSet* set) {
  if (!set) return;
  int32_t members[kSkillRecords];
  const int32_t n = Menu9RosterMembers(members);
  set->count = 0;
  for (int32_t i = 0; i < kSkillRecords; ++i) Menu9ResetMemberSkills(&set->records[i]);
  for (int32_t i = 0; i < n; ++i) Menu9BuildMemberSkills(&set->records[set->count++], members[i]);
}

// ---- Skill list -------------------------------------------------------------------------------

CMenu9SkillListObj::CMenu9SkillListObj() {
  classId = kMenu9ClassSkillList;
  SetName("SkillListObj");
  arrowKind = 8;
  scrollBarKind = 10;
  scrollBarOffsetX = 14.0f;
  frameStyle = 9;
  LoadStyle(&rowStyle, &rowTexture);
  Menu9HoldSheet(&plateTexture, kMenu9UiWinSheet);
}

CMenu9SkillListObj::~CMenu9SkillListObj() {
  Menu9DropSlot(&rowTexture);
  Menu9DropSlot(&plateTexture);
}

void CMenu9SkillListObj::Relayout() {
  Menu9SetListRows(this, 144.0f, mode == 0 ? 4 : mode == 1 ? (skills ? skills->count : 0) : 1, -1);
}

const Menu9SkillEntry* CMenu9SkillListObj::EntryForRow(int32_t row) const {
  if (!skills) return nullptr;
  if (mode == 0 && row >= 0 && row < 4) {
    const int32_t i = skills->shortcuts[row];
    return i >= 0 && i < skills->count ? &skills->entries[i] : nullptr;
  }
  if (mode == 1 && row >= 0 && row < skills->count) return &skills->entries[row];
  return nullptr;
}

void CMenu9SkillListObj::DrawRow(const Menu9RowParams& p) {
  const Menu9SkillEntry* e = nullptr;
  if (mode == 2) e = skills && entryIndex >= 0 && entryIndex < skills->count ? &skills->entries[entryIndex] : nullptr;
  else e = EntryForRow(p.row);
  float colour[4];
  RowColour(colour, p.colour, p.colour[3] * p.visibility);
  if (colour[3] <= 0.0f) return;
  const float x = p.x, y = p.y + 8.0f, w = p.width, h = p.height - 16.0f;
  if (p.row == cursor && mode != 2) DrawCursorFrameAround(p, 0.0f, 0.0f, -8.0f, -8.0f);
  if (mode != 1) SlotWindow(rowStyle, rowTexture, x, y, w, h, colour);
  SheetQuad(plateTexture, x, p.y + 8.0f, 128.0f, 128.0f, 0.0f, 0.375f, 0.25f, 0.5f, colour);
  const bool real = e && e->slot >= 0;
  if (real) {
    static constexpr float kLabelV[3] = {0.40625f, 0.4375f, 0.46875f};
    for (int32_t i = 0; i < 3; ++i)
      SheetQuad(plateTexture, x + 132.0f + 152.0f * static_cast<float>(i), p.y + 103.0f, 80.0f, 32.0f, 0.25f,
                kLabelV[i], 0.40625f, kLabelV[i] + 0.03125f, colour);
    Menu9DrawIcon(e->icon, x + 1.0f, p.y + 8.0f, 126.0f, 126.0f, colour);
    GameScene* scene = Menu9Scene();
    const MemberSkillSlot* s = scene && MemberIndex(e->member) && e->slot < kMemberSkillSlots
                                   ? &scene->save.members[e->member].skillSlots[e->slot]
                                   : nullptr;
    if (s && s->shortcutWord != -1 && s->rank > 0.0f && (s->flag2 & ~2u) == 0) {
      const float glint[4] = {1.0f, 1.0f, 1.0f, colour[3]};
      Menu9DrawCursorGlint(x + 4.0f, p.y + 12.0f, glint);
    }
  }
  if (mode != 1) {
    const bool keyboard = GetControllerGlyphType() == 4;
    if (!keyboard) Glyph(136, x + 592.0f, p.y + 32.0f, 40.0f, colour);
    const int32_t k = mode == 0 ? p.row : shortcut;
    if (k >= 0 && k < 4) Glyph(127 + k, x + 592.0f, p.y + (keyboard ? 52.0f : 72.0f), 40.0f, colour);
  }
  if (!e) return;
  if (real) {
    float warm[4], cool[4];
    Tinted(warm, colour, 0.804f, 0.792f, 0.624f);
    Tinted(cool, colour, 0.549f, 0.612f, 0.745f);
    char text[64];
    if (e->toNext < 0) {
      Menu9TextAt(x + 136.0f, p.y + 56.0f, 200.0f, LiteralText(kTextMax), 30.0f, warm);
    } else {
      std::snprintf(text, sizeof text, "%s%d", LiteralText(kTextLevel), e->level);
      Menu9TextAt(x + 136.0f, p.y + 56.0f, 200.0f, text, 30.0f, warm);
      Menu9TextAt(x + 336.0f, p.y + 62.0f, 120.0f, LiteralText(kTextNext), 24.0f, cool);
      std::snprintf(text, sizeof text, "%d", e->toNext);
      Menu9TextAt(x + 456.0f, p.y + 62.0f, 120.0f, text, 24.0f, warm);
    }
    Menu9TextAt(x + 68.0f, p.y + 134.0f, 64.0f, LiteralText(kTextPower), 22.0f, cool, 0, 1.1f);
    std::snprintf(text, sizeof text, "%d", e->power);
    Menu9TextAt(x + 68.0f, p.y + 104.0f, 64.0f, text, 28.0f, warm);
    for (int32_t i = 0; i < 3; ++i)
      Menu9TextAt(x + 212.0f + 152.0f * static_cast<float>(i), p.y + 103.0f, 72.0f, e->attributes[i], 32.0f, warm);
  }
  Menu9TextAt(x + 136.0f, p.y + 90.0f, 448.0f, e->name, 34.0f, colour);
}

void CMenu9SkillListObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  const float x = absX + margins[0], y = absY;
  float colour[4];
  RowColour(colour, finalColour, alpha);
  if (mode == 0 && alpha > 0.0f) Menu9DrawPlate(x, y + 8.0f, rowWidth, 64.0f, LiteralText(kTextSkillPlate), colour);
  CMenu9RowListBaseObj::OnDraw(factor);
  if (mode != 0 || alpha <= 0.0f || !skills || !skills->footer) return;
  // The footer format is a data text: it is filled only when it takes exactly the footer text.
  char footer[128];
  SafeCopyString(footer, skills->footer, sizeof footer);
  char text[512];
  CheckedFormat(text, sizeof text, LiteralText(kTextFooter), {static_cast<const char*>(footer)});
  float warm[4];
  Tinted(warm, colour, 0.906f, 0.729f, 0.475f);
  Menu9TextAt(x, y + 670.0f, 648.0f, text, 48.0f, warm);
}
