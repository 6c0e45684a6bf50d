#include "camp/camp_key_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "camp/camp_area.h"
#include "camp/camp_option_table.h"
#include "game/game_context.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "platform/action_bindings.h"

// Sorted by channel: the headers 0, 12, 16, 26, 34 and 40 have no action.
const KeyConfigActionPair KeyConfigActionMap[kKeyConfigActionCount] = {
    {1, 132},  {2, 104},  {3, 133},  {4, 134},  {5, 107},  {6, 108},  {7, 143},  {8, 105},
    {9, 106},  {10, 136}, {11, 131}, {13, 157}, {14, 156}, {15, 155}, {17, 115}, {18, 116},
    {19, 117}, {20, 118}, {21, 146}, {22, 119}, {23, 138}, {24, 145}, {25, 144}, {27, 120},
    {28, 141}, {29, 103}, {30, 137}, {31, 160}, {32, 126}, {33, 159}, {35, 127}, {36, 128},
    {37, 129}, {38, 130}, {39, 131}, {41, 110}, {42, 111}, {43, 112}, {44, 113}, {45, 114},
};

int32_t KeyConfigAction(int32_t channel) {
  const KeyConfigActionPair* end = KeyConfigActionMap + kKeyConfigActionCount;
  const KeyConfigActionPair* it = std::lower_bound(
      KeyConfigActionMap, end, channel, [](const KeyConfigActionPair& p, int32_t r) { return p.row < r; });
  return it != end && it->row == channel ? it->action : -1;
}

namespace {

// Channel 9 and 17 keep their pad choice in an option byte.
constexpr int32_t kByteChannel9 = 61;
constexpr int32_t kByteChannel17 = 60;

struct KeyChannelSpec {
  int8_t kind;
  int16_t label, help;
  int8_t padAction;
};

constexpr KeyChannelSpec kKeyChannels[kKeyConfigChannels] = {
    {0, 1085, 0, -1},     {2, 1091, 1092, 0},   {1, 1093, 1094, 3},   {1, 1095, 1096, 4},   {4, 1097, 1098, 22},
    {1, 1099, 1100, 2},   {1, 1101, 1102, 25},  {1, 1103, 1104, 23},  {1, 1105, 1106, 1},   {8, 1107, 1108, -1},
    {5, 1109, 1110, 5},   {6, 1111, 1112, 24},  {0, 1086, 0, -1},     {1, 1113, 1114, 36},  {1, 1115, 1116, 15},
    {3, 1117, 1118, 14},  {0, 1087, 0, -1},     {7, 1119, 1120, -1},  {1, 1121, 1122, 17},  {1, 1123, 1124, 41},
    {1, 1320, 1321, 45},  {1, 1125, 1126, 39},  {1, 1127, 1128, 38},  {1, 1129, 1130, 42},  {9, 1131, 1132, 33},
    {1, 1133, 1134, 34},  {0, 1088, 0, -1},     {1, 1137, 1138, 37},  {1, 1139, 1140, 11},  {1, 1141, 1142, 6},
    {1, 1143, 1144, 35},  {1, 1322, 1323, 43},  {1, 1145, 1146, 44},  {1, 1135, 1136, 40},  {0, 1089, 0, -1},
    {1, 1147, 1148, 0},   {1, 1149, 1150, 3},   {1, 1151, 1152, 2},   {1, 1153, 1154, 1},   {1, 1155, 1156, 24},
    {0, 1090, 0, -1},     {1, 1157, 1158, 47},  {1, 1159, 1160, 47},  {1, 1161, 1162, 47},  {1, 1163, 1164, 47},
    {1, 1165, 1166, 46},
};

constexpr int32_t kPage0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr int32_t kPage1[] = {16, 17, 18, 19, 20, 21, 23, 25, 12, 14, 13, 15};
constexpr int32_t kPage2[] = {26, 27, 29, 30, 31, 32, 28, 33};
constexpr int32_t kPage3[] = {34, 35, 36, 37, 38, 39};
constexpr int32_t kPage4[] = {40, 41, 42, 43, 44, 45};

struct PageList {
  const int32_t* channels;
  int32_t count;
};
constexpr PageList kKeyPages[kKeyConfigPages] = {{kPage0, 12}, {kPage1, 12}, {kPage2, 8}, {kPage3, 6}, {kPage4, 6}};

const char* KeyText(int32_t n) { return n > 0 ? LiteralText(n) : nullptr; }

// The label and help pair of the channels whose wording follows the story.
void StoryLabels(int32_t channel, int32_t* label, int32_t* help) {
  if (!Menu9Scene()) return;
  const bool f741 = CampFlag(741) == 1;
  switch (channel) {
    case 12:
      if (f741) *label = 1210;
      break;
    case 14:
      if (f741) *label = 1213, *help = 1214;
      break;
    case 13:
      if (f741 || (CampFlag(741) != 2 && CampFlag(620) != 0)) *label = 1211, *help = 1212;
      break;
    case 15:
      if (f741 || (CampFlag(741) != 2 && CampFlag(622) != 0)) *label = 1215, *help = 1216;
      break;
    case 31:
      if (CampFlag(746) != 0) *label = 1324, *help = 1325;
      break;
    default:
      break;
  }
}

int32_t PadRedirect(int32_t padAction) {
  const PadBindings* b = GetGamePadBindings();
  return b ? b->rows[0][padAction] : padAction;
}

int32_t OptionGlyph(int32_t channel) {
  const int32_t v = CampOptionByte(channel == 9 ? kByteChannel9 : kByteChannel17);
  switch (v) {
    case 0: return 13;
    case 1: return 14;
    case 2: return channel == 9 ? 30 : 29;
    default: return -1;
  }
}

void SetOptionGlyph(int32_t channel, int32_t glyph) {
  int32_t v = 255;
  if (glyph == 13) v = 0;
  else if (glyph == 14) v = 1;
  else if (glyph == (channel == 9 ? 30 : 29)) v = 2;
  CampSetOptionByte(channel == 9 ? kByteChannel9 : kByteChannel17, v);
}

int32_t Partner(int32_t v) {
  switch (v) {
    case 8: return 9;
    case 9: return 8;
    case 16: return 17;
    case 17: return 16;
    default: return v;
  }
}

int32_t CrossPartner(int32_t v) {
  switch (v) {
    case 8: return 16;
    case 9: return 17;
    case 17: return 9;
    case 16: return 8;
    default: return v;
  }
}

}  // namespace

// ---- Rows -------------------------------------------------------------------------------------------

void KeyConfigRow::Build(KeyConfigRow* row, int32_t channel, int32_t section) {
  *row = KeyConfigRow{};
  row->section = section;
  if (channel < 0 || channel >= kKeyConfigChannels) return;
  const KeyChannelSpec& spec = kKeyChannels[channel];
  int32_t label = spec.label, help = spec.help;
  StoryLabels(channel, &label, &help);
  row->channel = channel;
  row->kind = spec.kind;
  row->label = KeyText(label);
  row->help = KeyText(help);
  row->padAction = spec.padAction;
}

int32_t KeyConfigRow::GetBinding(int32_t column) const {
  const int32_t act = KeyConfigAction(channel);
  if (column == 0) {
    if (channel == 9 || channel == 17) return OptionGlyph(channel);
    if (channel >= 35 && channel <= 38) return Menu9ActionGlyph(act >= 0 ? ActionBindingsPadSlot(act) : -1);
    if (padAction >= 0 && padAction < kPadSlotCount) return Menu9ActionGlyph(PadRedirect(padAction));
    return Menu9ActionGlyph(padAction);
  }
  if (act < 0 || channel == 10 || (column != 1 && column != 2)) return -1;
  const ActionKeys keys = ActionBindingsAt(act);
  return column == 1 ? keys.key1 : keys.key2;
}

void KeyConfigRow::SetBinding(int32_t value, int32_t column) const {
  const int32_t act = KeyConfigAction(channel);
  if (column == 0) {
    if (channel == 9 || channel == 17) {
      SetOptionGlyph(channel, value);
    } else if (padAction >= 0 && padAction < kPadSlotCount) {
      // "None" clears the button; a glyph no pad action draws leaves it.
      const int32_t n = value == kGlyphNone ? -1 : Menu9GlyphAction(value);
      PadBindings* b = GetGamePadBindings();
      if (b && (n >= 0 || value == kGlyphNone) && n < kPadSlotCount) b->rows[0][padAction] = n;
    }
    if (act >= 0) ActionBindingsSet(act, ActionKeys{-1, -1, Menu9GlyphAction(value)}, 4);
  } else if (act >= 0 && column == 1) {
    ActionBindingsSet(act, ActionKeys{value, -1, -1}, 1);
  } else if (act >= 0 && column == 2) {
    ActionBindingsSet(act, ActionKeys{-1, value, -1}, 2);
  }
}

int32_t KeyConfigPage::Build(KeyConfigPage* page, int32_t number) {
  page->Free();
  page->page = number;
  page->tabLabel = 108 + number;
  if (number < 0 || number >= kKeyConfigPages) return 0;
  const PageList& list = kKeyPages[number];
  page->rows = new (std::nothrow) KeyConfigRow[static_cast<size_t>(list.count)];
  if (!page->rows) return 0;
  int32_t section = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    KeyConfigRow::Build(&page->rows[i], list.channels[i], section);
    if (page->rows[i].kind == 0) page->rows[i].section = ++section;
  }
  page->rowCount = list.count;
  return list.count;
}

void KeyConfigPage::Free() {
  delete[] rows;
  rows = nullptr;
  rowCount = 0;
}

// ---- The screen's operations -----------------------------------------------------------------------

void KeyConfigBook::Build() {
  Free();
  for (int32_t p = 0; p < kKeyConfigPages; ++p) KeyConfigPage::Build(&pages[p], p);
  pageCount = kKeyConfigPages;
}

void KeyConfigBook::Free() {
  for (KeyConfigPage& p : pages) p.Free();
  pageCount = 0;
}

KeyConfigRow* KeyConfigBook::FindRow(int32_t channel) {
  for (int32_t p = 0; p < pageCount; ++p)
    for (int32_t i = 0; i < pages[p].rowCount; ++i)
      if (pages[p].rows[i].channel == channel) return &pages[p].rows[i];
  return nullptr;
}

void KeyConfigBook::DisableCell(int32_t channel, int32_t column) {
  if (column < 0 || column > 2) return;
  for (int32_t p = 0; p < pageCount; ++p)
    for (int32_t i = 0; i < pages[p].rowCount; ++i)
      if (pages[p].rows[i].channel == channel) pages[p].rows[i].cells[column] = 0;
}

void KeyConfigBook::RestoreRowDefaults(int32_t channel) {
  const KeyConfigRow* row = FindRow(channel);
  const int32_t act = KeyConfigAction(channel);
  if (!row || act < 0) return;
  const ActionBindings& bindings = GetActionBindings();
  const auto it = bindings.defaults.find(act);
  const ActionKeys d = it == bindings.defaults.end() ? ActionKeys{-1, -1, -1}
                                                     : ActionKeys{it->second.key1, it->second.key2, it->second.padSlot};
  row->SetBinding(Menu9ActionGlyph(d.padSlot), 0);
  ActionBindingsSet(act, ActionKeys{d.key1, -1, -1}, 1);
  ActionBindingsSet(act, ActionKeys{-1, d.key2, -1}, 2);
}

int32_t PairConflictValue(int32_t value, const int32_t* other, int32_t count) {
  if (value == -1) return value;
  for (int32_t k = 0; k < count; ++k) {
    if (other[k] != value) continue;
    int32_t f = Partner(value);
    for (int32_t j = 0; j < count; ++j)
      if (other[j] == f) f = CrossPartner(value);
    value = f;
  }
  return value;
}

void KeyConfigBook::ResolvePairConflict(bool keep10) {
  const KeyConfigRow* row10 = FindRow(10);
  const KeyConfigRow* row11 = FindRow(11);
  if (!row10 || !row11) return;
  const KeyConfigRow* changed = keep10 ? row11 : row10;
  const KeyConfigRow* kept = keep10 ? row10 : row11;
  // Only the pad cells: a key code that happens to equal a button's glyph number is no button.
  const int32_t other[1] = {kept->GetBinding(0)};
  const int32_t before = changed->GetBinding(0);
  const int32_t after = PairConflictValue(before, other, 1);
  if (after != before) changed->SetBinding(after, 0);
}

void KeyConfigBook::CommitBindings() {
  ResolvePairConflict(true);
  int32_t table[kButtonGlyphCount];
  BuildButtonGlyphTable(Menu9Game(), table);
  if (GetCampKeyServices().publishGlyphTable) GetCampKeyServices().publishGlyphTable(table, kButtonGlyphCount);
}

// ---- The chooser's lists ---------------------------------------------------------------------------

int32_t KeyConfigButtonList(int32_t kind, int32_t* out, int32_t capacity) {
  static constexpr int32_t k1[] = {0, 1, 2, 3, 5, 6, 7, 4, 9, 8, 16, 17, 20, 21, 10, -2};
  static constexpr int32_t k2[] = {0, 1, 2, 3, 5, 6, 7, 4, 9, 8, 16, 17, 20, 21, -2};
  static constexpr int32_t k4[] = {0, 1, 2, 3, 9, 8, 16, 17, 20, 21, -2};
  static constexpr int32_t k5[] = {9, 8, 16, 17, -2};
  static constexpr int32_t k6[] = {5, 6, 7, 4, 9, 8, 16, 17, 20, 21, -2};
  static constexpr int32_t k7[] = {13, -2};
  static constexpr int32_t kNone[] = {-2};
  const int32_t* list = kNone;
  int32_t n = 1;
  switch (kind) {
    case 1: list = k1, n = 16; break;
    case 2: case 3: case 9: list = k2, n = 15; break;
    case 4: list = k4, n = 11; break;
    case 5: list = k5, n = 5; break;
    case 6: list = k6, n = 11; break;
    case 7: case 8: list = k7, n = 2; break;
    default: break;
  }
  n = std::min(n, capacity);
  std::copy(list, list + n, out);
  return n;
}

void KeyConfigGlyphHelp(int32_t glyph, char* out, int32_t size) {
  if (size <= 0) return;
  out[0] = '\0';
  static constexpr int16_t kHelp[9] = {1168, 1169, 1173, 1171, 1174, 1172, 1176, 1170, 1175};  // glyphs 22..30
  if (glyph == kGlyphNone) {
    const char* t = LiteralText(1177);
    CheckedFormat(out, static_cast<size_t>(size), t ? t : "", {});
    return;
  }
  if (glyph < 0 || glyph > 30) return;
  const char* t = LiteralText(glyph <= 21 ? 1167 : kHelp[glyph - 22]);
  if (t && *t) CheckedFormat(out, static_cast<size_t>(size), t, {glyph});
}

CampKeyServices& GetCampKeyServices() { return GetCampArea().keyServices; }
