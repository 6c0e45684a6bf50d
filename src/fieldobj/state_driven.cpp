#include "fieldobj/state_driven.h"

#include <algorithm>
#include <cstring>

#include "fieldobj/mini_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/csvtable.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "libmisc/scriptvalue.h"
#include "table/calc_text.h"
#include "table/table_file.h"

namespace state_driven {
namespace {

size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

// The dependency names of a cell, one per line, each cut to 127 characters.
template <typename Put>
void ForEachName(const char* cell, Put put) {
  TableForEachToken<kStateNameChars>(cell, put);
}

}  // namespace
}  // namespace state_driven

// ---- The state list ----------------------------------------------------------------------

namespace state_driven {
namespace {

constexpr int32_t kDropped = -2;

// Drops every dependency that closes a cycle: a walk over the states in list order, each
// state's dependencies in file order, where an edge back to a state still on the walk's path is
// the closing one. Without the drop the propagation would never end.
void DropCycles(StateList* list) {
  const int32_t n = list->count;
  auto* work = static_cast<int32_t*>(MemCalloc(static_cast<size_t>(n) * 3, sizeof(int32_t)));
  if (!work) {
    ErrorLog("state.csv : mem tarin, dependencies dropped\n");
    for (int32_t i = 0; i < n; ++i) list->records[i].dependencyCount = 0;
    return;
  }
  int32_t* colour = work;        // 0 not seen, 1 on the path, 2 done
  int32_t* path = work + n;      // the states of the walk's path
  int32_t* next = work + 2 * n;  // per path entry, the next dependency to look at
  for (int32_t root = 0; root < n; ++root) {
    if (colour[root]) continue;
    int32_t depth = 0;
    path[depth] = root;
    next[depth++] = 0;
    colour[root] = 1;
    while (depth > 0) {
      const int32_t x = path[depth - 1];
      StateRecord& r = list->records[x];
      if (next[depth - 1] >= r.dependencyCount) {
        colour[x] = 2;
        --depth;
        continue;
      }
      int32_t* edge = const_cast<int32_t*>(&r.dependencies[next[depth - 1]++]);
      const int32_t d = *edge;
      if (d < 0 || colour[d] == 2) continue;
      if (colour[d] == 1) {
        ErrorLog("state.csv : %s depends on %s in a cycle, dropped\n", r.name, list->records[d].name);
        *edge = kDropped;
        continue;
      }
      colour[d] = 1;
      path[depth] = d;
      next[depth++] = 0;
    }
  }
  MemFree(work);
  for (int32_t i = 0; i < n; ++i) {
    StateRecord& r = list->records[i];
    auto* deps = const_cast<int32_t*>(r.dependencies);
    int32_t kept = 0;
    for (int32_t j = 0; j < r.dependencyCount; ++j)
      if (deps[j] != kDropped) deps[kept++] = deps[j];
    r.dependencyCount = kept;
  }
}

}  // namespace
}  // namespace state_driven

void FreeStateList(StateList* list) {
  if (!list) return;
  MemFree(list->block);
  *list = StateList{};
}

void LoadStateListFrom(StateList* list, const CsvTextReader& csv) {
  using namespace state_driven;
  FreeStateList(list);
  int32_t count = 0, edges = 0;
  size_t nameBytes = 0;
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    ++count;
    edges += TableTokenCount(TableCell(&csv, r, 1));
    nameBytes += std::strlen(TableCell(&csv, r, 0)) + 1;
  }
  if (count == 0) return;
  const size_t n = static_cast<size_t>(count), e = static_cast<size_t>(edges);
  const size_t recordBytes = Align8(sizeof(StateRecord) * n);
  // dependencies, dependentsStart, dependents, order, propagation queue, marks
  const size_t intBytes = Align8(sizeof(int32_t) * (e + (n + 1) + e + n + n + n));
  auto* block = static_cast<uint8_t*>(MemCalloc(recordBytes + intBytes + nameBytes, 1));
  if (!block) {
    ErrorLog("state.csv : mem tarin (%d states)\n", count);
    return;
  }
  auto* records = reinterpret_cast<StateRecord*>(block);
  auto* ints = reinterpret_cast<int32_t*>(block + recordBytes);
  int32_t* deps = ints;
  int32_t* dependentsStart = deps + e;
  int32_t* dependents = dependentsStart + n + 1;
  int32_t* order = dependents + e;
  int32_t* queue = order + n;
  auto* marks = reinterpret_cast<uint32_t*>(queue + n);
  char* names = reinterpret_cast<char*>(block + recordBytes + intBytes);
  list->block = block;
  list->records = records;
  list->count = count;

  // Names first: a dependency may name a later state.
  int32_t k = 0;
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    const char* cell = TableCell(&csv, r, 0);
    const size_t length = std::strlen(cell) + 1;
    std::memcpy(names, cell, length);
    records[k++].name = names;
    names += length;
  }
  // A name index for the look-ups: by name, then by position, so the first hit wins.
  auto* byName = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * n));
  if (byName) {
    for (int32_t i = 0; i < count; ++i) byName[i] = i;
    std::sort(byName, byName + count, [&](int32_t a, int32_t b) {
      const int32_t c = std::strcmp(records[a].name, records[b].name);
      return c != 0 ? c < 0 : a < b;
    });
  }
  auto find = [&](const char* name) {
    if (!byName) return FindStateIndex(list, name);
    const int32_t* at = std::lower_bound(byName, byName + count, name, [&](int32_t i, const char* key) {
      return std::strcmp(records[i].name, key) < 0;
    });
    return at != byName + count && std::strcmp(records[*at].name, name) == 0 ? *at : -1;
  };
  int32_t* next = deps;
  k = 0;
  for (int32_t r = 0; r < csv.rows; ++r) {
    if (!TableIsDataRow(&csv, r)) continue;
    StateRecord& s = records[k++];
    s.dependencies = next;
    ForEachName(TableCell(&csv, r, 1), [&](const char* name) { next[s.dependencyCount++] = find(name); });
    next += s.dependencyCount;
  }
  MemFree(byName);
  DropCycles(list);
  // The reverse edges, and an order in which every state follows those it depends on.
  std::memset(marks, 0, sizeof(uint32_t) * n);
  std::memset(queue, 0, sizeof(int32_t) * n);
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = 0; j < records[i].dependencyCount; ++j)
      if (const int32_t d = records[i].dependencies[j]; d >= 0) ++dependentsStart[d + 1];
  for (int32_t i = 0; i < count; ++i) dependentsStart[i + 1] += dependentsStart[i];
  int32_t* fill = queue;  // per state, dependents placed so far
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = 0; j < records[i].dependencyCount; ++j)
      if (const int32_t d = records[i].dependencies[j]; d >= 0) dependents[dependentsStart[d] + fill[d]++] = i;
  int32_t* waiting = queue;  // valid dependencies not yet ordered
  for (int32_t i = 0; i < count; ++i) {
    waiting[i] = 0;
    for (int32_t j = 0; j < records[i].dependencyCount; ++j) waiting[i] += records[i].dependencies[j] >= 0 ? 1 : 0;
  }
  int32_t placed = 0;
  for (int32_t i = 0; i < count; ++i)
    if (waiting[i] == 0) order[placed++] = i;
  for (int32_t head = 0; head < placed; ++head)
    for (int32_t j = dependentsStart[order[head]]; j < dependentsStart[order[head] + 1]; ++j)
      if (--waiting[dependents[j]] == 0) order[placed++] = dependents[j];
  list->dependentsStart = dependentsStart;
  list->dependents = dependents;
  list->order = order;
  list->queue = queue;
  list->marks = marks;
  list->stamp = 0;
}

bool LoadStateList(StateList* list) {
  CsvTextReader csv{};
  if (!TableOpenNeeded(&csv, "text/state.csv")) {
    FreeStateList(list);
    return false;
  }
  LoadStateListFrom(list, csv);
  TableFree(&csv);
  return true;
}

int32_t FindStateIndex(const StateList* list, const char* name) {
  if (!list || !name) return -1;
  for (int32_t i = 0; i < list->count; ++i)
    if (std::strcmp(list->records[i].name, name) == 0) return i;
  return -1;
}

bool SetState(StateList* list, int32_t index, bool on) {
  if (!list || index < 0 || index >= list->count) return true;
  list->records[index].on = on ? 1 : 0;
  if (!list->order) return true;
  // Every state reached through the reverse edges is recomputed once, after all it depends on:
  // the same result as propagating edge by edge, without the repeats.
  if (++list->stamp == 0) {
    std::memset(list->marks, 0, sizeof(uint32_t) * static_cast<size_t>(list->count));
    list->stamp = 1;
  }
  const uint32_t stamp = list->stamp;
  int32_t* queue = list->queue;
  int32_t tail = 0;
  queue[tail++] = index;
  list->marks[index] = stamp;
  for (int32_t head = 0; head < tail; ++head)
    for (int32_t j = list->dependentsStart[queue[head]]; j < list->dependentsStart[queue[head] + 1]; ++j) {
      const int32_t d = list->dependents[j];
      if (list->marks[d] == stamp) continue;
      list->marks[d] = stamp;
      queue[tail++] = d;
    }
  if (tail == 1) return true;
  for (int32_t pos = 0; pos < list->count; ++pos) {
    const int32_t i = list->order[pos];
    StateRecord& s = list->records[i];
    if (i == index || list->marks[i] != stamp || s.dependencyCount == 0) continue;
    bool allOn = true;
    for (int32_t j = 0; j < s.dependencyCount && allOn; ++j) {
      const int32_t d = s.dependencies[j];
      allOn = d >= 0 && list->records[d].on != 0;
    }
    s.on = allOn ? 1 : 0;
  }
  return true;
}

// ---- Pointer lists and events ------------------------------------------------------------

void PointerListAppend(StatePointerList* list, const void* item) {
  if (list->length >= list->capacity) {
    const int32_t capacity = list->capacity + (list->capacity >= 160 ? list->capacity / 10 : 16);
    auto* grown = static_cast<const void**>(MemAlloc(sizeof(void*) * static_cast<size_t>(capacity)));
    if (!grown) {
      ErrorLog("StateDriven : list mem tarin (%d)\n", capacity);
      return;
    }
    if (list->length > 0) std::memcpy(grown, list->items, sizeof(void*) * static_cast<size_t>(list->length));
    MemFree(list->items);
    list->items = grown;
    list->capacity = capacity;
  }
  list->items[list->length++] = item;
}

void PointerListShrink(StatePointerList* list) {
  if (list->capacity < 32) return;
  const int32_t capacity = list->capacity / 4 + list->capacity / 2;
  if (list->capacity - capacity <= 16 || list->length >= capacity) return;
  auto* smaller = static_cast<const void**>(MemAlloc(sizeof(void*) * static_cast<size_t>(capacity)));
  if (!smaller) return;  // the larger buffer still serves
  if (list->length > 0) std::memcpy(smaller, list->items, sizeof(void*) * static_cast<size_t>(list->length));
  MemFree(list->items);
  list->items = smaller;
  list->capacity = capacity;
}

void PointerListFree(StatePointerList* list) {
  MemFree(list->items);
  *list = StatePointerList{};
}

const char* StateEventKey(const StateDrivenEvent* event) {
  if (!event) return "";
  if (event->payloadType == kStateEventKey) return event->key ? event->key : "";
  if (event->payloadType == kStateEventText) return event->text;
  return "";
}

void CStateDriven_Data::Gather(GameScene*, int32_t, int32_t) {}
void CStateDriven_Data::Diff() {}
void CStateDriven_Data::Commit() {}
CStateDriven_Data::~CStateDriven_Data() = default;
void CStateDriven_Data::Release() {}
void CStateDriven_Data::Reset() {}

StateDrivenEvent* CStateDriven_Data::NewEvent(int32_t kind, int32_t value, int32_t payloadType) {
  void* block = nullptr;
  if (arenaOwner.arenas)
    block = FrameAlloc(arenaOwner.arenas, arenaOwner.serial ? arenaOwner.serial->load() : 0,
                       static_cast<int32_t>(sizeof(StateDrivenEvent)), 1);
  if (!block) {
    ErrorLog("StateDriven : event %d %d dropped (frame mem tarin)\n", kind, value);
    return nullptr;
  }
  auto* e = static_cast<StateDrivenEvent*>(block);
  std::memset(e, 0, sizeof *e);
  e->kind = kind;
  e->value = value;
  e->payloadType = payloadType;
  if (eventTail) eventTail->next = e;
  else eventHead = e;
  eventTail = e;
  return e;
}

void CStateDriven_Data::PushEvent(int32_t kind, int32_t value, const char* key) {
  if (StateDrivenEvent* e = NewEvent(kind, value, kStateEventKey)) e->key = key;
}

void CStateDriven_Data::PushEventText(int32_t kind, int32_t value, const char* text) {
  if (StateDrivenEvent* e = NewEvent(kind, value, kStateEventText))
    if (text) std::strncpy(e->text, text, kStateEventTextChars - 1);
}

void CStateDriven_Data::PushEventInt(int32_t kind, int32_t value, int32_t number) {
  if (StateDrivenEvent* e = NewEvent(kind, value, kStateEventInt)) e->number = number;
}

void CStateDriven_Data::Setup(const StateDrivenArena& arena, GameContext* owner) {
  arenaOwner = arena;
  context = owner;
  ClearEvents();
}

void CStateDriven_Data::Update(GameScene* scene, int32_t allowEventCalls, int32_t immediate) {
  Gather(scene, allowEventCalls, immediate);
  Diff();
  Commit();
}

void CStateDriven_Data::GetEvents(StateDrivenEvent** head, StateDrivenEvent** tail) const {
  if (head) *head = eventHead;
  if (tail) *tail = eventTail;
}

void CStateDriven_Data::ClearEvents() { eventHead = eventTail = nullptr; }

void CStateDriven_Lists::Diff() {
  const int32_t np = previousList.length, nc = currentList.length;
  // Small lists: a byte per entry on the stack, a block beyond.
  uint8_t local[512];
  uint8_t* matched = np + nc <= static_cast<int32_t>(sizeof local)
                         ? local
                         : static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(np + nc)));
  if (!matched) {
    ErrorLog("StateDriven : diff mem tarin (%d)\n", np + nc);
    return;
  }
  std::memset(matched, 0, static_cast<size_t>(np + nc));
  uint8_t* matchedCurrent = matched + np;
  for (int32_t i = 0; i < np; ++i)
    for (int32_t j = 0; j < nc; ++j)
      if (!matchedCurrent[j] && currentList.items[j] == previousList.items[i]) {
        matched[i] = matchedCurrent[j] = 1;
        break;
      }
  for (int32_t i = 0; i < np; ++i)
    if (!matched[i]) PushEvent(kind_, kStateLeft, static_cast<const char*>(previousList.items[i]));
  for (int32_t j = 0; j < nc; ++j) {
    const auto* key = static_cast<const char*>(currentList.items[j]);
    if (!matchedCurrent[j]) PushEvent(kind_, kStateEntered, key);
    PushEvent(kind_, kStateInside, key);
  }
  if (matched != local) MemFree(matched);
}

void CStateDriven_Lists::Commit() {
  previousList.length = 0;
  for (int32_t j = 0; j < currentList.length; ++j) PointerListAppend(&previousList, currentList.items[j]);
  PointerListShrink(&previousList);
}

void CStateDriven_Lists::Setup(const StateDrivenArena& arena, GameContext* owner) {
  CStateDriven_Data::Setup(arena, owner);
  previousList.length = 0;
  currentList.length = 0;
}

void CStateDriven_Lists::Release() {
  PointerListFree(&previousList);
  PointerListFree(&currentList);
}

void CStateDriven_Lists::Reset() {
  previousList.length = 0;
  currentList.length = 0;
  ClearEvents();
}

CStateDriven_Lists::~CStateDriven_Lists() { Release(); }

void CStateDriven_MiniArea::Gather(GameScene* scene, int32_t, int32_t) {
  const int32_t areas = MiniAreaCount();
  if (!scene || areas <= 0) return;
  Vec4 point = scene->sceneCamera.target;
  const SceneObject* leader = context && context->objects.get() ? context->objects->leader : nullptr;
  if (const float* at = leader ? leader->Position() : nullptr) point = Vec4{at[0], at[1], at[2] + 0.5f, 0.0f};
  CMiniArea* found[256];
  const int32_t n = CollectMiniAreasAt(point, found, std::min(areas, 256));
  currentList.length = 0;
  for (int32_t i = 0; i < n; ++i) PointerListAppend(&currentList, found[i]->name);
  PointerListShrink(&currentList);
}

void CStateDriven_MiniArea::Forget(const CMiniArea* area) {
  if (!area) return;
  for (StatePointerList* list : {&previousList, &currentList}) {
    int32_t kept = 0;
    for (int32_t i = 0; i < list->length; ++i)
      if (list->items[i] != area->name) list->items[kept++] = list->items[i];
    list->length = kept;
  }
}

void CStateDriven_GameState::Gather(GameScene*, int32_t, int32_t) {
  currentList.length = 0;
  for (int32_t i = 0; states && i < states->count; ++i)
    if (states->records[i].on) PointerListAppend(&currentList, states->records[i].name);
  PointerListShrink(&currentList);
}
