#include "game/tips.h"

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/pooled_table.h"
#include "hal/clock.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "platform/frame_timer.h"

namespace {

constexpr int32_t kTipsVersion = 5;
constexpr int32_t kTipTextWords[] = {8, 9};
constexpr int32_t kFlagNoTips = 29;
constexpr int32_t kFlagTipsOn = 625;

// The clock a pick mixes in: the frames' game time on a fixed step, so that a replayed run picks
// the same tips whatever the wall clock says; the program's counter otherwise.
double PickClockMs() {
  const FrameTimer* timer = GetFrameTimer();
  if (timer && timer->fixedStep) return static_cast<double>(timer->framesLimited.load()) * kFixedFrameSeconds * 1000.0;
  return static_cast<double>(hal::PerfCounter()) / static_cast<double>(hal::PerfFrequency()) * 1000.0;
}

int32_t TipsFlag(const TipsTable* table, int32_t n) {
  const GameScene* scene = table->context ? table->context->scene : nullptr;
  return scene && n >= 0 && n < 20000 ? scene->flags[n] : 0;
}

bool Seen(const TipsTable* table, int32_t id) {
  if (!table->context || id < 0 || id >= kTipIds) return false;
  return (table->context->seenTips[id / 8] >> (id % 8)) & 1;
}

bool Allowed(const TipsTable* table, const TipRecord& r) {
  if (r.needFlag >= 1 && TipsFlag(table, r.needFlag) == 0) return false;
  if (r.blockFlag1 >= 1 && TipsFlag(table, r.blockFlag1) != 0) return false;
  if (r.blockFlag2 >= 1 && TipsFlag(table, r.blockFlag2) != 0) return false;
  return true;
}

}  // namespace

void TipsTableInit(TipsTable* table, GameContext* context) {
  *table = TipsTable{};
  table->context = context;
  table->idCapacity = kTipIds;
  table->lastTip = -1;
}

bool LoadTipsTable(TipsTable* table) {
  MemFree(table->block);
  MemFree(table->idMap);
  table->block = nullptr;
  table->records = nullptr;
  table->pool = nullptr;
  table->poolSize = 0;
  table->count = 0;
  table->idMap = nullptr;
  table->emptyTold = false;
  PooledTable loaded;
  if (!ReadPooledTable("text/tips.tbb", kTipsVersion, sizeof(TipRecord), kTipTextWords, 2, &loaded)) return false;
  table->block = loaded.block;
  table->records = reinterpret_cast<TipRecord*>(loaded.block);
  table->count = static_cast<int32_t>(loaded.count);
  table->pool = loaded.block ? reinterpret_cast<const char*>(loaded.block + loaded.count * sizeof(TipRecord)) : nullptr;
  table->poolSize = loaded.poolSize;
  for (int32_t i = 0; i < 24; ++i) table->header[i] = loaded.header[i];
  table->idMap = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * kTipIds));
  if (!table->idMap) {
    FreeTipsTable(table);
    return false;
  }
  for (int32_t i = 0; i < kTipIds; ++i) table->idMap[i] = -1;
  for (int32_t i = 0; i < table->count; ++i) {
    const int32_t id = table->records[i].id;
    if (id >= 0 && id < kTipIds) table->idMap[id] = i;
  }
  return true;
}

void FreeTipsTable(TipsTable* table) {
  MemFree(table->block);
  MemFree(table->idMap);
  GameContext* context = table->context;
  const uint8_t* systemSwitch = table->systemSwitch;
  TipsTableInit(table, context);
  table->systemSwitch = systemSwitch;
}

const char* TipText(const TipsTable* table, uint32_t offset) { return PooledText(table->pool, table->poolSize, offset); }

int32_t ShuffleTips(TipsTable* table, bool any) {
  if (!table->block || table->count <= 0) {
    if (!table->emptyTold) ErrorLog("Shuffle tips no error!!\n");
    table->emptyTold = true;
    return -1;
  }
  if (!any) {
    const uint8_t systemSwitch = table->systemSwitch ? *table->systemSwitch : 1;
    if (TipsFlag(table, kFlagNoTips) != 0 || (TipsFlag(table, kFlagTipsOn) == 0 && systemSwitch == 0)) return -1;
  }
  // Unseen allowed tips first; once all are seen, every allowed tip again.
  int32_t* candidates = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(table->count)));
  if (!candidates) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < table->count; ++i)
    if (Allowed(table, table->records[i]) && !Seen(table, table->records[i].id)) candidates[n++] = table->records[i].id;
  if (n == 0)
    for (int32_t i = 0; i < table->count; ++i)
      if (Allowed(table, table->records[i])) candidates[n++] = table->records[i].id;
  int32_t pick = -1;
  if (n == 1) {
    pick = candidates[0];
  } else if (n >= 2) {
    for (int32_t i = 0; i < n; ++i) {
      if (candidates[i] != table->lastTip) continue;
      candidates[i] = candidates[n - 1];
      --n;
      break;
    }
    if (n == 1) {
      pick = candidates[0];
    } else {
      const auto m = static_cast<uint32_t>(static_cast<uint64_t>(PickClockMs()));
      const uint32_t r = static_cast<uint32_t>(hal::CrtRand());
      pick = candidates[((r + (m >> 5)) & 0x7FFFFFFFu) % static_cast<uint32_t>(n)];
    }
  }
  MemFree(candidates);
  table->lastTip = pick;
  return pick;
}
