// The game clock and save scheduler.
#include "game/game_time.h"

#include <cmath>
#include <cstring>

#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_chr_hooks.h"
#include "game/member_records.h"
#include "game/save_files.h"
#include "game/save_image.h"
#include "game/save_list.h"
#include "game/save_thumbnail.h"
#include "game/scene_hooks.h"
#include "game/scene_services.h"
#include "game/scene_state.h"
#include "hal/clock.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"

namespace {

constexpr uint32_t kSceneBusyBits = 0x08u | 0x20u | 0x40u;
constexpr uint32_t kContextHoldBits = 0x001u | 0x400u;
constexpr uint32_t kContextBlockBits = 0x001u | 0x400u | 0x200000u;
constexpr int32_t kInfoTextBytes = 1024;
constexpr int32_t kThumbnailBytes = 116736;
uint8_t* const kReleaseMarker = reinterpret_cast<uint8_t*>(1);

int32_t GameTimeFlag(GameContext* context, int32_t n) { return context->gameFlags[n]; }

bool FishingActive() {
  bool (*fishing)() = FishingActiveHook();
  return fishing && fishing();
}

// The leader's member number folded to a play-time index, -1 without one.
int32_t LeaderTimeIndex(GameContext* context, GameScene* scene) {
  const int32_t m = scene->save.partyOrder.member[0];
  if (m < 0 || m >= kPartyMembers || !MemberChrOf(scene, m)) return -1;
  const int32_t c = m + 1;
  if (c >= 11 && c <= 16) return c - 11;
  (void)context;
  return c - 1;
}

void FreeInfoText(ContextSaveState& cs) {
  MemFree(cs.infoText);
  cs.infoText = nullptr;
}

void FreeThumbnail(ContextSaveState& cs) {
  MemFree(cs.thumbnail);
  cs.thumbnail = nullptr;
}

void WaitWhileBusy(GameContext* context) {
  while (GameTimeFlag(context, 503) != 0) {
    GameTimeTick(context, 1, 1);
    hal::YieldThread();
  }
}

void AddPlayTime(GameContext* context, GameScene* scene, double step) {
  std::lock_guard<std::mutex> hold(GetGameTimeState().playTimeLock);
  scene->save.totalPlayTime += step;
  if ((context->sceneState & kContextHoldBits) != 0) return;
  const int32_t index = LeaderTimeIndex(context, scene);
  if (index < 0) return;
  double& t = scene->save.playTimes[index];
  t += step;
  const double capped = t < kPlayTimeMax ? t : kPlayTimeMax;
  int64_t rounded = static_cast<int64_t>(capped + 0.5) & 0x7FFFFFFF;
  if (rounded > kPlayTimeMax) rounded = kPlayTimeMax;
  context->gameFlags[9908 + index] = static_cast<int32_t>(rounded);
}

void StepModeCountdown(GameContext* context, GameScene* scene, double step) {
  if ((context->sceneState & kContextHoldBits) != 0 || LeaderTimeIndex(context, scene) < 0) return;
  SceneSaveBlocks& blocks = scene->saveBlocks;
  struct ScriptWait& wait = scene->scriptWait;
  if (blocks.menuRunning || scene->menuHandle || GameTimeFlag(context, 544) == 1 || wait.mode != 7) return;
  if (wait.frames > 0.0) {
    wait.frames -= step;
    if (wait.frames < 0.0) wait.frames = 0.0;
  }
}

void StepService(GameContext* context, int32_t ticks) {
  SaveService& service = GetSaveService();
  ContextSaveState& cs = *context->saveState;
  const int32_t s = service.state;
  const int32_t result = SaveServiceStep(ticks);
  if (result < 0) {
    ErrorLog("GameTimeTick: save service state %d failed with %d\n", s, result);
    // The player asked for nothing, so the automatic save's own label tells that it failed.
    if (s == 2 && context->scene && context->scene->autosaveIndicator.active)
      context->scene->autosaveIndicator.failedTime = kAutosaveFailedFrames;
    if (s == 7 || s == 8) cs.systemDataResult = result == kSaveNotReadable ? kSaveNotReadable : kSaveNotWritable;
    service.rememberFlag = 0;
  } else if (result > 0) {
    service.rememberFlag = 0;
    if (s == 1 && result == kSaveDone) SetFlag(context, 505, 1);
    if (s == 2 && result == kSaveDone && context->scene) {
      context->secondRangeSave = GameTimeFlag(context, 657) != 0 ? 1 : 0;
      const int32_t r = service.rememberedSlot.load();
      if (r >= 1 && r <= 249) {
        context->lastSlot = r;
        if (r <= 200) context->lastManualSlot = r;
      }
    }
    if (s == 7 || s == 8) cs.systemDataResult = 2;
  }
}

// The conditions that hold every autosave back (shared by the quick and the timed one).
bool AutosaveHeld(GameContext* context, GameScene* scene) {
  return (context->sceneState & kContextBlockBits) != 0 || FishingActive() || (scene->sceneState & kSceneBusyBits) != 0 ||
         scene->saveBlocks.transition[0] || scene->saveBlocks.transition[1] || context->saveState->blockingB ||
         GameTimeFlag(context, 506) != 0;
}

void QuickAutosave(GameContext* context, GameScene* scene) {
  ContextSaveState& cs = *context->saveState;
  const SaveImageHooks& hooks = GetSaveImageHooks();
  if (!scene || (hooks.hookShotState && hooks.hookShotState(scene) > 1) || cs.blockingA || GameTimeFlag(context, 593) != 0 ||
      GameTimeFlag(context, 512) != 0) {
    cs.quickAutosaveRequest = 0;
    return;
  }
  if (AutosaveHeld(context, scene)) return;
  if (cs.quickAutosaveCounter > kQuickAutosaveCounterMin) {
    SaveImageWrite(scene, 0);
    if (context->savePending) WriteSaveSlotInfo(context, context->savePending, 1, 255);
    cs.quickAutosaveCounter = 0.0f;
  }
  cs.quickAutosaveRequest = 0;
}

// The quick autosave's clock: play since the last quick autosave or load, added after this
// tick's checks. It stops once past the threshold, which is all a checkpoint asks of it.
void CountQuickAutosavePlay(GameContext* context, float played) {
  float& counter = context->saveState->quickAutosaveCounter;
  if (counter <= kQuickAutosaveCounterMin) counter += played;
}

void TimedAutosave(GameContext* context, GameScene* scene) {
  const SaveImageHooks& hooks = GetSaveImageHooks();
  if ((hooks.hookShotState && hooks.hookShotState(scene) > 1) || GameTimeFlag(context, 593) != 0 || GameTimeFlag(context, 512) != 0 ||
      AutosaveHeld(context, scene) || scene->menuHandle || GameTimeFlag(context, 544) == 1 || GameTimeFlag(context, 508) != 0 ||
      IsBossBattleActive(scene, 255))
    return;
  for (int32_t n : {503, 536, 505, 556, 592, 631})
    if (GameTimeFlag(context, n) != 0) return;
  GameTimeState& gt = GetGameTimeState();
  const double now = GameTimeNowMs();
  if (!gt.timedStarted) {
    gt.timedStarted = true;
    gt.lastTickMs = gt.runStartMs = now;
  }
  SaveService& service = GetSaveService();
  if (service.nextAutosaveMs == 0.0) {
    service.nextAutosaveMs = now + kAutosaveIntervalMs;
    return;
  }
  if (now - gt.lastTickMs > kAutosaveGapMs) gt.runStartMs = now;
  gt.lastTickMs = now;
  if (now >= service.nextAutosaveMs && now - gt.runStartMs > kAutosaveRunMs) {
    service.nextAutosaveMs = now + kAutosaveIntervalMs;
    SaveImageWrite(scene, 0);
    int32_t& ring = NextAutosaveSlot();
    const int32_t slot = ring;
    ring = slot + 1 >= 255 ? 250 : slot + 1;
    if (context->savePending) WriteSaveSlotInfo(context, context->savePending, 1, slot);
  }
}

void Append(char* out, int32_t size, const char* text) {
  const size_t used = std::strlen(out);
  if (text && used + 1 < static_cast<size_t>(size)) SafeFormat(out + used, static_cast<size_t>(size) - used, "%s", text);
}

// A text of the literal table with its "%s" replaced by a name. The text comes from a data
// file, so it is never used as a format: "%%" gives '%', any other conversion stays as it is.
void FormatName(char* out, int32_t size, const char* text, const char* name) {
  int32_t n = 0;
  bool used = false;
  auto put = [&](char c) {
    if (n < size - 1) out[n++] = c;
  };
  for (const char* p = text ? text : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else if (p[0] == '%' && p[1] == 's' && !used) {
      for (const char* q = name; *q; ++q) put(*q);
      used = true;
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = '\0';
}

const char* MemberName(GameContext* context, int32_t m) {
  if (m == 1 && GameTimeFlag(context, 1331) == 0) return LiteralText(1411);
  const GrowthRow* row = FindGrowthRow(context, m + 1);
  return row ? row->name : "";
}

}  // namespace

const char* const kDifficultyNames[6] = {"EASY", "NORMAL", "HARD", "NIGHTMARE", "INFERNO", "LUNATIC"};

void ReleaseSaveRequestBuffers(GameContext* context) {
  if (!context) return;
  FreeInfoText(*context->saveState);
  FreeThumbnail(*context->saveState);
}

double GameTimeNowMs() {
  const hal::Clock* clock = GetGameTimeState().clock;
  if (!clock) clock = GetSaveList().hooks.clock;
  if (!clock) return hal::NowMs();
  return static_cast<double>(clock->Counter()) * 1000.0 / static_cast<double>(clock->Frequency());
}

void GameTimeTick(GameContext* context, int32_t ticks, int32_t onMainThread) {
  if (!context) return;
  GameScene* scene = context->scene;
  GameTimeState& gt = GetGameTimeState();
  if (!onMainThread) {
    // The loading thread only notes the real time since its previous tick: the scene, its
    // state words and the party belong to the main thread (which may be starting or freeing
    // the scene meanwhile), so the main thread's next tick adds what was noted.
    const double now = GameTimeNowMs();
    std::lock_guard<std::mutex> hold(gt.playTimeLock);
    if (gt.loadingStarted && now > gt.loadingLastMs) gt.loadingPendingTicks += (now - gt.loadingLastMs) * 30.0 / 1000.0;
    gt.loadingStarted = true;
    gt.loadingLastMs = now;
    return;
  }
  double loadingTicks = 0.0;
  {
    std::lock_guard<std::mutex> hold(gt.playTimeLock);
    gt.loadingStarted = false;
    loadingTicks = gt.loadingPendingTicks;
    gt.loadingPendingTicks = 0.0;
  }
  float played = 0.0f;
  if (scene && (scene->sceneState & kSceneBusyBits) == 0) {
    if (loadingTicks > 0.0) AddPlayTime(context, scene, loadingTicks);
    AddPlayTime(context, scene, scene->frameStep);
    StepModeCountdown(context, scene, scene->frameStep);
    played = scene->frameStep;
  }
  StepService(context, ticks);
  if (GetSaveService().state != 0) {
    SetFlag(context, 503, 1);
    CountQuickAutosavePlay(context, played);
    return;
  }
  ContextSaveState& cs = *context->saveState;
  SetFlag(context, 503, 0);
  SetFlag(context, 593, 0);
  if (scene) scene->autosaveIndicator.active = 0;
  if (context->savePending == kReleaseMarker) context->savePending = nullptr;
  FreeInfoText(cs);
  if (GameTimeFlag(context, 505) == 0) {
    MemFree(context->savePending);
    context->savePending = nullptr;
  }
  FreeThumbnail(cs);
  if (cs.systemSaveRequest &&
      (!scene || ((context->sceneState & kContextBlockBits) == 0 && GameTimeFlag(context, 506) == 0))) {
    if (scene && GetSceneHooks().saveSystemData) GetSceneHooks().saveSystemData(scene);
    cs.systemSaveRequest = 0;
  }
  if (cs.quickAutosaveRequest) QuickAutosave(context, scene);
  if (scene) TimedAutosave(context, scene);
  CountQuickAutosavePlay(context, played);
}

void WriteSaveSlotInfo(GameContext* context, uint8_t* payload, int32_t autosave, int32_t slot) {
  if (!context || !payload) return;
  if (autosave && GameTimeFlag(context, 593) != 0) return;
  WaitWhileBusy(context);
  SaveService& service = GetSaveService();
  if (autosave) {
    SetFlag(context, 593, 1);
    service.iconFileName = "savefile/iconauto.png";
    if (context->scene) context->scene->autosaveIndicator.active = 1;
  } else {
    service.rememberFlag = 1;
    service.iconFileName = "savefile/icon04.png";
  }
  const bool second = GameTimeFlag(context, 657) != 0;
  service.slotCount = second ? 10 : 200;
  for (int32_t i = 0; i < service.slotCount; ++i) service.slotNumbers[i] = (second ? 201 : 1) + i;
  BuildSaveInfoTexts(context, autosave, slot);
  SetSaveIconFolder(DataPath(GetPathState(), ""));
  if (autosave)
    SetSaveCheckWords(payload, kSaveBufferSize, 4, slot);
  else
    SetSaveCheckWords(payload, kSaveBufferSize, 2, -1);
  SetFlag(context, 503, 1);
}

void BuildSaveSlotList(GameContext* context, int32_t withAutosaves, int32_t extended) {
  SaveService& service = GetSaveService();
  const bool second = context && GameTimeFlag(context, 657) != 0;
  int32_t count = extended ? kTitleListedSlots : 200;
  if (!withAutosaves && !extended && second) count = 10;
  int32_t n = 0;
  if (withAutosaves)
    for (int32_t slot : {255, 250, 251, 252, 253, 254}) service.slotNumbers[n++] = slot;
  for (int32_t i = 0; i < count && n < kSaveSlotMax; ++i) {
    const int32_t slot = (second ? 201 : 1) + i;
    if (slot > 255) break;
    service.slotNumbers[n++] = slot;
  }
  service.slotCount = n;
}

int32_t RequestSaveLoad(GameContext* context, int32_t extended) {
  if (!context) return 0;
  WaitWhileBusy(context);
  BuildSaveSlotList(context, 1, extended);
  if (context->savePending != kReleaseMarker) MemFree(context->savePending);
  context->savePending = static_cast<uint8_t*>(MemCalloc(1, kSaveBufferSize));
  if (!context->savePending) {
    ErrorLog("RequestSaveLoad: no memory for the save buffer\n");
    return 0;
  }
  SetSaveIconFolder(DataPath(GetPathState(), ""));
  SaveService& service = GetSaveService();
  service.buffer = context->savePending;
  service.size = kSaveBufferSize;
  service.state = 1;
  service.mode = 2;
  const int32_t result = SaveListOpen(1);
  SetFlag(context, 503, 1);
  return result;
}

void RequestSaveRelease(GameContext* context) {
  if (!context || !context->scene) return;
  WaitWhileBusy(context);
  SetSaveIconFolder(DataPath(GetPathState(), ""));
  GetSaveService().state = 4;
  if (context->savePending != kReleaseMarker) MemFree(context->savePending);
  context->savePending = kReleaseMarker;
  SetFlag(context, 503, 1);
}

int32_t SaveDifficultyIndex(GameContext* context) {
  if (!context || !context->scene) return 1;
  const int32_t bits = GameTimeFlag(context, 504);
  if (bits & 4) return 0;
  if (bits & 2) return GameTimeFlag(context, 588) != 0 ? (GameTimeFlag(context, 768) != 0 ? 5 : 4) : 3;
  if (bits & 1) return 2;
  return 1;
}

void FormatPlayTime(char* out, int32_t size, double playTime) {
  const int32_t t = SavePlayTime(playTime);
  SafeFormat(out, static_cast<size_t>(size), "Play Time %3d:%02d:%02d\n", t / 108000, (t / 1800) % 60, (t / 30) % 60);
}

void BuildSaveInfoTexts(GameContext* context, int32_t autosave, int32_t slot) {
  ContextSaveState& cs = *context->saveState;
  GameScene* scene = context->scene;
  if (!cs.infoText) cs.infoText = static_cast<char*>(MemCalloc(1, kInfoTextBytes));
  if (!cs.infoText) {
    ErrorLog("BuildSaveInfoTexts: no memory for the texts\n");
    return;
  }
  const bool second = GameTimeFlag(context, 657) != 0;
  const int32_t bits = GameTimeFlag(context, 504);
  const bool hardName = (bits & 2) && !(bits & 4) && GameTimeFlag(context, 659) == 0 && scene;
  // The title.
  char title[128] = {};
  if (autosave) Append(title, sizeof title, slot == 255 ? LiteralText(537) : "(TIMED AUTOSAVE)");
  if (second) {
    Append(title, sizeof title, LiteralText(147));
  } else {
    const int32_t chapter = GetStoryChapter(scene);
    const int32_t text = chapter <= 6 ? 150 + chapter : chapter <= 9 ? 596 + chapter - 7 : 157;
    Append(title, sizeof title, LiteralText(text));
    if (scene) Append(title, sizeof title, scene->map.areaName);
  }
  Append(title, sizeof title, LiteralText(161));
  char difficulty[128];
  FormatName(difficulty, sizeof difficulty, LiteralText(hardName ? 159 : 158), kDifficultyNames[SaveDifficultyIndex(context)]);
  Append(title, sizeof title, difficulty);
  if (GameTimeFlag(context, 658) != 0) Append(title, sizeof title, LiteralText(160));
  Append(title, sizeof title, LiteralText(hardName ? 593 : 592));
  // The member lines.
  char members[512] = {};
  bool firstLine = true;
  for (int32_t d = 0; d < kPartyMembers; ++d) {
    if (GameTimeFlag(context, 513 + d) == 0) continue;
    char line[256];
    const int32_t level = scene ? scene->save.levelStatus[d].level : 0;
    Append(members, sizeof members, MemberName(context, d));
    if (firstLine && !second) {
      Append(members, sizeof members, LiteralText(161));
      SafeFormat(line, sizeof line, "%s%02d", LiteralText(1410), level);
      Append(members, sizeof members, line);
      Append(members, sizeof members, LiteralText(161));
      Append(members, sizeof members, "\n");
    } else {
      const int32_t cls = d <= 4 ? 162 + d : (d == 5 || d == 7 || d == 8) ? 167 : 161;
      Append(members, sizeof members, LiteralText(cls));
      SafeFormat(line, sizeof line, "%s%02d\n", LiteralText(1410), level);
      Append(members, sizeof members, line);
    }
    firstLine = false;
  }
  char playTime[64];
  double played = 0.0;
  if (scene) {
    // The loading thread adds play time while a save is written.
    std::lock_guard<std::mutex> hold(GetGameTimeState().playTimeLock);
    played = scene->save.totalPlayTime;
  }
  FormatPlayTime(playTime, sizeof playTime, played);
  Append(members, sizeof members, playTime);
  std::memset(cs.infoText, 0, kInfoTextBytes);
  std::memcpy(cs.infoText, members, sizeof members);
  std::memcpy(cs.infoText + 512, title, sizeof title);
  SaveService& service = GetSaveService();
  service.titleText = cs.infoText + 512;
  char* newline = std::strchr(cs.infoText, '\n');
  service.subtitleText = cs.infoText;
  if (newline) {
    *newline = '\0';
    service.detailText = newline + 1;
  } else {
    service.detailText = cs.infoText + std::strlen(cs.infoText);
  }
  // The picture of a manual save.
  FreeThumbnail(cs);
  service.iconBytes = nullptr;
  service.iconSize = 0;
  if (GameTimeFlag(context, 593) != 0 || second) return;
  const SaveImageHooks& hooks = GetSaveImageHooks();
  const int32_t texture = hooks.thumbnailTexture ? hooks.thumbnailTexture(context) : -1;
  cs.thumbnail = static_cast<uint8_t*>(MemAlloc(kThumbnailBytes));
  if (!cs.thumbnail) return;
  const int32_t length = CaptureSaveThumbnail(cs.thumbnail, texture);
  if (length >= 1) {
    service.iconBytes = cs.thumbnail;
    service.iconSize = length;
  }
}
