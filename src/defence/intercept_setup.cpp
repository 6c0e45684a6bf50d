#include "defence/intercept_setup.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/arrange_base.h"
#include "chara/char_atari.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/party_placement.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "defence/intercept_run_words.h"
#include "defence/intercept_internal.h"
#include "defence/intercept_lifecycle.h"
#include "defence/intercept_navigator.h"
#include "defence/intercept_spawn.h"
#include "effect/effect_api.h"
#include "field/chr_definitions.h"
#include "field/map_model_ops.h"
#include "field/place_objects.h"
#include "fieldobj/defence_objects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/script_run_sets.h"
#include "hal/crt_rand.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "player/camera.h"
#include "render/kernel/atode.h"
#include "render/texture/tex_mgr.h"
#include "table/motion_pool.h"

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kAway = -100000.0f;
constexpr int32_t kRemoveRequest = 10;
constexpr int32_t kGongSlot = 58;

// One range of defended-object slots: its motion file, parameter-row name, object id, flags and
// role.
struct ObjectKind {
  int32_t first, last;
  const char* motion;
  const char* nameFormat;
  const char* objectId;
  const char* flags;
  int32_t role;
};

constexpr ObjectKind kKinds[] = {
    {0, 9, "chr/obj/common/obj_kess03.mtd", "INT_BASE_%02d", "obj_kess03", "FH-------APCMT", 2},
    {10, 49, "chr/obj/common/obj_kess10.mtd", "INT_DECOY_%02d", "obj_kess10", "FH-------APCMT", 2},
    {50, 53, "chr/obj/common/obj_kess12.mtd", "INT_PENTACLE_%02d", "obj_kess12", "AC-FGHM-P-S----Z---", 2},
    {54, 57, "chr/obj/common/obj_kess13.mtd", "INT_MUSKET_%02d", "obj_kess13", "AC-FGHM-P-S----Z---", 2},
    {58, 58, "chr/obj/common/obj_kess11.mtd", "INT_GONG_%02d", "obj_kess11", "FH-------APCMT", 8},
};

uint32_t Nibble(uint32_t word, int32_t shift) { return (word >> shift) & 0xFu; }

// The game's own creation: motion file, character by name, placement, names and collision.
CCharMgr* CreatePlacedChr(GameScene* scene, const char* motionFile, const char* charName, const char* objectId,
                          const float* at, float yawDegrees, const char* flags, const char* key, const char* kind,
                          int32_t role) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context) return nullptr;
  char base[64];
  PathBaseName(base, motionFile, sizeof base);
  for (char* p = base; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  if (char* dot = std::strrchr(base, '.')) *dot = '\0';
  TCMemMgr* pool = &GamePool(kPoolMotScr);
  if (!MotionPoolFind(pool, base)) {
    char full[kPathSize];
    SafeFormat(full, sizeof full, "%s/%s", GetPathState()->dataFolder, motionFile);
    MotionPoolLoad(pool, context->objectSets.get(), full, 0);
  }
  char className[32];
  SafeFormat(className, sizeof className, "%s", charName);
  CCharMgr* chr = AsCharMgr(CreateCharacterByName(className));
  if (!chr) return nullptr;
  SetupPlacedChar(chr, objectId, 1, at[0], at[1], at[2], yawDegrees, 1.0f, flags, key, "", kind ? kind : "", "",
                  role, false);
  FinishCharSetup(chr, role);
  SetCharRole(chr, role);
  SetCharName(chr, objectId, objectId, role);
  CharAtariSetFlags(chr, 0x2000);
  return chr;
}

CCharMgr* Place(InterceptBattle* battle, const char* motion, const char* charName, const char* objectId,
                const float* at, float yawDegrees, const char* flags, const char* key, const char* kind, int32_t role) {
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  return h.createPlaced ? h.createPlaced(battle->scene, motion, charName, objectId, at, yawDegrees, flags, key, kind,
                                         role)
                        : nullptr;
}

CCharMgr* Enemy(InterceptBattle* battle, const char* name, const char* variant, const char* third, const float* at,
                const char* objectName, const char* kind, int32_t level, float scale) {
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  return h.loadEnemyChr ? h.loadEnemyChr(battle->scene, name, variant, third, at, objectName, kind, level, scale)
                        : nullptr;
}

// The saved life goes back; an object saved below 1 comes back destroyed.
void StoreOrRestoreLife(CCharMgr* chr, float* saved, bool fresh) {
  if (fresh) {
    *saved = EffectiveLife(chr);
    return;
  }
  chr->m_baseHp = *saved;
  if (*saved >= 1.0f) return;
  chr->m_baseHp = 0.0f;
  if (auto* object = dynamic_cast<CItcObj_Base*>(chr)) object->m_destroyed = 1;
}

void TakeOverMarkers(InterceptBattle* battle) {
  CInterceptWave& script = battle->waveScript;
  int32_t decoy = kInterceptDecoyFirst;
  int32_t gong = kGongSlot;
  ForEachLiveChr([&](CCharMgr* c) {
    if (c->IsParked()) return;
    int32_t* next = c->IsItcDecoy() ? &decoy : c->IsItcGong() ? &gong : nullptr;
    if (!next) return;
    const int32_t end = next == &decoy ? kInterceptDecoyEnd : kGongSlot + 1;
    if (*next < end) {
      const Vec4* p = c->GetPos();
      script.objectSlots[*next] = WaveObjectSlot{p->x, p->y, p->z, c->m_yaw * kDegreesPerRadian, 1.0f};
      ++*next;
    }
    SetAtode(kRemoveRequest, c, 1);
    c->SetPos(-999999.0f, 0.0f, 0.0f);
    c->m_flags = (c->m_flags | 0x100004u) & ~0x400u;
  });
}

void BuildDefended(InterceptBattle* battle, bool fresh) {
  CInterceptWave& script = battle->waveScript;
  const auto a = static_cast<uint32_t>(BattleFlag(battle, intercept_run::kUpgradeWordA));
  const auto b = static_cast<uint32_t>(BattleFlag(battle, intercept_run::kUpgradeWordB));
  const bool kind7 = InterceptStageKind(battle) == 7;
  const uint32_t levels[] = {Nibble(a, 4) + 1, Nibble(a, 16), Nibble(a, 28) + 1, Nibble(b, 8) + 1, Nibble(b, 20) + 1};
  const bool enabled[] = {true, true, Nibble(a, 24) != 0, Nibble(b, 4) != 0, Nibble(b, 16) != 0};
  const auto decoys = static_cast<int32_t>(Nibble(a, 12));
  for (int32_t k = 0; k < 5; ++k) {
    const ObjectKind& kind = kKinds[k];
    for (int32_t slot = kind.first; slot <= kind.last; ++slot) {
      battle->objects[slot] = nullptr;
      const WaveObjectSlot& o = script.objectSlots[slot];
      const bool placed = enabled[k] && o.x >= intercept_run::kPlacedAbove && (k != 1 || slot < kInterceptDecoyFirst + decoys);
      if (!placed) continue;
      char name[32], key[64];
      SafeFormat(name, sizeof name, kind.nameFormat, static_cast<int32_t>(levels[k]));
      SafeFormat(key, sizeof key, "%s:%s", kind.objectId, kind.objectId);
      const float at[3] = {o.x, o.y, o.z};
      const char* flags = k == 0 && kind7 ? "FH--INEZVAPCMT" : kind.flags;
      CCharMgr* chr = Place(battle, kind.motion, name, kind.objectId, at, o.yaw, flags, key, nullptr, kind.role);
      if (!chr) continue;
      StoreOrRestoreLife(chr, &battle->savedLife[slot], fresh);
      battle->objects[slot] = chr;
    }
  }
}

void BuildGenerators(InterceptBattle* battle, bool fresh) {
  CInterceptWave& script = battle->waveScript;
  for (int32_t g = 0; g < kInterceptGenerators; ++g) {
    battle->objects[kInterceptGeneratorFirst + g] = nullptr;
    const GeneratorSlot& s = script.generatorSlots[g];
    if (s.x < intercept_run::kPlacedAbove) continue;
    char name[32], motion[96], key[72];
    SafeFormat(name, sizeof name, "%s", WaveText(&script, s.enemyName));
    for (char* p = name; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    SafeFormat(motion, sizeof motion, "chr/enemy/%s/%s.mtd", name, name);
    SafeFormat(key, sizeof key, "%s:%s", name, name);
    const float at[3] = {s.x, s.y, s.z};
    CCharMgr* chr = Place(battle, motion, name, name, at, s.yaw, "FH------APCMT", key, "ITC_GENERATOR", 4);
    if (!chr) continue;
    char second[16];
    SafeFormat(second, sizeof second, "Generator%d", g);
    SafeFormat(chr->m_text, sizeof chr->m_text, "%s", second);
    StoreOrRestoreLife(chr, &battle->savedLife8[g], fresh);
    LevelStatus status = BaseStatus(chr);
    status.exp = std::pow(std::fmax(status.exp, 1.0f), 0.85f);
    StoreBaseStatus(chr, status);
    battle->objects[kInterceptGeneratorFirst + g] = chr;
  }
}

struct CrystalKind {
  const char* model;
  int32_t value;
};

CrystalKind CrystalKindOf(const char* name) {
  if (std::strstr(name, "_H")) return {"obj_kess05c", 10};
  if (std::strstr(name, "_M")) return {"obj_kess05b", 5};
  if (std::strstr(name, "_E")) return {"obj_kess05d", 1};
  return {"obj_kess05", 1};
}

void BuildCrystals(InterceptBattle* battle) {
  const CInterceptWave& script = battle->waveScript;
  const StageEntry* entry = InterceptStageEntry(battle);
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  for (int32_t l = 0; l < script.crystalCount; ++l) {
    const CrystalRow& row = script.crystals[l];
    const char* kindName = WaveText(&script, row.kindName);
    const CrystalKind kind = CrystalKindOf(kindName);
    char objectName[16];
    SafeFormat(objectName, sizeof objectName, "Cry_%02d", l);
    const float at[3] = {row.x, row.y, row.z};
    const int32_t param = entry ? entry->crystalParam : 0;
    CCharMgr* chr = h.loadChrMtd ? h.loadChrMtd(battle->scene, kindName, kind.model, "-C-F-HIKM-PRS-------", at,
                                                objectName, "ITC_CRYSTAL", param, 1.0f, "chr/obj/common/", 8)
                                 : nullptr;
    if (!chr) continue;
    chr->m_yaw = chr->m_yawTarget = chr->m_yawGoal = row.yaw;
    // The crystal keeps its count value; it has no field for the row's integer or the special flag.
    if (auto* crystal = dynamic_cast<CItcObj_Crystal*>(chr)) crystal->m_crystalWord = kind.value;
  }
}

void BuildPowerful(InterceptBattle* battle) {
  const CInterceptWave& script = battle->waveScript;
  for (int32_t l = 0; l < script.powerfulCount; ++l) {
    const PowerfulEnemyRow& row = script.powerful[l];
    const EnemyDefine* d = WaveDefineAt(&script, row.define);
    if (!d) continue;
    char objectName[16];
    SafeFormat(objectName, sizeof objectName, "Pen_%02d", l);
    const float at[3] = {row.x, row.y, row.z};
    CCharMgr* chr = Enemy(battle, WaveText(&script, d->name), WaveText(&script, d->variant),
                          WaveText(&script, d->third), at, objectName, "INTBTL", d->level, d->scale);
    if (chr && row.wave >= 0) chr->m_flags |= 0x100000u;
  }
}

bool NameLive(const char* name) {
  bool found = false;
  ForEachLiveChr([&](CCharMgr* c) { found = found || !std::strcmp(c->m_name, name); });
  return found;
}

void PreloadOne(InterceptBattle* battle, int32_t nameText, int32_t variantText, int32_t thirdText, int32_t level,
                float scale) {
  const CInterceptWave& script = battle->waveScript;
  const char* variant = WaveText(&script, variantText);
  const char* name = variant[0] ? variant : WaveText(&script, nameText);
  if (!name[0] || NameLive(name)) return;
  const float at[3] = {kAway, 0.0f, 0.0f};
  Enemy(battle, WaveText(&script, nameText), variant, WaveText(&script, thirdText), at, name, "INTBTL", level, scale);
}

void Preload(InterceptBattle* battle) {
  const CInterceptWave& script = battle->waveScript;
  if (InterceptStageKind(battle) == 5) {
    for (int32_t s = 0; s < kWaveGeneratorSections; ++s)
      for (int32_t r = 0; r < script.generatorCounts[s]; ++r) {
        const GeneratorRow& g = script.generatorLists[s][r];
        PreloadOne(battle, g.name, g.variant, g.third, 0, 1.0f);
      }
    return;
  }
  for (int32_t w = 0; w < script.waveCount; ++w)
    for (int32_t r = 0; r < script.waves[w].groupCount; ++r)
      if (const EnemyDefine* d = WaveDefineAt(&script, script.waves[w].groups[r].define))
        PreloadOne(battle, d->name, d->variant, d->third, d->level, d->scale);
}

int32_t LoadTexture(InterceptBattle* battle, const char* relative, bool inUse) {
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, relative);
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  CTexMgr* textures = battle->game ? battle->game->textures : nullptr;
  const int32_t slot = h.loadTexture ? h.loadTexture(battle->game, path) : -1;
  if (inUse && textures && slot >= 0 && slot < TexSlotCount) {
    SysLockEnter(&textures->lock);
    textures->keep[slot] = 1;
    SysLockLeave(&textures->lock);
  }
  return slot;
}

void LoadTextures(InterceptBattle* battle) {
  const StageEntry* entry = InterceptStageEntry(battle);
  char picture[kPathSize];
  SafeFormat(picture, sizeof picture, "visual/intrcpt/%s.itp", entry ? StageText(&battle->stageTable, entry->picture) : "");
  battle->texBoard = LoadTexture(battle, "system/if_intc.itp", true);
  battle->texBoard2 = LoadTexture(battle, "system/if_intc2.itp", false);
  battle->texBoard3 = LoadTexture(battle, "system/if_intc3.itp", true);
  battle->texPicture = LoadTexture(battle, picture, true);
  battle->texBoardScaleU = battle->texBoardScaleV = 1.0f;
  CTexMgr* textures = battle->game ? battle->game->textures : nullptr;
  if (textures && battle->texBoard >= 0) {
    const int32_t w = TexWidth(textures, battle->texBoard), h = TexHeight(textures, battle->texBoard);
    if (w > 0) battle->texBoardScaleU = 1.0f / static_cast<float>(w);
    if (h > 0) battle->texBoardScaleV = 1.0f / static_cast<float>(h);
  }
}

void LoadEffectFile(InterceptBattle* battle) {
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s/%s.efh", GetPathState()->rootFolder, "efx_ze9", "efx_intc");
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  if (h.loadEffectFile) battle->effectFile = h.loadEffectFile(battle->game, path);
}

// The camera snapped behind the leader, facing the given heading, and following it again.
void PlaceCamera(GameScene* scene, float yaw) {
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  if (h.placeCamera) h.placeCamera(scene, yaw);
}

}  // namespace

// ---- The game's own loaders and camera ------------------------------------------------------------

CCharMgr* intercept_world::CreatePlaced(GameScene* scene, const char* motionFile, const char* charName,
                                        const char* objectId, const float* at, float yawDegrees, const char* flags,
                                        const char* key, const char* kind, int32_t role) {
  return CreatePlacedChr(scene, motionFile, charName, objectId, at, yawDegrees, flags, key, kind, role);
}

CCharMgr* intercept_world::LoadChrMtd(GameScene* scene, const char* name, const char* model, const char* flags,
                                      const float* at, const char* objectName, const char* kind, int32_t param,
                                      float scale, const char* folder, int32_t role) {
  return ::LoadChrMtd(scene, name, model, flags, at[0], at[1], at[2], objectName, objectName, kind, param, scale,
                      folder, model, role);
}

CCharMgr* intercept_world::LoadEnemyChr(GameScene* scene, const char* name, const char* variant, const char* third,
                                        const float* at, const char* objectName, const char* kind, int32_t level,
                                        float scale) {
  return ::LoadEnemyChr(scene, name, variant, kind, at[0], at[1], at[2], objectName, objectName, third, level, scale);
}

int32_t intercept_world::LoadTexture(GameContext* game, const char* path) {
  CTexMgr* textures = game ? game->textures : nullptr;
  return textures ? textures->LoadTexFile(path, 0, 0) : -1;
}

uint64_t intercept_world::LoadEffectFile(GameContext* game, const char* path) {
  return game ? EffectBridge::LoadEffectFile(game->effects, path) : 0;
}

void intercept_world::ReleaseEffectFile(GameContext* game, uint64_t handle) {
  if (game) EffectBridge::ReleaseEffectFile(game->effects, handle, true);
}

void intercept_world::PlaceCamera(GameScene* scene, float yaw) {
  SceneCamera* cam = scene ? SceneCameraOf(scene) : nullptr;
  if (!cam) return;
  CameraSnapToIdeal(cam, 1);
  CameraSetHeading(cam, yaw);
  CameraSaveState(cam);
  CameraUpdate(cam, 0, 1);
  CameraReset(cam, 0);
}

void ReleaseInterceptEffectFile(InterceptBattle* battle) {
  if (!battle->effectFile) return;
  const InterceptWorldHooks& h = GetInterceptWorldHooks();
  if (h.releaseEffectFile) h.releaseEffectFile(battle->game, battle->effectFile);
  battle->effectFile = 0;
}

void PlaceInterceptParty(InterceptBattle* battle) {
  CCharMgr* leader = BattleLeader(battle);
  const CInterceptWave& script = battle->waveScript;
  if (!leader) return;
  const float* start = script.partySlots[0];
  leader->SetPos(start[0], start[1], start[2]);
  const float leaderYaw = start[3] * intercept_run::kRadiansPerDegree;
  leader->m_yaw = leader->m_yawTarget = leader->m_yawGoal = leaderYaw;
  if (battle->scene) PlacePartyAroundLeader(battle->scene, 1);
  // Members 1-5: the party list first, then one character of each kind not yet taken.
  static constexpr int32_t kKindOrder[] = {1, 3, 6, 2, 4, 5};
  bool taken[8] = {};
  if (leader->m_typeId >= 0 && leader->m_typeId < 8) taken[leader->m_typeId] = true;
  CCharMgr* members[kWavePartySlots] = {leader};
  for (int32_t i = 1; i < kWavePartySlots; ++i) {
    for (int32_t p = 0; p < 4; ++p) {
      CCharMgr* c = BattlePartyMember(battle, p);
      if (!c || c == leader || c->m_typeId < 0 || c->m_typeId >= 8 || taken[c->m_typeId] || members[p]) continue;
      taken[c->m_typeId] = true;
      members[p] = c;
      break;
    }
    if (members[i]) continue;
    for (int32_t kind : kKindOrder) {
      if (taken[kind]) continue;
      CCharMgr* found = nullptr;
      ForEachLiveChr([&](CCharMgr* c) {
        if (!found && (c->m_kind & 1) && c->m_typeId == kind && c != leader) found = c;
      });
      if (!found) continue;
      taken[kind] = true;
      members[i] = found;
      break;
    }
  }
  const Vec4* l = leader->GetPos();
  for (int32_t i = 1; i < kWavePartySlots; ++i) {
    CCharMgr* c = members[i];
    if (!c) continue;
    const float* slot = script.partySlots[i];
    float x = slot[0], y = slot[1], z = slot[2], yaw = slot[3];
    if (script.relativeFlags[i]) {
      const float cs = std::cos(leaderYaw), sn = std::sin(leaderYaw);
      x = l->x + slot[0] * cs - slot[1] * sn;
      y = l->y + slot[0] * sn + slot[1] * cs;
      z = l->z + slot[2];
      yaw = start[3] - slot[3];
    }
    c->SetPos(x, y, z);
    c->m_yaw = c->m_yawTarget = c->m_yawGoal = yaw * intercept_run::kRadiansPerDegree;
  }
  PlaceCamera(battle->scene, intercept_run::kPi - leaderYaw);
}

void BuildInterceptBattle(InterceptBattle* battle, bool fresh) {
  PlaceInterceptParty(battle);
  TakeOverMarkers(battle);
  BuildDefended(battle, fresh);
  BuildGenerators(battle, fresh);
  BuildCrystals(battle);
  BuildPowerful(battle);
  Preload(battle);
  if (battle->stageId == 1 && battle->eventsEnabled)
    for (int32_t i = 0; i < kInterceptBases; ++i)
      if (CCharMgr* base = BattleChr(battle->objects[i])) base->m_flags |= 0x40000u;
  battle->variant = battle->buildCount % 2 == 0 ? 1 : (hal::CrtRand() & 1) ? 2 : 0;
  ++battle->buildCount;
  LoadChrEffectFiles(battle->scene);
  LoadTextures(battle);
  ClearSpawnEffects(battle);
  if (fresh) {
    battle->waveNumber = -1;
    battle->waveTimer = 1.0f;
    battle->waveClockSpeed = 1.0f;
    battle->waveStartClock = 999999.0f;
    battle->waveClock = battle->waveElapsed = 0.0f;
    battle->waveCursor = 0;
    battle->enemyRange = InterceptStageKind(battle) == 5 ? 0.0f : 150.0f;
    // The joined supporters' lines become available for the new battle.
    UpdateVoiceFlags(battle, true, false, false);
  }
  battle->runFactor = 1.0f;
  battle->objects[kInterceptBossSlot] = nullptr;
  LoadEffectFile(battle);
  battle->state = kInterceptFighting;
  SetBattleFlag(battle, intercept_run::kRunningWord, 1);
  SetBattleFlag(battle, intercept_run::kFourthRunWord, 1);
  const char* call = WaveText(&battle->waveScript, battle->waveScript.startCallText);
  if (BattleFlag(battle, intercept_run::kStartCallLock) == 0 && call[0] && battle->game)
    ScriptCallQueuePush(&battle->game->objects->callQueue, call, nullptr);
  if (SupporterJoined(battle, kSupporterOne) && (battle->stageId == 5 || battle->stageId == 8) &&
      GetDefenceArea().playSceneVoice && battle->game)
    GetDefenceArea().playSceneVoice(battle->game, 53, 130, 0, 0, -1, 200 * 1000 / 30);
}

bool InterceptOnAreaLoad(InterceptBattle* battle) {
  if (!battle) return false;
  switch (battle->state) {
    case kInterceptConstructed:
    case kInterceptPrepared:
      return false;
    case kInterceptStarted:
    case kInterceptResumed:
      BuildInterceptBattle(battle, battle->state == kInterceptStarted);
      return false;
    case kInterceptDropped:
      battle->returnPoint.valid = 0;
      battle->state = kInterceptFinished;
      return false;
    case kInterceptSuspended:
      ReleaseInterceptTextures(battle);
      ReleaseInterceptEffectFile(battle);
      return false;
    default:
      break;
  }
  ReleaseInterceptEffectFile(battle);
  if (battle->returnPoint.valid) {
    if (CCharMgr* leader = BattleLeader(battle)) {
      leader->SetPos(battle->returnPoint.position[0], battle->returnPoint.position[1], battle->returnPoint.position[2]);
      leader->m_yaw = leader->m_yawTarget = leader->m_yawGoal = battle->returnPoint.yaw;
      if (battle->scene) PlacePartyAroundLeader(battle->scene, 0);
      PlaceCamera(battle->scene, intercept_run::kPi - battle->returnPoint.yaw);
    }
  }
  if (battle->scene) battle->scene->battleMode = 0;
  if (battle->game) {
    ScreenFade& fade = battle->game->fade;
    // An 11-frame clearing fade that continues from the running one's coverage.
    const float coverage = fade.frames > 0 ? fade.level / static_cast<float>(fade.frames) : 1.0f;
    fade.kind = 0;
    fade.frames = 11;
    fade.level = coverage * 11.0f;
  }
  if (battle->state == kInterceptDefeated) return false;
  battle->state = kInterceptLeft;
  SetBattleFlag(battle, intercept_run::kRunningWord, 0);
  return true;
}
