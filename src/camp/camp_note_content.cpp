#include "camp/camp_note_content.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "camp/camp_notes.h"
#include "camp/camp_root.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/map_rules.h"
#include "game/map_tables.h"
#include "game/member_records.h"
#include "game/save_members.h"
#include "game/scene_records.h"
#include "game/tips.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/arrows_bars.h"
#include "menu9/async_textures.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_canvas.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/sprites.h"
#include "party/party_levels.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/input.h"
#include "table/item_table.h"
#include "table/status_table.h"
#include "table/text_tables.h"

namespace {

constexpr float kRuleColour[4] = {0.0f, 0.0f, 0.0f, 0.15f};
constexpr float kNewest[4] = {0.8f, 0.125f, 0.0f, 1.0f};
constexpr const char* kCueFull = "Menu9 Note DrawCue tarin!!\n";
static_assert(sizeof(NoteDrawCue) <= kNoteCueBytes, "a cue keeps to its share of the buffer");

float Row(int32_t r) { return static_cast<float>(r) * kNoteRow; }

Menu9AsyncTextureTable* AsyncTable() { return &GetMenu9Area().asyncTextures; }

// Lines with a flag whose value is above 0, by value when sorted (equal values keep their order).
template <class Line>
std::vector<const Line*> ShownLines(const Line* lines, int32_t count, bool sorted) {
  std::vector<const Line*> out;
  for (int32_t k = 0; lines && k < count; ++k)
    if (NoteFlag(lines[k].value) > 0) out.push_back(&lines[k]);
  if (sorted)
    std::stable_sort(out.begin(), out.end(), [](const Line* a, const Line* b) { return NoteFlag(a->value) < NoteFlag(b->value); });
  return out;
}

int32_t NewestFlag(const NoteEntry* e) { return e && e->category ? e->category->newestFlag : -1; }

}  // namespace

// ---- The node ---------------------------------------------------------------------------------

CMenu9CampNoteContentObj::CMenu9CampNoteContentObj() {
  classId = kCampClassNoteContent;
  SetName("CampNoteContentObj");
  margins[0] = 48.0f;
  margins[1] = 40.0f;
  margins[2] = 48.0f;
  margins[3] = 120.0f;
  paperTexture = Menu9LoadTexture("system/menu9_01.itp");
  // Without memory every cue is refused and the page stays blank.
  buffer = new (std::nothrow) uint8_t[kNoteCueBufferBytes];
  if (auto* bar = new (std::nothrow) CMenu9ScrollBarObj2()) {
    bar->SetName("ScrollBarObj2");
    Menu9AppendChild(this, bar);
    scrollBar = bar;
  }
  // The game holds the map menu table from its start; the page keeps it alive while it shows.
  if (GetMapTable(MapTableKind::kMenu).refs > 0) {
    StaticLoadMapMenuTable();
    holdsMapMenu = 1;
  }
  CInterceptStage::Init(&stages, Menu9Game(), Menu9Scene(), "text/intstage.csv");
  int32_t totals[kNoteInventoryCategories] = {}, obtained[kNoteInventoryCategories] = {};
  int32_t ids[kNoteInventoryCategories] = {}, count = 0;
  BuildInventoryList(Menu9Scene(), totals, obtained, ids, &count, nullptr, nullptr);
  for (int32_t k = 0; k < kNoteInventoryCategories; ++k) {
    existingCounts[k] = totals[k];
    ownedCounts[k] = obtained[k];
    categoryTypes[k] = k < count ? ids[k] : -1;
    existingTotal += totals[k];
    ownedTotal += obtained[k];
  }
}

CMenu9CampNoteContentObj::~CMenu9CampNoteContentObj() {
  ClearCues();
  CInterceptStage::Clear(&stages);
  if (holdsMapMenu) ReleaseMapTable(MapTableKind::kMenu);
  delete[] buffer;
  if (paperTexture >= 0) Menu9ReleaseTextureSlot(paperTexture, true);
}

void* CMenu9CampNoteContentObj::Allocate(size_t bytes) {
  if (!buffer) return nullptr;
  bytes = (bytes + 7u) & ~static_cast<size_t>(7u);
  if (bytes > capacity - used) {
    ErrorLog("%s", kCueFull);
    return nullptr;
  }
  void* at = buffer + used;
  used += bytes;
  return at;
}

NoteDrawCue* CMenu9CampNoteContentObj::NewCue(int32_t kind) {
  void* at = Allocate(kNoteCueBytes);
  if (!at) return nullptr;
  auto* cue = new (at) NoteDrawCue();
  cue->kind = kind;
  if (lastCue) lastCue->next = cue;
  else firstCue = cue;
  lastCue = cue;
  // A new rule invalidates the rule vertices.
  ruleVertices = nullptr;
  ruleVertexBytes = 0;
  return cue;
}

const char* CMenu9CampNoteContentObj::CopyText(const char* text) {
  const size_t n = std::strlen(text ? text : "");
  auto* at = static_cast<char*>(Allocate(n + 1));
  if (!at) return nullptr;
  std::memcpy(at, text ? text : "", n);
  at[n] = '\0';
  return at;
}

char* CMenu9CampNoteContentObj::TakeText(size_t bytes) {
  auto* at = static_cast<char*>(Allocate(bytes));
  if (at) at[0] = '\0';
  return at;
}

float CMenu9CampNoteContentObj::ViewHeight() const {
  const float centre = absY + finalHeight / 2.0f;
  const float bottom = centre + height / 2.0f - margins[3];
  const float top = centre - height / 2.0f + margins[1];
  return std::max(std::min(bottom, 1026.0f) - top, 0.0f);
}

void CMenu9CampNoteContentObj::SetScroll(float value) {
  if (!(value > 0.0f)) value = 0.0f;  // negative or NaN
  value = std::min(value, contentBottom - ViewHeight());
  scroll = value > 0.0f ? value : 0.0f;
}

void CMenu9CampNoteContentObj::ClearCues() {
  for (NoteDrawCue* cue = firstCue; cue; cue = cue->next) {
    if (cue->kind != kNoteCuePicture) continue;
    if (cue->requested && cue->pictureName[0]) Menu9UnuseAsyncTexture(AsyncTable(), cue->pictureName);
    cue->pictureName[0] = '\0';
    if (cue->textureSlot >= 0 && !cue->borrowed) Menu9ReleaseTextureSlot(cue->textureSlot, true);
    cue->textureSlot = -1;
  }
  used = 0;
  firstCue = lastCue = nullptr;
  ruleVertices = nullptr;
  ruleVertexBytes = 0;
  scroll = 0.0f;
  contentBottom = 0.0f;
  entry = nullptr;
  boardMode = 0;
}

void CMenu9CampNoteContentObj::SetEntry(const NoteEntry* shown, bool force) {
  if (!force && shown && entry && shown->kind == entry->kind && shown->source == entry->source) return;
  ClearCues();
  entry = shown;
  if (!shown) return;
  switch (shown->kind) {
    case kNoteDiary: BuildDiaryPage(); break;
    case kNoteQuests: BuildQuestPage(false); break;
    case kNoteBoard:
      BuildQuestPage(true);
      boardMode = 1;
      break;
    case kNotePeople: BuildPersonPage(); break;
    case kNoteMonsters: BuildMonsterPage(); break;
    case kNoteItems: BuildItemPage(); break;
    case kNoteHelp: BuildHelpPage(); break;
    case kNoteRecords: BuildRecordsPage(); break;
    default: break;
  }
}

// ---- Cues ---------------------------------------------------------------------------------------

void CMenu9CampNoteContentObj::AddRule(float atX, float atY, float w) {
  NoteDrawCue* cue = NewCue(kNoteCueRule);
  if (!cue) return;
  cue->x = atX;
  cue->y = atY;
  cue->width = w;
  std::memcpy(cue->colour, kRuleColour, sizeof cue->colour);
}

void CMenu9CampNoteContentObj::FillRules(float atX, float atY, float w) {
  const float end = std::max(contentBottom, InnerHeight());
  for (float at = atY; at <= end; at += kNoteRow) AddRule(atX, at, w);
}

int32_t CMenu9CampNoteContentObj::AddTextLines(float atX, float atY, const char* text, const float* tint, float w,
                                               int32_t alignment) {
  if (!buffer || !text) return 0;
  if (!*text) return 1;
  int32_t made = 0;
  float lineY = atY;
  const char* at = text;
  for (;;) {
    const char* end = at;
    while (*end && *end != '\n' && *end != '\r' && !(end[0] == '\\' && end[1] == 'n')) ++end;
    if (end > at) {
      std::string line(at, static_cast<size_t>(end - at));
      NoteDrawCue* cue = NewCue(kNoteCueText);
      const char* copy = cue ? CopyText(line.c_str()) : nullptr;
      if (cue && copy) {
        cue->x = atX;
        cue->y = lineY - 32.0f;
        cue->width = w < 0.0f ? -1.0f : w;
        cue->alignment = alignment;
        cue->text = copy;
        std::memcpy(cue->colour, tint ? tint : kNoteInk, sizeof cue->colour);
        contentBottom = std::max(contentBottom, lineY);
        ++made;
      } else if (cue) {
        // The text did not fit: the cue goes with it.
        cue->kind = 0;
      }
    }
    if (!*end) break;
    if (end[0] == '\r' && end[1] == '\n') at = end + 2;
    else if (end[0] == '\\') at = end + 2;
    else at = end + 1;
    lineY += kNoteRow;
  }
  return made;
}

void CMenu9CampNoteContentObj::AddHeading(float atX, float atY, const char* text, float w) {
  NoteDrawCue* cue = NewCue(kNoteCueHeading);
  if (!cue) return;
  cue->x = atX;
  cue->y = atY - 47.0f;
  cue->width = w < 0.0f ? -1.0f : w;
  cue->text = text;
  contentBottom = std::max(contentBottom, atY + 1.0f);
}

void CMenu9CampNoteContentObj::AddPicture(int32_t slot, float atX, float atY, float w, float h,
                                          const NotePictureSource& source, const float* tint) {
  NoteDrawCue* cue = NewCue(kNoteCuePicture);
  if (!cue) return;
  cue->textureSlot = slot;
  cue->x = atX;
  cue->y = atY;
  cue->pictureWidth = w;
  cue->pictureHeight = h;
  cue->source[0] = source.left;
  cue->source[1] = source.top;
  cue->source[2] = source.right;
  cue->source[3] = source.bottom;
  cue->textureSize[0] = source.width;
  cue->textureSize[1] = source.height;
  if (tint) std::memcpy(cue->colour, tint, sizeof cue->colour);
  contentBottom = std::max(contentBottom, atY + h);
}

void CMenu9CampNoteContentObj::AddAsyncPicture(const char* picture, float atX, float atY, float w, float h,
                                               const NotePictureSource& source, const float* tint, bool overhang,
                                               bool showIfLoaded, bool fixedPicture) {
  if (NoteEmpty(picture)) return;
  const size_t before = used;
  AddPicture(-1, atX, atY, w, h, source, tint);
  if (used == before) return;
  NoteDrawCue* cue = lastCue;
  SafeCopyString(cue->pictureName, picture, sizeof cue->pictureName);
  cue->requested = Menu9RequestAsyncTexture(AsyncTable(), cue->pictureName, false) ? 1 : 0;
  cue->fade = 0.0f;
  cue->overhang = overhang ? 1 : 0;
  cue->fixed = fixedPicture ? 1 : 0;
  if (showIfLoaded) {
    Menu9AsyncTexture* t = Menu9FindAsyncTexture(AsyncTable(), cue->pictureName);
    if (t && t->state == kMenu9AsyncReady) {
      Menu9TouchAsyncTexture(AsyncTable(), t);
      if (t->slot >= 0) cue->fade = 1.0f;
    }
  }
}

// ---- Update and draw ------------------------------------------------------------------------------

void CMenu9CampNoteContentObj::OnUpdate(float dt) {
  if (Menu9BlockedByModal(this)) return;
  const PadBindings* pad = Menu9PadBindings();
  float v = pad ? static_cast<float>(GetRightStickY(*pad)) : 0.0f;
  const MouseInput* mouse = GetMouseInput();
  if (v == 0.0f && mouse &&
      ClickRegionHitTest(static_cast<int32_t>(absX), static_cast<int32_t>(absY), static_cast<int32_t>(finalWidth),
                         static_cast<int32_t>(finalHeight)))
    v = static_cast<float>(mouse->current.wheel) * -3.0f;
  scroll += v * 0.3f * dt;
  scroll = std::min(scroll, contentBottom - ViewHeight());
  scroll = std::max(scroll, 0.0f);
  if (scrollBar) {
    scrollBar->JumpPos(finalWidth - 8.0f, margins[1]);
    scrollBar->JumpSize(16.0f, ViewHeight());
    scrollBar->SetRange(contentBottom, scroll, scroll + ViewHeight());
  }
}

void CMenu9CampNoteContentObj::BuildRuleVertices() {
  size_t rules = 0;
  for (const NoteDrawCue* cue = firstCue; cue; cue = cue->next) rules += cue->kind == kNoteCueRule ? 1 : 0;
  if (rules == 0) return;
  ruleVertexBytes = rules * 6 * sizeof(Menu9Vertex);
  ruleVertices = static_cast<uint8_t*>(Allocate(ruleVertexBytes));
  if (!ruleVertices) ruleVertexBytes = 0;
}

void CMenu9CampNoteContentObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (alpha <= 0.0f) return;
  const float node[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  const float left = std::floor(absX + margins[0]);
  const float top = std::floor(absY + margins[1]);
  const float right = std::floor(absX + finalWidth - margins[2]);
  const float bottom = std::floor(absY + finalHeight - margins[3]);
  const float offset = std::floor(scroll);
  constexpr float s = 1.0f / 2048.0f;
  Menu9Vertex quad[6];
  if (!boardMode && paperTexture >= 0) {
    const float w = std::min(finalWidth - 32.0f, 1256.0f);
    const float h = std::min(finalHeight, 1024.0f);
    Menu9BuildQuad(quad, absX, absY, absX + finalWidth - 32.0f, absY + finalHeight, 0.0f, 0.0f, 0.0f, 0.0f, w * s, h * s,
                   node);
    Menu9DrawQuad(paperTexture, quad, 6, sizeof quad, nullptr, nullptr);
    const float strip = std::min(w + 32.0f, 1256.0f);
    Menu9BuildQuad(quad, absX + finalWidth - 32.0f, absY, absX + finalWidth, absY + finalHeight, 0.0f, 0.0f, w * s, 0.0f,
                   strip * s, h * s, node);
    Menu9DrawQuad(paperTexture, quad, 6, sizeof quad, nullptr, nullptr);
  }
  const auto soft = [top, bottom](float y) {
    if (y < top - 32.0f || y >= bottom + 32.0f) return 0.0f;
    return std::min(std::min(y - (top - 32.0f), (bottom + 32.0f) - y) / 32.0f, 1.0f);
  };
  if (!ruleVertices) BuildRuleVertices();
  if (ruleVertices) {
    auto* v = reinterpret_cast<Menu9Vertex*>(ruleVertices);
    int32_t n = 0;
    for (const NoteDrawCue* cue = firstCue; cue; cue = cue->next) {
      if (cue->kind != kNoteCueRule) continue;
      const float y = top + cue->y - offset;
      const float w = cue->width < 0.0f ? right - (left + cue->x) : cue->width;
      const float c[4] = {cue->colour[0] * node[0], cue->colour[1] * node[1], cue->colour[2] * node[2],
                          cue->colour[3] * node[3] * soft(y)};
      n += Menu9BuildQuad(v + n, left + cue->x, y, left + cue->x + w, y + 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, c);
    }
    const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
    Menu9DrawQuad(canvas.defaultTexture ? canvas.defaultTexture() : 0, v, n, ruleVertexBytes, nullptr, nullptr);
  }
  for (NoteDrawCue* cue = firstCue; cue; cue = cue->next) {
    if (cue->kind == kNoteCueText || cue->kind == kNoteCueHeading) {
      const float y = top + cue->y - offset - (cue->kind == kNoteCueText ? 2.0f : 0.0f);
      if (soft(y) <= 0.0f && soft(y + cue->size) <= 0.0f) continue;
      const float x = left + cue->x;
      const float w = cue->width < 0.0f ? right - x : cue->width;
      const float c[4] = {cue->colour[0] * node[0], cue->colour[1] * node[1], cue->colour[2] * node[2],
                          cue->colour[3] * node[3]};
      if (cue->kind == kNoteCueText) {
        Menu9DrawText(x, y, w, cue->text, Menu9PackArgb(c), 1.0f, cue->size, cue->alignment, 0.0f, nullptr, nullptr,
                      false, 0);
      } else {
        const Menu9FadeWindow fade{top - 32.0f, top, bottom, bottom + 32.0f};
        Menu9DrawTitleBand(x, y, w, cue->text, fade, c);
      }
    } else if (cue->kind == kNoteCuePicture) {
      int32_t slot = cue->textureSlot;
      if (slot < 0 && cue->pictureName[0]) {
        Menu9AsyncTexture* t = Menu9FindAsyncTexture(AsyncTable(), cue->pictureName);
        if (t && t->state == kMenu9AsyncReady && t->slot >= 0) {
          slot = t->slot;
          Menu9TouchAsyncTexture(AsyncTable(), t);
          cue->fade = std::min(cue->fade + 0.2f, 1.0f);
        }
      }
      if (slot < 0) continue;
      const float x = left + cue->x;
      const float y = top + cue->y - (cue->fixed ? 0.0f : offset);
      const float grow = cue->overhang ? 32.0f : 0.0f;
      // Clipped vertically to the view, the texture coordinates cut alike.
      const float y0 = std::max(y, top - grow), y1 = std::min(y + cue->pictureHeight, bottom + grow);
      if (y1 <= y0 || cue->pictureHeight <= 0.0f) continue;
      const float tw = cue->textureSize[0] > 0.0f ? cue->textureSize[0] : 1.0f;
      const float th = cue->textureSize[1] > 0.0f ? cue->textureSize[1] : 1.0f;
      const float v0 = cue->source[1] + (cue->source[3] - cue->source[1]) * (y0 - y) / cue->pictureHeight;
      const float v1 = cue->source[1] + (cue->source[3] - cue->source[1]) * (y1 - y) / cue->pictureHeight;
      const float c[4] = {cue->colour[0] * node[0], cue->colour[1] * node[1], cue->colour[2] * node[2],
                          cue->colour[3] * node[3] * cue->fade};
      Menu9BuildQuad(quad, x, y0, x + cue->pictureWidth, y1, 0.0f, 0.0f, cue->source[0] / tw, v0 / th,
                     cue->source[2] / tw, v1 / th, c);
      Menu9DrawQuad(slot, quad, 6, sizeof quad, nullptr, nullptr);
    }
  }
}

// ---- Page builders --------------------------------------------------------------------------------

void CMenu9CampNoteContentObj::BuildDiaryPage() {
  const TextTables* t = NotesTables();
  const int32_t i = entry->source;
  if (t && t->stories && i >= 0 && i < t->storyCount) {
    const DiaryStory& story = t->stories[i];
    const bool sorted = story.flagA || story.flagB;
    const int32_t newest = NewestFlag(entry);
    int32_t row = 1;
    for (const DiaryEntry* line : ShownLines(story.entries, story.entryCount, sorted))
      row += AddTextLines(16.0f, Row(row), line->text, sorted && line->value == newest ? kNewest : nullptr, -1.0f, 0);
  }
  FillRules(0.0f, 0.0f, InnerWidth());
}

void CMenu9CampNoteContentObj::BuildQuestPage(bool board) {
  const TextTables* t = NotesTables();
  const int32_t i = entry->source;
  const float inner = InnerWidth();
  if (!t || !t->quests || i < 0 || i >= t->questCount) {
    FillRules(0.0f, 5.0f * kNoteRow, inner);
    return;
  }
  const QuestEntry& q = t->quests[i];
  const char* name = NoteNameText(q.values[10]);
  if (!NoteEmpty(name)) {
    char picture[260];
    SafeFormat(picture, sizeof picture, "visual/topic/quest/qs_%s.itp", name);
    AddAsyncPicture(picture, 0.0f, 0.0f, 256.0f, 192.0f, {0.0f, 0.0f, 256.0f, 192.0f, 256.0f, 256.0f}, nullptr, false,
                    false, false);
  }
  AddRule(0.0f, 0.0f, inner);
  AddRule(256.0f, Row(1), inner - 256.0f);
  AddTextLines(272.0f, Row(1), LiteralText(714), nullptr, 128.0f, 0);
  AddTextLines(408.0f, Row(1), name, nullptr, inner - 408.0f, 0);
  AddRule(256.0f, Row(2), inner - 256.0f);
  AddTextLines(272.0f, Row(2), LiteralText(715), nullptr, 128.0f, 0);
  static constexpr int32_t kBadgeOfState[6] = {4, 5, 3, 2, 1, 0};
  const int32_t state = QuestNoteState(i);
  if (state >= 0 && state < 6) {
    const float top = 96.0f + 32.0f * static_cast<float>(kBadgeOfState[state]);
    AddPicture(-1, 408.0f, Row(2) - 34.0f, 64.0f, 32.0f, {1712.0f, top, 1776.0f, top + 32.0f, 2048.0f, 2048.0f},
               nullptr);
    if (lastCue && lastCue->kind == kNoteCuePicture) {
      lastCue->textureSlot = paperTexture;
      lastCue->borrowed = 1;
    }
  }
  AddRule(256.0f, Row(3), inner - 256.0f);
  AddTextLines(272.0f, Row(3), LiteralText(716), nullptr, 128.0f, 0);
  const int32_t type = q.values[9];
  if (type >= 0 && type <= 2) AddTextLines(408.0f, Row(3), LiteralText(720 + type), nullptr, inner - 408.0f, 0);
  AddRule(0.0f, Row(4), inner);
  AddTextLines(272.0f, Row(4), LiteralText(717), nullptr, 128.0f, 0);
  AddTextLines(408.0f, Row(4), q.texts[3], nullptr, inner - 408.0f, 0);
  int32_t row = 5;
  if (!board && NoteFlag(q.values[0]) == 3 && q.values[4] >= 0 && NoteFlag(q.values[4]) != 0) {
    FillRules(0.0f, 5.0f * kNoteRow, inner);
    return;
  }
  AddHeading(0.0f, Row(row), LiteralText(718), 384.0f);
  ++row;
  for (int32_t k = 0; q.descriptions && k < q.descriptionCount; ++k, ++row)
    AddTextLines(16.0f, Row(row), q.descriptions[k], kNoteInk, inner - 16.0f, 0);
  if (!board) {
    const std::vector<const QuestState*> lines = ShownLines(q.states, q.stateCount, true);
    if (!lines.empty()) {
      AddHeading(0.0f, Row(row), LiteralText(719), 384.0f);
      ++row;
      const int32_t newest = NewestFlag(entry);
      for (const QuestState* line : lines) {
        AddTextLines(0.0f, Row(row), line->text, line->value == newest ? kNewest : nullptr, -1.0f, 0);
        ++row;
      }
    }
  }
  FillRules(0.0f, 5.0f * kNoteRow, inner);
}

void CMenu9CampNoteContentObj::BuildPersonPage() {
  const TextTables* t = NotesTables();
  const int32_t i = entry->source;
  const float inner = InnerWidth();
  if (!t || !t->persons || i < 0 || i >= t->personCount) {
    FillRules(408.0f, 0.0f, inner - 408.0f);
    return;
  }
  const PersonEntry& r = t->persons[i];
  const PersonEntry* latest = LatestPerson(&r);
  const char* name = NoteNameText(PersonNameKey(r));
  if (!NoteEmpty(name)) {
    char picture[260];
    SafeFormat(picture, sizeof picture, "visual/topic/person/ps_%s.itp", name);
    AddAsyncPicture(picture, -16.0f, -24.0f, 416.0f, 720.0f, {0.0f, 0.0f, 416.0f, 720.0f, 512.0f, 1024.0f}, nullptr,
                    true, false, true);
  }
  const int32_t n = AddTextLines(424.0f, 48.0f, r.text9, kNoteInk, -1.0f, 0) + 1;
  const int32_t c = n < 2 ? 1 : n + 1;
  // The skills need the defence skill table, which the notes do not read yet: none are listed.
  const int32_t d = c;
  int32_t row = c < d ? d + 1 : c;
  if (r.pairCount > 0) {
    AddHeading(408.0f, Row(row), LiteralText(708), 384.0f);
    ++row;
    int32_t shown = 0;
    for (int32_t e = 0; e < 4; ++e) {
      if (!r.pairFirst[e] || !r.pairSecond[e]) continue;
      ++shown;
      char number[64];
      CheckedFormat(number, sizeof number, LiteralText(709), {shown});
      AddTextLines(424.0f, Row(row), CopyText(number), kNoteInk, 52.0f, 0);
      if (GetNoteEntry(latest ? latest->number : i, false, e + 2)) {
        row += std::max(AddTextLines(480.0f, Row(row), r.pairFirst[e], kNoteInk, -1.0f, 0), 1);
        row += std::max(AddTextLines(480.0f, Row(row), r.pairSecond[e], kNoteInk, -1.0f, 0), 1);
      } else {
        row += std::max(AddTextLines(480.0f, Row(row), LiteralText(710), kNoteInk, -1.0f, 0), 1);
      }
    }
  }
  FillRules(408.0f, 0.0f, inner - 408.0f);
}

void CMenu9CampNoteContentObj::BuildMonsterPage() {
  const TextTables* t = NotesTables();
  const int32_t i = entry->source;
  const float inner = InnerWidth();
  const bool locked = (entry->flags & kNoteLocked) != 0;
  const MonsterLibEntry* r = t && t->monsters && i >= 0 && i < t->monsterCount ? &t->monsters[i] : nullptr;
  if (r && !locked && !NoteEmpty(r->texts[2])) {
    char picture[260];
    SafeFormat(picture, sizeof picture, "visual/topic/mons/%s.itp", r->texts[2]);
    AddAsyncPicture(picture, 0.0f, -32.0f, 512.0f, 512.0f, {0.0f, 0.0f, 512.0f, 512.0f, 512.0f, 512.0f}, nullptr, true,
                    false, false);
  }
  // The stats panel: rules, labels and, from the status record, the values.
  const float h = std::floor((inner - 528.0f) / 2.0f);
  for (int32_t row = 0; row < 5; ++row) {
    AddRule(528.0f, Row(row), h - 16.0f);
    AddRule(h + 528.0f, Row(row), h - 16.0f);
  }
  if (!locked && r) MonsterStatValues(*r, h);
  if (!locked) {
    AddTextLines(528.0f, Row(1), LiteralText(723), kNoteInk, 146.0f, 0);
    AddTextLines(h + 544.0f, Row(1), LiteralText(725), kNoteInk, 146.0f, 0);
    AddTextLines(528.0f, Row(2), LiteralText(724), kNoteInk, 146.0f, 0);
    AddTextLines(h + 544.0f, Row(2), LiteralText(726), kNoteInk, 146.0f, 0);
    AddTextLines(h + 544.0f, Row(3), LiteralText(727), kNoteInk, 146.0f, 0);
    AddTextLines(528.0f, Row(4), LiteralText(1398), kNoteInk, 146.0f, 0);
    AddTextLines(h + 544.0f, Row(4), LiteralText(728), kNoteInk, 146.0f, 0);
  }
  for (int32_t row = 6; row <= 10; ++row) AddRule(528.0f, Row(row), inner - 528.0f);
  FillRules(0.0f, 528.0f, inner);
  if (r && !locked) AddTextLines(16.0f, 528.0f, r->text7, kNoteInk, -1.0f, 0);
}

void CMenu9CampNoteContentObj::MonsterStatValues(const MonsterLibEntry& r, float h) {
  GameScene* scene = Menu9Scene();
  const GrowthRow* growth = r.status ? FindGrowthRow(Menu9Game(), r.status->typeId) : nullptr;
  if (!growth || !FindGrowthRow(Menu9Game(), 1)) return;
  // Each stat is a range: its ends at the low and the high end of the growth row, at the level
  // moved halfway towards the party's.
  LevelStatus low{}, high{};
  CalcLevelStats(scene, &low, r.status->typeId, 0.5f, 0.0f);
  CalcLevelStats(scene, &high, r.status->typeId, 0.5f, 1.0f);
  const auto value = [this, h](float x, int32_t row, float v) {
    char text[32];
    const long n = std::isfinite(v) ? std::lround(std::clamp(v, -999999999.0f, 999999999.0f)) : 0L;
    CheckedFormat(text, sizeof text, "%d", {static_cast<int32_t>(n)});
    AddTextLines(x, Row(row), text, kNoteInk, h - 198.0f, 2);
  };
  const auto mean = [](float a, float b) { return (a + b) / 2.0f; };
  value(694.0f, 1, static_cast<float>(low.level));
  value(h + 694.0f, 1, mean(low.maxHp, high.maxHp));
  value(694.0f, 2, mean(low.exp, high.exp));
  value(h + 694.0f, 2, mean(low.attack, high.attack));
  value(h + 694.0f, 3, std::max(mean(low.defence, high.defence), 0.0f));
  // The further stat is the row's first further value, which the level does not scale.
  value(694.0f, 4, growth->extra1);
}

void CMenu9CampNoteContentObj::BuildItemPage() {
  const float inner = InnerWidth();
  AddRule(0.0f, 0.0f, inner);
  const int32_t id = entry->source;
  const ItemEntry* item = Menu9ItemRecord(id);
  int32_t a = 4;
  if (item) {
    AddPicture(paperTexture, 16.0f, 0.0f, 144.0f, 144.0f, {1896.0f, 0.0f, 2048.0f, 152.0f, 2048.0f, 2048.0f}, nullptr);
    if (lastCue && lastCue->kind == kNoteCuePicture) lastCue->borrowed = 1;
    float uL = 0.0f, vT = 0.0f, uR = 0.0f, vB = 0.0f;
    const int32_t slot = GetIconUV(Menu9ItemIcon(*item), &uL, &vT, &uR, &vB, 0, 0);
    // The icon sheet stays the icon table's: the cue keeps no reference of its own.
    AddPicture(-1, 24.0f, 8.0f, 128.0f, 128.0f, {uL, vT, uR, vB, 1.0f, 1.0f}, nullptr);
    if (lastCue && lastCue->kind == kNoteCuePicture && slot >= 0) {
      lastCue->textureSlot = slot;
      lastCue->borrowed = 1;
    }
    const int32_t nameLines = std::max(AddTextLines(192.0f, Row(1), item->name, kNoteInk, -1.0f, 0), 1);
    // The third text column is the description; the second is a short line beside the name.
    const int32_t textLines = AddTextLines(192.0f, Row(1 + nameLines), item->text3, kNoteInk, -1.0f, 0);
    const int32_t n = std::max(3, nameLines + textLines);
    for (int32_t row = 1; row <= n; ++row) AddRule(Row(row) < 144.0f ? 176.0f : 0.0f, Row(row), inner);
    a = n + 1;
  }
  AddHeading(0.0f, Row(a), LiteralText(732), 384.0f);
  AddRule(0.0f, Row(a), inner);
  FillRules(0.0f, Row(a), inner);
}

void CMenu9CampNoteContentObj::BuildHelpPage() {
  const int32_t source = entry->source;
  const float a = InnerWidth();
  if (source >= kNoteTipSourceBase) {
    const TipsTable* tips = NotesTips();
    const int32_t n = source - kNoteTipSourceBase;
    if (!tips || !tips->idMap || !tips->records || n >= tips->idCapacity) return;
    const int32_t r = tips->idMap[n];
    if (r < 0 || r >= tips->count) return;
    const TipRecord& tip = tips->records[r];
    const char* picture = TipText(tips, tip.picture);
    if (NoteEmpty(picture)) return;
    const float b = std::floor(a / 2.0f);
    const float c = std::floor((InnerHeight() - b) / 2.0f) - 16.0f;
    char name[260];
    const char* background = TipText(tips, tip.picture2);
    if (!NoteEmpty(background)) {
      SafeFormat(name, sizeof name, "visual/tips/%s.itp", background);
      AddAsyncPicture(name, 0.0f, c, a, b, {0.0f, 0.0f, 2048.0f, 1024.0f, 2048.0f, 1024.0f}, nullptr, true, true, false);
    }
    if (!(entry->flags & kNoteLocked)) {
      SafeFormat(name, sizeof name, "visual/tips/%s.itp", picture);
      AddAsyncPicture(name, std::floor((a - 1024.0f) / 2.0f), std::floor((b - 512.0f) / 2.0f) + c, 1024.0f, 512.0f,
                      {0.0f, 0.0f, 1024.0f, 1024.0f, 1024.0f, 1024.0f}, nullptr, true, false, false);
    }
    return;
  }
  if (entry->flags & kNoteLocked) return;
  const TextTables* t = NotesTables();
  for (int32_t i = 0; t && t->manuals && i < t->manualCount; ++i) {
    const ManualEntry& m = t->manuals[i];
    if (m.values[1] != source || NoteEmpty(m.text3)) continue;
    char name[260];
    SafeFormat(name, sizeof name, "visual/help/%s.itp", m.text3);
    AddAsyncPicture(name, std::floor((a - 1024.0f) / 2.0f), std::floor((InnerHeight() - 736.0f) / 2.0f) - 16.0f,
                    1024.0f, 736.0f, {0.0f, 192.0f, 1024.0f, 928.0f, 1024.0f, 1024.0f}, nullptr, true, false, false);
    break;
  }
  // The manual page does not scroll.
  contentBottom = InnerHeight();
}
