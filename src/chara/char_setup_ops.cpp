#include <algorithm>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "script/script_machine.h"
#include "model/node.h"
#include "model/node_list.h"
#include "table/object_set.h"

namespace {

bool WaterAbove(const CCharMgr* chr) { return chr->m_waterHeight > chr->m_pos.z; }

}  // namespace

void ApplyMonsterParams(CCharMgr* base, CCharMgr* target, const SSubAtariSet* row) {
  if (!target || !row || row->shape == 0) return;
  float h = static_cast<float>(row->hpValue);
  if (row->hpMode == 0) h = h * (base ? base->m_baseMaxHp : 0.0f) * 0.001f;
  target->m_baseMaxHp = h;
  target->m_baseHp = h;
  if (CNode* root = target->m_model) {
    if (row->flags & 1) root->m_flags |= 0x80;
    if (row->flags & 2) root->m_flags |= 0x100;
    if (row->stateFlag != 0) root->m_state |= 0x100;
    root->SetMarkNodeId(4);
    root->ResetMarkNodeMask();
  }
  CharAtariRemoveOwner(target);
  CharAtariRebuild(target, ((static_cast<uint32_t>(row->flags) >> 3) & 3u) * 4096u + 2065u);
  target->m_refreshByte = 1;
}

int32_t StartJump(CCharMgr* chr, float speed) {
  if (!chr->m_onGround) return 0;
  chr->m_onGround = 0;
  const bool inWater = (chr->m_flags & kCharFlagSwimming) != 0;
  const bool player = chr->IsPlayerClass() != 0;
  if (inWater && (!player || WaterAbove(chr))) speed *= 0.5f;
  chr->m_vSpeed = speed;
  if (speed <= 0.0f) return 1;
  if (!(player && inWater && WaterAbove(chr))) chr->m_pos.z += 0.1f;
  chr->m_airTime = std::max(chr->m_airTime, 5.0f);
  return 1;
}

int32_t SetFace(CCharMgr* chr, int32_t face, const char* nodeName, const char* faceName, int32_t lock) {
  if (face < 0) {
    chr->m_faceLock = 0;
    return 0;
  }
  if (chr->m_faceLock != 0 && lock == 0) return 0;
  CNode* node = FindCharNode(chr->m_model, nodeName);
  if (!node) return 0;
  SetTextureNo(node, faceName, face, 0);
  chr->m_faceLock = lock;
  return 1;
}

CCharMgr* GetSubPart(CCharMgr* chr, int32_t index) {
  if (!chr->m_subParts || index < 0 || index >= chr->m_subPartCount) return nullptr;
  return chr->m_subParts[index];
}

uint32_t GetObjectSetOptionWord(CCharMgr* chr) { return chr ? chr->m_objFlags : 0u; }

void CCharMgr::CallOwnScript(const char* text, const ScriptValue* const* args) {
  CharScriptSlot* slot = &m_scriptB;
  ReleaseScriptCall(slot);
  char file[32] = {};
  char label[32] = {};
  const char* colon = text ? std::strchr(text, ':') : nullptr;
  if (!colon) return;
  std::memcpy(file, text, std::min<size_t>(static_cast<size_t>(colon - text), 31));
  std::strncpy(label, colon + 1, 31);
  const int32_t id = LoadScript(file);
  if (id < 0) return;
  const int32_t k = FindScriptFunction(id, label);
  ScriptFuncContext* fc = k >= 0 ? GetScriptFunction(id, k) : nullptr;
  if (!fc) {
    ReleaseScript(id);
    slot->scriptId = -1;
    return;
  }
  slot->scriptId = id;
  slot->funcContext = fc;
  slot->statement = fc->code;
  std::memset(slot->funcState, 0, sizeof slot->funcState);
  std::memset(slot->args, 0, sizeof slot->args);
  for (int32_t i = 0; args && i < kCharScriptArgs && args[i]; ++i) slot->args[i] = *args[i];
  // A fresh run: nothing of a statement the call before it was waiting in carries over, and
  // the function reads its values as its work values.
  ScriptRunState& run = slot->run;
  ScriptThreadMgr* const threadMgr = run.threadMgr;
  ScriptTaskSet* const taskSet = run.taskSet;
  void* const runSet = run.runSet;
  std::memset(static_cast<void*>(&run), 0, sizeof run);
  run.threadMgr = threadMgr;
  run.taskSet = taskSet;
  run.runSet = runSet;
  static_assert(sizeof run.work == sizeof slot->args);
  std::memcpy(run.work, slot->args, sizeof run.work);
}

namespace {

// Each part of the list, or the one at index; other indices name none.
template <typename F>
void ForSubParts(CCharMgr* chr, int32_t index, F f) {
  if (!chr || !chr->m_subParts) return;
  if (index == -1) {
    for (int32_t j = 0; j < chr->m_subPartCount; ++j)
      if (CCharMgr* part = chr->m_subParts[j]) f(part);
    return;
  }
  if (CCharMgr* part = GetSubPart(chr, index)) f(part);
}

constexpr float kMarkTime = 90.0f;
constexpr float kShapeCooldown = 0.115f;
constexpr int32_t kShapeColumns = 8;

}  // namespace

void SubPartsSetMarkValues(CCharMgr* chr, int32_t index, float a, float b, float c) {
  ForSubParts(chr, index, [&](CCharMgr* part) {
    part->m_markValues[0] = a;
    part->m_markValues[1] = b;
    part->m_markValues[2] = c;
    part->m_markTimers[0] = kMarkTime;
  });
}

void SubPartsRestartMark(CCharMgr* chr, int32_t index) {
  ForSubParts(chr, index, [](CCharMgr* part) {
    part->m_markTimers[1] = kMarkTime;
    part->m_markTimers[0] = 0.0f;
  });
}

void SubPartsSetShapeCooldown(CCharMgr* chr, int32_t index, int32_t column) {
  ForSubParts(chr, index, [column](CCharMgr* part) {
    if (column == -1) SetShapeCooldown(part, -1, -1);
    SetShapeCooldown(part, -1, column);
  });
}

void SetShapeCooldown(CCharMgr* chr, int32_t row, int32_t column) {
  if (!chr || column < -1 || column >= kShapeColumns) return;
  CharAtariWriteHold hold;
  const int32_t rows = chr->m_ownShapes ? chr->m_ownShapeCount : 0;
  if (row < -1 || row >= rows) return;
  const int32_t r0 = row == -1 ? 0 : row, r1 = row == -1 ? rows : row + 1;
  const int32_t c0 = column == -1 ? 0 : column, c1 = column == -1 ? kShapeColumns : column + 1;
  for (int32_t r = r0; r < r1; ++r) {
    CharAtariShape* shape = chr->m_ownShapes[r];
    if (!shape) continue;
    for (int32_t c = c0; c < c1; ++c) shape->factors[c] = kShapeCooldown;
  }
}
