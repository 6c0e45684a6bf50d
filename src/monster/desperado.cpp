// Roaming strong enemies: the table, the live symbols and when they come and go.
#include "monster/desperado.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "game/context_services.h"
#include "field/async_load.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_state.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"
#include "monster/desperado_internal.h"
#include "monster/monster_area.h"
#include "monster/monster_internal.h"
#include "table/balance.h"

namespace desperado {

TCMemMgr& Pool() {
  TCMemMgr& pool = GamePool(kPoolDesSym);
  if (!pool.items) CreateGamePool(kPoolDesSym);
  return pool;
}

GameContext* Context() { return GetCharaArea().game; }

int32_t Flag(int32_t n) {
  GameContext* c = Context();
  return c && n >= 0 && n < kGameFlagCount ? c->gameFlags[n] : 0;
}

CCharMgr* Leader() { return monster_shared::Leader(); }

float Distance2(const CCharMgr* leader, const float* spot) {
  const float* p = leader->Position();
  const float dx = p[0] - spot[0], dy = p[1] - spot[1], dz = p[2] - spot[2];
  return dx * dx + dy * dy + dz * dz;
}

bool FreePlay() {
  constexpr int32_t kNoEvent = kAllowStopFlags | kAllowEventLock0 | kAllowEventLock1 | kAllowSceneFlags;
  return SceneStateAllows(Context(), kNoEvent);
}

bool WholeCrossed(float before, float after, int32_t interval) {
  const int32_t a = static_cast<int32_t>(before), b = static_cast<int32_t>(after);
  if (interval <= 1) return a != b;
  if (b - a >= interval) return true;
  const int32_t ra = a % interval, rb = b % interval;
  return (rb < ra && rb != 0) || (ra == 0 && rb != 0);
}

bool ModelSplit(const char* model, char* folder, size_t folderSize, const char** variant) {
  const char* colon = model ? std::strchr(model, ':') : nullptr;
  if (!colon) return false;
  const size_t n = std::min(static_cast<size_t>(colon - model), folderSize - 1);
  std::memcpy(folder, model, n);
  folder[n] = 0;
  *variant = colon + 1;
  return true;
}

bool KeyPending(const char* key) { return Hooks().keyPending && Hooks().keyPending(key); }

bool SetLoaded(const char* folder, const char* variant) {
  return Hooks().setLoaded && Hooks().setLoaded(folder, variant);
}

void RequestLoad(const AsyncCharRequest& request) {
  if (Hooks().requestLoad) Hooks().requestLoad(request);
}

void ForgetPreload(const char* model) {
  if (Hooks().forgetKey) Hooks().forgetKey(model);
}

void MotionPath(char* out, size_t size, const char* folder) {
  const PathState* paths = GetPathState();
  std::snprintf(out, size, "%s/chr/enemy/%s/%s.mtd", paths ? paths->dataFolder : ".", folder, folder);
}

bool FlagsHold(const DesperadoEntry& e) {
  for (int32_t i = 0; i < e.requiredCount; ++i)
    if (e.required[i] != 0 && Flag(e.required[i]) == 0) return false;
  for (int32_t i = 0; i < e.forbiddenCount; ++i)
    if (e.forbidden[i] != 0 && Flag(e.forbidden[i]) != 0) return false;
  return true;
}

void RequestPreload(const DesperadoMonster& m) {
  char folder[32];
  const char* variant = nullptr;
  if (!ModelSplit(m.model, folder, sizeof folder, &variant)) return;
  if (KeyPending(m.model) || SetLoaded(folder, variant)) return;
  char path[512];
  MotionPath(path, sizeof path, folder);
  AsyncCharRequest q;
  q.name = "__DesDefine";
  q.display = "__DesDefine";
  q.options = "PI";
  q.cls = m.name;
  q.value = m.number;
  q.motionSet = m.model;
  q.motionScript = path;
  q.pos[0] = -100000.0f;
  q.kind = 4;
  RequestLoad(q);
}

// True when every model of the row is loaded; requests the first missing one.
bool PreloadStep(const DesperadoEntry& e) {
  for (int32_t i = 0; i < e.monsterCount; ++i) {
    const DesperadoMonster& m = e.monsters[i];
    char folder[32];
    const char* variant = nullptr;
    if (!ModelSplit(m.model, folder, sizeof folder, &variant)) continue;
    if (SetLoaded(folder, variant)) continue;
    if (!KeyPending(m.model)) RequestPreload(m);
    return false;
  }
  return true;
}

bool EntryInUse(const DesperadoEntry* e) {
  const TCMemMgr& pool = Pool();
  for (int32_t i = 0; i < pool.count; ++i)
    if (static_cast<CDesSym*>(pool.items[i])->entry == e) return true;
  return false;
}

CDesSym* CreateSymbol(const DesperadoEntry* e, uint8_t forced) {
  auto* s = static_cast<CDesSym*>(MemCalloc(1, sizeof(CDesSym)));
  if (!AddDesperadoSymbol(s)) return nullptr;
  s->entry = e;
  s->forced = forced;
  s->leaveRequested = 0;
  s->state = 0;
  for (int32_t i = 0; i < e->monsterCount; ++i) RequestPreload(e->monsters[i]);
  return s;
}

// The scene clock crossed a multiple of the interval since the previous tick.
bool ClockPassed(int32_t prev, int32_t cur, int32_t interval) {
  if (prev == cur) return false;
  if (interval <= 1) return true;
  const int64_t diff = static_cast<int64_t>(cur) - prev;
  if (diff >= interval) return true;
  return cur % interval < prev % interval;
}

void AppearanceCheck() {
  DesperadoArea& a = Area();
  if (a.battle.symbol || Flag(721) != 0) return;
  CCharMgr* leader = Leader();
  GameContext* c = Context();
  GameScene* scene = c ? c->scene : nullptr;
  if (!leader || !scene) return;
  const float nearest = GetBalanceValue(BalanceRowId::DESPERADO_NOSPAWN_RADIUSM, 0);
  const float farthest = GetBalanceValue(BalanceRowId::DESPERADO_SPAWN_RADIUSM, 0);
  for (int32_t i = 0; i < a.table.selected; ++i) {
    const DesperadoEntry* e = a.table.selection[i];
    if (DesperadoLiveCount() >= e->symbolLimit) continue;
    if (!ClockPassed(scene->prevFrameCount, scene->frameCount, e->interval)) continue;
    if (!(RandomUnitFloat() * 100.0f <= e->chance)) continue;
    if (!FlagsHold(*e) || EntryInUse(e)) continue;
    const float d2 = Distance2(leader, e->spot);
    if (!(nearest <= d2 && d2 <= farthest)) continue;
    CreateSymbol(e, 0);
  }
}

void SpawnMarker(const DesperadoEntry& e) {
  const Vec4 at{e.spot[0], e.spot[1], e.spot[2], 1.0f};
  if (Hooks().spawnMarker) Hooks().spawnMarker(e.markerEffect, &at);
}

// One symbol's step; true when it became the battle symbol.
bool UpdateSymbol(CDesSym* s, float step) {
  const DesperadoEntry& e = *s->entry;
  switch (s->state) {
    case 0:
      // Nothing holds on to a symbol still preloading: a removal takes it at once.
      if (s->leaveRequested) {
        s->state = 3;
        return false;
      }
      if (PreloadStep(e)) s->state = 1;
      return false;
    case 1: break;
    case 2: s->state = 3; return false;
    default: return false;
  }
  CCharMgr* leader = Leader();
  if (!leader || GetGameArea().roaming.suspend) return false;
  if (s->leaveRequested) {
    RequestDesperadoRemoval(s);
    return false;
  }
  const float d2 = Distance2(leader, e.spot);
  if (!s->forced && Flag(721) != 0) {
    RequestDesperadoRemoval(s);
    return false;
  }
  if (d2 < e.engageRadius2) {
    if (e.monsterCount == 0) {
      // A row without monsters has no battle to give.
      RequestDesperadoRemoval(s);
      return false;
    }
    DesperadoBattle& b = Area().battle;
    b.symbol = s;
    b.victory = 0;
    DesperadoBattleStep(0.0f);
    return true;
  }
  if (!s->forced) {
    if (d2 > GetBalanceValue(BalanceRowId::DESPERADO_SPAWN_RADIUSM, 0)) {
      RequestDesperadoRemoval(s);
      return false;
    }
    if (!FlagsHold(e)) RequestDesperadoRemoval(s);
  }
  const float before = s->timer;
  s->timer += step;
  if (WholeCrossed(before, s->timer, e.markerInterval)) SpawnMarker(e);
  return false;
}

}  // namespace desperado

using namespace desperado;

// ---- Pool ------------------------------------------------------------------------------------

bool AddDesperadoSymbol(CDesSym* symbol) { return TCMemMgr::Add(&Pool(), symbol) != nullptr; }

void RemoveDesperadoSymbol(CDesSym* symbol) {
  if (Area().battle.symbol == symbol) Area().battle.symbol = nullptr;
  TCMemMgr::Remove(&Pool(), symbol);
}

void FreeDesperadoEntries() {
  Area().battle.symbol = nullptr;
  TCMemMgr& pool = GamePool(kPoolDesSym);
  if (!pool.items) return;
  TCMemMgr::Release(&pool);
}

int32_t DesperadoLiveCount() {
  const TCMemMgr& pool = GamePool(kPoolDesSym);
  return pool.items ? pool.count : 0;
}

CDesSym* DesperadoSymbolAt(int32_t index) {
  const TCMemMgr& pool = GamePool(kPoolDesSym);
  return pool.items && index >= 0 && index < pool.count ? static_cast<CDesSym*>(pool.items[index]) : nullptr;
}

void RequestDesperadoRemoval(CDesSym* symbol) {
  if (!symbol) return;
  if (symbol->state == 1)
    symbol->state = 3;
  else
    symbol->leaveRequested = 1;
}

// ---- Queries and commands --------------------------------------------------------------------

int32_t DesperadoSymbolCount() { return Area().battle.symbol ? 0 : DesperadoLiveCount(); }

bool DesperadoSymbolPosition(int32_t index, Vec4* out) {
  if (Area().battle.symbol) return false;
  const CDesSym* s = DesperadoSymbolAt(index);
  if (!s || s->state != 1 || !out) return false;
  *out = Vec4{s->entry->spot[0], s->entry->spot[1], s->entry->spot[2], 1.0f};
  return true;
}

int32_t CreateDesperadoById(int32_t id) {
  const DesperadoTable& t = Area().table;
  int32_t created = 0;
  for (int32_t i = 0; i < t.selected; ++i) {
    const DesperadoEntry* e = t.selection[i];
    if (e->symbolId != id) continue;
    CDesSym* existing = nullptr;
    for (int32_t k = 0; k < DesperadoLiveCount() && !existing; ++k)
      if (DesperadoSymbolAt(k)->entry == e) existing = DesperadoSymbolAt(k);
    if (existing) {
      existing->forced = 1;
    } else if (CreateSymbol(e, 1)) {
      ++created;
    }
  }
  return created;
}

void DeleteDesperadoById(int32_t id) {
  for (int32_t k = 0; k < DesperadoLiveCount(); ++k)
    if (DesperadoSymbolAt(k)->entry->symbolId == id) RequestDesperadoRemoval(DesperadoSymbolAt(k));
}

void RebuildDesperados(int32_t mode) {
  for (int32_t k = 0; k < DesperadoLiveCount(); ++k) {
    CDesSym* s = DesperadoSymbolAt(k);
    if (mode != 0)
      RequestDesperadoRemoval(s);
    else
      s->forced = 0;
  }
}

// ---- Update ----------------------------------------------------------------------------------

void DesperadoUpdate(float step, int32_t allowAppearance) {
  DesperadoArea& a = Area();
  if (a.battle.symbol) {
    DesperadoBattleStep(step);
  } else if (Leader() && FreePlay()) {
    for (int32_t k = 0; k < DesperadoLiveCount(); ++k)
      if (UpdateSymbol(DesperadoSymbolAt(k), step)) break;
    if (allowAppearance && !a.battle.symbol) AppearanceCheck();
  }
  // The battle symbol stays until its battle lets go of it.
  for (int32_t k = DesperadoLiveCount() - 1; k >= 0; --k) {
    CDesSym* s = DesperadoSymbolAt(k);
    if (s->state == 3 && s != a.battle.symbol) RemoveDesperadoSymbol(s);
  }
}
