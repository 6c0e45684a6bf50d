#include "ui/popups/battle_popup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/scene_access.h"
#include "game/context_services.h"
#include "game/game_scene.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/node.h"
#include "render/kernel/atode.h"
#include "ui/ui_area.h"

namespace {

TCMemMgr& BattlePopupPool() { return GamePool(kPoolBattlePopup); }

CBattlePopup* BattlePopupAt(int32_t i) { return static_cast<CBattlePopup*>(BattlePopupPool().items[i]); }

void CopyLine(char* out, const char* text) {
  std::memset(out, 0, kBattlePopupLineBytes);
  if (text) std::strncpy(out, text, kBattlePopupLineBytes - 1);
}

float BattlePopupMeasure(const char* text, float size) {
  const PopupCanvas& c = GetFrontEndArea().canvas;
  return c.measure ? c.measure(c.user, text, size) : 0.0f;
}

// Drawn frames may still hold the record: the release pass frees it.
void QueueRelease(CBattlePopup* p) {
  p->dead = 1;
  SetAtode(kBattlePopupRelease, p, 1);
}

// The record is stopped and queued at once (owner gone, area change).
void EndNow(CBattlePopup* p) {
  p->elapsed = static_cast<float>(p->lifetime);
  p->alpha = 0.0f;
  p->owner = nullptr;
  QueueRelease(p);
}

bool Position(CCharMgr* chr, Vec4* out) {
  if (!chr) return false;
  *out = *chr->GetPos();
  return true;
}

// The head node's world position; false when the character keeps no head node.
bool HeadPosition(CCharMgr* chr, Vec4* out) {
  if (!chr || !chr->m_headNode) return false;
  const Matrix44& m = chr->m_headNode->m_worldmatrix;
  *out = Vec4{m.m[12], m.m[13], m.m[14], 0.0f};
  return true;
}

void SizeKind5Line(CBattlePopup* p, int32_t index, const char* text) {
  CopyLine(p->lines[index], text);
  CutAtLineBreak(p->lines[index]);
  p->height += 30.0f;
  p->width = std::max(p->width, BattlePopupMeasure(p->lines[index], 28.0f) + 64.0f);
}

void Size(CBattlePopup* p, const char* line2, const char* line3, const void* extra) {
  switch (p->kind) {
    case 0: {
      p->width = std::max(BattlePopupMeasure(p->owner->m_name, 36.0f) + 80.0f, BattlePopupMeasure(p->lines[0], 36.0f) + 64.0f);
      p->height = 100.0f;
      const char* more[2] = {line2, line3};
      for (int32_t i = 0; i < 2; ++i) {
        if (!more[i]) continue;
        CopyLine(p->lines[1 + i], more[i]);
        p->height = 137.0f;
        p->width = std::max(p->width, BattlePopupMeasure(p->lines[1 + i], 36.0f) + 64.0f);
      }
      break;
    }
    case 5: {
      CutAtLineBreak(p->lines[0]);
      p->height = 92.0f;
      p->width = std::max(0.0f, BattlePopupMeasure(p->lines[0], 28.0f) + 64.0f);
      if (line2 && !(line2[0] == 0 && (!line3 || line3[0] == 0))) {
        SizeKind5Line(p, 1, line2);
        if (line3 && line3[0]) SizeKind5Line(p, 2, line3);
      }
      p->radiusSq = extra ? *static_cast<const float*>(extra) : kBattlePopupDefaultRadiusSq;
      break;
    }
    case 6:
      if (extra) std::memcpy(&p->layout, extra, sizeof p->layout);
      p->width = BattlePopupMeasure(p->lines[0], p->layout.size) * p->layout.scale;
      p->height = 0.0f;
      break;
    default:
      break;
  }
}

}  // namespace

void CutAtLineBreak(char* text) {
  if (!text) return;
  size_t i = 0;
  while (text[i]) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n' || (c == '\\' && text[i + 1] == 'n')) {
      text[i] = 0;
      return;
    }
    if ((c & 0xC0) == 0x80) {
      ErrorLog("this code isn't UTF 1st byte code.\n");
      ++i;
      continue;
    }
    size_t n = 1;
    if (c >= 0x80) {
      n = 0;
      for (unsigned char b = c; b & 0x80; b = static_cast<unsigned char>(b << 1)) ++n;
    }
    // Never step over the terminator of a cut multi-byte sequence.
    for (size_t k = 0; k < n && text[i]; ++k) ++i;
  }
}

void BattlePopupAdd(int32_t kind, CCharMgr* owner, const char* line1, const char* line2, const char* line3,
                    int32_t lifetime, const void* extra) {
  if (kind != 6 && !owner) return;
  TCMemMgr& pool = BattlePopupPool();
  CBattlePopup* p = nullptr;
  if (kind != 6) {
    for (int32_t i = 0; i < pool.count && !p; ++i)
      if (!BattlePopupAt(i)->dead && BattlePopupAt(i)->kind == kind && BattlePopupAt(i)->owner == owner) p = BattlePopupAt(i);
  }
  if (!p) {
    auto* fresh = static_cast<CBattlePopup*>(MemCalloc(1, sizeof(CBattlePopup)));
    if (!TCMemMgr::Add(&pool, fresh)) return;
    p = fresh;
    p->owner = owner;
    Vec4 head;
    p->hasHead = HeadPosition(owner, &head);
  }
  std::memset(p->lines, 0, sizeof p->lines);
  p->dead = 0;
  p->lifetime = lifetime;
  p->elapsed = 0.0f;
  CopyLine(p->lines[0], line1);
  p->kind = kind;
  Size(p, line2, line3, extra);
}

void BattlePopupUpdate(float dt) {
  TCMemMgr& pool = BattlePopupPool();
  // A record queued for release may be removed inside the walk (immediate release): walk a copy.
  CBattlePopup* records[65];
  const int32_t count = std::min<int32_t>(pool.count, 65);
  for (int32_t i = 0; i < count; ++i) records[i] = BattlePopupAt(i);
  for (int32_t i = 0; i < count; ++i) {
    CBattlePopup* p = records[i];
    if (p->dead) continue;
    if (p->kind == 5) {
      CCharMgr* leader = SceneLeader(CurrentScene());
      Vec4 a, b;
      if (!p->owner) {
        p->lifetime = 0;
      } else if (leader) {
        if (Position(leader, &a) && Position(p->owner, &b)) {
          const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
          if (dx * dx + dy * dy + dz * dz >= p->radiusSq) p->lifetime = 0;
        }
      } else if (p->lifetime < 0) {
        p->lifetime = 0;
      }
    }
    if (p->elapsed == 0.0f) {
      p->alpha = std::min(1.0f, p->alpha + 0.1f * dt);
      if (p->alpha >= 1.0f) p->elapsed = 1.0f;
    } else if (p->kind == 5 && p->lifetime < 0) {
      // Shown until the leader leaves the radius.
    } else if (p->elapsed < static_cast<float>(p->lifetime)) {
      const float step = p->owner ? p->owner->m_frameFactor : dt;
      p->elapsed += step;
    } else {
      if (p->alpha <= 0.0f) {
        QueueRelease(p);
        continue;
      }
      p->alpha = std::max(0.0f, p->alpha - 0.1f * dt);
    }
  }
}

void BattlePopupFinish(int32_t kind, CCharMgr* owner) {
  TCMemMgr& pool = BattlePopupPool();
  for (int32_t i = 0; i < pool.count; ++i) {
    CBattlePopup* p = BattlePopupAt(i);
    if (owner && p->owner != owner) continue;
    if (p->kind != kind) continue;
    p->elapsed = static_cast<float>(p->lifetime);
  }
}

void BattlePopupRemove(CBattlePopup* record) { TCMemMgr::Remove(&BattlePopupPool(), record); }

void BattlePopupOwnerGone(CCharMgr* owner) {
  if (!owner) return;
  TCMemMgr& pool = BattlePopupPool();
  for (int32_t i = pool.count - 1; i >= 0; --i) {
    CBattlePopup* p = BattlePopupAt(i);
    if (p->owner == owner && !p->dead) EndNow(p);
  }
}

void BattlePopupEndAll() {
  TCMemMgr& pool = BattlePopupPool();
  for (int32_t i = pool.count - 1; i >= 0; --i)
    if (i < pool.count && !BattlePopupAt(i)->dead) EndNow(BattlePopupAt(i));
}

void BattlePopupDraw(int32_t dim) {
  const PopupCanvas& c = GetFrontEndArea().canvas;
  TCMemMgr& pool = BattlePopupPool();
  // The scene's HUD fade is the pop-ups' 2D alpha; no scene shows none.
  const GameScene* scene = CurrentScene();
  const float alpha2d = scene ? std::clamp(scene->status.hudOpacity, 0.0f, 1.0f) : 0.0f;
  const uint32_t g = static_cast<uint32_t>(255 - 12 * std::min(std::max(dim, 0), 10));
  const uint32_t nameColour = 0xFF000000u | g << 16 | g << 8 | g / 2;
  const uint32_t textColour = 0xFF000000u | g << 16 | g << 8 | g;
  const ScreenRect screen{0.0f, 0.0f, 1920.0f, 1080.0f};
  for (int32_t i = 0; i < pool.count; ++i) {
    const CBattlePopup* p = BattlePopupAt(i);
    if (p->dead || p->alpha <= 0.0f) continue;
    const float a = p->alpha * alpha2d;
    if (p->kind == 6) {
      if (p->layout.plateTexture > 0 && c.plate) c.plate(c.user, p->layout.plate, p->layout.plateTexture, p->alpha);
      if (c.text) c.text(c.user, p->layout.x, p->layout.y, p->lines[0], p->layout.size, p->layout.scale,
                         0xFF000000u | p->layout.colour, a);
      continue;
    }
    if (p->kind != 0 && p->kind != 5) continue;
    Vec4 anchor{};
    if (!(p->hasHead && HeadPosition(p->owner, &anchor)) && !Position(p->owner, &anchor))
      continue;
    anchor.z += 0.4f;
    Vec4 lower = anchor;
    lower.z -= 0.6f;
    float ax = 0, ay = 0, lx = 0, ly = 0;
    if (!c.project) continue;
    const bool front = c.project(c.user, anchor, screen, false, &ax, &ay);
    c.project(c.user, lower, screen, false, &lx, &ly);
    if (p->kind == 5) {
      if (!front || p->owner->m_drawAlpha < 0.5f) continue;
    }
    const float H = std::max(p->height, 112.0f);
    const float W = std::max(p->width, 192.0f);
    float top = ay - H;
    float left = ax - W * 0.5f;
    bool tailUp = false;
    if (top < 64.0f) {
      top = ly;
      left = lx - W * 0.5f;
      tailUp = true;
    }
    if (c.bubble) c.bubble(c.user, left, top, W, H, a, p->kind, tailUp);
    if (!c.text) continue;
    if (p->kind == 0) {
      c.text(c.user, left + 24.0f, top + 14.0f, p->owner->m_name, 36.0f, 2.0f, nameColour, a);
      for (int32_t k = 0; k < 3; ++k)
        if (p->lines[k][0]) c.text(c.user, left + 32.0f, top + 32.0f + 30.0f * k, p->lines[k], 36.0f, 2.25f, textColour, a);
    } else {
      for (int32_t k = 0; k < 3; ++k)
        if (p->lines[k][0]) c.text(c.user, left + 32.0f, top + 32.0f + 30.0f * k, p->lines[k], 28.0f, 1.75f, textColour, a);
    }
  }
}
