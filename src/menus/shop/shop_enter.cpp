#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/run_trace.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_install.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/plain_obj.h"
#include "menu9/shop_tables.h"
#include "menu9/sprites.h"
#include "menu9/widget_slots.h"
#include "menu9/windows.h"
#include "menus/shop/shop_screens.h"
#include "platform/click_regions.h"
#include "sound/sound.h"

namespace {

constexpr const char* kPlateSheet = "system/menu9_00.itp";
constexpr float kRowHeight = 48.0f;
constexpr int32_t kEntryClickGroup = 16;
constexpr float kSafeLeft = 96.0f, kSafeRight = 1824.0f;

void EnterSe(int32_t n) { PlaySE3D(n, 100); }

ShopChild<CMenu9ShopEnterPlateObj>* PlateSlot(CMenu9BaseNode* screen) {
  if (!screen) return nullptr;
  if (screen->classId == kMenu9ClassShopEnter) return &static_cast<CMenu9ShopEnterNull*>(screen)->plate;
  if (screen->classId == kMenu9ClassShop) return &static_cast<CMenu9ShopMainNull*>(screen)->plate;
  return nullptr;
}

}  // namespace

// ---- The title plate --------------------------------------------------------------------------

CMenu9ShopEnterPlateObj::CMenu9ShopEnterPlateObj() {
  classId = kMenu9ClassShopPlate;
  SetName("ShopPlateObj");
  Menu9HoldSheet(&texture, kPlateSheet);
}

CMenu9ShopEnterPlateObj::~CMenu9ShopEnterPlateObj() {
  Menu9DropSlot(&texture);
  for (CMenu9PlainObj*& band : bands) {
    delete band;
    band = nullptr;
  }
}

void CMenu9ShopEnterPlateObj::SetPlateName(const char* text) { Menu9CopyText(plateName, sizeof plateName, text); }

bool CMenu9ShopEnterPlateObj::Open() {
  if (!CMenu9ObjBase::Open()) return false;
  for (int32_t k = 0; k < 2; ++k) {
    if (bands[k]) continue;
    auto* band = new (std::nothrow) CMenu9PlainObj();
    if (!band) continue;
    Menu9BarLayout layout;
    Menu9SpriteSetupBar(&band->sprite, k, &layout);
    band->JumpSize(layout.width, layout.height);
    band->anchorX = 4;
    band->anchorY = k == 0 ? 11 : 13;
    band->JumpPos(layout.x, layout.y);
    band->priority = 1099;
    band->Open();
    bands[k] = band;
  }
  return true;
}

void CMenu9ShopEnterPlateObj::OnUpdate(float dt) {
  for (CMenu9PlainObj* band : bands)
    if (band) band->UpdateNode(dt);
}

void CMenu9ShopEnterPlateObj::OnDraw(float factor) {
  const float a = finalColour[3] * factor;
  if (!(a > 0.0f)) return;
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], a};
  Menu9Vertex v[6];
  const int32_t n = Menu9BuildQuad(v, absX, absY, absX + 592.0f, absY + 160.0f, 0.0f, 0.0f, 0.640625f, 0.671875f,
                                   0.9296875f, 0.75f, colour);
  Menu9DrawQuad(texture, v, n, sizeof v, nullptr, nullptr);
  if (plateName[0]) {
    Menu9TextCue cue;
    cue.x = absX + 88.0f;
    cue.y = absY + 76.0f;
    cue.width = 416.0f;
    cue.maxWidth = 416.0f;
    cue.text = plateName;
    cue.fontSize = 48.0f;
    std::copy(colour, colour + 4, cue.colour);
    cue.raiseBySize = 0;
    Menu9DrawTextCue(&cue);
  }
  for (CMenu9PlainObj* band : bands)
    if (band) band->OnDraw(factor);
}

CMenu9ShopEnterPlateObj* ShopTakePlate(CMenu9BaseNode* screen, int32_t otherClassId, float* x, float* y, bool* taken) {
  *taken = false;
  CMenu9BaseNode* parent = screen->parent;
  CMenu9BaseNode* other = nullptr;
  if (parent && parent->classId == otherClassId && parent->state != kMenu9Idle) other = parent;
  else if (parent && parent->firstChild) other = Menu9FindByClassId(parent->firstChild, otherClassId, 0, 0, 1);
  ShopChild<CMenu9ShopEnterPlateObj>* slot = PlateSlot(other);
  if (slot && *slot) {
    CMenu9ShopEnterPlateObj* plate = *slot;
    *slot = nullptr;
    *x = plate->absX;
    *y = plate->absY;
    Menu9Unlink(plate);
    plate->watcher = nullptr;
    *taken = true;
    return plate;
  }
  return new (std::nothrow) CMenu9ShopEnterPlateObj();
}

float ShopPlateShift(float x, float width) {
  if (x < kSafeLeft) return kSafeLeft - x;
  if (x + width > kSafeRight) return kSafeRight - (x + width);
  return 0.0f;
}

int32_t ShopEnterRows(int32_t count, float requestedHeight) {
  const float total = static_cast<float>(count) * kRowHeight;
  const float h = requestedHeight > 0.0f ? std::min(requestedHeight, total) : total;
  return static_cast<int32_t>(std::floor(h / kRowHeight + 0.5f));
}

// ---- The choice list --------------------------------------------------------------------------

CMenu9ShopEnterListObj::CMenu9ShopEnterListObj() {
  classId = kMenu9ClassShopEnterList;
  SetName("ShopEnterListObj");
  rowHeight = kRowHeight;
  scrollDuration = 3.0f;
  arrowKind = 8;
  scrollBarKind = 10;
  scrollBarOffsetX = -64.0f;
  frameStyle = 9;
  margins[0] = margins[2] = 64.0f;
  margins[1] = margins[3] = 24.0f;
}

void CMenu9ShopEnterListObj::DrawRow(const Menu9RowParams& row) {
  if (!rows || row.row < 0 || row.row >= kMenu9ShopEnterRows) return;
  DrawRowText(row, rows[row.row].name, row.row == cursor ? 0xFFFFFFFFu : 0xFF999999u, 40.0f, 0, 0.0f, false);
}

// ---- The entry screen -------------------------------------------------------------------------

CMenu9ShopEnterNull::CMenu9ShopEnterNull() {
  classId = kMenu9ClassShopEnter;
  SetName("ShopEnterNull");
  anchorX = 8;
  anchorY = 7;
  for (float& m : margins) m = 8.0f;
  slideKind = 1;
  fadeMode = 1;
}

CMenu9ShopEnterNull::~CMenu9ShopEnterNull() { ClickRegionRemoveGroup(kEntryClickGroup); }

void CMenu9ShopEnterNull::OnUpdate(float) {}

bool CMenu9ShopEnterNull::Open() {
  if (state != kMenu9Idle) return false;
  const float askedWidth = tweens.to[2], askedHeight = tweens.to[3];
  CMenu9NullBase::Open();
  TweenStep(0.0f);
  Layout();
  window = new (std::nothrow) CMenu9WindowObj1(12);
  if (window) {
    Menu9AppendChild(this, window);
  }
  CMenu9BaseNode* holder = window ? static_cast<CMenu9BaseNode*>(window) : this;
  list = new (std::nothrow) CMenu9ShopEnterListObj();

  float oldX = 0.0f, oldY = 0.0f;
  bool taken = false;
  plate = ShopTakePlate(this, kMenu9ClassShop, &oldX, &oldY, &taken);
  if (plate && taken) plate->state = kMenu9Idle;

  const int32_t count = std::clamp(request.count, 0, kMenu9ShopEnterRows);
  float labelWidth = askedWidth;
  if (!(askedWidth > 0.0f)) {
    labelWidth = 256.0f;
    for (int32_t i = 0; i < count; ++i) {
      if (!request.rows[i].name[0]) continue;
      float w = 0.0f;
      Menu9MeasureText(request.rows[i].name, 40.0f, &w, nullptr, nullptr);
      labelWidth = std::max(labelWidth, std::ceil(w));
    }
  }
  const int32_t rows = ShopEnterRows(count, askedHeight);
  const float height = std::max(static_cast<float>(rows) * kRowHeight, kRowHeight);

  if (list) {
    Menu9AppendChild(holder, list);
    list->rows = request.rows;
    list->rowCount = count;
    list->anchorX = list->anchorY = 0;
    list->JumpPos(margins[0], margins[1]);
    list->JumpSize(labelWidth + 128.0f, height + 48.0f);
    Menu9PushInputFocus(list, false);
    list->focusOwner = list;
    list->listener = this;
    GameContext* c = Menu9Game();
    const int32_t wanted = c ? GetFlag(c, resultFlag) : 0;
    for (int32_t i = 0; i < count; ++i) {
      if (request.rows[i].id != wanted) continue;
      list->cursor = i;
      list->ScrollToCursor();
      list->scroll.current = list->scroll.to;
      list->scroll.phase = 1.0f;
      break;
    }
  }

  Menu9Rect box{};
  if (window) window->SubtreeBounds(&box, 0);
  float w = 16.0f + std::max(box.right - box.left, 0.0f);
  if (askedWidth > 0.0f) w = std::max(w, askedWidth);
  const float h = 16.0f + std::max(box.bottom - box.top, 0.0f);
  JumpSize(w, h);
  if (window) window->JumpSize(w, h);

  if (plate) {
    Menu9AppendChild(window ? static_cast<CMenu9BaseNode*>(window) : this, plate);
    plate->positionFollow = plate->scaleFollow = plate->colourFollow = 2;
    plate->priority = 2;
    plate->JumpSize(592.0f, 160.0f);
    if (const ShopRecord* record = Menu9FindShop(shopId)) plate->SetPlateName(record->name);
    plate->anchorX = 2;
    plate->anchorY = 0;
    plate->JumpPos(0.0f, 0.0f);
    plate->TweenStep(0.0f);
    plate->Layout();
    const float dx = ShopPlateShift(plate->absX, plate->finalWidth);
    const float targetX = plate->absX + dx;
    plate->SetScreenPos(targetX, 0.0f, false);
    if (taken) {
      const float restX = plate->x, restY = plate->y;
      plate->colourFollow = 0;
      plate->SetScreenPos(oldX, oldY, false);
      plate->SetPos(restX, restY, false, 1, false, 6.0f);
    }
  }
  if (x + width < 960.0f) slideKind = 2;
  return true;
}

bool CMenu9ShopEnterNull::Close(int32_t depth, int32_t mode) {
  ClickRegionDeactivateAll(true);
  if (!CMenu9NullBase::Close(depth, mode)) return false;
  if (plate) {
    if (fields.keepCaption) {
      plate->ignoreAncestorSlide = 1;
      plate->colourFollow = 0;
    } else {
      plate->colourFollow = 2;
    }
  }
  if (mode == kMenu9CloseDelete) list = nullptr;
  return true;
}

void CMenu9ShopEnterNull::OnMessage(CMenu9BaseNode*, int32_t code, const Menu9Payload& payload) {
  GameContext* c = Menu9Game();
  switch (code) {
    case kMenu9MsgCursorMoved:
      if (payload.values[0] != payload.values[1]) EnterSe(1001);
      break;
    case kMenu9MsgDecide: {
      EnterSe(999);
      const int32_t row = payload.values[0];
      const int32_t count = std::clamp(request.count, 0, kMenu9ShopEnterRows);
      const int32_t value = row >= 0 && row < count ? request.rows[row].id : 0;
      if (c) SetFlag(c, resultFlag, value);
      ++fields.selectedCount;
      RUN_TRACE_EVENT("shop enter choice %d", value);
      break;
    }
    case kMenu9MsgCancel:
      if (!cancelAllowed) break;
      EnterSe(1000);
      if (c) SetFlag(c, resultFlag, -1);
      ++fields.selectedCount;
      break;
    case kMenu9MsgPointer:
      RegisterRowRegions();
      break;
    default:
      break;
  }
}

void ShopAddRowRegions(int32_t group, CMenu9RowListBaseObj* list, int32_t idBase, int32_t rowLimit,
                       const std::function<bool(int32_t)>& enabled, const std::function<void(int32_t, bool)>& act) {
  int32_t last = 0, first = 0;
  list->VisibleRange(&last, &first);
  for (int32_t i = std::max(first, 0); i <= last && i < std::min(list->rowCount, rowLimit); ++i) {
    Menu9RowParams r{};
    list->GetRowParamsPlain(&r, i);
    MouseMenuItem item;
    item.x = static_cast<int32_t>(r.x);
    item.y = static_cast<int32_t>(r.y);
    item.w = static_cast<int32_t>(r.width);
    item.h = static_cast<int32_t>(r.height);
    item.enabled = enabled(i) ? 1 : 0;
    item.callback = [act, i](const MouseMenuItemID& id, const MouseMenuItem&) { act(i, id.kind == 1); };
    ClickRegionAdd(group, MouseMenuItemID{idBase + i, 0}, item);
    ClickRegionAdd(group, MouseMenuItemID{idBase + i, 1}, item);
  }
}

void CMenu9ShopEnterNull::RegisterRowRegions() {
  ClickRegionRemoveGroup(kEntryClickGroup);
  if (!list) return;
  ShopAddRowRegions(
      kEntryClickGroup, list, 0, kMenu9ShopEnterRows, [](int32_t) { return true; },
      [this](int32_t row, bool click) {
        if (!list) return;
        const int32_t old = list->cursor;
        list->cursor = row;
        list->OnCursorMoved(row, old);
        if (click) OnMessage(list, kMenu9MsgDecide, Menu9Payload{{row, 0}});
      });
  ClickRegionActivate(kEntryClickGroup, true);
  ClickRegionUpdate(kClickGroupAll);
}

// ---- Screen types and openers -----------------------------------------------------------------

void ShopRegisterScreens() {
  Menu9ScreenClass enter;
  enter.create = []() -> CMenu9BaseNode* { return new (std::nothrow) CMenu9ShopEnterNull(); };
  enter.fields = [](CMenu9BaseNode* root) { return &static_cast<CMenu9ShopEnterNull*>(root)->fields; };
  enter.request = [](CMenu9BaseNode* root) -> void* { return &static_cast<CMenu9ShopEnterNull*>(root)->request; };
  enter.requested = [](CMenu9BaseNode* node) {
    auto* root = static_cast<CMenu9ShopEnterNull*>(node);
    root->shopId = root->request.a;
    root->resultFlag = root->request.b;
    root->cancelAllowed = root->request.flag;
  };
  Menu9RegisterScreen(kShopEnterScreenType, enter);
  Menu9ScreenClass main;
  main.create = []() -> CMenu9BaseNode* { return new (std::nothrow) CMenu9ShopMainNull(); };
  main.fields = [](CMenu9BaseNode* root) { return &static_cast<CMenu9ShopMainNull*>(root)->fields; };
  Menu9RegisterScreen(kShopMainScreenType, main);
}

void* ShopOpenMain(GameScene*, const void* shop, int32_t resultFlag) {
  Menu9System* system = Menu9Current();
  if (!system || !shop) return nullptr;
  const Menu9ScreenHandle handle = Menu9OpenScreen(system, 1, kShopMainScreenType, true);
  Menu9ScreenEntry* entry = handle ? Menu9ScreenByHandle(system, handle) : nullptr;
  auto* root = entry && entry->node && entry->node->classId == kMenu9ClassShop ? static_cast<CMenu9ShopMainNull*>(entry->node)
                                                                                : nullptr;
  if (!root) return nullptr;
  root->shop = static_cast<const ShopRecord*>(shop);
  root->resultFlag = resultFlag;
  root->OpenTree(true, true, true, 0);
  if (root->state == kMenu9Idle) return nullptr;
  RUN_TRACE_EVENT("shop open %d", root->shop->id);
  return Menu9HandleToSlot(handle);
}

bool ShopOpenEnter(GameScene*, const ShopEnterRequest*, int32_t shopId, int32_t resultFlag, float x, float y,
                   float width, float height, bool cancelAllowed) {
  const bool opened = Menu9OpenShopEnter(Menu9Current(), shopId, resultFlag, x, y, width, height, cancelAllowed);
  if (opened) RUN_TRACE_EVENT("shop enter open %d", shopId);
  return opened;
}
