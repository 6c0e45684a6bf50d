#include <algorithm>
#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "model/node.h"
#include "model/node_list.h"
#include "table/object_set.h"

namespace {

constexpr uint32_t kInWater = 0x8000000;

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
  const bool inWater = (chr->m_flags & kInWater) != 0;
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
