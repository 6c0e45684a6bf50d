// The HUD's party pieces: the flash-move and flash-guard gauges, the leader's status frame with
// the members' bars below it, and the skill palette.
#include <algorithm>
#include <cmath>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/char_status.h"
#include "fieldobj/ripples.h"
#include "game/hud_anchor.h"
#include "game/member_chr_hooks.h"
#include "libmisc/literal.h"
#include "party/hud_widgets.h"
#include "party/member_face.h"
#include "party/party_levels.h"
#include "party/party_skills.h"
#include "party/sys_icon.h"
#include "table/skill_equip.h"
#include "ui/hud/hud_draw.h"
#include "ui/hud/hud_parts.h"

int32_t AttackKindOf(const PartyMemberRecord* record) {
  switch (record ? record->attackType : 0) {
    case 24: return 1;
    case 25: return 2;
    case 26: return 4;
    case 67: return 7;
    default: return 0;
  }
}

namespace {

using namespace hud;

constexpr int32_t kFlashMoveBonus = 48, kFlashGuardBonus = 56;

// The member record of a party character, or null.
PartyMemberRecord* MemberRecordOf(GameScene* scene, SceneObject* chr) {
  const int32_t m = chr ? chr->TypeId() - 1 : -1;
  return m >= 0 && m < kPartyMembers ? &scene->save.members[m] : nullptr;
}

// ---- Flash gauges ----

struct FlashSprites {
  float plate[4], bar[4], bracket[4], glowBar[4], glowBracket[4];
};
constexpr FlashSprites kGuardSprites{{200, 624, 416, 664}, {480, 432, 480, 528}, {512, 896, 544, 976},
                                     {240, 528, 480, 624}, {208, 756, 240, 788}};
constexpr FlashSprites kMoveSprites{{200, 664, 416, 704}, {480, 240, 480, 336}, {480, 896, 512, 976},
                                    {240, 336, 480, 432}, {176, 756, 208, 788}};

void FlashGauge(GameScene* scene, const FlashSprites& s, bool guard, float f, float alpha, float title, float time,
                float X, float C) {
  const int32_t sheet = GetHudSheets().battle;
  if (title > 0.0f) {
    const float t = -(title - 30.0f) / 30.0f;
    const float offset = guard ? 64.0f * t * std::fabs(t) : 64.0f * t * t * t;
    const float a = std::min(1.0f, (30.0f - std::fabs(title - 30.0f)) * 0.1f) * alpha;
    Rects<1> plate;
    plate.Add(X - 108.0f + offset, C - 40.0f, X + 108.0f + offset, C, s.plate[0], s.plate[1], s.plate[2], s.plate[3],
              AlphaTrunc(a));
    plate.Draw(sheet);
  }
  const float L = 400.0f * f, S = X - L / 2.0f;
  const float H = 320.0f - 280.0f * std::min(1.0f, std::max(0.0f, std::pow(f, 0.333f)));
  const auto layer = [&](const float* bar, const float* bracket, float a) {
    Rects<3> r;
    const uint8_t b = AlphaTrunc(a);
    // The bar's texels shrink with it from the left.
    const float u0 = bar[0] == bar[2] ? bar[2] - 240.0f * f : bar[0];
    r.Add(S, C - 48.0f, S + L, C + 48.0f, u0, bar[1], bar[2], bar[3], b);
    r.Add(S - 16.0f, C - H / 2.0f, S + 16.0f, C + H / 2.0f, bracket[0], bracket[1], bracket[2], bracket[3], b);
    r.Add(S + L - 16.0f, C - H / 2.0f, S + L + 16.0f, C + H / 2.0f, bracket[0], bracket[1], bracket[2], bracket[3], b);
    r.Draw(sheet);
  };
  layer(s.bar, s.bracket, alpha);
  const float speed = scene->status.gameSpeed;
  if (std::floor(time) != std::floor(time + speed)) {
    for (float end : {S, S + L})
      for (int32_t k = 0; k < 2; ++k) AddRipple(Vec4{end, C, 0.0f, 1.0f}, guard ? 5 : 4);
  }
  Blend(1);
  layer(s.glowBar, s.glowBracket, std::pow(f, 0.333f) * alpha);
  Blend(0);
}

// ---- Skill palette ----

struct Strip {
  std::vector<TexturedVertex2D> v;
  uint8_t alpha = 255;
  void Put(float x, float y, float u, float w) { v.push_back(TexturedVertex2D{u, w, 255, 255, 255, alpha, x, y, 0xFFFF}); }
  // A join: the last vertex again, then the next piece's first.
  void Join(float x, float y, float u, float w) {
    if (!v.empty()) {
      v.push_back(v.back());
      Put(x, y, u, w);
    }
  }
  int32_t Size() const { return static_cast<int32_t>(v.size()); }
};

int32_t Sector(float t) { return std::clamp(static_cast<int32_t>(std::floor(t * 8.0f / kHudHalfTurn)), 0, 15); }

struct Ring {
  float cx, cy, tu, tv, r;
  void Point(Strip& s, float t, bool join = false) const {
    const float dx = -r * std::sin(t), dy = r * std::cos(t);
    if (join)
      s.Join(cx + dx, cy + dy, tu + dx, tv + dy);
    else
      s.Put(cx + dx, cy + dy, tu + dx, tv + dy);
  }
  void Centre(Strip& s) const { s.Put(cx, cy, tu, tv); }
};

// A ring from angle b back to 0; its first vertex index and vertex count.
void RingDown(Strip& s, const Ring& ring, float b, int32_t* start, int32_t* count) {
  const int32_t before = s.Size();
  ring.Point(s, b, true);
  *start = s.Size() - 1;
  ring.Centre(s);
  for (int32_t k = Sector(b); k >= 0; --k) {
    ring.Point(s, static_cast<float>(k) * kHudHalfTurn / 8.0f);
    if (k > 0) ring.Centre(s);
  }
  ring.Point(s, 0.0f);
  (void)before;
  *count = s.Size() - *start;
}

void Quad(Strip& s, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  s.Join(x0, y0, u0, v0);
  if (s.Size() == 0) s.Put(x0, y0, u0, v0);
  s.Put(x0, y1, u0, v1);
  s.Put(x1, y0, u1, v0);
  s.Put(x1, y1, u1, v1);
}

// count vertices from start drawn again as a strip with a glow alpha.
void Glow(const Strip& s, int32_t start, int32_t prims, float glow) {
  if (prims <= 0 || glow <= 0.0f) return;
  std::vector<TexturedVertex2D> part(s.v.begin() + start, s.v.begin() + start + prims + 2);
  Prims(GetHudSheets().battle, part.data(), prims, kPrimTriangleStrip, static_cast<uint32_t>(AlphaTrunc(glow)) << 24 | 0xFFFFFFu);
}

}  // namespace

void DrawFlashGauges(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY) {
  if (!scene) return;
  const uint32_t bits = scene->context ? scene->context->sceneState.load() : 0u;
  float& panel = scene->flashPanelOpacity;
  if ((bits & 0x001u) || (bits & 0x400u))
    panel *= 0.8f;
  else
    panel += (1.0f - panel) * 0.2f;
  const float moveTime = scene->status.flashMoveTime, guardTime = scene->player.flashGuardTime;
  if (panel <= 0.0f || (moveTime <= 0.0f && guardTime <= 0.0f)) return;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(x, y, modeX, modeY, &X, &Y);
  const float z = Opacity(scene) * panel;
  const float moveAlpha = std::min(1.0f, moveTime / 7.0f) * z;
  const float guardAlpha = (guardTime / 7.0f > 1.0f ? 1.0f : guardTime / 7.0f) * z;
  const PartyMemberRecord* record = MemberRecordOf(scene, Leader(scene));
  const int32_t moveExt = record ? record->equipBonus[kFlashMoveBonus] : 0;
  const int32_t guardExt = record ? record->equipBonus[kFlashGuardBonus] : 0;
  const float moveFull = moveExt <= 0 ? 90.0f : 90.0f + 9.0f * static_cast<float>(moveExt);
  const float guardFull = guardExt <= 0 ? 90.0f : 90.0f + 0.9f * static_cast<float>(guardExt);
  const float guardF = std::clamp(guardTime / guardFull, 0.0f, 1.0f);
  const float moveF = std::clamp(moveTime / moveFull, 0.0f, 1.0f);
  if (guardF > 0.0f)
    FlashGauge(scene, kGuardSprites, true, guardF, guardAlpha, scene->status.flashGuardTitle, guardTime, X, Y + 32.0f);
  if (moveF > 0.0f)
    FlashGauge(scene, kMoveSprites, false, moveF, moveAlpha, scene->status.flashMoveTitle, moveTime, X, Y - 16.0f);
}

void DrawLeaderStatus(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY) {
  SceneObject* leader = Leader(scene);
  if (!leader) return;
  CCharMgr* chr = ChrOf(leader);
  float X = 0.0f, Y = 0.0f;
  HudAnchor(x, y, modeX, modeY, &X, &Y);
  // The maximum's read clamps the HP to it.
  const float max = std::max(1.0f, ShownMaxHp(chr));
  float hp = ShownHp(chr);
  if (hp < 1.0f) hp = 0.0f;
  const float ratio = hp / max;
  const bool full = hp >= max;
  float w = 298.0f * hp / max;
  if (!full) w = hp >= 1.0f ? std::max(1.0f, std::min(297.0f, w)) : 0.0f;
  const LevelStatus* status = leader->LevelRecord();
  const int32_t level = status ? status->level : 1;
  float progress = 0.0f;
  if (level <= 98 && status) {
    const float lo = level > 1 ? static_cast<float>(ExpForNextLevel(scene, level - 1, leader)) : 0.0f;
    const float hi = static_cast<float>(ExpForNextLevel(scene, level, leader));
    if (hi > lo) progress = std::clamp((static_cast<float>(RoundAway(status->exp)) - lo) / (hi - lo), 0.0f, 1.0f);
  }
  const float opacity = Opacity(scene);
  const uint8_t a = AlphaByte(opacity);
  Rects<10> r;
  r.Add(X, Y, X + 376, Y + 72, 648, 0, 1024, 72, a);
  r.Add(X + 61, Y + 39, X + 69, Y + 59, 160, 724, 168, 744, a);
  r.Add(X + 69, Y + 39, X + 359, Y + 59, 168, 724, 176, 744, a);
  r.Add(X + 359, Y + 39, X + 367, Y + 59, 176, 724, 184, 744, a);
  r.Add(X + 60, Y + 54, X + 68, Y + 62, 160, 744, 168, 752, a);
  r.Add(X + 68, Y + 54, X + 360, Y + 62, 168, 744, 176, 752, a);
  r.Add(X + 360, Y + 54, X + 368, Y + 62, 176, 744, 184, 752, a);
  r.Add(X + 65, Y + 39, X + 65 + w, Y + 59, 148, 724, 149, 744, a);
  r.Add(X + 64, Y + 54, X + 64 + 300.0f * progress, Y + 62, 148, 744, 149, 752, a);
  if (Flag(scene, 753) == 0) {
    const bool second = scene->context->hudPlateOption != 0;
    r.Add(X + 250, Y + 62, X + 364, Y + 92, second ? 910.0f : 796.0f, 72, second ? 1024.0f : 910.0f, 102, a);
  }
  r.Draw(GetHudSheets().battle);
  const int32_t member = leader->TypeId() - 1;
  if (member >= 0 && member < kPartyMembers)
    DrawMiniFace(scene, MemberMiniFaceIndex(scene, member), X + 265, Y + 7, opacity, 0xFFFFFFFFu);
  // The displayed value stops one short of the maximum until the gauge is full.
  const float shown = std::floor(full ? hp : std::min(hp, max - 1.0f));
  if (full || ratio < 0.3f) {
    const uint8_t p = static_cast<uint8_t>((std::sin(scene->status.tickCounter * 0.1f) + 1.0f) * 63.75f);
    const float x0 = full ? X + 65 : X + 65 + w, x1 = full ? X + 65 + w : X + 363;
    const uint32_t add = full ? (uint32_t{p} << 16 | uint32_t{p} << 8 | p) : uint32_t{p} << 16;
    Blend(1);
    const float rect[4] = {x0, Y + 39, x1, Y + 59}, uv[4] = {0, 0, 1, 1};
    if (auto tex = GetCanvas2D().texRect) tex(GetHudSheets().white, rect, uv, 1.0f, 0.0f, uint32_t{a} << 24, add);
    Blend(0);
  }
  Text(LiteralText(kLiteralHudHp), X + 94, Y + 22, 24, opacity, 1.0f, 0xFF94A7D0u);
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(std::min(shown, 1.0e9f)));
  const uint32_t colour = full ? 0xFFFFFF00u : ratio >= 0.3f ? 0xFFFFFFFFu : 0xFFFF3F3Fu;
  Text(number, X + 197 - CanvasTextWidth(number, 30), Y + 18, 30, opacity, 1.0f, colour);
  Text(LiteralText(kLiteralHudLevel), X + 324, Y + 28, 16, opacity, 1.0f, 0xFF94A7D0u);
  char lv[16];
  std::snprintf(lv, sizeof lv, "%2d", std::clamp(level, -9999, 9999));
  const float lvWidth = CanvasTextWidth(lv, 18);
  Text(lv, X + 344, Y + 27, 18, opacity, lvWidth > 64.0f ? 64.0f / lvWidth : 1.0f, 0xFFFFFFFFu);
  const PartyMemberRecord* record = MemberRecordOf(scene, leader);
  DrawAttackKindIcon(scene, AttackKindOf(record), X + 3, Y + 4, opacity, 1.0f, 0xFFFFFFFFu);
  DrawPartyMemberBars(scene, X, Y, opacity);
}

int32_t ShownMemberBars(GameScene* scene, int32_t members[2]) {
  int32_t n = 0;
  if (!scene || !scene->context) return 0;
  for (int32_t pass = 0; pass < 2 && n < 2; ++pass)
    for (int32_t k = 1; k <= 3 && n < 2; ++k) {
      const int32_t m = scene->save.partyOrder.member[k];
      if (m < 0 || m >= kPartyMembers || scene->save.memberState[m] != 1) continue;
      SceneObject* chr = MemberChrOf(scene->context, m);
      if (!chr || !ChrOf(chr)->IsActiveThisFrame()) continue;
      const bool living = ShownHp(ChrOf(chr)) >= 1.0f;
      if (living == (pass == 0)) members[n++] = m;
    }
  return n;
}

void DrawPartyMemberBars(GameScene* scene, float X, float Y, float alpha) {
  if (!scene || scene->participants.fixedControlIndex >= 0) return;
  int32_t members[2];
  const int32_t n = ShownMemberBars(scene, members);
  for (int32_t k = 0; k < n; ++k) {
    CCharMgr* chr = ChrOf(MemberChrOf(scene->context, members[k]));
    const float a = X + 264, b = Y + 92 + 48.0f * static_cast<float>(k);
    const float max = std::max(1.0f, ShownMaxHp(chr)), hp = ShownHp(chr);
    float percent = 0.0f;
    if (hp >= 1.0f) percent = hp >= max ? 100.0f : std::min(99.0f, std::floor(hp * 100.0f / max));
    const uint32_t rgb = hp >= 1.0f ? 0xFFFFFFu : 0x9F3F3Fu;
    const uint8_t byte = AlphaTrunc(alpha);
    Rects<5> r;
    r.Add(a - 38, b - 1, a + 106, b + 47, 416, 624, 560, 672, byte, rgb);
    r.Add(a - 4, b + 32, a + 4, b + 48, 184, 740, 192, 756, byte, rgb);
    r.Add(a + 4, b + 32, a + 96, b + 48, 192, 740, 200, 756, byte, rgb);
    r.Add(a + 96, b + 32, a + 104, b + 48, 200, 740, 208, 756, byte, rgb);
    r.Add(a, b + 32, a + percent, b + 48, 196, 724, 197, 740, byte, rgb);
    r.Draw(GetHudSheets().battle);
    const PartyMemberRecord* record = &scene->save.members[members[k]];
    DrawAttackKindIcon(scene, AttackKindOf(record), a - 32, b + 7, alpha, 0.5f, 0xFF000000u | rgb);
    if (Leader(scene))
      DrawMiniFace(scene, MemberMiniFaceIndex(scene, chr->TypeId() - 1), a, b, alpha, 0xFF000000u | rgb);
  }
}

void DrawSkillPalette(GameScene* scene, float x, float y, int32_t modeX, int32_t modeY) {
  SceneObject* leader = Leader(scene);
  if (!leader) return;
  GameContext* c = scene->context;
  float X = 0.0f, Y = 0.0f;
  HudAnchor(x, y, modeX, modeY, &X, &Y);
  // The capacity word stays within 100..200 hundreds.
  const int32_t capWord = std::clamp(c->gameFlags[551], 100, 200);
  c->gameFlags[551] = capWord;
  const float capacity = static_cast<float>(capWord) * 100.0f;
  const float sp = static_cast<float>(scene->save.skillPoints);
  const int32_t ex = c->gameFlags[545];
  const float opacity = Opacity(scene);
  Strip s;
  s.alpha = AlphaByte(opacity);
  Quad(s, X + 71, Y + 18, X + 203, Y + 252, 892, 118, 1024, 352);
  Quad(s, X, Y, X + 272, Y + 272, 544, 752, 816, 1024);
  const float cx = X + 136, cy = Y + 136;
  const Ring spRing{cx, cy, 688, 624, 128}, exRing{cx, cy, 88, 844, 88}, lockRing{cx, cy, 888, 488, 128};
  int32_t spStart = 0, spCount = 0, exStart = 0, exCount = 0;
  RingDown(s, spRing, std::max(0.0f, sp) * kHudHalfTurn / 10000.0f, &spStart, &spCount);
  RingDown(s, exRing, static_cast<float>(std::max(ex, 0)) * 2.0f * kHudHalfTurn / 10000000.0f, &exStart, &exCount);
  const float lockFrom = std::max(kHudHalfTurn, capacity * kHudHalfTurn / 10000.0f);
  s.Join(cx, cy, lockRing.tu, lockRing.tv);
  lockRing.Point(s, lockFrom);
  for (int32_t k = Sector(lockFrom) + 1; k <= 16; ++k) {
    lockRing.Centre(s);
    lockRing.Point(s, static_cast<float>(k) * kHudHalfTurn / 8.0f);
  }
  const int32_t sheet = GetHudSheets().battle;
  Prims(sheet, s.v.data(), s.Size() - 2, kPrimTriangleStrip);
  // The glow: the skill-point ring pulses once full, the EX ring from half on.
  const float tick = scene->status.tickCounter;
  float V = scene->status.spFlash > 0.0f ? scene->status.spFlash * opacity * 0.1f : 0.0f;
  if (sp >= capacity) V += (std::sin(tick * 0.15708f) * 0.5f + 0.5f) * (0.75f + 0.25f * V - V);
  const float U = scene->status.exFlash > 0.0f ? scene->status.exFlash * opacity * 0.1f : 0.0f;
  float A1 = U, A2 = U;
  if (scene->player.extraSkill || ex >= 5000000) {
    A1 = (std::sin(tick * 0.15708f) + 1.0f) * 0.5f * (0.75f - U) + U;
    if (ex >= 10000000) A2 = A1;
  }
  Blend(1);
  Glow(s, spStart, spCount - 2, V);
  const int32_t exPrims = exCount - 2;
  if (A1 > 0.0f) {
    const int32_t m = std::min(16, exPrims);
    Glow(s, exStart + exPrims - m, m, A1);
  }
  if (A2 > 0.0f && exPrims > 16) Glow(s, exStart, exCount - 18, A2);
  Blend(0);
  // The four slots as a diamond: right, below, left, above.
  static constexpr float kSlots[4][2] = {{167, 136}, {136, 179}, {105, 136}, {136, 93}};
  const PartyMemberRecord* record = MemberRecordOf(scene, leader);
  if (!record) return;
  const bool freeSkills = scene->party.food[0].type == 4 || scene->party.food[0].type == 10 ||
                          scene->party.food[1].type == 4 || scene->party.food[1].type == 10;
  const int32_t member = leader->TypeId() - 1;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t entry = record->shortcuts[k];
    if (entry == -1) continue;
    const float bx = X + kSlots[k][0] - 32.0f, by = Y + kSlots[k][1] - 32.0f;
    int32_t id = -1;
    if (entry >= 0 && entry < kMemberSkillSlots) id = SkillSlotValue(scene, &record->skillSlots[entry]);
    if (entry == kCommonSkill) id = kCommonSkill;
    const SkillEntry* skill = id >= 0 ? SkillTableFind(scene, id) : nullptr;
    if (!skill || skill->icon == -1) {
      DrawSkillIcon(scene, -1, bx, by, opacity, 2.0f, 0xFFFFFFFFu);
      continue;
    }
    int32_t cost = freeSkills ? 0 : MemberSkillCost(scene, member, entry);
    int32_t need = 0, available = 0;
    GetSkillCost(ChrOf(leader), &need, &available, skill->spCost);
    const bool short_ = need > available;
    const uint32_t iconColour = short_ ? 0xFF7F7F7Fu : 0xFFFFFFFFu;
    const uint32_t costColour = short_ ? 0xFFFF0000u : 0xFFFFFFFFu;
    if (const int32_t flash = scene->player.shortcutPanel; flash > 0) {
      const float a = std::fabs(static_cast<float>(flash % 32) - 15.0f) / 32.0f + 0.5f, g = 5.0f * a;
      const uint32_t tint = 0xFF000000u | ((iconColour >> 16 & 0xFF) * 127 / 255) << 16 |
                            ((iconColour >> 8 & 0xFF) * 175 / 255) << 8 | (iconColour & 0xFF);
      Blend(1);
      DrawSkillIcon(scene, skill->icon, bx - g, by - g, a * opacity, 2.0f + 2.0f * g / 32.0f, tint);
      Blend(0);
    }
    DrawSkillIcon(scene, skill->icon, bx, by, opacity, 2.0f, iconColour);
    if (const float t = scene->status.slotFlash[k]; t > 0.0f) {
      const float g = (10.0f - t) * 0.1f * scene->player.shortcutHud[k][1];
      Blend(1);
      DrawSkillIcon(scene, skill->icon, bx - g, by - g, t * 0.075f * opacity, 2.0f + 2.0f * g / 32.0f, 0xFFFFFFFFu);
      Blend(0);
    }
    cost = std::clamp(cost, 0, 999);
    const int32_t digits = cost < 10 ? 1 : cost < 100 ? 2 : 3;
    DrawDigitNumber(scene, bx + 20.0f - static_cast<float>(digits - 1) * 6.0f, by + 46.4f, cost, digits, opacity,
                    costColour, 1.5f);
  }
}
