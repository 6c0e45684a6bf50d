#include "fishing/fishing_result.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "fishing/fishing_bout_screens.h"
#include "fishing/fishing_draw_internal.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_present.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/filecache.h"
#include "libmisc/format.h"
#include "libmisc/le_bytes.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "party/canvas2d.h"
#include "render/texture/tex_mgr.h"

using namespace fishing_draw;

namespace {

constexpr int32_t kBannerRow = 1;
constexpr int32_t kRewardGroupFirst = 0x7F00, kRewardGroupLast = 0x7FFF;
constexpr int32_t kMaxGroupRows = 128;
constexpr int64_t kMaxRewardCount = 65535;
constexpr int32_t kSounds[] = {1798, 1797, 1097, 1003, 1096};

struct Cell {
  float l, t, r, b;
};
constexpr Cell kCells[9] = {{640, 0, 800, 32},  {640, 32, 800, 64}, {800, 0, 960, 32},
                            {800, 32, 960, 64}, {0, 0, 128, 128},   {128, 0, 256, 128},
                            {256, 0, 384, 128}, {384, 0, 512, 128}, {512, 0, 640, 128}};

UiTween Run(float from, float to, int32_t curve, float rate) { return UiTween{curve, from, to, from, 0.0f, rate}; }

void StartPulse(UiPulseTween* pulse, uint32_t rgb, float rate) {
  pulse->tween = Run(0.0f, 1.0f, 1, rate);
  pulse->colour[0] = static_cast<uint8_t>(rgb);
  pulse->colour[1] = static_cast<uint8_t>(rgb >> 8);
  pulse->colour[2] = static_cast<uint8_t>(rgb >> 16);
  pulse->colour[3] = 0;
  TweenPulseStep(pulse, 0.0f);
}

uint32_t AddSaturated(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
    out |= (sum > 255u ? 255u : sum) << shift;
  }
  return out;
}

void PlaySe(int32_t number) {
  if (auto play = GetFishingPresentServices().playSe) play(number);
}

// A picture name from the fish table names one file of the picture folder.
bool PlainName(const char* name) {
  return name && name[0] && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

}  // namespace

CFishingGUIResult::CFishingGUIResult(FishingSystem* system)
    : catchCopy(nullptr), pictureTexture(-1), step(0), subStep(0), messageIndex(0), messagesShown(0),
      zoomTween(Rest(0, 0, 0)), firstCatchPulse{Rest(0, 0, 0), {}, 0}, textAlphaTween(Rest(0, 0, 0)),
      textOffsetTween(Rest(0, 0, 0)), sizeTween(Rest(0, 0, 0)), badgePulse{Rest(0, 0, 0), {}, 0}, badge(0),
      system_(system), placeBanner_(nullptr) {
  std::snprintf(name, sizeof name, "CFishingGUIResult[%p]", static_cast<void*>(this));
}

CFishingGUIPlace* CFishingGUIResult::PlaceBanner() const {
  if (!placeBanner_) return nullptr;
  for (CFishingGUIBase* screen : system_->guiSlots[kBannerRow])
    if (screen == placeBanner_) return placeBanner_;
  return nullptr;
}

void CFishingGUIResult::Release(int32_t flags) {
  // Without a game context no texture was loaded.
  if (system_->gameContext) ReleaseHeldTexture(system_->gameContext, &pictureTexture);
  pictureTexture = -1;
  delete catchCopy;
  catchCopy = nullptr;
  for (int32_t row = 0; row < kFishGuiRows; ++row) {
    for (int32_t slot = 0; slot < kFishGuiSlots; ++slot) {
      CFishingGUIBase* screen = system_->guiSlots[row][slot];
      if (!screen || screen->parent != this) continue;
      system_->guiSlots[row][slot] = nullptr;
      system_->guiFreedSlot[row] = static_cast<uint32_t>(slot);
      screen->Release(1);
    }
  }
  CFishingGUIBase::Release(flags);
}

void CFishingGUIResult::Open(float rate) {
  padLeft = padTop = padRight = padBottom = 32.0f;
  contentWidth = 720.0f;
  contentHeight = 680.0f;
  const bool left = FishingScreenSide(this) == 1;
  const int32_t ax = left ? 3 : 1;
  SetPosition(left ? 256.0f : -256.0f, ax, 0.0f, 6, 1, 0.0f);
  SetPosition(0.0f, ax, 0.0f, 6, 3, kUiDefaultRate);
  SetColor(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  CFishingGUIBase::Open(rate);
  if (!PlaceBanner()) {
    placeBanner_ = nullptr;
    auto* banner = new (std::nothrow) CFishingGUIPlace();
    if (banner) {
      banner->parent = this;
      if (FishingGuiAdd(system_, banner, kBannerRow)) {
        placeBanner_ = banner;
        if (catchCopy && catchCopy->onLure) FishingPlaceSetSpot(banner, catchCopy->placeName, false);
        banner->Open(kUiDefaultRate);
        banner->SetColor(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
      }
    }
  }
  if (auto load = GetFishingPresentServices().loadSe)
    for (const int32_t se : kSounds) load(se);
  step = 1;
  subStep = 0;
  messageIndex = 0;
}

void CFishingGUIResult::Close(bool deleteHidden, float rate) {
  const bool left = FishingScreenSide(this) == 1;
  SetPosition(left ? 256.0f : -256.0f, left ? 3 : 1, 0.0f, 6, 2, kUiDefaultRate);
  CFishingGUIBase::Close(deleteHidden, rate);
}

int32_t CFishingGUIResult::RewardCount(int32_t e, int32_t* item) const {
  *item = -1;
  if (!catchCopy) return 0;
  const FishInfo& fish = catchCopy->fish;
  *item = fish.rewards[e].item;
  const int32_t count = fish.rewards[e].count;
  int32_t n = 0;
  if (*item >= 1 && count >= 1) {
    if (e == 0) n = fish.group == 1 ? 1 : count;
    else if (fish.group == 1) n = catchCopy->sizeClass >= e - 1 ? count : 0;
    else if (fish.group == 2) n = count;
  }
  if (*item >= kRewardGroupFirst && *item <= kRewardGroupLast) {
    // Two 16-bit table values: their product is kept to what one count can hold, so that a
    // hostile table cannot make the reward loop run for billions of items.
    const int64_t product = static_cast<int64_t>(n) * FishingPickRewardGroup(system_, item, *item);
    n = static_cast<int32_t>(product > kMaxRewardCount ? kMaxRewardCount : product);
  }
  return n;
}

// The catch goes into the caught-fish record and the spot; a bout without the record or the
// spot state still shows its board.
void CFishingGUIResult::SettleCatch() {
  FishingBoutView& c = *catchCopy;
  FishRecord* record = c.fishRecord;
  const bool caughtBefore = c.fish.catchCount != 0;
  if (c.fish.group == 1) {
    const int32_t size = c.fishSize < 0 ? 0 : c.fishSize > 65535 ? 65535 : c.fishSize;
    bool newRecord = false;
    if (record && size >= record->sizeRecord) {
      record->sizeRecord = size;
      record->recordHolder = c.charaKind >= 1 && c.charaKind <= 5 ? c.charaKind : 0;
      newRecord = true;
    }
    if (newRecord && caughtBefore) badge = 1;
    else badge = c.sizeClass >= 2 ? 3 : c.sizeClass == 1 ? 2 : 0;
    if (badge != 0) {
      StartPulse(&badgePulse, 0xFFFFFF, 0.1f);
      PlaySe(1097);
    }
  }
  if (record) {
    if (record->catchCount < kFishCountMax) ++record->catchCount;
    FishRecordAddArea(record, system_, c.areaId);
  }
  if (c.spotState && c.hitSlot >= 0 && c.hitSlot < kFishSlotsPerSpot) c.spotState->slotCaught[c.hitSlot] = 1;
}

void CFishingGUIResult::RunStep(bool pressed) {
  const FishingPresentServices& services = GetFishingPresentServices();
  const int32_t group = catchCopy ? catchCopy->fish.group : 0;
  switch (step) {
    case 1:
      if (subStep == 0) {
        zoomTween = Run(0.5f, 0.0f, 3, 0.125f);
        subStep = 1;
      } else if (zoomTween.current == 0.0f) {
        if (CFishingGUIPlace* banner = PlaceBanner()) banner->SetColor(1.0f, 1.0f, 1.0f, 1.0f, kUiDefaultRate);
        if (catchCopy && catchCopy->fish.catchCount == 0) StartPulse(&firstCatchPulse, 0xC0C0C0, 0.05f);
        PlaySe(1798);
        step = 2;
        subStep = 0;
      }
      break;
    case 2:
      if (subStep == 0) {
        textOffsetTween = Run(64.0f, 0.0f, 3, 0.2f);
        textAlphaTween = Run(0.0f, 1.0f, 1, 0.2f);
        subStep = 1;
      } else if (subStep == 1) {
        if (pressed) textOffsetTween.progress = textAlphaTween.progress = 1.0f;
        if (textAlphaTween.current != 1.0f) break;
        sizeTween = Rest(1.0f, 1, 1.0f / 30.0f);
        const int32_t size = catchCopy ? catchCopy->fishSize : 1;
        if (size != 1) {
          sizeTween.to = static_cast<float>(size);
          sizeTween.progress = 0.0f;
        }
        subStep = 2;
      } else if (subStep == 2) {
        if (pressed || group != 1) sizeTween.progress = 1.0f;
        if (sizeTween.progress != 1.0f) {
          PlaySe(1797);
          break;
        }
        if (catchCopy) SettleCatch();
        subStep = 3;
      } else if (pressed) {
        step = 3;
        subStep = 0;
        messageIndex = 0;
        PlaySe(1003);
      }
      break;
    case 3: {
      const bool scene = services.hasScene && services.hasScene(system_);
      for (int32_t e = 0; e < 4; ++e) {
        int32_t item = -1;
        const int32_t n = RewardCount(e, &item);
        if (n < 1 || item < 0) continue;
        if (catchCopy->fishRecord) catchCopy->fishRecord->rewardGiven[e] = 1;
        if (scene && services.obtainItem)
          for (int32_t i = 0; i < n; ++i) services.obtainItem(system_, item);
      }
      step = 4;
      subStep = messageIndex = messagesShown = 0;
      break;
    }
    case 4: {
      static constexpr int32_t kOrder[4] = {1, 2, 3, 0};
      // A skipped or finished announcement goes on to the next one in the same update.
      while (step == 4) {
        if (subStep >= 4) {
          step = 5;
          break;
        }
        const int32_t e = kOrder[subStep];
        if (messageIndex == 0) {
          int32_t item = -1;
          const int32_t n = RewardCount(e, &item);
          if (e == 1 || n < 1 || item < 0) {
            ++subStep;
            continue;
          }
          const int32_t text = group == 1 ? (e >= 1 ? 425 : 426) : 428;
          const bool listed = item < kItemIds;
          const int32_t icon = listed && services.itemIcon ? services.itemIcon(system_, item) : 0;
          const char* itemName = listed && services.itemName ? services.itemName(system_, item) : nullptr;
          char message[128];
          FormatData(message, sizeof message, LiteralText(text), {icon, itemName, n});
          if (services.announce) services.announce(system_, message);
          if (messagesShown == 0) PlaySe(1096);
          ++messageIndex;
          ++messagesShown;
          break;
        }
        if (services.announceBusy && services.announceBusy(system_)) break;
        messageIndex = 0;
        ++subStep;
      }
      break;
    }
    default:
      break;
  }
}

void CFishingGUIResult::Update(float stepTime) {
  const FishingPresentServices& services = GetFishingPresentServices();
  const bool pressed = services.confirmPressed && services.confirmPressed(system_);
  // A board hidden from outside is done.
  if (updated && !shown && step < 5) step = 5;
  RunStep(pressed);
  TweenStep(&zoomTween, stepTime);
  TweenPulseStep(&firstCatchPulse, stepTime);
  TweenStep(&textAlphaTween, stepTime);
  TweenStep(&textOffsetTween, stepTime);
  TweenStep(&sizeTween, stepTime);
  TweenPulseStep(&badgePulse, stepTime);
  CFishingGUIBase::Update(stepTime);
}

void CFishingGUIResult::Draw(float) {
  const float x = drawX, y = drawY, w = BoxWidth(), h = BoxHeight();
  const float t = Clamp01(textAlphaTween.current * drawAlpha);
  const uint32_t panel = (drawColor & 0xFF000000u) | (((drawColor >> 8) & 0xFFu) * 33u / 255u) << 8 |
                         (drawColor & 0xFFu) * 58u / 255u;
  SoftRect(2, x, y, x + w + 128.0f, y + h, 128.0f, 128.0f, panel, drawAlpha * 0.5f);
  const FishInfo* fish = catchCopy ? &catchCopy->fish : nullptr;
  const bool firstCatch = fish && fish->catchCount == 0;
  const uint32_t pictureAdd = AddSaturated(drawAddColor, firstCatchPulse.output);
  const Canvas2D& canvas = GetCanvas2D();
  if (SheetValid(pictureTexture) && canvas.texRect) {
    float tw = 0.0f, th = 0.0f;
    CanvasTextureSize(pictureTexture, &tw, &th);
    const float z = zoomTween.current;
    // Whole pixels of 16 bits.
    const float rect[4] = {Pixel16(x - 48.0f - z * tw), Pixel16(y + 180.0f - z * th), Pixel16(x - 48.0f + tw + z * tw),
                           Pixel16(y + 180.0f + th + z * th)};
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    canvas.texRect(pictureTexture, rect, uv, Clamp01(drawAlpha), 0.0f, drawColor, pictureAdd);
    const int32_t rarity = fish ? fish->value1 : 0;
    FishingResultStamp(system_, x + w - 176.0f + z * tw, y + 480.0f, drawColor, Clamp01(drawAlpha), pictureAdd,
                       rarity >= 1 && rarity <= 4 ? 4 + rarity : 4);
  }
  if (step > 1) {
    SoftRect(5, x + 128.0f, y + 180.0f, x + w - 128.0f, y + 181.0f, 128.0f, 0.0f, drawColor, t);
    SoftRect(5, x + 128.0f, y + 612.0f, x + w - 128.0f, y + 613.0f, 128.0f, 0.0f, drawColor, t);
  }
  const float offset = textOffsetTween.current;
  const int32_t group = fish ? fish->group : 0;
  if (step >= 2) {
    const int32_t title = group == 1 ? 423 : fish && (fish->flags & 2) ? 526 : 424;
    char text[128];
    FormatData(text, sizeof text, LiteralText(title), {fish ? fish->texts[1] : nullptr});
    const float f = TextWidth(text, 64.0f);
    Text(text, x + (w - f) * 0.5f + offset, y + 108.0f, 64.0f, t, drawColor);
    if (firstCatch) FishingResultStamp(system_, x + (w - f) * 0.5f + offset - 144.0f, y + 108.0f, drawColor, t, pictureAdd, 0);
  }
  char size[128] = "";
  if (group == 1) {
    const int32_t v = static_cast<int32_t>(TruncWithin(sizeTween.current, INT32_MIN, INT32_MAX));
    if (v != 0) SafeFormat(size, sizeof size, "%4d.%d %s", v / 10, v % 10, LiteralText(430));
  } else {
    SafeFormat(size, sizeof size, "%s %s", LiteralText(429), LiteralText(430));
  }
  const float g = TextWidth(size, 80.0f);
  Text(size, x + (w - g) * 0.5f + offset, y + 640.0f, 80.0f, t, drawColor);
  if (badge != 0)
    FishingResultStamp(system_, x + (w - g) * 0.5f + offset - 144.0f, y + 672.0f, drawColor, t, badgePulse.output,
                       badge == 1 ? 0 : badge == 2 ? 2 : 3);
}

void FishingResultStamp(FishingSystem* system, float x, float y, uint32_t colour, float alpha, uint32_t addColour,
                        int32_t index) {
  const Canvas2D& canvas = GetCanvas2D();
  if (index < 0 || index > 8 || !SheetValid(system->uiTexture) || !canvas.texRect) return;
  float tw = 0.0f, th = 0.0f;
  CanvasTextureSize(system->uiTexture, &tw, &th);
  if (!(tw > 0.0f) || !(th > 0.0f)) return;
  const Cell& c = kCells[index];
  const float left = static_cast<float>(TruncWithin(x, INT32_MIN, INT32_MAX));
  const float top = static_cast<float>(TruncWithin(y, INT32_MIN, INT32_MAX));
  const float rect[4] = {left, top, left + (c.r - c.l), top + (c.b - c.t)};
  const float uv[4] = {c.l / tw, c.t / th, c.r / tw, c.b / th};
  canvas.texRect(system->uiTexture, rect, uv, alpha, 0.0f, colour, addColour);
}

int32_t FishingPickRewardGroup(FishingSystem* system, int32_t* outItem, int32_t key) {
  const FishTableBlock& table = system->hazuTable;
  const FishingPresentServices& services = GetFishingPresentServices();
  const uint8_t* taken[kMaxGroupRows];
  uint32_t sums[kMaxGroupRows];
  int32_t count = 0;
  uint32_t total = 0;
  for (int32_t i = 0; table.records && i < table.count && count < kMaxGroupRows; ++i) {
    const uint8_t* r = table.records + static_cast<size_t>(i) * kFishHazuRecordSize;
    if (ReadLeS32(r) != key) continue;
    const uint32_t flag = ReadLeU32(r + 4);
    if (flag != 0 && !(services.gameFlag && services.gameFlag(system, flag))) continue;
    total += ReadLeU16(r + 12);
    taken[count] = r;
    sums[count++] = total;
  }
  if (count == 0) {
    *outItem = -1;
    return 0;
  }
  const uint32_t roll = system->boutSeed % (total ? total : 1u);
  const uint8_t* chosen = taken[count - 1];
  for (int32_t i = 0; i < count; ++i) {
    if (sums[i] > roll) {
      chosen = taken[i];
      break;
    }
  }
  *outItem = ReadLeU16(chosen + 8);
  return ReadLeU16(chosen + 10);
}

void FishingResultCreate(FishingSystem* system) {
  CFishingGUIBase** screens = system->screens;
  const bool sideOne = system->boutView.fish.group == 1;
  if (!screens[kResultScreen]) {
    auto* made = new (std::nothrow) CFishingGUIResult(system);
    if (!made) return;
    if (!FishingGuiAdd(system, made, 0)) return;
    screens[kResultScreen] = made;
    if (sideOne) made->side = 1;
  }
  auto* board = static_cast<CFishingGUIResult*>(screens[kResultScreen]);
  delete board->catchCopy;
  board->catchCopy = new (std::nothrow) FishingBoutView(system->boutView);
  if (board->catchCopy && board->pictureTexture == -1) {
    const char* picture = board->catchCopy->fish.texts[3];
    GameContext* context = system->gameContext;
    if (!PlainName(picture)) {
      if (picture && picture[0]) ErrorLog("fish picture name refused: %s\n", picture);
    } else if (CTexMgr* textures = context ? context->textures : nullptr) {
      char folder[kPathSize], path[kPathSize];
      SafeFormat(folder, sizeof folder, "%s/%s", GetPathState()->rootFolder, "fishing/tex");
      SafeFormat(path, sizeof path, "%s/%s.itp", folder, picture);
      // The picture the bite read ahead is loaded from memory.
      FileSlotPublish(&system->fileSlots[1]);
      board->pictureTexture = textures->LoadTexFile(path, 0, 0);
      FileCacheClearSlot(0);
    }
  }
  board->defaultRate = 0.1f;
  board->Open(kUiDefaultRate);
  if (!screens[kHelpScreen]) {
    auto* help = new (std::nothrow) CFishingGUIHelp(system);
    if (help && FishingGuiAdd(system, help, 0)) {
      screens[kHelpScreen] = help;
      help->resultMode = 1;
      help->contentWidth = help->HelpTotalWidth();
      if (sideOne) help->side = 1;
      for (int32_t& applied : system->helpApplied) applied = 0;
    }
  }
}
