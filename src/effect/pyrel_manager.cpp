#include "effect/pyrel_manager.h"
#include "effect/effect_load.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "effect/effect_area.h"
#include "effect/effect_packet.h"
#include "hal/clock.h"
#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/refused_files.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "render/texture/tex_mgr.h"

namespace {

void CopyPath(char* out, const char* in) {
  out[0] = '\0';
  if (in) std::strncpy(out, in, kPyrelPathSize - 1);
  out[kPyrelPathSize - 1] = '\0';
}

// A folder normalised and ending in '/'.
void CopyFolder(char* out, const char* in) {
  char normal[kPyrelPathSize];
  CopyPath(normal, in);
  NormalizePath(out, normal, kPyrelPathSize);
  const size_t n = std::strlen(out);
  if (n > 0 && n + 1 < kPyrelPathSize && out[n - 1] != '/') {
    out[n] = '/';
    out[n + 1] = '\0';
  }
}

void ClampSettings(PyrelSettings* s) {
  s->workerCount = std::clamp<uint32_t>(s->workerCount, 1, kPyrelMaxWorkers);
  s->instanceCapacity = std::clamp<uint32_t>(s->instanceCapacity, s->workerCount, 0xFFFF);
  s->dataSetCapacity = std::clamp<uint32_t>(s->dataSetCapacity, 1, 0xFFFFFF);
  s->trailCapacity = std::max(s->trailCapacity, s->workerCount);
  s->drawPacketCapacity = std::max(s->drawPacketCapacity, s->workerCount);
  s->cueCapacity = std::max(s->cueCapacity, 2);
  s->listCapacity = s->listCapacity == 0 ? 4 : (s->listCapacity + 3) & ~3u;
  s->lightProgramKind = std::clamp(s->lightProgramKind, 0, 4);
  s->generalProgramKind = std::clamp(s->generalProgramKind, 0, 4);
  for (int32_t& p : s->priority) p = std::clamp(p, -2, 2);
  s->attributeCount = std::clamp(s->attributeCount, 0, kPyrelAttributeSlots);
}

// One named 32 x 32 texture; an existing name keeps its slot (CreateTex logs it).
int32_t CreateDefaultTexture(CTexMgr* textures, const char* name, const uint8_t* colour, const uint8_t* alpha,
                             uint8_t flag) {
  const int32_t slot = CreateTex(textures, name, 32, 32, colour, alpha, 0);
  if (slot < 0) return -1;
  SysLockGuard guard(&textures->lock);
  if (textures->states[slot].load() == kTexSlotReady) textures->records[slot].blendFlag = flag;
  // They live until the system shuts down: the group releases of later scenes keep them.
  if (textures->keep[slot] == 0) textures->keep[slot] = 1;
  return slot;
}

bool CreateDefaultTextures(CPyrelManager* m) {
  if (!m->textures) return false;
  uint8_t colour[32 * 32 * 3];
  for (int32_t i = 0; i < 32 * 32; ++i) {
    colour[3 * i] = 0xFF;
    colour[3 * i + 1] = 0x7F;
    colour[3 * i + 2] = 0x7F;
  }
  m->flatNormalTexture = CreateDefaultTexture(m->textures, "*flat_n*", colour, nullptr, 0);
  uint8_t alpha[32 * 32 * 3];  // the renderer reads the alpha plane with the colour plane's stride
  std::memset(colour, 255, sizeof colour);
  std::memset(alpha, 0, sizeof alpha);
  m->transparentTexture = CreateDefaultTexture(m->textures, "*trans*", colour, alpha, 1);
  return m->flatNormalTexture >= 0 && m->transparentTexture >= 0;
}

// Carves the workers' two scratch lists out of one block.
bool CreateScratchLists(CPyrelManager* m, uint32_t workers) {
  const uint32_t n = m->listCapacity;
  const size_t perList = n * (sizeof(Matrix44) + sizeof(uint64_t) + 2 * sizeof(uint32_t));
  m->scratchBlock = EffectAlloc(perList * 2 * workers);
  if (!m->scratchBlock) return false;
  auto* p = static_cast<uint8_t*>(m->scratchBlock);
  for (uint32_t w = 0; w < workers; ++w)
    for (PyrelScratchList& list : m->frame.workers[w].lists) {
      list.matrices = reinterpret_cast<Matrix44*>(p);
      p += n * sizeof(Matrix44);
      list.values = reinterpret_cast<uint64_t*>(p);
      p += n * sizeof(uint64_t);
      list.a = reinterpret_cast<uint32_t*>(p);
      p += n * sizeof(uint32_t);
      list.b = reinterpret_cast<uint32_t*>(p);
      p += n * sizeof(uint32_t);
      list.count = 0;
      list.capacity = n;
    }
  return true;
}

template <typename T>
T* AllocZeroed(size_t count) {
  void* block = EffectAlloc(count * sizeof(T));
  if (block) std::memset(block, 0, count * sizeof(T));
  return static_cast<T*>(block);
}

bool CreateStateTable(CPyrelManager* m) {
  PyrelStateTable& t = m->states;
  const uint32_t capacity = (m->instanceCapacity + 7) & ~7u;
  auto* copies = AllocZeroed<EffectState>(size_t{capacity} * 2);
  auto* bytes = AllocZeroed<uint8_t>(size_t{capacity} * 3);
  if (!copies || !bytes) {
    EffectFree(copies);
    EffectFree(bytes);
    return false;
  }
  t.copies[0] = copies;
  t.copies[1] = copies + capacity;
  t.writerSelect = bytes;
  t.publishedSelect = bytes + capacity;
  t.changed = bytes + 2 * capacity;
  t.capacity = capacity;
  return true;
}

void ResetDrawState(CPyrelManager* m) {
  for (Matrix44& matrix : m->drawMatrices) matrix = IdentityMatrix;
  m->drawScales[0] = 1.0f;
  m->drawScales[1] = 2.0f;
  m->drawState.Reset();
  m->inv255 = 1.0f / 255.0f;
}

}  // namespace

bool PyrelLoadShaders(CPyrelManager* m) {
  bool ok = true;
  for (int32_t i = 0; i < 2; ++i) {
    PyrelShaderSet& set = m->shaders[i];
    set.loaded = LoadShaderProgram(&set.program, m->root, set.vertexPath, set.pixelPath) ? 1 : 0;
    if (!set.loaded) {
      ErrorLog("Pyrel load shader failed[%d]: vs(\"%s\"), ps(\"%s\")", i, set.vertexPath, set.pixelPath);
      // A damaged stage has its reader's line; an absent one is named here. Either fails the run.
      for (const char* stage : {set.vertexPath, set.pixelPath})
        if (stage[0] && !FileExists(stage)) LogRefusedFile(stage, "not found (an effect program stage)");
      ok = false;
    }
  }
  return ok;
}

bool PyrelInit(CPyrelManager* m, PyrelSettings* s) {
  ClampSettings(s);
  bool ok = true;
  SysLockInit(&m->lock);
  m->textures = s->textures;
  m->root = s->root;
  std::memcpy(m->callbacks, s->callbacks, sizeof m->callbacks);
  std::memcpy(m->attributes, s->attributes, sizeof m->attributes);
  m->attributeCount = m->callbacks[6] ? s->attributeCount : 0;
  m->frameCounter = 1;
  m->playCounter.store(0);
  m->instanceCapacity = s->instanceCapacity;
  m->listCapacity = s->listCapacity;
  m->flatNormalTexture = m->transparentTexture = -1;
  m->frame.view = m->frame.projection = IdentityMatrix;
  for (Matrix44& matrix : m->frame.derived) matrix = IdentityMatrix;
  m->frame.mode = 0;
  m->frame.frameTime = 0.0f;
  std::memset(m->frame.workers, 0, sizeof m->frame.workers);

  CopyPath(m->shaders[0].vertexPath, s->lightVertexShader);
  CopyPath(m->shaders[0].pixelPath, s->lightPixelShader);
  CopyPath(m->shaders[1].vertexPath, s->generalVertexShader);
  CopyPath(m->shaders[1].pixelPath, s->generalPixelShader);
  m->shaders[0].kind = s->lightProgramKind;
  m->shaders[1].kind = s->generalProgramKind;
  ok &= PyrelLoadShaders(m);
  ok &= CreateDefaultTextures(m);

  ok &= CreateScratchLists(m, s->workerCount);
  SysLockInit(&m->statsLock);
  m->counterFrequency = hal::PerfFrequency();
  std::memset(&m->stats, 0, sizeof m->stats);
  std::memset(&m->running, 0, sizeof m->running);

  m->dataSets = AllocZeroed<EffectDataSet>(s->dataSetCapacity);
  if (m->dataSets) {
    m->dataSetCapacity = s->dataSetCapacity;
    for (uint32_t i = 0; i < m->dataSetCapacity; ++i) EffectDataSet::Clear(&m->dataSets[i]);
  } else {
    ok = false;
  }

  // Two rows: the leader's, which links every child after its pass, and the callers'. The
  // slots handed out then follow the plays and the lists alone, whatever the workers.
  ok &= CPyrelMemoryPool::Init(&m->instances, sizeof(EffectInstance), s->instanceCapacity, 2, "ParticleVariable");
  SysLockInit(&m->instanceLock);
  ok &= CPyrelMemoryPool::Init(&m->releaseNodes, sizeof(PyrelReleaseNode), s->instanceCapacity, s->workerCount,
                               "PyrelAtode");
  m->frame.releasePool = &m->releaseNodes;
  CopyFolder(m->effectRoot, s->effectRoot);
  CopyFolder(m->textureFolder, s->textureFolder);
  CopyFolder(m->objectFolder, s->objectFolder);
  ok &= ModelCache::Init(&m->modelCache, s->objectCacheEntries, s->objectCacheLimit, m);
  m->frame.objectCache = &m->modelCache;

  m->layers = AllocZeroed<EffectInstance*>(s->instanceCapacity);
  m->layerCapacity = m->layers ? s->instanceCapacity : 0;
  m->layersInUse = 0;
  ok &= m->layers != nullptr;
  m->order = AllocZeroed<EffectInstance*>(s->instanceCapacity);
  m->orderStart = AllocZeroed<uint32_t>(size_t{s->instanceCapacity} + 1);
  m->orderDirty = 1;
  m->followers = 0;
  if (!m->order || !m->orderStart) {
    EffectFree(m->order);
    EffectFree(m->orderStart);
    m->order = nullptr;
    m->orderStart = nullptr;
    ok = false;
  }
  PyrelCueRing& ring = m->ring;
  SysLockInit(&ring.lock);
  ring.buffer = AllocZeroed<PyrelCue>(static_cast<size_t>(s->cueCapacity));
  ring.elementSize = sizeof(PyrelCue);
  ring.capacity = ring.buffer ? static_cast<uint32_t>(s->cueCapacity) : 0;
  ring.start = ring.write = 0;
  ring.consumedStart = ring.consumedEnd = -1;
  ok &= ring.buffer != nullptr;

  ok &= CreateStateTable(m);

  ok &= CPyrelMemoryPool::Init(&m->trails, sizeof(PyrelTrailPoint), s->trailCapacity, s->workerCount, "Locus");
  ok &= CPyrelMemoryPool::Init(&m->drawPackets, sizeof(DrawPacket), s->drawPacketCapacity, s->workerCount,
                               "DrawPacket");
  ok &= CPyrelMemoryPool::Init(&m->drawBuffers, sizeof(PyrelDrawBuffer), s->drawPacketCapacity, s->workerCount,
                               "DrawCueBuff");
  m->drawParams[0] = 0;
  m->drawParams[1] = m->drawParams[2] = m->drawParams[3] = -1;
  m->packetPointers = AllocZeroed<void*>(size_t{s->drawPacketCapacity} * 2);
  m->drawPacketCapacity = m->packetPointers ? s->drawPacketCapacity : 0;
  ok &= m->packetPointers != nullptr;
  ResetDrawState(m);

  ok &= PyrelStartWorkers(m, s->workerCount, s->stackSize, s->priority, s->affinity);
  return ok;
}

void PyrelShutdown(CPyrelManager* m) {
  PyrelStopWorkers(m);
  for (uint32_t i = 0; i < kPyrelMaxWorkers; ++i) {
    hal::JoinThread(m->workers[i].thread);
    m->workers[i].thread = 0;
  }
  m->workerCount = 0;
  hal::EventFlagsDelete(&m->evf);
  // Sets still loaded give back what they hold, then the models go.
  if (m->lock.state.load() != 0) PyrelReleaseAllEffectData(m);
  if (m->modelCache.lock.state.load() != 0) ModelCache::Destroy(&m->modelCache);

  // Objects still waiting in the workers' release lists go now: no frame draws them any more.
  for (PyrelWorkerArea& area : m->frame.workers) {
    for (PyrelReleaseNode* node = area.releaseList; node;) {
      PyrelReleaseNode* next = node->next;
      if (node->destroy) node->destroy(node->object);
      if (!node->pooled) EffectFree(node);
      node = next;
    }
    area.releaseList = nullptr;
    for (PyrelDrawBuffer* buffer = area.drawBuffers; buffer; buffer = buffer->next) EffectFree(buffer->memory);
    area.drawBuffers = nullptr;
  }
  CPyrelMemoryPool::Destroy(&m->instances);
  if (m->instanceLock.state.load() != 0) SysLockDelete(&m->instanceLock);
  CPyrelMemoryPool::Destroy(&m->releaseNodes);
  if (m->lock.state.load() != 0) SysLockDelete(&m->lock);
  if (m->statsLock.state.load() != 0) SysLockDelete(&m->statsLock);

  PyrelCueRing& ring = m->ring;
  EffectFree(ring.buffer);
  if (ring.lock.state.load() != 0) SysLockDelete(&ring.lock);
  std::memset(static_cast<void*>(&ring), 0, sizeof ring);
  ring.consumedStart = ring.consumedEnd = -1;

  EffectFree(m->scratchBlock);
  m->scratchBlock = nullptr;
  PyrelFreeStaging(m);
  std::memset(m->frame.workers, 0, sizeof m->frame.workers);
  EffectFree(m->states.copies[0]);
  EffectFree(m->states.writerSelect);
  m->states.copies[0] = m->states.copies[1] = nullptr;
  m->states.writerSelect = m->states.publishedSelect = m->states.changed = nullptr;
  m->states.capacity = 0;
  CPyrelMemoryPool::Destroy(&m->drawBuffers);
  CPyrelMemoryPool::Destroy(&m->drawPackets);
  CPyrelMemoryPool::Destroy(&m->trails);
  EffectFree(m->packetPointers);
  m->packetPointers = nullptr;
  m->drawPacketCapacity = 0;
  EffectFree(m->layers);
  m->layers = nullptr;
  EffectFree(m->order);
  EffectFree(m->orderStart);
  m->order = nullptr;
  m->orderStart = nullptr;
  m->layerCapacity = 0;
  m->layersInUse = 0;
  EffectFree(m->dataSets);
  m->dataSets = nullptr;
  m->dataSetCapacity = 0;

  for (PyrelShaderSet& set : m->shaders)
    if (set.loaded) {
      ReleaseShaderProgram(&set.program, m->root);
      set.loaded = 0;
    }
  if (m->textures) {
    if (m->flatNormalTexture >= 0) ReleaseTex(m->textures, m->flatNormalTexture, 0);
    if (m->transparentTexture >= 0) ReleaseTex(m->textures, m->transparentTexture, 0);
  }
  m->flatNormalTexture = m->transparentTexture = -1;
}

void PyrelStampTime(CPyrelManager* m, int32_t index) {
  // Without a counter frequency the stamps are microseconds of the real clock.
  m->timeStamps[index] = m->counterFrequency ? hal::PerfCounter() : hal::PerfCounter() / 1000;
}

float PyrelElapsedMs(CPyrelManager* m, int32_t index) {
  const int64_t now = m->counterFrequency ? hal::PerfCounter() : hal::PerfCounter() / 1000;
  m->timeStamps[index + 2] = now;
  const double diff = static_cast<double>(now - m->timeStamps[index]);
  if (m->counterFrequency) return static_cast<float>(diff * 999.99994 / static_cast<double>(m->counterFrequency));
  return static_cast<float>(diff * 0.001);
}
