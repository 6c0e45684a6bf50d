#include "game/loading_screen.h"

#include <algorithm>
#include <vector>

#include "game/game_area.h"
#include "game/game_context.h"
#include "game/scene_requests.h"
#include "game/tips.h"
#include "hal/clock.h"
#include "hal/thread.h"
#include "hal/window.h"
#include "libmisc/asyncload.h"
#include "libmisc/errorlog.h"
#include "libmisc/filecache.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"
#include "render/kernel/loading_frame.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr int32_t kFlagNoLoadingFrames = 770;
constexpr int32_t kFlagShownTips = 9870;
constexpr int32_t kDefaultMinimumParam = 11;

LoadingScreenHooks& LoadingHooks() { return GetLoadingScreenHooks(); }

const hal::Clock& Clock() { return LoadingHooks().clock ? *LoadingHooks().clock : hal::SystemClock(); }

int64_t NowMs() {
  const hal::Clock& clock = Clock();
  return clock.Counter() * 1000 / std::max<int64_t>(clock.Frequency(), 1);
}

bool ThreadRunning(GameContext* context) {
  return LoadingHooks().threadRunning && LoadingHooks().threadRunning(context);
}

// The loading screen's pictures are kept from the group releases of the loads it covers (an area
// change lets go of the old map's textures while the loading frames still draw these).
int32_t LoadPicture(GameContext* context, const char* relative) {
  char path[kPathSize];
  const PathState* paths = GetPathState();
  SafeFormat(path, sizeof path, "%s/%s", paths ? paths->dataFolder : ".", relative);
  CTexMgr* textures = context->textures;
  const int32_t slot = textures ? textures->LoadTexFile(path, 0, 0) : -1;
  if (slot >= 0 && slot < TexSlotCount) {
    SysLockGuard guard(&textures->lock);
    if (textures->keep[slot] != 1) textures->keep[slot] = 2;
  }
  return slot >= 0 && slot < TexSlotCount ? slot : -1;
}

int32_t LoadTipPicture(GameContext* context, const char* name) {
  if (!name || !name[0]) return -1;
  char relative[kPathSize];
  SafeFormat(relative, sizeof relative, "visual/tips/%s.itp", name);
  return LoadPicture(context, relative);
}

const TipRecord* ShownTip(const GameContext* context) {
  const LoadingScreenState& s = *context->loadingScreen;
  const TipsTable& tips = *context->tips;
  return s.tipIndex >= 0 && s.tipIndex < tips.count && tips.records ? &tips.records[s.tipIndex] : nullptr;
}

// Waits (on the real clock) or sleeps (on a hooked one, which counts its sleeps) for up to ms
// milliseconds while the word still reads seen.
void WaitWord(std::atomic<uint32_t>* word, uint32_t seen, uint32_t ms) {
  if (LoadingHooks().clock) {
    LoadingHooks().clock->Sleep(ms);
    return;
  }
  if (word->load(std::memory_order_acquire) == seen) hal::WordWaitFor(word, seen, uint64_t{ms} * 1000000u);
}

}  // namespace

float LoadingAlpha(int32_t counter, int32_t tipState) {
  const float fadeIn = std::clamp(static_cast<float>(counter - 15) * 0.1f, 0.0f, 1.0f);
  float fadeOut = 1.0f;
  if (tipState == 0) fadeOut = 0.0f;
  else if (tipState >= 1) fadeOut = std::max(static_cast<float>(tipState - 2) * 0.2f, 0.0f);
  return fadeIn * fadeOut;
}

void ReleaseTipsPictures(GameContext* context) {
  LoadingScreenState& s = *context->loadingScreen;
  if (!s.ready) {
    // A zero-filled context holds no pictures yet.
    for (int32_t& slot : s.slots) slot = -1;
    s.tipIndex = -1;
    s.ready = 1;
  }
  for (int32_t& slot : s.slots) {
    if (slot < 0) continue;
    if (CTexMgr* textures = context->textures) {
      {
        SysLockGuard guard(&textures->lock);
        if (textures->keep[slot] == 2) textures->keep[slot] = 0;
      }
      ReleaseTex(textures, slot, 1);
    }
    slot = -1;
  }
}

void LoadTipsPictures(GameContext* context) {
  LoadingScreenState& s = *context->loadingScreen;
  ReleaseTipsPictures(context);
  s.frameCounter = 0;
  s.tipState.store(-1, std::memory_order_release);
  s.tipIndex = -1;
  s.frameStyle = 0;
  TipsTable& tips = *context->tips;
  const int32_t id = tips.block && tips.idMap ? ShuffleTips(&tips, false) : -1;
  if (id >= 0 && id < tips.idCapacity && tips.idMap[id] >= 0 && tips.idMap[id] < tips.count) {
    s.tipIndex = tips.idMap[id];
    const int32_t flag = kFlagShownTips + id / 32;
    if (flag < kGameFlagCount) context->gameFlags[flag] |= static_cast<int32_t>(1u << (id % 32));
    if (id < kTipIds) context->seenTips[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
  }
  if (const TipRecord* tip = ShownTip(context)) {
    s.frameStyle = tip->unused5;
    s.slots[kLoadingTipPicture] = LoadTipPicture(context, TipText(&tips, tip->picture2));
    s.slots[kLoadingTipText] = LoadTipPicture(context, TipText(&tips, tip->picture));
  }
  s.slots[kLoadingFrameSheet] =
      LoadPicture(context, s.frameStyle == 1 ? "visual/tips/tipslog0.itp" : "visual/tips/tipslog1.itp");
}

void BeginLoadingScreen(GameContext* context, int32_t kind) {
  if (!context || context->loadingUp) return;
  LoadingScreenState& s = *context->loadingScreen;
  // What follows a loading screen lets go of the textures of the frames drawn last (an area
  // change frees the old map's): those frames are carried out first.
  if (context->kernel) DrainDrawQueue(context->kernel);
  context->loadingUp = 1;
  s.ending.store(0, std::memory_order_release);
  LoadTipsPictures(context);
  s.startMs = NowMs();
  if (kind >= 1 && kind <= 3) s.kind = kind;
  GetGameArea().loadingContext = context;
  // The play time the screen covers runs from here to its end, however many frames the thread
  // draws in between (both ends note the time, the thread's frames in between).
  GameTimeTick(context, 2, 0);
  if (LoadingHooks().startThread) LoadingHooks().startThread(context, kind);
}

int32_t LoadingFrame(GameContext* context, int32_t kind) {
  if (!context || kind == 0 || context->gameFlags[kFlagNoLoadingFrames] != 0) return 0;
  hal::SetDisplayRequired();
  LoadingScreenState& s = *context->loadingScreen;
  const LoadingScreenHooks& hooks = LoadingHooks();
  if (hooks.beginFrame && !hooks.beginFrame(context)) {
    // No frame to draw in: the fade-out still counts down, so that the end is not held.
    if (s.tipState.load(std::memory_order_acquire) >= 1) {
      s.tipState.fetch_sub(1, std::memory_order_acq_rel);
      s.countDowns.fetch_add(1, std::memory_order_acq_rel);
      hal::WordWakeAll(&s.countDowns);
    }
    WaitWord(&s.ending, 0, 10);
    return 1;
  }
  const int32_t c = s.frameCounter;
  s.frameCounter = c > 7200 ? c - 3599 : c + 1;
  int32_t e = s.tipState.load(std::memory_order_acquire);
  if (e >= 1) {
    e = s.tipState.fetch_sub(1, std::memory_order_acq_rel);
    s.countDowns.fetch_add(1, std::memory_order_acq_rel);
    hal::WordWakeAll(&s.countDowns);
  }
  const float alpha = LoadingAlpha(s.frameCounter, e);
  s.lastAlpha = alpha;
  if (hooks.draw) hooks.draw(context, alpha);
  // Play time only: the save service is stepped by the frame loop, never from this thread.
  GameTimeTick(context, 2, 0);
  if (hooks.endFrame) hooks.endFrame(context);
  WaitWord(&s.ending, 0, 10);
  return 1;
}

void EndLoadingScreen(GameContext* context) {
  if (!context || !context->loadingUp) return;
  LoadingScreenState& s = *context->loadingScreen;
  const bool tip = ShownTip(context) != nullptr;
  const int64_t elapsed = NowMs() - s.startMs;
  const int32_t param = s.minimumParam > 0 ? s.minimumParam : kDefaultMinimumParam;
  const int64_t minimum = tip ? param * 100 / 3 : 300;
  if (elapsed < minimum) Clock().Sleep(static_cast<uint32_t>((minimum - elapsed) * 100 / 1000));
  if (tip) {
    // The fade-out is counted down by the loading thread: wait only while it runs, and only a
    // few frames, since a thread that draws nothing (flag 770) never counts.
    // Each wait ends at the thread's next count-down; fadeOutPolls bounds the whole wait (in ms).
    s.tipState.store(6, std::memory_order_release);
    const int64_t waitStart = NowMs();
    for (int32_t polls = 0; polls < LoadingHooks().fadeOutPolls; ++polls) {
      const uint32_t seen = s.countDowns.load(std::memory_order_acquire);
      if (s.tipState.load(std::memory_order_acquire) <= 0 || !ThreadRunning(context)) break;
      const int64_t left = LoadingHooks().fadeOutPolls - (NowMs() - waitStart);
      if (!LoadingHooks().clock && left <= 0) break;
      WaitWord(&s.countDowns, seen, LoadingHooks().clock ? 1 : static_cast<uint32_t>(left));
    }
    s.tipState.store(0, std::memory_order_release);
  }
  // No more frames are needed: the thread's pause ends now rather than keep the stop waiting.
  s.ending.store(1, std::memory_order_release);
  hal::WordWakeAll(&s.ending);
  if (LoadingHooks().stopThread) LoadingHooks().stopThread(context);
  // The last loading frames still draw the tip's pictures: they are carried out before the
  // pictures go (and the game's frame before the screen is shown, so the time noted below is
  // the same on every run of a headless game).
  if (context->kernel) DrainDrawQueue(context->kernel);
  GameTimeTick(context, 2, 0);
  if (!tip && LoadingHooks().crossFade) LoadingHooks().crossFade(context, 5);
  ReleaseTipsPictures(context);
  context->loadingUp = 0;
  if (GetGameArea().loadingContext == context) GetGameArea().loadingContext = nullptr;
}

namespace {

// The deferred release of a request record (the scene requests' kind 11 removes it from the
// pool); at once when no release record is installed.
void QueueRequestRelease(AsyncLoadRequest* request) {
  if (AtodeRecord* atode = GetAtodeRecord()) SetAtode(atode, kSceneRequestAsyncRelease, request, 0);
  else CAsyncMgrPoolRemove(request);
}

}  // namespace

int32_t ProcessAsyncTextureRequests(GameContext* context) {
  TCMemMgr& pool = *CAsyncMgrPool();
  if (!pool.items) return 0;
  // The walk works on a copy taken under the pool's semaphore: other threads add requests, and
  // without the deferred queue a release removes its request at once.
  std::vector<AsyncLoadRequest*> requests;
  SemaWait(&pool.sema, 0, kSemaForever);
  for (int32_t i = 0; i < pool.count; ++i) requests.push_back(static_cast<AsyncLoadRequest*>(pool.items[i]));
  SemaPost(&pool.sema);
  int32_t waiting = 0;
  for (AsyncLoadRequest* r : requests) {
    const int32_t state = r->state.load(std::memory_order_acquire);
    if (r->buffer && state == -1) {
      // The file could not be read: without its data the request is released like one whose
      // buffer never came, instead of waiting for ever.
      ErrorLog("async texture read failed (%s)\n", r->name);
      MemFree(r->buffer);
      r->buffer = nullptr;
      r->bufferSize = 0;
    }
    if (!r->buffer) {
      QueueRequestRelease(r);
      continue;
    }
    if (state == 0 && r->done == 0) {
      ++waiting;
      continue;
    }
    if (state == 1 && r->done == 0 && r->value == 1) {
      char file[80];
      SafeFormat(file, sizeof file, "%s.itp", r->name);
      const int32_t added = FileCacheAdd(file, r->buffer, r->bufferSize, 0);
      if (context && context->textures) context->textures->LoadTexFile(file, 0, 0);
      if (added == 0) FileCacheRemove(file);
      r->done = 1;
    }
    if (r->done) {
      MemFree(r->buffer);
      r->buffer = nullptr;
      r->bufferSize = 0;
      r->name[0] = '\0';
      QueueRequestRelease(r);
    }
  }
  return waiting;
}
