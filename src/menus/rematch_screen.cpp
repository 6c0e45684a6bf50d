#include "menus/rematch_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_panels.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
#include "game/screen_fade.h"
#include "libmisc/errorlog.h"
#include "libmisc/literal.h"
#include "libmisc/run_trace.h"
#include "menu9/async_textures.h"
#include "menu9/dialogs.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_install.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/plain_obj.h"
#include "menu9/sprites.h"
#include "menu9/widget_slots.h"
#include "menu9/windows.h"
#include "menus/side_menus.h"
#include "platform/click_regions.h"

namespace {

constexpr float kRmLabel[3] = {0.894f, 0.882f, 0.722f};
constexpr const char* kRmListWindowName = "KessRmListWnd";

const char* RmText(int32_t n) {
  const char* t = LiteralText(n);
  return t ? t : "";
}

const InterceptStageRecord* RmStageRecord(int32_t stageId) {
  GameScene* scene = Menu9Scene();
  if (!scene || stageId == 0) return nullptr;
  for (const InterceptStageRecord& r : scene->services.stageRecords)
    if (r.stage == stageId) return &r;
  return nullptr;
}

void RmColour(float out[4], const float node[4], const float* tint, float alpha) {
  for (int32_t i = 0; i < 3; ++i) out[i] = node[i] * (tint ? tint[i] : 1.0f);
  out[3] = alpha;
}

// A text cue whose y is the text's bottom (label and value cells of the panel).
void RmCell(float x, float bottom, float width, float size, int32_t alignment, const char* text, const float* colour) {
  if (!text || !text[0]) return;
  Menu9TextCue cue;
  cue.x = x;
  cue.y = bottom;
  cue.width = width;
  cue.maxWidth = width;
  cue.text = text;
  cue.fontSize = size;
  cue.alignment = alignment;
  cue.raiseBySize = 1;
  std::memcpy(cue.colour, colour, sizeof cue.colour);
  Menu9DrawTextCue(&cue);
}

// "\n", CR LF and the two characters backslash-n all break the description's lines.
void RmDescriptionLines(char* out, size_t size, const char* text) {
  size_t n = 0;
  for (const char* p = text; p && *p && n + 1 < size; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      out[n++] = '\n';
      ++p;
    } else if (p[0] == '\r' && p[1] == '\n') {
      continue;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = '\0';
}

void RmCloseForget(CMenu9BaseNode* node) {
  if (node) node->CloseTree(kMenu9CloseDelete, true, false, 0);
}

}  // namespace

void RematchFormatScore(char* out, size_t size, int32_t score) {
  if (!out || size == 0) return;
  // The magnitude in 64 bits: the most negative score has no 32-bit absolute value.
  const int64_t magnitude = score < 0 ? -static_cast<int64_t>(score) : static_cast<int64_t>(score);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(magnitude));
  char text[64];
  size_t n = 0;
  if (score < 0) text[n++] = '-';
  const size_t count = std::strlen(digits);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) text[n++] = ',';
    text[n++] = digits[i];
  }
  text[n] = '\0';
  Menu9CopyText(out, size < 128 ? size : 128, text);
}

int32_t RematchRankIcon(int32_t rankCode) { return rankCode >= 1 && rankCode <= 5 ? 6 - rankCode : 0; }

namespace {

// Icon cell i (1-5) of the system sheet, 40 x 40; 0 is the empty cell.
int32_t RmBuildRankIcon(Menu9Vertex* v, int32_t icon, float x, float y, const float* colour) {
  const float v0 = icon >= 1 && icon <= 5 ? (512.0f + 40.0f * static_cast<float>(icon - 1)) / 1024.0f : 712.0f / 1024.0f;
  return Menu9BuildQuad(v, x, y, x + 40.0f, y + 40.0f, 0.0f, 0.0f, 0.921875f, v0, 1.0f, v0 + 40.0f / 1024.0f, colour);
}

}  // namespace

// ---- The stage panel ---------------------------------------------------------------------------

CMenu9KessRematchStageInfoObj::CMenu9KessRematchStageInfoObj() {
  classId = kRematchClassInfo;
  SetName("KessRematchStageInfoObj");
  Menu9GetWindowStyle(&style, 1);
  Menu9HoldSheet(&windowTexture, style.texture);
  Menu9HoldSheet(&sheetTexture, kMenu9UiWinSheet);
}

CMenu9KessRematchStageInfoObj::~CMenu9KessRematchStageInfoObj() {
  Menu9DropSlot(&windowTexture);
  Menu9DropSlot(&sheetTexture);
  ReleasePicture();
}

void CMenu9KessRematchStageInfoObj::ReleasePicture() {
  if (pictureName[0]) Menu9UnuseAsyncTexture(&GetMenu9Area().asyncTextures, pictureName);
  pictureName[0] = '\0';
  pictureFade = 0.0f;
}

void CMenu9KessRematchStageInfoObj::SetStage(int32_t id) {
  stageId = numberA = numberB = rankIcon = bestScore = 0;
  stageName = description = shortText = hint = "";
  ReleasePicture();
  const InterceptStageRecord* record = RmStageRecord(id);
  stageId = id;
  const StageEntry* entry = stages ? FindStageEntry(stages, id) : nullptr;
  const char* picture = "";
  if (entry) {
    numberA = entry->crystalParam;
    numberB = entry->waveTotal;
    stageName = StageText(stages, entry->texts[0]);
    description = StageText(stages, entry->texts[1]);
    shortText = StageText(stages, entry->text6);
    hint = StageText(stages, entry->text7);
    picture = StageText(stages, entry->picture);
  }
  if (record) {
    rankIcon = RematchRankIcon(record->bits & 0xF);
    bestScore = record->bestScore;
  }
  if (picture && picture[0]) {
    std::snprintf(pictureName, sizeof pictureName, "%s/%s.itp", "visual/intrcpt", picture);
    Menu9RequestAsyncTexture(&GetMenu9Area().asyncTextures, pictureName, false);
    pictureFade = 0.0f;
  }
}

void CMenu9KessRematchStageInfoObj::OnUpdate(float dt) { InputIfFocused(dt); }

void CMenu9KessRematchStageInfoObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  if (!(a > 0.0f)) return;
  float node[4];
  RmColour(node, finalColour, nullptr, a);
  float window[4];
  RmColour(window, node, style.colour, a * style.colour[3]);
  Menu9Vertex frame[216];
  const int32_t fn = Menu9BuildWindow(frame, &style, absX, absY, finalWidth, finalHeight, window);
  Menu9DrawQuad(windowTexture, frame, fn, sizeof frame, nullptr, nullptr);

  const float ox = absX + margins[0], oy = absY + margins[1];
  const float contentWidth = finalWidth - margins[0] - margins[2];
  float label[4];
  RmColour(label, node, kRmLabel, a);
  Menu9Vertex v[18 * 12 + 6];
  int32_t n = 0;
  n += Menu9BuildDivider(v + n, ox + 16.0f, oy + 50.0f, 180.0f, node);
  n += Menu9BuildDivider(v + n, ox + 200.0f, oy + 50.0f, 280.0f, node);
  n += Menu9BuildDivider(v + n, ox + 484.0f, oy + 50.0f, 148.0f, node);
  n += Menu9BuildHeadingBand(v + n, ox, oy + 82.0f - 16.0f, contentWidth, node);
  n += Menu9BuildDivider(v + n, ox + 16.0f, oy + 498.0f, 616.0f, node);
  n += Menu9BuildHeadingBand(v + n, ox, oy + 530.0f - 16.0f, contentWidth, node);
  n += Menu9BuildDivider(v + n, ox + 16.0f, oy + 562.0f, 344.0f, node);
  n += Menu9BuildDivider(v + n, ox + 432.0f, oy + 562.0f, 200.0f, node);
  n += RmBuildRankIcon(v + n, rankIcon, ox + 544.0f, oy + 554.0f, node);
  Menu9DrawQuad(sheetTexture, v, n, sizeof v, nullptr, nullptr);

  if (pictureName[0]) {
    Menu9AsyncTextureTable* table = &GetMenu9Area().asyncTextures;
    Menu9AsyncTexture* picture = Menu9FindAsyncTexture(table, pictureName);
    if (picture && picture->state == kMenu9AsyncReady && picture->slot >= 0) {
      Menu9TouchAsyncTexture(table, picture);
      pictureFade = std::min(pictureFade + 0.1f, 1.0f);
      float c[4];
      RmColour(c, node, nullptr, a * pictureFade);
      Menu9Vertex q[6];
      const int32_t qn = Menu9BuildQuad(q, ox + 16.0f, oy + 114.0f, ox + 640.0f, oy + 370.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        0.609375f, 1.0f, c);
      Menu9DrawQuad(picture->slot, q, qn, sizeof q, nullptr, nullptr);
    }
  }

  Menu9TextCue title;
  title.x = ox + 8.0f;
  title.y = oy;
  title.width = title.maxWidth = 640.0f;
  title.text = stageName;
  title.fontSize = 40.0f;
  title.alignment = 1;
  std::memcpy(title.colour, label, sizeof label);
  if (stageName[0]) Menu9DrawTextCue(&title);

  char number[32];
  RmCell(ox + 40.0f, oy + 81.0f, 88.0f, 28.0f, 0, RmText(1229), label);
  std::snprintf(number, sizeof number, "%d", numberA);
  RmCell(ox + 136.0f, oy + 82.0f, 40.0f, 32.0f, 0, number, node);
  RmCell(ox + 224.0f, oy + 81.0f, 60.0f, 28.0f, 0, RmText(1230), label);
  RmCell(ox + 288.0f, oy + 82.0f, 176.0f, 32.0f, 1, shortText, node);
  RmCell(ox + 508.0f, oy + 81.0f, 72.0f, 28.0f, 0, RmText(1231), label);
  std::snprintf(number, sizeof number, "%d", numberB);
  RmCell(ox + 588.0f, oy + 82.0f, 24.0f, 32.0f, 0, number, node);

  char lines[1024];
  RmDescriptionLines(lines, sizeof lines, description);
  if (lines[0]) {
    Menu9TextCue body;
    body.x = ox + 24.0f;
    body.y = oy + 382.0f;
    body.width = body.maxWidth = 632.0f;
    body.text = lines;
    body.fontSize = 28.0f;
    body.lineHeight = 36.0f;
    std::memcpy(body.colour, node, sizeof body.colour);
    Menu9DrawTextCue(&body);
  }

  RmCell(ox + 48.0f, oy + 529.0f, 172.0f, 28.0f, 0, RmText(1232), label);
  RmCell(ox + 232.0f, oy + 530.0f, 376.0f, 32.0f, 0, rankIcon != 0 ? RmText(1235) : hint, node);
  RmCell(ox + 48.0f, oy + 593.0f, 88.0f, 28.0f, 0, RmText(1233), label);
  char score[128];
  RematchFormatScore(score, sizeof score, bestScore);
  RmCell(ox + 144.0f, oy + 594.0f, 184.0f, 32.0f, 2, score, node);
  RmCell(ox + 464.0f, oy + 593.0f, 80.0f, 28.0f, 0, RmText(1234), label);
}

// ---- The stage list ----------------------------------------------------------------------------

CMenu9KessRematchStageListObj::CMenu9KessRematchStageListObj() {
  classId = kRematchClassList;
  SetName("KessRematchStageListObj");
  JumpSize(560.0f, 760.0f);
  margins[0] = margins[2] = 48.0f;
  margins[1] = margins[3] = 40.0f;
  Menu9HoldSheet(&sheetTexture, kMenu9UiWinSheet);
}


int32_t CMenu9KessRematchStageListObj::StageOfRow(int32_t row) const {
  return row >= 0 && row < rowCount && row < kRematchStages ? rows[row].stageId : 0;
}

void CMenu9KessRematchStageListObj::FillRows(const CInterceptStage* table) {
  stages = table;
  rowCount = 0;
  if (!table) return;
  int32_t slots[kRematchStages] = {};
  for (int32_t id = 1; id <= kRematchStages; ++id) {
    for (int32_t i = 0; table->entries && i < table->count; ++i) {
      if (table->entries[i].id != id) continue;
      if (i < kRematchStages) slots[i] = id;
      break;
    }
  }
  for (int32_t id : slots) {
    const InterceptStageRecord* record = RmStageRecord(id);
    if (!record || !(record->bits & 0x10u) || rowCount >= kRematchStages) continue;
    const StageEntry* entry = FindStageEntry(table, id);
    rows[rowCount++] = Row{id, RematchRankIcon(record->bits & 0xF), entry ? StageText(table, entry->texts[0]) : ""};
  }
}

void CMenu9KessRematchStageListObj::DrawRow(const Menu9RowParams& row) {
  if (row.row < 0 || row.row >= rowCount || !(row.colour[3] > 0.0f)) return;
  const Row& r = rows[row.row];
  if (sheetTexture >= 0) {
    Menu9Vertex v[6];
    const int32_t n = RmBuildRankIcon(v, r.rankIcon, row.x, row.y, row.colour);
    Menu9DrawQuad(sheetTexture, v, n, sizeof v, nullptr, nullptr);
  }
  if (!r.name || !r.name[0]) return;
  Menu9TextCue cue;
  cue.x = row.x + 48.0f;
  cue.y = row.y + 6.0f;
  cue.width = cue.maxWidth = rowWidth - 80.0f;
  cue.text = r.name;
  cue.fontSize = 32.0f;
  std::memcpy(cue.colour, row.colour, sizeof cue.colour);
  Menu9DrawTextCue(&cue);
}

// ---- The confirmation list -------------------------------------------------------------------------

CMenu9KessRematchConfirmObj::CMenu9KessRematchConfirmObj() {
  classId = kRematchClassConfirm;
  SetName("KessRematchConfirmObj");
  JumpSize(128.0f, 40.0f);
  rowWidth = 128.0f;
  rowHeight = 40.0f;
  scrollDuration = 3.0f;
  arrowKind = 8;
  frameStyle = 9;
  groupJump = 1;
  Menu9GetWindowStyle(&style, 12);
  Menu9HoldSheet(&windowTexture, style.texture);
}

CMenu9KessRematchConfirmObj::~CMenu9KessRematchConfirmObj() { Menu9DropSlot(&windowTexture); }

void CMenu9KessRematchConfirmObj::AddRow(const char* text, int32_t value) {
  if (rowTotal >= kRematchConfirmRows) return;
  Menu9CopyText(rows[rowTotal].text, sizeof rows[rowTotal].text, text);
  rows[rowTotal].value = value;
  ++rowTotal;
}

int32_t CMenu9KessRematchConfirmObj::ValueOfRow(int32_t row) const {
  return row >= 0 && row < rowTotal ? rows[row].value : 0;
}

bool CMenu9KessRematchConfirmObj::Open() {
  if (!CMenu9RowListBaseObj::Open()) return false;
  JumpSize(128.0f, 128.0f);
  margins[1] = margins[3] = 32.0f;
  margins[0] = margins[2] = 64.0f;
  anchorX = 3;
  anchorY = 0;
  float widest = 0.0f;
  for (int32_t i = 0; i < rowTotal; ++i) {
    if (!rows[i].text[0]) continue;
    float w = 0.0f;
    Menu9MeasureText(rows[i].text, 38.0f, &w, nullptr, nullptr);
    widest = std::max(widest, w);
  }
  rowWidth = std::max(widest, 40.0f);
  rowHeight = 40.0f;
  rowCount = rowTotal;
  scrollDuration = 3.0f;
  groupJump = -1;
  JumpSize(std::max(widest + 128.0f, 128.0f), std::max(static_cast<float>(rowTotal) * 40.0f + 64.0f, 128.0f));
  TweenStep(0.0f);
  Layout();
  cursor = 0;
  for (int32_t i = 0; i < rowTotal; ++i) {
    if (rows[i].value != initialValue) continue;
    cursor = i;
    break;
  }
  slideKind = 4;
  fadeMode = 1;
  slideStrength = 0.5f;
  return true;
}

void CMenu9KessRematchConfirmObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor * style.colour[3];
  if (a > 0.0f) {
    float c[4];
    RmColour(c, finalColour, style.colour, a);
    Menu9Vertex frame[216];
    const int32_t n = Menu9BuildWindow(frame, &style, absX, absY, finalWidth, finalHeight, c);
    Menu9DrawQuad(windowTexture, frame, n, sizeof frame, nullptr, nullptr);
  }
  CMenu9RowListBaseObj::OnDraw(factor);
}

void CMenu9KessRematchConfirmObj::DrawRow(const Menu9RowParams& row) {
  if (row.row < 0 || row.row >= rowTotal) return;
  float c[4];
  std::memcpy(c, row.colour, sizeof c);
  if (row.row != cursor)
    for (int32_t i = 0; i < 3; ++i) c[i] *= 0.6f;
  for (float& ch : c) {
    if (ch != ch) {
      ErrorLog("nan\n");
      ch = 0.0f;
    }
  }
  DrawRowText(row, rows[row.row].text, Menu9PackArgb(c), 38.0f, 0, 0.0f, false);
}

// ---- The root ----------------------------------------------------------------------------------

CMenu9KessRematchRootNull::CMenu9KessRematchRootNull() {
  classId = kMenu9ClassRematch;
  SetName("KessRematchRootNull");
  CInterceptStage::Init(&stages, Menu9Game(), Menu9Scene(), "text/intstage.csv");
}

CMenu9KessRematchRootNull::~CMenu9KessRematchRootNull() {
  ClickRegionRemoveGroup(kRematchClickGroup);
  CInterceptStage::Clear(&stages);
  Menu9FlushAsyncTextures(&GetMenu9Area().asyncTextures, false);
  ScreenCrossFade(4);
}

void CMenu9KessRematchRootNull::BuildCaption() {
  caption = SideMenuBuildCaption(this, RmText(confirmMode ? 1228 : 1227), -998);
}

void CMenu9KessRematchRootNull::BuildStageInfo() {
  KillAllOfClass(kRematchClassInfo);
  stageInfo = nullptr;
  auto* info = new (std::nothrow) CMenu9KessRematchStageInfoObj();
  if (!info) return;
  info->JumpSize(776.0f, 630.0f);
  info->margins[1] = info->margins[3] = 16.0f;
  info->margins[0] = info->margins[2] = 64.0f;
  info->JumpPos(170.0f, 110.0f);
  info->anchorX = 10;
  info->anchorY = 11;
  info->slideKind = 2;
  info->fadeMode = 1;
  info->priority = 1;
  info->stages = &stages;
  Menu9AppendChild(this, info);
  stageInfo = info;
}

void CMenu9KessRematchRootNull::BuildStageList(bool openNow, int32_t keptRow) {
  KillAllOfClass(kRematchClassList);
  stageList = nullptr;
  auto* list = new (std::nothrow) CMenu9KessRematchStageListObj();
  if (list) list->FillRows(&stages);
  if (BuildListWindow(kRmListWindowName, list, openNow, keptRow)) stageList = list;
}

void CMenu9KessRematchRootNull::SetBackgroundColour(float level, float duration) {
  if (background) SideMenuSetGrey(background, level, 1.0f, duration);
}

void CMenu9KessRematchRootNull::CentrePanel(float duration) {
  if (!stageInfo) return;
  const float x = (finalWidth - stageInfo->finalWidth) / 2.0f;
  if (duration > 0.0f) stageInfo->SetPos(x, 110.0f, false, 3, false, duration);
  else stageInfo->JumpPos(x, 110.0f);
}

bool CMenu9KessRematchRootNull::Open() {
  if (!CMenu9ScreenRootNullBase::Open()) return false;
  OpenFrame("KessRmTopLines");
  if (requestedStage < 1 || requestedStage > kRematchStages) {
    requestedStage = -1;
    confirmMode = 0;
    BuildCaption();
    BuildStageList(false, keptCursor);
    BuildStageInfo();
    if (stageInfo) stageInfo->SetStage(stageList ? stageList->StageOfRow(stageList->cursor) : 0);
    SideMenuVoice(106);
    return true;
  }
  confirmMode = 1;
  BuildCaption();
  BuildStageInfo();
  if (stageInfo) {
    stageInfo->TweenStep(0.0f);
    stageInfo->Layout();
    stageInfo->SetStage(requestedStage);
    CentrePanel(0.0f);
  }
  SetBackgroundColour(0.25f, 0.0f);
  BuildConfirm(SideMenuFlag(764) != 0);
  return true;
}

void CMenu9KessRematchRootNull::BuildConfirm(bool withSecondChoice) {
  KillAllOfClass(kRematchClassConfirm);
  confirmList = nullptr;
  auto* list = new (std::nothrow) CMenu9KessRematchConfirmObj();
  if (!list) return;
  Menu9AppendChild(this, list);
  list->anchorX = 3;
  list->anchorY = 0;
  list->JumpPos(0.0f, 760.0f);
  list->AddRow(LiteralText(1236), 0);
  if (withSecondChoice) list->AddRow(LiteralText(1404), 2);
  list->AddRow(LiteralText(1237), 1);
  list->initialValue = 0;
  Menu9PushInputFocus(list, false);
  list->listener = this;
  list->OpenTree(true, true, false, 0);
  Menu9SetDrawPriority(list, 1000, true, 0);
  confirmList = list;
}

void CMenu9KessRematchRootNull::OpenStartDialog(const char* text) {
  startDialog = nullptr;
  const float dim[4] = {0.0f, 0.0f, 0.0f, 0.5f};
  startDialog = SideMenuOpenQuestion(this, text, nullptr, nullptr, 0.0f, dim, 1000);
}

void CMenu9KessRematchRootNull::AcceptStage() {
  RmCloseForget(confirmList);
  confirmList = nullptr;
  RmCloseForget(startDialog);
  startDialog = nullptr;
  if (stageInfo) {
    CentrePanel(0.0f);
    stageInfo->SetPos((finalWidth - stageInfo->finalWidth) / 2.0f, (finalHeight - stageInfo->finalHeight) / 2.0f,
                      false, 3, false, 30.0f);
    Menu9PushInputFocus(stageInfo, false);
    stageInfo->listener = this;
  }
  if (background) SideMenuSetGrey(background, 0.0f, 1.0f, 40.0f);
  closingPending = 1;
  closingWait = 40.0f;
  RUN_TRACE_EVENT("rematch accept %d", result);
}

void CMenu9KessRematchRootNull::ReturnToList() {
  RmCloseForget(confirmList);
  confirmList = nullptr;
  RmCloseForget(startDialog);
  startDialog = nullptr;
  SetBackgroundColour(0.8f, 6.0f);
  if (stageInfo) stageInfo->SetPos(170.0f, 110.0f, false, 3, false, 6.0f);
  BuildStageList(true, keptCursor);
}

void CMenu9KessRematchRootNull::RegisterRegions(CMenu9RowListBaseObj* list) {
  SideMenuRowRegions(kRematchClickGroup, list, 0, kRematchClickGroup, [this, list](int32_t row, bool click) {
    // The list may have gone since the regions were made.
    if (list != stageList && list != confirmList) return;
    Menu9PointListRow(list, row);
    if (click) OnMessage(list, kMenu9MsgDecide, Menu9Payload{{row, 0}});
  });
}

void CMenu9KessRematchRootNull::OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  CMenu9BaseNode* list = stageList;
  CMenu9BaseNode* confirm = confirmList;
  CMenu9BaseNode* dialog = startDialog;
  CMenu9BaseNode* panel = stageInfo;
  if (closingPending && sender && sender == panel && (code == kMenu9MsgDecide || code == kMenu9MsgCancel)) {
    closingPending = 0;
    closingWait = 0.0f;
    CloseTree(kMenu9CloseDelete, true, false, 0);
    return;
  }
  if (code == kMenu9MsgCursorMoved) {
    if (sender && sender == list && stageInfo && payload.values[0] != payload.values[1])
      stageInfo->SetStage(stageList->StageOfRow(payload.values[0]));
    Menu9PlayCursorSe(code, payload);
    return;
  }
  if (code == kMenu9MsgPointer) {
    if (sender && (sender == list || sender == confirm)) RegisterRegions(static_cast<CMenu9RowListBaseObj*>(sender));
    return;
  }
  if (code == kMenu9MsgDecide && sender && sender == list) {
    const int32_t row = payload.values[0];
    if (row < 0 || row >= stageList->rowCount || stageList->StageOfRow(row) == 0) return;
    keptCursor = stageList->cursor;
    RmCloseForget(listWindow);
    listWindow = nullptr;
    stageList = nullptr;
    CentrePanel(6.0f);
    SetBackgroundColour(0.25f, 6.0f);
    BuildConfirm(SideMenuFlag(764) != 0);
    SideMenuVoice(108);
    SideMenuSe(999);
    return;
  }
  if (code == kMenu9MsgDecide && sender && sender == confirm) {
    SideMenuSe(999);
    const int32_t value = confirmList->ValueOfRow(payload.values[0]);
    if (value == 1) {
      OnMessage(sender, kMenu9MsgCancel, payload);
    } else if (value == 2) {
      result = -2;
      CloseTree(kMenu9CloseDelete, true, false, 0);
    } else if (confirmMode) {
      OpenStartDialog(LiteralText(1406));
    } else {
      result = stageInfo ? stageInfo->stageId : 0;
      AcceptStage();
    }
    return;
  }
  if (code == kMenu9MsgDecide && sender && sender == dialog) {
    SideMenuSe(999);
    RmCloseForget(startDialog);
    startDialog = nullptr;
    if (payload.values[0] == 0) {
      result = confirmMode ? 0 : (stageInfo ? stageInfo->stageId : 0);
      AcceptStage();
    }
    return;
  }
  if (code == kMenu9MsgCancel && sender && sender == list) {
    SideMenuSe(1000);
    CloseTree(kMenu9CloseDelete, true, false, 0);
    return;
  }
  if (code == kMenu9MsgCancel && sender && sender == confirm) {
    SideMenuSe(1000);
    if (confirmMode) {
      result = -1;
      CloseTree(kMenu9CloseDelete, true, false, 0);
    } else {
      ReturnToList();
    }
    return;
  }
  if (code == kMenu9MsgCancel && sender && sender == dialog) {
    SideMenuSe(1000);
    RmCloseForget(startDialog);
    startDialog = nullptr;
    return;
  }
  Menu9PlayCursorSe(code, payload);
}

void CMenu9KessRematchRootNull::OnUpdate(float dt) {
  if (!closingPending) return;
  if (closingWait > 0.0f) closingWait -= dt;
  if (closingWait > 0.0f) return;
  closingPending = 0;
  closingWait = 0.0f;
  CloseTree(kMenu9CloseDelete, true, false, 0);
}

bool CMenu9KessRematchRootNull::Close(int32_t depth, int32_t mode) {
  bool deleting = false;
  if (!BeginClose(depth, mode, &deleting)) return false;
  if (!deleting) return true;
  if (!confirmMode && result == -1) SideMenuVoice(107);
  if (GameContext* c = Menu9Game()) SetFlag(c, resultFlag, result);
  if (ringEntry) ringEntry->resultValue = result;
  RUN_TRACE_EVENT("rematch result %d", result);
  ForgetFrame();
  stageInfo = nullptr;
  stageList = nullptr;
  startDialog = nullptr;
  confirmList = nullptr;
  return true;
}

// ---- Screen type and opener ----------------------------------------------------------------------

void RematchRegisterScreen() {
  Menu9ScreenClass screen;
  screen.create = []() -> CMenu9BaseNode* { return new (std::nothrow) CMenu9KessRematchRootNull(); };
  screen.request = [](CMenu9BaseNode* root) -> void* { return &static_cast<CMenu9KessRematchRootNull*>(root)->request; };
  screen.requested = [](CMenu9BaseNode* node) {
    auto* root = static_cast<CMenu9KessRematchRootNull*>(node);
    root->resultFlag = root->request.a;
    root->requestedStage = root->request.b;
  };
  Menu9RegisterScreen(kRematchScreenType, screen);
}

void* RematchOpen(GameScene*, int32_t resultFlag, int32_t stage) {
  const Menu9ScreenHandle handle = Menu9OpenRematch(Menu9Current(), resultFlag, stage);
  if (!handle) return nullptr;
  RUN_TRACE_EVENT("rematch open %d", stage);
  return Menu9HandleToSlot(handle);
}
