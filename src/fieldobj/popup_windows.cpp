#include "fieldobj/popup_windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "chara/scene_access.h"
#include "fieldobj/fieldobj_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/map_tables.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "libmisc/tcmemmgr.h"
#include "party/party_skills.h"
#include "render/kernel/atode.h"
#include "table/balance.h"
#include "table/skill_equip.h"

namespace {

constexpr int32_t kSideLayoutRow = 144;

TCMemMgr& PopupPool() { return GamePool(kPoolPopWnd); }
PopupModule& PopupState() { return GetFieldObjArea().hud.popups; }
PopupWindow* PopupAt(int32_t i) { return static_cast<PopupWindow*>(PopupPool().items[i]); }

bool PopupsFull() { return !PopupPool().items || PopupPool().count >= kPopupCapacity; }

PopupWindow* NewPopup(int32_t kind) {
  void* block = MemCalloc(1, sizeof(PopupWindow));
  if (!block) {
    ErrorLog("TCMemMgr::Add() : p = NULL.\n");
    return nullptr;
  }
  auto* p = new (block) PopupWindow();
  p->kind = kind;
  return p;
}

// A refreshed banner (or co-op window) holds at full level instead of fading out.
void RefreshPopup(PopupWindow* p) {
  if (p->age > 10.0f) p->age = 17.0f - p->age;
  else p->age = std::min(p->age, 7.0f);
}

// A banner's turn begins, or comes back from its fade.
void StartBanner(PopupWindow* p, float dt) {
  if (p->slide <= 0.0f) p->slide = dt;
  else if (p->slide > 10.0f) p->slide = 17.0f - p->slide;
  else if (p->slide > 7.0f) p->slide = 7.0f;
}

bool SceneQuiet(const GameScene* scene) {
  const GameContext* c = scene->context;
  const uint32_t state = c ? c->sceneState.load(std::memory_order_relaxed) : 0u;
  return !scene->menuHandle && scene->menuType == 0 && (scene->byteFlags & 0x68) == 0 && (state & 0x200601u) == 0;
}

float PopupTextWidth(const char* text, float size) { return GetHudCanvas().measure && text ? GetHudCanvas().measure(text, size) : 0.0f; }

// A text at size, scaled down to fit maxWidth, centred on cx at y.
void CentredText(const char* text, float cx, float y, float size, float maxWidth, float alpha) {
  if (!GetHudCanvas().text || !text || !text[0]) return;
  const float w = PopupTextWidth(text, size);
  const float scale = w > maxWidth && w > 0.0f ? maxWidth / w : 1.0f;
  GetHudCanvas().text(text, cx - w * scale / 2.0f, y, size, scale, alpha);
}

const SkillEntry* SlotSkill(GameScene* scene, int32_t member, int32_t slot) {
  if (member < 0 || member >= kPartyMembers || slot < 0 || slot >= kMemberSkillSlots) return nullptr;
  const int32_t id = SkillSlotValue(scene, &scene->save.members[member].skillSlots[slot]);
  return id >= 0 ? SkillTableFind(scene, id) : nullptr;
}

void DrawSidePopup(GameScene* scene, PopupWindow* p, float v) {
  float x = 0.0f, y = 0.0f;
  HudAnchor(GetBalanceValue(kSideLayoutRow, 0), GetBalanceValue(kSideLayoutRow, 1),
            static_cast<int32_t>(GetBalanceValue(kSideLayoutRow, 2)),
            static_cast<int32_t>(GetBalanceValue(kSideLayoutRow, 3)), &x, &y);
  float a = v / 7.0f;
  if (p->age >= 90.0f) return;
  if (p->age < 10.0f || p->age >= 80.0f) {
    const float f = std::sqrt(p->age < 10.0f ? p->age / 10.0f : (90.0f - p->age) / 10.0f);
    x += (1.0f - f) * 224.0f;
    a *= f;
  }
  if (GetHudCanvas().colorRect) {
    const float panel[4] = {x + 48.0f, y, x + 448.0f, y + 96.0f};
    GetHudCanvas().colorRect(panel, 0x32373B, 0.8f * a);
  }
  const int32_t portrait = PartyPortrait(scene, p->subject);
  if (portrait >= 0 && GetHudCanvas().texRect) {
    // The white flash of ages 10 to 20 waits for the portraits themselves.
    const float texels[4] = {34.0f, 16.0f, 234.0f, 223.0f}, rect[4] = {x - 22.0f, y - 29.0f, x + 98.0f, y + 95.2f};
    float uv[4];
    HudTexelsToUv(portrait, texels, uv);
    GetHudCanvas().texRect(portrait, rect, uv, a, 0.0f, 0xFFFFFFFFu);
  }
  const int32_t pair = p->subType == 0 ? 3 : p->subType == 1 ? 0 : p->subType == 2 ? 1 : 2;
  const char* title = LiteralText(kSidePopupTexts + 2 * pair);
  // The message is made once, when the window first shows: a bad format logs once.
  if (!p->formatted) {
    p->formatted = 1;
    const char* format = LiteralText(kSidePopupTexts + 2 * pair + 1);
    const SkillEntry* skill = p->subType == 0 ? nullptr : SlotSkill(scene, p->subject, p->detail);
    const int32_t level =
        p->subType == 0 ? (p->subject >= 0 && p->subject < kPartyMembers ? scene->save.levelStatus[p->subject].level : 0)
                        : MemberSkillLevelValue(scene, p->subject, p->detail);
    if (format) FormatSidePopupText(p->text, sizeof p->text, format, p->subType, skill && skill->name ? skill->name : "", level);
  }
  const char* message = p->text;
  const float cx = x + 96.0f + 8.0f + 176.0f;
  CentredText(title, cx, y + 7.0f, 46.0f, 336.0f, a);
  CentredText(message, cx, y + 46.0f, 46.0f, 336.0f, a);
}

// The prompt banners and the requirement window belong to the field's HUD: they fade with it,
// so a menu or board that takes the field over (the HUD fades out) is not drawn over, and the
// map view (game flag 544), which shows the minimap in the HUD's place, hides them.
float HudShown(const GameScene* scene) {
  if (scene->context && scene->context->gameFlags[544] == 1) return 0.0f;
  return HudSubAlpha(scene) * std::clamp(scene->status.hudOpacity, 0.0f, 1.0f);
}

void DrawBanner(const GameScene* scene, const PopupWindow* p) {
  if (!(p->slide > 0.0f)) return;
  float x = 0.0f, y = 0.0f;
  HudAnchor(0.0f, -181.0f, 6, 1, &x, &y);
  const float size = 34.0f;
  float w = PopupTextWidth(p->text, size);
  const float scale = w > 612.0f ? 612.0f / w : 1.0f;
  w *= scale;
  const float alpha = HudShown(scene) * p->alpha;
  if (!(alpha > 0.0f)) return;
  if (GetHudCanvas().frameBox) {
    const float box[4] = {x - w / 2.0f - 20.0f, y, x + w / 2.0f + 20.0f, y + 40.0f};
    GetHudCanvas().frameBox(box, alpha);
  }
  if (GetHudCanvas().text && p->text[0]) GetHudCanvas().text(p->text, x - w / 2.0f, y + 18.0f - size / 2.0f, size, scale, alpha);
}

void DrawCoopRequirementPopup(const GameScene* scene, const PopupWindow* p, float v) {
  const float alpha = HudShown(scene) * v / 7.0f * p->alpha;
  if (alpha < 0.001f) return;
  int32_t count = 0;
  const CoopEventRecord* records = CoopEventRecords(&count);
  const CoopEventRecord* event = nullptr;
  for (int32_t i = 0; records && i < count; ++i)
    if (records[i].id == p->subject) event = &records[i];
  if (!event) return;
  float x = 0.0f, y = 0.0f;
  HudAnchor(-374.0f, 32.0f, 1, 0, &x, &y);
  if (GetHudCanvas().frameBox) {
    const float box[4] = {x - 32.0f, y, x - 32.0f + 372.0f, y + 170.0f};
    GetHudCanvas().frameBox(box, alpha);
  }
  char line[160];
  SafeFormat(line, sizeof line, "#990c%s", MapTableText(GetMapTable(MapTableKind::kCoop), event->name));
  if (GetHudCanvas().text) {
    const float w = PopupTextWidth(line, 48.0f);
    GetHudCanvas().text(line, x, y + 32.0f, 48.0f, w > 244.0f ? 244.0f / w : 1.0f, alpha);
  }
  if (GetHudCanvas().colorRect) {
    const float rule[4] = {x + 64.0f, y + 72.0f, x + 244.0f, y + 74.0f};
    GetHudCanvas().colorRect(rule, 0xFFFFFF, alpha);
  }
  if (!GetHudCanvas().text) return;
  const char* required = LiteralText(kCoopPopupTexts);
  const char* current = LiteralText(kCoopPopupTexts + 1);
  const char* unit = LiteralText(kCoopPopupTexts + 2);
  unit = unit ? unit : "";
  const int32_t have = scene->context ? scene->context->cooperationValue : 0;
  GetHudCanvas().text(required ? required : "", x, y + 80.0f, 40.0f, 1.0f, alpha);
  SafeFormat(line, sizeof line, "%2d%s", event->people, unit);
  GetHudCanvas().text(line, x + 232.0f, y + 80.0f, 40.0f, 1.0f, alpha);
  GetHudCanvas().text(current ? current : "", x, y + 112.0f, 40.0f, 1.0f, alpha);
  SafeFormat(line, sizeof line, "#%dc%2d#0C%s", have < event->people ? 900 : 999, have, unit);
  GetHudCanvas().text(line, x + 232.0f, y + 112.0f, 40.0f, 1.0f, alpha);
}

}  // namespace

int32_t PartyPortrait(const GameScene*, int32_t) { return -1; }

bool FormatSidePopupText(char* out, int32_t size, const char* format, int32_t subType, const char* name,
                         int32_t level) {
  if (!out || size <= 0) return false;
  const size_t n = static_cast<size_t>(size);
  if (subType == 0) return CheckedFormat(out, n, format, {level});
  if (subType == 2) return CheckedFormat(out, n, format, {name, level});
  return CheckedFormat(out, n, format, {name});
}

PopupWindow* PopWndPoolAdd(PopupWindow* popup) {
  if (!PopupPool().items) {
    if (popup) MemFree(popup);
    return nullptr;
  }
  return static_cast<PopupWindow*>(TCMemMgr::Add(&PopupPool(), popup));
}

int32_t AddPopupWindow(int32_t kind, int32_t subject, int32_t detail, int32_t subType) {
  SysLockGuard hold(&GetFieldObjArea().hud.addLock);
  if (PopupsFull()) return 0;
  for (int32_t i = 0; i < PopupPool().count; ++i) {
    const PopupWindow* p = PopupAt(i);
    if (p->kind == kind && p->subject == subject && p->detail == detail && p->subType == subType && p->age < 2.0f)
      return 0;
  }
  PopupWindow* p = NewPopup(kind);
  if (!p) return 0;
  p->subject = subject;
  p->detail = detail;
  p->subType = subType;
  return PopWndPoolAdd(p) ? 1 : 0;
}

int32_t AddPopupText(int32_t kind, const char* text) {
  SysLockGuard hold(&GetFieldObjArea().hud.addLock);
  if (PopupsFull() || !text) return 0;
  for (int32_t i = 0; i < PopupPool().count; ++i) {
    PopupWindow* p = PopupAt(i);
    if (p->queued || p->kind != kind || std::strncmp(p->text, text, 127) != 0) continue;
    if (kind == 3) {
      RefreshPopup(p);
      return 0;
    }
    if (p->age <= 0.0f) return 0;
  }
  PopupWindow* p = NewPopup(kind);
  if (!p) return 0;
  SafeCopyString(p->text, text, sizeof p->text);
  return PopWndPoolAdd(p) ? 1 : 0;
}

int32_t AddCoopRequirementPopup(int32_t eventId) {
  SysLockGuard hold(&GetFieldObjArea().hud.addLock);
  if (PopupsFull()) return 0;
  for (int32_t i = 0; i < PopupPool().count; ++i) {
    PopupWindow* p = PopupAt(i);
    if (p->queued || p->kind != 5 || p->subject != eventId) continue;
    RefreshPopup(p);
    return 0;
  }
  PopupWindow* p = NewPopup(5);
  if (!p) return 0;
  p->subject = eventId;
  return PopWndPoolAdd(p) ? 1 : 0;
}

void UpdatePopupWindows(GameScene* scene, float dt) {
  if (!scene || !PopupPool().items) return;
  PopupModule& m = PopupState();
  m.visibility = SceneQuiet(scene) ? std::min(m.visibility + dt, 7.0f) : std::max(m.visibility - dt, 0.0f);
  const float v = m.visibility;
  bool busySide = false, busyTimed = false, busyCoop = false;
  int32_t shown[2] = {};
  float highest[2] = {};
  PopupWindow* first[2] = {};
  AtodeRecord* atode = GetAtodeRecord();
  PopupWindow* ended[kPopupCapacity + 1];
  int32_t endedCount = 0;
  for (int32_t i = 0; i < PopupPool().count; ++i) {
    PopupWindow* p = PopupAt(i);
    if (p->queued) continue;
    const int32_t kind = p->kind;
    if (((kind == 0 || kind == 1) && busySide) || (kind == 2 && busyTimed) || (kind == 5 && busyCoop)) continue;
    p->idle += dt;
    if (v == 0.0f && kind >= 0 && kind <= 2) continue;
    p->age += dt;
    bool done = false;
    if (kind == 0 || kind == 1) {
      done = p->age >= 90.0f;
    } else if (kind == 2) {
      done = p->age >= 78.0f;
    } else if (kind == 3 || kind == 4) {
      const int32_t b = kind - 3;
      if (p->age < 17.0f) {
        if (!first[b]) first[b] = p;
        bool counted = false;
        if (p->slide <= 0.0f) {
          p->idle = 0.0f;
        } else if (p->slide < 7.0f) {
          p->slide = std::min(p->slide + dt, 7.0f);
          counted = true;
        } else if (p->slide == 7.0f) {
          counted = true;
        } else {
          p->slide += dt;
          if (p->slide >= 17.0f) p->slide = 0.0f;
          p->idle = 0.0f;
        }
        if (m.handOver[b] && p->age < 10.0f) {
          StartBanner(p, dt);
          counted = true;
          p->idle = 0.0f;
          m.handOver[b] = 0;
        }
        // The turn is over: it fades and hands over to the next banner.
        if (p->idle >= 60.0f || p->idle < 0.0f) {
          counted = false;
          p->idle = 0.0f;
          p->slide += dt;
          m.handOver[b] = 1;
        }
        if (counted) ++shown[b];
        const float level = p->age < 7.0f ? p->age : p->age <= 10.0f ? 7.0f : 17.0f - p->age;
        highest[b] = std::max(highest[b], level);
        p->alpha = highest[b] / 7.0f;
        if (p->slide < 7.0f) p->alpha *= p->slide / 7.0f;
        else if (p->slide >= 10.0f) p->alpha *= (17.0f - p->slide) / 7.0f;
      }
      if (p->age >= 17.0f) {
        p->alpha = 0.0f;
        done = true;
      }
    } else if (kind == 5) {
      if (p->age >= 17.0f) {
        p->alpha = 0.0f;
        done = true;
      } else {
        p->alpha = p->age < 7.0f ? p->age / 7.0f : p->age <= 10.0f ? 1.0f : (17.0f - p->age) / 7.0f;
      }
    } else {
      done = true;
    }
    if (done) {
      p->queued = 1;
      ended[endedCount++] = p;
    } else if (kind == 0 || kind == 1) {
      busySide = true;
    } else if (kind == 2) {
      busyTimed = true;
    } else if (kind == 5) {
      busyCoop = true;
    }
  }
  for (int32_t b = 0; b < 2; ++b)
    if (shown[b] == 0 && first[b]) StartBanner(first[b], dt);
  for (int32_t i = 0; i < endedCount; ++i) {
    if (atode) SetAtode(atode, kPopupWindowRelease, ended[i], 0);
    else RemovePopupWindow(ended[i]);
  }
}

void DrawPopupWindows(GameScene* scene, bool boardOver) {
  if (!scene || !PopupPool().items) return;
  const float v = PopupState().visibility;
  // These are drawn after the menus: a menu screen over the field covers the field's prompts.
  const bool menuOver = boardOver || scene->menuHandle != nullptr;
  for (int32_t i = 0; i < PopupPool().count; ++i) {
    PopupWindow* p = PopupAt(i);
    if (!(p->age > 0.0f) || p->queued) continue;
    if (v == 0.0f && p->kind != 3 && p->kind != 4) continue;
    if (menuOver && (p->kind == 3 || p->kind == 4)) continue;
    if (p->kind == 0 || p->kind == 1) DrawSidePopup(scene, p, v);
    else if (p->kind == 3 || p->kind == 4) DrawBanner(scene, p);
    else if (p->kind == 5) DrawCoopRequirementPopup(scene, p, v);
  }
}

void RemovePopupWindow(PopupWindow* popup) {
  if (popup && PopupPool().items) TCMemMgr::Remove(&PopupPool(), popup);
}

void ReleasePopupWindows() {
  if (!PopupPool().items) return;
  AtodeRecord* atode = GetAtodeRecord();
  for (int32_t i = PopupPool().count - 1; i >= 0; --i) {
    PopupWindow* p = PopupAt(i);
    if (atode) AtodeCancel(atode, kPopupWindowRelease, p);
    RemovePopupWindow(p);
  }
}

int32_t PopupWindowCount() { return PopupPool().items ? PopupPool().count : 0; }
PopupWindow* PopupWindowAt(int32_t index) {
  return index >= 0 && index < PopupWindowCount() ? PopupAt(index) : nullptr;
}
