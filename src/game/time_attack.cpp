#include "game/time_attack.h"

#include "game/pooled_table.h"
#include "libmisc/heap.h"

namespace {

constexpr int32_t kTimeAttackVersion = 4;
constexpr int32_t kTimeAttackTextWords[] = {1, 2, 3};

void Clear(TimeAttackTable* table) {
  GameContext* context = table->context;
  const TimeAttackRun run = table->run;
  *table = TimeAttackTable{};
  table->context = context;
  table->run = run;
  for (int32_t& entry : table->idMap) entry = -1;
}

}  // namespace

bool LoadTimeAttackTable(TimeAttackTable* table) {
  FreeTimeAttackTable(table);
  PooledTable loaded;
  if (!ReadPooledTable("text/timeatk.tbb", kTimeAttackVersion, sizeof(TimeAttackRecord), kTimeAttackTextWords, 3,
                       &loaded))
    return false;
  table->block = loaded.block;
  table->records = reinterpret_cast<TimeAttackRecord*>(loaded.block);
  table->count = static_cast<int32_t>(loaded.count);
  table->pool =
      loaded.block ? reinterpret_cast<const char*>(loaded.block + loaded.count * sizeof(TimeAttackRecord)) : nullptr;
  table->poolSize = loaded.poolSize;
  for (int32_t i = 0; i < 24; ++i) table->header[i] = loaded.header[i];
  for (int32_t i = 0; i < table->count; ++i) {
    const int32_t id = table->records[i].id;
    if (id >= 0 && id < kTimeAttackIds) table->idMap[id] = i;
  }
  return true;
}

void FreeTimeAttackTable(TimeAttackTable* table) {
  MemFree(table->block);
  Clear(table);
}

const char* TimeAttackText(const TimeAttackTable* table, uint32_t offset) {
  return PooledText(table->pool, table->poolSize, offset);
}

int32_t TimeAttackPartyRank(int32_t code) {
  switch (code) {
    case 0: return 104;
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4: return 5;
    case 5: return 4;
    case 6: return 3;
    case 7: return 100;
    case 8: return 101;
    case 9: return 102;
    case 10: return 103;
    default: return 999;
  }
}

int32_t EncodeTimeAttackParty(int32_t value, int32_t mode, const int32_t members[3]) {
  if (mode < 0 || mode > 2) return value;
  const int32_t count = 3 - mode;
  const int32_t shift = mode == 0 ? 0 : mode == 1 ? 15 : 25;
  int32_t codes[3] = {};
  for (int32_t i = 0; i < count; ++i) codes[i] = members[i] >= 0 && members[i] <= 5 ? members[i] + 1 : 0;
  for (int32_t pass = 0; pass < count; ++pass)
    for (int32_t i = 0; i + 1 < count - pass; ++i)
      if (TimeAttackPartyRank(codes[i]) > TimeAttackPartyRank(codes[i + 1])) {
        const int32_t t = codes[i];
        codes[i] = codes[i + 1];
        codes[i + 1] = t;
      }
  auto bits = static_cast<uint32_t>(value);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t at = shift + 5 * i;
    bits = (bits & ~(0x1Fu << at)) | (static_cast<uint32_t>(codes[i]) << at);
  }
  return static_cast<int32_t>(bits);
}
