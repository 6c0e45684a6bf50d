#include "platform/button_glyphs.h"

#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/platform_area.h"
#include "platform/settings.h"

namespace {

constexpr int32_t kGlyphKeyboard = 4;

ButtonGlyphHooks& Hooks() { return GetPlatformArea().glyphHooks; }

}  // namespace

int32_t GetControllerGlyphType() {
  const Settings& settings = GetSettings();
  if (settings.autoPrompts && GetInputDeviceState()->lastDevice == kDeviceKeyboardMouse) return kGlyphKeyboard;
  switch (settings.buttonPrompts) {
    case 1:
      return 1;
    case 2:
      return kGlyphKeyboard;
    case 3:
      return 2;
    case 4:
      return 3;
    default:
      return 0;
  }
}

int32_t GetPadGlyphSet() {
  const int32_t type = GetControllerGlyphType();
  std::atomic<int32_t>& lastPadType = GetPlatformArea().lastPadType;
  int32_t last = lastPadType.load(std::memory_order_relaxed);
  if (type != kGlyphKeyboard || last < 0) {
    last = type;
    lastPadType.store(type, std::memory_order_relaxed);
  }
  switch (last) {
    case 1:
      return 0;
    case 2:
      return 8;
    case 3:
      return 12;
    default:
      // The Xbox-style rows also answer when the keyboard was in use before any pad family.
      return 4;
  }
}

GlyphCell GetPadGlyphCell(int32_t slot) {
  switch (slot) {
    case 0:
    case 12:
      return {1, 0};
    case 1:
      return {3, 0};
    case 2:
      return {2, 0};
    case 3:
    case 13:
      return {0, 0};
    case 4:
      return {1, 2};
    case 5:
      return {0, 2};
    case 6:
      return {3, 2};
    case 7:
      return {2, 2};
    case 8:
      return {0, 1};
    case 9:
      return {2, 1};
    case 10:
      return {1, 1};
    case 11:
      return {3, 1};
    case 14:
      return {0, 4};
    case 15:
      return {1, 4};
    case 16:
      return {0, 5};
    case 17:
      return {1, 5};
    case 26:
      return {3, 5};
    case 27:
      return {2, 5};
    case 28:
      return {0, 7};
    case 29:
      return {1, 6};
    case 30:
      return {3, 6};
    case 31:
      return {0, 6};
    case 32:
      return {2, 6};
    case 47:
      return {0, 3};
    case 48:
      return {1, 3};
    case 49:
      return {3, 3};
    case 50:
      return {2, 3};
    case 51:
      return {2, 4};
    case 52:
      return {3, 4};
    default:
      return {3, 7};
  }
}

namespace {

struct KeyCellRow {
  int32_t code;
  int8_t row;
  int8_t column;
};

// Single codes; the digit, function-key and number-pad runs are added by BuildKeyCells.
constexpr KeyCellRow kKeyCells[] = {
    {48, 0, 9},    {109, 0, 10},  {81, 0, 13},   {87, 0, 14},   {69, 0, 15},
    {82, 1, 0},    {84, 1, 1},    {89, 1, 2},    {85, 1, 3},    {73, 1, 4},    {79, 1, 5},   {80, 1, 6},
    {219, 1, 8},   {65, 1, 9},    {83, 1, 10},   {68, 1, 11},   {70, 1, 12},   {71, 1, 13},  {72, 1, 14},
    {74, 1, 15},
    {75, 2, 0},    {76, 2, 1},    {186, 2, 2},   {221, 2, 4},   {90, 2, 5},    {88, 2, 6},   {67, 2, 7},
    {86, 2, 8},    {66, 2, 9},    {78, 2, 10},   {77, 2, 11},   {188, 2, 12},  {190, 2, 13}, {191, 2, 14},
    {46, 3, 0},    {27, 3, 2},    {9, 3, 15},
    {162, 4, 0},   {163, 4, 1},   {164, 4, 2},   {165, 4, 3},   {160, 4, 4},   {161, 4, 5},  {8, 4, 6},
    {42, 4, 7},    {20, 4, 8},    {32, 4, 9},    {13, 4, 10},   {38, 4, 12},   {37, 4, 13},  {40, 4, 14},
    {39, 4, 15},
    {45, 5, 0},    {36, 5, 1},    {35, 5, 2},    {33, 5, 3},    {34, 5, 4},    {144, 5, 5},  {96, 5, 15},
    {111, 6, 0},   {106, 6, 1},   {189, 6, 2},   {187, 6, 3},   {110, 6, 4},   {1, 6, 6},    {2, 6, 7},
    {4, 6, 8},     {151, 6, 10},  {155, 6, 10},  {156, 6, 10},  {152, 6, 12},  {153, 6, 13}, {154, 6, 14},
    {222, 7, 0},   {5, 7, 6},     {6, 7, 7},
};

constexpr GlyphCell kKeyDefaultCell{4, 11};

constexpr std::array<GlyphCell, 256> BuildKeyCells() {
  std::array<GlyphCell, 256> cells{};
  cells.fill(kKeyDefaultCell);
  for (int32_t i = 0; i < 9; ++i) cells[49 + i] = {0, i};        // '1'..'9'
  for (int32_t i = 0; i < 12; ++i) cells[112 + i] = {3, 3 + i};  // F1..F12
  for (int32_t i = 0; i < 9; ++i) cells[97 + i] = {5, 6 + i};    // number pad 1..9
  for (const KeyCellRow& k : kKeyCells) cells[k.code] = {k.row, k.column};
  return cells;
}

constexpr std::array<GlyphCell, 256> kKeyGlyphCells = BuildKeyCells();

}  // namespace

GlyphCell GetKeyGlyphCell(int32_t code) {
  if (code < 0 || code > 255) return kKeyDefaultCell;
  return kKeyGlyphCells[code];
}

// ---- Help pictures ---------------------------------------------------------------------------

namespace {

// Which layout a row belongs to.
enum PlacementWhen : uint8_t {
  kAlways,
  kKeyboardOnly,
  kPadOnly,
  kSplitZoom,    // keyboard, and actions 115 and 106 have different keys
  kSingleZoom,   // otherwise
};

struct PlacementRow {
  int32_t action;
  float x, y, size;
  PlacementWhen when = kAlways;
};

// A picture's rows as written: the names it goes by and its rows.
struct PictureRows {
  const char* names[2];
  std::initializer_list<PlacementRow> rows;
};

// The table as written. Only constant evaluation reads it: it is flattened below into tables
// without pointers, which stay in read-only memory.
template <class Visit>
constexpr void VisitPlacementTable(Visit visit) {
  constexpr PlacementWhen K = kKeyboardOnly, P = kPadOnly;
  const PictureRows table[] = {
      {{"hp_a00"},
       {{109, 241, 258, 40}, {134, 682, 257, 40}, {109, 834, 260, 40}, {30, 467, 591, 40}, {30, 914, 590, 40}}},
      {{"hp_a01"}, {{100, 607, 446, 34}, {115, 607, 543, 34}, {116, 607, 640, 34}}},
      {{"hp_a04"}, {{141, 300.5f, 245.5f, 47}, {162, 758, 638, 46}}},
      {{"hp_a05"}, {{103, 474.5f, 329.5f, 41}, {103, 572.5f, 639.5f, 41}}},
      {{"hp_a07"}, {{137, 342, 283, 48}, {150, 409, 358, 40}}},
      {{"hp_a09"}, {{134, 221.5f, 254.5f, 61}, {109, 447.5f, 259.5f, 49}}},
      {{"hp_a10"}, {{9, 460.5f, 348.5f, 61}, {8, 530.5f, 348.5f, 61}}},
      {{"hp_b00", "hp_tgs00"},
       {{103, 171, 265, 34},
        {133, 171, 342, 34},
        {137, 171, 419, 34},
        {117, 171, 496, 34},
        {131, 171, 573, 34, K},
        {127, 160, 639, 28, K},
        {128, 188, 639, 28, K},
        {129, 160, 667, 28, K},
        {130, 188, 667, 28, K},
        {136, 154, 573, 34, P},
        {131, 188, 573, 34, P},
        {136, 171, 650, 34, P},
        {143, 171, 727, 34},
        {107, 621, 265, 34},
        {104, 621, 342, 34},
        {132, 621, 419, 34},
        {105, 621, 496, 34},
        {115, 649, 573, 34, kSplitZoom},
        {106, 607, 573, 34, kSplitZoom},
        {106, 621, 573, 34, kSingleZoom},
        {116, 621, 650, 34},
        {109, 621, 727, 34}}},
      {{"hp_b01"}, {{132, 266, 259, 40}, {105, 787, 259, 40}, {106, 280.5f, 792.5f, 39}, {105, 278, 848, 40}}},
      {{"hp_b02"}, {{133, 272, 255, 50}}},
      {{"hp_b03"},
       {{136, 194, 238, 50, P},
        {127, 442, 246, 36, K},
        {128, 480, 246, 36, K},
        {129, 518, 246, 36, K},
        {130, 556, 246, 36, K},
        {127, 480, 248, 32, P},
        {128, 514, 248, 32, P},
        {129, 548, 248, 32, P},
        {130, 582, 248, 32, P},
        {129, 731, 649, 32},
        {130, 731, 695, 32},
        {127, 731, 741, 32},
        {128, 731, 787, 32}}},
      {{"hp_b04"},
       {{136, 170, 488, 60, P},
        {127, 247, 495, 46, K},
        {128, 307, 495, 46, K},
        {129, 367, 495, 46, K},
        {130, 427, 495, 46, K},
        {127, 277, 495, 46, P},
        {128, 328, 495, 46, P},
        {129, 379, 495, 46, P},
        {130, 430, 495, 46, P}}},
      {{"hp_b06"}, {{131, 437, 287, 46, K}, {136, 290, 280, 60, P}, {131, 567, 280, 60, P}}},
      {{"hp_b07"}, {{131, 260, 287, 46, K}, {136, 120, 280, 60, P}, {131, 405, 280, 60, P}}},
      {{"hp_b08"}, {{107, 191, 241, 46}, {107, 486, 432, 42}, {117, 179, 573, 56}, {117, 552, 742, 46}}},
      {{"hp_b12"}, {{139, 697, 241, 46}}},
      {{"hp_b13"}, {{105, 279.5f, 238.5f, 49}, {156, 112.5f, 284.5f, 47}, {156, 316.5f, 633.5f, 47}}},
      {{"hp_b14"}, {{133, 533, 425, 50}, {143, 158, 716, 50}}},
      {{"hp_d06"}, {{158, 455, 763, 30}}},
      {{"hp_e00"}, {{100, 607, 426, 34}, {115, 607, 513, 34}, {116, 607, 600, 34}}},
      {{"hp_e01"}, {{120, 153, 241, 46}}},
      {{"hp_f03"}, {{120, 295, 239, 46}, {121, 620.5f, 289.5f, 41}, {121, 479.5f, 436.5f, 41}}},
      {{"hp_f04"}, {{125, 676.5f, 824.5f, 47}}},
      {{"hp_f05"}, {{109, 244, 349, 46}}},
      {{"hp_f12"}, {{132, 164, 243, 44}}},
      {{"hp_f16"}, {{9, 474, 356, 46}, {8, 531, 356, 46}}},
      {{"hp_s00"}, {{156, 186, 309, 44}, {156, 450, 614, 44}}},
      {{"hp_s01"}, {{156, 793, 374, 44}, {156, 468, 574, 58}}},
      {{"hp_s02"}, {{134, 209.5f, 233.5f, 61}, {109, 728.5f, 236.5f, 49}, {134, 381.5f, 539.5f, 61}}},
      {{"hp_s03"}, {{104, 289, 242, 46}, {104, 480, 454, 46}}},
      {{"hp_s04"}, {{157, 129, 240, 52}, {157, 494, 532, 52}}},
      {{"hp_s05"}, {{132, 144, 239, 46}, {132, 618, 239, 46}, {132, 317, 425, 34}, {132, 603, 488, 34}}},
      {{"hp_s06"},
       {{155, 125.5f, 237.5f, 47},
        {109, 432, 286, 46},
        {155, 293.5f, 408.5f, 47},
        {109, 291, 614, 46},
        {132, 128, 834, 30}}},
      {{"hp_s07"}, {{104, 195.5f, 237.5f, 49}, {104, 673.5f, 237.5f, 49}, {104, 397, 593, 38}}},
      {{"tp_sys_01"}, {{103, 652, 221, 50}}},
      {{"tp_sys_02"}, {{105, 307, 284, 40}}},
      {{"tp_sys_07"}, {{133, 390, 278, 48}}},
      {{"tp_sys_08"}, {{143, 639, 228, 50}}},
      {{"tp_sys_09"}, {{134, 233, 225, 50}, {109, 422.5f, 226.5f, 49}}},
      {{"tp_sys_10"}, {{134, 683, 279, 50}}},
      {{"tp_sys_24"}, {{124, 269.5f, 279.5f, 49}}},
      {{"tp_sys_30"}, {{122, 547, 335, 50}}},
      {{"tp_sys_31"}, {{156, 244.5f, 280.5f, 47}}},
      {{"tp_sys_32"}, {{134, 270, 227, 50}, {109, 701.5f, 226.5f, 49}}},
      {{"tp_sys_33"}, {{104, 322, 229, 40}}},
      {{"tp_sys_34"}, {{157, 194, 228, 46}}},
      {{"tp_sys_35"}, {{132, 242, 231, 40}}},
      {{"tp_sys_36"}, {{155, 283.5f, 225.5f, 47}, {109, 437.5f, 277.5f, 49}}},
      {{"tp_sys_39"}, {{132, 335, 282, 40}}},
      {{"vis_tgs00", "vis_tgs01"}, {{151, 118, 993, 30}, {100, 263, 993, 30}, {101, 414, 993, 30}}},
      {{"vis_tgs02"}, {{100, 177, 934, 46}}},
      {{"hp_tgs01"}, {{134, 209.5f, 233.5f, 61}, {109, 728.5f, 236.5f, 49}, {134, 479.5f, 543.5f, 61}}},
      {{"hp_tgs02"}, {{156, 61.5f, 344.5f, 31}, {105, 68.5f, 773.5f, 25}, {157, 562, 306, 40}}},
      {{"hp_tgs03"}, {{104, 289, 242, 46}, {104, 480, 453, 46}}},
      {{"hp_tgs04"},
       {{156, 61.5f, 344.5f, 31}, {105, 68.5f, 773.5f, 25}, {134, 560, 304, 44}, {109, 902.5f, 309.5f, 35}}},
  };
  for (const PictureRows& picture : table) visit(picture);
}

constexpr size_t kPictureNameSize = 12;

// A picture of the flat table: its names (an empty second name: none) and its run of rows.
struct PictureSpan {
  char names[2][kPictureNameSize];
  uint16_t first;
  uint16_t count;
};

constexpr size_t kPlacementPictures = [] {
  size_t n = 0;
  VisitPlacementTable([&](const PictureRows&) { ++n; });
  return n;
}();

constexpr size_t kPlacementRows = [] {
  size_t n = 0;
  VisitPlacementTable([&](const PictureRows& picture) { n += picture.rows.size(); });
  return n;
}();

struct PlacementTable {
  PictureSpan pictures[kPlacementPictures];
  PlacementRow rows[kPlacementRows];
};

constexpr PlacementTable kPlacements = [] {
  PlacementTable flat{};
  size_t picture = 0;
  size_t row = 0;
  VisitPlacementTable([&](const PictureRows& written) {
    PictureSpan& span = flat.pictures[picture++];
    for (size_t k = 0; k < 2; ++k) {
      const char* name = written.names[k] ? written.names[k] : "";
      size_t c = 0;
      for (; name[c] != '\0'; ++c) span.names[k][c] = name[c];
      span.names[k][c] = '\0';  // past the slot for a name too long: no constant, no build
    }
    span.first = static_cast<uint16_t>(row);
    span.count = static_cast<uint16_t>(written.rows.size());
    for (const PlacementRow& r : written.rows) flat.rows[row++] = r;
  });
  return flat;
}();

}  // namespace

void BuildHelpGlyphOverlay(HelpGlyphOverlay& overlay) {
  const bool keyboard = GetControllerGlyphType() == kGlyphKeyboard;
  overlay.keyboard = keyboard ? 1 : 0;
  const bool splitZoom = keyboard && ActionBindingsKey1(115) != ActionBindingsKey1(106);
  overlay.placements.clear();
  for (const PictureSpan& picture : kPlacements.pictures) {
    std::vector<GlyphPlacement> list;
    for (size_t i = picture.first; i < picture.first + picture.count; ++i) {
      const PlacementRow& row = kPlacements.rows[i];
      const bool wanted = row.when == kAlways || (row.when == kKeyboardOnly && keyboard) ||
                          (row.when == kPadOnly && !keyboard) || (row.when == kSplitZoom && splitZoom) ||
                          (row.when == kSingleZoom && !splitZoom);
      if (!wanted) continue;
      const ActionKeys keys = ActionBindingsAt(row.action);
      list.push_back(GlyphPlacement{keys.padSlot, keys.key1, row.x, row.y, row.size});
    }
    for (const char* name : picture.names)
      if (name[0] != '\0') overlay.placements[name] = list;
  }
}

HelpGlyphOverlay& GetHelpGlyphOverlay(int32_t rebuild) {
  PlatformArea& area = GetPlatformArea();
  const int32_t keyboard = GetControllerGlyphType() == kGlyphKeyboard ? 1 : 0;
  if (!area.helpGlyphOverlayBuilt || rebuild || keyboard != area.helpGlyphOverlay.keyboard) {
    BuildHelpGlyphOverlay(area.helpGlyphOverlay);
    area.helpGlyphOverlayBuilt = true;
  }
  return area.helpGlyphOverlay;
}

void RebuildUsedHelpGlyphOverlay() {
  if (GetPlatformArea().helpGlyphOverlayBuilt) GetHelpGlyphOverlay(1);
}

void DrawHelpGlyphs(const HelpGlyphOverlay& overlay, int32_t pictureId, const HelpGlyphPictureRect& rect,
                    float alpha) {
  const auto picture = overlay.picturesInUse.find(pictureId);
  if (picture == overlay.picturesInUse.end()) return;
  const auto placements = overlay.placements.find(picture->second);
  if (placements == overlay.placements.end()) return;
  for (const GlyphPlacement& placement : placements->second) DrawHelpGlyph(placement, rect, alpha);
}

void DrawHelpGlyph(const GlyphPlacement& placement, const HelpGlyphPictureRect& rect, float alpha) {
  const float sx = (rect.screenRight - rect.screenLeft) / (rect.sourceRight - rect.sourceLeft);
  const float scale = sx * placement.size / 16.0f;
  const float x = (placement.x - rect.sourceLeft) * sx + rect.screenLeft;
  const float y = (placement.y - rect.sourceTop) / (rect.sourceBottom - rect.sourceTop) *
                      (rect.screenBottom - rect.screenTop) +
                  rect.screenTop;
  const ButtonGlyphHooks& hooks = Hooks();
  if (GetControllerGlyphType() == kGlyphKeyboard) {
    if (hooks.drawKeyGlyph) hooks.drawKeyGlyph(placement.keyCode, x, y, alpha, scale, -1, 0);
  } else if (hooks.drawPadGlyph) {
    hooks.drawPadGlyph(placement.padSlot, x, y, alpha, scale, -1, 0);
  }
}

// ---- Keyboard variants of the help pictures --------------------------------------------------

namespace {

constexpr char kPicturesWithKeyboardVariant[][8] = {"hp_b03", "hp_b04", "hp_b06", "hp_b07"};

}  // namespace

void UiTextureCache::Register(int32_t id, const char* path) {
  bool variant = false;
  for (const char* name : kPicturesWithKeyboardVariant) variant = variant || (path && std::strstr(path, name));
  const auto known = paths.find(id);
  if (known != paths.end() && (!variant || known->second != path)) {
    // The slot now holds another picture: what was kept for the old one no longer applies.
    for (auto it = textures.begin(); it != textures.end();)
      it = it->first.first == id ? textures.erase(it) : std::next(it);
    paths.erase(known);
  }
  if (variant) paths[id] = path;
}

int32_t UiTextureCache::Load(int32_t id) {
  const int32_t type = GetControllerGlyphType();
  const auto path = paths.find(id);
  if (path == paths.end()) return -1;
  const auto cached = textures.find({id, type});
  if (cached != textures.end()) return cached->second;
  std::string name = path->second.size() < 4 ? path->second : path->second.substr(0, path->second.size() - 4);
  if (type == kGlyphKeyboard) name += "_mkb";
  name += ".itp";
  const ButtonGlyphHooks& hooks = Hooks();
  const int32_t texture = hooks.loadTexture ? hooks.loadTexture(name.c_str()) : -1;
  if (texture > 0) textures[{id, type}] = texture;
  return texture;
}

UiTextureCache& GetUiTextureCache() { return GetPlatformArea().uiTextureCache; }

const ButtonGlyphHooks& GetButtonGlyphHooks() { return Hooks(); }

void SetGlyphDrawers(ButtonGlyphHooks::GlyphDrawFn drawKeyGlyph, ButtonGlyphHooks::GlyphDrawFn drawPadGlyph) {
  ButtonGlyphHooks& hooks = Hooks();
  hooks.drawKeyGlyph = drawKeyGlyph;
  hooks.drawPadGlyph = drawPadGlyph;
}

void SetGlyphTextureLoader(int32_t (*loadTexture)(const char* path)) { Hooks().loadTexture = loadTexture; }

void ResetButtonGlyphs() {
  PlatformArea& area = GetPlatformArea();
  area.helpGlyphOverlay = HelpGlyphOverlay{};
  area.helpGlyphOverlayBuilt = false;
  area.uiTextureCache = UiTextureCache{};
  area.lastPadType.store(-1, std::memory_order_relaxed);
}
