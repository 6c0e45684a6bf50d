#include "camp/camp_formation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_root.h"
#include "chara/char_mgr.h"
#include "effect/effect_api.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "game/scene_hooks.h"
#include "libmisc/literal.h"
#include "libmisc/maths.h"
#include "menu9/arrows_bars.h"
#include "menu9/async_textures.h"
#include "menu9/dialogs.h"
#include "menu9/draw_prims.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu_data.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "party/hud_widgets.h"
#include "party/member_face.h"
#include "party/party_formation.h"
#include "party/party_members.h"
#include "party/sys_icon.h"
#include "platform/click_regions.h"
#include "player/party_roster.h"
#include "table/balance.h"
#include "ui/hud/hud_draw.h"

namespace {

constexpr float kBustWidth = 512.0f;
constexpr float kBustHeight = 960.0f;
constexpr int32_t kFormationClickGroup = 15;
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

float Hp(int32_t member) {
  GameScene* scene = Menu9Scene();
  return scene ? GetPartyStatusValue(scene, member, 2) : 0.0f;
}

int32_t MemberState(GameScene* scene, int32_t m) {
  return scene && m >= 0 && m < kPartyMembers ? scene->save.memberState[m] : 0;
}

SceneObject* MemberChr(int32_t member) {
  GameContext* c = Menu9Game();
  return c && member >= 0 ? PartySlotChr(c, member) : nullptr;
}

int32_t LoadSheet(const char* name) {
  const int32_t slot = Menu9LoadTexture(name);
  return slot >= 0 ? slot : -1;
}

}  // namespace

// ---- Layout rules ------------------------------------------------------------------------------------

CampBustLayout CampLayoutBusts(bool formation, int32_t n, int32_t attack, float wr) {
  CampBustLayout out;
  float gap = 0.0f;
  if (formation) {
    float m = 0.0f;
    if (n >= 2 && n <= 4) m = static_cast<float>(6 - n) * 64.0f;
    else if (n == 1) m = (wr - kBustWidth) / 2.0f;
    out.left = m;
    out.right = wr - m;
    gap = 4.0f;
    out.laidOut = n;
  } else {
    out.left = 512.0f;
    out.right = wr - 128.0f;
    if (attack == 1 || attack == 2) {
      out.left -= static_cast<float>(3 - attack) * 32.0f;
      out.right -= static_cast<float>(3 - attack) * 32.0f;
    }
    gap = 8.0f;
    out.laidOut = attack;
  }
  out.laidOut = std::clamp(out.laidOut, 0, kCampBusts);
  if (out.laidOut <= 0) return out;
  const float span = out.right - out.left;
  const float step = std::floor(span / static_cast<float>(out.laidOut));
  const float overflow = kBustWidth - (step - gap);
  float shift = 0.0f;
  out.width = step - gap;
  if (overflow > 1.0f / 1024.0f) {
    // Narrow busts overlap a little so that less of each picture is cut away.
    const float k = std::min(overflow / 168.0f, 1.0f);
    shift = -std::floor(84.0f * k);
    out.width = step - gap + std::floor(168.0f * k);
  }
  const float base = shift - wr / 2.0f + (out.width + gap) / 2.0f;
  for (int32_t i = 0; i < out.laidOut; ++i) out.x[i] = std::floor(static_cast<float>(i) * step + out.left + base);
  return out;
}

void CampConditionIconPos(int32_t i, int32_t n, float v, float h, float* x, float* y) {
  const int32_t row = std::min(n, 8);
  *x = static_cast<float>(8 - row) * 33.0f + v + 32.0f + static_cast<float>(i % 8) * 33.0f;
  *y = h + 216.0f + static_cast<float>(i / 8) * 34.0f;
}

void CampExpNumbers(int32_t member, int32_t* gained, int32_t* span) {
  *gained = *span = 0;
  GameScene* scene = Menu9Scene();
  if (!scene || member < 0 || member > 19) return;
  const int32_t level = RoundHalfAway(GetPartyStatusValue(scene, member, 0));
  const int32_t exp = static_cast<int32_t>(std::floor(GetPartyStatusValue(scene, member, 25)));
  const MemberExpCurve& curve = scene->expCurves[member];
  const int32_t below = LevelExpTotal(level - 1, curve.values[6], curve.values[7]);
  *span = LevelExpTotal(level, curve.values[6], curve.values[7]) - below;
  *gained = std::max(exp - below, 0);
}

// ---- Bust ------------------------------------------------------------------------------------------------

CMenu9CampCharBustObj::CMenu9CampCharBustObj() {
  classId = kCampClassBust;
  SetName("CampCharBustObj");
  flags |= kMenu9FlagAltBlend;
  plateTexture = LoadSheet("system/menu9_00.itp");
}

CMenu9CampCharBustObj::~CMenu9CampCharBustObj() {
  if (plateTexture >= 0) Menu9ReleaseTextureSlot(plateTexture, true);
  if (pictureName[0]) Menu9UnuseAsyncTexture(&GetMenu9Area().asyncTextures, pictureName);
}

void CMenu9CampCharBustObj::SetMember(int32_t m) {
  if (m == member) return;
  if (pictureName[0]) Menu9UnuseAsyncTexture(&GetMenu9Area().asyncTextures, pictureName);
  pictureName[0] = '\0';
  pictureTexture = -1;
  member = m;
  shownMember = m >= 0 && Menu9IsMemberJoined(m) ? Menu9AltMemberType(m) : m;
  const char* name = shownMember >= 0 ? GetMemberFaceName(shownMember, 6) : nullptr;
  if (name && *name) {
    std::snprintf(pictureName, sizeof pictureName, "%s", name);
    Menu9RequestAsyncTexture(&GetMenu9Area().asyncTextures, pictureName, false);
  }
}

void CMenu9CampCharBustObj::SetMarginTween(float duration) {
  if (duration <= 0.0f) {
    Menu9TweenSet(&leftMargin, 84.0f, 3, false, 0.0f);
    Menu9TweenSet(&rightMargin, 84.0f, 3, false, 0.0f);
    marginLeft = marginRight = 84.0f;
    return;
  }
  Menu9TweenSet(&leftMargin, 84.0f, 3, false, duration);
  Menu9TweenSet(&rightMargin, 84.0f, 3, false, duration);
}

void CMenu9CampCharBustObj::OnUpdate(float dt) {
  marginLeft = Menu9TweenStep(&leftMargin, dt);
  marginRight = Menu9TweenStep(&rightMargin, dt);
  Menu9AsyncTextureTable& table = GetMenu9Area().asyncTextures;
  Menu9AsyncTexture* entry = pictureName[0] ? Menu9FindAsyncTexture(&table, pictureName) : nullptr;
  if (entry && entry->state == kMenu9AsyncReady && entry->slot >= 0) {
    Menu9TouchAsyncTexture(&table, entry);
    pictureTexture = entry->slot;
    if (fade.to == 0.0f) Menu9TweenSet(&fade, 1.0f, 1, false, 6.0f);
  } else {
    pictureTexture = -1;
    Menu9TweenSet(&fade, 0.0f, 1, false, 0.0f);
  }
  Menu9TweenStep(&fade, dt);
  if (highlight == 1 || highlight == 2) {
    const double t = Menu9Clock() / 30.0;
    const float s = static_cast<float>(std::sin(2.0 * M_PI * (t - std::floor(t))));
    addColour[0] = 0.1335f + 0.06675f * s;
    addColour[1] = 0.1845f + 0.09225f * s;
    addColour[2] = 0.31f + 0.155f * s;
    const float scale = highlight == 2 ? 1.0125f + 0.0075f * s : 1.0f;
    SetScale(scale, scale, true, 1, false, 0.0f);
  } else {
    addColour[0] = addColour[1] = addColour[2] = 0.0f;
    SetScale(1.0f, 1.0f, true, 1, false, 0.0f);
  }
}

void CMenu9CampCharBustObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (plateTexture < 0 || !(alpha > 0.0f)) return;
  const float sx = std::max(finalScaleX, 1.0f / 1024.0f), sy = std::max(finalScaleY, 1.0f / 1024.0f);
  float bx = absX, w = finalWidth, by = absY, h = finalHeight;
  if (w > kBustWidth * sx) {
    bx += (w - kBustWidth * sx) / 2.0f;
    w = kBustWidth * sx;
  }
  if (h > kBustHeight * sy) {
    by += (h - kBustHeight * sy) / 2.0f;
    h = kBustHeight * sy;
  }
  const float u = highlight == 0 ? 1320.0f : (highlight == 1 ? 1456.0f : 1592.0f);
  const float plate[4] = {finalColour[0], finalColour[1], finalColour[2], highlight == 0 ? alpha * 0.5f : alpha};
  const float v0 = 1296.0f / kCampSheet, v1 = 1360.0f / kCampSheet;
  const float xs[6] = {bx, bx + sx * marginLeft, bx + sx * marginLeft + 6.0f * sx,
                       bx + w - sx * marginRight - 6.0f * sx, bx + w - sx * marginRight, bx + w};
  const float us[5][2] = {{u, u + 82.0f}, {u + 82.0f, u + 88.0f}, {u + 88.0f, u + 124.0f}, {u + 88.0f, u + 82.0f},
                          {u + 82.0f, u}};
  Menu9Vertex v[30];
  int32_t n = 0;
  for (int32_t k = 0; k < 5; ++k)
    n += Menu9BuildQuad(v + n, xs[k], by, xs[k + 1], by + h, 0.0f, 0.0f, us[k][0] / kCampSheet, v0, us[k][1] / kCampSheet, v1,
                        nullptr);
  Menu9DrawQuad(plateTexture, v, n, sizeof v, plate, finalAdd);
  if (pictureTexture < 0) return;
  const float pa = alpha * fade.current;
  float c[3] = {finalColour[0], finalColour[1], finalColour[2]};
  if (Hp(member) < 1.0f) {
    c[0] *= 0.625f;
    c[1] *= 0.25f;
    c[2] *= 0.25f;
  }
  const float vw = w / sx;
  const float o = (kBustWidth - vw) / 2.0f;
  const float cols[6] = {o, o + marginLeft, o + marginLeft + 6.0f, o + vw - marginRight - 6.0f, o + vw - marginRight,
                         o + vw};
  const float alphas[6] = {0.0f, 0.15f, 1.0f, 1.0f, 0.15f, 0.0f};
  n = 0;
  for (int32_t k = 0; k < 5; ++k) {
    const float left[4] = {c[0], c[1], c[2], pa * alphas[k]};
    const float right[4] = {c[0], c[1], c[2], pa * alphas[k + 1]};
    n += Menu9BuildQuad4(v + n, bx + (cols[k] - o) * sx, by, bx + (cols[k + 1] - o) * sx, by + h, cols[k] / kBustWidth,
                         0.0f, cols[k + 1] / kBustWidth, 0.9375f, left, right, left, right);
  }
  Menu9DrawQuad(pictureTexture, v, n, sizeof v, nullptr, finalAdd);
}

// ---- Status panel ------------------------------------------------------------------------------------

CMenu9CampCharStatusObj::CMenu9CampCharStatusObj() {
  classId = kCampClassStatus;
  SetName("CampCharStatusObj");
  JumpSize(340.0f, 240.0f);
  flags |= kMenu9FlagAltBlend;
  margins[1] = 0.0f;
  scaleFollow = 0;
  uiWin = LoadSheet(kMenu9UiWinSheet);
}

CMenu9CampCharStatusObj::~CMenu9CampCharStatusObj() {
  if (uiWin >= 0) Menu9ReleaseTextureSlot(uiWin, true);
  if (faceSlot >= 0) Menu9ReleaseTextureSlot(faceSlot, true);
}

void CMenu9CampCharStatusObj::OnUpdate(float) {
  if (!parent || parent->classId != kCampClassBust) return;
  const auto* bust = static_cast<const CMenu9CampCharBustObj*>(parent);
  const float w = std::min(std::min(bust->width, kBustWidth) - bust->marginLeft - bust->marginRight, 340.0f);
  if (w != width) SetSize(w, kMenu9Keep, true, 1, false, 0.0f);
}

void CMenu9CampCharStatusObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  if (!(a > 0.0f)) return;
  GameScene* scene = Menu9Scene();
  const float v = std::ceil((finalWidth - 320.0f) / 2.0f + absX);
  const float h = margins[1] - height / 2.0f + finalHeight / 2.0f + absY;
  const float k = std::max(320.0f - finalWidth, 0.0f) / 2.0f;
  const float col[4] = {finalColour[0], finalColour[1], finalColour[2], a};
  if (uiWin >= 0) {
    Menu9Vertex q[6 + 18 + 18 + 18];
    int32_t n = Menu9BuildQuad(q, v + 16.0f, h + 37.0f, v + 16.0f + 304.0f - k, h + 69.0f, 0.0f, 0.0f, 0.625f,
                               0.2421875f, 0.875f, 0.2734375f, col);
    const float lineColour[4] = {col[0], col[1], col[2], a * 0.25f};
    for (float ly : {128.0f, 164.0f, 200.0f})
      n += Menu9BuildQuad(q + n, v + 16.0f, h + ly, v + 16.0f + 320.0f - k, h + ly + 8.0f, 0.0f, 0.0f, 0.625f, 0.28125f,
                          0.875f, 0.2890625f, lineColour);
    n += Menu9DrawGauge(q + n, 1, v + 92.0f, h + 124.0f, 208.0f - k, 8.0f, Menu9HpRatio(member), col);
    const float expFill = member == 6 ? 0.0f : std::clamp(Menu9ExpRatio(member), 0.0f, 1.0f);
    n += Menu9DrawGauge(q + n, 0, v + 92.0f, h + 160.0f, 208.0f - k, 8.0f, expFill, col);
    Menu9DrawQuad(uiWin, q, n, sizeof q, nullptr, nullptr);
  }
  if (faceSlot >= 0) {
    Menu9Vertex q[6];
    const bool variant = Menu9MemberVariant(member) == 1;
    const int32_t n = Menu9BuildQuad(q, v + 72.0f, h, v + 264.0f, h + 64.0f, 0.0f, 0.0f, variant ? 0.375f : 0.0f,
                                     0.625f, variant ? 0.75f : 0.375f, 0.875f, col);
    Menu9DrawQuad(faceSlot, q, n, sizeof q, nullptr, nullptr);
  }
  SceneObject* chr = MemberChr(member);
  const bool recorded = scene && chr && member >= 0 && member < kPartyMembers;
  if (scene) DrawAttackKindIcon(scene, recorded ? AttackKindOf(&scene->save.members[member]) : 0, v + k, h + 20.0f, a,
                                1.0f, 0xFFFFFFFFu);
  // The active conditions, right-aligned in rows of eight.
  if (auto* live = dynamic_cast<CCharMgr*>(chr); live && scene) {
    int32_t kinds[15];
    int32_t n = 0;
    for (int32_t c = 0; c < 15; ++c)
      if (live->m_conditions.condTime[c] > 0.0f || live->m_conditions.condBuild[c] > 0.0f) kinds[n++] = c;
    static constexpr BalanceRowId kSteps[5] = {BalanceRowId::STATUS_POISON, BalanceRowId::STATUS_PANIC,
                                               BalanceRowId::STATUS_STONE, BalanceRowId::STATUS_WEAKNESS,
                                               BalanceRowId::STATUS_CURSE};
    for (int32_t i = 0; i < n; ++i) {
      const int32_t kind = kinds[i];
      const int32_t icon = kind <= 4 ? kind : (kind == 12 ? 13 : (kind == 13 ? 14 : -1));
      const float step = kind <= 4 ? GetBalanceValue(kSteps[kind], 1) : 0.0f;
      float ix = 0.0f, iy = 0.0f;
      CampConditionIconPos(i, n, v, h, &ix, &iy);
      DrawGaugeBar(scene, icon, ix, iy, live->m_conditions.condTime[kind], step, live->m_conditions.condBuild[kind],
                   32.0f, 0xFF000000u | 0xFFFFFFu, a);
    }
  }
  const float label[4] = {0.58f * col[0], 0.655f * col[1], 0.816f * col[2], a};
  const float white[4] = {col[0], col[1], col[2], a};
  const float hpMax[4] = {0.945f * col[0], 0.898f * col[1], 0.8f * col[2], a};
  auto cue = [a](float x, float y, float w, float extra, const char* text, const float* c, float size, int32_t align,
                 float scale) {
    Menu9TextCue t;
    t.x = x;
    t.y = y;
    t.width = w;
    t.extraAdvance = extra;
    t.text = text;
    std::memcpy(t.colour, c, sizeof t.colour);
    t.fontSize = size;
    t.alignment = align;
    t.xScale = scale;
    t.shadowX = 1.0f;
    t.shadowY = 2.0f;
    t.shadowColour[3] = a;
    t.advance = t.raiseBySize = t.widthAsLimit = 1;
    return t;
  };
  char text[32];
  const float status = scene ? GetPartyStatusValue(scene, member, 0) : 0.0f;
  std::snprintf(text, sizeof text, "%d", RoundHalfAway(status));
  Menu9TextCue line = cue(v + 92.0f, h + 90.0f, 206.0f - k, 3.0f, text, white, 34.0f, 2, 1.1f);
  Menu9DrawTextCue(&line);
  if (const char* t = LiteralText(677)) {
    Menu9TextCue next = cue(line.x, h + 90.0f, line.width, 0.0f, t, label, 36.0f, 0, 1.0f);
    Menu9DrawTextCue(&next);
  }
  auto labelAt = [&](float x, float y, int32_t literal, float extra) {
    const char* t = LiteralText(literal);
    Menu9TextCue c = cue(x, y, 54.0f, extra, t, label, 32.0f, 0, 1.5f);
    if (t) Menu9DrawTextCue(&c);
    return c;
  };
  labelAt(v + 34.0f, h + 138.0f, 678, 0.0f);
  std::snprintf(text, sizeof text, "/%d", scene ? static_cast<int32_t>(std::floor(GetPartyStatusValue(scene, member, 1))) : 0);
  line = cue(v + 92.0f, h + 128.0f, 194.0f - k, 1.0f, text, hpMax, 24.0f, 2, 1.1f);
  Menu9DrawTextCue(&line);
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(std::floor(Hp(member))));
  Menu9TextCue hp = cue(line.x, h + 128.0f, line.width, 0.0f, text, white, 28.0f, 0, 1.1f);
  Menu9DrawTextCue(&hp);
  labelAt(v + 34.0f, h + 174.0f, 679, 0.0f);
  if (member == 6) {
    std::snprintf(text, sizeof text, "-/-");
  } else {
    int32_t gained = 0, span = 0;
    CampExpNumbers(member, &gained, &span);
    std::snprintf(text, sizeof text, "%d/%d", gained, span);
  }
  line = cue(v + 92.0f, h + 164.0f, 196.0f - k, 2.0f, text, white, 24.0f, 2, 1.1f);
  Menu9DrawTextCue(&line);
  for (int32_t s = 0; s < 2; ++s) {
    Menu9TextCue l = labelAt(s == 0 ? v + 34.0f : v + 184.0f - k, h + 210.0f, s == 0 ? 681 : 682, 4.0f);
    const float value = scene ? GetPartyStatusValue(scene, member, 19 + s) : 0.0f;
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(std::floor(value)));
    Menu9TextCue n = cue(l.x, h + 210.0f, 60.0f, 0.0f, text, white, 30.0f, 0, 1.1f);
    Menu9DrawTextCue(&n);
  }
}

// ---- Members bars -------------------------------------------------------------------------------------

CMenu9CampAttackMembersBarObj::CMenu9CampAttackMembersBarObj(int32_t barKind) : kind(barKind) {
  classId = kCampClassMembersBar;
  SetName("CampAttackMembersBarObj");
  texture = LoadSheet("system/menu9_00.itp");
  JumpSize(256.0f, 32.0f);
  priority = -985;
  slideKind = 0;
  zoomKind = 2;
  fadeMode = 1;
}

CMenu9CampAttackMembersBarObj::~CMenu9CampAttackMembersBarObj() {
  if (texture >= 0) Menu9ReleaseTextureSlot(texture, true);
}

void CMenu9CampAttackMembersBarObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (texture < 0 || !(alpha > 0.0f)) return;
  Menu9WindowStyle style{};
  const float u[6] = {1320.0f, 1328.0f, 1328.0f, 1824.0f, 1824.0f, 1832.0f};
  const float v0 = kind == 0 ? 1224.0f : 1256.0f;
  const float v[6] = {v0, v0 + 8.0f, v0 + 8.0f, v0 + 24.0f, v0 + 24.0f, v0 + 32.0f};
  std::memcpy(style.u, u, sizeof style.u);
  std::memcpy(style.v, v, sizeof style.v);
  style.textureWidth = style.textureHeight = kCampSheet;
  style.borderLeft = style.borderTop = style.borderRight = style.borderBottom = 8.0f;
  std::memcpy(style.colour, kWhite, sizeof style.colour);
  const float c[4] = {finalColour[0], finalColour[1], finalColour[2], alpha};
  Menu9Vertex q[108];
  const int32_t n = Menu9BuildWindow(q, &style, absX, absY, finalWidth, finalHeight, c);
  Menu9DrawQuad(texture, q, n, sizeof q, nullptr, nullptr);
  const float clip[4] = {absX, absY, absX + finalWidth, absY + finalHeight};
  Menu9TextCue t;
  t.x = absX;
  t.y = absY;
  t.width = std::max(finalWidth, 280.0f);
  t.text = LiteralText(kind == 0 ? 686 : 687);
  const float tint[3] = {kind == 0 ? 1.0f : 0.745f, kind == 0 ? 0.898f : 0.824f, kind == 0 ? 0.714f : 0.918f};
  for (int32_t i = 0; i < 3; ++i) t.colour[i] = tint[i] * finalColour[i];
  t.colour[3] = alpha;
  t.fontSize = 32.0f;
  t.alignment = 1;
  t.fontOption = 6.0f;
  t.clip = clip;
  if (t.text) Menu9DrawTextCue(&t);
}

// ---- The row -----------------------------------------------------------------------------------------

CMenu9CampFormationRootObj::CMenu9CampFormationRootObj() {
  classId = kCampClassFormation;
  SetName("CampFormationRootObj");
  arrowKind = kMenu9ClassArrow2;
}

CMenu9CampFormationRootObj::~CMenu9CampFormationRootObj() = default;

void CMenu9CampMainNull::OpenFormationRoot(bool open) {
  KillAllOfClass(kCampClassFormation);
  formation = nullptr;
  auto* row = new (std::nothrow) CMenu9CampFormationRootObj();
  if (!row) return;
  Menu9AppendChild(this, row);
  row->priority = -997;
  row->slideDelay = 0.0f;
  formation = row;
  if (open) row->OpenTree(true, true, false, 0);
}

bool CMenu9CampFormationRootObj::Open() {
  if (!CMenu9RowListBaseObj::Open()) return false;
  JumpPos(0.0f, 0.0f);
  anchorX = 10;
  anchorY = 13;
  JumpSize(1728.0f, 960.0f);
  slideKind = 1;
  zoomKind = 0;
  fadeMode = 0;
  BuildBusts();
  if (arrow && arrow->classId == kMenu9ClassArrow2) {
    static_cast<CMenu9SystemArrowObj2*>(arrow)->vertical = 1;
    arrow->priority = -984;
  }
  nextAction = 9;
  previousAction = 8;
  pageForwardAction = 11;
  pageBackAction = 10;
  groupJump = -1;
  rowWidth = 0.0f;
  rowHeight = 1.0f;
  rowCount = bustCount;
  scrollDuration = 3.0f;
  drawRows = 0;
  pagingEnabled = 1;
  return true;
}

bool CMenu9CampFormationRootObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9RowListBaseObj::Close(depth, mode)) return false;
  for (CMenu9BaseNode* b : busts)
    if (b) b->slideDuration = 3.0f;
  if (mode == kMenu9CloseDelete) {
    for (CMenu9BaseNode*& b : busts) b = nullptr;
    bustCount = 0;
    bars[0] = bars[1] = nullptr;
  }
  return true;
}

void CMenu9CampFormationRootObj::BuildBusts() {
  GameScene* scene = Menu9Scene();
  int32_t members[kCampBusts];
  const int32_t count = Menu9RosterMembers(members);
  for (int32_t i = 0; i < count && bustCount < kCampBusts; ++i) {
    auto* bust = new (std::nothrow) CMenu9CampCharBustObj();
    if (!bust) continue;
    bust->flags |= kMenu9FlagAltBlend;
    bust->JumpSize(kBustWidth, kBustHeight);
    bust->SetMarginTween(0.0f);
    Menu9AppendChild(this, bust);
    bust->priority = priority + count - i;
    bust->SetMember(members[i]);
    bust->SetMarginTween(0.0f);
    bust->anchorX = 3;
    bust->anchorY = 1;
    bust->slideKind = 1;
    bust->zoomKind = 0;
    bust->fadeMode = 1;
    busts[bustCount] = bust;
    bust->watcher = &busts[bustCount];
    basePriorities[bustCount] = bust->priority;
    ++bustCount;
    const int32_t m = members[i];
    const int32_t st = MemberState(scene, m);
    const int32_t alt = m >= 0 && m <= 5 ? MemberState(scene, Menu9AltMemberType(m)) : 0;
    if (st == 1 || st == 2 || alt == 1 || alt == 2) ++attackCount;
  }
  for (int32_t i = 0; i < bustCount; ++i) {
    auto* status = new (std::nothrow) CMenu9CampCharStatusObj();
    if (!status) continue;
    status->member = Menu9BaseMemberType(Bust(i)->member);
    Menu9SwapMemberPicture(status->faceName, &status->faceSlot, status->member);
    Menu9AppendChild(Bust(i), status);
    status->priority = Bust(i)->priority;
    status->anchorX = 2;
    status->anchorY = 1;
    status->JumpPos(0.0f, -48.0f);
  }
  TweenStep(0.0f);
  Layout();
  LayoutBusts(formationLayout != 0, 0.0f);
  float d = 6.0f;
  for (int32_t i = 0; i < bustCount; ++i) {
    if (attackCount > 0) d += 3.0f / static_cast<float>(attackCount);
    Bust(i)->slideDuration = d;
  }
}

void CMenu9CampFormationRootObj::LayoutBusts(bool formationFlag, float duration) {
  const CampBustLayout layout = CampLayoutBusts(formationFlag, bustCount, attackCount, finalWidth);
  layoutLeft = layout.left;
  layoutRight = layout.right;
  for (int32_t i = 0; i < layout.laidOut && i < bustCount; ++i) {
    CMenu9CampCharBustObj* b = Bust(i);
    if (!b) continue;
    b->SetPos(layout.x[i], 0.0f, false, 3, false, duration);
    b->SetSize(layout.width, kBustHeight, false, 3, false, duration);
    b->SetMarginTween(duration);
    b->SetColor(kWhite, false, 3, false, duration);
  }
  if (formationFlag) return;
  const float n = static_cast<float>(bustCount);
  for (int32_t i = layout.laidOut; i < bustCount; ++i) {
    CMenu9CampCharBustObj* b = Bust(i);
    if (!b) continue;
    b->SetPos(960.0f - n * 16.0f - static_cast<float>(bustCount - i - 1) * n * 32.0f, 0.0f, false, 3, false, duration);
    const float clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    b->SetColor(clear, false, 3, false, duration);
  }
}

void CMenu9CampFormationRootObj::LayoutMemberBars(float duration) {
  const float boundary = bustCount > 0 ? static_cast<float>(attackCount) / static_cast<float>(bustCount) *
                                                 (layoutRight - layoutLeft) + layoutLeft
                                       : layoutRight;
  if (bars[0]) {
    bars[0]->SetSize(boundary - layoutLeft, 32.0f, false, 3, false, duration);
    bars[0]->SetPos(layoutLeft, 648.0f, false, 3, false, duration);
  }
  if (bars[1]) {
    bars[1]->SetSize(layoutRight - boundary, 32.0f, false, 3, false, duration);
    bars[1]->SetPos(boundary, 648.0f, false, 3, false, duration);
    if (attackCount >= bustCount) {
      const float clear[4] = {colour[0], colour[1], colour[2], 0.0f};
      bars[1]->SetColor(clear, false, 3, false, duration);
    }
  }
}

void CMenu9CampFormationRootObj::RefreshBustStates() {
  for (int32_t i = 0; i < bustCount; ++i) {
    if (!Bust(i)) continue;
    Bust(i)->highlight = !formationLayout ? 0 : (i == cursor ? 2 : (i == picked ? 1 : 0));
  }
}

void CMenu9CampFormationRootObj::OnUpdate(float dt) {
  for (int32_t i = 0; i < bustCount; ++i) {
    CMenu9CampCharBustObj* b = Bust(i);
    if (!b) continue;
    const int32_t p = basePriorities[i] + (b->highlight == 1 || b->highlight == 2 ? bustCount : 0);
    if (p != b->priority) Menu9SetDrawPriority(b, p, true, 0);
  }
  CMenu9RowListBaseObj::OnUpdate(dt);
}

void CMenu9CampFormationRootObj::CursorArrowPos(float* outX, float* outY) {
  if (cursor < 0 || cursor >= bustCount || !Bust(cursor)) return;
  const CMenu9CampCharBustObj* b = Bust(cursor);
  if (outX) *outX = std::floor(b->finalWidth / 2.0f + b->absX + 0.5f) - absX;
  if (outY) *outY = std::floor(b->finalHeight + b->absY - 959.5f) - absY;
}

bool CMenu9CampFormationRootObj::IsRowDisabled(int32_t row) { return row == picked; }

void CMenu9CampFormationRootObj::OnCursorMoved(int32_t newRow, int32_t oldRow) {
  if (oldRow >= 0 && oldRow < bustCount && Bust(oldRow)) Bust(oldRow)->highlight = oldRow == picked ? 1 : 0;
  if (newRow >= 0 && newRow < bustCount && Bust(newRow)) Bust(newRow)->highlight = 2;
  const Menu9Payload payload{{newRow, oldRow}};
  SendMessage(nullptr, kMenu9MsgCursorMoved, &payload);
}

bool CMenu9CampFormationRootObj::PickMember(int32_t row) {
  if (row == -1) {
    picked = -1;
    RefreshBustStates();
    return true;
  }
  if (row < 0 || row >= bustCount || row == picked || bustCount < 2) return false;
  picked = row;
  cursor = row == bustCount - 1 ? row - 1 : row + 1;
  RefreshBustStates();
  return true;
}

void CMenu9CampFormationRootObj::EnterPage(int32_t cursorValue) {
  if (cursorValue == 0) cursor = 0;
  else if (cursorValue == 1) cursor = bustCount - 1;
  cursor = std::clamp(cursor, 0, std::max(bustCount - 1, 0));
  formationLayout = 1;
  LayoutBusts(true, 6.0f);
  KillAllOfClass(kCampClassMembersBar);
  for (int32_t k = 0; k < 2; ++k) {
    bars[k] = new (std::nothrow) CMenu9CampAttackMembersBarObj(k);
    if (!bars[k]) continue;
    Menu9AppendChild(this, bars[k]);
    bars[k]->slideDuration = 6.0f;
    bars[k]->slideDelay = 3.0f;
    bars[k]->OpenTree(true, true, false, 0);
  }
  LayoutMemberBars(0.0f);
  RefreshBustStates();
}

void CMenu9CampFormationRootObj::LeavePage() {
  Menu9PopInputFocus(this);
  for (int32_t i = 0; i < bustCount; ++i)
    if (Bust(i)) Bust(i)->highlight = 0;
  for (CMenu9CampAttackMembersBarObj*& bar : bars) {
    if (!bar) continue;
    bar->slideDuration = 3.0f;
    bar->slideDelay = 0.0f;
    bar->CloseTree(kMenu9CloseDelete, true, false, 0);
    bar = nullptr;
  }
  picked = -1;
  formationLayout = 0;
  LayoutBusts(false, 6.0f);
}

bool CMenu9CampFormationRootObj::ApplyFormation() {
  GameScene* scene = Menu9Scene();
  if (!scene) return false;
  int32_t filled = 0;
  for (int32_t k = 0; k < kPartyOrderSlots; ++k)
    if (scene->save.partyOrder.member[k] != -1) ++filled;
  bool same = filled == attackCount;
  for (int32_t t = 0; same && t < kCampBusts; ++t) {
    const int32_t bustMember = t < bustCount && Bust(t) ? Bust(t)->member : -1;
    const int32_t id = scene->roster.formation[t];
    const int32_t rosterMember = id > 0 ? Menu9BaseMemberType(Menu9CharIdToSlot(id)) : -1;
    same = bustMember == rosterMember;
  }
  if (same) return false;
  // The list takes three places; the guest's place stays as it is.
  int32_t order[3] = {-1, -1, -1};
  for (int32_t i = 0; i < std::min(attackCount, 3); ++i) order[i] = Bust(i) ? Bust(i)->member : -1;
  struct Kept {
    bool present = false;
    float pos[3] = {};
  } kept[kPartyOrderSlots];
  for (int32_t p = 0; p < kPartyOrderSlots; ++p) {
    SceneObject* chr = PartyPlaceChr(scene, p);
    const float* pos = chr ? chr->Position() : nullptr;
    if (pos) {
      kept[p].present = true;
      std::memcpy(kept[p].pos, pos, sizeof kept[p].pos);
    }
  }
  SceneObject* oldLeader = PartyPlaceChr(scene, 0);
  RebuildParty(scene, order, 0);
  SceneObject* newLeader = PartyPlaceChr(scene, 0);
  const bool leaderChanged = oldLeader && newLeader && oldLeader != newLeader;
  if (leaderChanged)
    TransferControlChr(scene, dynamic_cast<CCharMgr*>(oldLeader), dynamic_cast<CCharMgr*>(newLeader), 0, 1, 1, 1, 0);
  // Members take the places, not their own positions.
  for (int32_t p = 0; p < kPartyOrderSlots; ++p) {
    SceneObject* chr = PartyPlaceChr(scene, p);
    if (chr && kept[p].present) chr->PlaceAt(kept[p].pos[0], kept[p].pos[1], kept[p].pos[2]);
  }
  if (leaderChanged) {
    if (auto reset = GetSceneHooks().services[kSvcCameraReset]) reset(scene);
  }
  UpdatePartyChrs(scene, 0.0f, 1);
  // The support members keep the order of the row.
  for (int32_t t = std::max(attackCount, 0); t < std::min(bustCount, kCampBusts); ++t) {
    const int32_t want = Bust(t) ? Bust(t)->member : -1;
    auto memberAt = [scene](int32_t k) {
      const int32_t id = scene->roster.formation[k];
      return id > 0 ? Menu9BaseMemberType(Menu9CharIdToSlot(id)) : -1;
    };
    if (memberAt(t) == want) continue;
    for (int32_t later = t + 1; later < kPartyFormationSlots; ++later) {
      if (memberAt(later) != want) continue;
      std::swap(scene->roster.formation[t], scene->roster.formation[later]);
      break;
    }
  }
  FixPartyFormation(scene);
  return true;
}

bool CMenu9CampMainNull::OnFormationMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload&) {
  auto* row = static_cast<CMenu9CampFormationRootObj*>(sender);
  switch (code) {
    case kMenu9MsgDecide: {
      const int32_t p = row->picked, m = row->cursor;
      if (p < 0 || p >= row->bustCount || p >= kCampBusts) {
        CampPlaySe(row->PickMember(m) ? 999 : 1005);
        return false;
      }
      if (m < 0 || m >= row->bustCount || m >= kCampBusts || m == p) {
        CampPlaySe(1005);
        return false;
      }
      if ((p < row->attackCount) != (m < row->attackCount)) {
        bool anyStanding = false;
        for (int32_t r = 0; r < row->attackCount; ++r) {
          const int32_t from = r == p ? m : (r == m ? p : r);
          if (row->Bust(from) && Hp(row->Bust(from)->member) >= 1.0f) anyStanding = true;
        }
        if (!anyStanding) {
          CampPlaySe(1005);
          char text[kMenu9DialogQuestionBytes];
          Menu9PopupTextOfKind(text, 2);
          ShowMessage(text);
          return false;
        }
      }
      CampPlaySe(999);
      CMenu9CampCharBustObj* a = row->Bust(p);
      CMenu9CampCharBustObj* b = row->Bust(m);
      row->busts[p] = b;
      row->busts[m] = a;
      if (a && b) {
        a->watcher = &row->busts[m];
        b->watcher = &row->busts[p];
        const float ax = a->tweens.to[0], bx = b->tweens.to[0];
        a->SetPos(bx, 0.0f, false, 3, false, 6.0f);
        b->SetPos(ax, 0.0f, false, 3, false, 6.0f);
      }
      row->picked = -1;
      row->RefreshBustStates();
      return false;
    }
    case kMenu9MsgCancel:
      if (row->picked >= 0) {
        CampPlaySe(1000);
        row->picked = -1;
        row->RefreshBustStates();
      } else {
        CampPlaySe(1007);
        row->ApplyFormation();
        SwitchPage(0, true, nullptr);
      }
      return false;
    case 10:
    case 11:
      return false;
    case kMenu9MsgPointer: {
      ClickRegionRegistry& registry = GetClickRegionRegistry();
      if (registry.enabled) ClickRegionRemoveGroup(kFormationClickGroup);
      for (int32_t i = 0; i < row->bustCount; ++i) {
        const CMenu9CampCharBustObj* b = row->Bust(i);
        if (!b) continue;
        const float e = std::min(b->width, kBustWidth) - b->marginLeft - b->marginRight;
        MouseMenuItem item;
        item.x = static_cast<int32_t>(b->finalWidth / 2.0f + b->absX - e / 2.0f);
        item.y = static_cast<int32_t>(b->absY);
        item.w = static_cast<int32_t>(e);
        item.h = static_cast<int32_t>(b->finalHeight);
        item.enabled = i != row->picked ? 1 : 0;
        item.callback = [row](const MouseMenuItemID& id, const MouseMenuItem&) {
          const int32_t old = row->cursor;
          row->cursor = id.id - 100;
          row->OnCursorMoved(row->cursor, old);
        };
        ClickRegionAdd(kFormationClickGroup, MouseMenuItemID{100 + i, 0}, item);
        item.callback = [row](const MouseMenuItemID& id, const MouseMenuItem&) {
          const int32_t old = row->cursor;
          row->cursor = id.id - 100;
          row->OnCursorMoved(row->cursor, old);
          const Menu9Payload payload{{row->cursor, 0}};
          row->SendMessage(nullptr, kMenu9MsgDecide, &payload);
        };
        ClickRegionAdd(kFormationClickGroup, MouseMenuItemID{100 + i, 1}, item);
      }
      ClickRegionActivate(kFormationClickGroup, true);
      if (registry.enabled) ClickRegionUpdate(kClickGroupAll);
      return false;
    }
    default:
      return true;
  }
}
