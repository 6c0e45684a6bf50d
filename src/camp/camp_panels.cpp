#include "camp/camp_panels.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "camp/camp_root.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/format.h"
#include "libmisc/literal.h"
#include "menu9/draw_prims.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_flags.h"
#include "menu9/menu_text.h"
#include "menu9/plain_obj.h"
#include "render/kernel/frame.h"
#include "render/texture/tex_mgr.h"
#include "ui/hud/hud_draw.h"

namespace {

constexpr const char* kCaptureName = "CampBgCapture";

Menu9NodeFrame FrameOf(const CMenu9BaseNode& n) {
  Menu9NodeFrame f;
  f.x = n.absX;
  f.y = n.absY;
  f.width = n.finalWidth;
  f.height = n.finalHeight;
  for (int32_t i = 0; i < 4; ++i) f.colour[i] = n.finalColour[i];
  return f;
}

RenderContext* Kernel() {
  GameContext* c = Menu9Game();
  return c ? c->kernel : nullptr;
}

}  // namespace

uint32_t CampOpaqueRgb(const float* colour) {
  uint8_t b[4];
  Menu9ColorBytes(colour, b);
  return 0xFF000000u | (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
}

// ---- Background -------------------------------------------------------------------------------

CMenu9CampBgObj::CMenu9CampBgObj() {
  classId = kCampClassBg;
  SetName("CampBgObj");
  anchorX = 4;
  anchorY = 5;
  JumpSize(1920.0f, 1080.0f);
}

CMenu9CampBgObj::~CMenu9CampBgObj() {
  if (captured) BlurredPictureRelease(&picture);
  if (captureSlot >= 0) Menu9ReleaseTextureSlot(captureSlot, true);
  Menu9SpriteReleaseTexture(&sprite);
}

bool CMenu9CampBgObj::Capture() {
  RenderContext* kernel = Kernel();
  CTexMgr* textures = Menu9Textures();
  if (kernel && textures && captureSlot < 0) {
    const int32_t slot = CreateScreenTex(kernel, nullptr, kCaptureName, -1, -1);
    if (slot >= 0) {
      CopyScreenToTex(kernel, slot);
      captureSlot = slot;
    }
  }
  BlurredPictureCreate(&picture, textures, captureSlot);
  captured = 1;
  return true;
}

void CMenu9CampBgObj::OnDraw(float factor) {
  float spriteFactor = 1.0f;
  if (captured) {
    BlurredPictureBuild(&picture);
    BlurredPictureDraw(&picture, blurLevel, CampOpaqueRgb(finalColour));
    spriteFactor = 0.8f;
  }
  if (sprite.texture >= 0) Menu9BackgroundDraw(sprite, FrameOf(*this), factor * spriteFactor);
}

bool CMenu9CampBgObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  // A kept background is parked by the sweep for the next menu.
  if (keep && mode == kMenu9CloseDelete) closeMode = kMenu9ClosePark;
  return true;
}

void CMenu9CampBgObj::Kill() {
  CMenu9ObjBase::Kill();
  if (keep) closeMode = kMenu9ClosePark;
}

void CMenu9CampMainNull::BuildBackground(bool questBoard) {
  if (firstInLayer2) {
    CMenu9CampBgObj* bg = nullptr;
    Menu9System* system = Menu9Current();
    CMenu9BaseNode* parking = system ? system->layers[kMenu9ParkingLayer] : nullptr;
    CMenu9BaseNode* parked = nullptr;
    if (parking) {
      parked = parking->classId == kCampClassBg ? parking : Menu9FindByClassId(parking->firstChild, kCampClassBg, 0, 7, 1);
    }
    if (parked && parked != parking) {
      bg = static_cast<CMenu9CampBgObj*>(parked);
      bg->keep = 0;
      Menu9Unlink(bg);
      bg->state = kMenu9Idle;
      bg->closeMode = kMenu9CloseNone;
    } else {
      bg = new (std::nothrow) CMenu9CampBgObj();
      if (bg && !questBoard) bg->Capture();
    }
    if (bg) {
      bg->sprite.texture = questBoard ? sheets[1] : sheets[0];
      const float main[4] = {0.0f, 0.0f, 1920.0f, 1080.0f};
      const float board[4] = {0.0f, 968.0f, 1920.0f, 2048.0f};
      std::memcpy(bg->sprite.source, questBoard ? board : main, sizeof bg->sprite.source);
      bg->sprite.sheet[0] = bg->sprite.sheet[1] = kCampSheet;
      bg->sprite.ownsTexture = 0;
      bg->sprite.fillNode = 1;
      bg->slideDuration = slideDuration + 30.0f;
      bg->priority = -3000;
      Menu9AppendChild(this, bg);
      background = bg;
    }
  }
  if (questBoard) return;
  for (int32_t k = 0; k < 2; ++k) {
    auto* design = new (std::nothrow) CMenu9PlainObj();
    if (!design) continue;
    design->SetName("CampBgDesignObj");
    design->sprite.texture = sheets[0];
    design->sprite.ownsTexture = 0;
    design->sprite.fillNode = 1;
    const float top[4] = {0.0f, 1088.0f, 800.0f, 1216.0f};
    const float bottom[4] = {0.0f, 1216.0f, 800.0f, 1088.0f};  // the same picture upside down
    std::memcpy(design->sprite.source, k == 0 ? top : bottom, sizeof design->sprite.source);
    design->JumpSize(800.0f, 128.0f);
    design->priority = -2999;
    design->anchorX = 2;
    design->anchorY = k == 0 ? 0 : 1;
    design->slideKind = k == 0 ? 3 : 4;
    design->fadeMode = 1;
    Menu9AppendChild(this, design);
    designs[k] = design;
  }
}

void CMenu9CampMainNull::BuildBands(bool questBoard) {
  for (int32_t k = 0; k < 2; ++k) {
    auto* band = new (std::nothrow) CMenu9PlainObj();
    if (!band) continue;
    Menu9BarLayout layout;
    Menu9SpriteSetupBar(&band->sprite, k, &layout);
    band->JumpSize(layout.width, layout.height);
    band->anchorX = layout.anchorX;
    band->anchorY = layout.anchorY;
    band->JumpPos(layout.x, layout.y);
    band->slideKind = layout.slideKind;
    band->zoomKind = layout.zoomKind;
    band->fadeMode = layout.fadeMode;
    band->SetName("CampTopLinesObj");
    band->priority = 1000;
    if (designs[k]) {
      // It rides on its sprite.
      band->slideKind = 0;
      band->fadeMode = 0;
      Menu9AppendChild(designs[k], band);
    } else {
      Menu9AppendChild(this, band);
      if (questBoard) {
        band->slideKind = 0;
        band->fadeMode = 1;
      }
    }
    bands[k] = band;
  }
}

// ---- Caption ---------------------------------------------------------------------------------------

const char* CampCaptionText(int32_t page, int32_t subMode) {
  if (page >= 0 && page <= 7) return LiteralText(664 + page);
  if (page != 8) return nullptr;
  const char* text = subMode == 0 ? LiteralText(673) : (subMode == 1 ? LiteralText(674) : nullptr);
  return text ? text : LiteralText(672);
}

CMenu9CampMainCaptionObj::CMenu9CampMainCaptionObj() {
  classId = kCampClassCaption;
  SetName("CampMainCaptionObj");
  sheet = Menu9LoadTexture("system/menu9_00.itp");
  if (sheet < 0) sheet = -1;
  JumpSize(800.0f, 408.0f);
  JumpPos(-24.0f, -40.0f);
}

CMenu9CampMainCaptionObj::~CMenu9CampMainCaptionObj() {
  if (sheet >= 0) Menu9ReleaseTextureSlot(sheet, true);
}

void CMenu9CampMainCaptionObj::OnDraw(float factor) {
  float c[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
  if (sheet >= 0) {
    Menu9Vertex v[12];
    int32_t n = Menu9BuildQuad(v, absX, absY, absX + finalWidth, absY + finalHeight, 0.0f, 0.0f, 0.0f,
                               1224.0f / kCampSheet, 800.0f / kCampSheet, 1632.0f / kCampSheet, plateColour);
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    if (custom) {
      const float w = customSheet[0] > 0.0f ? customSheet[0] : 1.0f, h = customSheet[1] > 0.0f ? customSheet[1] : 1.0f;
      u0 = customIcon[0] / w, v0 = customIcon[1] / h, u1 = customIcon[2] / w, v1 = customIcon[3] / h;
    } else {
      const int32_t i = page == 0 ? 8 : (page >= 1 && page <= 8 ? page - 1 : -1);
      u0 = 1921.0f / kCampSheet, u1 = 1984.0f / kCampSheet;
      v0 = 64.0f * static_cast<float>(i) / kCampSheet, v1 = 64.0f * static_cast<float>(i + 1) / kCampSheet;
    }
    n += Menu9BuildQuad(v + n, absX + 52.0f, absY + 58.0f, absX + 116.0f, absY + 122.0f, 0.0f, 0.0f, u0, v0, u1, v1,
                        nullptr);
    Menu9DrawQuad(sheet, v, n, sizeof v, c, nullptr);
  }
  const char* text = custom ? customText : CampCaptionText(page, subMode);
  if (!text) return;
  const float cx = absX + (finalWidth - width) / 2.0f + margins[0];
  const float cy = absY + (finalHeight - height) / 2.0f + margins[1];
  const float shadow[4] = {0.0f, 0.0f, 0.0f, c[3] * 0.5f};
  Menu9DrawTextLine(cx + 128.0f, cy + 64.0f, 356.0f, text, c, 52.0f, 0, 1.0f, 356.0f, 2.0f, 4.0f, shadow, 8.0f, false,
                    nullptr);
}

// ---- Money and food -------------------------------------------------------------------------------

CMenu9CampMoneyHeldObj::CMenu9CampMoneyHeldObj() {
  classId = kCampClassMoney;
  SetName("CampMoneyHeldObj");
}

CMenu9CampMoneyHeldObj::~CMenu9CampMoneyHeldObj() {
  if (texture >= 0) Menu9ReleaseTextureSlot(texture, true);
}

bool CMenu9CampMoneyHeldObj::Open() {
  if (!CMenu9ObjBase::Open()) return false;
  JumpSize(480.0f, 64.0f);
  JumpPos(40.0f, -48.0f);
  anchorX = 6;
  anchorY = 9;
  slideKind = 2;
  zoomKind = 0;
  fadeMode = 1;
  slideDuration = 6.0f;
  return true;
}

bool CMenu9CampMoneyHeldObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  slideDuration = 3.0f;
  slideDelay = 0.0f;
  return true;
}

void CMenu9CampMoneyHeldObj::OnDraw(float factor) {
  if (texture < 0) return;
  const float c[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
  Menu9Vertex v[12];
  int32_t n = Menu9BuildQuad(v, absX, absY, absX + finalWidth, absY + finalHeight, 0.0f, 0.0f, 0.625f, 0.296875f,
                             0.875f, 0.359375f, nullptr);
  n += Menu9BuildQuad(v + n, absX + 152.0f, absY + 16.0f, absX + 184.0f, absY + 48.0f, 0.0f, 0.0f, 0.9375f, 0.21875f,
                      1.0f, 0.25f, nullptr);
  Menu9DrawQuad(texture, v, n, sizeof v, c, nullptr);
  const GameScene* scene = Menu9Scene();
  char amount[16];
  std::snprintf(amount, sizeof amount, "%d", scene ? static_cast<int32_t>(scene->save.money) : 0);
  const float shadow[4] = {0.0f, 0.0f, 0.0f, c[3]};
  Menu9DrawTextLine(absX + 184.0f, absY + 16.0f, 120.0f, amount, c, 32.0f, 2, 1.0f, 120.0f, 1.0f, 2.0f, shadow, 0.0f,
                    false, nullptr);
  const float unit[4] = {0.58f * c[0], 0.655f * c[1], 0.816f * c[2], c[3]};
  Menu9DrawTextLine(absX + 312.0f, absY + 23.0f, 0.0f, LiteralText(676), unit, 24.0f, 0, 1.2f, 0.0f, 1.0f, 2.0f,
                    shadow, 0.0f, false, nullptr);
}

CMenu9CampFoodStatusObj::CMenu9CampFoodStatusObj() {
  classId = kCampClassFood;
  SetName("CampFoodStatusObj");
}

bool CMenu9CampFoodStatusObj::Close(int32_t depth, int32_t mode) {
  if (!CMenu9ObjBase::Close(depth, mode)) return false;
  slideDuration = 3.0f;
  slideDelay = 0.0f;
  return true;
}

void CMenu9CampFoodStatusObj::OnDraw(float factor) {
  const float alpha = finalColour[3] * factor;
  if (!(alpha > 0.0f)) return;
  if (GameScene* scene = Menu9Scene()) DrawFoodIcon(scene, absX + 16.0f, absY, 0, 0, 0, alpha, CampOpaqueRgb(finalColour), false);
}

void CMenu9CampMainNull::BuildMoneyPanel(bool openNow) {
  KillAllOfClass(kCampClassMoney);
  auto* money = new (std::nothrow) CMenu9CampMoneyHeldObj();
  moneyPanel = money;
  if (!money) return;
  const int32_t slot = Menu9LoadTexture(kMenu9UiWinSheet);
  money->texture = slot >= 0 ? slot : -1;
  Menu9AppendChild(this, money);
  money->priority = -1001;
  money->slideDelay = 2.0f;
  if (openNow) money->OpenTree(true, true, false, 0);
}

void CMenu9CampMainNull::BuildFoodPanel(bool openNow) {
  KillAllOfClass(kCampClassFood);
  auto* food = new (std::nothrow) CMenu9CampFoodStatusObj();
  foodPanel = food;
  if (!food) return;
  food->JumpSize(90.0f, 64.0f);
  food->JumpPos(16.0f, -48.0f);
  food->anchorX = 6;
  food->anchorY = 9;
  food->slideKind = 2;
  food->zoomKind = 0;
  food->fadeMode = 1;
  food->slideDuration = 6.0f;
  Menu9AppendChild(this, food);
  food->priority = -1000;
  food->slideDelay = 3.0f;
  if (openNow) food->OpenTree(true, true, false, 0);
}
