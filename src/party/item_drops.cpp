#include "party/item_drops.h"

#include <cmath>
#include <cstring>

#include "game/context_services.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "party/party_internal.h"
#include "party/party_items.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"
#include "table/item_tables.h"

using namespace party;

namespace {

constexpr int32_t kPlacedObjectLimit = 1024;
constexpr int32_t kMoneyBonusKey = 12;
constexpr int32_t kCoinValues[kCoinKinds] = {1, 5, 10, 50, 100, 500, 1000, 5000};
// How many coins of the next smaller denomination one coin breaks into.
constexpr int32_t kBreakInto[kCoinKinds] = {0, 5, 2, 5, 2, 5, 2, 5};

// A request block of the frame arena that a release of this frame's group recycles.
DropRequest* NewRequest(AtodeRecord* atode) {
  if (!atode || !atode->arenas) return nullptr;
  const uint32_t serial = atode->kernel ? atode->kernel->frame.frameSerial.load() : 0;
  return static_cast<DropRequest*>(FrameAlloc(atode->arenas, serial, sizeof(DropRequest), 1));
}

// The name of the map-name record with that id; null for none.
const char* MapNameOf(const GameContext* context, int32_t id) {
  const MapNameTable* table = context ? context->mapNames.get() : nullptr;
  if (!table || !table->entries) return nullptr;
  for (int32_t i = 0; i < table->count; ++i)
    if (table->entries[i].mapId == id) return table->entries[i].texts[0];
  return nullptr;
}

}  // namespace

int32_t SpawnDropItem(GameScene* scene, int32_t item, const Vec4& position, float direction, uint32_t kind,
                      float speed, int32_t mode) {
  if (!scene) return 0;
  if (GamePool(kPoolArgBs).count >= kPlacedObjectLimit) return 0;
  std::atomic<int32_t>& pending = scene->drops.pending;
  if (pending.load(std::memory_order_relaxed) >= kDropRequestLimit) return 0;
  const GameContext* context = Context(scene);
  const bool model = item >= 0 && item < kItemOrdinalCount && context && context->itemDropModels[item];
  AtodeRecord* atode = GetAtodeRecord();
  DropRequest* request = NewRequest(atode);
  if (!request) return 0;
  pending.fetch_add(1, std::memory_order_relaxed);
  *request = DropRequest{item, Vec4{position.x, position.y, position.z + 0.1f, position.w}, direction, kind,
                         static_cast<uint8_t>(mode), speed};
  SetAtode(atode, static_cast<uint32_t>(model ? kDropRequest3D : kDropRequest2D), request, 1);
  return 1;
}

void DropRequestDone(GameScene* scene) {
  if (scene && scene->drops.pending.load(std::memory_order_relaxed) > 0)
    scene->drops.pending.fetch_sub(1, std::memory_order_relaxed);
}

CoinSplit SplitCoins(GameScene* scene, int32_t amount, int32_t target) {
  CoinSplit split{};
  if (const int32_t bonus = scene ? GetEquipBonus(scene, kMoneyBonusKey) : 0)
    amount += static_cast<int32_t>(std::round(static_cast<double>(bonus) * amount * 0.01));
  int32_t total = 0;
  for (int32_t k = kCoinKinds - 1; k >= 0 && amount > 0; --k) {
    split.counts[k] = amount / kCoinValues[k];
    amount -= split.counts[k] * kCoinValues[k];
    total += split.counts[k];
  }
  // Breaking coins: one coin of the largest denomination above 1 that has one becomes coins of
  // the next smaller one, until the total passes the target or only single coins remain.
  for (int32_t j = 0; total <= target && j <= target - total; ++j) {
    int32_t k = kCoinKinds - 1;
    while (k > 0 && split.counts[k] == 0) --k;
    if (k == 0) break;
    split.counts[k] -= 1;
    split.counts[k - 1] += kBreakInto[k];
    total += kBreakInto[k];
  }
  return split;
}

int32_t DropMoneyCoins(int32_t amount, int32_t target, const Vec4& position, float speed) {
  GameScene* scene = GetGameArea().partyScene;
  const CoinSplit split = SplitCoins(scene, amount, target);
  int32_t result = 0;
  for (int32_t k = 0; k < kCoinKinds; ++k)
    for (int32_t n = 0; n < split.counts[k]; ++n)
      result = SpawnDropItem(scene, kCoinItemFirst + k, position, 0.0f, 0x10000u, speed, 0);
  return result;
}

void RecordItemFoundArea(GameScene* scene, int32_t item) {
  const GameContext* context = Context(scene);
  if (!context || item < 0 || item >= kItemOrdinalCount) return;
  const int32_t id = scene->map.mapNumber;
  const char* name = id == -1 ? nullptr : MapNameOf(context, id);
  const int32_t list = context->itemFoundList[item];
  if (!name || list < 0 || list >= kItemFoundLists) return;
  int32_t* slots = scene->drops.foundAreas[list];
  for (int32_t s = 0; s < kItemFoundSlots; ++s) {
    if (slots[s] == 0 || slots[s] == -1) continue;
    const char* other = MapNameOf(context, slots[s]);
    if (slots[s] == id || (other && std::strcmp(other, name) == 0)) {
      std::swap(slots[0], slots[s]);
      return;
    }
  }
  for (int32_t s = kItemFoundSlots - 1; s > 0; --s) slots[s] = slots[s - 1];
  slots[0] = id;
}
