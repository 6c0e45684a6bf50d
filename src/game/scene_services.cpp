#include "game/scene_services.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/game_area.h"
#include "game/key_animes.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_object.h"
#include "game/scene_state.h"
#include "game/select_menu.h"
#include "game/side_modes.h"
#include "game/talk_window.h"
#include "game/script_run_sets.h"
#include "hal/crt_rand.h"
#include "libmisc/errorlog.h"
#include "platform/action_bindings.h"
#include "script/script_machine.h"
#include "sound/sound.h"

namespace {

// The character jobs read the context's state word while this step runs on the main thread.
void ClearStateBits(GameContext* c, uint32_t bits) {
  c->sceneState.fetch_and(~bits, std::memory_order_relaxed);
}

}  // namespace

namespace {

const SceneServiceHooks& SceneServicesH() { return GetSceneServiceHooks(); }
GameContext* SceneServicesCtx(const GameScene* scene) { return scene ? scene->context : nullptr; }
void Trace(const char* name) {
  if (SceneServicesH().trace) SceneServicesH().trace(name);
}

int32_t Flag(const GameScene* scene, int32_t n) {
  const GameContext* c = SceneServicesCtx(scene);
  return c ? c->gameFlags[n] : 0;
}

void Position(const SceneObject* c, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  if (const float* p = c->Position()) std::memcpy(out, p, 3 * sizeof(float));
}

const char* EventText(SceneObject* object) {
  const char* text = object ? object->ObjectEventText() : nullptr;
  return text ? text : "";
}

const char* const kMoodRows[kMoodFactors] = {
    "BGM_AV_FACTOR_SPD1",   "BGM_AV_FACTOR_SPD2",     "BGM_AV_FACTOR_SPD3",
    "BGM_AV_FACTOR_HP",     "BGM_AV_FACTOR_TENSION",  "BGM_AV_FACTOR_ATTACK",
    "BGM_AV_FACTOR_ENEMYNUM", "BGM_AV_FACTOR_NPCNUM", "BGM_AV_FACTOR_DAMAGE",
};

}  // namespace

SceneServiceState& SceneServices(GameScene* scene) { return scene->services; }
const SceneServiceState& SceneServices(const GameScene* scene) { return scene->services; }

void SceneServicesInit(GameScene* scene) {
  SceneServiceState& s = scene->services;
  RecentItemsInit(&s.recent);
  ScrollStripInit(&s.strip);
  s.pendingStateId = -1;
  s.rememberedStage = -1;
}

// ---- Timer text -----------------------------------------------------------------------------

void FormatPlayTime(int32_t, char* out, int32_t ms, bool padded, bool slash, bool plain) {
  if (!out) return;
  char head[2] = {slash ? '/' : '\0', '\0'};
  if (ms < 0) {
    std::sprintf(out, "%s---:--:---", head);
    return;
  }
  if (ms >= 59999999) {
    std::sprintf(out, "%s999:99:999", head);
    return;
  }
  const int32_t seconds = ms / 1000;
  const int32_t minutes = std::min(seconds / 60, 999);
  char m[16], sec[8], milli[8];
  std::snprintf(m, sizeof m, plain ? "%d" : padded ? "%3d" : "%03d", minutes);
  std::snprintf(sec, sizeof sec, ":%02d", seconds % 60);
  std::snprintf(milli, sizeof milli, ":%03d", ms % 1000);
  std::sprintf(out, "%s%s%s%s", head, m, sec, milli);
}

// ---- Footsteps, voices, flinch --------------------------------------------------------------

int32_t GetGroundKind(GameScene* scene, SceneObject* c) {
  const uint32_t flags = c->ChrFlags();
  if ((flags & 0x8000000u) || (c->Kind() == 1 && c->InWater())) return 14;
  if (flags & 0x4000000u) return 0;
  if (flags & (0x80000u | 0x2000000u)) return 8;
  float pos[4];
  Position(c, pos);
  const int32_t hit = SceneServicesH().groundKindAt ? SceneServicesH().groundKindAt(scene, pos) : -1;
  return hit >= 0 ? hit : (scene ? scene->services.defaultGroundKind : 0);
}

void PlayFootstep(GameScene* scene, SceneObject* c, bool effect) {
  if (!scene || !c) return;
  if (c->ChrSpeed() <= 0.01f) return;
  const int32_t k = GetGroundKind(scene, c);
  int32_t fx = -1, se = -1;
  for (int32_t row = 0; row < kFootstepRows; ++row) {
    char name[32];
    std::snprintf(name, sizeof name, "FOOTATARI_TYPE_%02d", row);
    float v[3] = {-1.0f, -1.0f, -1.0f};
    if (!BalanceRowValues(name, v, 3) || static_cast<int32_t>(v[0]) != k) continue;
    fx = static_cast<int32_t>(v[1]);
    se = static_cast<int32_t>(v[2]);
    break;
  }
  float pos[4];
  Position(c, pos);
  const uint32_t flags = c->ChrFlags();
  if (k == 8 && fx != -1) {
    const bool normal = c->NormalState();
    const float ref = c->ReferenceHeight();
    if (!normal || (!(flags & 0x8000000u) && ref > pos[2] + 0.6f)) fx = -1;
  }
  if (effect) {
    if (fx == -1) return;
    if (k == 14 && c->Kind() == 1) {
      const float surface = c->SurfaceHeight();
      if (std::fabs(pos[2] - surface) >= 1.5f) return;
      pos[2] = surface;
    }
    c->SpawnEffect(fx, pos);
    return;
  }
  if (se == -1 || Flag(scene, 725) || c->ChrMuted()) return;
  SceneServiceState& s = scene->services;
  const int32_t previous = s.footVariant;
  const int32_t r = hal::CrtRand() % 3;
  s.footVariant = static_cast<uint8_t>(r + (r >= previous ? 1 : 0));
  if (s.footMute) return;
  PlaySE(se + previous, pos);
}

// The line is the character's: it plays at its place, at the volume and range the motion gives.
bool PlayBattleVoice(SceneObject* c, int32_t a, int32_t b, int32_t d, int32_t p1, int32_t p2) {
  const int32_t ids[3] = {a, b, d};
  int32_t usable[3];
  int32_t n = 0;
  for (int32_t id : ids) {
    if (id < 0) continue;
    usable[n++] = id;
    if (id > 10000) {
      ErrorLog("CheckPlayVoice no over\n");
    } else if (IsSoundPlaying(id + 0x10000000)) {
      StopSE(id + 0x10000000, 150);
    }
  }
  if (n == 0) return false;
  const int32_t pick = usable[hal::CrtRand() % n];
  float pos[4];
  if (c) Position(c, pos);
  PlaySE3D(pick, c ? pos : nullptr, static_cast<float>(p1), -1, p2 > 0 ? static_cast<float>(p2) : 1.0f, 0);
  return true;
}

bool TryMonsterFlinch(GameScene* scene, SceneObject* attacker, SceneObject* monster, const float* position,
                      float strength, bool noCredit) {
  if (!monster || !monster->Flinch(strength)) return false;
  if (attacker && !noCredit) attacker->AddSp(2000);
  if (monster->GetHP() >= 1.0f && SceneServicesH().partyVoice) SceneServicesH().partyVoice(scene, 11);
  const bool shown = !SceneServicesH().damageNumbersShown || SceneServicesH().damageNumbersShown();
  if (shown && SceneServicesH().addDamageNumber) SceneServicesH().addDamageNumber(12, position);
  return true;
}

// ---- Mood factors ---------------------------------------------------------------------------

void UpdateMoodFactors(GameScene* scene, float dt) {
  GameContext* c = SceneServicesCtx(scene);
  if (!c) return;
  SceneServiceState& s = scene->services;
  SceneObject* leader = c->objects->leader;
  // 1.
  float v = 0.0f;
  if (leader) {
    float pos[4];
    Position(leader, pos);
    if (s.leaderPosKnown && dt > 0.0f) {
      const float dx = pos[0] - s.lastLeaderPos[0], dy = pos[1] - s.lastLeaderPos[1], dz = pos[2] - s.lastLeaderPos[2];
      v = std::min(std::sqrt(dx * dx + dy * dy + dz * dz) / dt, 0.45f);
    }
    std::memcpy(s.lastLeaderPos, pos, sizeof pos);
    s.leaderPosKnown = 1;
  }
  // 2.
  int32_t& enemies = scene->chrCountWords[0];
  int32_t& npcs = scene->chrCountWords[1];
  if (enemies == 0 && npcs == 0 && SceneServicesH().countChrs) SceneServicesH().countChrs(scene, &enemies, &npcs);
  // 4. The targets.
  float hpSum = 0.0f;
  int32_t hpCount = 0;
  for (int32_t place = 0; place < 3; ++place) {
    SceneObject* m = PartyPlaceChr(scene, place);
    float hp = 0.0f, bonus = 0.0f, maxHp = 0.0f;
    if (!m || !m->HpValues(&hp, &bonus, &maxHp) || maxHp <= 0.0f) continue;
    if (m->Kind() == 1) {
      hp = std::min(hp, 9999.0f);
      maxHp = std::min(maxHp, 9999.0f);
    }
    hp = std::min(hp, maxHp);
    hpSum += (hp + bonus) / maxHp;
    ++hpCount;
  }
  float damage = 0.0f;
  if (leader) {
    float hp = 0.0f, bonus = 0.0f, maxHp = 0.0f;
    if (leader->HpValues(&hp, &bonus, &maxHp) && maxHp > 0.0f) damage = std::min(s.damageAccum / maxHp, 1.0f);
  }
  const float targets[kMoodFactors] = {
      v, v, v, hpCount ? hpSum / static_cast<float>(hpCount) : 0.0f, static_cast<float>(c->tensionGaugeValue()) * 0.0000001f,
      static_cast<float>(s.hitCounter), static_cast<float>(enemies), static_cast<float>(npcs), damage,
  };
  // 3. Each factor toward its target at the row's rise or fall rate.
  for (int32_t i = 0; i < kMoodFactors; ++i) {
    float rates[2] = {0.0f, 0.0f};
    BalanceRowValues(kMoodRows[i], rates, 2);
    float& f = s.moods[i];
    const float rate = targets[i] > f ? rates[0] : rates[1];
    f += (targets[i] - f) * rate * dt;
  }
  // 5.
  enemies = npcs = 0;
  s.hitCounter = 0;
  s.damageAccum = 0.0f;
}

void CountHit(GameScene* scene) {
  if (scene) scene->services.hitCounter += 1;
}
void AddHitDamage(GameScene* scene, float amount) {
  if (scene) scene->services.damageAccum += amount;
}

void SmoothSceneLight(GameScene* scene) {
  if (!scene) return;
  SceneServiceState& s = scene->services;
  for (int32_t i = 0; i < 3; ++i) s.lightSmooth[i] = s.lightBytes[i] * 0.00019607844f + s.lightSmooth[i] * 0.95f;
  s.lightSmooth[3] = s.lightSmooth[3] * 0.95f + 0.05f;
}

// ---- Event skip -----------------------------------------------------------------------------

void EventSkipPrompt(GameScene* scene) {
  GameContext* c = SceneServicesCtx(scene);
  if (!c || !c->objects->pendingEventLabel[0]) return;
  // Pad action 6, or action 101 newly pressed.
  if (IsPadTriggered(*c->padBindings, 6, 1) == 0 && CheckAction(GetActionBindings(), 101, kCheckPressed) == 0) return;
  // 1.
  scene->sceneState |= 0x40u;
  const bool yes = SceneServicesH().askSkip && SceneServicesH().askSkip(scene, c->gameFlags[583] != 0);
  scene->sceneState &= ~0x40u;
  if (!yes) return;
  // 2.
  scene->sceneState |= 0x80u;
  c->gameFlags[584] = 0;
  ScreenFade& fade = c->fade;
  float level = 0.0f;
  if (fade.frames >= 1 && fade.kind != 4) {
    const bool wide = fade.kind == 0 || fade.kind == 1 || fade.kind == 5 || fade.kind == 6 || fade.kind == 9 ||
                      fade.kind == 10;
    level = fade.level / static_cast<float>(fade.frames) * (wide ? 31.0f : 30.0f);
  }
  fade.kind = 2;
  fade.frames = 31;
  fade.level = level;
  // 3.
  Trace("ResetMessageLogBlock");
  scene->postFadeValue = 1.0f;
  StopAllSE(1200);
  // The windows fade out under the covering fade; the skipped event's teardown resets them.
  for (TalkWindow& window : scene->talkWindows) TalkWindowClose(&window, 1);
  if (SelectMenu* menu = c->selectMenu.get(); menu && (menu->state != 0 || menu->rowCount > 0)) {
    // Cleared at once below, so no closing animation is shown.
    SelectMenuClose(menu, 0, kSelectNoWrite);
    SelectMenuUpdate(menu);
    SelectMenuClear(menu);
  }
  c->sceneState &= ~0x2000u;
  ClearGameInput(c);
}

void EventSkipRun(GameScene* scene) {
  GameContext* c = SceneServicesCtx(scene);
  if (!c || !(scene->sceneState & 0x80u)) return;
  const ScreenFade& fade = c->fade;
  if (!((fade.kind == 2 || fade.kind == 3) && fade.level >= static_cast<float>(fade.frames))) return;
  // 1.
  // A window still open is closed first; the teardown waits for the next frame.
  for (TalkWindow& window : scene->talkWindows)
    if (window.active) {
      TalkWindowClose(&window, 1);
      return;
    }
  // 2.
  {
    SysLockGuard guard(&c->objects->contextLock);
    if (SceneServicesH().tearDownEvent) SceneServicesH().tearDownEvent(scene);
    // The skipped event's key animations go with it.
    ClearAllKeyAnimes();
    ObjectEventRing& ring = c->objects->ring;
    ring.read = ring.write;
    ring.count = 0;
    char label[64];
    std::memcpy(label, c->objects->pendingEventLabel, sizeof label);
    label[63] = '\0';
    c->objects->pendingEventLabel[0] = '\0';
    PostObjectEvent(c, label, nullptr);
  }
  // 3.
  scene->sceneState &= ~0x80u;
  c->gameFlags[31] = 1;
}

uint8_t CallScriptSync(GameContext* context, const char* text, SceneObject* owner, int32_t* out) {
  ScriptRunSet set{};
  InitSyncRunSet(&set);
  const bool ended = text && text[0] && RunScriptCallSync(context, &set, text, owner, nullptr);
  ScriptRunSetDestroy(&set);
  const uint8_t result = ended ? 1 : 0;
  if (out) *out = result;
  return result;
}

void PreloadAreaScript(GameScene* scene, const char* name) {
  if (!scene || !name || !name[0]) return;
  if (IsScriptLoaded(name)) return;
  for (int32_t& id : scene->scriptIds) {
    if (id != -1) continue;
    id = LoadScript(name);
    return;
  }
  ErrorLog("PreloadAreaScript : no free slot for %s\n", name);
}

void ReleaseAreaScripts(GameScene* scene) {
  if (!scene) return;
  for (int32_t& id : scene->scriptIds) {
    if (id >= 0) ReleaseScript(id);
    id = -1;
  }
}

void SetPendingObjectEvent(GameScene* scene, SceneObject* object) {
  if (!scene) return;
  SceneServiceState& s = scene->services;
  s.pendingObject = object;
  s.pendingMode = object ? 1 : 0;
  s.pendingStateId = SceneServicesH().leaderStateId ? SceneServicesH().leaderStateId(scene) : -1;
}

void PendingObjectEventStep(GameScene* scene) {
  GameContext* c = SceneServicesCtx(scene);
  if (!c) return;
  SceneServiceState& s = scene->services;
  if (s.pendingMode == 0) {
    ClearStateBits(c, 0x200000u);
    return;
  }
  const int32_t state = SceneServicesH().leaderStateId ? SceneServicesH().leaderStateId(scene) : -1;
  if (s.pendingMode == 1) {
    int32_t* word = SceneServicesH().leaderStateWord ? SceneServicesH().leaderStateWord(scene) : nullptr;
    if (state != s.pendingStateId || s.pendingStateId < 0) {
      PostObjectEvent(c, EventText(s.pendingObject), s.pendingObject);
    } else if (word && *word == 100) {
      *word = 101;
      s.pendingMode = 2;
      PostObjectEvent(c, EventText(s.pendingObject), s.pendingObject);
    }
  }
  if (state != s.pendingStateId) {
    ClearStateBits(c, 0x200000u);
    s.pendingStateId = -1;
    s.pendingObject = nullptr;
    s.pendingMode = 0;
  }
}

bool IsBossBattleActive(GameScene* scene, int32_t mask) {
  GameContext* c = SceneServicesCtx(scene);
  if (!c) return false;
  if ((mask & 1) && c->registeredBoss) return true;
  if ((mask & 2) && c->gameFlags[512]) return true;
  if ((mask & 4) && SideDefence().LikeBossBattle(scene)) return true;
  if ((mask & 8) && SceneServicesH().globalPause && SceneServicesH().globalPause()) return true;
  return false;
}
