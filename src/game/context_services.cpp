#include "game/context_services.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "effect/effect_api.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "libmisc/heap.h"
#include "libmisc/refused_files.h"
#include "libmisc/paths.h"
#include "libmisc/syslock.h"
#include "model/node.h"
#include "libmisc/libcpu/vfmalloc.h"
#include "render/kernel/atode.h"
#include "render/kernel/render_context.h"
#include "render/kernel/shader_program.h"
#include "render/texture/tex_mgr.h"
#include "table/object_set.h"

const GamePoolSpec kGamePoolSpecs[kGamePoolCount] = {
    {"CArgBsMgr", 1024},  {"CMotScrMgr", 256},  {"CharAtari", 2048},   {"StatusMgr", 128},   {"GroupObj", 64},
    {"CScript", 32},      {"CTargetSight", 32}, {"CRipple", 256},      {"CPopWnd", 128},     {"CPSystem", 512},
    {"CPSprite", 2048},   {"CBattlePopup", 64}, {"MMapPopup", 32},     {"EVAtari", 64},      {"CStrPopup", 64},
    {"CAtkWarn", 64},     {"CCharaLight", 128}, {"CLoDNode", 128},     {"CFireBullet", 256}, {"CEfxCont", 256},
    {"CPSECont", 256},    {"ArgMark", 16},      {"ActVoiceCue", 16},   {"AsyncAddChr", 128}, {"ScrKeyAni", 64},
    {"CEnvEfx", 128},     {"CSIObject", 512},   {"SceneBlend", 64},    {"CHSTarget", 2048},  {"CSubMap", 200},
    {"CMiniArea", 256},   {"CDesSym", 64},      {"CDameDeShow", 512},  {"CSOC_Def", 128},    {"CSOC_DefSub", 64},
};

const GamePoolId kPoolReleaseOrder[32] = {
    kPoolGroupObj,     kPoolStatus,      kPoolCharAtari,    kPoolSocDef,      kPoolSocDefSub, kPoolMotScr,
    kPoolArgBs,        kPoolScript,      kPoolTargetSight,  kPoolRipple,      kPoolPopWnd,    kPoolPSprite,
    kPoolPSystem,      kPoolBattlePopup, kPoolMMapPopup,    kPoolEVAtari,     kPoolStrPopup,  kPoolAtkWarn,
    kPoolCharaLight,   kPoolFireBullet,  kPoolEfxCont,      kPoolPSECont,     kPoolArgMark,   kPoolActVoiceCue,
    kPoolAsyncAddChr,  kPoolScrKeyAni,   kPoolSIObject,     kPoolSceneBlend,  kPoolHSTarget,  kPoolMiniArea,
    kPoolDesSym,       kPoolDameDeShow,
};

ContextHooks& GetContextHooks() { return GetGameArea().contextHooks; }

void ContextStep(const char* phase, int32_t number) {
  if (auto step = GetContextHooks().step) step(phase, number);
}

// ---- Pools ------------------------------------------------------------------------------

TCMemMgr& GamePool(GamePoolId id) { return GetGameArea().pools[id]; }

namespace {
// Every pool still allocated when the process ends.
void ExitPoolRelease() {
  ReleasePool();
  ReleaseExitPools();
}
}  // namespace

void CreateGamePool(GamePoolId id) {
  const GamePoolSpec& spec = kGamePoolSpecs[id];
  TCMemMgr::Create(&GamePool(id), spec.capacity + 1, spec.name);
  // Once per process; the handler only frees what is still allocated.
  if (!GetGameArea().exitPoolsRegistered) {
    GetGameArea().exitPoolsRegistered = 1;
    std::atexit(ExitPoolRelease);
  }
}

void CreateInitPools() {
  for (int32_t i = 0; i < kInitPoolCount; ++i) CreateGamePool(static_cast<GamePoolId>(i));
}

namespace {
void ReleaseOne(GamePoolId id) {
  TCMemMgr& pool = GamePool(id);
  if (!pool.items && !pool.semaReady) return;
  ContextStep("release", id);
  TCMemMgr::Release(&pool);
}
}  // namespace

void ReleasePool() {
  for (GamePoolId id : kPoolReleaseOrder) ReleaseOne(id);
}

void ReleaseExitPools() {
  for (GamePoolId id : {kPoolLoDNode, kPoolSubMap, kPoolEnvEfx, kPoolSocDef, kPoolSocDefSub}) ReleaseOne(id);
}

// ---- Game flags ---------------------------------------------------------------------------

int32_t GetFlag(GameContext* context, int32_t n) {
  if (static_cast<uint32_t>(n) >= kGameFlagCount) {
    ErrorLog("GetFlag flag_no over\n");
    return 0;
  }
  // Character jobs and field-object workers read and write flags while the scene steps.
  return std::atomic_ref<int32_t>(context->gameFlags[n]).load(std::memory_order_relaxed);
}

void SetFlag(GameContext* context, int32_t n, int32_t value) {
  if (static_cast<uint32_t>(n) >= kGameFlagCount) {
    ErrorLog("SetFlag flag_no okashii\n");
    return;
  }
  std::atomic_ref<int32_t>(context->gameFlags[n]).store(value, std::memory_order_relaxed);
}

void SetWorldMapping(GameContext* context, int32_t sealId) {
  WorldSeal& seal = context->seal;
  seal.id = sealId;
  seal.name[0] = 0;
  const SealEntry* found = nullptr;
  if (sealId != -1)
    for (int32_t i = 0; i < context->sealCount && context->seals; ++i)
      if (context->seals[i].id == sealId) {
        found = &context->seals[i];
        break;
      }
  if (found && found->name) {
    std::strncpy(seal.name, found->name, sizeof seal.name - 1);
    seal.name[sizeof seal.name - 1] = 0;
  }
  if (!found) {
    seal.target = -1;
    return;
  }
  seal.target = found->target;
  if (found->target >= kMonsterTypeFirst && found->target <= kMonsterTypeLast) {
    const int32_t bit = found->target - kMonsterTypeFirst;
    seal.monsterTypes[bit / 32] |= 1u << (bit % 32);
  }
}

void SaveRespawnTimers(GameContext* context) {
  auto view = GetContextHooks().respawnView;
  TCMemMgr& pool = GamePool(kPoolArgBs);
  if (!view || !pool.items) return;
  for (int32_t i = 0; i < pool.count; ++i) {
    RespawnView monster{};
    if (!pool.items[i] || !view(pool.items[i], &monster)) continue;
    if (!(monster.kindBits & 0x10u) || monster.flagSlot < 19000 || monster.flagSlot > 19990) continue;
    int32_t value;
    if (monster.stateFlags & 0x200u) {
      value = 54000;
    } else {
      // Truncated toward zero; a huge timer saturates rather than overflowing the cast.
      const float t = monster.defeatTimer;
      const int32_t whole = t >= 2147483520.0f ? INT32_MAX : t <= -2147483520.0f ? INT32_MIN : static_cast<int32_t>(t);
      if (whole >= 53800) value = 54000;
      else if (monster.corpseTimer > 0.0f) value = 30;
      else if (whole >= 1 && whole <= 29) value = 30;
      else value = whole;
    }
    SetFlag(context, monster.flagSlot, value);
  }
}

// ---- Boot content lists ------------------------------------------------------------------

const char* const kCustomShaderNames[kCustomShaderCount] = {
    "blur", "blur3", "red4", "glare", "dofp", "dofpe", "dof1", "dof1e", "dofb", "lumi1", "lumi2", "dfmix",
    "mix",  "aa",    "grad", "dist",  "soft", "cloud", "ssao", "ssref", "vlmt", "zconv", "mmask", "gamma",
};

void CustomShaderPaths(int32_t program, char* vertex, size_t vertexSize, char* pixel, size_t pixelSize) {
  // dofpe shares dofp's vertex shader.
  const int32_t vertexProgram = program == 5 ? 4 : program;
  SafeFormat(vertex, vertexSize, "pcshader/custom/%s_vv.shd", kCustomShaderNames[vertexProgram]);
  SafeFormat(pixel, pixelSize, "pcshader/custom/%s_p.shd", kCustomShaderNames[program]);
}

void LoadCustomShaders(GameContext* context) {
  for (int32_t i = 0; i < kCustomShaderCount; ++i) {
    char vertex[128];
    char pixel[128];
    CustomShaderPaths(i, vertex, sizeof vertex, pixel, sizeof pixel);
    // Read from the data root, as the boot lists are; a program that does not load stays
    // unusable and the boot goes on.
    char vertexPath[kPathSize];
    char pixelPath[kPathSize];
    SafeFormat(vertexPath, sizeof vertexPath, "%s/%s", GetPathState()->rootFolder, vertex);
    SafeFormat(pixelPath, sizeof pixelPath, "%s/%s", GetPathState()->rootFolder, pixel);
    ShaderProgramFiles program{};
    context->customShaderReady[i] = LoadShaderProgram(&program, context->kernel, vertexPath, pixelPath) ? 1 : 0;
    // A damaged program names itself as it loads; a missing one is named here.
    for (const char* path : {vertexPath, pixelPath})
      if (!FileExists(path)) LogRefusedFile(path, "not found (a post-process program of the field frame)");
  }
}

void ReadEffectListText(const char* text, size_t length, void (*name)(void* user, const char* token), void* user) {
  size_t pos = 0;
  while (pos < length) {
    size_t end = pos;
    while (end < length && text[end] != '\n') ++end;
    // The line text as the tokenizer keeps it (up to 255 characters); empty ends the list.
    const size_t lineLength = end - pos;
    if (lineLength == 0 || text[pos] == 0) return;
    const char first = text[pos];
    if (first != '#' && first != '\r') {
      size_t t = pos;
      const size_t lineEnd = pos + (lineLength > 255 ? 255 : lineLength);
      while (t < lineEnd && (text[t] == ' ' || text[t] == '\t' || text[t] == '\r')) ++t;
      char token[128];
      size_t n = 0;
      while (t < lineEnd && text[t] != ' ' && text[t] != '\t' && text[t] != '\r' && text[t] != 0) {
        if (n < sizeof token - 1) token[n++] = text[t];
        ++t;
      }
      token[n] = 0;
      if (n > 0) name(user, token);
    }
    pos = end + 1;
  }
}

namespace {

// Reads a whole data file (plus extra zeroed bytes behind it); null when it does not open.
char* ReadDataFile(const char* relative, int64_t extra, int64_t* length) {
  char path[kPathSize];
  SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, relative);
  FileRecord file;
  FileRecordInit(&file);
  if (!FileOpen(&file, path, "rb")) return nullptr;
  const int64_t size = FileLength(&file);
  char* buffer = size >= 0 && !FileTooLarge(path, size, kTextFileMaxBytes)
                     ? static_cast<char*>(MemCalloc(1, static_cast<size_t>(size + extra + 1)))
                     : nullptr;
  if (buffer) *length = FileRead(&file, buffer, 1, size);
  FileClose(&file);
  return buffer;
}

struct EffectListLoad {
  uint64_t handles[kBootEffectMax];
  int32_t count;
  int32_t dropped;
  int32_t named;
  CPyrelManager* effects;
  const char* listPath;
};

void ReleaseEffect(CPyrelManager* effects, uint64_t handle) { EffectBridge::ReleaseEffectFile(effects, handle, true); }

}  // namespace

void LoadBootEffectList(GameContext* context) {
  ReleaseBootEffectList(context);
  int64_t length = 0;
  char* text = ReadDataFile("efx_ze9/efxlist.txt", 0, &length);
  char listPath[kPathSize];
  SafeFormat(listPath, sizeof listPath, "%s/%s", GetPathState()->rootFolder, "efx_ze9/efxlist.txt");
  // Without it the game's system effects never play.
  if (!text && !FileExists(listPath)) LogRefusedFile(listPath, "not found");
  if (!text) return;
  // A list that is there names the effect files to load, in text.
  if (const void* zero = std::memchr(text, 0, static_cast<size_t>(length))) {
    LogRefusedFile(listPath, "damaged at byte %td (a zero byte in a text)", static_cast<const char*>(zero) - text);
    MemFree(text);
    return;
  }
  EffectListLoad load{};
  load.effects = context->effects;
  load.listPath = listPath;
  ReadEffectListText(text, static_cast<size_t>(length), [](void* user, const char* token) {
    auto* list = static_cast<EffectListLoad*>(user);
    char path[kPathSize];
    SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, token);
    ++list->named;
    const uint64_t handle = EffectBridge::LoadEffectFile(list->effects, path);
    // The effect file's own line tells why; this one tells which list asked for it.
    if (!handle) LogRefusedFile(list->listPath, "names %s, which does not load", token);
    if (!handle) return;
    if (list->count < kBootEffectMax) {
      list->handles[list->count++] = handle;
      return;
    }
    // The list is full: the surplus file stays unloaded.
    list->dropped++;
    ReleaseEffect(list->effects, handle);
  }, &load);
  MemFree(text);
  if (load.named == 0) LogRefusedFile(listPath, "names no effect file");
  if (load.dropped) ErrorLog("efxlist: %d effect files past %d left out\n", load.dropped, kBootEffectMax);
  if (load.count == 0) return;
  context->bootEffects = static_cast<uint64_t*>(MemCalloc(static_cast<size_t>(load.count), sizeof(uint64_t)));
  if (!context->bootEffects) {
    for (int32_t i = 0; i < load.count; ++i) ReleaseEffect(load.effects, load.handles[i]);
    return;
  }
  std::memcpy(context->bootEffects, load.handles, sizeof(uint64_t) * static_cast<size_t>(load.count));
  context->bootEffectCount = load.count;
}

void ReleaseBootEffectList(GameContext* context) {
  for (int32_t i = 0; i < context->bootEffectCount; ++i) ReleaseEffect(context->effects, context->bootEffects[i]);
  MemFree(context->bootEffects);
  context->bootEffects = nullptr;
  context->bootEffectCount = 0;
}

uint64_t FindEffectFileWithEntry(GameContext* context, int32_t effectId) {
  if (!context->bootEffects) return 0;
  const ContextHooks& hooks = GetContextHooks();
  if (!hooks.effectFileHolds) return 0;
  if (context->scene && hooks.battleEffectFile)
    if (const uint64_t battle = hooks.battleEffectFile(context); battle && hooks.effectFileHolds(battle, effectId))
      return battle;
  for (int32_t i = 0; i < context->bootEffectCount; ++i)
    if (hooks.effectFileHolds(context->bootEffects[i], effectId)) return context->bootEffects[i];
  return 0;
}

void ReadAfterLoadText(const char* text, size_t length, void (*name)(void* user, const char* entry), void* user) {
  char entry[kPathSize];
  size_t n = 0;
  bool overlong = false;
  for (size_t i = 0; i <= length; ++i) {
    const char c = i < length ? text[i] : '\r';
    if (c == '\r' || c == '\n' || c == 0) {
      entry[n] = 0;
      // A name that does not fit a path is no file name.
      if (n > 0 && !overlong) name(user, entry);
      n = 0;
      overlong = false;
      if (c == 0) return;
      continue;
    }
    if (n < sizeof entry - 1) entry[n++] = c;
    else overlong = true;
  }
}

void RunAfterLoadList(GameContext* context) {
  if (!context->warmUp) return;
  // The three system sound effects come with the sound front end.
  int64_t length = 0;
  char* text = ReadDataFile("system/aftload.lst", kWarmUpChunk, &length);
  if (!text) return;
  struct Scratch {
    char* area;
  } scratch{text + length + 1};
  ReadAfterLoadText(text, static_cast<size_t>(length), [](void* user, const char* entry) {
    char path[kPathSize];
    SafeFormat(path, sizeof path, "%s/%s", GetPathState()->rootFolder, entry);
    FileRecord file;
    FileRecordInit(&file);
    if (!FileOpen(&file, path, "rb")) return;
    const int64_t size = FileLength(&file);
    if (size > 0) {
      const int64_t chunks = (size - 1) / kWarmUpChunk + 1;
      for (int64_t c = 0; c < chunks; ++c) {
        const int64_t part = c + 1 < chunks ? kWarmUpChunk : size - c * kWarmUpChunk;
        if (auto chunk = GetContextHooks().warmUpChunk) chunk(path, c * kWarmUpChunk, part);
        FileRead(&file, static_cast<Scratch*>(user)->area, 1, part);
      }
    }
    FileClose(&file);
  }, &scratch);
  MemFree(text);
}

// ---- Small services -------------------------------------------------------------------------

int32_t SortedIdFind(const void* table, int32_t count, int32_t stride, uint32_t id) {
  if (!table || count <= 0) return -1;
  const auto key = [&](int32_t i) {
    uint32_t k;
    std::memcpy(&k, static_cast<const uint8_t*>(table) + static_cast<size_t>(i) * static_cast<size_t>(stride), 4);
    return k;
  };
  int32_t lo = 0;
  int32_t hi = count - 1;
  for (;;) {
    const int32_t m = lo + (hi - lo) / 2;
    const uint32_t probe = key(m);
    if (probe == id || lo == hi) return probe == id ? m : lo;
    if (id < probe) hi = m;
    else lo = m + 1;
  }
}

void ColorModulate(uint8_t* colour, uint32_t packed) {
  for (int32_t i = 0; i < 4; ++i)
    colour[i] = static_cast<uint8_t>(colour[i] * ((packed >> (8 * i)) & 0xFFu) / 255u);
}

void ReleaseHeldTexture(GameContext* context, int32_t* holder) {
  const int32_t slot = *holder;
  if (slot < 0) return;
  CTexMgr* textures = context->textures;
  if (textures && TexSlotInUse(textures, slot) && TexSlotRefCount(textures, slot) < 2)
    ErrorLog("tex_ProtectErr33!! %d\n", slot);
  // A frame that may still draw the texture is in flight: the release waits for it. The slot
  // number lives in a per-frame cell that the same pass recycles.
  AtodeRecord* atode = context->releaseNow ? nullptr : GetAtodeRecord();
  int32_t* cell = nullptr;
  if (atode && atode->arenas) {
    const uint32_t serial = atode->kernel ? atode->kernel->frame.frameSerial.load() : 0;
    cell = static_cast<int32_t*>(FrameAlloc(atode->arenas, serial, sizeof(int32_t), 1));
  }
  if (cell) {
    *cell = slot;
    SetAtode(atode, kAtodeTexture, cell, 1);
  } else if (textures) {
    ReleaseTex(textures, slot, 0);
  }
  *holder = -1;
}

void ReleaseVmWorkLists(VmWorkLists* lists) {
  for (VmWorkNode& head : lists->head) {
    while (VmWorkNode* node = head.next) {
      if (node->prev) node->prev->next = node->next;
      if (node->next) node->next->prev = node->prev;
      if (head.next == node) head.next = node->next;  // a first node without its back link
      MemFree(node);
    }
  }
}

void DestroySysLock(SysLock* lock) {
  if (lock->state.load() == 0) return;
  SysLockDelete(lock);
}

void DestroyMutexCondition(CondLock* pair) {
  hal::CondDelete(&pair->cond);
  hal::CsDelete(&pair->section);
}

void DestroyMutex(hal::CriticalSection* mutex) { hal::CsDelete(mutex); }

int32_t ResetObjectSetModel(int32_t setIndex, int32_t row) {
  TCMemMgr& pool = GamePool(kPoolMotScr);
  if (setIndex < 0 || !pool.items || setIndex >= pool.count) return -1;
  const auto* reader = static_cast<const CMotionScr*>(pool.items[setIndex]);
  ObjectSetTable* table = reader ? reader->objectSets : nullptr;
  if (!table || row < 0) return 0;
  SysLockGuard guard(&table->lock);
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || r->refCount <= 0 || !r->model) return 0;
  CNode* model = r->model;
  model->UnprotectTextures();
  model->Release(1);
  model->Init();
  model->BuildNodeList();
  model->LinkSharedSkins();
  UpdateNodeTree(model);
  model->BackupFlags();
  model->BackupState();
  for (CNode*& n : r->motionNodes)
    if (n) n = model;
  for (CNode*& n : r->subMotionNodes)
    if (n) n = model;
  return 2;
}

int32_t FindObjectSetByName(GameContext*, const char* name) {
  const TCMemMgr& pool = GamePool(kPoolMotScr);
  auto entryName = GetContextHooks().motionScriptName;
  if (!pool.items || !entryName || !name) return -1;
  for (int32_t i = 0; i < pool.count; ++i) {
    const char* entry = pool.items[i] ? entryName(pool.items[i]) : nullptr;
    if (entry && std::strcmp(entry, name) == 0) return i;
  }
  return -1;
}
