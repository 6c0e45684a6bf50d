#include "defence/intercept_title_panel.h"

#include <algorithm>
#include <cstring>

#include "defence/intercept_battle.h"
#include "defence/intercept_draw.h"
#include "defence/intercept_internal.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/hud_anchor.h"
#include "game/map_tables.h"
#include "libmisc/errorlog.h"
#include "party/canvas2d.h"
#include "party/hud_sheets.h"
#include "render/draw2d/sprite2d.h"

using namespace itc;

namespace {

constexpr int32_t kMissionFlag = 644;
constexpr float kTextSize = 25.0f;
constexpr float kWidest = 262.5f;

// The battle that decides the mission: none on a kind-9 stage.
const InterceptBattle* DecidingBattle(const GameScene* scene) {
  const InterceptBattle* battle = scene ? SceneInterceptBattle(scene) : nullptr;
  return battle && InterceptStageKind(battle) != 9 ? battle : nullptr;
}

void CopyText(AreaTitleLine* line, const char* text) {
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(kTitleTextBytes - 1));
  std::memcpy(line->text, text, n);
  line->text[n] = '\0';
  line->length = static_cast<int32_t>(n);
}

}  // namespace

int32_t Utf8ByteLength(const char* text, int32_t limit) {
  if (!text) return 0;
  int32_t n = 0;
  while (n <= limit && text[n] != '\0') {
    const auto c = static_cast<uint8_t>(text[n]);
    if (c == '#') {
      ++n;
      while (n <= limit && ((text[n] >= '0' && text[n] <= '9') || text[n] == '-')) ++n;
    } else if (c < 0x80) {
      ++n;
    } else if ((c & 0xC0) == 0x80) {
      ErrorLog("this code isn't UTF 1st byte code.");
      ++n;
    } else {
      int32_t k = 0;
      while (k < 8 && (c & (0x80 >> k))) ++k;
      // The sequence's bytes are looked at: a text that ends inside it ends the count there.
      int32_t i = 1;
      while (i < k && text[n + i] != '\0') ++i;
      if (i < k) {
        ErrorLog("a UTF-8 sequence is cut by the end of the text.");
        return n + i;
      }
      n += k;
    }
  }
  return n;
}

float AreaTitleTextWidth(const char* text) {
  const float w = Width(text, kTextSize);
  return std::min(w, kWidest);
}

void UpdateAreaTitle(GameScene* scene, AreaTitlePanel* panel) {
  const InterceptBattle* battle = DecidingBattle(scene);
  int32_t id = 0;
  if (battle)
    id = GetCurrentWaveKind(battle) == 6 ? 125 : 126;
  else if (scene && scene->context)
    id = scene->context->gameFlags[kMissionFlag];
  if (id == panel->missionId) return;
  int32_t count = 0;
  const MissionTextRecord* records = MissionTextRecords(&count);
  const MissionTextRecord* found = nullptr;
  for (int32_t i = 0; records && i < count; ++i)
    if (records[i].missionId == id) {
      found = &records[i];
      break;
    }
  if (found) {
    CopyText(&panel->pending, MapTableText(GetMapTable(MapTableKind::kMission), found->text));
    panel->icon = found->iconKind != 0 ? found->iconKind : 4;
    panel->lineOn = 1;
  } else {
    panel->pending.text[0] = '\0';
    panel->pending.length = 0;
    panel->icon = 4;
    panel->lineOn = 0;
  }
  panel->missionId = id;
}

void FadeAreaTitleLines(AreaTitlePanel* panel) {
  if (!panel->lineOn) return;
  AreaTitleLine& shown = panel->shown;
  AreaTitleLine& pending = panel->pending;
  if (pending.text[0] != '\0' && std::strcmp(pending.text, shown.text) != 0) {
    shown.fade -= 0.05f;
    if (shown.fade < 0.0f) {
      // The new text takes the shown line's place and fades in from there.
      const float x = shown.x, y = shown.y, tx = shown.textX, ty = shown.textY;
      shown = pending;
      shown.x = x, shown.y = y, shown.textX = tx, shown.textY = ty;
      shown.fade = 0.0f;
      pending = AreaTitleLine{};
    }
  } else if (shown.fade < 1.0f) {
    shown.fade = std::min(shown.fade + 0.05f, 1.0f);
  }
}

void LayoutAreaTitleFrame(AreaTitlePanel* panel) {
  if (!panel->lineOn) return;
  const AreaTitleLine& line = panel->shown;
  const float w = AreaTitleTextWidth(line.text);
  panel->frameFade = line.fade;
  panel->left = line.x;
  panel->innerLeft = line.x + 24.0f;
  panel->right = line.x + w + 52.0f;
  panel->innerRight = panel->right - 24.0f;
  panel->top = line.y;
  panel->middleTop = panel->middleBottom = line.y + 20.0f;
  panel->bottom = line.y + 40.0f;
  panel->scale = 1.0f;
}

void UpdateAreaTitlePanel(GameScene* scene, AreaTitlePanel* panel) {
  UpdateAreaTitle(scene, panel);
  FadeAreaTitleLines(panel);
  LayoutAreaTitleFrame(panel);
}

void DrawAreaTitleSecondLine(GameScene* scene, AreaTitlePanel* panel, float alpha) {
  const float o = alpha * panel->frameFade;
  SliceShape frame;
  frame.kind = 1;
  const float values[12] = {panel->left, panel->innerLeft, panel->innerRight, panel->right,
                            panel->top,  panel->middleTop, panel->middleBottom, panel->bottom,
                            384.0f,      448.0f,           0.0f,               64.0f};
  std::memcpy(frame.values, values, sizeof values);
  if (auto draw = GetCanvas2D().shape) draw(panel->texture >= 0 ? panel->texture : BoxSheet(), &frame, o * 0.85f);
  AreaTitleLine& line = panel->shown;
  const float w = Width(line.text, kTextSize);
  char text[kTitleTextBytes];
  const int32_t n = std::clamp(Utf8ByteLength(line.text, kTitleTextBytes - 1), 0, kTitleTextBytes - 1);
  std::memcpy(text, line.text, static_cast<size_t>(n));
  text[n] = '\0';
  Text(text, line.x + 42.0f, line.y + 7.5f, kTextSize, o, w > kWidest ? kWidest / w : 1.0f, 0xFFF2CEA3u);
  const InterceptBattle* battle = DecidingBattle(scene);
  if (!battle) {
    const int32_t sheet = GetHudSheets().system;
    float sw = 0.0f, sh = 0.0f;
    CanvasTextureSize(sheet, &sw, &sh);
    const float col = static_cast<float>((panel->icon - 1) & 7), row = static_cast<float>((panel->icon + 7) >> 3);
    const float cw = sw / 8.0f, hu = sw > 0.0f ? 0.5f / sw : 0.0f, hv = sh > 0.0f ? 0.5f / sh : 0.0f;
    const float u0 = sw > 0.0f ? col * cw / sw : 0.0f, v0 = sh > 0.0f ? row * cw / sh : 0.0f;
    const float u1 = u0 + 0.125f, v1 = sh > 0.0f ? v0 + cw / sh : 0.0f;
    CanvasSprite(sheet, line.textX - 35.0f, line.textY - 3.0f, line.textX - 3.0f, line.textY + 29.0f, u0 + hu,
                 v0 + hv, u1 - hu, v1 - hv, o);
  } else if (GetCurrentWaveKind(battle) == 6) {
    Sprite(battle->texBoard, line.textX - 29.0f, line.textY - 3.0f, line.textX - 0.2f, line.textY + 25.8f, 704.0f,
           288.0f, 768.0f, 352.0f, o);
  } else {
    Sprite(battle->texBoard, line.textX - 29.0f, line.textY - 3.0f, line.textX - 7.4f, line.textY + 25.8f, 672.0f,
           304.0f, 704.0f, 352.0f, o);
  }
}

void DrawAreaTitlePanel(GameScene* scene, AreaTitlePanel* panel, float x, float y, int32_t modeX, int32_t modeY,
                        float alpha) {
  AreaTitleLine& line = panel->shown;
  if (line.x != 0.0f && line.y != 0.0f && panel->lineOn) DrawAreaTitleSecondLine(scene, panel, alpha);
  float px = 0.0f, py = 0.0f;
  HudAnchor(x, y, modeX, modeY, &px, &py);
  line.x = px + 30.0f;
  line.y = py + 35.0f;
  line.textX = line.x + 42.0f;
  line.textY = line.y + 7.5f;
}
