// The builders the motion-set reader fills an object-set row with. Indices and counts come
// from definition text, so every one is checked before it addresses a list.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"
#include "table/calc_text.h"
#include "table/object_set.h"
#include "table/script_text.h"

namespace {

constexpr float kDegToRad = 0.0174533f;
constexpr int32_t kPairTokenBytes = 512;
constexpr int32_t kWordBytes = 64;

void CopyBounded(char* dst, size_t size, const char* src) {
  size_t n = 0;
  if (src) {
    while (n + 1 < size && src[n]) ++n;
    std::memcpy(dst, src, n);
  }
  dst[n] = '\0';
}

// A zeroed list of count records, or null for count <= 0 (or no memory).
template <typename T>
T* NewList(int32_t count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(MemCalloc(static_cast<size_t>(count), sizeof(T)));
}

// Frees a row's list and gives it count zeroed entries (none for count <= 0); true when it has them.
template <typename T>
bool ReplaceList(T*& list, int32_t& listCount, int32_t count) {
  MemFree(list);
  list = NewList<T>(count);
  listCount = list ? count : 0;
  return list != nullptr;
}

// The body's length up to its 0 byte.
int32_t TextLength(const char* text, int32_t length) {
  if (!text || length <= 0) return 0;
  const void* nul = std::memchr(text, 0, static_cast<size_t>(length));
  return nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text) : length;
}

ScrOperatorBase* Manager(const ObjectSetTable* table, const CMotionScr* reader) {
  if (reader && reader->manager) return reader->manager;
  return table->scriptText;
}

int32_t WordInt(const ObjectSetTable* table, const CMotionScr* reader, const char* word) {
  ScrOperatorBase* m = Manager(table, reader);
  if (m) return m->GetValueInt(reader ? reader->textKey : -1, word, nullptr, nullptr);
  return static_cast<int32_t>(std::strtol(word, nullptr, 0));
}

float WordFloat(const ObjectSetTable* table, const CMotionScr* reader, const char* word) {
  ScrOperatorBase* m = Manager(table, reader);
  if (m) return m->GetValueFloat(reader ? reader->textKey : -1, word, nullptr, nullptr);
  return std::strtof(word, nullptr);
}

// Calls apply(key, group) for each key / argument-group pair of a body.
template <typename Apply>
void ForEachPair(ScrOperatorBase* m, int32_t mode, const char* body, int32_t length, Apply&& apply) {
  if (!m || !body) return;
  const char* p = body;
  const char* end = body + TextLength(body, length);
  char pair[2][kPairTokenBytes];
  while (p && p < end) {
    const char* next = m->ReadTokens(mode, p, static_cast<int32_t>(end - p), 1, pair[0], kPairTokenBytes, 2, 0, 0, 1,
                                     0, nullptr);
    if (pair[0][0] && std::strcmp(pair[0], "$") != 0) apply(pair[0], pair[1]);
    if (next && next <= p) break;
    p = next;
  }
}

// The group's first count words (each at most 63 characters); missing ones read "$" or "".
struct Words {
  char w[8][kWordBytes];
  Words(ScrOperatorBase* m, int32_t mode, const char* group, int32_t count) {
    for (auto& word : w) word[0] = '\0';
    if (count > 8) count = 8;
    m->ReadTokens(mode, group, static_cast<int32_t>(std::strlen(group)), 1, w[0], kWordBytes, count, 0, 0, 1, 0,
                  nullptr);
  }
};

void SubAtariDefaults(SSubAtariSet& s) {
  s.hpMode = 1;
  s.hpValue = 999999;
  for (int32_t& p : s.paramPercent) p = 100;
}

void IKDefaults(SIKSet& k) {
  k.reverb = 0.65f;
  k.remainPower = 0.65f;
  k.continuePower = 0.9f;
  k.limitRotOneTime = 0.2617995f;
  k.gravityPower = 0.075f;
}

CNode* FindModelNode(CNode* model, const char* name) {
  CNode* node = nullptr;
  if (name && name[0] == '@') {
    node = model->FindNodePrefix(name + 1, nullptr);
  } else if (name && name[0]) {
    node = model->FindNode(name, nullptr);
  }
  return node ? node : model;
}

}  // namespace

int32_t CreateMotionSet(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  return ReplaceList(r->motionSets, r->motionSetCount, count) ? 1 : 0;
}

int32_t CreateAnimationSet(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  if (r->animations && r->animationCount > 0) MemFree(r->animations[0].stream);
  MemFree(r->animations);
  r->animations = nullptr;
  r->animationSums = nullptr;
  r->animationCount = 0;
  if (count <= 0) return 0;
  // One block: the entries, then their name sums.
  const size_t bytes = (sizeof(AnimationEntry) + 1) * static_cast<size_t>(count);
  r->animations = static_cast<AnimationEntry*>(MemCalloc(bytes, 1));
  if (!r->animations) return 0;
  r->animationSums = reinterpret_cast<uint8_t*>(r->animations + count);
  r->animationCount = count;
  return 1;
}

void ObjectSetRefreshNameSums(ObjectSetTable* table, int32_t row) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->animations || !r->animationSums) return;
  for (int32_t i = 0; i < r->animationCount; ++i) r->animationSums[i] = r->animations[i].nameSum;
}

int32_t CreateFaceSet(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  CTexMgr* mgr = table->textures ? table->textures : CurrentTexMgr();
  for (int32_t i = 0; r->faceSet && i < r->faceSetCount; ++i) {
    const int32_t slot = r->faceSet[i].slot;
    if (slot < 0 || slot >= TexSlotCount || !mgr) continue;
    {
      SysLockGuard guard(&mgr->lock);
      if (mgr->keep[slot] == 2) mgr->keep[slot] = 0;
    }
    ReleaseTex(mgr, slot, 0);
  }
  ReplaceList(r->faceSet, r->faceSetCount, count);
  for (int32_t i = 0; i < r->faceSetCount; ++i) r->faceSet[i] = FaceSetEntry{-1, -1};
  return r->faceSet ? 1 : 0;
}

int32_t AddFaceTexture(ObjectSetTable* table, int32_t row, int32_t key, const char* file) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->faceSet) return 0;
  FaceSetEntry* entry = nullptr;
  for (int32_t i = 0; i < r->faceSetCount && !entry; ++i)
    if (r->faceSet[i].key < 0) entry = &r->faceSet[i];
  if (!entry) return 0;
  entry->key = key;
  CTexMgr* mgr = table->textures ? table->textures : CurrentTexMgr();
  if (!mgr) return 1;
  char path[260];
  std::snprintf(path, sizeof path, "%s/%s", table->dataRoot ? table->dataRoot : ".", file ? file : "");
  const int32_t slot = mgr->LoadTexFile(path, 0, 0);
  // A texture that could not be loaded leaves the entry without a slot.
  entry->slot = slot >= 0 && slot < TexSlotCount ? slot : -1;
  if (entry->slot >= 0) {
    SysLockGuard guard(&mgr->lock);
    if (mgr->keep[entry->slot] != 1) mgr->keep[entry->slot] = 2;
  }
  return 1;
}

int32_t CreateGlobalTimerSet(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  MemFree(r->globalTimerNodes);
  r->globalTimerNodes = static_cast<char(*)[kObjectSetNodeBytes]>(
      count > 0 ? MemCalloc(static_cast<size_t>(count), kObjectSetNodeBytes) : nullptr);
  r->globalTimerCount = r->globalTimerNodes ? count : 0;
  return r->globalTimerNodes ? 1 : 0;
}

int32_t AddGlobalTimerNode(ObjectSetTable* table, int32_t row, const char* node) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->globalTimerNodes) return 0;
  for (int32_t i = 0; i < r->globalTimerCount; ++i) {
    if (r->globalTimerNodes[i][0]) continue;
    CopyBounded(r->globalTimerNodes[i], kObjectSetNodeBytes, node);
    return 1;
  }
  return 0;
}

int32_t CreateSubAtariSet(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  if (count > kMaxSubAtariCount) {
    // Refused like a failed allocation: the row keeps no list, so no reader fills an old one.
    ErrorLog("CreateSubAtariSet: %d sub-hitboxes are more than a character holds (%d)\n", count, kMaxSubAtariCount);
    ReplaceList(r->subAtari, r->subAtariCount, 0);
    return 0;
  }
  ReplaceList(r->subAtari, r->subAtariCount, count);
  for (int32_t i = 0; i < r->subAtariCount; ++i) SubAtariDefaults(r->subAtari[i]);
  return r->subAtari ? 1 : 0;
}

int32_t SetSubAtariSet(ObjectSetTable* table, int32_t row, int32_t mode, CMotionScr* reader, int32_t index,
                       const char* body, int32_t length) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  if (!r->subAtari || index < 0 || index >= r->subAtariCount) {
    ErrorLog("---- SetSubAtariSet hen\n");
    return 0;
  }
  SSubAtariSet& s = r->subAtari[index];
  ScrOperatorBase* m = Manager(table, reader);
  ForEachPair(m, mode, body, length, [&](const char* key, const char* group) {
    if (std::strncmp(key, "SUBATARI_", 9) != 0) {
      ErrorLog("---- SetSubAtariSet hen\n");
      return;
    }
    const char* what = key + 9;
    if (std::strcmp(what, "TYPE") == 0) {
      Words w(m, mode, group, 6);
      s.shape = WordInt(table, reader, w.w[0]);
      s.stateFlag = WordInt(table, reader, w.w[1]);
      s.flags = WordInt(table, reader, w.w[2]);
      for (int32_t i = 0; i < 3; ++i) s.size[i] = WordFloat(table, reader, w.w[3 + i]);
    } else if (std::strcmp(what, "POS") == 0) {
      Words w(m, mode, group, 4);
      CopyBounded(s.node, sizeof s.node, w.w[0]);
      for (int32_t i = 0; i < 3; ++i) s.offset[i] = WordFloat(table, reader, w.w[1 + i]);
    } else if (std::strcmp(what, "HP") == 0) {
      Words w(m, mode, group, 2);
      s.hpMode = WordInt(table, reader, w.w[0]);
      s.hpValue = WordInt(table, reader, w.w[1]);
    } else if (std::strcmp(what, "ZOKU") == 0) {
      Words w(m, mode, group, 2);
      const int32_t at = WordInt(table, reader, w.w[0]);
      if (at < 0 || at >= kSubAtariZokuCount) {
        ErrorLog("---- SetSubAtariSet hen\n");
        return;
      }
      s.zoku[at] = static_cast<int8_t>(WordInt(table, reader, w.w[1]));
    } else if (std::strcmp(what, "PARAM") == 0) {
      Words w(m, mode, group, 3);
      const int32_t at = WordInt(table, reader, w.w[0]);
      if (at < 0 || at >= kSubAtariParamCount) return;
      s.paramPercent[at] = WordInt(table, reader, w.w[1]);
      s.paramAdd[at] = WordInt(table, reader, w.w[2]);
    } else if (std::strcmp(what, "FACENAME") != 0) {
      ErrorLog("---- SetSubAtariSet hen\n");
    }
  });
  return 1;
}

int32_t CreateIKSet(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  ReplaceList(r->ikSets, r->ikSetCount, count);
  for (int32_t i = 0; i < r->ikSetCount; ++i) IKDefaults(r->ikSets[i]);
  return r->ikSets ? 1 : 0;
}

int32_t SetIKSet(ObjectSetTable* table, int32_t row, CMotionScr* reader, int32_t mode, int32_t index,
                 const char* chainName, const char* body, int32_t length) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  if (!r->ikSets || index < 0 || index >= r->ikSetCount) {
    ErrorLog("---- SetIKSet hen\n");
    return 0;
  }
  SIKSet& k = r->ikSets[index];
  std::memset(k.name, 0, sizeof k.name);
  if (chainName && chainName[0] == '"') {
    const size_t n = std::strlen(chainName);
    const size_t inner = n >= 2 ? n - 2 : 0;
    std::memcpy(k.name, chainName + 1, inner < sizeof k.name ? inner : sizeof k.name - 1);
  } else {
    CopyBounded(k.name, sizeof k.name, chainName);
  }
  ScrOperatorBase* m = Manager(table, reader);
  ForEachPair(m, mode, body, length, [&](const char* key, const char* group) {
    if (std::strncmp(key, "IK_", 3) != 0) {
      ErrorLog("---- SetIKSet hen\n");
      return;
    }
    const char* what = key + 3;
    const char* const axes[3] = {"XROTLIMIT", "YROTLIMIT", "ZROTLIMIT"};
    for (int32_t a = 0; a < 3; ++a) {
      if (std::strcmp(what, axes[a]) != 0) continue;
      Words w(m, mode, group, 2);
      k.limit[a][0] = WordFloat(table, reader, w.w[0]) * kDegToRad;
      k.limit[a][1] = WordFloat(table, reader, w.w[1]) * kDegToRad;
      k.limitOn[a] = 1;
      return;
    }
    if (std::strcmp(what, "TYPE") == 0) {
      if (table->calc) {
        uint8_t program[512];
        const int32_t n = table->calc->Compile(program, group, sizeof program, 1, nullptr, MtdSymbolValue, reader);
        ScriptValue v{};
        if (n > 0) CalcText::Exec(&v, program, nullptr, nullptr, nullptr, MtdSymbolValue, reader, n);
        k.type = v.isFloat ? RoundAddHalfTrunc(v.f) : v.i;
      } else {
        k.type = WordInt(table, reader, group);
      }
      return;
    }
    struct Plain {
      const char* name;
      float SIKSet::*field;
      float scale;
    };
    static constexpr Plain kPlain[] = {{"REVERB", &SIKSet::reverb, 1.0f},
                                       {"REMAINPOWER", &SIKSet::remainPower, 1.0f},
                                       {"CONTINUEPOWER", &SIKSet::continuePower, 1.0f},
                                       {"GRAVITY_POWER", &SIKSet::gravityPower, 1.0f},
                                       {"LIMITROT_ONETIME", &SIKSet::limitRotOneTime, kDegToRad}};
    for (const Plain& p : kPlain) {
      if (std::strcmp(what, p.name) != 0) continue;
      Words w(m, mode, group, 1);
      k.*(p.field) = WordFloat(table, reader, w.w[0]) * p.scale;
      return;
    }
    ErrorLog("---- SetIKSet hen\n");
  });
  return 1;
}

int32_t CreateLightSet(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  return ReplaceList(r->lights, r->lightCount, count) ? 1 : 0;
}

int32_t SetLightSet(ObjectSetTable* table, int32_t row, int32_t key, const char* node, float base1, float base2,
                    float base3, int32_t red, int32_t green, int32_t blue, int32_t value) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->lights) return 0;
  LightEntry* freeEntry = nullptr;
  LightEntry* entry = nullptr;
  for (int32_t i = 0; i < r->lightCount; ++i) {
    LightEntry& l = r->lights[i];
    if (!l.node[0]) {
      if (!freeEntry) freeEntry = &l;
    } else if (l.key == key) {
      entry = &l;
      break;
    }
  }
  if (!entry) entry = freeEntry;
  if (!entry) return 0;
  entry->key = key;
  CopyBounded(entry->node, sizeof entry->node, node);
  entry->base[0] = base1;
  entry->base[1] = base2;
  entry->base[2] = base3;
  const int32_t rgb[3] = {red, green, blue};
  for (int32_t i = 0; i < 3; ++i) {
    entry->colour[i] = static_cast<uint8_t>(rgb[i]);
    entry->colourF[i] = static_cast<float>(entry->colour[i]) / 510.0f;
    entry->amplitude[i] = 0.0f;
    entry->frequency[i] = 1.0f;
  }
  entry->one = 1.0f;
  entry->value = value;
  return 1;
}

int32_t SetLightShake(ObjectSetTable* table, int32_t row, int32_t key, float amplitude1, float frequency1,
                      float amplitude2, float frequency2, float amplitude3, float frequency3) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->lights) return 0;
  for (int32_t i = 0; i < r->lightCount; ++i) {
    LightEntry& l = r->lights[i];
    if (!l.node[0] || l.key != key) continue;
    l.amplitude[0] = amplitude1;
    l.frequency[0] = frequency1;
    l.amplitude[1] = amplitude2;
    l.frequency[1] = frequency2;
    l.amplitude[2] = amplitude3;
    l.frequency[2] = frequency3;
    return 1;
  }
  return 0;
}

int32_t CreateSkipNode(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  return ReplaceList(r->skipNodes, r->skipNodeCount, count) ? 1 : 0;
}

int32_t CreateFootNode(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  return ReplaceList(r->footNodes, r->footNodeCount, count) ? 1 : 0;
}

int32_t CreateColorNode(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  ReplaceList(r->colorNodes, r->colorNodeCount, count);
  return r->colorNodeCount;
}

int32_t CreateHookShotTargetNode(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  return ReplaceList(r->hookShotNodes, r->hookShotNodeCount, count) ? 1 : 0;
}

int32_t CreateEvAniSet(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  ReplaceList(r->evAni, r->evAniCount, count);
  if (r->evAni) std::memset(static_cast<void*>(r->evAni), 0xFF, sizeof(SEvAniSet) * static_cast<size_t>(count));
  return r->evAni ? 1 : 0;
}

int32_t CreateLoDInfo(ObjectSetTable* table, int32_t row, int32_t count) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r) return 0;
  ReplaceList(r->lod, r->lodCount, count);
  return r->lodCount;
}

namespace {
bool NoMotionFile(const char* file) {
  return !file || !file[0] || std::strcmp(file, " ") == 0 || std::strcmp(file, "-") == 0;
}
}  // namespace

int32_t ObjectSetLoadMotion(ObjectSetTable* table, int32_t row, int32_t index, const char* node, const char* file,
                            int32_t value, int32_t flagA, int32_t flagB, int32_t kind) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->model) return 0;
  if (index < 0 || index >= kMotionNodeCount) {
    ErrorLog("---- ObjectSetLoadMotion hen %d\n", index);
    return 0;
  }
  CNode* target = FindModelNode(r->model, node);
  uint32_t options = (flagA ? 1u : 0u) | (flagB ? 2u : 0u);
  if (kind == 1) options |= 4u;
  if (kind == 2) options |= 8u;
  // "-" (or nothing) names the node alone, as in SUBMOTION: there is no file to look for.
  if (!NoMotionFile(file)) target->LoadMotion(file, value != 0, options);
  r->motionNodes[index] = target;
  return 1;
}

int32_t ObjectSetLoadSubMotion(ObjectSetTable* table, int32_t row, int32_t index, const char* node,
                               const char* file) {
  ObjectSetRow* r = ObjectSetRowAt(table, row);
  if (!r || !r->model) return 0;
  if (index < 0 || index >= kSubMotionNodeCount) {
    ErrorLog("---- ObjectSetLoadSubMotion hen %d\n", index);
    return 0;
  }
  CNode* target = FindModelNode(r->model, node);
  if (!NoMotionFile(file)) target->LoadMotion(file, false, 0);
  r->subMotionNodes[index] = target;
  return 1;
}
