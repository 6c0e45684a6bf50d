#include "field/item_palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "field/free_cursor.h"
#include "game/context_services.h"
#include "game/dialog_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/scene_state.h"
#include "libmisc/heap.h"
#include "party/glyph_draw.h"
#include "party/sys_icon.h"
#include "platform/action_bindings.h"
#include "platform/pad_state.h"
#include "render/draw2d/sprite2d.h"
#include "render/texture/tex_mgr.h"
#include "sound/sound.h"
#include "table/free_cursor.h"
#include "table/item_table.h"

namespace {

constexpr int32_t kLastItemId = 1115;
constexpr int32_t kRefRecords = 1000;
constexpr uint32_t kContextNoFieldUi = 0x8000000u;
constexpr uint32_t kPadDirectionBits = 0x3C00u;
constexpr int32_t kActionLeft = 8, kActionRight = 9, kActionUse = 10, kActionLook = 11;
constexpr int32_t kSeMove = 1001, kSeBuzzer = 1005, kSeLook = 1013, kSeUse = 999;
constexpr int32_t kQueuedTextBytes = 64;  // queued names are cut to 63 characters

GameContext* ContextOf(const ItemPalette* palette) { return palette->scene ? palette->scene->context : nullptr; }

int32_t Count(GameScene* scene, int32_t id) { return GetBagCount(scene, id); }

const ItemEntry* EntryOf(GameScene* scene, int32_t id) {
  return id >= 0 && id <= kLastItemId ? PartyItemEntry(scene, id) : nullptr;
}

// The first field of the item's detail record, for the detail layout that has one.
const char* EventNameOf(const ItemEntry* entry) {
  if (!entry || entry->detailKind != 8 || !entry->detail) return nullptr;
  return static_cast<const ItemDetailC*>(entry->detail)->eventName;
}

void Queue(GameContext* context, const char* format, const char* name) {
  char text[kQueuedTextBytes];
  std::snprintf(text, sizeof text, format, name ? name : "");
  PostObjectEvent(context, text, nullptr);
}

bool Newly(int32_t action) { return CheckAction(GetActionBindings(), action, kCheckPressed) != 0; }

// Moves value toward target by max(half the distance, 0.5) x step; snaps on reaching or passing
// it, or when closer than 0.0001.
float Ease(float value, float target, float step) {
  const float d = target - value;
  if (std::fabs(d) < 0.0001f) return target;
  const float move = std::max(std::fabs(d) * 0.5f, 0.5f) * step;
  if (move >= std::fabs(d)) return target;
  return value + (d > 0.0f ? move : -move);
}

// The script the selected free-cursor target gives the item: its pair for the id, else its
// default; null or empty when it has none.
const char* TargetScriptFor(const FreeCursorState& cursor, int32_t id) {
  const FreeCursorBox* entry = cursor.selectedEntry;
  if (!entry) return nullptr;
  for (int32_t i = 0; i < entry->pairCount; ++i)
    if (entry->pairs[i].value == id) return entry->pairs[i].text;
  return entry->texts[3];
}

}  // namespace

void InitItemPalette(ItemPalette* palette, GameScene* scene) {
  *palette = ItemPalette{};
  palette->scene = scene;
  std::fill(std::begin(palette->items), std::end(palette->items), -1);
  palette->infoItem = -1;
  RefreshItemPaletteList(palette);
}

bool ItemPaletteFinished(const ItemPalette* palette) {
  GameContext* context = ContextOf(palette);
  return (!context || GetFlag(context, kItemPaletteFlag) == 0) && palette->alpha <= 0.0f;
}

void RefreshItemPaletteList(ItemPalette* palette) {
  GameScene* scene = palette->scene;
  int32_t kept = 0;
  for (int32_t i = 0; i < kItemPaletteSlots; ++i) {
    const int32_t id = palette->items[i];
    if (id >= 0 && id <= kLastItemId && Count(scene, id) > 0) palette->items[kept++] = id;
  }
  std::fill(palette->items + kept, std::end(palette->items), -1);
  GameContext* context = ContextOf(palette);
  const ItemTable* table = context ? context->items.get() : nullptr;
  if (!table || !table->entries) return;
  for (int32_t r = 0; r < kRefRecords && kept < kItemPaletteSlots; ++r) {
    const ItemEntry* entry = table->refs[r].entry;
    if (!entry || entry->type != kItemPaletteType || entry->id < 0 || entry->id > kLastItemId) continue;
    if (Count(scene, entry->id) <= 0) continue;
    if (std::find(palette->items, palette->items + kept, entry->id) != palette->items + kept) continue;
    palette->items[kept++] = entry->id;
  }
}

void MoveItemPaletteCursor(ItemPalette* palette, bool right) {
  int32_t n = 0;
  while (n < kItemPaletteSlots && palette->items[n] > 0) ++n;
  PlaySE(kSeMove, nullptr);
  const int32_t m = std::max(n, kItemPaletteVisible);
  if (right) palette->cursor = palette->cursor + 1 >= m ? 0 : palette->cursor + 1;
  else palette->cursor = palette->cursor <= 0 ? m - 1 : palette->cursor - 1;
}

void UseItemPaletteEntry(ItemPalette* palette, bool look) {
  GameScene* scene = palette->scene;
  GameContext* context = ContextOf(palette);
  const int32_t id = palette->cursor >= 0 && palette->cursor < kItemPaletteSlots ? palette->items[palette->cursor] : -1;
  const ItemEntry* entry = EntryOf(scene, id);
  if (!entry || !context) {
    PlaySE(kSeBuzzer, nullptr);
    return;
  }
  const char* name = EventNameOf(entry);
  if (look) {
    PlaySE(kSeLook, nullptr);
    Queue(context, "item:%s_look", name);
    return;
  }
  PlaySE(kSeUse, nullptr);
  FreeCursorState& cursor = scene->freeCursor;
  if (cursor.active && cursor.selectedEntry) {
    const char* script = TargetScriptFor(cursor, id);
    if (script && script[0]) {
      PostObjectEvent(context, script, nullptr);
      // SetFlag refuses numbers outside the flag array with its own message.
      SetFlag(context, cursor.flagNumber, 3);
      EndFreeCursor(&cursor);
      return;
    }
  }
  Queue(context, "item:%s", name);
}

void UpdateItemPalette(ItemPalette* palette, float step) {
  GameScene* scene = palette->scene;
  GameContext* context = ContextOf(palette);
  if (!scene || !context) return;
  const bool freeCursorTurn = scene->freeCursor.active && !(context->sceneState.load() & kContextNoFieldUi);
  const bool shows = GetFlag(context, kItemPaletteFlag) != 0 && (SceneStateAllows(context, kAllowAll) || freeCursorTurn);
  if (!shows) {
    if (palette->alpha > 0.0f) {
      palette->timer += step;
      palette->alpha -= step * 0.1f;
      if (palette->alpha <= 0.0f) palette->alpha = palette->timer = 0.0f;
    }
    return;
  }
  palette->timer += step;
  palette->alpha = std::min(palette->alpha + step * 0.1f, 1.0f);
  if (Newly(kActionLeft)) MoveItemPaletteCursor(palette, false);
  else if (Newly(kActionRight)) MoveItemPaletteCursor(palette, true);
  if (Newly(kActionUse)) UseItemPaletteEntry(palette, false);
  else if (Newly(kActionLook)) UseItemPaletteEntry(palette, true);
  // The bar owns the shoulder and direction input of this frame.
  if (PadState* pad = context->padState) {
    pad->buttons &= ~kPadDirectionBits;
    pad->leftX = pad->leftY = pad->rightX = pad->rightY = 0;
  }
  RefreshItemPaletteList(palette);
  // Name pop-up.
  const int32_t shown = palette->cursor >= 0 && palette->cursor < kItemPaletteSlots ? palette->items[palette->cursor] : -1;
  palette->infoTimer -= step;
  if (palette->infoItem == shown && palette->infoTimer > 0.0f) {
    palette->infoAlpha = std::min(palette->infoAlpha + step * 0.25f, 1.0f);
  } else {
    palette->infoAlpha = std::max(palette->infoAlpha - step * 0.25f, 0.0f);
    if (palette->infoAlpha <= 0.0f && palette->infoItem != shown) {
      palette->infoTimer = kItemPaletteInfoTicks;
      palette->infoItem = shown;
    }
  }
  // Scrolling.
  if (palette->cursor < palette->first) palette->first = palette->cursor;
  else if (palette->cursor >= palette->first + kItemPaletteVisible) palette->first = palette->cursor - (kItemPaletteVisible - 1);
  palette->smoothedFirst = Ease(palette->smoothedFirst, static_cast<float>(palette->first), step);
  palette->smoothedCursor = Ease(palette->smoothedCursor, static_cast<float>(palette->cursor - palette->first), step);
}

int32_t LayoutItemPalette(const ItemPalette* palette, float bx, float by, float (*measure)(const char* text, float size),
                          ItemPaletteSprite* out) {
  if (!palette || palette->alpha <= 0.0f) return 0;
  int32_t n = 0;
  const auto sheet = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, float alpha,
                         float angle, uint32_t argb) {
    out[n++] = ItemPaletteSprite{ItemPalettePiece::kSheet, x0, y0, x1, y1, u0, v0, u1, v1, alpha, angle, argb, 0, 0.0f};
  };
  GameScene* scene = palette->scene;
  const float a = palette->alpha;
  // 1. Slots, the ones scrolled past either end fading out.
  const int32_t base = static_cast<int32_t>(palette->smoothedFirst + 0.0001f);
  for (int32_t k = base - 1; k <= base + kItemPaletteVisible; ++k) {
    if (k < 0 || k >= kItemPaletteSlots) continue;
    const float h = static_cast<float>(k) - palette->smoothedFirst;
    const float slotAlpha = h < 0.0f ? (h + 1.0f) * a : h > 9.0f ? (10.0f - h) * a : a;
    if (slotAlpha < 0.001f) continue;
    const float x = (h - 5.0f) * 84.0f + bx + 2.0f, y = by - 96.0f;
    uint32_t colour = k == palette->cursor ? 0xFFFFFFFFu : 0xFFCFCFCFu;
    const ItemEntry* entry = scene ? EntryOf(scene, palette->items[k]) : nullptr;
    if (!entry) {
      uint32_t dim = colour & 0xFF000000u;
      for (int32_t shift = 0; shift < 24; shift += 8) dim |= (((colour >> shift) & 0xFFu) * 175u / 255u) << shift;
      colour = dim;
    }
    const float shown = std::min(slotAlpha, 1.0f);
    sheet(x, y, x + 80.0f, y + 80.0f, 0.0f, 0.0f, 80.0f, 80.0f, shown, 0.0f, colour);
    if (entry)
      out[n++] = ItemPaletteSprite{ItemPalettePiece::kItemIcon, x + 8.0f, y + 8.0f, x + 72.0f, y + 72.0f, 0, 0, 0, 0,
                                   shown, 0.0f, 0xFFFFFFFFu, entry->value7, 4.0f};
  }
  // 2. The cursor, wobbling.
  const float cx = (palette->smoothedCursor - 5.0f) * 84.0f + bx + 2.0f, cy = by - 96.0f;
  sheet(cx, cy, cx + 80.0f, cy + 80.0f, 80.0f, 0.0f, 160.0f, 80.0f, std::min(a, 1.0f),
        std::sin(0.05f * palette->timer) * 0.20944057f, 0xFFFFFFFFu);
  // 3. Use and examine hints.
  for (int32_t i = 0; i < 2; ++i) {
    const float x = bx - 452.0f + 64.0f * static_cast<float>(i), y = by - 152.0f;
    out[n++] = ItemPaletteSprite{ItemPalettePiece::kPadGlyph, x, y, x + 48.0f, y + 48.0f, 0, 0, 0, 0, a, 0.0f,
                                 0xFFFFFFFFu, 10 + i, 3.0f};
  }
  // 4. The name pop-up: a three-piece panel and the name centred on bx, narrowed to 256 units.
  const float popup = palette->infoAlpha * a;
  const ItemEntry* info = scene ? EntryOf(scene, palette->infoItem) : nullptr;
  if (!info || popup <= 0.0f) return n;
  const float top = by - 152.0f, bottom = top + 48.0f;
  sheet(bx - 176.0f, top, bx - 164.0f, bottom, 4.0f, 212.0f, 16.0f, 236.0f, popup, 0.0f, 0xFFFFFFFFu);
  sheet(bx - 164.0f, top, bx + 164.0f, bottom, 16.0f, 212.0f, 48.0f, 236.0f, popup, 0.0f, 0xFFFFFFFFu);
  sheet(bx + 164.0f, top, bx + 176.0f, bottom, 48.0f, 212.0f, 60.0f, 236.0f, popup, 0.0f, 0xFFFFFFFFu);
  const float width = measure && info->name ? measure(info->name, 48.0f) : 0.0f;
  const float size = width > 256.0f ? 48.0f * 256.0f / width : 48.0f;
  const float shownWidth = std::min(width, 256.0f);
  out[n++] = ItemPaletteSprite{ItemPalettePiece::kName, bx - shownWidth * 0.5f, top + (48.0f - size) * 0.5f,
                               bx + shownWidth * 0.5f, top + (48.0f + size) * 0.5f, 0, 0, 0, 0, popup, 0.0f,
                               0xFFE2CF96u, info->id, size};
  return n;
}

void DrawItemPalette(GameContext* context, const ItemPalette* palette) {
  if (!context || !palette || palette->alpha <= 0.0f) return;
  float bx = 0.0f, by = 0.0f;
  HudAnchor(0.0f, 0.0f, 6, 1, &bx, &by);
  ItemPaletteSprite sprites[kItemPaletteMaxSprites];
  const auto measure = [](const char* text, float size) {
    float width = 0.0f, lineHeight = 0.0f;
    int32_t lines = 0;
    uint8_t raised = 0;
    DialogMeasure(text, size, &width, &lines, &lineHeight, &raised);
    return width;
  };
  const int32_t n = LayoutItemPalette(palette, bx, by, measure, sprites);
  CTexMgr* textures = context->textures;
  const int32_t sheet = context->fieldIconTexture;
  const float w = sheet >= 0 && textures ? static_cast<float>(TexWidth(textures, sheet)) : 0.0f;
  const float h = sheet >= 0 && textures ? static_cast<float>(TexHeight(textures, sheet)) : 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const ItemPaletteSprite& s = sprites[i];
    switch (s.piece) {
      case ItemPalettePiece::kSheet:
        if (w > 0.0f && h > 0.0f)
          DrawTexRect(textures, sheet, s.x0, s.y0, s.x1, s.y1, s.u0 / w, s.v0 / h, s.u1 / w, s.v1 / h, s.alpha, s.angle,
                      s.argb, 0);
        break;
      case ItemPalettePiece::kItemIcon:
        DrawSysIcon(s.number, s.x0, s.y0, s.alpha, (s.x1 - s.x0) / 16.0f, 0xFFFFFFFFu, 0);
        break;
      case ItemPalettePiece::kPadGlyph:
        DrawPadGlyph(s.number, s.x0, s.y0, s.alpha, s.size, -1, 0);
        break;
      case ItemPalettePiece::kName: {
        const ItemEntry* info = EntryOf(palette->scene, s.number);
        if (info && info->name) DialogDrawText(s.x0, s.y0, info->name, s.size, s.alpha, -1, 0, s.argb);
        break;
      }
    }
  }
}

void ItemPaletteSceneStep(GameScene* scene, float step) {
  if (!scene || !scene->context) return;
  if (ItemPalette* palette = scene->itemPalette) {
    UpdateItemPalette(palette, step);
    if (ItemPaletteFinished(palette)) {
      MemFree(palette);
      scene->itemPalette = nullptr;
    }
  } else if (GetFlag(scene->context, kItemPaletteFlag) != 0) {
    palette = static_cast<ItemPalette*>(MemCalloc(1, sizeof(ItemPalette)));
    if (!palette) return;
    InitItemPalette(palette, scene);
    scene->itemPalette = palette;
  }
}
