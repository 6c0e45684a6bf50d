// Arbitrary bytes as a field monster's 11016-byte action-table file, given to a monster in
// battle facing the leader; bytes past the file script the target's distance, height and
// angle and the monster's action mode for the ticks that follow.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "monster/action_table.h"
#include "monster/field_monsters.h"
#include "monster/monster_area.h"
#include "support/ai_world.h"

namespace {

constexpr int32_t kTicks = 24;

float Scripted(const uint8_t* p, float scale) { return static_cast<float>(static_cast<int8_t>(*p)) * scale; }

struct Field {
  aiworld::World world;
  aiworld::AiChr* leader = world.AddLeader(Vec4{0.0f, -2.0f, 0.0f, 0.0f});
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz::Quiet(), true);
  (void)quiet;
  static Field* field = [] {
    auto* f = new Field();  // fuzz-only: one world for every input, taken down at exit
    std::atexit([] { delete field; });
    return f;
  }();
  // A short input is repeated over the whole file, so that every entry gets bytes of its own.
  std::vector<uint8_t> file(static_cast<size_t>(kActTableFileSize), 0);
  for (size_t i = 0; size > 0 && i < file.size(); ++i) file[i] = data[i % size];
  const uint8_t* script = size > file.size() ? data + file.size() : data;
  size_t scriptLeft = size > file.size() ? size - file.size() : size;

  ResetMonsterArea();
  aiworld::AiChr* leader = field->leader;
  leader->SetPos(0.0f, -2.0f, 0.0f);
  auto* mon = new CMonsSAI();
  TCMemMgr::Add(&GamePool(kPoolArgBs), mon);
  mon->m_kind = 4;
  mon->m_registered = 1;
  mon->m_frameFactor = 1.0f;
  mon->m_baseMaxHp = mon->m_baseHp = 100.0f;
  mon->m_aiState = 6;
  mon->m_target = leader;
  std::vector<MonsterActEntry> entries(kActTableEntries);
  ApplyActionTableFile(mon, file.data(), file.size(), entries.data());
  for (int32_t t = 0; t < kTicks; ++t) {
    if (scriptLeft >= 4) {
      const float d = Scripted(script, 0.25f), h = Scripted(script + 1, 0.25f);
      mon->m_toRef = Vec4{0.0f, -d, h, 0.0f};
      mon->m_refDistXY2 = d * d;
      mon->m_refDist2 = d * d + h * h;
      mon->m_refBearing = Scripted(script + 2, 0.025f);
      mon->m_action = script[3] & 0x0F;
      script += 4;
      scriptLeft -= 4;
    } else {
      mon->m_action = 0;
    }
    mon->m_ms.busy = 0;
    mon->m_specialAction = 0;
    if (mon->m_ms.settings.ownAi != 1) RunMonsterActionTable(mon);
  }
  delete mon;
  ResetMonsterArea();
  return 0;
}
